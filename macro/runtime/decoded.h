// The decoded form of a module's code: at its first run, after the stack-depth
// proof, each run of operand pushes and the one instruction that consumes
// them becomes one record (operands resolved to frame slots, constants or
// globals; the destination; the jump's target), which the instruction loop
// runs in one dispatch by the kind of its operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "macro/common/looproutines.h"
#include "macro/runtime/dispatchmap.h"

class TFunList;
class Variant;

namespace vmdecode {

// Where an operand lies: a slot of the running frame (a local, an argument
// or a stack slot at a known depth: fb + index), a constant, a global.
enum Place : std::uint8_t { kFrame = 0, kConst = 1, kGlobal = 2 };
inline constexpr int kPlaces = 3;

// An element's index computed from two or three operands: "x op y", or "(x
// op y) op2 z"; `op` is Add, Sub or Mul, `op2` Add, Sub or 0 (none). A table
// kept row by row in a one-dimensional array is read at "i * n + j", a
// neighbour at "i + 1" or "i - w - 1". Offsets as a record's operands.
struct IndexExpr {
  std::int32_t x = 0, y = 0, z = 0;
  std::uint8_t xPlace = kFrame, yPlace = kFrame, zPlace = kFrame, op = 0, op2 = 0;
  bool operator==(const IndexExpr&) const = default;
};

// One decoded run. The loop finds it through the jump table's entry at the
// run's first instruction (the record's byte offset in the module's
// records), where the dispatch map holds its kind (vmfuse::rAdd ...).
// Operands `a` and `b` are the operation's left and right values (an
// element record's index and stored value), `c` an element record's array,
// `d` the destination; each is a byte offset from the start of its place
// (index * sizeof(Variant)), so that the loop finds it with one addition.
// A record's `jump` when it has none.
inline constexpr std::int32_t kNoJump = -1;
// rTextCallJump's `jumpOn` where no conditional jump follows the
// comparison: no truth equals it, so the record goes on past the run with
// the truth left where the comparison leaves it.
inline constexpr std::uint8_t kTruthKept = 2;
// rTextCall's and rTextCallJump's `op` for "t.Pos(s.SubString(i, n))": the
// part of the text `a` from `b`, `c` long, sought in the text `ix.y`; no
// part is made.
inline constexpr std::uint8_t kTextPosOfPart = macro::kLoopRoutines;

// Where each of the library's routines that the loop runs itself
// (macro/common/looproutines.h) lies in the module's table of built-ins (the
// operand of a CallMethod or CallFunc of it), -1 where the table has none.
struct LoopRoutineIndexes {
  static_assert(macro::kLoopRoutines == 7, "a -1 for each routine");
  std::int32_t at[macro::kLoopRoutines] = {-1, -1, -1, -1, -1, -1, -1};
};
// Those of `list` (none for a null list): the first entry of each marked
// routine.
LoopRoutineIndexes LoopRoutinesOf(const TFunList* list);

struct Record {
  std::int32_t a = 0, b = 0, c = 0, d = 0;
  union {
    // sp - fb after the run, in bytes.
    std::int32_t after = 0;
    // rLoopStep, whose run ends at the depth it starts at: the integer
    // added to the bound ("i < n - 1": -1; 0 for a bound alone).
    std::int32_t boundAdd;
  };
  // Where the loop goes on after the run (past it, or where the plain Jump
  // that follows it leads); a jump record's target when the jump is taken.
  std::int32_t next = 0;
  std::int32_t jump = kNoJump;
  // The code offset of the run's first instruction.
  std::int32_t start = 0;
  // The code offset just past the run (a jump record's conditional jump
  // included).
  std::int32_t end = 0;
  std::uint8_t aPlace = kFrame, bPlace = kFrame, cPlace = kFrame, dPlace = kFrame;
  // The dispatch map's entry at the run's start before the decoder wrote
  // the record's kind there: what a run that is not lean dispatches on.
  std::uint8_t under = 0;
  // A jump record's condition: the value on which the jump is taken
  // (kTruthKept: none, the truth stays on the stack).
  std::uint8_t jumpOn = 0;
  // +1 or -1: an increment's step.
  std::int8_t step = 0;
  // The consumer's opcode (rCompare's comparison); rTextCall's macro::LoopRoutine.
  std::uint8_t op = 0;
  // rArithChain: its two operations and their order (ChainOf). rLoopStep:
  // 1 where the bound is the length of the text `c` ("i <= s.Length()").
  std::uint8_t chain = 0;
  // Whether `next` is where a plain Jump right after the run leads back to
  // (before that Jump's operand): a jump back spends a unit of a run's
  // budget, with pc past the Jump.
  std::uint8_t nextBack = 0;
  // rElemCompare, rElemCmpJump: which operands are elements: 1 the left
  // (array `c` at index `a`), 2 the right (array `d` at index `b`); an
  // operand that is no element is `a` or `b` itself. rElemUpdate: 2 when
  // the value added or subtracted is an element (of `d` at index `b`),
  // 0 when it is `b` itself; the element updated is `c` at index `a`.
  // rArithElem, rAddElemAt .. rDivElemAt: 1 where the element (of `c`)
  // is the left operand, 2 the right; the other is `b`, the target `d`.
  // rCopyElem, rCopyElemAt: the element of `c` (at `a`, or at `ix`) is
  // stored into the element of `d` at index `b`.
  std::uint8_t elements = 0;
  // rLoopStep: `step` nonzero when the counter's step is the number `a`
  // (1, -1, an integer constant), zero when it is operand `b` added or
  // subtracted (`op`); the code offset of the loop's test that the counter step's
  // Jump leads to, and the orders of counter and bound (OrderBit: 1 less,
  // 2 equal, 4 greater) on which the test's conditional jump is taken.
  // rTextCall: the index of the library's routine in the module's table
  // of built-ins (the CallMethod's operand).
  union {
    std::int32_t test = 0;
    std::int32_t routine;
  };
  std::uint8_t orders = 0;
  // rLoopStep: the test's length in bytes, its conditional jump included.
  std::uint8_t testLength = 0;
  // rLoopStep: the type an integer bound alone has (varInteger); with a
  // number added, a type no value has, so that the one check of the
  // bound's type sends it to the addition.
  std::uint16_t boundType = 0;
  // rCondJump: the byte offset of its first leaf (Leaf) in the module's
  // leaves, and how many follow it, leaf k's truth at bit k of m; the
  // condition's value for each m at bit m of `truth`.
  std::int32_t leaf = 0;
  std::uint32_t truth = 0;
  std::uint8_t leaves = 0;
  // rCondJump: where the leaves read first decide the condition (every
  // truth of the others gives the same value) and a guard covers the
  // others, so that they need not be read: bit v (0-1) for the first
  // leaf's truth v, bit 2 + v (2-5) for the first two leaves' truths v.
  // The two guards follow the condition's leaves as two more Leafs, each
  // covering the leaves after the first and after the second: operands
  // x, x2, y, y2 (the first `op` of them: frame slots, globals or
  // elements), each a number (an integer, a float or a date) or, where bit
  // i of its `accepts` is set, a boolean; its `xOp` set where they are all
  // read in place and numbers. Leaves whose operands have those kinds
  // cannot fail (two integers joined by Add, Sub or Mul give a float where
  // they overflow; dates and numbers meet as dates), so the plain
  // instructions would read them to no effect.
  std::uint8_t decided = 0;
  // A copy of the record that starts at a plain Jump to it, whose `start`
  // is the Jump's: a run that keeps a budget takes that Jump alone, so that
  // it spends the budget as a Jump does.
  std::uint8_t lead = 0;
  // rTextCallJump: the comparison (opEq .. opNe) of the call's value whose
  // conditional jump the record takes, or whose truth it leaves.
  std::uint8_t compare = 0;
  // The kinds that read an element at a computed index (rLoadElemAt ..
  // rElemUpdateAt): the index, which takes the place of `a` as the array
  // `c`'s (`d`'s for an element on a comparison's right).
  IndexExpr ix;
};

// rArithChain: "t = x OP y OP2 z;" with `a` x, `b` y, `c` z and `d` t, OP
// and OP2 each one of kChainOperationCodes, done left to right ("(x OP y)
// OP2 z") or, with `rightFirst`, "x OP (y OP2 z)". The record's `chain`
// (ChainOf) holds OP2's position in kChainOperationCodes in bits 0-2, OP's
// in bits 3-5 and `rightFirst` in bit 6, so that the loop finds the chain's
// function with a mask; positions 6 and 7 stand for no operation.
inline constexpr int kChainOperations = 6;
inline constexpr std::uint8_t kChainOperationCodes[kChainOperations] = {
    macro::opAdd, macro::opSub, macro::opMul, macro::opDiv, macro::opIntDiv, macro::opRem};
inline constexpr int kChains = 128;
constexpr std::uint8_t ChainOf(int op, int op2, bool rightFirst) noexcept {
  return static_cast<std::uint8_t>((rightFirst ? 64 : 0) | op << 3 | op2);
}

// A value a condition's leaf reads: in its place (`at` a byte offset, as a
// record's operands), or, with `element`, the element of the array there at
// the integer index in `indexPlace` at `index`.
struct LeafOperand {
  std::int32_t at = 0, index = 0;
  std::uint8_t place = kFrame, indexPlace = kFrame, element = 0;
};
// A leaf of a condition (rCondJump): "x CMP y", each side an operand or two
// joined by Add, Sub, Mul or Rem; or, with no comparison, the truth of x (a
// boolean variable or element: "found", "not used[j]").
struct Leaf {
  LeafOperand x, x2, y, y2;
  // The operation of each side (opAdd, opSub, opMul, opRem: x OP x2), 0 for the
  // first operand alone.
  std::uint8_t xOp = 0, yOp = 0;
  // The comparison (opEq .. opNe), 0 for a truth; the orders it accepts
  // (OrderBit's bits).
  std::uint8_t op = 0, accepts = 0;
};
// A bit of Leaf::accepts besides the orders: a comparison of two operands
// read in place, neither an element nor computed.
inline constexpr std::uint8_t kPlainLeaf = 0x80;
// The most leaves one condition record takes.
inline constexpr int kMostLeaves = 5;

// How far pc moves from a record's start, as the loop reads it by pc in
// one load: to `next` in the low 16 bits, to `jump` (0 for a record without
// one) in the high 16 bits, each a signed distance. The decoder makes no
// record whose distances do not fit (a run beside more than 32 KB of code
// in one jump).
inline bool StepsFit(const Record& r) noexcept {
  const auto fits = [&](std::int32_t to) { return to - r.start >= INT16_MIN && to - r.start <= INT16_MAX; };
  return fits(r.next) && (r.jump == kNoJump || fits(r.jump));
}
inline std::int32_t StepsOf(const Record& r) noexcept {
  const std::int32_t jump = r.jump == kNoJump ? 0 : r.jump - r.start;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(r.next - r.start)) |
                                   (static_cast<std::uint32_t>(jump) << 16));
}

