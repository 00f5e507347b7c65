// String routines (rxstrutils.h).
#include "platform/rtl/rxstrutils.h"

#include <algorithm>

// Splits byte strings into words by a delimiter set, beside helpers for spacing, quoting, wildcard
// search and hex-coded XOR. Both set constructors feed Include, which keeps the bits, the member
// count and the last member in step. WordPosition finds a word, ExtractWord cuts the text out from
// there, and IsWordPresent runs ExtractWord for each number up to WordCount. The text routines
// keep no state between calls.
TCharSet::TCharSet(std::string_view chars) {
  for (char c : chars) Include(c);
}

TCharSet::TCharSet(std::initializer_list<char> chars) {
  for (char c : chars) Include(c);
}

TCharSet& TCharSet::Include(char c) {
  auto u = static_cast<unsigned char>(c);
  // Skipping a character already present keeps members_ a count of distinct ones: a set built from
  // ";;" still has one member, so Single() returns its code.
  if (u < 128 && !bits_.test(u)) {
    bits_.set(u);
    ++members_;
    last_ = u;
  }
  return *this;
}

TCharSet& TCharSet::IncludeRange(char from, char to) {
  // The counter is an int so that it can pass 127 without wrapping; a range with `from` above `to`
  // adds nothing.
  for (int c = static_cast<unsigned char>(from); c <= static_cast<unsigned char>(to) && c < 128; ++c)
    Include(static_cast<char>(c));
  return *this;
}

AnsiString DelSpace(std::string_view s) {
  AnsiString r;
  for (char c : s)
    if (c != ' ') r += c;
  return r;
}

AnsiString DelSpace1(std::string_view s) {
  // A space is dropped only when the result already ends in one, so leading and trailing runs
  // shrink to one space but do not vanish.
  AnsiString r;
  for (char c : s)
    if (c != ' ' || r.empty() || r.back() != ' ') r += c;
  return r;
}

AnsiString MakeStr(char c, int count) { return count < 1 ? AnsiString() : AnsiString(static_cast<std::size_t>(count), c); }

AnsiString CenterStr(std::string_view s, int len) {
  int n = static_cast<int>(s.size());
  if (n >= len) return AnsiString(s);
  AnsiString r = MakeStr(' ', len / 2 - n / 2) + AnsiString(s);
  // The right side takes whatever the left padding and the text leave of len, so the result is
  // exactly len characters long.
  return r + MakeStr(' ', len - static_cast<int>(r.size()));
}

int WordPosition(int n, std::string_view s, const TCharSet& delims) {
  int count = 0;
  std::size_t i = 0;
  if (const int single = delims.Single(); single >= 0) {
    // One delimiter (a list's ";" or " "): each word's end found by the
    // library's search for a byte rather than a test of every character.
    const char d = static_cast<char>(single);
    while (i < s.size() && count != n) {
      while (i < s.size() && s[i] == d) ++i;
      if (i < s.size()) ++count;
      if (count == n) return static_cast<int>(i) + 1;
      // find gives npos when no delimiter follows; min turns that into the end of the text, which
      // ends the loop.
      i = std::min(s.find(d, i), s.size());
    }
    return 0;
  }
  // Each pass skips delimiters, counts the word found there and runs to its end. With delimiters
  // ";" and ",", word 2 of "a;,bc" starts at index 3, so 4 is returned. An n below 1 gives 0.
  while (i < s.size() && count != n) {
    while (i < s.size() && delims.Contains(s[i])) ++i;
    if (i < s.size()) ++count;
    if (count == n) return static_cast<int>(i) + 1;
    while (i < s.size() && !delims.Contains(s[i])) ++i;
  }
  return 0;
}

int WordCount(std::string_view s, const TCharSet& delims) {
  int count = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && delims.Contains(s[i])) ++i;
    // Trailing delimiters bring i to the end here, so no empty word is counted: "a;b;" has 2
    // words.
    if (i < s.size()) ++count;
    while (i < s.size() && !delims.Contains(s[i])) ++i;
  }
  return count;
}

AnsiString ExtractWord(int n, std::string_view s, const TCharSet& delims) {
  int p = WordPosition(n, s, delims);
  if (p == 0) return {};
  std::size_t i = static_cast<std::size_t>(p - 1), j = i;
  while (j < s.size() && !delims.Contains(s[j])) ++j;
  return AnsiString(s.substr(i, j - i));
}

bool IsWordPresent(std::string_view w, std::string_view s, const TCharSet& delims) {
  // An empty `w` is never found, since a word has at least one character.
  int n = WordCount(s, delims);
  for (int i = 1; i <= n; ++i)
    if (ExtractWord(i, s, delims) == w) return true;
  return false;
}

int FindPart(std::string_view pattern, std::string_view s) {
  if (pattern.empty() || pattern.size() > s.size()) return 0;
  // Starts are tried from the left, so the first match wins: "?b" in "aab" fails at index 0,
  // matches at index 1 and returns 2.
  for (std::size_t i = 0; i + pattern.size() <= s.size(); ++i) {
    std::size_t k = 0;
    while (k < pattern.size() && (pattern[k] == '?' || pattern[k] == s[i + k])) ++k;
    if (k == pattern.size()) return static_cast<int>(i) + 1;
  }
  return 0;
}

AnsiString QuotedString(std::string_view s, char quote) {
  AnsiString r(1, quote);
  for (char c : s) {
    r += c;
    if (c == quote) r += c;
  }
  r += quote;
  return r;
}

AnsiString ExtractQuotedString(std::string_view s, char quote) {
  // The length test keeps a lone quote character, which is both first and last, from being taken
  // for a pair.
  if (s.size() < 2 || s.front() != quote || s.back() != quote) return AnsiString(s);
  std::string_view in = s.substr(1, s.size() - 2);
  AnsiString r;
  for (std::size_t i = 0; i < in.size(); ++i) {
    r += in[i];
    // A doubled quote stands for one.
    if (in[i] == quote && i + 1 < in.size() && in[i + 1] == quote) ++i;
  }
  return r;
}

AnsiString XorEncode(std::string_view key, std::string_view source) {
  static const char kHex[] = "0123456789abcdef";
  AnsiString r;
  for (std::size_t i = 0; i < source.size(); ++i) {
    auto c = static_cast<unsigned char>(source[i]);
    if (!key.empty()) c ^= static_cast<unsigned char>(key[i % key.size()]);
    // High digit first: "A" (0x41) with key "1" (0x31) gives 0x70, written "70".
    r += kHex[c >> 4];
    r += kHex[c & 0x0F];
  }
  return r;
}

namespace {
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

AnsiString XorDecode(std::string_view key, std::string_view source) {
  AnsiString r;
  for (std::size_t i = 0; i + 1 < source.size(); i += 2) {
    int hi = HexDigit(source[i]), lo = HexDigit(source[i + 1]);
    auto c = static_cast<unsigned char>(hi < 0 || lo < 0 ? ' ' : hi * 16 + lo);
    // i counts hex digits, two to a byte, so half of it is the byte index that XorEncode used to
    // pick the key byte.
    std::size_t k = i / 2;
    if (!key.empty()) c ^= static_cast<unsigned char>(key[k % key.size()]);
    r += static_cast<char>(c);
  }
  return r;
}
