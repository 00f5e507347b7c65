// The module check sum over large runs of bytes: the same register as
// macro::CrcUpdate (moduleformat.h) gives, through zlib's table-driven CRC-32,
// for the code and line-table sections of large modules.
#pragma once

#include <cstddef>
#include <cstdint>

// Feeds `size` bytes through the check-sum register and returns the new
// register; equal to macro::CrcUpdate(reg, data, size) for every input.
std::uint32_t ModuleCrcUpdate(std::uint32_t reg, const void* data, std::size_t size) noexcept;
