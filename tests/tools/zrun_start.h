// How the zrun programs start one another: zrun hands its commands to
// zrun_full and its compiles to zcompile, zcompile what it cannot compile to
// zrun_full.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace zrun {

// The exit code of a command that could not be carried out as given.
inline constexpr int kExitUsage = 2;

// The program `name` in the running program's directory (`argv0`'s when
// /proc cannot tell).
inline std::string Beside(const char* argv0, const char* name) {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ((ec ? std::filesystem::path(argv0) : self).parent_path() / name).string();
}

// Runs `path` with `args` after its name. Returns only when it could not be
// started.
inline void Exec(std::string path, const std::vector<char*>& args) {
  std::vector<char*> argv;
  argv.push_back(path.data());
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  ::execv(path.c_str(), argv.data());
}

// Runs the full program (the one ZRUN_FULL names, else zrun_full beside this
// program) with `args` after its name; where it cannot be started, says so
// and exits with kExitUsage.
[[noreturn]] inline void ExecFull(const char* argv0, const std::vector<char*>& args) {
  const char* named = std::getenv("ZRUN_FULL");
  const std::string full = named != nullptr && *named != '\0' ? std::string(named) : Beside(argv0, "zrun_full");
  Exec(full, args);
  std::fprintf(stderr, "zrun: cannot start %s\n", full.c_str());
  std::exit(kExitUsage);
}

}  // namespace zrun
