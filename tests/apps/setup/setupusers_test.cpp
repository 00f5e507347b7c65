// The user dialog's seven checks and the users file, read back by the main
// program's log-in.
#include <gtest/gtest.h>

#include "apps/setup/setupcore.h"
#include "apps/setup/setupusers.h"
#include "platform/os/inifile.h"
#include "platform/vcl/menus.h"
#include "setuptest.h"
#include "shell/core/global.h"
#include "shell/core/userlogin.h"
#include "shell/core/userpassword.h"
#include "shell/macromenu.h"

namespace {

class SetupUsers : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    list.FolderPath = Sys("task");
    CreateTaskTree(list.FolderPath);
  }
  AnsiString U(std::string_view utf8) { return AnsiFromUtf8(utf8); }
  TLocUserList list;
};

TEST_F(SetupUsers, SevenChecksInTheirOrder) {
  list.AddItem(U("Настройка"), "", "0", 1);
  list.AddItem(U("Иванов"), "", "7", 2);
  list.AddItem(U("Петров"), "", "8", 3);
  struct Case {
    int index;
    const char* opening;
    const char* name;
    const char* pw1;
    const char* pw2;
    const char* id;
    const char* message;  // empty: accepted
    TUserField focus;
  };
  const Case cases[] = {
      // 1. another user's name in other letter case
      {-1, "", "иванов", "a", "a", "9", "Пользователь уже существует", TUserField::Name},
      {2, "Петров", "ИВАНОВ", "", "", "8", "Пользователь уже существует", TUserField::Name},
      // renaming a user while keeping its id, or changing only the case of its own name
      {2, "Петров", "Сидоров", "", "", "8", "", TUserField::None},
      {2, "Петров", "ПЕТРОВ", "", "", "8", "", TUserField::None},
      // 2. an empty name
      {-1, "", "", "a", "a", "9", "Не задано поле имя пользователя", TUserField::Name},
      // 3. passwords differ (case matters)
      {-1, "", "Новый", "Secret", "secret", "9", "Пароль подтвержден не верно", TUserField::Password},
      // 4 and 5. an id that is no number, zero or out of range for an ordinary user
      {-1, "", "Новый", "", "", "abc", "Не верный идентификатор, допустимое значение (1-99999)", TUserField::ID},
      {-1, "", "Новый", "", "", "0", "Не верный идентификатор, допустимое значение (1-99999)", TUserField::ID},
      {-1, "", "Новый", "", "", "100000", "Не верный идентификатор, допустимое значение (1-99999)", TUserField::ID},
      // 6. the set-up user must keep id 0; an empty id field is refused
      {0, "Настройка", "настройка", "", "", "", "Не верный идентификатор, допустимое значение (0)", TUserField::ID},
      {0, "Настройка", "Настройка", "", "", "0", "", TUserField::None},
      // 7. ids compare as numbers: "007" is Иванов's 7
      {-1, "", "Новый", "", "", "007",
       "Пользователь с таким идентификатором уже существует (идентификатор должен быть "
       "уникальным для каждого пользователя)",
       TUserField::ID},
      {2, "Петров", "Петров", "", "", "7",
       "Пользователь с таким идентификатором уже существует (идентификатор должен "
       "быть уникальным для каждого пользователя)",
       TUserField::ID},
      {-1, "", "Новый", "x", "x", "99999", "", TUserField::None},
  };
  for (const Case& c : cases) {
    TUserCheck r = CheckUserInput(list, c.index, U(c.opening), U(c.name), U(c.pw1), U(c.pw2), true, U(c.id));
    EXPECT_EQ(Utf8FromAnsi(r.Message), c.message) << c.name << " " << c.id;
    EXPECT_EQ(r.Ok, *c.message == 0) << c.name;
    EXPECT_EQ(r.Focus, c.focus) << c.name;
  }
  // Keeping the stored password skips the password check.
  EXPECT_TRUE(CheckUserInput(list, 1, U("Иванов"), U("Иванов"), "a", "b", false, "7").Ok);
}

TEST_F(SetupUsers, IdsAreStoredAsNumbers) {
  ApplyUserInput(list, -1, U("Иванов"), "pw", true, "007");
  EXPECT_EQ(list.GetItem(0)->ID, "7");
  ApplyUserInput(list, 0, U("Иванов"), "", false, "0012");
  EXPECT_EQ(list.GetItem(0)->ID, "12");
  EXPECT_TRUE(IsPasswordHash(list.GetItem(0)->StoredPassword));  // kept
}

TEST_F(SetupUsers, SetupUserCannotBeDeleted) {
  list.AddItem(U("НАСТРОЙКА"), "", "0", 1);
  list.AddItem(U("Иванов"), "", "7", 2);
  EXPECT_FALSE(DeleteUser(list, 0));
  EXPECT_TRUE(DeleteUser(list, 1));
  ASSERT_EQ(list.Count(), 1);
  EXPECT_FALSE(DeleteUser(list, 5));
}

