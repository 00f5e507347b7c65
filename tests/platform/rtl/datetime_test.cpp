// Focus: TDateTime: encoding and decoding, day of week, IncMonth, time
// stamps, FormatDateTime and the date/time readers with the two-digit-year window.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/variant.h"
#include "tests/platform/rtl/convertmessage.h"

namespace {

// The formats the main program sets at start on top of the Russian defaults.
TFormatSettings Program() {
  // Fields not set below keep their Russian values, among them the day and month names and the
  // long date form that the format rows expect.
  TFormatSettings f = RussianFormatSettings();
  f.DecimalSeparator = '.';
  f.ThousandSeparator = ' ';
  f.DateSeparator = '/';
  f.ShortDateFormat = "dd/MM/yyyy";
  f.TimeSeparator = ':';
  return f;
}

// Builds a value as day number plus day fraction. The plain sum suits dates from 30 December 1899
// on. Before that the fraction counts away from zero: 29 December 1899 06:00 is -1.25, while the
// sum would give -1 + 0.25 = -0.75.
TDateTime At(int y, int m, int d, int h = 0, int n = 0, int s = 0, int ms = 0) {
  return EncodeDate(static_cast<std::uint16_t>(y), static_cast<std::uint16_t>(m), static_cast<std::uint16_t>(d)) +
         EncodeTime(static_cast<std::uint16_t>(h), static_cast<std::uint16_t>(n), static_cast<std::uint16_t>(s),
                    static_cast<std::uint16_t>(ms));
}

// Lets the tests that depend on the current year compute their expectations from the clock, not
// from a fixed year.
int ThisYear() {
  std::uint16_t y, m, d;
  DecodeDate(Date(), y, m, d);
  return y;
}

}  // namespace

TEST(EncodeDate, SerialNumbersAndRoundTrip) {
  struct Row {
    int y, m, d;
    double serial;
  };
  // Day 0 is 30 December 1899, so 1 January 1900 is 2 and the day before day 0 is -1. The first
  // and last rows of the calendar, years 1 and 9999, bound the range.
  const Row rows[] = {
      {1899, 12, 30, 0},  {1900, 1, 1, 2},         {2004, 3, 5, 38051}, {2000, 2, 29, 36585},
      {1, 1, 1, -693593}, {9999, 12, 31, 2958465}, {1899, 12, 29, -1},  {1970, 1, 1, 25569},
  };
  for (const auto& r : rows) {
    TDateTime dt =
        EncodeDate(static_cast<std::uint16_t>(r.y), static_cast<std::uint16_t>(r.m), static_cast<std::uint16_t>(r.d));
    // Exact comparison is fine here, since whole day numbers of this size are held exactly in a
    // double.
    EXPECT_EQ(dt, r.serial) << r.y << "-" << r.m << "-" << r.d;
    std::uint16_t y, m, d;
    DecodeDate(dt, y, m, d);
    EXPECT_EQ(y, r.y);
    EXPECT_EQ(m, r.m);
    EXPECT_EQ(d, r.d);
  }
  // Every day of four centuries decodes to what encoded it.
  for (double serial = -36522; serial < 110000; serial += 1) {
    std::uint16_t y, m, d;
    DecodeDate(serial, y, m, d);
    ASSERT_EQ(EncodeDate(y, m, d), serial);
  }
}

