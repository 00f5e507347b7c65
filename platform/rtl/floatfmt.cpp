// Float and currency to text: the decimal form of a value (18 significant
// digits for a double, exact for a currency), FloatToStr, FloatToStrF,
// FormatFloat / FormatCurr and CurrToStr / CurrToStrF. No locale and no printf:
// std::to_chars gives the exact digits, rounding is half away from zero.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/rtl/floatfmt_p.h"
#include "platform/rtl/sysutils.h"

namespace rtl::detail {

// Turns numbers into text in three steps: the value becomes a RawDecimal of ASCII digits with a
// decimal exponent, RoundDecimal cuts that to a FloatRec, and a layout routine writes the
// characters. FloatToText does the layouts chosen by a TFloatFormat, while FormatWithPicture picks
// a section of a picture string and ApplySection fills it. Both record types mean 0.d1d2d3... x
// 10^exponent, with a count of 0 for zero, and the layout code depends on that. Rounding happens
// on decimal digits, so double and currency share the code from there on. The routines keep no
// state between calls; separators and currency layout come from the settings passed in.
RawDecimal RawFromDouble(double value) {
  RawDecimal r;
  if (std::isnan(value)) {
    r.kind = RawDecimal::NaN;
    return r;
  }
  r.negative = std::signbit(value);
  if (std::isinf(value)) {
    r.kind = RawDecimal::Inf;
    return r;
  }
  if (value == 0) {
    // signbit is also set for -0.0, so it is cleared here to keep a zero from printing as "-0".
    r.negative = false;
    return r;
  }
  char buf[40];
  // Precision 17 means 17 digits after the point, 18 in all, which fits both buf and the 24-byte
  // digits array.
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 17);
  // "d.ddddddddddddddddde[+-]xx"
  const char* p = buf;
  r.digits[r.count++] = *p++;
  if (*p == '.') ++p;
  while (p < res.ptr && *p != 'e') r.digits[r.count++] = *p++;
  int exp10 = 0;
  if (p < res.ptr && *p == 'e') {
    ++p;
    bool neg = *p == '-';
    // from_chars does not accept a leading '+', so the sign is skipped here and applied by hand
    // below.
    if (*p == '-' || *p == '+') ++p;
    std::from_chars(p, res.ptr, exp10);
    if (neg) exp10 = -exp10;
  }
  // Scientific form has one digit before the point and RawDecimal has none, hence the extra 1:
  // 1234.5 prints as 1.2345...e+03 and becomes digits 12345 with exponent 4.
  r.exponent = exp10 + 1;
  while (r.count > 0 && r.digits[r.count - 1] == '0') --r.count;
  return r;
}

// Works on the scaled integer, which has four implied decimals, so no floating point is involved
// and nothing is lost. For 12.5 the raw value is 125000: six digits give exponent 2, and trimming
// leaves 125, that is 0.125 x 10^2.
RawDecimal RawFromCurrency(Currency value) {
  RawDecimal r;
  r.maxPrecision = 19;
  std::int64_t raw = value.Raw();
  if (raw == 0) return r;
  r.negative = raw < 0;
  // Negating in unsigned arithmetic keeps the lowest 64-bit value well defined, as its magnitude
  // does not fit a signed integer.
  std::uint64_t mag = r.negative ? 0 - static_cast<std::uint64_t>(raw) : static_cast<std::uint64_t>(raw);
  auto res = std::to_chars(r.digits, r.digits + sizeof r.digits, mag);
  r.count = static_cast<int>(res.ptr - r.digits);
  // Must be set before the zeros are trimmed, since it depends on the full digit count.
  r.exponent = r.count - 4;
  while (r.count > 0 && r.digits[r.count - 1] == '0') --r.count;
  return r;
}

