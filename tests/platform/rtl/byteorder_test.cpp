// Focus: little-endian integers read from byte buffers.
#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/byteorder.h"

// High bits in every byte: a sign-extended or misplaced byte shows.
TEST(ByteOrder, ReadsLittleEndianIntegers) {
  const std::string bytes("\x01\xF2\x83\xF4\x85", 5);
  EXPECT_EQ(ReadLE16(bytes, 0), 0xF201u);
  EXPECT_EQ(ReadLE16(bytes, 3), 0x85F4u);
  EXPECT_EQ(ReadLE32(bytes, 0), 0xF483F201u);
  EXPECT_EQ(ReadLE32(bytes, 1), 0x85F483F2u);
  static constexpr unsigned char ones[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  static_assert(ReadLE32(ones) == 0xFFFFFFFFu);
}
