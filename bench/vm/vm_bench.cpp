// Virtual machine speed against Lua 5.4 on everyday programs, as whole
// processes, start-up included: each macro program is compiled once by
// zcompile, then `zrun run MODULE` and `lua5.4 SCRIPT` run in turns. The
// programs live in bench/vm/programs (LIST names them, with their kinds);
// each Lua script is written as a Lua programmer would write it (arrays from
// 1, numeric for loops, local functions, string methods, table.concat to
// build a text) and prints the lines zrun prints for the macro's globals. A
// case whose outputs differ, or whose macro side would hand its run to the
// full program, fails.
//
// Printed per case: the smallest CPU time (user + system) of each side over
// the runs, the median wall time of each side, the ratio of the smallest
// CPU times (the target: 1.2 or less) and, beside it, the ratio of the
// median CPU times: where the two differ much, the machine was busy. The
// CPU time of a process is what a busy shared machine disturbs least. Both sides run on one CPU,
// the one vm_bench starts on (the children inherit it), so that the two
// sides of a case are not measured on CPUs that other guests of a shared
// host load differently. Ratios still move between invocations on such a
// machine (by a median 6% over 49 programs): measure twice. With --callgrind each side
// runs once more under `valgrind --tool=callgrind` and the ratio of the
// instructions it counted (whole processes) is printed beside it. The counts
// do not depend on the machine's load, so they are taken after all the
// timed runs, by --jobs processes at a time on any CPU.
//
//   vm_bench [--runs=N] [--only=NAME[,NAME...]] [--keep=DIR] [--callgrind]
//            [--jobs=N] [--programs=DIR] [--zrun=PATH] [--zcompile=PATH]
// --runs: runs of each side (default 7); --only: these cases; --keep: write
// the sources, modules and scripts to DIR and keep them (for profiling:
// `valgrind --tool=callgrind ZRUN run DIR/Sieve.WZN`); --jobs: callgrind
// runs at a time (default 1); --programs: another
// directory of programs with its LIST; --zrun, --zcompile: other builds of
// the two programs (another revision's, to compare).
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Case {
  std::string name;
  std::string kind;
  std::string macro;     // NAME.z
  std::string lua;       // NAME.lua
  std::string expected;  // NAME.out, or empty: both sides' output
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The programs of LIST in its order (lines "NAME kind...", # for comments).
std::vector<Case> ReadCases(const fs::path& dir) {
  std::vector<Case> cases;
  std::istringstream list(ReadFile(dir / "LIST"));
  for (std::string line; std::getline(list, line);) {
    if (line.empty() || line[0] == '#') continue;
    Case c;
    const std::size_t space = line.find_first_of(" \t");
    c.name = line.substr(0, space);
    if (space != std::string::npos) c.kind = line.substr(line.find_first_not_of(" \t", space));
    c.macro = ReadFile(dir / (c.name + ".z"));
    c.lua = ReadFile(dir / (c.name + ".lua"));
    if (fs::exists(dir / (c.name + ".out"))) c.expected = ReadFile(dir / (c.name + ".out"));
    cases.push_back(std::move(c));
  }
  return cases;
}

struct Measure {
  double cpu = -1;   // user + system seconds
  double wall = -1;  // seconds
  std::string out;
  bool ok = false;
};

// Runs a program directly (no shell), its output read through a pipe; its
// error output goes to `errors` when given.
Measure RunOnce(const std::vector<std::string>& command, const fs::path& errors = {}) {
  Measure m;
  std::vector<char*> args;
  for (const std::string& a : command) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int fds[2];
  if (::pipe(fds) != 0) return m;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  if (!errors.empty())
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return m;
  }
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) m.out.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return m;
  m.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return m;
}

// The instructions callgrind counted for a whole process (its "Collected"
// line), or -1.
double CallgrindCount(const std::vector<std::string>& command, const fs::path& log) {
  std::vector<std::string> full = {"valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"};
  full.insert(full.end(), command.begin(), command.end());
  if (!RunOnce(full, log).ok) return -1;
  const std::string text = ReadFile(log);
  const std::size_t at = text.find("Collected :");
  return at == std::string::npos ? -1 : std::strtod(text.c_str() + at + 11, nullptr);
}

