// The instruction loop of the virtual machine: one dispatch on the opcode
// byte, operands read straight from the code bytes, the hot values (pc, sp,
// frame base, the module's tables) kept in locals and written back before
// anything that can look at them (callbacks, nested runs, exceptions).
#include <cmath>
#include <memory>
#include <cstring>
#include <limits>

#include "macro/compiler/debuginfolist.h"
#include "macro/compiler/eventlist.h"
#include "macro/compiler/funlist.h"
#include "macro/compiler/impexplist.h"
#include "macro/compiler/resconstlist.h"
#include "macro/runtime/mmodule.h"
#include "macro/runtime/refs.h"
#include "macro/runtime/rres.h"
#include "macro/runtime/runner.h"
#include "macro/runtime/vmops.h"
#include "platform/rtl/object.h"
#include "platform/rtl/sysconst.h"
#include "platform/rtl/sysutils.h"

using namespace macro;

namespace {

[[noreturn, gnu::cold, gnu::noinline]] void ThrowVarsOverflow() {
  throw ERunError(AnsiString(Rres::inter_stackvarsoverflow));
}
[[noreturn, gnu::cold, gnu::noinline]] void ThrowCallsOverflow() {
  throw ERunError(AnsiString(Rres::inter_stackcallsoverflow));
}
[[noreturn, gnu::cold, gnu::noinline]] void ThrowBinSize() { throw ERunError(AnsiString(Rres::inter_binsize)); }
[[noreturn, gnu::cold, gnu::noinline]] void ThrowUnknownOp() { throw ERunError(AnsiString(Rres::inter_op)); }
[[noreturn, gnu::cold, gnu::noinline]] void ThrowReturn() { throw ERunError(AnsiString(Rres::inter_return)); }
[[noreturn, gnu::cold, gnu::noinline]] void ThrowIndex(int n) { throw EListError(Format(SListIndexError, {n})); }
[[noreturn, gnu::cold, gnu::noinline]] void ThrowNoRoutine() {
  throw ERunError(AnsiString(Rres::inter_cantrunmodule));
}
[[noreturn, gnu::cold, gnu::noinline]] void ThrowDivByZero() { throw EDivByZero(SDivByZero); }
[[noreturn, gnu::cold, gnu::noinline]] void ThrowIntOverflow() { throw EIntOverflow(SIntOverflow); }

// Writes a scalar straight into a slot. Building the value in place (rather
// than assigning a temporary) lets the compiler store each field once, which
// keeps the next read of the slot from stalling on half-written stores.
template <class T>
inline void Put(Variant& slot, T value) noexcept {
  std::destroy_at(&slot);
  std::construct_at(&slot, value);
}
inline void PutInt(Variant& slot, std::int32_t v) noexcept { Put(slot, static_cast<int>(v)); }
inline void PutBool(Variant& slot, bool v) noexcept { Put(slot, v); }

// Every byte value has a case, so the dispatch needs no range test.
constexpr int kFirstUnusedOpcode = kOpcodeCount;
// Fusing a step with the instruction the compiler always puts after it.
constexpr bool kFuse = true;

inline int Slot(int i) {
  if (static_cast<unsigned>(i) >= static_cast<unsigned>(Runner::kStackSlots)) ThrowVarsOverflow();
  return i;
}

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

double RealDiv(double a, double b) {
  if (b == 0.0) {
    if (a == 0.0 || std::isnan(a)) throw EInvalidOp(SInvalidOp);
    throw EZeroDivide(SZeroDivide);
  }
  return a / b;
}

TFunCallback Getter(MModule* m, int p) {
  if (!m->FunList) ThrowNoRoutine();
  TFunCallback cb = m->FunList->GetCallback(p);
  if (!cb) ThrowNoRoutine();
  return cb;
}

TFunCallback Setter(MModule* m, int p) {
  if (!m->FunList) ThrowNoRoutine();
  TFunCallback cb = m->FunList->GetSetter(p);
  if (!cb) ThrowNoRoutine();
  return cb;
}

// The comparisons of the instruction set: a date on the left makes both
// sides dates; for the order tests a 32-bit integer on either side makes
// both numbers; the class table decides the rest.
inline int CompareForEq(const Variant& l, const Variant& r) {
  if (l.Type() == varDate) {
    const double a = l.AsDate(), b = r.AsDate();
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

inline bool Truth(const Variant& v) { return v.Type() == varBoolean ? v.VBoolean() : v.AsBoolean(); }

// (bool)(NOT v) with the library's NOT: logical for booleans, bitwise for numbers.
inline bool NotTruth(const Variant& v) {
  if (v.Type() == varBoolean) return !v.VBoolean();
  if (v.Type() == varInteger) return ~v.VInteger() != 0;
  return VarNot(v).AsBoolean();
}

}  // namespace

template <bool kSingleStep>
void Runner::Execute(int base) {
  MModule* M = CurrentModule;
  Variant* const S = Stack;
  const std::uint8_t* code = nullptr;
  const std::uint8_t* pc = nullptr;
  const std::int32_t* labels = nullptr;
  unsigned nlabels = 0;
  Variant* G = nullptr;
  unsigned nglobals = 0;
  const Variant* C = nullptr;
  unsigned nconsts = 0;
  std::int32_t codeSize = 0;
  int sp = SP;
  int fb = Frames[CallDepth].SavedSP;

#define LOAD_MODULE()                                       \
  do {                                                      \
    code = M->Code.data();                                  \
    codeSize = M->CodeSize;                                 \
    labels = M->LabelTargets.data();                        \
    nlabels = static_cast<unsigned>(M->LabelTargets.size()); \
    G = M->Globals.data();                                  \
    nglobals = static_cast<unsigned>(M->Globals.size());    \
    C = M->Constants.data();                                \
    nconsts = static_cast<unsigned>(M->Constants.size());   \
  } while (0)
// Hands pc and sp to the members before a callback or a nested run may look.
#define SAVE()                                          \
  do {                                                  \
    M->PC = static_cast<std::int32_t>(pc - code);       \
    SP = sp;                                            \
  } while (0)
// Takes them back afterwards; a nested run restored the module and its pc.
#define RELOAD()                                                        \
  do {                                                                  \
    M = CurrentModule;                                                  \
    LOAD_MODULE();                                                      \
    pc = code + M->PC;                                                  \
    sp = SP;                                                            \
    fb = Frames[CallDepth].SavedSP;                                     \
    if (static_cast<unsigned>(sp) > static_cast<unsigned>(kMaxSP)) ThrowVarsOverflow(); \
  } while (0)
#define OPERAND() (pc += 2, GetInt16LE(pc - 2))
#define PUSH_CHECK() \
  if (__builtin_expect(sp >= kMaxSP, 0)) ThrowVarsOverflow()
#define POP_CHECK(n) \
  if (__builtin_expect(sp < (n), 0)) ThrowVarsOverflow()
#define JUMP(L)                                                              \
  do {                                                                       \
    const int l_ = (L);                                                      \
    if (__builtin_expect(static_cast<unsigned>(l_) >= nlabels, 0)) ThrowBinSize(); \
    pc = code + labels[l_];                                                  \
  } while (0)
#define LOCAL(n) S[Slot(fb + (n))]
#define GLOBAL(n) (static_cast<unsigned>(n) < nglobals ? G[n] : (ThrowIndex(n), G[0]))
#define CONST(n) (static_cast<unsigned>(n) < nconsts ? C[n] : (ThrowIndex(n), C[0]))

  LOAD_MODULE();
  pc = code + M->PC;
  try {
    for (;;) {
      const std::uint8_t op = *pc++;
      switch (op) {
        case opNop:
        case opEnter:
        case opXor:
        case opNop53:
        case opNop54: break;

        case opJump: JUMP(OPERAND()); break;

        case opReturnValue: {
          const int n = OPERAND();
          LOCAL(n) = S[sp];
        }
          [[fallthrough]];
        case opReturn: {
          if (CallDepth == 0) {
            Finished = true;
            goto check;
          }
          const TCallFrame f = Frames[CallDepth];
          if (f.ModuleIndex != Modules->CurrentIndex || M == nullptr) {
            Modules->CurrentIndex = f.ModuleIndex;
            M = f.ModuleIndex >= 0 && f.ModuleIndex < Modules->Count() ? Modules->GetModule(f.ModuleIndex)
                                                                        : nullptr;
            CurrentModule = M;
            if (M) LOAD_MODULE();
          }
          sp = f.SavedSP;
          --CallDepth;
          fb = Frames[CallDepth].SavedSP;
          if (M) {
            pc = code + f.ReturnPos;
            M->PC = f.ReturnPos;
          }
          goto check;
        }

        case opCall: {
          const int l = OPERAND();
          if (__builtin_expect(CallDepth >= kMaxDepth, 0)) ThrowCallsOverflow();
          ++CallDepth;
          Frames[CallDepth] = {static_cast<std::int32_t>(pc - code), sp, Modules->CurrentIndex};
          fb = sp;
          JUMP(l);
          break;
        }

        case opCallImport: {
          const int i = OPERAND();
          if (__builtin_expect(CallDepth >= kMaxDepth, 0)) ThrowCallsOverflow();
          ++CallDepth;
          Frames[CallDepth] = {static_cast<std::int32_t>(pc - code), sp, Modules->CurrentIndex};
          fb = sp;
          SAVE();
          if (!M->Imports || i < 0 || i >= M->Imports->Count()) ThrowIndex(i);
          if (QuickLoad) ResolveImport(i);
          const TImpExpItem* imp = M->Imports->Items(i);
          SwitchModule(imp->ModuleName);
          M = CurrentModule;
          LOAD_MODULE();
          JUMP(static_cast<std::int16_t>(imp->Address));
          M->PC = static_cast<std::int32_t>(pc - code);
          break;
        }

        case opPushInt: PUSH_CHECK(); PutInt(S[++sp], 0); break;
        case opPushString: PUSH_CHECK(); S[++sp] = Variant(AnsiString()); break;
        case opPushFloat: PUSH_CHECK(); Put(S[++sp], 0.0); break;
        case opPushDate: PUSH_CHECK(); S[++sp] = Variant::FromDate(0.0); break;
        case opPushBool: PUSH_CHECK(); PutBool(S[++sp], false); break;
        case opPushVariant: PUSH_CHECK(); S[++sp].Clear(); break;
        case opPushNullObject: PUSH_CHECK(); PutInt(S[++sp], 0); break;

        case opJumpIfTrue: {
          const int l = OPERAND();
          POP_CHECK(1);
          const bool t = Truth(S[sp]);
          --sp;
          if (t) JUMP(l);
          break;
        }
        case opJumpIfFalse: {
          const int l = OPERAND();
          POP_CHECK(1);
          const bool t = NotTruth(S[sp]);
          --sp;
          if (t) JUMP(l);
          break;
        }

        case opNewIntArray:
        case opNewStringArray:
        case opNewFloatArray:
        case opNewDateArray:
        case opNewBoolArray:
        case opNewVariantArray: {
          const int h = OPERAND();
          PUSH_CHECK();
          TVarType type = varVariant;
          switch (op) {
            case opNewIntArray: type = varInteger; break;
            case opNewStringArray: type = varOleStr; break;
            case opNewFloatArray: type = varDouble; break;
            case opNewDateArray: type = varDate; break;
            case opNewBoolArray: type = varBoolean; break;
            default: break;
          }
          Variant a = VarArrayCreate({0, h}, type);
          S[++sp] = std::move(a);
          break;
        }

        case opPop: POP_CHECK(1); --sp; break;
        case opPushSlot: PUSH_CHECK(); ++sp; break;
        case opDrop:
        case opReserve: {
          const int n = OPERAND();
          const int to = op == opDrop ? sp - n : sp + n;
          if (to < 0 || to > kMaxSP) ThrowVarsOverflow();
          sp = to;
          break;
        }

        case opPushConst: {
          const int n = OPERAND();
          PUSH_CHECK();
          S[sp + 1] = CONST(n);
          ++sp;
          break;
        }
        case opLoadGlobal: {
          const int n = OPERAND();
          PUSH_CHECK();
          S[sp + 1] = GLOBAL(n);
          ++sp;
          break;
        }
        case opLoadLocal: {
          const int n = OPERAND();
          PUSH_CHECK();
          S[sp + 1] = LOCAL(n);
          ++sp;
          break;
        }
        case opRefGlobal:
        case opRefLocal: {
          const int n = OPERAND();
          PUSH_CHECK();
          Put(S[++sp], vmref::Bits(op, n));
          break;
        }
        case opLoadGlobalElem: {
          const int n = OPERAND();
          Variant v = VarArrayGet(GLOBAL(n), {S[sp].AsInteger()});
          S[sp] = std::move(v);
          break;
        }
        case opLoadLocalElem: {
          const int n = OPERAND();
          Variant v = VarArrayGet(LOCAL(n), {S[sp].AsInteger()});
          S[sp] = std::move(v);
          break;
        }
        case opRefGlobalElem:
        case opRefLocalElem: {
          const int n = OPERAND();
          const std::int32_t e = S[sp].Type() == varInteger ? S[sp].VInteger() : S[sp].AsInteger();
          Put(S[sp], vmref::Bits(op, n, e));
          break;
        }

        case opAdd: {
          POP_CHECK(1);
          Variant& l = S[sp - 1];
          const Variant& r = S[sp];
          std::int32_t res;
          if (l.Type() == varInteger && r.Type() == varInteger &&
              !__builtin_add_overflow(l.VInteger(), r.VInteger(), &res)) {
            PutInt(l, res);
          } else if (l.Type() == varDouble && r.Type() == varDouble) {
            Put(l, l.VDouble() + r.VDouble());
          } else {
            vm::Add(l, r);
          }
          --sp;
          break;
        }
        case opSub: {
          POP_CHECK(1);
          Variant& l = S[sp - 1];
          const Variant& r = S[sp];
          std::int32_t res;
          if (l.Type() == varInteger && r.Type() == varInteger &&
              !__builtin_sub_overflow(l.VInteger(), r.VInteger(), &res)) {
            PutInt(l, res);
          } else if (l.Type() == varDouble && r.Type() == varDouble) {
            Put(l, l.VDouble() - r.VDouble());
          } else {
            vm::Sub(l, r);
          }
          --sp;
          break;
        }
        case opMul: {
          POP_CHECK(1);
          Variant& l = S[sp - 1];
          const Variant& r = S[sp];
          std::int32_t res;
          if (l.Type() == varInteger && r.Type() == varInteger &&
              !__builtin_mul_overflow(l.VInteger(), r.VInteger(), &res)) {
            PutInt(l, res);
          } else if (l.Type() == varDouble && r.Type() == varDouble) {
            Put(l, l.VDouble() * r.VDouble());
          } else {
            vm::Mul(l, r);
          }
          --sp;
          break;
        }
        case opDiv: {
          POP_CHECK(1);
          Variant& l = S[sp - 1];
          const Variant& r = S[sp];
          if (l.Type() == varInteger && r.Type() == varInteger) PutInt(l, IntDiv(l.VInteger(), r.VInteger()));
          else Put(l, RealDiv(l.AsDouble(), r.AsDouble()));
          --sp;
          break;
        }
        case opIntDiv:
        case opRem:
        case opBitAnd:
        case opBitOr:
        case opShr:
        case opShl: {
          POP_CHECK(1);
          const std::int32_t a = S[sp - 1].AsInteger(), b = S[sp].AsInteger();
          std::int32_t res = 0;
          switch (op) {
            case opIntDiv: res = IntDiv(a, b); break;
            case opRem: res = IntRem(a, b); break;
            case opBitAnd: res = a & b; break;
            case opBitOr: res = a | b; break;
            case opShr: res = a >> (b & 31); break;
            default: res = static_cast<std::int32_t>(static_cast<std::uint32_t>(a) << (b & 31)); break;
          }
          PutInt(S[sp - 1], res);
          --sp;
          break;
        }
        case opNeg: {
          Variant& v = S[sp];
          if (v.Type() == varInteger && v.VInteger() != std::numeric_limits<std::int32_t>::min())
            PutInt(v, -v.VInteger());
          else
            v = VarNeg(v);
          break;
        }
        case opNot: S[sp] = VarNot(S[sp]); break;
        case opAnd: {
          POP_CHECK(1);
          const bool v = Truth(S[sp - 1]) && Truth(S[sp]);
          PutBool(S[sp - 1], v);
          --sp;
          break;
        }
        case opOr: {
          POP_CHECK(1);
          const bool v = Truth(S[sp - 1]) || Truth(S[sp]);
          PutBool(S[sp - 1], v);
          --sp;
          break;
        }

        case opEq:
        case opNe:
        case opLt:
        case opGt:
        case opLe:
        case opGe: {
          POP_CHECK(1);
          const Variant& l = S[sp - 1];
          const Variant& r = S[sp];
          int c;
          if (l.Type() == varInteger && r.Type() == varInteger)
            c = l.VInteger() < r.VInteger() ? -1 : (l.VInteger() > r.VInteger() ? 1 : 0);
          else if (op == opEq || op == opNe)
            c = CompareForEq(l, r);
          else
            c = CompareForOrder(l, r);
          bool v = false;
          switch (op) {
            case opEq: v = c == 0; break;
            case opNe: v = c != 0; break;
            case opLt: v = c < 0; break;
            case opGt: v = c > 0; break;
            case opLe: v = c <= 0; break;
            default: v = c >= 0; break;
          }
          PutBool(S[sp - 1], v);
          --sp;
          // A comparison is nearly always followed by its conditional jump:
          // take both in one step (the state is what the two steps leave).
          if constexpr (kFuse && !kSingleStep) {
            if (*pc == opJumpIfFalse || *pc == opJumpIfTrue) {
              const bool jump = *pc == opJumpIfFalse ? !v : v;
              const int l = GetInt16LE(pc + 1);
              pc += 3;
              --sp;
              if (jump) JUMP(l);
            }
          }
          break;
        }

        case opIncRef:
        case opDecRef: {
          int kind, n;
          std::int32_t e;
          Variant& ref = S[sp];
          if (vmref::Fast(ref, kind, n, e) && (kind == vmref::kLocal || kind == vmref::kGlobal)) {
            Variant& target = kind == vmref::kLocal ? LOCAL(n) : GLOBAL(n);
            std::int32_t res;
            if (target.Type() == varInteger &&
                !(op == opIncRef ? __builtin_add_overflow(target.VInteger(), 1, &res)
                                 : __builtin_sub_overflow(target.VInteger(), 1, &res))) {
              PutInt(target, res);
            } else if (op == opIncRef) {
              vm::Add(target, Variant::FromInteger(1));
            } else {
              vm::Sub(target, Variant::FromInteger(1));
            }
            ref = target;
            if constexpr (kFuse && !kSingleStep) {
              if (*pc == opPop) {  // "i++;" as a statement
                ++pc;
                --sp;
              }
            }
            break;
          }
          SAVE();
          IncDecSlow(op == opIncRef ? 1 : -1);
          RELOAD();
          break;
        }

        case opAssign: {
          POP_CHECK(1);
          int kind, n;
          std::int32_t e;
          Variant& ref = S[sp - 1];
          const Variant& value = S[sp];
          if (vmref::Fast(ref, kind, n, e)) {
            switch (kind) {
              case vmref::kGlobal: GLOBAL(n) = value; break;
              case vmref::kLocal: LOCAL(n) = value; break;
              case vmref::kGlobalElem: VarArrayPut(GLOBAL(n), value, {e}); break;
              case vmref::kLocalElem: VarArrayPut(LOCAL(n), value, {e}); break;
              default: --sp; goto next;  // unknown kind: the value is dropped
            }
            ref = value;
            --sp;
            // An assignment statement drops its value: take the opPop along.
            if constexpr (kFuse && !kSingleStep) {
              if (*pc == opPop) {
                ++pc;
                --sp;
              }
            }
            break;
          }
          SAVE();
          AssignSlow();
          RELOAD();
          goto check;
        }

        case opLoadByRefArg: {
          const int n = OPERAND();
          if (CallDepth == 0) ThrowReturn();
          PUSH_CHECK();
          SAVE();
          LoadByRefArg(n);
          RELOAD();
          goto check;
        }
        case opStoreByRefArg: {
          const int a = OPERAND();
          const int b = OPERAND();
          if (CallDepth == 0) ThrowReturn();
          SAVE();
          StoreByRefArg(a, b);
          RELOAD();
          goto check;
        }

        case opHalt: Halted = true; goto check;

        case opCallFunc:
        case opCallMethod: {
          const int p = OPERAND();
          TFunCallback cb = Getter(M, p);
          ExtraParams.Module = M;
          SAVE();
          cb(S, &SP, &ExtraParams);
          RELOAD();
          goto check;
        }
        case opGetProp:
        case opGetIndexedProp:
        case opGetIndexedProp2: {
          const int p = OPERAND();
          const int extra = op == opGetProp ? 0 : (op == opGetIndexedProp ? 1 : 2);
          POP_CHECK(extra);
          TFunCallback cb = Getter(M, p);
          ExtraParams.ValueSlot = sp - extra;
          ExtraParams.ObjectSlot = sp - extra;
          if (extra >= 1) ExtraParams.Index1Slot = sp - extra + 1;
          if (extra == 2) ExtraParams.Index2Slot = sp;
          SAVE();
          cb(S, &SP, &ExtraParams);
          RELOAD();
          sp -= extra;
          if (sp < 0) ThrowVarsOverflow();
          goto check;
        }
        case opRefProp:
        case opRefIndexedProp:
        case opRefIndexedProp2: {
          const int p = OPERAND();
          const int extra = op == opRefProp ? 0 : (op == opRefIndexedProp ? 1 : 2);
          POP_CHECK(extra);
          sp -= extra;
          SAVE();
          MakePropRef(op, p, extra);
          break;
        }

        case opPushNamedConst: {
          const int n = OPERAND();
          PUSH_CHECK();
          if (n < 0 || n >= ResConsts->Count()) ThrowIndex(n);
          S[sp + 1] = ResConsts->Items(n)->ConstValue;
          ++sp;
          break;
        }

        case opSwitch: {
          const int n = OPERAND();
          if (n < 0 || sp < n + 1) ThrowVarsOverflow();
          const Variant& selector = S[sp - n];
          int k = 0;
          for (int j = 1; j <= n; ++j) {
            if (vm::Compare(selector, S[sp - n + j]) == 0) {
              k = j;
              break;
            }
          }
          if (k > 0) {
            if (pc - code + 3 * k > codeSize) ThrowBinSize();
            pc += 3 * k;
          }
          sp -= n + 1;
          break;
        }

        case kFirstUnusedOpcode ... 255: {
          // Past the end of the code the padding's mark is read.
          if (pc - 1 - code >= codeSize) {
            --pc;
            ThrowBinSize();
          }
          ThrowUnknownOp();
        }
      }
    next:
      if constexpr (kSingleStep) break;
      continue;
    check:
      // After instructions that may end a run: halt, finish, or the return of
      // the function the run entered.
      if (Halted || Finished || CallDepth < base) break;
      if (!M) ThrowReturn();
      if constexpr (kSingleStep) break;
    }
  } catch (...) {
    if (M) M->PC = static_cast<std::int32_t>(pc - code);
    SP = sp;
    throw;
  }
  if (M) M->PC = static_cast<std::int32_t>(pc - code);
  SP = sp;

#undef LOAD_MODULE
#undef SAVE
#undef RELOAD
#undef OPERAND
#undef PUSH_CHECK
#undef POP_CHECK
#undef JUMP
#undef LOCAL
#undef GLOBAL
#undef CONST
}

template void Runner::Execute<true>(int base);
template void Runner::Execute<false>(int base);

// ---------------------------------------------------------------------------
// The slow paths: references in array form, properties and by-reference
// arguments. Each runs with pc and sp handed to the members (SP, the current
// module's PC) and leaves them there.

void Runner::CallGetterAt(MModule* m, int p, int valueSlot, int objectSlot, int index1Slot, int index2Slot) {
  TFunCallback cb = Getter(m, p);
  ExtraParams.ValueSlot = valueSlot;
  ExtraParams.ObjectSlot = objectSlot;
  if (index1Slot >= 0) ExtraParams.Index1Slot = index1Slot;
  if (index2Slot >= 0) ExtraParams.Index2Slot = index2Slot;
  cb(Stack, &SP, &ExtraParams);
}

void Runner::CallSetterAt(MModule* m, int p, int valueSlot, int objectSlot, int index1Slot, int index2Slot) {
  TFunCallback cb = Setter(m, p);
  ExtraParams.ValueSlot = valueSlot;
  ExtraParams.ObjectSlot = objectSlot;
  if (index1Slot >= 0) ExtraParams.Index1Slot = index1Slot;
  if (index2Slot >= 0) ExtraParams.Index2Slot = index2Slot;
  cb(Stack, &SP, &ExtraParams);
}

// Pushes the object and indices of a property reference above `SP` (checked
// against the physical stack), runs `call` with the slots, and pops them.
template <class Call>
void Runner::WithPropertySlots(const vmref::Ref& r, Call&& call) {
  const int extra = r.Kind == vmref::kProp ? 1 : (r.Kind == vmref::kIndexedProp ? 2 : 3);
  if (SP + extra >= kStackSlots) ThrowVarsOverflow();
  const int top = SP;
  const int obj = top + 1;
  Stack[obj] = r.Obj;
  if (extra >= 2) Stack[obj + 1] = r.I1;
  if (extra == 3) Stack[obj + 2] = r.I2;
  SP = top + extra;
  struct PopBack {
    Runner* self;
    int top;
    ~PopBack() { self->SP = top; }
  } popBack{this, top};
  call(obj, extra >= 2 ? obj + 1 : -1, extra == 3 ? obj + 2 : -1);
}

void Runner::AssignSlow() {
  const vmref::Ref r = vmref::Decode(Stack[SP - 1]);
  MModule* m = CurrentModule;
  const int fb = Frames[CallDepth].SavedSP;
  const Variant& value = Stack[SP];
  switch (r.Kind) {
    case vmref::kGlobal: vmref::GlobalAt(m, r.N) = value; break;
    case vmref::kLocal: Stack[vmref::SlotAt(fb, r.N)] = value; break;
    case vmref::kGlobalElem: VarArrayPut(vmref::GlobalAt(m, r.N), value, {r.E}); break;
    case vmref::kLocalElem: VarArrayPut(Stack[vmref::SlotAt(fb, r.N)], value, {r.E}); break;
    case vmref::kProp:
    case vmref::kIndexedProp:
    case vmref::kIndexedProp2: {
      const int valueSlot = SP;
      WithPropertySlots(r, [&](int obj, int i1, int i2) { CallSetterAt(m, r.P, valueSlot, obj, i1, i2); });
      break;
    }
    default:
      --SP;  // an unknown kind keeps the reference and drops the value
      return;
  }
  Stack[SP - 1] = Stack[SP];
  --SP;
}

void Runner::IncDecSlow(int delta) {
  const vmref::Ref r = vmref::Decode(Stack[SP]);
  MModule* m = CurrentModule;
  const int fb = Frames[CallDepth].SavedSP;
  const Variant one = Variant::FromInteger(1);
  auto change = [&](Variant& v) {
    if (delta > 0) vm::Add(v, one);
    else vm::Sub(v, one);
  };
  switch (r.Kind) {
    case vmref::kGlobal: {
      Variant& g = vmref::GlobalAt(m, r.N);
      change(g);
      Stack[SP] = g;
      break;
    }
    case vmref::kLocal: {
      Variant& s = Stack[vmref::SlotAt(fb, r.N)];
      change(s);
      Stack[SP] = s;
      break;
    }
    case vmref::kGlobalElem:
    case vmref::kLocalElem: {
      Variant& a = r.Kind == vmref::kGlobalElem ? vmref::GlobalAt(m, r.N) : Stack[vmref::SlotAt(fb, r.N)];
      Variant v = VarArrayGet(a, {r.E});
      change(v);
      VarArrayPut(a, v, {r.E});
      Stack[SP] = VarArrayGet(a, {r.E});
      break;
    }
    default: break;  // other kinds: nothing happens
  }
}

void Runner::LoadByRefArg(int n) {
  const int a = Slot(static_cast<std::int16_t>(n + Frames[CallDepth].SavedSP));
  const int fbc = Frames[CallDepth - 1].SavedSP;
  const int callerIndex = Frames[CallDepth].ModuleIndex;
  // Push the copy's slot; it keeps its old value for kinds not listed.
  ++SP;
  const int copy = SP;
  const vmref::Ref r = vmref::Decode(Stack[a]);
  auto caller = [&]() -> MModule* { return Modules->GetModule(callerIndex); };
  switch (r.Kind) {
    case vmref::kGlobal: Stack[copy] = vmref::GlobalAt(caller(), r.N); break;
    case vmref::kLocal: Stack[copy] = Stack[vmref::SlotAt(fbc, r.N)]; break;
    case vmref::kGlobalElem: Stack[copy] = VarArrayGet(vmref::GlobalAt(caller(), r.N), {r.E}); break;
    case vmref::kLocalElem: Stack[copy] = VarArrayGet(Stack[vmref::SlotAt(fbc, r.N)], {r.E}); break;
    case vmref::kProp:
    case vmref::kIndexedProp:
    case vmref::kIndexedProp2: {
      MModule* mc = caller();
      WithPropertySlots(r, [&](int obj, int i1, int i2) { CallGetterAt(mc, r.P, copy, obj, i1, i2); });
      break;
    }
    default: break;
  }
}

void Runner::StoreByRefArg(int a, int b) {
  const int fb = Frames[CallDepth].SavedSP;
  const int source = Slot(static_cast<std::int16_t>(fb + a));
  const int arg = Slot(static_cast<std::int16_t>(fb + b));
  const int fbc = Frames[CallDepth - 1].SavedSP;
  const int callerIndex = Frames[CallDepth].ModuleIndex;
  const vmref::Ref r = vmref::Decode(Stack[arg]);
  auto caller = [&]() -> MModule* { return Modules->GetModule(callerIndex); };
  switch (r.Kind) {
    case vmref::kGlobal: vmref::GlobalAt(caller(), r.N) = Stack[source]; break;
    case vmref::kLocal: Stack[vmref::SlotAt(fbc, r.N)] = Stack[source]; break;
    case vmref::kGlobalElem: VarArrayPut(vmref::GlobalAt(caller(), r.N), Stack[source], {r.E}); break;
    case vmref::kLocalElem: VarArrayPut(Stack[vmref::SlotAt(fbc, r.N)], Stack[source], {r.E}); break;
    case vmref::kProp:
    case vmref::kIndexedProp:
    case vmref::kIndexedProp2: {
      MModule* mc = caller();
      WithPropertySlots(r, [&](int obj, int i1, int i2) { CallSetterAt(mc, r.P, source, obj, i1, i2); });
      break;
    }
    default: break;
  }
}

void Runner::MakePropRef(int kind, int p, int extra) {
  // The object (and indices) were at SP .. SP + extra; the reference replaces
  // the object, the spare Variants hold the parts while it is built.
  const int obj = SP;
  Spare[0] = Stack[obj];
  Spare[1] = extra >= 1 ? Stack[obj + 1] : Variant();
  Spare[2] = extra == 2 ? Stack[obj + 2] : Variant();
  Variant ref;
  switch (kind) {
    case opRefProp: ref = VarArrayOf({Variant::FromSmallint(vmref::kProp), Spare[0], Variant::FromSmallint(p)}); break;
    case opRefIndexedProp:
      ref = VarArrayOf({Variant::FromSmallint(vmref::kIndexedProp), Spare[0], Spare[1], Variant::FromSmallint(p)});
      break;
    default:
      ref = VarArrayOf(
          {Variant::FromSmallint(vmref::kIndexedProp2), Spare[0], Spare[1], Spare[2], Variant::FromSmallint(p)});
      break;
  }
  Stack[obj] = std::move(ref);
}
