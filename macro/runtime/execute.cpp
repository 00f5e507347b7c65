// The instruction loop of the virtual machine: one handler per opcode, reached
// by threaded dispatch (labels as values; a switch where the compiler has
// none) through the module's dispatch map, which also starts the fused steps
// of the compiler's common sequences (dispatchmap.h). Operands are read
// straight from the code bytes; the hot values (pc, sp, frame base, the
// module's tables) live in locals and are written back before anything that
// can look at them (callbacks, nested runs, exceptions).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "macro/compiler/impexplist.h"
#include "macro/compiler/resconstlist.h"
#include "macro/runtime/dispatchmap.h"
#include "macro/runtime/loopvalues.h"
#include "macro/runtime/mmodule.h"
#include "macro/runtime/refs.h"
#include "macro/runtime/rres.h"
#include "macro/runtime/runner.h"
#include "macro/runtime/vmops.h"
#include "macro/runtime/vmsteps.h"
#include "platform/rtl/sysconst.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/variant_fast.h"

// Threaded dispatch needs the compiler's labels-as-values extension.
#if !defined(ZOT_VM_THREADED)
#if defined(__GNUC__)
#define ZOT_VM_THREADED 1
#else
#define ZOT_VM_THREADED 0
#endif
#endif

using namespace macro;
using namespace vmstep;
using namespace vmfuse;
using namespace vmloop;


template <bool kSingleStep, bool kBudgeted>
void Runner::Execute(int base) {
  MModule* M = CurrentModule;
  MModuleList* const ML = Modules.get();
  Variant* const S = Stack;
  const std::uint8_t* code = nullptr;
  const std::uint8_t* pc = nullptr;
  std::uintptr_t xd = 0;  // from a code byte to its dispatch map byte
  // The jump table (dispatchmap.h) as distances, less four times the code's
  // start: four times an operand's address from it is that operand's entry.
  std::uintptr_t tx = 0;
  const std::int32_t* labels = nullptr;
  unsigned nlabels = 0;
  Variant* G = nullptr;
  unsigned nglobals = 0;
  const Variant* C = nullptr;
  unsigned nconsts = 0;
  std::int32_t codeSize = 0;
  // The top of the value stack as a pointer (sp = top - S), and the highest
  // top a push may leave.
  Variant* top = S + SP;
  const Variant* const limit = S + kMaxSP;
  // Set when a callback left an sp outside the stack: the failure keeps it.
  bool keepSP = false;
  int fb = Frames[CallDepth].SavedSP;
  // The frame base as a pointer (S + fb), kept in step with fb.
  Variant* F = S + fb;
  // Set while the fused steps may leave the slots above sp as they are
  // (CHECK_LEAN); they then skip the values the separate instructions would
  // have left there.
  bool lean = false;
  // The call depth at which lean was last found true: the frames from there
  // up were entered by lean calls, so a return into one of them stays lean.
  int leanBase = 0;
  // The highest frame base a lean run may have: from there the stack has
  // room for the deepest push of the module's code (MModule::stackRoom_), so
  // a lean step need not test for room. A call above it ends the lean run.
  const Variant* leanLimit = S;
  // What the plain handlers know of the run: nothing. The bodies built twice
  // (LEAN_HANDLER) have their own constant, true in the lean copy.
  [[maybe_unused]] constexpr bool kLean = false;

  // The module's dispatch map, jump table and stack-depth proof, made at its
  // first run (out of line: the loop's registers stay as they are).
  const auto prepareModule = [](MModule* m) __attribute__((noinline, cold)) {
    const std::uint8_t* const c = m->Code.data();
    const std::size_t size = m->Code.size();
    m->dispatchMap_ = BuildDispatchMap(c, size, m->CodeSize);
    m->jumpTargets_ = BuildJumpTargets(c, size, m->CodeSize, m->LabelTargets);
    MarkLoopSteps(c, m->dispatchMap_, m->jumpTargets_);
    for (std::size_t i = 0; i < m->jumpTargets_.size(); ++i)
      m->jumpTargets_[i] =
          m->jumpTargets_[i] < 0 ? kNoJumpTarget : m->jumpTargets_[i] - static_cast<std::int32_t>(i);
    m->stackRoom_ = kMaxSP;
    m->stackDepths_ = ProveStackDepths(c, size, m->CodeSize, m->LabelTargets, m->dispatchMap_,
                                       static_cast<std::int32_t>(m->Constants.size()),
                                       static_cast<std::int32_t>(m->Globals.size()), &m->stackRoom_);
  };

#define LIKELY(x) __builtin_expect(!!(x), 1)
#define UNLIKELY(x) __builtin_expect(!!(x), 0)
#define I16(p) GetInt16LE(p)
#define LOAD_MODULE()                                                                                         \
  do {                                                                                                        \
    code = M->Code.data();                                                                                    \
    codeSize = M->CodeSize;                                                                                   \
    labels = M->LabelTargets.data();                                                                          \
    nlabels = static_cast<unsigned>(M->LabelTargets.size());                                                  \
    G = M->Globals.data();                                                                                    \
    nglobals = static_cast<unsigned>(M->Globals.size());                                                      \
    C = M->Constants.data();                                                                                  \
    nconsts = static_cast<unsigned>(M->Constants.size());                                                     \
    if constexpr (!kSingleStep) {                                                                             \
      if (M->dispatchMap_.size() != M->Code.size()) prepareModule(M);                                         \
      leanLimit = S + std::max(0, kMaxSP - M->stackRoom_);                                                    \
      tx = reinterpret_cast<std::uintptr_t>(M->jumpTargets_.data()) - (reinterpret_cast<std::uintptr_t>(code) << 2); \
      xd = reinterpret_cast<std::uintptr_t>(M->dispatchMap_.data()) - reinterpret_cast<std::uintptr_t>(code); \
    }                                                                                                         \
  } while (0)
// Whether the fused steps may skip the slots above sp and the checks of
// their operands from pc on: the module's code passed the stack-depth proof,
// sp - fb at pc is the depth the proof found there and the frame base lies
// high enough for the lowest local its function names. Taken wherever the
// loop arrives at a position other than by the proof's own paths: its start,
// after a built-in or a nested run, a call into another module, a return.
// (A call inside the module keeps it: the proof has checked each call's
// depth against the called function's lowest local.)
#define CHECK_LEAN()                                                                                  \
  do {                                                                                                \
    if constexpr (!kSingleStep) {                                                                     \
      const std::size_t at_ = static_cast<std::size_t>(pc - code);                                    \
      lean = at_ < M->stackDepths_.size() && M->stackDepths_[at_].depth == static_cast<int>(top - F) && \
             fb + M->stackDepths_[at_].lowest >= 0 && F <= leanLimit;                                 \
      leanBase = CallDepth;                                                                           \
      USE_LEAN_HANDLERS();                                                                            \
    }                                                                                                 \
  } while (0)
// A value a fused step leaves above sp, which only code that fails the
// proof can read: written unless the step runs lean.
// Whether pushing n more values would pass the stack's limit; never in a
// lean run (leanLimit).
#define NO_ROOM(n) (!kLean && top + (n) > limit)
#define DEAD(stmt)  \
  do {              \
    if (!kLean) {   \
      stmt;         \
    }               \
  } while (0)
// A fused step's body twice: for a lean run (kLean true: no values above sp,
// no range checks) and for any other, so that neither tests the flag.
#define LEAN_SPLIT(...) SPLIT_ON(lean, kLean, __VA_ARGS__)
// A body twice, with `name` a constant true where `cond` holds and false
// elsewhere, so that each copy is built for its case.
#define SPLIT_ON(cond, name, ...)                  \
  if (cond) {                                      \
    [[maybe_unused]] constexpr bool name = true;   \
    __VA_ARGS__                                    \
  } else {                                         \
    [[maybe_unused]] constexpr bool name = false;  \
    __VA_ARGS__                                    \
  }
// Hands pc and sp to the members before a callback or a nested run may look.
#define SAVE()                                    \
  do {                                            \
    M->PC = static_cast<std::int32_t>(pc - code); \
    SP = static_cast<std::int32_t>(top - S);      \
  } while (0)
// The top as a callback or nested run left SP, refused beyond the stack.
#define TAKE_SP()                                                              \
  do {                                                                         \
    if (UNLIKELY(static_cast<unsigned>(SP) > static_cast<unsigned>(kMaxSP))) { \
      keepSP = true;                                                           \
      ThrowVarsOverflow();                                                     \
    }                                                                          \
    top = S + SP;                                                              \
  } while (0)
// Takes them back afterwards; a nested run restored the module and its pc.
// A run that stays lean comes back to the same module, position, frame and
// top (a built-in's usual return) and needs no new check.
#define RELOAD()                                                               \
  do {                                                                         \
    MModule* const m0_ = M;                                                    \
    const std::uint8_t* const pc0_ = pc;                                       \
    Variant* const top0_ = top;                                                \
    Variant* const f0_ = F;                                                    \
    M = CurrentModule;                                                         \
    LOAD_MODULE();                                                             \
    pc = code + M->PC;                                                         \
    fb = Frames[CallDepth].SavedSP;                                            \
    F = S + fb;                                                                \
    TAKE_SP();                                                                 \
    if (!lean || M != m0_ || pc != pc0_ || top != top0_ || F != f0_)           \
      CHECK_LEAN();                                                            \
  } while (0)
// A built-in call: pc and sp handed over as SAVE does, with the count of the
// machine's moves (Runner::Moves) before it.
#define SAVE_CALL() \
  SAVE();           \
  const std::uint32_t moves0_ = Moves
// After the call: true when it ran no macro code (nothing entered the loop)
// and left the current module and its data, the call depth, pc and the run
// state as they were: every change of those outside the loop counts a move.
#define CALL_LEFT_STATE() (Moves == moves0_)
// Takes the state back after a built-in call that left the rest as it was
// (CALL_LEFT_STATE): only sp; otherwise the handler takes all of it (RELOAD).
#define TAKE_SP_AFTER_CALL()                                                     \
  do {                                                                           \
    Variant* const top0_ = top;                                                  \
    TAKE_SP();                                                                   \
    if (!lean || top != top0_) CHECK_LEAN();                                     \
  } while (0)
#define PUSH_CHECK() \
  if (UNLIKELY(top >= limit)) ThrowVarsOverflow()
#define POP_CHECK(n) \
  if (UNLIKELY(top - S < (n))) ThrowVarsOverflow()
#define JUMP(L)                                                         \
  do {                                                                  \
    const int l_ = (L);                                                 \
    if (UNLIKELY(static_cast<unsigned>(l_) >= nlabels)) ThrowBinSize(); \
    pc = code + labels[l_];                                             \
  } while (0)
// The jump through the label operand at `p` (a code pointer); the jump table
// saves reading the label's number and then its offset. A lean run's jumps
// all have their entries: the proof has found each of their labels inside
// the table, at instructions the table's walk reads too.
// A jump taken back (to before its operand) spends a unit of the run's
// budget (Runner::RunBudget) before pc moves; a Call's own jump does not
// (JUMP_THROUGH(p, false)): the call spent one. Only single steps and the
// copy of the loop for runs with a budget (kBudgeted) have the test.
#define JUMP_AT(p) JUMP_THROUGH(p, true)
#define JUMP_THROUGH(p, spends)                                  \
  do {                                                           \
    if constexpr (kSingleStep) {                                 \
      JUMP_BY_LABEL(p, spends);                                  \
    } else {                                                     \
      const std::int32_t d_ = *reinterpret_cast<const std::int32_t*>(tx + (reinterpret_cast<std::uintptr_t>(p) << 2)); \
      if (kLean || LIKELY(d_ != kNoJumpTarget)) {                \
        if ((spends) && d_ < 0) SPEND_BUDGET();                  \
        pc = (p) + d_;                                           \
      } else {                                                   \
        JUMP_BY_LABEL(p, spends);                                \
      }                                                          \
    }                                                            \
  } while (0)
#define JUMP_BY_LABEL(p, spends)                                        \
  do {                                                                  \
    const int l_ = I16(p);                                              \
    if (UNLIKELY(static_cast<unsigned>(l_) >= nlabels)) ThrowBinSize(); \
    if ((spends) && code + labels[l_] < (p)) SPEND_BUDGET();            \
    pc = code + labels[l_];                                             \
  } while (0)
#define SPEND_BUDGET()                                                                      \
  do {                                                                                      \
    if constexpr (kSingleStep || kBudgeted) {                                               \
      if (UNLIKELY(RunBudget != 0) && ++BudgetSpent > RunBudget) ThrowBudgetSpent();        \
    }                                                                                       \
  } while (0)
#define LOCAL(n) S[Slot(fb + (n))]
#define GLOBAL(n) (static_cast<unsigned>(n) < nglobals ? G[n] : (ThrowIndex(n), G[0]))
#define CONST(n) (static_cast<unsigned>(n) < nconsts ? C[n] : (ThrowIndex(n), C[0]))
// Local n when it lies at or below sp (where a compiled function's locals
// and arguments always are; the proof has shown it for a lean run); null
// otherwise. These and DEAD are for the bodies inside LEAN_SPLIT.
#define LOCAL_BELOW_TOP(n) (kLean ? NotNull(F + (n)) : LocalBelowTop(F, (n), S, top))
// Constant and global n of a fused step, null outside the table (which a
// lean run's code never names).
#define CONST_AT(n) (kLean ? NotNull(C + (n)) : TableAt(C, nconsts, (n)))
#define GLOBAL_AT(n) (kLean ? NotNull(G + (n)) : TableAt(G, nglobals, (n)))
// The dispatch map byte of a code position.
#define MAP_AT(p) (*reinterpret_cast<const std::uint8_t*>(reinterpret_cast<std::uintptr_t>(p) + xd))

// clang-format off
#if ZOT_VM_THREADED
  static const void* const kHandlers[kDispatchCount] = {
#define ZOT_OP_LABEL(num, name, ops, stack, meaning) &&L_##name,
      ZOT_OPCODES(ZOT_OP_LABEL)
#undef ZOT_OP_LABEL
#define ZOT_FUSED_LABEL(name, sequence) &&LN_##name,
      ZOT_FUSED_OPS(ZOT_FUSED_LABEL)
#undef ZOT_FUSED_LABEL
      &&L_kBadOp,
  };
  // The same with each fused step whose body is built twice (LEAN_HANDLER)
  // entered at its lean body, chosen while the run is lean, so that the
  // steps do not test the flag.
  static const void* const kLeanHandlers[kDispatchCount] = {
#define ZOT_OP_LABEL(num, name, ops, stack, meaning) &&L_##name,
      ZOT_OPCODES(ZOT_OP_LABEL)
#undef ZOT_OP_LABEL
#define ZOT_FUSED_LABEL(name, sequence) &&LL_##name,
      ZOT_FUSED_OPS(ZOT_FUSED_LABEL)
#undef ZOT_FUSED_LABEL
      &&L_kBadOp,
  };
  const void* const* handlers = kHandlers;
#define USE_LEAN_HANDLERS() handlers = lean ? kLeanHandlers : kHandlers
#define HANDLER(name)                \
  L_##name: __attribute__((unused)); \
  LL_##name: __attribute__((unused)); \
  LN_##name: __attribute__((unused));
// A fused step built twice: the plain table enters it at its body for any
// run, the lean table at its lean body; a goto to its name tests the flag.
#define LEAN_HANDLER(name, ...)                      \
  L_##name: __attribute__((unused));                 \
  if (!lean) goto LN_##name;                         \
  LL_##name: {                                       \
    [[maybe_unused]] constexpr bool kLean = true;    \
    __VA_ARGS__                                      \
  }                                                  \
  LN_##name: {                                       \
    [[maybe_unused]] constexpr bool kLean = false;   \
    __VA_ARGS__                                      \
  }
