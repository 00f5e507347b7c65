// Focus: floats and currency as text: FloatToStr, FloatToStrF, FormatFloat,
// StrToFloat, Currency arithmetic, CurrToStr and StrToCurr.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysutils.h"
#include "tests/platform/rtl/convertmessage.h"

namespace {

// English separators: '.' decimal, ',' thousands, "$" in front.
TFormatSettings English() { return EnglishFormatSettings(); }

// The formats the main program sets at start: '.' decimal, blank thousands.
TFormatSettings Program() {
  // Only the separators and the short date change. The currency text and the names stay Russian,
  // so a test that needs "$" or parentheses must take English() instead.
  TFormatSettings f = RussianFormatSettings();
  f.DecimalSeparator = '.';
  f.ThousandSeparator = ' ';
  f.DateSeparator = '/';
  f.ShortDateFormat = "dd/MM/yyyy";
  return f;
}

}  // namespace

TEST(FloatToStr, FifteenDigitsAndExponentRules) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Row { double value; std::string_view expected; };
  const Row rows[] = {
      {1.5, "1.5"},
      {0, "0"},
      {-0.0, "0"},
      {-2.5, "-2.5"},
      {100, "100"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {0.1 + 0.2, "0.3"},
      {3.14159265358979, "3.14159265358979"},
      {1e14, "100000000000000"},
      {1e15, "1E15"},
      {123456789012345678.0, "1.23456789012346E17"},
      {999999999999999.9, "1E15"},  // rounds up to a sixteenth digit
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {-1.5e-10, "-1.5E-10"},
      {1e308, "1E308"},
      {123.456, "123.456"},
      {std::nan(""), "NAN"},
      {inf, "INF"},
      {-inf, "-INF"},
  };
  const TFormatSettings fs = English();
  // The expected text is streamed as well, so a failing row can be told from its neighbours.
  for (const auto& r : rows) EXPECT_EQ(FloatToStr(r.value, fs), r.expected) << r.expected;

  // The decimal separator of the settings also applies inside the mantissa of the exponent form.
  TFormatSettings comma = RussianFormatSettings();
  EXPECT_EQ(FloatToStr(1.5, comma), "1,5");
  EXPECT_EQ(FloatToStr(-1.5e-10, comma), "-1,5E-10");
}

TEST(FloatToStrF, FormatsPrecisionDigits) {
  struct Row { double value; TFloatFormat format; int precision, digits; std::string_view expected; };
  const Row rows[] = {
      {1234.5678, ffFixed, 15, 2, "1234.57"},
      {1234.5678, ffNumber, 15, 2, "1,234.57"},
      {-1234567.891, ffNumber, 15, 1, "-1,234,567.9"},
      {999.5, ffNumber, 15, 0, "1,000"},
      {2.5, ffFixed, 15, 0, "3"},          // half away from zero
      {-2.5, ffFixed, 15, 0, "-3"},
      {1.005, ffFixed, 15, 2, "1.00"},     // the double lies below 1.005
      {-0.001, ffFixed, 15, 2, "0.00"},    // no sign once rounded to zero
      {1.23456789, ffFixed, 3, 5, "1.23000"},
      {1e20, ffFixed, 15, 2, "1E20"},      // more integer digits than precision
      {0, ffFixed, 15, 3, "0.000"},
      // The exponent fallback keeps Digits as the exponent's least width.
      {1234.567, ffFixed, 2, 4, "1.2E0003"},
      {1234.567, ffNumber, 2, 4, "1.2E0003"},
      {1234.567, ffCurrency, 2, 4, "1.2E0003"},
      {1234.567, ffFixed, 2, 0, "1.2E3"},
      {-1234.567, ffNumber, 3, 9, "-1.23E0003"},
      {1234.5, ffExponent, 4, 2, "1.235E+03"},
      {0.000123, ffExponent, 3, 0, "1.23E-4"},
      {0, ffExponent, 4, 2, "0.000E+00"},
      {-1.5, ffExponent, 15, 3, "-1.50000000000000E+000"},
      {1234.5, ffGeneral, 3, 0, "1.23E3"},
      {1234.5, ffGeneral, 15, 0, "1234.5"},
      {1e20, ffGeneral, 15, 2, "1E20"},
      {1e-7, ffGeneral, 15, 3, "1E-007"},
      {0.5, ffGeneral, 1, 0, "0.5"},
  };
  const TFormatSettings fs = English();
  for (const auto& r : rows)
    EXPECT_EQ(FloatToStrF(r.value, r.format, r.precision, r.digits, fs), r.expected) << r.expected;
}

