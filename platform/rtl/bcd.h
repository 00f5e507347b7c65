// Exact decimals: the class library's 34-byte BCD value (TBcd), as record
// buffers and record packets carry BCD fields, and its conversions. Values
// up to 32 significant digits with up to 32 decimals convert exactly to and
// from text and Currency; doubles convert through their 15 significant
// digits (a decimal of at most 15 digits survives the double both ways).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/ansistring.h"
#include "platform/rtl/sysutils.h"

// Byte layout (34 bytes): Precision, the number of digits (1..64; 0 only in
// an all-zero value); SignSpecialPlaces: bit 7 set for a negative value, bit
// 6 for a blank one, bits 0-5 the number of decimals; Fraction: the digits,
// two per byte, high nibble first, Precision of them (the value is those
// digits divided by 10^places).
struct TBcd {
  std::uint8_t Precision = 0;
  std::uint8_t SignSpecialPlaces = 0;
  std::uint8_t Fraction[32] = {};
};
static_assert(sizeof(TBcd) == 34);

// The exact value of a TBcd: coefficient / 10^scale. At most 38 digits in
// the coefficient (32 are kept in a TBcd).
struct BcdValue {
  __int128 Coeff = 0;
  int Scale = 0;
};

// Conversions. Text uses '.' or the given separator; exponent forms are
// accepted by StrToBCD ("1.5E3"). Raise EConvertError on bad text and
// EOverflow on a value beyond 32 significant digits (after rounding to 32
// decimals at most).
bool TryStrToBCD(std::string_view text, TBcd& out, char decimalSeparator = '.');
TBcd StrToBCD(std::string_view text, char decimalSeparator = '.');
// Plain decimal text: no exponent, no trailing zeros after the point.
AnsiString BCDToStr(const TBcd& value, char decimalSeparator = '.');
TBcd CurrToBCD(Currency value);
// Rounded half away from zero to four decimals; EOverflow when it does not fit.
Currency BCDToCurr(const TBcd& value);
TBcd DoubleToBCD(double value);
double BCDToDouble(const TBcd& value);
TBcd IntegerToBCD(std::int64_t value);
// -1, 0, 1.
int BcdCompare(const TBcd& a, const TBcd& b);
// The value rounded half away from zero to `places` decimals and laid out
// with exactly `precision` digits (precision 0: as many as needed). False
// (and `out` untouched) when the integer part needs more than precision -
// places digits.
bool NormalizeBcd(const TBcd& in, TBcd& out, int precision, int places);
bool BcdIsZero(const TBcd& value);

// The exact value and back (the layout as few digits as the value needs).
BcdValue BcdToValue(const TBcd& value);
TBcd ValueToBcd(BcdValue value);