// Finds how many leading digits survive both limits, copies them and looks only at the first
// dropped digit to round. For 1234.5 with no decimals, exponent 4 keeps four digits, the dropped
// '5' rounds up and the result is 1235.
FloatRec RoundDecimal(const RawDecimal& raw, int precision, int decimals) {
  FloatRec rec;
  rec.kind = raw.kind;
  if (raw.kind != RawDecimal::Finite) {
    rec.negative = raw.negative;
    return rec;
  }
  if (raw.count == 0) return rec;
  // Digits up to the last wanted decimal: those before the point plus `decimals`. The exponent may
  // be negative, so 0.05 (exponent -1) with two decimals keeps one digit.
  long n = static_cast<long>(raw.exponent) + decimals;
  if (n > precision) n = precision;
  // The first dropped position is then a zero before d1, so nothing can round up and the result is
  // a plain zero. With n equal to 0 the code goes on, because 0.5 with no decimals must still
  // become 1.
  if (n < 0) return rec;
  rec.exponent = raw.exponent;
  rec.negative = raw.negative;
  int keep = static_cast<int>(n < raw.count ? n : raw.count);
  std::memcpy(rec.digits, raw.digits, static_cast<std::size_t>(keep));
  rec.count = keep;
  // Trailing nines turn to zeros and the carry moves left. The zeros it leaves are trimmed below.
  if (n < raw.count && raw.digits[n] >= '5') {
    int i = keep - 1;
    while (i >= 0 && rec.digits[i] == '9') rec.digits[i--] = '0';
    if (i < 0) {
      // The carry ran past the first digit, or no digit was kept: 9.99 at two digits becomes a
      // single '1' with exponent 2, which is 10.
      rec.digits[0] = '1';
      rec.count = 1;
      ++rec.exponent;
    } else {
      ++rec.digits[i];
    }
  }
  while (rec.count > 0 && rec.digits[rec.count - 1] == '0') --rec.count;
  // Everything was rounded off, as for -0.4 with no decimals, so sign and exponent are reset to
  // keep "-0" from appearing.
  if (rec.count == 0) {
    rec.negative = false;
    rec.exponent = 0;
  }
  return rec;
}

