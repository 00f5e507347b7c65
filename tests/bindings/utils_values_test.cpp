// Conversions, rounding, random numbers, date methods and variant functions
// of the general function library, under the main program's regional
// formats.
#include <cmath>

#include "bindings/s_utils_p.h"
#include "platform/db/dbformats.h"
#include "platform/rtl/datetime.h"
#include "shell/core/regionalformats.h"
#include "utils_fixture.h"

namespace {

using utilstest::LibraryCalls;

// FormatSettings is shared by the whole program, so each test saves it, sets the regional formats
// and puts the old ones back for the tests that follow.
class UtilsValues : public ::testing::Test {
 protected:
  void SetUp() override {
    // The copy has to be taken before SetRegionalFormats, or TearDown would restore the regional
    // formats themselves.
    saved_ = FormatSettings;
    SetRegionalFormats();
  }
  void TearDown() override { FormatSettings = saved_; }
  // GoogleTest builds a new fixture object for each test, so LastError does not carry over from
  // one test to the next.
  LibraryCalls lib;

 private:
  TFormatSettings saved_;
};

Variant ValueInt(int v) { return Variant::FromInteger(v); }

// The value is scaled by a power of ten, rounded to a whole number and scaled back. Round takes
// halves away from zero, RoundDown goes to the lower number and RoundUp to the higher, so -1.25 at
// one decimal gives -1.3 and -1.2.
TEST_F(UtilsValues, RoundingKeepsTheDoubleSteps) {
  // Negative decimals round before the point: 1250 at -2 is 12.5 hundreds, which gives 1300.
  // Decimals act as if held to -6..6, so 9 gives 0.123457 and -9 gives 123000000. The double
  // nearest to 1.005 lies slightly below it, so two decimals give 1.0 and not 1.01.
  struct Row {
    const char* fn;
    double value;
    int decimals;
    double expected;
  } rows[] = {
      {"Round", 2.5, 0, 3},
      {"Round", -2.5, 0, -3},
      {"Round", 1234.5678, 2, 1234.57},
      {"Round", 1234, -2, 1200},
      {"Round", 1250, -2, 1300},
      {"Round", 1.005, 2, 1.0},
      {"Round", 0.1234567891, 9, 0.123457},
      {"Round", 123456789, -9, 123000000},
      {"Round", 0, 3, 0},
      {"RoundDown", -1.25, 1, -1.3},
      {"RoundUp", -1.25, 1, -1.2},
      {"RoundDown", 1.99, 0, 1},
      {"RoundUp", 1.01, 0, 2},
      {"RoundUp", 1234, -2, 1300},
  };
  // EXPECT_DOUBLE_EQ allows a few units in the last place, since results such as 1234.57 have no
  // exact double.
  for (const Row& r : rows)
    EXPECT_DOUBLE_EQ(lib.Call(r.fn, {Variant(r.value), ValueInt(r.decimals)}).AsDouble(), r.expected)
        << r.fn << "(" << r.value << ", " << r.decimals << ")";
}

// Goes through the plain conversions, which give 0 for a bad text, and the Is... checks, which
// return false and leave a message in LastError.
TEST_F(UtilsValues, Conversions) {
  EXPECT_EQ(lib.Call("IntToStr", {ValueInt(-12)}).AsString(), "-12");
  EXPECT_EQ(lib.Call("StrToInt", {Variant("-7")}).AsInteger(), -7);
  // The text is refused as a whole: the leading 12 is not used.
  EXPECT_EQ(lib.Call("StrToInt", {Variant("12a")}).AsInteger(), 0);
  EXPECT_TRUE(lib.LastError.empty());  // the plain form reports nothing
  EXPECT_FALSE(lib.Call("IsStrToInt", {Variant("12a")}).AsBoolean());
  EXPECT_EQ(lib.LastError, "'12a' is not a valid integer value");
  EXPECT_EQ(lib.Call("GetLastError", {}).AsString(), lib.LastError);
  EXPECT_TRUE(lib.Call("IsStrToInt", {Variant("12")}).AsBoolean());

  EXPECT_DOUBLE_EQ(lib.Call("StrToFloat", {Variant("1.5")}).AsDouble(), 1.5);
  // The decimal separator is the point, so "1,5" is no number and gives 0 instead of raising.
  EXPECT_DOUBLE_EQ(lib.Call("StrToFloat", {Variant("1,5")}).AsDouble(), 0.0);
  EXPECT_FALSE(lib.Call("IsStrToFloat", {Variant("1,5")}).AsBoolean());
  EXPECT_EQ(lib.Call("FloatToStr", {Variant(1.5)}).AsString(), "1.5");
  // Thousands are set apart by a space, and the fraction is filled up to the two digits of the
  // last argument.
  EXPECT_EQ(lib.Call("FloatToStrF", {Variant(1234.5), ValueInt(3), ValueInt(15), ValueInt(2)}).AsString(), "1 234.50");
  EXPECT_EQ(lib.Call("FormatFloat", {Variant("0.00"), Variant(2.0)}).AsString(), "2.00");
  EXPECT_EQ(lib.Call("FormatStr", {Variant("<%s>"), Variant("x")}).AsString(), "<x>");
  // A format that does not fit its argument raises; it is not one of the quiet conversions.
  EXPECT_THROW(lib.Call("FormatStr", {Variant("%d"), Variant("x")}), EConvertError);

  // The fraction is cut off towards zero: -2.9 gives -2, where rounding or rounding down would
  // give -3.
  EXPECT_EQ(lib.Call("FloatToInt", {Variant(-2.9)}).AsInteger(), -2);
  // 4294967298 is 2^32 + 2, so 2 is what remains.
  EXPECT_EQ(lib.Call("FloatToInt", {Variant(4294967298.0)}).AsInteger(), 2);  // low 32 bits
  // 1e30 is too large even for a 64-bit integer, and the result is 0.
  EXPECT_EQ(lib.Call("FloatToInt", {Variant(1e30)}).AsInteger(), 0);
  EXPECT_DOUBLE_EQ(lib.Call("IntToFloat", {ValueInt(3)}).AsDouble(), 3.0);

  // The day comes first, so this is 5 March and not 3 May.
  EXPECT_EQ(lib.Call("StrToDate", {Variant("05/03/2004")}).AsDate(), EncodeDate(2004, 3, 5));
  EXPECT_FALSE(lib.Call("IsStrToDate", {Variant("30/02/2004")}).AsBoolean());
  // Unlike IsStrToDate, which returns false for 30 February, EncodeDate raises. The next line
  // takes 29 February because 2004 is a leap year, and wants a date back, not a plain number.
  EXPECT_THROW(lib.Call("EncodeDate", {ValueInt(2004), ValueInt(2), ValueInt(30)}), EConvertError);
  EXPECT_EQ(lib.Call("EncodeDate", {ValueInt(2004), ValueInt(2), ValueInt(29)}).Type(), varDate);

  EXPECT_EQ(lib.Call("VariantToStr", {Variant(2.5)}).AsString(), "2.5");
  EXPECT_EQ(lib.Call("VariantToInt", {Variant("42")}).AsInteger(), 42);
  EXPECT_TRUE(lib.Call("VariantToBool", {ValueInt(1)}).AsBoolean());
  EXPECT_DOUBLE_EQ(lib.Call("VariantToFloat", {Variant("0.25")}).AsDouble(), 0.25);
  EXPECT_EQ(lib.Call("VariantToDate", {Variant("01/02/2003")}).AsDate(), EncodeDate(2003, 2, 1));
  EXPECT_TRUE(lib.Call("IsVariantToInt", {Variant("7")}).AsBoolean());
  EXPECT_FALSE(lib.Call("IsVariantToInt", {Variant("x")}).AsBoolean());
  EXPECT_FALSE(lib.Call("IsVariantToFloat", {Variant("x")}).AsBoolean());
  EXPECT_FALSE(lib.Call("IsVariantToDate", {Variant("x")}).AsBoolean());
  EXPECT_FALSE(lib.Call("IsVariantToBool", {Variant("x")}).AsBoolean());
  // An array has no text form, so even the conversion to text can fail.
  EXPECT_FALSE(lib.Call("IsVariantToStr", {VarArrayOf({ValueInt(1)})}).AsBoolean());
  EXPECT_FALSE(lib.LastError.empty());
}

TEST_F(UtilsValues, StringsQuotesAndComparison) {
  // The first argument is a character code and the second a count; 65 is "A".
  EXPECT_EQ(lib.Call("StringMakeStr", {ValueInt(65), ValueInt(3)}).AsString(), "AAA");
  // Only the low byte of the code is used: 321 - 256 = 65, again "A".
  EXPECT_EQ(lib.Call("StringMakeStr", {ValueInt(321), ValueInt(2)}).AsString(), "AA");
  EXPECT_EQ(lib.Call("StringMakeStr", {ValueInt(65), ValueInt(0)}).AsString(), "");
  // Only the first character of the quote argument counts, so the "x" has no effect. The quote
  // inside the text is doubled.
  EXPECT_EQ(lib.Call("QuotedString", {Variant("it's"), Variant("'x")}).AsString(), "'it''s'");
  EXPECT_EQ(lib.Call("ExtractQuotedString", {Variant("'it''s'"), Variant("'")}).AsString(), "it's");
  // A text that does not start with the quote comes back unchanged.
  EXPECT_EQ(lib.Call("ExtractQuotedString", {Variant("plain"), Variant("'")}).AsString(), "plain");
  // An empty quote argument has no first character to use, so both functions raise.
  EXPECT_THROW(lib.Call("QuotedString", {Variant("a"), Variant("")}), ERangeError);
  EXPECT_THROW(lib.Call("ExtractQuotedString", {Variant("a"), Variant("")}), ERangeError);
  // By character code "a" (97) comes after "B" (66), so a negative result shows that case is
  // ignored.
  EXPECT_LT(lib.Call("AnsiCompareText", {Variant("a"), Variant("B")}).AsInteger(), 0);
  EXPECT_EQ(lib.Call("AnsiCompareText", {Variant("abc"), Variant("ABC")}).AsInteger(), 0);
  EXPECT_NE(lib.Call("AnsiCompareStr", {Variant("abc"), Variant("ABC")}).AsInteger(), 0);
}

TEST_F(UtilsValues, RandomNumbersAndStamps) {
  // One draw inside the range would prove little, so the bounds are checked over fifty.
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(lib.Call("Random", {ValueInt(1)}).AsInteger(), 0);
    EXPECT_EQ(lib.Call("Random", {ValueInt(0)}).AsInteger(), 0);
    const int r = lib.Call("Random", {ValueInt(10)}).AsInteger();
    EXPECT_TRUE(r >= 0 && r < 10) << r;
    // A negative range gives the same span as its positive value: 0 to 9 for -10.
    const int n = lib.Call("Random", {ValueInt(-10)}).AsInteger();
    EXPECT_TRUE(n >= 0 && n < 10) << n;
  }
  EXPECT_EQ(lib.Call("Randomize", {}, ValueInt(0)).AsInteger(), 0);

