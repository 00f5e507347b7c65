// The dispatch map and the jump table against the plain reading of the code
// they stand for: from each instruction the walk from the start reaches, the
// next instructions' opcodes decide the entry; each jump's label operand
// leads past the no-operations at its label. Random code (valid opcodes,
// unknown bytes, instructions cut by the code's end) and a compiled-looking
// program.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "macro/common/moduleformat.h"
#include "macro/common/opcodes.h"
#include "macro/runtime/dispatchmap.h"

using namespace macro;

namespace {

// The map as the walk reads it, one instruction at a time.
std::vector<std::uint8_t> PlainMap(const std::vector<std::uint8_t>& code, std::int32_t codeSize) {
  std::vector<std::uint8_t> map(code.size());
  for (std::size_t i = 0; i < code.size(); ++i) map[i] = vmfuse::RawDispatch(code[i]);
  const std::size_t end = static_cast<std::size_t>(codeSize);
  const auto whole = [&](std::size_t p) { return p < end && code[p] < kOpcodeCount && p + InstructionLength(code[p]) <= end; };
  for (std::size_t at = 0; at < end;) {
    if (code[at] >= kOpcodeCount) {
      ++at;
      continue;
    }
    if (!whole(at)) break;
    int ops[vmfuse::kLongestSequence];
    std::size_t p = at;
    bool going = true;
    for (int k = 0; k < vmfuse::kLongestSequence; ++k) {
      going = going && whole(p);
      ops[k] = going ? code[p] : -1;
      if (going) p += InstructionLength(code[p]);
    }
    map[at] = vmfuse::Match(ops);
    at += InstructionLength(code[at]);
  }
  return map;
}

bool DoesNothing(std::uint8_t op) {
  return op == opNop || op == opEnter || op == opXor || op == opNop53 || op == opNop54;
}

std::vector<std::int32_t> PlainTargets(const std::vector<std::uint8_t>& code, std::int32_t codeSize,
                                       const std::vector<std::int32_t>& labels) {
  std::vector<std::int32_t> targets(code.size(), -1);
  const std::size_t end = static_cast<std::size_t>(codeSize);
  for (std::size_t at = 0; at < end;) {
    const std::uint8_t op = code[at];
    if (op >= kOpcodeCount) {
      ++at;
      continue;
    }
    if (at + InstructionLength(op) > end) break;
    if (op == opJump || op == opJumpIfFalse || op == opJumpIfTrue || op == opCall) {
      const int l = GetInt16LE(&code[at + 1]);
      if (l >= 0 && l < static_cast<int>(labels.size())) {
        std::size_t t = static_cast<std::size_t>(labels[static_cast<std::size_t>(l)]);
        while (t < end && DoesNothing(code[t])) ++t;
        targets[at + 1] = static_cast<std::int32_t>(t);
      }
    }
    at += InstructionLength(op);
  }
  return targets;
}

void Expect(const std::vector<std::uint8_t>& body, const std::vector<std::int32_t>& labels, int trial) {
  const auto codeSize = static_cast<std::int32_t>(body.size());
  std::vector<std::uint8_t> code = body;
  code.resize(body.size() + 8, 0xFF);  // the loader's padding
  EXPECT_EQ(vmfuse::BuildDispatchMap(code.data(), code.size(), codeSize), PlainMap(code, codeSize)) << trial;
  EXPECT_EQ(vmfuse::BuildJumpTargets(code.data(), code.size(), codeSize, labels),
            PlainTargets(code, codeSize, labels))
      << trial;
}

TEST(DispatchMap, RandomCodeReadsAsTheWalkReadsIt) {
  std::mt19937 rng(20261214);
  // Opcodes the fused sequences are made of, drawn more often.
  const std::uint8_t common[] = {opLoadLocal, opPushConst, opRefLocal, opLoadLocal, opAdd,     opSub,
                                 opMul,       opBitAnd,    opBitOr,    opAssign,    opPop,     opLt,
                                 opJumpIfFalse, opJump,    opIncRef,   opPushInt,   opCall,    opNop,
                                 opEnter,     opReturnValue, opDrop,   opLoadGlobal, opRefGlobal};
  for (int trial = 0; trial < 400; ++trial) {
    std::vector<std::uint8_t> body;
    const int n = static_cast<int>(rng() % 120);
    while (static_cast<int>(body.size()) < n) {
      const unsigned pick = rng() % 10;
      const std::uint8_t op = pick < 7 ? common[rng() % std::size(common)]
                              : pick < 9 ? static_cast<std::uint8_t>(rng() % kOpcodeCount)
                                         : static_cast<std::uint8_t>(kOpcodeCount + rng() % 20);
      body.push_back(op);
      if (op < kOpcodeCount)
        for (int k = 0; k < 2 * kOpcodeInfo[op].operands; ++k) body.push_back(static_cast<std::uint8_t>(rng() % 6));
    }
    // Some instructions cut by the code's end.
    if (trial % 3 == 0 && !body.empty()) body.resize(body.size() - 1);
    std::vector<std::int32_t> labels;
    for (int l = static_cast<int>(rng() % 6); l > 0; --l)
      labels.push_back(body.empty() ? 0 : static_cast<std::int32_t>(rng() % (body.size() + 1)));
    Expect(body, labels, trial);
  }
}

TEST(DispatchMap, ALoopWithAnUpdateAndACall) {
  // L0: Enter; LoadLocal 1; PushConst 0; Lt; JumpIfFalse 1;
  //     RefLocal 2; LoadLocal 2; LoadLocal 1; PushConst 1; BitAnd; Add; Assign; Pop;
  //     RefLocal 1; IncRef; Pop; Jump 0;  L1: Nop; Nop; PushInt; Call 2; Drop 1; Return
  std::vector<std::uint8_t> body;
  const auto op = [&body](std::uint8_t o, std::initializer_list<int> args = {}) {
    body.push_back(o);
    for (int a : args) {
      body.push_back(static_cast<std::uint8_t>(a & 0xFF));
      body.push_back(static_cast<std::uint8_t>((a >> 8) & 0xFF));
    }
  };
  op(opEnter);
  const auto head = static_cast<std::int32_t>(body.size());
  op(opLoadLocal, {1}), op(opPushConst, {0}), op(opLt), op(opJumpIfFalse, {1});
  const auto update = body.size();
  op(opRefLocal, {2}), op(opLoadLocal, {2}), op(opLoadLocal, {1}), op(opPushConst, {1}), op(opBitAnd), op(opAdd);
  op(opAssign), op(opPop);
  const auto step = body.size();
  op(opRefLocal, {1}), op(opIncRef), op(opPop), op(opJump, {0});
  const auto exit = static_cast<std::int32_t>(body.size());
  op(opNop), op(opNop), op(opPushInt);
  const auto call = body.size();
  op(opCall, {2}), op(opDrop, {1}), op(opReturn);
  const std::vector<std::int32_t> labels = {head, exit, 0};
  Expect(body, labels, 0);

  std::vector<std::uint8_t> code = body;
  code.resize(body.size() + 8, 0xFF);
  const auto map = vmfuse::BuildDispatchMap(code.data(), code.size(), static_cast<std::int32_t>(body.size()));
  EXPECT_EQ(map[static_cast<std::size_t>(head)], vmfuse::xLocalConstCmpJump);
  EXPECT_EQ(map[update], vmfuse::xLocalUpdateConst);
  EXPECT_EQ(map[step], vmfuse::xIncLocalPopJump);
  const auto targets =
      vmfuse::BuildJumpTargets(code.data(), code.size(), static_cast<std::int32_t>(body.size()), labels);
  EXPECT_EQ(targets[step + 6], head);
  EXPECT_EQ(targets[static_cast<std::size_t>(head) + 8], exit + 2);  // past the two Nops
  EXPECT_EQ(targets[call + 1], 1);                                   // past the Enter
}

}  // namespace
