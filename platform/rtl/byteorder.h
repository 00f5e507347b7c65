// Little-endian integers read from the bytes of file and wire formats
// (bitmaps, image lists, movies, record packets), whatever the byte order
// of the machine. The caller has checked that the bytes are there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace rtl {

constexpr std::uint16_t ReadLE16(const unsigned char* p) noexcept {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
constexpr std::uint32_t ReadLE32(const unsigned char* p) noexcept {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
// The same at byte `pos` of `bytes`.
inline std::uint16_t ReadLE16(std::string_view bytes, std::size_t pos) noexcept {
  return ReadLE16(reinterpret_cast<const unsigned char*>(bytes.data()) + pos);
}
inline std::uint32_t ReadLE32(std::string_view bytes, std::size_t pos) noexcept {
  return ReadLE32(reinterpret_cast<const unsigned char*>(bytes.data()) + pos);
}

}  // namespace rtl

using rtl::ReadLE16;
using rtl::ReadLE32;
