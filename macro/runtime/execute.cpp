// The instruction loop of the virtual machine: one handler per opcode, reached
// by threaded dispatch (labels as values; a switch where the compiler has
// none) through the module's dispatch map, which also starts the decoded
// records (decoded.h) and the fused steps of the compiler's common sequences
// (dispatchmap.h). Operands are read straight from the code bytes or from a
// record; the hot values (pc, sp, frame base, the
// module's tables) live in locals and are written back before anything that
// can look at them (callbacks, nested runs, exceptions).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "macro/compiler/impexplist.h"
#include "macro/compiler/resconstlist.h"
#include "macro/runtime/decoded.h"
#include "macro/runtime/dispatchmap.h"
#include "macro/runtime/loopvalues.h"
#include "macro/runtime/mmodule.h"
#include "macro/runtime/recordsteps.h"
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
using vmdecode::Record;

#if !defined(ZOT_VM_ENTRY_COUNTS)
#define ZOT_VM_ENTRY_COUNTS 0
#endif
#if ZOT_VM_ENTRY_COUNTS && !ZOT_VM_THREADED
#error "the dispatch entry counts need the threaded dispatch"
#endif

#if ZOT_VM_ENTRY_COUNTS
namespace {
vmfuse::EntryCounts gEntryCounts;
}
vmfuse::EntryCounts* vmfuse::DispatchEntryCounts() { return &gEntryCounts; }
#else
vmfuse::EntryCounts* vmfuse::DispatchEntryCounts() { return nullptr; }
#endif

namespace {
// The empty text PushString pushes: its type and no representation.
const Variant kEmptyText{AnsiString()};
// The kind of a compact reference to the caller's local or to an element
// of it (the caller's frame at `callerFb`), with the local's stack slot in
// `ts` and the element's index in `e`; -1 for the other kinds and for a
// slot outside the stack. vmref::Fast decodes the same form; here the mark
// and the kind are told by one comparison of the top 16 bits, which the
// by-reference copies take on every argument (decoded by Fast, RefOut took
// 2.3% more instructions and Formula 1.6%).
inline int CallerLocalRef(const Variant& ref, int callerFb, int& ts, std::int32_t& e) noexcept {
  if (ref.Type() != varInt64) return -1;
  const auto u = static_cast<std::uint64_t>(ref.VInt64());
  constexpr std::uint64_t kMarked = vmref::kRefMark << 8;
  int kind;
  if (__builtin_expect(u >> 48 == (kMarked | static_cast<std::uint64_t>(vmref::kLocal)), 1))
    kind = vmref::kLocal;
  else if (u >> 48 == (kMarked | static_cast<std::uint64_t>(vmref::kLocalElem)))
    kind = vmref::kLocalElem;
  else
    return -1;
  ts = callerFb + static_cast<std::int16_t>(u >> 32 & 0xFFFF);
  e = static_cast<std::int32_t>(u & 0xFFFFFFFFu);
  return static_cast<unsigned>(ts) < static_cast<unsigned>(Runner::kStackSlots) ? kind : -1;
}
}  // namespace

void Runner::PutBackAppended(const Variant* top, bool atPC) noexcept {
  const TextLetGoOf p = appended_;
  appended_.variable = nullptr;
  const std::uint8_t* const at = p.module->Code.data() + p.module->PC;
  const Variant& operand = Stack[p.slot];
  if ((atPC && (at < p.from || at > p.assignAt)) || p.variable->Type() != varEmpty || &operand >= top ||
      operand.StringRep() != p.rep)
    return;
  try {
    *p.variable = Variant(std::string_view(p.rep->text).substr(0, p.length));
  } catch (...) {
    // Out of memory: the variable stays empty, as an interrupted run's may.
  }
}

// The module of import i made current and the import's address, from the
// place kept with the importer (Runner::EnterImportFirst keeps it).
inline std::int32_t Runner::EnterImport(int i) {
  MModule* const m = CurrentModule;
  if (static_cast<std::size_t>(i) < m->importTargets_.size()) {
    const MModule::ImportTarget& t = m->importTargets_[static_cast<std::size_t>(i)];
    if (t.listGeneration == Modules->Generation() && t.serial == m->Serial) [[likely]] {
      SwitchToModuleAt(t.index);
      return t.address;
    }
  }
  return EnterImportFirst(i);
}

