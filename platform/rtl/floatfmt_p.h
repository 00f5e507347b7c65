// Private to the rtl library: the decimal form of a float or currency value
// (the class library's TFloatRec) and the formatter every float conversion
// (FloatToStrF, Format's %e %f %g %n %m, CurrToStrF) goes through.
#pragma once

#include <string_view>

#include "platform/rtl/sysutils.h"

namespace rtl::detail {

// A value's decimal digits before rounding: for a double its 18 significant
// digits (as the class library's extended-precision conversion sees it), for
// a currency all its digits, exactly.
struct RawDecimal {
  enum Kind : unsigned char { Finite, Inf, NaN };
  Kind kind = Finite;
  bool negative = false;
  int maxPrecision = 18;  // significant digits the source can have
  int count = 0;      // digits used; 0 for zero
  int exponent = 0;   // value = 0.d1d2d3... x 10^exponent
  char digits[24]{};  // ASCII
};

RawDecimal RawFromDouble(double value);
RawDecimal RawFromCurrency(Currency value);

// The class library's TFloatRec after rounding half away from zero to
// `precision` significant digits and at most `decimals` decimals (9999 for
// none): digits without trailing zeros, empty for zero (then neither
// negative nor with an exponent).
struct FloatRec {
  RawDecimal::Kind kind = RawDecimal::Finite;
  bool negative = false;
  int exponent = 0;
  int count = 0;
  char digits[24]{};
};

FloatRec RoundDecimal(const RawDecimal& raw, int precision, int decimals);

// FloatToText: the text of `raw` in `format`; `precision` and `digits` as in
// FloatToStrF (callers pass 19 as the currency precision).
AnsiString FloatToText(const RawDecimal& raw, TFloatFormat format, int precision, int digits,
                       const TFormatSettings& fs);

}  // namespace rtl::detail
