// The settings program as installed: started as a process on an X server of
// the test's own, its main window found by title and closed with its close
// box; the standard configuration built beside it installed by the batch
// mode, a user with a password added, and the main program (also a real
// process) logging that user in. Skipped where Xvfb is missing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "apps/setup/setupusers.h"
#include "platform/os/registry.h"
#include "setuptest.h"
#include "shell/globalstrings.h"
#include "tests/apps/setup/xsession.h"

namespace fs = std::filesystem;
namespace GS = GlobalStrings;

#ifdef ZOTSETUP_PROGRAM
namespace {

class Programs : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    if (!display_.Start()) GTEST_SKIP() << "Xvfb is not available";
    MakeDirs("home");
    MakeDirs("run");
    fs::permissions(Native("run"), fs::perms::owner_all, fs::perm_options::replace);
  }
  // The environment of a program started by a user of this display, with
  // the registry store of the test.
  std::map<std::string, std::string> Env() const {
    return {{"DISPLAY", display_.Name()},
            {"QT_QPA_PLATFORM", "xcb"},
            {"ZOT_REGISTRY", Native("registry").string()},
            {"ZOT_MACHINE_REGISTRY", xsession::kUnset},
            {"HOME", Native("home").string()},
            {"XDG_DATA_HOME", Native("home/data").string()},
            {"XDG_CONFIG_HOME", Native("home/config").string()},
            {"XDG_RUNTIME_DIR", Native("run").string()}};
  }
  std::string Log(const char* name) const { return Native(name).string(); }
  std::string Tail(const char* name) const { return Exists(name) ? ReadText(name) : std::string(); }

  xsession::Display display_;
};

TEST_F(Programs, SettingsProgramShowsItsMainWindowAndEndsWhenItIsClosed) {
  xsession::Process setup;
  ASSERT_TRUE(setup.Start({ZOTSETUP_PROGRAM}, Env(), Log("setup.log")));
  const std::uint32_t window = display_.WaitForWindow("Настройка.ЗОТ", 60);
  ASSERT_NE(window, 0u) << "windows: " << display_.Titles() << "\n" << Tail("setup.log");
  EXPECT_EQ(setup.Wait(1), -1) << "the program ended with its window open";
  display_.Close(window);
  EXPECT_EQ(setup.Wait(30), 0) << Tail("setup.log");
}

#ifdef ZOT_PROGRAM
TEST_F(Programs, StandardConfigurationTaskLogsAUserIntoTheMainProgram) {
  // The main program opens its task dialog at once (the restart program's
  // quick log-in) and offers the user who logged in last.
  RegWriteInteger(GS::RegCompanies, GS::RegQuickLogin, 1);
  RegWriteString(GS::RegCompanies, GS::RegLastUserName, AnsiFromUtf8("Кассир"));

  // The batch mode installs the standard configuration built beside it.
  xsession::Process batch;
  ASSERT_TRUE(batch.Start({ZOTSETUP_PROGRAM, "-z", Native("task").string()}, Env(), Log("batch.log")));
  ASSERT_EQ(batch.Wait(120), 0) << Tail("batch.log");
  EXPECT_TRUE(Exists("task/Macro/DEMO.WZN"));
  EXPECT_TRUE(Exists("task/System/Macro.sys/ZK_START.WZN"));
  EXPECT_NE(ReadText("task/Macro/Macros.xml").find("FileName=\"DEMOTAB.WZN\""), std::string::npos);

  // The user dialog's work: a new user with a password.
  TLocUserList users;
  users.FolderPath = Sys("task");
  users.LoadFromFile();
  const TUserCheck check = CheckUserInput(users, -1, "", AnsiFromUtf8("Кассир"), "Secret7", "Secret7", true, "5");
  ASSERT_TRUE(check.Ok) << Utf8FromAnsi(check.Message);
  ApplyUserInput(users, -1, AnsiFromUtf8("Кассир"), "Secret7", true, "5");
  SaveUsersToFile(users);

  xsession::Process zot;
  ASSERT_TRUE(zot.Start({ZOT_PROGRAM}, Env(), Log("zot.log")));
  const std::uint32_t dialog = display_.WaitForWindow("Выберите Пользователя", 60);
  ASSERT_NE(dialog, 0u) << "windows: " << display_.Titles() << "\n" << Tail("zot.log");
  if (!display_.XDoTool({"windowfocus", "--sync", std::to_string(dialog)}))
    GTEST_SKIP() << "xdotool is not available";
  ASSERT_TRUE(display_.XDoTool({"type", "--delay", "60", "Secret7"}));
  ASSERT_TRUE(display_.XDoTool({"key", "Return"}));
  // Logged in and loaded: the main window names the task and the user.
  const std::uint32_t main = display_.WaitForWindow("Без имени - Кассир", 60);
  ASSERT_NE(main, 0u) << "windows: " << display_.Titles() << "\n" << Tail("zot.log");
  display_.Close(main);
  EXPECT_EQ(zot.Wait(30), 0) << "windows: " << display_.Titles() << "\n" << Tail("zot.log");
}
#endif

}  // namespace
#endif
