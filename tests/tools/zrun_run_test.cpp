// zrun run and zrun exec: sample programs compiled and run with their
// globals printed one per line in declaration order (every kind of value),
// modules found in a task tree, a module form, and load, run-time and
// compile errors with their lines and exit codes.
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
#include "platform/rtl/streams.h"
#include "platform/vcl/filer.h"
#include "tests/tools/toolrun.h"

namespace {

namespace fs = std::filesystem;

using Result = ToolResult;

Result Zrun(const std::string& args) { return RunCommand(std::string("'") + ZRUN_PATH + "' " + args + " 2>/dev/null"); }

std::string RunQuote(const fs::path& p) { return "'" + p.string() + "'"; }

fs::path Fixture(const std::string& name) { return fs::path(ZOT_FIXTURES) / "macro" / name; }

class ZrunRun : public ToolScratchTest {
 protected:
  // Copies a fixture into the scratch directory (subdirectories made).
  fs::path Copy(const std::string& fixture, const fs::path& to) {
    fs::create_directories((dir_ / to).parent_path());
    fs::copy_file(Fixture(fixture), dir_ / to, fs::copy_options::overwrite_existing);
    return dir_ / to;
  }
  // A source written in UTF-8, stored in cp1251.
  fs::path Write(const fs::path& to, const std::string& utf8) {
    fs::create_directories((dir_ / to).parent_path());
    std::ofstream(dir_ / to, std::ios::binary) << AnsiFromUtf8(utf8);
    return dir_ / to;
  }
  // A form fixture in the text form, stored in the binary form files have.
  void BinaryForm(const std::string& fixture, const fs::path& to) {
    std::ifstream in(Fixture(fixture), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    TStringStream input(text.str());
    TFileStream output((dir_ / to).string(), fmCreate);
    ObjectTextToResource(input, output);
  }

};

TEST_F(ZrunRun, ExecPrintsGlobalsInDeclarationOrder) {
  const struct {
    const char* fixture;
    const char* output;
  } rows[] = {
      {"sample.z", "total = 30\nsquares = [0, 1, 4, 9, 16]\nlabel = \"тридцать\"\naverage = 6\n"},
      // Floats under the program's formats, dates as yyyy-mm-dd hh:nn:ss,
      // objects by their class.
      {"run/values.z",
       "count = -42\nnone = 0\nlist = [1, 0, 3]\nratio = 2.5\nwhole = 4\ntext = \"Привет, мир\"\nempty = \"\"\n"
       "yes = true\nno = false\nstart = 1899-12-30 00:00:00\nlater = 1899-12-31 12:00:00\nnothing = empty\n"
       "number = 7\nwords = [empty, \"два\"]\ntable = TTable\n"},
  };
  for (const auto& row : rows) {
    const Result r = Zrun("exec " + RunQuote(Fixture(row.fixture)));
    EXPECT_EQ(r.exitCode, 0) << row.fixture;
    EXPECT_EQ(r.out, row.output) << row.fixture;
  }
  // exec leaves nothing beside the source.
  Copy("sample.z", "s/sample.z");
  EXPECT_EQ(Zrun("exec " + RunQuote(dir_ / "s/sample.z")).exitCode, 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "s"), fs::directory_iterator()), 1);
}

