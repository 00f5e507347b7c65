// The settings program's windows offscreen: the main page and its links,
// the task list, the task settings dialog with its users, and the wizards.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QEvent>
#include <QPalette>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "apps/setup/setupforms.h"
#include "apps/setup/setupusers.h"
#include "platform/packs/rx/tooledit.h"
#include "platform/rv/richview.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "setuptest.h"
#include "shell/about.h"
#include "shell/descview.h"
#include "tests/shell/uitest.h"

namespace {

using uitest::Click;
using uitest::WithDialog;

// Closes the next message box shown over `under` and records its text. (The
// progress window lets the event loop run while `under` is still the modal
// form, so the plain helper would take `under` for the message.)
void CollectMessageOver(TCustomForm* under, std::vector<std::string>& into) {
  auto poll = std::make_shared<std::function<void(int)>>();
  *poll = [under, &into, poll](int tries) {
    TCustomForm* f = uitest::ModalForm();
    if (f && f != under) {
      into.push_back(Utf8FromAnsi(uitest::MessageText(f)));
      Click(f, "OK");
      *poll = nullptr;
      return;
    }
    if (tries > 500) {
      ADD_FAILURE() << "no message appeared";
      *poll = nullptr;
      return;
    }
    QTimer::singleShot(10, [poll, tries] {
      if (*poll) (*poll)(tries + 1);
    });
  };
  QTimer::singleShot(0, [poll] { (*poll)(0); });
}

class SetupWindows : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    CreateSetupForms();
  }
  void TearDown() override {
    delete fmConfig;
    delete fmPrgs;
    delete fmNewComp;
    delete AboutBox;
    delete fmUser;
    delete fmComp;
    delete fmComps;
    delete fmMainForm;
    SetupTest::TearDown();
  }
  // The link number of the hot link whose tag is `tag`, -1 when none.
  static int Link(TCustomRichView* view, std::string_view tag) {
    for (int id = 0; id < view->JumpCount(); ++id) {
      TCustomRVData* data = nullptr;
      int item = 0;
      if (view->GetJumpPointLocation(id, data, item) && data->GetItemTagStr(item) == tag) return id;
    }
    return -1;
  }
  void MakeTasks(int n) {
    TCompanyList list;
    for (int i = 1; i <= n; ++i) {
      const AnsiString path = Sys("t" + std::to_string(i));
      CreateTaskTree(path);
      list.AddItem("T" + IntToStr(i), path, i == 2 ? ctFileServer : ctLocal, i == 2 ? "/srv/share" : "");
    }
    SaveCompanyList(list);
  }
};

TEST_F(SetupWindows, MainPageLinksDispatchWithoutRegardToCase) {
  MakeTasks(1);  // set-up acts on a selected task
  fmMainForm->ShowPage("MAIN");
  TDescView* rv = fmMainForm->rv;
  EXPECT_NE(Utf8FromAnsi(rv->GetPlainText()).find("Для настройки доступны следующие пункты"), std::string::npos);
  for (const char* tag : {"about", "close", "new", "setup", "update"}) EXPECT_GE(Link(rv, tag), 0) << tag;
  // A click on the first picture opens the task list with every button on.
  bool shown = false;
  WithDialog([&](TCustomForm* f) {
    shown = f == fmComps && fmComps->btAdd->Enabled() && fmComps->btSetup->Enabled();
    Click(f, "btClose");
  });
  rv->DoJump(Link(rv, "new"));
  EXPECT_TRUE(shown);
  // "Update" in other letter case opens the configuration wizard.
  shown = false;
  WithDialog([&](TCustomForm* f) {
    shown = f == fmConfig;
    Click(f, "btCancel");
  });
  fmMainForm->ShowPage("Update");
  EXPECT_TRUE(shown);
  fmMainForm->ShowPage("nothing");  // any other target does nothing
}