// Every day from 1 January 0001 to 31 December 9999, counted by hand: the
// date encodes to the next serial number and decodes back, with its day of
// the week and leap flag.
TEST(EncodeDate, EveryDayOfTheCalendar) {
  // The leap rule and the month lengths are written out here, so the expected values don't depend
  // on the functions under test. For example, 1900 fails the rule while 2000 passes through y %
  // 400.
  const auto leap = [](int y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); };
  const int monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  double serial = -693593;
  int dow = 2;  // 1 January 0001 was a Monday
  for (int y = 1; y <= 9999; ++y) {
    for (int m = 1; m <= 12; ++m) {
      const int last = monthDays[m - 1] + (m == 2 && leap(y) ? 1 : 0);
      ASSERT_EQ(DaysInAMonth(y, m), last) << y << "-" << m;
      // The serial number and weekday advance together with the day and are not reset at month or
      // year ends. Weekdays run from 1 (Sunday) to 7, and dow % 7 + 1 turns 7 back into 1.
      for (int d = 1; d <= last; ++d, serial += 1, dow = dow % 7 + 1) {
        const auto uy = static_cast<std::uint16_t>(y), um = static_cast<std::uint16_t>(m),
                   ud = static_cast<std::uint16_t>(d);
        ASSERT_EQ(EncodeDate(uy, um, ud), serial) << y << "-" << m << "-" << d;
        std::uint16_t yy, mm, dd, ww;
        // The return value is the leap flag, while the weekday comes back in the last argument.
        // ASSERT stops at the first bad day instead of reporting millions.
        ASSERT_EQ(DecodeDateFully(serial, yy, mm, dd, ww), leap(y));
        ASSERT_TRUE(yy == y && mm == m && dd == d && ww == dow) << serial << ": " << yy << "-" << mm << "-" << dd;
      }
    }
  }
  // The loop steps once past 31 December 9999, which is 2958465, so the counter ends one higher.
  EXPECT_EQ(serial, 2958466);
}

TEST(EncodeDate, InvalidArgumentsRaise) {
  struct Row {
    int y, m, d;
  };
  // Each row breaks one limit: the day for its month, the month, or the year range 1 to 9999. 29
  // February 1900 is refused because 1900 is not a leap year. All the values fit 16 bits, so the
  // casts below don't alter them.
  const Row rows[] = {{2004, 2, 30}, {2004, 13, 1}, {2004, 0, 1}, {2004, 1, 0},
                      {0, 1, 1},     {10000, 1, 1}, {1900, 2, 29}};
  for (const auto& r : rows) {
    EXPECT_EQ(ConvertMessage([&] {
                EncodeDate(static_cast<std::uint16_t>(r.y), static_cast<std::uint16_t>(r.m),
                           static_cast<std::uint16_t>(r.d));
              }),
              "Invalid argument to date encode");
  }
  // 24:00 is not accepted as another way to write midnight. These three calls each go one past the
  // largest hour, minute or millisecond.
  EXPECT_EQ(ConvertMessage([] { EncodeTime(24, 0, 0, 0); }), "Invalid argument to time encode");
  EXPECT_EQ(ConvertMessage([] { EncodeTime(0, 60, 0, 0); }), "Invalid argument to time encode");
  EXPECT_EQ(ConvertMessage([] { EncodeTime(0, 0, 0, 1000); }), "Invalid argument to time encode");
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(2004));
  EXPECT_EQ(DaysInAMonth(2004, 2), 29);
  EXPECT_EQ(DaysInAMonth(2003, 2), 28);
}

TEST(DecodeTime, MillisecondsAndDayOfWeek) {
  std::uint16_t h, n, s, ms;
  // A day fraction holds a time like this only approximately, so decoding has to arrive at 999
  // milliseconds and not slip to a neighbour.
  DecodeTime(At(2004, 1, 1, 12, 30, 59, 999), h, n, s, ms);
  EXPECT_EQ(h, 12);
  EXPECT_EQ(n, 30);
  EXPECT_EQ(s, 59);
  EXPECT_EQ(ms, 999);
  DecodeTime(-1.25, h, n, s, ms);  // 29 Dec 1899 06:00: the fraction adds time on negative dates too
  EXPECT_EQ(h, 6);

  EXPECT_EQ(DayOfWeek(EncodeDate(2004, 1, 4)), 1);   // Sunday
  EXPECT_EQ(DayOfWeek(EncodeDate(2004, 1, 10)), 7);  // Saturday
  // The time of day must not push the result to the next day: 23:59 on Monday is still 2.
  EXPECT_EQ(DayOfWeek(At(2004, 1, 5, 23, 59)), 2);
  std::uint16_t y, m, d, dow;
  EXPECT_TRUE(DecodeDateFully(EncodeDate(2004, 1, 4), y, m, d, dow));
  EXPECT_EQ(dow, 1);
  std::uint16_t yy, mm, dd;
  // -693593 is the first valid day. Anything earlier decodes to year 0 and doesn't raise, so
  // callers can test the year.
  DecodeDate(-700000, yy, mm, dd);  // before year 1
  EXPECT_EQ(yy, 0);
}

