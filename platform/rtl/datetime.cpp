// TDateTime functions after the class library: date and time encoding on the
// proleptic Gregorian calendar, time stamps, the local clock, FormatDateTime
// and the date/time readers (ScanDate/ScanTime rules: spaces skipped, numbers
// in the order of ShortDateFormat, two-digit years through the window).
#include "platform/rtl/datetime.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysconst.h"
#include "platform/rtl/sysutils.h"

namespace {

// Converts between TDateTime, calendar and clock fields, time stamps and text. Decoding passes
// through DateTimeToTimeStamp, which rounds to whole milliseconds; encoding passes through the
// TryEncode functions, which hold the range checks. DateTimeWriter walks a format string and
// appends to one buffer, decoding the date or time when a specifier first needs it. Scanner moves
// a position through the input and leaves range checks to the TryEncode functions and the test for
// leftover text to its callers.
constexpr int kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                   {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

// Time-stamp day numbers count from 1 January 0001 (day 1) on the proleptic
// Gregorian calendar, which is what <chrono>'s civil dates keep.
namespace chr = std::chrono;
// The day before 1 January 0001, so that subtracting it makes that date day 1 and not day 0.
constexpr chr::sys_days kDayZero = chr::sys_days{chr::year{1} / chr::January / 1} - chr::days{1};

// Days from 1 January 0001 (day 1) to the date, for a valid date.
int DayNumber(int year, int month, int day) {
  // The fields are not checked here; TryEncodeDate does that before it calls.
  const chr::year_month_day date{chr::year{year}, chr::month{static_cast<unsigned>(month)},
                                 chr::day{static_cast<unsigned>(day)}};
  return static_cast<int>((chr::sys_days{date} - kDayZero).count());
}

// Time-stamp day number (1 = 1 January 0001) to year, month, day.
void DecodeDayNumber(int t, int& year, int& month, int& day) {
  const chr::year_month_day date{kDayZero + chr::days{t}};
  year = static_cast<int>(date.year());
  month = static_cast<int>(static_cast<unsigned>(date.month()));
  day = static_cast<int>(static_cast<unsigned>(date.day()));
}

void ValidateTimeStamp(const TTimeStamp& ts) {
  // Day numbers start at 1, so a Date of 0 is rejected along with the negative ones, while a Time
  // of 0 is midnight and valid.
  if (ts.Time < 0 || ts.Date <= 0) ConvertErrorFmt(SInvalidTimeStamp, {ts.Date, ts.Time});
}

int CurrentYear() {
  std::uint16_t y, m, d;
  DecodeDate(Now(), y, m, d);
  return y;
}

// ---------------------------------------------------------------------------
// FormatDateTime

struct DateTimeWriter {
  TDateTime value;
  const TFormatSettings& fs;
  AnsiString out;
  // Depth of nested Append calls. It must return to its old value on exit, or later specifiers
  // would be cut off.
  int level = 0;
  // Once set it stays on for the rest of the output, nested formats included.
  bool use12Hour = false;
  // Set when the matching fields below are filled, so each half is decoded into them at most once,
  // however many specifiers use it.
  bool haveDate = false, haveTime = false;
  std::uint16_t year = 0, month = 0, day = 0, hour = 0, min = 0, sec = 0, msec = 0;

  void GetDate() {
    if (!haveDate) {
      DecodeDate(value, year, month, day);
      haveDate = true;
    }
  }
  void GetTime() {
    if (!haveTime) {
      DecodeTime(value, hour, min, sec, msec);
      haveTime = true;
    }
  }
  // Pads with zeros on the left but does not shorten: 7 with two digits gives 07, and 2004 with
  // two digits is still 2004.
  void Number(int n, int digits) {
    char buf[12];
    auto res = std::to_chars(buf, buf + sizeof buf, n);
    for (int k = static_cast<int>(res.ptr - buf); k < digits; ++k) out += '0';
    out.append(buf, res.ptr);
  }
  // The text in what must be in capitals, because only the character from s is folded. The
  // position must not lie past the end of s, or the unsigned subtraction would wrap.
  static bool StartsNoCase(std::string_view s, std::size_t at, std::string_view what) {
    if (s.size() - at < what.size()) return false;
    for (std::size_t k = 0; k < what.size(); ++k) {
      char c = s[at + k];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      if (c != what[k]) return false;
    }
    return true;
  }
  int Dow() { return DayOfWeek(value); }

  // The read position and lastToken belong to one call, while out, level, use12Hour and the
  // decoded fields are shared, so a nested format continues the same text but starts without a
  // previous specifier.
  void Append(std::string_view f) {
    if (level >= 2) return;  // ddddd / c / t inside themselves go no deeper
    ++level;
    char lastToken = ' ';
    std::size_t i = 0;
    while (i < f.size()) {
      const char starter = f[i++];
      char token = starter;
      if (token >= 'a' && token <= 'z') token = static_cast<char>(token - 32);
      if (token >= 'A' && token <= 'Z') {
        // Only letters update lastToken, so the colon in h:mm leaves H in place and mm means
        // minutes. The token is then stored as N, so in "h:mm mm" the second mm is the month
        // again.
        if (token == 'M' && lastToken == 'H') token = 'N';
        lastToken = token;
      }
      // Consumes the rest of the run and returns its length. It compares with the exact starting
      // character, so yyYY counts as two runs of two.
      auto count = [&]() {
        int c = 1;
        while (i < f.size() && f[i] == starter) {
          ++i;
          ++c;
        }
        return c;
      };
      switch (token) {
        case 'Y': {
          int c = count();
          GetDate();
          if (c <= 2) Number(year % 100, 2);
          else Number(year, 4);
          break;
        }
        case 'G':
          count();  // no eras in this calendar
          break;
        case 'E': {
          int c = count();
          GetDate();
          // Number does not shorten, so a year such as 2004 comes out in full for both widths.
          Number(year, c >= 2 ? 2 : 1);
          break;
        }
        case 'M': {
          int c = count();
          GetDate();
          if (c <= 2) Number(month, c);
          else if (c == 3) out += fs.ShortMonthNames[month - 1];
          else out += fs.LongMonthNames[month - 1];
          break;
        }
        case 'D': {
          int c = count();
          switch (c) {
            case 1:
            case 2:
              GetDate();
              Number(day, c);
              break;
            // DayOfWeek counts from 1 (Sunday), the name arrays from 0.
            case 3: out += fs.ShortDayNames[Dow() - 1]; break;
            case 4: out += fs.LongDayNames[Dow() - 1]; break;
            case 5: Append(fs.ShortDateFormat); break;
            default: Append(fs.LongDateFormat); break;
          }
          break;
        }
        case 'H': {
          int c = count();
          GetTime();
          // An am/pm specifier later in the format (outside quotes) asks for
          // the 12-hour clock; the next hour specifier ends the search.
          bool quoted = false;
          // Reads ahead from the end of this run without moving i. The first unquoted a settles
          // the matter, even when it begins a day name such as aaa.
          for (std::size_t p = i; p < f.size(); ++p) {
            char ch = f[p];
            if (ch == '\'' || ch == '"') {
              quoted = !quoted;
            } else if (!quoted && (ch == 'A' || ch == 'a')) {
              if (StartsNoCase(f, p, "AM/PM") || StartsNoCase(f, p, "A/P") || StartsNoCase(f, p, "AMPM"))
                use12Hour = true;
              break;
            } else if (!quoted && (ch == 'H' || ch == 'h')) {
              break;
            }
          }
          int h = hour;
          // Hour 0 becomes 12, 12 stays 12 and 15 becomes 3.
          if (use12Hour) {
            if (h == 0) h = 12;
            else if (h > 12) h -= 12;
          }
          // A run longer than two, such as hhh, is consumed whole but pads to two digits only.
          Number(h, c > 2 ? 2 : c);
          break;
        }
        case 'N': {
          int c = count();
          GetTime();
          Number(min, c > 2 ? 2 : c);
          break;
        }
        case 'S': {
          int c = count();
          GetTime();
          Number(sec, c > 2 ? 2 : c);
          break;
        }
        case 'T': {
          int c = count();
          Append(c == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat);
          break;
        }
        case 'Z': {
          int c = count();
          GetTime();
          // The count is a minimum width: 5 ms is 5 with z and 005 with zzz.
          Number(msec, c > 3 ? 3 : c);
          break;
        }
        case 'A': {
          GetTime();
          // i has already moved past the starting letter, so p points back at it for the
          // comparisons below.
          std::size_t p = i - 1;
          if (StartsNoCase(f, p, "AM/PM")) {
            // The text is cut from the format itself and keeps its casing: at 15:00, am/pm yields
            // the two characters from p + 3, which are pm.
            out.append(f.substr(hour >= 12 ? p + 3 : p, 2));
            i = p + 5;
            // An hour specifier after the marker does not find it by looking ahead, so the flag is
            // set here as well.
            use12Hour = true;
          } else if (StartsNoCase(f, p, "A/P")) {
            out.append(f.substr(hour >= 12 ? p + 2 : p, 1));
            i = p + 3;
            use12Hour = true;
          } else if (StartsNoCase(f, p, "AMPM")) {
            out += hour < 12 ? fs.TimeAMString : fs.TimePMString;
            i = p + 4;
            use12Hour = true;
          } else if (StartsNoCase(f, p, "AAAA")) {
            // Four letters are tested before three; the other way round, aaaa would give the short
            // name and leave one a behind.
            out += fs.LongDayNames[Dow() - 1];
            i = p + 4;
          } else if (StartsNoCase(f, p, "AAA")) {
            out += fs.ShortDayNames[Dow() - 1];
            i = p + 3;
          } else {
            out += starter;
          }
          break;
        }
        case 'C': {
          count();
          Append(fs.ShortDateFormat);
          GetTime();
          // Milliseconds are not looked at: half a second after midnight still shows the date
          // alone.
          if (hour != 0 || min != 0 || sec != 0) {
            out += ' ';
            Append(fs.LongTimeFormat);
          }
          break;
        }
        case '/':
          // A separator of '\0' means none, and nothing is written for it.
          if (fs.DateSeparator != '\0') out += fs.DateSeparator;
          break;
        case ':':
          if (fs.TimeSeparator != '\0') out += fs.TimeSeparator;
          break;
        case '\'':
        case '"': {
          // Only the same quote character closes the text, so an apostrophe may stand inside
          // double quotes. With no closing quote, the rest of the format is literal.
          std::size_t close = f.find(starter, i);
          std::size_t end = close == std::string_view::npos ? f.size() : close;
          out.append(f.substr(i, end - i));
          i = close == std::string_view::npos ? f.size() : close + 1;
          break;
        }
        default: out += starter; break;
      }
    }
    --level;
  }
};

// ---------------------------------------------------------------------------
// Readers

struct Scanner {
  std::string_view s;
  std::size_t pos = 0;
  const TFormatSettings& fs;

  void Blanks() {
    while (pos < s.size() && s[pos] == ' ') ++pos;
  }
  // Reading stops once the value reaches 1000, so it cannot exceed 9999: from 20040131 it takes
  // 2004 and leaves 0131. The length counts leading zeros too, and Date uses it to tell a short
  // year from a full one. On failure n and len keep their values, though blanks have been skipped.
  bool Number(int& n, int& len) {
    Blanks();
    std::size_t i = pos;
    int v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && v < 1000) {
      v = v * 10 + (s[i] - '0');
      ++i;
    }
    if (i == pos) return false;
    len = static_cast<int>(i - pos);
    pos = i;
    n = v;
    return true;
  }
  bool Char(char c) {
    Blanks();
    if (pos < s.size() && s[pos] == c) {
      ++pos;
      return true;
    }
    return false;
  }
  bool String(std::string_view sym) {
    // An empty word would otherwise match at any position without consuming anything.
    if (sym.empty()) return false;
    Blanks();
    if (AnsiCompareText(sym, s.substr(pos, sym.size())) == 0) {
      pos += sym.size();
      return true;
    }
    return false;
  }
  // Blanks are not skipped here, so Date and Time skip the trailing ones themselves before they
  // encode.
  bool AtEnd() const { return pos >= s.size(); }

  enum Order { MDY, DMY, YMD };
  static Order DateOrder(std::string_view f) {
    for (char c : f) {
      // Clearing bit 0x20 turns small letters into capitals. The first letter found decides:
      // dd/mm/yyyy gives DMY.
      switch (c & 0xDF) {
        case 'E':
        case 'Y': return YMD;
        case 'M': return MDY;
        case 'D': return DMY;
        default: break;
      }
    }
    return MDY;
  }

  bool Date(TDateTime& date) {
    Order order = DateOrder(fs.ShortDateFormat);
    int n1, n2, n3, l1, l2, l3;
    if (!(Number(n1, l1) && Char(fs.DateSeparator) && Number(n2, l2))) return false;
    int y, m, d;
    if (Char(fs.DateSeparator)) {
      if (!Number(n3, l3)) return false;
      int yearLen;
      switch (order) {
        case MDY:
          y = n3;
          yearLen = l3;
          m = n1;
          d = n2;
          break;
        case DMY:
          y = n3;
          yearLen = l3;
          m = n2;
          d = n1;
          break;
        default:
          y = n1;
          yearLen = l1;
          m = n2;
          d = n3;
          break;
      }
      if (yearLen <= 2) {
        // With 2004 as the current year and a window of 50, the base is 1954: 60 becomes 1960,
        // while 4 becomes 1904, lies below the base and moves on to 2004. With a window of 0 the
        // year stays in the current century.
        int centuryBase = CurrentYear() - fs.TwoDigitYearCenturyWindow;
        y += centuryBase / 100 * 100;
        if (fs.TwoDigitYearCenturyWindow > 0 && y < centuryBase) y += 100;
      }
    } else {
      y = CurrentYear();
      // Without a year, the YMD order reads its two numbers as month and day, just as MDY does.
      if (order == DMY) {
        d = n1;
        m = n2;
      } else {
        m = n1;
        d = n2;
      }
    }
    // One separator after the last number is accepted, as in 31.01.2004. with a dot as
    // DateSeparator.
    Char(fs.DateSeparator);
    Blanks();
    if (y < 0 || y > 65535 || m > 65535 || d > 65535) return false;
    return TryEncodeDate(static_cast<std::uint16_t>(y), static_cast<std::uint16_t>(m), static_cast<std::uint16_t>(d),
                         date);
  }

  bool Time(TDateTime& time) {
    // -1 means that no AM/PM word was read; 0 or 12 is what the word adds to the hour. The word
    // may stand before or after the time, and the second place is tried only if the first had
    // none.
    int baseHour = -1;
    if (String(fs.TimeAMString) || String("AM")) baseHour = 0;
    else if (String(fs.TimePMString) || String("PM")) baseHour = 12;
    if (baseHour >= 0) Blanks();
    int hour, min = 0, sec = 0, msec = 0, junk;
    if (!Number(hour, junk)) return false;
    if (Char(fs.TimeSeparator)) {
      if (!Number(min, junk)) return false;
      if (Char(fs.TimeSeparator)) {
        if (!Number(sec, junk)) return false;
        // The digits after the decimal separator are a count of milliseconds, not a fraction: .5
        // is 5 ms and .500 is 500 ms.
        if (Char(fs.DecimalSeparator))
          if (!Number(msec, junk)) return false;
      }
    }
    if (baseHour < 0) {
      if (String(fs.TimeAMString) || String("AM")) baseHour = 0;
      else if (String(fs.TimePMString) || String("PM")) baseHour = 12;
    }
    if (baseHour >= 0) {
      if (hour == 0 || hour > 12) return false;
      // 12 AM becomes 0 and 12 PM becomes 0 + 12 = 12, while 3 PM becomes 15.
      if (hour == 12) hour = 0;
      hour += baseHour;
    }
    Blanks();
    return TryEncodeTime(static_cast<std::uint16_t>(hour), static_cast<std::uint16_t>(min),
                         static_cast<std::uint16_t>(sec), static_cast<std::uint16_t>(msec), time);
  }
};

}  // namespace

