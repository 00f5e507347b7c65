// The main window's actions on a loaded task, each with what it visibly
// does: the two launchers running the chosen module (with its page as the
// start argument) and filing it in the recent lists, a recent entry running
// again, task information logging off, the editor's message, the window list,
// exit, the caption buttons, the dynamic tips; and the host services of the
// calculator and the module lists.
#include <gtest/gtest.h>

#include <algorithm>

#include "comps/controls/frmalgnr.h"
#include "macro/runtime/runner.h"
#include "platform/packs/rx/mrulist.h"
#include "platform/rtl/stringlist.h"
#include "platform/rv/richview.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"
#include "reports/rp_edit.h"
#include "shell/calcul.h"
#include "shell/cmp_info.h"
#include "shell/companyform.h"
#include "shell/core/regionalformats.h"
#include "shell/core/zk_res.h"
#include "shell/demotask.h"
#include "shell/descview.h"
#include "shell/dmodule.h"
#include "shell/dyn_tips.h"
#include "shell/main.h"
#include "shell/recent.h"
#include "shell/run_mac.h"
#include "shell/run_mac2.h"
#include "shell/spwin.h"
#include "shell/taskshell.h"
#include "shell/usersform.h"
#include "shell/winlist.h"
#include "shell/xm_brws.h"
#include "uitest.h"

namespace {

using V = std::vector<std::string>;

class MainActions : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    main_ = std::make_unique<TMainForm>(nullptr);
    CompanyForm = new TCompanyForm(nullptr);
    UsersForm = new TUsersForm(nullptr);
    DataModule1 = new TDataModule1(nullptr);
    SpWinForm = new TSpWinForm(nullptr);
    fmXMBrowser = new TfmXMBrowser(nullptr);
    fmRunMacro = new TfmRunMacro(nullptr);
    RunMacroForm = new TRunMacroForm(nullptr);
    fmCalculator = new TfmCalculator(nullptr);
    fmCompanyInfo = new TfmCompanyInfo(nullptr);
    fmDynTips = new TfmDynTips(nullptr);
    WinListForm = new TWinListForm(nullptr);
    main_->BindDynTips(fmDynTips);
    SetRegionalFormats();
    AnsiString path = MakeTaskTree("task");
    WriteText("task/Users/Users.ini", "[Users]\nUserCount=1\n[User_1]\nName=Иванов\nDirectory=1\nID=7\n");
    WriteText("task/System/datadefs.xml", "<TableDefs/>");
    WriteText("task/Users/User1/Menu.ini", "[MainMenu]\nItemsCount=1\n[SubMenu1]\nCaption=Выход\nFuncName=stdExit\n");
    WriteText("task/Macro/Macros.xml",
              "<Config><Macros><Macro FileName=\"Run1.WZN\" ListCode=\"5\">Первый</Macro>"
              "<Macro FileName=\"Run2.WZN\" ListCode=\"2\">Второй</Macro></Macros></Config>");
    // The module shows the start argument it was given in the caption.
    WriteText("build/Run1.z",
              "program(\"Run1\", 1)\n{\nmain { SetTitle(\"page \" + IntToStr(GetMacroStartPage())); }\n}\n");
    WriteTask(1, "Склад", path);
    WriteCount(1);
    AnsiString error;
    ASSERT_TRUE(CompileMacroSource(Sys("build/Run1.z"), Sys("task/Macro/Run1.WZN"), error)) << Utf8FromAnsi(error);
    {
      uitest::NoDialogGuard guard;
      main_->Actions1->Click();
    }
    ASSERT_TRUE(main_->FTaskLoaded);
  }
  void TearDown() override {
    main_->OnCloseQuery = [](TObject*, bool& canClose) { canClose = true; };
    main_.reset();
    for (TCustomForm* f : std::initializer_list<TCustomForm*>{WinListForm, fmDynTips, fmCompanyInfo, fmCalculator,
                                                              RunMacroForm, fmRunMacro, fmXMBrowser, SpWinForm})
      delete f;
    delete DataModule1;
    delete UsersForm;
    delete CompanyForm;
    UiTest::TearDown();
  }
  std::string Caption() const { return Utf8FromAnsi(main_->Caption()); }
  V Recent(int list) const {
    V out;
    TMRUManager* m = main_->RecentLists().List(list);
    for (int i = 0; i < m->Count(); ++i) out.push_back(Utf8FromAnsi(m->Caption(i)));
    return out;
  }
  // Replaces the close query: records the request and the restart flag, and
  // refuses, so the test's window stays.
  void CatchClose() {
    main_->OnCloseQuery = [this](TObject*, bool& canClose) {
      ++closes_;
      restartAsked_ = main_->FRestart;
      canClose = false;
    };
  }
  std::unique_ptr<TMainForm> main_;
  int closes_ = 0;
  bool restartAsked_ = false;
};

