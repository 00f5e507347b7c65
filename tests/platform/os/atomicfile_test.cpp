// Atomic rewriting: a failure in the middle of a write leaves the old file
// whole and no temporary file behind; modes and links are respected; the log
// append helper.
#include "platform/os/atomicfile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/files.h"
#include "tests/platform/os/testdir.h"

namespace {

int CountEntries(const std::string& dir) {
  int n = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) n += e.exists() ? 1 : 0;
  return n;
}

}  // namespace

TEST(AtomicFile, FailureMidwayLeavesTheOldFile) {
  TTestDir dir;
  dir.Write("zot.ini", "[MacroEngine]\r\nQuickLoad=1\r\n");
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The file-size limit makes the write fail after 100 bytes.
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim{100, 100};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    bool ok = os::AtomicWriteNative(dir.Native("zot.ini"), std::string(5000, 'x'));
    _exit(ok ? 1 : 0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write should have failed";
  EXPECT_EQ(dir.Read("zot.ini"), "[MacroEngine]\r\nQuickLoad=1\r\n");
  EXPECT_EQ(CountEntries(dir.Native()), 1);
}

TEST(AtomicFile, ReplacesKeepingModeAndFollowingLinks) {
  TTestDir dir;
  dir.Write("a.txt", "old");
  ::chmod(dir.Native("a.txt").c_str(), 0640);
  ASSERT_TRUE(os::AtomicWriteFile(dir.Sys() + "\\A.TXT", "new"));
  EXPECT_EQ(dir.Read("a.txt"), "new");
  struct stat st;
  ASSERT_EQ(::stat(dir.Native("a.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  ASSERT_EQ(::symlink("a.txt", dir.Native("link.txt").c_str()), 0);
  ASSERT_TRUE(os::AtomicWriteNative(dir.Native("link.txt"), "via link"));
  EXPECT_EQ(dir.Read("a.txt"), "via link");
  struct stat lst;
  ASSERT_EQ(::lstat(dir.Native("link.txt").c_str(), &lst), 0);
  EXPECT_TRUE(S_ISLNK(lst.st_mode));

  EXPECT_FALSE(os::AtomicWriteNative(dir.Native("no/such/dir.txt"), "x"));
  EXPECT_EQ(CountEntries(dir.Native()), 2);
}

TEST(AtomicFile, AppendToLog) {
  TTestDir dir;
  AnsiString log = dir.Sys() + "\\errors.log";
  EXPECT_TRUE(os::AppendToFile(log, "\n> one"));
  EXPECT_TRUE(os::AppendToFile(log, "\n> two"));
  EXPECT_EQ(dir.Read("errors.log"), "\n> one\n> two");
  EXPECT_TRUE(os::AppendToFile(log, "fresh", true));
  EXPECT_EQ(dir.Read("errors.log"), "fresh");
  EXPECT_FALSE(os::AppendToFile(dir.Sys() + "\\missing\\x.log", "x"));
}

namespace {
std::vector<std::string> g_synced;
void NoteSync(const std::string& dir) { g_synced.push_back(dir); }
}  // namespace

// A rewrite and a copy make their renames durable: the directory that holds
// the new name is synced after the rename. A missing directory reports
// failure.
TEST(AtomicFile, RenamesReachTheDiskWithTheirDirectory) {
  TTestDir dir;
  g_synced.clear();
  os::DirectorySyncObserver previous = os::SetDirectorySyncObserver(NoteSync);
  const std::string native = dir.Native("a.txt");
  const std::string parent = native.substr(0, native.rfind('/'));
  EXPECT_TRUE(os::AtomicWriteNative(native, "one"));
  EXPECT_EQ(g_synced, std::vector<std::string>{parent});
  g_synced.clear();
  EXPECT_TRUE(CopyFile(dir.Sys("a.txt"), dir.Sys("b.txt")));
  EXPECT_EQ(g_synced, std::vector<std::string>{parent});
  EXPECT_TRUE(os::SyncParentDirectory(native));
  EXPECT_FALSE(os::SyncParentDirectory(parent + "/no such folder/file"));
  os::SetDirectorySyncObserver(previous);
}
