// The instruction loop's dispatch map of a module's code: one byte per code
// byte, the opcode the loop dispatches on when execution reaches that
// position. Where one of the compiler's common instruction sequences starts,
// the map holds a fused opcode that runs the whole sequence in one step;
// everywhere else it holds the instruction's own opcode. The code bytes, and
// so the module file, are never changed: operands are read from the code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "macro/common/opcodes.h"

namespace vmfuse {

// X(name, sequence): the fused opcodes, numbered from kOpcodeCount in this
// order. A fused step checks that the sequence's fast path applies (integer
// operands, no overflow, room on the stack, slots in range) and then leaves
// exactly the state the separate instructions leave, the slots above sp
// included; otherwise it runs the first instruction alone. Opcodes written
// OP stand for any of the group named in the fused opcode.
#define ZOT_FUSED_OPS(X)                                                     \
  X(xCmpJump, "CMP; JumpIfFalse|JumpIfTrue")                                 \
  X(xLocalConstCmpJump, "LoadLocal a; PushConst c; CMP; JumpIfFalse|True")   \
  X(xLocalLocalCmpJump, "LoadLocal a; LoadLocal b; CMP; JumpIfFalse|True")   \
  X(xGlobalConstCmpJump, "LoadGlobal g; PushConst c; CMP; JumpIfFalse|True") \
  X(xLocalConstAdd, "LoadLocal a; PushConst c; Add")                         \
  X(xLocalConstSub, "LoadLocal a; PushConst c; Sub")                         \
  X(xLocalConstMul, "LoadLocal a; PushConst c; Mul")                         \
  X(xLocalConstBitAnd, "LoadLocal a; PushConst c; BitAnd")                   \
  X(xLocalConstBitOr, "LoadLocal a; PushConst c; BitOr")                     \
  X(xLocalConstRem, "LoadLocal a; PushConst c; Rem")                         \
  X(xLocalConstIntDiv, "LoadLocal a; PushConst c; IntDiv")                   \
  X(xLocalLocalAdd, "LoadLocal a; LoadLocal b; Add")                         \
  X(xLocalLocalSub, "LoadLocal a; LoadLocal b; Sub")                         \
  X(xLocalLocalMul, "LoadLocal a; LoadLocal b; Mul")                         \
  X(xLocalLocalBitAnd, "LoadLocal a; LoadLocal b; BitAnd")                   \
  X(xLocalLocalBitOr, "LoadLocal a; LoadLocal b; BitOr")                     \
  X(xLocalLocalPush, "LoadLocal a; LoadLocal b")                             \
  X(xRefLocalPushInt, "RefLocal a; PushInt")                                 \
  X(xConstAdd, "PushConst c; Add")                                           \
  X(xConstSub, "PushConst c; Sub")                                           \
  X(xConstMul, "PushConst c; Mul")                                           \
  X(xConstBitAnd, "PushConst c; BitAnd")                                     \
  X(xConstBitOr, "PushConst c; BitOr")                                       \
  X(xConstRem, "PushConst c; Rem")                                           \
  X(xConstIntDiv, "PushConst c; IntDiv")                                     \
  X(xRefLocalLoadLocal, "RefLocal a; LoadLocal b")                           \
  X(xLocalUpdateConst,                                                       \
    "RefLocal t; LoadLocal x; LoadLocal y; PushConst k; ARITH; Add|Sub; "    \
    "Assign; Pop")                                                           \
  X(xLocalUpdateLocal,                                                       \
    "RefLocal t; LoadLocal x; LoadLocal y; LoadLocal z; ARITH; Add|Sub; "    \
    "Assign; Pop")                                                           \
  X(xRefGlobalLoadGlobal, "RefGlobal g; LoadGlobal h")                       \
  X(xIncLocalPop, "RefLocal a; IncRef|DecRef; Pop")                          \
  X(xIncLocalPopJump, "RefLocal a; IncRef|DecRef; Pop; Jump L")              \
  X(xIncGlobalPop, "RefGlobal g; IncRef|DecRef; Pop")                        \
  X(xLocalLoadGlobalElem, "LoadLocal a; LoadGlobalElem g")                   \
  X(xLocalRefGlobalElem, "LoadLocal a; RefGlobalElem g")                     \
  X(xLocalLoadLocalElem, "LoadLocal a; LoadLocalElem b")                     \
  X(xLocalRefLocalElem, "LoadLocal a; RefLocalElem b")                       \
  X(xAssignPop, "Assign; Pop")                                               \
  X(xAddAssignPop, "Add; Assign; Pop")                                       \
  X(xSubAssignPop, "Sub; Assign; Pop")                                       \
  X(xLocalReturnValue, "LoadLocal a; ReturnValue n")                         \
  X(xAddReturnValue, "Add; ReturnValue n")                                   \
  X(xLocalStoreElem,                                                         \
    "LoadLocal i; RefGlobalElem a; PushConst c|LoadLocal v; Assign; Pop")    \
  X(xLocalStoreLocalElemConst,                                               \
    "LoadLocal i; RefLocalElem a; PushConst c; Assign; Pop")                 \
  X(xLocalStoreLocalElemLocal,                                               \
    "LoadLocal i; RefLocalElem a; LoadLocal v; Assign; Pop")                 \
  X(xLocalElemCmpJump,                                                       \
    "LoadLocal i; LoadLocalElem|LoadGlobalElem a; PushConst c|LoadLocal b; " \
    "CMP; JumpIfFalse|True")                                                 \
  X(xLocalElemConstCmpJump,                                                  \
    "LoadLocal i; LoadLocalElem a; PushConst c; CMP; JumpIfFalse|True")      \
  X(xConstCmpJump, "PushConst c; CMP; JumpIfFalse|True")                     \
  X(xLocalConstCmp, "LoadLocal a; PushConst c; CMP")                         \
  X(xLocalLocalCmp, "LoadLocal a; LoadLocal b; CMP")                         \
  X(xConstCmp, "PushConst c; CMP")                                           \
  X(xLocalSet, "RefLocal t; LoadLocal x; PushConst c|LoadLocal y; ARITH; "   \
    "Assign; Pop")                                                           \
  X(xLocalCopy, "RefLocal t; LoadLocal x; Assign; Pop")                      \
  X(xLocalAdd, "LoadLocal a; Add")                                           \
  X(xLocalSub, "LoadLocal a; Sub")                                           \
  X(xLocalMul, "LoadLocal a; Mul")                                           \
  X(xRefLocalPushConst, "RefLocal a; PushConst c")                           \
  X(xAndJump, "And; JumpIfFalse|True")                                       \
  X(xLocalConstArithCmpJump,                                                 \
    "LoadLocal a; PushConst c; ARITH; PushConst d; CMP; JumpIfFalse|True")   \
  X(xLocalLocalMulAddSub, "LoadLocal a; LoadLocal b; Mul; Add|Sub")         \
  /* A switch's case constants and the Switch (PushConst c1 .. cn; */         \
  /* Switch n), marked by BuildDispatchMap at the first constant. */         \
  X(xSwitchConsts, "PushConst c; Switch n")                                  \
  /* Loop steps that run on into their loop's test (MarkLoopSteps), one */   \
  /* for each comparison, in the order of opLt, opGt, opLe, opGe, with */    \
  /* JumpIfFalse and then with JumpIfTrue. */                                \
  X(xLocalAddLoopLt, "RefLocal t; LoadLocal x; PushConst c|LoadLocal y; "    \
    "Add; Assign; Pop; Jump L")                                              \
  X(xLocalAddLoopGt, "RefLocal t; LoadLocal x; PushConst c|LoadLocal y; "    \
    "Add; Assign; Pop; Jump L")                                              \
  X(xLocalAddLoopLe, "RefLocal t; LoadLocal x; PushConst c|LoadLocal y; "    \
    "Add; Assign; Pop; Jump L")                                              \
  X(xLocalAddLoopGe, "RefLocal t; LoadLocal x; PushConst c|LoadLocal y; "    \
    "Add; Assign; Pop; Jump L")                                              \
  X(xLocalAddLoopLtT, "RefLocal t; LoadLocal x; PushConst c|LoadLocal y; "   \
    "Add; Assign; Pop; Jump L")                                              \
  X(xLocalAddLoopGtT, "RefLocal t; LoadLocal x; PushConst c|LoadLocal y; "   \
    "Add; Assign; Pop; Jump L")                                              \
  X(xLocalAddLoopLeT, "RefLocal t; LoadLocal x; PushConst c|LoadLocal y; "   \
    "Add; Assign; Pop; Jump L")                                              \
  X(xLocalAddLoopGeT, "RefLocal t; LoadLocal x; PushConst c|LoadLocal y; "   \
    "Add; Assign; Pop; Jump L")                                              \
  X(xIncLocalLoopLt, "RefLocal a; IncRef|DecRef; Pop; Jump L")               \
  X(xIncLocalLoopGt, "RefLocal a; IncRef|DecRef; Pop; Jump L")               \
  X(xIncLocalLoopLe, "RefLocal a; IncRef|DecRef; Pop; Jump L")               \
  X(xIncLocalLoopGe, "RefLocal a; IncRef|DecRef; Pop; Jump L")               \
  X(xIncLocalLoopLtT, "RefLocal a; IncRef|DecRef; Pop; Jump L")              \
  X(xIncLocalLoopGtT, "RefLocal a; IncRef|DecRef; Pop; Jump L")              \
  X(xIncLocalLoopLeT, "RefLocal a; IncRef|DecRef; Pop; Jump L")              \
  X(xIncLocalLoopGeT, "RefLocal a; IncRef|DecRef; Pop; Jump L")

enum FusedOp : std::uint8_t {
  kLastPlainOp = macro::kOpcodeCount - 1,
#define ZOT_FUSED_ENUM(name, sequence) name,
  ZOT_FUSED_OPS(ZOT_FUSED_ENUM)
#undef ZOT_FUSED_ENUM
  // Every byte that is no opcode (unknown opcodes, the padding after the code).
  kBadOp,
};
inline constexpr int kDispatchCount = kBadOp + 1;
static_assert(xCmpJump == macro::kOpcodeCount, "fused opcodes follow the instruction set");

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

// Gives the loop steps whose Jump leads to their loop's test the entries
// that run on into it: "t = x + c|y;" (xLocalSet with Add) and "t++;" |
// "t--;" (xIncLocalPopJump) followed by a Jump whose target in `targets`
// (BuildJumpTargets, not yet made relative) is "LoadLocal t; PushConst c;
// Lt|Gt|Le|Ge; JumpIfFalse|True" of the same local t, fused there
// (xLocalConstCmpJump), get xLocalAddLoop* | xIncLocalLoop* of that
// comparison and jump. Every other entry stays as it is.
void MarkLoopSteps(const std::uint8_t* code, std::vector<std::uint8_t>& map, const std::vector<std::int32_t>& targets);

// No depth known at a code position.
inline constexpr std::int16_t kNoDepth = INT16_MIN;

// The number of instructions in a fused opcode's sequence.
constexpr int SequenceLength(const char* sequence) {
  int n = 1;
  for (const char* p = sequence; *p; ++p) n += *p == ';';
  return n;
}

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
