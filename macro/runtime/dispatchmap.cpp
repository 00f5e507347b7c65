// Building the instruction loop's dispatch map: a walk over the code from its
// start that marks where the compiler's common sequences begin.
#include "macro/runtime/dispatchmap.h"

#include <algorithm>

#include "macro/common/moduleformat.h"

namespace vmfuse {

using namespace macro;

namespace {

bool IsCompare(int op) { return op >= opEq && op <= opNe; }
bool IsCondJump(int op) { return op == opJumpIfFalse || op == opJumpIfTrue; }
// The one-byte instructions that only step past themselves.
bool DoesNothing(std::uint8_t op) {
  return op == opNop || op == opEnter || op == opXor || op == opNop53 || op == opNop54;
}
// The integer operations a fused local update does inside its expression.
bool IsArith(int op) { return op == opAdd || op == opSub || op == opMul || op == opBitAnd || op == opBitOr; }

// The fused opcode of the sequence whose opcodes are `ops` (-1 past the
// code end), or the first instruction's own opcode.
std::uint8_t Match(const int* ops) {
  const int a = ops[0], b = ops[1], c = ops[2], d = ops[3];
  switch (a) {
    case opLoadLocal:
      if (b == opPushConst) {
        if (IsCompare(c) && IsCondJump(d)) return xLocalConstCmpJump;
        switch (c) {
          case opAdd:
            return xLocalConstAdd;
          case opSub:
            return xLocalConstSub;
          case opMul:
            return xLocalConstMul;
          case opBitAnd:
            return xLocalConstBitAnd;
          case opBitOr:
            return xLocalConstBitOr;
          default:
            break;
        }
      }
      if (b == opLoadLocal) {
        if (IsCompare(c) && IsCondJump(d)) return xLocalLocalCmpJump;
        switch (c) {
          case opAdd:
            return xLocalLocalAdd;
          case opSub:
            return xLocalLocalSub;
          case opMul:
            return xLocalLocalMul;
          case opBitAnd:
            return xLocalLocalBitAnd;
          case opBitOr:
            return xLocalLocalBitOr;
          default:
            return xLocalLocalPush;
        }
      }
      switch (b) {
        case opLoadGlobalElem:
          return xLocalLoadGlobalElem;
        case opRefGlobalElem:
          return xLocalRefGlobalElem;
        case opLoadLocalElem:
          return xLocalLoadLocalElem;
        case opRefLocalElem:
          return xLocalRefLocalElem;
        case opReturnValue:
          return xLocalReturnValue;
        default:
          break;
      }
      break;
    case opPushConst:
      switch (b) {
        case opAdd:
          return xConstAdd;
        case opSub:
          return xConstSub;
        case opMul:
          return xConstMul;
        case opBitAnd:
          return xConstBitAnd;
        case opBitOr:
          return xConstBitOr;
        default:
          break;
      }
      break;
    case opLoadGlobal:
      if (b == opPushConst && IsCompare(c) && IsCondJump(d)) return xGlobalConstCmpJump;
      break;
    case opRefLocal:
      if (b == opLoadLocal && c == opLoadLocal && IsArith(ops[4]) && (ops[5] == opAdd || ops[5] == opSub) &&
          ops[6] == opAssign && ops[7] == opPop) {
        if (d == opPushConst) return xLocalUpdateConst;
        if (d == opLoadLocal) return xLocalUpdateLocal;
      }
      if ((b == opIncRef || b == opDecRef) && c == opPop) return d == opJump ? xIncLocalPopJump : xIncLocalPop;
      if (b == opLoadLocal) return xRefLocalLoadLocal;
      if (b == opPushInt) return xRefLocalPushInt;
      break;
    case opRefGlobal:
      if ((b == opIncRef || b == opDecRef) && c == opPop) return xIncGlobalPop;
      if (b == opLoadGlobal) return xRefGlobalLoadGlobal;
      break;
    case opAssign:
      if (b == opPop) return xAssignPop;
      break;
    case opAdd:
      if (b == opAssign && c == opPop) return xAddAssignPop;
      if (b == opReturnValue) return xAddReturnValue;
      break;
    case opSub:
      if (b == opAssign && c == opPop) return xSubAssignPop;
      break;
    default:
      if (IsCompare(a) && IsCondJump(b)) return xCmpJump;
      break;
  }
  return static_cast<std::uint8_t>(a);
}

}  // namespace

std::vector<std::uint8_t> BuildDispatchMap(const std::uint8_t* code, std::size_t size, std::int32_t codeSize) {
  std::vector<std::uint8_t> map(size);
  for (std::size_t i = 0; i < size; ++i) map[i] = RawDispatch(code[i]);
  const std::size_t end = codeSize < 0 ? 0 : std::min(static_cast<std::size_t>(codeSize), size);
  constexpr int kLongest = 8;  // instructions in the longest sequence
  std::size_t at = 0;
  while (at < end) {
    if (code[at] >= kOpcodeCount) {
      ++at;
      continue;
    }
    // The opcodes of the next instructions, each wholly inside the code.
    int ops[kLongest];
    std::size_t p = at;
    for (int k = 0; k < kLongest; ++k) {
      if (p < end && code[p] < kOpcodeCount && p + InstructionLength(code[p]) <= end) {
        ops[k] = code[p];
        p += static_cast<std::size_t>(InstructionLength(code[p]));
      } else {
        for (; k < kLongest; ++k) ops[k] = -1;
      }
    }
    if (ops[0] < 0) break;
    map[at] = Match(ops);
    at += static_cast<std::size_t>(InstructionLength(code[at]));
  }
  return map;
}

std::vector<std::int32_t> BuildJumpTargets(const std::uint8_t* code, std::size_t size, std::int32_t codeSize,
                                           const std::vector<std::int32_t>& labels) {
  std::vector<std::int32_t> targets(size, -1);
  const std::size_t end = codeSize < 0 ? 0 : std::min(static_cast<std::size_t>(codeSize), size);
  std::size_t at = 0;
  while (at < end) {
    const std::uint8_t op = code[at];
    if (op >= kOpcodeCount) {
      ++at;
      continue;
    }
    const std::size_t next = at + static_cast<std::size_t>(InstructionLength(op));
    if (next > end) break;
    if (op == opJump || op == opJumpIfFalse || op == opJumpIfTrue || op == opCall) {
      const int l = macro::GetInt16LE(&code[at + 1]);
      if (l >= 0 && static_cast<std::size_t>(l) < labels.size()) {
        // Instructions that do nothing at the label (the compiler's Nop
        // before a label's code, a function's Enter) are passed over.
        std::size_t t = static_cast<std::size_t>(labels[static_cast<std::size_t>(l)]);
        while (t < end && DoesNothing(code[t])) ++t;
        targets[at + 1] = static_cast<std::int32_t>(t);
      }
    }
    at = next;
  }
  return targets;
}

}  // namespace vmfuse
