// The class library's Variant operators. Each operand falls into a base class
// by its type; the pair of classes (kOpTypeMap) decides how the operation is
// carried out. The macro run time keeps its own arithmetic apart from these.
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/rtl/sysconst.h"
#include "platform/rtl/variant.h"
#include "platform/rtl/variant_p.h"

using namespace rtl;

namespace {

// Sorts every operand into a class and lets the pair of classes pick the routine that computes the
// result. The VarAdd to VarShr functions pass through BinaryOp, which looks the pair up in
// kOpTypeMap and hands the untouched operands to the real, integer, currency, date or text
// routine; that routine does the converting. VarCompare uses the same table but compares in the
// class found, while VarNeg and VarNot switch on the single operand's class. The enumerators index
// the table's rows and columns, so their order and the table's must change together.
enum Base : int { btErr, btNul, btInt, btFlt, btCur, btStr, btBol, btDat };

// The whole code is matched, flags included, so an array of integers (varArray | varInteger)
// matches no case and ends as btErr.
Base BaseOf(TVarType t) {
  switch (t) {
    case varNull: return btNul;
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64:
      return btInt;
    case varSingle: case varDouble: return btFlt;
    case varCurrency: return btCur;
    case varDate: return btDat;
    case varOleStr: case varString: return btStr;
    case varBoolean: return btBol;
    default: return btErr;  // empty, error, arrays, interfaces
  }
}

// Left class down, right class across.
constexpr Base kOpTypeMap[8][8] = {
    /* err */ {btErr, btErr, btErr, btErr, btErr, btErr, btErr, btErr},
    /* nul */ {btErr, btNul, btNul, btNul, btNul, btNul, btNul, btNul},
    /* int */ {btErr, btNul, btInt, btFlt, btCur, btFlt, btInt, btDat},
    /* flt */ {btErr, btNul, btFlt, btFlt, btCur, btFlt, btFlt, btDat},
    /* cur */ {btErr, btNul, btCur, btCur, btCur, btCur, btCur, btDat},
    /* str */ {btErr, btNul, btFlt, btFlt, btCur, btStr, btBol, btDat},
    /* bol */ {btErr, btNul, btInt, btFlt, btCur, btBol, btBol, btDat},
    /* dat */ {btErr, btNul, btDat, btDat, btDat, btDat, btDat, btDat},
};

enum class Op { Add, Sub, Mul, Div, IntDiv, Mod, And, Or, Xor, Shl, Shr };

// The four operations that may work on reals or currency; the others go to IntegerOp, or for a
// boolean pair may be answered as booleans.
bool IsArith(Op op) { return op == Op::Add || op == Op::Sub || op == Op::Mul || op == Op::Div; }

// varLongWord counts as wide because its upper half, such as 4294967295, does not fit an int32.
// Only the type is looked at, so a string or a double is not wide, however large its number.
bool Wide(const Variant& v) { return v.Type() == varInt64 || v.Type() == varLongWord; }

// Takes Add, Sub, Mul and Div only: callers test IsArith first or come from IntegerArith, so the
// default branch is division.
Variant RealOp(const Variant& a, const Variant& b, Op op) {
  double x = a.AsDouble(), y = b.AsDouble(), r = 0;
  switch (op) {
    case Op::Add: r = x + y; break;
    case Op::Sub: r = x - y; break;
    case Op::Mul: r = x * y; break;
    default:
      // 0/0 and NaN/0 raise EInvalidOp, while 5/0 raises EZeroDivide.
      if (y == 0.0) {
        if (x == 0.0 || std::isnan(x)) throw EInvalidOp(SInvalidOp);
        throw EZeroDivide(SZeroDivide);
      }
      r = x / y;
      break;
  }
  // Only an infinity made here from finite operands is an overflow, as 1e308 * 10 is; an operand
  // that is already infinite carries through.
  if (std::isinf(r) && std::isfinite(x) && std::isfinite(y)) throw EOverflow(SOverflow);
  return Variant(r);
}

// div, mod, and, or, xor, shl, shr on integers (64-bit when an operand is).
Variant IntegerOp(const Variant& a, const Variant& b, Op op) {
  // One wide operand takes both to 64 bits, and the result stays varInt64 even when it is small.
  if (Wide(a) || Wide(b)) {
    std::int64_t x = a.AsInt64(), y = b.AsInt64(), r = 0;
    switch (op) {
      case Op::IntDiv: case Op::Mod:
        if (y == 0) throw EDivByZero(SDivByZero);
        // The quotient would be 2^63, one above the largest int64. Mod is barred too, since C++
        // leaves x % y undefined when x / y does not fit.
        if (x == INT64_MIN && y == -1) throw EIntOverflow(SIntOverflow);
        r = op == Op::IntDiv ? x / y : x % y;
        break;
      case Op::And: r = x & y; break;
      case Op::Or: r = x | y; break;
      case Op::Xor: r = x ^ y; break;
      // The mask keeps the count within 0..63, as C++ requires, so a count of 65 shifts by 1. The
      // shift is done unsigned so that no sign bit is involved.
      case Op::Shl: r = static_cast<std::int64_t>(static_cast<std::uint64_t>(x) << (y & 63)); break;
      // Zeros come in from the left, so the sign is not kept: -1 shr 60 is 15.
      case Op::Shr: r = static_cast<std::int64_t>(static_cast<std::uint64_t>(x) >> (y & 63)); break;
      default: VarInvalidOp();
    }
    return Variant(static_cast<long long>(r));
  }
  std::int32_t x = a.AsInteger(), y = b.AsInteger(), r = 0;
  switch (op) {
    case Op::IntDiv: case Op::Mod:
      if (y == 0) throw EDivByZero(SDivByZero);
      if (x == INT32_MIN && y == -1) throw EIntOverflow(SIntOverflow);
      r = op == Op::IntDiv ? x / y : x % y;
      break;
    case Op::And: r = x & y; break;
    case Op::Or: r = x | y; break;
    case Op::Xor: r = x ^ y; break;
    // Counts are taken modulo 32, as the processor's shift does.
    case Op::Shl: r = static_cast<std::int32_t>(static_cast<std::uint32_t>(x) << (y & 31)); break;
    // A logical shift within 32 bits: -8 shr 1 is 2147483644.
    case Op::Shr: r = static_cast<std::int32_t>(static_cast<std::uint32_t>(x) >> (y & 31)); break;
    default: VarInvalidOp();
  }
  // Narrower operands widen as well: two bytes give a varInteger.
  return Variant(static_cast<int>(r));
}

// + - * on integers; a result that overflows is computed again as double.
Variant IntegerArith(const Variant& a, const Variant& b, Op op) {
  if (Wide(a) || Wide(b)) {
    std::int64_t x = a.AsInt64(), y = b.AsInt64(), r;
    // The built-ins report a result that does not fit without undefined behaviour. The last branch
    // is multiplication, as BinaryOp sends Div to RealOp beforehand.
    bool overflow = op == Op::Add   ? __builtin_add_overflow(x, y, &r)
                    : op == Op::Sub ? __builtin_sub_overflow(x, y, &r)
                                    : __builtin_mul_overflow(x, y, &r);
    if (overflow) return RealOp(a, b, op);
    return Variant(static_cast<long long>(r));
  }
  std::int32_t x = a.AsInteger(), y = b.AsInteger(), r;
  bool overflow = op == Op::Add   ? __builtin_add_overflow(x, y, &r)
                  : op == Op::Sub ? __builtin_sub_overflow(x, y, &r)
                                  : __builtin_mul_overflow(x, y, &r);
  // A 32-bit overflow goes straight to double, not to int64: 2147483647 + 1 gives the varDouble
  // 2147483648.
  if (overflow) return RealOp(a, b, op);
  return Variant(static_cast<int>(r));
}

// Sums and differences are exact because they work on the scaled integers: 1.5 + 2.25 is 15000 +
// 22500 = 37500, that is 3.75. Unlike integers, an overflowing sum does not fall back to double
// but raises EOverflow.
Variant CurrencyOp(const Variant& a, const Variant& b, Op op) {
  Currency x = a.AsCurrency(), y = b.AsCurrency();
  switch (op) {
    case Op::Add: {
      std::int64_t r;
      if (__builtin_add_overflow(x.Raw(), y.Raw(), &r)) throw EOverflow(SOverflow);
      return Variant::FromCurrency(Currency::FromRaw(r));
    }
    case Op::Sub: {
      std::int64_t r;
      if (__builtin_sub_overflow(x.Raw(), y.Raw(), &r)) throw EOverflow(SOverflow);
      return Variant::FromCurrency(Currency::FromRaw(r));
    }
    case Op::Mul: return Variant::FromCurrency(x * y);
    default: return Variant::FromCurrency(x / y);
  }
}

// Reached for Add and Sub only. 45000.5 minus 1 is the date 44999.5, but the date 45000.5 minus
// the date 45000.25 is the plain double 0.25.
Variant DateOp(const Variant& a, const Variant& b, Op op) {
  double x = a.AsDate(), y = b.AsDate();
  if (op == Op::Add) return Variant::FromDate(x + y);
  // Sub: date minus date is a number of days.
  if (a.Type() == varDate && b.Type() == varDate) return Variant(x - y);
  return Variant::FromDate(x - y);
}

// The result is an OLE string only when both operands are; a mixed pair gives varString.
Variant Concat(const Variant& a, const Variant& b) {
  AnsiString s = a.AsString();
  s += b.AsString();
  if (a.Type() == varOleStr && b.Type() == varOleStr) return Variant::FromOleStr(s);
  return Variant(std::move(s));
}

Variant BinaryOp(const Variant& a, const Variant& b, Op op) {
  // A string beside an integer maps to btFlt, so "2" + 3 is the double 5, not "23". Only two
  // strings reach btStr.
  switch (kOpTypeMap[BaseOf(a.Type())][BaseOf(b.Type())]) {
    case btErr: VarInvalidOp();
    // Neither operand is converted or checked, so null div 0 is null. An operand of class btErr
    // still wins over null, as its row and column hold btErr throughout.
    case btNul: return Variant::Null();
    case btInt:
      // Real division even for two integers: 7 / 2 is 3.5.
      if (op == Op::Div) return RealOp(a, b, op);
      if (IsArith(op)) return IntegerArith(a, b, op);
      return IntegerOp(a, b, op);
    case btFlt:
      return IsArith(op) ? RealOp(a, b, op) : IntegerOp(a, b, op);
    case btCur:
      return IsArith(op) ? CurrencyOp(a, b, op) : IntegerOp(a, b, op);
    case btStr:
      if (op == Op::Add) return Concat(a, b);
      // Apart from Add, two strings are worked on as numbers: "6" * "7" is the double 42.
      return IsArith(op) ? RealOp(a, b, op) : IntegerOp(a, b, op);
    case btBol:
      // When a is false, b is not converted, so a text in b that is no boolean raises nothing; the
      // same holds for Or when a is true.
      if (op == Op::And) return Variant(a.AsBoolean() && b.AsBoolean());
      if (op == Op::Or) return Variant(a.AsBoolean() || b.AsBoolean());
      if (op == Op::Xor) return Variant(a.AsBoolean() != b.AsBoolean());
      return IsArith(op) ? RealOp(a, b, op) : IntegerOp(a, b, op);
    case btDat:
      if (op == Op::Add || op == Op::Sub) return DateOp(a, b, op);
      // Multiplying or dividing a date gives a plain double, not a date.
      return IsArith(op) ? RealOp(a, b, op) : IntegerOp(a, b, op);
  }
  VarInvalidOp();
}

int Sign(double x, double y) { return x < y ? -1 : (x > y ? 1 : 0); }

// Compares the common length first, then lets the shorter text come first: "ab" is below "abc".
// memcmp takes bytes as unsigned, so characters from 0x80 up sort after ASCII.
int CompareBytes(const AnsiString& x, const AnsiString& y) {
  std::size_t n = std::min(x.size(), y.size());
  int c = n ? std::memcmp(x.data(), y.data(), n) : 0;
  if (c != 0) return c < 0 ? -1 : 1;
  return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
}

}  // namespace

