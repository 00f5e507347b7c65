// The main window with the task shell: Start loads the task on the splash
// steps and shows the user's menu, a failed start leaves the window as it
// was before, a menu item runs its module, and closing winds the task down.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <functional>

#include "macro/runtime/mmodule.h"
#include "macro/runtime/modulelist.h"
#include "macro/runtime/runner.h"
#include "platform/db/session.h"
#include "platform/os/paths.h"
#include "platform/rv/richview.h"
#include "platform/rv/rvstyle.h"
#include "reports/dr_utils.h"
#include "reports/rp_edit.h"
#include "reports/rp_list.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/menus.h"
#include "shell/companyform.h"
#include "shell/core/regionalformats.h"
#include "shell/core/zk_res.h"
#include "shell/demotask.h"
#include "shell/dmodule.h"
#include "shell/main.h"
#include "shell/spwin.h"
#include "shell/taskshell.h"
#include "shell/usersform.h"
#include "shell/xm_brws.h"
#include "uitest.h"

namespace {

class MainWindowTask : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    main_ = std::make_unique<TMainForm>(nullptr);
    CompanyForm = new TCompanyForm(nullptr);
    UsersForm = new TUsersForm(nullptr);
    DataModule1 = new TDataModule1(nullptr);
    SpWinForm = new TSpWinForm(nullptr);
    fmXMBrowser = new TfmXMBrowser(nullptr);
    SetRegionalFormats();
    AnsiString path = MakeTaskTree("task");
    WriteText("task/Users/Users.ini", "[Users]\nUserCount=1\n[User_1]\nName=Иванов\nDirectory=1\nID=7\n");
    WriteText("task/System/datadefs.xml", "<TableDefs/>");
    WriteText("task/Users/User1/Menu.ini",
              "[MainMenu]\nItemsCount=1\n[SubMenu1]\nCaption=Пример\nModuleName=Demo\nFuncName=Show\n");
    WriteText("build/Demo.z",
              "program(\"Demo\", 1)\n{\nvar integer runs;\nextfunc integer Show() { runs = runs + 1; return 0; }\n"
              "main { }\n}\n");
    WriteTask(1, "Склад", path);
    WriteCount(1);
  }
  void TearDown() override {
    main_.reset();
    delete fmXMBrowser;
    delete SpWinForm;
    delete DataModule1;
    delete UsersForm;
    delete CompanyForm;
    UiTest::TearDown();
  }
  void CompileDemo() {
    AnsiString error;
    ASSERT_TRUE(CompileMacroSource(Sys("build/Demo.z"), Sys("task/Macro/Demo.WZN"), error)) << Utf8FromAnsi(error);
  }
  std::unique_ptr<TMainForm> main_;
};