// A fused step built for a lean run alone: any other run takes `other`.
#define LEAN_ONLY_HANDLER(name, other, ...)            \
  L_##name: __attribute__((unused));                 \
  LN_##name: __attribute__((unused));                \
  if (!lean) goto other;                             \
  LL_##name: {                                       \
    [[maybe_unused]] constexpr bool kLean = true;    \
    __VA_ARGS__                                      \
  }
#define DISPATCH_ON(x) goto *handlers[(x)]
#else
  int dispatchOp = 0;
#if defined(__GNUC__)
#define ZOT_LABEL_MAY_BE_UNUSED __attribute__((unused));
#else
#define ZOT_LABEL_MAY_BE_UNUSED
#endif
#define HANDLER(name) \
  case name:          \
  L_##name:           \
  ZOT_LABEL_MAY_BE_UNUSED
#define LEAN_HANDLER(name, ...) HANDLER(name) { LEAN_SPLIT(__VA_ARGS__) }
#define LEAN_ONLY_HANDLER(name, other, ...)          \
  HANDLER(name) {                                    \
    if (!lean) goto other;                           \
    [[maybe_unused]] constexpr bool kLean = true;    \
    __VA_ARGS__                                      \
  }
#define USE_LEAN_HANDLERS() (void)0
#define DISPATCH_ON(x) \
  do {                 \
    dispatchOp = (x);  \
    goto dispatch;     \
  } while (0)
#endif
// clang-format on
// The next instruction; a single step ends here.
#define NEXT()                 \
  do {                         \
    if constexpr (kSingleStep) \
      goto done;               \
    else                       \
      DISPATCH_ON(MAP_AT(pc)); \
  } while (0)
// The next instruction, where a Nop (the label of an if's end) is passed
// and a plain Jump (a statement closing a loop's body or an if's branch) is
// taken without a dispatch of their own.
#define NEXT_OR_JUMP()                          \
  do {                                          \
    if constexpr (!kSingleStep) {               \
      if (MAP_AT(pc) == opNop) ++pc;            \
      if (MAP_AT(pc) == opJump) {               \
        const std::uint8_t* const jl_ = pc + 1; \
        pc += 3;                                \
        JUMP_AT(jl_);                           \
      }                                         \
    }                                           \
    NEXT();                                     \
  } while (0)
// At a jump's target, the loop's test "LoadLocal a; PushConst c | LoadLocal
// b; CMP; JumpIfFalse|True" of the local a that holds the integer `value`
// just written (at or below sp), against an integer bound in a constant or
// in another local ("k <= n"), runs without a dispatch of its own.
#define CHAINED_LOOP_TEST(a, value)                                                          \
  do {                                                                                       \
    const std::uint8_t m_ = MAP_AT(pc);                                                      \
    if ((m_ == xLocalConstCmpJump || m_ == xLocalLocalCmpJump) && I16(pc + 1) == (a) &&      \
        LIKELY(!NO_ROOM(2))) {                                                               \
      const Variant* const rp_ =                                                             \
          m_ == xLocalConstCmpJump ? CONST_AT(I16(pc + 4)) : LOCAL_BELOW_TOP(I16(pc + 4));   \
      if (LIKELY(rp_ && rp_->Type() == varInteger)) {                                        \
        const std::int32_t b_ = rp_->VInteger();                                             \
        const std::uint8_t c_ = pc[6];                                                       \
        const bool v_ = c_ == opLe   ? (value) <= b_                                         \
                        : c_ == opLt ? (value) < b_                                          \
                                     : Accepts(c_, OrderBit((value), b_));                   \
        const bool jump_ = JumpsOn(pc[7], v_);                                               \
        const std::uint8_t* const l2_ = pc + 8;                                              \
        DEAD(PutBool(top[1], v_));                                                           \
        DEAD(PutInt(top[2], b_));                                                            \
        pc += 10;                                                                            \
        if (jump_) JUMP_AT(l2_);                                                             \
      }                                                                                      \
    }                                                                                        \
  } while (0)
// After instructions that may end a run: halt, finish, or the return of the
// function the run entered.
#define CHECK()                                            \
  do {                                                     \
    if (Halted || Finished || CallDepth < base) goto done; \
    if (!M) ThrowReturn();                                 \
    NEXT();                                                \
  } while (0)

  // Bodies shared by a plain instruction and the fused steps that start with
  // it or go on into it.
#define BODY_LOAD_LOCAL()      \
  {                            \
    const int n = I16(pc + 1); \
    pc += 3;                   \
    PUSH_CHECK();              \
    CopyTo(top[1], LOCAL(n));  \
    ++top;                     \
  }
#define BODY_ARITH(intOp, realOp, slowOp)                                                           \
  {                                                                                                 \
    pc += 1;                                                                                        \
    POP_CHECK(1);                                                                                   \
    Variant& l = top[-1];                                                                           \
    const Variant& r = *top;                                                                        \
    std::int32_t res;                                                                               \
    if (l.Type() == varInteger && r.Type() == varInteger && intOp(l.VInteger(), r.VInteger(), res)) \
      SetInt(l, res);                                                                               \
    else if (l.Type() == varDouble && r.Type() == varDouble)                                        \
      Set(l, l.VDouble() realOp r.VDouble());                                                       \
    else                                                                                            \
      slowOp(l, r);                                                                                 \
    --top;                                                                                          \
  }

  // The slow path of Add: strings may append in place ("s = s + x").
