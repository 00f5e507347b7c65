#include "platform/rtl/rounding.h"

#include <cmath>

// Rounding. Every intermediate value is a stored double (volatile keeps the
// compiler from folding the steps into wider arithmetic), so the results are
// those of the plain double steps: Round(1.005, 2) is 1.0 because 1.005 is
// stored below itself.

namespace {

constexpr double kPowers[] = {1.0, 10.0, 100.0, 1000.0, 10000.0, 100000.0, 1000000.0};

template <class Op>
double RoundWith(double value, int decimals, Op op) {
  if (decimals > 6) decimals = 6;
  if (decimals < -6) decimals = -6;
  volatile double scaled = value;
  if (decimals > 0) scaled = value * kPowers[decimals];
  else if (decimals < 0) scaled = value / kPowers[-decimals];
  volatile double whole = op(static_cast<double>(scaled));
  volatile double back = whole;
  if (decimals > 0) back = whole / kPowers[decimals];
  else if (decimals < 0) back = whole * kPowers[-decimals];
  return back;
}

}  // namespace

double RoundTo(double value, int decimals) {
  return RoundWith(value, decimals, [](double x) {
    volatile double shifted = x > 0 ? x + 0.5 : x < 0 ? x - 0.5 : x;
    return std::trunc(static_cast<double>(shifted));
  });
}

double RoundDownTo(double value, int decimals) {
  return RoundWith(value, decimals, [](double x) { return std::floor(x); });
}

double RoundUpTo(double value, int decimals) {
  return RoundWith(value, decimals, [](double x) { return std::ceil(x); });
}

std::int32_t FloatToInt(double value) {
  // Out of the 64-bit range the conversion yields the "integer indefinite"
  // value, whose low 32 bits are 0.
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (!(value > -kLimit && value < kLimit)) return 0;
  const auto wide = static_cast<std::int64_t>(value);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(wide)));
}