TEST_F(SetupWindows, SetupModeShowsOnlyTheSetupHint) {
  MakeTasks(2);
  WithDialog([&](TCustomForm* f) {
    EXPECT_FALSE(fmComps->btAdd->Enabled());
    EXPECT_FALSE(fmComps->btDel->Enabled());
    EXPECT_EQ(Utf8FromAnsi(fmComps->rv->ParagraphText(0)), "Из списка выберите задачу для настройки.");
    EXPECT_LT(Link(fmComps->rv, "add"), 0);
    EXPECT_GE(Link(fmComps->rv, "setup"), 0);
    fmComps->lbComps->SetItemIndex(1);
    fmComps->lbCompsClick(nullptr);
    const std::string text = Utf8FromAnsi(fmComps->rv->GetPlainText());
    EXPECT_NE(text.find("Сетевая (файл-сервер)/srv/share"), std::string::npos) << text;
    // Buttons that are off look it: grey text, not the font's black.
    const QPalette pal = fmComps->btAdd->Widget()->palette();
    EXPECT_NE(pal.color(QPalette::Disabled, QPalette::ButtonText), pal.color(QPalette::Active, QPalette::ButtonText));
    Click(f, "btClose");
  });
  fmMainForm->ShowPage("setup");
}

TEST_F(SetupWindows, DeletingTasksMovesTheSelectionAndWritesTheList) {
  MakeTasks(3);
  WithDialog([&](TCustomForm* f) {
    fmComps->lbComps->SetItemIndex(2);
    WithDialog([](TCustomForm* q) { Click(q, "OK"); });  // the confirmation
    fmComps->btDelClick(nullptr);
    EXPECT_EQ(fmComps->lbComps->ItemIndex(), 1);  // the new last task
    fmComps->lbComps->SetItemIndex(0);
    WithDialog([](TCustomForm* q) { Click(q, "OK"); });
    fmComps->btDelClick(nullptr);
    EXPECT_EQ(fmComps->lbComps->ItemIndex(), 0);
    EXPECT_EQ(fmComps->lbComps->Items()->Strings(0), "T2");
    Click(f, "btClose");
  });
  fmComps->Execute(true, true);
  TCompanyList read;
  read.LoadFromRegistry();
  ASSERT_EQ(read.Count(), 1);
  EXPECT_EQ(read.GetItem(0)->Name, "T2");
  EXPECT_TRUE(Exists("t3/Data"));  // only the registry entry goes
}

// Without a task (none yet, or the last one deleted) "Изменить", "Удалить"
// and "Настроить" are off ("Добавить" stays on); their links still answer:
// edit and delete ask for a task, set-up does nothing; the list written at
// closing is empty.
TEST_F(SetupWindows, WithoutTasksEditDeleteAndSetupAreOff) {
  MakeTasks(1);
  std::vector<std::string> messages;
  WithDialog([&](TCustomForm* f) {
    WithDialog([](TCustomForm* q) { Click(q, "OK"); });  // the confirmation
    fmComps->btDelClick(nullptr);
    ASSERT_EQ(fmComps->lbComps->Items()->Count(), 0);
    EXPECT_EQ(fmComps->lbComps->ItemIndex(), -1);
    EXPECT_EQ(fmComps->rv->GetPlainText(), "");
    EXPECT_TRUE(fmComps->btAdd->Enabled());
    for (const char* name : {"btEdit", "btDel", "btSetup"})
      EXPECT_FALSE(static_cast<TButton*>(f->FindComponent(name))->Enabled()) << name;
    uitest::CollectMessage(messages);
    fmComps->btEditClick(nullptr);
    uitest::CollectMessage(messages);
    fmComps->btDelClick(nullptr);
    {
      uitest::NoDialogGuard guard;
      fmComps->btSetupClick(nullptr);
    }
    EXPECT_EQ(fmComps->lbComps->Items()->Count(), 0);
    Click(f, "btClose");
  });
  fmComps->Execute(true, true);
  EXPECT_EQ(messages, (std::vector<std::string>{"Выберите компанию из списка", "Выберите компанию из списка"}));
  TCompanyList read;
  read.LoadFromRegistry();
  EXPECT_EQ(read.Count(), 0);
}

