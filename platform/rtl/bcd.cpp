// Exact decimals (bcd.h): a 128-bit coefficient and a scale inside, the
// packed 34-byte layout outside.
#include "platform/rtl/bcd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/rtl/exceptions.h"

namespace {

// Converts 34-byte BCD records to and from text, Currency, double and 64-bit integers, and
// compares and rounds them. Reading starts at BcdToValue, which unpacks the nibbles into a
// coefficient and a scale, and writing ends in Pack. ValueToBcd runs Fit before Pack, while
// NormalizeBcd sets its own digit count and calls Pack directly. Coefficients are held to 38
// digits because 10^38 is the largest power of ten below 2^127.
constexpr int kMaxDigits = 32;

__int128 Pow10(int n) {
  __int128 p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

int DigitCount(__int128 v) {
  if (v < 0) v = -v;
  int n = 0;
  while (v != 0) {
    v /= 10;
    ++n;
  }
  return n;
}

// Divides by 10^n rounding half away from zero.
__int128 RoundDrop(__int128 v, int n) {
  if (n <= 0) return v;
  __int128 p = Pow10(n);
  __int128 q = v / p, r = v % p;
  if (r < 0) r = -r;
  // Compares magnitudes, then steps away from zero: -125 with one digit dropped gives q = -12 and
  // r = 5, and 2 * 5 >= 10 moves q to -13.
  if (2 * r >= p) q += v < 0 ? -1 : 1;
  return q;
}

// Drops trailing zero decimals.
BcdValue Trim(BcdValue v) {
  while (v.Scale > 0 && v.Coeff % 10 == 0) {
    v.Coeff /= 10;
    --v.Scale;
  }
  if (v.Coeff == 0) v.Scale = 0;
  return v;
}

// Fits the value into 32 digits and 63 decimals; false when it cannot.
bool Fit(BcdValue& v) {
  int digits = DigitCount(v.Coeff);
  if (digits > kMaxDigits) {
    int drop = digits - kMaxDigits;
    // Only decimals may be given up; a larger drop would cut into the integer part.
    if (drop > v.Scale) return false;
    v.Coeff = RoundDrop(v.Coeff, drop);
    v.Scale -= drop;
    // 33 nines with scale 2 lose one digit and round to 10^32, again 33 digits, so one more goes
    // and 10^31 with scale 0 remains.
    if (DigitCount(v.Coeff) > kMaxDigits) {  // 999..9 rounded up
      if (v.Scale == 0) return false;
      v.Coeff = RoundDrop(v.Coeff, 1);
      --v.Scale;
    }
  }
  if (v.Scale > 63) {
    v.Coeff = RoundDrop(v.Coeff, v.Scale - 63);
    v.Scale = 63;
  }
  return true;
}

}  // namespace

BcdValue BcdToValue(const TBcd& b) {
  BcdValue v;
  int n = std::min<int>(b.Precision, 64);
  for (int i = 0; i < n; ++i) {
    int d = (i % 2 == 0) ? (b.Fraction[i / 2] >> 4) : (b.Fraction[i / 2] & 0x0F);
    if (d > 9) d = 0;
    if (v.Coeff < Pow10(37)) v.Coeff = v.Coeff * 10 + d;
  }
  v.Scale = b.SignSpecialPlaces & 0x3F;
  if (b.SignSpecialPlaces & 0x80) v.Coeff = -v.Coeff;
  return v;
}

namespace {

// Lays out the value with exactly `precision` digits (>= its digit count).
TBcd Pack(__int128 coeff, int scale, int precision) {
  TBcd b;
  bool neg = coeff < 0;
  if (neg) coeff = -coeff;
  b.Precision = static_cast<std::uint8_t>(precision);
  b.SignSpecialPlaces = static_cast<std::uint8_t>((neg && coeff != 0 ? 0x80 : 0) | (scale & 0x3F));
  // Fills from the last digit backwards, so surplus leading positions become zeros: coefficient 5,
  // scale 2, precision 2 gives the byte 0x05. The |= relies on TBcd starting out zeroed.
  for (int i = precision - 1; i >= 0; --i) {
    int d = static_cast<int>(coeff % 10);
    coeff /= 10;
    if (i % 2 == 0) b.Fraction[i / 2] |= static_cast<std::uint8_t>(d << 4);
    else b.Fraction[i / 2] |= static_cast<std::uint8_t>(d);
  }
  return b;
}

}  // namespace

TBcd ValueToBcd(BcdValue v) {
  if (!Fit(v)) throw EOverflow("BCD overflow");
  // Zero has a digit count of 0 but still takes one digit. The precision is also at least the
  // scale, so 0.05 is stored as two digits.
  int digits = std::max(DigitCount(v.Coeff), 1);
  return Pack(v.Coeff, v.Scale, std::max(digits, v.Scale == 0 ? 1 : v.Scale));
}

bool TryStrToBCD(std::string_view text, TBcd& out, char sep) {
  std::size_t i = 0, n = text.size();
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  while (n > i && (text[n - 1] == ' ' || text[n - 1] == '\t')) --n;
  bool neg = false;
  if (i < n && (text[i] == '-' || text[i] == '+')) neg = text[i++] == '-';
  BcdValue v;
  int digits = 0, dropped = 0;
  bool any = false, point = false;
  for (; i < n; ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      any = true;
      // Leading zeros do not use up the 38 digits, but after the point they still raise the scale:
      // 0.005 becomes coefficient 5, scale 3.
      if (digits == 0 && c == '0') {
        if (point) ++v.Scale;
        continue;
      }
      if (digits < 38) {
        v.Coeff = v.Coeff * 10 + (c - '0');
        ++digits;
        if (point) ++v.Scale;
      } else if (!point) {
        ++dropped;  // too many integer digits: overflow below
      }
    } else if ((c == sep || c == '.') && !point) {
      point = true;
    } else if (c == 'e' || c == 'E') {
      break;
    } else {
      return false;
    }
  }
  if (!any) return false;
  if (dropped > 0) return false;
  if (i < n) {  // exponent
    ++i;
    bool eneg = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) eneg = text[i++] == '-';
    if (i == n) return false;
    int e = 0;
    for (; i < n; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      // Capped at 1000 so that a long exponent cannot overflow the int.
      e = std::min(e * 10 + (text[i] - '0'), 1000);
    }
    if (eneg) {
      v.Scale += e;
    } else {
      // A positive exponent uses up the decimals before it appends zeros: 1.5E3 starts as 15,
      // scale 1, becomes 15, scale 0 with e = 2, then 1500.
      while (e > 0 && v.Scale > 0) {
        --v.Scale;
        --e;
      }
      if (e > 0) {
        if (DigitCount(v.Coeff) + e > 38) return false;
        v.Coeff *= Pow10(e);
      }
    }
  }
  // Rounding back to 63 decimals can drop at most 38 digits, since 10^39 does not fit in 128 bits.
  if (v.Scale > 63 + 38) return false;
  if (v.Scale > 63) {
    v.Coeff = RoundDrop(v.Coeff, v.Scale - 63);
    v.Scale = 63;
  }
  if (neg) v.Coeff = -v.Coeff;
  v = Trim(v);
  if (!Fit(v)) return false;
  // Fit has already passed, so ValueToBcd does not raise here; out is written only on success.
  out = ValueToBcd(v);
  return true;
}

