// The virtual machine's Variant arithmetic and comparison by operand class.
#include "macro/runtime/vmops.h"

#include <cmath>
#include <limits>

#include "platform/rtl/sysconst.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/variant_fast.h"

namespace vm {

namespace {

constexpr VClass I = VClass::Integer, R = VClass::Real, C = VClass::Currency, S = VClass::String,
                 B = VClass::Boolean, D = VClass::Date, N = VClass::Null;

// Left class by row, right class by column, in the order of VClass.
constexpr VClass kPairTable[7][7] = {
    /* integer  */ {I, R, C, R, I, D, N},
    /* real     */ {R, R, C, R, R, D, N},
    /* currency */ {C, C, C, C, C, D, N},
    /* string   */ {R, R, C, S, B, D, N},
    /* boolean  */ {I, R, C, B, B, D, N},
    /* date     */ {D, D, D, D, D, D, N},
    /* null     */ {N, N, N, N, N, N, N},
};

enum class Op { Add, Sub, Mul };

[[noreturn]] void InvalidOp() { throw EVariantInvalidOpError("Invalid variant operation"); }

double Real(Op op, double a, double b) {
  switch (op) {
    case Op::Add: return a + b;
    case Op::Sub: return a - b;
    case Op::Mul: return a * b;
  }
  return 0;
}

void Integer(Op op, Variant& left, const Variant& right) {
  const std::int64_t a = left.AsInt64(), b = right.AsInt64();
  std::int64_t r = 0;
  bool overflow = false;
  switch (op) {
    case Op::Add: overflow = __builtin_add_overflow(a, b, &r); break;
    case Op::Sub: overflow = __builtin_sub_overflow(a, b, &r); break;
    case Op::Mul: overflow = __builtin_mul_overflow(a, b, &r); break;
  }
  if (!overflow && r >= std::numeric_limits<std::int32_t>::min() && r <= std::numeric_limits<std::int32_t>::max()) {
    left = Variant::FromInteger(static_cast<std::int32_t>(r));
    return;
  }
  // A result outside 32 bits is computed again as real.
  left = Variant::FromDouble(Real(op, static_cast<double>(a), static_cast<double>(b)));
}

void CurrencyOp(Op op, Variant& left, const Variant& right) {
  const ::Currency a = left.AsCurrency(), b = right.AsCurrency();
  std::int64_t r = 0;
  switch (op) {
    case Op::Add:
      if (__builtin_add_overflow(a.Raw(), b.Raw(), &r)) throw EIntOverflow(SIntOverflow);
      break;
    case Op::Sub:
      if (__builtin_sub_overflow(a.Raw(), b.Raw(), &r)) throw EIntOverflow(SIntOverflow);
      break;
    case Op::Mul: r = (a * b).Raw(); break;  // rounds half to even
  }
  left = Variant::FromCurrency(::Currency::FromRaw(r));
}

// Two texts (varString or varOleStr) joined: a text held by this value
// alone (the result of an earlier step of the same expression) grows in
// place; any other is joined into a new text made at its full length.
[[gnu::noinline]] void JoinTexts(Variant& left, const Variant& right) {
  if (VarStringAppendAlone(left, right.VString())) return;
  left = VarJoinTexts(left.VString(), right.VString());
}

// One copy for each operation, which the quick paths below hand over to.
template <Op op>
[[gnu::noinline]] void Arith(Variant& left, const Variant& right) {
  const VClass lc = ClassOf(left.Type()), rc = ClassOf(right.Type());
  if (lc == VClass::Invalid || rc == VClass::Invalid) InvalidOp();
  switch (PairClass(lc, rc)) {
    case VClass::Integer: Integer(op, left, right); return;
    case VClass::Real:
    case VClass::Boolean:  // booleans (and strings against booleans) count as numbers
      left = Variant::FromDouble(Real(op, left.AsDouble(), right.AsDouble()));
      return;
    case VClass::Currency: CurrencyOp(op, left, right); return;
    case VClass::String:
      if (op == Op::Add) {
        JoinTexts(left, right);
      } else {
        left = Variant::FromDouble(Real(op, left.AsDouble(), right.AsDouble()));
      }
      return;
    case VClass::Date: {
      const bool bothDates = left.Type() == varDate && right.Type() == varDate;
      const double v = Real(op, left.AsDate(), right.AsDate());
      if (op == Op::Mul || (op == Op::Sub && bothDates)) left = Variant::FromDouble(v);
      else left = Variant::FromDate(v);
      return;
    }
    case VClass::Null: left = Variant::Null(); return;
    case VClass::Invalid: InvalidOp();
  }
}

template <class T>
int Sign(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

VClass ClassOf(TVarType type) noexcept {
  switch (type) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64: return VClass::Integer;
    case varSingle:
    case varDouble: return VClass::Real;
    case varCurrency: return VClass::Currency;
    case varOleStr:
    case varString: return VClass::String;
    case varBoolean: return VClass::Boolean;
    case varDate: return VClass::Date;
    case varNull: return VClass::Null;
    default: return VClass::Invalid;
  }
}

VClass PairClass(VClass left, VClass right) noexcept {
  if (left == VClass::Invalid || right == VClass::Invalid) return VClass::Invalid;
  return kPairTable[static_cast<int>(left)][static_cast<int>(right)];
}

// The pairs of numbers that meet most often outside the loop's own integer
// and float paths, a 32-bit integer and a double either way round (and two
// doubles), done in double as the class table does them: read straight from
// the payloads, no class looked up, no conversion called. False for every
// other pair, two integers among them (their result may leave 32 bits).
template <Op op>
inline bool QuickReal(Variant& left, const Variant& right) noexcept {
  const TVarType lt = left.Type(), rt = right.Type();
  double a, b;
  if (lt == varDouble) {
    a = left.VDouble();
    if (rt == varDouble) b = right.VDouble();
    else if (rt == varInteger) b = right.VInteger();
    else return false;
  } else if (lt == varInteger && rt == varDouble) {
    a = left.VInteger();
    b = right.VDouble();
  } else {
    // A date with a date, an integer or a float (date++, "due + 30", "a - b").
    if constexpr (op == Op::Mul) {
      return false;
    } else {
      double v;
      bool date;
      if (!DateArith<op == Op::Sub>(left, right, v, date)) return false;
      // The left side, a date, a float or an integer, owns nothing.
      rtl::VariantAccess::CopyPlain(left, date ? Variant::FromDate(v) : Variant::FromDouble(v));
      return true;
    }
  }
  // Neither kind owns anything: the result is written over the payload.
  rtl::VariantAccess::CopyPlain(left, Variant::FromDouble(Real(op, a, b)));
  return true;
}

void Add(Variant& left, const Variant& right) {
  if (QuickReal<Op::Add>(left, right)) return;
  if (left.Type() == varString && right.Type() == varString)
    JoinTexts(left, right);
  else
    Arith<Op::Add>(left, right);
}
void Sub(Variant& left, const Variant& right) {
  if (!QuickReal<Op::Sub>(left, right)) Arith<Op::Sub>(left, right);
}
void Mul(Variant& left, const Variant& right) {
  if (!QuickReal<Op::Mul>(left, right)) Arith<Op::Mul>(left, right);
}

int Compare(const Variant& left, const Variant& right) {
  const VClass lc = ClassOf(left.Type()), rc = ClassOf(right.Type());
  switch (PairClass(lc, rc)) {
    case VClass::Integer: return Sign(left.AsInt64(), right.AsInt64());
    case VClass::Real: return Sign(left.AsDouble(), right.AsDouble());
    case VClass::Currency: return Sign(left.AsCurrency(), right.AsCurrency());
    case VClass::Date: return Sign(left.AsDate(), right.AsDate());
    case VClass::String: {
      const int c = left.VString().compare(right.VString());
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case VClass::Boolean: return Sign(left.AsBoolean() ? 1 : 0, right.AsBoolean() ? 1 : 0);
    case VClass::Null:
      if (lc == VClass::Null && rc == VClass::Null) return 0;
      return lc == VClass::Null ? -1 : 1;
    case VClass::Invalid: break;
  }
  InvalidOp();
}

}  // namespace vm