  const AnsiString stamp = lib.Call("GetStampCode", {}).AsString();
  // ASSERT ends the test here on a wrong length, since stamp[1] is read below.
  ASSERT_EQ(stamp.size(), 8u);
  // The cast matters because isalnum is undefined for negative values, which a plain char may
  // hold.
  for (char ch : stamp) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch))) << stamp;
  std::uint16_t y, m, d;
  DecodeDate(Date(), y, m, d);
  // Months 1 to 9 are their digit and 10 to 12 become "A" to "C": 11 gives 'A' + 1, which is "B".
  EXPECT_EQ(stamp[1], m < 10 ? '0' + m : 'A' + m - 10);  // position 1 holds the month

  // The engine's date order decides the literal; month first always uses "/".
  const FMTDate saved = dbe::EngineDateFormat();
  FMTDate fmt = saved;
  fmt.iDateMode = 0;
  // The point is set on purpose: the results below still have "/", which shows that the separator
  // is ignored in this order.
  fmt.szDateSeparator = ".";
  dbe::SetEngineDateFormat(fmt);
  EXPECT_EQ(lib.Call("EncodeDateBdeString", {ValueInt(2004), ValueInt(3), ValueInt(15)}).AsString(), "03/15/2004");
  EXPECT_EQ(lib.Call("EncodeDateBdeStringQuote", {ValueInt(2004), ValueInt(3), ValueInt(15)}).AsString(), "'03/15/2004'");
  // Day first does use the separator, still the point set above.
  fmt.iDateMode = 1;
  dbe::SetEngineDateFormat(fmt);
  EXPECT_EQ(lib.Call("EncodeDateBdeString", {ValueInt(2004), ValueInt(3), ValueInt(15)}).AsString(), "15.03.2004");
  // Year first, with the separator changed as well so that its use shows in the result.
  fmt.iDateMode = 2;
  fmt.szDateSeparator = "-";
  dbe::SetEngineDateFormat(fmt);
  EXPECT_EQ(lib.Call("EncodeDateBdeString", {ValueInt(2004), ValueInt(3), ValueInt(15)}).AsString(), "2004-03-15");
  dbe::SetEngineDateFormat(saved);
}

