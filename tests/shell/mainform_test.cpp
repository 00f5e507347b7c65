// Focus: the main window: its toolbar and actions before a task is open, the
// Start command through the task and user dialogs, quick log-in, shared tasks
// and their managers, window navigation and the application exception handler.
#include <QApplication>
#include <QWidget>
#include <fstream>

#include "fakenetmn.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/menus.h"
#include "shell/companyform.h"
#include "shell/core/regionalformats.h"
#include "shell/core/zk_res.h"
#include "shell/dmodule.h"
#include "shell/main.h"
#include "shell/usersform.h"
#include "shell/userwindows.h"
#include "uitest.h"

namespace {

namespace GS = GlobalStrings;
using uitest::Click;
using uitest::WithDialog;

class MainWindow : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    main_ = std::make_unique<TMainForm>(nullptr);
    CompanyForm = new TCompanyForm(nullptr);
    UsersForm = new TUsersForm(nullptr);
    DataModule1 = new TDataModule1(nullptr);
    TMainForm::SetNetworkManagerFactory(nullptr);
    SetRegionalFormats();  // as the window's first showing does
  }
  void TearDown() override {
    delete UsersForm;
    delete CompanyForm;
    main_.reset();
    delete DataModule1;
    TMainForm::SetNetworkManagerFactory(nullptr);
    UiTest::TearDown();
  }
  // One task with one user (no password) of the given type.
  void OneTaskOneUser(int type = ctLocal, const char* id = "7") {
    AnsiString path = MakeTaskTree("task");
    WriteText("task/Users/Users.ini",
              std::string("[Users]\nUserCount=1\n[User_1]\nName=Иванов\nDirectory=1\nID=") + id + "\n");
    WriteTask(1, "Склад", path, type, type == ctFileServer ? Sys("shared") : AnsiString());
    WriteCount(1);
    // What loading the task needs: the user's menu and the environment.
    WriteText("task/Users/User1/Menu.ini", "[MainMenu]\nItemsCount=1\n[SubMenu1]\nCaption=Выход\nFuncName=stdExit\n");
    WriteText("task/System/datadefs.xml", "<TableDefs/>");
  }
  AnsiString StatusText() const { return main_->StatusBar1->Panels()->Items(1)->Text(); }
  std::unique_ptr<TMainForm> main_;
};

TEST_F(MainWindow, ToolbarActionsAndMenusBeforeATaskIsOpen) {
  TMainForm& m = *main_;
  std::vector<std::string> names;
  for (int i = 0; i < m.ToolBar2->ButtonCount(); ++i) {
    TToolButton* b = m.ToolBar2->Buttons(i);
    names.push_back(b->Style() == tbsSeparator ? "|" : std::string(b->Name()));
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"PrevButton", "NextButton", "|", "RunButton", "EditButton", "MyZOTButton", "|",
                                      "HelpButton", "|", "ToolButton5", "ToolButton7", "|", "ToolButton4", "|"}));
  EXPECT_EQ(m.PrevButton->Action(), m.acTwoWin);
  EXPECT_EQ(m.NextButton->DropdownMenu(), m.WinListMenu);
  EXPECT_EQ(m.RunButton->DropdownMenu(), m.MacListMenu);
  EXPECT_EQ(m.HelpButton->Action(), m.acHelp);
  EXPECT_EQ(m.ToolButton4->Action(), m.acExit);
  EXPECT_FALSE(m.ToolButton5->Enabled());
  EXPECT_EQ(m.ToolBar2->ButtonWidth(), 39);
  EXPECT_EQ(m.ImageList1->Count(), 7);  // built-in pictures, normal and hot
  EXPECT_EQ(m.ImageList2->Count(), 7);
  EXPECT_FALSE(m.SkinLoaded);  // no skin folder beside the test program
  EXPECT_EQ(m.ToolBar2->Images(), m.ImageList1);
  EXPECT_EQ(ShortCutToText(m.acRunMacro2->ShortCut()), "Ctrl+F9");
  EXPECT_EQ(ShortCutToText(m.acTwoWin->ShortCut()), "Shift+F6");
  EXPECT_EQ(Utf8FromAnsi(m.Actions1->Caption()), "Запуск");
  EXPECT_EQ(m.Menu(), m.MainMenu1);

  m.DisableActions();
  std::vector<std::string> enabled;
  for (int i = 0; i < m.ActionList1->ActionCount(); ++i) {
    auto* a = ObjectAs<TCustomAction>(m.ActionList1->Actions(i));
    if (a->Enabled()) enabled.push_back(std::string(a->Name()));
  }
  EXPECT_EQ(enabled, (std::vector<std::string>{"acHelp", "acExit"}));
  m.EnableActions();
  EXPECT_TRUE(m.acTwoWin->Enabled());
}

