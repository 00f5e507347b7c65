// TProgCollect: the instruction list of the module being compiled, with the
// size bookkeeping the emitters rely on. An instruction is one opcode byte
// and 0, 1 or 2 signed 16-bit operands (size 1, 3 or 5 bytes); its code
// address is the sum of the sizes of the instructions before it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct TProgItem {
  std::uint8_t Opcode = 0;
  std::int16_t Operand1 = 0;  // meaningful when PartCount is 2 or 3
  std::int16_t Operand2 = 0;  // meaningful when PartCount is 3
  std::uint8_t PartCount = 1; // 1 opcode only, 2 one operand, 3 two operands

  int Size() const noexcept { return PartCount == 1 ? 1 : PartCount == 2 ? 3 : 5; }
};

// The list is held as the code itself, the bytes the module file carries
// (operands little-endian), with two bits per instruction for its operand
// count: about three bytes an instruction instead of a record of eight, and
// the module writer copies the code as it is.
class TProgCollect {
 public:
  // Room for about `bytes` bytes of code, so a large module's code does not
  // grow by copying.
  void Reserve(std::size_t bytes) {
    code_.reserve(bytes);
    parts_.reserve(bytes / 12 + 1);
  }
  void Append(std::uint8_t opcode) {
    Push(1);
    code_.push_back(static_cast<char>(opcode));
  }
  void Append1(std::uint8_t opcode, std::int16_t operand) {
    Push(2);
    const char b[3] = {static_cast<char>(opcode), static_cast<char>(operand & 0xFF),
                       static_cast<char>((operand >> 8) & 0xFF)};
    code_.append(b, 3);
  }
  void Append2(std::uint8_t opcode, std::int16_t operand1, std::int16_t operand2) {
    Push(3);
    const char b[5] = {static_cast<char>(opcode), static_cast<char>(operand1 & 0xFF),
                       static_cast<char>((operand1 >> 8) & 0xFF), static_cast<char>(operand2 & 0xFF),
                       static_cast<char>((operand2 >> 8) & 0xFF)};
    code_.append(b, 5);
  }

  // Opcode of the last instruction; 0 when the list is empty.
  std::uint8_t LastOpcode() const noexcept;
  // First operand of the last instruction; -1 when empty or it has none.
  std::int32_t LastOperand() const noexcept;
  // Replaces the last instruction's opcode; nothing when the list is empty.
  void SetLastOpcode(std::uint8_t opcode) noexcept;
  // Code address of the last instruction: code size minus its size.
  std::int32_t LastAddress() const noexcept { return CodeSize() - last_size_; }

  std::int32_t CodeSize() const noexcept { return static_cast<std::int32_t>(code_.size()); }
  std::int32_t LastSize() const noexcept { return last_size_; }
  int Count() const noexcept { return count_; }
  // The instruction at `index` (EListError outside the list). Reading the
  // list in order costs a step each.
  TProgItem Items(int index) const;
  // The encoded code, for the module writer.
  const std::string& Code() const noexcept { return code_; }

 private:
  // Files the operand count (1 opcode only .. 3 two operands) of the
  // instruction being appended.
  void Push(std::uint8_t partCount) {
    const int slot = count_ & 3;
    if (slot == 0) parts_.push_back(0);
    parts_.back() = static_cast<std::uint8_t>(parts_.back() | partCount << (2 * slot));
    ++count_;
    last_size_ = 2 * partCount - 1;
  }
  int PartCount(int index) const noexcept { return parts_[static_cast<std::size_t>(index) >> 2] >> (2 * (index & 3)) & 3; }
  std::string code_;
  std::vector<std::uint8_t> parts_;
  int count_ = 0;
  std::int32_t last_size_ = 0;
  // Where the last instruction Items read starts, so reading in order does
  // not count from the start each time.
  mutable int cursor_index_ = 0;
  mutable std::int32_t cursor_address_ = 0;
};