// The callgrind counts of `commands` (each with its log), `jobs` at a time.
std::vector<double> CallgrindCounts(const std::vector<std::pair<std::vector<std::string>, fs::path>>& commands,
                                    int jobs) {
  std::vector<double> counts(commands.size(), -1);
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i; (i = next++) < commands.size();) counts[i] = CallgrindCount(commands[i].first, commands[i].second);
  };
  std::vector<std::thread> workers;
  for (int k = 1; k < jobs; ++k) workers.emplace_back(work);
  work();
  for (std::thread& t : workers) t.join();
  return counts;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
#if !defined(ZRUN_PATH) || !defined(ZCOMPILE_PATH)
  std::fputs("vm_bench: build it with the tests (-DZOT_BUILD_TESTS=ON): it runs zrun and zcompile\n", stderr);
  return 2;
#else
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each case's line as it is measured
  int runs = 7;
  std::string only;
  fs::path keep;
  fs::path programs = ZOT_VM_PROGRAMS;
  bool callgrind = false;
  int jobs = 1;
  std::string zrun = ZRUN_PATH, zcompile = ZCOMPILE_PATH;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--runs=", 7) == 0)
      runs = std::max(1, std::atoi(argv[i] + 7));
    else if (std::strncmp(argv[i], "--only=", 7) == 0)
      only = std::string(",") + (argv[i] + 7) + ",";
    else if (std::strncmp(argv[i], "--keep=", 7) == 0)
      keep = argv[i] + 7;
    else if (std::strncmp(argv[i], "--programs=", 11) == 0)
      programs = argv[i] + 11;
    else if (std::strcmp(argv[i], "--callgrind") == 0)
      callgrind = true;
    else if (std::strncmp(argv[i], "--jobs=", 7) == 0)
      jobs = std::max(1, std::atoi(argv[i] + 7));
    else if (std::strncmp(argv[i], "--zrun=", 7) == 0)
      zrun = argv[i] + 7;
    else if (std::strncmp(argv[i], "--zcompile=", 11) == 0)
      zcompile = argv[i] + 11;
    else {
      std::fprintf(stderr,
                   "usage: vm_bench [--runs=N] [--only=NAME[,NAME...]] [--keep=DIR] [--callgrind] [--jobs=N]\n"
                   "                [--programs=DIR] [--zrun=PATH] [--zcompile=PATH]\n");
      return 2;
    }
  }
  const std::vector<Case> cases = ReadCases(programs);
  if (cases.empty()) {
    std::fprintf(stderr, "vm_bench: no programs in %s/LIST\n", programs.c_str());
    return 2;
  }
  const fs::path dir = keep.empty() ? fs::temp_directory_path() / ("zot-vm-bench-" + std::to_string(::getpid())) : keep;
  fs::create_directories(dir);
  // zrun hands a module it cannot run itself to the full program: naming
  // one that does not exist makes that a failure, so every case is known to
  // run without the libraries and the windowing toolkit.
  ::setenv("ZRUN_FULL", "/nonexistent/zrun_full", 1);
  // Every timed run on the CPU this one started on (inherited by the
  // children); the callgrind runs afterwards on any.
  cpu_set_t all;
  const bool haveAll = ::sched_getaffinity(0, sizeof all, &all) == 0;
  if (const int cpu = ::sched_getcpu(); cpu >= 0) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (::sched_setaffinity(0, sizeof one, &one) == 0) std::printf("all runs on CPU %d\n", cpu);
  }

  std::printf("%-15s %10s %10s %10s %10s %8s %8s %s\n", "case", "ours cpu", "Lua cpu", "ours wall", "Lua wall", "cpu",
              "cpu med", callgrind ? "  ours instr    Lua instr  instr" : "");
  int failures = 0;
  // The cases timed, printed once their counts are in.
  struct Timed {
    const Case* c;
    std::vector<std::string> ours, lua;
    double oc, lc, ow, lw;
    double om, lm;  // median CPU times
  };
  std::vector<Timed> timed;
  // A case's line: its times and ratios, then its counts (`counted`).
  const auto printCase = [](const Timed& t, const char* counted) {
    std::printf("%-15s %9.1fms %9.1fms %9.1fms %9.1fms %8.2f %8.2f%s\n", t.c->name.c_str(), t.oc * 1e3, t.lc * 1e3,
                t.ow * 1e3, t.lw * 1e3, t.oc / t.lc, t.om / t.lm, counted);
  };
  for (const Case& c : cases) {
    if (!only.empty() && only.find("," + c.name + ",") == std::string::npos) continue;
    const fs::path source = dir / (c.name + ".z");
    const fs::path module = dir / (c.name + ".WZN");
    const fs::path script = dir / (c.name + ".lua");
    std::ofstream(source, std::ios::binary) << c.macro;
    std::ofstream(script, std::ios::binary) << c.lua;
    const Measure compiled = RunOnce({zcompile, source.string(), "-o", module.string()});
    if (!compiled.ok) {
      std::printf("%-15s zcompile failed: %s\n", c.name.c_str(), compiled.out.c_str());
      ++failures;
      continue;
    }
    const std::vector<std::string> ourCommand = {zrun, "run", module.string()};
    const std::vector<std::string> luaCommand = {"lua5.4", script.string()};
    std::vector<double> ourCpu, luaCpu, ourWall, luaWall;
    std::string error;
    for (int k = 0; k < runs && error.empty(); ++k) {
      const Measure ours = RunOnce(ourCommand);
      const Measure lua = RunOnce(luaCommand);
      if (!ours.ok) error = "zrun run failed (or needed the full program): " + ours.out;
      else if (!lua.ok) error = "lua5.4 failed: " + lua.out;
      else if (ours.out != lua.out) error = "outputs differ: \"" + ours.out + "\" against \"" + lua.out + "\"";
      else if (!c.expected.empty() && ours.out != c.expected) error = "wrong result: " + ours.out;
      ourCpu.push_back(ours.cpu);
      luaCpu.push_back(lua.cpu);
      ourWall.push_back(ours.wall);
      luaWall.push_back(lua.wall);
    }
    if (!error.empty()) {
      std::printf("%-15s %s\n", c.name.c_str(), error.c_str());
      ++failures;
      continue;
    }
    timed.push_back({&c, ourCommand, luaCommand, *std::min_element(ourCpu.begin(), ourCpu.end()),
                     *std::min_element(luaCpu.begin(), luaCpu.end()), Median(ourWall), Median(luaWall), Median(ourCpu),
                     Median(luaCpu)});
    if (!callgrind) printCase(timed.back(), "");
  }
  std::vector<double> counts;
  if (callgrind) {
    if (haveAll) ::sched_setaffinity(0, sizeof all, &all);
    std::vector<std::pair<std::vector<std::string>, fs::path>> commands;
    for (const Timed& t : timed) {
      commands.emplace_back(t.ours, dir / (t.c->name + ".ours.callgrind"));
      commands.emplace_back(t.lua, dir / (t.c->name + ".lua.callgrind"));
    }
    counts = CallgrindCounts(commands, jobs);
  }
  std::vector<std::string> summary;
  for (std::size_t k = 0; k < timed.size(); ++k) {
    const Timed& t = timed[k];
    double instrRatio = -1;
    if (callgrind) {
      const double oi = counts[2 * k], li = counts[2 * k + 1];
      char counted[96];
      if (oi > 0 && li > 0) {
        instrRatio = oi / li;
        std::snprintf(counted, sizeof counted, "  %10.1fM %10.1fM  %5.2f", oi / 1e6, li / 1e6, instrRatio);
      } else {
        std::snprintf(counted, sizeof counted, "  (callgrind failed)");
      }
      printCase(t, counted);
    }
    char line[256];
    if (instrRatio > 0)
      std::snprintf(line, sizeof line, "  %-15s %6.2f %6.2f  %s", t.c->name.c_str(), t.oc / t.lc, instrRatio,
                    t.c->kind.c_str());
    else
      std::snprintf(line, sizeof line, "  %-15s %6.2f  %s", t.c->name.c_str(), t.oc / t.lc, t.c->kind.c_str());
    summary.push_back(line);
  }
  std::printf("\nmacro VM / Lua 5.4, whole processes, smallest CPU time of %d runs%s (target: 1.2 or less)\n", runs,
              callgrind ? ", then callgrind instructions" : "");
  for (const std::string& line : summary) std::printf("%s\n", line.c_str());
  if (keep.empty()) {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  return failures == 0 ? 0 : 1;
#endif
}
