// Exact decimals: text, Currency and the 34-byte layout without loss.
#include <gtest/gtest.h>

#include "platform/rtl/bcd.h"
#include "platform/rtl/exceptions.h"

// Checks that decimal values survive parsing, formatting, packing, rounding, comparison and
// conversion to and from Currency and double. Most checks start from text through StrToBCD and
// return to text through BCDToStr, so a failure in either of these shows up in the other tests
// too. The packed fields are read directly only where the layout itself matters.
TEST(Bcd, TextRoundTripsExactly) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"99999999999999999999.9999", "99999999999999999999.9999"},
      {"-0.0001", "-0.0001"},
      {"0", "0"},
      {"-0", "0"},
      {"12.3400", "12.34"},
      {"  7 ", "7"},
      {"1.5E3", "1500"},
      {"25e-3", "0.025"},
      {"12345678901234567890123456789012", "12345678901234567890123456789012"},
      {"0.1", "0.1"},
  };
  for (const Case& c : cases) EXPECT_EQ(BCDToStr(StrToBCD(c.in)), c.out) << c.in;
  EXPECT_EQ(BCDToStr(StrToBCD("3,25", ','), ','), "3,25");
  // The last string has 33 digits, one more than the longest value accepted above.
  for (const char* bad : {"", "abc", "1.2.3", "--1", "1e", "123456789012345678901234567890123"}) {
    TBcd b;
    EXPECT_FALSE(TryStrToBCD(bad, b)) << bad;
  }
  EXPECT_THROW(StrToBCD("x"), EConvertError);
}

TEST(Bcd, PackedLayout) {
  // 12.34 as four digits with two decimals, sign bit for the negative.
  TBcd b = StrToBCD("-12.34");
  EXPECT_EQ(b.Precision, 4);
  // 0x82 is 0x80 for the minus sign plus 2 decimal places; a positive value with 4 places reads as
  // plain 4 below.
  EXPECT_EQ(b.SignSpecialPlaces, 0x82);
  EXPECT_EQ(b.Fraction[0], 0x12);
  EXPECT_EQ(b.Fraction[1], 0x34);
  // Normalized to a field of precision 10, scale 4: leading zeros, rounded.
  TBcd n;
  ASSERT_TRUE(NormalizeBcd(StrToBCD("1.23456"), n, 10, 4));
  EXPECT_EQ(n.Precision, 10);
  EXPECT_EQ(n.SignSpecialPlaces, 4);
  EXPECT_EQ(BCDToStr(n), "1.2346");
  ASSERT_TRUE(NormalizeBcd(StrToBCD("-0.00005"), n, 10, 4));
  EXPECT_EQ(BCDToStr(n), "-0.0001");  // half away from zero
  EXPECT_FALSE(NormalizeBcd(StrToBCD("1000000"), n, 10, 4));  // 7 integer digits > 6
  // Precision 24 less scale 4 leaves exactly 20 integer digits, so this value just fits.
  ASSERT_TRUE(NormalizeBcd(StrToBCD("99999999999999999999.9999"), n, 24, 4));
  EXPECT_EQ(BCDToStr(n), "99999999999999999999.9999");
  EXPECT_EQ(BcdCompare(n, StrToBCD("99999999999999999999.9999")), 0);
}

TEST(Bcd, CurrencyDoubleAndOrder) {
  Currency big = Currency::FromRaw(INT64_MAX);
  // Currency counts in ten-thousandths, so the largest raw value has 19 digits, more than a double
  // could carry exactly.
  EXPECT_EQ(BCDToCurr(CurrToBCD(big)).Raw(), INT64_MAX);
  EXPECT_EQ(BCDToStr(CurrToBCD(Currency::FromRaw(-1))), "-0.0001");
  EXPECT_EQ(BCDToCurr(StrToBCD("1.23455")).Raw(), 12346);
  EXPECT_THROW(BCDToCurr(StrToBCD("99999999999999999999.9999")), EOverflow);
  // The double sum is really 0.30000000000000004; the conversion must round that tail away.
  EXPECT_EQ(BCDToStr(DoubleToBCD(0.1 + 0.2)), "0.3");
  EXPECT_EQ(BCDToStr(DoubleToBCD(-1234567.891)), "-1234567.891");
  EXPECT_DOUBLE_EQ(BCDToDouble(StrToBCD("-0.0001")), -0.0001);
  // Neighbours are compared both ways. The last pair differs only in its 24th digit, which a
  // comparison through double would miss.
  const char* ascending[] = {"-100", "-99.99", "-0.0001", "0", "0.00001", "0.1", "1", "99999999999999999999.9998",
                             "99999999999999999999.9999"};
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    EXPECT_EQ(BcdCompare(StrToBCD(ascending[i]), StrToBCD(ascending[i + 1])), -1) << ascending[i];
    EXPECT_EQ(BcdCompare(StrToBCD(ascending[i + 1]), StrToBCD(ascending[i])), 1) << ascending[i];
  }
  EXPECT_EQ(BcdCompare(StrToBCD("1.50"), StrToBCD("1.5")), 0);
}
