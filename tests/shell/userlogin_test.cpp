// Users file reading and the log-in decisions: lone user, local passwords
// (hashed and older scrambled), shared tasks through a fake manager.

#include "shell/core/userlogin.h"

#include "fakenetmn.h"
#include "platform/rtl/stringlist.h"
#include "shell/core/global.h"
#include "shell/core/globalstrings.h"
#include "shell/core/locusers.h"
#include "shell/core/userpassword.h"
#include "shell/core/zk_res.h"
#include "shelltest.h"

namespace {

namespace GS = GlobalStrings;

// Covers reading Users.ini into TLocUserList and the decisions of TUserLogin, without a dialog. A
// log-in follows one order: Begin loads the users and takes the manager, if there is one, Confirm
// judges a name and password, and Finish(true) publishes the selected user to LocalConfig.User and
// remembers the name in the registry. LocalConfig is shared by the tests, so SetUp empties its
// user first. Passwords are checked locally or by a fake network manager, whose answer each row of
// the shared table sets.
class Users : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    LocalConfig.User = {};
  }
  // The task tree "task" with a users file of the given body (UTF-8).
  TCompanyItem Task(std::string_view usersIni, int type = 0) {
    WriteText("task/Users/Users.ini", usersIni);
    TCompanyItem t;
    t.Name = "T";
    t.Path = Sys("task");
    t.Type = type;
    return t;
  }
};

TEST_F(Users, FileDefaultsAndTheOlderIdKey) {
  // Four users are announced, but User_2 has no section and User_3 carries License in place of ID.
  // Both still take their slot in the list, so an index is the section number minus one.
  AnsiString body =
      "[Users]\nUserCount=4\n"
      "[User_1]\nName=Иванов\nPassword=0a3519\nDirectory=3\nID=17\n"
      "[User_3]\nName=Old\nLicense=25\n"
      "[User_4]\nName=Zero\nID=0\n";
  TCompanyItem t = Task(body);
  TLocUserList users;
  users.FolderPath = t.Path;
  users.LoadFromFile();
  ASSERT_EQ(users.Count(), 4);
  struct Row {
    std::string name;
    std::string stored;
    int directory;
    std::string id;
  };
  const Row expected[] = {
      {"Иванов", "0a3519", 3, "17"},
      {"Без имени", "", 0, ""},  // section missing: no id at all, not "0"
      {"Old", "", 0, "25"},
      {"Zero", "", 0, "0"},
  };
  for (int i = 0; i < 4; ++i) {
    const TLocUserItem* u = users.GetItem(i);
    EXPECT_EQ(Utf8FromAnsi(u->Name), expected[i].name);
    EXPECT_EQ(u->StoredPassword, expected[i].stored);
    EXPECT_EQ(u->Directory, expected[i].directory);
    EXPECT_EQ(u->ID, expected[i].id) << i;
  }
  EXPECT_EQ(users.FindByName(CP1251("ИВАНОВ")), users.GetItem(0));
  EXPECT_EQ(users.FindUserByID("25"), users.GetItem(2));
  // User_2 was loaded with an empty ID, yet an empty search must not find it.
  EXPECT_EQ(users.FindUserByID(""), nullptr);
  EXPECT_FALSE(users.UserExists("nobody"));
}

TEST_F(Users, MissingFileIsEmptyAndHostQueriesReadAfresh) {
  TLocUserList users;
  // A folder without a users file loads as an empty list and raises nothing.
  users.FolderPath = Sys("nowhere");
  users.LoadFromFile();
  EXPECT_EQ(users.Count(), 0);

  TCompanyItem t = Task("[Users]\nUserCount=2\n[User_1]\nName=Ann\nID=5\n[User_2]\nName=Bob\nID=6\n");
  TStringList names;
  // Proves that ListUserNames replaces what the list held; appending would give 3 names.
  names.Add("stale");
  ListUserNames(&names, t.Path);
  ASSERT_EQ(names.Count(), 2);
  EXPECT_EQ(names[0], "Ann");
  EXPECT_EQ(names[1], "Bob");
  EXPECT_EQ(FindUserID("bob", t.Path), "6");
  EXPECT_EQ(FindUserID("carl", t.Path), "");
}

TEST_F(Users, PreselectsTheRememberedUser) {
  TCompanyItem t = Task(
      "[Users]\nUserCount=3\n[User_1]\nName=Ann\nID=1\n[User_2]\nName=ann\nID=2\n"
      "[User_3]\nName=Bob\nID=3\n");
  struct Row {
    const char* remembered;
    int expected;
  };
  // Names match without regard to case. "ANN" fits both Ann at 0 and ann at 1, and the later one
  // is expected; a name that is not in the file gives -1.
  for (const Row& row : {Row{"ANN", 1}, Row{"bob", 2}, Row{"gone", -1}}) {
    RegWriteString(GS::RegCompanies, GS::RegLastUserName, row.remembered);
    TUserLogin login;
    login.Begin(t, nullptr, false);
    EXPECT_EQ(login.Preselected(), row.expected) << row.remembered;
    EXPECT_FALSE(login.LoneUserWithoutPassword());
  }
}

