// The configuration record: zot.ini defaults and clamps, directories, the
// settings.ini files, the registry helpers' default write-back, the logs.

#include "shell/core/global.h"

#include "platform/os/registry.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/sysutils.h"
#include "shell/core/bigini.h"
#include "shell/core/globalstrings.h"
#include "shell/core/p_entry.h"
#include "shelltest.h"

namespace {

namespace GS = GlobalStrings;

// LocalConfig is shared by the whole process. This fixture clears User beforehand and puts
// Directories back afterwards; it does not reset the other fields, so a test must set those it
// depends on.
class Config : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    saved_ = LocalConfig.Directories;
    LocalConfig.User = {};
  }
  void TearDown() override {
    LocalConfig.Directories = saved_;
    ShellTest::TearDown();
  }
  _Directories saved_;
};

TEST_F(Config, MissingZotIniGivesDefaults) {
  // Each of these is set to something other than its default, so the checks below pass only if
  // reading really assigns the defaults when the file is missing.
  LocalConfig.LORSMode = 0;
  LocalConfig.ShowDynamicTips = false;
  LocalConfig.DeleteReportSource = false;
  LocalConfig.QuickLoad = true;
  ASSERT_TRUE(ReadTaskSettings(Sys("System/zot.ini")));
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(Utf8FromAnsi(LocalConfig.MacroPageNames.Names[i]), "Закладка " + std::to_string(i));
  EXPECT_EQ(LocalConfig.LORSMode, 2);
  EXPECT_TRUE(LocalConfig.ShowDynamicTips);
  EXPECT_EQ(LocalConfig.DynamicTipsSpeed, 2);
  EXPECT_TRUE(LocalConfig.DeleteReportSource);
  EXPECT_FALSE(LocalConfig.QuickLoad);
  EXPECT_FALSE(LocalConfig.LoadStringResource);
  EXPECT_FALSE(LocalConfig.RemoteSettings);
  EXPECT_FALSE(LocalConfig.LocalRightsAndUsers);
  EXPECT_FALSE(LocalConfig.ShowActivePanel);
  EXPECT_FALSE(Exists("System/zot.ini"));  // reading creates nothing
}

TEST_F(Config, LorsModeIsClampedAndSpeedIsNot) {
  struct Row {
    const char* value;
    int mode;
  };
  // A value outside 0 to 3 is replaced by the default 2, not by the nearest limit: "7" does not
  // become 3, nor "-1" become 0. Text that is no number also gives 2, while the limits 0 and 3 are
  // accepted.
  const Row rows[] = {{"7", 2}, {"-1", 2}, {"3", 3}, {"0", 0}, {"x", 2}};
  for (const Row& row : rows) {
    WriteText("zot.ini",
              std::string("[MacroEngine]\nLORSMode=") + row.value + "\n[DynamicTips]\nDynamicTipsSpeed=17\n");
    ASSERT_TRUE(ReadTaskSettings(Sys("zot.ini")));
    EXPECT_EQ(LocalConfig.LORSMode, row.mode) << row.value;
    // The speed is taken as written, so code that uses it cannot count on a range.
    EXPECT_EQ(LocalConfig.DynamicTipsSpeed, 17);
  }
}

TEST_F(Config, TaskSettingsRoundTrip) {
  WriteText("zot.ini",
            "[MacroPages]\nPageName_1=Продажи\n"
            "[MacroEngine]\nQuickLoad=1\nLoadStringResource=5\nDeleteReportSource=0\n"
            "[NetworkSettings]\nRemoteSettings=1\nLocalRightsAndUsers=1\n"
            "[DynamicTips]\nShowDynamicTips=0\n[Misc]\nShowActivePanel=1\n");
  ASSERT_TRUE(ReadTaskSettings(Sys("zot.ini")));
  EXPECT_EQ(Utf8FromAnsi(LocalConfig.MacroPageNames.Names[1]), "Продажи");
  EXPECT_TRUE(LocalConfig.QuickLoad);
  EXPECT_TRUE(LocalConfig.LoadStringResource);  // any non-zero integer is true
  EXPECT_FALSE(LocalConfig.DeleteReportSource);
  EXPECT_TRUE(LocalConfig.RemoteSettings);
  EXPECT_TRUE(LocalConfig.LocalRightsAndUsers);
  EXPECT_FALSE(LocalConfig.ShowDynamicTips);
  EXPECT_TRUE(LocalConfig.ShowActivePanel);

  // The file above has no LORSMode, so reading left the default 2. Setting 1 makes the written
  // value differ from the default.
  LocalConfig.LORSMode = 1;
  ASSERT_TRUE(WriteTaskSettings(Sys("out.ini")));
  TZSIniFile out(Sys("out.ini"));
  // The flag was read from 5 but is kept as a bool, so it is written back as 1; the original
  // number is not preserved.
  EXPECT_EQ(out.ReadString("MacroEngine", "LoadStringResource", ""), "1");
  EXPECT_EQ(out.ReadString("MacroEngine", "LORSMode", ""), "1");
  EXPECT_EQ(Utf8FromAnsi(out.ReadString("MacroPages", "PageName_0", "")), "Закладка 0");
  // Memory now holds 3 and the file 1, so the check on LORSMode can pass only if the value is read
  // again.
  LocalConfig.LORSMode = 3;
  ASSERT_TRUE(ReadTaskSettings(Sys("out.ini")));
  EXPECT_EQ(LocalConfig.LORSMode, 1);
  EXPECT_TRUE(LocalConfig.LocalRightsAndUsers);
}