namespace {

void AppendSpecial(AnsiString& out, const FloatRec& rec) {
  if (rec.kind == RawDecimal::NaN) {
    out += "NAN";
  } else {
    if (rec.negative) out += '-';
    out += "INF";
  }
}

// Writes the sign, then the magnitude padded with zeros to `minDigits`; longer exponents are not
// cut. An exponent of 5 with alwaysSign and three digits gives "+005".
void AppendExponent(AnsiString& out, int e, bool alwaysSign, int minDigits) {
  if (e < 0)
    out += '-';
  else if (alwaysSign)
    out += '+';
  char buf[12];
  auto res = std::to_chars(buf, buf + sizeof buf, e < 0 ? -e : e);
  int len = static_cast<int>(res.ptr - buf);
  for (int i = len; i < minDigits; ++i) out += '0';
  out.append(buf, res.ptr);
}

// Integer digits of rec (at least "0"), grouped by `sep` when not '\0'.
void AppendIntPart(AnsiString& out, const FloatRec& rec, char sep) {
  int n = rec.exponent > 0 ? rec.exponent : 0;
  if (n == 0) {
    out += '0';
    return;
  }
  // Trailing zeros are not stored, so places past count are filled in: 1200 is held as "12" with
  // exponent 4. The separator follows a digit when a multiple of three digits is still to come,
  // giving "1,200".
  for (int i = 0; i < n; ++i) {
    out += i < rec.count ? rec.digits[i] : '0';
    int left = n - 1 - i;
    if (sep != '\0' && left > 0 && left % 3 == 0) out += sep;
  }
}

// Fraction digits of rec, exactly `width` of them (zero padded).
void AppendFraction(AnsiString& out, const FloatRec& rec, int width) {
  for (int k = 0; k < width; ++k) {
    // Negative for the zeros between the point and the first digit: 0.05 has exponent -1, so k = 0
    // gives index -1 and '0', and k = 1 gives the '5'.
    int idx = rec.exponent + k;  // index into digits of the k-th decimal
    out += (idx >= 0 && idx < rec.count) ? rec.digits[idx] : '0';
  }
}

// Shortest form: plain notation where the exponent allows it, otherwise one digit, a fraction and
// 'E'. `rec` must already be rounded to `precision`.
void AppendGeneral(AnsiString& out, const FloatRec& rec, int precision, int expDigits, char decSep) {
  if (rec.negative) out += '-';
  if (rec.count == 0) {
    out += '0';
    return;
  }
  // With precision 15, 1e14 (exponent 15) is written out in full and 1e15 becomes "1E15". On the
  // small side 0.0001 (exponent -3) stays plain and 0.00001 becomes "1E-5".
  if (rec.exponent > precision || rec.exponent < -3) {
    out += rec.digits[0];
    if (rec.count > 1) {
      out += decSep;
      out.append(rec.digits + 1, static_cast<std::size_t>(rec.count - 1));
    }
    out += 'E';
    AppendExponent(out, rec.exponent - 1, false, expDigits);
    return;
  }
  AppendIntPart(out, rec, '\0');
  // Stored digits right of the point, counting leading zeros when the exponent is negative: 0.05
  // gives 1 - (-1) = 2. Zero or less means a whole number, which gets no separator.
  int fracLen = rec.count - rec.exponent;
  if (fracLen > 0) {
    out += decSep;
    AppendFraction(out, rec, fracLen);
  }
}

// `num` must come without a sign, because the chosen pattern places the minus or the brackets
// itself. Values outside the listed cases take the last pattern, which is number 3 for positive
// amounts and 15 for negative ones.
AnsiString ApplyCurrencyFormat(const AnsiString& num, bool negative, const TFormatSettings& fs) {
  const AnsiString& s = fs.CurrencyString;
  if (!negative) {
    switch (fs.CurrencyFormat) {
      case 0: return s + num;
      case 1: return num + s;
      case 2: return s + " " + num;
      default: return num + " " + s;
    }
  }
  switch (fs.NegCurrFormat) {
    case 0: return "(" + s + num + ")";
    case 1: return "-" + s + num;
    case 2: return s + "-" + num;
    case 3: return s + num + "-";
    case 4: return "(" + num + s + ")";
    case 5: return "-" + num + s;
    case 6: return num + "-" + s;
    case 7: return num + s + "-";
    case 8: return "-" + num + " " + s;
    case 9: return "-" + s + " " + num;
    case 10: return num + " " + s + "-";
    case 11: return s + " " + num + "-";
    case 12: return s + " -" + num;
    case 13: return num + "- " + s;
    case 14: return "(" + s + " " + num + ")";
    default: return "(" + num + " " + s + ")";
  }
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

// Rounds `raw` as the format needs and writes it out. In the general and exponent formats `digits`
// is the minimum width of the exponent, at most 4; in the fixed, number and currency formats it is
// the number of decimals, at most 18.
AnsiString FloatToText(const RawDecimal& raw, TFloatFormat format, int precision, int digits,
                       const TFormatSettings& fs) {
  precision = Clamp(precision, 1, raw.maxPrecision);
  AnsiString out;
  switch (format) {
    case ffGeneral: {
      // 9999 decimals is beyond the exponent range of a double, so only `precision` limits the
      // digits here.
      FloatRec rec = RoundDecimal(raw, precision, 9999);
      if (rec.kind != RawDecimal::Finite) {
        AppendSpecial(out, rec);
        return out;
      }
      AppendGeneral(out, rec, precision, Clamp(digits, 0, 4), fs.DecimalSeparator);
      return out;
    }
    case ffExponent: {
      FloatRec rec = RoundDecimal(raw, precision, 9999);
      if (rec.kind != RawDecimal::Finite) {
        AppendSpecial(out, rec);
        return out;
      }
      if (rec.negative) out += '-';
      out += rec.count > 0 ? rec.digits[0] : '0';
      if (precision > 1) {
        out += fs.DecimalSeparator;
        // The mantissa is padded to exactly `precision` digits, so 1.5 at precision 3 shows 1, 5
        // and 0.
        for (int i = 1; i < precision; ++i) out += i < rec.count ? rec.digits[i] : '0';
      }
      out += 'E';
      // Zero has no stored digits and an exponent of 0, so subtracting 1 would show it as E-1.
      AppendExponent(out, rec.count > 0 ? rec.exponent - 1 : 0, true, Clamp(digits, 0, 4));
      return out;
    }
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
      digits = Clamp(digits, 0, 18);
      FloatRec rec = RoundDecimal(raw, precision, digits);
      if (rec.kind != RawDecimal::Finite) {
        AppendSpecial(out, rec);
        return out;
      }
      // Too many integer digits for the precision: the general form, whose
      // exponent gets at least `digits` digits as in the exponent format.
      if (rec.exponent > precision) return FloatToText(raw, ffGeneral, precision, digits, fs);
      AnsiString num;
      AppendIntPart(num, rec, format == ffFixed ? '\0' : fs.ThousandSeparator);
      if (digits > 0) {
        num += fs.DecimalSeparator;
        AppendFraction(num, rec, digits);
      }
      // The sign goes along separately. Rounding has already cleared it for amounts that became
      // zero, so these take the positive pattern.
      if (format == ffCurrency) return ApplyCurrencyFormat(num, rec.negative, fs);
      if (rec.negative) out += '-';
      out += num;
      return out;
    }
  }
  return out;
}

}  // namespace rtl::detail