TEST_F(SetupUsers, UsersFileRoundTripsIntoTheLogIn) {
  ApplyUserInput(list, -1, U("Настройка"), "", true, "0");
  ApplyUserInput(list, -1, U("Иванов"), U("Тайна1"), true, "7");
  SaveUsersToFile(list);
  const std::string file = ReadText("task/Users/Users.ini");
  EXPECT_EQ(file.find("Тайна1"), std::string::npos);
  EXPECT_NE(file.find("Password=$argon2"), std::string::npos);

  TCompanyItem task;
  task.Path = list.FolderPath;
  TUserLogin login;
  login.Begin(task, nullptr, false);
  ASSERT_EQ(login.Count(), 2);
  EXPECT_FALSE(login.Confirm(U("иванов"), U("тайна1")).Accepted);
  EXPECT_TRUE(login.Confirm(U("иванов"), U("Тайна1")).Accepted);
  ASSERT_TRUE(login.Finish(true));
  EXPECT_EQ(LocalConfig.User.ID, "7");
  EXPECT_EQ(LocalConfig.User.Directory, 2);
  EXPECT_TRUE(SetUserDirectories(list.FolderPath));
}

TEST_F(SetupUsers, OlderScrambledPasswordsAreRewrittenAsHashes) {
  WriteText("task/Users/Users.ini", "[Users]\nUserCount=1\n[User_1]\nName=Старый\nPassword=" +
                                        Utf8FromAnsi(ScramblePassword("abc", UserPasswordKey())) +
                                        "\nDirectory=1\nLicense=5\n");
  list.LoadFromFile();
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetItem(0)->ID, "5");
  SaveUsersToFile(list);
  TLocUserList read;
  read.FolderPath = list.FolderPath;
  read.LoadFromFile();
  ASSERT_EQ(read.Count(), 1);
  EXPECT_TRUE(IsPasswordHash(read.GetItem(0)->StoredPassword));
  EXPECT_TRUE(read.GetItem(0)->CheckPassword("abc"));
  EXPECT_EQ(read.GetItem(0)->ID, "5");
}

TEST_F(SetupUsers, NewUsersGetFreeFoldersAndTheFirstOrdinaryUsersMenu) {
  MakeDirs("task/Users/User1");
  MakeDirs("task/Users/User2");
  WriteText("task/Users/User1/Menu.ini", "setup");  // the set-up user's menu is never copied
  WriteText("task/Users/User2/Menu.ini", "[MainMenu]\nItemsCount=0\n");
  list.AddItem(U("Настройка"), "", "0", 1);
  list.AddItem(U("Иванов"), "", "7", 2);
  ApplyUserInput(list, -1, U("Петров"), "", true, "8");
  SaveUsersToFile(list);
  EXPECT_EQ(list.GetItem(2)->Directory, 3);
  EXPECT_TRUE(Exists("task/Users/User3/Macro.sys"));
  EXPECT_EQ(ReadText("task/Users/User3/Menu.ini"), "[MainMenu]\nItemsCount=0\n");
  // A removed folder is free again; the menu now comes from Петров, the
  // first ordinary user whose folder holds one.
  std::filesystem::remove_all(Native("task/Users/User2"));
  WriteText("task/Users/User3/Menu.ini", "[MainMenu]\nItemsCount=3\n");
  ApplyUserInput(list, -1, U("Сидоров"), "", true, "9");
  SaveUsersToFile(list);
  EXPECT_EQ(list.GetItem(3)->Directory, 2);
  EXPECT_EQ(ReadText("task/Users/User2/Menu.ini"), "[MainMenu]\nItemsCount=3\n");
  // Every save writes the file afresh.
  ASSERT_TRUE(DeleteUser(list, 1));
  SaveUsersToFile(list);
  TIniFile ini(list.UsersFileName());
  EXPECT_EQ(ini.ReadInteger("Users", "UserCount", 0), 3);
  EXPECT_FALSE(ini.SectionExists("User_4"));
  EXPECT_EQ(Utf8FromAnsi(ini.ReadString("User_2", "Name", "")), "Петров");
}

// The set-up user's menu is never copied: with no ordinary user to copy
// from, a new user starts with the main program's own commands, a menu the
// main program's reader accepts.
TEST_F(SetupUsers, WithoutAMenuToCopyANewUserGetsTheStartingMenu) {
  MakeDirs("task/Users/User1");
  WriteText("task/Users/User1/Menu.ini", "setup");
  list.AddItem(U("Настройка"), "", "0", 1);
  ApplyUserInput(list, -1, U("Иванов"), "", true, "7");
  SaveUsersToFile(list);
  EXPECT_EQ(list.GetItem(1)->Directory, 2);
  ASSERT_TRUE(Exists("task/Users/User2/Menu.ini"));
  TMainMenu menu(nullptr);
  ASSERT_TRUE(LoadMacroMenu(&menu, list.FolderPath + "\\Users\\User2\\Menu.ini", TNotifyEvent()));
  ASSERT_EQ(menu.Items()->Count(), 1);
  EXPECT_EQ(menu.Items()->Items(0)->Count(), 4);
}

TEST_F(SetupUsers, WriteFailureIsReportedAndTheOldFileStays) {
  ApplyUserInput(list, -1, U("Иванов"), "", true, "7");
  SaveUsersToFile(list);
  const std::string before = ReadText("task/Users/Users.ini");
  // A file in place of the next free user folder.
  WriteText("task/Users/User2", "blocked");
  ApplyUserInput(list, -1, U("Петров"), "", true, "8");
  EXPECT_THROW(SaveUsersToFile(list), ESetupError);
  EXPECT_EQ(ReadText("task/Users/Users.ini"), before);
}

}  // namespace
