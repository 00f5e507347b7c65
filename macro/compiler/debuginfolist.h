// TDebugInfoList: the map from code addresses to source lines of a module
// (one entry per change of line), written to and read from the module file's
// debug section, and searched to name the line of a run-time error.
#pragma once

#include <cstdint>
#include <map>

class TDebugInfoList {
 public:
  // Records address -> line unless the line equals the last one recorded;
  // an address already present keeps its line.
  void AddLine(std::int32_t line, std::int32_t address);
  // Inserts address -> line (an address already present keeps its line).
  void Add(std::int32_t line, std::int32_t address);
  // The line of the code at `address`: the exact entry, else the line of the
  // last entry below the address (-1 before the first entry); false only when
  // the map is empty.
  bool FindLine(std::int32_t address, std::int32_t& line) const;

  int Count() const noexcept { return static_cast<int>(map_.size()); }
  std::int32_t LastLine() const noexcept { return last_line_; }
  // The pairs in ascending address order.
  const std::map<std::int32_t, std::int32_t>& Pairs() const noexcept { return map_; }

 private:
  std::int32_t last_line_ = -1;
  std::map<std::int32_t, std::int32_t> map_;  // address -> line
};
