// The lexer of the macro language: blanks and comments are skipped, words
// become keywords, named constants, identifiers or number words (kept as
// text), quotes give string literals with their escapes, and every other
// token is a single character: the parser pairs "==", "<=", "++" and joins
// digits, "." and digits into floats.
#include <array>

#include "macro/compiler/compiler.h"

namespace {

using Byte = unsigned char;

enum CharClass : std::uint8_t {
  kBlank = 1,       // bytes 1..32
  kTokenChar = 2,   // the one-character tokens
  kDelimiter = 4,   // ends a word
  kIdentStart = 8,  // Latin letters and "_"
  kIdentChar = 16,  // Latin letters, "_" and digits
  kDigit = 32,      // decimal digits
  kHexDigit = 64,   // hexadecimal digits of either case
};

constexpr std::array<std::uint8_t, 256> MakeClasses() {
  std::array<std::uint8_t, 256> t{};
  for (int c = 1; c <= 32; ++c) t[c] |= kBlank | kDelimiter;
  t[0] |= kDelimiter;
  for (char c : std::string_view("+-/*():=,;><$.#[]^@&~|%{}!")) t[static_cast<Byte>(c)] |= kTokenChar | kDelimiter;
  t['"'] |= kDelimiter;
  t['\''] |= kDelimiter;
  for (int c = 'A'; c <= 'Z'; ++c) {
    t[c] |= kIdentStart | kIdentChar;
    t[c + 32] |= kIdentStart | kIdentChar;
  }
  t['_'] |= kIdentStart | kIdentChar;
  for (int c = '0'; c <= '9'; ++c) t[c] |= kIdentChar | kDigit | kHexDigit;
  for (int c = 'A'; c <= 'F'; ++c) {
    t[c] |= kHexDigit;
    t[c + 32] |= kHexDigit;
  }
  return t;
}

constexpr std::array<std::uint8_t, 256> kClasses = MakeClasses();

inline bool Is(char c, CharClass cls) noexcept { return (kClasses[static_cast<Byte>(c)] & cls) != 0; }

}  // namespace

std::shared_ptr<const WordPositions> Compiler::IndexTable(const TCSStringList& table) {
  auto positions = std::make_shared<WordPositions>();
  positions->Reserve(static_cast<std::size_t>(table.Count()));
  // The first of equal keys wins, as the sorted search finds it.
  for (int i = table.Count() - 1; i >= 0; --i) positions->Set(table.Strings(i), i);
  return positions;
}

int Compiler::WordIndex::Find(const TCSStringList& table, const AnsiString& word) {
  if (count != table.Count() || !positions) {
    positions = IndexTable(table);
    count = table.Count();
  }
  const int* position = positions->Find(word);
  return position ? *position : -1;
}

char Compiler::ReadChar() noexcept {
  if (Cursor >= SourceLen) return '\0';
  return Source[Cursor++];
}

char Compiler::PeekChar() const noexcept { return Cursor < SourceLen ? Source[Cursor] : '\0'; }

void Compiler::UnreadChars(int n) noexcept {
  Cursor -= n;
  if (Cursor < 0) Cursor = 0;
}

TToken Compiler::MakeToken(std::int32_t code, const AnsiString& text, const Variant& value) {
  TToken token;
  token.Code = code;
  token.Text = text;
  token.Value = value;
  return token;
}

