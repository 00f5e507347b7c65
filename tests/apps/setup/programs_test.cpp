// The settings program as installed: started as a process on an X server of
// the test's own, its main window found by title and closed with its close
// box; the standard configuration built beside it installed by the batch
// mode, a user with a password added, and the main program (also a real
// process) logging that user in. The programs run as an ordinary user (the
// test user when the suite runs as root) with no registry variable: their
// tasks and values go to that user's own store. Skipped where Xvfb is
// missing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/os/registry.h"
#include "setuptest.h"
#include "shell/core/globalstrings.h"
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
  // The environment of a program started by a user of this display: the
  // user's folders in the test's directory.
  std::map<std::string, std::string> Env() const {
    return {{"DISPLAY", display_.Name()},
            {"QT_QPA_PLATFORM", "xcb"},
            {"HOME", Native("home").string()},
            {"XDG_DATA_HOME", Native("home/data").string()},
            {"XDG_CONFIG_HOME", Native("home/config").string()},
            {"XDG_RUNTIME_DIR", Native("run").string()}};
  }
  // Starts a program as the ordinary user, who owns the test's directory.
  bool Start(xsession::Process& p, const std::vector<std::string>& argv, const char* log) {
    return p.Start(xsession::AsUser(argv, Env(), {root_.string()}), {}, Log(log));
  }
  // The registry store of the programs' user (its own, as no variable names
  // one): what the test plants there, the programs read.
  std::string UserStore() const { return Native("home/config/zot/registry.txt").string(); }
  std::string Log(const char* name) const { return Native(name).string(); }
  std::string Tail(const char* name) const { return Exists(name) ? ReadText(name) : std::string(); }

  xsession::Display display_;
};

TEST_F(Programs, SettingsProgramShowsItsMainWindowAndEndsWhenItIsClosed) {
  xsession::Process setup;
  ASSERT_TRUE(Start(setup, {ZOTSETUP_PROGRAM}, "setup.log"));
  const std::uint32_t window = display_.WaitForWindow("Настройка.ЗОТ", 60);
  ASSERT_NE(window, 0u) << "windows: " << display_.Titles() << "\n" << Tail("setup.log");
  EXPECT_EQ(setup.Wait(1), -1) << "the program ended with its window open";
  display_.Close(window);
  EXPECT_EQ(setup.Wait(30), 0) << Tail("setup.log");
}