TEST_F(MainWindowTask, StartLoadsTheTaskAndARunUsesTheWindow) {
  CompileDemo();
  {
    uitest::NoDialogGuard guard;
    main_->Actions1->Click();
  }
  ASSERT_TRUE(main_->FTaskLoaded);
  EXPECT_EQ(Utf8FromAnsi(main_->Caption()), "Платформа ЗОТ - Склад - Иванов");
  EXPECT_EQ(main_->Menu(), main_->FTaskShell->GetMacroMenu());
  // Loading enables every action and shows the two aligning caption buttons.
  for (int i = 0; i < main_->ActionList1->ActionCount(); ++i) {
    auto* a = static_cast<TCustomAction*>(main_->ActionList1->Actions(i));
    EXPECT_TRUE(a->Enabled()) << a->Name();
  }
  EXPECT_TRUE(main_->RunButton->Enabled());
  EXPECT_TRUE(main_->btRAAlignUnderMain->Visible());
  EXPECT_TRUE(main_->btRAAlignFullScreen->Visible());
  // The tip speed of the task settings (normal by default) is applied.
  EXPECT_TRUE(main_->acNormalDynamicTips->Checked());
  // Help: the help viewer when there is one; without it the task's help
  // pages, and without those a message that no help is installed.
  int helpCalls = 0;
  Application->OnHelp = [&](unsigned short, int, bool&) {
    ++helpCalls;
    return true;
  };
  main_->acHelp->Execute();
  main_->HelpMenu->Items()->Items(1)->Click();
  EXPECT_EQ(helpCalls, 2);
  Application->OnHelp = nullptr;
  std::vector<std::string> messages;
  uitest::CollectMessage(messages);
  main_->acHelp->Execute();
  EXPECT_EQ(messages,
            std::vector<std::string>{Utf8FromAnsi(
                MissingPageText(Zk_res::SNoHelpInstalled, LocalConfig.Directories.MediaDir() + "index.xml"))});
  WriteText("task/Media/index.xml", "<zotbook><p>help</p></zotbook>");
  {
    uitest::NoDialogGuard guard;
    main_->HelpMenu->Items()->Items(0)->Click();
  }
  EXPECT_TRUE(fmXMBrowser->Visible());
  EXPECT_EQ(Utf8FromAnsi(fmXMBrowser->rv->GetItemText(0)), "help");
  fmXMBrowser->Hide();
  // With the library reference installed, contents and index open its pages.
  WriteText("task/Media/zref.xml", "<zotbook><p>reference</p></zotbook>");
  WriteText("task/Media/zrefidx.xml", "<zotbook><p>reference index</p></zotbook>");
  for (auto [item, first] : {std::pair{0, "reference"}, std::pair{1, "reference index"}}) {
    uitest::NoDialogGuard guard;
    main_->HelpMenu->Items()->Items(item)->Click();
    EXPECT_TRUE(fmXMBrowser->Visible());
    EXPECT_EQ(Utf8FromAnsi(fmXMBrowser->rv->GetItemText(0)), first);
    fmXMBrowser->Hide();
  }
  EXPECT_EQ(Utf8FromAnsi(main_->mnMac[2]->Caption()), "Закладка 3");
  EXPECT_EQ(SpWinForm->StepsDone(), 6);
  EXPECT_FALSE(SpWinForm->Visible());

  // The menu item runs the module; the window's indicators are reset after.
  main_->FProgressBar->SetPosition(7);
  TMenuItem* item = main_->FTaskShell->GetMacroMenu()->Items()->Items(0);
  item->Handle()->trigger();
  MModule* demo = main_->FTaskShell->GetRunner()->Modules->FindModule("Demo");
  ASSERT_NE(demo, nullptr);
  EXPECT_EQ(demo->Globals.back().AsInteger(), 1);
  EXPECT_EQ(main_->FProgressBar->Position(), 0);
  EXPECT_TRUE(main_->StatusBar1->Panels()->Items(1)->Text().empty());

  // Host services reach the window: status text, the busy animation, caption.
  Variant text(AnsiFromUtf8("Идёт расчёт"));
  main_->FTaskShell->HostService(1005, &text);
  EXPECT_EQ(Utf8FromAnsi(main_->StatusBar1->Panels()->Items(1)->Text()), "Идёт расчёт");
  Variant none;
  main_->FTaskShell->HostService(1027, &none);
  EXPECT_TRUE(main_->Animate1->Active());
  main_->FTaskShell->HostService(1028, &none);
  EXPECT_FALSE(main_->Animate1->Active());

  // Closing winds the task down and writes its settings.
  main_->Show();
  main_->Close();
  EXPECT_TRUE(Exists("task/System/zot.ini"));
  EXPECT_EQ(main_->FTaskShell->GetRunner(), nullptr);
  EXPECT_FALSE(DataModule1->PDocDBase->Connected());
}

// The report window knows the task's report folders from the log-in on: the
// saved reports dialog lists the task's documents and a recent report opens
// its document before any macro has built a report in this program.
TEST_F(MainWindowTask, ReportFoldersAreKnownFromTheLogIn) {
  CompileDemo();
  SetDirectorySource(nullptr);
  {
    TRVStyle style(nullptr);
    TRichViewEdit doc(nullptr);
    doc.SetStyle(&style);
    doc.RVFOptions << rvfoSaveTextStyles << rvfoSaveParaStyles;
    doc.RVData()->AddNL("Total 42", 0, 0);
    doc.SaveRVF(Native("task/Report/sales.rvf").string());
  }
  WriteText("task/System/recent.xml",
            "<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\r\n<Config><Reports>"
            "<report FileName=\"sales.rvf\">Sales</report></Reports></Config>");
  {
    uitest::NoDialogGuard guard;
    main_->Actions1->Click();
  }
  ASSERT_TRUE(main_->FTaskLoaded);
  const std::vector<TSavedReport> saved = ListSavedReports();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].FileName, "sales.rvf");

  TfmReportEditor* editor = ReportEditor();
  editor->AskSave = [](const AnsiString&) { return mrNo; };
  const int entry = editor->Reports().Recent1.IndexOf("Sales");
  ASSERT_GE(entry, 0);
  editor->MRUManager1Click(editor->Reports().Recent1.Items(entry).Data);
  EXPECT_EQ(editor->RichViewEdit1->GetPlainText(), "Total 42");
  editor->Hide();
  editor->AskSave = nullptr;
}