// Inlined into its one caller: a call per token costs as much as a short
// word's whole scan.
[[gnu::always_inline]] inline void Compiler::LexToken(TToken& token) {
  // Blanks and comments are skipped with the cursor in a local (the source
  // bytes could alias the member, which would be stored at every byte). A
  // read at the end of the text returns 0 and does not move.
  const char* const src = Source;
  const std::int32_t len = SourceLen;
  std::int32_t pos = Cursor;
  char c;
  for (;;) {
    if (pos >= len) {
      c = '\0';
      break;
    }
    c = src[pos++];
    if (Is(c, kBlank)) continue;
    if (c == '/') {
      if (pos < len && src[pos] == '/') {
        // Line comment: up to CR, LF or the end (a zero byte, or the end of the text).
        ++pos;
        char e = '\0';
        while (pos < len) {
          e = src[pos++];
          if (e == '\r' || e == '\n' || e == '\0') break;
        }
        if (e == '\0') {
          c = '\0';
          break;
        }
        continue;
      }
      if (pos < len && src[pos] == '*') {
        // Block comment. The opening "*" is only peeked, so "/*/" is a whole comment.
        for (;;) {
          const char e = pos < len ? src[pos++] : '\0';
          if (e == '\0') {
            Cursor = pos;
            SyntaxError(Mres::eofincom_err);
          }
          if (e == '*' && pos < len && src[pos] == '/') {
            ++pos;
            break;
          }
        }
        continue;
      }
    }
    break;
  }
  Cursor = pos;

  if (Is(c, kTokenChar)) {
    token.Code = static_cast<Byte>(c);
    token.Value = 0;
    token.Text.assign(1, c);
    return;
  }

  if (c == '\0') {
    // A zero byte inside the text ends it for good: stay on it, so every
    // later call sees the end again.
    if (Cursor > 0 && Cursor <= SourceLen && Source[Cursor - 1] == '\0') UnreadChars(1);
    token.Code = tokEnd;
    token.Value = 0;
    token.Text.clear();
    return;
  }

  if (c == '"' || c == '\'') {
    const char quote = c;
    const std::int32_t startLine = CurrentLine();
    AnsiString literal;
    for (;;) {
      const char e = ReadChar();
      if (e == '\0') SyntaxError(Mres::Fmt(Mres::eofinstring_err, {std::to_string(startLine)}));
      if (e == quote) break;
      if (e == '\\') {
        const char n = PeekChar();
        char escaped = '\0';
        switch (n) {
          case 'n': case 'N': escaped = '\n'; break;
          case 'r': case 'R': escaped = '\r'; break;
          case 't': case 'T': escaped = '\t'; break;
          case '\\': escaped = '\\'; break;
          default: break;
        }
        if (escaped != '\0') {
          ReadChar();
          literal += escaped;
        } else {
          literal += '\\';
        }
        continue;
      }
      literal += e;
    }
    token.Code = tokString;
    token.Value = std::move(literal);
    token.Text.clear();
    return;
  }

  // A word: up to the first delimiter, which is given back.
  const std::int32_t start = pos - 1;
  while (pos < len && !Is(src[pos], kDelimiter)) ++pos;
  Cursor = pos;
  const std::string_view text(src + start, static_cast<std::size_t>(pos - start));
  token.Text.clear();

  // A word read before reads the same again while the tables that sort
  // words keep their sizes: its token comes from the cache, its value shared.
  if (word_cache_sizes_ != WordTableSizes()) ResetWordCache();
  if (const LexedWord* known = word_cache_.Find(text)) {
    token.Code = known->Code;
    token.Value = known->Value;
    return;
  }
  ClassifyWord(text, token);
  word_cache_.Set(text, LexedWord{token.Code, token.Value});
}

void Compiler::NextTokenRead(TToken& token) {
  Mark = Cursor;
  const bool intoCurrent = &token == &CurToken;
  // The parser peeks at the same token several times (each expression level
  // looks for its operators) and then reads it: the last token read is
  // remembered with the place it was read from and handed out again, and
  // not even copied when the current token already holds it. A token read
  // into CurToken stays there only (CurToken changes only here), and is
  // copied out when another token asks for it.
  const int words = WordTableSizes();
  if (last_token_.valid && last_token_.start == Cursor && last_token_.words == words) {
    if (intoCurrent) {
      if (!last_token_.in_current && current_token_start_ != Cursor) token = last_token_.token;
      current_token_start_ = Cursor;
    } else {
      token = last_token_.in_current ? CurToken : last_token_.token;
    }
    Cursor = last_token_.end;
    return;
  }
  if (intoCurrent) {
    current_token_start_ = -1;
    // The remembered token is about to be overwritten where it lives.
    if (last_token_.in_current) last_token_.valid = false;
  }
  LexToken(token);
  last_token_.valid = true;
  last_token_.start = Mark;
  last_token_.end = Cursor;
  last_token_.words = words;
  last_token_.in_current = intoCurrent;
  if (intoCurrent) current_token_start_ = Mark;
  else last_token_.token = token;
}

void Compiler::ResetWordCache() {
  word_cache_.Clear();
  word_cache_sizes_ = WordTableSizes();
}

void Compiler::ClassifyWord(std::string_view text, TToken& token) {
  AnsiString word(text);
  if (Is(word[0], kIdentStart)) {
    for (std::size_t i = 1; i < word.size(); ++i)
      if (!Is(word[i], kIdentChar)) SyntaxError(Mres::Fmt(Mres::bad_idname, {word}));
    // Keywords hide named constants, which hide identifiers.
    int index = keyword_index_.Find(*Keywords, word);
    if (index >= 0) {
      token.Code = Keywords->Items(index)->Number;
      token.Value = std::move(word);
      return;
    }
    index = const_index_.Find(*ResConsts, word);
    if (index >= 0) {
      token.Code = tokNamedConst;
      token.Value = index;
      return;
    }
    token.Code = tokIdentifier;
    token.Value = std::move(word);
    return;
  }

  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    for (std::size_t i = 2; i < word.size(); ++i)
      if (!Is(word[i], kHexDigit)) SyntaxError(Mres::bad_hex, true);
    token.Code = tokHexNumber;
    token.Value = word.substr(2);
    return;
  }
  for (char d : word)
    if (!Is(d, kDigit)) SyntaxError(Mres::Fmt(Mres::bad_id, {word}));
  token.Code = tokNumber;
  token.Value = std::move(word);
}
