// The task list in the registry, the task choice and the task description.

#include "shell/core/companylist.h"

#include <sys/stat.h>

#include "platform/os/registry.h"
#include "platform/os/regstore.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"
#include "shell/core/global.h"
#include "shell/core/globalstrings.h"
#include "shelltest.h"

namespace {

namespace GS = GlobalStrings;

// The fixture keeps task entries and their count apart: WriteTask fills one numbered key and
// WriteCount sets how far the loader looks. A test can therefore leave gaps in the numbering or
// damage one entry without touching the others.
class Companies : public ShellTest {
 protected:
  // Writes task number `n` as the settings program does.
  void WriteTask(int n, std::string_view name, std::string_view path, std::string_view type,
                 std::string_view remote = "") {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    // The number is appended to the key prefix, and `true` creates the key when it is absent. A
    // failed ASSERT_TRUE returns from this helper only; the calling test goes on with the task
    // unwritten.
    ASSERT_TRUE(reg.OpenKey(AnsiString(GS::RegCompany) + IntToStr(n), true));
    reg.WriteString("Name", AnsiFromUtf8(name));
    reg.WriteString("Path", AnsiFromUtf8(path));
    reg.WriteString("RemotePath", AnsiFromUtf8(remote));
    reg.WriteString("Type", AnsiString(type));
  }
  void WriteCount(int n) { RegWriteInteger(GS::RegCompanies, GS::RegCompCount, n); }
};

// Converts each name to UTF-8, because the list holds ANSI strings while the expected literals in
// these tests are UTF-8. List order is kept, so comparing the vectors checks the order too.
std::vector<std::string> Names(const TCompanyList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(Utf8FromAnsi(list.GetItem(i)->Name));
  return out;
}

TEST_F(Companies, LoadsInRegistryOrderAndSkipsMissingOrDamagedEntries) {
  WriteTask(1, "Первая", "/data/one", "0");
  WriteTask(3, "Третья", "/data/three", "2", "/srv/three");
  WriteTask(4, "Четвёртая", "/data/four", "x");  // not a number: local
  {
    // Task 5 has its name stored as an integer: damaged, left out.
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(AnsiString(GS::RegCompany) + "5", true));
    reg.WriteInteger("Name", 5);
    reg.WriteString("Path", "/data/five");
  }
  // The count is the highest number to try, not the number of good entries. Numbers 1 to 5 are
  // tried, 2 is absent and 5 is damaged, so three tasks remain.
  WriteCount(5);
  TCompanyList list;
  list.LoadFromRegistry();
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Первая", "Третья", "Четвёртая"}));
  // Gaps close up on loading: index 1 is task number 3 and index 2 is task number 4. An index in
  // the list is therefore not the number in the registry.
  EXPECT_EQ(list.GetItem(1)->Type, 2);
  EXPECT_EQ(list.GetItem(1)->RemotePath, "/srv/three");
  EXPECT_EQ(list.GetItem(2)->Type, 0);
}

