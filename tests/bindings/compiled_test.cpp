// A module compiled by the compiler with the compiler's hub runs on a Runner
// filled by the run time's hub: built-in numbers, named constants and the
// entry points meet as the two programs would.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <optional>

#include "bindings/registration.h"
#include "macro/compiler/compilefile.h"
#include "macro/compiler/compiler.h"
#include "macro/runtime/mmodule.h"
#include "macro/runtime/rres.h"
#include "macro/runtime/runner.h"
#include "platform/os/paths.h"
#include "tests/common/tempdir.h"

namespace {

// Compiles one macro source to a module file on disk, then drives that file through a Runner with
// CallFunction, RunModule and CallNotifyHandler. The fixture writes the source, compiles it and
// then fills a fresh Runner, so the Runner meets the module as a finished file. Touch, Bits and
// Fail hand a value back through their ref argument, while Start and Click share the global hits,
// whose value shows whether two calls reached the same loaded module.
const char* const kCompiledSource =
    "module\n"
    "{\n"
    "var integer hits;\n"
    "\n"
    "extfunc integer Touch(variant ref data)\n"
    "{\n"
    "  data = \"touched\";\n"
    "  return 5;\n"
    "}\n"
    "\n"
    "extfunc integer Bits(variant ref data)\n"
    "{\n"
    "  data = faDirectory + faReadOnly;\n"
    "  return rvsBreak;\n"
    "}\n"
    "\n"
    "extfunc integer Fail(variant ref data)\n"
    "{\n"
    "  data = \"changed\";\n"
    "  return SysGenException();\n"
    "}\n"
    "\n"
    "extfunc integer Start()\n"
    "{\n"
    "  hits = 1;\n"
    "  return 0;\n"
    "}\n"
    "\n"
    "event TNotifyEvent Click(TObject sender)\n"
    "{\n"
    "  hits = hits + 10;\n"
    "  return 0;\n"
    "}\n"
    "}\n";

class CompiledTest : public ::testing::Test {
 protected:
  void SetUp() override {
    os::InstallFileNameMapper();
    tmp_.emplace("zot-compiled");
    dir_ = tmp_->path();
    const std::string source = (dir_ / "Calc.z").string();
    std::ofstream(source, std::ios::binary) << kCompiledSource;
    TCompileFileOptions options;
    options.Debug = true;
    options.Register = [](Compiler& c) { RegisterCompilerLibraries(&c, true); };
    // A failed ASSERT in SetUp keeps the test body from running, so runner_ is not used while it
    // is still null.
    ASSERT_TRUE(CompileSourceFile(source, ModuleFileFor(source), options));
    runner_ = std::make_unique<Runner>("", "", dir_.string());
    runner_->Reset();
    RegisterRunnerLibraries(runner_.get(), true);
  }
  void TearDown() override {
    runner_.reset();
    tmp_.reset();
  }
  std::optional<zottest::TempDir> tmp_;
  std::filesystem::path dir_;
  std::unique_ptr<Runner> runner_;
};

TEST_F(CompiledTest, EntryPointsOnACompiledModule) {
  Runner& r = *runner_;
  Variant data(AnsiString("a"));
  EXPECT_EQ(r.CallFunction("Calc", "Touch", data), 5);
  EXPECT_EQ(data.AsString(), "touched");
  EXPECT_EQ(r.CallFunction("Calc", "Bits", data), -1);
  // faDirectory + faReadOnly is 16 + 1 = 17, which replaces the text Touch left in the same
  // variable; the -1 above is rvsBreak.
  EXPECT_EQ(data.AsInteger(), 17);
  // The two calls so far leave no module loaded, unlike RunModule below.
  EXPECT_EQ(r.Modules->Count(), 0);

  try {
    r.CallFunction("Calc", "Fail", data);
    ADD_FAILURE();
  } catch (const ERunError& e) {
    // (the line is the compiler's line table's business)
    EXPECT_EQ(Utf8FromAnsi(e.Message).rfind("Ошибка выполнения: Macro exception, Модуль: Calc.WZN, Строка: ", 0), 0u);
  }
  EXPECT_EQ(data.AsInteger(), 17);  // the failed call did not write back

  r.RunModule("Calc", "Start");
  r.CallNotifyHandler("Calc", "Click");
  // Start sets hits to 1 and Calc stays loaded, so Click adds 10 to that same global: 1 + 10 = 11.
  // hits is the first global declared and sits in slot 1.
  EXPECT_EQ(r.Modules->FindModule("Calc")->Globals[1].AsInteger(), 11);
  EXPECT_EQ(r.CallDepth, 0);
  EXPECT_EQ(r.SP, 0);
}

}  // namespace
