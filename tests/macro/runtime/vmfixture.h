// Test fixture for the run time: writes assembled modules into a scratch
// directory, loads them into a fresh Runner and runs their code.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "macro/compiler/funlist.h"
#include "macro/compiler/impexplist.h"
#include "macro/runtime/mmodule.h"
#include "macro/runtime/rres.h"
#include "macro/runtime/runner.h"
#include "tests/common/tempdir.h"
#include "tests/macro/runtime/moduleasm.h"

class VmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_.emplace("zot-vm");
    dir_ = tmp_->path();
    runner_ = std::make_unique<Runner>("", "", "");
    runner_->Reset();
  }
  void TearDown() override {
    runner_.reset();
    tmp_.reset();
  }

  // A new Runner and scratch directory (for table rows).
  void Fresh() {
    TearDown();
    SetUp();
  }

  Runner& R() { return *runner_; }

  std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const auto path = dir_ / name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

  // Loads the module permanently and makes it current.
  MModule* Load(const testasm::ModuleAsm& a, const std::string& name = "T") {
    const std::string path = Write(name + ".WZN", a.Bytes());
    const int index = R().Modules->LoadModule(path, false);
    EXPECT_GE(index, 0);
    R().Modules->CurrentIndex = index;
    R().CurrentModule = R().Modules->GetModule(index);
    return R().CurrentModule;
  }

  // Runs the function at `label` with the arguments pushed after a result
  // slot, as a caller does, and returns the result slot.
  Variant Call(int label, std::vector<Variant> args = {}) {
    const int sp = R().SP;
    R().Push(Variant::FromInteger(0));
    for (auto& v : args) R().Push(v);
    try {
      R().RunFrom(label);
    } catch (...) {
      R().SP = sp;
      throw;
    }
    Variant result = R().Stack[sp + 1];
    R().SP = sp;
    return result;
  }

  // The message of the ERunError the action raises ("" when none).
  template <class F>
  std::string RunError(F&& action) {
    try {
      action();
    } catch (const ERunError& e) {
      return Utf8FromAnsi(e.Message);
    }
    return "";
  }

  std::optional<zottest::TempDir> tmp_;
  std::filesystem::path dir_;
  std::unique_ptr<Runner> runner_;
};

inline std::string U8(std::string_view ansi) { return Utf8FromAnsi(ansi); }
