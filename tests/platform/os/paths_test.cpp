// Path names: the class library's file-name functions, the mapping of
// Windows-style cp1251 paths to OS paths and the case-insensitive resolution.
#include "platform/os/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/platform/os/testdir.h"

namespace {

// One call of a file-name function. The function is given by name, which also labels a failing
// row; arg is used by ChangeFileExt only.
struct NameRow {
  const char* function;
  std::string input;
  std::string arg;
  std::string expected;
};

// Calls the function named in the row. An unknown name gives "?", which no row expects, so a
// misspelled name fails instead of being passed over.
AnsiString Apply(const NameRow& r) {
  std::string f = r.function;
  if (f == "ExtractFilePath") return ExtractFilePath(r.input);
  if (f == "ExtractFileDir") return ExtractFileDir(r.input);
  if (f == "ExtractFileName") return ExtractFileName(r.input);
  if (f == "ExtractFileExt") return ExtractFileExt(r.input);
  if (f == "ChangeFileExt") return ChangeFileExt(r.input, r.arg);
  if (f == "NormalDir") return NormalDir(r.input);
  if (f == "IncludeTrailingBackslash") return IncludeTrailingBackslash(r.input);
  if (f == "ExcludeTrailingBackslash") return ExcludeTrailingBackslash(r.input);
  if (f == "ExpandFileName") return ExpandFileName(r.input);
  return "?";
}

}  // namespace

TEST(Paths, FileNameFunctions) {
  // The rows fix the edge cases. A dot in a directory name is no extension, so "\a.b\c" has none.
  // NormalDir takes a single letter as a drive, turning "C" into "C:\", but leaves "C:" and the
  // empty string alone, while IncludeTrailingBackslash makes "\" of an empty string.
  // ExpandFileName drops the drive, folds doubled separators and stops at the root when ".." would
  // climb above it.
  const NameRow rows[] = {
      {"ExtractFilePath", "\\Task\\Macro\\ZK_START.WZN", "", "\\Task\\Macro\\"},
      {"ExtractFilePath", "ZK_START.WZN", "", ""},
      {"ExtractFilePath", "C:\\x", "", "C:\\"},
      {"ExtractFilePath", "C:x", "", "C:"},
      {"ExtractFilePath", "/home/u/f.txt", "", "/home/u/"},
      {"ExtractFilePath", "\\logs\\at 12:30.txt", "", "\\logs\\"},  // a colon inside a name is no drive
      {"ExtractFileDir", "\\a\\b\\c.txt", "", "\\a\\b"},
      {"ExtractFileDir", "\\c.txt", "", "\\"},
      {"ExtractFileDir", "C:\\x", "", "C:\\"},
      {"ExtractFileName", "\\a\\b\\c.txt", "", "c.txt"},
      {"ExtractFileName", "C:x.txt", "", "x.txt"},
      {"ExtractFileName", "\\a\\b\\", "", ""},
      {"ExtractFileExt", "\\a.b\\c", "", ""},
      {"ExtractFileExt", "x.WZN", "", ".WZN"},
      {"ExtractFileExt", "x.tar.gz", "", ".gz"},
      {"ChangeFileExt", "\\a\\x.Z", ".WZN", "\\a\\x.WZN"},
      {"ChangeFileExt", "x", ".DFM", "x.DFM"},
      {"ChangeFileExt", "x.txt", "", "x"},
      {"ChangeFileExt", "\\a.b\\c", ".z", "\\a.b\\c.z"},
      {"NormalDir", "", "", ""},
      {"NormalDir", "C", "", "C:\\"},
      {"NormalDir", "C:", "", "C:"},
      {"NormalDir", "\\Task", "", "\\Task\\"},
      {"NormalDir", "\\Task\\", "", "\\Task\\"},
      {"IncludeTrailingBackslash", "", "", "\\"},
      {"IncludeTrailingBackslash", "a", "", "a\\"},
      {"IncludeTrailingBackslash", "a/", "", "a/"},
      {"ExcludeTrailingBackslash", "a\\", "", "a"},
      {"ExpandFileName", "\\a\\.\\b\\..\\c", "", "\\a\\c"},
      {"ExpandFileName", "C:\\x\\\\y\\", "", "\\x\\y\\"},
      {"ExpandFileName", "\\..\\..", "", "\\"},
      {"ExpandFileName", "", "", ""},
  };
  for (const NameRow& r : rows) EXPECT_EQ(Apply(r), r.expected) << r.function << "(" << r.input << ")";
}

