// The tokenizer. Numbers stop at the first character that cannot continue
// them, so "0x1F" reads as "0" and "x1F".
#include "platform/packs/ralib/iparser.h"

namespace {
// Splits source text into tokens for one language style and classifies characters and numbers.
// Token skips blanks, decides the kind from the first one or two characters, moves a local index
// to the token's end and then stores it as the next reading position. Comment forms are tested
// before quotes, numbers and single characters, so "//" is not read as two slashes.
bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }
}  // namespace

bool TIParser::IsIdentifierStart(char ch) {
  // Compared as unsigned, because char may be signed and then codes from 0x80 up would be
  // negative.
  unsigned char u = static_cast<unsigned char>(ch);
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_' || u >= 0xC0 || u == 0xA8 || u == 0xB8;
}

bool TIParser::IsIdentifierChar(char ch) { return IsIdentifierStart(ch) || IsDigit(ch); }

bool TIParser::IsNumber(std::string_view t) {
  std::size_t i = 0;
  if (t.empty() || !IsDigit(t[0])) return false;
  while (i < t.size() && IsDigit(t[i])) ++i;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && IsDigit(t[i])) ++i;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    // An exponent needs a digit, so "2e" and "2e+" are no numbers.
    if (i == t.size() || !IsDigit(t[i])) return false;
    while (i < t.size() && IsDigit(t[i])) ++i;
  }
  return i == t.size();
}

AnsiString TIParser::Token() {
  const std::size_t n = text_.size();
  while (pos_ < n && static_cast<unsigned char>(text_[pos_]) <= ' ') ++pos_;
  token_start_ = pos_;
  if (pos_ >= n) return "";
  std::size_t p = pos_;
  char ch = text_[p];
  auto at = [&](std::size_t i) { return i < n ? text_[i] : '\0'; };
  auto until = [&](std::string_view close, std::size_t from) {
    std::size_t e = text_.find(close, from);
    return e == std::string_view::npos ? n : e + close.size();
  };
  if (Style != psNone && ch == '/' && at(p + 1) == '/') {
    while (p < n && text_[p] != '\r' && text_[p] != '\n') ++p;
  } else if (Style == psCpp && ch == '/' && at(p + 1) == '*') {
    p = until("*/", p + 2);
  } else if (Style == psPascal && ch == '{') {
    p = until("}", p + 1);
  } else if (Style == psPascal && ch == '(' && at(p + 1) == '*') {
    p = until("*)", p + 2);
  } else if (ch == '\'' || (ch == '"' && Style != psPascal)) {
    ++p;
    while (p < n && text_[p] != ch && text_[p] != '\r' && text_[p] != '\n') ++p;
    if (p < n && text_[p] == ch) ++p;
  } else if (IsDigit(ch)) {
    while (p < n && IsDigit(text_[p])) ++p;
    // The point needs a digit after it: "1..5" gives "1", ".", "." and "5".
    if (at(p) == '.' && IsDigit(at(p + 1))) {
      ++p;
      while (p < n && IsDigit(text_[p])) ++p;
    }
    if ((at(p) == 'e' || at(p) == 'E') &&
        (IsDigit(at(p + 1)) || ((at(p + 1) == '+' || at(p + 1) == '-') && IsDigit(at(p + 2))))) {
      p += 2;
      while (p < n && IsDigit(text_[p])) ++p;
    }
  } else if (IsIdentifierStart(ch)) {
    while (p < n && IsIdentifierChar(text_[p])) ++p;
  } else {
    ++p;
  }
  pos_ = p;
  return AnsiString(text_.substr(token_start_, p - token_start_));
}
