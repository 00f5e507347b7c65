// The instruction loop's work on values (execute.cpp): slot writes and
// copies that skip the holder counts of values that own nothing, element
// reads and writes, the integer operations of the fused steps, the
// comparisons, and the release that lets a text built by "v = v + ..." grow
// in place. Included by the loop alone.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "macro/common/moduleformat.h"
#include "macro/common/opcodes.h"
#include "macro/runtime/mmodule.h"
#include "macro/runtime/refs.h"
#include "macro/runtime/runner.h"
#include "macro/runtime/vmops.h"
#include "macro/runtime/vmsteps.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysconst.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/variant_fast.h"

namespace vmloop {

using namespace macro;
using namespace vmstep;


// A jump table entry as the loop keeps it: the distance from the operand to
// where the jump leads, or this for an operand without an entry.
constexpr std::int32_t kNoJumpTarget = std::numeric_limits<std::int32_t>::min();

// Writes a scalar straight into a slot. Building the value in place (rather
// than assigning a temporary) lets the compiler store each field once, which
// keeps the next read of the slot from stalling on half-written stores. A
// slot that owns nothing needs no destruction; a boolean (which MaybeShared
// takes in) owns nothing either, and the comparisons leave many in the slots.
template <class T>
inline void Put(Variant& slot, T value) noexcept {
  if (MaybeShared(slot.Type()) && slot.Type() != varBoolean) std::destroy_at(&slot);
  std::construct_at(&slot, value);
}
inline void PutInt(Variant& slot, std::int32_t v) noexcept { Put(slot, static_cast<int>(v)); }
// The same into a slot known to hold a number (an operand just tested),
// which owns nothing: no test of its kind.
template <class T>
inline void Set(Variant& slot, T value) noexcept {
  std::construct_at(&slot, value);
}
inline void SetInt(Variant& slot, std::int32_t v) noexcept { Set(slot, static_cast<int>(v)); }
inline void PutBool(Variant& slot, bool v) noexcept { Put(slot, v); }

// d := s; when neither owns anything, a plain copy of the 16 bytes. With
// `KeepSameText` (a constant pushed) a slot that holds the very text already
// (a text constant pushed again into the slot it was last popped from, as a
// built-in's argument in a loop) keeps it: the assignment would count a
// holder up and down again.
template <bool KeepSameText = false>
inline void CopyTo(Variant& d, const Variant& s) noexcept {
  if (__builtin_expect(!MaybeShared(d.Type() | s.Type()), 1))
    rtl::VariantAccess::CopyPlain(d, s);  // a copy onto itself changes nothing
  else if (!OwnsShared(d.Type()) && !OwnsShared(s.Type()))
    rtl::VariantAccess::CopyPlain(d, s);  // booleans own nothing either
  else if (!KeepSameText || s.Type() != varString || d.Type() != varString || d.StringRep() != s.StringRep())
    VarAssignShared(d, s);
}
// Whether a value of this type is a text: the system's string or the OLE
// string (the elements of a string array).
inline bool IsText(TVarType t) noexcept { return t == varString || t == varOleStr; }
// d := s for a push: a text over the slot above sp, which owns nothing or
// holds a text an earlier push left there, is copied with no call.
inline void PushCopy(Variant& d, const Variant& s) noexcept {
  if (__builtin_expect(!MaybeShared(d.Type() | s.Type()), 1))
    rtl::VariantAccess::CopyPlain(d, s);
  else if (IsText(s.Type()) && (IsText(d.Type()) || !OwnsShared(d.Type())))
    VarCopyTextOver(d, s);
  else
    CopyTo(d, s);
}
// d := s where nothing reads s again (a value above sp in a lean run, which
// the stack-depth proof shows no instruction reads): a text or array changes
// holders without its count going up here and down when the slot is next
// written; s is left empty.
inline void MoveTo(Variant& d, Variant& s) noexcept {
  const TVarType dt = d.Type(), st = s.Type();
  if (__builtin_expect(!MaybeShared(dt | st), 1)) {
    rtl::VariantAccess::CopyPlain(d, s);
  } else if (IsText(dt) && IsText(st)) {
    VarTextMovedOverText(d, s);  // a text over a text, the usual case, with no call
  } else if (OwnsShared(st)) {
    d = std::move(s);
  } else {
    CopyTo(d, s);
  }
}

// dst := a[index] through the checked library read, into a temporary first:
// `dst` may be the array itself.
[[gnu::noinline]] inline void LoadElementChecked(Variant& dst, const Variant& a, std::int32_t index) {
  Variant v = VarArrayGet(a, {index});
  dst = std::move(v);
}
// dst := a[index]; a one-dimensional array's element inside its bounds is
// copied inline (the array's head keeps its low bound and count), as its 16
// bytes when neither it nor the slot it overwrites owns anything.
// `dst` may be the array itself only where one of the two may own
// something (an array always may): only then is that tested.
inline void LoadElement(Variant& dst, const Variant& a, std::int32_t index) {
  const Variant* e;
  if (__builtin_expect(VarArrayReadAt(a, index, e), 1)) {
    if (__builtin_expect(!MaybeShared(dst.Type() | e->Type()), 1)) {
      rtl::VariantAccess::CopyPlain(dst, *e);
      return;
    }
    if (&dst != &a) {
      PushCopy(dst, *e);
      return;
    }
  }
  LoadElementChecked(dst, a, index);
}

// a[index] := value; inline when the array is held alone, has one dimension
// and the value needs no conversion.
inline void StoreElement(Variant& a, const Variant& value, std::int32_t index) {
  // A value that owns nothing into an array of its own type (or of
  // variants), by the array's head (VarArrayPutPlain tells the kinds).
  if (__builtin_expect(VarArrayPutPlain(a, index, value), 1)) return;
  // A text into an array of its own type or of variants.
  if (Shared(value.Type())) {
    if (Variant* e = VarArrayElementToWrite(a, index, value.Type())) {
      CopyTo(*e, value);
      return;
    }
  }
  VarArrayPut(a, value, {index});
}

// (int)v with the common case inline.
inline std::int32_t IntOf(const Variant& v) { return v.Type() == varInteger ? v.VInteger() : v.AsInteger(); }

// Integer quotient and remainder as the processor gives them, its two
// exceptions included.
inline std::int32_t IntDiv(std::int32_t a, std::int32_t b) {
  if (b == 0) ThrowDivByZero();
  if (b == -1 && a == std::numeric_limits<std::int32_t>::min()) ThrowIntOverflow();
  return a / b;
}
inline std::int32_t IntRem(std::int32_t a, std::int32_t b) {
  if (b == 0) ThrowDivByZero();
  if (b == -1) {
    if (a == std::numeric_limits<std::int32_t>::min()) ThrowIntOverflow();
    return 0;
  }
  return a % b;
}

inline double RealDiv(double a, double b) {
  if (b == 0.0) {
    if (a == 0.0 || std::isnan(a)) throw EInvalidOp(SInvalidOp);
    throw EZeroDivide(SZeroDivide);
  }
  return a / b;
}

// The comparisons of the instruction set: a date on the left makes both
// sides dates; for the order tests a 32-bit integer on either side makes
// both numbers; the class table decides the rest.
inline int CompareForEq(const Variant& l, const Variant& r) {
  if (l.Type() == varDate) {
    // Two dates by their payloads, as AsDate reads them.
    const double a = l.VDouble(), b = r.Type() == varDate ? r.VDouble() : r.AsDate();
    return a < b ? -1 : (b < a ? 1 : 0);
  }
  return vm::Compare(l, r);
}
inline int CompareForOrder(const Variant& l, const Variant& r) {
  if (l.Type() == varDate) return CompareForEq(l, r);
  if (l.Type() == varInteger || r.Type() == varInteger) {
    const double a = l.AsDouble(), b = r.AsDouble();
    return a < b ? -1 : (b < a ? 1 : 0);
  }
  return vm::Compare(l, r);
}
// Whether a value of this type is a float or a date: both keep a double,
// a date its day count with the time of day as the fraction.
inline bool RealOrDate(TVarType t) noexcept {
  static_assert((varDouble | 2) == varDate && (varDate | 2) == varDate);
  return (t | 2) == varDate;
}
inline int Sign(std::int32_t a, std::int32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }
inline int SignOf(double a, double b) { return a < b ? -1 : (b < a ? 1 : 0); }
// -1, 0 or 1 for the comparison opcode `op`. Two floats (and, for the order
// tests, a float and a 32-bit integer) are compared inline, as the general
// comparison would compare them (a NaN compares equal to everything).
inline int CompareFor(std::uint8_t op, const Variant& l, const Variant& r) {
  const TVarType lt = l.Type(), rt = r.Type();
  if (lt == varInteger && rt == varInteger) return Sign(l.VInteger(), r.VInteger());
  if (lt == varDouble && rt == varDouble) return SignOf(l.VDouble(), r.VDouble());
  if (op != opEq && op != opNe) {
    if (lt == varDouble && rt == varInteger) return SignOf(l.VDouble(), r.VInteger());
    if (lt == varInteger && rt == varDouble) return SignOf(l.VInteger(), r.VDouble());
  }
  return op == opEq || op == opNe ? CompareForEq(l, r) : CompareForOrder(l, r);
}

// A comparison's result as a bit: 1 less, 2 equal, 4 greater; each
// comparison opcode accepts a set of them.
inline unsigned OrderBit(int c) { return c < 0 ? 1u : (c == 0 ? 2u : 4u); }
inline unsigned OrderBit(std::int32_t a, std::int32_t b) { return a < b ? 1u : (a == b ? 2u : 4u); }
// Of two doubles, as SignOf orders them (a NaN on either side is equal),
// made from the flags with no branch, for a test whose opcode is read at
// run time: amounts compared in a search for an equal one are less or
// greater at random, and a branch on the order guessed wrong half the time
// where the test itself is nearly always false (a search of float amounts
// ran 1.42 times Lua's time at 1.06 times its instructions; 1.25 without
// the branch). The record kinds made for one test (RecordCompare) test the
// two doubles as that test does. The integers' bit keeps its branches,
// which a loop's bound test folds into its jump: made this way there, most
// programs ran 10-20% more instructions.
inline unsigned OrderBitOf(double a, double b) {
  return 1u << (static_cast<unsigned>(!(a < b)) + static_cast<unsigned>(b < a));
}
inline bool Accepts(std::uint8_t op, unsigned bit) { return (kCompareMask[op - opEq] & bit) != 0; }

// Whether two texts (IsText) hold the same bytes. One text held by both (a
// value copied from the other, or two empty texts) is equal without a look
// at its bytes; texts of different lengths, or whose first bytes differ (the
// codes an if/else chain tests against), are unequal without the library's
// comparison. In line where a text is tested against a code and the jump
// taken on it ("if (code == "CASH") ... else if (code == "BANK")"): called
// out of the loop there, each test with texts of the same length took some
// 40 cycles more on this machine than the same instructions in line (an
// if/else chain of such tests ran twice as long), though the call's own
// instructions are few.
[[gnu::always_inline]] inline bool SameTextInline(const Variant& l, const Variant& r) noexcept {
  const rtl::VarStringRep* const a = rtl::VariantAccess::Text(l);
  const rtl::VarStringRep* const b = rtl::VariantAccess::Text(r);
  if (a == b) return true;
  const std::size_t n = a ? a->text.size() : 0;
  if (n != (b ? b->text.size() : 0)) return false;
  if (n == 0) return true;
  const char* const x = a->text.data();
  const char* const y = b->text.data();
  if (x[0] != y[0]) return false;
  // The codes and names compared most are short: up to eight bytes as two
  // words that may overlap, up to three as their first, middle and last
  // bytes, with no call of the library's comparison.
  if (n <= 8) {
    if (n < 4) return x[n / 2] == y[n / 2] && x[n - 1] == y[n - 1];
    const auto word = [](const char* p) {
      std::uint32_t w;
      std::memcpy(&w, p, sizeof w);
      return w;
    };
    return word(x) == word(y) && word(x + n - 4) == word(y + n - 4);
  }
  return std::memcmp(x, y, n) == 0;
}
// The same out of line, for every other place. In line at every place,
// the loop's function took 3-9% more instructions in nearly every program,
// texts or none, as its registers moved; at the compare-and-jump steps alone
// (QuickCompare<true>) it costs no program's instructions.
[[gnu::noinline]] inline bool SameText(const Variant& l, const Variant& r) noexcept { return SameTextInline(l, r); }
// The order of two texts as OrderBit's bit: byte by byte, unsigned, a text
// before the longer ones it begins. The first eight bytes are compared here
// (the names and codes a sort or a search compares mostly differ there or
// end there, and the characters a parser compares are one byte long);
// longer texts alike in them go to the library's comparison.
[[gnu::always_inline]] inline unsigned TextOrderBit(std::string_view a, std::string_view b) noexcept {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  const std::size_t k = n < 8 ? n : 8;
  for (std::size_t i = 0; i < k; ++i) {
    if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? 1u : 4u;
  }
  if (n <= 8) return a.size() < b.size() ? 1u : (a.size() == b.size() ? 2u : 4u);
  return OrderBit(a.compare(b));
}
// The order test `op` of two texts (TextOrderBit).
[[gnu::noinline]] inline bool TextOrderAccepts(std::uint8_t op, const Variant& l, const Variant& r) noexcept {
  return Accepts(op, TextOrderBit(l.VString(), r.VString()));
}
// The comparison `op` of two texts (IsText), as the general comparison
// makes it.
inline bool TextAccepts(std::uint8_t op, const Variant& l, const Variant& r) noexcept {
  if (op == opEq) return SameText(l, r);
  if (op == opNe) return !SameText(l, r);
  return TextOrderAccepts(op, l, r);
}

// The comparison `op` of two integers, two floats, two dates or two texts,
// as CompareFor makes it; false, and nothing decided, for any other pair (the
// plain instruction then compares them, with its errors). Two dates compare
// by their day counts, the doubles they keep, in the floats' own test.
// kTextInline: an equality of two texts tested in line (SameTextInline).
template <bool kTextInline = false>
inline bool QuickCompare(std::uint8_t op, const Variant& l, const Variant& r, bool& v) noexcept {
  const TVarType lt = l.Type(), rt = r.Type();
  unsigned bit;
  if (lt == varInteger && rt == varInteger) {
    bit = OrderBit(l.VInteger(), r.VInteger());
  } else if (lt == rt && RealOrDate(lt)) {
    bit = OrderBitOf(l.VDouble(), r.VDouble());
  } else if (IsText(lt) && IsText(rt)) {
    if constexpr (kTextInline) {
      if (op == opEq || op == opNe) {
        v = SameTextInline(l, r) == (op == opEq);
        return true;
      }
    }
    v = TextAccepts(op, l, r);
    return true;
  } else {
    return false;
  }
  v = Accepts(op, bit);
  return true;
}

// Local n of the frame at `f` when it lies at or below the top (where a
// compiled function's locals and arguments always are); null otherwise.
inline Variant* LocalBelowTop(Variant* f, int n, Variant* stack, Variant* top) {
  Variant* const p = f + n;
  // One unsigned comparison for stack <= p <= top.
  return static_cast<std::uintptr_t>(reinterpret_cast<char*>(p) - reinterpret_cast<char*>(stack)) <=
                 static_cast<std::uintptr_t>(reinterpret_cast<char*>(top) - reinterpret_cast<char*>(stack))
             ? p
             : nullptr;
}
// A pointer the caller knows is not null (a slot of the stack or a table),
// so that the compiler drops the tests of null that follow.
template <class T>
inline T* NotNull(T* p) noexcept {
  if (p == nullptr) __builtin_unreachable();
  return p;
}
// Entry n of a table of `count` entries; null outside it.
template <class T>
inline T* TableAt(T* table, unsigned count, int n) {
  return static_cast<unsigned>(n) < count ? table + n : nullptr;
}

inline bool Truth(const Variant& v) { return v.Type() == varBoolean ? v.VBoolean() : v.AsBoolean(); }

// (bool)(NOT v) with the library's NOT: logical for booleans, bitwise for numbers.
inline bool NotTruth(const Variant& v) {
  if (v.Type() == varBoolean) return !v.VBoolean();
  if (v.Type() == varInteger) return ~v.VInteger() != 0;
  return VarNot(v).AsBoolean();
}

// Whether a conditional jump opcode jumps on a boolean condition `v`.
inline bool JumpsOn(std::uint8_t jumpOp, bool v) { return jumpOp == opJumpIfFalse ? !v : v; }

// The integer operations the fused steps do inline; false when the result
// leaves 32 bits (the plain instruction then goes on in real).
inline bool IntAdd(std::int32_t a, std::int32_t b, std::int32_t& r) { return !__builtin_add_overflow(a, b, &r); }
inline bool IntSub(std::int32_t a, std::int32_t b, std::int32_t& r) { return !__builtin_sub_overflow(a, b, &r); }
inline bool IntMul(std::int32_t a, std::int32_t b, std::int32_t& r) { return !__builtin_mul_overflow(a, b, &r); }
inline bool IntAnd(std::int32_t a, std::int32_t b, std::int32_t& r) {
  r = a & b;
  return true;
}
inline bool IntOr(std::int32_t a, std::int32_t b, std::int32_t& r) {
  r = a | b;
  return true;
}
// d := l + r (Op opAdd) or l - r (opSub) where a date meets a date, a
// 32-bit integer or a float, either way round, as vm::DateArith makes it for
// vm::Add and vm::Sub. False, and nothing written, for any other pair. `d`
// may be either operand. Out of line, as DateStep: inline, the date paths
// moved the register allocation of the whole instruction loop (other
// programs took 3-5% more instructions).
template <std::uint8_t Op>
[[gnu::noinline]] inline bool DateArith(const Variant& l, const Variant& r, Variant& d) noexcept {
  static_assert(Op == opAdd || Op == opSub);
  double v;
  bool date;
  if (!vm::DateArith<Op == opSub>(l, r, v, date)) return false;
  if (date) Put(d, Variant::FromDate(v));
  else Put(d, v);
  return true;
}

// The everyday cases of DateArith, inline: d := a date some days on (Op
// opAdd) or back (opSub) from a date and an integer, or, for opSub, the
// days between two dates (a float). False, and nothing written, for any
// other pair. `d` may be `l`; it must own nothing.
template <std::uint8_t Op>
inline bool DateDays(const Variant& l, const Variant& r, Variant& d) noexcept {
  static_assert(Op == opAdd || Op == opSub);
  if (l.Type() != varDate) return false;
  if (r.Type() == varInteger) {
    Set(d, Variant::FromDate(Op == opAdd ? l.VDouble() + r.VInteger() : l.VDouble() - r.VInteger()));
    return true;
  }
  if (Op == opSub && r.Type() == varDate) {
    Set(d, l.VDouble() - r.VDouble());
    return true;
  }
  return false;
}

// t := t + step (1 or -1) on a date, "d++" and "d--", as vm::Add and
// vm::Sub make it; false, and `t` untouched, for any other kind.
[[gnu::noinline]] inline bool DateStep(Variant& t, int step) noexcept {
  if (t.Type() != varDate) return false;
  Set(t, Variant::FromDate(t.VDouble() + step));
  return true;
}

// rem and mod (the integer quotient) of the fused steps; false for a divisor
// of 0 or -1, which the plain instruction handles (its errors included).
inline bool IntRemOk(std::int32_t a, std::int32_t b, std::int32_t& r) {
  if (b == 0 || b == -1) return false;
  r = a % b;
  return true;
}
inline bool IntDivOk(std::int32_t a, std::int32_t b, std::int32_t& r) {
  if (b == 0 || b == -1) return false;
  r = a / b;
  return true;
}

// Whether the pieces "v = v + x + y ...;" adds after its first Add are all
// strings held by constants and by variables other than v: each a push of a
// constant, a local or a global, then an Add, up to the statement's Assign,
// tested as they are now (nothing between runs other code or can change
// them). None of those instructions can fail: two strings always add, and
// the one push of a piece has the room the operands leave.
inline bool OnlyTextsAppended(const Variant& v, const Variant& left, const Variant* F, const Variant* S,
                              const Variant* G, unsigned nglobals, const Variant* C, unsigned nconsts,
                              const std::uint8_t* pc, const std::uint8_t* end) noexcept {
  for (const std::uint8_t* p = pc; p < end; p += 4) {
    if (*p == opAssign) return true;
    if (end - p < 4 || p[3] != opAdd) return false;
    const int c = GetInt16LE(p + 1);
    const Variant* piece = nullptr;
    switch (*p) {
      case opPushConst:
        piece = TableAt(C, nconsts, c);
        break;
      case opLoadGlobal:
        piece = TableAt(G, nglobals, c);
        break;
      case opLoadLocal: {
        // Only below the reference's slot: the slots above it change while
        // the pieces are added.
        const Variant* const l = F + c;
        if (l >= S && l < &left - 1) piece = l;
        break;
      }
      default:
        break;
    }
    if (piece == nullptr || piece == &v || !piece->IsString()) return false;
  }
  return false;
}

// The statement's Assign after the first Add of "v = v + ...;" at pc (v
// the local or global `n`), where the code up to it only computes values
// and none of it names v: pushes of constants and of other variables and
// their elements, operations on the stack, calls of built-ins and, for a
// local, of macro functions (which cannot reach the caller's locals: a
// reference to v would be pushed here). No reference, store, jump or
// return lies between. The stack-depth proof (`depths`, by position from
// `code`) shows that the Add's result and v's reference below it stay
// where they are until that Assign: the depth never falls below the one
// just past the Add, only pushes start at that depth, and the Assign does.
// Null where any of it does not hold, or the module has no proof.
inline const std::uint8_t* AppendsAssign(const std::uint8_t* pc, const std::uint8_t* end, bool global, int n,
                                         const std::uint8_t* code,
                                         const std::vector<vmfuse::DepthAt>& depths) noexcept {
  const auto depthAt = [&](const std::uint8_t* p) {
    const auto at = static_cast<std::size_t>(p - code);
    return at < depths.size() ? depths[at].depth : vmfuse::kNoDepth;
  };
  const int base = depthAt(pc);
  if (base == vmfuse::kNoDepth) return nullptr;
  for (const std::uint8_t* p = pc; p < end;) {
    const std::uint8_t op = *p;
    if (op >= kOpcodeCount || end - p < InstructionLength(op)) return nullptr;
    const int depth = depthAt(p);
    if (depth == vmfuse::kNoDepth || depth < base) return nullptr;
    if (op == opAssign) return depth == base ? p : nullptr;
    bool push = false;
    switch (op) {
      case opLoadLocal:
      case opLoadLocalElem:
        if (!global && GetInt16LE(p + 1) == n) return nullptr;
        push = op == opLoadLocal;
        break;
      case opLoadGlobal:
      case opLoadGlobalElem:
        if (global && GetInt16LE(p + 1) == n) return nullptr;
        push = op == opLoadGlobal;
        break;
      case opCall:
      case opCallImport:
        // A macro function may read a module-level variable.
        if (global) return nullptr;
        break;
      case opPushInt: case opPushString: case opPushFloat: case opPushDate: case opPushBool:
      case opPushConst: case opPushVariant: case opPushNullObject: case opPushNamedConst:
        push = true;
        break;
      case opNop: case opDrop: case opPop:
      case opAdd: case opSub: case opMul: case opDiv: case opIntDiv: case opRem: case opNeg:
      case opEq: case opLt: case opGt: case opLe: case opGe: case opNe: case opNot:
      case opBitAnd: case opBitOr: case opXor: case opShr: case opShl: case opNop53: case opNop54:
      case opCallFunc: case opGetProp: case opGetIndexedProp: case opGetIndexedProp2: case opCallMethod:
      case opAnd: case opOr:
        break;
      default:
        return nullptr;
    }
    // At the Add's own depth only a push: anything else would take the
    // text or the reference below it.
    if (depth == base && !push) return nullptr;
    p += InstructionLength(op);
  }
  return nullptr;
}

// The tail of ReleaseAppendTarget: `v` (local or global `n`) holds the very
// text of `left`, the operand at the top (the reference to v just below
// it), and the two are its only holders; pieces follow the Add before the
// Assign. Where v lets go of its text while pieces that may fail or call
// out are added, `pending` names it.
[[gnu::noinline]] inline void ReleaseIfOnlyAppended(Variant& v, const Variant& left, const Variant* F,
                                                    const Variant* S, const Variant* G, unsigned nglobals,
                                                    const Variant* C, unsigned nconsts, const std::uint8_t* pc,
                                                    const std::uint8_t* end, bool global, int n,
                                                    TextLetGoOf& pending) noexcept {
  if (OnlyTextsAppended(v, left, F, S, G, nglobals, C, nconsts, pc, end)) {
    v.Clear();
    return;
  }
  const MModule& m = **pending.currentModule;
  const std::uint8_t* const assignAt = AppendsAssign(pc, end, global, n, m.Code.data(), m.StackDepths());
  if (assignAt == nullptr) return;
  pending.variable = &v;
  pending.rep = left.StringRep();
  pending.length = left.StringRep()->text.size();
  pending.slot = static_cast<int>(&left - S);
  pending.global = global;
  pending.from = pc;
  pending.assignAt = assignAt;
  pending.module = &m;
  pending.run = *pending.runs;
  v.Clear();
}

// "v = v + x + y + ...;" on a string variable v: the Add at `pc` (just run
// past) has v's text on the left and a text on the right, the text on the
// left held by v and that operand only, and the reference to v below it.
// When the code up to the Assign to that reference does not read v
// (OnlyTextsAppended, AppendsAssign), v lets go of its text so that the
// operand holds it alone and the Adds append in place (vm::Add) instead of
// copying the whole text each time; the Assign gives v its new text. Where
// the pieces between may fail, or call out to code that reads v, `pending`
// names v, whose old text is put back should the statement not reach its
// Assign (Runner::PutBackAppended).
inline void ReleaseAppendTarget(const Variant& left, const Variant& refSlot, Variant* S, int fb, Variant* G,
                                unsigned nglobals, const Variant* C, unsigned nconsts, const std::uint8_t* pc,
                                const std::uint8_t* end, TextLetGoOf& pending) noexcept {
  int kind, n;
  std::int32_t e;
  if (left.StringRep() == nullptr || !vmref::Fast(refSlot, kind, n, e)) return;
  Variant* v = nullptr;
  if (kind == vmref::kLocal) {
    const int i = fb + n;
    if (static_cast<unsigned>(i) < static_cast<unsigned>(Runner::kStackSlots)) v = S + i;
  } else if (kind == vmref::kGlobal) {
    if (static_cast<unsigned>(n) < nglobals) v = G + n;
  }
  if (v == nullptr || v == &left || v->StringRep() != left.StringRep()) return;
  if (left.StringRep()->refs.load(std::memory_order_acquire) != 2) return;
  // "v = v + x;", the Assign right after the Add, inline; only pieces
  // before the Assign call out for their scan.
  if (pc < end && *pc == opAssign) v->Clear();
  else ReleaseIfOnlyAppended(*v, left, S + fb, S, G, nglobals, C, nconsts, pc, end, kind == vmref::kGlobal, n,
                               pending);
}

}  // namespace vmloop