using rtl::detail::FloatRec;
using rtl::detail::RawDecimal;

// Fifteen digits hide the tail of the binary value: 0.1 holds the digits 100000000000000006 in its
// 18-digit form and prints as 0.1.
AnsiString FloatToStr(double value, const TFormatSettings& fs) {
  return rtl::detail::FloatToText(rtl::detail::RawFromDouble(value), ffGeneral, 15, 0, fs);
}

AnsiString FloatToStrF(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& fs) {
  return rtl::detail::FloatToText(rtl::detail::RawFromDouble(value), format, precision, digits, fs);
}

// Nineteen digits cover the full 64-bit range, so no currency digit is rounded away.
AnsiString CurrToStr(Currency value, const TFormatSettings& fs) {
  return rtl::detail::FloatToText(rtl::detail::RawFromCurrency(value), ffGeneral, 19, 0, fs);
}

AnsiString CurrToStrF(Currency value, TFloatFormat format, int digits, const TFormatSettings& fs) {
  return rtl::detail::FloatToText(rtl::detail::RawFromCurrency(value), format, 19, digits, fs);
}

// ---------------------------------------------------------------------------
// FormatFloat: picture formats.

namespace {

// One section of a picture format, scanned once.
struct Section {
  // A view into the caller's format string, so a Section must not outlive it.
  std::string_view text;
  int intPlaces = 0;      // '0'/'#' before the decimal point
  int intMin = 0;         // places from the first '0' to the decimal point
  int fracPlaces = 0;     // '0'/'#' after the decimal point
  int fracMin = 0;        // up to the last '0' after the decimal point
  bool thousands = false;
  bool scientific = false;
};

// Splits at ';' outside quotes; up to three sections.
int SplitSections(std::string_view f, std::string_view out[3]) {
  int n = 0;
  std::size_t start = 0;
  char quote = 0;
  for (std::size_t i = 0; i < f.size(); ++i) {
    char c = f[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      out[n++] = f.substr(start, i - start);
      start = i + 1;
      // The third section takes the rest of the string, including further ';' characters, and
      // `out` is never written past its three entries. The count returned is at least 1, even for
      // an empty format.
      if (n == 2) break;
    }
  }
  out[n++] = f.substr(start);
  return n;
}

// Counts the places before any output, because ApplySection must know how many integer places
// there are when it meets the first one. "#,##0.0#" gives four integer places with a minimum of
// one, two fraction places with a minimum of one, and thousands on.
Section ScanSection(std::string_view text) {
  Section s;
  s.text = text;
  bool afterPoint = false;
  bool firstZeroSeen = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"' || c == '\'') {
      // Quoted text is skipped so that a '0' or '#' inside it is not counted. A missing closing
      // quote makes the rest of the section literal.
      std::size_t j = text.find(c, i + 1);
      i = j == std::string_view::npos ? text.size() : j;
      continue;
    }
    // An 'E' not followed by a sign is ordinary text. Scanning stops here so the zeros of the
    // exponent do not count as fraction places.
    if ((c == 'E' || c == 'e') && i + 1 < text.size() && (text[i + 1] == '+' || text[i + 1] == '-')) {
      s.scientific = true;
      break;  // what follows is the exponent and text
    }
    if (c == '0' || c == '#') {
      if (afterPoint) {
        ++s.fracPlaces;
        if (c == '0') s.fracMin = s.fracPlaces;
      } else {
        ++s.intPlaces;
        if (c == '0') firstZeroSeen = true;
        // From the first '0' on, '#' counts as well, so "0##" always shows three integer digits.
        if (firstZeroSeen) ++s.intMin;
      }
    } else if (c == '.') {
      afterPoint = true;
    } else if (c == ',') {
      if (!afterPoint) s.thousands = true;
    }
  }
  return s;
}

