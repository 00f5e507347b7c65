// Compiling a source file into a module file: the file names beside the
// source, the module written whole or not at all, and no file for a source
// without instructions.
#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "macro/compiler/compilefile.h"
#include "tests/common/tempdir.h"
#include "tests/macro/compiler/testlib.h"

namespace {

class CompileFile : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_.emplace("zot-compilefile");
    dir_ = tmp_->path();
    options_.Register = testlib::Register;
  }
  void TearDown() override { tmp_.reset(); }
  std::string Put(const std::string& name, const std::string& text) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  int FileCount() {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) n += entry.is_regular_file() ? 1 : 0;
    return n;
  }

  std::optional<zottest::TempDir> tmp_;
  std::filesystem::path dir_;
  TCompileFileOptions options_;
};

}  // namespace

TEST(CompileFileNames, BesideTheSource) {
  EXPECT_EQ(ModuleFileFor("c:\\macro\\Report.z"), "c:\\macro\\Report.WZN");
  EXPECT_EQ(FormFileFor("/tmp/a.b/report.Z"), "/tmp/a.b/report.DFM");
  EXPECT_EQ(ModuleFileFor("/tmp/a.b/report"), "/tmp/a.b/report.WZN");
}

TEST_F(CompileFile, WritesTheModule) {
  const std::string source = Put("prog.z", "program(\"p\", 1) { var integer i; main { i = 1; } }");
  const std::string module = (dir_ / "prog.WZN").string();
  ASSERT_TRUE(CompileSourceFile(source, module, options_));
  const std::string bytes = Read(module);
  EXPECT_EQ(bytes.substr(0, 3), "ZOT");

  // The same compile in memory writes the same bytes.
  testlib::Compilation c("program(\"p\", 1) { var integer i; main { i = 1; } }");
  ASSERT_EQ(c.Compile(), "");
  c.compiler.WriteModule(false);
  EXPECT_TRUE(c.Output.DataString() == bytes);
}

TEST_F(CompileFile, FailureLeavesTheOldModule) {
  const std::string module = Put("prog.WZN", "old module");
  const std::string source = Put("prog.z", "program(\"p\", 1) { main { i = 1; } }");
  EXPECT_THROW(CompileSourceFile(source, module, options_), ECompilerError);
  EXPECT_EQ(Read(module), "old module");

  // A source without instructions writes nothing, and leaves what was there.
  Put("empty.z", "module { var integer i; }");
  EXPECT_FALSE(CompileSourceFile((dir_ / "empty.z").string(), (dir_ / "empty.WZN").string(), options_));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "empty.WZN"));
  EXPECT_EQ(FileCount(), 3);  // no temporary file left behind

  // A directory that cannot take the file.
  const std::string good = Put("good.z", "program(\"p\", 1) { main { return; } }");
  EXPECT_THROW(CompileSourceFile(good, (dir_ / "missing" / "prog.WZN").string(), options_), EFCreateError);
  EXPECT_THROW(CompileSourceFile((dir_ / "nosuch.z").string(), module, options_), EFOpenError);
}

// A module written to a stream device goes into it ("zcompile X.z -o
// /dev/null" checks a source); a directory in the module's place is refused
// as one, and is left as it was.
TEST_F(CompileFile, ModuleIntoADeviceOrOntoADirectory) {
  const std::string source = Put("prog.z", "program(\"p\", 1) { main { return; } }");
  EXPECT_TRUE(CompileSourceFile(source, "/dev/null", options_));
  std::filesystem::create_directory(dir_ / "dir.WZN");
  try {
    CompileSourceFile(source, (dir_ / "dir.WZN").string(), options_);
    ADD_FAILURE() << "a directory took the module";
  } catch (const EFCreateError& e) {
    EXPECT_NE(e.Message.find(std::strerror(EISDIR)), std::string::npos) << e.Message;
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "dir.WZN"));
  EXPECT_EQ(FileCount(), 1);  // no temporary file left behind
}

// A large source compiled from its file: the module, line table included,
// and the place of an error far into the text (at the end of a very long
// line) are those of the same source compiled in memory.
namespace {

std::string LargeSource(std::size_t lineBytes, const std::string& last) {
  std::string s = "module\n{\nvar integer total;\nvar string names;\n\n";
  for (int k = 0; s.size() < 1200 * 1024; ++k) {
    s += "func integer f" + std::to_string(k) + "(integer x)\n{\n  var integer i;\n";
    s += "  // " + std::string(k % 7 == 0 ? 300 : 20, 'c') + "\n";
    s += "  for (i = 0; i < x; i++) { total = total + i * " + std::to_string(k) + "; }\n";
    s += "  names = names + \"n" + std::to_string(k) + "\";\n  return total;\n}\n\n";
  }
  s += "func integer g(integer x)\n{\n  return x + " + std::string(lineBytes, ' ') + last + "\n}\n}\n";
  return s;
}

}  // namespace

TEST_F(CompileFile, LargeSourceAsInMemory) {
  struct Case {
    const char* what;
    std::size_t lineBytes;
    const char* last;  // the end of the last function's return statement
  };
  const Case cases[] = {
      {"compiles", 10, "1;"},
      {"error on a short line", 10, "1 +;"},
      {"error at the end of a 700 KB line", 700 * 1024, "1 +;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = LargeSource(c.lineBytes, c.last);
    const std::string source = Put("big.z", text);
    for (bool debug : {false, true}) {
      testlib::Compilation memory(text, testlib::Compilation::RawBytes{});
      memory.compiler.RecordLines = debug;
      const std::string error = memory.Compile();
      options_.Debug = debug;
      const std::string module = (dir_ / "big.WZN").string();
      if (error.empty()) {
        ASSERT_TRUE(CompileSourceFile(source, module, options_));
        memory.compiler.WriteModule(debug);
        EXPECT_TRUE(memory.Output.DataString() == Read(module));
      } else {
        try {
          CompileSourceFile(source, module, options_);
          ADD_FAILURE() << "compiled";
        } catch (const ECompilerError& e) {
          EXPECT_EQ(e.Line, memory.ErrorLine);
          EXPECT_EQ(e.Column, memory.ErrorColumn);
          EXPECT_EQ(e.SourcePos, memory.ErrorPos);
          EXPECT_GT(e.Line, 10000);
          EXPECT_EQ(testlib::InnerMessage(Utf8FromAnsi(e.Message)), testlib::InnerMessage(memory.RawError));
        }
      }
    }
  }
}

// A large source saved as UTF-8 compiles from its cp1251 form, as in memory.
TEST_F(CompileFile, LargeUtf8Source) {
  const std::string text = LargeSource(10, "StrLen(\"\xD0\xB8\xD1\x82\xD0\xBE\xD0\xB3\");");
  const std::string source = Put("big.z", text);
  const std::string module = (dir_ / "big.WZN").string();
  ASSERT_TRUE(CompileSourceFile(source, module, options_));
  testlib::Compilation memory(text);
  ASSERT_EQ(memory.Compile(), "");
  memory.compiler.WriteModule(false);
  EXPECT_TRUE(memory.Output.DataString() == Read(module));
}