TEST_F(MainActions, LaunchersRunTheChosenModuleAndFileItInTheRecentLists) {
  const std::string base = "Платформа ЗОТ - Склад - Иванов";
  EXPECT_EQ(fmRunMacro->GetRunner(), main_->FTaskShell->GetRunner());  // handed over at load

  // Ctrl+F9: the module list launcher, all modules; start argument 0; the
  // entry goes to every list of its list code 5 (lists 1 and 3).
  uitest::WithDialog([](TCustomForm* f) {
    ASSERT_EQ(f, fmRunMacro);
    fmRunMacro->ListBox1->SetItemIndex(fmRunMacro->ListBox1->Items()->IndexOf(AnsiFromUtf8("Первый")));
    uitest::Click(f, "btOk");
  });
  main_->acRunMacro2->Execute();
  EXPECT_EQ(Caption(), base + " (page 0)");
  EXPECT_EQ(Recent(0), V{"Первый"});
  EXPECT_EQ(Recent(2), V{"Первый"});
  EXPECT_TRUE(Recent(1).empty());

  // The list-page launcher: page 3 gives the start argument 3.
  uitest::WithDialog([](TCustomForm* f) {
    ASSERT_EQ(f, RunMacroForm);
    RunMacroForm->PageControl1->SetActivePageIndex(2);
    RunMacroForm->ListBox[2]->SetItemIndex(0);
    uitest::Click(f, "Button1");
  });
  main_->acRunMacro->Execute();
  EXPECT_EQ(Caption(), base + " (page 3)");

  // A recent entry runs the same module with its list's page.
  main_->RecentLists().List(0)->Click(0);
  EXPECT_EQ(Caption(), base + " (page 1)");

  // Cancelling the launcher runs nothing.
  main_->SetCaption("x");
  uitest::WithDialog([](TCustomForm* f) { uitest::Click(f, "btCancel"); });
  main_->acRunMacro2->Execute();
  EXPECT_EQ(Caption(), "x");

  // The recent lists go to the task's recent.xml when the task closes.
  main_->Show();
  main_->Close();
  EXPECT_NE(ReadText("task/System/recent.xml").find("<Macro FileName=\"Run1.WZN\">Первый</Macro>"),
            std::string::npos);
}

// The launcher's hypertext page: a macro tag goes to the task's run time
// (host service 1041); the failure of its macro becomes a paragraph of the
// page, and another element name the syntax message.
TEST_F(MainActions, LauncherPageMacroTagsReachTheRunTime) {
  WriteText("task/Media/runmacro.xml", "<zotbook><p>Top</p><macro tag=\"Nowhere|Run|x\"/><note/></zotbook>");
  fmRunMacro->OpenPage("");
  ASSERT_GE(fmRunMacro->rv->ItemCount(), 3);
  EXPECT_EQ(Utf8FromAnsi(fmRunMacro->rv->GetItemText(0)), "Top");
  EXPECT_NE(Utf8FromAnsi(fmRunMacro->rv->GetItemText(1)).find("Nowhere"), std::string::npos)
      << Utf8FromAnsi(fmRunMacro->rv->GetItemText(1));
  EXPECT_EQ(Utf8FromAnsi(fmRunMacro->rv->GetItemText(2)),
            "Ситаксис тега нарушен <macro tag=\"modulename|funcname|arg\" />.");
  EXPECT_NE(ReadText("task/System/errors.log").find("Nowhere"), std::string::npos);
}

