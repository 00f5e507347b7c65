// Building the instruction loop's dispatch map: a walk over the code from its
// start that marks where the compiler's common sequences begin.
#include "macro/runtime/dispatchmap.h"

#include <algorithm>
#include <array>
#include <iterator>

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
bool IsArith(int op) { return detail::IsArithOp(op); }

// Every instruction of every sequence names opcodes: a misspelt name would
// leave a step that the map never finds.
constexpr bool AllSequencesRead() {
  for (const char* s : kSequences)
    if (!ReadsWhole(s)) return false;
  return true;
}
static_assert(AllSequencesRead(), "an instruction of a fused sequence names no opcode");
static_assert(MayBe("LoadLocal a; PushConst c|LoadLocal b; CMP", 1, opLoadLocal) &&
              MayBe("LoadLocal a; PushConst c|LoadLocal b; CMP", 2, opGe) &&
              !MayBe("LoadLocal a; PushConst c|LoadLocal b; CMP", 0, opLoadGlobal) &&
              !MayBe("LoadLocal a", 1, opLoadLocal));

// The opcodes the sequences Match knows begin with.
constexpr auto kStartsSequence = [] {
  std::array<bool, kOpcodeCount> starts{};
  for (std::size_t i = 0; i < std::size(kSequences); ++i)
    if (kFoundBy[i] == kByMatch)
      for (int op = 0; op < kOpcodeCount; ++op) starts[static_cast<std::size_t>(op)] |= MayBe(kSequences[i], 0, op);
  return starts;
}();

}  // namespace

bool StartsSequence(int op) { return op >= 0 && op < kOpcodeCount && kStartsSequence[static_cast<std::size_t>(op)]; }

const char* DispatchName(int entry) {
  static constexpr const char* kFusedNames[] = {
#define ZOT_FUSED_NAME(name, by, sequence) #name,
      ZOT_FUSED_OPS(ZOT_FUSED_NAME)
#undef ZOT_FUSED_NAME
  };
  static constexpr const char* kRecordNames[] = {
#define ZOT_RECORD_NAME(name) #name,
      ZOT_RECORD_OPS(ZOT_RECORD_NAME)
#undef ZOT_RECORD_NAME
  };
  if (entry >= 0 && entry < kOpcodeCount) return kOpcodeInfo[entry].name;
  if (IsFusedStep(entry)) return kFusedNames[entry - kOpcodeCount];
  if (entry >= kFirstRecordOp && entry < kGoOn) return kRecordNames[entry - kFirstRecordOp];
  if (entry == kGoOn) return "kGoOn";
  return "kBadOp";
}

