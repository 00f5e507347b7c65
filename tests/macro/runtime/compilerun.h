// Test fixture for compile-load-run round trips: writes sources (UTF-8 in the
// test, cp1251 on disk) and text form files (stored in the binary form, with
// the resource header) into a scratch directory, compiles them with the uses
// and form hooks installed and loads the modules into a Runner whose module
// loader reads forms. Forms live on Qt's offscreen platform.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "macro/compiler/compilefile.h"
#include "macro/compiler/compiler.h"
#include "macro/compiler/typelist.h"
#include "macro/forms/moduleform.h"
#include "macro/runtime/compilerhooks.h"
#include "macro/runtime/mmodule.h"
#include "macro/runtime/rres.h"
#include "macro/runtime/runner.h"
#include "macro/runtime/s_events.h"
#include "platform/os/paths.h"
#include "platform/rtl/streams.h"
#include "platform/vcl/filer.h"
#include "platform/vcl/forms.h"
#include "tests/common/tempdir.h"
#include "tests/macro/runtime/testlibrary.h"

namespace compilerun {

// The application the forms need, made once per test program and freed
// after the last test.
inline void EnsureTestApplication() {
  static bool made = false;
  if (made) return;
  made = true;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  EnsureApplication();
  RegisterVclClasses();
  struct Done : ::testing::Environment {
    void TearDown() override { DoneApplication(); }
  };
  ::testing::AddGlobalTestEnvironment(new Done);
}

class CompileRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_.emplace("zot-compilerun");
    dir_ = tmp_->path();
    EnsureTestApplication();
    os::InstallFileNameMapper();
    savedLoader_ = MModule::FormLoader;
    savedFreer_ = MModule::FormFreer;
    InstallModuleFormLoader();
  }
  void TearDown() override {
    runner_.reset();
    MModule::FormLoader = savedLoader_;
    MModule::FormFreer = savedFreer_;
    tmp_.reset();
  }

  // Writes a file under the scratch directory (subdirectories made); UTF-8
  // text becomes cp1251. Returns its path.
  std::string Put(const std::string& name, const std::string& utf8) {
    const auto path = dir_ / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << AnsiFromUtf8(utf8);
    return path.string();
  }
  // Writes a form file in the binary form from its text form.
  std::string PutForm(const std::string& name, const std::string& utf8Text) {
    const auto path = dir_ / name;
    std::filesystem::create_directories(path.parent_path());
    TStringStream text(AnsiFromUtf8(utf8Text));
    TFileStream out(path.string(), fmCreate);
    ObjectTextToResource(text, out);
    return path.string();
  }

  // The tables a compile needs here: types, builder classes, event types,
  // the run time's uses and form hooks, and the test's built-ins.
  static void Register(Compiler& c) {
    RegisterTypeTree(c.TypeTree.get());
    RegisterBuilderClasses(c.Builders.get());
    RegisterEventTypes(c.Events.get());
    InstallCompilerHooks(c);
    if (vmtest::gTestLibrary) vmtest::gTestLibrary(c.FunList.get());
  }

  // Compiles `source` (a path) beside itself with the line table; "" on
  // success, else the compile error's message (UTF-8).
  std::string Compile(const std::string& source, const std::string& userDir = {}, const std::string& systemDir = {}) {
    TCompileFileOptions options;
    options.Debug = true;
    options.UserDir = userDir;
    options.SystemDir = systemDir;
    options.Register = Register;
    try {
      CompileSourceFile(source, ModuleFileFor(source), options);
    } catch (const Exception& e) {
      return Utf8FromAnsi(e.Message);
    }
    return "";
  }

  // A fresh Runner whose task macro directory is the scratch directory.
  Runner& NewRunner() {
    runner_ = std::make_unique<Runner>("", "", dir_.string());
    runner_->Reset();
    RegisterEventTypes(runner_->EventTypes.get());
    return *runner_;
  }

  // Loads a module file permanently and makes it current.
  MModule* Load(const std::string& modulePath) {
    if (!runner_) NewRunner();
    const int index = runner_->Modules->LoadModule(modulePath, false);
    EXPECT_GE(index, 0) << modulePath;
    runner_->Modules->CurrentIndex = index;
    runner_->CurrentModule = runner_->Modules->GetModule(index);
    return runner_->CurrentModule;
  }

  // The message of the ELoadError loading the module raises ("" when none).
  std::string LoadError(const std::string& modulePath) {
    if (!runner_) NewRunner();
    try {
      runner_->Modules->LoadModule(modulePath, false);
    } catch (const ELoadError& e) {
      return Utf8FromAnsi(e.Message);
    }
    return "";
  }

  std::optional<zottest::TempDir> tmp_;
  std::filesystem::path dir_;
  std::unique_ptr<Runner> runner_;

 private:
  std::function<void(MModule&)> savedLoader_, savedFreer_;
};

inline std::string U8(std::string_view ansi) { return Utf8FromAnsi(ansi); }

}  // namespace compilerun
