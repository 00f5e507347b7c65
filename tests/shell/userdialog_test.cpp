// Focus: the user dialog: a lone user without a password, refused names and
// passwords with the dialog staying open, the focus on the password, a task
// without users, and a shared task through its network manager.
#include "fakenetmn.h"
#include "shell/core/userpassword.h"
#include "shell/descview.h"
#include "shell/usersform.h"
#include "uitest.h"

namespace {

namespace GS = GlobalStrings;
using uitest::Click;
using uitest::WithDialog;

class UserDialog : public UiTest {
 protected:
  TCompanyItem Task(std::string_view usersIni, int type = ctLocal) {
    if (!usersIni.empty()) WriteText("task/Users/Users.ini", usersIni);
    TCompanyItem t;
    t.Name = "T";
    t.Path = Sys("task");
    t.Type = type;
    return t;
  }
};

TEST_F(UserDialog, LoneUserWithoutPasswordLogsInAtOnce) {
  TCompanyItem t = Task("[Users]\nUserCount=1\n[User_1]\nName=Иванов\nDirectory=2\nID=7\n");
  TUsersForm form(nullptr);
  {
    uitest::NoDialogGuard guard;
    ASSERT_TRUE(form.Execute(t, nullptr));
  }
  EXPECT_EQ(Utf8FromAnsi(LocalConfig.User.Name), "Иванов");
  EXPECT_EQ(LocalConfig.User.ID, "7");
  EXPECT_EQ(LocalConfig.User.Directory, 2);
  EXPECT_EQ(Utf8FromAnsi(RegString(GS::RegLastUserName)), "Иванов");
}

TEST_F(UserDialog, RefusedNameAndPasswordKeepTheDialogOpen) {
  std::string body =
      "[Users]\nUserCount=2\n[User_1]\nName=Ann\nID=3\nDirectory=1\nPassword=" + HashUserPassword("secret") +
      "\n[User_2]\nName=Bob\nID=4\n";
  TCompanyItem t = Task(body);
  RegWriteString(GS::RegCompanies, GS::RegLastUserName, "ANN");
  TUsersForm form(nullptr);
  std::vector<std::string> messages;
  std::vector<TWinControl*> focus;
  WithDialog([&](TCustomForm* f) {
    EXPECT_EQ(form.lbUsers->Text(), "Ann");
    focus.push_back(form.ActiveControl());
    EXPECT_EQ(Utf8FromAnsi(form.rv->ParagraphText(0)),
              "Задача выбрана, теперь выберите пользователя для работы и введите пароль если необходимо.");

    form.lbUsers->SetText("Nobody");
    uitest::CollectMessage(messages);
    Click(f, "btOk");
    focus.push_back(form.ActiveControl());

    form.lbUsers->SetText("ann");   // names ignore letter case
    form.edPws->SetText("Secret");  // passwords do not
    uitest::CollectMessage(messages);
    Click(f, "btOk");
    focus.push_back(form.ActiveControl());
    EXPECT_TRUE(f->FormState().Contains(fsModal));

    form.edPws->SetText("secret");
    Click(f, "btOk");
  });
  ASSERT_TRUE(form.Execute(t, nullptr));
  EXPECT_EQ(messages, (std::vector<std::string>{"Неверное имя пользователя", "Неверный пароль"}));
  EXPECT_EQ(focus, (std::vector<TWinControl*>{form.edPws, form.lbUsers, form.edPws}));
  EXPECT_EQ(LocalConfig.User.Name, "Ann");
  EXPECT_EQ(LocalConfig.User.Directory, 1);
  EXPECT_TRUE(form.edPws->Text().empty());  // the password does not stay in the dialog
}

TEST_F(UserDialog, LoneUserWithPasswordOpensOnThePassword) {
  TCompanyItem t = Task("[Users]\nUserCount=1\n[User_1]\nName=Petrov\nID=5\nPassword=" +
                        ScramblePassword("pw", UserPasswordKey()) + "\n");
  TUsersForm form(nullptr);
  for (int run = 0; run < 2; ++run) {  // the same dialog again shows as the first time
    WithDialog([&](TCustomForm* f) {
      EXPECT_EQ(form.lbUsers->Text(), "Petrov");
      EXPECT_EQ(form.ActiveControl(), form.edPws);
      Click(f, "btCancel");
    });
    EXPECT_FALSE(form.Execute(t, nullptr));
  }
  EXPECT_TRUE(LocalConfig.User.Name.empty());

  // The older scrambled password is still accepted.
  WithDialog([&](TCustomForm* f) {
    form.edPws->SetText("pw");
    Click(f, "btOk");
  });
  EXPECT_TRUE(form.Execute(t, nullptr));
  EXPECT_EQ(LocalConfig.User.ID, "5");
}

TEST_F(UserDialog, TaskWithoutUsersSaysSo) {
  TCompanyItem t = Task("");
  TUsersForm form(nullptr);
  std::vector<std::string> messages;
  uitest::CollectMessage(messages);
  EXPECT_FALSE(form.Execute(t, nullptr));
  EXPECT_EQ(messages, (std::vector<std::string>{"Нет ни одного пользователя в списке"}));
}

TEST_F(UserDialog, SharedTaskLogsInThroughItsManager) {
  TCompanyItem t = Task("[Users]\nUserCount=2\n[User_1]\nName=Ann\nID=3\n[User_2]\nName=Bob\nID=4\n", ctNetwork);
  TFakeNetworkManager manager;
  manager.NextCode = -1;
  TUsersForm form(nullptr);
  std::vector<std::string> messages;
  bool busyShownDuringLogin = false;
  WithDialog([&](TCustomForm* f) {
    form.lbUsers->SetText("Bob");
    form.edPws->SetText("pw");
    uitest::CollectMessage(messages);
    Click(f, "btOk");
    EXPECT_FALSE(form.anNetwork->Visible());  // hidden again after the log-in

    manager.NextCode = 0;
    manager.RaiseMessage = "";
    form.edPws->SetText("pw");
    // The manager's Login runs while the busy sign is up.
    manager.OnLogin = [&] { busyShownDuringLogin = form.anNetwork->Visible(); };
    Click(f, "btOk");
  });
  ASSERT_TRUE(form.Execute(t, &manager));
  EXPECT_EQ(messages, (std::vector<std::string>{"Пользователь уже активен"}));
  EXPECT_TRUE(busyShownDuringLogin);
  EXPECT_EQ(manager.LastUser, "Bob");
  EXPECT_EQ(LocalConfig.User.Name, "Bob");
  EXPECT_EQ(LocalConfig.User.ID, "42");  // the id the manager holds for the session
}

}  // namespace
