// Focus: cp1251 text and its conversions at the edges.
#include <gtest/gtest.h>

#include "platform/rtl/ansistring.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/utf8.h"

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

// Telling a file saved as UTF-8 from cp1251, and the strict conversion that
// stops at the first byte sequence or character it cannot take.
TEST(AnsiString, Utf8DetectionAndStrictConversion) {
  const struct {
    std::string bytes;
    bool looksUtf8;
    bool ok;
    std::size_t offset;
    char32_t codePoint;
  } rows[] = {
      {"plain ascii", false, true, 0, 0},
      {"\xCF\xF0\xE8\xE2\xE5\xF2", false, false, 0, 0},  // "Привет" in cp1251
      {"\xD0\x9F\xD1\x80\xD0\xB8", true, true, 0, 0},    // "При" in UTF-8
      {"\xEF\xBB\xBF" "ascii", true, true, 0, 0},               // byte-order mark
      {"ok \xE2\x9C\x93", true, false, 3, 0x2713},             // a check mark: no cp1251 code
      {"\xC0\xAF", false, false, 0, 0},                      // overlong "/"
      {"\xED\xA0\x80", false, false, 0, 0},                 // a surrogate
      {"\xD0\x9F\xD0", false, false, 2, 0},                 // truncated at the end
      {"\xF4\x90\x80\x80", false, false, 0, 0},            // past U+10FFFF
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.bytes);
    EXPECT_EQ(LooksLikeUtf8(r.bytes), r.looksUtf8);
    AnsiString out;
    const Utf8ToAnsiResult result = AnsiFromUtf8Strict(r.bytes, out);
    EXPECT_EQ(result.Ok, r.ok);
    if (!r.ok) {
      EXPECT_EQ(result.Offset, r.offset);
      EXPECT_EQ(result.CodePoint, r.codePoint);
    }
  }
  AnsiString out;
  ASSERT_TRUE(AnsiFromUtf8Strict("\xEF\xBB\xBF\xD0\x81\xD0\xB6 \xE2\x84\x96", out).Ok);
  EXPECT_EQ(out, "\xA8\xE6 \xB9");  // "Ёж №", the mark dropped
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
