// Telling UTF-8 text from the system's cp1251 and converting it strictly,
// for files that may have been saved by an editor of the desktop (sources,
// text forms).
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/rtl/ansistring.h"

namespace rtl {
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
// Converts UTF-8 to cp1251 (a leading byte-order mark is dropped) and stops
// at the first malformed sequence or character the code page lacks,
// instead of writing '?' for it.
Utf8ToAnsiResult AnsiFromUtf8Strict(std::string_view utf8, AnsiString& out);

}  // namespace rtl

using rtl::AnsiFromUtf8Strict;
using rtl::LooksLikeUtf8;
using rtl::Utf8ToAnsiResult;