Variant VarAdd(const Variant& a, const Variant& b) { return BinaryOp(a, b, Op::Add); }
Variant VarSub(const Variant& a, const Variant& b) { return BinaryOp(a, b, Op::Sub); }
Variant VarMul(const Variant& a, const Variant& b) { return BinaryOp(a, b, Op::Mul); }
Variant VarDiv(const Variant& a, const Variant& b) { return BinaryOp(a, b, Op::Div); }
Variant VarIntDiv(const Variant& a, const Variant& b) { return BinaryOp(a, b, Op::IntDiv); }
Variant VarMod(const Variant& a, const Variant& b) { return BinaryOp(a, b, Op::Mod); }
Variant VarAnd(const Variant& a, const Variant& b) { return BinaryOp(a, b, Op::And); }
Variant VarOr(const Variant& a, const Variant& b) { return BinaryOp(a, b, Op::Or); }
Variant VarXor(const Variant& a, const Variant& b) { return BinaryOp(a, b, Op::Xor); }
Variant VarShl(const Variant& a, const Variant& b) { return BinaryOp(a, b, Op::Shl); }
Variant VarShr(const Variant& a, const Variant& b) { return BinaryOp(a, b, Op::Shr); }

Variant VarNeg(const Variant& a) {
  switch (BaseOf(a.Type())) {
    case btErr: VarInvalidOp();
    case btNul: return a;
    case btInt:
      // A varLongWord is negated in 64 bits, so 4294967295 becomes the varInt64 -4294967295.
      if (Wide(a)) {
        std::int64_t x = a.AsInt64();
        if (x == INT64_MIN) return Variant(-static_cast<double>(x));
        return Variant(static_cast<long long>(-x));
      } else {
        std::int32_t x = a.AsInteger();
        // 2147483648 does not fit an int32, so the value is made a double before the minus is
        // applied.
        if (x == INT32_MIN) return Variant(-static_cast<double>(x));
        return Variant(static_cast<int>(-x));
      }
    case btFlt: case btStr: return Variant(-a.AsDouble());
    case btCur: return Variant::FromCurrency(-a.AsCurrency());
    case btBol: return Variant(static_cast<int>(-a.AsInteger()));
    case btDat: return Variant::FromDate(-a.AsDate());
  }
  VarInvalidOp();
}