// The page browser: the loaded task's run time, host services 1043-1046 from
// macros, the active desktop action, and the task close taking both away.
TEST_F(MainWindowTask, PageBrowserFollowsTheTaskAndItsMacros) {
  for (const char* name : {"index", "active", "a", "b"})
    WriteText(std::string("task/Media/") + name + ".xml", std::string("<zotbook><p>") + name + "</p></zotbook>");
  {
    uitest::NoDialogGuard guard;
    main_->Actions1->Click();
  }
  ASSERT_TRUE(main_->FTaskLoaded);
  EXPECT_EQ(fmXMBrowser->GetRunner(), main_->FTaskShell->GetRunner());
  EXPECT_NE(fmXMBrowser->GetRunner(), nullptr);
  EXPECT_FALSE(fmXMBrowser->Visible());  // the active desktop is off in this task
  auto page = [] { return Utf8FromAnsi(fmXMBrowser->rv->GetItemText(0)); };

  {
    uitest::NoDialogGuard guard;
    Variant a(AnsiString("a.xml")), b(AnsiString("b.xml")), none;
    main_->FTaskShell->HostService(1043, &a);
    EXPECT_TRUE(fmXMBrowser->Visible());
    EXPECT_EQ(page(), "a");
    main_->FTaskShell->HostService(1043, &b);
    EXPECT_EQ(page(), "b");
    main_->FTaskShell->HostService(1045, &none);
    EXPECT_EQ(page(), "a");
    main_->FTaskShell->HostService(1045, &none);  // nothing before the first page
    EXPECT_EQ(page(), "a");
    main_->FTaskShell->HostService(1046, &none);
    EXPECT_EQ(page(), "b");
    WriteText("task/Media/b.xml", "<zotbook><p>b2</p></zotbook>");
    main_->FTaskShell->HostService(1044, &none);
    EXPECT_EQ(page(), "b2");
  }

  // The active desktop action: on, the browser shows below the main window
  // with the desktop as its home page; off, it closes.
  fmXMBrowser->Hide();
  main_->acActivePanel->Execute();
  EXPECT_TRUE(LocalConfig.ShowActivePanel);
  EXPECT_TRUE(main_->acActivePanel->Checked());
  EXPECT_TRUE(fmXMBrowser->ActiveDesktop());
  EXPECT_TRUE(fmXMBrowser->Visible());
  fmXMBrowser->acHome->Execute();
  EXPECT_EQ(page(), "active");
  main_->acActivePanel->Execute();
  EXPECT_FALSE(LocalConfig.ShowActivePanel);
  EXPECT_FALSE(main_->acActivePanel->Checked());
  EXPECT_FALSE(fmXMBrowser->ActiveDesktop());
  EXPECT_FALSE(fmXMBrowser->Visible());
  // "Моя.ЗОТ" brings the hidden browser back on its current page.
  main_->acMultimediaMacro->Execute();
  EXPECT_TRUE(fmXMBrowser->Visible());
  EXPECT_EQ(page(), "active");

  // The task close switches the desktop off and takes the run time away.
  main_->acActivePanel->Execute();
  ASSERT_TRUE(fmXMBrowser->ActiveDesktop());
  main_->Show();
  main_->Close();
  EXPECT_FALSE(fmXMBrowser->ActiveDesktop());
  EXPECT_EQ(fmXMBrowser->GetRunner(), nullptr);
}

