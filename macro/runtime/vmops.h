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

// l + r (kSub false) or l - r where a date meets a date, a 32-bit integer or
// a float, either way round, as Add and Sub make it by the date class: both
// sides as day counts, added in double (a result too large for a date is
// still that double), into `v`; the result is a date (`date`) but for a date
// less a date, which is a float. False, and nothing set, for any other pair.
template <bool kSub>
inline bool DateArith(const Variant& l, const Variant& r, double& v, bool& date) noexcept {
  const TVarType lt = l.Type(), rt = r.Type();
  if (lt != varDate && rt != varDate) return false;
  double a, b;
  if (lt == varDate || lt == varDouble) a = l.VDouble();
  else if (lt == varInteger) a = l.VInteger();
  else return false;
  if (rt == varDate || rt == varDouble) b = r.VDouble();
  else if (rt == varInteger) b = r.VInteger();
  else return false;
  v = kSub ? a - b : a + b;
  date = !(kSub && lt == varDate && rt == varDate);
  return true;
}

}  // namespace vm
