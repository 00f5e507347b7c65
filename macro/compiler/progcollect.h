// TProgCollect: the instruction list of the module being compiled, with the
// size bookkeeping the emitters rely on. An instruction is one opcode byte
// and 0, 1 or 2 signed 16-bit operands (size 1, 3 or 5 bytes); its code
// address is the sum of the sizes of the instructions before it.
#pragma once

#include <cstdint>
#include <vector>

struct TProgItem {
  std::uint8_t Opcode = 0;
  std::int16_t Operand1 = 0;  // meaningful when PartCount is 2 or 3
  std::int16_t Operand2 = 0;  // meaningful when PartCount is 3
  std::uint8_t PartCount = 1; // 1 opcode only, 2 one operand, 3 two operands

  int Size() const noexcept { return PartCount == 1 ? 1 : PartCount == 2 ? 3 : 5; }
};

class TProgCollect {
 public:
  // Room for about `count` instructions, so a large module's list does not
  // grow by copying.
  void Reserve(std::size_t count) { items_.reserve(count); }
  void Append(std::uint8_t opcode) { Push(TProgItem{opcode, 0, 0, 1}, 1); }
  void Append1(std::uint8_t opcode, std::int16_t operand) { Push(TProgItem{opcode, operand, 0, 2}, 3); }
  void Append2(std::uint8_t opcode, std::int16_t operand1, std::int16_t operand2) {
    Push(TProgItem{opcode, operand1, operand2, 3}, 5);
  }

  // Opcode of the last instruction; 0 when the list is empty.
  std::uint8_t LastOpcode() const noexcept;
  // First operand of the last instruction; -1 when empty or it has none.
  std::int32_t LastOperand() const noexcept;
  // Replaces the last instruction's opcode; nothing when the list is empty.
  void SetLastOpcode(std::uint8_t opcode) noexcept;
  // Code address of the last instruction: code size minus its size.
  std::int32_t LastAddress() const noexcept { return code_size_ - last_size_; }

  std::int32_t CodeSize() const noexcept { return code_size_; }
  std::int32_t LastSize() const noexcept { return last_size_; }
  int Count() const noexcept { return static_cast<int>(items_.size()); }
  const TProgItem& Items(int index) const;  // EListError outside the list
  // The whole list in order, for the module writer's single pass.
  const std::vector<TProgItem>& All() const noexcept { return items_; }

 private:
  // `size` is item.Size(), known to every caller.
  void Push(const TProgItem& item, std::int32_t size) {
    items_.push_back(item);
    last_size_ = size;
    code_size_ += size;
  }
  std::vector<TProgItem> items_;
  std::int32_t code_size_ = 0;
  std::int32_t last_size_ = 0;
};