TBcd StrToBCD(std::string_view text, char sep) {
  TBcd b;
  if (!TryStrToBCD(text, b, sep)) throw EConvertError("'" + AnsiString(text) + "' is not a valid BCD value");
  return b;
}

AnsiString BCDToStr(const TBcd& b, char sep) {
  BcdValue v = Trim(BcdToValue(b));
  __int128 c = v.Coeff < 0 ? -v.Coeff : v.Coeff;
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(c % 10)));
    c /= 10;
  } while (c != 0);
  if (v.Scale > 0) {
    // Pads so that a digit stands before the separator: 5 with scale 2 becomes 005, then 0.05.
    if (static_cast<int>(digits.size()) <= v.Scale) digits.insert(0, v.Scale - digits.size() + 1, '0');
    digits.insert(digits.end() - v.Scale, sep);
  }
  if (v.Coeff < 0) digits.insert(digits.begin(), '-');
  return AnsiString(digits);
}

TBcd CurrToBCD(Currency value) { return ValueToBcd(Trim(BcdValue{value.Raw(), 4})); }

Currency BCDToCurr(const TBcd& b) {
  BcdValue v = BcdToValue(b);
  // Brings the coefficient to four decimals: 1.23456 rounds from 123456 to 12346, and 2.5 grows
  // from 25 to 25000.
  __int128 raw = v.Scale >= 4 ? RoundDrop(v.Coeff, v.Scale - 4) : v.Coeff * Pow10(4 - v.Scale);
  if (raw > INT64_MAX || raw < INT64_MIN) throw EOverflow("BCD overflow");
  return Currency::FromRaw(static_cast<std::int64_t>(raw));
}

