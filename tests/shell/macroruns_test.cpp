// Macro runs from the user's menu: built-in commands in any letter case, a
// compiled module's function run by a real click (offscreen), the error
// frames with and without the macro error dialog, and the run's end.
#include <gtest/gtest.h>

#include <QAction>

#include "macro/runtime/mmodule.h"
#include "macro/runtime/modulelist.h"
#include "macro/runtime/rres.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "shell/core/zk_res.h"
#include "shell/m_error.h"
#include "shell/macromenu.h"
#include "tasktest.h"
#include "uitest.h"

using namespace tasktest;

namespace {

// Runs macros through the shell and checks what reaches the recording window: events, messages,
// errors, macro errors and close requests. SetUp compiles this module, writes a menu that names
// its functions and loads the task; tests then click menu items or call the shell's run methods
// directly. Show counts its calls in a global that the tests read back, and Fail raises an
// exception on demand. The window's records add up, so a test that makes several runs clears them
// in between.
const char* const kDemoSource = R"(program("Demo", 1)
{
uses form;
var integer clicks;
extfunc integer Show() { clicks = clicks + 1; return 0; }
extfunc integer Fail() { clicks = SysGenException(); return 0; }
main { }
}
)";

// The caption is the key by which the test finds this form among the open ones, so the two texts
// must stay equal.
const char* const kDemoForm = R"(object DemoForm: TForm
  Left = 40
  Top = 40
  Width = 320
  Height = 160
  Caption = 'Пример Модуля.ЗОТ'
  Visible = True
  object Label1: TLabel
    Left = 16
    Top = 16
    Caption = 'Модуль выполнен'
  end
end
)";

class MacroRuns : public TaskTest {
 protected:
  // The module and the menu file are written before LoadTask, which builds the menu that Item
  // reads. Events are cleared last, so that tests can compare the whole list without what loading
  // recorded.
  void SetUp() override {
    TaskTest::SetUp();
    CompileModule("Macro", "Demo", kDemoSource, kDemoForm);
    WriteMenu(
        "[MainMenu]\nItemsCount=2\n"
        "[SubMenu1]\nCaption=Пример\nItemsCount=3\n"
        "[SubMenu1_1]\nCaption=Показать\nModuleName=Demo\nFuncName=Show\n"
        "[SubMenu1_2]\nCaption=Ошибка\nModuleName=Demo\nFuncName=Fail\n"
        "[SubMenu1_3]\nCaption=Без функции\nModuleName=Demo\n"
        "[SubMenu2]\nCaption=Выход\nFuncName=STDEXIT\n");
    ASSERT_TRUE(shell->LoadTask());
    window.Events.clear();
  }
  // The shell is destroyed before the base class takes down the rest of the fixture.
  void TearDown() override {
    shell.reset();
    TaskTest::TearDown();
  }
  // Both indexes are zero-based, and a negative sub means the top item itself: Item(0, 2) is
  // SubMenu1_3, Item(1) is SubMenu2.
  TMacroMenuItem* Item(int top, int sub = -1) {
    TMenuItem* item = shell->GetMacroMenu()->Items()->Items(top);
    if (sub >= 0) item = item->Items(sub);
    return static_cast<TMacroMenuItem*>(item);
  }
  // Clicks through the item's Qt action, as the menu bar does.
  void Click(TMenuItem* item) { item->Handle()->trigger(); }
  TCustomForm* FormCaptioned(std::string_view utf8) {
    for (int i = 0; i < Screen->FormCount(); ++i)
      if (Utf8FromAnsi(Screen->Forms(i)->Caption()) == utf8) return Screen->Forms(i);
    return nullptr;
  }
};

TEST_F(MacroRuns, MenuItemRunsACompiledFunctionEndToEnd) {
  // Values unlike the expected 0 and 10, so the checks below prove that the run's end really reset
  // the bar.
  window.progress->SetMax(50);
  window.progress->SetPosition(30);
  Click(Item(0, 0));
  // The module was loaded with its form, and the function ran: its counter
  // (the global after the form's two component variables) went up.
  MModule* demo = shell->GetRunner()->Modules->FindModule("Demo");
  ASSERT_NE(demo, nullptr);
  TCustomForm* form = FormCaptioned("Пример Модуля.ЗОТ");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form, demo->Form);
  EXPECT_EQ(demo->Globals.back().AsInteger(), 1);
  // The run's end reset the busy indicators.
  EXPECT_EQ(window.Status, "");
  EXPECT_EQ(window.progress->Position(), 0);
  EXPECT_EQ(window.progress->Max(), 10);
  EXPECT_TRUE(window.Errors.empty());

  // The same module object now counts 2, so the module stays loaded and keeps its globals between
  // runs.
  Click(Item(0, 0));
  EXPECT_EQ(demo->Globals.back().AsInteger(), 2);
}

TEST_F(MacroRuns, StandardCommandsInAnyLetterCase) {
  const struct {
    const char* name;
    // An empty text means that the command records no event at all, as for stdXEMacro and the
    // unknown stdNothing.
    std::string event;
    bool restart;
  } rows[] = {
      {"stdExit", "close", false},  {"STDEXIT", "close", false},  {"stdexit", "close", false},
      {"StdLogOff", "close", true}, {"stdLogoff", "close", true}, {"STDABOUT", "about", false},
      {"stdAbout", "about", false}, {"stdXEMacro", "", false},    {"stdNothing", "", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    window.Events.clear();
    // Logging off is a close with this flag set. Without the reset, the true left by stdLogoff
    // would fail the STDABOUT row that follows.
    shell->FRestart = false;
    shell->ExecuteStdCommand(row.name);
    EXPECT_EQ(window.Events, row.event.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.event});
    EXPECT_EQ(shell->FRestart, row.restart);
  }
  // The menu's own item names the command in capitals.
  window.Events.clear();
  Click(Item(1));
  EXPECT_EQ(window.Events, std::vector<std::string>{"close"});
}

