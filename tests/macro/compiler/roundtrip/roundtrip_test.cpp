// Compiled modules read back by the run time: the golden module through the
// loader's checks, and small programs compiled, written, loaded and run,
// their globals checked afterwards.
#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "macro/compiler/compilefile.h"
#include "macro/compiler/compiler.h"
#include "macro/compiler/impexplist.h"
#include "macro/runtime/mmodule.h"
#include "macro/runtime/runner.h"
#include "tests/common/tempdir.h"
#include "tests/macro/compiler/testlib.h"

namespace {

// Takes macro source through the whole chain and lets a test look at what is left in memory.
// CompileAndRun writes the text to a file in a per-test temporary directory, compiles it to a
// module file, then has a new Runner load and run that file. The module it returns is reached
// through runner_, which the next call replaces, so its globals must be read before then. The
// golden test skips this chain and loads a stored module directly.
class RoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_.emplace("zot-roundtrip");
    dir_ = tmp_->path();
  }
  void TearDown() override { tmp_.reset(); }

  // Compiles `source` (UTF-8) with no built-ins, as a run time without
  // libraries numbers them, runs its main and returns the module.
  MModule* CompileAndRun(const std::string& source) {
    const std::string path = (dir_ / "prog.z").string();
    std::ofstream(path, std::ios::binary) << AnsiFromUtf8(source);
    TCompileFileOptions options;
    options.Debug = true;
    options.Register = [](Compiler& c) {
      RegisterTypeTree(c.TypeTree.get());
      RegisterBuilderClasses(c.Builders.get());
    };
    const AnsiString module = ModuleFileFor(AnsiFromUtf8(path));
    // gtest's ASSERT_ macros need a function returning void, so a failed compile or load here is
    // only recorded and the steps after it still run.
    EXPECT_TRUE(CompileSourceFile(AnsiFromUtf8(path), module, options));
    runner_ = std::make_unique<Runner>("", "", "");
    runner_->Reset();
    const int index = runner_->Modules->LoadModule(module, false);
    EXPECT_GE(index, 0);
    // The index and the pointer are set together, to the same module, before Run.
    runner_->Modules->CurrentIndex = index;
    runner_->CurrentModule = runner_->Modules->GetModule(index);
    runner_->Run();
    return runner_->CurrentModule;
  }

  std::optional<zottest::TempDir> tmp_;
  std::filesystem::path dir_;
  std::unique_ptr<Runner> runner_;
};

}  // namespace

TEST_F(RoundTrip, GoldenModuleLoads) {
  auto module = MModule::MModuleForImport(ZOT_FIXTURES "/macro/golden.WZN");
  EXPECT_EQ(module->HeaderName, "Golden");
  EXPECT_EQ(module->Keywords, "test,golden");
  EXPECT_EQ(module->PageMask, 5);
  ASSERT_EQ(module->Exports->Count(), 1);
  EXPECT_EQ(module->Exports->Items(0)->FuncName, "Sum");
  EXPECT_EQ(module->Exports->Items(0)->ParamCount, 2);
  // Mode 2 marks a parameter taken by reference.
  EXPECT_EQ(module->Exports->Items(0)->Params[1].Mode, 2);
}

TEST_F(RoundTrip, ProgramsRunAsCompiled) {
  MModule* m = CompileAndRun(
      "program(\"run\", 1) {\n"
      "var integer total, fact, counts[3], mode; var string text; var float half; var bool flag;\n"
      "func integer Fact(integer n) { if (n < 2) return 1; return n * Fact(n - 1); }\n"
      "func integer AddTo(integer ref target, integer amount) { target = target + amount; return target; }\n"
      "main {\n"
      "  var integer i;\n"
      "  for (i = 0; i < 3; i++) { counts[i] = i * i; total = total + counts[i]; }\n"
      "  while (true) { i--; if (i == 0) break; continue; }\n"
      "  fact = Fact(6);\n"
      "  AddTo(total, 100);\n"
      "  AddTo(counts[2], -4);\n"
      "  switch (total) { case 1: mode = 1; case 105: mode = 2; case 7: mode = mode + 3; break; default: mode = 9; "
      "}\n"
      "  text = \"a\" + \"б\";\n"
      "  half = 1.0 / 2;\n"
      "  flag = not (i != 0) and half > 0.25;\n"
      "  goto done;\n"
      "  total = -1;\n"
      "  :done;\n"
      "}\n}\n");
  ASSERT_NE(m, nullptr);
  // Slots start at 1 in order of declaration, and an array takes one slot whatever its length:
  // counts is 3, so mode is 4.
  auto global = [&](int slot) { return m->Globals[static_cast<std::size_t>(slot)]; };
  // The sum also shows that AddTo's reference parameter reached the global and that the goto
  // jumped over total = -1.
  EXPECT_EQ(global(1).AsInteger(), 105);  // 0 + 1 + 4, then +100
  EXPECT_EQ(global(2).AsInteger(), 720);
  EXPECT_EQ(global(4).AsInteger(), 5);  // falls from case 105 into case 7
  EXPECT_EQ(Utf8FromAnsi(global(5).AsString()), "aб");
  EXPECT_DOUBLE_EQ(global(6).AsDouble(), 0.5);
  // The while loop takes i from 3 down to 0 before it breaks, so not (i != 0) holds, and 0.5 >
  // 0.25.
  EXPECT_TRUE(global(7).AsBoolean());
}
