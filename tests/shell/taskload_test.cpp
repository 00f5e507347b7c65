// Task loading: the six steps with their splash messages, the caption, each
// step's failure with its message and a clean state, and a retry.
#include <gtest/gtest.h>

#include "macro/runtime/mmodule.h"
#include "platform/xml/xmltree.h"
#include "shell/core/zk_res.h"
#include "tasktest.h"

using namespace tasktest;

namespace {

// Loads a task through TTaskShell against a fake window and checks the recorded events, the
// messages and the resulting state. SetUp builds a complete task tree with a one-item menu, so a
// plain LoadTask succeeds; most cases spoil or add something before loading. The fake window
// appends requests to Events, so order is checked by position there. The list here is the full run
// of step lines, the first two with the same text.
const std::vector<std::string> kAllSteps = {
    "step " + U8(Zk_res::SConfigLoading), "step " + U8(Zk_res::SConfigLoading), "step " + U8(Zk_res::SBDELoading),
    "step " + U8(Zk_res::SEnvLoading),    "step " + U8(Zk_res::SMacroLoading),  "step " + U8(Zk_res::SAutoRun)};

// Keeps the step lines in their order, so that splash, menu and status lines between them do not
// disturb the comparison with kAllSteps.
std::vector<std::string> Steps(const std::vector<std::string>& events) {
  std::vector<std::string> steps;
  for (const auto& e : events)
    if (e.rfind("step ", 0) == 0) steps.push_back(e);
  return steps;
}

}  // namespace

class TaskLoad : public TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    // Written into the tree the base has just built, and needed before LoadTask. The module it
    // names is not compiled here, and loading succeeds without it.
    WriteOneItemMenu("Sales", "Run");
  }
  // Nothing of the failed load is left: no run time, environment or menu,
  // the databases closed, the start menu back if the user's was shown.
  void ExpectCleanState() {
    EXPECT_FALSE(shell->FTaskLoaded);
    EXPECT_EQ(shell->GetRunner(), nullptr);
    EXPECT_EQ(shell->Environment(), nullptr);
    EXPECT_EQ(shell->GetMacroMenu(), nullptr);
    EXPECT_EQ(window.Menu, nullptr);
    EXPECT_FALSE(DatabasesConnected());
    EXPECT_EQ(window.Caption, "");
  }
};

TEST_F(TaskLoad, SixStepsThenCaption) {
  ASSERT_TRUE(shell->LoadTask());
  EXPECT_EQ(Steps(window.Events), kAllSteps);
  EXPECT_TRUE(window.Messages.empty());
  EXPECT_TRUE(shell->FTaskLoaded);
  EXPECT_EQ(window.Caption, "Платформа ЗОТ - Склад - Иванов");
  // The user's menu is the window's menu; the databases, the environment
  // and the run time with its closures are there.
  EXPECT_EQ(window.Menu, shell->GetMacroMenu());
  ASSERT_NE(window.Menu, nullptr);
  EXPECT_EQ(window.Menu->Items()->Count(), 1);
  EXPECT_TRUE(DataModule1->PDocDBase->Connected());
  EXPECT_TRUE(DataModule1->TempDBase->Connected());
  EXPECT_FALSE(DataModule1->SharedDBase->Connected());
  EXPECT_EQ(U8(DataModule1->PDocDBase->Params()->Strings(1)), "DEFAULT DRIVER=DBASE");
  EXPECT_EQ(DefaultSession()->PrivateDir(), LocalConfig.Directories.TempDir());
  ASSERT_NE(shell->Environment(), nullptr);
  ASSERT_EQ(shell->Environment()->Items()->Count(), 1);
  EXPECT_EQ(shell->Environment()->Items()->Items(0)->Name, "TableDefs");
  ASSERT_NE(shell->GetRunner(), nullptr);
  EXPECT_TRUE(shell->GetRunner()->HostClosure);
  EXPECT_TRUE(shell->GetRunner()->ModuleNotifyClosure);
  // The definitions files are read after the run time is announced.
  const auto splash = std::find(window.Events.begin(), window.Events.end(), "splash " + U8(Zk_res::SMetaLoading));
  ASSERT_NE(splash, window.Events.end());
  EXPECT_EQ(*(splash - 1), "run time");
}

TEST_F(TaskLoad, EachFailingStepShowsItsMessageAndLeavesACleanState) {
  const struct {
    const char* name;
    // Runs after SetUp and before LoadTask, to break one thing. The steps field counts the step
    // lines up to and including the failing step, so a missing menu file gives 2 and a refused run
    // time 5.
    std::function<void()> spoil;
    std::vector<std::string> messages;
    size_t steps;
  } rows[] = {
      {"no menu file",
       [this] { std::filesystem::remove(Native("task/Users/User1/Menu.ini")); },
       {U8(Zk_res::SMenuLoadingErr)},
       2},
      {"data folder gone",
       [this] { std::filesystem::remove_all(Native("task/Data")); },
       {U8(Zk_res::SBDELoadingErr)},
       3},
      {"engine dates month first",
       [] {
         // SetUp installed a default FMTDate; changing this one field makes the database step
         // fail, with the date message shown before the general one.
         FMTDate date;
         date.iDateMode = 0;
         dbe::SetEngineDateFormat(date);
       },
       {U8(Zk_res::SBDEDateFormat), U8(Zk_res::SBDELoadingErr)},
       3},
      {"engine dates with four-digit years",
       [] {
         FMTDate date;
         date.bFourDigitYear = true;
         dbe::SetEngineDateFormat(date);
       },
       {U8(Zk_res::SBDEDateFormat), U8(Zk_res::SBDELoadingErr)},
       3},
      {"no datadefs.xml",
       [this] { std::filesystem::remove(Native("task/System/datadefs.xml")); },
       {U8(Zk_res::SEnvLoadingErr)},
       4},
      {"broken datadefs.xml",
       [this] { WriteText("task/System/datadefs.xml", "<TableDefs>"); },
       {U8(Zk_res::SEnvLoadingErr)},
       4},
      {"run time refused", [this] { window.FailRunTime = true; }, {U8(Zk_res::SMacroLoadingErr)}, 5},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // gtest has already called SetUp, so each row tears that down first, and the last row's SetUp
    // is paired with gtest's own TearDown. This also restores the engine's date format, which
    // would otherwise carry over from the date rows and stop later ones at step 3.
    TearDown();
    SetUp();
    row.spoil();
    EXPECT_FALSE(shell->LoadTask());
    auto expected = row.messages;
    // A missing file is named in the message.
    if (std::string(row.name) == "no datadefs.xml")
      expected[0] += "\nОтсутствует файл " + Native("task/System/datadefs.xml").string();
    EXPECT_EQ(window.Messages, expected);
    EXPECT_EQ(Steps(window.Events).size(), row.steps);
    ExpectCleanState();
  }
}

