// The demo file-server task of the run command: two workstations load the
// task through the shell as the main program does (manager, log-in, menu,
// modules fetched from the shared store) and synchronise the demo's entries
// through its "Синхронизация" menu: what one passes on, the other loads.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "macro/runtime/mmodule.h"
#include "macro/runtime/modulelist.h"
#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "shell/core/companylist.h"
#include "shell/core/global.h"
#include "shell/core/globalstrings.h"
#include "shell/demotask.h"
#include "shell/dmodule.h"
#include "sync/fsdemo.h"
#include "sync/fsinstall.h"
#include "tests/shell/tasktest.h"

namespace {

using tasktest::U8;

class FsDemo : public tasktest::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    // As the program does at start: system paths reach the files.
    os::InstallFileNameMapper();
    PrepareFileServerDemo(Native("fs").string(), ZOT_SOURCE_DIR "/examples/demo", PrepareDemoTask);
  }
  void TearDown() override {
    if (loaded_) Close();
    TaskTest::TearDown();
  }

  // Loads the task on workstation `n` (1: Анна, 2: Борис) as the main
  // program does: the task's manager, the user's log-in through it, then
  // the task shell's load.
  void Open(int n) {
    const char* names[] = {"", "Анна", "Борис"};
    window.Reset();
    window.task = TCompanyItem{};
    window.task.Name = AnsiFromUtf8("Демонстрация (файл-сервер)");
    window.task.Type = ctFileServer;
    window.task.Path = Sys("fs/ws" + std::to_string(n));
    window.task.RemotePath = Sys("fs/shared") + "\\";
    LocalConfig.User = {};
    LocalConfig.User.Name = AnsiFromUtf8(names[n]);
    LocalConfig.User.Directory = n;
    LocalConfig.User.ID = std::to_string(n);
    ASSERT_TRUE(SetTaskDirectories(window.task.Path));
    ASSERT_TRUE(SetUserDirectories(window.task.Path));
    manager_ = MakeSharedTaskManager(window.task, DataModule1 ? DataModule1->SharedDBase : nullptr);
    window.manager = manager_.get();
    ASSERT_EQ(manager_->Login(AnsiFromUtf8(names[n]), ""), 0);
    ASSERT_TRUE(shell->LoadTask()) << testing::PrintToString(window.Events);
    loaded_ = true;
  }
  // Closes the task as the main window does and readies a fresh shell.
  void Close() {
    shell->CloseTask();
    shell.reset();
    window.manager = nullptr;
    manager_.reset();
    delete DataModule1;
    DataModule1 = new TDataModule1(nullptr);
    shell = std::make_unique<TTaskShell>(window);
    loaded_ = false;
  }

  // The menu "Синхронизация" and its item `i` (0 the entries window,
  // 2 "Передать изменения", 3 "Загрузить изменения").
  void Click(int i) {
    TMenuItem* sync = shell->GetMacroMenu()->Items()->Items(1);
    ASSERT_EQ(U8(sync->Caption()), "&Синхронизация");
    sync->Items(i)->Click();
    ASSERT_TRUE(window.Errors.empty()) << window.Errors.front();
    ASSERT_TRUE(window.MacroErrors.empty()) << window.MacroErrors.front();
  }
  TForm* Form() {
    MModule* m = shell->GetRunner()->Modules->FindModule("SYNCDEMO");
    return m ? m->Form : nullptr;
  }
  template <class T>
  T* Find(const char* name) {
    return ObjectAs<T>(Form()->FindComponent(name));
  }
  std::vector<std::string> Records() {
    std::vector<std::string> rows;
    TStrings* items = Find<TListBox>("Records")->Items();
    for (int i = 0; i < items->Count(); ++i) rows.push_back(U8(items->Strings(i)));
    return rows;
  }
  std::string Status() { return U8(Find<TLabel>("Status")->Caption()); }

  std::unique_ptr<TNetworkManager> manager_;
  bool loaded_ = false;
};