// ---------------------------------------------------------------------------

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInAMonth(int year, int month) {
  // Keeps the table index in range; with 0 as the month's length, no day can fit it.
  if (month < 1 || month > 12) return 0;
  return kMonthDays[IsLeapYear(year) ? 1 : 0][month - 1];
}

bool TryEncodeDate(std::uint16_t year, std::uint16_t month, std::uint16_t day, TDateTime& date) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month)) return false;
  // 1 January 1900 is day 693596, which gives 2. The result is written only when the date is
  // valid.
  date = DayNumber(year, month, day) - DateDelta;
  return true;
}

TDateTime EncodeDate(std::uint16_t year, std::uint16_t month, std::uint16_t day) {
  TDateTime d;
  if (!TryEncodeDate(year, month, day, d)) ConvertError(SDateEncodeError);
  return d;
}

bool TryEncodeTime(std::uint16_t hour, std::uint16_t min, std::uint16_t sec, std::uint16_t msec, TDateTime& time) {
  if (hour >= 24 || min >= 60 || sec >= 60 || msec >= 1000) return false;
  // The floating-point factors avoid an integer division: 12:00 is 43200000 / 86400000 = 0.5.
  time = (hour * 3600000.0 + min * 60000.0 + sec * 1000.0 + msec) / MSecsPerDay;
  return true;
}