TBcd DoubleToBCD(double value) {
  if (!std::isfinite(value)) throw EInvalidOp("Invalid floating point operation");
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", value);
  return StrToBCD(buf);
}

double BCDToDouble(const TBcd& b) {
  AnsiString s = BCDToStr(b);
  return std::strtod(s.c_str(), nullptr);
}

TBcd IntegerToBCD(std::int64_t value) { return ValueToBcd(BcdValue{value, 0}); }

int BcdCompare(const TBcd& a, const TBcd& b) {
  BcdValue x = BcdToValue(a), y = BcdToValue(b);
  int s = std::max(x.Scale, y.Scale);
  // Both fit in 38 digits after scaling only when their digits allow; compare
  // signs first, then the aligned coefficients.
  if ((x.Coeff < 0) != (y.Coeff < 0)) return x.Coeff < 0 ? -1 : 1;
  int dx = DigitCount(x.Coeff) - x.Scale, dy = DigitCount(y.Coeff) - y.Scale;  // integer digit counts
  // Different integer digit counts settle the order without scaling up. Zero is left out because
  // its count of 0 would rank it above 0.05, whose count is 1 - 2 = -1.
  if (x.Coeff != 0 && y.Coeff != 0 && dx != dy) {
    bool bigger = dx > dy;
    // More integer digits mean a larger magnitude, which for two negatives is the smaller value:
    // -120 sorts before -5.
    return (x.Coeff < 0) == bigger ? -1 : 1;
  }
  __int128 ax = x.Coeff * Pow10(s - x.Scale), ay = y.Coeff * Pow10(s - y.Scale);
  return ax < ay ? -1 : (ax > ay ? 1 : 0);
}

bool NormalizeBcd(const TBcd& in, TBcd& out, int precision, int places) {
  BcdValue v = BcdToValue(in);
  if (places < 0) places = 0;
  if (places > 63) places = 63;
  if (v.Scale > places) v.Coeff = RoundDrop(v.Coeff, v.Scale - places);
  else if (DigitCount(v.Coeff) + places - v.Scale > 38) return false;
  else v.Coeff *= Pow10(places - v.Scale);
  v.Scale = places;
  int digits = DigitCount(v.Coeff);
  if (precision <= 0) precision = std::max({digits, places, 1});
  // With precision 5 and places 2, 123.456 becomes 12346 and fits, while 1234.5 becomes 123450,
  // six digits, and is refused.
  if (precision > 64 || digits > precision || digits > kMaxDigits + places) return false;
  out = Pack(v.Coeff, places, precision);
  return true;
}

bool BcdIsZero(const TBcd& b) { return BcdToValue(b).Coeff == 0; }