TEST_F(MainActions, EachActionHasItsEffect) {
  CatchClose();
  main_->SetShowDynamicTips(true);
  std::vector<std::string> messages;
  struct Row {
    const char* action;
    std::function<void()> prepare;
    std::function<void(TAction*)> check;
  };
  std::vector<Row> rows = {
      {"acEditor", nullptr,
       [&](TAction*) {
         // An empty report window.
         EXPECT_TRUE(ReportEditor()->Visible());
         EXPECT_EQ(ReportEditor()->RichViewEdit1->ItemCount(), 0);
         ReportEditor()->Hide();
       }},
      {"acWinList",
       [] {
         uitest::WithDialog([](TCustomForm* f) {
           EXPECT_EQ(f, WinListForm);
           f->SetModalResult(mrCancel);
         });
       },
       [](TAction*) { EXPECT_FALSE(WinListForm->Visible()); }},
      {"acCompanyInfo",
       [] {
         uitest::WithDialog([](TCustomForm* f) {
           ASSERT_EQ(f, fmCompanyInfo);
           const std::string text = Utf8FromAnsi(fmCompanyInfo->rv->PlainText());
           EXPECT_NE(text.find("Название задачи: Склад"), std::string::npos) << text;
           EXPECT_NE(text.find("Тип функциональности: Локальная"), std::string::npos) << text;
           EXPECT_NE(text.find("Пользователь: Иванов"), std::string::npos) << text;
           // The link in the text, in any letter case, logs off.
           bool allow = true;
           fmCompanyInfo->RichViewBrowser1RVBrowserLinkEvent("LogOff", "", allow);
           EXPECT_FALSE(allow);
         });
       },
       [&](TAction*) {
         EXPECT_EQ(closes_, 1);
         EXPECT_TRUE(restartAsked_);
       }},
      {"acExit", [&] { main_->FRestart = false; },
       [&](TAction*) {
         EXPECT_EQ(closes_, 2);
         EXPECT_FALSE(restartAsked_);
       }},
      {"acSlowDynamicTips", nullptr,
       [](TAction* a) {
         EXPECT_TRUE(a->Checked());
         EXPECT_EQ(fmDynTips->TipsPanel->Interval(), 130);
         EXPECT_EQ(LocalConfig.DynamicTipsSpeed, 3);
       }},
      {"acFastDynamicTips", nullptr,
       [&](TAction* a) {
         EXPECT_TRUE(a->Checked());
         EXPECT_FALSE(main_->acSlowDynamicTips->Checked());
         EXPECT_EQ(fmDynTips->TipsPanel->Interval(), 30);
       }},
      {"acNormalDynamicTips", nullptr, [](TAction*) { EXPECT_EQ(fmDynTips->TipsPanel->Interval(), 80); }},
      {"acShowDynamicTips", [] { fmDynTips->AddTip("Tip number one"); },
       [&](TAction* a) {
         EXPECT_FALSE(a->Checked());  // the task had them on: now off
         EXPECT_FALSE(LocalConfig.ShowDynamicTips);
         EXPECT_FALSE(fmDynTips->Visible());
         EXPECT_FALSE(main_->acShowDynTipsAgain->Enabled());
       }},
  };
  for (const Row& row : rows) {
    auto* a = static_cast<TAction*>(main_->FindComponent(row.action));
    ASSERT_NE(a, nullptr) << row.action;
    EXPECT_TRUE(a->Enabled()) << row.action;
    if (row.prepare) row.prepare();
    a->Execute();
    row.check(a);
  }
  // Tips on again, scrolling once they have lines; "again" restarts them.
  main_->acShowDynamicTips->Execute();
  EXPECT_TRUE(fmDynTips->Visible());
  EXPECT_TRUE(main_->acShowDynTipsAgain->Enabled());
  main_->acShowDynTipsAgain->Execute();
  EXPECT_TRUE(fmDynTips->IsRunning());
  // The tips window's own close switches them off.
  fmDynTips->Close();
  EXPECT_FALSE(LocalConfig.ShowDynamicTips);
  EXPECT_FALSE(main_->acShowDynamicTips->Checked());
  // Its context menu offers the tip actions.
  EXPECT_EQ(fmDynTips->PopupMenu1->Items()->Count(), 6);
}