TDateTime EncodeTime(std::uint16_t hour, std::uint16_t min, std::uint16_t sec, std::uint16_t msec) {
  TDateTime t;
  if (!TryEncodeTime(hour, min, sec, msec, t)) ConvertError(STimeEncodeError);
  return t;
}

bool DecodeDateFully(TDateTime date, std::uint16_t& year, std::uint16_t& month, std::uint16_t& day,
                     std::uint16_t& dow) {
  int t = DateTimeToTimeStamp(date).Date;
  if (t <= 0) {
    year = month = day = dow = 0;
    return false;
  }
  // Day 1 was a Monday, so 1 % 7 + 1 = 2. Day 693594, the zero of TDateTime, gives 7, a Saturday.
  dow = static_cast<std::uint16_t>(t % 7 + 1);
  int y, m, d;
  DecodeDayNumber(t, y, m, d);
  year = static_cast<std::uint16_t>(y);
  month = static_cast<std::uint16_t>(m);
  day = static_cast<std::uint16_t>(d);
  return IsLeapYear(y);
}

void DecodeDate(TDateTime date, std::uint16_t& year, std::uint16_t& month, std::uint16_t& day) {
  std::uint16_t dow;
  DecodeDateFully(date, year, month, day, dow);
}

void DecodeTime(TDateTime time, std::uint16_t& hour, std::uint16_t& min, std::uint16_t& sec, std::uint16_t& msec) {
  // The value is rounded to whole milliseconds before it is split, so no field can come out as 60.
  // 37230004 ms gives 10, 20, 30 and 4. A time that rounds up to midnight becomes 0, and
  // DecodeDate, which rounds the same way, moves to the next day.
  int ms = DateTimeToTimeStamp(time).Time;
  hour = static_cast<std::uint16_t>(ms / 3600000);
  min = static_cast<std::uint16_t>(ms / 60000 % 60);
  sec = static_cast<std::uint16_t>(ms / 1000 % 60);
  msec = static_cast<std::uint16_t>(ms % 1000);
}