TEST_F(ZrunRun, RunFindsModulesInTheTaskTree) {
  // The library is compiled beside the program, then the task tree gets the
  // program in Macro and the library only in System\Macro.sys.
  Copy("library.z", "build/library.z");
  Write("build/Calc.z",
        "program(\"Calc\", 1)\n{\nuses library;\nvar integer twice;\nvar string hello;\n"
        "main\n{\n  twice = Twice(21);\n  hello = Greeting(\"мир\");\n}\n}\n");
  ASSERT_EQ(Zrun("compile " + RunQuote(dir_ / "build/library.z")).exitCode, 0);
  ASSERT_EQ(Zrun("compile " + RunQuote(dir_ / "build/Calc.z")).exitCode, 0);
  fs::create_directories(dir_ / "Task/Macro");
  fs::create_directories(dir_ / "Task/System/Macro.sys");
  fs::copy_file(dir_ / "build/Calc.WZN", dir_ / "Task/Macro/Calc.WZN");
  fs::copy_file(dir_ / "build/library.WZN", dir_ / "Task/System/Macro.sys/library.WZN");

  const Result r = Zrun("run " + RunQuote(dir_ / "Task/Macro/Calc.WZN") + " --task " + RunQuote(dir_ / "Task"));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "twice = 42\nhello = \"Привет, мир\"\n");

  // Rooted at the module's own directory the library is not there.
  const Result alone = Zrun("run " + RunQuote(dir_ / "Task/Macro/Calc.WZN"));
  EXPECT_EQ(alone.exitCode, 2);
  EXPECT_EQ(alone.out, "load error: Невозможно загрузить Модуль.ЗОТ <library>\n");

  // Beside the library the module runs without a task tree.
  const Result beside = Zrun("run " + RunQuote(dir_ / "build/Calc.WZN"));
  EXPECT_EQ(beside.exitCode, 0);
  EXPECT_EQ(beside.out, r.out);
}

TEST_F(ZrunRun, ModuleWithAForm) {
  Copy("forms/buttons.z", "buttons.z");
  BinaryForm("forms/buttons.txt", "buttons.DFM");
  const Result r = Zrun("exec " + RunQuote(dir_ / "buttons.z"));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out,
            "ButtonsForm = TForm\nOkButton = TButton\nCancelButton = TButton\nTitle = TLabel\nclicks = 0\n"
            "allowClose = false\n");
}

TEST_F(ZrunRun, Errors) {
  // A compiled module with one byte of its code changed.
  Copy("sample.z", "bad/sample.z");
  ASSERT_EQ(Zrun("compile " + RunQuote(dir_ / "bad/sample.z")).exitCode, 0);
  {
    std::fstream f(dir_ / "bad/sample.WZN", std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(0, std::ios::end);
    const auto size = static_cast<std::streamoff>(f.tellg());
    f.seekg(size - 20);
    char c;
    f.get(c);
    f.seekp(size - 20);
    f.put(static_cast<char>(c ^ 0x5A));
  }
  Write("lib/Lib.z", "module\n{\nextfunc integer F() { return 1; }\n}\n");
  ASSERT_EQ(Zrun("compile " + RunQuote(dir_ / "lib/Lib.z")).exitCode, 0);

  const struct {
    const char* name;
    std::string args;
    int exitCode;
    std::string output;
  } rows[] = {
      {"run-time error with file and line", "exec " + RunQuote(Fixture("run/divide.z")), 2,
       "runtime error: Ошибка выполнения: Division by zero, Модуль: divide.WZN, Строка: 9\n"},
      {"damaged module", "run " + RunQuote(dir_ / "bad/sample.WZN"), 2,
       "load error: Невозможно загрузить Модуль.ЗОТ <sample.WZN>, причина: Модуль.ЗОТ поврежден\n"},
      {"missing module", "run " + RunQuote(dir_ / "none.WZN"), 2,
       "load error: Невозможно загрузить Модуль.ЗОТ <" + (dir_ / "none.WZN").string() + ">\n"},
      {"library module has no main", "run " + RunQuote(dir_ / "lib/Lib.WZN"), 2,
       "runtime error: Невозможно выполнить Модуль.ЗОТ, нет main функции\n"},
      {"compile error", "exec " + RunQuote(Fixture("errors/bad_type.z")), 1,
       "error: 3:0: Синтаксическая ошибка/Syntax error in: (3 строка/line)  Неизвестный тип/Unknown type.\n"},
  };
  for (const auto& row : rows) {
    const Result r = Zrun(row.args);
    EXPECT_EQ(r.exitCode, row.exitCode) << row.name;
    EXPECT_EQ(r.out, row.output) << row.name;
  }
}

TEST_F(ZrunRun, Usage) {
  for (const char* args : {"run", "run a.WZN b.WZN", "run a.WZN --task", "run a.WZN --fast", "exec", "exec a.z b.z",
                           "exec --debug"})
    EXPECT_EQ(Zrun(args).exitCode, 2) << args;
}

}  // namespace
