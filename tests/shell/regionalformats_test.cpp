// Regional formats: the program's own formats after start, and the check that
// decides the bad-formats window and whether the program goes on.

#include "shell/core/regionalformats.h"

#include <gtest/gtest.h>

#include "platform/rtl/formatsettings.h"

namespace {

// Checks how the program's regional formats are written at start, judged and shown in a grid.
// Good() returns formats that pass every check, and the table and grid tests change single fields
// of such a copy, so each result can be traced to its change. The check gives two answers: whether
// the window is shown and whether the program may go on. The start test works on the process-wide
// settings instead.
TFormatSettings Good() {
  TFormatSettings fs = RussianFormatSettings();
  fs.ThousandSeparator = ' ';
  fs.DecimalSeparator = '.';
  fs.DateSeparator = '/';
  fs.CurrencyDecimals = 2;
  fs.TimeSeparator = ':';
  fs.ShortDateFormat = "dd/MM/yyyy";
  return fs;
}

TEST(RegionalFormats, StartWritesTheProgramsOwnFormats) {
  // Resetting and then reading gives the default formats, whatever an earlier test left behind.
  ResetLocaleStore();
  GetFormatSettings();
  EXPECT_TRUE(CheckFormatSettings(FormatSettings).RequiredMismatch);  // Russian defaults fail
  SetRegionalFormats();
  TFormatCheck check = CheckFormatSettings(FormatSettings);
  EXPECT_FALSE(check.ShowWindow());
  EXPECT_TRUE(check.Passed());
  EXPECT_EQ(FormatSettings.ShortDateFormat, "dd/MM/yyyy");
  // These two values are read from the locale store itself, which shows that the start writes
  // there and not only to FormatSettings.
  EXPECT_EQ(GetLocaleStr(LOCALE_SMONDECIMALSEP, ""), ".");
  EXPECT_EQ(GetLocaleStr(LOCALE_IMEASURE, ""), "0");
  // The store and FormatSettings outlive this test, so they are reset for the tests that follow.
  ResetLocaleStore();
  GetFormatSettings();
}

TEST(RegionalFormats, CheckTable) {
  struct Row {
    const char* what;
    void (*change)(TFormatSettings&);
    bool window;
    bool passed;
  };
  // The two answers differ in the last three rows only: grouping and currency decimals are
  // recommendations, so a wrong value opens the window but does not stop the program.
  const Row rows[] = {
      {"all right", [](TFormatSettings&) {}, false, true},
      {"lower-case date", [](TFormatSettings& f) { f.ShortDateFormat = "dd/mm/yyyy"; }, false, true},
      {"Russian letters", [](TFormatSettings& f) { f.ShortDateFormat = AnsiString(CP1251("дд/мм/гггг")); }, false,
       true},
      {"short date d/M/yyyy", [](TFormatSettings& f) { f.ShortDateFormat = "d/M/yyyy"; }, true, false},
      {"decimal comma", [](TFormatSettings& f) { f.DecimalSeparator = ','; }, true, false},
      {"date dot", [](TFormatSettings& f) { f.DateSeparator = '.'; }, true, false},
      {"time dot", [](TFormatSettings& f) { f.TimeSeparator = '.'; }, true, false},
      {"thousand comma", [](TFormatSettings& f) { f.ThousandSeparator = ','; }, true, true},
      {"no grouping", [](TFormatSettings& f) { f.ThousandSeparator = '\0'; }, true, true},
      {"currency decimals 3", [](TFormatSettings& f) { f.CurrencyDecimals = 3; }, true, true},
  };
  for (const Row& row : rows) {
    // A new copy for each row keeps one row's change out of the next.
    TFormatSettings fs = Good();
    row.change(fs);
    TFormatCheck c = CheckFormatSettings(fs);
    EXPECT_EQ(c.ShowWindow(), row.window) << row.what;
    EXPECT_EQ(c.Passed(), row.passed) << row.what;
  }
}

TEST(RegionalFormats, GridShowsEveryRow) {
  TFormatSettings fs = Good();
  fs.ThousandSeparator = ',';
  fs.CurrencyString = AnsiString(CP1251("р."));
  fs.CurrencyDecimals = 3;
  TFormatCheck c = CheckFormatSettings(fs);
  // Row 0 holds the headings. In the other rows column 1 is the current value, column 2 the
  // required one and column 3 the recommended one.
  const char* expected[8][4] = {
      {"Примечание", "Текущее", "Необходимое", "Рекомендовано"},
      {"Денежные единицы", "р.", "любое", "любое"},
      {"Разделитель групп разрядов", ",", "", "  (пробел)"},
      {"Разделитель целой и дробной части числа", ".", ". (точка)", ""},
      {"Количество дробных знаков", "3", "", "2"},
      {"Разделитель даты", "/", "/ (слеш)", ""},
      {"Формат краткой даты", "dd/MM/yyyy", "dd/MM/yyyy (дд/ММ/гггг)", ""},
      {"Разделитель времени", ":", ": (двоеточие)", ""},
  };
  for (int r = 0; r < 8; ++r)
    for (int col = 0; col < 4; ++col) EXPECT_EQ(Utf8FromAnsi(c.Cells[r][col]), expected[r][col]) << r << "," << col;

  fs.ThousandSeparator = ' ';
  c = CheckFormatSettings(fs);
  // A bare space could not be seen in the grid, so the cell adds the word for it.
  EXPECT_EQ(Utf8FromAnsi(c.Cells[2][1]), "  (пробел)");
}

}  // namespace