int DayOfWeek(TDateTime date) { return DateTimeToTimeStamp(date).Date % 7 + 1; }

TDateTime Now() {
  timespec ts{};
  // Date and time come from this single reading, so they belong together even around midnight.
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  time_t secs = ts.tv_sec;
  localtime_r(&secs, &tm);
  // tm_year counts from 1900 and tm_mon from 0. A leap second of 60 is taken as 59, because
  // EncodeTime raises for 60.
  return EncodeDate(static_cast<std::uint16_t>(tm.tm_year + 1900), static_cast<std::uint16_t>(tm.tm_mon + 1),
                    static_cast<std::uint16_t>(tm.tm_mday)) +
         EncodeTime(static_cast<std::uint16_t>(tm.tm_hour), static_cast<std::uint16_t>(tm.tm_min),
                    static_cast<std::uint16_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec),
                    static_cast<std::uint16_t>(ts.tv_nsec / 1000000));
}

TDateTime Date() { return std::trunc(Now()); }

TDateTime Time() {
  // One reading serves both terms; a second call could fall on the next day.
  TDateTime n = Now();
  return n - std::trunc(n);
}

void IncAMonth(std::uint16_t& year, std::uint16_t& month, std::uint16_t& day, int months) {
  int sign = months >= 0 ? 1 : -1;
  int y = year + months / 12;
  // The remainder keeps the sign of months, so m lies in -10..23 and one step of twelve is enough.
  // January 2004 minus 2 months gives m = -1, corrected to November 2003.
  int m = month + months % 12;
  if (m < 1 || m > 12) {
    y += sign;
    m -= 12 * sign;
  }
  int last = DaysInAMonth(y, m);
  year = static_cast<std::uint16_t>(y);
  month = static_cast<std::uint16_t>(m);
  if (day > last) day = static_cast<std::uint16_t>(last);
}

