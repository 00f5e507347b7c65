// The instruction list and its size counters.
#include "macro/compiler/progcollect.h"

#include "platform/rtl/classes.h"
#include "platform/rtl/sysconst.h"

namespace {

std::int16_t Int16At(const char* p) noexcept {
  return static_cast<std::int16_t>(static_cast<std::uint8_t>(p[0]) | static_cast<std::uint8_t>(p[1]) << 8);
}

}  // namespace

std::uint8_t TProgCollect::LastOpcode() const noexcept {
  return count_ == 0 ? 0 : static_cast<std::uint8_t>(code_[static_cast<std::size_t>(LastAddress())]);
}

std::int32_t TProgCollect::LastOperand() const noexcept {
  if (count_ == 0 || last_size_ < 3) return -1;
  return Int16At(code_.data() + LastAddress() + 1);
}

void TProgCollect::SetLastOpcode(std::uint8_t opcode) noexcept {
  if (count_ != 0) code_[static_cast<std::size_t>(LastAddress())] = static_cast<char>(opcode);
}

TProgItem TProgCollect::Items(int index) const {
  if (index < 0 || index >= Count()) TList::Error(SListIndexError, index);
  if (index < cursor_index_) {
    cursor_index_ = 0;
    cursor_address_ = 0;
  }
  for (; cursor_index_ < index; ++cursor_index_) cursor_address_ += 2 * PartCount(cursor_index_) - 1;
  const char* p = code_.data() + cursor_address_;
  TProgItem item;
  item.Opcode = static_cast<std::uint8_t>(p[0]);
  item.PartCount = static_cast<std::uint8_t>(PartCount(index));
  if (item.PartCount >= 2) item.Operand1 = Int16At(p + 1);
  if (item.PartCount == 3) item.Operand2 = Int16At(p + 3);
  return item;
}