TEST(IncMonth, ClampsToTheLastDay) {
  struct Row {
    TDateTime from;
    int months;
    TDateTime to;
  };
  // A day that the target month lacks becomes its last day: 31 January plus one month is 29
  // February in 2004. Going back 13 months from January 2004 crosses two year ends and gives
  // December 2002. The time of day is kept.
  const Row rows[] = {
      {At(2004, 1, 31), 1, At(2004, 2, 29)},  {At(2004, 3, 31), -1, At(2004, 2, 29)},
      {At(2004, 1, 15), 12, At(2005, 1, 15)}, {At(2004, 1, 15), -13, At(2002, 12, 15)},
      {At(2004, 12, 15), 1, At(2005, 1, 15)}, {At(2004, 1, 15, 10, 30), 2, At(2004, 3, 15, 10, 30)},
  };
  for (const auto& r : rows) EXPECT_DOUBLE_EQ(IncMonth(r.from, r.months), r.to) << r.months;
}

TEST(TimeStamp, ConversionsBothWays) {
  TTimeStamp ts = DateTimeToTimeStamp(0);
  // Time stamps count days from 1 January 0001 as day 1, so day 0 of TDateTime lies at 693594.
  EXPECT_EQ(ts.Date, 693594);
  EXPECT_EQ(ts.Time, 0);
  EXPECT_EQ(DateTimeToTimeStamp(EncodeDate(1, 1, 1)).Date, 1);
  // The whole part gives the day, 693594 - 1 = 693593, and the fraction without its sign gives the
  // time, 0.25 * 86400000 = 21600000. Going back, the time must be subtracted again to reach
  // -1.25.
  ts = DateTimeToTimeStamp(-1.25);
  EXPECT_EQ(ts.Date, 693593);
  EXPECT_EQ(ts.Time, 21600000);
  EXPECT_EQ(TimeStampToDateTime(ts), -1.25);
  ts = DateTimeToTimeStamp(At(2004, 3, 5, 14, 7, 9, 45));
  EXPECT_EQ(ts.Time, ((14 * 60 + 7) * 60 + 9) * 1000 + 45);
  EXPECT_DOUBLE_EQ(TimeStampToDateTime(ts), At(2004, 3, 5, 14, 7, 9, 45));

  // The single number is the day times 86400000 plus the milliseconds of the day, here one hour.
  ts = MSecsToTimeStamp(693594.0 * 86400000 + 3600000);
  EXPECT_EQ(ts.Date, 693594);
  EXPECT_EQ(ts.Time, 3600000);
  EXPECT_EQ(TimeStampToMSecs(ts), 693594.0 * 86400000 + 3600000);
  // A part of a millisecond beyond the whole day must not disturb the day number.
  EXPECT_EQ(MSecsToTimeStamp(86400000.4).Date, 1);

  // Day 0 doesn't exist in this count, which begins at 1, so an all-zero stamp is refused and not
  // taken for some date.
  EXPECT_EQ(ConvertMessage([] { TimeStampToDateTime(TTimeStamp{0, 0}); }), "'0.0' is not a valid timestamp");
  EXPECT_EQ(ConvertMessage([] { TimeStampToDateTime(TTimeStamp{-1, 5}); }), "'5.-1' is not a valid timestamp");
}