// Writes `rec` into section `s`: literal text as written, digits into the
// places, extra integer digits at the first place.
AnsiString ApplySection(const Section& s, const FloatRec& rec, bool minus, const TFormatSettings& fs) {
  AnsiString out;
  if (minus) out += '-';
  const char sep = s.thousands ? fs.ThousandSeparator : '\0';

  int mantExp = rec.exponent;  // decimal point position of the mantissa
  int expValue = 0;
  if (s.scientific) {
    if (rec.count > 0) {
      // The mantissa fills all integer places and the exponent makes up the difference. 12345 in
      // "0.00E+00" is rounded to 123 with exponent 5; one integer place leaves 4, giving 1.23E+04.
      expValue = rec.exponent - s.intPlaces;
      mantExp = s.intPlaces;
    } else {
      mantExp = 0;
    }
  }
  auto digitAt = [&](int idx) -> char { return (idx >= 0 && idx < rec.count) ? rec.digits[idx] : '0'; };

  // Integer digits: positions counted from the decimal point leftwards.
  int intLen = mantExp > 0 ? mantExp : 0;
  // Pads with leading zeros: 5 in "000" has one integer digit, but three are written. In "#.##"
  // the minimum is 0, so 0.5 shows nothing before the point.
  if (intLen < s.intMin) intLen = s.intMin;
  // Fraction digits shown.
  int fracAvail = rec.count - mantExp;
  if (fracAvail < 0) fracAvail = 0;
  if (fracAvail > s.fracPlaces) fracAvail = s.fracPlaces;
  // '#' places show only digits that exist and '0' places are filled: 1.5 in "0.00#" has one
  // fraction digit, the minimum is two, and "1.50" comes out.
  int fracShown = fracAvail > s.fracMin ? fracAvail : s.fracMin;

  auto emitInt = [&](int pos) {  // pos: 0 = units
    out += digitAt(mantExp - 1 - pos);
    if (sep != '\0' && pos > 0 && pos % 3 == 0) out += sep;
  };

  int intPlaceSeen = 0;
  int fracPlaceSeen = 0;
  bool afterPoint = false;
  const std::string_view t = s.text;
  for (std::size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (c == '"' || c == '\'') {
      std::size_t j = t.find(c, i + 1);
      std::size_t end = j == std::string_view::npos ? t.size() : j;
      out.append(t.substr(i + 1, end - i - 1));
      i = end;
      continue;
    }
    if (s.scientific && (c == 'E' || c == 'e') && i + 1 < t.size() && (t[i + 1] == '+' || t[i + 1] == '-')) {
      bool alwaysSign = t[i + 1] == '+';
      std::size_t j = i + 2;
      int expDigits = 0;
      while (j < t.size() && t[j] == '0') {
        ++expDigits;
        ++j;
      }
      out += c;
      // The exponent width is the run of zeros after the sign, capped at 4. "E+" shows the sign
      // for positive exponents too, "E-" only for negative ones.
      rtl::detail::AppendExponent(out, expValue, alwaysSign, expDigits > 4 ? 4 : expDigits);
      // The rest of the section after the exponent is copied as text.
      for (std::size_t k = j; k < t.size(); ++k) {
        char d = t[k];
        if (d == '"' || d == '\'') {
          std::size_t q = t.find(d, k + 1);
          std::size_t end = q == std::string_view::npos ? t.size() : q;
          out.append(t.substr(k + 1, end - k - 1));
          k = end;
        } else if (d != '0' && d != '#' && d != ',') {
          out += d;
        }
      }
      return out;
    }
    if (c == '0' || c == '#') {
      if (!afterPoint) {
        // Digits that have no place of their own come out before the first one, so 12345 in "0"
        // writes 1234 here and 5 in the place itself.
        if (intPlaceSeen == 0) {
          for (int pos = intLen - 1; pos >= s.intPlaces; --pos) emitInt(pos);
        }
        int pos = s.intPlaces - 1 - intPlaceSeen;
        // A place left of the last needed digit writes nothing, which is how '#' suppresses
        // leading zeros.
        if (pos < intLen) emitInt(pos);
        ++intPlaceSeen;
      } else {
        ++fracPlaceSeen;
        if (fracPlaceSeen <= fracShown) out += digitAt(mantExp + fracPlaceSeen - 1);
      }
      continue;
    }
    if (c == '.') {
      if (!afterPoint) {
        afterPoint = true;
        if (intPlaceSeen == 0)  // no integer places: the integer digits go before the point
          for (int pos = intLen - 1; pos >= 0; --pos) emitInt(pos);
        // No fraction digits means no separator, so 5 in "0.##" is "5" and not "5.".
        if (fracShown > 0) out += fs.DecimalSeparator;
      }
      continue;
    }
    if (c == ',') continue;
    out += c;
  }
  return out;
}

