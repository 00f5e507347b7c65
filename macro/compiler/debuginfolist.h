// TDebugInfoList: the map from code addresses to source lines of a module
// (one entry per change of line), written to and read from the module file's
// debug section, and searched to name the line of a run-time error.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class TDebugInfoList {
 public:
  // The pairs (address, line) in ascending address order. A sorted array:
  // the compiler and the loader add them in address order almost always.
  class PairList {
   public:
    using value_type = std::pair<std::int32_t, std::int32_t>;
    using const_iterator = std::vector<value_type>::const_iterator;
    const_iterator begin() const noexcept { return pairs_.begin(); }
    const_iterator end() const noexcept { return pairs_.end(); }
    std::size_t size() const noexcept { return pairs_.size(); }
    // The line recorded at exactly `address` (std::out_of_range otherwise).
    std::int32_t at(std::int32_t address) const;

   private:
    friend class TDebugInfoList;
    std::vector<value_type> pairs_;
  };

  // Records address -> line unless the line equals the last one recorded;
  // an address already present keeps its line.
  void AddLine(std::int32_t line, std::int32_t address) {
    if (line == last_line_) return;
    Add(line, address);
    last_line_ = line;
  }
  // Inserts address -> line (an address already present keeps its line).
  void Add(std::int32_t line, std::int32_t address);
  // The line of the code at `address`: the exact entry, else the line of the
  // last entry below the address (-1 before the first entry); false only when
  // the map is empty.
  bool FindLine(std::int32_t address, std::int32_t& line) const;

  int Count() const {
    Normalize();
    return static_cast<int>(list_.pairs_.size());
  }
  std::int32_t LastLine() const noexcept { return last_line_; }
  const PairList& Pairs() const {
    Normalize();
    return list_;
  }

 private:
  // Pairs added out of address order are sorted on the next read (the first
  // pair of an address wins), so no order of a file costs more than a sort.
  void Normalize() const;
  std::int32_t last_line_ = -1;
  mutable bool unsorted_ = false;
  mutable PairList list_;
};