// The window opens on an empty list with the three buttons off, and on a
// list with its first task selected with every button on.
TEST_F(SetupWindows, ButtonsFollowTheSelection) {
  WithDialog([&](TCustomForm* f) {
    EXPECT_TRUE(fmComps->btAdd->Enabled());
    EXPECT_FALSE(fmComps->btEdit->Enabled());
    EXPECT_FALSE(fmComps->btDel->Enabled());
    EXPECT_FALSE(fmComps->btSetup->Enabled());
    Click(f, "btClose");
  });
  fmComps->Execute(true, true);
  MakeTasks(1);
  WithDialog([&](TCustomForm* f) {
    EXPECT_TRUE(fmComps->btEdit->Enabled());
    EXPECT_TRUE(fmComps->btDel->Enabled());
    EXPECT_TRUE(fmComps->btSetup->Enabled());
    Click(f, "btClose");
  });
  fmComps->Execute(true, true);
}

// A user who may not write the machine's task list (read-only here) sees its
// tasks; changing or deleting one is refused with a message naming the
// list, and a task the user adds goes to the user's own list.
TEST_F(SetupWindows, MachineTasksAreShownAndTheirChangeIsRefused) {
  setenv("ZOT_MACHINE_REGISTRY", Native("machine.txt").c_str(), 1);
  MakeTasks(1);
  ASSERT_EQ(::chmod(Native("machine.txt").c_str(), 0444), 0);
  const std::string machine = ReadText("machine.txt");
  std::vector<std::string> messages;
  WithDialog([&](TCustomForm* f) {
    ASSERT_EQ(fmComps->lbComps->Items()->Count(), 1);
    EXPECT_TRUE(fmComps->btEdit->Enabled());
    EXPECT_NE(Utf8FromAnsi(fmComps->rv->GetPlainText()).find("изменить или удалить ее может только администратор"),
              std::string::npos);
    uitest::CollectMessage(messages);
    Click(f, "btEdit");
    uitest::CollectMessage(messages);
    Click(f, "btDel");
    EXPECT_EQ(fmComps->lbComps->Items()->Count(), 1);
    WithDialog([&](TCustomForm* w) {
      fmNewComp->edName->SetText("Mine");
      fmNewComp->edPath->SetText(Sys("mine"));
      fmNewComp->rgStruct->SetItemIndex(0);
      fmNewComp->Notebook1->SetPageIndex(3);
      fmNewComp->UpdateButtons();
      Click(w, "btDone");
    });
    Click(f, "btAdd");
    EXPECT_EQ(fmComps->lbComps->Items()->Count(), 2);
    Click(f, "btClose");
  });
  fmComps->Execute(true, true);
  const std::string refusal = "Задача \"T1\" установлена для всех пользователей компьютера: изменить или удалить ее "
                              "может только администратор (список задач " +
                              Native("machine.txt").string() + ").";
  EXPECT_EQ(messages, (std::vector<std::string>{refusal, refusal}));
  EXPECT_EQ(ReadText("machine.txt"), machine);
  TCompanyList read;
  read.LoadFromRegistry();
  unsetenv("ZOT_MACHINE_REGISTRY");
  ASSERT_EQ(read.Count(), 2);
  EXPECT_TRUE(read.GetItem(0)->ForAllUsers);
  EXPECT_EQ(read.GetItem(1)->Name, "Mine");
  EXPECT_FALSE(read.GetItem(1)->ForAllUsers);
}

