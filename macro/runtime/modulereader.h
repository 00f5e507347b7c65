// The reading primitives of compiled module files: a cursor over the file's
// bytes that feeds every byte it hands out through the module check sum, and
// can step back over an optional section it did not want.
// Reading past the end (or a negative string length) raises EReadError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "macro/common/moduleformat.h"
#include "platform/rtl/ansistring.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysconst.h"

class ModuleByteReader {
 public:
  ModuleByteReader() = default;
  ModuleByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  // Where the cursor stands and what the check-sum register holds there.
  struct Mark {
    std::size_t pos;
    std::uint32_t crc;
  };
  Mark Save() const { return {pos_, CheckSum}; }
  void Restore(Mark m) {
    pos_ = m.pos;
    CheckSum = m.crc;
  }

  std::size_t Position() const { return pos_; }
  std::size_t Size() const { return size_; }
  std::size_t Remaining() const { return size_ - pos_; }

  // Reads without touching the check sum (the prefix, and the peeks).
  void ReadRaw(void* dst, std::size_t n) {
    Need(n);
    std::memcpy(dst, data_ + pos_, n);
    pos_ += n;
  }
  // Raises the read error unless n more bytes are there.
  void Require(std::size_t n) const { Need(n); }
  std::int32_t PeekInt32() const {
    Need(4);
    return macro::GetInt32LE(data_ + pos_);
  }

  // Every checked read goes through here.
  void ReadBuffer(void* dst, std::size_t n) {
    Need(n);
    std::memcpy(dst, data_ + pos_, n);
    CheckSum = macro::CrcUpdate(CheckSum, data_ + pos_, n);
    pos_ += n;
  }
  std::uint8_t ReadByte() {
    std::uint8_t b;
    ReadBuffer(&b, 1);
    return b;
  }
  std::int16_t ReadInt16() {
    std::uint8_t b[2];
    ReadBuffer(b, 2);
    return macro::GetInt16LE(b);
  }
  std::int32_t ReadInt32() {
    std::uint8_t b[4];
    ReadBuffer(b, 4);
    return macro::GetInt32LE(b);
  }
  double ReadDouble() {
    std::uint8_t b[8];
    ReadBuffer(b, 8);
    std::uint64_t u = 0;
    for (int i = 7; i >= 0; --i) u = u << 8 | b[i];
    double d;
    std::memcpy(&d, &u, 8);
    return d;
  }
  AnsiString ReadString() {
    const std::int16_t n = ReadInt16();
    if (n < 0) ThrowReadError();
    AnsiString s(static_cast<std::size_t>(n), '\0');
    if (n > 0) ReadBuffer(s.data(), static_cast<std::size_t>(n));
    return s;
  }

  std::uint32_t CheckSum = macro::kModuleCrcSeed;

 private:
  void Need(std::size_t n) const {
    if (n > size_ - pos_) ThrowReadError();
  }
  [[noreturn]] static void ThrowReadError() { throw EReadError(SReadError); }

  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t pos_ = 0;
};
