// What the fuzz targets of module files and sources share: scratch files
// removed when an input is done, whichever way it ends, and a module file's
// check sum made right for its bytes, so that a mutated file gets past the
// check and into the loader.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "macro/common/moduleformat.h"

namespace zotfuzz {

struct RemoveWhenDone {
  std::vector<std::string> paths;
  RemoveWhenDone(std::initializer_list<std::string> p) : paths(p) {}
  RemoveWhenDone(const RemoveWhenDone&) = delete;
  RemoveWhenDone& operator=(const RemoveWhenDone&) = delete;
  ~RemoveWhenDone() {
    std::error_code ignored;
    for (const auto& p : paths) std::filesystem::remove(p, ignored);
  }
};

inline void RepairCheckSum(std::vector<std::uint8_t>& file) {
  if (file.size() < macro::kOldPrefixSize) return;
  const std::size_t prefix =
      macro::GetInt32LE(file.data()) == macro::kOldPrefixMark ? macro::kOldPrefixSize : macro::kPrefixSize;
  const std::uint32_t crc = macro::CrcUpdate(macro::kModuleCrcSeed, file.data() + prefix, file.size() - prefix);
  macro::PutInt32LE(&file[macro::kPrefixCrcOffset], static_cast<std::int32_t>(crc));
}

}  // namespace zotfuzz
