// Regional formats of the program: the items written at start and the check
// of the resulting formats, with the rows of the bad-formats window.

#include "shell/core/regionalformats.h"

#include "platform/rtl/sysutils.h"

// Writes the program's regional items and checks a set of formats against the needed values,
// preparing the grid text for the window when they differ. The writer reloads the global
// FormatSettings as its last step, because the reload has to see all the items. The check works
// only on the formats passed to it, and settles the two mismatch flags before it fills any row.
void SetRegionalFormats() {
  // Order as the program has always written them; results are not tested,
  // the check reads the reloaded formats.
  SetLocaleStr(LOCALE_STHOUSAND, " ");
  SetLocaleStr(LOCALE_SDECIMAL, ".");
  SetLocaleStr(LOCALE_SDATE, "/");
  SetLocaleStr(LOCALE_ICURRDIGITS, "2");
  SetLocaleStr(LOCALE_STIME, ":");
  SetLocaleStr(LOCALE_SSHORTDATE, "dd/MM/yyyy");
  SetLocaleStr(LOCALE_IMEASURE, "0");
  SetLocaleStr(LOCALE_ILZERO, "1");
  SetLocaleStr(LOCALE_SMONDECIMALSEP, ".");
  SetLocaleStr(LOCALE_SMONTHOUSANDSEP, " ");
  GetFormatSettings();
}

namespace {

// A zero character means no separator and gives empty text, not a string holding a zero byte.
AnsiString CharText(char c) { return c ? AnsiString(1, c) : AnsiString(); }

}  // namespace

TFormatCheck CheckFormatSettings(const TFormatSettings& fs) {
  TFormatCheck r;
  // Upper-casing makes "dd/MM/yyyy" and "DD/mm/yyyy" equal. The separators are part of the
  // comparison, so "dd.MM.yyyy" fails here whatever DateSeparator holds.
  AnsiString shortDate = AnsiUpperCase(fs.ShortDateFormat);
  bool dateOk = shortDate == CP1251("ДД/ММ/ГГГГ") || shortDate == "DD/MM/YYYY";

  r.RequiredMismatch = fs.DecimalSeparator != '.' || fs.DateSeparator != '/' || !dateOk || fs.TimeSeparator != ':';
  r.RecommendedMismatch = fs.ThousandSeparator != ' ' || fs.CurrencyDecimals != 2;
  // When nothing differs the cells stay empty, so the grid is meaningful only if ShowWindow() is
  // true.
  if (!r.ShowWindow()) return r;

  auto row = [&r](int i, std::string_view a, AnsiString b, std::string_view c, std::string_view d) {
    r.Cells[i][0] = AnsiString(a);
    r.Cells[i][1] = std::move(b);
    r.Cells[i][2] = AnsiString(c);
    r.Cells[i][3] = AnsiString(d);
  };
  AnsiString thousand = CharText(fs.ThousandSeparator);
  // A lone space would be invisible in the grid, so its name is added.
  if (fs.ThousandSeparator == ' ') thousand += CP1251(" (пробел)");

  // Row numbers must stay below kRows; another item needs that constant raised as well. The
  // required and recommended columns repeat in words the values tested above, so both places have
  // to change together.
  row(0, CP1251("Примечание"), AnsiString(CP1251("Текущее")), CP1251("Необходимое"), CP1251("Рекомендовано"));
  row(1, CP1251("Денежные единицы"), fs.CurrencyString, CP1251("любое"), CP1251("любое"));
  row(2, CP1251("Разделитель групп разрядов"), thousand, "", CP1251("  (пробел)"));
  row(3, CP1251("Разделитель целой и дробной части числа"), CharText(fs.DecimalSeparator), CP1251(". (точка)"), "");
  row(4, CP1251("Количество дробных знаков"), IntToStr(fs.CurrencyDecimals), "", "2");
  row(5, CP1251("Разделитель даты"), CharText(fs.DateSeparator), CP1251("/ (слеш)"), "");
  row(6, CP1251("Формат краткой даты"), fs.ShortDateFormat, CP1251("dd/MM/yyyy (дд/ММ/гггг)"), "");
  row(7, CP1251("Разделитель времени"), CharText(fs.TimeSeparator), CP1251(": (двоеточие)"), "");
  return r;
}