TEST_F(Companies, UnreadableCountGivesNoTasks) {
  WriteTask(1, "A", "/a", "0");
  TCompanyList list;
  list.LoadFromRegistry();  // no CompCount at all
  EXPECT_EQ(list.Count(), 0);
  RegWriteString(GS::RegCompanies, GS::RegCompCount, "two");  // not an integer
  list.LoadFromRegistry();
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(Companies, ChoicePreselectsTheLastMatchIgnoringCase) {
  WriteTask(1, "A", "/a", "0");
  WriteTask(2, "a", "/b", "0");
  WriteTask(3, "B", "/c", "0");
  WriteCount(3);
  struct Row {
    const char* remembered;
    int expected;
  };
  // The names load as "A", "a", "B" at 0, 1, 2. A remembered "a" equals both of the first two when
  // case is ignored, and the later one wins, giving 1. "b" finds "B" at 2, while "gone" matches
  // nothing and falls back to the first task.
  const Row rows[] = {{"a", 1}, {"b", 2}, {"gone", 0}, {"", 0}};
  for (const Row& row : rows) {
    RegWriteString(GS::RegCompanies, GS::RegLastCompanyName, row.remembered);
    TCompanyChoice choice;
    // Begin picks up the remembered name, so that name has to be written before it runs; a new
    // choice per row keeps one row's result out of the next.
    choice.Begin();
    EXPECT_EQ(choice.Preselected(), row.expected) << row.remembered;
    EXPECT_FALSE(choice.Lone());
  }
}

TEST_F(Companies, ConfirmCopiesTheTaskAndRemembersIt) {
  WriteTask(1, "Solo", "/data/solo", "1");
  WriteCount(1);
  TCompanyChoice choice;
  choice.Begin();
  ASSERT_TRUE(choice.Lone());
  TCompanyItem target;
  // The chosen task is copied into the caller's item. The checks on `target` come after Finish,
  // which empties the choice, so they would fail if Confirm left anything depending on the
  // choice's own list.
  choice.Confirm(choice.Preselected(), target);
  choice.Finish();
  EXPECT_EQ(target.Name, "Solo");
  EXPECT_EQ(target.Path, "/data/solo");
  EXPECT_EQ(target.Type, 1);
  EXPECT_EQ(RegReadString(GS::RegCompanies, GS::RegLastCompanyName, ""), "Solo");
  EXPECT_EQ(choice.Count(), 0);
  EXPECT_EQ(choice.Preselected(), -1);
}

TEST_F(Companies, EmptyListHasNothingToPreselect) {
  TCompanyChoice choice;
  choice.Begin();
  EXPECT_EQ(choice.Count(), 0);
  // -1 means there is no task at all, unlike the 0 given when tasks exist but none matches the
  // remembered name. A caller must rule out -1 before using the value as an index.
  EXPECT_EQ(choice.Preselected(), -1);
}

// The machine's list and a user's own: the machine store is a file of its
// own, read-only (no write bit) where a test says so.
class TaskLists : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    MakeDirs("machine");
    // The variable belongs to the whole process, so TearDown has to remove it or tests that run
    // later would still be pointed at this machine store.
    setenv("ZOT_MACHINE_REGISTRY", Native("machine/registry.txt").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("ZOT_MACHINE_REGISTRY");
    ShellTest::TearDown();
  }
  struct Task {
    const char* name;
    const char* path;
  };
  // Writes a whole list under `root` of its store, as the settings program does.
  static void WriteList(HKEY root, std::initializer_list<Task> tasks) {
    TRegistry reg;
    reg.SetRootKey(root);
    // With the user layer off, values go to the store of `root` itself, not to a user's overlay on
    // top of the machine's values.
    reg.SetUserLayer(false);
    int n = 0;
    for (const Task& t : tasks) {
      ASSERT_TRUE(reg.OpenKey(AnsiString(GS::RegCompany) + IntToStr(++n), true));
      reg.WriteString("Name", t.name);
      reg.WriteString("Path", t.path);
      reg.WriteString("RemotePath", "");
      reg.WriteString("Type", "0");
      reg.CloseKey();
    }
    ASSERT_TRUE(reg.OpenKey(AnsiString(GS::RegCompanies), true));
    reg.WriteInteger("CompCount", n);
  }
  // Call this after the machine's list has been written, since it takes the write bit from the
  // store file for the owner as well.
  void MachineReadOnly() { ASSERT_EQ(::chmod(Native("machine/registry.txt").c_str(), 0444), 0); }
  std::string MachineText() const { return ReadText("machine/registry.txt"); }
  // Reads the stores into a new list, so the names show what was really saved and not what a test
  // still holds in memory.
  static std::vector<std::string> Loaded() {
    TCompanyList list;
    list.LoadFromRegistry();
    return Names(list);
  }
};

// The users file's key is the machine's: a value in a user's own store
// does not change it for that user's programs.
TEST_F(TaskLists, PasswordKeyIsTheMachinesAlone) {
  {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(AnsiString(GS::RegProduct), true));
    reg.WriteString(AnsiString(GS::RegPasswordKey), "MachineKey");
  }
  MachineReadOnly();
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(AnsiString(GS::RegProduct), false));
  reg.WriteString(AnsiString(GS::RegPasswordKey), "MyOwnKey");  // lands in the user's layer
  // An ordinary read sees the user's layer first and returns the overriding value. UserPasswordKey
  // has to look past that layer, otherwise the next check would give "MyOwnKey".
  EXPECT_EQ(reg.ReadString(AnsiString(GS::RegPasswordKey)), "MyOwnKey");
  EXPECT_EQ(UserPasswordKey(), "MachineKey");
}

TEST_F(TaskLists, UsersOwnTasksFollowTheMachinesAndHideTheirNamesakes) {
  WriteList(HKEY_LOCAL_MACHINE, {{"A", "/m/a"}, {"B", "/m/b"}});
  WriteList(HKEY_CURRENT_USER, {{"b", "/u/b"}, {"C", "/u/c"}});
  TCompanyList list;
  list.LoadFromRegistry();
  // "B" and "b" are one name when case is ignored, so the machine's B drops out. The machine's
  // remaining A comes first, then the user's b and C in their own order.
  ASSERT_EQ(Names(list), (std::vector<std::string>{"A", "b", "C"}));
  EXPECT_TRUE(list.GetItem(0)->ForAllUsers);
  EXPECT_FALSE(list.GetItem(1)->ForAllUsers);
  EXPECT_EQ(list.GetItem(1)->Path, "/u/b");
  EXPECT_FALSE(list.GetItem(2)->ForAllUsers);
  // The task dialog offers both lists; the remembered name finds the user's.
  RegWriteString(GS::RegCompanies, GS::RegLastCompanyName, "B");
  TCompanyChoice choice;
  choice.Begin();
  EXPECT_EQ(choice.Preselected(), 1);
}