std::uint8_t Match(const int* ops) {
  const int a = ops[0], b = ops[1], c = ops[2], d = ops[3];
  switch (a) {
    case opLoadLocal:
      if (b == opRefLocalElem && (c == opPushConst || c == opLoadLocal) && d == opAssign && ops[4] == opPop)
        return c == opPushConst ? xLocalStoreLocalElemConst : xLocalStoreLocalElemLocal;
      if ((b == opLoadLocalElem || b == opLoadGlobalElem) && (c == opPushConst || c == opLoadLocal) &&
          IsCompare(d) && IsCondJump(ops[4]))
        return b == opLoadLocalElem && c == opPushConst ? xLocalElemConstCmpJump : xLocalElemCmpJump;
      if (b == opAdd) return xLocalAdd;
      if (b == opSub) return xLocalSub;
      if (b == opMul) return xLocalMul;
      if (b == opPushConst) {
        if (IsArith(c) && d == opPushConst && IsCompare(ops[4]) && IsCondJump(ops[5])) return xLocalConstArithCmpJump;
        if (IsCompare(c) && IsCondJump(d)) return xLocalConstCmpJump;
        if (IsCompare(c)) return xLocalConstCmp;
        switch (c) {
          case opAdd:
            return xLocalConstAdd;
          case opSub:
            return xLocalConstSub;
          case opMul:
            return xLocalConstMul;
          case opRem:
            return xLocalConstRem;
          case opIntDiv:
            return xLocalConstIntDiv;
          default:
            break;
        }
      }
      if (b == opLoadLocal) {
        if (IsCompare(c) && IsCondJump(d)) return xLocalLocalCmpJump;
        if (c == opMul && (d == opAdd || d == opSub)) return xLocalLocalMulAddSub;
        if (IsCompare(c)) return xLocalLocalCmp;
        switch (c) {
          case opAdd:
            return xLocalLocalAdd;
          case opSub:
            return xLocalLocalSub;
          case opMul:
            return xLocalLocalMul;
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
        default:
          break;
      }
      break;
    case opPushConst:
      if (IsCompare(b) && !IsCondJump(c)) return xConstCmp;
      switch (b) {
        case opAdd:
          return xConstAdd;
        case opSub:
          return xConstSub;
        case opMul:
          return xConstMul;
        case opBitAnd:
          return xConstBitAnd;
        case opRem:
          return xConstRem;
        case opIntDiv:
          return xConstIntDiv;
        default:
          break;
      }
      break;
    case opRefLocal:
      if (b == opLoadLocal && c == opLoadLocal && IsArith(ops[4]) && (ops[5] == opAdd || ops[5] == opSub) &&
          ops[6] == opAssign && ops[7] == opPop) {
        if (d == opPushConst) return xLocalUpdateConst;
      }
      if ((b == opIncRef || b == opDecRef) && c == opPop) return d == opJump ? xIncLocalPopJump : xIncLocalPop;
      if (b == opLoadLocal && (c == opPushConst || c == opLoadLocal) && IsArith(d) && ops[4] == opAssign &&
          ops[5] == opPop)
        return xLocalSet;
      if (b == opLoadLocal && c == opAssign && d == opPop) return xLocalCopy;
      if (b == opLoadLocal) return xRefLocalLoadLocal;
      if (b == opPushConst) return xRefLocalPushConst;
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
      break;
    case opSub:
      if (b == opAssign && c == opPop) return xSubAssignPop;
      break;
    case opAnd:
      if (IsCondJump(b)) return xAndJump;
      break;
    default:
      if (IsCompare(a) && IsCondJump(b)) return xCmpJump;
      break;
  }
  return static_cast<std::uint8_t>(a);
}

std::vector<std::uint8_t> BuildDispatchMap(const std::uint8_t* code, std::size_t size, std::int32_t codeSize) {
  std::vector<std::uint8_t> map(size);
  for (std::size_t i = 0; i < size; ++i) map[i] = RawDispatch(code[i]);
  const std::size_t end = WalkEnd(codeSize, size);
  // The walk once: each instruction reached from the start, wholly inside
  // the code, with its opcode; a byte that is no opcode is passed as -1 (a
  // sequence never runs across it); the walk ends at an instruction that
  // runs past the code's end.
  struct Step {
    std::uint32_t at;
    int op;
  };
  std::vector<Step> walk;
  walk.reserve(end / 2 + 1);
  WalkInstructions(code, end,
                   [&](std::size_t at, int op, std::size_t) { walk.push_back({static_cast<std::uint32_t>(at), op}); });
  constexpr std::size_t kLongest = kLongestSequence;
  const std::size_t n = walk.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (walk[i].op < 0 || !StartsSequence(walk[i].op)) continue;
    // The opcodes of this instruction and the ones after it, up to a byte
    // that is no opcode or the walk's end.
    int ops[kLongest];
    std::size_t k = 0;
    for (; k < kLongest && i + k < n && walk[i + k].op >= 0; ++k) ops[k] = walk[i + k].op;
    for (; k < kLongest; ++k) ops[k] = -1;
    map[walk[i].at] = Match(ops);
  }
  // A switch: its n case constants, pushed one by one before the Switch,
  // are one step from the first of them.
  for (std::size_t j = 0; j < n; ++j) {
    if (walk[j].op != opSwitch) continue;
    const int cases = GetInt16LE(&code[walk[j].at + 1]);
    if (cases < 1 || static_cast<std::size_t>(cases) > j) continue;
    bool consts = true;
    for (std::size_t k = j - static_cast<std::size_t>(cases); k < j && consts; ++k) consts = walk[k].op == opPushConst;
    if (consts) map[walk[j - static_cast<std::size_t>(cases)].at] = xSwitchConsts;
  }
  return map;
}