TEST(TimeStamp, OutOfRangeValuesAreNoDateAndTime) {
  // The largest magnitudes whose day number still fits a time stamp convert;
  // anything beyond (up to the largest double, infinities, NaN) is refused
  // before the millisecond arithmetic could overflow. The value is written as
  // FloatToStr writes it, with the settings' decimal separator.
  EXPECT_EQ(DateTimeToTimeStamp(2147483647.0 - DateDelta - 1).Date, 2147483646);
  // The offset is added to the negative number as well: -2146790052 + 693594 = -2146096458, which
  // is the expected expression written out.
  EXPECT_EQ(DateTimeToTimeStamp(-(2147483647.0 - DateDelta - 1)).Date, -2147483646 + 2 * DateDelta);
  const struct {
    TDateTime value;
    const char* text;
  } rows[] = {
      {1e300, "1E300"},
      {-1.7976931348623157e308, "-1,79769313486232E308"},
      {9.3e15, "9,3E15"},
      {2147483647.0 - DateDelta, "2146790053"},
      {std::numeric_limits<double>::infinity(), nullptr},
      {std::numeric_limits<double>::quiet_NaN(), nullptr},
  };
  for (const auto& r : rows) {
    // The expected text is built with FloatToStr and, for the finite rows, also checked against a
    // literal. A mistake in FloatToStr can't then hide on both sides. Infinity and NaN carry no
    // literal, so their wording is left to FloatToStr.
    const std::string expected = "'" + std::string(FloatToStr(r.value).c_str()) + "' is not a valid date and time";
    if (r.text) {
      EXPECT_EQ(expected, "'" + std::string(r.text) + "' is not a valid date and time");
    }
    EXPECT_EQ(ConvertMessage([&] { DateTimeToTimeStamp(r.value); }), expected) << r.value;
    // The conversions to text must refuse the same values with the same message, both directly and
    // through a Variant.
    EXPECT_EQ(ConvertMessage([&] { (void)DateTimeToStr(r.value); }), expected) << r.value;
    EXPECT_EQ(ConvertMessage([&] { (void)Variant::FromDate(r.value).AsString(); }), expected) << r.value;
  }
}

TEST(FormatDateTime, SpecifierRows) {
  const TFormatSettings fs = Program();
  const TFormatSettings en = EnglishFormatSettings();
  // Friday, with single-digit day, month, minute and second and 45 milliseconds, so padded and
  // unpadded specifiers give different text. The hour is past noon, so 12-hour and 24-hour forms
  // differ too.
  const TDateTime dt = At(2004, 3, 5, 14, 7, 9, 45);
  struct Row {
    std::string_view format;
    const TFormatSettings* settings;
    TDateTime value;
    std::string_view expected;
  };
  // Rules that are easy to miss: an am/pm marker changes the hour even though it stands after it,
  // and midnight and noon both print as 12. "c" leaves out the time at midnight, and an empty
  // format acts like "c". Letters without a meaning, such as x and q, are copied.
  const Row rows[] = {
      {"yyyy-mm-dd", &fs, dt, "2004-03-05"},
      {"dd/mm/yy hh:nn", &fs, dt, "05/03/04 14:07"},
      {"d.m.yy", &fs, dt, "5.3.04"},
      {"yyy", &fs, dt, "2004"},
      {"h:nn:ss.zzz", &fs, dt, "14:07:09.045"},
      {"z", &fs, dt, "45"},
      {"hh:mm", &fs, dt, "14:07"},  // m right after h means minutes
      {"mm:ss", &fs, dt, "03:09"},  // ... otherwise the month
      {"h:mm am/pm", &fs, dt, "2:07 pm"},
      {"h:mm AM/PM", &fs, dt, "2:07 PM"},
      {"h:mm A/P", &fs, At(2004, 3, 5, 9, 5), "9:05 A"},
      {"hh ampm", &en, dt, "02 PM"},
      {"h:nn am/pm", &fs, At(2004, 3, 5), "12:00 am"},
      {"h:nn am/pm", &fs, At(2004, 3, 5, 12, 0), "12:00 pm"},
      {"h 'am/pm'", &fs, dt, "14 am/pm"},  // quoted am/pm does not switch to 12 hours
      {"dddd, d mmmm yyyy", &en, dt, "Friday, 5 March 2004"},
      {"ddd mmm", &en, dt, "Fri Mar"},
      {"aaaa", &en, dt, "Friday"},
      {"aaa", &en, dt, "Fri"},
      {"dddd d mmmm", &fs, dt, CP1251("пятница 5 Март")},
      {"ddd, mmm", &fs, dt, CP1251("Пт, мар")},
      {"c", &fs, dt, "05/03/2004 14:07:09"},
      {"c", &fs, At(2004, 3, 5), "05/03/2004"},
      {"", &fs, dt, "05/03/2004 14:07:09"},
      {"ddddd", &fs, dt, "05/03/2004"},
      {"dddddd", &fs, dt, CP1251("5 Март 2004 г.")},
      {"t", &fs, dt, "14:07"},
      {"tt", &fs, dt, "14:07:09"},
      {"c", &en, dt, "3/5/2004 2:07:09 PM"},
      {"'Date:' dd", &fs, dt, "Date: 05"},
      {"\"yyyy\" yyyy", &fs, dt, "yyyy 2004"},
      {"yyyy/mm/dd", &fs, dt, "2004/03/05"},
      {"d x q", &fs, dt, "5 x q"},
  };
  for (const auto& r : rows) EXPECT_EQ(FormatDateTime(r.format, r.value, *r.settings), r.expected) << r.format;

  TFormatSettings dots = fs;
  dots.DateSeparator = '.';
  dots.TimeSeparator = '-';
  // In a format, "/" and ":" stand for the separators of the settings and are not printed as
  // typed, whereas the quoted text and "-" in the rows above come out unchanged.
  EXPECT_EQ(FormatDateTime("yyyy/mm/dd hh:nn", dt, dots), "2004.03.05 14-07");
}

