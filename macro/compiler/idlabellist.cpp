// The jump label list.
#include "macro/compiler/idlabellist.h"

#include "platform/rtl/classes.h"
#include "platform/rtl/sysconst.h"

// Hands out labels as consecutive indices from 0, so a jump can name its target before the
// target's address is known; PlaceLabel records the address later. Changes to a label go through
// At, which checks the index.
int TIDLabelList::NewLabel() {
  items_.push_back(TIDLabelItem{});
  return Count() - 1;
}

TIDLabelItem& TIDLabelList::At(int index) {
  if (index < 0 || index >= Count()) TList::Error(SListIndexError, index);
  return items_[static_cast<std::size_t>(index)];
}

const TIDLabelItem& TIDLabelList::Items(int index) const {
  if (index < 0 || index >= Count()) TList::Error(SListIndexError, index);
  return items_[static_cast<std::size_t>(index)];
}

void TIDLabelList::PlaceLabel(int index, std::int32_t address) {
  TIDLabelItem& label = At(index);
  label.Position = address;
  label.Placed = 1;
}

void TIDLabelList::MarkUsed(int index) { At(index).Used = 1; }

// Tests Position, not Placed, and returns false for a bad index.
bool TIDLabelList::IsPlaced(int index) const noexcept {
  return index >= 0 && index < Count() && items_[static_cast<std::size_t>(index)].Position != -1;
}