// The window keeps its fixed height and minimum width however it is sized,
// so the help and exit buttons never slide under the busy animation.
TEST_F(MainWindow, KeepsItsHeightAndMinimumWidth) {
  TMainForm& m = *main_;
  const int height = m.Constraints()->MinHeight;
  EXPECT_EQ(m.Constraints()->MaxHeight, height);
  EXPECT_EQ(m.Constraints()->MinWidth, 640);
  m.Show();
  QWidget* w = m.Widget();
  for (QSize asked : {QSize(300, 400), QSize(1000, 30), QSize(200, 20)}) {
    w->resize(asked);  // as the user drags the border
    QApplication::processEvents();
    EXPECT_EQ(w->width(), std::max(640, asked.width()));
    EXPECT_EQ(w->height(), height);
  }
  m.SetBounds(0, 0, 300, 400);
  QApplication::processEvents();
  EXPECT_GE(m.Width(), 640);
  EXPECT_EQ(w->height(), height);
  for (TToolButton* b : {m.HelpButton, m.ToolButton4}) {
    TPoint right = b->ClientToScreen(TPoint{b->Width(), 0});
    TPoint animation = m.Panel1->ClientToScreen(TPoint{0, 0});
    EXPECT_LE(right.X, animation.X) << b->Name();
  }
}

TEST_F(MainWindow, StartChoosesTaskAndUserAndReportsThem) {
  OneTaskOneUser();
  {
    uitest::NoDialogGuard guard;  // one task, one user without password: no dialog
    main_->Actions1->Click();
  }
  EXPECT_EQ(Utf8FromAnsi(main_->FTask.Name), "Склад");
  EXPECT_EQ(Utf8FromAnsi(LocalConfig.User.Name), "Иванов");
  EXPECT_TRUE(main_->FTaskLoaded);
  EXPECT_EQ(Utf8FromAnsi(main_->Caption()), "Платформа ЗОТ - Склад - Иванов");
  EXPECT_EQ(LocalConfig.Directories.SystemDir(), Sys("task") + "\\System\\");
  EXPECT_EQ(LocalConfig.Directories.UserDir(), Sys("task") + "\\Users\\User1\\");
  EXPECT_EQ(Utf8FromAnsi(main_->MakeCaption()), "Платформа ЗОТ - Склад - Иванов");
}

TEST_F(MainWindow, BrokenTaskTreeStopsBeforeTheUserDialog) {
  OneTaskOneUser();
  std::filesystem::remove_all(Native("task/Report/Work"));
  std::vector<std::string> messages;
  uitest::CollectMessage(messages);
  main_->Start1Click(nullptr);
  // The message names the missing folder as the user's system writes it.
  EXPECT_EQ(messages, (std::vector<std::string>{"Нарушена или отсутствует структура каталогов для компании\n"
                                                "Отсутствует каталог " +
                                                Native("task/Report/Work").string()}));
  EXPECT_TRUE(main_->FTask.Name.empty());
  EXPECT_TRUE(LocalConfig.User.Name.empty());
  EXPECT_TRUE(StatusText().empty());

  // The user's folder missing: the other message, and the task is cleared.
  MakeDirs("task/Report/Work");
  std::filesystem::remove_all(Native("task/Users/User1"));
  uitest::CollectMessage(messages);
  main_->Start1Click(nullptr);
  EXPECT_EQ(messages.back(),
            "Нарушена или отсутствует структура каталогов для пользователя\n"
            "Отсутствует каталог " +
                Native("task/Users/User1").string());
  // Only the user's macro folder missing (a configuration that could not
  // deliver the empty folder): that one is named.
  MakeDirs("task/Users/User1");
  uitest::CollectMessage(messages);
  main_->Start1Click(nullptr);
  EXPECT_EQ(messages.back(),
            "Нарушена или отсутствует структура каталогов для пользователя\n"
            "Отсутствует каталог " +
                Native("task/Users/User1/Macro.sys").string());
  EXPECT_TRUE(main_->FTask.Name.empty());
}

TEST_F(MainWindow, SharedTaskLogsInThroughTheInstalledManager) {
  OneTaskOneUser(ctFileServer);
  // Without the synchronisation layer the shared task cannot be opened: the
  // failure goes to the application exception handler.
  try {
    main_->Start1Click(nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, Zk_res::SNoSharedMode);
  }
  EXPECT_FALSE(main_->FNetworkManager);

  TFakeNetworkManager* made = nullptr;
  TMainForm::SetNetworkManagerFactory([&made](const TCompanyItem& task) {
    EXPECT_EQ(task.Type, ctFileServer);
    auto m = std::make_unique<TFakeNetworkManager>();
    made = m.get();
    return m;
  });
  {
    uitest::NoDialogGuard guard;
    main_->Start1Click(nullptr);
  }
  ASSERT_TRUE(made);
  EXPECT_EQ(main_->FNetworkManager.get(), made);
  EXPECT_EQ(made->LoginCalls, 1);
  EXPECT_EQ(LocalConfig.User.ID, "42");

  // A refused log-in frees the manager made for it.
  TMainForm::SetNetworkManagerFactory([](const TCompanyItem&) {
    auto m = std::make_unique<TFakeNetworkManager>();
    m->NextCode = -2;
    return m;
  });
  std::vector<std::string> messages;
  uitest::CollectMessage(messages);  // the refusal, shown before the dialog opens
  WithDialog([&](TCustomForm* f) { Click(f, "btCancel"); });
  main_->Start1Click(nullptr);
  EXPECT_EQ(messages, (std::vector<std::string>{"Пользователь не зарегестрирован на сервере или не верный пароль"}));
  EXPECT_FALSE(main_->FNetworkManager);
  EXPECT_TRUE(main_->FTask.Name.empty());
}