TEST_F(MainActions, CaptionButtonsSetWhereMaximisedWindowsGo) {
  Variant v;
  main_->FTaskShell->HostService(1008, &v);
  EXPECT_TRUE(v.AsBoolean());  // down at the start
  main_->btRAAlignFullScreen->Click();
  EXPECT_TRUE(main_->btRAAlignFullScreen->Down());
  EXPECT_FALSE(main_->btRAAlignUnderMain->Down());
  main_->FTaskShell->HostService(1008, &v);
  EXPECT_FALSE(v.AsBoolean());
  EXPECT_FALSE(main_->FormsAligner1->AlignUnderMain);
  main_->btRAAlignUnderMain->Click();
  main_->FTaskShell->HostService(1008, &v);
  EXPECT_TRUE(v.AsBoolean());
  EXPECT_TRUE(main_->FormsAligner1->AlignUnderMain);

  // A window maximised under the main window starts at its bottom edge.
  TForm user(nullptr);
  user.SetBorderStyle(bsNone);
  main_->SetBounds(0, 0, 800, main_->Height());
  const int bottom = main_->Top() + main_->Height();
  main_->MaximizeAligned(&user);
  EXPECT_EQ(user.Top(), bottom);
  main_->btRAAlignFullScreen->Click();
  main_->MaximizeAligned(&user);
  EXPECT_LT(user.Top(), bottom);

  main_->SetBounds(50, 60, 700, 105);
  main_->btRATopScreen->Click();
  EXPECT_EQ(main_->Left(), 0);
  EXPECT_EQ(main_->Top(), 0);
}

TEST_F(MainActions, DynamicTipsShowTheShortcutsOfTheActiveUserWindow) {
  main_->SetShowDynamicTips(true);
  TForm user(nullptr);
  auto* save = new TAction(&user);
  save->SetCaption("Save");
  save->SetHint(AnsiFromUtf8("Сохранить запись"));
  save->SetShortCut(ShortCut(VK_F2, {}));
  auto* brief = new TAction(&user);  // a text of 3 characters is no tip
  brief->SetHint("Abc");
  brief->SetShortCut(ShortCut(VK_F3, {}));
  auto* noKey = new TAction(&user);  // without a shortcut: none
  noKey->SetHint("Nothing to press");
  auto* print = new TMenuItem(&user);
  print->SetCaption(AnsiFromUtf8("Печать"));
  print->SetShortCut(ShortCut('P', {ssCtrl}));
  main_->FillDynamicTips(&user);
  ASSERT_EQ(fmDynTips->TipCount(), 2);
  EXPECT_EQ(Utf8FromAnsi(fmDynTips->Tip(0)), "Печать (Ctrl+P)");
  EXPECT_EQ(Utf8FromAnsi(fmDynTips->Tip(1)), "Сохранить запись (F2)");
  EXPECT_TRUE(fmDynTips->IsRunning());
  // A window without shortcuts empties the tips; they stop.
  TForm plain(nullptr);
  main_->FillDynamicTips(&plain);
  EXPECT_EQ(fmDynTips->TipCount(), 0);
  EXPECT_FALSE(fmDynTips->IsRunning());
  // With the tips off nothing is added; a hidden window does not scroll.
  main_->SetShowDynamicTips(false);
  main_->FillDynamicTips(&user);
  EXPECT_EQ(fmDynTips->TipCount(), 0);
  fmDynTips->AddTip("x");
  fmDynTips->StartTips();
  EXPECT_FALSE(fmDynTips->IsRunning());
}

// The tips follow the active user window; a program window taking the focus
// keeps them while the last user window is still shown, and stops them once
// it is gone.
TEST_F(MainActions, TipsFollowTheActiveUserWindow) {
  main_->SetShowDynamicTips(true);
  main_->Show();
  std::vector<std::unique_ptr<TForm>> forms;
  for (const char* hint : {"Первое окно: записать", "Второе окно: найти"}) {
    forms.emplace_back(new TForm(nullptr));
    auto* a = new TAction(forms.back().get());
    a->SetHint(AnsiFromUtf8(hint));
    a->SetShortCut(ShortCut(VK_F2, {}));
    forms.back()->SetBounds(50, 150, 200, 100);
    forms.back()->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(forms.back()->Widget()));
    ASSERT_EQ(fmDynTips->TipCount(), 1);
    EXPECT_EQ(Utf8FromAnsi(fmDynTips->Tip(0)), std::string(hint) + " (F2)");
    EXPECT_TRUE(fmDynTips->IsRunning());
  }
  EXPECT_EQ(main_->FLastActiveForm, forms[1].get());
  // While the last user window is shown, a program window's focus keeps them.
  fmCalculator->Show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(fmCalculator->Widget()));
  EXPECT_EQ(main_->FLastActiveForm, forms[1].get());
  EXPECT_TRUE(fmDynTips->IsRunning());
  for (auto& f : forms) f->Hide();
  main_->AppEvents1ActiveFormChange(nullptr);
  fmCalculator->Hide();
  EXPECT_FALSE(fmDynTips->IsRunning());
  forms.clear();
  main_->Hide();
}

