// The instruction loop's dispatch map of a module's code: one byte per code
// byte, the opcode the loop dispatches on when execution reaches that
// position. Where one of the compiler's common instruction sequences starts,
// the map holds a fused opcode that runs the whole sequence in one step;
// where the decoder made a record of a run (decoded.h), the record's kind;
// everywhere else it holds the instruction's own opcode. The code bytes, and
// so the module file, are never changed: operands are read from the code.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "macro/common/opcodes.h"

namespace vmfuse {

// Where a walk of a module's code ends: its code size (CodeSize, none when
// negative), within the `size` bytes there are.
inline std::size_t WalkEnd(std::int32_t codeSize, std::size_t size) noexcept {
  return codeSize < 0 ? 0 : std::min(static_cast<std::size_t>(codeSize), size);
}

// Walks `code` from its start to `end` as the instruction loop reads it:
// fn(at, op, next) for each instruction (next: the offset past it), and
// fn(at, -1, at + 1) for each byte that is no opcode, which is passed over
// alone. The walk stops at an instruction that runs past `end`.
template <typename Fn>
inline void WalkInstructions(const std::uint8_t* code, std::size_t end, Fn&& fn) {
  for (std::size_t at = 0; at < end;) {
    const std::uint8_t op = code[at];
    if (op >= macro::kOpcodeCount) {
      fn(at, -1, at + 1);
      ++at;
      continue;
    }
    const std::size_t next = at + static_cast<std::size_t>(macro::InstructionLength(op));
    if (next > end) break;
    fn(at, static_cast<int>(op), next);
    at = next;
  }
}

// How the dispatch map finds a fused step (the table's `by`).
enum FoundBy : std::uint8_t { kByMatch, kBySwitch };

// X(name, by, sequence): the fused opcodes, numbered from kOpcodeCount in
// this order. `by` tells how the dispatch map finds the step: kByMatch, from
// its sequence (Match); kBySwitch, at the first of a switch's case
// constants. The sequence text is what everything else knows of a
// step: the opcodes a sequence may start with (StartsSequence) and its
// length (the stack-depth proof's), read from it at compile time. Each
// instruction is its opcode's name with its operands, or alternatives
// separated by "|"; CMP stands for any comparison, ARITH for any integer
// operation of a local update.
//
// A fused step checks that the sequence's fast path applies (integer
// operands, no overflow, room on the stack, slots in range) and then leaves
// exactly the state the separate instructions leave, the slots above sp
// included; otherwise it runs the first instruction alone.
#define ZOT_FUSED_OPS(X)                                                                                      \
  X(xCmpJump, kByMatch, "CMP; JumpIfFalse|JumpIfTrue")                                                        \
  X(xLocalConstCmpJump, kByMatch, "LoadLocal a; PushConst c; CMP; JumpIfFalse|JumpIfTrue")                    \
  X(xLocalLocalCmpJump, kByMatch, "LoadLocal a; LoadLocal b; CMP; JumpIfFalse|JumpIfTrue")                    \
  X(xLocalConstAdd, kByMatch, "LoadLocal a; PushConst c; Add")                                                \
  X(xLocalConstSub, kByMatch, "LoadLocal a; PushConst c; Sub")                                                \
  X(xLocalConstMul, kByMatch, "LoadLocal a; PushConst c; Mul")                                                \
  X(xLocalConstRem, kByMatch, "LoadLocal a; PushConst c; Rem")                                                \
  X(xLocalConstIntDiv, kByMatch, "LoadLocal a; PushConst c; IntDiv")                                          \
  X(xLocalLocalAdd, kByMatch, "LoadLocal a; LoadLocal b; Add")                                                \
  X(xLocalLocalSub, kByMatch, "LoadLocal a; LoadLocal b; Sub")                                                \
  X(xLocalLocalMul, kByMatch, "LoadLocal a; LoadLocal b; Mul")                                                \
  X(xLocalLocalPush, kByMatch, "LoadLocal a; LoadLocal b")                                                    \
  X(xConstAdd, kByMatch, "PushConst c; Add")                                                                  \
  X(xConstSub, kByMatch, "PushConst c; Sub")                                                                  \
  X(xConstMul, kByMatch, "PushConst c; Mul")                                                                  \
  X(xConstBitAnd, kByMatch, "PushConst c; BitAnd")                                                            \
  X(xConstRem, kByMatch, "PushConst c; Rem")                                                                  \
  X(xConstIntDiv, kByMatch, "PushConst c; IntDiv")                                                            \
  X(xRefLocalLoadLocal, kByMatch, "RefLocal a; LoadLocal b")                                                  \
  X(xLocalUpdateConst, kByMatch,                                                                              \
    "RefLocal t; LoadLocal x; LoadLocal y; PushConst k; ARITH; Add|Sub; Assign; Pop")                         \
  X(xRefGlobalLoadGlobal, kByMatch, "RefGlobal g; LoadGlobal h")                                              \
  X(xIncLocalPop, kByMatch, "RefLocal a; IncRef|DecRef; Pop")                                                 \
  X(xIncLocalPopJump, kByMatch, "RefLocal a; IncRef|DecRef; Pop; Jump L")                                     \
  X(xIncGlobalPop, kByMatch, "RefGlobal g; IncRef|DecRef; Pop")                                               \
  X(xLocalLoadGlobalElem, kByMatch, "LoadLocal a; LoadGlobalElem g")                                          \
  X(xLocalRefGlobalElem, kByMatch, "LoadLocal a; RefGlobalElem g")                                            \
  X(xLocalLoadLocalElem, kByMatch, "LoadLocal a; LoadLocalElem b")                                            \
  X(xLocalRefLocalElem, kByMatch, "LoadLocal a; RefLocalElem b")                                              \
  X(xAssignPop, kByMatch, "Assign; Pop")                                                                      \
  X(xAddAssignPop, kByMatch, "Add; Assign; Pop")                                                              \
  X(xSubAssignPop, kByMatch, "Sub; Assign; Pop")                                                              \
  X(xLocalStoreLocalElemConst, kByMatch, "LoadLocal i; RefLocalElem a; PushConst c; Assign; Pop")             \
  X(xLocalStoreLocalElemLocal, kByMatch, "LoadLocal i; RefLocalElem a; LoadLocal v; Assign; Pop")             \
  X(xLocalElemCmpJump, kByMatch,                                                                              \
    "LoadLocal i; LoadLocalElem|LoadGlobalElem a; PushConst c|LoadLocal b; CMP; JumpIfFalse|JumpIfTrue")      \
  X(xLocalElemConstCmpJump, kByMatch,                                                                         \
    "LoadLocal i; LoadLocalElem a; PushConst c; CMP; JumpIfFalse|JumpIfTrue")                                 \
  X(xLocalConstCmp, kByMatch, "LoadLocal a; PushConst c; CMP")                                                \
  X(xLocalLocalCmp, kByMatch, "LoadLocal a; LoadLocal b; CMP")                                                \
  X(xConstCmp, kByMatch, "PushConst c; CMP")                                                                  \
  X(xLocalSet, kByMatch, "RefLocal t; LoadLocal x; PushConst c|LoadLocal y; ARITH; Assign; Pop")              \
  X(xLocalCopy, kByMatch, "RefLocal t; LoadLocal x; Assign; Pop")                                             \
  X(xLocalAdd, kByMatch, "LoadLocal a; Add")                                                                  \
  X(xLocalSub, kByMatch, "LoadLocal a; Sub")                                                                  \
  X(xLocalMul, kByMatch, "LoadLocal a; Mul")                                                                  \
  X(xRefLocalPushConst, kByMatch, "RefLocal a; PushConst c")                                                  \
  X(xAndJump, kByMatch, "And; JumpIfFalse|JumpIfTrue")                                                        \
  X(xLocalConstArithCmpJump, kByMatch,                                                                        \
    "LoadLocal a; PushConst c; ARITH; PushConst d; CMP; JumpIfFalse|JumpIfTrue")                              \
  X(xLocalLocalMulAddSub, kByMatch, "LoadLocal a; LoadLocal b; Mul; Add|Sub")                                 \
  /* A switch's case constants and the Switch (PushConst c1 .. cn; */                                         \
  /* Switch n), marked by BuildDispatchMap at the first constant. */                                          \
  X(xSwitchConsts, kBySwitch, "PushConst c; Switch n")

// X(name): the kinds of the decoded records (decoded.h), numbered after the
// fused opcodes. Each is one kind of operation on operands in any place (a
// frame slot, a constant, a global), with its destination (a stack slot, or
// the variable an "Assign; Pop" after it names) or its conditional jump:
// - rAdd .. rBitOr: the arithmetic operations;
// - rCompare: a comparison as a value (op in the record); rEqJump ..
//   rNeJump: a comparison and the conditional jump after it;
// - rAndJump, rOrJump: two conditions joined and the jump after them;
//   rTestJump: one value tested by a conditional jump;
// - rLoadElem: an array's element; rElemJump: an element tested by a
//   conditional jump; rStoreElem: "a[i] = v;"; rIncDecElem: "a[i]++;";
// - rElemCompare: a comparison with an element on either side or on both
//   ("a[i] CMP y", "x CMP b[j]", "a[i] CMP b[j]") as a value;
//   rElemCmpJump: the same with the conditional jump after it;
// - rElemUpdate: "a[i] = a[i] + y;" or "- y", y a value or an element;
// - rMove: "t = x;";
// - rLoopStep: a loop's counter step ("t++;", "t--;", "t = t + y;", "t =
//   t - y;" on a local or global t) with the Jump after it and the test of
//   t it leads to ("t CMP n" or "n CMP t", n a constant, local or global,
//   or one of those plus or minus an integer constant) with its
//   conditional jump;
// - rCondJump: a condition of comparisons and truths joined by and, or and
//   not, with its conditional jump (decoded.h's Leaf);
// - rLoadElemAt .. rElemUpdateAt: rLoadElem .. rElemUpdate with the element
//   at an index computed from two or three operands ("t[i * n + j]", "a[i
//   + 1]": decoded.h's IndexExpr), with one such element each;
//   rAddElemAt .. rDivElemAt: "x OP t[i * n + j]" or "t[i * n + j] OP y"
//   into its destination.
// - rArithChain: "t = x OP y OP2 z;" or "t = x OP (y OP2 z);", OP and OP2
//   Add, Sub, Mul, Div, IntDiv or Rem, into a variable.
// - rCopyElem: "a[i] = b[j];"; rCopyElemAt: the same with the element read
//   at a computed index ("a[j] = a[j - gap];").
// - rArithElem: "t = x OP a[i];" or "t = a[i] OP y;", OP Add, Sub, Mul or
//   Div (the record's op), into a variable.
// - rTextCall: "s.Length()", "s.SubString(i, n)", "s.Pos(t)" or
//   "StringGetChar(s, i)" (the record's op, macro::LoopRoutine), the
//   library's routine not called.
// - rNumberCall: the same for "IntToFloat(i)", "FloatToInt(x)" or
//   "Round(x, n)".
// - rTextCallJump: the same with the value compared and the comparison's
//   conditional jump taken ("if (s.SubString(i, 1) == c)", "i <=
//   s.Length()"), or its truth left on the stack where no jump follows
//   ("ok = s.Length() > 0;").
// - rReturn: "return x;" of a constant, a local or a global: the value
//   written into the result slot and the return made.
#define ZOT_RECORD_OPS(X) \
  X(rAdd)                 \
  X(rSub)                 \
  X(rMul)                 \
  X(rDiv)                 \
  X(rIntDiv)              \
  X(rRem)                 \
  X(rBitAnd)              \
  X(rBitOr)               \
  X(rCompare)             \
  X(rEqJump)              \
  X(rLtJump)              \
  X(rGtJump)              \
  X(rLeJump)              \
  X(rGeJump)              \
  X(rNeJump)              \
  X(rAndJump)             \
  X(rOrJump)              \
  X(rTestJump)            \
  X(rLoadElem)            \
  X(rElemJump)            \
  X(rElemCompare)         \
  X(rElemCmpJump)         \
  X(rElemUpdate)          \
  X(rStoreElem)           \
  X(rIncDecElem)          \
  X(rMove)                \
  X(rLoopStep)            \
  X(rCondJump)            \
  X(rLoadElemAt)          \
  X(rElemJumpAt)          \
  X(rElemCompareAt)       \
  X(rElemCmpJumpAt)       \
  X(rStoreElemAt)         \
  X(rElemUpdateAt)        \
  X(rAddElemAt)           \
  X(rSubElemAt)           \
  X(rMulElemAt)           \
  X(rDivElemAt)           \
  X(rArithChain)          \
  X(rCopyElem)            \
  X(rCopyElemAt)          \
  X(rArithElem)           \
  X(rTextCall)            \
  X(rNumberCall)          \
  X(rTextCallJump)        \
  X(rReturn)

enum FusedOp : std::uint8_t {
  kLastPlainOp = macro::kOpcodeCount - 1,
#define ZOT_FUSED_ENUM(name, by, sequence) name,
  ZOT_FUSED_OPS(ZOT_FUSED_ENUM)
#undef ZOT_FUSED_ENUM
#define ZOT_RECORD_ENUM(name) name,
  ZOT_RECORD_OPS(ZOT_RECORD_ENUM)
#undef ZOT_RECORD_ENUM
  // A Nop from which a run without a budget goes on further than the next
  // instruction (NopsGoingOn), marked at the module's first run.
  kGoOn,
  // Every byte that is no opcode (unknown opcodes, the padding after the code).
  kBadOp,
};
inline constexpr int kDispatchCount = kBadOp + 1;
inline constexpr int kFirstRecordOp = rAdd;
static_assert(xCmpJump == macro::kOpcodeCount, "fused opcodes follow the instruction set");
static_assert(rEqJump - rEqJump == macro::opEq - macro::opEq && rNeJump - rEqJump == macro::opNe - macro::opEq,
              "the comparison jumps follow the comparisons' order");
// Whether a dispatch entry is a fused step (not a plain opcode, a record
// kind or the bad byte's entry).
constexpr bool IsFusedStep(int entry) { return entry >= macro::kOpcodeCount && entry < kFirstRecordOp; }

// A dispatch entry's name: the opcode's or the fused step's, "kBadOp" for
// the entry of every byte that is no opcode.
const char* DispatchName(int entry);

// How often the run loop (never a single step) entered each dispatch entry
// through the dispatch, and each fused step's lean body however it was
// reached. Counted only in a build with ZOT_VM_ENTRY_COUNTS (test builds
// other than Release): DispatchEntryCounts() is null in any other.
struct EntryCounts {
  std::uint64_t entries[kDispatchCount];
  std::uint64_t leanBodies[kDispatchCount];
  // Whether the entry's step has a body built for lean runs; known after
  // the first run.
  bool hasLeanBody[kDispatchCount];
};
EntryCounts* DispatchEntryCounts();

// The opcode a single step dispatches on for a code byte.
constexpr std::uint8_t RawDispatch(std::uint8_t byte) {
  return byte < macro::kOpcodeCount ? byte : static_cast<std::uint8_t>(kBadOp);
}

// Instructions in the longest fused sequence.
inline constexpr int kLongestSequence = 8;

// The fused opcode of the sequence whose opcodes are `ops` (kLongestSequence
// of them, -1 from the first that is missing: past the code's end or at a
// byte that is no opcode), or the first instruction's own opcode.
std::uint8_t Match(const int* ops);

// The map of `code` (`size` bytes: `codeSize` bytes of instructions and the
// padding): each instruction reached by reading the code from its start gets
// the fused opcode of the sequence it begins, if any; every other byte maps
// through RawDispatch.
std::vector<std::uint8_t> BuildDispatchMap(const std::uint8_t* code, std::size_t size, std::int32_t codeSize);

// The jump table of `code` (`size` bytes as above): for the label operand of
// each Jump, JumpIfFalse, JumpIfTrue and Call reached by the same walk, at
// the operand's position, the code offset of its label in `labels`, past the
// instructions there that do nothing (Nop, Enter and the other one-byte
// no-operations); -1 everywhere else and for a label number outside
// `labels` (the loop then reads the operand and raises the plain
// instruction's error).
std::vector<std::int32_t> BuildJumpTargets(const std::uint8_t* code, std::size_t size, std::int32_t codeSize,
                                           const std::vector<std::int32_t>& labels);

// Where a run without a budget goes on from code offset `at`: past the Nops
// there (the ends of nested ifs) and through a plain Jump after them (its
// entry in `targets`, BuildJumpTargets). `map` is the dispatch map: a Nop or
// Jump that begins a fused step or a record is where the run goes on.
std::int32_t GoOnFrom(const std::vector<std::uint8_t>& map, const std::vector<std::int32_t>& targets,
                      std::int32_t at);

// Each Nop reached by the walk whose dispatch map entry is the Nop's own,
// where GoOnFrom leads from it further than the next instruction: its code
// offset and where a run without a budget goes on from it.
std::vector<std::pair<std::int32_t, std::int32_t>> NopsGoingOn(const std::uint8_t* code, std::size_t size,
                                                              std::int32_t codeSize,
                                                              const std::vector<std::uint8_t>& map,
                                                              const std::vector<std::int32_t>& targets);

// No depth known at a code position.
inline constexpr std::int16_t kNoDepth = INT16_MIN;

// The number of instructions in a fused opcode's sequence.
constexpr int SequenceLength(const char* sequence) {
  int n = 1;
  for (const char* p = sequence; *p; ++p) n += *p == ';';
  return n;
}

namespace detail {
constexpr bool IsArithOp(int op) {
  using namespace macro;
  return op == opAdd || op == opSub || op == opMul || op == opBitAnd || op == opBitOr || op == opRem ||
         op == opIntDiv;
}
// Whether the word [p, e) of a sequence text stands for opcode op: its
// name without "op", CMP for a comparison, ARITH for an integer operation.
constexpr bool WordNames(const char* p, const char* e, int op) {
  const auto same = [p, e](const char* name) {
    const char* q = p;
    for (; q < e && *name; ++q, ++name)
      if (*q != *name) return false;
    return q == e && !*name;
  };
  if (same("CMP")) return op >= macro::opEq && op <= macro::opNe;
  if (same("ARITH")) return IsArithOp(op);
  return op >= 0 && op < macro::kOpcodeCount && same(macro::kOpcodeInfo[op].name + 2);
}
constexpr bool WordKnown(const char* p, const char* e) {
  for (int op = 0; op < macro::kOpcodeCount; ++op)
    if (WordNames(p, e, op)) return true;
  return false;
}
// Calls f(p, e) with the opcode word of each alternative of instruction k
// (from 0) of a sequence text; false when it has no instruction k.
template <class F>
constexpr bool ForEachAlternative(const char* s, int k, F f) {
  const char* p = s;
  for (int i = 0; i < k; ++i) {
    while (*p && *p != ';') ++p;
    if (!*p) return false;
    ++p;
  }
  while (*p == ' ') ++p;
  if (!*p) return false;
  for (;;) {
    const char* const w = p;
    while (*p && *p != ' ' && *p != '|' && *p != ';') ++p;
    f(w, p);
    while (*p && *p != '|' && *p != ';') ++p;  // the operands
    if (*p != '|') return true;
    ++p;
  }
}
}  // namespace detail

// Whether instruction k (from 0) of a sequence text may have opcode op.
constexpr bool MayBe(const char* sequence, int k, int op) {
  bool may = false;
  detail::ForEachAlternative(sequence, k, [&](const char* p, const char* e) { may = may || detail::WordNames(p, e, op); });
  return may;
}
// Whether every alternative of every instruction of a sequence text names
// an opcode (or CMP, ARITH).
constexpr bool ReadsWhole(const char* sequence) {
  bool known = true;
  for (int k = 0; k < SequenceLength(sequence); ++k)
    known = detail::ForEachAlternative(sequence, k,
                                       [&](const char* p, const char* e) { known = known && detail::WordKnown(p, e); }) &&
            known;
  return known;
}

// The table's sequences and how each step is found, by fused opcode less
// kOpcodeCount.
inline constexpr const char* kSequences[] = {
#define ZOT_FUSED_SEQUENCE(name, by, sequence) sequence,
    ZOT_FUSED_OPS(ZOT_FUSED_SEQUENCE)
#undef ZOT_FUSED_SEQUENCE
};
inline constexpr FoundBy kFoundBy[] = {
#define ZOT_FUSED_BY(name, by, sequence) by,
    ZOT_FUSED_OPS(ZOT_FUSED_BY)
#undef ZOT_FUSED_BY
};
static_assert(sizeof(kSequences) / sizeof(kSequences[0]) == kFirstRecordOp - macro::kOpcodeCount);

// Whether a sequence Match knows (kByMatch) may begin with the opcode: the
// map asks Match only there; any other instruction keeps its own opcode.
bool StartsSequence(int op);

// What the stack-depth proof found at an instruction: sp - fb there, and
// the lowest local its function names (0 when none is negative), which a
// frame base must reach for that local to lie inside the stack.
struct DepthAt {
  std::int16_t depth;
  std::int16_t lowest;
};

// The stack depth at each instruction of `code` (`size` bytes as above),
// when the code shows that no instruction can read a slot above sp and that
// the fused steps need not check their operands:
// - the code decodes from its start into whole instructions, none of them
//   PushSlot or Reserve;
// - from every Enter (a function's start, depth 0) each path reaches each
//   instruction with one depth, which never goes below 0, and no
//   instruction is reached from two Enters;
// - every local an instruction reads, writes or references lies at or below
//   sp, and every local of a fused sequence (`map`, BuildDispatchMap) at or
//   below sp where the sequence starts;
// - every constant and global an instruction names is inside its table
//   (`nconsts`, `nglobals` entries);
// - every label a jump names is an instruction's start (or the code's end)
//   and no increment, every Call's label an Enter, and each call is made
//   with as many values on the stack as the called function's lowest local
//   needs; an increment's reference is pushed by the instruction before it.
// The instruction loop then need not leave values in the slots above sp.
// Empty when the code fails the proof; depth kNoDepth at the positions no
// path from an Enter reaches. `deepest`, when given, receives the highest
// depth any reached instruction leaves or starts at: a frame base with that
// many slots above it up to the stack's limit has room for every push of
// its function.
std::vector<DepthAt> ProveStackDepths(const std::uint8_t* code, std::size_t size, std::int32_t codeSize,
                                      const std::vector<std::int32_t>& labels, const std::vector<std::uint8_t>& map,
                                      std::int32_t nconsts, std::int32_t nglobals, std::int32_t* deepest = nullptr);

}  // namespace vmfuse