// The decoded records of `code` (`codeSize` bytes of instructions) and the
// dispatch map entries that start them. `depths` is the stack-depth proof
// (non-empty: the decoder runs only on code that passed it); `targets` the
// jump table by operand position, as absolute code offsets (-1 for none);
// `labels` the module's label offsets. Each record's kind is written into
// `map` at its start. Nothing is recorded that the decoder cannot check: every frame
// slot at or below the depth at the run's start, every constant and global
// inside its table, every jump target the start of an instruction reached
// with the depth the jump leaves. No run takes in an instruction that a
// jump, a switch or a return lands on, other than its first. A plain Jump
// right after a run is taken by the record: `next` is where it leads.
// With `besideFused`, no run takes in an instruction where the map starts a
// fused step: the records then only fill the places those steps leave.
// `constants` (the module's, or null) lets a loop's counter step by an
// integer constant take the step as a number. With `leaves`, a condition of
// two to kMostLeaves comparisons and truths joined by and, or and not, with
// its conditional jump, becomes one rCondJump record whose leaves go there.
// With `loopRoutines`, a call of one of the text routines whose text and
// arguments are pushed values (or the stack's own slots) becomes one
// rTextCall record, and such a call of a number conversion one rNumberCall
// record.
std::vector<Record> DecodeRecords(const std::uint8_t* code, std::size_t size, std::int32_t codeSize,
                                  const std::vector<std::int32_t>& labels, const std::vector<vmfuse::DepthAt>& depths,
                                  const std::vector<std::int32_t>& targets, std::int32_t nconsts, std::int32_t nglobals,
                                  std::vector<std::uint8_t>& map, bool besideFused,
                                  const Variant* constants = nullptr, std::vector<Leaf>* leaves = nullptr,
                                  const LoopRoutineIndexes* loopRoutines = nullptr);

