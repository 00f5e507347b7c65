// The dispatch map and the jump table against the plain reading of the code
// they stand for: from each instruction the walk from the start reaches, the
// next instructions' opcodes decide the entry; each jump's label operand
// leads past the no-operations at its label. Random code (valid opcodes,
// unknown bytes, instructions cut by the code's end) and a compiled-looking
// program.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <utility>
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
  // The instructions read so far (-1 for a byte that is no opcode).
  std::vector<std::ptrdiff_t> read;
  for (std::size_t at = 0; at < end;) {
    if (code[at] >= kOpcodeCount) {
      read.push_back(-1);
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
    // A switch's case constants: the n instructions just before it, all
    // PushConst, are one step from the first.
    if (code[at] == opSwitch) {
      const int n = GetInt16LE(&code[at + 1]);
      if (n >= 1 && static_cast<std::size_t>(n) <= read.size()) {
        const std::size_t first = read.size() - static_cast<std::size_t>(n);
        bool consts = true;
        for (std::size_t k = first; k < read.size(); ++k) consts = consts && read[k] >= 0 && code[read[k]] == opPushConst;
        if (consts) map[read[first]] = vmfuse::xSwitchConsts;
      }
    }
    read.push_back(static_cast<std::ptrdiff_t>(at));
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

// Appends an instruction and its 16-bit operands; gives its code offset.
std::size_t Emit(std::vector<std::uint8_t>& body, std::uint8_t o, std::initializer_list<int> args = {}) {
  const std::size_t at = body.size();
  body.push_back(o);
  for (int a : args) {
    body.push_back(static_cast<std::uint8_t>(a & 0xFF));
    body.push_back(static_cast<std::uint8_t>((a >> 8) & 0xFF));
  }
  return at;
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

// "switch (k) { case 1: ... case 2: ... default: ... }": the selector, the
// jump to the test, the groups, then the case constants and the Switch with
// its jumps. The first constant starts the whole test; a constant list that
// is cut (a jump into it, a named constant among them) is read as it is.
// Each step the table says Match finds is found, from the start of code
// holding one reading of its sequence text (through StartsSequence, which
// the map asks first); and an instruction whose opcode no sequence of the
// table begins with keeps its own opcode whatever follows it.
TEST(DispatchMap, EveryStepIsFoundFromItsSequence) {
  for (int step = kOpcodeCount; step < vmfuse::kFirstRecordOp; ++step) {
    const char* const sequence = vmfuse::kSequences[step - kOpcodeCount];
    if (vmfuse::kFoundBy[step - kOpcodeCount] != vmfuse::kByMatch) continue;
    SCOPED_TRACE(vmfuse::DispatchName(step));
    const int n = vmfuse::SequenceLength(sequence);
    std::vector<std::vector<int>> choices(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
      for (int op = 0; op < kOpcodeCount; ++op)
        if (vmfuse::MayBe(sequence, k, op)) choices[static_cast<std::size_t>(k)].push_back(op);
    // Every reading of the text, one choice an instruction.
    bool found = false;
    std::vector<std::size_t> pick(static_cast<std::size_t>(n), 0);
    for (bool more = true; more && !found;) {
      std::vector<std::uint8_t> code;
      for (int k = 0; k < n; ++k) {
        const int op = choices[static_cast<std::size_t>(k)][pick[static_cast<std::size_t>(k)]];
        code.push_back(static_cast<std::uint8_t>(op));
        for (int b = 1; b < InstructionLength(static_cast<std::uint8_t>(op)); ++b) code.push_back(0);
      }
      const auto size = static_cast<std::int32_t>(code.size());
      code.push_back(0xFF);
      found = vmfuse::BuildDispatchMap(code.data(), code.size(), size)[0] == step;
      more = false;
      for (std::size_t k = 0; k < pick.size() && !more; ++k) {
        if (++pick[k] < choices[k].size()) more = true;
        else pick[k] = 0;
      }
    }
    EXPECT_TRUE(found) << sequence;
  }
  std::mt19937 rng(7);
  for (int first = 0; first < kOpcodeCount; ++first) {
    if (vmfuse::StartsSequence(first)) continue;
    for (int trial = 0; trial < 2000; ++trial) {
      int ops[vmfuse::kLongestSequence] = {first};
      for (int k = 1; k < vmfuse::kLongestSequence; ++k) ops[k] = static_cast<int>(rng() % kOpcodeCount);
      ASSERT_EQ(static_cast<int>(vmfuse::Match(ops)), first) << kOpcodeInfo[first].name;
    }
  }
}

TEST(DispatchMap, SwitchTestsAreOneStep) {
  std::vector<std::uint8_t> body;
  const auto op = [&body](std::uint8_t o, std::initializer_list<int> args = {}) { return Emit(body, o, args); };
  op(opEnter);
  op(opLoadLocal, {1});
  const std::size_t three = op(opPushConst, {0});
  op(opPushConst, {1});
  op(opPushConst, {2});
  op(opSwitch, {3});
  op(opJump, {0});
  op(opJump, {1});
  op(opJump, {2});
  op(opJump, {3});
  op(opLoadLocal, {1});
  const std::size_t named = op(opPushNamedConst, {0});
  const std::size_t after = op(opPushConst, {1});
  op(opSwitch, {2});
  op(opJump, {0});
  op(opJump, {1});
  op(opJump, {2});
  const std::size_t one = op(opPushConst, {3});
  op(opSwitch, {1});
  op(opJump, {0});
  op(opJump, {1});
  op(opReturn);
  const auto codeSize = static_cast<std::int32_t>(body.size());
  std::vector<std::uint8_t> code = body;
  code.resize(body.size() + 8, 0xFF);
  const auto map = vmfuse::BuildDispatchMap(code.data(), code.size(), codeSize);
  EXPECT_EQ(map[three], vmfuse::xSwitchConsts);
  EXPECT_EQ(map[three + 3], opPushConst);
  EXPECT_EQ(map[named], opPushNamedConst);
  EXPECT_EQ(map[after], opPushConst);
  EXPECT_EQ(map[one], vmfuse::xSwitchConsts);
  Expect(body, {0, 0, 0, 0}, 0);
}

TEST(DispatchMap, ALoopWithAnUpdateAndACall) {
  // L0: Enter; LoadLocal 1; PushConst 0; Lt; JumpIfFalse 1;
  //     RefLocal 2; LoadLocal 2; LoadLocal 1; PushConst 1; BitAnd; Add; Assign; Pop;
  //     RefLocal 1; IncRef; Pop; Jump 0;  L1: Nop; Nop; PushInt; Call 2; Drop 1; Return
  std::vector<std::uint8_t> body;
  const auto op = [&body](std::uint8_t o, std::initializer_list<int> args = {}) { return Emit(body, o, args); };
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

TEST(DispatchMap, NopsGoOnPastTheNopsAndAJump) {
  // L0: Enter; LoadLocal 1; Pop; Nop; Nop; Nop; Jump 1;  Nop; LoadLocal 1; Pop; Nop; Return;
  // L1: Nop; Nop; Jump 0  (a jump to the first Nop: the run goes on past the Nops)
  std::vector<std::uint8_t> body;
  const auto op = [&body](std::uint8_t o, std::initializer_list<int> args = {}) {
    return static_cast<std::int32_t>(Emit(body, o, args));
  };
  op(opEnter);
  const std::int32_t top = op(opLoadLocal, {1});
  op(opPop);
  const std::int32_t run = op(opNop);
  op(opNop), op(opNop), op(opJump, {1});
  const std::int32_t alone = op(opNop);
  const std::int32_t load = op(opLoadLocal, {1});
  op(opPop);
  const std::int32_t last = op(opNop);
  const std::int32_t ret = op(opReturn);
  const std::int32_t back = op(opNop);
  op(opNop), op(opJump, {0});
  const auto size = static_cast<std::int32_t>(body.size());
  const std::vector<std::int32_t> labels = {top, back};
  std::vector<std::uint8_t> code = body;
  code.resize(body.size() + 8, 0xFF);
  const auto map = vmfuse::BuildDispatchMap(code.data(), code.size(), size);
  const auto targets = vmfuse::BuildJumpTargets(code.data(), code.size(), size, labels);
  // Jump 1 leads past L1's Nops to its Jump, and on to L0's LoadLocal.
  EXPECT_EQ(targets[static_cast<std::size_t>(run) + 4], top);
  EXPECT_EQ(vmfuse::GoOnFrom(map, targets, run), top);
  EXPECT_EQ(vmfuse::GoOnFrom(map, targets, run + 2), top);
  EXPECT_EQ(vmfuse::GoOnFrom(map, targets, alone), load);
  EXPECT_EQ(vmfuse::GoOnFrom(map, targets, last), ret);
  EXPECT_EQ(vmfuse::GoOnFrom(map, targets, load), load);
  // Only the Nops that go on further than past themselves: those of the
  // runs, not the one before LoadLocal or the one before Return.
  const std::vector<std::pair<std::int32_t, std::int32_t>> expected = {
      {run, top}, {run + 1, top}, {run + 2, top}, {back, top}, {back + 1, top}};
  EXPECT_EQ(vmfuse::NopsGoingOn(code.data(), code.size(), size, map, targets), expected);
}


// Code for the stack-depth proof: instructions and labels placed by name.
struct Asm {
  std::vector<std::uint8_t> body;
  std::vector<std::int32_t> labels = std::vector<std::int32_t>(8, 0);
  std::size_t Here() const { return body.size(); }
  Asm& Op(std::uint8_t o, std::initializer_list<int> args = {}) {
    body.push_back(o);
    for (int a : args) {
      body.push_back(static_cast<std::uint8_t>(a & 0xFF));
      body.push_back(static_cast<std::uint8_t>((a >> 8) & 0xFF));
    }
    return *this;
  }
  Asm& Place(int l) {
    labels[static_cast<std::size_t>(l)] = static_cast<std::int32_t>(body.size());
    return *this;
  }
  // With two constants and two globals.
  std::vector<vmfuse::DepthAt> Prove(std::int32_t* deepest = nullptr) const {
    std::vector<std::uint8_t> code = body;
    code.resize(body.size() + 8, 0xFF);
    const auto size = static_cast<std::int32_t>(body.size());
    const auto map = vmfuse::BuildDispatchMap(code.data(), code.size(), size);
    return vmfuse::ProveStackDepths(code.data(), code.size(), size, labels, map, 2, 2, deepest);
  }
};

// A compiled-looking module: a function of two arguments with a branch and a
// local, and a main program with two locals that calls it in a loop and
// increments a counter.
struct Sample {
  Asm a;
  std::size_t calleeTest = 0, mainLoop = 0, afterCall = 0, unreached = 0;
  // `change` may replace the instruction at a point of the sample.
  explicit Sample(const std::function<bool(Asm&, int)>& change = nullptr) {
    const auto at = [&](int point, const std::function<void()>& plain) {
      if (!change || !change(a, point)) plain();
    };
    // L1: func f(x, y) { var z; if (x < y) return x; z = x + y; return z; }
    a.Place(1).Op(opEnter).Op(opPushInt);
    calleeTest = a.Here();
    at(0, [&] { a.Op(opLoadLocal, {-1}); });
    a.Op(opLoadLocal, {0}).Op(opLt).Op(opJumpIfFalse, {2});
    a.Op(opLoadLocal, {-1}).Op(opReturnValue, {-2});
    a.Place(2).Op(opNop).Op(opRefLocal, {1});
    at(1, [&] { a.Op(opLoadLocal, {-1}); });
    a.Op(opLoadLocal, {0}).Op(opAdd).Op(opAssign).Op(opPop);
    at(2, [&] { a.Op(opLoadLocal, {1}); });
    a.Op(opReturnValue, {-2});
    unreached = a.Here();
    a.Op(opReturn);
    // L0: main { var i, s; while (i < 10) { s = f(s, i); i++; } }
    a.Place(0).Op(opEnter).Op(opPushInt).Op(opPushInt);
    a.Place(3);
    mainLoop = a.Here();
    a.Op(opLoadLocal, {1}).Op(opPushConst, {0}).Op(opLt).Op(opJumpIfFalse, {4});
    a.Op(opRefLocal, {2}).Op(opPushInt).Op(opLoadLocal, {2}).Op(opLoadLocal, {1});
    at(3, [&] { a.Op(opCall, {1}); });
    afterCall = a.Here();
    at(4, [&] { a.Op(opDrop, {2}); });
    a.Op(opAssign).Op(opPop);
    at(5, [&] { a.Op(opRefLocal, {1}).Op(opIncRef); });
    a.Op(opPop).Op(opJump, {3});
    a.Place(4).Op(opNop);
    at(6, [&] { a.Op(opHalt); });
  }
};

TEST(StackDepthProof, CompiledCodeHasOneDepthAtEachInstruction) {
  const Sample s;
  std::int32_t deepest = -1;
  const auto d = s.a.Prove(&deepest);
  ASSERT_FALSE(d.empty());
  // The call's two arguments above main's locals, the reference and the
  // result slot: the most any function's code pushes.
  EXPECT_EQ(deepest, 6);
  EXPECT_EQ(d[0].depth, 0);             // the function's Enter
  EXPECT_EQ(d[s.calleeTest].depth, 1);  // past its local
  EXPECT_EQ(d[s.mainLoop].depth, 2);    // the loop's test, reached from above and from its end
  EXPECT_EQ(d[s.afterCall].depth, 6);   // the reference, the result slot, two arguments
  EXPECT_EQ(d[s.unreached].depth, vmfuse::kNoDepth);
  // The lowest local of each function: the result slot; none in main.
  EXPECT_EQ(d[s.calleeTest].lowest, -2);
  EXPECT_EQ(d[s.mainLoop].lowest, 0);
}

TEST(StackDepthProof, CodeThatCanReadAboveTheTopIsRefused) {
  using Change = std::function<bool(Asm&, int)>;
  // Each row replaces one point of the sample.
  const auto at = [](int point, const std::function<void(Asm&)>& with) -> Change {
    return [point, with](Asm& a, int p) {
      if (p != point) return false;
      with(a);
      return true;
    };
  };
  const struct {
    const char* name;
    Change change;
    bool accepted;
  } rows[] = {
      {"the argument below the frame", at(0, [](Asm& a) { a.Op(opLoadLocal, {-5}); }), true},
      {"a local above the top", at(0, [](Asm& a) { a.Op(opLoadLocal, {2}); }), false},
      {"a local at the top", at(2, [](Asm& a) { a.Op(opLoadLocal, {1}); }), true},
      {"a fused sequence's local that the sequence pushes", at(1, [](Asm& a) { a.Op(opLoadLocal, {2}); }), false},
      {"a local at the top as an instruction alone",
       at(1, [](Asm& a) { a.Op(opNop).Op(opLoadLocal, {2}).Op(opNop).Op(opPop).Op(opLoadLocal, {-1}); }), true},
      {"a constant in the table", at(2, [](Asm& a) { a.Op(opPushConst, {1}); }), true},
      {"a constant outside the table", at(2, [](Asm& a) { a.Op(opPushConst, {2}); }), false},
      {"a negative constant", at(2, [](Asm& a) { a.Op(opPushConst, {-1}); }), false},
      {"a global in the table", at(2, [](Asm& a) { a.Op(opLoadGlobal, {1}); }), true},
      {"a global outside the table", at(2, [](Asm& a) { a.Op(opLoadGlobal, {2}); }), false},
      {"an element of a global outside the table",
       at(2, [](Asm& a) { a.Op(opLoadLocal, {1}).Op(opLoadGlobalElem, {5}); }), false},
      {"a reference above the top", at(1, [](Asm& a) { a.Op(opRefLocal, {4}).Op(opPop).Op(opLoadLocal, {-1}); }),
       false},
      {"an element of a local above the top", at(2, [](Asm& a) { a.Op(opLoadLocal, {1}).Op(opLoadLocalElem, {3}); }),
       false},
      {"PushSlot", at(2, [](Asm& a) { a.Op(opPushSlot); }), false},
      {"Reserve", at(2, [](Asm& a) { a.Op(opReserve, {1}); }), false},
      {"Reserve and Drop", at(1, [](Asm& a) { a.Op(opReserve, {0}).Op(opLoadLocal, {-1}); }), false},
      {"a Drop below the frame", at(4, [](Asm& a) { a.Op(opDrop, {7}); }), false},
      {"a Drop that leaves another depth at the loop's test", at(4, [](Asm& a) { a.Op(opDrop, {1}); }), false},
      {"a call of a label that is no Enter", at(3, [](Asm& a) { a.Op(opCall, {2}); }), false},
      {"a call of a label outside the table", at(3, [](Asm& a) { a.Op(opCall, {40}); }), false},
      {"a built-in in place of the call", at(3, [](Asm& a) { a.Op(opCallFunc, {1}); }), true},
      {"a call with fewer values than the function's lowest local",
       at(3, [](Asm& a) {
         a.Op(opDrop, {5}).Op(opCall, {1});
         for (int k = 0; k < 5; ++k) a.Op(opPushInt);
       }),
       false},
      {"a call with just enough values",
       at(3, [](Asm& a) {
         a.Op(opDrop, {4}).Op(opCall, {1});
         for (int k = 0; k < 4; ++k) a.Op(opPushInt);
       }),
       true},
      {"an increment through a reference from elsewhere",
       at(5, [](Asm& a) { a.Op(opLoadLocal, {1}).Op(opIncRef); }), false},
      {"a byte that is no opcode", at(6, [](Asm& a) { a.Op(0xF0); }), false},
      {"main falling into the function", at(6, [](Asm& a) { a.Op(opJump, {1}); }), false},
      {"a jump into an instruction",
       at(6, [](Asm& a) { a.Op(opJump, {6}).Op(opHalt); a.labels[6] = static_cast<std::int32_t>(a.Here()) - 3 + 1; }),
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Sample s(row.change);
    EXPECT_EQ(!s.a.Prove().empty(), row.accepted);
  }
  // An increment a jump lands on, its reference pushed or not.
  for (const bool ref : {false, true}) {
    Asm a;
    a.Op(opEnter).Op(opPushInt).Op(opRefLocal, {1}).Place(1).Op(opIncRef).Op(opPop).Op(opNop);
    a.Op(ref ? opRefLocal : opPushInt, ref ? std::initializer_list<int>{1} : std::initializer_list<int>{});
    a.Op(opJump, {1});
    EXPECT_TRUE(a.Prove().empty());
  }
  // An instruction cut by the code's end.
  Sample cut;
  cut.a.body.push_back(opJump);
  EXPECT_TRUE(cut.a.Prove().empty());
}

}  // namespace