TEST_F(FsDemo, WhatOneWorkstationPassesOnTheOtherLoads) {
  using Rows = std::vector<std::string>;
  const Rows seeded = {"Аванс поставщику — 1500", "Оплата аренды — 3200", "Командировка — 740"};

  // Анна's workstation was the first: it holds the records it passed on.
  Open(1);
  Click(0);
  ASSERT_NE(Form(), nullptr);
  EXPECT_TRUE(Form()->Visible());
  EXPECT_EQ(Records(), seeded);
  // She changes the second record and passes the change on.
  Find<TListBox>("Records")->SetItemIndex(1);
  Find<TEdit>("NoteEdit")->SetText(AnsiFromUtf8("Оплата аренды, декабрь"));
  Find<TEdit>("SummaEdit")->SetText("3300");
  Find<TButton>("EditButton")->Click();
  EXPECT_EQ(Status(), "Запись изменена");
  Click(2);
  EXPECT_EQ(Status(), "Изменения переданы");
  const Rows edited = {"Аванс поставщику — 1500", "Оплата аренды, декабрь — 3300", "Командировка — 740"};
  EXPECT_EQ(Records(), edited);
  Close();

  // Борис's workstation starts empty: its first opening loads the shared
  // records, which already hold Анна's change.
  Open(2);
  Click(0);
  EXPECT_EQ(Records(), edited);
  // He adds a record and passes it on; a load on his side finds nothing new.
  Find<TEdit>("NoteEdit")->SetText(AnsiFromUtf8("Возврат"));
  Find<TEdit>("SummaEdit")->SetText("120");
  Find<TButton>("AddButton")->Click();
  Click(2);
  EXPECT_EQ(Status(), "Изменения переданы");
  Rows withReturn = edited;
  withReturn.push_back("Возврат — 120");
  EXPECT_EQ(Records(), withReturn);
  Close();

  // Анна loads the changes: Борис's record arrives.
  Open(1);
  Click(3);
  EXPECT_EQ(Status(), "Изменения загружены");
  EXPECT_EQ(Records(), withReturn);
}

// Preparing again keeps the store; a store without the shared entries (an
// earlier demo's) is made anew.
TEST_F(FsDemo, PreparingAgainKeepsTheStoreUnlessItLacksTheEntries) {
  WriteText("fs/shared/keep.txt", "kept");
  PrepareFileServerDemo(Native("fs").string(), ZOT_SOURCE_DIR "/examples/demo", PrepareDemoTask);
  EXPECT_TRUE(Exists("fs/shared/keep.txt"));
  std::filesystem::remove(Native("fs/shared/Data/entries.dbf"));
  PrepareFileServerDemo(Native("fs").string(), ZOT_SOURCE_DIR "/examples/demo", PrepareDemoTask);
  EXPECT_FALSE(Exists("fs/shared/keep.txt"));
  EXPECT_TRUE(Exists("fs/shared/Data/entries.dbf"));
  EXPECT_TRUE(Exists("fs/shared/Macro/SYNCDEMO.WZN"));
  Open(2);
  Click(0);
  EXPECT_EQ(Records().size(), 3u);
}

// With a machine-wide task list of its own (ZOT_MACHINE_REGISTRY), the
// preparation leaves that list alone and gives each workstation its own
// registry file listing that workstation's folder.
TEST_F(FsDemo, WorkstationsGetTheirOwnRegistryAndTheMachineListStays) {
  const std::string machine = Native("machine.txt").string();
  const char* user = std::getenv("ZOT_REGISTRY");
  const std::string userStore = user ? user : "";
  auto useStores = [](const std::string& m, const std::string& u) {
    setenv("ZOT_MACHINE_REGISTRY", m.c_str(), 1);
    setenv("ZOT_REGISTRY", u.c_str(), 1);
  };
  useStores(machine, userStore);
  {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(AnsiString(GlobalStrings::RegCompany) + "1", true));
    reg.WriteString("Name", "Other");
    reg.WriteString("Path", Sys("other"));
    reg.WriteString("RemotePath", "");
    reg.WriteString("Type", "0");
    reg.CloseKey();
    RegWriteInteger(GlobalStrings::RegCompanies, GlobalStrings::RegCompCount, 1);
  }
  PrepareFileServerDemo(Native("fs2").string(), ZOT_SOURCE_DIR "/examples/demo", PrepareDemoTask);
  auto tasks = [&](const std::string& m, const std::string& u) {
    useStores(m, u);
    TCompanyList list;
    list.LoadFromRegistry();
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i) out.push_back(std::string(os::NativePath(list.GetItem(i)->Path)));
    return out;
  };
  EXPECT_EQ(tasks(machine, userStore), std::vector<std::string>{Native("other").string()});
  for (int n : {1, 2}) {
    const std::string own = Native("fs2/ws" + std::to_string(n) + "/registry.txt").string();
    ASSERT_TRUE(std::filesystem::exists(own)) << own;
    EXPECT_EQ(tasks(own, own), std::vector<std::string>{Native("fs2/ws" + std::to_string(n)).string()});
  }
  unsetenv("ZOT_MACHINE_REGISTRY");
  setenv("ZOT_REGISTRY", userStore.c_str(), 1);
}

}  // namespace
