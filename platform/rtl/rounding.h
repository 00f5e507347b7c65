// The macro library's rounding of floats to a number of decimals, and its
// truncation of a float to a 32-bit integer.
#pragma once

#include <cstdint>

// Rounding to `decimals` (clamped to -6..6): half away from zero, down
// (toward minus infinity) and up.
double RoundTo(double value, int decimals);
double RoundDownTo(double value, int decimals);
double RoundUpTo(double value, int decimals);
// Truncation toward zero through 64 bits, low 32 bits kept.
std::int32_t FloatToInt(double value);