TEST_F(TaskLoad, ARetryAfterAFailureStartsFromScratch) {
  std::filesystem::remove(Native("task/System/datadefs.xml"));
  ASSERT_FALSE(shell->LoadTask());
  // The user's menu had been shown; the failure put the start menu back.
  EXPECT_NE(std::find(window.Events.begin(), window.Events.end(), "menu user"), window.Events.end());
  EXPECT_EQ(window.Events.back(), "menu start");
  EXPECT_FALSE(DatabasesConnected());

  WriteText("task/System/datadefs.xml", "<TableDefs/>");
  // The window keeps adding to its lists. Without clearing, the 4 step lines of the failed load
  // would stand before the 6 new ones and the comparison would see 10.
  window.Events.clear();
  window.Messages.clear();
  ASSERT_TRUE(shell->LoadTask());
  EXPECT_EQ(Steps(window.Events), kAllSteps);
  EXPECT_TRUE(window.Messages.empty());
  // One menu, built once.
  EXPECT_EQ(window.Menu->Items()->Count(), 1);
}

TEST_F(TaskLoad, EngineNumberFormatTakesTheProgramsSeparators) {
  FMTNumber comma;
  comma.cDecimalSeparator = ',';
  comma.cThousandSeparator = '.';
  comma.iDecimalDigits = 4;
  comma.bLeadingZero = false;
  // Must come after SetUp, which installs its own number format, and before LoadTask. Loading then
  // replaces the comma, the dot and 4 with the dot, the space and 2 that SetUp put into
  // FormatSettings.
  dbe::SetEngineNumberFormat(comma);
  ASSERT_TRUE(shell->LoadTask());
  const FMTNumber& now = dbe::EngineNumberFormat();
  EXPECT_EQ(now.cDecimalSeparator, '.');
  EXPECT_EQ(now.cThousandSeparator, ' ');
  EXPECT_EQ(now.iDecimalDigits, 2);
  EXPECT_FALSE(now.bLeadingZero);  // kept as read
}

TEST_F(TaskLoad, TaskSettingsReachTheRunTime) {
  // The number in the key is the index used below: PageName_3 fills Names[3].
  WriteText("task/System/zot.ini",
            "[MacroEngine]\nQuickLoad=1\nLoadStringResource=1\n[MacroPages]\nPageName_3=Склад\n");
  ASSERT_TRUE(shell->LoadTask());
  EXPECT_TRUE(shell->GetRunner()->QuickLoad);
  EXPECT_TRUE(shell->GetRunner()->LoadStringResource);
  EXPECT_EQ(U8(LocalConfig.MacroPageNames.Names[3]), "Склад");
}

TEST_F(TaskLoad, StartModuleRunsWhenPresent) {
  // Absent: nothing runs and loading succeeds.
  ASSERT_TRUE(shell->LoadTask());
  EXPECT_EQ(std::count(window.Events.begin(), window.Events.end(), "status Выполняется: ZK_START"), 0);

  shell->CloseTask();
  CompileModule("System/Macro.sys", "ZK_START", "program(\"Start\", 1)\n{\nvar integer n;\nmain { n = 1; }\n}\n");
  window.Events.clear();
  ASSERT_TRUE(shell->LoadTask());
  const auto started = std::find(window.Events.begin(), window.Events.end(), "status Выполняется: ZK_START");
  ASSERT_NE(started, window.Events.end());
  EXPECT_GT(started - window.Events.begin(), 5);  // after the sixth step
  // Clearing the status adds no line to Events, so it is read from Status.
  EXPECT_EQ(window.Status, "");                   // the run's end cleared it
}

TEST_F(TaskLoad, FailingStartModuleUsesTheApplicationFrame) {
  CompileModule("System/Macro.sys", "ZK_START",
                "program(\"Start\", 1)\n{\nvar integer n;\nmain { n = SysGenException(); }\n}\n");
  // Replaces the fake window's default answer of 1, so that the checks below show a 3 has no
  // effect when abort is not offered.
  window.OnMacroError = [](const AnsiString&, bool) { return 3; };
  ASSERT_TRUE(shell->LoadTask());
  ASSERT_EQ(window.Errors.size(), 1u);
  // The fake window adds a suffix to the text when abort is offered, so the bare text also proves
  // it was not.
  EXPECT_EQ(window.MacroErrors, std::vector<std::string>{U8(Zk_res::SAppMacroErr)});
  // Without abort the answer changes nothing.
  EXPECT_FALSE(shell->FForceClose);
  EXPECT_EQ(window.Closes, 0);
}