TEST_F(Users, LoneUserWithoutPasswordLogsInAtOnce) {
  TCompanyItem t = Task("[Users]\nUserCount=1\n[User_1]\nName=Solo\nDirectory=2\nID=9\n");
  TUserLogin login;
  login.Begin(t, nullptr, false);
  ASSERT_TRUE(login.LoneUserWithoutPassword());
  TLoginResult r = login.Confirm(login.Names()[0], "");
  EXPECT_TRUE(r.Accepted);
  EXPECT_TRUE(login.Finish(r.Accepted));
  EXPECT_EQ(LocalConfig.User.Name, "Solo");
  EXPECT_EQ(LocalConfig.User.Directory, 2);
  EXPECT_EQ(LocalConfig.User.ID, "9");
  EXPECT_EQ(RegReadString(GS::RegCompanies, GS::RegLastUserName, ""), "Solo");
  EXPECT_EQ(login.Count(), 0);  // the list is emptied
}

TEST_F(Users, LoneUserWithPasswordStillAsks) {
  TCompanyItem t = Task("[Users]\nUserCount=1\n[User_1]\nName=Solo\nPassword=0a3519\nID=9\n");
  TUserLogin login;
  login.Begin(t, nullptr, false);
  // A single user with an ID is not enough: a stored password means that the caller has to ask.
  EXPECT_FALSE(login.LoneUserWithoutPassword());
}

TEST_F(Users, LocalDecisionTable) {
  AnsiString hashed = HashUserPassword("Secret");
  // Scrambled with the default key, which applies while the registry names no other.
  AnsiString legacy = ScramblePassword("Old1", GS::DefaultPasswordKey);
  TCompanyItem t = Task(
      "[Users]\nUserCount=4\n"
      "[User_1]\nName=Hash\nID=1\nPassword=" +
      hashed +
      "\n"
      "[User_2]\nName=Legacy\nID=2\nPassword=" +
      legacy +
      "\n"
      "[User_3]\nName=Open\nID=3\n"
      "[User_4]\nName=NoId\n");
  struct Row {
    const char* name;
    const char* password;
    bool accepted;
    std::string_view message;
    TLoginFocus focus;
  };
  // Open has no stored password, so an empty entry passes and "x" is refused. NoId has none
  // either, but a user without an ID is refused all the same, with the focus on the name.
  const Row rows[] = {
      {"Hash", "Secret", true, "", TLoginFocus::None},
      {"HASH", "Secret", true, "", TLoginFocus::None},                         // name case ignored
      {"Hash", "secret", false, Zk_res::SBadPassword, TLoginFocus::Password},  // password case counts
      {"Legacy", "Old1", true, "", TLoginFocus::None},
      {"Legacy", "Old2", false, Zk_res::SBadPassword, TLoginFocus::Password},
      {"Open", "", true, "", TLoginFocus::None},
      {"Open", "x", false, Zk_res::SBadPassword, TLoginFocus::Password},
      {"Nobody", "", false, Zk_res::SBadUserName, TLoginFocus::UserName},
      {"NoId", "", false, Zk_res::SUserNoID, TLoginFocus::UserName},
  };
  for (const Row& row : rows) {
    // A new login for each row, so that no selected user or loaded list carries over.
    TUserLogin login;
    login.Begin(t, nullptr, false);
    TLoginResult r = login.Confirm(row.name, row.password);
    EXPECT_EQ(r.Accepted, row.accepted) << row.name << "/" << row.password;
    EXPECT_EQ(r.Message, row.message) << row.name << "/" << row.password;
    EXPECT_EQ(r.Focus, row.focus) << row.name << "/" << row.password;
    login.Finish(false);
  }
}

TEST_F(Users, ScramblingKeyIsASetting) {
  AnsiString legacy = ScramblePassword("Old1", "AnotherKey");
  TCompanyItem t = Task("[Users]\nUserCount=1\n[User_1]\nName=Legacy\nID=2\nPassword=" + legacy + "\n");
  TUserLogin login;
  login.Begin(t, nullptr, false);
  EXPECT_FALSE(login.Confirm("Legacy", "Old1").Accepted);  // default key
  // Changed after Begin and on the same login, so the second Confirm passes only if the key is
  // read when a password is checked.
  RegWriteString(GS::RegProduct, GS::RegPasswordKey, "AnotherKey");
  EXPECT_TRUE(login.Confirm("Legacy", "Old1").Accepted);
}