// The help button, "Моя.ЗОТ" and the active desktop answer a missing page
// the same way: the plain message naming the file natively, no browser.
// With the page there, the desktop opens framed, in its place under the
// main window, at the first click.
TEST_F(MainWindowTask, MissingPagesGiveThePlainMessageAndTheDesktopOpensInPlace) {
  {
    uitest::NoDialogGuard guard;
    main_->Actions1->Click();
  }
  ASSERT_TRUE(main_->FTaskLoaded);
  const AnsiString media = LocalConfig.Directories.MediaDir();
  const std::string noHelp = Utf8FromAnsi(MissingPageText(Zk_res::SNoHelpInstalled, media + "index.xml"));
  const std::string noDesktop = Utf8FromAnsi(MissingPageText(Zk_res::SNoDesktopPage, media + "active.xml"));
  ASSERT_EQ(noHelp.find('\\'), std::string::npos) << noHelp;
  ASSERT_NE(noHelp.find(std::string(os::ResolvePath(media)) + "index.xml"), std::string::npos) << noHelp;
  struct Row {
    const char* what;
    std::function<void()> command;
    std::string message;
  } rows[] = {
      {"help button", [&] { main_->acHelp->Execute(); }, noHelp},
      {"Моя.ЗОТ", [&] { main_->acMultimediaMacro->Execute(); }, noHelp},
      {"active desktop", [&] { main_->acActivePanel->Execute(); }, noDesktop},
  };
  for (const Row& row : rows) {
    std::vector<std::string> messages;
    uitest::CollectMessage(messages);
    row.command();
    EXPECT_EQ(messages, std::vector<std::string>{row.message}) << row.what;
    EXPECT_FALSE(fmXMBrowser->Visible()) << row.what;
  }
  main_->acActivePanel->Execute();  // off again
  ASSERT_FALSE(LocalConfig.ShowActivePanel);

  WriteText("task/Media/active.xml", "<zotbook><p>desk</p></zotbook>");
  main_->SetBounds(0, 0, 800, 120);
  {
    uitest::NoDialogGuard guard;
    main_->acActivePanel->Execute();
  }
  ASSERT_TRUE(fmXMBrowser->Visible());
  EXPECT_NE(fmXMBrowser->BorderStyle(), bsNone);
  EXPECT_EQ(fmXMBrowser->Top(), main_->Top() + main_->Height());
  EXPECT_GT(fmXMBrowser->Width(), 640);
  EXPECT_EQ(Utf8FromAnsi(fmXMBrowser->rv->GetItemText(0)), "desk");
}

TEST_F(MainWindowTask, FailedStartLeavesTheStartMenuAndNoTask) {
  std::filesystem::remove(Native("task/System/datadefs.xml"));
  main_->DisableActions();  // as at the first showing
  std::vector<std::string> messages;
  bool splashUp = false, aboveSplash = false;
  uitest::WithDialog([&](TCustomForm* f) {
    messages.push_back(Utf8FromAnsi(uitest::MessageText(f)));
    // The error box opens while the splash (which stays on top) is up, and
    // above it: it stays on top too and is shown after it.
    splashUp = SpWinForm->Visible() && SpWinForm->FormStyle() == fsStayOnTop;
    aboveSplash = f->FormStyle() == fsStayOnTop;
    uitest::Click(f, "OK");
  });
  main_->Start1Click(nullptr);
  // The missing file is named, as the user's system writes paths.
  EXPECT_EQ(messages, std::vector<std::string>{Utf8FromAnsi(Zk_res::SEnvLoadingErr) + "\nОтсутствует файл " +
                                               Native("task/System/datadefs.xml").string()});
  EXPECT_TRUE(splashUp);
  EXPECT_TRUE(aboveSplash);
  EXPECT_FALSE(main_->FTaskLoaded);
  EXPECT_EQ(main_->Menu(), main_->MainMenu1);
  EXPECT_TRUE(main_->FTask.Name.empty());
  EXPECT_FALSE(main_->acRunMacro2->Enabled());
  EXPECT_FALSE(SpWinForm->Visible());

  // A second start, with the file back, loads.
  WriteText("task/System/datadefs.xml", "<TableDefs/>");
  {
    uitest::NoDialogGuard guard;
    main_->Start1Click(nullptr);
  }
  EXPECT_TRUE(main_->FTaskLoaded);
}

TEST_F(MainWindowTask, RefusedCloseKeepsTheWindowAndCancelsTheRestart) {
  auto* stubborn = new TForm(Application);
  stubborn->OnCloseQuery = [](TObject*, bool& canClose) { canClose = false; };
  stubborn->Show();
  main_->Show();
  main_->FRestart = true;
  main_->Close();
  EXPECT_TRUE(main_->Visible());
  EXPECT_FALSE(main_->FRestart);
  delete stubborn;
  main_->Hide();
}

}  // namespace