TEST(Paths, ExpandFileNameUsesTheCurrentDirectory) {
  TTestDir dir;
  // The current directory belongs to the whole process, so it is saved here and restored before
  // the results are checked; a failed check then cannot affect later tests.
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  ASSERT_TRUE(os::SetCurrentDir(dir.Sys()));
  // Neither sub nor Data exists in the new directory: the name is expanded as text, without
  // looking at the disk.
  AnsiString expanded = ExpandFileName("sub\\..\\Data\\f.txt");
  AnsiString cwd = os::GetCurrentDir();
  ASSERT_EQ(::chdir(old), 0);
  // GetCurrentDir ends with a backslash, unlike Sys().
  EXPECT_EQ(cwd, dir.Sys() + "\\");
  EXPECT_EQ(expanded, dir.Sys() + "\\Data\\f.txt");
}

TEST(Paths, NativeFormDropsDriveAndConvertsText) {
  EXPECT_EQ(os::NativePath("C:\\x\\y.txt"), "/x/y.txt");
  // Without a separator after the colon the path is relative, and it stays so when the drive is
  // dropped.
  EXPECT_EQ(os::NativePath("C:rel\\y"), "rel/y");
  // The system form holds one cp1251 byte per letter and the OS form is UTF-8, so both text and
  // separators change. The next line checks the way back.
  EXPECT_EQ(os::NativePath(AnsiString(CP1251("\\Задачи\\Итог.rvf"))), "/Задачи/Итог.rvf");
  EXPECT_EQ(os::PathFromNative("/Задачи/Итог.rvf"), AnsiString(CP1251("\\Задачи\\Итог.rvf")));
}

TEST(Paths, CaseInsensitiveResolution) {
  TTestDir dir;
  // a.txt and A.TXT differ only in case and must exist side by side, so the test needs a
  // case-sensitive file system.
  for (const char* f : {"Task/Data/Stand.DBF", "Task/Macro/ZK_START.WZN", "Task/Users/User1/Macro.sys/settings.ini",
                        "Task/Отчёты/Итог.rvf", "Task/dup/a.txt", "Task/dup/A.TXT"})
    dir.Write(f, "x");
  // Each part of a path is matched against the disk in turn. Where nothing is found, the rest
  // keeps the spelling given: "TASK\NoSuch\Deeper\x.txt" has only its first part corrected, to
  // "Task". For "a.TXT" there is no exact name, and "A.TXT" wins over "a.txt" because "A" (0x41)
  // sorts before "a" (0x61). A ".." is kept in the result, and the part after it is still matched.
  struct Row {
    std::string path;      // below the test directory, system form
    std::string expected;  // below the test directory, OS form
  } rows[] = {
      {"TASK\\DATA\\stand.dbf", "Task/Data/Stand.DBF"},
      {"task\\macro\\zk_start.wzn", "Task/Macro/ZK_START.WZN"},
      {"Task\\Users\\USER1\\MACRO.SYS\\Settings.INI", "Task/Users/User1/Macro.sys/settings.ini"},
      {std::string(CP1251("task\\ОТЧЁТЫ\\итог.RVF")), "Task/Отчёты/Итог.rvf"},
      {"task/DATA/Stand.dbf", "Task/Data/Stand.DBF"},
      {"Task\\Data\\new.db", "Task/Data/new.db"},            // a file about to be created
      {"TASK\\NoSuch\\Deeper\\x.txt", "Task/NoSuch/Deeper/x.txt"},
      {"Task\\dup\\a.TXT", "Task/dup/A.TXT"},                // two variants: the first in byte order
      {"Task\\dup\\a.txt", "Task/dup/a.txt"},                // an exact name always wins
      {"task\\data\\", "Task/Data/"},
      {"Task\\Data\\..\\MACRO\\zk_start.WZN", "Task/Data/../Macro/ZK_START.WZN"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(os::ResolvePath(dir.Sys() + "\\" + r.path), dir.Native(r.expected)) << r.path;
}

TEST(Paths, RuntimeDirIsPrivate) {
  TTestDir dir;
  TScopedEnv env("XDG_RUNTIME_DIR", dir.Native());
  std::string rt = os::RuntimeDir();
  // The test never creates zot, so RuntimeDir must make it itself.
  ASSERT_EQ(rt, dir.Native("zot"));
  struct stat st;
  ASSERT_EQ(::stat(rt.c_str(), &st), 0);
  // Only the permission bits are compared: full access for the owner, none for group and others.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A directory that others may write to is refused.
  ::chmod(rt.c_str(), 0777);
  // The refusal is an empty string, so callers must check for it before building a path from the
  // result. The directory is not quietly set back to 0700 and used.
  EXPECT_EQ(os::RuntimeDir(), "");
}