TEST_F(Config, DirectoriesAreFilledEvenWhenOneIsMissing) {
  for (const char* d : {"Data", "Macro", "Temp", "Media", "Report", "System/Macro.sys", "Users/User3/Macro.sys"})
    MakeDirs(std::string("t/") + d);
  AnsiString root = Sys("t");
  // The false result only reports that a folder is missing; the paths have been assigned all the
  // same, including the one to the absent Report\Work. Callers must look at the result, because
  // the paths alone do not show it.
  EXPECT_FALSE(SetTaskDirectories(root));  // Report\Work is missing
  // A reference, not a copy: the later checks through `d` see what SetUserDirectories changes.
  const _Directories& d = LocalConfig.Directories;
  EXPECT_EQ(d.MainPath(), root + "\\");
  EXPECT_EQ(d.ReportWorkDir(), root + "\\Report\\Work\\");
  EXPECT_EQ(d.SysMacDir(), root + "\\System\\Macro.sys\\");
  EXPECT_EQ(d.UsersDir(), root + "\\Users\\");
  MakeDirs("t/Report/Work");
  EXPECT_TRUE(SetTaskDirectories(root));

  // The number becomes part of the folder name: 3 gives Users\User3, which was made above, while 4
  // gives User4, which was not, so the last call returns false.
  LocalConfig.User.Directory = 3;
  EXPECT_TRUE(SetUserDirectories(root));
  EXPECT_EQ(d.UserDir(), root + "\\Users\\User3\\");
  EXPECT_EQ(d.UserMacDir(), root + "\\Users\\User3\\Macro.sys\\");
  LocalConfig.User.Directory = 4;
  EXPECT_FALSE(SetUserDirectories(root));
}

TEST_F(Config, RegistryReadsWriteTheirDefaultBack) {
  const std::string_view key = GS::RegCompanies;
  // Missing: the default, written back.
  EXPECT_EQ(RegReadInteger(key, GS::RegQuickLogin, 0), 0);
  {
    // Looks at the registry directly, because another RegReadInteger would write a default itself
    // and could not prove that the first call had done so.
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(AnsiString(key), false));
    EXPECT_TRUE(reg.ValueExists("QuickLogin"));
    EXPECT_EQ(reg.ReadInteger("QuickLogin"), 0);
  }
  // Stored as -1: always the default, and rewritten with it.
  RegWriteInteger(key, GS::RegQuickLogin, -1);
  EXPECT_EQ(RegReadInteger(key, GS::RegQuickLogin, 5), 5);
  // The differing default shows where the value comes from: the call before replaced -1 with 5, so
  // 9 is ignored. As a result -1 cannot be kept as a real setting for this function.
  EXPECT_EQ(RegReadInteger(key, GS::RegQuickLogin, 9), 5);
  RegWriteInteger(key, GS::RegQuickLogin, 1);
  EXPECT_EQ(RegReadInteger(key, GS::RegQuickLogin, 0), 1);
  // A string where an integer belongs: the default, written over it.
  RegWriteString(key, "Odd", "text");
  EXPECT_EQ(RegReadInteger(key, "Odd", 3), 3);
  EXPECT_EQ(RegReadInteger(key, "Odd", 4), 3);

  // Strings: an absent value with an empty default writes nothing.
  EXPECT_EQ(RegReadString(key, GS::RegLastUserName, ""), "");
  {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(AnsiString(key), false));
    EXPECT_FALSE(reg.ValueExists("LastUserName"));
  }
  EXPECT_EQ(RegReadString(key, GS::RegLastUserName, "Ann"), "Ann");
  // "Ann" was stored by the previous call, so the new default no longer counts.
  EXPECT_EQ(RegReadString(key, GS::RegLastUserName, "Bob"), "Ann");
  RegWriteString(key, GS::RegLastUserName, CP1251("Пётр"));
  EXPECT_EQ(RegReadString(key, GS::RegLastUserName, ""), CP1251("Пётр"));
}

