// Running the tool programs from tests: a shell command line's standard
// output and exit code, and a scratch directory per test.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/common/tempdir.h"

struct ToolResult {
  int exitCode = -1;
  std::string out, err;
};

inline std::string ShellQuote(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

inline std::string ReadWholeFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs `command` through the shell and collects its standard output; where
// `errFile` is given, standard error goes there and is read back into `err`.
inline ToolResult RunCommand(const std::string& command, const std::filesystem::path& errFile = {}) {
  ToolResult r;
  const std::string line = errFile.empty() ? command : command + " 2>" + ShellQuote(errFile);
  FILE* pipe = ::popen(line.c_str(), "r");
  if (pipe == nullptr) return r;
  char buf[512];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
  const int status = ::pclose(pipe);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (!errFile.empty()) r.err = ReadWholeFile(errFile);
  return r;
}

// A fresh directory under the system's temporary folder for each test,
// removed afterwards.
class ToolScratchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_.emplace("zot-tools");
    dir_ = tmp_->path();
  }
  void TearDown() override { tmp_.reset(); }
  std::optional<zottest::TempDir> tmp_;
  std::filesystem::path dir_;
};
