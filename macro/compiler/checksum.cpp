// The module check sum over large runs of bytes through zlib's CRC-32.
#include "macro/compiler/checksum.h"

#include <zlib.h>

std::uint32_t ModuleCrcUpdate(std::uint32_t reg, const void* data, std::size_t size) noexcept {
  // zlib inverts the register on the way in and on the way out; the module
  // sum runs the same register with neither, so undo both.
  return ~static_cast<std::uint32_t>(crc32_z(~reg & 0xFFFFFFFFu, static_cast<const Bytef*>(data), size));
}