TEST_F(Config, SettingsFilesOpenLazilyAndKeepLongValues) {
  _LocalConfig config;
  // Without directories the files would be "settings.ini" of the current
  // directory; point them into the test's tree first.
  config.Directories.SysMacDir() = Sys("sys") + "\\";
  config.Directories.UserMacDir() = Sys("user") + "\\";
  MakeDirs("sys");
  MakeDirs("user");
  EXPECT_FALSE(config.SectionExists("S", true));
  std::string v3000(3000, 'x'), v5000(5000, 'y');
  // The bool after the key picks the file: true is the settings.ini in the system macro folder,
  // false the one in the user's. The same section and key may exist in both independently.
  config.WriteString("S", "a", true, v3000);
  config.WriteString("S", "b", true, v5000);
  config.WriteInteger("S", "n", false, 12);
  config.WriteBool("S", "f", false, true);
  EXPECT_TRUE(Exists("sys/settings.ini"));
  EXPECT_TRUE(Exists("user/settings.ini"));
  EXPECT_EQ(config.ReadString("S", "a", true, ""), v3000);
  // Reading returns at most 4094 bytes, so 5000 come back cut while the 3000 above come back
  // whole. A longer value should not be read and written back, as its end would be lost.
  EXPECT_EQ(config.ReadString("S", "b", true, ""), std::string(4094, 'y'));
  EXPECT_EQ(config.ReadInteger("S", "n", false, 0), 12);
  EXPECT_EQ(config.ReadInteger("S", "n", true, -3), -3);  // the other file
  EXPECT_TRUE(config.ReadBool("S", "f", false, false));
  EXPECT_TRUE(config.ValueExists("S", "a", true));
  config.DeleteKey("S", "a", true);
  EXPECT_FALSE(config.ValueExists("S", "a", true));
  TStringList sections;
  config.ReadSections(&sections, false);
  // The user's file holds only section S, with n and f; the entries a and b went to the other
  // file.
  EXPECT_EQ(sections.Count(), 1);
  config.EraseSection("S", false);
  EXPECT_FALSE(config.SectionExists("S", false));
  // Both calls must return the same object, so settings read through it and through the wrappers
  // refer to one opened file.
  EXPECT_EQ(config.GetGlobalSettings(), config.GetGlobalSettings());  // opened once, kept
}

TEST_F(Config, ProblemListWrappers) {
  _LocalConfig config;
  config.Directories.SystemDir() = Sys("System") + "\\";
  WriteText("System/problems.ini", "[stand]\nDBaseName=stand\nProblemCode=3\n");
  EXPECT_TRUE(config.LoadProblemEntries());
  EXPECT_EQ(config.GetProblemEntries()->ProblemEntryCount(), 1);
  config.GetProblemEntries()->AddProblemEntry("glossary", 2);
  EXPECT_TRUE(config.SaveProblemEntries());
  EXPECT_NE(ReadText("System/problems.ini").find("[glossary]"), std::string::npos);
  // The folder is looked up at each save, so the entries already loaded do not help once the path
  // leads nowhere; the failure is returned as false.
  config.Directories.SystemDir() = Sys("missing") + "\\";
  EXPECT_FALSE(config.SaveProblemEntries());  // the directory is not there
}

TEST_F(Config, LogsWriteEntriesAndNeverRaise) {
  MakeDirs("System");
  LocalConfig.Directories.SystemDir() = Sys("System") + "\\";
  LogException(Exception("first"));
  LogException(Exception(AnsiString(CP1251("второе"))));
  std::string log = ReadText("System/errors.log");
  // An entry starts with a line break and "> ", so the log itself begins with them. rfind with
  // position 0 tests the beginning of the text only.
  ASSERT_EQ(log.rfind("\n> ", 0), 0u);
  EXPECT_NE(log.find("\nfirst\n> "), std::string::npos);
  // Nothing follows the message, not even a line break; the next entry brings its own.
  EXPECT_EQ(log.substr(log.size() - std::string("второе").size()), "второе");

  AnsiString other = Sys("System/mdefs.log");
  LogMessageTo(other, "one", false);
  LogMessageTo(other, "two", false);
  EXPECT_NE(ReadText("System/mdefs.log").find("one"), std::string::npos);
  // The last argument decides between adding and starting over: false kept "one" when "two" was
  // logged, true empties the file before "three" is written.
  LogExceptionTo(other, Exception("three"), true);
  std::string truncated = ReadText("System/mdefs.log");
  EXPECT_EQ(truncated.find("one"), std::string::npos);
  EXPECT_NE(truncated.find("three"), std::string::npos);

  LogMessageTo(Sys("no/such/dir/x.log"), "lost", false);  // no raise

  // Before a task is open the error log goes to the user's configuration folder.
  LocalConfig.Directories.SystemDir().clear();
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // The text is copied at once, since the pointer from getenv may no longer be valid after setenv.
  // Afterwards `saved` is only tested for null, which tells a variable that was unset from one
  // that was empty.
  std::string savedValue = saved ? saved : "";
  setenv("XDG_CONFIG_HOME", Native("config").c_str(), 1);
  LogException(Exception("early"));
  if (saved) setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
  EXPECT_NE(ReadText("config/zot/errors.log").find("early"), std::string::npos);
}

TEST(MakeRVTag, BlanksBecomeCodeOne) {
  // Each blank is replaced on its own, so two in a row give two codes and the length stays the
  // same. The returned buffer belongs to the caller, who frees it with StrDispose.
  char* tag = MakeRVTag("a b  c");
  EXPECT_EQ(std::string(tag), std::string("a\1b\1\1c"));
  StrDispose(tag);
}

}  // namespace
