// What the settings program writes, the main program reads: a task made by
// the batch mode from a configuration archive, a user added with a password,
// then chosen, logged in and loaded by the main program's own code.
#include <gtest/gtest.h>

#include "apps/setup/macrolist.h"
#include "apps/setup/setupcore.h"
#include "apps/setup/setupusers.h"
#include "platform/packs/compress/compress.h"
#include "platform/rtl/stringlist.h"
#include "platform/vcl/menus.h"
#include "platform/xml/xmltree.h"
#include "shell/core/companylist.h"
#include "shell/core/userlogin.h"
#include "tests/shell/tasktest.h"

namespace {

class SetupRoundTrip : public tasktest::TaskTest {
 protected:
  void SetUp() override {
    unsetenv("ZOT_MACHINE_REGISTRY");
    TaskTest::SetUp();
  }
};

TEST_F(SetupRoundTrip, TaskMadeBySetupLoadsInTheMainProgram) {
  // A base configuration: a module, the environment, a users file with one
  // user and that user's menu.
  WriteText(
      "src/SALES.z",
      "program(\"Продажи\", 6)\n{\nvar integer runs;\nextfunc integer Show()\n{\nruns = runs + 1;\nreturn runs;\n}\n"
      "main { }\n}\n");
  MakeDirs("src/Macro");
  AnsiString error;
  ASSERT_TRUE(CompileMacroSource(Sys("src/SALES.z"), Sys("src/Macro/SALES.WZN"), error)) << Utf8FromAnsi(error);
  WriteText("src/System/datadefs.xml", "<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\n<TableDefs/>\n");
  WriteText("src/Users/Users.ini", "[Users]\nUserCount=1\n[User_1]\nName=Бухгалтер\nPassword=\nDirectory=1\nID=1\n");
  WriteText("src/Users/User1/Menu.ini",
            "[MainMenu]\nItemsCount=1\n[SubMenu1]\nCaption=Продажи\nModuleName=SALES\nFuncName=Show\n");
  MakeDirs("dist");
  {
    TCompress c(nullptr);
    c.TargetPath = Sys("src") + "\\";
    TStringList files;
    for (const char* f : {"Macro/SALES.WZN", "System/datadefs.xml", "Users/Users.ini", "Users/User1/Menu.ini"})
      files.Add(f);
    c.CompressFiles(Sys("dist/zotxm.zcf"), &files, coLZH);
  }

  // The settings program: the batch mode, then a user and the options.
  const AnsiString path = Sys("made");
  CreateTaskFromCommandLine(BatchTaskName(), path, "zotxm.zcf", Sys("dist"));
  TLocUserList users;
  users.FolderPath = path;
  users.LoadFromFile();
  ASSERT_TRUE(CheckUserInput(users, -1, "", AnsiFromUtf8("Кассир"), AnsiFromUtf8("Секрет"), AnsiFromUtf8("Секрет"),
                             true, "05")
                  .Ok);
  ApplyUserInput(users, -1, AnsiFromUtf8("Кассир"), AnsiFromUtf8("Секрет"), true, "05");
  SaveUsersToFile(users);
  TTaskOptions options = LoadTaskOptions(path);
  options.PageNames[2] = AnsiFromUtf8("Касса");
  SaveTaskOptions(path, options);

  // The main program: the task list, the log-in, the task's loading.
  LocalConfig.Directories = {};
  LocalConfig.User = {};
  TCompanyChoice choice;
  choice.Begin();
  ASSERT_TRUE(choice.Lone());
  choice.Confirm(0, window.task);
  choice.Finish();
  EXPECT_EQ(window.task.Path, path);
  ASSERT_TRUE(SetTaskDirectories(window.task.Path));
  TUserLogin login;
  login.Begin(window.task, nullptr, false);
  ASSERT_EQ(login.Count(), 2);
  EXPECT_FALSE(login.Confirm(AnsiFromUtf8("Кассир"), AnsiFromUtf8("секрет")).Accepted);
  ASSERT_TRUE(login.Confirm(AnsiFromUtf8("кассир"), AnsiFromUtf8("Секрет")).Accepted);
  ASSERT_TRUE(login.Finish(true));
  EXPECT_EQ(LocalConfig.User.ID, "5");
  EXPECT_EQ(LocalConfig.User.Directory, 2);
  ASSERT_TRUE(SetUserDirectories(window.task.Path));

  ASSERT_TRUE(shell->LoadTask()) << (window.Messages.empty() ? "" : window.Messages.back());
  EXPECT_EQ(window.Caption, "Платформа ЗОТ - Без имени - Кассир");
  ASSERT_NE(window.Menu, nullptr);  // the menu copied from the first user
  ASSERT_EQ(window.Menu->Items()->Count(), 1);
  EXPECT_EQ(Utf8FromAnsi(window.Menu->Items()->Items(0)->Caption()), "Продажи");
  EXPECT_EQ(Utf8FromAnsi(LocalConfig.MacroPageNames.Names[2]), "Касса");
  // Running the menu item loads the module through the run time.
  shell->MacroMenuItemClick(window.Menu->Items()->Items(0));
  EXPECT_TRUE(window.Errors.empty());
  EXPECT_TRUE(window.MacroErrors.empty());

  // The module list as a launcher reads it: Config/Macros children with the
  // title, the file and the groups.
  TXMLTree tree("Windows-1251");
  tree.LoadFromFile(LocalConfig.Directories.MacroDir() + "Macros.xml");
  TXMLTag* macros = tree.Items()->Find("Config")->Items()->Find("Macros");
  ASSERT_EQ(macros->Items()->Count(), 1);
  EXPECT_EQ(Utf8FromAnsi(macros->Items()->Items(0)->Value), "Продажи");
  EXPECT_EQ(macros->Items()->Items(0)->Attr()->Value("FileName"), "SALES.WZN");
  EXPECT_EQ(macros->Items()->Items(0)->Attr()->Value("ListCode"), "6");
}

// A task the settings program made without a configuration (only the tree,
// as the task wizard makes it) and one user with a password: the main
// program logs the user in and loads the task, with the starting menu.
TEST_F(SetupRoundTrip, TreeOnlyTaskLoadsInTheMainProgram) {
  const AnsiString path = Sys("bare");
  CreateTaskTree(path);
  TCompanyList tasks;
  tasks.LoadFromRegistry();
  tasks.AddItem(BatchTaskName(), path, ctLocal, AnsiString());
  SaveCompanyList(tasks);
  EXPECT_TRUE(Exists("bare/System/datadefs.xml"));
  TLocUserList users;
  users.FolderPath = path;
  users.LoadFromFile();
  ApplyUserInput(users, -1, AnsiFromUtf8("Кассир"), AnsiFromUtf8("Секрет"), true, "1");
  SaveUsersToFile(users);

  LocalConfig.Directories = {};
  LocalConfig.User = {};
  TCompanyChoice choice;
  choice.Begin();
  ASSERT_TRUE(choice.Lone());
  choice.Confirm(0, window.task);
  choice.Finish();
  ASSERT_TRUE(SetTaskDirectories(window.task.Path));
  TUserLogin login;
  login.Begin(window.task, nullptr, false);
  ASSERT_TRUE(login.Confirm(AnsiFromUtf8("Кассир"), AnsiFromUtf8("Секрет")).Accepted);
  ASSERT_TRUE(login.Finish(true));
  ASSERT_TRUE(SetUserDirectories(window.task.Path));
  ASSERT_TRUE(shell->LoadTask()) << (window.Messages.empty() ? "" : window.Messages.back());
  ASSERT_NE(window.Menu, nullptr);
  ASSERT_EQ(window.Menu->Items()->Count(), 1);
  EXPECT_EQ(window.Menu->Items()->Items(0)->Count(), 4);
}

}  // namespace