// The records as the instruction loop reads them, in one block: each record
// at the byte offset `at` gives for its index, a condition record's leaves
// and guards (Record::leaf) copied right after it, so that the loop finds
// them at the record's end rather than through a read of where they lie.
// The loop lays the block after the jump table (eight bytes a code byte):
// DecodeRecords keeps no more records than fill INT32_MAX bytes with the
// table, so that every record's distance from its entry fits that entry.
struct LaidOut {
  std::vector<std::byte> bytes;
  std::vector<std::int32_t> at;
};
LaidOut LayOut(const std::vector<Record>& records, const std::vector<Leaf>& leaves);
// How many Leafs follow a record in a LaidOut block: a condition record's
// leaves, and its two guards where it has some; none for any other.
inline std::size_t LeafCountAfter(const Record& r) noexcept { return r.leaves + (r.decided != 0 ? 2u : 0u); }
// The bytes a record takes in a LaidOut block, with the Leafs after it.
inline std::size_t LaidOutBytes(const Record& r) noexcept {
  return sizeof(Record) + LeafCountAfter(r) * sizeof(Leaf);
}
// The bytes of the jump table's entry the loop keeps for each code byte
// (MModule::JumpEntry), ahead of the LaidOut block.
inline constexpr std::size_t kJumpEntryBytes = 8;
// The leaves of a condition record in a LaidOut block.
inline const Leaf* LeavesAfter(const Record& r) noexcept {
  static_assert(sizeof(Record) % alignof(Leaf) == 0);
  return reinterpret_cast<const Leaf*>(reinterpret_cast<const char*>(&r) + sizeof(Record));
}

}  // namespace vmdecode
