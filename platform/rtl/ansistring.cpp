// cp1251 <-> UTF-8 / UTF-16 conversions for the edges of the system.
#include "platform/rtl/ansistring.h"
#include "platform/rtl/utf8.h"

#include <array>

namespace rtl {
namespace {

// Reverse of kCp1251High for the code points 0x0000..0x2122 the page uses.
struct ReverseTable {
  // Indexed by code point. A 0 entry means the page lacks that character, which is unambiguous
  // because stored bytes start at 0x80: U+20AC, at index 8 of kCp1251High, is stored as 0x88.
  std::array<unsigned char, 0x2200> map{};
  ReverseTable() {
    for (int i = 0; i < 128; ++i) {
      char16_t cp = kCp1251High[i];
      if (cp < map.size()) map[cp] = static_cast<unsigned char>(0x80 + i);
    }
  }
};

const ReverseTable& Reverse() {
  static const ReverseTable table;
  return table;
}

// Gives -1 for a code point outside the page. ASCII must be answered before the lookup, since the
// table leaves those entries at 0.
int ByteOf(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  if (cp < 0x2200) {
    unsigned char b = Reverse().map[cp];
    if (b) return b;
  }
  return -1;
}

char32_t CodePointOf(unsigned char b) { return b < 0x80 ? b : kCp1251High[b - 0x80]; }

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

}  // namespace

// Pure ASCII and empty input give false, as they read the same in both encodings; a leading byte
// order mark gives true without checking the rest.
bool LooksLikeUtf8(std::string_view s) noexcept {
  if (s.starts_with(kUtf8Bom)) return true;
  bool multiByte = false;
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const Utf8Char ch = DecodeUtf8(s, i);
    if (!ch.Valid) return false;
    multiByte = true;
    i += ch.Length;
  }
  return multiByte;
}

// Stops at the first failure, leaving the converted prefix in out. The reported offset counts from
// the start of s, mark included; the last field is 0 for malformed bytes, else the unmappable code
// point. Since out is cleared first, s must not view it.
Utf8ToAnsiResult AnsiFromUtf8Strict(std::string_view s, std::string& out) {
  out.clear();
  std::size_t i = s.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0;
  out.reserve(s.size() - i);
  while (i < s.size()) {
    const Utf8Char ch = DecodeUtf8(s, i);
    if (!ch.Valid) return {false, i, 0};
    const int b = ByteOf(ch.CodePoint);
    if (b < 0) return {false, i, ch.CodePoint};
    out.push_back(static_cast<char>(b));
    i += ch.Length;
  }
  return {};
}

AnsiString AnsiFromUtf8(std::string_view s) {
  AnsiString out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Char ch = DecodeUtf8(s, i);
    const int b = ch.Valid ? ByteOf(ch.CodePoint) : -1;
    out.push_back(b < 0 ? '?' : static_cast<char>(b));
    // Moving past malformed input relies on DecodeUtf8 giving a nonzero Length there too.
    i += ch.Length;
  }
  return out;
}

std::string Utf8FromAnsi(std::string_view s) {
  std::string out;
  out.reserve(s.size() * 2);
  for (char ch : s) {
    char32_t cp = CodePointOf(static_cast<unsigned char>(ch));
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      // Byte 0xC0 is U+0410 and becomes 0xD0 0x90.
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      // Three bytes are enough, as the page's highest code point is U+2122.
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::u16string Utf16FromAnsi(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (char ch : s) out.push_back(static_cast<char16_t>(CodePointOf(static_cast<unsigned char>(ch))));
  return out;
}

AnsiString AnsiFromUtf16(std::u16string_view s) {
  AnsiString out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size()) {  // surrogate pair: never in the page
      // Skips the second half, so a pair yields one '?'.
      ++i;
      out.push_back('?');
      continue;
    }
    int b = ByteOf(cp);
    out.push_back(b < 0 ? '?' : static_cast<char>(b));
  }
  return out;
}

}  // namespace rtl