#define ADD_SLOW(l, r)                                                                                  \
  do {                                                                                                  \
    if constexpr (!kSingleStep) {                                                                       \
      if ((l).Type() == varString && top - S >= 2)                                                      \
        ReleaseAppendTarget((l), top[-2], S, fb, G, nglobals, C, nconsts, pc, code + codeSize);         \
    }                                                                                                   \
    vm::Add((l), (r));                                                                                  \
  } while (0)

  ++Moves;
  LOAD_MODULE();
  pc = code + M->PC;
  CHECK_LEAN();
  try {
#if ZOT_VM_THREADED
    if constexpr (kSingleStep)
      DISPATCH_ON(RawDispatch(*pc));
    else
      DISPATCH_ON(MAP_AT(pc));
#else
    dispatchOp = kSingleStep ? RawDispatch(*pc) : MAP_AT(pc);
  dispatch:
    switch (dispatchOp) {
#endif

    // ---- Control ------------------------------------------------------------
    HANDLER(opNop)
    HANDLER(opEnter)
    HANDLER(opXor)
    HANDLER(opNop53)
    HANDLER(opNop54) {
      pc += 1;
      NEXT();
    }

    HANDLER(opJump) {
      const std::uint8_t* const l = pc + 1;
      pc += 3;
      JUMP_AT(l);
      NEXT();
    }

    HANDLER(opReturnValue) {
      const int n = I16(pc + 1);
      pc += 3;
      CopyTo(LOCAL(n), *top);
      goto doReturn;
    }
    HANDLER(opReturn) {
      pc += 1;
      goto doReturn;
    }
  doReturn : {
    if (CallDepth == 0) {
      Finished = true;
      CHECK();
    }
    const TCallFrame& f = Frames[CallDepth];
    if (UNLIKELY(f.ModuleIndex != ML->CurrentIndex || M == nullptr)) {
      // Back into another module (or one that is gone).
      ML->CurrentIndex = f.ModuleIndex;
      M = f.ModuleIndex >= 0 && f.ModuleIndex < ML->Count() ? ML->GetModule(f.ModuleIndex) : nullptr;
      CurrentModule = M;
      if (M) LOAD_MODULE();
      top = S + f.SavedSP;
      --CallDepth;
      fb = Frames[CallDepth].SavedSP;
      F = S + fb;
      if (M) pc = code + f.ReturnPos;
      if (Halted || Finished || CallDepth < base) goto done;
      if (!M) ThrowReturn();
      CHECK_LEAN();
    } else {
      // The same module, which is there: no module to test again.
      top = S + f.SavedSP;
      --CallDepth;
      fb = Frames[CallDepth].SavedSP;
      F = S + fb;
      pc = code + f.ReturnPos;
      if (Halted || Finished || CallDepth < base) goto done;
      if (!lean || CallDepth < leanBase) CHECK_LEAN();
    }
    if constexpr (!kSingleStep) {
      // The caller's "Drop n" of the arguments goes on here.
      if (*pc == opDrop) {
        const std::ptrdiff_t to = (top - S) - I16(pc + 1);
        if (LIKELY(to >= 0 && to <= kMaxSP)) {
          top = S + to;
          pc += 3;
        }
      }
    }
    NEXT();
  }

    HANDLER(opCall) {
      pc += 3;
      if (UNLIKELY(CallDepth >= kMaxDepth)) ThrowCallsOverflow();
      SPEND_BUDGET();
      ++CallDepth;
      fb = static_cast<int>(top - S);
      F = top;
      Frames[CallDepth] = {static_cast<std::int32_t>(pc - code), fb, ML->CurrentIndex};
      if (UNLIKELY(F > leanLimit)) {
        lean = false;
        USE_LEAN_HANDLERS();
      }
      JUMP_THROUGH(pc - 2, false);
      NEXT();
    }

    HANDLER(opCallImport) {
      const int i = I16(pc + 1);
      pc += 3;
      if (UNLIKELY(CallDepth >= kMaxDepth)) ThrowCallsOverflow();
      SPEND_BUDGET();
      ++CallDepth;
      fb = static_cast<int>(top - S);
      F = top;
      Frames[CallDepth] = {static_cast<std::int32_t>(pc - code), fb, ML->CurrentIndex};
      SAVE();
      if (!M->Imports || i < 0 || i >= M->Imports->Count()) ThrowIndex(i);
      if (QuickLoad) ResolveImport(i);
      const TImpExpItem* imp = M->Imports->Items(i);
      SwitchModule(imp->ModuleName);
      M = CurrentModule;
      LOAD_MODULE();
      JUMP(static_cast<std::int16_t>(imp->Address));
      M->PC = static_cast<std::int32_t>(pc - code);
      CHECK_LEAN();
      NEXT();
    }

    HANDLER(opJumpIfTrue) {
      const std::uint8_t* const l = pc + 1;
      pc += 3;
      POP_CHECK(1);
      const bool t = Truth(*top);
      --top;
      if (t) JUMP_AT(l);
      NEXT();
    }
    HANDLER(opJumpIfFalse) {
      const std::uint8_t* const l = pc + 1;
      pc += 3;
      POP_CHECK(1);
      const bool t = NotTruth(*top);
      --top;
      if (t) JUMP_AT(l);
      NEXT();
    }

    HANDLER(opSwitch) {
      const int n = I16(pc + 1);
      pc += 3;
      if (n < 0 || top - S < n + 1) ThrowVarsOverflow();
      const Variant& selector = top[-n];
      int k = 0;
      for (int j = 1; j <= n; ++j) {
        if (vm::Compare(selector, top[j - n]) == 0) {
          k = j;
          break;
        }
      }
      if (k > 0) {
        if (pc - code + 3 * k > codeSize) ThrowBinSize();
        pc += 3 * k;
      }
      top -= n + 1;
      NEXT();
    }

    HANDLER(opHalt) {
      pc += 1;
      Halted = true;
      CHECK();
    }

    // ---- Pushes and pops ----------------------------------------------------
    HANDLER(opPushInt)
    HANDLER(opPushNullObject) {
      pc += 1;
      PUSH_CHECK();
      PutInt(*++top, 0);
      NEXT();
    }
    HANDLER(opPushString) {
      pc += 1;
      PUSH_CHECK();
      *++top = Variant(AnsiString());
      NEXT();
    }
    HANDLER(opPushFloat) {
      pc += 1;
      PUSH_CHECK();
      Put(*++top, 0.0);
      NEXT();
    }
    HANDLER(opPushDate) {
      pc += 1;
      PUSH_CHECK();
      *++top = Variant::FromDate(0.0);
      NEXT();
    }
    HANDLER(opPushBool) {
      pc += 1;
      PUSH_CHECK();
      PutBool(*++top, false);
      NEXT();
    }
    HANDLER(opPushVariant) {
      pc += 1;
      PUSH_CHECK();
      (++top)->Clear();
      NEXT();
    }

    HANDLER(opNewIntArray)
    HANDLER(opNewStringArray)
    HANDLER(opNewFloatArray)
    HANDLER(opNewDateArray)
    HANDLER(opNewBoolArray)
    HANDLER(opNewVariantArray) {
      const std::uint8_t op = *pc;
      const int h = I16(pc + 1);
      pc += 3;
      PUSH_CHECK();
      TVarType type = varVariant;
      switch (op) {
        case opNewIntArray:
          type = varInteger;
          break;
        case opNewStringArray:
          type = varOleStr;
          break;
        case opNewFloatArray:
          type = varDouble;
          break;
        case opNewDateArray:
          type = varDate;
          break;
        case opNewBoolArray:
          type = varBoolean;
          break;
        default:
          break;
      }
      {  // the temporary ends before the jump to the next handler
        Variant a = VarArrayCreate({0, h}, type);
        *++top = std::move(a);
      }
      NEXT();
    }

    HANDLER(opPop) {
      pc += 1;
      POP_CHECK(1);
      --top;
      NEXT();
    }
    HANDLER(opPushSlot) {
      pc += 1;
      PUSH_CHECK();
      ++top;
      NEXT();
    }
    HANDLER(opDrop)
    HANDLER(opReserve) {
      const std::uint8_t op = *pc;
      const int n = I16(pc + 1);
      pc += 3;
      const std::ptrdiff_t to = op == opDrop ? (top - S) - n : (top - S) + n;
      if (to < 0 || to > kMaxSP) ThrowVarsOverflow();
      top = S + to;
      NEXT();
    }

    // ---- Loads and references -----------------------------------------------
    HANDLER(opPushConst) {
      const int n = I16(pc + 1);
      pc += 3;
      PUSH_CHECK();
      CopyTo<true>(top[1], CONST(n));
      ++top;
      NEXT();
    }
    HANDLER(opLoadGlobal) {
      const int n = I16(pc + 1);
      pc += 3;
      PUSH_CHECK();
      CopyTo(top[1], GLOBAL(n));
      ++top;
      NEXT();
    }
    HANDLER(opLoadLocal) {
      BODY_LOAD_LOCAL();
      NEXT();
    }
    HANDLER(opRefGlobal)
    HANDLER(opRefLocal) {
      const std::uint8_t op = *pc;
      const int n = I16(pc + 1);
      pc += 3;
      PUSH_CHECK();
      Put(*++top, vmref::Bits(op, n));
      NEXT();
    }
    HANDLER(opLoadGlobalElem) {
      const int n = I16(pc + 1);
      pc += 3;
      LoadElement(*top, GLOBAL(n), IntOf(*top));
      NEXT();
    }
    HANDLER(opLoadLocalElem) {
      const int n = I16(pc + 1);
      pc += 3;
      LoadElement(*top, LOCAL(n), IntOf(*top));
      NEXT();
    }
    HANDLER(opRefGlobalElem)
    HANDLER(opRefLocalElem) {
      const std::uint8_t op = *pc;
      const int n = I16(pc + 1);
      pc += 3;
      const std::int32_t e = IntOf(*top);
      Put(*top, vmref::Bits(op, n, e));
      NEXT();
    }
    HANDLER(opPushNamedConst) {
      const int n = I16(pc + 1);
      pc += 3;
      PUSH_CHECK();
      if (n < 0 || n >= ResConsts->Count()) ThrowIndex(n);
      top[1] = ResConsts->Items(n)->ConstValue;
      ++top;
      NEXT();
    }

    // ---- Arithmetic and logic -----------------------------------------------
    HANDLER(opAdd) {
      BODY_ARITH(IntAdd, +, ADD_SLOW);
      NEXT();
    }
    HANDLER(opSub) {
      BODY_ARITH(IntSub, -, vm::Sub);
      NEXT();
    }
    HANDLER(opMul) {
      BODY_ARITH(IntMul, *, vm::Mul);
      NEXT();
    }
    HANDLER(opDiv) {
      pc += 1;
      POP_CHECK(1);
      Variant& l = top[-1];
      const Variant& r = *top;
      if (l.Type() == varInteger && r.Type() == varInteger)
        PutInt(l, IntDiv(l.VInteger(), r.VInteger()));
      else
        Put(l, RealDiv(l.AsDouble(), r.AsDouble()));
      --top;
      NEXT();
    }
#define INT_BINARY(name, expr)                              \
  HANDLER(name) {                                           \
    pc += 1;                                                \
    POP_CHECK(1);                                           \
    const std::int32_t a = IntOf(top[-1]), b = IntOf(*top); \
    PutInt(top[-1], (expr));                                \
    --top;                                                  \
    NEXT();                                                 \
  }
    INT_BINARY(opIntDiv, IntDiv(a, b))
    INT_BINARY(opRem, IntRem(a, b))
    INT_BINARY(opBitAnd, a & b)
    INT_BINARY(opBitOr, a | b)
    INT_BINARY(opShr, a >> (b & 31))
    INT_BINARY(opShl, static_cast<std::int32_t>(static_cast<std::uint32_t>(a) << (b & 31)))
#undef INT_BINARY
    HANDLER(opNeg) {
      pc += 1;
      Variant& v = *top;
      if (v.Type() == varInteger && v.VInteger() != std::numeric_limits<std::int32_t>::min())
        PutInt(v, -v.VInteger());
      else
        v = VarNeg(v);
      NEXT();
    }
    HANDLER(opNot) {
      pc += 1;
      if (top->Type() == varBoolean)  // "while (not t.Eof)"
        Set(*top, !top->VBoolean());
      else
        *top = VarNot(*top);
      NEXT();
    }
    HANDLER(opAnd) {
      pc += 1;
      POP_CHECK(1);
      const bool v = Truth(top[-1]) && Truth(*top);
      PutBool(top[-1], v);
      --top;
      NEXT();
    }
    HANDLER(opOr) {
      pc += 1;
      POP_CHECK(1);
      const bool v = Truth(top[-1]) || Truth(*top);
      PutBool(top[-1], v);
      --top;
      NEXT();
    }

    // Each comparison its own handler, the operation a constant in it: two
    // integers compare inline, two texts byte by byte, any other pair
    // through CompareFor.
#define COMPARE_HANDLER(name, intCmp)                                   \
  HANDLER(name) {                                                       \
    pc += 1;                                                            \
    POP_CHECK(1);                                                       \
    Variant& l = top[-1];                                               \
    const Variant& r = *top;                                            \
    if (LIKELY(l.Type() == varInteger && r.Type() == varInteger)) {     \
      Set(l, l.VInteger() intCmp r.VInteger());                         \
    } else {                                                            \
      const bool v = IsText(l.Type()) && IsText(r.Type())               \
                         ? TextAccepts(name, l, r)                      \
                         : Accepts(name, OrderBit(CompareFor(name, l, r))); \
      PutBool(l, v);                                                    \
    }                                                                   \
    --top;                                                              \
    NEXT();                                                             \
  }
    COMPARE_HANDLER(opEq, ==)
    COMPARE_HANDLER(opNe, !=)
    COMPARE_HANDLER(opLt, <)
    COMPARE_HANDLER(opGt, >)
    COMPARE_HANDLER(opLe, <=)
    COMPARE_HANDLER(opGe, >=)
#undef COMPARE_HANDLER

    // ---- Stores through references ------------------------------------------
    HANDLER(opIncRef)
    HANDLER(opDecRef) {
      const std::uint8_t op = *pc;
      pc += 1;
      int kind, n;
      std::int32_t e;
      Variant& ref = *top;
      if (vmref::Fast(ref, kind, n, e) && (kind == vmref::kLocal || kind == vmref::kGlobal)) {
        Variant& target = kind == vmref::kLocal ? LOCAL(n) : GLOBAL(n);
        std::int32_t res;
        if (target.Type() == varInteger &&
            (op == opIncRef ? IntAdd(target.VInteger(), 1, res) : IntSub(target.VInteger(), 1, res))) {
          PutInt(target, res);
        } else if (op == opIncRef) {
          vm::Add(target, Variant::FromInteger(1));
        } else {
          vm::Sub(target, Variant::FromInteger(1));
        }
        ref = target;
        NEXT();
      }
      // "counts[h]++": an integer element of a one-dimensional array held
      // alone changes in place; anything else (another kind, an index
      // outside, a shared array, a real result) takes the checked way.
      if (vmref::Fast(ref, kind, n, e) && (kind == vmref::kLocalElem || kind == vmref::kGlobalElem)) {
        Variant* const ap = kind == vmref::kLocalElem ? TableAt(S, static_cast<unsigned>(Runner::kStackSlots), fb + n)
                                                      : TableAt(G, nglobals, n);
        TVarType elementType;
        if (Variant* const el = ap ? VarArrayLoneElement(*ap, e, elementType) : nullptr) {
          std::int32_t res;
          if (el->Type() == varInteger &&
              (op == opIncRef ? IntAdd(el->VInteger(), 1, res) : IntSub(el->VInteger(), 1, res))) {
            SetInt(*el, res);
            SetInt(ref, res);
            NEXT();
          }
        }
      }
      SAVE();
      IncDecSlow(op == opIncRef ? 1 : -1);
      RELOAD();
      NEXT();
    }

    HANDLER(opAssign) {
      pc += 1;
      POP_CHECK(1);
      int kind, n;
      std::int32_t e;
      Variant& ref = top[-1];
      const Variant& value = *top;
      if (vmref::Fast(ref, kind, n, e)) {
        switch (kind) {
          case vmref::kGlobal:
            GLOBAL(n) = value;
            break;
          case vmref::kLocal:
            LOCAL(n) = value;
            break;
          case vmref::kGlobalElem:
            StoreElement(GLOBAL(n), value, e);
            break;
          case vmref::kLocalElem:
            StoreElement(LOCAL(n), value, e);
            break;
          default:  // an unknown kind keeps the reference and drops the value
            --top;
            NEXT();
        }
        ref = value;
        --top;
        NEXT();
      }
      SAVE();
      AssignSlow();
      RELOAD();
      CHECK();
    }

    HANDLER(opLoadByRefArg) {
      const int n = I16(pc + 1);
      pc += 3;
      if (CallDepth == 0) ThrowReturn();
      PUSH_CHECK();
      SAVE();
      LoadByRefArg(n);
      RELOAD();
      CHECK();
    }
    HANDLER(opStoreByRefArg) {
      const int a = I16(pc + 1);
      const int b = I16(pc + 3);
      pc += 5;
      if (CallDepth == 0) ThrowReturn();
      SAVE();
      StoreByRefArg(a, b);
      RELOAD();
      CHECK();
    }

    // ---- Built-ins ----------------------------------------------------------
    HANDLER(opCallFunc)
    HANDLER(opCallMethod) {
      const int p = I16(pc + 1);
      pc += 3;
      TFunCallback cb = Getter(M, p);
      ExtraParams.Module = M;
      SAVE_CALL();
      cb(S, &SP, &ExtraParams);
      if (LIKELY(CALL_LEFT_STATE())) {
        TAKE_SP_AFTER_CALL();
        NEXT();
      }
      RELOAD();
      CHECK();
    }
    // The indices a property read pops after the call. None for a plain
    // read: the top the call left is at or above the stack's base (TAKE_SP).
#define DROP_INDICES(extra)                                               \
  do {                                                                    \
    if ((extra) > 0) {                                                    \
      if (top - S < (extra)) {                                            \
        SP = static_cast<std::int32_t>(top - S) - (extra);                \
        keepSP = true;                                                    \
        ThrowVarsOverflow();                                              \
      }                                                                   \
      top -= (extra);                                                     \
    }                                                                     \
  } while (0)
    // A property read; `extra` (the number of indices) is a constant in each
    // handler, so a plain read tests and moves nothing for them.
#define GET_PROP(extra)                                                   \
  {                                                                       \
    const int p = I16(pc + 1);                                            \
    pc += 3;                                                              \
    POP_CHECK(extra);                                                     \
    TFunCallback cb = Getter(M, p);                                       \
    const int sp = static_cast<int>(top - S);                             \
    ExtraParams.ValueSlot = sp - (extra);                                 \
    ExtraParams.ObjectSlot = sp - (extra);                                \
    if ((extra) >= 1) ExtraParams.Index1Slot = sp - (extra) + 1;          \
    if ((extra) == 2) ExtraParams.Index2Slot = sp;                        \
    SAVE_CALL();                                                          \
    cb(S, &SP, &ExtraParams);                                             \
    if (LIKELY(CALL_LEFT_STATE())) {                                      \
      TAKE_SP_AFTER_CALL();                                               \
      DROP_INDICES(extra);                                                \
      NEXT();                                                             \
    }                                                                     \
    RELOAD();                                                             \
    DROP_INDICES(extra);                                                  \
    CHECK();                                                              \
  }
    HANDLER(opGetProp) GET_PROP(0)
    HANDLER(opGetIndexedProp) GET_PROP(1)
    HANDLER(opGetIndexedProp2) GET_PROP(2)
#undef GET_PROP
#undef DROP_INDICES
    HANDLER(opRefProp)
    HANDLER(opRefIndexedProp)
    HANDLER(opRefIndexedProp2) {
      const std::uint8_t op = *pc;
      const int p = I16(pc + 1);
      pc += 3;
      const int extra = op == opRefProp ? 0 : (op == opRefIndexedProp ? 1 : 2);
      POP_CHECK(extra);
      top -= extra;
      SAVE();
      MakePropRef(op, p, extra);
      NEXT();
    }

    HANDLER(kBadOp) {
      // Past the end of the code the padding's mark is read.
      if (pc - code >= codeSize) ThrowBinSize();
      pc += 1;
      ThrowUnknownOp();
    }

    // ---- Fused steps (dispatchmap.h) ----------------------------------------
    // Each leaves the stack, the slots above sp included, and pc as its
    // instructions would, or falls back to its first instruction alone.

    LEAN_HANDLER(xCmpJump,
      if (UNLIKELY(top - S < 2)) DISPATCH_ON(*pc);
      const std::uint8_t op = *pc;
      pc += 1;
      const bool v = Accepts(op, OrderBit(CompareFor(op, top[-1], *top)));
      DEAD(PutBool(top[-1], v));
      const bool jump = JumpsOn(*pc, v);
      const std::uint8_t* const l = pc + 1;
      pc += 3;
      top -= 2;
      if (jump) JUMP_AT(l);
      NEXT();
    )

#define FUSED_CMP_JUMP(name, firstLabel, leftSlotExpr, rightOff, rightSlotExpr)                         \
  LEAN_HANDLER(name,                                                                                       \
    const Variant* const lp = (leftSlotExpr);                                                          \
    const Variant* const rp = (rightSlotExpr);                                                         \
    if (UNLIKELY(!lp || !rp || NO_ROOM(2))) goto firstLabel;                                      \
    const Variant& lv = *lp;                                                                           \
    const Variant& rv = *rp;                                                                           \
    if (UNLIKELY(lv.Type() != varInteger || rv.Type() != varInteger)) {                                \
      /* Two floats, or two texts compared where they lie, without copies. */                         \
      bool v;                                                                                          \
      if (!QuickCompare(pc[rightOff + 3], lv, rv, v)) goto firstLabel;                                 \
      const bool jump = JumpsOn(pc[rightOff + 4], v);                                                  \
      const std::uint8_t* const l = pc + rightOff + 5;                                                 \
      DEAD(PutBool(top[1], v));                                                                        \
      DEAD(CopyTo(top[2], rv));                                                                        \
      pc += rightOff + 7;                                                                              \
      if (jump) JUMP_AT(l);                                                                            \
      NEXT();                                                                                          \
    }                                                                                                  \
    const std::int32_t a = lv.VInteger(), b = rv.VInteger();                                           \
    const bool v = Accepts(pc[rightOff + 3], OrderBit(a, b));                                          \
    const bool jump = JumpsOn(pc[rightOff + 4], v);                                                    \
    const std::uint8_t* const l = pc + rightOff + 5;                                                   \
    DEAD(PutBool(top[1], v));                                                                          \
    DEAD(PutInt(top[2], b));                                                                           \
    pc += rightOff + 7;                                                                                \
    if (jump) JUMP_AT(l);                                                                              \
    NEXT();                                                                                            \
  )
    FUSED_CMP_JUMP(xLocalConstCmpJump, L_opLoadLocal, LOCAL_BELOW_TOP(I16(pc + 1)), 3, CONST_AT(I16(pc + 4)))
    FUSED_CMP_JUMP(xLocalLocalCmpJump, L_opLoadLocal, LOCAL_BELOW_TOP(I16(pc + 1)), 3, LOCAL_BELOW_TOP(I16(pc + 4)))
    FUSED_CMP_JUMP(xGlobalConstCmpJump, L_opLoadGlobal, GLOBAL_AT(I16(pc + 1)), 3,
                   CONST_AT(I16(pc + 4)))
#undef FUSED_CMP_JUMP

    // LoadLocal a; PushConst c | LoadLocal b; OP: the result in top[1],
    // the right operand's copy left in top[2].
#define FUSED_LOCAL_ARITH(name, intOp, realOk, realOp, rightSlotExpr)                                                              \
  LEAN_HANDLER(name,                                                                                                   \
    const Variant* const lp = LOCAL_BELOW_TOP(I16(pc + 1));                                                        \
    const Variant* const rp = (rightSlotExpr);                                                                     \
    if (UNLIKELY(!lp || !rp || NO_ROOM(2))) goto L_opLoadLocal;                                               \
    const Variant& lv = *lp;                                                                                       \
    const Variant& rv = *rp;                                                                                       \
    std::int32_t res;                                                                                              \
    if (UNLIKELY(lv.Type() != varInteger || rv.Type() != varInteger || !intOp(lv.VInteger(), rv.VInteger(), res))) { \
      /* Two floats: the operation's float path (Add, Sub and Mul only). */                                        \
      if (realOk && lv.Type() == varDouble && rv.Type() == varDouble) {                                            \
        const double a = lv.VDouble(), b = rv.VDouble();                                                           \
        DEAD(Put(top[2], b));                                                                                      \
        Put(top[1], a realOp b);                                                                                   \
        ++top;                                                                                                     \
        pc += 7;                                                                                                   \
        NEXT();                                                                                                    \
      }                                                                                                            \
      goto L_opLoadLocal;                                                                                          \
    }                                                                                                              \
    DEAD(PutInt(top[2], rv.VInteger()));                                                                           \
    PutInt(top[1], res);                                                                                           \
    ++top;                                                                                                         \
    pc += 7;                                                                                                       \
    NEXT();                                                                                                        \
  )
#define CONST_RIGHT CONST_AT(I16(pc + 4))
#define LOCAL_RIGHT LOCAL_BELOW_TOP(I16(pc + 4))
#define FUSED_LOCAL_ARITH_(name, intOp, realOk, realOp, right) FUSED_LOCAL_ARITH(name, intOp, realOk, realOp, right)
    FUSED_LOCAL_ARITH_(xLocalConstAdd, IntAdd, true, +, CONST_RIGHT)
    FUSED_LOCAL_ARITH_(xLocalConstSub, IntSub, true, -, CONST_RIGHT)
    FUSED_LOCAL_ARITH_(xLocalConstMul, IntMul, true, *, CONST_RIGHT)
    FUSED_LOCAL_ARITH_(xLocalConstBitAnd, IntAnd, false, +, CONST_RIGHT)
    FUSED_LOCAL_ARITH_(xLocalConstBitOr, IntOr, false, +, CONST_RIGHT)
    FUSED_LOCAL_ARITH_(xLocalConstRem, IntRemOk, false, +, CONST_RIGHT)
    FUSED_LOCAL_ARITH_(xLocalConstIntDiv, IntDivOk, false, +, CONST_RIGHT)
    FUSED_LOCAL_ARITH_(xLocalLocalAdd, IntAdd, true, +, LOCAL_RIGHT)
    FUSED_LOCAL_ARITH_(xLocalLocalSub, IntSub, true, -, LOCAL_RIGHT)
    FUSED_LOCAL_ARITH_(xLocalLocalMul, IntMul, true, *, LOCAL_RIGHT)
    FUSED_LOCAL_ARITH_(xLocalLocalBitAnd, IntAnd, false, +, LOCAL_RIGHT)
    FUSED_LOCAL_ARITH_(xLocalLocalBitOr, IntOr, false, +, LOCAL_RIGHT)
#undef FUSED_LOCAL_ARITH_
#undef CONST_RIGHT
#undef LOCAL_RIGHT
#undef FUSED_LOCAL_ARITH

    // RefLocal a; PushInt: the target's reference and a call's result slot.
    HANDLER(xRefLocalPushInt) {
      if (UNLIKELY(NO_ROOM(2))) goto L_opRefLocal;
      Put(top[1], vmref::Bits(opRefLocal, I16(pc + 1)));
      PutInt(top[2], 0);
      top += 2;
      pc += 4;
      NEXT();
    }

    // LoadLocal a; LoadLocal b: two copies pushed (a call's arguments).
    LEAN_HANDLER(xLocalLocalPush,
      const Variant* const ap = LOCAL_BELOW_TOP(I16(pc + 1));
      const Variant* const bp = LOCAL_BELOW_TOP(I16(pc + 4));
      if (UNLIKELY(!ap || !bp || NO_ROOM(2))) goto L_opLoadLocal;
      CopyTo(top[1], *ap);
      CopyTo(top[2], *bp);
      top += 2;
      pc += 6;
      NEXT();
    )

    // PushConst c; OP: an integer on the top with an integer constant; the
    // constant's copy left in top[1].
#define FUSED_CONST_ARITH(name, intOp)                                                                    \
  LEAN_HANDLER(name,                                                                                          \
    const Variant* const cp = CONST_AT(I16(pc + 1));                                           \
    std::int32_t res;                                                                                     \
    if (UNLIKELY(!cp || NO_ROOM(1) || top->Type() != varInteger ||                                   \
                 cp->Type() != varInteger || !intOp(top->VInteger(), cp->VInteger(), res)))               \
      goto L_opPushConst;                                                                                 \
    SetInt(*top, res);                                                                                    \
    DEAD(PutInt(top[1], cp->VInteger()));                                                                 \
    pc += 4;                                                                                              \
    NEXT();                                                                                               \
  )
    FUSED_CONST_ARITH(xConstAdd, IntAdd)
    FUSED_CONST_ARITH(xConstSub, IntSub)
    FUSED_CONST_ARITH(xConstMul, IntMul)
    FUSED_CONST_ARITH(xConstBitAnd, IntAnd)
    FUSED_CONST_ARITH(xConstBitOr, IntOr)
    FUSED_CONST_ARITH(xConstRem, IntRemOk)
    FUSED_CONST_ARITH(xConstIntDiv, IntDivOk)
#undef FUSED_CONST_ARITH

    // RefLocal a; LoadLocal b: the target's reference and a copy of a value.
    LEAN_HANDLER(xRefLocalLoadLocal,
      const Variant* const bp = LOCAL_BELOW_TOP(I16(pc + 4));
      if (UNLIKELY(!bp || NO_ROOM(2))) goto L_opRefLocal;
      Put(top[1], vmref::Bits(opRefLocal, I16(pc + 1)));
      CopyTo(top[2], *bp);
      top += 2;
      pc += 6;
      NEXT();
    )
    // RefLocal t; LoadLocal x; LoadLocal y; PushConst k | LoadLocal z; OP2;
    // Add|Sub; Assign; Pop: "t = x +|- (y OP2 k);" on integers. Leaves the
    // result in S[t], top[1] (the reference's slot after the assignment) and
    // top[2], y OP2 k in top[3] and k in top[4], as the instructions do.
#define FUSED_LOCAL_UPDATE(name, rightExpr)                                                                       \
  LEAN_HANDLER(name, SPLIT_ON(pc[13] == opAdd, kOuterAdd, SPLIT_ON(pc[12] == opRem, kInnerRem,                                                                                                 \
    Variant* const tp = LOCAL_BELOW_TOP(I16(pc + 1));                                                             \
    const Variant* const xp = LOCAL_BELOW_TOP(I16(pc + 4));                                                       \
    const Variant* const yp = LOCAL_BELOW_TOP(I16(pc + 7));                                                       \
    const Variant* const kp = (rightExpr);                                                                        \
    if (UNLIKELY(!tp || !xp || !yp || !kp || NO_ROOM(4))) goto L_opRefLocal;                                 \
    if (UNLIKELY(xp->Type() != varInteger || yp->Type() != varInteger || kp->Type() != varInteger))               \
      goto L_opRefLocal;                                                                                          \
    const std::int32_t x = xp->VInteger(), y = yp->VInteger(), k = kp->VInteger();                                \
    std::int32_t inner, r;                                                                                        \
    bool ok;                                                                                                      \
    switch (kInnerRem ? static_cast<std::uint8_t>(opRem) : pc[12]) {                                                                                             \
      case opAdd: ok = IntAdd(y, k, inner); break;                                                                \
      case opSub: ok = IntSub(y, k, inner); break;                                                                \
      case opMul: ok = IntMul(y, k, inner); break;                                                                \
      case opBitAnd: ok = IntAnd(y, k, inner); break;                                                             \
      case opRem: ok = IntRemOk(y, k, inner); break;                                                              \
      case opIntDiv: ok = IntDivOk(y, k, inner); break;                                                           \
      default: ok = IntOr(y, k, inner); break;                                                                    \
    }                                                                                                             \
    if (UNLIKELY(!ok || !(kOuterAdd ? IntAdd(x, inner, r) : IntSub(x, inner, r)))) goto L_opRefLocal;       \
    if (!kLean) {                                                                                                  \
      PutInt(top[4], k);                                                                                          \
      PutInt(top[3], inner);                                                                                      \
      PutInt(top[2], r);                                                                                          \
      PutInt(top[1], r);                                                                                          \
    }                                                                                                             \
    PutInt(*tp, r);                                                                                               \
    pc += 16;                                                                                                     \
    NEXT_OR_JUMP();                                                                                               \
  )))
    FUSED_LOCAL_UPDATE(xLocalUpdateConst, CONST_AT(I16(pc + 10)))
    FUSED_LOCAL_UPDATE(xLocalUpdateLocal, LOCAL_BELOW_TOP(I16(pc + 10)))
#undef FUSED_LOCAL_UPDATE

    HANDLER(xRefGlobalLoadGlobal) {
      const int h = I16(pc + 4);
      if (UNLIKELY(static_cast<unsigned>(h) >= nglobals || NO_ROOM(2))) goto L_opRefGlobal;
      Put(top[1], vmref::Bits(opRefGlobal, I16(pc + 1)));
      CopyTo(top[2], G[h]);
      top += 2;
      pc += 6;
      NEXT();
    }

    // RefLocal a | RefGlobal g; IncRef | DecRef; Pop: "x++;" on an integer.
    LEAN_HANDLER(xIncLocalPop,
      Variant* const tp = LOCAL_BELOW_TOP(I16(pc + 1));
      if (UNLIKELY(!tp || NO_ROOM(1))) goto L_opRefLocal;
      Variant& target = *tp;
      std::int32_t res;
      if (UNLIKELY(target.Type() != varInteger ||
                   !(pc[3] == opIncRef ? IntAdd(target.VInteger(), 1, res) : IntSub(target.VInteger(), 1, res))))
        goto L_opRefLocal;
      PutInt(target, res);
      DEAD(PutInt(top[1], res));
      pc += 5;
      NEXT();
    )
    // The same followed by the jump back of a loop ("i++" closing a while
    // or for body): the jump's label is checked as the plain Jump checks it.
    LEAN_HANDLER(xIncLocalPopJump,
      Variant* const tp = LOCAL_BELOW_TOP(I16(pc + 1));
      if (UNLIKELY(!tp || NO_ROOM(1))) goto L_opRefLocal;
      Variant& target = *tp;
      std::int32_t res;
      if (UNLIKELY(target.Type() != varInteger ||
                   !(pc[3] == opIncRef ? IntAdd(target.VInteger(), 1, res) : IntSub(target.VInteger(), 1, res))))
        goto L_opRefLocal;
      PutInt(target, res);
      DEAD(PutInt(top[1], res));
      const int a = I16(pc + 1);
      const std::uint8_t* const l = pc + 6;
      pc += 8;
      JUMP_AT(l);
      // A loop's test of the counter just stepped, "LoadLocal a; PushConst
      // c; CMP; JumpIfFalse|True" at the label, goes on here; the counter is
      // still at or below sp and an integer.
      CHAINED_LOOP_TEST(a, res);
      NEXT();
    )
    LEAN_HANDLER(xIncGlobalPop,
      const int g = I16(pc + 1);
      if (UNLIKELY(static_cast<unsigned>(g) >= nglobals || NO_ROOM(1))) goto L_opRefGlobal;
      Variant& target = G[g];
      std::int32_t res;
      if (UNLIKELY(target.Type() != varInteger ||
                   !(pc[3] == opIncRef ? IntAdd(target.VInteger(), 1, res) : IntSub(target.VInteger(), 1, res))))
        goto L_opRefGlobal;
      PutInt(target, res);
      DEAD(PutInt(top[1], res));
      pc += 5;
      NEXT();
    )

    // LoadLocal a; LoadGlobalElem | LoadLocalElem | RefGlobalElem |
    // RefLocalElem n: an element indexed by an integer local.
#define FUSED_INDEX_PROLOGUE()                                                               \
  const Variant* const ip = LOCAL_BELOW_TOP(I16(pc + 1));                                   \
  if (UNLIKELY(!ip || NO_ROOM(1) || ip->Type() != varInteger)) goto L_opLoadLocal;      \
  const std::int32_t index = ip->VInteger();                                                 \
  const int n = I16(pc + 4)
    // The element is copied straight into the pushed slot (the array lies
    // at or below sp, never in that slot); the index is written there first
    // only for the checked read.
#define FUSED_LOAD_ELEM(arrayRef)                        \
  {                                                      \
    const Variant& a_ = (arrayRef);                      \
    const Variant* e_;                                   \
    pc += 6;                                             \
    if (LIKELY(VarArrayReadAt(a_, index, e_))) {         \
      CopyTo(*++top, *e_);                               \
    } else {                                             \
      PutInt(*++top, index);                             \
      LoadElementChecked(*top, a_, index);               \
    }                                                    \
    NEXT();                                              \
  }
    LEAN_HANDLER(xLocalLoadGlobalElem,
      FUSED_INDEX_PROLOGUE();
      if (UNLIKELY(static_cast<unsigned>(n) >= nglobals)) goto L_opLoadLocal;
      FUSED_LOAD_ELEM(G[n]);
    )
    LEAN_HANDLER(xLocalLoadLocalElem,
      FUSED_INDEX_PROLOGUE();
      const Variant* const ap = LOCAL_BELOW_TOP(n);
      if (UNLIKELY(!ap)) goto L_opLoadLocal;
      FUSED_LOAD_ELEM(*ap);
    )
#undef FUSED_LOAD_ELEM
    LEAN_HANDLER(xLocalRefGlobalElem,
      FUSED_INDEX_PROLOGUE();
      Put(*++top, vmref::Bits(opRefGlobalElem, n, index));
      pc += 6;
      NEXT();
    )
    LEAN_HANDLER(xLocalRefLocalElem,
      FUSED_INDEX_PROLOGUE();
      Put(*++top, vmref::Bits(opRefLocalElem, n, index));
      pc += 6;
      NEXT();
    )
#undef FUSED_INDEX_PROLOGUE

    // Assign; Pop: an assignment statement through a global, local or element
    // reference.
    LEAN_HANDLER(xAssignPop,
      // A local's reference, the common target ("t = expression;"), is told
      // by its mark and kind at once. In a lean run the two slots are there:
      // the proof never lets an instruction pop below its frame.
      if (LIKELY((kLean || top - S >= 2) && top[-1].Type() == varInt64)) {
        const auto u = static_cast<std::uint64_t>(top[-1].VInt64());
        if (LIKELY(u >> 48 == (vmref::kRefMark << 8 | static_cast<std::uint64_t>(vmref::kLocal)))) {
          const int ts = fb + static_cast<std::int16_t>(u >> 32 & 0xFFFF);
          if (LIKELY(static_cast<unsigned>(ts) < static_cast<unsigned>(kStackSlots))) {
            CopyTo(S[ts], *top);
            DEAD(CopyTo(top[-1], *top));
            top -= 2;
            pc += 2;
            NEXT_OR_JUMP();
          }
        }
      }
      int kind, n;
      std::int32_t e;
      if (UNLIKELY(top - S < 2 || !vmref::Fast(top[-1], kind, n, e))) goto L_opAssign;
      Variant& ref = top[-1];
      const Variant& value = *top;
      if (LIKELY(kind == vmref::kLocal)) {
        const int ts = fb + n;
        if (UNLIKELY(static_cast<unsigned>(ts) >= static_cast<unsigned>(kStackSlots))) goto L_opAssign;
        CopyTo(S[ts], value);
      } else if (kind == vmref::kGlobal) {
        if (UNLIKELY(static_cast<unsigned>(n) >= nglobals)) goto L_opAssign;
        CopyTo(G[n], value);
      } else if (kind == vmref::kGlobalElem || kind == vmref::kLocalElem) {
        pc += 1;
        StoreElement(kind == vmref::kGlobalElem ? GLOBAL(n) : LOCAL(n), value, e);
        pc -= 1;
      } else {
        goto L_opAssign;
      }
      DEAD(CopyTo(ref, value));
      top -= 2;
      pc += 2;
      NEXT_OR_JUMP();
    )
    HANDLER(xAddAssignPop) {
      BODY_ARITH(IntAdd, +, ADD_SLOW);
      goto L_xAssignPop;
    }
    HANDLER(xSubAssignPop) {
      BODY_ARITH(IntSub, -, vm::Sub);
      goto L_xAssignPop;
    }

    // LoadLocal a | Add; ReturnValue n.
    HANDLER(xLocalReturnValue) {
      BODY_LOAD_LOCAL();
      goto L_opReturnValue;
    }
    HANDLER(xAddReturnValue) {
      BODY_ARITH(IntAdd, +, ADD_SLOW);
      goto L_opReturnValue;
    }

    // LoadLocal i; RefLocalElem | RefGlobalElem a; PushConst c | LoadLocal v;
    // Assign; Pop: "a[i] = v;" with an integer index and a value that owns
    // nothing, into a one-dimensional array held alone whose elements take
    // the value as it is. The value is left in top[1] (the reference's slot
    // after the assignment) and top[2].
#define FUSED_STORE_ELEM(name, arrayExpr, valueExpr)                                                      \
  LEAN_HANDLER(name,                                                                                          \
    const Variant* const ip = LOCAL_BELOW_TOP(I16(pc + 1));                                               \
    const int n = I16(pc + 4);                                                                            \
    const Variant* const vp = (valueExpr);                                                                \
    if (UNLIKELY(!ip || !vp || NO_ROOM(2) || ip->Type() != varInteger || Shared(vp->Type())))   \
      goto L_opLoadLocal;                                                                                 \
    Variant* const ap = (arrayExpr);                                                                      \
    if (UNLIKELY(!ap || !VarArrayPutPlain(*ap, ip->VInteger(), *vp))) goto L_opLoadLocal;                 \
    if (!kLean) {                                                                                          \
      CopyTo(top[1], *vp);                                                                                \
      CopyTo(top[2], *vp);                                                                                \
    }                                                                                                     \
    pc += 11;                                                                                             \
    NEXT_OR_JUMP();                                                                                       \
  )
    FUSED_STORE_ELEM(xLocalStoreElem, GLOBAL_AT(n),
                     pc[6] == opPushConst ? CONST_AT(I16(pc + 7)) : LOCAL_BELOW_TOP(I16(pc + 7)))
    FUSED_STORE_ELEM(xLocalStoreLocalElemConst, LOCAL_BELOW_TOP(n), CONST_AT(I16(pc + 7)))
    FUSED_STORE_ELEM(xLocalStoreLocalElemLocal, LOCAL_BELOW_TOP(n), LOCAL_BELOW_TOP(I16(pc + 7)))
#undef FUSED_STORE_ELEM

    // LoadLocal i; LoadLocalElem | LoadGlobalElem a; PushConst c | LoadLocal
    // b; CMP; JumpIfFalse | JumpIfTrue: "if (a[i] CMP b)" on an element of a
    // one-dimensional array and a number of the same kind. Leaves the
    // comparison's result in top[1] and the right operand's copy in top[2].
    // The common form, a local array and a constant, has a step of its own.
#define FUSED_ELEM_CMP_JUMP(name, arrayExpr, rightExpr)                                                 \
  LEAN_HANDLER(name,                                                                                     \
    const Variant* const ip = LOCAL_BELOW_TOP(I16(pc + 1));                                              \
    const int n = I16(pc + 4);                                                                           \
    const Variant* const rp = (rightExpr);                                                               \
    if (UNLIKELY(!ip || !rp || NO_ROOM(2) || ip->Type() != varInteger)) goto L_opLoadLocal;         \
    const Variant* const ap = (arrayExpr);                                                               \
    const Variant* ep;                                                                                   \
    if (UNLIKELY(!ap || !VarArrayReadAt(*ap, ip->VInteger(), ep))) goto L_opLoadLocal;                   \
    bool v;                                                                                              \
    if (LIKELY(ep->Type() == varInteger && rp->Type() == varInteger)) {                                  \
      const std::int32_t a = ep->VInteger(), b = rp->VInteger();                                         \
      const std::uint8_t c = pc[9];                                                                      \
      v = c == opEq ? a == b : Accepts(c, OrderBit(a, b));                                               \
    } else if (UNLIKELY(!QuickCompare(pc[9], *ep, *rp, v))) {                                            \
      goto L_opLoadLocal;                                                                                \
    }                                                                                                    \
    const bool jump = JumpsOn(pc[10], v);                                                                \
    const std::uint8_t* const l = pc + 11;                                                               \
    if (!kLean) {                                                                                        \
      CopyTo(top[2], *rp);                                                                               \
      PutBool(top[1], v);                                                                                \
    }                                                                                                    \
    pc += 13;                                                                                            \
    if (jump) JUMP_AT(l);                                                                                \
    NEXT();                                                                                              \
  )
    FUSED_ELEM_CMP_JUMP(xLocalElemCmpJump, pc[3] == opLoadLocalElem ? LOCAL_BELOW_TOP(n) : GLOBAL_AT(n),
                        pc[6] == opPushConst ? CONST_AT(I16(pc + 7)) : LOCAL_BELOW_TOP(I16(pc + 7)))
    FUSED_ELEM_CMP_JUMP(xLocalElemConstCmpJump, LOCAL_BELOW_TOP(n), CONST_AT(I16(pc + 7)))
#undef FUSED_ELEM_CMP_JUMP

    // PushConst c; CMP; JumpIfFalse | JumpIfTrue: the top compared with a
    // constant of its kind; the constant's copy is left in top[1], the result
    // in the top's slot.
    LEAN_HANDLER(xConstCmpJump,
      const Variant* const cp = CONST_AT(I16(pc + 1));
      bool v;
      if (UNLIKELY(!cp || top - S < 1 || NO_ROOM(1) || !QuickCompare(pc[3], *top, *cp, v)))
        goto L_opPushConst;
      const bool jump = JumpsOn(pc[4], v);
      const std::uint8_t* const l = pc + 5;
      if (!kLean) {
        CopyTo(top[1], *cp);
        PutBool(*top, v);
      }
      --top;
      pc += 7;
      if (jump) JUMP_AT(l);
      NEXT();
    )
    // PushConst c; CMP: the same as a value.
    LEAN_HANDLER(xConstCmp,
      const Variant* const cp = CONST_AT(I16(pc + 1));
      bool v;
      if (UNLIKELY(!cp || NO_ROOM(1) || !QuickCompare(pc[3], *top, *cp, v))) goto L_opPushConst;
      // In a lean run, the second part of a condition joined by and goes
      // on into "And; JumpIfFalse|True" when the first part, below the
      // compared value, is a boolean (the proof has the two pops of the And
      // and the jump inside the frame).
      if (kLean && MAP_AT(pc + 4) == xAndJump && top[-1].Type() == varBoolean) {
        const bool w = top[-1].VBoolean() && v;
        const std::uint8_t* const l = pc + 6;
        const bool jump = JumpsOn(pc[5], w);
        top -= 2;
        pc += 8;
        if (jump) JUMP_AT(l);
        NEXT();
      }
      DEAD(CopyTo(top[1], *cp));
      PutBool(*top, v);
      pc += 4;
      NEXT();
    )

    // LoadLocal a; PushConst c | LoadLocal b; CMP: a comparison as a value
    // (a part of a condition joined by and / or); the result in top[1], the
    // right operand's copy in top[2].
#define FUSED_LOCAL_CMP(name, rightExpr)                                                    \
  LEAN_HANDLER(name,                                                                            \
    const Variant* const lp = LOCAL_BELOW_TOP(I16(pc + 1));                                 \
    const Variant* const rp = (rightExpr);                                                  \
    bool v;                                                                                 \
    if (UNLIKELY(!lp || !rp || NO_ROOM(2) || !QuickCompare(pc[6], *lp, *rp, v)))       \
      goto L_opLoadLocal;                                                                   \
    DEAD(CopyTo(top[2], *rp));                                                              \
    PutBool(top[1], v);                                                                     \
    ++top;                                                                                  \
    pc += 7;                                                                                \
    NEXT();                                                                                 \
  )
    FUSED_LOCAL_CMP(xLocalConstCmp, CONST_AT(I16(pc + 4)))
    FUSED_LOCAL_CMP(xLocalLocalCmp, LOCAL_BELOW_TOP(I16(pc + 4)))
#undef FUSED_LOCAL_CMP

    // RefLocal t; LoadLocal x; PushConst c | LoadLocal y; OP; Assign; Pop:
    // "t = x OP y;" on two integers (OP any of Add, Sub, Mul, BitAnd, BitOr,
    // Rem, IntDiv) or two floats (Add, Sub, Mul). Leaves the result in t,
    // top[1] and top[2], and y's copy in top[3], as the instructions do.
    LEAN_HANDLER(xLocalSet, SPLIT_ON(pc[6] == opPushConst, kConstRight, SPLIT_ON(pc[9] == opAdd, kAdd,
      Variant* const tp = LOCAL_BELOW_TOP(I16(pc + 1));
      const Variant* const xp = LOCAL_BELOW_TOP(I16(pc + 4));
      const Variant* const yp = kConstRight ? CONST_AT(I16(pc + 7)) : LOCAL_BELOW_TOP(I16(pc + 7));
      if (UNLIKELY(!tp || !xp || !yp || NO_ROOM(3))) goto L_opRefLocal;
      const std::uint8_t op = kAdd ? static_cast<std::uint8_t>(opAdd) : pc[9];
      if (LIKELY(xp->Type() == varInteger && yp->Type() == varInteger)) {
        const std::int32_t x = xp->VInteger(), y = yp->VInteger();
        std::int32_t r;
        bool ok;
        switch (op) {
          case opAdd: ok = IntAdd(x, y, r); break;
          case opSub: ok = IntSub(x, y, r); break;
          case opMul: ok = IntMul(x, y, r); break;
          case opBitAnd: ok = IntAnd(x, y, r); break;
          case opBitOr: ok = IntOr(x, y, r); break;
          case opRem: ok = IntRemOk(x, y, r); break;
          default: ok = IntDivOk(x, y, r); break;
        }
        if (UNLIKELY(!ok)) goto L_opRefLocal;
        if (!kLean) {
          PutInt(top[3], y);
          PutInt(top[2], r);
          PutInt(top[1], r);
        }
        PutInt(*tp, r);
        // "k = k + step;" closing a loop's body: the jump back and the loop's
        // test of k.
        if constexpr (!kSingleStep) {
          const int t = I16(pc + 1);
          pc += 12;
          if (MAP_AT(pc) == opJump) {
            const std::uint8_t* const jl = pc + 1;
            pc += 3;
            JUMP_AT(jl);
            CHAINED_LOOP_TEST(t, r);
          }
          NEXT();
        }
      } else if (xp->Type() == varDouble && yp->Type() == varDouble && (op == opAdd || op == opSub || op == opMul)) {
        const double x = xp->VDouble(), y = yp->VDouble();
        const double r = op == opAdd ? x + y : (op == opSub ? x - y : x * y);
        if (!kLean) {
          Put(top[3], y);
          Put(top[2], r);
          Put(top[1], r);
        }
        Put(*tp, r);
      } else {
        goto L_opRefLocal;
      }
      pc += 12;
      NEXT_OR_JUMP();
    )))

    // At pc, a loop's test "LoadLocal t; PushConst c; CMP; JumpIfFalse|True"
    // of the local t a loop step has just set to the integer `value`, with CMP
    // the step's own `cmp` and the jump taken on `onTrue` (MarkLoopSteps has
    // matched the code): the test
    // without a dispatch of its own. A constant of another kind, or no room
    // for the test's values, leaves it to the test's step.
#define LOOP_TEST(cmp, onTrue, value)                                                                          \
  do {                                                                                                    \
    const Variant* const rp_ = CONST_AT(I16(pc + 4));                                                     \
    if (UNLIKELY(!rp_ || NO_ROOM(2) || rp_->Type() != varInteger)) NEXT();                                \
    const std::int32_t b_ = rp_->VInteger();                                                              \
    const bool v_ = (cmp) == opLt ? (value) < b_ : (cmp) == opGt ? (value) > b_ : (cmp) == opLe ? (value) <= b_ : (value) >= b_; \
    DEAD(PutBool(top[1], v_));                                                                            \
    DEAD(PutInt(top[2], b_));                                                                             \
    const std::uint8_t* const lt_ = pc + 8;                                                               \
    pc += 10;                                                                                             \
    if (v_ == (onTrue)) JUMP_AT(lt_);                                                                               \
    NEXT();                                                                                               \
  } while (0)
    // "t = x + c|y;" closing a loop's body, its jump back and the loop's test
    // of t: integers only (any other kind takes the plain instructions), in a
    // lean run only (any other run takes xLocalSet's own way to the test).
#define LOCAL_ADD_LOOP(name, cmp, onTrue)                                                                       \
  LEAN_ONLY_HANDLER(name, L_xLocalSet, SPLIT_ON(pc[6] == opPushConst, kConstRight,                        \
    Variant* const tp = LOCAL_BELOW_TOP(I16(pc + 1));                                                     \
    const Variant* const xp = LOCAL_BELOW_TOP(I16(pc + 4));                                               \
    const Variant* const yp = kConstRight ? CONST_AT(I16(pc + 7)) : LOCAL_BELOW_TOP(I16(pc + 7));         \
    if (UNLIKELY(!tp || !xp || !yp || NO_ROOM(3))) goto L_opRefLocal;                                     \
    if (UNLIKELY(xp->Type() != varInteger || yp->Type() != varInteger)) goto L_opRefLocal;                \
    std::int32_t r;                                                                                       \
    if (UNLIKELY(!IntAdd(xp->VInteger(), yp->VInteger(), r))) goto L_opRefLocal;                          \
    if (!kLean) {                                                                                         \
      PutInt(top[3], yp->VInteger());                                                                     \
      PutInt(top[2], r);                                                                                  \
      PutInt(top[1], r);                                                                                  \
    }                                                                                                     \
    PutInt(*tp, r);                                                                                       \
    const std::uint8_t* const jl = pc + 13;                                                               \
    pc += 15;                                                                                             \
    JUMP_AT(jl);                                                                                          \
    LOOP_TEST(cmp, onTrue, r);                                                                              \
  ))
    // One step per comparison and jump kind: "name" jumps out on false (a
    // while loop's test), "nameT" back on true (a for loop's).
#define LOOP_TEST_KINDS(STEP, name)                                                                     \
  STEP(name##Lt, opLt, false) STEP(name##LtT, opLt, true) STEP(name##Gt, opGt, false)                  \
  STEP(name##GtT, opGt, true) STEP(name##Le, opLe, false) STEP(name##LeT, opLe, true)                  \
  STEP(name##Ge, opGe, false) STEP(name##GeT, opGe, true)
    LOOP_TEST_KINDS(LOCAL_ADD_LOOP, xLocalAddLoop)
#undef LOCAL_ADD_LOOP
    // "t++;" | "t--;" closing a loop's body, the same way.
#define INC_LOCAL_LOOP(name, cmp, onTrue)                                                                       \
  LEAN_ONLY_HANDLER(name, L_xIncLocalPopJump,                                                             \
    Variant* const tp = LOCAL_BELOW_TOP(I16(pc + 1));                                                     \
    if (UNLIKELY(!tp || NO_ROOM(1))) goto L_opRefLocal;                                                   \
    std::int32_t res;                                                                                     \
    if (UNLIKELY(tp->Type() != varInteger ||                                                              \
                 !(pc[3] == opIncRef ? IntAdd(tp->VInteger(), 1, res) : IntSub(tp->VInteger(), 1, res)))) \
      goto L_opRefLocal;                                                                                  \
    SetInt(*tp, res);                                                                                     \
    DEAD(PutInt(top[1], res));                                                                            \
    const std::uint8_t* const l = pc + 6;                                                                 \
    pc += 8;                                                                                              \
    JUMP_AT(l);                                                                                           \
    LOOP_TEST(cmp, onTrue, res);                                                                            \
  )
    LOOP_TEST_KINDS(INC_LOCAL_LOOP, xIncLocalLoop)
#undef INC_LOCAL_LOOP
#undef LOOP_TEST_KINDS
#undef LOOP_TEST

    // RefLocal t; LoadLocal x; Assign; Pop: "t = x;"; x's value is left in
    // top[1] and top[2].
    LEAN_HANDLER(xLocalCopy,
      Variant* const tp = LOCAL_BELOW_TOP(I16(pc + 1));
      const Variant* const xp = LOCAL_BELOW_TOP(I16(pc + 4));
      if (UNLIKELY(!tp || !xp || NO_ROOM(2))) goto L_opRefLocal;
      if (!kLean) {
        CopyTo(top[2], *xp);
        CopyTo(top[1], *xp);
      }
      CopyTo(*tp, *xp);
      pc += 8;
      NEXT_OR_JUMP();
    )

    // LoadLocal a; Add | Sub | Mul: the top and a local, two integers (no
    // overflow) or two floats; the local's copy is left in top[1]. Each
    // operation has its own step, so that the dispatch makes the choice (the
    // float path ends in a dispatch of its own: sharing the tail with the
    // integer one costs a jump a step).
#define LOCAL_ARITH_STEP(name, oper, intOp)                            \
  LEAN_HANDLER(name,                                                   \
    const Variant* const rp = LOCAL_BELOW_TOP(I16(pc + 1));            \
    if (UNLIKELY(!rp || NO_ROOM(1))) goto L_opLoadLocal;          \
    Variant& l = *top;                                                 \
    const TVarType lt = l.Type();                                      \
    if (UNLIKELY(lt != rp->Type())) goto L_opLoadLocal;                \
    if (lt == varDouble) {                                             \
      const double a = l.VDouble(), b = rp->VDouble();                 \
      DEAD(Put(top[1], b));                                            \
      Set(l, a oper b);                                                \
      pc += 4;                                                         \
      NEXT();                                                          \
    } else if (lt == varInteger) {                                     \
      const std::int32_t a = l.VInteger(), b = rp->VInteger();         \
      std::int32_t r;                                                  \
      if (UNLIKELY(!intOp(a, b, r))) goto L_opLoadLocal;               \
      DEAD(PutInt(top[1], b));                                         \
      SetInt(l, r);                                                    \
    } else {                                                           \
      goto L_opLoadLocal;                                              \
    }                                                                  \
    pc += 4;                                                           \
    NEXT();                                                            \
  )
    LOCAL_ARITH_STEP(xLocalAdd, +, IntAdd)
    LOCAL_ARITH_STEP(xLocalSub, -, IntSub)
    LOCAL_ARITH_STEP(xLocalMul, *, IntMul)
#undef LOCAL_ARITH_STEP

    // RefLocal a; PushConst c: the target's reference and a constant.
    LEAN_HANDLER(xRefLocalPushConst,
      const Variant* const cp = CONST_AT(I16(pc + 4));
      if (UNLIKELY(!cp || NO_ROOM(2))) goto L_opRefLocal;
      Put(top[1], vmref::Bits(opRefLocal, I16(pc + 1)));
      CopyTo(top[2], *cp);
      top += 2;
      pc += 6;
      NEXT();
    )

    // And; JumpIfFalse | JumpIfTrue on two booleans.
    LEAN_HANDLER(xAndJump,
      if (UNLIKELY(top - S < 2 || top[-1].Type() != varBoolean || top->Type() != varBoolean)) goto L_opAnd;
      const bool v = top[-1].VBoolean() && top->VBoolean();
      DEAD(PutBool(top[-1], v));
      top -= 2;
      const bool jump = JumpsOn(pc[1], v);
      const std::uint8_t* const l = pc + 2;
      pc += 4;
      if (jump) JUMP_AT(l);
      NEXT();
    )

    // LoadLocal a; LoadLocal b; Mul; Add|Sub: the top plus or minus a
    // product of two locals, all integers (no overflow) or all floats. The
    // product is left in top[1], b's copy in top[2].
    LEAN_HANDLER(xLocalLocalMulAddSub,
      const Variant* const ap = LOCAL_BELOW_TOP(I16(pc + 1));
      const Variant* const bp = LOCAL_BELOW_TOP(I16(pc + 4));
      if (UNLIKELY(!ap || !bp || NO_ROOM(2))) goto L_opLoadLocal;
      Variant& l = *top;
      const bool add = pc[7] == opAdd;
      if (l.Type() == varDouble && ap->Type() == varDouble && bp->Type() == varDouble) {
        const double b = bp->VDouble(), m = ap->VDouble() * b, x = l.VDouble();
        if (!kLean) {
          Put(top[2], b);
          Put(top[1], m);
        }
        Set(l, add ? x + m : x - m);
      } else if (l.Type() == varInteger && ap->Type() == varInteger && bp->Type() == varInteger) {
        const std::int32_t b = bp->VInteger();
        std::int32_t m, r;
        if (UNLIKELY(!IntMul(ap->VInteger(), b, m) ||
                     !(add ? IntAdd(l.VInteger(), m, r) : IntSub(l.VInteger(), m, r))))
          goto L_opLoadLocal;
        if (!kLean) {
          PutInt(top[2], b);
          PutInt(top[1], m);
        }
        SetInt(l, r);
      } else {
        goto L_opLoadLocal;
      }
      pc += 8;
      NEXT();
    )

    // LoadLocal a; PushConst c; OP; PushConst d; CMP; JumpIfFalse|True:
    // "if (a OP c CMP d)" on integers (OP an integer operation); leaves the
    // comparison's result in top[1] and d in top[2].
    // The remainder ("if (i rem 3 == 0)") is built apart, and an equality
    // test is made without the order's mask.
    // PushConst c1 .. PushConst cn; Switch n: the selector on the top is
    // compared with each case constant in the code's order, without pushing
    // them. Two integers, two floats or two texts are compared here as the
    // general comparison compares them; any other pair takes the plain
    // instructions (and the Switch's own comparison and errors). The case
    // found leads to its Jump, which is taken at once.
    LEAN_HANDLER(xSwitchConsts,
      if (UNLIKELY(!kLean && top == S)) goto L_opPushConst;
      const Variant& sel = *top;
      const TVarType st = sel.Type();
      const std::uint8_t* p = pc;
      int found = 0, cases = 0;
      for (; *p == opPushConst; p += 3) {
        ++cases;
        const Variant* const cp = CONST_AT(I16(p + 1));
        if (UNLIKELY(!cp)) goto L_opPushConst;
        if (found) continue;
        bool eq;
        if (IsText(st) && IsText(cp->Type()))
          eq = cp->VString() == sel.VString();
        else if (UNLIKELY(cp->Type() != st))
          goto L_opPushConst;
        else if (st == varInteger)
          eq = cp->VInteger() == sel.VInteger();
        else if (st == varDouble)
          eq = SignOf(sel.VDouble(), cp->VDouble()) == 0;
        else
          goto L_opPushConst;
        if (eq) found = cases;
      }
      if (UNLIKELY(*p != opSwitch || I16(p + 1) != cases || NO_ROOM(cases))) goto L_opPushConst;
      const std::uint8_t* to = p + 3 + 3 * found;
      if (UNLIKELY(to - code > codeSize)) goto L_opPushConst;
      if (!kLean) {
        for (int i = 0; i < cases; ++i) CopyTo<true>(top[1 + i], C[I16(pc + 3 * i + 1)]);
      }
      --top;
      pc = to;
      if (pc - code + 3 <= codeSize && *pc == opJump) {
        const std::uint8_t* const l = pc + 1;
        pc += 3;
        JUMP_AT(l);
      }
      NEXT();
    )

    LEAN_HANDLER(xLocalConstArithCmpJump, SPLIT_ON(pc[6] == opRem, kRem,
      const Variant* const ap = LOCAL_BELOW_TOP(I16(pc + 1));
      const Variant* const cp = CONST_AT(I16(pc + 4));
      const Variant* const dp = CONST_AT(I16(pc + 8));
      if (UNLIKELY(!ap || !cp || !dp || NO_ROOM(2) || ap->Type() != varInteger || cp->Type() != varInteger ||
                   dp->Type() != varInteger))
        goto L_opLoadLocal;
      const std::int32_t x = ap->VInteger(), y = cp->VInteger(), d = dp->VInteger();
      std::int32_t r;
      bool ok;
      switch (kRem ? static_cast<std::uint8_t>(opRem) : pc[6]) {
        case opAdd: ok = IntAdd(x, y, r); break;
        case opSub: ok = IntSub(x, y, r); break;
        case opMul: ok = IntMul(x, y, r); break;
        case opBitAnd: ok = IntAnd(x, y, r); break;
        case opBitOr: ok = IntOr(x, y, r); break;
        case opRem: ok = IntRemOk(x, y, r); break;
        default: ok = IntDivOk(x, y, r); break;
      }
      if (UNLIKELY(!ok)) goto L_opLoadLocal;
      const std::uint8_t c = pc[10];
      const bool v = c == opEq ? r == d : Accepts(c, OrderBit(r, d));
      const bool jump = JumpsOn(pc[11], v);
      const std::uint8_t* const l = pc + 12;
      DEAD(PutBool(top[1], v));
      DEAD(PutInt(top[2], d));
      pc += 14;
      if (jump) JUMP_AT(l);
      NEXT();
    ))

#if !ZOT_VM_THREADED
    default:
      __builtin_unreachable();
  }
#endif
done:;
}
catch (...) {
  if (M) M->PC = static_cast<std::int32_t>(pc - code);
  if (!keepSP) SP = static_cast<std::int32_t>(top - S);
  throw;
}
if (M) M->PC = static_cast<std::int32_t>(pc - code);
SP = static_cast<std::int32_t>(top - S);

#undef LIKELY
#undef UNLIKELY
#undef I16
#undef LOAD_MODULE
#undef SAVE
#undef RELOAD
#undef TAKE_SP_AFTER_CALL
#undef CALL_LEFT_STATE
#undef SAVE_CALL
#undef PUSH_CHECK
#undef POP_CHECK
#undef JUMP
#undef JUMP_AT
#undef JUMP_THROUGH
#undef JUMP_BY_LABEL
#undef SPEND_BUDGET
#undef LOCAL
#undef GLOBAL
#undef CONST
#undef LOCAL_BELOW_TOP
#undef CONST_AT
#undef GLOBAL_AT
#undef MAP_AT
#undef HANDLER
#undef LEAN_HANDLER
#undef USE_LEAN_HANDLERS
#undef ZOT_LABEL_MAY_BE_UNUSED
#undef DISPATCH_ON
#undef NEXT
#undef NEXT_OR_JUMP
#undef CHAINED_LOOP_TEST
#undef CHECK_LEAN
#undef DEAD
#undef NO_ROOM
#undef LEAN_SPLIT
#undef SPLIT_ON
#undef CHECK
#undef BODY_LOAD_LOCAL
#undef BODY_ARITH
#undef ADD_SLOW
}

template void Runner::Execute<true>(int base);
template void Runner::Execute<false>(int base);
template void Runner::Execute<false, true>(int base);
