// Restart between real processes: the main program (a stand-in holding the
// guard "WZOT") starts zotswitch from its own directory and ends; zotswitch
// waits for the guard to be free and starts the main program again, which
// finds "QuickLogin" set.
#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/paths.h"
#include "platform/os/process.h"
#include "shell/core/global.h"
#include "shell/core/globalstrings.h"
#include "tests/common/tempdir.h"

namespace fs = std::filesystem;

namespace {

class Restart : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_.emplace("zot-restart");
    dir_ = tmp_->path();
    fs::create_directories(dir_ / "bin");
    fs::create_directories(dir_ / "run");
    fs::permissions(dir_ / "run", fs::perms::owner_all, fs::perm_options::replace);
    // The two programs side by side, as installed.
    fs::copy_file(ZOTSWITCH_PROGRAM, dir_ / "bin" / "zotswitch");
    fs::copy_file(ZOT_STANDIN_PROGRAM, dir_ / "bin" / "ZOT");
    setenv("ZOT_REGISTRY", (dir_ / "registry").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
    setenv("ZOT_STANDIN_LOG", (dir_ / "starts.log").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  void TearDown() override {
    unsetenv("ZOT_STANDIN_LOG");
    tmp_.reset();
  }
  std::vector<std::string> Starts() const {
    std::vector<std::string> lines;
    std::ifstream in(dir_ / "starts.log");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Waits until the log has `n` lines (or the time is up).
  std::vector<std::string> WaitForStarts(size_t n, int seconds) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (Starts().size() < n && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return Starts();
  }
  AnsiString Program(const char* name) const { return os::PathFromNative((dir_ / "bin" / name).string()); }

  std::optional<zottest::TempDir> tmp_;
  fs::path dir_;
};

TEST_F(Restart, LogOffRestartsTheMainProgramThroughZotswitch) {
  const auto t0 = std::chrono::steady_clock::now();
  const int first = os::StartProcess(Program("ZOT"), {"logoff", "1500"});
  ASSERT_NE(first, 0);
  const auto lines = WaitForStarts(2, 15);
  const auto elapsed = std::chrono::steady_clock::now() - t0;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "start logoff quicklogin=0 restart");
  // The second start came after the first process had let the guard go, and
  // it found the quick log-in flag, which it cleared.
  EXPECT_EQ(lines[1], "start plain quicklogin=1");
  EXPECT_GE(elapsed, std::chrono::milliseconds(1500));
  EXPECT_LT(elapsed, std::chrono::seconds(6));
  int code = -1;
  EXPECT_TRUE(os::WaitForProcess(first, 1000, &code));
  EXPECT_EQ(code, 0);
  // Give the second start time to write the flag back.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(RegReadInteger(GlobalStrings::RegCompanies, GlobalStrings::RegQuickLogin, -5), 0);
}

TEST_F(Restart, WithoutARestartProgramNothingIsSet) {
  fs::remove(dir_ / "bin" / "zotswitch");
  const int first = os::StartProcess(Program("ZOT"), {"logoff", "0"});
  ASSERT_NE(first, 0);
  int code = -1;
  ASSERT_TRUE(os::WaitForProcess(first, 5000, &code));
  EXPECT_EQ(Starts(), std::vector<std::string>{"start logoff quicklogin=0 no-restart"});
  EXPECT_EQ(RegReadInteger(GlobalStrings::RegCompanies, GlobalStrings::RegQuickLogin, 0), 0);
}

TEST_F(Restart, ZotswitchStartsAMainProgramThatHasGoneAtOnce) {
  const auto t0 = std::chrono::steady_clock::now();
  const int sw = os::StartProcess(Program("zotswitch"));
  ASSERT_NE(sw, 0);
  int code = -1;
  ASSERT_TRUE(os::WaitForProcess(sw, 8000, &code));
  EXPECT_EQ(code, 0);
  const auto lines = WaitForStarts(1, 5);
  EXPECT_EQ(lines, std::vector<std::string>{"start plain quicklogin=0"});
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(900));
}

}  // namespace