TEST(FormatDateTime, TextConversions) {
  const TFormatSettings fs = Program();
  EXPECT_EQ(DateToStr(At(2004, 3, 5, 10), fs), "05/03/2004");
  // Midnight is written out here, while DateTimeToStr drops it. A single second past midnight is
  // enough to bring the time back, as the 0:00:01 case shows.
  EXPECT_EQ(TimeToStr(At(2004, 3, 5), fs), "0:00:00");
  EXPECT_EQ(TimeToStr(At(2004, 3, 5, 9, 8, 7), fs), "9:08:07");
  EXPECT_EQ(DateTimeToStr(At(2004, 3, 5), fs), "05/03/2004");
  EXPECT_EQ(DateTimeToStr(At(2004, 3, 5, 0, 0, 1), fs), "05/03/2004 0:00:01");
  EXPECT_EQ(FormatDateTime("mm/dd/yyyy", At(2004, 3, 5), fs), "03/05/2004");
}

TEST(StrToDate, OrderSeparatorsAndWindow) {
  const TFormatSettings fs = Program();
  const int year = ThisYear();
  struct Row {
    std::string_view text;
    bool ok;
    TDateTime value;
  };
  // A separator may follow a complete date, but not a day and month alone. Spaces around the
  // numbers are ignored, while a different separator or a trailing time makes the text invalid.
  const Row rows[] = {
      {"05/03/2004", true, At(2004, 3, 5)},
      {" 5 / 3 / 2004 ", true, At(2004, 3, 5)},
      {"05/03/2004/", true, At(2004, 3, 5)},
      {"05/03/10", true, At(2010, 3, 5)},  // through the window of 50 years
      {"5/3", true, At(year, 3, 5)},       // the current year
      {"30/02/2004", false, 0},
      {"05-03-2004", false, 0},
      {"05/03/2004 10:00", false, 0},
      {"05/03/", false, 0},
      {"", false, 0},
      {"a/b/c", false, 0},
      {"05/03/12345", false, 0},
  };
  // The row "05/03/10" means 2010 as long as the window starts no later than that year, so it
  // holds while the current year is at most 2060.
  for (const auto& r : rows) {
    TDateTime v = -1;
    EXPECT_EQ(TryStrToDate(r.text, v, fs), r.ok) << r.text;
    if (r.ok) {
      EXPECT_EQ(v, r.value) << r.text;
    }
  }
  EXPECT_EQ(ConvertMessage([&] { StrToDate("30/02/2004", fs); }), "'30/02/2004' is not a valid date");

  // The window: two-digit years fall into the hundred years starting 50
  // years before the current one.
  const int base = year - 50;
  auto two = [](int y) {
    // Pads with a zero, so that a year such as 2005 gives "05" and the text keeps two digits.
    AnsiString s = IntToStr(y % 100);
    return "01/01/" + (s.size() < 2 ? "0" + s : s);
  };
  EXPECT_EQ(StrToDate(two(base), fs), At(base, 1, 1));
  EXPECT_EQ(StrToDate(two(base - 1), fs), At(base + 99, 1, 1));
  TFormatSettings noWindow = fs;
  noWindow.TwoDigitYearCenturyWindow = 0;  // the current century
  // With no window the two digits are added to the start of the current century: in 2030 that is
  // 2000 + 79 = 2079.
  EXPECT_EQ(StrToDate(two(base - 1), noWindow), At(year / 100 * 100 + (base - 1) % 100, 1, 1));

  TFormatSettings ymd = fs;
  // The order of day, month and year is taken from ShortDateFormat, so the same digits can mean
  // different dates. "3/5/2004" below is 5 March because the English order puts the month first.
  ymd.ShortDateFormat = "yyyy/MM/dd";
  EXPECT_EQ(StrToDate("2004/03/05", ymd), At(2004, 3, 5));
  TFormatSettings mdy = EnglishFormatSettings();
  EXPECT_EQ(StrToDate("3/5/2004", mdy), At(2004, 3, 5));
  EXPECT_EQ(StrToDate("05.03.2004", RussianFormatSettings()), At(2004, 3, 5));
}

