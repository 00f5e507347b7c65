// TFormatSettings: the number, currency and date formats every text conversion
// of the run time reads, and the one program-wide instance `FormatSettings`.
// The formats never come from the OS locale: they start as the Russian regional
// defaults and change only through this program (GetFormatSettings after
// SetLocaleStr, or direct assignment).
#pragma once

#include <cstdint>

#include "platform/rtl/ansistring.h"

struct TFormatSettings {
  AnsiString CurrencyString;       // currency symbol, e.g. "р."
  std::uint8_t CurrencyFormat = 0; // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
  std::uint8_t NegCurrFormat = 0;  // 0..15, the class library's negative currency layouts
  char ThousandSeparator = ',';    // '\0' means no grouping
  char DecimalSeparator = '.';
  std::uint8_t CurrencyDecimals = 2;
  char DateSeparator = '/';        // what '/' in a date format stands for
  AnsiString ShortDateFormat;      // e.g. "dd.MM.yyyy"
  AnsiString LongDateFormat;
  char TimeSeparator = ':';        // what ':' in a time format stands for
  AnsiString TimeAMString;
  AnsiString TimePMString;
  AnsiString ShortTimeFormat;
  AnsiString LongTimeFormat;
  AnsiString ShortMonthNames[12];  // [0] is January
  AnsiString LongMonthNames[12];
  AnsiString ShortDayNames[7];     // [0] is Sunday
  AnsiString LongDayNames[7];
  char ListSeparator = ',';
  // Two-digit years read by StrToDate fall into the hundred years that end
  // this many years after the current year; 0 means "the current century".
  std::uint16_t TwoDigitYearCenturyWindow = 50;
};

// The program-wide formats: a plain global object (not a function), read by
// every conversion that is not given explicit settings. It is ready before
// main(); code that runs in other files' static initialisers must not rely on it.
extern TFormatSettings FormatSettings;

// The Russian regional defaults (Windows-1251 names):
//   decimal ',', thousands 0xA0 (no-break space), date '.', "dd.MM.yyyy",
//   long date "d MMMM yyyy 'г.'", time ':', "h:mm" / "h:mm:ss", currency
//   "р." after the amount (format 1, negative 5, 2 decimals), list ';',
//   empty AM/PM strings, month and day names in Russian, window 50.
TFormatSettings RussianFormatSettings();

// Neutral settings for tests and file formats that must not follow the user's
// formats: '.' decimal, ',' thousands, '/' date, "M/d/yyyy", ':' time,
// "h:mm AMPM" / "h:mm:ss AMPM", English names, currency "$" in front.
TFormatSettings EnglishFormatSettings();

// ---------------------------------------------------------------------------
// The regional-settings store of this user. It stands in for the OS locale the
// class library reloads its formats from: the program writes items
// (SetLocaleStr, same codes as Windows' LCTYPE) and GetFormatSettings rebuilds
// `FormatSettings` from them. It starts with the Russian regional defaults.
// Keeping it between runs belongs to the caller (GetLocaleStr / SetLocaleStr).

inline constexpr int LOCALE_IMEASURE = 0x0D;
inline constexpr int LOCALE_SDECIMAL = 0x0E;
inline constexpr int LOCALE_STHOUSAND = 0x0F;
inline constexpr int LOCALE_ILZERO = 0x12;
inline constexpr int LOCALE_SLIST = 0x0C;
inline constexpr int LOCALE_SCURRENCY = 0x14;
inline constexpr int LOCALE_SMONDECIMALSEP = 0x16;
inline constexpr int LOCALE_SMONTHOUSANDSEP = 0x17;
inline constexpr int LOCALE_ICURRDIGITS = 0x19;
inline constexpr int LOCALE_ICURRENCY = 0x1B;
inline constexpr int LOCALE_INEGCURR = 0x1C;
inline constexpr int LOCALE_SDATE = 0x1D;
inline constexpr int LOCALE_STIME = 0x1E;
inline constexpr int LOCALE_SSHORTDATE = 0x1F;
inline constexpr int LOCALE_SLONGDATE = 0x20;
inline constexpr int LOCALE_ITIME = 0x23;
inline constexpr int LOCALE_ITLZERO = 0x25;
inline constexpr int LOCALE_S1159 = 0x28;
inline constexpr int LOCALE_S2359 = 0x29;
inline constexpr int LOCALE_SDAYNAME1 = 0x2A;            // Monday; ..7 = 0x30 Sunday
inline constexpr int LOCALE_SABBREVDAYNAME1 = 0x31;      // Monday; ..7 = 0x37 Sunday
inline constexpr int LOCALE_SMONTHNAME1 = 0x38;          // January; ..12 = 0x43
inline constexpr int LOCALE_SABBREVMONTHNAME1 = 0x44;    // January; ..12 = 0x4F
inline constexpr int LOCALE_ITIMEMARKPOSN = 0x1005;

// The stored value of a locale item, or `def` when the store has none.
AnsiString GetLocaleStr(int lcType, std::string_view def);
// Writes one locale item (the program's SetLocaleInfo). Returns false for an
// item code this store does not keep.
bool SetLocaleStr(int lcType, std::string_view value);
// Restores every item to the Russian regional default.
void ResetLocaleStore();
// Rebuilds the global `FormatSettings` from the locale store, as the class
// library does after a change of the regional settings: separators and
// formats copied, the time formats built from the 12/24-hour and leading-zero
// items ("h:mm:ss", "hh:mm:ss" or with " AMPM").
void GetFormatSettings();
// The same build into a value, without touching the global.
TFormatSettings FormatSettingsFromLocale();
