// AnsiString: the text type of the whole system, Windows-1251 bytes, one
// byte a character. Conversions to UTF-8 and UTF-16 happen only at the edges
// (Qt, file names handed to the OS, the terminal).
// CP1251("...") turns a UTF-8 literal of our sources into cp1251 at compile time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

using AnsiString = std::string;

namespace rtl {

// Unicode code point of each cp1251 byte 0x80..0xFF (0x98 maps to U+0098 so
// that every byte survives a round trip).
inline constexpr char16_t kCp1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// The cp1251 byte of a code point, or -1 when the code page has none.
constexpr int Cp1251FromCodePoint(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  for (int i = 0; i < 128; ++i)
    if (kCp1251High[i] == cp) return 0x80 + i;
  return -1;
}

namespace detail {
template <std::size_t N>
struct Utf8Literal {
  char text[N]{};
  consteval Utf8Literal(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
  }
};

template <std::size_t N>
struct Cp1251Buffer {
  char bytes[N]{};
  std::size_t size = 0;
};

template <Utf8Literal S>
consteval auto EncodeCp1251() {
  constexpr std::size_t N = sizeof(S.text);
  Cp1251Buffer<N> out{};
  std::size_t i = 0;
  while (i + 1 < N) {  // the last byte is the literal's terminator
    unsigned char c = static_cast<unsigned char>(S.text[i]);
    char32_t cp;
    if (c < 0x80) { cp = c; i += 1; }
    else if ((c & 0xE0) == 0xC0) {
      cp = ((c & 0x1F) << 6) | (static_cast<unsigned char>(S.text[i + 1]) & 0x3F);
      i += 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = ((c & 0x0F) << 12) | ((static_cast<unsigned char>(S.text[i + 1]) & 0x3F) << 6) |
           (static_cast<unsigned char>(S.text[i + 2]) & 0x3F);
      i += 3;
    } else {
      throw "CP1251: character outside the code page";
    }
    int b = Cp1251FromCodePoint(cp);
    if (b < 0) throw "CP1251: character outside the code page";
    out.bytes[out.size++] = static_cast<char>(b);
  }
  return out;
}

template <Utf8Literal S>
inline constexpr auto kCp1251Of = EncodeCp1251<S>();
}  // namespace detail

// Converts UTF-8 text to cp1251; characters the code page lacks become '?'.
AnsiString AnsiFromUtf8(std::string_view utf8);
// Converts cp1251 text to UTF-8.
std::string Utf8FromAnsi(std::string_view ansi);
// Converts cp1251 text to UTF-16 and back (Qt's QString speaks UTF-16).
std::u16string Utf16FromAnsi(std::string_view ansi);
AnsiString AnsiFromUtf16(std::u16string_view utf16);

}  // namespace rtl

// A UTF-8 literal of our sources as cp1251 bytes, converted at compile time.
#define CP1251(literal) \
  (std::string_view(::rtl::detail::kCp1251Of<literal>.bytes, ::rtl::detail::kCp1251Of<literal>.size))

using rtl::AnsiFromUtf16;
using rtl::AnsiFromUtf8;
using rtl::Utf16FromAnsi;
using rtl::Utf8FromAnsi;