TEST_F(MainWindow, QuickLoginOpensTheTaskDialogAtFirstShow) {
  WriteTask(1, "A", "/nowhere/a");
  WriteTask(2, "B", "/nowhere/b");
  WriteCount(2);
  RegWriteInteger(GS::RegCompanies, GS::RegQuickLogin, 1);
  bool dialog = false;
  WithDialog([&](TCustomForm* f) {
    dialog = f == CompanyForm;
    Click(f, "btCancel");
  });
  main_->Show();
  EXPECT_TRUE(QTest::qWaitFor([&] { return dialog; }, 5000));
  EXPECT_EQ(RegReadInteger(GS::RegCompanies, GS::RegQuickLogin, 5), 0);
  EXPECT_FALSE(main_->acRunMacro2->Enabled());  // actions off until a task is loaded
  EXPECT_TRUE(main_->acExit->Enabled());
  main_->Hide();
}

TEST_F(MainWindow, ExceptionHandlerShowsLogsAndOffersTheErrorDialog) {
  MakeTaskTree("task");
  ASSERT_TRUE(SetTaskDirectories(Sys("task")));
  main_->FProgressBar->SetPosition(5);
  main_->StatusBar1->Panels()->Items(1)->SetText("busy");
  std::vector<std::pair<std::string, bool>> offered;
  main_->OnShowMacroError = [&](const AnsiString& text, bool abortAllowed) {
    offered.emplace_back(Utf8FromAnsi(text), abortAllowed);
    return 1;  // OK: the program goes on
  };
  std::vector<std::string> boxes;
  uitest::CollectMessage(boxes);
  try {
    throw Exception("Division by zero");
  } catch (...) {
    Application->HandleException(nullptr);
  }
  EXPECT_EQ(boxes, (std::vector<std::string>{"Division by zero."}));
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0].first, "Ошибка произошла в Модуле.ЗОТ, если появятся проблемы перезапустить программу.");
  EXPECT_TRUE(offered[0].second);
  EXPECT_NE(ReadText("task/System/errors.log").find("Division by zero"), std::string::npos);
  EXPECT_EQ(main_->FProgressBar->Position(), 0);
  EXPECT_EQ(main_->FProgressBar->Max(), 10);
  EXPECT_TRUE(StatusText().empty());
  EXPECT_FALSE(main_->FForceClose);

  // The dialog's abort answer closes the main window.
  main_->Show();
  main_->OnShowMacroError = [](const AnsiString&, bool) { return 3; };
  uitest::CollectMessage(boxes);
  try {
    throw Exception("again");
  } catch (...) {
    Application->HandleException(nullptr);
  }
  EXPECT_TRUE(main_->FForceClose);
  EXPECT_FALSE(main_->Visible());
}

TEST_F(MainWindow, NavigationWalksTheUserWindows) {
  main_->Show();
  main_->NextButtonClick(nullptr);  // only the main window: nothing happens
  main_->PrevButtonClick(nullptr);

  std::vector<std::unique_ptr<TForm>> forms;
  for (const char* caption : {"One", "Two"}) {
    forms.emplace_back(new TForm(nullptr));
    forms.back()->SetCaption(caption);
    forms.back()->SetBounds(50, 150, 200, 100);
    forms.back()->Show();
  }
  ASSERT_TRUE(QTest::qWaitForWindowActive(forms[1]->Widget()));
  EXPECT_EQ(main_->FLastActiveForm, forms[1].get());  // followed through the screen's active form
  main_->NextButtonClick(nullptr);
  EXPECT_TRUE(QTest::qWaitForWindowActive(forms[0]->Widget()));
  EXPECT_EQ(main_->FLastActiveForm, forms[0].get());
  main_->PrevButtonClick(nullptr);
  EXPECT_TRUE(QTest::qWaitForWindowActive(forms[1]->Widget()));

  // The window list menu lists the visible user windows only.
  main_->WinListMenuPopup(nullptr);
  std::vector<AnsiString> items;
  for (int i = 0; i < main_->WinListMenu->Items()->Count(); ++i)
    items.push_back(main_->WinListMenu->Items()->Items(i)->Caption());
  std::sort(items.begin(), items.end());
  EXPECT_EQ(items, (std::vector<AnsiString>{"One", "Two"}));
  forms.clear();
  EXPECT_EQ(main_->FLastActiveForm == nullptr || !FormExists(main_->FLastActiveForm), true);
  main_->NextButtonClick(nullptr);  // a freed last window is not used
  main_->Hide();
}

}  // namespace