TEST_F(SetupWindows, UsersAreAddedThroughTheDialogAndSavedWithOk) {
  MakeTasks(1);
  TCompanyList list;
  list.LoadFromRegistry();
  std::vector<std::string> messages;
  WithDialog([&](TCustomForm* comp) {
    EXPECT_EQ(fmComp->Notebook1->PageIndex(), 0);
    EXPECT_EQ(fmComp->rvMenu->JumpCount(), 4);  // a local task: no network page
    // First attempt: passwords differ; the dialog stays open.
    WithDialog([&](TCustomForm* user) {
      fmUser->edName->SetText(AnsiFromUtf8("Кассир"));
      fmUser->edPws1->SetText("abc");
      fmUser->edPws2->SetText("abd");
      fmUser->edID->SetText("12");
      uitest::CollectMessage(messages);
      Click(user, "OkBt");
      WithDialog([&](TCustomForm* again) {
        fmUser->edPws2->SetText("abc");
        Click(again, "OkBt");
      });
    });
    fmComp->btAddClick(nullptr);
    EXPECT_EQ(fmComp->lbUsers->Items()->Count(), 1);
    Click(comp, "btOk");
  });
  ASSERT_TRUE(fmComp->Execute(list.GetItem(0)));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Пароль подтвержден не верно");
  TLocUserList users;
  users.FolderPath = list.GetItem(0)->Path;
  users.LoadFromFile();
  ASSERT_EQ(users.Count(), 1);
  EXPECT_EQ(users.GetItem(0)->ID, "12");
  EXPECT_TRUE(users.GetItem(0)->CheckPassword("abc"));
  EXPECT_TRUE(Exists("t1/Users/User1/Macro.sys"));
}

TEST_F(SetupWindows, CancelWritesNothing) {
  MakeTasks(1);
  CompileModule("t1/Macro/SALES.WZN", Program("Продажи", 1));
  WriteText("t1/Macro/Macros.xml", "<?xml version=\"1.0\"?><Config><Macros/></Config>");
  const std::string before = ReadText("t1/Macro/Macros.xml");
  TCompanyList list;
  list.LoadFromRegistry();
  std::vector<std::string> messages;
  WithDialog([&](TCustomForm* comp) {
    fmComp->PageName[3]->SetText("");
    CollectMessageOver(comp, messages);
    fmComp->btUpdateClick(nullptr);  // the rescan finds the module
    EXPECT_EQ(fmComp->lbMacros->Items()->Count(), 1);
    EXPECT_EQ(fmComp->lbCount->Caption(), "1");
    Click(comp, "btCancel");
  });
  EXPECT_FALSE(fmComp->Execute(list.GetItem(0)));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Создан список из 1 Модулей.ЗОТ");
  EXPECT_EQ(ReadText("t1/Macro/Macros.xml"), before);
  EXPECT_FALSE(Exists("t1/System/zot.ini"));
  EXPECT_FALSE(Exists("t1/Users/Users.ini"));
}

TEST_F(SetupWindows, OkStoresDefaultPageNamesAndTheNetworkPageOfSharedTasks) {
  MakeTasks(2);
  TCompanyList list;
  list.LoadFromRegistry();
  WithDialog([&](TCustomForm* comp) {
    EXPECT_EQ(fmComp->rvMenu->JumpCount(), 5);  // a file-server task has the network page
    fmComp->rvMenu->DoJump(4);
    EXPECT_EQ(fmComp->Notebook1->PageIndex(), 4);
    fmComp->PageName[0]->SetText("");
    fmComp->PageName[3]->SetText("");
    fmComp->rgLORS->SetItemIndex(0);
    Click(comp, "btOk");
  });
  ASSERT_TRUE(fmComp->Execute(list.GetItem(1)));
  const TTaskOptions o = LoadTaskOptions(list.GetItem(1)->Path);
  EXPECT_EQ(Utf8FromAnsi(o.PageNames[0]), "Все");
  EXPECT_EQ(Utf8FromAnsi(o.PageNames[3]), "Закладка 3");
  EXPECT_EQ(o.LORSMode, 0);
}

