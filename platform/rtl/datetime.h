// TDateTime and the class library's date and time functions: encoding and
// decoding, the clock, FormatDateTime and the text conversions, and the
// time-stamp form (days from 1 January 0001, milliseconds of the day).
// TDateTime is a double: the integer part counts days from 30 December 1899,
// the fraction is the time of day (negative values: the fraction still adds
// time, so -1.25 is 29 December 1899 06:00).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/rtl/ansistring.h"
#include "platform/rtl/formatsettings.h"

using TDateTime = double;

inline constexpr int HoursPerDay = 24;
inline constexpr int MinsPerDay = 24 * 60;
inline constexpr int SecsPerDay = MinsPerDay * 60;
inline constexpr int MSecsPerSec = 1000;
inline constexpr int MSecsPerDay = SecsPerDay * MSecsPerSec;
// Days between 1 January 0001 (time-stamp day 1) and 30 December 1899.
inline constexpr int DateDelta = 693594;
// Days between 30 December 1899 and 1 January 1970.
inline constexpr int UnixDateDelta = 25569;

// A moment as the class library's TTimeStamp: Time = milliseconds since
// midnight, Date = days since 1 January 0001 plus one (1 January 0001 is 1).
struct TTimeStamp {
  int Time = 0;
  int Date = 0;
};

bool IsLeapYear(int year);
// Days of `month` (1..12) in `year`.
int DaysInAMonth(int year, int month);

// Raise EConvertError("Invalid argument to date encode") / ("... time encode").
// Valid years are 1..9999.
TDateTime EncodeDate(std::uint16_t year, std::uint16_t month, std::uint16_t day);
TDateTime EncodeTime(std::uint16_t hour, std::uint16_t min, std::uint16_t sec, std::uint16_t msec);
bool TryEncodeDate(std::uint16_t year, std::uint16_t month, std::uint16_t day, TDateTime& date);
bool TryEncodeTime(std::uint16_t hour, std::uint16_t min, std::uint16_t sec, std::uint16_t msec, TDateTime& time);
// Dates before 1 January 0001 decode as 0/0/0.
void DecodeDate(TDateTime date, std::uint16_t& year, std::uint16_t& month, std::uint16_t& day);
// Returns IsLeapYear(year); dow is 1 (Sunday) .. 7 (Saturday) as DayOfWeek.
bool DecodeDateFully(TDateTime date, std::uint16_t& year, std::uint16_t& month, std::uint16_t& day,
                     std::uint16_t& dow);
// The time of day, rounded to the nearest millisecond.
void DecodeTime(TDateTime time, std::uint16_t& hour, std::uint16_t& min, std::uint16_t& sec,
                std::uint16_t& msec);
// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime date);

// The local clock.
TDateTime Now();
TDateTime Date();  // today, time 0
TDateTime Time();  // time of day, date part 0
inline TDateTime GetTime() { return Time(); }

// Adds `months` months, keeping the time; a day past the end of the new month
// becomes its last day (31 January + 1 month = 29 February 2004).
TDateTime IncMonth(TDateTime date, int months = 1);
void IncAMonth(std::uint16_t& year, std::uint16_t& month, std::uint16_t& day, int months = 1);
// Replaces the date or the time part, as the class library's ReplaceDate/ReplaceTime.
void ReplaceDate(TDateTime& target, TDateTime newDate);
void ReplaceTime(TDateTime& target, TDateTime newTime);

// Time stamps. DateTimeToTimeStamp rounds to the nearest millisecond; a value
// whose day number does not fit a time stamp (about 5.8 million years either
// side of 1899), an infinity or NaN raises EConvertError("'%s' is not a valid
// date and time") with the value as FloatToStr writes it. Everything that
// decodes a date (DecodeDate, FormatDateTime, DateTimeToStr, a variant's
// AsString) goes through it.
TTimeStamp DateTimeToTimeStamp(TDateTime value);
// Raises EConvertError("'%d.%d' is not a valid timestamp", Date, Time) for a
// negative time or a date below 1.
TDateTime TimeStampToDateTime(const TTimeStamp& stamp);
// A millisecond count to a time stamp and back: Date = msecs div MSecsPerDay,
// Time = msecs mod MSecsPerDay (so the count includes the day number's own
// offset: 1 January 0001 00:00 is 86400000). A fractional count is rounded to
// the nearest millisecond. TimeStampToMSecs validates as TimeStampToDateTime.
TTimeStamp MSecsToTimeStamp(double msecs);
double TimeStampToMSecs(const TTimeStamp& stamp);

// The class library's FormatDateTime. Specifiers (case-insensitive except
// am/pm casing): c, d, dd, ddd, dddd, ddddd, dddddd, m, mm, mmm, mmmm (month,
// or minutes right after h/hh), yy, yyyy, h, hh, n, nn, s, ss, z, zzz, t, tt,
// am/pm, a/p, ampm, aaa, aaaa, '/', ':', text in '...' or "...". An hour
// followed (later in the format) by an am/pm specifier is shown in 12-hour
// form. An empty format means "c". g (era) shows nothing, e (era year) the year.
AnsiString FormatDateTime(std::string_view format, TDateTime value, const TFormatSettings& fs = FormatSettings);
void DateTimeToString(AnsiString& result, std::string_view format, TDateTime value,
                      const TFormatSettings& fs = FormatSettings);

// ShortDateFormat / LongTimeFormat / both ("c": the time is left out at midnight).
AnsiString DateToStr(TDateTime value, const TFormatSettings& fs = FormatSettings);
AnsiString TimeToStr(TDateTime value, const TFormatSettings& fs = FormatSettings);
AnsiString DateTimeToStr(TDateTime value, const TFormatSettings& fs = FormatSettings);

// Text to date as the class library reads it: up to three numbers separated
// by DateSeparator, in the order of ShortDateFormat (d/m/y, m/d/y or y/m/d);
// with two numbers the year is the current one; a year of one or two digits
// goes through TwoDigitYearCenturyWindow. Raises
// EConvertError("'%s' is not a valid date").
TDateTime StrToDate(std::string_view s, const TFormatSettings& fs = FormatSettings);
// Text to time: hours, minutes, optional seconds and milliseconds separated by
// TimeSeparator, optional AM/PM word (TimeAMString/TimePMString or "AM"/"PM").
// Raises EConvertError("'%s' is not a valid time").
TDateTime StrToTime(std::string_view s, const TFormatSettings& fs = FormatSettings);
// A date, then optionally a time. Raises
// EConvertError("'%s' is not a valid date and time").
TDateTime StrToDateTime(std::string_view s, const TFormatSettings& fs = FormatSettings);
bool TryStrToDate(std::string_view s, TDateTime& value, const TFormatSettings& fs = FormatSettings);
bool TryStrToTime(std::string_view s, TDateTime& value, const TFormatSettings& fs = FormatSettings);
bool TryStrToDateTime(std::string_view s, TDateTime& value, const TFormatSettings& fs = FormatSettings);
TDateTime StrToDateDef(std::string_view s, TDateTime def, const TFormatSettings& fs = FormatSettings);
TDateTime StrToDateTimeDef(std::string_view s, TDateTime def, const TFormatSettings& fs = FormatSettings);