// Only a boolean is negated logically; reals, strings and dates are converted to an integer and
// have their bits inverted, so not 2.0 is -3.
Variant VarNot(const Variant& a) {
  switch (BaseOf(a.Type())) {
    case btErr: VarInvalidOp();
    case btNul: return a;
    case btBol: return Variant(!a.VBoolean());
    default:
      if (Wide(a)) return Variant(static_cast<long long>(~a.AsInt64()));
      return Variant(static_cast<int>(~a.AsInteger()));
  }
}

int VarCompare(const Variant& a, const Variant& b) {
  Base la = BaseOf(a.Type()), lb = BaseOf(b.Type());
  switch (kOpTypeMap[la][lb]) {
    case btErr: VarInvalidOp();
    case btNul: return la == btNul ? (lb == btNul ? 0 : -1) : 1;
    case btInt: {
      // int64 holds the values of all the integer kinds, so a varLongWord of 4294967295 compares
      // above -1.
      std::int64_t x = a.AsInt64(), y = b.AsInt64();
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    // A string beside a number is compared by value, so "10" is above 9, though "10" is below "9"
    // as two strings.
    case btFlt: return Sign(a.AsDouble(), b.AsDouble());
    case btCur: {
      // The other operand is brought to four decimals first, so the double 1.00001 equals the
      // currency 1: both are 10000 in raw form.
      std::int64_t x = a.AsCurrency().Raw(), y = b.AsCurrency().Raw();
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Both operands are strings in this case, which VString's unchecked access needs; the texts
    // are read without a copy.
    case btStr: return CompareBytes(a.VString(), b.VString());
    case btBol: {
      int x = a.AsBoolean() ? 1 : 0, y = b.AsBoolean() ? 1 : 0;
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    case btDat: return Sign(a.AsDate(), b.AsDate());
  }
  VarInvalidOp();
}