// The sign of a negative amount is part of the currency layout: the English settings use
// parentheses, the Russian ones a leading minus with the unit behind the number.
TEST(FloatToStrF, CurrencyLayouts) {
  TFormatSettings fs = English();
  EXPECT_EQ(FloatToStrF(1234.5, ffCurrency, 15, 2, fs), "$1,234.50");
  EXPECT_EQ(FloatToStrF(-1234.5, ffCurrency, 15, 2, fs), "($1,234.50)");

  TFormatSettings ru = RussianFormatSettings();  // "р." after, no-break space groups
  EXPECT_EQ(FloatToStrF(1234.5, ffCurrency, 15, 2, ru), CP1251("1\u00A0234,50р."));
  EXPECT_EQ(FloatToStrF(-1234.5, ffCurrency, 15, 2, ru), CP1251("-1\u00A0234,50р."));

  // The first field is the value for NegCurrFormat, and the rows run through 0 to 15.
  struct Row { int neg; std::string_view expected; };
  const Row negs[] = {
      {0, "(S1.0)"},  {1, "-S1.0"},  {2, "S-1.0"},  {3, "S1.0-"},   {4, "(1.0S)"},   {5, "-1.0S"},
      {6, "1.0-S"},   {7, "1.0S-"},  {8, "-1.0 S"}, {9, "-S 1.0"},  {10, "1.0 S-"},  {11, "S 1.0-"},
      {12, "S -1.0"}, {13, "1.0- S"}, {14, "(S 1.0)"}, {15, "(1.0 S)"},
  };
  // A one-letter currency text and an amount below one thousand keep grouping out of the result,
  // leaving just the order of sign, unit, blank and number to compare.
  fs.CurrencyString = "S";
  for (const auto& r : negs) {
    fs.NegCurrFormat = static_cast<std::uint8_t>(r.neg);
    EXPECT_EQ(FloatToStrF(-1, ffCurrency, 15, 1, fs), r.expected) << r.neg;
  }
  // The array index is the CurrencyFormat value: 0 puts the unit in front, 1 behind, and 2 and 3
  // do the same with a blank between.
  const std::string_view pos[] = {"S1.0", "1.0S", "S 1.0", "1.0 S"};
  for (int i = 0; i < 4; ++i) {
    fs.CurrencyFormat = static_cast<std::uint8_t>(i);
    EXPECT_EQ(FloatToStrF(1, ffCurrency, 15, 1, fs), pos[i]) << i;
  }
}