TEST_F(TaskLists, AUserWhoMayNotWriteTheMachinesListKeepsNewTasksInTheirOwn) {
  WriteList(HKEY_LOCAL_MACHINE, {{"A", "/m/a"}, {"B", "/m/b"}});
  WriteList(HKEY_CURRENT_USER, {{"b", "/u/b"}});
  MachineReadOnly();
  const std::string machine = MachineText();
  EXPECT_FALSE(MayWriteMachineTaskList());
  TCompanyList list;
  list.LoadFromRegistry();
  // The last argument is false here, which marks D as the user's own task. Marked for all users,
  // it would make the save below fail.
  list.AddItem("D", "/u/d", 0, "", MayWriteMachineTaskList());
  list.GetItem(1)->Path = "/u/b2";  // the user's own task may change
  // Saving succeeds although the machine's file is read-only, because no task for all users has
  // been added, changed or deleted. Only the user's store is written.
  list.SaveToRegistry();
  EXPECT_EQ(MachineText(), machine);
  EXPECT_EQ(Loaded(), (std::vector<std::string>{"A", "b", "D"}));
  list.LoadFromRegistry();
  EXPECT_EQ(list.GetItem(1)->Path, "/u/b2");
  EXPECT_FALSE(list.GetItem(2)->ForAllUsers);
}

TEST_F(TaskLists, AChangeOfTheMachinesListIsRefusedWithItsPlace) {
  WriteList(HKEY_LOCAL_MACHINE, {{"A", "/m/a"}});
  MachineReadOnly();
  const std::string machine = MachineText();
  // Turns the refusal into text, so a save that wrongly succeeds shows up as "no error" in the
  // comparison. Exceptions of other types are not caught here.
  auto refusal = [](TCompanyList& list) {
    try {
      list.SaveToRegistry();
    } catch (const ETaskListError& e) {
      return Utf8FromAnsi(e.Message);
    }
    return std::string("no error");
  };
  const std::string expected = "Список задач для всех пользователей компьютера (" +
                               Native("machine/registry.txt").string() + ") может изменить только администратор.";
  // Renaming, deleting and adding are each tried on a freshly loaded list, so that every refusal
  // has exactly one change behind it.
  TCompanyList renamed;
  renamed.LoadFromRegistry();
  renamed.GetItem(0)->Name = "A2";
  EXPECT_EQ(refusal(renamed), expected);
  TCompanyList deleted;
  deleted.LoadFromRegistry();
  deleted.Delete(0);
  EXPECT_EQ(refusal(deleted), expected);
  TCompanyList added;
  added.LoadFromRegistry();
  added.AddItem("New", "/m/new", 0, "");  // for all users
  EXPECT_EQ(refusal(added), expected);
  EXPECT_EQ(MachineText(), machine);
  EXPECT_EQ(Loaded(), (std::vector<std::string>{"A"}));
  // This text is built from a task for all users without trying to save; item 0 is still "A", as
  // the new task was added behind it.
  EXPECT_EQ(Utf8FromAnsi(MachineTaskRefusedText(*added.GetItem(0))),
            "Задача \"A\" установлена для всех пользователей компьютера: изменить или удалить ее может только "
            "администратор (список задач " +
                Native("machine/registry.txt").string() + ").");
}

TEST_F(TaskLists, WhoMayWriteTheMachinesListChangesItAndKeepsTasksHiddenFromThem) {
  WriteList(HKEY_LOCAL_MACHINE, {{"A", "/m/a"}, {"B", "/m/b"}});
  WriteList(HKEY_CURRENT_USER, {{"b", "/u/b"}});
  EXPECT_TRUE(MayWriteMachineTaskList());
  TCompanyList list;
  list.LoadFromRegistry();
  ASSERT_EQ(Names(list), (std::vector<std::string>{"A", "b"}));
  list.Delete(0);
  // E is added behind b in memory, yet it loads in front of it below, because the machine's tasks
  // come before the user's whatever their order was when saved.
  list.AddItem("E", "/m/e", 0, "", MayWriteMachineTaskList());
  list.SaveToRegistry();
  EXPECT_EQ(Loaded(), (std::vector<std::string>{"E", "b"}));
  // Another user sees the machine's list: B is still there.
  setenv("ZOT_REGISTRY", Native("other").c_str(), 1);
  EXPECT_EQ(Loaded(), (std::vector<std::string>{"E", "B"}));
}

