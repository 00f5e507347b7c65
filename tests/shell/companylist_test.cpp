// The task list in the registry, the task choice and the task description.

#include "shell/core/companylist.h"

#include "platform/os/registry.h"
#include "platform/rtl/sysutils.h"
#include "shell/core/global.h"
#include "shell/core/globalstrings.h"
#include "shelltest.h"

namespace {

namespace GS = GlobalStrings;

class Companies : public ShellTest {
 protected:
  // Writes task number `n` as the settings program does.
  void WriteTask(int n, std::string_view name, std::string_view path, std::string_view type,
                 std::string_view remote = "") {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(AnsiString(GS::RegCompany) + IntToStr(n), true));
    reg.WriteString("Name", AnsiFromUtf8(name));
    reg.WriteString("Path", AnsiFromUtf8(path));
    reg.WriteString("RemotePath", AnsiFromUtf8(remote));
    reg.WriteString("Type", AnsiString(type));
  }
  void WriteCount(int n) { RegWriteInteger(GS::RegCompanies, GS::RegCompCount, n); }
};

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
  WriteCount(5);
  TCompanyList list;
  list.LoadFromRegistry();
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Первая", "Третья", "Четвёртая"}));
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
  const Row rows[] = {{"a", 1}, {"b", 2}, {"gone", 0}, {"", 0}};
  for (const Row& row : rows) {
    RegWriteString(GS::RegCompanies, GS::RegLastCompanyName, row.remembered);
    TCompanyChoice choice;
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
  EXPECT_EQ(choice.Preselected(), -1);
}

TEST(ShortenPath, Table) {
  std::string hundred;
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
  EXPECT_EQ(ShortenPath(hundred, 50).size(), 60u);
}

TEST(CompanyDescription, TypeTextsAndParagraphs) {
  TCompanyItem item;
  item.Name = "Task";
  item.Path = "/data/task";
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
  EXPECT_EQ(CompanyTypeText(item).size(), std::string_view(CP1251("Сетевая, ")).size() + 60);

  std::vector<TDescParagraph> d = DescribeCompany(item, CP1251("Выберите задачу из списка для работы."));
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
  EXPECT_EQ(DescribeCompany(item, "")[6].Text, "/data/Task");
  EXPECT_EQ(Utf8FromAnsi(CompanyTypeText(item)), "Сетевая, /srv/share");
  EXPECT_EQ(item.Path, "\\data\\Task");
}

}  // namespace
