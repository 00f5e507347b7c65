// The engine's date and number formats and the texts that follow them.
#include "platform/db/dbformats.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/db/recordlayout.h"
#include "platform/rtl/datetime.h"

namespace dbe {

namespace {

// Converts dates, times, timestamps and numbers between text and the engine's values: a day count,
// milliseconds within a day, milliseconds overall, or a double. The date and number settings are
// single shared objects, created on first use and read on each conversion that needs them, so a
// Set call affects later conversions everywhere. Parsing trims the text, splits off a time at the
// first blank and hands the pieces to DateOnly and TimeOnly. A parser that returns false leaves
// its output argument untouched.
FMTDate& DateFmt() {
  static FMTDate f;
  return f;
}
FMTNumber& NumFmt() {
  static FMTNumber f;
  return f;
}

// Control characters count as blanks too. The unsigned casts keep bytes above 127 from comparing
// as negative and being trimmed.
std::string_view TrimView(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

// Accepts plain digits only, with no sign or blank. The default limit of nine keeps the value at
// 999,999,999 or less, which fits an int.
bool Digits(std::string_view s, int& out, std::size_t maxLen = 9) {
  if (s.empty() || s.size() > maxLen) return false;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

bool SplitDate(std::string_view s, char sep, std::vector<std::string_view>& parts) {
  parts.clear();
  std::size_t start = 0;
  for (;;) {
    std::size_t p = s.find(sep, start);
    // Empty pieces are kept, so "1//2024" still has three parts and is refused later by Digits.
    parts.push_back(s.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
    if (p == std::string_view::npos) break;
    start = p + 1;
  }
  return parts.size() == 3;
}

bool DateOnly(std::string_view s, std::int32_t& days) {
  const FMTDate& f = DateFmt();
  std::vector<std::string_view> parts;
  // The configured separator is tried first, then the common ones. One separator must make all
  // three parts, so "1.2/2024" fails.
  char seps[4] = {f.szDateSeparator.empty() ? '/' : f.szDateSeparator[0], '/', '.', '-'};
  bool split = false;
  for (char sep : seps)
    if (s.find(sep) != std::string_view::npos && SplitDate(s, sep, parts)) {
      split = true;
      break;
    }
  if (!split) return false;
  int a, b, c;
  if (!Digits(parts[0], a, 4) || !Digits(parts[1], b, 4) || !Digits(parts[2], c, 4)) return false;
  int y, m, d;
  std::string_view ytext;
  switch (f.iDateMode) {
    case 0: m = a; d = b; y = c; ytext = parts[2]; break;
    case 2: y = a; m = b; d = c; ytext = parts[0]; break;
    default: d = a; m = b; y = c; ytext = parts[2]; break;
  }
  // The length of the text decides, not its value: with bias on, "24" becomes 2024 and "75"
  // becomes 1975, but "0075" stays year 75.
  if (ytext.size() <= 2 && f.bYearBiased) y += y < 50 ? 2000 : 1900;
  TDateTime dt;
  if (y < 1 || y > 9999 || !TryEncodeDate(static_cast<std::uint16_t>(y), static_cast<std::uint16_t>(m),
                                          static_cast<std::uint16_t>(d), dt))
    return false;
  days = DateTimeToDays(dt);
  return true;
}

bool TimeOnly(std::string_view s, std::int32_t& msecs) {
  s = TrimView(s);
  bool pm = false, am = false;
  // Only the input is upper-cased, so the suffix must be given in capitals.
  auto endsWith = [&](std::string_view suf) {
    if (s.size() < suf.size()) return false;
    for (std::size_t i = 0; i < suf.size(); ++i)
      if (std::toupper(static_cast<unsigned char>(s[s.size() - suf.size() + i])) != suf[i]) return false;
    return true;
  };
  if (endsWith("PM")) pm = true;
  else if (endsWith("AM")) am = true;
  if (pm || am) s = TrimView(s.substr(0, s.size() - 2));
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t p = s.find(':', start);
    parts.push_back(s.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
    if (p == std::string_view::npos) break;
    start = p + 1;
  }
  if (parts.size() < 2 || parts.size() > 3) return false;
  int h, mi, sec = 0, ms = 0;
  if (!Digits(parts[0], h, 2) || !Digits(parts[1], mi, 2)) return false;
  if (parts.size() == 3) {
    std::string_view secText = parts[2];
    std::size_t dot = secText.find('.');
    if (dot != std::string_view::npos) {
      std::string_view frac = secText.substr(dot + 1);
      secText = secText.substr(0, dot);
      if (!Digits(frac, ms, 3)) return false;
      // Scales a short fraction to milliseconds: ".5" becomes 500 and ".05" becomes 50.
      for (std::size_t k = frac.size(); k < 3; ++k) ms *= 10;
    }
    if (!Digits(secText, sec, 2)) return false;
  }
  if (pm || am) {
    if (h < 1 || h > 12) return false;
    // The remainder turns 12 into 0 first, so 12 AM is hour 0, 12 PM is 12 and 1 PM is 13.
    h = (h % 12) + (pm ? 12 : 0);
  }
  if (h > 23 || mi > 59 || sec > 59) return false;
  // The largest result, for 23:59:59.999, is 86,399,999, well within 32 bits.
  msecs = ((h * 60 + mi) * 60 + sec) * 1000 + ms;
  return true;
}

AnsiString Pad(int v, bool zero) {
  char buf[16];
  std::snprintf(buf, sizeof buf, zero ? "%02d" : "%d", v);
  return buf;
}

}  // namespace

const FMTDate& EngineDateFormat() { return DateFmt(); }
void SetEngineDateFormat(const FMTDate& fmt) { DateFmt() = fmt; }
const FMTNumber& EngineNumberFormat() { return NumFmt(); }
void SetEngineNumberFormat(const FMTNumber& fmt) { NumFmt() = fmt; }

bool ParseEngineDate(std::string_view text, std::int32_t& days) {
  text = TrimView(text);
  std::size_t sp = text.find(' ');
  if (sp != std::string_view::npos) {
    std::int32_t ms;
    // The time is checked and then dropped, so a valid date followed by a bad time is still
    // refused.
    if (!TimeOnly(text.substr(sp + 1), ms)) return false;
    text = text.substr(0, sp);
  }
  return DateOnly(text, days);
}

bool ParseEngineTime(std::string_view text, std::int32_t& msecs) { return TimeOnly(text, msecs); }

bool ParseEngineTimestamp(std::string_view text, double& msecs) {
  text = TrimView(text);
  std::size_t sp = text.find(' ');
  std::int32_t days, ms = 0;
  if (sp != std::string_view::npos) {
    if (!TimeOnly(text.substr(sp + 1), ms)) return false;
    text = text.substr(0, sp);
  }
  if (!DateOnly(text, days)) return false;
  // The day count is widened first, since the product soon outgrows 32 bits.
  msecs = static_cast<double>(days) * kMSecsPerDay + ms;
  return true;
}

AnsiString FormatEngineDate(std::int32_t days) {
  const FMTDate& f = DateFmt();
  std::uint16_t y, m, d;
  DecodeDate(DaysToDateTime(days), y, m, d);
  AnsiString sep = f.szDateSeparator.empty() ? AnsiString("/") : f.szDateSeparator.substr(0, 1);
  // The short year is padded, so 2005 gives "05".
  AnsiString ys = f.bFourDigitYear ? Pad(y, false) : Pad(y % 100, true);
  AnsiString ms = Pad(m, f.bMonthLeadingZero), ds = Pad(d, f.bDayLeadingZero);
  switch (f.iDateMode) {
    case 0: return ms + sep + ds + sep + ys;
    case 2: return ys + sep + ms + sep + ds;
    default: return ds + sep + ms + sep + ys;
  }
}

AnsiString FormatEngineTime(std::int32_t msecs) {
  int s = msecs / 1000;
  AnsiString t = Pad(s / 3600, false) + ":" + Pad(s / 60 % 60, true) + ":" + Pad(s % 60, true);
  // Milliseconds appear only when there are some: 3,723,000 gives "1:02:03" and 3,723,050 gives
  // "1:02:03.050".
  if (msecs % 1000) {
    char buf[8];
    std::snprintf(buf, sizeof buf, ".%03d", msecs % 1000);
    t += buf;
  }
  return t;
}

AnsiString FormatEngineTimestamp(double msecs) {
  // Rounding down keeps the time part from going negative: -1 is the last millisecond of day -1,
  // not a time before day 0.
  double days = std::floor(msecs / kMSecsPerDay);
  auto ms = static_cast<std::int32_t>(std::llround(msecs - days * kMSecsPerDay));
  AnsiString s = FormatEngineDate(static_cast<std::int32_t>(days));
  // Exact midnight is written as the date alone, which ParseEngineTimestamp reads back as time 0.
  if (ms > 0) {
    s += ' ';
    s += FormatEngineTime(ms);
  }
  return s;
}

AnsiString FormatEngineNumber(double value) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15g", value);
  // Fifteen digits keep 0.1 short. If they do not read back to the same double, as with 0.1 + 0.2,
  // seventeen do.
  if (std::strtod(buf, nullptr) != value) std::snprintf(buf, sizeof buf, "%.17g", value);
  AnsiString s = buf;
  char sep = NumFmt().cDecimalSeparator;
  // Swapped only after the read-back test, which needs the text as snprintf wrote it. A zero
  // separator leaves the point alone.
  if (sep && sep != '.')
    for (char& c : s)
      if (c == '.') c = sep;
  return s;
}

}  // namespace dbe
