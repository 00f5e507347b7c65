// The task tree, the task list in the registry, the task options in zot.ini,
// and the command line of the batch mode, each checked against the main
// program's own readers.
#include <gtest/gtest.h>

#include "apps/setup/setupcore.h"
#include "platform/os/inifile.h"
#include "platform/os/registry.h"
#include "platform/rtl/sysutils.h"
#include "setuptest.h"
#include "shell/core/bigini.h"
#include "shell/core/companylist.h"
#include "shell/core/global.h"
#include "shell/core/globalstrings.h"

namespace GS = GlobalStrings;

namespace {

// Writes tasks, task lists and options through the setup functions, then reads them with code the
// main program itself uses: SetTaskDirectories, TCompanyList and TCompanyChoice, and
// ReadTaskSettings. A change to a path, key or value type on one side alone therefore fails here.
// Writes that cannot succeed are expected to throw ESetupError. Tests that point XDG_DATA_HOME or
// ZOT_MACHINE_REGISTRY elsewhere unset it again, because the environment belongs to the whole
// process and would leak into later tests.
class SetupCore : public SetupTest {};

TEST_F(SetupCore, TaskTreeIsTheOneTheMainProgramRequires) {
  // The parents a and b do not exist yet, so CreateTaskTree has to make the whole chain of
  // folders.
  const AnsiString task = Sys("a/b/task");
  EXPECT_FALSE(CheckTaskTree(task));
  CreateTaskTree(task);
  EXPECT_TRUE(CheckTaskTree(task));
  // Has to come before SetTaskDirectories below: it shows that creating and checking a tree leave
  // the global LocalConfig alone.
  EXPECT_TRUE(LocalConfig.Directories.MainPath().empty());  // the record keeps what it held
  EXPECT_TRUE(SetTaskDirectories(task));                    // the main program's test at task start
  EXPECT_TRUE(Exists("a/b/task/Report/Work"));
  // Without Report\Work the main program refuses the task, and so does the check.
  std::filesystem::remove(Native("a/b/task/Report/Work"));
  EXPECT_FALSE(CheckTaskTree(task));
  EXPECT_FALSE(SetTaskDirectories(task));
  CreateTaskTree(task);  // completes a partial tree
  EXPECT_TRUE(CheckTaskTree(task));
}

TEST_F(SetupCore, TaskTreeFailureIsReported) {
  // A plain file holds the name, so no folder can be made there.
  WriteText("blocked", "a file where the task's folder should go");
  EXPECT_THROW(CreateTaskTree(Sys("blocked")), ESetupError);
  EXPECT_FALSE(CheckTaskTree(Sys("blocked")));
}

TEST_F(SetupCore, NewTreeGetsTheCatalogueButKeepsOne) {
  CreateTaskTree(Sys("t"));
  EXPECT_NE(ReadText("t/System/datadefs.xml").find("<TableDefs>"), std::string::npos);
  // Any content other than the default will do; the second CreateTaskTree may write the catalogue
  // only where none exists.
  WriteText("t/System/datadefs.xml", "own");
  CreateTaskTree(Sys("t"));
  EXPECT_EQ(ReadText("t/System/datadefs.xml"), "own");
}

TEST_F(SetupCore, TheRootOfTheFileSystemIsNoDataPath) {
  // A path counts as root once its ".." parts are resolved, so "\tmp\.." is one. "C:" without a
  // separator, an empty path and a relative path are not.
  struct Case {
    std::string path;
    bool root;
  } cases[] = {{"c:\\", true},          {"C:", false},    {"\\", true}, {"/", true},   {"\\tmp\\..", true},
               {"c:\\tmp\\..\\", true}, {"\\tmp", false}, {"", false},  {"rel", false}};
  for (const Case& c : cases) EXPECT_EQ(IsFileSystemRoot(AnsiString(c.path)), c.root) << c.path;
  // Nothing is made or listed for such a path.
  EXPECT_THROW(CreateTaskTree("c:\\"), ESetupError);
  EXPECT_THROW(CreateTaskFromCommandLine(BatchTaskName(), "\\", "zotxm.zcf", Sys()), ESetupError);
  TCompanyList tasks;
  tasks.LoadFromRegistry();
  // The batch call must fail before it registers its task, or an entry for an unusable path would
  // remain in the list.
  EXPECT_EQ(tasks.Count(), 0);
}

TEST_F(SetupCore, DefaultDataPathIsAFreeFolderOfTheUsersDataFolder) {
  setenv("XDG_DATA_HOME", Native("data").c_str(), 1);
  // Numbers are tried from 1 and the first folder that does not exist is taken: task1 here, then
  // task2 once task1 has been made. The function itself creates nothing, as the MakeDirs call
  // between the two checks shows.
  EXPECT_EQ(DefaultTaskDataPath(), Sys("data/zot/tasks/task1"));
  MakeDirs("data/zot/tasks/task1");
  EXPECT_EQ(DefaultTaskDataPath(), Sys("data/zot/tasks/task2"));
  EXPECT_FALSE(IsFileSystemRoot(DefaultTaskDataPath()));
  unsetenv("XDG_DATA_HOME");
}

TEST_F(SetupCore, TaskListRoundTripsIntoTheMainProgramsReader) {
  // Remembers a task by name before any such task exists; the rename further down gives that name
  // to an entry, and TCompanyChoice has to find it at the end.
  RegWriteString(GS::RegCompanies, GS::RegLastCompanyName, CP1251("Склад"));
  TCompanyList list;
  for (int i = 1; i <= 5; ++i) list.AddItem("T" + IntToStr(i), "/data/t" + IntToStr(i), 0, "");
  SaveCompanyList(list);
  // Indexes shift after each deletion. Removing 0 from T1..T5 leaves T2, T3, T4, T5; removing 3
  // then drops T5. Items 1 and 2 below are therefore T3 and T4.
  DeleteCompany(list, 0);
  DeleteCompany(list, 3);  // the last of the remaining four
  list.GetItem(1)->Type = ctFileServer;
  list.GetItem(1)->RemotePath = "/srv/share";
  list.GetItem(2)->Name = AnsiString(CP1251("Склад"));
  // This save goes over the five keys of the first one, so it also has to remove the two that are
  // no longer used.
  SaveCompanyList(list);

  TCompanyList read;  // the main program's reader
  read.LoadFromRegistry();
  ASSERT_EQ(read.Count(), 3);
  EXPECT_EQ(read.GetItem(0)->Name, "T2");
  EXPECT_EQ(read.GetItem(1)->Type, ctFileServer);
  EXPECT_EQ(read.GetItem(1)->RemotePath, "/srv/share");
  EXPECT_EQ(read.GetItem(2)->Path, "/data/t4");
  // A list that shrank leaves exactly Company1..Company3; the other values of
  // the key stay, and the remembered task is still chosen.
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_TRUE(reg.KeyExists(AnsiString(GS::RegCompany) + "3"));
  EXPECT_FALSE(reg.KeyExists(AnsiString(GS::RegCompany) + "4"));
  EXPECT_FALSE(reg.KeyExists(AnsiString(GS::RegCompany) + "5"));
  // Keys count from 1 and list items from 0, so Company2 holds item 1, the file server entry.
  ASSERT_TRUE(reg.OpenKey(AnsiString(GS::RegCompany) + "2", false));
  // The type is stored as text, not as an integer; a change of the value's type would show here
  // even if the number stayed the same.
  EXPECT_EQ(reg.GetDataType("Type"), rdString);
  EXPECT_EQ(reg.ReadString("Type"), "2");
  TCompanyChoice choice;
  choice.Begin();
  // Item 2 is the former T4, which now bears the remembered name.
  EXPECT_EQ(choice.Preselected(), 2);
}

TEST_F(SetupCore, TaskListWriteFailureIsReportedAndTheOldListStays) {
  TCompanyList list;
  list.AddItem("Old", "/data/old", 0, "");
  SaveCompanyList(list);
  WriteText("nodir", "x");
  // "nodir" is a file, so a registry file beneath it cannot be created and the save has to fail.
  setenv("ZOT_MACHINE_REGISTRY", Native("nodir/registry").c_str(), 1);
  list.AddItem("New", "/data/new", 0, "");
  EXPECT_THROW(SaveCompanyList(list), ESetupError);
  // Must precede the read, so that the reader goes back to the store where the first save put
  // "Old".
  unsetenv("ZOT_MACHINE_REGISTRY");
  TCompanyList read;
  read.LoadFromRegistry();
  ASSERT_EQ(read.Count(), 1);
  EXPECT_EQ(read.GetItem(0)->Name, "Old");
}

TEST_F(SetupCore, FindsTasksByPathWithoutCaseOrTrailingBackslash) {
  TCompanyList list;
  list.AddItem("A", "\\data\\Task", 0, "");
  list.AddItem("B", "\\data\\other\\", 0, "");
  EXPECT_EQ(FindCompanyByPath(list, "\\DATA\\task\\"), 0);
  EXPECT_EQ(FindCompanyByPath(list, "\\data\\Other"), 1);
  // Whole paths are compared, so a path that merely begins like a listed one is not found, and the
  // result is -1.
  EXPECT_EQ(FindCompanyByPath(list, "\\data\\Task2"), -1);
}

TEST_F(SetupCore, TaskOptionsMapToTheMainProgramsSettings) {
  const AnsiString task = Sys("task");
  CreateTaskTree(task);
  // Keys the dialog does not show are written back as read.
  WriteText("task/System/zot.ini",
            "[Misc]\nShowActivePanel=1\n[DynamicTips]\nDynamicTipsSpeed=5\n"
            "[MacroEngine]\nLORSMode=7\n[NetworkSettings]\nLocalRightsAndUsers=1\n");
  TTaskOptions o = LoadTaskOptions(task);
  EXPECT_EQ(o.LORSMode, 2);  // out of range reads as 2
  // The file has no key for this option or for the page names, so the values here are the
  // defaults.
  EXPECT_TRUE(o.DeleteReportSource);
  EXPECT_EQ(Utf8FromAnsi(o.PageNames[4]), "Закладка 4");
  // An emptied page name comes back as its default on reading: "Все" for page 0 and the numbered
  // name for page 3.
  o.PageNames[0] = "";
  o.PageNames[3] = "";
  o.PageNames[5] = AnsiString(CP1251("Касса"));
  o.QuickLoad = true;
  o.DeleteReportSource = false;
  o.RemoteSettings = true;
  o.LORSMode = 3;
  SaveTaskOptions(task, o);

  // Both fields are preset to values other than those expected, so the checks can pass only if
  // ReadTaskSettings really fills them.
  LocalConfig.LORSMode = 0;  // the main program reads the file afresh
  LocalConfig.ShowActivePanel = false;
  ASSERT_TRUE(ReadTaskSettings(TaskSettingsFile(task)));
  EXPECT_EQ(Utf8FromAnsi(LocalConfig.MacroPageNames.Names[0]), "Все");
  EXPECT_EQ(Utf8FromAnsi(LocalConfig.MacroPageNames.Names[3]), "Закладка 3");
  EXPECT_EQ(Utf8FromAnsi(LocalConfig.MacroPageNames.Names[5]), "Касса");
  EXPECT_TRUE(LocalConfig.QuickLoad);
  EXPECT_FALSE(LocalConfig.LoadStringResource);
  EXPECT_FALSE(LocalConfig.DeleteReportSource);
  EXPECT_TRUE(LocalConfig.RemoteSettings);
  EXPECT_EQ(LocalConfig.LORSMode, 3);
  EXPECT_TRUE(LocalConfig.ShowActivePanel);
  EXPECT_TRUE(LocalConfig.LocalRightsAndUsers);
  EXPECT_EQ(LocalConfig.DynamicTipsSpeed, 5);
  // And back into the dialog's values.
  const TTaskOptions again = LoadTaskOptions(task);
  EXPECT_EQ(again.PageNames[5], o.PageNames[5]);
  EXPECT_EQ(again.LORSMode, 3);
  EXPECT_TRUE(again.RemoteSettings);
}

TEST_F(SetupCore, TaskOptionsWriteFailureIsReported) {
  // The task's folder does not exist, so zot.ini cannot be written, and the caller has to learn of
  // it through the exception.
  EXPECT_THROW(SaveTaskOptions(Sys("no/such/task"), TTaskOptions{}), ESetupError);
}

TEST_F(SetupCore, BatchCommandLine) {
  struct Case {
    std::vector<AnsiString> args;
    bool batch;
    const char* archive;
  };
  // Accepted are "-z" in either case, a path, and at most one archive name, which defaults to
  // zotxm.zcf. A missing path, a fourth argument or another switch means that this is no batch
  // start.
  const Case cases[] = {
      {{"-z", "/t"}, true, "zotxm.zcf"},
      {{"-Z", "/t", "zotupd.zcf"}, true, "zotupd.zcf"},
      {{"-z"}, false, ""},
      {{"-z", "/t", "a", "b"}, false, ""},
      {{"/z", "/t"}, false, ""},
      {{"-x", "/t"}, false, ""},
      {{"-zz", "/t"}, false, ""},
      {{}, false, ""},
  };
  for (const Case& c : cases) {
    // A new request for each case, so that no path or archive carries over from the case before.
    TBatchRequest r;
    EXPECT_EQ(ParseBatchCommandLine(c.args, r), c.batch) << c.args.size();
    // Path and Archive are checked only for accepted command lines; the empty archive in the other
    // rows is never compared.
    if (c.batch) {
      EXPECT_EQ(r.Path, "/t");
      EXPECT_EQ(r.Archive, c.archive);
    }
  }
}

}  // namespace