std::vector<std::int32_t> BuildJumpTargets(const std::uint8_t* code, std::size_t size, std::int32_t codeSize,
                                           const std::vector<std::int32_t>& labels) {
  std::vector<std::int32_t> targets(size, -1);
  const std::size_t end = WalkEnd(codeSize, size);
  WalkInstructions(code, end, [&](std::size_t at, int op, std::size_t) {
    if (op == opJump || op == opJumpIfFalse || op == opJumpIfTrue || op == opCall) {
      const int l = macro::GetInt16LE(&code[at + 1]);
      if (l >= 0 && static_cast<std::size_t>(l) < labels.size()) {
        // Instructions that do nothing at the label (the compiler's Nop
        // before a label's code, a function's Enter) are passed over.
        std::size_t t = static_cast<std::size_t>(labels[static_cast<std::size_t>(l)]);
        while (t < end && DoesNothing(code[t])) ++t;
        // A plain Jump there (the end of an if inside a loop, whose jump
        // leads to the loop's step) is taken at once: it only moves pc. A
        // few at most, so that a jump to itself stays a loop that runs.
        for (int hops = 0; hops < 4 && t + 3 <= end && code[t] == opJump; ++hops) {
          const int m = macro::GetInt16LE(&code[t + 1]);
          if (m < 0 || static_cast<std::size_t>(m) >= labels.size()) break;
          std::size_t u = static_cast<std::size_t>(labels[static_cast<std::size_t>(m)]);
          while (u < end && DoesNothing(code[u])) ++u;
          t = u;
        }
        targets[at + 1] = static_cast<std::int32_t>(t);
      }
    }
  });
  return targets;
}

std::int32_t GoOnFrom(const std::vector<std::uint8_t>& map, const std::vector<std::int32_t>& targets,
                      std::int32_t at) {
  if (at < 0) return at;
  auto p = static_cast<std::size_t>(at);
  while (p < map.size() && map[p] == opNop) ++p;
  if (p + 1 < map.size() && map[p] == opJump && p + 1 < targets.size() && targets[p + 1] >= 0)
    return targets[p + 1];
  return static_cast<std::int32_t>(p);
}

std::vector<std::pair<std::int32_t, std::int32_t>> NopsGoingOn(const std::uint8_t* code, std::size_t size,
                                                              std::int32_t codeSize,
                                                              const std::vector<std::uint8_t>& map,
                                                              const std::vector<std::int32_t>& targets) {
  std::vector<std::pair<std::int32_t, std::int32_t>> nops;
  const std::size_t end = std::min(WalkEnd(codeSize, size), map.size());
  WalkInstructions(code, end, [&](std::size_t at, int op, std::size_t) {
    if (op != opNop || map[at] != opNop) return;
    const auto from = static_cast<std::int32_t>(at);
    const std::int32_t on = GoOnFrom(map, targets, from);
    if (on != from + 1) nops.emplace_back(from, on);
  });
  return nops;
}

}  // namespace vmfuse

