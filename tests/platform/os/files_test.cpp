// File routines: existence tests, directories, delete/rename/copy with the
// Windows rules, file ages, and the attribute mapping.
#include "platform/os/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>

#include "platform/rtl/exceptions.h"
#include "tests/platform/os/testdir.h"

namespace {

// Checks the file routines on a temporary directory, giving them backslash paths in any case and
// then looking at the native names, contents and modes that result. Sys paths go to the routines
// under test, while Native, Read and Exists look at the disk directly with exact case. Each test
// builds its own directory, and within a test the steps build on each other, as later lines use
// files that earlier ones renamed, copied or marked.
void SetMtime(const std::string& native, time_t t) {
  struct timespec times[2] = {{t, 0}, {t, 0}};
  ::utimensat(AT_FDCWD, native.c_str(), times, 0);
}

// Tries to set a user attribute on an existing file and takes it off again, because some file
// systems refuse them. The file is left as it was.
bool XattrsWork(const std::string& native) {
  if (::setxattr(native.c_str(), "user.zot.probe", "1", 1, 0) != 0) return false;
  ::removexattr(native.c_str(), "user.zot.probe");
  return true;
}

}  // namespace

TEST(Files, ExistenceAndDirectories) {
  TTestDir dir;
  dir.Write("Task/Data/Stand.DBF", "x");
  EXPECT_TRUE(FileExists(dir.Sys() + "\\TASK\\data\\stand.dbf"));
  EXPECT_FALSE(FileExists(dir.Sys() + "\\Task\\Data"));  // a directory is no file
  EXPECT_TRUE(DirectoryExists(dir.Sys() + "\\task\\DATA\\"));
  EXPECT_FALSE(DirectoryExists(dir.Sys() + "\\Task\\Data\\Stand.DBF"));

  // ForceDirectories reuses existing parts whatever their case.
  EXPECT_TRUE(ForceDirectories(dir.Sys() + "\\TASK\\Report\\Work"));
  // Exists minds the case, so this line and the next show that TASK was resolved to the present
  // Task and that no second folder was made beside it.
  EXPECT_TRUE(dir.Exists("Task/Report/Work"));
  EXPECT_FALSE(dir.Exists("TASK"));
  EXPECT_TRUE(ForceDirectories(dir.Sys() + "\\Task\\Report\\Work\\"));  // already there
  dir.Write("file", "x");
  // A plain file stands where a directory is needed, which gives false; an empty path throws
  // instead.
  EXPECT_FALSE(ForceDirectories(dir.Sys() + "\\file\\sub"));
  EXPECT_THROW(ForceDirectories(""), EInOutError);

  EXPECT_TRUE(CreateDir(dir.Sys() + "\\one"));
  // Unlike ForceDirectories, CreateDir reports an existing directory as a failure, and it doesn't
  // make missing parents.
  EXPECT_FALSE(CreateDir(dir.Sys() + "\\one"));
  EXPECT_FALSE(CreateDir(dir.Sys() + "\\no\\parent"));
  EXPECT_TRUE(RemoveDir(dir.Sys() + "\\ONE"));
  EXPECT_FALSE(RemoveDir(dir.Sys() + "\\Task"));  // not empty
}

TEST(Files, DeleteFollowsWindowsRules) {
  TTestDir dir;
  dir.Write("a.txt", "x");
  dir.Write("ro.txt", "x");
  dir.MakeDir("sub");
  ASSERT_EQ(FileSetAttr(dir.Sys() + "\\ro.txt", faReadOnly), 0);
  EXPECT_FALSE(DeleteFile(dir.Sys() + "\\ro.txt"));  // read-only, even for root
  EXPECT_TRUE(dir.Exists("ro.txt"));
  EXPECT_FALSE(DeleteFile(dir.Sys() + "\\sub"));
  EXPECT_FALSE(DeleteFile(dir.Sys() + "\\missing.txt"));
  // The name differs in case from a.txt on disk, and the file is still found and removed.
  EXPECT_TRUE(DeleteFile(dir.Sys() + "\\A.TXT"));
  EXPECT_FALSE(dir.Exists("a.txt"));
}