TEST(ShortenPath, Table) {
  std::string hundred;
  // Neighbouring letters differ and the pattern repeats only after 26, so a tail cut one character
  // too early or too late fails the comparison.
  for (int i = 1; i <= 100; ++i) hundred += static_cast<char>('A' + i % 26);
  struct Row {
    std::string text;
    int max;
    std::string expected;
  };
  const Row rows[] = {
      {"short", 50, "short"},
      {std::string(50, 'x'), 50, std::string(50, 'x')},
      {hundred, 50, hundred.substr(0, 3) + "..." + hundred.substr(46)},  // characters 47..100
      {"abcdefghij", 5, "abc...fghij"},                                  // position raised to 6
      {"abcd", 2, "abc..."},                                             // position past the end: no tail
  };
  for (const Row& row : rows) EXPECT_EQ(ShortenPath(row.text, row.max), row.expected) << row.text;
  // Three leading characters, three dots and characters 47 to 100 make 3 + 3 + 54 = 60. `max`
  // decides when and where to cut; it is not the length of the result.
  EXPECT_EQ(ShortenPath(hundred, 50).size(), 60u);
}

TEST(CompanyDescription, TypeTextsAndParagraphs) {
  TCompanyItem item;
  item.Name = "Task";
  item.Path = "/data/task";
  // 5 + 95 = 100 characters, long enough for the type text to go through ShortenPath.
  item.RemotePath = "/srv/" + std::string(95, 'r');
  struct Row {
    int type;
    std::string expected;
  };
  const Row rows[] = {
      {0, "Локальная"},
      {1, "Сетевая, сервер"},
      {2, "Сетевая, " + Utf8FromAnsi(ShortenPath(item.RemotePath, 50))},
      {7, "Локальная"},
  };
  for (const Row& row : rows) {
    item.Type = row.type;
    EXPECT_EQ(Utf8FromAnsi(CompanyTypeText(item)), row.expected) << row.type;
  }
  item.Type = 2;
  // Sizes are counted in Windows-1251, one byte per letter: 9 for the prefix and 60 for the
  // shortened path. In UTF-8 the Cyrillic letters would take two bytes each.
  EXPECT_EQ(CompanyTypeText(item).size(), std::string_view(CP1251("Сетевая, ")).size() + 60);

  std::vector<TDescParagraph> d = DescribeCompany(item, CP1251("Выберите задачу из списка для работы."));
  // One introductory paragraph is followed by three pairs of heading and value: name at 1 and 2,
  // type at 3 and 4, data path at 5 and 6. Headings and values are told apart by their text and
  // paragraph styles.
  ASSERT_EQ(d.size(), 7u);
  EXPECT_EQ(Utf8FromAnsi(d[0].Text), "Выберите задачу из списка для работы.");
  EXPECT_EQ(Utf8FromAnsi(d[1].Text), "Название задачи");
  EXPECT_EQ(d[1].Style, 2);
  EXPECT_EQ(d[1].ParaStyle, 0);
  EXPECT_EQ(d[2].Text, "Task");
  EXPECT_EQ(d[2].Style, 0);
  EXPECT_EQ(d[2].ParaStyle, 2);
  EXPECT_EQ(Utf8FromAnsi(d[3].Text), "Тип функциональности задачи");
  EXPECT_EQ(Utf8FromAnsi(d[5].Text), "Путь к данным задачи");
  EXPECT_EQ(d[6].Text, "/data/task");

  // Stored paths keep the Windows form; the user sees the native one.
  item.Path = "\\data\\Task";
  item.RemotePath = "C:\\srv\\share";
  // Conversion is for display only: backslashes turn and the drive letter goes, while the item
  // keeps its stored form, as the last check shows.
  EXPECT_EQ(DescribeCompany(item, "")[6].Text, "/data/Task");
  EXPECT_EQ(Utf8FromAnsi(CompanyTypeText(item)), "Сетевая, /srv/share");
  EXPECT_EQ(item.Path, "\\data\\Task");
}

// Messages name files as the user names them: a task path typed natively
// and joined with the system's "\" (the task's module "/x/Task/Macro\DEMO.WZN")
// and a stored Windows-form path both show as native paths.
TEST_F(Companies, MessagesShowNativePaths) {
  // Only the folder is made, not the module file, so opening it must fail and produce the message.
  MakeDirs("Task/Macro");
  const AnsiString typed = AnsiFromUtf8(Native("Task").string()) + "\\Macro\\DEMO.WZN";
  try {
    TFileStream f(typed, fmOpenRead);
    FAIL() << "opened";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(Utf8FromAnsi(e.Message), "Cannot open file " + Native("Task/Macro/DEMO.WZN").string());
  }
  // The path is asked for as "task" but shown as "Task": the letter case comes from the folder
  // that exists on disk.
  EXPECT_EQ(Utf8FromAnsi(ShownPath(Sys("task") + "\\Macro\\DEMO.WZN")), Native("Task/Macro/DEMO.WZN").string());
}

}  // namespace
