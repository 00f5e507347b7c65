// Focus: the Russian regional defaults, the regional-settings store and the
// rebuild of the program-wide FormatSettings from it.
#include <gtest/gtest.h>

#include "platform/rtl/datetime.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/sysutils.h"

namespace {

// Each test starts from the default store and leaves the globals as found.
class RegionalSettings : public ::testing::Test {
 protected:
  // The copy is taken before the test body can change the global, directly or through
  // GetFormatSettings.
  void SetUp() override {
    saved_ = FormatSettings;
    ResetLocaleStore();
  }
  // The store and the global are separate state, so both are put back. Assigning the copy also
  // restores fields that do not come from the store, such as TwoDigitYearCenturyWindow.
  void TearDown() override {
    ResetLocaleStore();
    FormatSettings = saved_;
  }
  TFormatSettings saved_;
};

}  // namespace

// CurrencyFormat 1 places the unit right after the number, and NegCurrFormat 5 does the same with
// a minus in front.
TEST_F(RegionalSettings, RussianDefaults) {
  const TFormatSettings f = RussianFormatSettings();
  EXPECT_EQ(f.DecimalSeparator, ',');
  EXPECT_EQ(f.ThousandSeparator, '\xA0');
  EXPECT_EQ(f.DateSeparator, '.');
  EXPECT_EQ(f.TimeSeparator, ':');
  EXPECT_EQ(f.ShortDateFormat, "dd.MM.yyyy");
  EXPECT_EQ(f.LongDateFormat, CP1251("d MMMM yyyy 'г.'"));
  EXPECT_EQ(f.ShortTimeFormat, "h:mm");
  EXPECT_EQ(f.LongTimeFormat, "h:mm:ss");
  EXPECT_EQ(f.CurrencyString, CP1251("р."));
  EXPECT_EQ(f.CurrencyFormat, 1);
  EXPECT_EQ(f.NegCurrFormat, 5);
  EXPECT_EQ(f.CurrencyDecimals, 2);
  EXPECT_EQ(f.TwoDigitYearCenturyWindow, 50);
  EXPECT_EQ(f.ListSeparator, ';');
  EXPECT_EQ(f.LongMonthNames[0], CP1251("Январь"));
  EXPECT_EQ(f.ShortMonthNames[11], CP1251("дек"));
  EXPECT_EQ(f.LongDayNames[0], CP1251("воскресенье"));  // index 0 is Sunday
  EXPECT_EQ(f.ShortDayNames[1], CP1251("Пн"));
  // The global starts as the Russian defaults.
  EXPECT_EQ(saved_.ShortDateFormat, "dd.MM.yyyy");
}

TEST_F(RegionalSettings, ProgramWritesThenReload) {
  // The ten items the main program writes at every start.
  const std::pair<int, std::string_view> writes[] = {
      {LOCALE_STHOUSAND, " "},          {LOCALE_SDECIMAL, "."},         {LOCALE_SDATE, "/"},
      {LOCALE_ICURRDIGITS, "2"},        {LOCALE_STIME, ":"},            {LOCALE_SSHORTDATE, "dd/MM/yyyy"},
      {LOCALE_IMEASURE, "0"},           {LOCALE_ILZERO, "1"},           {LOCALE_SMONDECIMALSEP, "."},
      {LOCALE_SMONTHOUSANDSEP, " "},
  };
  // SetLocaleStr returns true for an item it knows; StoreEdges covers an unknown one.
  for (const auto& [item, value] : writes) EXPECT_TRUE(SetLocaleStr(item, value)) << item;
  // Carries the stored items into the global FormatSettings, which the checks below read.
  GetFormatSettings();
  EXPECT_EQ(FormatSettings.DecimalSeparator, '.');
  EXPECT_EQ(FormatSettings.ThousandSeparator, ' ');
  EXPECT_EQ(FormatSettings.DateSeparator, '/');
  EXPECT_EQ(FormatSettings.ShortDateFormat, "dd/MM/yyyy");
  EXPECT_EQ(FormatSettings.TimeSeparator, ':');
  EXPECT_EQ(FormatSettings.CurrencyDecimals, 2);
  EXPECT_EQ(GetLocaleStr(LOCALE_SSHORTDATE, "x"), "dd/MM/yyyy");

  // Every conversion without explicit settings now follows them.
  EXPECT_EQ(FloatToStr(1.5), "1.5");
  EXPECT_EQ(StrToFloat("1.5"), 1.5);
  EXPECT_EQ(DateToStr(EncodeDate(2004, 3, 5)), "05/03/2004");
  EXPECT_EQ(StrToDate("05/03/2004"), EncodeDate(2004, 3, 5));
  // The hour stays "9" and not "09": LOCALE_ILZERO, written above, does not affect the clock,
  // whose leading zero depends on LOCALE_ITLZERO.
  EXPECT_EQ(DateTimeToStr(EncodeDate(2004, 3, 5) + EncodeTime(9, 8, 7, 0)), "05/03/2004 9:08:07");
}

// The writes build on each other. LOCALE_ITLZERO "1" turns h into hh, LOCALE_ITIME "0" adds the
// AMPM mark for the 12-hour clock, and LOCALE_ITIMEMARKPOSN "1" moves that mark to the front. With
// the 12-hour clock 15:04:05 prints as "03:04:05 PM".
TEST_F(RegionalSettings, TimeFormatsFollowClockItems) {
  SetLocaleStr(LOCALE_ITLZERO, "1");
  EXPECT_EQ(FormatSettingsFromLocale().LongTimeFormat, "hh:mm:ss");
  SetLocaleStr(LOCALE_ITIME, "0");
  SetLocaleStr(LOCALE_S1159, "AM");
  SetLocaleStr(LOCALE_S2359, "PM");
  TFormatSettings f = FormatSettingsFromLocale();
  EXPECT_EQ(f.ShortTimeFormat, "hh:mm AMPM");
  EXPECT_EQ(TimeToStr(EncodeTime(15, 4, 5, 0), f), "03:04:05 PM");
  SetLocaleStr(LOCALE_ITIMEMARKPOSN, "1");
  EXPECT_EQ(FormatSettingsFromLocale().LongTimeFormat, "AMPM hh:mm:ss");
}

// An unknown item is refused on writing and yields the caller's default on reading. An empty value
// for a known item is different: it counts as set and does not bring back the Russian separator.
TEST_F(RegionalSettings, StoreEdges) {
  EXPECT_FALSE(SetLocaleStr(0x7777, "x"));
  EXPECT_EQ(GetLocaleStr(0x7777, "dflt"), "dflt");
  SetLocaleStr(LOCALE_STHOUSAND, "");  // present but empty: no grouping
  EXPECT_EQ(FormatSettingsFromLocale().ThousandSeparator, '\0');
  // The field is changed in the global, not in the store, so the rebuild must carry it over.
  FormatSettings.TwoDigitYearCenturyWindow = 20;
  GetFormatSettings();
  EXPECT_EQ(FormatSettings.TwoDigitYearCenturyWindow, 20);  // not a regional item
  TFormatSettings f = FormatSettingsFromLocale();
  f.DecimalSeparator = '.';
  // ffNumber normally groups by thousands, but a '\0' separator leaves the digits together.
  EXPECT_EQ(FloatToStrF(1234567.5, ffNumber, 15, 1, f), "1234567.5");
}
