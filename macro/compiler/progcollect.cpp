// The instruction list and its size counters.
#include "macro/compiler/progcollect.h"

#include "platform/rtl/classes.h"
#include "platform/rtl/sysconst.h"

std::uint8_t TProgCollect::LastOpcode() const noexcept { return items_.empty() ? 0 : items_.back().Opcode; }

std::int32_t TProgCollect::LastOperand() const noexcept {
  if (items_.empty() || items_.back().PartCount < 2) return -1;
  return items_.back().Operand1;
}

void TProgCollect::SetLastOpcode(std::uint8_t opcode) noexcept {
  if (!items_.empty()) items_.back().Opcode = opcode;
}

const TProgItem& TProgCollect::Items(int index) const {
  if (index < 0 || index >= Count()) TList::Error(SListIndexError, index);
  return items_[static_cast<std::size_t>(index)];
}
