// The work of the decoded records (decoded.h) on their operands, for the
// instruction loop: each function does a record's operation where its fast
// path applies (the value kinds it knows, no overflow, an index inside the
// bounds, an array held alone for a store) and returns false, having changed
// nothing, everywhere else; the loop then runs the record's instructions one
// by one. None of them raises an error. Included by the loop alone.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "macro/common/opcodes.h"
#include "macro/runtime/decoded.h"
#include "macro/runtime/loopvalues.h"
#include "platform/rtl/rounding.h"

namespace vmloop {

// A value of type `t` that the caller knows to be a float or an integer, as
// a float: how the plain arithmetic takes an integer beside a float.
[[gnu::always_inline]] inline double RealOf(const Variant& v, TVarType t) noexcept {
  return t == varDouble ? v.VDouble() : v.VInteger();
}

// d := l OP r for two integers (no overflow, no divisor 0 or -1) or, for
// Add, Sub, Mul and Div, two floats or a float and an integer (no divisor
// 0), or, for Add and Sub, a date with a date, an integer or a float
// (DateArith), as the plain operation makes it (without `Dates`, no date).
// `d` may be either operand.
template <std::uint8_t Op, bool Dates = true>
[[gnu::always_inline]] inline bool RecordArith(const Variant& l, const Variant& r, Variant& d) noexcept {
  const TVarType lt = l.Type(), rt = r.Type();
  if (lt == varInteger && rt == varInteger) {
    const std::int32_t a = l.VInteger(), b = r.VInteger();
    std::int32_t res;
    bool ok;
    if constexpr (Op == opAdd) ok = IntAdd(a, b, res);
    else if constexpr (Op == opSub) ok = IntSub(a, b, res);
    else if constexpr (Op == opMul) ok = IntMul(a, b, res);
    else if constexpr (Op == opDiv || Op == opIntDiv) ok = IntDivOk(a, b, res);
    else if constexpr (Op == opRem) ok = IntRemOk(a, b, res);
    else if constexpr (Op == opBitAnd) ok = IntAnd(a, b, res);
    else ok = IntOr(a, b, res);
    if (!ok) return false;
    PutInt(d, res);
    return true;
  }
  if constexpr (Op == opAdd || Op == opSub || Op == opMul || Op == opDiv) {
    // Two floats, or a float and an integer (a quantity times a price), as
    // the plain operation takes them: the integer as a float.
    if ((lt == varDouble && (rt == varDouble || rt == varInteger)) || (lt == varInteger && rt == varDouble)) {
      const double a = RealOf(l, lt), b = RealOf(r, rt);
      double res;
      if constexpr (Op == opAdd) res = a + b;
      else if constexpr (Op == opSub) res = a - b;
      else if constexpr (Op == opMul) res = a * b;
      else {
        if (b == 0.0) return false;
        res = a / b;
      }
      Put(d, res);
      return true;
    }
  }
  if constexpr (Dates && (Op == opAdd || Op == opSub)) return DateArith<Op>(l, r, d);
  return false;
}

// The comparison Op of two integers, two floats or two texts, in `v`.
template <std::uint8_t Op>
[[gnu::always_inline]] inline bool RecordCompare(const Variant& l, const Variant& r, bool& v) noexcept {
  if (l.Type() == varInteger && r.Type() == varInteger) {
    const std::int32_t a = l.VInteger(), b = r.VInteger();
    if constexpr (Op == opEq) v = a == b;
    else if constexpr (Op == opNe) v = a != b;
    else if constexpr (Op == opLt) v = a < b;
    else if constexpr (Op == opGt) v = a > b;
    else if constexpr (Op == opLe) v = a <= b;
    else v = a >= b;
    return true;
  }
  if (l.Type() == r.Type() && RealOrDate(l.Type())) {
    // As SignOf orders them: a NaN on either side is equal.
    const double a = l.VDouble(), b = r.VDouble();
    if constexpr (Op == opEq) v = !(a < b) & !(b < a);
    else if constexpr (Op == opNe) v = (a < b) | (b < a);
    else if constexpr (Op == opLt) v = a < b;
    else if constexpr (Op == opGt) v = b < a;
    else if constexpr (Op == opLe) v = !(b < a);
    else v = !(a < b);
    return true;
  }
  return QuickCompare(Op, l, r, v);
}

// Two booleans joined by and (Op opAnd) or or.
template <std::uint8_t Op>
[[gnu::always_inline]] inline bool RecordLogic(const Variant& l, const Variant& r, bool& v) noexcept {
  if (l.Type() != varBoolean || r.Type() != varBoolean) return false;
  v = Op == opAnd ? (l.VBoolean() && r.VBoolean()) : (l.VBoolean() || r.VBoolean());
  return true;
}

// A boolean as a condition.
[[gnu::always_inline]] inline bool RecordTruth(const Variant& x, bool& v) noexcept {
  if (x.Type() != varBoolean) return false;
  v = x.VBoolean();
  return true;
}

// The element at an integer index inside the bounds of a one-dimensional
// array, in `e`.
[[gnu::always_inline]] inline bool RecordElement(const Variant& a, const Variant& index, const Variant*& e) noexcept {
  return index.Type() == varInteger && VarArrayReadAt(a, index.VInteger(), e);
}

// The truth of a boolean element at an integer index inside the bounds of
// a one-dimensional array, in `v`. Every item of an array of booleans is a
// boolean, so only an array of variants has its item's kind tested.
[[gnu::always_inline]] inline bool RecordElementTruthAt(const Variant& a, std::int32_t index, bool& v) noexcept {
  if (a.Type() == static_cast<TVarType>(varArray | varBoolean)) {
    const rtl::VarArrayRep& rep = rtl::VariantAccess::Array(a);
    std::size_t at;
    if (!VarArrayIndexOf(rep, index, at)) return false;
    v = rep.items[at].VBoolean();
    return true;
  }
  const Variant* e;
  return VarArrayReadAt(a, index, e) && RecordTruth(*e, v);
}
[[gnu::always_inline]] inline bool RecordElementTruth(const Variant& a, const Variant& index, bool& v) noexcept {
  return index.Type() == varInteger && RecordElementTruthAt(a, index.VInteger(), v);
}

// The operands of an element comparison (Record::elements): `x` the left,
// the element of `c` at index `a` when elements has 1, `a` itself
// otherwise; `y` the right, the element of `d` at index `b` when it has 2,
// `b` itself otherwise. False where an index is no integer inside its
// array's bounds.
[[gnu::always_inline]] inline bool ElementOperands(std::uint8_t elements, const Variant& a, const Variant& b,
                                                   const Variant& c, const Variant& d, const Variant*& x,
                                                   const Variant*& y) noexcept {
  x = &a;
  y = &b;
  if ((elements & 1) && !RecordElement(c, a, x)) return false;
  return !(elements & 2) || RecordElement(d, b, y);
}

// d := a[index]. When the element or `d` may own something, `d` must not
// be the array itself (its copy would let go of the element first); an
// array always may, so the usual copy of 16 bytes needs no such test.
[[gnu::always_inline]] inline bool RecordLoadElementAt(const Variant& a, std::int32_t index, Variant& d) noexcept {
  const Variant* e;
  if (!VarArrayReadAt(a, index, e)) return false;
  if (__builtin_expect(!MaybeShared(d.Type() | e->Type()), 1)) {
    rtl::VariantAccess::CopyPlain(d, *e);
    return true;
  }
  if (&d == &a) return false;
  CopyTo(d, *e);
  return true;
}
[[gnu::always_inline]] inline bool RecordLoadElement(const Variant& a, const Variant& index, Variant& d) noexcept {
  return index.Type() == varInteger && RecordLoadElementAt(a, index.VInteger(), d);
}

// a[index] := value for a value that owns nothing or a text, into an array
// held alone that takes it without conversion.
[[gnu::always_inline]] inline bool RecordStoreElementAt(Variant& a, std::int32_t index, const Variant& value) noexcept {
  if (VarArrayPutPlain(a, index, value)) return true;
  const TVarType vt = value.Type();
  if (!IsText(vt)) return false;
  Variant* const e = VarArrayElementToWrite(a, index, vt);
  if (e == nullptr) return false;
  CopyTo(*e, value);
  return true;
}
[[gnu::always_inline]] inline bool RecordStoreElement(Variant& a, const Variant& index, const Variant& value) noexcept {
  return index.Type() == varInteger && RecordStoreElementAt(a, index.VInteger(), value);
}

// t := t + step on an integer without overflow, or on a date (a day on,
// in double, as vm::Add makes it).
[[gnu::always_inline]] inline bool RecordIncDec(Variant& t, int step) noexcept {
  std::int32_t res;
  if (t.Type() != varInteger || __builtin_add_overflow(t.VInteger(), step, &res)) return DateStep(t, step);
  SetInt(t, res);
  return true;
}

// a[index] := a[index] + step on an integer (or date) element of a
// one-dimensional array held alone, found by the array's head.
[[gnu::always_inline]] inline bool RecordIncDecElement(Variant& a, const Variant& index, int step) noexcept {
  if (index.Type() != varInteger) return false;
  Variant* const e = VarArrayLoneAt(a, index.VInteger());
  return e != nullptr && RecordIncDec(*e, step);
}

// a[index] := a[index] + y (op opAdd) or - y (opSub), in place, on a
// one-dimensional array held alone: two integers without overflow, or a
// float element and a float or an integer; the element keeps its type, as
// the plain store of the result would leave it.
[[gnu::always_inline]] inline bool RecordUpdateElementAt(std::uint8_t op, Variant& a, std::int32_t index,
                                                         const Variant& y) noexcept {
  Variant* const e = VarArrayLoneAt(a, index);
  if (e == nullptr) return false;
  if (e->Type() == varInteger && y.Type() == varInteger) {
    std::int32_t res;
    if (!(op == opAdd ? IntAdd(e->VInteger(), y.VInteger(), res) : IntSub(e->VInteger(), y.VInteger(), res)))
      return false;
    SetInt(*e, res);
    return true;
  }
  // A float element and a float or an integer ("qty[k] = qty[k] + n;").
  if (e->Type() == varDouble && (y.Type() == varDouble || y.Type() == varInteger)) {
    const double b = RealOf(y, y.Type());
    Set(*e, op == opAdd ? e->VDouble() + b : e->VDouble() - b);
    return true;
  }
  return false;
}
[[gnu::always_inline]] inline bool RecordUpdateElement(std::uint8_t op, Variant& a, const Variant& index,
                                                       const Variant& y) noexcept {
  return index.Type() == varInteger && RecordUpdateElementAt(op, a, index.VInteger(), y);
}

// A record's operand among the places of its operands (the loop's
// OPERAND): the value at byte offset `off` of place `place`.
[[gnu::always_inline]] inline Variant& OperandAt(Variant* const* places, std::uint8_t place,
                                                 std::int32_t off) noexcept {
  return *reinterpret_cast<Variant*>(reinterpret_cast<char*>(places[place]) + off);
}

// x OP y for an element's computed index, OP one of Add, Sub, Mul, Div,
// IntDiv and Rem, as the plain instruction leaves an integer; false where it
// overflows or divides by 0 or -1. The shape counts: the same tests as a
// chain of conditions cost Life 14% and Sieve 13% more instructions, the
// loop's registers moved.
[[gnu::always_inline]] inline bool IndexOperation(std::uint8_t op, std::int32_t x, std::int32_t y,
                                                  std::int32_t& n) noexcept {
  switch (op) {
    case opAdd:
      return IntAdd(x, y, n);
    case opSub:
      return IntSub(x, y, n);
    case opMul:
      return IntMul(x, y, n);
    case opRem:
      return IntRemOk(x, y, n);
    default:
      return IntDivOk(x, y, n);
  }
}

// The element index a record computes (vmdecode::IndexExpr), in `at`: its
// operands integers joined without overflow (IndexOperation), as the plain
// instructions leave an integer. False otherwise (a float, a date, a sum
// past 32 bits, a division by 0), where the plain instructions compute it.
[[gnu::always_inline]] inline bool RecordIndex(const vmdecode::IndexExpr& e, Variant* const* places,
                                               std::int32_t& at) noexcept {
  const Variant& x = OperandAt(places, e.xPlace, e.x);
  const Variant& y = OperandAt(places, e.yPlace, e.y);
  if (x.Type() != varInteger || y.Type() != varInteger) return false;
  std::int32_t n;
  if (!IndexOperation(e.op, x.VInteger(), y.VInteger(), n)) return false;
  if (e.op2 == 0) {
    at = n;
    return true;
  }
  const Variant& z = OperandAt(places, e.zPlace, e.z);
  if (z.Type() != varInteger) return false;
  at = 0;  // where a division is refused: GCC cannot tell the caller reads none
  // The second operation as a chain of tests (as a switch, Life ran 0.8%
  // and MatMul 3.4% more instructions).
  return e.op2 == opAdd   ? IntAdd(n, z.VInteger(), at)
         : e.op2 == opSub ? IntSub(n, z.VInteger(), at)
         : e.op2 == opRem ? IntRemOk(n, z.VInteger(), at)
                          : IntDivOk(n, z.VInteger(), at);
}

// The element of the array `c` at a record's computed index, in `e`.
[[gnu::always_inline]] inline bool ElementAtIndex(const vmdecode::Record& r, Variant* const* places,
                                                  const Variant*& e) noexcept {
  std::int32_t at;
  return RecordIndex(r.ix, places, at) && VarArrayReadAt(OperandAt(places, r.cPlace, r.c), at, e);
}

// The comparison of a record with an element at a computed index
// (rElemCompareAt, rElemCmpJumpAt: the array `c`, the other side `b`, the
// element on the left where `elements` is 1), in `v`.
[[gnu::always_inline]] inline bool ElementAtCompared(const vmdecode::Record& r, Variant* const* places,
                                                     bool& v) noexcept {
  const Variant* e;
  if (!ElementAtIndex(r, places, e)) return false;
  const Variant& o = OperandAt(places, r.bPlace, r.b);
  return r.elements == 1 ? QuickCompare(r.op, *e, o, v) : QuickCompare(r.op, o, *e, v);
}

// d := x + y for two texts, as the plain Add joins them: appended to d in
// place where d is x and holds its text alone, otherwise made anew at its
// full length. False, and d untouched, where the new text cannot be made.
[[gnu::noinline]] inline bool RecordJoinTexts(const Variant& x, const Variant& y, Variant& d) noexcept {
  if (&d == &x && VarStringAppendAlone(d, y.VString())) return true;
  try {
    d = VarJoinTexts(x.VString(), y.VString());
  } catch (...) {
    return false;
  }
  return true;
}

// The element `e` and the operand `b` joined by Op (the element on the
// left where `elements` is 1) into `d`: integers and floats, and for Add
// two texts joined ("line = line + cell[k];"), which the steps would do
// at greater cost; a date takes the plain instructions.
template <std::uint8_t Op>
[[gnu::always_inline]] inline bool ElementWithOperand(const Variant& e, const vmdecode::Record& r,
                                                      Variant* const* places) noexcept {
  const Variant& o = OperandAt(places, r.bPlace, r.b);
  Variant& d = OperandAt(places, r.dPlace, r.d);
  const Variant& x = r.elements == 1 ? e : o;
  const Variant& y = r.elements == 1 ? o : e;
  if constexpr (Op == opAdd)
    return RecordArith<Op, false>(x, y, d) || (IsText(x.Type()) && IsText(y.Type()) && RecordJoinTexts(x, y, d));
  else
    return RecordArith<Op, false>(x, y, d);
}

// rAddElemAt .. rDivElemAt: ElementWithOperand with the element at a
// computed index (array `c`). Out of the loop's function: inline, every
// program of the loop ran 8-13% more instructions, those without an
// element too (Fib, Sieve).
template <std::uint8_t Op>
[[gnu::noinline]] inline bool ElementAtArith(const vmdecode::Record& r, Variant* const* places) noexcept {
  const Variant* e;
  return ElementAtIndex(r, places, e) && ElementWithOperand<Op>(*e, r, places);
}

// rArithElem: the same with the element at the plain index `a`, the
// operation the record's `op`.
[[gnu::noinline]] inline bool ElementArith(const vmdecode::Record& r, Variant* const* places) noexcept {
  const Variant* e;
  if (!RecordElement(OperandAt(places, r.cPlace, r.c), OperandAt(places, r.aPlace, r.a), e)) return false;
  switch (r.op) {
    case opAdd:
      return ElementWithOperand<opAdd>(*e, r, places);
    case opSub:
      return ElementWithOperand<opSub>(*e, r, places);
    case opMul:
      return ElementWithOperand<opMul>(*e, r, places);
    case opDiv:
      return ElementWithOperand<opDiv>(*e, r, places);
  }
  return false;
}

// rArithChain: "t = (x OP y) OP2 z" or, with RightFirst, "t = x OP (y OP2
// z)" (vmdecode::ChainOf), each operation as RecordArith takes it; the
// first result is kept aside, and `d` is written only when both succeed.
// One function a chain, which the loop calls through kChainArith by the
// record's number: out of the loop's function, as ElementAtArith.
template <std::uint8_t Op, std::uint8_t Op2, bool RightFirst>
[[gnu::noinline]] bool ChainArith(const vmdecode::Record& r, Variant* const* places) noexcept {
  // A number or a date: it owns nothing.
  Variant t;
  const Variant& x = OperandAt(places, r.aPlace, r.a);
  const Variant& y = OperandAt(places, r.bPlace, r.b);
  const Variant& z = OperandAt(places, r.cPlace, r.c);
  Variant& d = OperandAt(places, r.dPlace, r.d);
  if constexpr (RightFirst) return RecordArith<Op2>(y, z, t) && RecordArith<Op>(x, t, d);
  else return RecordArith<Op>(x, y, t) && RecordArith<Op2>(t, z, d);
}
using ChainArithFn = bool (*)(const vmdecode::Record&, Variant* const*) noexcept;
// A number ChainOf never gives: no fast path.
[[gnu::noinline]] inline bool NoChain(const vmdecode::Record&, Variant* const*) noexcept { return false; }
template <int Chain>
constexpr ChainArithFn ChainArithOf() noexcept {
  constexpr int op = (Chain >> 3) & 7, op2 = Chain & 7;
  if constexpr (op >= vmdecode::kChainOperations || op2 >= vmdecode::kChainOperations) return &NoChain;
  else
    return &ChainArith<vmdecode::kChainOperationCodes[op], vmdecode::kChainOperationCodes[op2], (Chain & 64) != 0>;
}
template <int... Chains>
constexpr std::array<ChainArithFn, sizeof...(Chains)> ChainArithTable(std::integer_sequence<int, Chains...>) noexcept {
  return {ChainArithOf<Chains>()...};
}
inline constexpr std::array<ChainArithFn, vmdecode::kChains> kChainArith =
    ChainArithTable(std::make_integer_sequence<int, vmdecode::kChains>());

// rCopyElem, rCopyElemAt: "a[i] = b[j];", the element of `c` at index `a`
// (At: at the record's computed index) stored into the element of `d` at
// index `b`; false, and nothing written, where either element lies outside
// its array or the store needs a conversion or a copy of a shared array.
// Out of the loop's function, as ElementAtArith.
template <bool At>
[[gnu::noinline]] bool CopyElementRecord(const vmdecode::Record& r, Variant* const* places) noexcept {
  const Variant* e;
  if constexpr (At) {
    if (!ElementAtIndex(r, places, e)) return false;
  } else {
    if (!RecordElement(OperandAt(places, r.cPlace, r.c), OperandAt(places, r.aPlace, r.a), e)) return false;
  }
  return RecordStoreElement(OperandAt(places, r.dPlace, r.d), OperandAt(places, r.bPlace, r.b), *e);
}

// A condition's leaf operand (vmdecode::LeafOperand) among the places of
// a record's operands, in `v`; false for an element whose index is no
// integer inside the bounds.
[[gnu::always_inline]] inline bool LeafValue(const vmdecode::LeafOperand& o, Variant* const* places,
                                             const Variant*& v) noexcept {
  v = &OperandAt(places, o.place, o.at);
  return !o.element || RecordElement(*v, OperandAt(places, o.indexPlace, o.index), v);
}

// A side of a leaf: its first operand in `v`, or the two joined by `op`
// (Add, Sub, Mul, Rem on the records' fast path): two integers joined
// without overflow (for Rem, by a divisor other than 0 and -1) as the
// number `n`, with `whole` set; for Add, Sub and Mul anything else into
// `t`, which holds no value that owns anything. False where neither
// applies.
[[gnu::always_inline]] inline bool LeafSide(const vmdecode::LeafOperand& a, const vmdecode::LeafOperand& b,
                                            std::uint8_t op, Variant* const* places, Variant& t, const Variant*& v,
                                            std::int32_t& n, bool& whole) noexcept {
  whole = false;
  if (!LeafValue(a, places, v)) return false;
  if (__builtin_expect(op == 0, 1)) return true;
  const Variant* r;
  if (!LeafValue(b, places, r)) return false;
  if (v->Type() == varInteger && r->Type() == varInteger) {
    whole = true;
    return op == opAdd   ? IntAdd(v->VInteger(), r->VInteger(), n)
           : op == opSub ? IntSub(v->VInteger(), r->VInteger(), n)
           : op == opMul ? IntMul(v->VInteger(), r->VInteger(), n)
                         : IntRemOk(v->VInteger(), r->VInteger(), n);
  }
  if (op == opRem) return false;
  const Variant* const l = v;
  v = &t;
  // A date some days on or back ("due[i] + 30") inline, as the plain Add
  // and Sub take it.
  return op == opAdd   ? DateDays<opAdd>(*l, *r, t) || RecordArith<opAdd>(*l, *r, t)
         : op == opSub ? DateDays<opSub>(*l, *r, t) || RecordArith<opSub>(*l, *r, t)
                       : RecordArith<opMul>(*l, *r, t);
}

// The truth of a condition's leaf (vmdecode::Leaf) in `v`: its comparison
// of two integers, two floats, two dates or two texts, or of a float and an
// integer in order; or the boolean it tests. False where neither applies.
// `t` holds the two sides that are computed. A side's number is read only
// where its `whole` is set; giving it a first value anyway cost the
// conditions 1-2% more instructions, so the compiler's guess that it may
// be read unset is silenced here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
[[gnu::always_inline]] inline bool LeafTruth(const vmdecode::Leaf& f, Variant* const* places, Variant* t,
                                             bool& v) noexcept {
  const Variant *x, *y;
  // Two integers read in place: no side to compute, no element to find.
  if (f.accepts & vmdecode::kPlainLeaf) {
    LeafValue(f.x, places, x);
    LeafValue(f.y, places, y);
    if (__builtin_expect(x->Type() == varInteger && y->Type() == varInteger, 1)) {
      v = (f.accepts & OrderBit(x->VInteger(), y->VInteger())) != 0;
      return true;
    }
  }
  std::int32_t xn, yn;
  bool xWhole, yWhole;
  if (!LeafSide(f.x, f.x2, f.xOp, places, t[0], x, xn, xWhole)) return false;
  if (f.op == 0) return RecordTruth(*x, v);
  if (!LeafSide(f.y, f.y2, f.yOp, places, t[1], y, yn, yWhole)) return false;
  // A side read as it stands that holds an integer.
  if (!xWhole && x->Type() == varInteger) {
    xn = x->VInteger();
    xWhole = true;
  }
  if (!yWhole && y->Type() == varInteger) {
    yn = y->VInteger();
    yWhole = true;
  }
  if (__builtin_expect(xWhole & yWhole, 1)) {
    v = (f.accepts & OrderBit(xn, yn)) != 0;
    return true;
  }
  // An integer with another kind: as a value.
  if (xWhole) {
    SetInt(t[0], xn);
    x = &t[0];
  }
  if (yWhole) {
    SetInt(t[1], yn);
    y = &t[1];
  }
  const TVarType xt = x->Type(), yt = y->Type();
  if (f.op != opEq && f.op != opNe) {
    // A float and an integer in order, as CompareFor takes them.
    if (xt == varDouble && yt == varInteger) {
      v = (f.accepts & OrderBitOf(x->VDouble(), y->VInteger())) != 0;
      return true;
    }
    if (xt == varInteger && yt == varDouble) {
      v = (f.accepts & OrderBitOf(x->VInteger(), y->VDouble())) != 0;
      return true;
    }
  }
  return QuickCompare(f.op, *x, *y, v);
}
#pragma GCC diagnostic pop

// A guard of a condition's last leaves (vmdecode::Record::decided), a Leaf
// after them: each of its `op` operands a number (an integer, a float or a
// date), or a boolean where bit i of its `accepts` is set; an element's
// index an integer inside the bounds of a one-dimensional array. Inline
// under a test marked unlikely: as a function of its own, its call cost
// NestedScan 3% and BankRec 7% more instructions.
[[gnu::always_inline]] inline bool CondGuard(const vmdecode::Leaf& g, Variant* const* places) noexcept {
  const auto kind = [&](const vmdecode::LeafOperand& o, int i) {
    const Variant* v;
    if (!LeafValue(o, places, v)) return false;
    const TVarType t = v->Type();
    return (g.accepts >> i) & 1 ? t == varBoolean : t == varInteger || t == varDouble || t == varDate;
  };
  // Operands read in place, all numbers: their kinds alone.
  if (g.xOp) {
    const auto number = [&](const vmdecode::LeafOperand& o) {
      const Variant* const v = &OperandAt(places, o.place, o.at);
      const TVarType t = v->Type();
      return t == varInteger || t == varDouble || t == varDate;
    };
    switch (g.op) {
      case 4:
        if (!number(g.y2)) return false;
        [[fallthrough]];
      case 3:
        if (!number(g.y)) return false;
        [[fallthrough]];
      case 2:
        if (!number(g.x2)) return false;
        [[fallthrough]];
      default:
        return number(g.x);
    }
  }
  switch (g.op) {
    case 4:
      if (!kind(g.y2, 3)) return false;
      [[fallthrough]];
    case 3:
      if (!kind(g.y, 2)) return false;
      [[fallthrough]];
    case 2:
      if (!kind(g.x2, 1)) return false;
      [[fallthrough]];
    case 1:
      return kind(g.x, 0);
    default:
      return true;
  }
}

// t := x.
[[gnu::always_inline]] inline void RecordMove(Variant& t, const Variant& x) noexcept {
  if (&t != &x) CopyTo(t, x);
}

// The text a value of IsText holds, as a view (empty for the empty text).
[[gnu::always_inline]] inline std::string_view TextView(const Variant& v) noexcept {
  const rtl::VarStringRep* const t = rtl::VariantAccess::Text(v);
  return t ? std::string_view(t->text) : std::string_view();
}

// Whether the module's table of built-ins is still the one its text call
// records were made against, so that each record's index still names the
// routine it was made for: another table, or the same one changed, has
// another stamp. A module has such records only where it had a table.
[[gnu::always_inline]] inline bool RoutineTableUnchanged(const MModule& m) noexcept {
  return m.FunList->Edits() == m.TextCallEdits;
}

// Whether a record's text call may do the library routine's work: the
// table is unchanged and the text `a` is a text.
[[gnu::always_inline]] inline bool TextCallApplies(const vmdecode::Record& r, Variant* const* places,
                                                   const MModule& m) noexcept {
  return RoutineTableUnchanged(m) && IsText(OperandAt(places, r.aPlace, r.a).Type());
}

// rLoopStep's bound where it is not an integer alone: an integer with the
// record's constant added ("n - 1"), or a text's length ("i <= s.Length()",
// `chain` 1) where the module's table of built-ins is still the one the
// record was made against; in `bound`. False for any other value, or where
// the addition overflows: the test's instructions then run. Out of the
// loop's function: with the length's test in it, the loop's registers moved
// (Sieve +5.6-6.6%, Mandelbrot +6.0%); out of it, Life, whose bounds add a
// constant, runs 2.5% more instructions for the call.
[[gnu::noinline]] inline bool LoopBound(const vmdecode::Record& r, const Variant& n, const MModule& m,
                                        std::int32_t& bound) noexcept {
  if (r.chain) {
    if (!RoutineTableUnchanged(m) || !IsText(n.Type())) return false;
    bound = static_cast<std::int32_t>(TextView(n).size());
    return true;
  }
  return n.Type() == varInteger && IntAdd(n.VInteger(), r.boundAdd, bound);
}

// "t.Pos(s.SubString(i, n))" (vmdecode::kTextPosOfPart): where the part of
// `text` from `b`, `c` long, first lies in the text `ix.y`, as Pos finds
// it in the part the routine would make, in `at`. False where `ix.y` is no
// text or `b` and `c` are no integers.
[[gnu::always_inline]] inline bool PosOfPart(const vmdecode::Record& r, Variant* const* places,
                                             std::string_view text, int& at) noexcept {
  const Variant& t = OperandAt(places, r.ix.yPlace, r.ix.y);
  const Variant& from = OperandAt(places, r.bPlace, r.b);
  const Variant& count = OperandAt(places, r.cPlace, r.c);
  if (!IsText(t.Type()) || from.Type() != varInteger || count.Type() != varInteger) return false;
  at = Pos(SubText(text, from.VInteger(), count.VInteger()), TextView(t));
  return true;
}

// "StringGetChar(s, i)" (macro::kTextCharCode): the code of the character
// of `text` at the integer position `b`, in `code`. False where `b` is no
// integer or lies outside the text: the routine converts it, or raises its
// error.
[[gnu::always_inline]] inline bool CharCode(const vmdecode::Record& r, Variant* const* places, std::string_view text,
                                            std::int32_t& code) noexcept {
  const Variant& at = OperandAt(places, r.bPlace, r.b);
  if (at.Type() != varInteger) return false;
  // Positions from 1; 0 and those past the end wrap to large ones.
  const auto i = static_cast<std::uint32_t>(at.VInteger()) - 1u;
  if (i >= text.size()) return false;
  code = static_cast<unsigned char>(text[i]);
  return true;
}

// rNumberCall, a number conversion (macro::kFirstNumberRoutine on):
// "IntToFloat(i)", the integer `a` as a float; "FloatToInt(x)", the float
// `a` truncated as the routine truncates it; "Round(x, n)", `a` rounded to
// `b` decimals as the routine rounds it. The value goes into the
// variable `d` (`elements` 2) or the call's result slot. False, and nothing
// written, where the table of built-ins is no longer the one the record was
// made against or an argument is of another kind (the routine converts it,
// or raises its error). NumberCall below tests the table and calls this.
[[gnu::noinline]] inline bool NumberConversion(const vmdecode::Record& r, Variant* const* places) noexcept {
  const Variant& x = OperandAt(places, r.aPlace, r.a);
  const TVarType t = x.Type();
  Variant& out = r.elements == 2 ? OperandAt(places, r.dPlace, r.d) : OperandAt(places, vmdecode::kFrame, r.after);
  switch (r.op) {
    case macro::kIntToFloat:
      if (t != varInteger) return false;
      Put(out, static_cast<double>(x.VInteger()));
      return true;
    case macro::kFloatToInt:
      if (t != varDouble) return false;
      PutInt(out, FloatToInt(x.VDouble()));
      return true;
    case macro::kRound: {
      const Variant& n = OperandAt(places, r.bPlace, r.b);
      if (t != varDouble || n.Type() != varInteger) return false;
      Put(out, RoundTo(x.VDouble(), n.VInteger()));
      return true;
    }
  }
  return false;
}
// rNumberCall's handler: the table's test, then the conversion in a
// function of its own (with both in one body, the registers the conversion
// saves were saved before the test: 0.4% more instructions for the programs
// that convert).
[[gnu::noinline]] inline bool NumberCall(const vmdecode::Record& r, Variant* const* places, const MModule& m) noexcept {
  return RoutineTableUnchanged(m) && NumberConversion(r, places);
}

// rTextCall: the library's text routine `r.op` (macro::LoopRoutine) on the
// text `a`, with the arguments `b` and `c`, as the library's routine makes
// it: its value into the variable `d` where `elements` is 2, else into the
// slot at the depth after the run (where a method's text was pushed, a
// function's result slot), after the
// push below it of `d` where `elements` is 1, of a reference to `d` where it
// is 3. False, and nothing written, where TextCallApplies does not hold or
// an argument is not of the routine's own kind (the routine converts them,
// or raises their error). Out of the loop's function, as ElementAtArith.
[[gnu::noinline, gnu::noclone]] inline bool TextCallRecord(const vmdecode::Record& r, Variant* const* places,
                                                            const MModule& m) {
  if (!TextCallApplies(r, places, m)) return false;
  const std::string_view text = TextView(OperandAt(places, r.aPlace, r.a));
  // Inline by force, as SubText: grown by Pos of a part, the function no
  // longer took them in, and the other calls ran 2-3.5% more instructions.
  const auto out = [&]() __attribute__((always_inline)) -> Variant& {
    if (r.elements == 2) return OperandAt(places, r.dPlace, r.d);
    Variant& slot = OperandAt(places, vmdecode::kFrame, r.after);
    if (r.elements == 1) PushCopy((&slot)[-1], OperandAt(places, r.dPlace, r.d));
    if (r.elements == 3)
      Put((&slot)[-1], vmref::Bits(r.dPlace == vmdecode::kFrame ? opRefLocal : opRefGlobal,
                                   r.d / static_cast<std::int32_t>(sizeof(Variant))));
    return slot;
  };
  switch (r.op) {
    case macro::kTextLength:
      VarPutIntegerOver(out(), static_cast<int>(text.size()));
      return true;
    case macro::kTextSubString: {
      const Variant& from = OperandAt(places, r.bPlace, r.b);
      const Variant& count = OperandAt(places, r.cPlace, r.c);
      if (from.Type() != varInteger || count.Type() != varInteger) return false;
      // Made before the old value where it goes is let go of: the part is a
      // view into the text, which that value may hold.
      rtl::VariantAccess::PutTextOver(out(), SubText(text, from.VInteger(), count.VInteger()));
      return true;
    }
    case macro::kTextPos: {
      const Variant& sub = OperandAt(places, r.bPlace, r.b);
      if (!IsText(sub.Type())) return false;
      const int at = Pos(TextView(sub), text);
      VarPutIntegerOver(out(), at);
      return true;
    }
    case vmdecode::kTextPosOfPart: {
      int at;
      if (!PosOfPart(r, places, text, at)) return false;
      VarPutIntegerOver(out(), at);
      return true;
    }
  }
  return false;
}

// The same, "StringGetChar(s, i)" done first: an integer into the variable
// `d` or the call's result slot, with only the rare call that lets go of
// what the slot held on that way, so that it saves few of the registers the
// other calls' body saves (89 instructions a character read through the
// whole body).
[[gnu::noinline]] inline bool TextCall(const vmdecode::Record& r, Variant* const* places, const MModule& m) {
  if (r.op != macro::kTextCharCode) return TextCallRecord(r, places, m);
  std::int32_t code;
  if (!TextCallApplies(r, places, m) || !CharCode(r, places, TextView(OperandAt(places, r.aPlace, r.a)), code))
    return false;
  PutInt(r.elements == 2 ? OperandAt(places, r.dPlace, r.d) : OperandAt(places, vmdecode::kFrame, r.after), code);
  return true;
}

// rTextCallJump: the text method's value compared (`compare`) with the
// pushed `ix.x` on its right (`ix.op` 1) or with `d` on its left (2), in
// `v`, as the plain comparison compares two integers or two texts (byte by
// byte, unsigned, a text before the longer ones it begins); no part of a
// text is made. Where no jump follows (`jumpOn` kTruthKept) the truth is
// written where the comparison leaves it. The push of `d` below the value
// is made where it stays on the stack after the run (`elements` 1 with the
// value on the left). False,
// and nothing written, where TextCallRecord would make no value or the
// other operand is not of the value's kind.
[[gnu::noinline, gnu::noclone]] inline bool TextCallJumpAny(const vmdecode::Record& r, Variant* const* places,
                                                             const MModule& m, bool& v) {
  if (!TextCallApplies(r, places, m)) return false;
  const std::string_view text = TextView(OperandAt(places, r.aPlace, r.a));
  const bool valueLeft = r.ix.op == 1;
  const Variant& other = valueLeft ? OperandAt(places, r.ix.xPlace, r.ix.x) : OperandAt(places, r.dPlace, r.d);
  unsigned order;  // the value against the other operand (OrderBit)
  if (r.op == macro::kTextSubString) {
    const Variant& from = OperandAt(places, r.bPlace, r.b);
    const Variant& count = OperandAt(places, r.cPlace, r.c);
    if (from.Type() != varInteger || count.Type() != varInteger || !IsText(other.Type())) return false;
    order = TextOrderBit(SubText(text, from.VInteger(), count.VInteger()), TextView(other));
  } else {
    if (other.Type() != varInteger) return false;
    std::int32_t n;
    if (r.op == macro::kTextLength) {
      n = static_cast<std::int32_t>(text.size());
    } else if (r.op == vmdecode::kTextPosOfPart) {
      int at;
      if (!PosOfPart(r, places, text, at)) return false;
      n = at;
    } else if (r.op == macro::kTextCharCode) {
      if (!CharCode(r, places, text, n)) return false;
    } else {
      const Variant& sub = OperandAt(places, r.bPlace, r.b);
      if (!IsText(sub.Type())) return false;
      n = Pos(TextView(sub), text);
    }
    order = OrderBit(n, other.VInteger());
  }
  // The other operand on the left: less and greater change places.
  v = Accepts(r.compare, valueLeft || order == 2 ? order : order ^ 5u);
  // Without the jump (kTruthKept) the truth lies at the depth after the
  // run, above the push of `d` where that stays.
  const bool kept = r.jumpOn == vmdecode::kTruthKept;
  const std::int32_t pushAt = kept ? r.after - static_cast<std::int32_t>(sizeof(Variant)) : r.after;
  if (valueLeft && r.elements == 1)
    PushCopy(OperandAt(places, vmdecode::kFrame, pushAt), OperandAt(places, r.dPlace, r.d));
  if (kept) PutBool(OperandAt(places, vmdecode::kFrame, r.after), v);
  return true;
}
// The same, a text's length compared with an integer ("if (i > s.Length())",
// "return ci > code.Length();") done first, where nothing is pushed: with
// only PutBool's rare call on that way it saves two registers where the
// whole body saves six (the length tests of a text walked character by
// character ran 13 instructions a test more).
[[gnu::noinline]] inline bool TextCallJump(const vmdecode::Record& r, Variant* const* places, const MModule& m,
                                           bool& v) {
  const bool valueLeft = r.ix.op == 1;
  if (r.op != macro::kTextLength || (valueLeft && r.elements == 1)) return TextCallJumpAny(r, places, m, v);
  if (!TextCallApplies(r, places, m)) return false;
  const Variant& other = valueLeft ? OperandAt(places, r.ix.xPlace, r.ix.x) : OperandAt(places, r.dPlace, r.d);
  if (other.Type() != varInteger) return false;
  const auto n = static_cast<std::int32_t>(TextView(OperandAt(places, r.aPlace, r.a)).size());
  v = Accepts(r.compare, valueLeft ? OrderBit(n, other.VInteger()) : OrderBit(other.VInteger(), n));
  if (r.jumpOn == vmdecode::kTruthKept) PutBool(OperandAt(places, vmdecode::kFrame, r.after), v);
  return true;
}

}  // namespace vmloop