// In a picture '0' forces a digit and '#' drops an unneeded one, so ",0.00##" gives two to four
// decimals: 1234.5 becomes "1,234.50" and 0.123456 becomes "0.1235". A comma turns on grouping
// wherever it stands among the digits. Literals may split the digits, as "00-00" does with 1234.
// Unlike FloatToStrF, a fixed picture writes 1e20 out in full. Up to three sections separated by
// ';' serve positive, negative and zero values, and the zero section is chosen after rounding.
TEST(FormatFloat, PictureRows) {
  struct Row { std::string_view format; double value; std::string_view expected; };
  const Row rows[] = {
      {"0.00", 1.005, "1.00"},
      {"0.00", 1.5, "1.50"},
      {"#,##0.00", 1234567.891, "1,234,567.89"},
      {"#,##0.00", -1234567.891, "-1,234,567.89"},
      {"0.###", 1.5, "1.5"},
      {"0.###", 2, "2"},
      {"#.##", 0.5, ".5"},
      {"#.##", 0, ""},
      {"0", 2.5, "3"},
      {"0", -2.5, "-3"},
      {"0", 0.4, "0"},
      {"0000", 12, "0012"},
      {"00-00", 1234, "12-34"},
      {"0.00", -0.001, "0.00"},
      {"0.00", 1e20, "100000000000000000000.00"},
      {",0.00##", 1234.5, "1,234.50"},
      {",0.00##", 0.123456, "0.1235"},
      {",0.####", 1234, "1,234"},
      {",0.####", 0.1 + 0.2, "0.3"},
      {"0.00;(0.00);'zero'", -5, "(5.00)"},
      {"0.00;(0.00);'zero'", 0, "zero"},
      {"0.00;(0.00);'zero'", 5, "5.00"},
      {"0.00;;'zero'", -5, "-5.00"},   // an empty negative section uses the first with a sign
      {"0.0;(0.0);'zero'", -0.01, "zero"},  // rounded to zero: the zero section
      {"0.00E+00", 1234.5, "1.23E+03"},
      {"0.0E-0", 0.00012, "1.2E-4"},
      {"0.0E-0", 1234, "1.2E3"},
      {"00.0E+0", 1234.5, "12.3E+2"},
      {"0.00E+00", 0, "0.00E+00"},
      {"\"$\"#,##0", 1234, "$1,234"},
      {"'Total: '0.00' USD'", 5, "Total: 5.00 USD"},
      {"0.00 'a;b'", 1, "1.00 a;b"},   // ';' inside quotes does not split sections
      {"", 1.5, "1.5"},
  };
  const TFormatSettings fs = English();
  for (const auto& r : rows) EXPECT_EQ(FormatFloat(r.format, r.value, fs), r.expected) << r.format << " " << r.value;

  // Separators come from the settings.
  const TFormatSettings prog = Program();
  // The comma in the picture just asks for grouping; the character printed is the blank from the
  // settings.
  EXPECT_EQ(FormatFloat("#,##0.00", 1234567.5, prog), "1 234 567.50");
  TFormatSettings ru = RussianFormatSettings();
  // The literal is cut in two because a hex escape takes in as many hex digits as follow; joined,
  // "\xA0" would swallow the 234.
  EXPECT_EQ(FormatFloat("#,##0.00", 1234.5, ru), "1\xA0" "234,50");
  // The dot inside the quotes is copied as text and is not taken for the decimal mark.
  EXPECT_EQ(FormatFloat(CP1251("0.00 'руб.'"), 3, ru), CP1251("3,00 руб."));
}

// Blanks around the number are accepted, a tab is not. A value too small for a double becomes 0,
// while one too large is refused. Grouping is refused too: "1 000" fails although the blank is the
// thousands separator of these settings.
TEST(StrToFloat, ClassLibrarySyntax) {
  struct Row { std::string_view text; bool ok; double value; };
  const Row rows[] = {
      {"1.5", true, 1.5},   {" 1.5 ", true, 1.5}, {"-1.5e3", true, -1500}, {"1E-2", true, 0.01},
      {".5", true, 0.5},    {"5.", true, 5},      {"+3", true, 3},         {"1e-400", true, 0},
      {"0.1", true, 0.1},   {"1,5", false, 0},    {"", false, 0},          {".", false, 0},
      {"1e", false, 0},     {"1.5x", false, 0},   {"1e400", false, 0},     {"1 000", false, 0},
      {"\t1", false, 0},    {"INF", false, 0},    {"--1", false, 0},
  };
  const TFormatSettings fs = Program();
  for (const auto& r : rows) {
    // The start value differs from the results in the table, so a call that reports success
    // without storing a number is caught.
    double v = -99;
    EXPECT_EQ(TryStrToFloat(r.text, v, fs), r.ok) << "'" << r.text << "'";
    if (r.ok) {
      EXPECT_EQ(v, r.value) << r.text;
    }
  }
  EXPECT_EQ(ConvertMessage([&] { StrToFloat("1,5", fs); }), "'1,5' is not a valid floating point value");
  EXPECT_EQ(StrToFloatDef("x", 2.5, fs), 2.5);
  // The text refused above is valid here, since the comma is now the decimal separator.
  EXPECT_EQ(StrToFloat("1,5", RussianFormatSettings()), 1.5);
}