TEST_F(SetupWindows, TaskWizardForNewAndEditedTasks) {
  // A new local task keeps the remote-path edit's text; the tree is created.
  WithDialog([&](TCustomForm* f) {
    EXPECT_FALSE(fmNewComp->btPrev->Enabled());
    EXPECT_FALSE(fmNewComp->btDone->Enabled());
    fmNewComp->edPath->SetText(Sys("newtask"));
    Click(f, "btNext");
    Click(f, "btNext");
    fmNewComp->rgStruct->SetItemIndex(1);
    Click(f, "btNext");
    EXPECT_FALSE(fmNewComp->btNext->Enabled());
    Click(f, "btDone");
  });
  AnsiString name, path, remote;
  int type = -1;
  ASSERT_TRUE(fmNewComp->Execute(name, path, type, remote));
  EXPECT_EQ(Utf8FromAnsi(name), "Без имени");
  EXPECT_EQ(type, ctLocal);
  EXPECT_EQ(remote, "");  // no drive letter offered
  EXPECT_TRUE(CheckTaskTree(Sys("newtask")));
  // Editing a network task: only its own type, an empty remote path.
  WithDialog([&](TCustomForm* f) {
    EXPECT_TRUE(fmNewComp->rgNetwork->Enabled());
    EXPECT_FALSE(fmNewComp->rgLocal->Enabled());
    EXPECT_FALSE(fmNewComp->rgFileServer->Enabled());
    fmNewComp->rgStruct->SetItemIndex(0);
    fmNewComp->Notebook1->SetPageIndex(3);
    fmNewComp->UpdateButtons();
    Click(f, "btDone");
  });
  name = "N";
  path = "/x";
  remote = "/r";
  type = ctNetwork;
  ASSERT_TRUE(fmNewComp->Execute(name, path, type, remote));
  EXPECT_EQ(type, ctNetwork);
  EXPECT_EQ(remote, "");
  // Cancel on any page returns false.
  WithDialog([&](TCustomForm* f) { Click(f, "btCancel"); });
  type = -1;
  EXPECT_FALSE(fmNewComp->Execute(name, path, type, remote));
}

// A new task is offered a folder of the user's own data folder; the root of
// the file system is refused with a message and the wizard stays on page 0.
TEST_F(SetupWindows, TaskWizardOffersAUserFolderAndRefusesTheRoot) {
  setenv("XDG_DATA_HOME", Native("data").c_str(), 1);
  std::vector<std::string> messages;
  WithDialog([&](TCustomForm* f) {
    EXPECT_EQ(fmNewComp->edPath->Text(), ShownPath(Sys("data/zot/tasks/task1")));  // the native form
    fmNewComp->edPath->SetText("c:\\");
    CollectMessageOver(f, messages);
    Click(f, "btNext");
    QTimer::singleShot(50, [f] {
      EXPECT_EQ(fmNewComp->Notebook1->PageIndex(), 0);
      Click(f, "btCancel");
    });
  });
  AnsiString name, path, remote;
  int type = -1;
  EXPECT_FALSE(fmNewComp->Execute(name, path, type, remote));
  unsetenv("XDG_DATA_HOME");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("корневым каталогом"), std::string::npos) << messages[0];
}

// Counts the paint events of a widget.
struct PaintCounter : QObject {
  int count = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++count;
    return false;
  }
};