TEST(StrToTime, HoursMinutesAmPm) {
  const TFormatSettings fs = Program();
  struct Row {
    std::string_view text;
    bool ok;
    TDateTime value;
  };
  // With a marker the hour is on the 12-hour clock: 12 AM becomes 0, 12:30 PM stays 12:30, and 13
  // PM is refused. The marker may stand before or after the time. Minutes and seconds may be left
  // out, but a colon must be followed by a number.
  const Row rows[] = {
      {"14:07:09", true, EncodeTime(14, 7, 9, 0)},
      {"14:07", true, EncodeTime(14, 7, 0, 0)},
      {"14", true, EncodeTime(14, 0, 0, 0)},
      {"2:07 PM", true, EncodeTime(14, 7, 0, 0)},
      {"2:07 pm", true, EncodeTime(14, 7, 0, 0)},
      {"12:00 AM", true, 0},
      {"12:30 PM", true, EncodeTime(12, 30, 0, 0)},
      {"AM 9:15", true, EncodeTime(9, 15, 0, 0)},
      {"13:00 PM", false, 0},
      {"25:00", false, 0},
      {"10:60", false, 0},
      {"10:", false, 0},
      {"10:00x", false, 0},
  };
  for (const auto& r : rows) {
    // Starts at a value no row expects, so a reader that reports success without storing a result
    // is caught.
    TDateTime v = -1;
    EXPECT_EQ(TryStrToTime(r.text, v, fs), r.ok) << r.text;
    if (r.ok) {
      EXPECT_DOUBLE_EQ(v, r.value) << r.text;
    }
  }
  EXPECT_EQ(ConvertMessage([&] { StrToTime("25:00", fs); }), "'25:00' is not a valid time");
}

TEST(StrToDateTime, DateThenTime) {
  const TFormatSettings fs = Program();
  EXPECT_DOUBLE_EQ(StrToDateTime("05/03/2004 14:07:09", fs), At(2004, 3, 5, 14, 7, 9));
  EXPECT_EQ(StrToDateTime("05/03/2004", fs), At(2004, 3, 5));
  // Text without a date gives the bare day fraction, that is, a time on day 0.
  EXPECT_DOUBLE_EQ(StrToDateTime("14:07", fs), EncodeTime(14, 7, 0, 0));
  // The message quotes the whole text, not just the part after the date that couldn't be read.
  EXPECT_EQ(ConvertMessage([&] { StrToDateTime("05/03/2004 xx", fs); }),
            "'05/03/2004 xx' is not a valid date and time");
  EXPECT_EQ(StrToDateTimeDef("junk", 7, fs), 7);
  // What DateTimeToStr writes reads back.
  const TDateTime dt = At(2011, 12, 31, 23, 59, 58);
  EXPECT_DOUBLE_EQ(StrToDateTime(DateTimeToStr(dt, fs), fs), dt);
}

TEST(Clock, NowDateTimeAgree) {
  // The three calls read the clock one after another, so they can't be expected to agree exactly.
  // The comparison below grants two seconds, expressed as a fraction of a day.
  TDateTime now = Now();
  TDateTime today = Date();
  TDateTime t = Time();
  EXPECT_EQ(today, std::trunc(today));
  EXPECT_GE(t, 0);
  EXPECT_LT(t, 1);
  EXPECT_LE(std::fabs(now - (today + t)), 2.0 / SecsPerDay + (today != std::trunc(now) ? 1 : 0));
  EXPECT_GT(today, EncodeDate(2020, 1, 1));
}