// Raw() counts ten-thousandths: 1.5 * 2.25 = 3.375 gives 33750. Products that land halfway between
// two units go to the even one. Results beyond the 64-bit range raise EInvalidOp instead of
// wrapping around.
TEST(Currency, ExactArithmetic) {
  EXPECT_EQ(Currency(0.1) + Currency(0.2), Currency(0.3));
  EXPECT_EQ((Currency(1.5) * Currency(2.25)).Raw(), 33750);
  EXPECT_EQ((Currency::FromRaw(1) * Currency(0.5)).Raw(), 0);      // 0.00005 to even
  EXPECT_EQ((Currency::FromRaw(3) * Currency(0.5)).Raw(), 2);      // 0.00015 to even
  EXPECT_EQ((Currency(10) / Currency(3)).Raw(), 33333);
  EXPECT_EQ((Currency(-10) / Currency(3)).Raw(), -33333);
  EXPECT_EQ(Currency(1.23456).Raw(), 12346);
  EXPECT_EQ(Currency(-0.00005).Raw(), 0);
  EXPECT_THROW(Currency(1) / Currency(0), EZeroDivide);
  EXPECT_THROW(Currency(1e16), EInvalidOp);
  EXPECT_THROW(Currency::FromRaw(INT64_MAX) * Currency(2), EInvalidOp);
  EXPECT_LT(Currency(-1), Currency(0.0001));
}

// The limit rows have nineteen digits, more than a double can hold, so the text must be converted
// without passing through one. The negative range reaches one unit further than the positive:
// "-922337203685477.5808" is INT64_MIN, but the same digits without the sign are refused.
TEST(Currency, TextBothWays) {
  const TFormatSettings fs = Program();
  struct Row { std::string_view text; bool ok; std::int64_t raw; };
  const Row rows[] = {
      {"1.23456", true, 12346},
      {"0.00005", true, 0},       // ties go to even
      {"0.00015", true, 2},
      {"-0.00025", true, -2},
      {"1e3", true, 10000000},
      {"  -12.5 ", true, -125000},
      {"922337203685477.5807", true, INT64_MAX},
      {"-922337203685477.5808", true, INT64_MIN},
      {"922337203685477.5808", false, 0},
      {"1e15", false, 0},
      {"0.000000000000000000000001", true, 0},
      {"abc", false, 0},
      {"1,5", false, 0},
  };
  for (const auto& r : rows) {
    Currency c;
    EXPECT_EQ(TryStrToCurr(r.text, c, fs), r.ok) << r.text;
    if (r.ok) {
      EXPECT_EQ(c.Raw(), r.raw) << r.text;
    }
  }
  EXPECT_EQ(ConvertMessage([&] { StrToCurr("abc", fs); }), "'abc' is not a valid currency value");

  // Going back to text, trailing zeros of the four decimals are dropped: raw 15000 prints as "1.5"
  // and raw 1000000 as "100".
  struct Out { std::int64_t raw; std::string_view text; };
  const Out outs[] = {
      {12345, "1.2345"}, {15000, "1.5"}, {1000000, "100"}, {-1, "-0.0001"}, {0, "0"},
      {INT64_MAX, "922337203685477.5807"}, {INT64_MIN, "-922337203685477.5808"},
  };
  for (const auto& o : outs) EXPECT_EQ(CurrToStr(Currency::FromRaw(o.raw), fs), o.text);
  EXPECT_EQ(CurrToStrF(Currency(1234.5), ffNumber, 2, English()), "1,234.50");
  EXPECT_EQ(CurrToStrF(Currency(-1234.5), ffCurrency, 2, English()), "($1,234.50)");
  // Formatting to fewer decimals rounds half away from zero, so .125 becomes .13, whereas reading
  // text into a Currency sends ties to the even unit.
  EXPECT_EQ(FormatCurr("#,##0.00", Currency(1234567.125), English()), "1,234,567.13");
}