TEST_F(Users, SharedTaskDecisionTable) {
  TCompanyItem t = Task(
      "[Users]\nUserCount=2\n[User_1]\nName=Net\nID=7\n"
      "[User_2]\nName=Local\nID=0\nPassword=" +
          HashUserPassword("pw") + "\n",
      1);
  struct Row {
    const char* what;
    const char* name;
    // What the manager's Login returns: 0 accepts, -1 has its own message, -2 to -4 share one, and
    // the other values tried, -5 and 3, count as a connection problem.
    int code;
    const char* raise;
    bool usersLocal;
    bool accepted;
    std::string message;
    int loginCalls;
    const char* id;  // the selected user's id after an accepted log-in
  };
  // When the manager raises, the exception's text is added to this prefix, so the user sees the
  // general message followed by "timeout".
  const AnsiString conn(Zk_res::SConnProblem);
  const Row rows[] = {
      {"ok", "Net", 0, "", false, true, "", 1, "42"},
      {"already active", "Net", -1, "", false, false, AnsiString(Zk_res::SUserAlreadyActive), 1, ""},
      {"cannot", "Net", -2, "", false, false, AnsiString(Zk_res::SUnknownUser), 1, ""},
      {"bad password", "Net", -3, "", false, false, AnsiString(Zk_res::SUnknownUser), 1, ""},
      {"unknown", "Net", -4, "", false, false, AnsiString(Zk_res::SUnknownUser), 1, ""},
      {"error", "Net", -5, "", false, false, conn, 1, ""},
      {"other code", "Net", 3, "", false, false, conn, 1, ""},
      {"raises", "Net", 0, "timeout", false, false, conn + "timeout", 1, ""},
      // A user with id "0" is checked locally only when the task keeps its
      // users on the workstation; otherwise the manager decides.
      {"id 0, users local", "Local", -4, "", true, true, "", 0, "0"},
      {"id 0, users shared", "Local", 0, "", false, true, "", 1, "42"},
  };
  for (const Row& row : rows) {
    TFakeNetworkManager manager;
    manager.NextCode = row.code;
    manager.RaiseMessage = row.raise;
    std::vector<bool> busy;
    TUserLogin login;
    login.OnNetworkBusy = [&busy](bool b) { busy.push_back(b); };
    login.Begin(t, &manager, row.usersLocal);
    TLoginResult r = login.Confirm(row.name, "pw");
    EXPECT_EQ(r.Accepted, row.accepted) << row.what;
    EXPECT_EQ(r.Message, AnsiString(row.message)) << row.what;
    EXPECT_EQ(manager.LoginCalls, row.loginCalls) << row.what;
    // In the one row without a call the manager was set to answer -4, a refusal, so acceptance
    // there shows that the local password decided.
    if (row.loginCalls) {
      // The busy sign goes on once and off once around the call to the manager. This holds for the
      // row that raises too, so an exception must not leave it on.
      EXPECT_EQ(busy, (std::vector<bool>{true, false})) << row.what;
      EXPECT_EQ(manager.LastPassword, "pw");
      EXPECT_TRUE(manager.Password.empty()) << "the manager's copy is wiped";
      if (!row.accepted) {
        EXPECT_EQ(r.Focus, TLoginFocus::UserName) << row.what;
      }
    }
    if (row.accepted) {
      // Read before Finish, which empties the user list. For users the manager accepts, the ID is
      // its 42 and not the 7 or 0 from the file.
      EXPECT_EQ(login.Selected()->ID, row.id) << row.what;
      login.Finish(true);
      EXPECT_EQ(LocalConfig.User.ID, row.id) << row.what;
    }
  }
}

TEST_F(Users, NetworkUserNameGoesToTheManagerAsTyped) {
  TCompanyItem t = Task("[Users]\nUserCount=1\n[User_1]\nName=Net\nID=7\n", 2);
  TFakeNetworkManager manager;
  TUserLogin login;
  login.Begin(t, &manager, false);
  ASSERT_TRUE(login.LoneUserWithoutPassword());
  // NET finds the stored Net without regard to case. Having no password does not spare a shared
  // task's user the call to the manager.
  EXPECT_TRUE(login.Confirm("NET", "").Accepted);
  EXPECT_EQ(manager.LastUser, "NET");
  login.Finish(true);
  EXPECT_EQ(LocalConfig.User.Name, "Net");  // the stored name becomes the user
}

TEST_F(Users, ReadsWhetherUsersAreLocal) {
  MakeDirs("task/System");
  // A missing zot.ini counts as users not being local.
  EXPECT_FALSE(TaskUsersAreLocal(Sys("task")));
  WriteText("task/System/zot.ini", "[NetworkSettings]\nLocalRightsAndUsers=1\n");
  EXPECT_TRUE(TaskUsersAreLocal(Sys("task")));
}

}  // namespace
