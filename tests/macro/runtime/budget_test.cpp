// The run budget (Runner::RunBudget): calls and jumps taken back spend it,
// whole runs and single steps alike, and a run that spends it all ends with
// the budget's error just past the jump or call that went over.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/macro/runtime/vmfixture.h"

using namespace macro;
using testasm::ModuleAsm;

namespace {

// Runs the code at `label` one step at a time, as RunFrom does whole; the
// message of the run error ("" when none).
std::string RunStepped(Runner& r, int label) {
  r.Push(Variant::FromInteger(0));
  const int base = r.PushFrame();
  std::string error;
  try {
    r.CurrentModule->JumpToLabel(label);
    while (!r.Halted && !r.Finished && r.CallDepth >= base) r.Step();
  } catch (const Exception& e) {
    error = Utf8FromAnsi(e.Message);
  }
  r.PopFrame(base);
  return error;
}

// A tree of `levels` functions, each calling the next twice, all forward:
// 2^levels calls without a jump back; the label of its root.
int CallTree(ModuleAsm& a, int levels) {
  std::vector<int> fn;
  for (int i = 0; i <= levels; ++i) fn.push_back(a.NewLabel());
  for (int i = 0; i < levels; ++i) {
    a.Place(fn[i]);
    a.Op(opEnter);
    a.Op(opPushInt).Op(opCall, fn[i + 1]).Op(opDrop, 1);
    a.Op(opPushInt).Op(opCall, fn[i + 1]).Op(opDrop, 1);
    a.Op(opReturn);
  }
  a.Place(fn[levels]);
  a.Op(opEnter).Op(opReturn);
  return fn[0];
}

// "for (i = 0; i < 5; i++)" with the test after the step, which jumps
// back into the body; the label of its function.
int ForLoop(ModuleAsm& a) {
  const int f = a.Here(), body = a.NewLabel(), test = a.NewLabel();
  a.Op(opEnter).Op(opPushInt).Op(opJump, test);
  a.Place(body);
  a.Op(opNop54);
  a.Op(opRefLocal, 1).Op(opIncRef).Op(opPop).Op(opJump, test);
  a.Place(test);
  a.Op(opLoadLocal, 1).Op(opPushConst, a.ConstInt(5)).Op(opLt).Op(opJumpIfTrue, body);
  a.Op(opLoadLocal, 1).Op(opReturnValue, 0);
  return f;
}

}  // namespace

TEST_F(VmTest, RunBudgetEndsLoopsAndCallTrees) {
  struct Row {
    const char* what;
    std::function<int(ModuleAsm&)> code;  // the entry's label
    std::uint64_t budget;
    std::uint64_t spent;  // after the run
    bool fails;
  };
  const Row rows[] = {
      // "i = 0; while (i < 5) i++;": five jumps back.
      {"a loop of five turns within five", [](ModuleAsm& a) {
         const int f = a.Here(), test = a.NewLabel(), out = a.NewLabel();
         a.Op(opEnter).Op(opPushInt);
         a.Place(test);
         a.Op(opLoadLocal, 1).Op(opPushConst, a.ConstInt(5)).Op(opLt).Op(opJumpIfFalse, out);
         a.Op(opRefLocal, 1).Op(opIncRef).Op(opPop).Op(opJump, test);
         a.Place(out);
         a.Op(opLoadLocal, 1).Op(opReturnValue, 0);
         return f;
       }, 5, 5, false},
      {"the same loop over four", [](ModuleAsm& a) {
         const int f = a.Here(), test = a.NewLabel(), out = a.NewLabel();
         a.Op(opEnter).Op(opPushInt);
         a.Place(test);
         a.Op(opLoadLocal, 1).Op(opPushConst, a.ConstInt(5)).Op(opLt).Op(opJumpIfFalse, out);
         a.Op(opRefLocal, 1).Op(opIncRef).Op(opPop).Op(opJump, test);
         a.Place(out);
         a.Op(opLoadLocal, 1).Op(opReturnValue, 0);
         return f;
       }, 4, 5, true},
      // "for (i = 0; i < 5; i++)" with the test after the step: the test's
      // jump back into the body spends, taken inside the step's record.
      {"a loop that jumps back from its test, within five", ForLoop, 5, 5, false},
      {"the same over four", ForLoop, 4, 5, true},
      {"an endless loop", [](ModuleAsm& a) {
         const int f = a.Here();
         a.Op(opEnter);
         const int top = a.Here();
         a.Op(opNop54).Op(opJump, top);
         return f;
       }, 1000, 1001, true},
      // 2^24 calls without a jump back.
      {"a tree of forward calls", [](ModuleAsm& a) { return CallTree(a, 24); }, 5000, 5001, true},
      // With no budget a tree of six levels runs to its end.
      {"a small tree, no budget", [](ModuleAsm& a) { return CallTree(a, 6); }, 0, 0, false},
  };
  for (const Row& row : rows) {
    for (const bool stepped : {false, true}) {
      SCOPED_TRACE(std::string(row.what) + (stepped ? ", single steps" : ", whole"));
      Fresh();
      ModuleAsm a;
      const int entry = row.code(a);
      Load(a);
      R().RunBudget = row.budget;
      const std::string error =
          stepped ? RunStepped(R(), entry) : RunError([&] { Call(entry); });
      if (row.fails) {
        EXPECT_NE(error.find("budget of " + std::to_string(row.budget)), std::string::npos) << error;
      } else {
        EXPECT_EQ(error, "");
      }
      EXPECT_EQ(R().BudgetSpent, row.spent);
      EXPECT_EQ(R().CallDepth, 0);
    }
  }
}

TEST_F(VmTest, RunBudgetStopsJustPastTheJumpBack) {
  // A forward jump spends nothing; the jump back that goes over the budget
  // stops the run with pc just past it (where the host's error shows it).
  ModuleAsm a;
  const int f = a.Here(), skip = a.NewLabel();
  a.Op(opEnter).Op(opJump, skip).Op(opNop54);
  a.Place(skip);
  const int loop = a.Here();
  a.Op(opNop54);
  const std::int32_t jumpEnd = a.Offset() + 3;
  a.Op(opJump, loop);
  Load(a);
  R().RunBudget = 3;
  const std::string error = RunError([&] { Call(f); });
  EXPECT_NE(error.find("budget of 3"), std::string::npos) << error;
  EXPECT_EQ(R().ErrorPC, jumpEnd);
  EXPECT_EQ(R().ErrorModuleIndex, R().Modules->CurrentIndex);
  EXPECT_EQ(R().BudgetSpent, 4u);
}
