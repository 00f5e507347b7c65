// The string routines of the component library the data tables and macros
// use (word lists, padding, quoting, wildcard search). Positions and word
// numbers are 1-based; 0 means "none".
#pragma once

#include <bitset>
#include <string_view>

#include "platform/rtl/ansistring.h"

// A set of delimiter characters. Only codes 0-127 can be members: a byte
// 128-255 (a cp1251 letter or sign) is never a delimiter.
class TCharSet {
 public:
  TCharSet() = default;
  // The characters of `chars` (those below 128).
  TCharSet(std::string_view chars);  // NOLINT(google-explicit-constructor): written as a literal
  TCharSet(std::initializer_list<char> chars);
  bool Contains(char c) const {
    auto u = static_cast<unsigned char>(c);
    return u < 128 && bits_[u];
  }
  TCharSet& Include(char c);
  TCharSet& IncludeRange(char from, char to);
  // The set's only member, or -1 where it has none or more than one.
  int Single() const { return members_ == 1 ? last_ : -1; }

 private:
  std::bitset<128> bits_;
  int members_ = 0;
  int last_ = 0;  // the member included last
};

// All spaces removed.
AnsiString DelSpace(std::string_view s);
// Every run of spaces reduced to one space.
AnsiString DelSpace1(std::string_view s);
// `count` copies of `c` ("" when count < 1).
AnsiString MakeStr(char c, int count);
// `s` centred in a field of `len` characters, padded with spaces (the extra
// space on the right); `s` itself when it is not shorter.
AnsiString CenterStr(std::string_view s, int len);
// Words are runs of characters outside `delims`.
int WordCount(std::string_view s, const TCharSet& delims);
// The position of the n-th word's first character, 0 when there is none.
int WordPosition(int n, std::string_view s, const TCharSet& delims);
// The n-th word, "" when there is none.
AnsiString ExtractWord(int n, std::string_view s, const TCharSet& delims);
// Whether `w` is one of the words of `s` (exact, case-sensitive).
bool IsWordPresent(std::string_view w, std::string_view s, const TCharSet& delims);
// The position of `pattern` in `s`, where '?' in the pattern matches any
// character; 0 when not found.
int FindPart(std::string_view pattern, std::string_view s);
// `s` between `quote` characters, quote characters inside doubled.
AnsiString QuotedString(std::string_view s, char quote);
// The inverse: when `s` starts and ends with `quote`, those two go and every
// doubled quote inside becomes one; any other text comes back as it is.
AnsiString ExtractQuotedString(std::string_view s, char quote);

// The settings obfuscation shared by the settings program and the main
// program: each byte of `source` XOR the key's byte at the same position
// (the key repeated), written as two lower-case hex digits. It hides a text
// from a casual look only; it is no encryption. XorDecode reverses it; a
// pair that is not hex counts as a space before the XOR, an odd last
// character is ignored. An empty key leaves the bytes as they are.
AnsiString XorEncode(std::string_view key, std::string_view source);
AnsiString XorDecode(std::string_view key, std::string_view source);
