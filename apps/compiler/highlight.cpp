// Colouring of macro sources over the RALib tokenizer.
#include "apps/compiler/highlight.h"

#include <algorithm>
#include <cstring>

#include "platform/packs/ralib/iparser.h"

namespace zotcomp {

// Splits a source line into colour classes and tracks block comments across lines. LineEndState
// carries the state from one line to the next, and ColourLine needs that state to know whether its
// line opens inside a comment. ColourSpans packs the classes into runs, and EditNeedsRescan tells
// when an edit may have changed the states of later lines.
const std::vector<const char*>& ReservedWords() {
  static const std::vector<const char*> words = {
      "and",         "bitOr",    "bitAnd",       "break",        "bool",         "case",
      "continue",    "date",     "default",      "declare",      "else",         "event",
      "extfunc",     "false",    "float",        "for",          "form",         "func",
      "goto",        "or",       "if",           "integer",      "main",         "mod",
      "module",      "not",      "null",         "program",      "ref",          "rem",
      "return",      "shr",      "shl",          "string",       "switch",       "true",
      "TDataSetNotifyEvent", "TDBEditShowEvent", "TNotifyEvent", "TCloseQueryEvent", "TZGridHeaderEvent",
      "TFlashFSCommand", "uses", "variant",      "var",          "while",        "xor",
      "_macro",      "_keywords", "_filter",     "_document",    "_menu"};
  return words;
}

// Compares whole tokens with letter case significant, so "if" is reserved and "IF" is not.
bool IsReservedWord(std::string_view token) {
  for (const char* w : ReservedWords())
    if (token == w) return true;
  return false;
}

namespace {

bool IsSymbolChar(unsigned char c) {
  static constexpr std::string_view kSymbols = "#%'()*+,-./:;<=>@[\\]^{}~";
  return c >= 32 && c <= 127 && kSymbols.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::vector<THlClass> ColourLine(std::string_view line, std::uint8_t startState) {
  // Only the first kMaxAttrChars characters get a class, so the result can be shorter than the
  // line.
  const int len = static_cast<int>(std::min<std::size_t>(line.size(), kMaxAttrChars));
  std::vector<THlClass> attrs(static_cast<std::size_t>(len), THlClass::PlainText);
  std::size_t from = 0;
  // The whole line starts as Comment and the tokens after the closing mark overwrite their part.
  // The mark is sought in the full line, even past the coloured length.
  if (startState == kInComment) {
    std::fill(attrs.begin(), attrs.end(), THlClass::Comment);
    const std::size_t end = line.find("*/");
    if (end == std::string_view::npos) return attrs;
    from = end + 2;
  }
  TIParser parser(psCpp);
  parser.SetText(line);
  parser.SetPCPos(static_cast<int>(from));
  AnsiString previous;
  for (AnsiString token = parser.Token(); !token.empty(); previous = token, token = parser.Token()) {
    const int start = parser.TokenStart();
    const int end = start + static_cast<int>(token.size());
    // Stops at the first token that would reach past the coloured length, which keeps the fill
    // below inside attrs.
    if (end > kMaxAttrChars) break;
    THlClass cls;
    // The order matters: single signs are taken as Symbol before the number test sees them. "0x1F"
    // arrives as "0" and "x1F", and the second part counts as Number because the token before it
    // was "0".
    if (IsReservedWord(token))
      cls = THlClass::Reserved;
    else if (token.starts_with("/*") || token.starts_with("//"))
      cls = THlClass::Comment;
    else if (token[0] == '\'' || token[0] == '"')
      cls = THlClass::Strings;
    else if (token.size() == 1 && IsSymbolChar(static_cast<unsigned char>(token[0])))
      cls = THlClass::Symbol;
    else if (TIParser::IsNumber(token))
      cls = THlClass::Number;
    else if ((token[0] == 'x' || token[0] == 'X') && previous == "0")
      cls = THlClass::Number;
    else
      cls = THlClass::Identifer;
    std::fill(attrs.begin() + start, attrs.begin() + end, cls);
  }
  return attrs;
}

// Neighbouring characters of one class merge, so "if(" gives a Reserved span at 0 of length 2 and
// a Symbol span at 2 of length 1. The spans cover the coloured part without gaps; an empty line
// gives none.
std::vector<THlSpan> ColourSpans(std::string_view line, std::uint8_t startState) {
  const std::vector<THlClass> attrs = ColourLine(line, startState);
  std::vector<THlSpan> spans;
  for (int i = 0; i < static_cast<int>(attrs.size()); ++i) {
    if (!spans.empty() && spans.back().Class == attrs[static_cast<std::size_t>(i)] &&
        spans.back().Start + spans.back().Length == i)
      ++spans.back().Length;
    else
      spans.push_back({i, 1, attrs[static_cast<std::size_t>(i)]});
  }
  return spans;
}

std::uint8_t LineEndState(std::string_view s, std::uint8_t state) {
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    if (state == kInComment) {
      const std::size_t end = s.find("*/", i);
      if (end == std::string_view::npos) return kInComment;
      state = kOutside;
      i = end + 2;
      continue;
    }
    const char c = s[i];
    if (c == '"') {
      const std::size_t close = s.find('"', i + 1);
      if (close == std::string_view::npos) return kOutside;
      i = close + 1;
    } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      state = kInComment;
      i += 2;
    } else {
      ++i;
    }
  }
  return state;
}

// Looks for single characters, not whole marks, because typing "*" after an existing "/" completes
// one. Line breaks count as they shift the lines whose states are kept.
bool EditNeedsRescan(std::string_view text) { return text.find_first_of("*/\r\n") != std::string_view::npos; }

}  // namespace zotcomp
