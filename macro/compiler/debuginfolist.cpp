// The address-to-line map.
#include "macro/compiler/debuginfolist.h"

#include <iterator>

void TDebugInfoList::AddLine(std::int32_t line, std::int32_t address) {
  if (line == last_line_) return;
  map_.emplace(address, line);
  last_line_ = line;
}

void TDebugInfoList::Add(std::int32_t line, std::int32_t address) { map_.emplace(address, line); }

bool TDebugInfoList::FindLine(std::int32_t address, std::int32_t& line) const {
  if (map_.empty()) return false;
  // First pair whose address is not below the wanted one.
  auto it = map_.lower_bound(address);
  if (it != map_.end() && it->first == address) {
    line = it->second;
    return true;
  }
  // `it` is the first pair above the address: the line of the pair before it,
  // -1 when there is none; past the end, the line of the last pair.
  line = it == map_.begin() ? -1 : std::prev(it)->second;
  return true;
}
