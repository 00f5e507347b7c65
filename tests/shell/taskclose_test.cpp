// Closing: the close query, the order of the wind-down with the end module
// and the module notices, what is written and when, and the restart flag.
#include <gtest/gtest.h>

#include "macro/runtime/mmodule.h"
#include "platform/rtl/classinfo.h"
#include "platform/vcl/forms.h"
#include "shell/core/zk_res.h"
#include "tasktest.h"

using namespace tasktest;

// A component of a module form that takes the module's form events, as the
// macro-form component does: it records the notices it gets.
class TEventsComponent : public TComponent, public MModuleNotifyTarget {
  ZOT_CLASS(TEventsComponent, TComponent)
 public:
  explicit TEventsComponent(TComponent* owner) : TComponent(owner) {}
  void ModuleFormClosed(MModule* module) override { Log().push_back("closed " + module->GetFileName()); }
  void ModuleShutdown(MModule* module, TForm*) override { Log().push_back("shutdown " + module->GetFileName()); }
  // One log serves all components of the class. It outlives a single test, which is why SetUp
  // clears it.
  static std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
  }
};

ZOT_CLASS_INFO(TEventsComponent) {}

namespace {

// Two event components stand on the form so that the wind-down test can tell which of them the
// module takes as its target.
const char* const kFormWithEvents = R"(object EvForm: TForm
  Caption = 'Events'
  object FirstEvents: TEventsComponent
  end
  object SecondEvents: TEventsComponent
  end
end
)";

class TaskClose : public TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    // The form text gives the component's class by name, and the form reader can create only
    // classes that are registered.
    RegisterClass(TEventsComponent::StaticClass());
    TEventsComponent::Log().clear();
    WriteOneItemMenu("Ev", "Run");
  }
  // Gives the position of the first matching event, or the number of events if there is none. A
  // missing event therefore compares as later than all the others, and a result equal to the size
  // proves that it never came.
  size_t IndexOf(const std::string& event) const {
    return static_cast<size_t>(std::find(window.Events.begin(), window.Events.end(), event) - window.Events.begin());
  }
};

TEST_F(TaskClose, WindDownOrder) {
  CompileModule("Macro", "Ev",
                "program(\"Ev\", 1)\n{\nuses form;\nextfunc integer Run() { return 0; }\nmain { }\n}\n",
                kFormWithEvents);
  // The close looks for this end module in System/Macro.sys and runs its main part.
  CompileModule("System/Macro.sys", "ZK_END", "program(\"End\", 1)\n{\nvar integer n;\nmain { n = 1; }\n}\n");
  ASSERT_TRUE(shell->LoadTask());
  // Running the menu item brings the module Ev into the run time, so the close has a module to
  // notify.
  shell->MacroMenuItemClick(shell->GetMacroMenu()->Items()->Items(0));
  // The later of the form's two event components is the module's.
  MModule* ev = shell->GetRunner()->Modules->FindModule("Ev");
  ASSERT_NE(ev, nullptr);
  ASSERT_NE(ev->NotifyTarget, nullptr);
  EXPECT_EQ(dynamic_cast<TComponent*>(ev->NotifyTarget)->Name(), "SecondEvents");

  // Drops the events of loading and of the click, so the positions below belong to the close
  // alone.
  window.Events.clear();
  shell->CloseTask();
  // Modules told first, then the end module, the files, the run time, the
  // shared objects.
  EXPECT_EQ(TEventsComponent::Log(), std::vector<std::string>{"shutdown Ev.WZN"});
  const size_t end = IndexOf("status Выполняется: ZK_END");
  // This check comes first because a missing status line would give the size as its position.
  ASSERT_LT(end, window.Events.size());
  EXPECT_LT(end, IndexOf("save recent"));
  EXPECT_LT(IndexOf("save recent"), IndexOf("run time gone"));
  EXPECT_LT(IndexOf("run time gone"), IndexOf("free shared"));
  EXPECT_TRUE(Exists("task/System/zot.ini"));
  EXPECT_EQ(shell->GetRunner(), nullptr);
  EXPECT_EQ(shell->Environment(), nullptr);
  EXPECT_FALSE(DatabasesConnected());
  EXPECT_FALSE(shell->FTaskLoaded);
}

