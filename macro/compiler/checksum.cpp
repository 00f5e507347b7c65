// Slicing-by-8 form of the module check sum.
#include "macro/compiler/checksum.h"

#include <array>
#include <cstring>

#include "macro/common/moduleformat.h"

namespace {

using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

// Table k maps a byte to its contribution k bytes further on:
// T[k][n] = T[k-1][n] >> 8 ^ T[0][T[k-1][n] & 0xFF].
constexpr Tables MakeTables() {
  Tables t{};
  t[0] = macro::kCrcTable;
  for (std::size_t k = 1; k < 8; ++k)
    for (std::size_t n = 0; n < 256; ++n) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFFu];
  return t;
}

constexpr Tables kTables = MakeTables();

}  // namespace

std::uint32_t ModuleCrcUpdate(std::uint32_t reg, const void* data, std::size_t size) noexcept {
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (; size >= 8; p += 8, size -= 8) {
    std::uint32_t lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + 4, 4);
    lo ^= reg;  // the register's bytes meet the next four bytes (little-endian)
    reg = kTables[7][lo & 0xFFu] ^ kTables[6][(lo >> 8) & 0xFFu] ^ kTables[5][(lo >> 16) & 0xFFu] ^
          kTables[4][lo >> 24] ^ kTables[3][hi & 0xFFu] ^ kTables[2][(hi >> 8) & 0xFFu] ^
          kTables[1][(hi >> 16) & 0xFFu] ^ kTables[0][hi >> 24];
  }
  return macro::CrcUpdate(reg, p, size);
}
