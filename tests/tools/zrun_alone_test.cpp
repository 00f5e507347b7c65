// zrun's own run of computing modules: it prints what zrun_full prints for
// them without starting zrun_full, and hands everything else over (proved
// by naming a full program that does not exist: the hand-over then fails);
// its compile, which zcompile does without the full program.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bindings/registration.h"
#include "macro/compiler/funlist.h"
#include "macro/runtime/runner.h"
#include "platform/rtl/ansistring.h"
#include "tests/tools/libsnapshot_data.h"
#include "tests/tools/toolrun.h"
#include "tests/tools/zrun_report.h"

namespace {

namespace fs = std::filesystem;

using Result = ToolResult;

const std::string kNoFull = "ZRUN_FULL=/nonexistent/zrun_full ";

// Runs a shell command line in `dir`; standard error goes to a file.
Result Shell(const fs::path& dir, const std::string& command) {
  return RunCommand("cd " + ShellQuote(dir) + " && " + command, dir / "stderr.txt");
}

std::string Zrun() { return std::string("'") + ZRUN_PATH + "'"; }
std::string ZrunFull() { return "'" + (fs::path(ZRUN_PATH).parent_path() / "zrun_full").string() + "'"; }

class ZrunAlone : public ToolScratchTest {
 protected:
  // Compiles a source (UTF-8, stored in cp1251) and returns its module's name.
  std::string Module(const std::string& name, const std::string& utf8) {
    std::ofstream(dir_ / (name + ".z"), std::ios::binary) << AnsiFromUtf8(utf8);
    const Result r = Shell(dir_, Zrun() + " compile " + name + ".z --debug");
    EXPECT_EQ(r.exitCode, 0) << name << ": " << r.out;
    return name + ".WZN";
  }
};

TEST_F(ZrunAlone, ComputingModulesRunWithoutTheFullProgram) {
  const struct {
    const char* name;
    const char* source;
    const char* output;
  } rows[] = {
      {"Calls",
       "program(\"Calls\", 1)\n{\nvar integer fib, total;\n"
       "func integer Fib(integer n)\n{\n  if (n < 2) return n;\n  return Fib(n - 1) + Fib(n - 2);\n}\n"
       "func integer Add(integer ref sum, integer v)\n{\n  sum = sum + v;\n  return sum;\n}\n"
       "main\n{\n  var integer i;\n  fib = Fib(20);\n  for (i = 0; i < 10; i++) Add(total, i);\n}\n}\n",
       "fib = 6765\ntotal = 45\n"},
      // Floats and dates under the program's regional formats, strings,
      // arrays, a switch and variants.
      {"Values",
       "program(\"Values\", 1)\n{\nvar float ratio;\nvar date later;\nvar string text, picked;\n"
       "var integer list[3];\nvar variant v;\nvar bool yes;\n"
       "main\n{\n  ratio = 10 / 4.0;\n  later = later + 1.5;\n  text = \"мир\" + \", \" + \"да\";\n"
       "  list[1] = 2;\n  switch (list[1]) {\n    case 2: picked = \"два\"; break;\n    default: picked = \"?\";\n  "
       "}\n"
       "  v = ratio;\n  yes = ratio > 2;\n}\n}\n",
       "ratio = 2.5\nlater = 1899-12-31 12:00:00\ntext = \"мир, да\"\npicked = \"два\"\nlist = [0, 2, 0]\n"
       "v = 2.5\nyes = true\n"},
      // The window-free built-ins: conversions and the string methods.
      {"Strings",
       "program(\"Strings\", 1)\n{\nvar string text, upper, sub, joined;\nvar integer where, len, n, order;\n"
       "main\n{\n  text = \"  Привет, мир  \";\n  upper = text.UpperCase();\n  where = upper.Pos(\"МИР\");\n"
       "  sub = text.Trim();\n  sub = sub.SubString(1, 6);\n  len = text.Length();\n  n = StrToInt(\" 41\") + 1;\n"
       "  joined = IntToStr(n) + \"/\" + FloatToStr(IntToFloat(n) / 4) + \"/\" + IntToStr(FloatToInt(-2.5));\n"
       "  order = AnsiCompareText(\"б\", \"А\");\n}\n}\n",
       "text = \"  Привет, мир  \"\nupper = \"  ПРИВЕТ, МИР  \"\nsub = \"Привет\"\njoined = \"42/10.5/-2\"\n"
       "where = 11\nlen = 15\nn = 42\norder = 1\n"},
  };
  for (const auto& row : rows) {
    const std::string module = Module(row.name, row.source);
    const Result alone = Shell(dir_, kNoFull + Zrun() + " run " + module);
    EXPECT_EQ(alone.exitCode, 0) << row.name << ": " << alone.err;
    EXPECT_EQ(alone.out, row.output) << row.name;
    const Result full = Shell(dir_, ZrunFull() + " run " + module);
    EXPECT_EQ(full.exitCode, 0) << row.name;
    EXPECT_EQ(full.out, alone.out) << row.name;
  }
  // The task folders of the current directory are made as the full
  // program makes them.
  EXPECT_TRUE(fs::is_directory(dir_ / "Data"));
  EXPECT_TRUE(fs::is_directory(dir_ / "Temp"));
}

TEST_F(ZrunAlone, EverythingElseGoesToTheFullProgram) {
  // A built-in outside the window-free slice zrun has.
  const std::string builtin =
      Module("Builtin", "program(\"Builtin\", 1)\n{\nvar bool s;\nmain\n{\n  s = FileExists(\"none.txt\");\n}\n}\n");
  const std::string divide =
      Module("Divide", "program(\"Divide\", 1)\n{\nvar integer a, b;\nmain\n{\n  a = 7;\n  b = a / (a - 7);\n}\n}\n");
  const std::string object = Module("Object", "program(\"Object\", 1)\n{\nvar TTable table;\nmain\n{\n}\n}\n");
  const std::string plain = Module("Plain", "program(\"Plain\", 1)\n{\nvar integer a;\nmain\n{\n  a = 1;\n}\n}\n");
  for (const std::string& args : {"run " + builtin, "run " + divide, "run " + object, std::string("run none.WZN"),
                                  "run " + plain + " --user User", std::string("exec Plain.z"),
                                  std::string("compile Plain.z --fast"), std::string("run")}) {
    const Result r = Shell(dir_, kNoFull + Zrun() + " " + args);
    EXPECT_EQ(r.exitCode, 2) << args;
    EXPECT_EQ(r.out, "") << args;
    EXPECT_EQ(r.err, "zrun: cannot start /nonexistent/zrun_full\n") << args;
  }
  // No temporary folder for the full program's scratch task tree.
  const Result noScratch = Shell(dir_, "TMPDIR=/nonexistent " + kNoFull + Zrun() + " run " + plain);
  EXPECT_EQ(noScratch.exitCode, 2);
  EXPECT_EQ(noScratch.err, "zrun: cannot start /nonexistent/zrun_full\n");
  // With the full program there, the same commands print its answers.
  EXPECT_EQ(Shell(dir_, Zrun() + " run " + builtin).out, "s = false\n");
  const Result error = Shell(dir_, Zrun() + " run " + divide);
  EXPECT_EQ(error.exitCode, 2);
  EXPECT_EQ(error.out, "runtime error: Ошибка выполнения: Division by zero, Модуль: Divide.WZN, Строка: 7\n");
}

// zrun compile is zcompile's: a plain source compiles without the full
// program, with or without -o and --debug, to the full program's bytes; a
// source that uses another module goes to the full program (the one
// ZRUN_FULL names), and compiles there.
TEST_F(ZrunAlone, CompileRunsWithoutTheFullProgram) {
  std::ofstream(dir_ / "Plain.z") << "program(\"Plain\", 1)\n{\nvar integer a;\nmain\n{\n  a = 1;\n}\n}\n";
  for (const std::string flags : {"", " --debug", " -o Out.WZN", " --debug -o Out.WZN", " -o Out.WZN --debug"}) {
    const std::string written = flags.find("-o") == std::string::npos ? "Plain.WZN" : "Out.WZN";
    const Result alone = Shell(dir_, kNoFull + Zrun() + " compile Plain.z" + flags);
    EXPECT_EQ(alone.exitCode, 0) << flags << ": " << alone.err;
    EXPECT_EQ(alone.out + alone.err, "") << flags;
    const std::string bytes = ReadWholeFile(dir_ / written);
    fs::remove(dir_ / written);
    const Result full = Shell(dir_, ZrunFull() + " compile Plain.z" + flags);
    EXPECT_EQ(full.exitCode, 0) << flags;
    EXPECT_FALSE(bytes.empty()) << flags;
    EXPECT_TRUE(bytes == ReadWholeFile(dir_ / written)) << flags;
    fs::remove(dir_ / written);
  }
  // --debug writes the line table: the two modules differ.
  ASSERT_EQ(Shell(dir_, kNoFull + Zrun() + " compile Plain.z -o Plain.WZN").exitCode, 0);
  ASSERT_EQ(Shell(dir_, kNoFull + Zrun() + " compile Plain.z --debug -o Debug.WZN").exitCode, 0);
  EXPECT_FALSE(ReadWholeFile(dir_ / "Plain.WZN") == ReadWholeFile(dir_ / "Debug.WZN"));

  std::ofstream(dir_ / "Lib.z") << "module\n{\nextfunc integer Twice(integer n)\n{\n  return n * 2;\n}\n}\n";
  ASSERT_EQ(Shell(dir_, Zrun() + " compile Lib.z").exitCode, 0);
  std::ofstream(dir_ / "User.z")
      << "program(\"User\", 1)\n{\nuses Lib;\nvar integer n;\nmain\n{\n  n = Twice(4);\n}\n}\n";
  // (Bounded in time: a hand-over back to zrun would exec for ever.)
  const Result handed = Shell(dir_, kNoFull + "timeout 60 " + Zrun() + " compile User.z --debug");
  EXPECT_EQ(handed.exitCode, 2);
  EXPECT_EQ(handed.out, "");
  EXPECT_EQ(handed.err, "zrun: cannot start /nonexistent/zrun_full\n");
  EXPECT_FALSE(fs::exists(dir_ / "User.WZN"));
  // With the full program there, it compiles there.
  const Result named = Shell(dir_, Zrun() + " compile User.z --debug");
  EXPECT_EQ(named.exitCode, 0) << named.out << named.err;
  const std::string bytes = ReadWholeFile(dir_ / "User.WZN");
  ASSERT_EQ(Shell(dir_, ZrunFull() + " compile User.z --debug -o Full.WZN").exitCode, 0);
  EXPECT_FALSE(bytes.empty());
  EXPECT_TRUE(bytes == ReadWholeFile(dir_ / "Full.WZN"));
  // It runs: the used module was linked in.
  EXPECT_EQ(Shell(dir_, Zrun() + " run User.WZN").out, "n = 8\n");
}

// zrun checks modules against the built-in count of the library tables'
// text form; it must be the count the full program registers.
TEST(ZrunSnapshot, FunctionCountIsTheRegisteredOne) {
  Runner runner("", "", "");
  RegisterRunnerLibraries(&runner, true);
  EXPECT_EQ(zrun::SnapshotFunctionCount(std::string_view(kLibrarySnapshot, kLibrarySnapshotSize)),
            runner.FunList->Count());
}

}  // namespace
