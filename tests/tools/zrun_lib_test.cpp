// zrun runs macros that use the general function library as the main
// program would, minus its windows: the program's regional formats, a local
// task with settings files, users and the logged-in user, and a line on
// standard error for every host service that needs a window.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/rtl/ansistring.h"
#include "tests/tools/toolrun.h"

namespace {

namespace fs = std::filesystem;

using Result = ToolResult;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string LibQuote(const fs::path& p) { return "'" + p.string() + "'"; }

class ZrunLibrary : public ToolScratchTest {
 protected:
  Result Zrun(const std::string& args) {
    return RunCommand(std::string("'") + ZRUN_PATH + "' " + args, dir_ / "stderr.txt");
  }
  // A file written from UTF-8 text, stored in cp1251.
  fs::path Write(const fs::path& to, const std::string& utf8) {
    fs::create_directories((dir_ / to).parent_path());
    std::ofstream(dir_ / to, std::ios::binary) << AnsiFromUtf8(utf8);
    return dir_ / to;
  }
};

TEST_F(ZrunLibrary, ExecPrintsWhatTheLibraryGave) {
  const fs::path fixtures = fs::path(ZOT_FIXTURES) / "macro" / "run";
  const Result r = Zrun("exec " + LibQuote(fixtures / "library.z"));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, Slurp(fixtures / "library.out"));
  // The status bar is a window: its service is printed, nothing else.
  EXPECT_EQ(r.err, "zrun: host service 1005: готово\n");
}

TEST_F(ZrunLibrary, TaskAndUserOptions) {
  Write("Firm/Users/Users.ini",
        "[Users]\nUserCount=2\n[User_1]\nName=Анна\nDirectory=2\nID=11\n[User_2]\nName=Boris\nDirectory=3\nID=12\n");
  fs::create_directories(dir_ / "Firm/Users/User2/Macro.sys");
  fs::create_directories(dir_ / "Firm/System/Macro.sys");
  Write("Firm/System/zot.ini", "[NetworkSettings]\nRemoteSettings=0\n");
  Write("who.z",
        "program(\"who\", 1)\n{\n"
        "var string name, id, other, company, mine;\nvar bool net;\n"
        "main\n{\n"
        "  name = GetUserName();\n  id = GetUserID();\n  other = GetIDByUser(\"boris\");\n"
        "  company = GetCompanyName();\n  net = IsNetFunctionality();\n"
        "  WriteStringL(\"S\", \"k\", \"v\");\n  WriteStringG(\"S\", \"g\", \"w\");\n"
        "  mine = ReadStringL(\"S\", \"k\", \"\");\n"
        "}\n}\n");
  const Result r =
      Zrun("exec " + LibQuote(dir_ / "who.z") + " --task " + LibQuote(dir_ / "Firm") + " --user " + LibQuote("анна"));
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out,
            "name = \"Анна\"\nid = \"11\"\nother = \"12\"\ncompany = \"Firm\"\nmine = \"v\"\nnet = false\n");
  EXPECT_EQ(r.err, "");
  // The settings went into the task's files: the user's own and the task-wide one.
  EXPECT_NE(Slurp(dir_ / "Firm/Users/User2/Macro.sys/settings.ini").find("k=v"), std::string::npos);
  EXPECT_NE(Slurp(dir_ / "Firm/System/Macro.sys/settings.ini").find("g=w"), std::string::npos);
}

// A task whose user has written no setting yet has no Macro.sys folder:
// the first write creates it instead of stopping the macro.
TEST_F(ZrunLibrary, FirstSettingCreatesTheUsersFolder) {
  Write("Firm/Users/Users.ini", "[Users]\nUserCount=1\n[User_1]\nName=Анна\nDirectory=2\nID=11\n");
  Write("Firm/System/zot.ini", "[NetworkSettings]\nRemoteSettings=0\n");
  Write("first.z",
        "program(\"first\", 1)\n{\nvar string mine, all;\nmain\n{\n"
        "  WriteStringL(\"S\", \"k\", \"v\");\n  WriteStringG(\"S\", \"g\", \"w\");\n"
        "  mine = ReadStringL(\"S\", \"k\", \"\");\n  all = ReadStringG(\"S\", \"g\", \"\");\n}\n}\n");
  const Result r =
      Zrun("exec " + LibQuote(dir_ / "first.z") + " --task " + LibQuote(dir_ / "Firm") + " --user " + LibQuote("анна"));
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "mine = \"v\"\nall = \"w\"\n");
  EXPECT_NE(Slurp(dir_ / "Firm/Users/User2/Macro.sys/settings.ini").find("k=v"), std::string::npos);
  EXPECT_NE(Slurp(dir_ / "Firm/System/Macro.sys/settings.ini").find("g=w"), std::string::npos);
}

TEST_F(ZrunLibrary, MessageBoxesAnswerTheirFirstButton) {
  Write("box.z",
        "program(\"box\", 1)\n{\nvar integer yes, ok;\nmain\n{\n"
        "  yes = MessageDlg(\"Удалить?\", 3, 3);\n  ok = MessageDlg(\"Всё\", 2, 0);\n  ShowMessage(\"Готово\");\n}\n}\n");
  const Result r = Zrun("exec " + LibQuote(dir_ / "box.z"));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "yes = 6\nok = 1\n");
  EXPECT_EQ(r.err,
            "zrun: host service 1014: (empty)\nzrun: message box 3: Удалить? -> 6\n"
            "zrun: host service 1014: (empty)\nzrun: message box 2: Всё -> 1\n"
            "zrun: host service 1014: (empty)\nzrun: message box -1: Готово -> 1\n");
}

TEST_F(ZrunLibrary, OptionsAreChecked) {
  for (const char* args : {"exec a.z --user", "exec a.z --task", "exec a.z --user a --user b", "run a.WZN --user"})
    EXPECT_EQ(Zrun(args).exitCode, 2) << args;
}

}  // namespace
