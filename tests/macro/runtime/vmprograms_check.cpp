// The virtual machine benchmark's programs (bench/vm/programs): each macro
// program, compiled by zcompile and run by zrun, prints the same lines as its
// Lua script run by lua5.4, and the answer recorded beside it where there is
// one. zrun must run them itself, without the full program.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/tempdir.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The names of LIST, in its order.
std::vector<std::string> ProgramNames() {
  std::vector<std::string> names;
  std::istringstream list(ReadFile(fs::path(ZOT_VM_PROGRAMS) / "LIST"));
  for (std::string line; std::getline(list, line);)
    if (!line.empty() && line[0] != '#') names.push_back(line.substr(0, line.find_first_of(" \t")));
  return names;
}

// Runs a command line of quoted paths, its output into `out`; its exit code.
int RunCommand(const std::string& command, const fs::path& out) {
  const int status = std::system((command + " > '" + out.string() + "' 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class VmPrograms : public ::testing::TestWithParam<std::string> {};

TEST_P(VmPrograms, PrintWhatTheLuaScriptPrints) {
  if (std::system("lua5.4 -v > /dev/null 2>&1") != 0) GTEST_SKIP() << "lua5.4 is not installed";
  const std::string name = GetParam();
  const fs::path programs = ZOT_VM_PROGRAMS;
  zottest::TempDir tmp("zot-vmprograms");
  const fs::path module = tmp.path() / (name + ".WZN");
  ::setenv("ZRUN_FULL", "/nonexistent/zrun_full", 1);
  ASSERT_EQ(RunCommand(std::string("'") + ZCOMPILE_PATH + "' '" + (programs / (name + ".z")).string() + "' -o '" +
                    module.string() + "'",
                tmp.path() / "compile.txt"),
            0)
      << ReadFile(tmp.path() / "compile.txt");
  ASSERT_EQ(RunCommand(std::string("'") + ZRUN_PATH + "' run '" + module.string() + "'", tmp.path() / "ours.txt"), 0)
      << ReadFile(tmp.path() / "ours.txt");
  ASSERT_EQ(RunCommand("lua5.4 '" + (programs / (name + ".lua")).string() + "'", tmp.path() / "lua.txt"), 0)
      << ReadFile(tmp.path() / "lua.txt");
  const std::string ours = ReadFile(tmp.path() / "ours.txt");
  EXPECT_EQ(ours, ReadFile(tmp.path() / "lua.txt"));
  EXPECT_NE(ours, "");
  if (fs::exists(programs / (name + ".out"))) {
    EXPECT_EQ(ours, ReadFile(programs / (name + ".out")));
  }
}

INSTANTIATE_TEST_SUITE_P(Bench, VmPrograms, ::testing::ValuesIn(ProgramNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
