// Focus: cp1251 text and its conversions at the edges.
#include <gtest/gtest.h>

#include "platform/rtl/ansistring.h"
#include "platform/rtl/exceptions.h"

TEST(AnsiString, LiteralIsConvertedAtCompileTime) {
  constexpr std::string_view s = CP1251("Ёж и ёлка №1");
  static_assert(s.size() == 12);
  EXPECT_EQ(s, std::string_view("\xA8\xE6 \xE8 \xB8\xEB\xEA\xE0 \xB9" "1"));
}

TEST(AnsiString, RoundTripsEveryByte) {
  AnsiString all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(AnsiFromUtf8(Utf8FromAnsi(all)), all);
  EXPECT_EQ(AnsiFromUtf16(Utf16FromAnsi(all)), all);
}

TEST(AnsiString, UnmappableAndBrokenUtf8BecomeQuestionMarks) {
  struct Row { std::string utf8; AnsiString ansi; };
  const Row rows[] = {
      {"abc", "abc"},
      {"\xe4\xb8\xad", "?"},          // a CJK character
      {"a\xC3", "a?"},                // truncated sequence
      {"\xD0\x96", "\xC6"},           // Ж
      {"\xE2\x82\xAC", "\x88"},       // euro sign
  };
  for (const auto& r : rows) EXPECT_EQ(AnsiFromUtf8(r.utf8), r.ansi) << r.utf8;
}

TEST(Exception, ClassNamesAndAncestry) {
  try {
    throw EFOpenError("cannot open");
  } catch (const Exception& e) {
    EXPECT_STREQ(e.ClassName(), "EFOpenError");
    EXPECT_TRUE(e.InheritsFrom("EStreamError"));
    EXPECT_TRUE(e.InheritsFrom("Exception"));
    EXPECT_FALSE(e.InheritsFrom("EReadError"));
    EXPECT_STREQ(e.what(), "cannot open");
  }
}