void ReplaceTime(TDateTime& target, TDateTime newTime) {
  newTime = std::fabs(newTime - std::trunc(newTime));
  // For negative targets the fraction still counts forward in time, so it is subtracted: -1.75
  // with a new time of 0.25 becomes -1.25.
  target = target >= 0 ? std::trunc(target) + newTime : std::trunc(target) - newTime;
}

void ReplaceDate(TDateTime& target, TDateTime newDate) {
  // Works on a copy because target still has to supply its time.
  TDateTime t = newDate;
  ReplaceTime(t, target);
  target = t;
}

TDateTime IncMonth(TDateTime date, int months) {
  std::uint16_t y, m, d;
  // A date before 1 January 0001 decodes with day 0, which IncAMonth leaves alone, so EncodeDate
  // raises for it.
  DecodeDate(date, y, m, d);
  IncAMonth(y, m, d, months);
  TDateTime r = EncodeDate(y, m, d);
  // EncodeDate returns a whole day, so the time of the original date is put back here.
  ReplaceTime(r, date);
  return r;
}

TTimeStamp DateTimeToTimeStamp(TDateTime value) {
  // A time stamp's day number is an int: a value whose day lies outside it,
  // or that is no number at all, is not a date and time (and would overflow
  // the millisecond arithmetic below).
  constexpr double kLimit = 2147483647.0 - DateDelta;
  // Written as a negated "less than" because comparisons with NaN are false, so NaN also ends up
  // here.
  if (!(std::fabs(value) < kLimit)) ConvertErrorFmt(SInvalidDateTime, {FloatToStr(value)});
  // Rounded half to even to the millisecond, as the class library's Round.
  std::int64_t ms = static_cast<std::int64_t>(std::nearbyint(value * MSecsPerDay));
  TTimeStamp ts;
  // Division truncates toward zero and the time uses the absolute count: -1.25 is -108000000 ms,
  // giving day -1 + 693594 = 693593 and 21600000 ms, which is 06:00.
  ts.Date = static_cast<int>(ms / MSecsPerDay + DateDelta);
  ts.Time = static_cast<int>((ms < 0 ? -ms : ms) % MSecsPerDay);
  return ts;
}

