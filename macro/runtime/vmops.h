// The virtual machine's own arithmetic and comparison of Variants: each
// operand falls into a class by its type, and the pair of classes decides how
// the operation is done. Kept apart from the platform Variant's operators so
// that macro semantics never change with the class library's.
#pragma once

#include <cstdint>

#include "platform/rtl/variant.h"

namespace vm {

enum class VClass : std::uint8_t { Integer, Real, Currency, String, Boolean, Date, Null, Invalid };

// The class of a value by its type: integer (8/16/32/64-bit integers, bytes,
// object handles), real (single, double), currency, string, boolean, date,
// null; everything else (empty, arrays, errors) is invalid.
VClass ClassOf(TVarType type) noexcept;
// The class in which a pair of operands is combined.
VClass PairClass(VClass left, VClass right) noexcept;

// left := left + right (and -, *), in place.
void Add(Variant& left, const Variant& right);
void Sub(Variant& left, const Variant& right);
void Mul(Variant& left, const Variant& right);
// -1, 0 or 1 by the class table: numbers (and dates) numerically, strings byte
// by byte case-sensitively, false < true, null below everything else.
int Compare(const Variant& left, const Variant& right);

}  // namespace vm