// Chooses the section by the sign: first for positive, second for negative, third for zero. A
// missing or empty section falls back to the first. NaN and infinity ignore the picture
// altogether.
AnsiString FormatWithPicture(std::string_view format, const RawDecimal& raw, int precision,
                             const TFormatSettings& fs) {
  if (raw.kind != RawDecimal::Finite) {
    if (raw.kind == RawDecimal::NaN) return "NAN";
    return raw.negative ? "-INF" : "INF";
  }
  std::string_view sections[3];
  int count = SplitSections(format, sections);
  const bool isZero = raw.count == 0;
  int pick = 0;
  bool minus = false;
  if (isZero) {
    if (count >= 3 && !sections[2].empty()) pick = 2;
  } else if (raw.negative) {
    // A negative section is expected to mark the sign itself, as in "0.00;(0.00)", so the minus is
    // added only when the first section stands in for it.
    if (count >= 2 && !sections[1].empty())
      pick = 1;
    else
      minus = true;
  }
  Section s = ScanSection(sections[pick]);
  FloatRec rec;
  if (s.scientific) {
    // The mantissa places alone set the precision here, and at least one digit is kept even if the
    // picture has none.
    int places = s.intPlaces + s.fracPlaces;
    rec = rtl::detail::RoundDecimal(raw, places > 0 ? places : 1, 9999);
  } else {
    rec = rtl::detail::RoundDecimal(raw, precision, s.fracPlaces);
  }
  if (!isZero && rec.count == 0) {
    // Rounded away: shown as zero, with the zero section when there is one.
    minus = false;
    // The section was picked before rounding, so it is chosen again: -0.001 in "0.00;(0.00)" moves
    // back to the first section and shows "0.00". `rec` is already zero and needs no second
    // rounding.
    if (count >= 3 && !sections[2].empty()) s = ScanSection(sections[2]);
    else if (pick == 1) s = ScanSection(sections[0]);
  }
  return ApplySection(s, rec, minus, fs);
}

}  // namespace

// An empty picture gives the same text as FloatToStr. Otherwise at most 15 significant digits
// reach the picture, and further places show zeros.
AnsiString FormatFloat(std::string_view format, double value, const TFormatSettings& fs) {
  RawDecimal raw = rtl::detail::RawFromDouble(value);
  if (format.empty()) return rtl::detail::FloatToText(raw, ffGeneral, 15, 0, fs);
  return FormatWithPicture(format, raw, 15, fs);
}

// Same path as FormatFloat, but with 19 digits so that large amounts keep their last decimals.
AnsiString FormatCurr(std::string_view format, Currency value, const TFormatSettings& fs) {
  RawDecimal raw = rtl::detail::RawFromCurrency(value);
  if (format.empty()) return rtl::detail::FloatToText(raw, ffGeneral, 19, 0, fs);
  return FormatWithPicture(format, raw, 19, fs);
}