TDateTime TimeStampToDateTime(const TTimeStamp& stamp) {
  ValidateTimeStamp(stamp);
  std::int64_t t = static_cast<std::int64_t>(stamp.Date - DateDelta) * MSecsPerDay;
  // Mirrors DateTimeToTimeStamp: day 693593 with 21600000 ms gives -86400000 - 21600000 =
  // -108000000, which is -1.25.
  t = t >= 0 ? t + stamp.Time : t - stamp.Time;
  return static_cast<double>(t) / MSecsPerDay;
}

TTimeStamp MSecsToTimeStamp(double msecs) {
  // llround takes halves away from zero, unlike the half-to-even rounding in DateTimeToTimeStamp.
  std::int64_t ms = std::llround(msecs);
  TTimeStamp ts;
  // DateDelta plays no part here. A count below one day gives Date 0, which TimeStampToMSecs would
  // refuse.
  ts.Date = static_cast<int>(ms / MSecsPerDay);
  ts.Time = static_cast<int>(ms % MSecsPerDay);
  return ts;
}

double TimeStampToMSecs(const TTimeStamp& stamp) {
  ValidateTimeStamp(stamp);
  return static_cast<double>(static_cast<std::int64_t>(stamp.Date) * MSecsPerDay + stamp.Time);
}