// The tips window is on screen only with tips to tell: after the log-in,
// with no user window yet, it stays away; a user window's shortcuts bring it
// without taking that window's focus; a window without shortcuts sends it
// away; tips switched on while a user window is at work show its tips at once.
TEST_F(MainActions, TipsWindowShowsOnlyWithTips) {
  ASSERT_TRUE(LocalConfig.ShowDynamicTips);
  EXPECT_FALSE(fmDynTips->Visible());
  main_->Show();
  TForm user(nullptr);
  auto* save = new TAction(&user);
  save->SetHint(AnsiFromUtf8("Сохранить запись"));
  save->SetShortCut(ShortCut(VK_F2, {}));
  user.SetBounds(50, 150, 200, 100);
  user.Show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(user.Widget()));
  ASSERT_EQ(fmDynTips->TipCount(), 1);
  EXPECT_TRUE(fmDynTips->Visible());
  EXPECT_TRUE(fmDynTips->IsRunning());
  QTest::qWait(50);
  EXPECT_TRUE(user.Widget()->isActiveWindow());

  TForm plain(nullptr);
  plain.SetBounds(80, 180, 200, 100);
  plain.Show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(plain.Widget()));
  EXPECT_EQ(fmDynTips->TipCount(), 0);
  EXPECT_FALSE(fmDynTips->Visible());
  plain.Hide();

  main_->SetShowDynamicTips(false);
  user.Show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(user.Widget()));
  EXPECT_EQ(fmDynTips->TipCount(), 0);
  main_->SetShowDynamicTips(true);
  ASSERT_EQ(fmDynTips->TipCount(), 1);
  EXPECT_EQ(Utf8FromAnsi(fmDynTips->Tip(0)), "Сохранить запись (F2)");
  EXPECT_TRUE(fmDynTips->Visible());
  EXPECT_TRUE(fmDynTips->IsRunning());
  user.Hide();
  main_->Hide();
}

// The tips window covers the empty right part of the toolbar and ends where
// the toolbar does, also when its size limits narrow it.
TEST_F(MainActions, TipsWindowEndsWithTheToolbar) {
  for (int mainWidth : {1200, 520}) {
    SCOPED_TRACE(mainWidth);
    main_->SetBounds(30, 0, mainWidth, main_->Height());
    main_->FormResize(nullptr);
    int used = 0;
    for (int i = 0; i < main_->ToolBar2->ButtonCount(); ++i) used += main_->ToolBar2->Buttons(i)->Width();
    const int free = main_->ToolBar2->Width() - used;
    EXPECT_EQ(fmDynTips->Width(), std::clamp(free, 200, 350));
    EXPECT_EQ(fmDynTips->Left() + fmDynTips->Width(), main_->Left() + main_->ToolBar2->Width() + 2);
  }
}

TEST_F(MainActions, CalculatorHostServices) {
  TCalcEngine& calc = fmCalculator->Engine();
  Variant v(7.0);
  main_->FTaskShell->HostService(1010, &v);
  for (double d : {2.5, 4.0}) {
    Variant x(d);
    main_->FTaskShell->HostService(1011, &x);
  }
  EXPECT_DOUBLE_EQ(calc.Memory(), 6.5);
  EXPECT_DOUBLE_EQ(calc.MemoryCount(), 2);
  EXPECT_EQ(calc.Operand(), 0);  // the operand is not touched

  // 1012: cleared, shown modally; typing 12.5 and inserting answers 1, and
  // 1009 then reads the value.
  uitest::WithDialog([](TCustomForm* f) {
    ASSERT_EQ(f, fmCalculator);
    EXPECT_EQ(fmCalculator->Engine().Display1(), 0);
    for (auto k : {TCalcEngine::ck1, TCalcEngine::ck2, TCalcEngine::ckPoint, TCalcEngine::ck5})
      fmCalculator->PressKey(k);
    fmCalculator->btOk->Click();
  });
  Variant r;
  main_->FTaskShell->HostService(1012, &r);
  EXPECT_EQ(r.AsInteger(), 1);
  Variant value;
  main_->FTaskShell->HostService(1009, &value);
  EXPECT_DOUBLE_EQ(value.AsDouble(), 12.5);
  // Closed without inserting: 2; the memory stayed through both openings.
  uitest::WithDialog([](TCustomForm* f) {
    EXPECT_EQ(fmCalculator->Engine().Operand(), 0);
    fmCalculator->btCancel->Click();
  });
  main_->FTaskShell->HostService(1012, &r);
  EXPECT_EQ(r.AsInteger(), 2);
  EXPECT_DOUBLE_EQ(calc.Memory(), 6.5);
  main_->FTaskShell->HostService(1010, &v);
  EXPECT_DOUBLE_EQ(calc.Memory(), 0);
  EXPECT_DOUBLE_EQ(calc.MemoryCount(), 0);
}

