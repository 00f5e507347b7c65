// Process start: argument vectors without a shell, absolute paths only, the
// ".exe" stand-in, and opening documents through xdg-open.
#include "platform/os/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/platform/os/testdir.h"

namespace {

// Runs a helper binary, its path fixed at build time, and judges each start by the file that
// helper leaves behind. In its "args" mode the helper takes an output path first and writes the
// remaining arguments there, one per line. Where StartProcess gives a pid, the test waits for the
// exit before reading; OpenDocument gives only a bool, so its result is polled for.
AnsiString Child() { return os::PathFromNative(OS_TEST_CHILD); }

// Polls up to 500 times, 10 ms apart, so it gives up after about five seconds. An empty file
// counts as not written yet, and an empty result means the wait ran out.
std::string WaitForFile(const TTestDir& dir, const std::string& rel) {
  for (int i = 0; i < 500; ++i) {
    std::string text = dir.Read(rel);
    if (!text.empty()) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::string();
}

}  // namespace

TEST(Process, ArgumentsArriveUnchanged) {
  TTestDir dir;
  int pid = os::StartProcess(Child(), {"args", dir.Native("out.txt"), AnsiString(CP1251("Привет мир")), "two words", "",
                                       "$(touch x); `y` *", "--x"});
  ASSERT_GT(pid, 0);
  int code = -1;
  ASSERT_TRUE(os::WaitForProcess(pid, 10000, &code));
  EXPECT_EQ(code, 0);
  // The CP1251 argument is expected back as UTF-8, and the empty one as a blank line, so a dropped
  // argument would show.
  EXPECT_EQ(dir.Read("out.txt"), "Привет мир\ntwo words\n\n$(touch x); `y` *\n--x\n");
  EXPECT_FALSE(dir.Exists("x"));
}

TEST(Process, ProgramNamesAndRefusals) {
  TTestDir dir;
  ASSERT_EQ(::symlink(OS_TEST_CHILD, dir.Native("zotswitch").c_str()), 0);
  // "zotswitch.exe", in any case, starts "zotswitch".
  int pid = os::StartProcess(dir.Sys() + "\\ZOTSWITCH.EXE", {"args", dir.Native("out.txt"), "a"});
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(os::WaitForProcess(pid, 10000));
  EXPECT_EQ(dir.Read("out.txt"), "a\n");

  EXPECT_EQ(os::StartProcess("os_test_child", {"args", "x"}), 0);  // relative: never searched
  EXPECT_EQ(os::StartProcess(dir.Sys() + "\\missing", {}), 0);
  // The file exists but is no program, so the failure has to come from StartProcess itself as 0,
  // not from a child that dies later.
  dir.Write("plain.txt", "not a program");
  EXPECT_EQ(os::StartProcess(dir.Sys() + "\\plain.txt", {}), 0);

  AnsiString self = os::ProgramFileName();
  EXPECT_EQ(ExtractFileName(self), "os_tests");
  EXPECT_EQ(os::ProgramDir(), ExtractFilePath(self));
  EXPECT_EQ(os::ProgramDir().back(), '\\');
}

TEST(Process, OpenDocumentWithTheDefaultProgram) {
  TTestDir dir;
  // This script takes the place of the real xdg-open and records each argument it gets on its own
  // line.
  dir.Write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + dir.Native("opened.txt") + "\n");
  ::chmod(dir.Native("bin/xdg-open").c_str(), 0755);
  dir.Write("Отчёты/-rf.pdf", "%PDF");
  {
    TScopedEnv path("PATH", dir.Native("bin"));
    // The path differs in case from the folder and file on disk; the recorded argument must carry
    // the names as they are stored.
    EXPECT_TRUE(os::OpenDocument(dir.Sys() + AnsiString(CP1251("\\ОТЧЁТЫ\\-RF.PDF"))));
  }
  EXPECT_EQ(WaitForFile(dir, "opened.txt"), dir.Native("Отчёты/-rf.pdf") + "\n");
  TScopedEnv path("PATH", dir.Native("nothing-here"));
  EXPECT_FALSE(os::OpenDocument(dir.Sys() + "\\x.pdf"));
}
