// The instruction list and its size counters.
#include "macro/compiler/progcollect.h"

#include "platform/rtl/classes.h"
#include "platform/rtl/sysconst.h"

namespace {

// The low byte comes first, and both pass through uint8_t so that a byte of 0x80 or more cannot
// sign-extend over the other: F1 D8 gives 0xD8F1, which is -9999.
std::int16_t Int16At(const char* p) noexcept {
  return static_cast<std::int16_t>(static_cast<std::uint8_t>(p[0]) | static_cast<std::uint8_t>(p[1]) << 8);
}

}  // namespace

std::uint8_t TProgCollect::LastOpcode() const noexcept {
  return count_ == 0 ? 0 : static_cast<std::uint8_t>(Last()[0]);
}

// Gives the first operand; under 3 bytes the instruction is an opcode alone, which yields -1.
std::int32_t TProgCollect::LastOperand() const noexcept {
  if (count_ == 0 || last_size_ < 3) return -1;
  return Int16At(Last() + 1);
}

void TProgCollect::SetLastOpcode(std::uint8_t opcode) noexcept {
  if (count_ != 0) Last()[0] = static_cast<char>(opcode);
}

void TProgCollect::NewBlock() {
  // The block being left gets its size only now; until then its size field stays 0 and end_ marks
  // its fill.
  if (!blocks_.empty()) blocks_.back().size = static_cast<std::size_t>(end_ - blocks_.back().bytes.get());
  // Not cleared: only the bytes written are ever touched.
  blocks_.push_back(Block{std::unique_ptr<char[]>(new char[kBlockBytes]), 0});
  end_ = blocks_.back().bytes.get();
  limit_ = end_ + kBlockBytes;
}

std::string TProgCollect::Code() const {
  std::string code;
  code.reserve(static_cast<std::size_t>(code_size_));
  ForEachCodeBlock([&code](const char* bytes, std::size_t size) { code.append(bytes, size); });
  return code;
}

TProgItem TProgCollect::Items(int index) const {
  if (index < 0 || index >= Count()) TList::Error(SListIndexError, index);
  // The cursor only steps forward, so an earlier index restarts at the first block; ascending
  // reads cost one step each.
  if (index < cursor_index_) {
    cursor_index_ = 0;
    cursor_block_ = 0;
    cursor_offset_ = 0;
  }
  for (; cursor_index_ < index; ++cursor_index_) {
    // 1, 2 or 3 parts take 1, 3 or 5 bytes.
    cursor_offset_ += static_cast<std::size_t>(2 * PartCount(cursor_index_) - 1);
    // The equality test relies on each instruction lying whole within one block.
    if (cursor_offset_ == BlockSize(cursor_block_)) {
      ++cursor_block_;
      cursor_offset_ = 0;
    }
  }
  const char* p = blocks_[cursor_block_].bytes.get() + cursor_offset_;
  TProgItem item;
  item.Opcode = static_cast<std::uint8_t>(p[0]);
  item.PartCount = static_cast<std::uint8_t>(PartCount(index));
  if (item.PartCount >= 2) item.Operand1 = Int16At(p + 1);
  if (item.PartCount == 3) item.Operand2 = Int16At(p + 3);
  return item;
}
