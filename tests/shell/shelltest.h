// Fixture helpers of the shell tests: a fresh temporary directory per test,
// with the registry store redirected into it, and small file writers.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/os/paths.h"
#include "platform/rtl/ansistring.h"
#include "tests/common/tempdir.h"

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_.emplace("zot-shell");
    root_ = tmp_->path();
    setenv("ZOT_REGISTRY", (root_ / "registry").c_str(), 1);
  }
  void TearDown() override { tmp_.reset(); }

  // The system form (cp1251, "\") of a path under the test's directory.
  AnsiString Sys(const std::string& relative = "") const { return os::PathFromNative((root_ / relative).string()); }
  std::filesystem::path Native(const std::string& relative) const { return root_ / relative; }

  // Writes `utf8` converted to cp1251.
  void WriteText(const std::string& relative, std::string_view utf8) const {
    std::filesystem::create_directories((root_ / relative).parent_path());
    std::ofstream out(root_ / relative, std::ios::binary);
    AnsiString bytes = AnsiFromUtf8(utf8);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string ReadText(const std::string& relative) const {
    std::ifstream in(root_ / relative, std::ios::binary);
    return Utf8FromAnsi(std::string(std::istreambuf_iterator<char>(in), {}));
  }
  bool Exists(const std::string& relative) const { return std::filesystem::exists(root_ / relative); }
  void MakeDirs(const std::string& relative) const { std::filesystem::create_directories(root_ / relative); }

  std::optional<zottest::TempDir> tmp_;
  std::filesystem::path root_;
};
