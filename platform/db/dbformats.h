// The engine's date and number formats (one setting for the process, read
// and set with DbiGetDateFormat/DbiSetDateFormat and the number pair) and
// the conversions that follow them: date, time and timestamp texts of SQL
// literals and parameters, and the texts the engine writes for them.
// Values are in the record encodings (recordlayout.h): a date is a day
// number, a time milliseconds of the day, a timestamp milliseconds.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/rtl/ansistring.h"

// The engine's date format. iDateMode: 0 month/day/year, 1 day/month/year,
// 2 year/month/day. The defaults are the ones the main program checks for
// at task load (separator "/", day first, two-digit years, biased years, no
// leading zeros).
struct FMTDate {
  AnsiString szDateSeparator = "/";
  int iDateMode = 1;
  bool bFourDigitYear = false;
  bool bYearBiased = true;
  bool bMonthLeadingZero = false;
  bool bDayLeadingZero = false;
};

struct FMTNumber {
  char cDecimalSeparator = '.';
  char cThousandSeparator = ',';
  int iDecimalDigits = 2;
  bool bLeadingZero = true;
};

namespace dbe {

const FMTDate& EngineDateFormat();
void SetEngineDateFormat(const FMTDate& fmt);
const FMTNumber& EngineNumberFormat();
void SetEngineNumberFormat(const FMTNumber& fmt);

// Texts in the engine's date format: a date, optionally followed by a time
// "hh:mm[:ss[.zzz]]" with an optional AM/PM. The separators "/", "." and
// "-" are accepted besides the configured one; a two-digit year is taken in
// 2000-2049 or 1950-1999 when years are biased.
bool ParseEngineDate(std::string_view text, std::int32_t& days);
bool ParseEngineTime(std::string_view text, std::int32_t& msecs);
bool ParseEngineTimestamp(std::string_view text, double& msecs);
// The engine's texts of the three encodings.
AnsiString FormatEngineDate(std::int32_t days);
AnsiString FormatEngineTime(std::int32_t msecs);
AnsiString FormatEngineTimestamp(double msecs);
// A number with the engine's decimal separator (shortest exact form).
AnsiString FormatEngineNumber(double value);

}  // namespace dbe