TEST(Files, RenameRefusesToReplace) {
  TTestDir dir;
  dir.Write("old.txt", "old");
  dir.Write("other.txt", "other");
  // The target exists under another case. A bare POSIX rename would either replace a file silently
  // or leave two names differing only in case.
  EXPECT_FALSE(RenameFile(dir.Sys() + "\\old.txt", dir.Sys() + "\\OTHER.TXT"));
  EXPECT_EQ(dir.Read("other.txt"), "other");
  EXPECT_TRUE(RenameFile(dir.Sys() + "\\OLD.TXT", dir.Sys() + "\\New.txt"));
  EXPECT_EQ(dir.Read("New.txt"), "old");
  // Changing only the case works, as on Windows.
  EXPECT_TRUE(RenameFile(dir.Sys() + "\\new.txt", dir.Sys() + "\\NEW.TXT"));
  // Here the target matches the source itself, which must not count as a file in the way.
  EXPECT_TRUE(dir.Exists("NEW.TXT"));
  EXPECT_FALSE(dir.Exists("New.txt"));
  EXPECT_FALSE(RenameFile(dir.Sys() + "\\missing", dir.Sys() + "\\x"));
  // Into another directory, resolved without regard to case.
  dir.MakeDir("Sub");
  EXPECT_TRUE(RenameFile(dir.Sys() + "\\NEW.TXT", dir.Sys() + "\\sub\\moved.txt"));
  EXPECT_EQ(dir.Read("Sub/moved.txt"), "old");
}

TEST(Files, CopyKeepsLastWriteTimeAndReplaces) {
  TTestDir dir;
  dir.Write("src.WZN", "new content");
  dir.Write("Local/DST.wzn", "old");
  // A time far in the past can't be mistaken for the moment of the copy.
  SetMtime(dir.Native("src.WZN"), 1000000000);
  std::int64_t before = FileAge(dir.Sys() + "\\src.wzn");
  EXPECT_EQ(before, 1000000000);

  EXPECT_TRUE(CopyFile(dir.Sys() + "\\src.wzn", dir.Sys() + "\\local\\dst.WZN"));
  EXPECT_EQ(dir.Read("Local/DST.wzn"), "new content");  // the existing name is reused
  EXPECT_FALSE(dir.Exists("Local/dst.WZN"));
  EXPECT_EQ(FileAge(dir.Sys() + "\\Local\\DST.wzn"), before);

  // The last argument, true, makes the copy fail when the target exists; without it the copy above
  // replaced the file.
  EXPECT_FALSE(CopyFile(dir.Sys() + "\\src.wzn", dir.Sys() + "\\Local\\DST.wzn", true));
  EXPECT_FALSE(CopyFile(dir.Sys() + "\\missing", dir.Sys() + "\\Local\\x"));
  ASSERT_EQ(FileSetAttr(dir.Sys() + "\\Local\\DST.wzn", faReadOnly), 0);
  // A read-only target is refused even when replacing is allowed.
  EXPECT_FALSE(CopyFile(dir.Sys() + "\\src.wzn", dir.Sys() + "\\Local\\DST.wzn"));
  // No temporary file is left behind by the failures.
  int entries = 0;
  // Only DST.wzn may remain: the copy from the missing source must not have created x either.
  for (auto& e : std::filesystem::directory_iterator(dir.Native("Local"))) entries += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 1);
}