void DateTimeToString(AnsiString& result, std::string_view format, TDateTime value, const TFormatSettings& fs) {
  DateTimeWriter w{value, fs, {}};
  w.Append(format.empty() ? std::string_view("C") : format);
  // Assigned only after the format has been read to its end, so format may be a view of result's
  // own text.
  result = std::move(w.out);
}

AnsiString FormatDateTime(std::string_view format, TDateTime value, const TFormatSettings& fs) {
  AnsiString r;
  DateTimeToString(r, format, value, fs);
  return r;
}

AnsiString DateToStr(TDateTime value, const TFormatSettings& fs) {
  return FormatDateTime(fs.ShortDateFormat, value, fs);
}
AnsiString TimeToStr(TDateTime value, const TFormatSettings& fs) {
  return FormatDateTime(fs.LongTimeFormat, value, fs);
}
AnsiString DateTimeToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime("", value, fs); }

bool TryStrToDate(std::string_view s, TDateTime& value, const TFormatSettings& fs) {
  Scanner sc{s, 0, fs};
  // Text left over makes the call fail, but value may already hold the date that was read;
  // TryStrToTime behaves the same way.
  return sc.Date(value) && sc.AtEnd();
}

bool TryStrToTime(std::string_view s, TDateTime& value, const TFormatSettings& fs) {
  Scanner sc{s, 0, fs};
  return sc.Time(value) && sc.AtEnd();
}

bool TryStrToDateTime(std::string_view s, TDateTime& value, const TFormatSettings& fs) {
  Scanner sc{s, 0, fs};
  TDateTime date = 0, time = 0;
  if (sc.Date(date) && (sc.AtEnd() || (sc.Time(time) && sc.AtEnd()))) {
    // For a day before 30 December 1899 the time is subtracted: -1 with 06:00 gives -1.25.
    value = date >= 0 ? date + time : date - time;
    return true;
  }
  // The first attempt may have moved its position, so the time-only attempt starts again from the
  // beginning.
  Scanner only{s, 0, fs};
  if (only.Time(time) && only.AtEnd()) {
    value = time;
    return true;
  }
  return false;
}

TDateTime StrToDate(std::string_view s, const TFormatSettings& fs) {
  TDateTime v;
  if (!TryStrToDate(s, v, fs)) ConvertErrorFmt(SInvalidDate, {s});
  return v;
}

TDateTime StrToTime(std::string_view s, const TFormatSettings& fs) {
  TDateTime v;
  if (!TryStrToTime(s, v, fs)) ConvertErrorFmt(SInvalidTime, {s});
  return v;
}

TDateTime StrToDateTime(std::string_view s, const TFormatSettings& fs) {
  TDateTime v;
  if (!TryStrToDateTime(s, v, fs)) ConvertErrorFmt(SInvalidDateTime, {s});
  return v;
}

TDateTime StrToDateDef(std::string_view s, TDateTime def, const TFormatSettings& fs) {
  TDateTime v;
  // Read into a separate variable, so a failed attempt cannot disturb def.
  return TryStrToDate(s, v, fs) ? v : def;
}

TDateTime StrToDateTimeDef(std::string_view s, TDateTime def, const TFormatSettings& fs) {
  TDateTime v;
  return TryStrToDateTime(s, v, fs) ? v : def;
}