TEST_F(MainActions, ModuleListHostServices) {
  struct Row {
    int code;
    std::string first;  // the list's first line before the call
    V expected;
  } rows[] = {
      {1030, "kept", {"kept", "Первый", "Второй"}},
      {1032, "kept", {"kept", "Первый", "Второй"}},
      {1031, "kept", {"kept", "Run1.WZN", "Run2.WZN"}},
      {1033, "", {"", "Run1.WZN", "Run2.WZN"}},
      {1047, "4", {"Первый"}},
      {1048, "6", {"Run1.WZN", "Run2.WZN"}},
      {1047, "8", {}},
  };
  for (const Row& row : rows) {
    TStringList list;
    list.Add(AnsiFromUtf8(row.first));
    Variant v = ObjectToVariant(&list);
    main_->FTaskShell->HostService(row.code, &v);
    V got;
    for (int i = 0; i < list.Count(); ++i) got.push_back(Utf8FromAnsi(list.Strings(i)));
    EXPECT_EQ(got, row.expected) << row.code << " " << row.first;
  }
  // Not a string list: nothing happens.
  Variant text(AnsiString("x"));
  main_->FTaskShell->HostService(1030, &text);
  EXPECT_EQ(text.AsString(), "x");
}

TEST_F(MainActions, EndOfARunAfterAnExceptionResetsEveryIndicator) {
  main_->FProgressBar->SetMax(50);
  main_->FProgressBar->SetPosition(20);
  main_->SetStatusText("busy");
  main_->FTaskShell->StartAnimation(0);
  ASSERT_TRUE(main_->Animate1->Active());
  main_->EndMacroRunOnException();
  EXPECT_EQ(main_->FProgressBar->Position(), 0);
  EXPECT_EQ(main_->FProgressBar->Max(), 10);
  EXPECT_TRUE(main_->StatusBar1->Panels()->Items(1)->Text().empty());
  EXPECT_FALSE(main_->Animate1->Active());
}

TEST_F(MainActions, EditorDropDownCarriesTheReportWindowsCommandsAndRecentReports) {
  TMenuItem* items = main_->EditorMenu->Items();
  ASSERT_EQ(items->Count(), 4);
  EXPECT_EQ(items->Items(2)->Action(), ReportEditor()->acOpenReportList);
  EXPECT_EQ(items->Items(3), main_->mnOpenAgain);
  EXPECT_EQ(main_->mnOpenAgain->Action(), ReportEditor()->acOpenRecent);
  WriteText("task/System/recent.xml",
            "<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\n<Config><Reports>"
            "<report FileName=\"sales.xml\">Продажи</report><report>no file</report>"
            "<report FileName=\"stock.rvf\">stock.rvf</report></Reports></Config>");
  main_->LoadRecentLists(Sys("task/System/recent.xml"));
  ASSERT_EQ(main_->mnOpenAgain->Count(), 2);
  EXPECT_EQ(Utf8FromAnsi(main_->mnOpenAgain->Items(0)->Caption()), "Продажи");
  EXPECT_TRUE(main_->mnOpenAgain->Enabled());
  main_->SaveRecentLists(Sys("task/System/saved.xml"));
  const std::string saved = ReadText("task/System/saved.xml");
  EXPECT_NE(saved.find("FileName=\"sales.xml\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("FileName=\"stock.rvf\""), std::string::npos) << saved;
  ReportEditor()->SetMainRecentMenu(nullptr);
}

}  // namespace