TEST(Files, FileAgeOfMissingAndDirectory) {
  TTestDir dir;
  dir.MakeDir("d");
  EXPECT_EQ(FileAge(dir.Sys() + "\\missing"), -1);
  // A directory gives the same -1 as a missing file, so the result alone can't tell them apart.
  EXPECT_EQ(FileAge(dir.Sys() + "\\d"), -1);
  // 2001-09-09 01:46:40 UTC as a local date-time, checked against the C library.
  time_t t = 1000000000;
  struct tm local{};
  ::localtime_r(&t, &local);
  // Day 25569 is 1970-01-01 in TDateTime's count. The seconds, shifted by the local offset, are
  // divided by 86400 to give days; at offset 0 that is 25569 + 11574.074, about 37143.074, whose
  // fraction is 01:46:40.
  double expected = 25569.0 + (1000000000.0 + static_cast<double>(local.tm_gmtoff)) / 86400.0;
  EXPECT_DOUBLE_EQ(FileAgeToDateTime(1000000000), expected);
}

TEST(Files, AttributeMapping) {
  TTestDir dir;
  dir.Write("plain.txt", "x");
  dir.Write(".hidden", "x");
  dir.MakeDir("Folder");
  // An ordinary file counts as faArchive before any attribute has been set, and a leading dot adds
  // faHidden.
  EXPECT_EQ(FileGetAttr(dir.Sys() + "\\PLAIN.TXT"), faArchive);
  EXPECT_EQ(FileGetAttr(dir.Sys() + "\\.hidden"), faArchive | faHidden);
  EXPECT_EQ(FileGetAttr(dir.Sys() + "\\folder"), faDirectory);
  EXPECT_EQ(FileGetAttr(dir.Sys() + "\\missing"), -1);
  // Success is 0 and failure is an error code; 2 is the Windows code for a file not found.
  EXPECT_EQ(FileSetAttr(dir.Sys() + "\\missing", faArchive), 2);

  // Read-only is the owner write bit.
  ASSERT_EQ(FileSetAttr(dir.Sys() + "\\plain.txt", faReadOnly | faArchive), 0);
  struct stat st;
  ASSERT_EQ(::stat(dir.Native("plain.txt").c_str(), &st), 0);
  // Setting read-only takes the write bit from group and others too, not just from the owner.
  EXPECT_EQ(st.st_mode & 0222, 0u);
  EXPECT_EQ(FileGetAttr(dir.Sys() + "\\plain.txt"), faReadOnly | faArchive);
  ASSERT_EQ(FileSetAttr(dir.Sys() + "\\plain.txt", faArchive), 0);
  ASSERT_EQ(::stat(dir.Native("plain.txt").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);

  // The mode checks above need no extended attributes, so they run everywhere; skipping ends the
  // test here.
  if (!XattrsWork(dir.Native("plain.txt"))) GTEST_SKIP() << "no user extended attributes here";
  struct Row {
    int set;
    int expected;
  } rows[] = {
      {faHidden, faHidden},  // archive cleared, hidden set
      {faSysFile | faArchive, faSysFile | faArchive},
      {faReadOnly | faHidden | faSysFile, faReadOnly | faHidden | faSysFile},
      {faArchive | faDirectory, faArchive},  // the directory bit is ignored
      {0, 0},
  };
  // The rows act on the same file in turn, so each set must replace the previous attributes, not
  // add to them. After the last row even faArchive is gone.
  for (const Row& r : rows) {
    ASSERT_EQ(FileSetAttr(dir.Sys() + "\\plain.txt", r.set), 0) << r.set;
    EXPECT_EQ(FileGetAttr(dir.Sys() + "\\plain.txt"), r.expected) << r.set;
  }
  // A dot name stays hidden whatever is set.
  ASSERT_EQ(FileSetAttr(dir.Sys() + "\\.hidden", faArchive), 0);
  EXPECT_EQ(FileGetAttr(dir.Sys() + "\\.hidden"), faArchive | faHidden);
  // The copy carries the attributes along.
  ASSERT_EQ(FileSetAttr(dir.Sys() + "\\plain.txt", faSysFile), 0);
  // The source has faSysFile without faArchive, so the copy must gain the one and also lose the
  // faArchive that a new file would show.
  ASSERT_TRUE(CopyFile(dir.Sys() + "\\plain.txt", dir.Sys() + "\\copy.txt"));
  EXPECT_EQ(FileGetAttr(dir.Sys() + "\\copy.txt"), faSysFile);
}
