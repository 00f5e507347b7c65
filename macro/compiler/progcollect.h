// TProgCollect: the instruction list of the module being compiled, with the
// size bookkeeping the emitters rely on. An instruction is one opcode byte
// and 0, 1 or 2 signed 16-bit operands (size 1, 3 or 5 bytes); its code
// address is the sum of the sizes of the instructions before it.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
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
// the module writer copies the code as it is. The code collects in blocks
// of 64 KiB, each instruction whole in one block, so a large module's code
// never moves to grow and no room is held far beyond its end.
class TProgCollect {
 public:
  static constexpr std::size_t kBlockBytes = 64 * 1024;

  void Append(std::uint8_t opcode) {
    char* out = Push(1);
    out[0] = static_cast<char>(opcode);
  }
  void Append1(std::uint8_t opcode, std::int16_t operand) {
    char* out = Push(2);
    out[0] = static_cast<char>(opcode);
    out[1] = static_cast<char>(operand & 0xFF);
    out[2] = static_cast<char>((operand >> 8) & 0xFF);
  }
  void Append2(std::uint8_t opcode, std::int16_t operand1, std::int16_t operand2) {
    char* out = Push(3);
    out[0] = static_cast<char>(opcode);
    out[1] = static_cast<char>(operand1 & 0xFF);
    out[2] = static_cast<char>((operand1 >> 8) & 0xFF);
    out[3] = static_cast<char>(operand2 & 0xFF);
    out[4] = static_cast<char>((operand2 >> 8) & 0xFF);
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
  int Count() const noexcept { return count_; }
  // The instruction at `index` (EListError outside the list). Reading the
  // list in order costs a step each.
  TProgItem Items(int index) const;
  // Calls f(bytes, size) for each piece of the encoded code, in order (the
  // module writer).
  template <class F>
  void ForEachCodeBlock(F&& f) const {
    for (std::size_t b = 0; b < blocks_.size(); ++b) f(static_cast<const char*>(blocks_[b].bytes.get()), BlockSize(b));
  }
  std::size_t CodeBlockCount() const noexcept { return blocks_.size(); }
  // The encoded code in one piece (a copy).
  std::string Code() const;

 private:
  // Room for the instruction being appended, whose operand count (1 opcode
  // only .. 3 two operands) it files.
  char* Push(std::uint8_t partCount) {
    const int slot = count_ & 3;
    if (slot == 0) parts_.push_back(0);
    parts_.back() = static_cast<std::uint8_t>(parts_.back() | partCount << (2 * slot));
    ++count_;
    last_size_ = 2 * partCount - 1;
    code_size_ += last_size_;
    if (limit_ - end_ < last_size_) NewBlock();
    char* out = end_;
    end_ += last_size_;
    return out;
  }
  // Closes the block being filled and starts the next.
  void NewBlock();
  int PartCount(int index) const noexcept { return parts_[static_cast<std::size_t>(index) >> 2] >> (2 * (index & 3)) & 3; }
  std::size_t BlockSize(std::size_t b) const noexcept {
    return b + 1 == blocks_.size() ? static_cast<std::size_t>(end_ - blocks_[b].bytes.get()) : blocks_[b].size;
  }
  // The last instruction's bytes.
  char* Last() const noexcept { return end_ - last_size_; }
  struct Block {
    std::unique_ptr<char[]> bytes;  // kBlockBytes, filled from the start
    std::size_t size = 0;           // bytes filled, once the block is closed
  };
  std::vector<Block> blocks_;
  char* end_ = nullptr;    // the end of the code in the last block
  char* limit_ = nullptr;  // the end of the last block
  std::vector<std::uint8_t> parts_;
  int count_ = 0;
  std::int32_t code_size_ = 0;
  std::int32_t last_size_ = 0;
  // Where the last instruction Items read starts (its block and the offset
  // in it), so reading in order does not count from the start each time.
  mutable int cursor_index_ = 0;
  mutable std::size_t cursor_block_ = 0;
  mutable std::size_t cursor_offset_ = 0;
};