#ifdef ZOT_PROGRAM
TEST_F(Programs, StandardConfigurationTaskLogsAUserIntoTheMainProgram) {
  // The main program opens its task dialog at once (the restart program's
  // quick log-in) and offers the user who logged in last: values the user's
  // programs keep in the user's own store.
  MakeDirs("home/config/zot");
  setenv("ZOT_REGISTRY", UserStore().c_str(), 1);
  RegWriteInteger(GS::RegCompanies, GS::RegQuickLogin, 1);
  RegWriteString(GS::RegCompanies, GS::RegLastUserName, "Kassir");
  setenv("ZOT_REGISTRY", Native("registry").c_str(), 1);

  // The batch mode installs the standard configuration built beside it.
  xsession::Process batch;
  ASSERT_TRUE(Start(batch, {ZOTSETUP_PROGRAM, "-z", Native("task").string()}, "batch.log"));
  ASSERT_EQ(batch.Wait(120), 0) << Tail("batch.log");
  EXPECT_TRUE(Exists("task/Macro/DEMO.WZN"));
  EXPECT_TRUE(Exists("task/System/Macro.sys/ZK_START.WZN"));
  EXPECT_NE(ReadText("task/Macro/Macros.xml").find("FileName=\"DEMOTAB.WZN\""), std::string::npos);
  // An ordinary user cannot write the machine's task list: the task is in
  // the user's own.
  EXPECT_NE(ReadText("home/config/zot/registry.txt")
                .find("[HKEY_CURRENT_USER\\Software\\Ordwin Systems\\ZOT-Accounting\\7.0\\Companies\\Company1]"),
            std::string::npos)
      << ReadText("home/config/zot/registry.txt");

  // A user with a password, added through the settings program's windows
  // with the mouse and the keyboard: main page "Настройка параметров
  // существующей задачи", the task list's "Настроить", the users page's
  // "Добавить", the user dialog typed in, OK, "Закрыть", the close box.
  ASSERT_TRUE(xsession::OnPath("xdotool")) << "xdotool is needed";
  xsession::Process setup;
  ASSERT_TRUE(Start(setup, {ZOTSETUP_PROGRAM}, "setup.log"));
  auto wait = [&](const char* title) {
    const std::uint32_t w = display_.WaitForWindow(title, 60);
    EXPECT_NE(w, 0u) << title << " did not open; windows: " << display_.Titles() << "\n" << Tail("setup.log");
    return std::to_string(w);
  };
  auto click = [&](const std::string& window, int x, int y) {
    EXPECT_TRUE(
        display_.XDoTool({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"}));
  };
  const std::string mainWindow = wait("Настройка.ЗОТ");
  click(mainWindow, 31, 153);  // the picture of the second entry
  const std::string taskList = wait("Добавление/Изменение/Удаление/Настройка задачи");
  click(taskList, 375, 317);  // "Настроить"
  const std::string settings = wait("Настройка параметров задачи");
  click(settings, 452, 115);  // "Добавить"
  const std::string user = wait("Добавить/Изменить Пользователя");
  ASSERT_TRUE(display_.XDoTool({"windowfocus", "--sync", user}));
  for (const std::vector<std::string>& keys : {std::vector<std::string>{"type", "--delay", "40", "Kassir"},
                                               {"key", "Tab"},
                                               {"type", "--delay", "40", "Secret7"},
                                               {"key", "Tab"},
                                               {"type", "--delay", "40", "Secret7"},
                                               {"key", "Tab", "ctrl+a"},
                                               {"type", "5"},
                                               {"key", "Return"}})
    ASSERT_TRUE(display_.XDoTool(keys));
  for (int i = 0; i < 100 && display_.WaitForWindow("Добавить/Изменить Пользователя", 0) != 0; ++i) usleep(50000);
  ASSERT_TRUE(display_.XDoTool({"windowfocus", "--sync", settings}));
  ASSERT_TRUE(display_.XDoTool({"key", "Return"}));  // OK writes the users file
  for (int i = 0; i < 100 && display_.WaitForWindow("Настройка параметров задачи", 0) != 0; ++i) usleep(50000);
  click(taskList, 501, 317);  // "Закрыть"
  for (int i = 0; i < 100 && display_.WaitForWindow("Добавление/Изменение", 0) != 0; ++i) usleep(50000);
  display_.Close(static_cast<std::uint32_t>(std::stoul(mainWindow)));
  ASSERT_EQ(setup.Wait(30), 0) << Tail("setup.log");
  ASSERT_NE(ReadText("task/Users/Users.ini").find("Name=Kassir"), std::string::npos)
      << ReadText("task/Users/Users.ini");

  xsession::Process zot;
  ASSERT_TRUE(Start(zot, {ZOT_PROGRAM}, "zot.log"));
  const std::uint32_t dialog = display_.WaitForWindow("Выберите Пользователя", 60);
  ASSERT_NE(dialog, 0u) << "windows: " << display_.Titles() << "\n" << Tail("zot.log");
  if (!display_.XDoTool({"windowfocus", "--sync", std::to_string(dialog)}))
    GTEST_SKIP() << "xdotool is not available";
  ASSERT_TRUE(display_.XDoTool({"type", "--delay", "60", "Secret7"}));
  ASSERT_TRUE(display_.XDoTool({"key", "Return"}));
  // Logged in and loaded: the main window names the task and the user.
  const std::uint32_t main = display_.WaitForWindow("Без имени - Kassir", 60);
  ASSERT_NE(main, 0u) << "windows: " << display_.Titles() << "\n" << Tail("zot.log");
  display_.Close(main);
  EXPECT_EQ(zot.Wait(30), 0) << "windows: " << display_.Titles() << "\n" << Tail("zot.log");
}
#endif

}  // namespace
#endif