// The work runs on the program's only thread: the window, its text and its
// bar are painted while it runs, before the event loop is reached again. It
// is a dialog without minimise, maximise or close buttons.
TEST_F(SetupWindows, ProgressWindowPaintsWhileTheWorkRuns) {
  PaintCounter window, label, bar;
  fmPrgs->Widget()->installEventFilter(&window);
  fmPrgs->lbFile->Widget()->installEventFilter(&label);
  fmPrgs->pbPerc->Widget()->installEventFilter(&bar);
  fmPrgs->Start(AnsiFromUtf8("Копирование"));
  // Shown on the screen before the work goes on (on a display, mapping a
  // window takes a round trip to the X server).
  ASSERT_NE(fmPrgs->Widget()->windowHandle(), nullptr);
  EXPECT_TRUE(fmPrgs->Widget()->windowHandle()->isExposed());
  const int labelBefore = label.count, barBefore = bar.count;
  fmPrgs->ShowFile("Macro\\DEMO.WZN");
  EXPECT_GT(label.count, labelBefore);
  fmPrgs->ShowPercent(50);
  EXPECT_GT(bar.count, barBefore);
  const Qt::WindowFlags flags = fmPrgs->Widget()->windowFlags();
  EXPECT_FALSE(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
  fmPrgs->Stop();
  for (QObject* o : {static_cast<QObject*>(fmPrgs->Widget()), static_cast<QObject*>(fmPrgs->lbFile->Widget()),
                     static_cast<QObject*>(fmPrgs->pbPerc->Widget())})
    o->removeEventFilter(o == fmPrgs->Widget() ? &window : o == fmPrgs->lbFile->Widget() ? &label : &bar);
}

TEST_F(SetupWindows, ProgressBarMovesOnlyByMoreThanOne) {
  fmPrgs->Start("x");
  fmPrgs->ShowPercent(10);
  EXPECT_EQ(fmPrgs->pbPerc->Position(), 10);
  fmPrgs->ShowPercent(11);
  EXPECT_EQ(fmPrgs->pbPerc->Position(), 10);
  fmPrgs->ShowPercent(12);
  EXPECT_EQ(fmPrgs->pbPerc->Position(), 12);
  fmPrgs->ShowPercent(5);
  EXPECT_EQ(fmPrgs->pbPerc->Position(), 12);
  fmPrgs->ShowFile("a.txt");
  EXPECT_EQ(fmPrgs->pbPerc->Position(), 0);
  fmPrgs->Stop();
}

TEST_F(SetupWindows, ConfigWizardWithoutArchivesDisablesNext) {
  MakeTasks(1);
  WithDialog([&](TCustomForm* f) {
    EXPECT_TRUE(fmConfig->btNext->Enabled());
    fmConfig->ScanArchives(Sys("empty"));
    fmConfig->Notebook1->SetPageIndex(1);
    fmConfig->btBrowse->SetEnabled(true);
    fmConfig->ShowArchives(Sys("empty"));
    EXPECT_FALSE(fmConfig->btNext->Enabled());
    EXPECT_NE(Utf8FromAnsi(fmConfig->rv1->GetPlainText()).find("Конфигурация или обновление не найдены"),
              std::string::npos);
    Click(f, "btCancel");
  });
  EXPECT_FALSE(fmConfig->Execute());
}

// A folder chosen with "Обзор..." holds until page 1 is entered again: back
// on page 1 the program's own directory is listed; an archive error is shown
// once per run of the wizard, however often its folder is listed.
TEST_F(SetupWindows, ConfigWizardPageOneListsTheOwnFolderAgainAndShowsAnErrorOnce) {
  MakeTasks(1);
  WriteText("other/x.txt", "x");
  MakeArchive("other/zotother.zcf", "other", {"x.txt"});
  WriteText("other/zotbad.zcf", "no archive");
  std::vector<std::string> messages;
  QTimer closer;  // closes every message box over the wizard, recording it
  closer.setInterval(10);
  QObject::connect(&closer, &QTimer::timeout, [&messages] {
    TCustomForm* m = uitest::ModalForm();
    if (m && m != fmConfig) {
      messages.push_back(Utf8FromAnsi(uitest::MessageText(m)));
      Click(m, "OK");
    }
  });
  closer.start();
  auto listed = [] {
    std::vector<std::string> names;
    for (int i = 0; i < fmConfig->lbConfigs->Items()->Count(); ++i)
      names.push_back(Utf8FromAnsi(fmConfig->lbConfigs->Items()->Strings(i)));
    return names;
  };
  WithDialog([&](TCustomForm* f) {
    Click(f, "btNext");
    const std::vector<std::string> own = listed();
    fmConfig->EnterPage(1, Sys("other"));  // what "Обзор..." does with the folder chosen
    EXPECT_EQ(listed(), std::vector<std::string>{"zotother.zcf"});
    EXPECT_EQ(messages.size(), 1u);
    Click(f, "btNext");
    Click(f, "btPrev");
    EXPECT_EQ(listed(), own);
    fmConfig->EnterPage(1, Sys("other"));
    EXPECT_EQ(messages.size(), 1u);
    Click(f, "btCancel");
  });
  EXPECT_FALSE(fmConfig->Execute());
  closer.stop();
}

}  // namespace
