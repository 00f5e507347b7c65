// TIDLabelList: the jump labels of the module being compiled. Jumps and
// calls carry label numbers; a label's code address is recorded when it is
// placed, so no emitted instruction is ever patched.
#pragma once

#include <cstdint>
#include <vector>

struct TIDLabelItem {
  std::int32_t Position = -1;   // code address; -1 while not placed
  std::uint8_t Used = 0;        // 1 once referenced (a jump, or a form event bound to it)
  std::uint8_t Placed = 0;      // 1 once placed
};

class TIDLabelList {
 public:
  // Appends an unused, unplaced label and returns its index.
  int NewLabel();
  // Sets the label's address and marks it placed.
  void PlaceLabel(int index, std::int32_t address);
  void MarkUsed(int index);
  // True when the index lies inside the list and the label has an address.
  bool IsPlaced(int index) const noexcept;

  int Count() const noexcept { return static_cast<int>(items_.size()); }
  // Indices other than those NewLabel returned raise EListError "List index out of bounds (%d)".
  const TIDLabelItem& Items(int index) const;

 private:
  TIDLabelItem& At(int index);
  std::vector<TIDLabelItem> items_;
};