template <bool kSingleStep, bool kBudgeted>
void Runner::Execute(int base) {
  MModule* M = CurrentModule;
  MModuleList* const ML = Modules.get();
  Variant* const S = Stack;
  const std::uint8_t* code = nullptr;
  const std::uint8_t* pc = nullptr;
  std::uintptr_t xd = 0;  // from a code byte to its dispatch map byte
  // The jump table (MModule::loopTables_), less eight times the code's
  // start: eight times an operand's address from it is that operand's entry.
  std::uintptr_t tx = 0;
  const std::int32_t* labels = nullptr;
  unsigned nlabels = 0;
  Variant* G = nullptr;
  unsigned nglobals = 0;
  const Variant* C = nullptr;
  unsigned nconsts = 0;
  // The sides a condition's leaf computes (rCondJump): numbers and dates
  // only, which own nothing.
  Variant leafSides[2];
  // The places the decoded records' operands (decoded.h) lie in by
  // vmdecode::Place: the frame base (set by each record's handler), the
  // constants, the globals.
  Variant* places[vmdecode::kPlaces] = {};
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
  // (steps/fused.inc) have their own constant, true in the lean copy.
  [[maybe_unused]] constexpr bool kLean = false;

  // The module's dispatch map, jump table and stack-depth proof, made at its
  // first run (out of line: the loop's registers stay as they are).
  const auto prepareModule = [](MModule* m) __attribute__((noinline, cold)) {
    const std::uint8_t* const c = m->Code.data();
    const std::size_t size = m->Code.size();
    m->dispatchMap_ = BuildDispatchMap(c, size, m->CodeSize);
    const std::vector<std::int32_t> absolute = BuildJumpTargets(c, size, m->CodeSize, m->LabelTargets);
    std::vector<MModule::JumpEntry> table(absolute.size(), {kNoJumpTarget, 0});
    for (std::size_t i = 0; i < absolute.size(); ++i)
      if (absolute[i] >= 0) table[i].target = absolute[i] - static_cast<std::int32_t>(i);
    m->stackRoom_ = kMaxSP;
    m->stackDepths_ = ProveStackDepths(c, size, m->CodeSize, m->LabelTargets, m->dispatchMap_,
                                       static_cast<std::int32_t>(m->Constants.size()),
                                       static_cast<std::int32_t>(m->Globals.size()), &m->stackRoom_);
    // The records of a module that passed the proof, laid out after the
    // table; each one's distance from the table's entry at its first
    // instruction is kept there, an entry no jump uses (a jump's entry lies
    // at its operand). The decoder keeps no more than fit that distance.
    std::vector<vmdecode::Leaf> leaves;
    // Where the library's routines the loop runs itself (text methods, number
    // conversions) lie in the module's table of built-ins: a call of one
    // becomes a record that does its work.
    const vmdecode::LoopRoutineIndexes loopRoutines = vmdecode::LoopRoutinesOf(m->FunList);
    m->TextCallEdits = m->FunList ? m->FunList->Edits() : 0;
    const std::vector<Record> records =
        vmdecode::DecodeRecords(c, size, m->CodeSize, m->LabelTargets, m->stackDepths_, absolute,
                                static_cast<std::int32_t>(m->Constants.size()),
                                static_cast<std::int32_t>(m->Globals.size()), m->dispatchMap_, true,
                                m->Constants.data(), &leaves, &loopRoutines);
    const vmdecode::LaidOut laid = vmdecode::LayOut(records, leaves);
    const std::size_t tableBytes = table.size() * sizeof(MModule::JumpEntry);
    for (std::size_t i = 0; i < records.size(); ++i) {
      const Record& r = records[i];
      // A run without a budget goes on past the Nops after the record (and
      // a Jump after them) at once, where the distance fits; one with a
      // budget takes them one by one (the record's own `next`).
      Record goingOn = r;
      if (r.next == r.end) goingOn.next = GoOnFrom(m->dispatchMap_, absolute, r.next);
      const std::int32_t steps = vmdecode::StepsOf(vmdecode::StepsFit(goingOn) ? goingOn : r);
      const std::size_t entryAt = static_cast<std::size_t>(r.start) * sizeof(MModule::JumpEntry);
      const std::size_t fromEntry = tableBytes + static_cast<std::size_t>(laid.at[i]) - entryAt;
      table[static_cast<std::size_t>(r.start)] = {static_cast<std::int32_t>(fromEntry), steps};
    }
    // A Nop from which a run goes on further than past itself becomes a
    // step of its own; its entry in the jump table (a Nop's position is no
    // jump's operand and no record's start) keeps how far.
    for (const auto& [at, on] : NopsGoingOn(c, size, m->CodeSize, m->dispatchMap_, absolute)) {
      m->dispatchMap_[static_cast<std::size_t>(at)] = vmfuse::kGoOn;
      table[static_cast<std::size_t>(at)].steps = on - at;
    }
    m->loopTables_.resize(tableBytes + laid.bytes.size());
    std::memcpy(m->loopTables_.data(), table.data(), tableBytes);
    if (!laid.bytes.empty()) std::memcpy(m->loopTables_.data() + tableBytes, laid.bytes.data(), laid.bytes.size());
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
    places[vmdecode::kConst] = const_cast<Variant*>(C);                                                         \
    places[vmdecode::kGlobal] = G;                                                                              \
    if constexpr (!kSingleStep) {                                                                             \
      if (M->dispatchMap_.size() != M->Code.size()) prepareModule(M);                                         \
      leanLimit = S + std::max(0, kMaxSP - M->stackRoom_);                                                    \
      tx = reinterpret_cast<std::uintptr_t>(M->loopTables_.data()) - (reinterpret_cast<std::uintptr_t>(code) << 3); \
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
    SET_FRAME_PLACE();                                                         \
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
// The caller's "Drop n" of the arguments, right after a call, goes on in
// the call's own step; a Drop that would leave the stack goes to its handler.
#define DROP_ARGUMENTS()                                       \
  do {                                                         \
    if constexpr (!kSingleStep) {                              \
      if (*pc == opDrop) {                                     \
        const std::ptrdiff_t to_ = (top - S) - I16(pc + 1);    \
        if (LIKELY(to_ >= 0 && to_ <= kMaxSP)) {               \
          top = S + to_;                                       \
          pc += 3;                                             \
        }                                                      \
      }                                                        \
    }                                                          \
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
// The jump table's entry of a code position.
static_assert(sizeof(MModule::JumpEntry) == vmdecode::kJumpEntryBytes && vmdecode::kJumpEntryBytes == 8);
#define JUMP_ENTRY_AT(p) \
  (*reinterpret_cast<const MModule::JumpEntry*>(tx + (reinterpret_cast<std::uintptr_t>(p) << 3)))
#define JUMP_AT(p) JUMP_THROUGH(p, true)
#define JUMP_THROUGH(p, spends)                                  \
  do {                                                           \
    if constexpr (kSingleStep) {                                 \
      JUMP_BY_LABEL(p, spends);                                  \
    } else {                                                     \
      const std::int32_t d_ = JUMP_ENTRY_AT(p).target;               \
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
// otherwise. These and DEAD are for the bodies built twice.
#define LOCAL_BELOW_TOP(n) (kLean ? NotNull(F + (n)) : LocalBelowTop(F, (n), S, top))
// Constant and global n of a fused step, null outside the table (which a
// lean run's code never names).
#define CONST_AT(n) (kLean ? NotNull(C + (n)) : TableAt(C, nconsts, (n)))
#define GLOBAL_AT(n) (kLean ? NotNull(G + (n)) : TableAt(G, nglobals, (n)))
// The dispatch map byte of a code position.
#define MAP_AT(p) (*reinterpret_cast<const std::uint8_t*>(reinterpret_cast<std::uintptr_t>(p) + xd))
// The decoded record that starts at pc: its distance from the jump table's
// entry there is that entry's first word.
#define RECORD()                                                                     \
  (*reinterpret_cast<const Record*>(reinterpret_cast<const char*>(&JUMP_ENTRY_AT(pc)) + \
                                    JUMP_ENTRY_AT(pc).target))
// A record's operand or destination: a byte offset from its place.
#define OPERAND(place, offset) (*reinterpret_cast<Variant*>(reinterpret_cast<char*>(places[(place)]) + (offset)))
// The frame's place for the records' operands, kept with F.
#define SET_FRAME_PLACE() places[vmdecode::kFrame] = F
// A record done: sp at the depth after its run, pc past it.
#define RECORD_DONE(r)                                 \
  do {                                                 \
    top = reinterpret_cast<Variant*>(reinterpret_cast<char*>(F) + (r).after);                               \
    RECORD_GO_ON(r);                                   \
    NEXT();                                            \
  } while (0)
// Where the record r at pc goes on, and where its jump leads: read from the
// jump table's entry at pc (vmdecode::StepsOf) rather than from the record,
// so that the next instruction's pc waits for one load, not for the entry
// and then the record. Runs that spend a budget have moved pc to the jump
// they spend at, and take the record's own offsets.
#define RECORD_NEXT_PC(r) \
  (kSingleStep || kBudgeted ? code + (r).next : pc + static_cast<std::int16_t>(JUMP_ENTRY_AT(pc).steps))
#define RECORD_JUMP_PC(r) (kSingleStep || kBudgeted ? code + (r).jump : pc + (JUMP_ENTRY_AT(pc).steps >> 16))
// pc where a record goes on: a Jump back that it took spends a unit of the
// budget with pc just past that Jump, as the plain Jump does.
#define RECORD_GO_ON(r)                                \
  do {                                                 \
    if constexpr (kSingleStep || kBudgeted) {          \
      if ((r).nextBack) {                              \
        pc = code + (r).end + 3;                       \
        SPEND_BUDGET();                                \
      }                                                \
    }                                                  \
    pc = RECORD_NEXT_PC(r);                            \
  } while (0)
// A jump record done with condition v: pc past the run, or at the target
// when v is the condition the jump is taken on (a jump back spends a unit of
// the budget as the plain jump does, with pc past it).
#define RECORD_JUMP(r, v)                                                \
  do {                                                                   \
    top = reinterpret_cast<Variant*>(reinterpret_cast<char*>(F) + (r).after);                                                 \
    if (static_cast<std::uint8_t>(v) == (r).jumpOn) {                    \
      if constexpr (kSingleStep || kBudgeted) {                          \
        pc = code + (r).end;                                             \
        if ((r).jump < (r).end - 2) SPEND_BUDGET();                     \
      }                                                                  \
      pc = RECORD_JUMP_PC(r);                                            \
    } else {                                                             \
      RECORD_GO_ON(r);                                                   \
    }                                                                    \
    NEXT();                                                              \
  } while (0)
// A record whose fast path does not apply: its run's first instruction
// alone, through the plain handler.
#define FIRST_ALONE() DISPATCH_ON(RawDispatch(*pc))

// clang-format off
#if ZOT_VM_THREADED
  static const void* const kHandlers[kDispatchCount] = {
#define ZOT_OP_LABEL(num, name, ops, stack, meaning) &&L_##name,
      ZOT_OPCODES(ZOT_OP_LABEL)
#undef ZOT_OP_LABEL
#define ZOT_FUSED_LABEL(name, by, sequence) &&LN_##name,
      ZOT_FUSED_OPS(ZOT_FUSED_LABEL)
#undef ZOT_FUSED_LABEL
#define ZOT_RECORD_LABEL(name) &&LN_##name,
      ZOT_RECORD_OPS(ZOT_RECORD_LABEL)
#undef ZOT_RECORD_LABEL
      &&L_kGoOn,
      &&L_kBadOp,
  };
  // The same with each fused step whose body is built twice (steps/fused.inc)
  // entered at its lean body, chosen while the run is lean, so that the
  // steps do not test the flag.
  static const void* const kLeanHandlers[kDispatchCount] = {
#define ZOT_OP_LABEL(num, name, ops, stack, meaning) &&L_##name,
      ZOT_OPCODES(ZOT_OP_LABEL)
#undef ZOT_OP_LABEL
#define ZOT_FUSED_LABEL(name, by, sequence) &&LL_##name,
      ZOT_FUSED_OPS(ZOT_FUSED_LABEL)
#undef ZOT_FUSED_LABEL
#define ZOT_RECORD_LABEL(name) &&LL_##name,
      ZOT_RECORD_OPS(ZOT_RECORD_LABEL)
#undef ZOT_RECORD_LABEL
      &&L_kGoOn,
      &&L_kBadOp,
  };
  const void* const* handlers = kHandlers;
#if ZOT_VM_ENTRY_COUNTS
  // The steps with a lean body are those the two tables enter apart.
  if constexpr (!kSingleStep)
    for (int i = 0; i < kDispatchCount; ++i) gEntryCounts.hasLeanBody[i] = kLeanHandlers[i] != kHandlers[i];
#define COUNT_LEAN(name)                                  \
  do {                                                    \
    if constexpr (!kSingleStep) ++gEntryCounts.leanBodies[name]; \
  } while (0)
#else
#define COUNT_LEAN(name) (void)0
#endif
#define USE_LEAN_HANDLERS() handlers = lean ? kLeanHandlers : kHandlers
#define HANDLER(name)                \
  L_##name: __attribute__((unused)); \
  LL_##name: __attribute__((unused)); \
  LN_##name: __attribute__((unused));
// The entries of a fused step built twice (steps/fused.inc): in the lean
// copy, its name's label, which tests the flag (a goto to the step), and the
// lean body the lean table enters; in the other copy, the body the plain
// table enters.
#define LEAN_COPY_ENTRY(name)         \
  L_##name: __attribute__((unused));  \
  if (!lean) goto LN_##name;          \
  LL_##name: __attribute__((unused)); \
  COUNT_LEAN(name);
#define OTHER_COPY_ENTRY(name) \
  LN_##name: __attribute__((unused));
// A fused step built for a lean run alone: any other run takes `other`.
#define LEAN_ONLY_COPY_ENTRY(name, other) \
  L_##name: __attribute__((unused));      \
  LN_##name: __attribute__((unused));     \
  if (!lean) goto other;                  \
  LL_##name: __attribute__((unused));     \
  COUNT_LEAN(name);
#if ZOT_VM_ENTRY_COUNTS
#define DISPATCH_ON(x)                                        \
  do {                                                        \
    const unsigned entry_ = (x);                              \
    if constexpr (!kSingleStep) ++gEntryCounts.entries[entry_]; \
    goto *handlers[entry_];                                   \
  } while (0)
#else
#define DISPATCH_ON(x) goto *handlers[(x)]
#endif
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
#define LEAN_COPY_ENTRY(name) \
  HANDLER(name)               \
  if (!lean) goto LN_##name;
#define OTHER_COPY_ENTRY(name) \
  LN_##name:                   \
  ZOT_LABEL_MAY_BE_UNUSED
#define LEAN_ONLY_COPY_ENTRY(name, other) \
  HANDLER(name)                           \
  if (!lean) goto other;
#define COUNT_LEAN(name) (void)0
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
// Keeps a branch a branch: pc moved by a select would wait for the map
// byte it tests, where a predicted branch lets the next step start at once.
#define BRANCH_BARRIER() __asm__ volatile("")
// The next instruction, where a Nop (the label of an if's end) is passed
// and a plain Jump (a statement closing a loop's body or an if's branch) is
// taken without a dispatch of their own.
#define NEXT_OR_JUMP()                          \
  do {                                          \
    if constexpr (!kSingleStep) {               \
      if (MAP_AT(pc) == opNop) {                \
        ++pc;                                   \
        BRANCH_BARRIER();                       \
      }                                         \
      if (MAP_AT(pc) == opJump) {               \
        const std::uint8_t* const jl_ = pc + 1; \
        pc += 3;                                \
        JUMP_AT(jl_);                           \
      }                                         \
    }                                           \
    NEXT();                                     \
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

  // The slow path of Add: strings may append in place ("s = s + x"); a
  // date some days on, inline.
#define ADD_SLOW(l, r)                                                                                  \
  do {                                                                                                  \
    if constexpr (!kSingleStep) {                                                                       \
      if ((l).Type() == varString && IsText((r).Type()) && top - S >= 2)                                \
        ReleaseAppendTarget((l), top[-2], S, fb, G, nglobals, C, nconsts, pc, code + codeSize, appended_); \
    }                                                                                                   \
    if (!DateDays<opAdd>((l), (r), (l))) vm::Add((l), (r));                                            \
  } while (0)
  // The slow path of Sub: a date some days back, or the days between two
  // dates, inline.
#define SUB_SLOW(l, r)                                      \
  do {                                                      \
    if (!DateDays<opSub>((l), (r), (l))) vm::Sub((l), (r)); \
  } while (0)

  ++Moves;
  SET_FRAME_PLACE();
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
// A record's entry; a run with a budget takes the Jump that starts a copy
// of a record (Record::lead) alone. Defined here for rReturn's, before the
// return's code, and used by steps/records.inc's below.
#define RECORD_ENTRY(name)                 \
  LEAN_ONLY_COPY_ENTRY(name, recordUnder)  \
  if constexpr (kBudgeted) {               \
    if (RECORD().lead) goto recordUnder;   \
  }
    // The record of "return x;" (steps/records.inc has the others): the
    // value into the result slot, then the return as ReturnValue makes it,
    // pc past it. A return from the run's first frame, which ends the run,
    // takes the plain instructions, which leave the value on the stack.
    RECORD_ENTRY(rReturn) {
      const Record& r = RECORD();
      if (UNLIKELY(CallDepth == 0)) FIRST_ALONE();
      RecordMove(OPERAND(r.dPlace, r.d), OPERAND(r.aPlace, r.a));
      pc = code + r.end;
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
      SET_FRAME_PLACE();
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
      SET_FRAME_PLACE();
      pc = code + f.ReturnPos;
      if (Halted || Finished || CallDepth < base) goto done;
      if (!lean || CallDepth < leanBase) CHECK_LEAN();
    }
    DROP_ARGUMENTS();
    NEXT();
  }

    HANDLER(opCall) {
      pc += 3;
      if (UNLIKELY(CallDepth >= kMaxDepth)) ThrowCallsOverflow();
      SPEND_BUDGET();
      ++CallDepth;
      fb = static_cast<int>(top - S);
      F = top;
      SET_FRAME_PLACE();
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
      SET_FRAME_PLACE();
      Frames[CallDepth] = {static_cast<std::int32_t>(pc - code), fb, ML->CurrentIndex};
      SAVE();
      if (!M->Imports || i < 0 || i >= M->Imports->Count()) ThrowIndex(i);
      const std::int32_t address = EnterImport(i);
      M = CurrentModule;
      LOAD_MODULE();
      // pc still lies in the caller's code: an export whose label the
      // imported module does not have fails at that module's code end.
      pc = code + codeSize;
      JUMP(static_cast<std::int16_t>(address));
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
      // Over a slot that owns nothing (the usual one above sp), the empty
      // text's 16 bytes.
      pc += 1;
      PUSH_CHECK();
      Variant& t = *++top;
      if (LIKELY(!OwnsShared(t.Type()))) rtl::VariantAccess::CopyPlain(t, kEmptyText);
      else t = kEmptyText;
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
      // A text pushed (the object of a method, a function's argument) has
      // its holder counted up inline (PushCopy).
      const int n = I16(pc + 1);
      pc += 3;
      PUSH_CHECK();
      PushCopy(top[1], LOCAL(n));
      ++top;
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
      BODY_ARITH(IntSub, -, SUB_SLOW);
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
            appended_.variable = nullptr;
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
      // A reference to the caller's local or its element (the usual
      // arguments) is copied here, one to its globals by CopyInQuick; the
      // other kinds and every error take the checked way.
      if (LIKELY(static_cast<unsigned>(fb + n) < static_cast<unsigned>(kStackSlots))) {
        int ts;
        std::int32_t e;
        const int kind = CallerLocalRef(S[fb + n], Frames[CallDepth - 1].SavedSP, ts, e);
        if (LIKELY(kind == vmref::kLocal)) {
          CopyTo(top[1], S[ts]);
          ++top;
          NEXT();
        }
        SAVE();
        if (kind == vmref::kLocalElem) {
          LoadElement(top[1], S[ts], e);
          ++top;
          NEXT();
        }
        if (CopyInQuick(S[fb + n], top[1])) {
          ++top;
          NEXT();
        }
      }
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
      if (LIKELY(static_cast<unsigned>(fb + a) < static_cast<unsigned>(kStackSlots) &&
                 static_cast<unsigned>(fb + b) < static_cast<unsigned>(kStackSlots))) {
        int ts;
        std::int32_t e;
        const int kind = CallerLocalRef(S[fb + b], Frames[CallDepth - 1].SavedSP, ts, e);
        if (LIKELY(kind == vmref::kLocal)) {
          CopyTo(S[ts], S[fb + a]);
          NEXT();
        }
        SAVE();
        if (kind == vmref::kLocalElem) {
          StoreElement(S[ts], S[fb + a], e);
          NEXT();
        }
        if (CopyOutQuick(S[fb + b], S[fb + a])) NEXT();
      }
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
        DROP_ARGUMENTS();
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

    // A Nop followed by more Nops or a plain Jump (the ends of nested ifs,
    // then a loop's jump back): a run without a budget goes on at once to
    // where they lead, by the distance the jump table's entry at the Nop
    // keeps; a run with a budget takes them one by one.
    HANDLER(kGoOn) {
      if constexpr (kSingleStep || kBudgeted)
        pc += 1;
      else
        pc += JUMP_ENTRY_AT(pc).steps;
      NEXT();
    }

    HANDLER(kBadOp) {
      // Past the end of the code the padding's mark is read.
      if (pc - code >= codeSize) ThrowBinSize();
      pc += 1;
      ThrowUnknownOp();
    }

    // ---- Fused steps (dispatchmap.h) ----------------------------------------
    // The fused steps built twice (steps/fused.inc): a lean copy, then one for
    // any run, which also holds the steps that are the same in any run.
    {
      static constexpr bool kLean = true;
#define ZOT_LEAN_COPY 1
#define LEAN_STEP(name) LEAN_COPY_ENTRY(name)
#define LEAN_ONLY_STEP(name, other) LEAN_ONLY_COPY_ENTRY(name, other)
#include "macro/runtime/steps/fused.inc"
#undef LEAN_ONLY_STEP
#undef LEAN_STEP
#undef ZOT_LEAN_COPY
#include "macro/runtime/steps/records.inc"
#undef RECORD_ENTRY
    }
    {
      static constexpr bool kLean = false;
#define ZOT_LEAN_COPY 0
#define LEAN_STEP(name) OTHER_COPY_ENTRY(name)
#include "macro/runtime/steps/fused.inc"
#undef LEAN_STEP
#undef ZOT_LEAN_COPY
    }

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
#undef RECORD
#undef OPERAND
#undef SET_FRAME_PLACE
#undef RECORD_DONE
#undef RECORD_GO_ON
#undef RECORD_JUMP
#undef FIRST_ALONE
#undef HANDLER
#undef LEAN_COPY_ENTRY
#undef OTHER_COPY_ENTRY
#undef LEAN_ONLY_COPY_ENTRY
#undef USE_LEAN_HANDLERS
#undef ZOT_LABEL_MAY_BE_UNUSED
#undef DISPATCH_ON
#undef COUNT_LEAN
#undef NEXT
#undef NEXT_OR_JUMP
#undef CHECK_LEAN
#undef DEAD
#undef NO_ROOM
#undef CHECK
#undef BODY_ARITH
#undef ADD_SLOW
#undef SUB_SLOW
}

template void Runner::Execute<true>(int base);
template void Runner::Execute<false>(int base);
template void Runner::Execute<false, true>(int base);