TEST_F(MacroRuns, LeafWithoutFunctionShowsTheMenuMessage) {
  Click(Item(0, 2));
  // The item has a module name but no function name, and the outcome is a plain message, not a
  // macro error.
  EXPECT_EQ(window.Messages, std::vector<std::string>{U8(Zk_res::SCantExSysMacro)});
  EXPECT_TRUE(window.MacroErrors.empty());
}

TEST_F(MacroRuns, LoadErrorShowsNoMacroErrorDialog) {
  // Sixty-four letters x are no compiled module, so the failure comes while loading, before any
  // macro code runs.
  WriteText("task/Macro/Broken.WZN", std::string(64, 'x'));
  WriteOneItemMenu("Broken", "Run");
  // The menu has to be loaded again, since SetUp already built one from the earlier file; Item(0)
  // is now the new leaf.
  ASSERT_TRUE(shell->LoadMainMenu());
  Click(Item(0));
  ASSERT_EQ(window.Errors.size(), 1u);
  EXPECT_NE(window.Errors[0].find("Broken.WZN"), std::string::npos);
  EXPECT_TRUE(window.MacroErrors.empty());
  EXPECT_NE(ReadText("task/System/errors.log").find("Broken.WZN"), std::string::npos);
  EXPECT_EQ(window.Closes, 0);
}

TEST_F(MacroRuns, RunErrorOffersTheDialogAndItsAnswerDecides) {
  // Of the three answers only 3 sets FForceClose and asks the window to close, once; after 1 or 2
  // the program goes on.
  const struct {
    int answer;
    bool closes;
  } rows[] = {{1, false}, {2, false}, {3, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.answer);
    window.Errors.clear();
    window.MacroErrors.clear();
    window.Closes = 0;
    shell->FForceClose = false;
    window.OnMacroError = [&](const AnsiString&, bool) { return row.answer; };
    Click(Item(0, 1));
    EXPECT_EQ(window.Errors.size(), 1u);
    // The " [abort]" ending marks a dialog that was allowed to offer aborting; the application
    // frame's message further down comes without it.
    EXPECT_EQ(window.MacroErrors, std::vector<std::string>{U8(Zk_res::SSysMacroErr) + " [abort]"});
    EXPECT_EQ(shell->FForceClose, row.closes);
    EXPECT_EQ(window.Closes, row.closes ? 1 : 0);
  }
  EXPECT_NE(ReadText("task/System/errors.log").find(U8(Rres::inter_macroexception)), std::string::npos);
}

TEST_F(MacroRuns, AbortInTheRealDialogClosesTheProgram) {
  window.OnMacroError = [](const AnsiString& m, bool abortAllowed) { return ShowMacroError(m, abortAllowed); };
  uitest::WithDialog([](TCustomForm* d) {
    // The handler for the confirmation is set up before btAbort is clicked, because that click
    // opens the second dialog and waits for its answer.
    uitest::WithDialog([](TCustomForm* c) { uitest::Click(c, "Yes"); });
    uitest::Click(d, "btAbort");
  });
  Click(Item(0, 1));
  EXPECT_TRUE(shell->FForceClose);
  EXPECT_EQ(window.Closes, 1);
}

TEST_F(MacroRuns, ApplicationFrameNeverOffersAbort) {
  // The answer 3 closes the program after a failed menu run. Here it must have no effect, since
  // this frame does not offer aborting.
  window.OnMacroError = [](const AnsiString&, bool) { return 3; };
  CompileModule("Macro", "Bad", "program(\"Bad\", 1)\n{\nvar integer n;\nmain { n = SysGenException(); }\n}\n");
  shell->ExecuteRunRequest(rkModuleFile, "Плохой", "Bad.WZN", "");
  EXPECT_EQ(window.MacroErrors, std::vector<std::string>{U8(Zk_res::SAppMacroErr)});
  EXPECT_FALSE(shell->FForceClose);
  EXPECT_EQ(window.Closes, 0);
}

TEST_F(MacroRuns, RunRequestsOfLinks) {
  // A function with an argument text, a notify handler, a built-in command.
  CompileModule("Macro", "Links",
                "program(\"Links\", 1)\n{\n"
                "extfunc integer Take(variant ref data) { data = \"back\"; return 0; }\n"
                "event TNotifyEvent Tick(TObject Sender) { }\n"
                "main { }\n}\n");
  shell->ExecuteRunRequest(rkModuleFunction, "Links", "Take", "текст");
  // The arguments shift with the kind of request: a module function takes the module second and
  // the function third, while a notify handler takes the module third and the handler fourth.
  shell->ExecuteRunRequest(rkNotifyHandler, "", "Links", "Tick");
  shell->ExecuteRunRequest(rkStdCommand, "", "stdAbout", "");
  // The condition in the message keeps Errors[0] from being read when the list is empty.
  EXPECT_TRUE(window.Errors.empty()) << (window.Errors.empty() ? "" : window.Errors[0]);
  EXPECT_EQ(window.Events.back(), "about");
  // A module file outside the Macro folder is refused.
  shell->ExecuteRunRequest(rkModuleFile, "x", "..\\System\\Macro.sys\\ZK_START.WZN", "");
  ASSERT_EQ(window.Errors.size(), 1u);
  EXPECT_NE(window.Errors[0].find("ZK_START.WZN"), std::string::npos);
  EXPECT_TRUE(window.MacroErrors.empty());
}

}  // namespace