TEST_F(TaskClose, NothingWrittenWithoutARunTime) {
  CompileModule("System/Macro.sys", "ZK_END", "program(\"End\", 1)\n{\nvar integer n;\nmain { n = 1; }\n}\n");
  const struct {
    const char* name;
    // The rows capture the fixture through this, which a plain function pointer could not hold.
    std::function<void()> before;
  } rows[] = {
      {"no task loaded", [] {}},
      {"loading stopped at the environment",
       [this] {
         // Without this file LoadTask answers false, and the close meets a task that is only
         // partly loaded.
         std::filesystem::remove(Native("task/System/datadefs.xml"));
         EXPECT_FALSE(shell->LoadTask());
       }},
      {"loading stopped at the run time",
       [this] {
         window.FailRunTime = true;
         EXPECT_FALSE(shell->LoadTask());
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Rebuilds the fixture for each row, so that a failed load or a removed file does not reach
    // the next one.
    TearDown();
    SetUp();
    row.before();
    window.Events.clear();
    shell->CloseTask();
    EXPECT_FALSE(Exists("task/System/zot.ini"));
    EXPECT_EQ(IndexOf("status Выполняется: ZK_END"), window.Events.size());
    EXPECT_EQ(IndexOf("save recent"), window.Events.size());
    // The shared objects are released as the last step even when no run time was ever made.
    EXPECT_EQ(window.Events.back(), "free shared");
  }
}

TEST_F(TaskClose, EndModuleErrorsDoNotStopTheWindDown) {
  // SysGenException() makes the main part of the end module fail while it runs.
  CompileModule("System/Macro.sys", "ZK_END",
                "program(\"End\", 1)\n{\nvar integer n;\nmain { n = SysGenException(); }\n}\n");
  ASSERT_TRUE(shell->LoadTask());
  shell->CloseTask();
  // The failure is reported once through the window. The close then goes on, so zot.ini is still
  // written and the shared objects are still freed last.
  EXPECT_EQ(window.MacroErrors, std::vector<std::string>{U8(Zk_res::SAppMacroErr)});
  EXPECT_TRUE(Exists("task/System/zot.ini"));
  EXPECT_EQ(window.Events.back(), "free shared");
}

TEST_F(TaskClose, TheCloseWindsDownOnce) {
  CompileModule("System/Macro.sys", "ZK_END", "program(\"End\", 1)\n{\nvar integer n;\nmain { n = 1; }\n}\n");
  ASSERT_TRUE(shell->LoadTask());
  window.Events.clear();
  shell->FormClose();
  // The second call must find the work done: a repeated wind-down would run the end module again
  // and make both counts 2.
  shell->FormClose();
  EXPECT_EQ(std::count(window.Events.begin(), window.Events.end(), "status Выполняется: ZK_END"), 1);
  EXPECT_EQ(std::count(window.Events.begin(), window.Events.end(), "free shared"), 1);
}

TEST_F(TaskClose, CloseQueryAsksTheOtherWindows) {
  auto* main = new TForm(Application);
  auto* stubborn = new TForm(Application);
  bool refuse = true;
  // The handler reads refuse by reference, so changing the flag later changes the answer without a
  // new handler.
  stubborn->OnCloseQuery = [&](TObject*, bool& canClose) { canClose = !refuse; };
  stubborn->Show();

  shell->FRestart = true;
  EXPECT_FALSE(shell->CloseQuery(main));
  EXPECT_FALSE(shell->FRestart);  // a refused close cancels the restart
  // The forced close asks nobody.
  shell->FForceClose = true;
  // refuse is still true here, so a positive answer can only mean that the other window was not
  // asked.
  EXPECT_TRUE(shell->CloseQuery(main));
  shell->FForceClose = false;
  refuse = false;
  // With the forced close off again the other window is asked, and this time it agrees.
  EXPECT_TRUE(shell->CloseQuery(main));
  // Application owns both forms; deleting them here also takes them off its list, so later tests
  // do not meet them.
  delete stubborn;
  delete main;
}

}  // namespace
