// zrun compile: modules written from the sample sources (beside the source
// or where -o says, with --debug the line table), and compile errors printed
// as one line "error: LINE:COLUMN: MESSAGE" with exit code 1.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/tools/toolrun.h"

namespace {

using Result = ToolResult;

// Runs zrun with the arguments (each quoted for the shell) and collects stdout.
Result Zrun(const std::string& args) { return RunCommand(std::string("'") + ZRUN_PATH + "' " + args + " 2>/dev/null"); }

std::string ZrunQuote(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

class ZrunCompile : public ToolScratchTest {
 protected:
  static std::filesystem::path Fixture(const std::string& name) {
    return std::filesystem::path(ZOT_FIXTURES) / "macro" / name;
  }
  static std::string Read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::int32_t Int32At(const std::string& bytes, std::size_t offset) {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<std::uint8_t>(bytes.at(offset + k));
    return static_cast<std::int32_t>(v);
  }

};

}  // namespace

TEST_F(ZrunCompile, WritesModulesOfTheSamples) {
  // -o names the module; --debug sets header flag bit 1.
  for (const char* name : {"sample", "library"}) {
    const auto out = dir_ / (std::string(name) + ".WZN");
    const Result r = Zrun("compile " + ZrunQuote(Fixture(std::string(name) + ".z")) + " -o " + ZrunQuote(out) + " --debug");
    EXPECT_EQ(r.exitCode, 0) << name << ": " << r.out;
    EXPECT_EQ(r.out, "");
    const std::string bytes = Read(out);
    ASSERT_GT(bytes.size(), 11u + 308u) << name;
    EXPECT_EQ(bytes.substr(0, 3), "ZOT");
    EXPECT_EQ(Int32At(bytes, 11 + 200), std::string(name) == "library" ? 3 : 2) << name;
  }
  // Without -o the module goes beside the source, without --debug no line table.
  std::filesystem::copy_file(Fixture("sample.z"), dir_ / "copy.z");
  const Result r = Zrun("compile " + ZrunQuote(dir_ / "copy.z"));
  EXPECT_EQ(r.exitCode, 0) << r.out;
  const std::string bytes = Read(dir_ / "copy.WZN");
  ASSERT_GT(bytes.size(), 11u + 308u);
  EXPECT_EQ(Int32At(bytes, 11 + 200), 0);
  EXPECT_EQ(Int32At(bytes, 11 + 204), 3);  // the page mask of the heading
}

TEST_F(ZrunCompile, NoInstructionsNoModule) {
  const auto out = dir_ / "empty.WZN";
  const Result r = Zrun("compile " + ZrunQuote(Fixture("empty.z")) + " -o " + ZrunQuote(out));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(ZrunCompile, ErrorsOnOneLine) {
  const struct {
    const char* fixture;
    const char* line;
  } rows[] = {
      {"errors/bad_type.z",
       "error: 3:0: Синтаксическая ошибка/Syntax error in: (3 строка/line)  Неизвестный тип/Unknown type.\n"},
      {"errors/bad_column.z",
       "error: 4:13: Синтаксическая ошибка/Syntax error in: (4 строка/line 13 пос./pos)  Ожидалось ';'/Operator "
       "delimeter expected.\n"},
      {"errors/undefined.z",
       "error: 0:0: Ошибка компоновки/Build error  Тело функции не определено/Function undefined <f>.\n"},
      {"errors/no_main.z", "error: 5:0: Синтаксическая ошибка/Syntax error in: (5 строка/line)  Ошибка линкера/Link Error.\n"},
  };
  for (const auto& row : rows) {
    const auto out = dir_ / "out.WZN";
    const Result r = Zrun("compile " + ZrunQuote(Fixture(row.fixture)) + " -o " + ZrunQuote(out));
    EXPECT_EQ(r.exitCode, 1) << row.fixture;
    EXPECT_EQ(r.out, row.line) << row.fixture;
    EXPECT_FALSE(std::filesystem::exists(out)) << row.fixture;
  }
  // A source that cannot be read is reported the same way.
  const Result missing = Zrun("compile " + ZrunQuote(dir_ / "nosuch.z"));
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.out.rfind("error: 0:0: ", 0), 0u) << missing.out;
}

TEST_F(ZrunCompile, Usage) {
  for (const char* args : {"", "compile", "compile a.z b.z", "compile a.z -o", "compile a.z --fast", "frobnicate"})
    EXPECT_EQ(Zrun(args).exitCode, 2) << args;
}

// A text form "NAME.txt" beside the source becomes the binary NAME.DFM the
// compile reads (again when the text is newer); a form file that is a text
// form, and a text form with an error, are refused with their reason.
TEST_F(ZrunCompile, TextFormsBesideTheSource) {
  const std::string source =
      "program(\"Форма\", 1)\n{\nuses form;\nvar integer n;\nmain { n = StrToInt(Title.Caption); }\n}\n";
  const auto put = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  };
  const std::string form = "object F: TForm\n  Caption = 'Окно'\n  object Title: TLabel\n    Caption = '7'\n  end\nend\n";
  put("F.z", source);
  put("F.txt", form);
  Result r = Zrun("compile " + ZrunQuote(dir_ / "F.z"));
  EXPECT_EQ(r.exitCode, 0) << r.out;
  const std::string binary = Read(dir_ / "F.DFM");
  ASSERT_FALSE(binary.empty());
  EXPECT_NE(binary.find("TPF0"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "F.WZN"));

  // The text form changed later: the form file follows it.
  std::filesystem::last_write_time(dir_ / "F.DFM", std::filesystem::last_write_time(dir_ / "F.txt") - std::chrono::hours(1));
  put("F.txt", "object F: TForm\n  Caption = 'Окно'\n  object Title: TLabel\n    Caption = '8'\n  end\nend\n");
  r = Zrun("compile " + ZrunQuote(dir_ / "F.z"));
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(Read(dir_ / "F.DFM"), binary);

  // A text form with an error: its line is named.
  put("G.z", source);
  put("G.txt", "object G: TForm\n  Caption = \n");
  r = Zrun("compile " + ZrunQuote(dir_ / "G.z"));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("line 3"), std::string::npos) << r.out;

  // A form file that holds a text form, with no "NAME.txt": the message says so.
  put("H.z", source);
  put("H.DFM", form);
  r = Zrun("compile " + ZrunQuote(dir_ / "H.z"));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("H.DFM: текстовая форма вместо двоичной"), std::string::npos) << r.out;
}
