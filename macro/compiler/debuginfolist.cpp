// The address-to-line map.
#include "macro/compiler/debuginfolist.h"

#include <algorithm>
#include <stdexcept>

namespace {

using Pair = std::pair<std::int32_t, std::int32_t>;

bool AddressBelow(const Pair& p, std::int32_t address) { return p.first < address; }

}  // namespace

std::int32_t TDebugInfoList::PairList::at(std::int32_t address) const {
  // Reached through Pairs(), which sorted the list.
  auto it = std::lower_bound(pairs_.begin(), pairs_.end(), address, AddressBelow);
  if (it == pairs_.end() || it->first != address) throw std::out_of_range("no line at this address");
  return it->second;
}

void TDebugInfoList::Add(std::int32_t line, std::int32_t address) {
  auto& pairs = list_.pairs_;
  if (!pairs.empty() && pairs.back().first >= address) unsorted_ = true;
  pairs.emplace_back(address, line);
}

void TDebugInfoList::Normalize() const {
  if (!unsorted_) return;
  auto& pairs = list_.pairs_;
  std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.first < b.first; });
  pairs.erase(std::unique(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.first == b.first; }),
              pairs.end());
  unsorted_ = false;
}

bool TDebugInfoList::FindLine(std::int32_t address, std::int32_t& line) const {
  Normalize();
  const auto& pairs = list_.pairs_;
  if (pairs.empty()) return false;
  // First pair whose address is not below the wanted one.
  auto it = std::lower_bound(pairs.begin(), pairs.end(), address, AddressBelow);
  if (it != pairs.end() && it->first == address) {
    line = it->second;
    return true;
  }
  // `it` is the first pair above the address: the line of the pair before it,
  // -1 when there is none; past the end, the line of the last pair.
  line = it == pairs.begin() ? -1 : std::prev(it)->second;
  return true;
}