// The date is the object of each call. Most checks use either a bare date or a moment one
// millisecond before a full minute.
TEST_F(UtilsValues, DateMethods) {
  const Variant march5 = Variant::FromDate(EncodeDate(2004, 3, 5));
  EXPECT_EQ(lib.Call("date.DateString", {}, march5).AsString(), "05/03/2004");
  EXPECT_EQ(lib.Call("date.DateStringUS4", {}, march5).AsString(), "03/05/2004");
  // At midnight DateTimeString leaves the time out, while TimeString still writes it, with a
  // single digit for the hour.
  EXPECT_EQ(lib.Call("date.DateTimeString", {}, march5).AsString(), "05/03/2004");
  EXPECT_EQ(lib.Call("date.TimeString", {}, march5).AsString(), "0:00:00");
  // The 999 milliseconds show that seconds are cut and not rounded: the time stays 12:30:59 and
  // does not become 12:31:00.
  const Variant moment = Variant::FromDate(EncodeDate(2004, 3, 5) + EncodeTime(12, 30, 59, 999));
  EXPECT_EQ(lib.Call("date.DateTimeString", {}, moment).AsString(), "05/03/2004 12:30:59");
  EXPECT_EQ(lib.Call("date.Second", {}, moment).AsInteger(), 59);
  EXPECT_EQ(lib.Call("date.Minute", {}, moment).AsInteger(), 30);
  EXPECT_EQ(lib.Call("date.Hour", {}, moment).AsInteger(), 12);
  EXPECT_EQ(lib.Call("date.Year", {}, moment).AsInteger(), 2004);
  EXPECT_EQ(lib.Call("date.Month", {}, moment).AsInteger(), 3);
  EXPECT_EQ(lib.Call("date.Day", {}, moment).AsInteger(), 5);
  EXPECT_EQ(lib.Call("date.FormatString", {Variant("yyyy-mm-dd")}, moment).AsString(), "2004-03-05");
  // Minutes are "nn" in the pattern, as "mm" is taken by the month.
  EXPECT_EQ(lib.Call("date.FormatString", {Variant("dd/mm/yy hh:nn")}, moment).AsString(), "05/03/04 12:30");
  // The week starts on Sunday with 1: 4 January 2004 was a Sunday, and the 10th, a Saturday, gives
  // 7.
  EXPECT_EQ(lib.Call("date.DayOfWeek", {}, Variant::FromDate(EncodeDate(2004, 1, 4))).AsInteger(), 1);
  EXPECT_EQ(lib.Call("date.DayOfWeek", {}, Variant::FromDate(EncodeDate(2004, 1, 10))).AsInteger(), 7);

  const Variant time = lib.Call("date.CurrentTime", {}, march5);
  EXPECT_EQ(time.Type(), varDate);
  // A time alone has day number 0, which is 30 December 1899.
  EXPECT_EQ(lib.Call("date.Year", {}, time).AsInteger(), 1899);
  EXPECT_EQ(lib.Call("date.CurrentDate", {}, march5).AsDate(), Date());
  // The clock moves on between the two readings, so they may differ by up to one second, 1/86400
  // of a day.
  EXPECT_NEAR(lib.Call("date.CurrentDateTime", {}, march5).AsDate(), Now(), 1.0 / 86400);
  // A value that is no date raises, also for the methods that ignore it.
  EXPECT_THROW(lib.Call("date.CurrentDate", {}, Variant("x")), Exception);
}

