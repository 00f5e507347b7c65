// Fixtures of the general function library's tests: direct calls of its
// callbacks on a Runner's value stack with a recording host, and small
// macro modules compiled with the compiler's hub and run on the run time's.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bindings/registration.h"
#include "bindings/s_utils.h"
#include "bindings/s_utils_env.h"
#include "macro/compiler/compilefile.h"
#include "macro/compiler/compiler.h"
#include "macro/compiler/funlist.h"
#include "macro/runtime/mmodule.h"
#include "macro/runtime/runner.h"
#include "platform/os/inifile.h"
#include "platform/os/paths.h"
#include "platform/rtl/variant.h"
#include "shell/core/p_entry.h"
#include "tests/common/tempdir.h"

namespace utilstest {

// A Runner holding the library alone, whose host keeps the last error text
// (1006/1007) and hands every other service to `OnHost`.
class LibraryCalls {
 public:
  LibraryCalls() : runner_("", "", "") {
    runner_.Reset();
    RegisterUtilityFunctions(runner_.FunList.get(), true);
    runner_.HostClosure = [this](std::int32_t code, Variant* v) {
      Codes.push_back(code);
      if (code == 1006) LastError = VarToStr(*v);
      else if (code == 1007) *v = Variant(LastError);
      else if (OnHost) OnHost(code, *v);
    };
  }

  // Calls the built-in `name` with `args` (a method on `object`): returns
  // the result slot. The stack pointer must come back unchanged.
  Variant Call(const char* name, std::initializer_list<Variant> args, const Variant& object = Variant()) {
    TFunListItem* item = nullptr;
    int index = 0;
    if (!runner_.FunList->FindItem(name, item, index)) throw std::runtime_error(std::string("no built-in ") + name);
    if (static_cast<int>(args.size()) != item->ArgCount) throw std::runtime_error(std::string("arity of ") + name);
    constexpr int kBase = 10;
    runner_.Stack[kBase] = object;
    int k = kBase;
    for (const Variant& a : args) runner_.Stack[++k] = a;
    std::int32_t sp = k;
    TExtraParams extra;
    extra.pRunner = &runner_;
    extra.Module = Module;
    item->Callback(runner_.Stack, &sp, &extra);
    EXPECT_EQ(sp, k) << name;
    return runner_.Stack[kBase];
  }

  Runner& runner() { return runner_; }

  std::function<void(std::int32_t, Variant&)> OnHost;
  std::vector<std::int32_t> Codes;
  AnsiString LastError;
  MModule* Module = nullptr;

 private:
  Runner runner_;
};

// A scratch directory per test.
class ScratchDir {
 public:
  ScratchDir() {
    tmp_.emplace("zot-utils");
    path_ = tmp_->path();
  }
  ~ScratchDir() { tmp_.reset(); }
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  std::optional<zottest::TempDir> tmp_;
  std::filesystem::path path_;
};

// Compiles `source` (UTF-8, stored as cp1251) as module `name` in `dir`
// with the compiler's hub; an error fails the test.
inline void CompileModule(const std::filesystem::path& dir, const std::string& name, const std::string& source) {
  const std::string file = (dir / (name + ".z")).string();
  std::ofstream(file, std::ios::binary) << AnsiFromUtf8(source);
  TCompileFileOptions options;
  options.Register = [](Compiler& c) { RegisterCompilerLibraries(&c, true); };
  ASSERT_TRUE(CompileSourceFile(file, ModuleFileFor(file), options));
}

// A Runner filled by the run time's hub, its task macro directory `dir`,
// keeping the last error text.
class MacroRunner {
 public:
  explicit MacroRunner(const std::filesystem::path& dir) : runner(std::make_unique<Runner>("", "", dir.string())) {
    runner->Reset();
    RegisterRunnerLibraries(runner.get(), true);
    runner->HostClosure = [this](std::int32_t code, Variant* v) {
      if (code == 1006) LastError = VarToStr(*v);
      else if (code == 1007) *v = Variant(LastError);
    };
  }
  std::unique_ptr<Runner> runner;
  AnsiString LastError;
};

// An environment over two settings files in a directory, an in-memory
// problem list and a fixed user; installed for its lifetime. Counts how
// often a settings file was asked for.
class FakeEnvironment : public TUtilityEnvironment {
 public:
  explicit FakeEnvironment(const std::filesystem::path& dir)
      : global_((dir / "global.ini").string()), user_((dir / "user.ini").string()) {
    SetUtilityEnvironment(this);
  }
  ~FakeEnvironment() override { SetUtilityEnvironment(nullptr); }

  TIniFile* SettingsFile(bool global) override {
    ++FileRequests;
    if (!FilesAvailable) return nullptr;
    return global ? &global_ : &user_;
  }
  bool RemoteSettings() override { return Remote; }
  TNetworkManager* AsNetworkManager(TObject* object) override { return ManagerCast ? ManagerCast(object) : nullptr; }
  void AddProblemEntry(const AnsiString& name, int code) override { problems_.AddProblemEntry(name, code); }
  int ProblemEntryCount() override { return problems_.ProblemEntryCount(); }
  int HandledProblemEntryCount() override { return problems_.HandledProblemEntryCount(); }
  void HandleProblemEntry(const AnsiString& name) override { problems_.HandleProblemEntry(name); }
  bool GetProblemEntry(int index, AnsiString& name, int& code) override {
    return problems_.GetProblemEntry(index, name, code);
  }
  AnsiString UserName() override { return "Ivanov"; }
  AnsiString UserID() override { return "17"; }
  bool Fetch(TLorsPolicy policy, const AnsiString& path) override {
    Fetches.push_back({policy, path});
    return FetchAnswer;
  }
  AnsiString Directory(int kind) override { return kind == 2 ? AnsiString("\\Task\\Macro") : AnsiString(); }
  bool DeleteReportSource() override { return true; }

  bool FilesAvailable = true;
  bool Remote = false;
  bool FetchAnswer = true;
  int FileRequests = 0;
  std::function<TNetworkManager*(TObject*)> ManagerCast;
  std::vector<std::pair<TLorsPolicy, AnsiString>> Fetches;

 private:
  TIniFile global_;
  TIniFile user_;
  TProblemEntryList problems_;
};

}  // namespace utilstest
