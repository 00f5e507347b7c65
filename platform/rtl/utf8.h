// UTF-8 at the edges of the system: the one decoder of a UTF-8 character that
// every reader of UTF-8 bytes uses (the text layer, the storage engine, the
// form files), telling UTF-8 text from the system's cp1251, and converting it
// strictly, for files that may have been saved by an editor of the desktop
// (sources, text forms). Depends on nothing else of the text layer, so that
// ansistring.h can convert its literals with it at compile time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rtl {

// One character read from UTF-8 bytes.
struct Utf8Char {
  char32_t CodePoint = 0;   // 0 when not Valid
  std::uint8_t Length = 1;  // bytes taken: 1..4, always 1 when not Valid
  bool Valid = false;
};

// Decodes the character that starts at s[i] (i < s.size()). A byte that
// cannot start a character, a lead byte whose continuation bytes are missing
// or cut off by the end of `s`, an overlong form, a surrogate (U+D800..U+DFFF)
// and a code point past U+10FFFF are all invalid and take exactly one byte:
// the caller writes one replacement for the bad byte and goes on with the next
// one, so the bytes D0 41 read as a replacement and "A".
constexpr Utf8Char DecodeUtf8(std::string_view s, std::size_t i) noexcept {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return {c, 1, true};
  std::uint8_t len;
  char32_t cp, min;
  if (c >= 0xC2 && c <= 0xDF) {
    cp = c & 0x1F;
    len = 2;
    min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    cp = c & 0x0F;
    len = 3;
    min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    cp = c & 0x07;
    len = 4;
    min = 0x10000;
  } else return {};
  if (s.size() - i < len) return {};
  for (std::size_t k = 1; k < len; ++k) {
    const auto cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return {};
    cp = (cp << 6) | (cc & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
  return {cp, len, true};
}

// Text files written on Linux are UTF-8 by default, while the system's files
// are cp1251. True when `bytes` starts with the UTF-8 byte-order mark, or is
// well-formed UTF-8 (no overlong forms, no surrogates) holding at least one
// multi-byte character: real cp1251 text practically never is, since most
// of its letters are bytes that UTF-8 allows only before continuation bytes.
bool LooksLikeUtf8(std::string_view bytes) noexcept;

// The outcome of a strict UTF-8 to cp1251 conversion.
struct Utf8ToAnsiResult {
  bool Ok = true;
  // When not Ok: where the first offending character starts (a byte offset
  // into the input) and its code point, 0 for a malformed sequence.
  std::size_t Offset = 0;
  char32_t CodePoint = 0;
};
// Converts UTF-8 to cp1251 into `out` (an AnsiString; a leading byte-order
// mark is dropped) and stops at the first malformed sequence or character
// the code page lacks, instead of writing '?' for it.
Utf8ToAnsiResult AnsiFromUtf8Strict(std::string_view utf8, std::string& out);

}  // namespace rtl

using rtl::AnsiFromUtf8Strict;
using rtl::DecodeUtf8;
using rtl::LooksLikeUtf8;
using rtl::Utf8Char;
using rtl::Utf8ToAnsiResult;