TEST_F(UtilsValues, VariantArrays) {
  // The argument is the high bound and not the count: 2 makes the three elements 0 to 2.
  const Variant a = lib.Call("ArrayVariants0", {ValueInt(2)});
  EXPECT_TRUE(lib.Call("variant.IsArray", {}, a).AsBoolean());
  EXPECT_EQ(lib.Call("variant.ArrayLowBound", {}, a).AsInteger(), 0);
  EXPECT_EQ(lib.Call("variant.ArrayHighBound", {}, a).AsInteger(), 2);
  for (int i = 0; i <= 2; ++i)
    EXPECT_TRUE(lib.Call("variant.IsEmpty", {}, lib.Call("VariantGetElement", {a, ValueInt(i)})).AsBoolean());

  // A high bound one below the low bound makes an array without elements. One step lower, 5 to 3,
  // raises.
  const Variant none = lib.Call("ArrayVariants", {ValueInt(5), ValueInt(4)});
  EXPECT_EQ(lib.Call("variant.ArrayLowBound", {}, none).AsInteger(), 5);
  EXPECT_EQ(lib.Call("variant.ArrayHighBound", {}, none).AsInteger(), 4);
  EXPECT_THROW(lib.Call("ArrayVariants", {ValueInt(5), ValueInt(3)}), EVariantArrayCreateError);

  // Each element keeps its own type, here an integer, a text and a float.
  const Variant three = lib.Call("Variants3", {ValueInt(1), Variant("a"), Variant(2.5)});
  EXPECT_EQ(lib.Call("VariantGetElement", {three, ValueInt(1)}).AsString(), "a");
  EXPECT_DOUBLE_EQ(lib.Call("VariantGetElement", {three, ValueInt(2)}).AsDouble(), 2.5);
  const Variant nine = lib.Call("Variants9", {ValueInt(0), ValueInt(1), ValueInt(2), ValueInt(3), ValueInt(4), ValueInt(5), ValueInt(6), ValueInt(7), ValueInt(8)});
  EXPECT_EQ(VarArrayHighBound(nine, 1), 8);
  EXPECT_EQ(VarArrayGet(nine, {8}).AsInteger(), 8);

  // Index 3 is one past the high bound of 2. A value that is no array raises a different error, as
  // the next line shows.
  EXPECT_THROW(lib.Call("VariantGetElement", {a, ValueInt(3)}), EVariantBadIndexError);
  EXPECT_THROW(lib.Call("VariantGetElement", {ValueInt(3), ValueInt(0)}), EVariantNotAnArrayError);
  EXPECT_THROW(lib.Call("variant.ArrayLowBound", {}, ValueInt(1)), EVariantError);
  // The array has two dimensions, so a single index does not fit it.
  EXPECT_THROW(lib.Call("VariantGetElement", {VarArrayCreate({0, 1, 0, 1}, varVariant), ValueInt(0)}),
               EVariantBadIndexError);

  // Empty and Null are different states, and neither check accepts the other's.
  EXPECT_FALSE(lib.Call("variant.IsNull", {}, Variant()).AsBoolean());
  EXPECT_FALSE(lib.Call("variant.IsEmpty", {}, Variant::Null()).AsBoolean());
  EXPECT_TRUE(lib.Call("variant.IsNull", {}, Variant::Null()).AsBoolean());
}

}  // namespace