namespace vmfuse {

namespace {
constexpr std::uint8_t kSequenceLengths[] = {
#define ZOT_FUSED_LENGTH(name, by, sequence) static_cast<std::uint8_t>(SequenceLength(sequence)),
    ZOT_FUSED_OPS(ZOT_FUSED_LENGTH)
#undef ZOT_FUSED_LENGTH
};
static_assert(SequenceLength("LoadLocal a; PushConst c; CMP; JumpIfFalse|True") == 4);

bool NamesLocal(std::uint8_t op) {
  return op == opLoadLocal || op == opRefLocal || op == opLoadLocalElem || op == opRefLocalElem;
}
bool NamesConst(std::uint8_t op) { return op == opPushConst; }
bool NamesGlobal(std::uint8_t op) {
  return op == opLoadGlobal || op == opRefGlobal || op == opLoadGlobalElem || op == opRefGlobalElem;
}
}  // namespace

std::vector<DepthAt> ProveStackDepths(const std::uint8_t* code, std::size_t size, std::int32_t codeSize,
                                      const std::vector<std::int32_t>& labels, const std::vector<std::uint8_t>& map,
                                      std::int32_t nconsts, std::int32_t nglobals, std::int32_t* deepest) {
  using macro::GetInt16LE;
  const std::size_t end = WalkEnd(codeSize, size);
  // Whole instructions from the start, none that exposes slots above sp,
  // every constant and global inside its table.
  std::vector<bool> starts(end + 1, false);
  // An increment reads its target and leaves it on the stack: its reference
  // must be the one the instruction just before it pushed (whose local is
  // checked below), not a value that came from elsewhere and may name a
  // local of another frame; and no jump may land between the two.
  std::vector<bool> afterRef(end + 1, false);
  for (std::size_t at = 0; at < end;) {
    const std::uint8_t op = code[at];
    if (op >= kOpcodeCount || op == opPushSlot || op == opReserve) return {};
    const std::size_t next = at + static_cast<std::size_t>(InstructionLength(op));
    if (next > end) return {};
    const int a = kOpcodeInfo[op].operands > 0 ? GetInt16LE(&code[at + 1]) : 0;
    if (NamesConst(op) && (a < 0 || a >= nconsts)) return {};
    if (NamesGlobal(op) && (a < 0 || a >= nglobals)) return {};
    starts[at] = true;
    afterRef[next] = op == opRefLocal || op == opRefGlobal || op == opRefLocalElem || op == opRefGlobalElem;
    at = next;
  }
  starts[end] = true;
  std::vector<DepthAt> depth(size, DepthAt{kNoDepth, 0});
  // The function (by its Enter's position) each reached instruction belongs
  // to; no instruction belongs to two.
  std::vector<std::int32_t> owner(end, -1);
  std::vector<std::uint32_t> work;
  std::int32_t function = -1;
  // Depth d reaches position p (the code's end: nothing runs there but the
  // plain error); false when p already has another depth or function.
  auto reach = [&](std::size_t p, int d) {
    if (p >= end) return true;
    if (owner[p] < 0) {
      owner[p] = function;
      depth[p].depth = static_cast<std::int16_t>(d);
      work.push_back(static_cast<std::uint32_t>(p));
      return true;
    }
    return owner[p] == function && depth[p].depth == d;
  };
  // The code offset of label operand l, which must be an instruction's start
  // and no increment.
  auto label = [&](int l, std::size_t& p) {
    if (l < 0 || static_cast<std::size_t>(l) >= labels.size()) return false;
    const std::int32_t t = labels[static_cast<std::size_t>(l)];
    if (t < 0 || static_cast<std::size_t>(t) > end || !starts[static_cast<std::size_t>(t)]) return false;
    if (static_cast<std::size_t>(t) < end && (code[t] == opIncRef || code[t] == opDecRef)) return false;
    p = static_cast<std::size_t>(t);
    return true;
  };
  // The lowest local each function names (0 when none is negative), by its
  // Enter's position; and the calls, to be checked against them.
  std::vector<std::int16_t> lowestOf(end, 0);
  struct CallSite {
    std::size_t target;
    int depth;
  };
  std::vector<CallSite> calls;
  constexpr int kDeepest = 30000;
  int highest = 0;
  for (std::size_t enter = 0; enter < end; enter += static_cast<std::size_t>(InstructionLength(code[enter]))) {
    if (code[enter] != opEnter) continue;
    if (owner[enter] >= 0) return {};  // reached from another function
    function = static_cast<std::int32_t>(enter);
    int lowest = 0;
    if (!reach(enter, 0)) return {};
    while (!work.empty()) {
      const std::size_t at = work.back();
      work.pop_back();
      const std::uint8_t op = code[at];
      const int d = depth[at].depth;
      const std::size_t next = at + static_cast<std::size_t>(InstructionLength(op));
      const int a = kOpcodeInfo[op].operands > 0 ? GetInt16LE(&code[at + 1]) : 0;
      int after = d;  // the depth after the instruction
      bool falls = true;
      std::size_t target;
      switch (op) {
        case opLoadLocal:
        case opRefLocal:
        case opLoadLocalElem:
        case opRefLocalElem:
        case opLoadByRefArg:
          if (a > d) return {};
          lowest = std::min(lowest, a);
          after = d + kOpcodeInfo[op].stack;
          break;
        case opStoreByRefArg: {
          const int b = GetInt16LE(&code[at + 3]);
          if (a > d || b > d) return {};
          lowest = std::min({lowest, a, b});
          break;
        }
        case opIncRef:
        case opDecRef:
          if (!afterRef[at]) return {};
          break;
        case opReturnValue:
          if (a > d) return {};
          lowest = std::min(lowest, a);
          falls = false;
          break;
        case opReturn:
        case opHalt:
          falls = false;
          break;
        case opJump:
          if (!label(a, target) || !reach(target, d)) return {};
          falls = false;
          break;
        case opJumpIfFalse:
        case opJumpIfTrue:
          after = d - 1;
          if (after < 0 || !label(a, target) || !reach(target, after)) return {};
          break;
        case opCall:
          // The called function starts at its Enter with depth 0; the return
          // brings sp back to where it was at the call.
          if (!label(a, target) || target >= end || code[target] != opEnter) return {};
          calls.push_back({target, d});
          break;
        case opCallImport:
        case opCallFunc:
        case opCallMethod:
          // The callee returns sp to where it was (a built-in's result goes
          // to the slot below its arguments); the loop checks the depth
          // again after every return and every built-in.
          break;
        case opDrop:
          after = d - a;
          break;
        case opSwitch: {
          after = d - (a + 1);
          if (a < 0 || after < 0) return {};
          // Case k goes on k instructions of three bytes further.
          for (int k = 1; k <= a; ++k) {
            const std::size_t p = next + 3 * static_cast<std::size_t>(k);
            if (p > end || !starts[p] || (p < end && (code[p] == opIncRef || code[p] == opDecRef)) ||
                !reach(p, after))
              return {};
          }
          break;
        }
        default:
          after = d + kOpcodeInfo[op].stack;
          break;
      }
      if (after < 0 || after > kDeepest) return {};
      highest = std::max({highest, d, after});
      if (falls && !reach(next, after)) return {};
      // A fused sequence reads its locals before its own pushes: all of them
      // at or below sp where it starts.
      if (at < map.size() && IsFusedStep(map[at])) {
        std::size_t p = at;
        for (int k = kSequenceLengths[map[at] - kOpcodeCount]; k > 0 && p < end; --k) {
          if (NamesLocal(code[p]) && GetInt16LE(&code[p + 1]) > d) return {};
          p += static_cast<std::size_t>(InstructionLength(code[p]));
        }
      }
    }
    lowestOf[enter] = static_cast<std::int16_t>(lowest);
  }
  // A call made at depth d gives the called function a frame base d above
  // the caller's, which is at least 0: enough for its lowest local.
  for (const CallSite& c : calls)
    if (c.depth + lowestOf[c.target] < 0) return {};
  for (std::size_t p = 0; p < end; ++p)
    if (owner[p] >= 0) depth[p].lowest = lowestOf[static_cast<std::size_t>(owner[p])];
  if (deepest) *deepest = highest;
  return depth;
}

}  // namespace vmfuse
