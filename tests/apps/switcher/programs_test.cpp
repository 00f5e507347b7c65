// zotswitch as installed: started as a process on an X server of the test's
// own while the main program (the stand-in, holding its guard) still runs;
// its window is found by title and closed as a window manager's Alt+F4
// closes it; the program ends with exit code 0 and starts nothing. Both run
// as an ordinary user (the test user when the suite runs as root) with no
// registry variable. Skipped where Xvfb is missing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/apps/setup/xsession.h"
#include "tests/common/tempdir.h"

namespace fs = std::filesystem;

namespace {

TEST(SwitcherProgram, ShowsItsWindowAndEndsWithCodeZeroWhenItIsClosed) {
  xsession::Display display;
  if (!display.Start()) GTEST_SKIP() << "Xvfb is not available";
  const zottest::TempDir scratch("zot-switchwin");
  const fs::path& dir = scratch.path();
  fs::create_directories(dir / "bin");
  fs::create_directories(dir / "run");
  fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
  fs::copy_file(ZOTSWITCH_PROGRAM, dir / "bin" / "zotswitch");
  fs::copy_file(ZOT_STANDIN_PROGRAM, dir / "bin" / "ZOT");
  const std::map<std::string, std::string> env{{"DISPLAY", display.Name()},
                                               {"QT_QPA_PLATFORM", "xcb"},
                                               {"HOME", dir.string()},
                                               {"XDG_CONFIG_HOME", (dir / "config").string()},
                                               {"XDG_RUNTIME_DIR", (dir / "run").string()},
                                               {"ZOT_STANDIN_LOG", (dir / "starts.log").string()}};
  const std::vector<std::string> own{dir.string()};
  // The main program is still running: zotswitch waits for it.
  xsession::Process zot;
  ASSERT_TRUE(zot.Start(xsession::AsUser({(dir / "bin" / "ZOT").string(), "hold", "30000"}, env, own), {}));
  for (int i = 0; i < 100 && !fs::exists(dir / "starts.log"); ++i) usleep(50000);
  xsession::Process sw;
  ASSERT_TRUE(sw.Start(xsession::AsUser({(dir / "bin" / "zotswitch").string()}, env, own), {},
                       (dir / "switch.log").string()));
  const std::uint32_t window = display.WaitForWindow("ЗОТ - Switcher", 30);
  ASSERT_NE(window, 0u) << "windows: " << display.Titles();
  EXPECT_EQ(sw.Wait(0), -1);
  display.Close(window);
  EXPECT_EQ(sw.Wait(10), 0);
  // Closed by the user: the main program was not started a second time.
  zot.Kill();
  std::ifstream log(dir / "starts.log");
  int starts = 0;
  for (std::string line; std::getline(log, line);) ++starts;
  EXPECT_EQ(starts, 1);
}

}  // namespace
