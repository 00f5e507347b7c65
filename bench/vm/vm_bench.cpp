// Virtual machine speed against Lua 5.4 on everyday programs, as whole
// processes, start-up included: each macro program is compiled once by
// zcompile, then `zrun run MODULE` and `lua5.4 SCRIPT` run in turns. The Lua
// scripts are written as a Lua programmer would write them (arrays from 1,
// numeric for loops, local functions, string methods, table.concat to build
// a text). Both sides print "result = N"; a case whose outputs differ, or
// whose macro side would hand its run to the full program, fails.
//
// Printed per case: the smallest CPU time (user + system) of each side over
// the runs, the median wall time of each side, and the ratio of the
// smallest CPU times (the target: 1.2 or less). The CPU time of a process
// is what a busy shared machine disturbs least.
//
//   vm_bench [--runs=N] [--only=NAME] [--keep=DIR]
// --runs: runs of each side (default 7); --only: one case; --keep: write the
// sources, modules and scripts to DIR and keep them (for profiling:
// `valgrind --tool=callgrind ZRUN run DIR/Sieve.WZN`).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Case {
  const char* name;
  const char* macro;
  const char* lua;
  const char* expected;  // both sides' output
};

// Every program leaves its answer in the global `result` (zrun prints the
// globals), and the Lua script prints it the same way.
const Case kCases[] = {
    // Array element reads and writes: the sieve of Eratosthenes.
    {"Sieve",
     R"(program("Sieve", 1)
{
var integer result;

main
{
  var integer flags[30001];
  var integer round, i, k, count;
  for (round = 0; round < 120; round++) {
    for (i = 2; i <= 30000; i++) flags[i] = 1;
    count = 0;
    for (i = 2; i <= 30000; i++) {
      if (flags[i] == 1) {
        count++;
        k = i + i;
        while (k <= 30000) {
          flags[k] = 0;
          k = k + i;
        }
      }
    }
  }
  result = count;
}
}
)",
     R"(local flags = {}
local count = 0
for round = 1, 120 do
  for i = 2, 30000 do flags[i] = true end
  count = 0
  for i = 2, 30000 do
    if flags[i] then
      count = count + 1
      for k = i + i, 30000, i do flags[k] = false end
    end
  end
end
io.write("result = ", count, "\n")
)",
     "result = 3245\n"},

    // Float arithmetic and comparisons: the Mandelbrot set, 400x400 points,
    // at most 100 steps each.
    {"Mandelbrot",
     R"(program("Mandelbrot", 1)
{
var integer result;

main
{
  var integer x, y, steps, inside;
  var float cr, ci, zr, zi, t;
  for (y = 0; y < 400; y++) {
    ci = y * 2.0 / 400 - 1.0;
    for (x = 0; x < 400; x++) {
      cr = x * 3.0 / 400 - 2.0;
      zr = 0.0;
      zi = 0.0;
      steps = 0;
      while (steps < 100 and zr * zr + zi * zi <= 4.0) {
        t = zr * zr - zi * zi + cr;
        zi = 2.0 * zr * zi + ci;
        zr = t;
        steps++;
      }
      if (steps == 100) inside++;
    }
  }
  result = inside;
}
}
)",
     R"(local inside = 0
for y = 0, 399 do
  local ci = y * 2.0 / 400 - 1.0
  for x = 0, 399 do
    local cr = x * 3.0 / 400 - 2.0
    local zr, zi, steps = 0.0, 0.0, 0
    while steps < 100 and zr * zr + zi * zi <= 4.0 do
      zr, zi = zr * zr - zi * zi + cr, 2.0 * zr * zi + ci
      steps = steps + 1
    end
    if steps == 100 then inside = inside + 1 end
  end
end
io.write("result = ", inside, "\n")
)",
     nullptr},

    // An integer loop with remainders, integer division and a branch.
    {"IntLoop",
     R"(program("IntLoop", 1)
{
var integer result;

main
{
  var integer i, s;
  for (i = 1; i <= 6000000; i++) {
    if (i rem 3 == 0)
      s = s + i mod 7;
    else
      s = s + i rem 5;
    s = s bitAnd 1048575;
  }
  result = s;
}
}
)",
     R"(local s = 0
for i = 1, 6000000 do
  if i % 3 == 0 then
    s = s + i // 7
  else
    s = s + i % 5
  end
  s = s & 1048575
end
io.write("result = ", s, "\n")
)",
     nullptr},

    // Many small calls of one to three parameters.
    {"Calls",
     R"(program("Calls", 1)
{
var integer result;

func integer Next(integer a)
{
  return a + 1;
}

func integer Mix(integer a, integer b)
{
  return a * 3 + b;
}

func integer Clamp(integer v, integer low, integer high)
{
  if (v < low) return low;
  if (v > high) return high;
  return v;
}

main
{
  var integer i, s;
  for (i = 0; i < 2000000; i++)
    s = Clamp(Mix(s, Next(i)) bitAnd 65535, 100, 60000);
  result = s;
}
}
)",
     R"(local function next1(a) return a + 1 end
local function mix(a, b) return a * 3 + b end
local function clamp(v, low, high)
  if v < low then return low end
  if v > high then return high end
  return v
end
local s = 0
for i = 0, 1999999 do
  s = clamp(mix(s, next1(i)) & 65535, 100, 60000)
end
io.write("result = ", s, "\n")
)",
     nullptr},

    // Strings through built-ins: IntToStr, UpperCase, Pos, SubString,
    // Length and concatenation.
    {"Strings",
     R"(program("Strings", 1)
{
var integer result;

main
{
  var integer i, total;
  var string s, u, part;
  for (i = 0; i < 200000; i++) {
    s = "item" + IntToStr(i) + "m";
    u = s.UpperCase();
    total = total + u.Pos("M") + u.Length();
    part = u.SubString(2, 3);
    if (part == "TEM") total++;
  }
  result = total;
}
}
)",
     R"(local total = 0
for i = 0, 199999 do
  local s = "item" .. i .. "m"
  local u = s:upper()
  total = total + (u:find("M", 1, true) or 0) + #u
  local part = u:sub(2, 4)
  if part == "TEM" then total = total + 1 end
end
io.write("result = ", total, "\n")
)",
     nullptr},

    // A text built piece by piece (Lua: table.concat), then measured:
    // "s = s + ..." appends in place, 300,000 pieces.
    {"Build",
     R"(program("Build", 1)
{
var integer result;

main
{
  var integer i;
  var string s;
  for (i = 0; i < 300000; i++) s = s + IntToStr(i bitAnd 7) + ",";
  result = s.Length() + s.Pos("7,0");
}
}
)",
     R"(local parts = {}
for i = 0, 299999 do
  parts[#parts + 1] = (i & 7) .. ","
end
local s = table.concat(parts)
io.write("result = ", #s + (s:find("7,0", 1, true) or 0), "\n")
)",
     nullptr},

    // Recursion: fib(30).
    {"Fib",
     R"(program("Fib", 1)
{
var integer result;

func integer Fib(integer n)
{
  if (n < 2) return n;
  return Fib(n - 1) + Fib(n - 2);
}

main
{
  result = Fib(30);
}
}
)",
     R"(local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
io.write("result = ", fib(30), "\n")
)",
     "result = 832040\n"},
};

struct Measure {
  double cpu = -1;   // user + system seconds
  double wall = -1;  // seconds
  std::string out;
  bool ok = false;
};

// Runs a program directly (no shell), its output read through a pipe.
Measure RunOnce(const std::vector<std::string>& command) {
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
  int runs = 7;
  std::string only;
  fs::path keep;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--runs=", 7) == 0)
      runs = std::max(1, std::atoi(argv[i] + 7));
    else if (std::strncmp(argv[i], "--only=", 7) == 0)
      only = argv[i] + 7;
    else if (std::strncmp(argv[i], "--keep=", 7) == 0)
      keep = argv[i] + 7;
    else {
      std::fprintf(stderr, "usage: vm_bench [--runs=N] [--only=NAME] [--keep=DIR]\n");
      return 2;
    }
  }
  const fs::path dir = keep.empty() ? fs::temp_directory_path() / ("zot-vm-bench-" + std::to_string(::getpid())) : keep;
  fs::create_directories(dir);
  // zrun hands a module it cannot run itself to the full program: naming
  // one that does not exist makes that a failure, so every case is known to
  // run without the libraries and the windowing toolkit.
  ::setenv("ZRUN_FULL", "/nonexistent/zrun_full", 1);

  std::printf("%-11s %10s %10s %10s %10s   %s\n", "case", "ours cpu", "Lua cpu", "ours wall", "Lua wall",
              "ours/Lua (min CPU time, target 1.2 or less)");
  int failures = 0;
  std::vector<std::string> summary;
  for (const Case& c : kCases) {
    if (!only.empty() && only != c.name) continue;
    const fs::path source = dir / (std::string(c.name) + ".z");
    const fs::path module = dir / (std::string(c.name) + ".WZN");
    const fs::path script = dir / (std::string(c.name) + ".lua");
    std::ofstream(source, std::ios::binary) << c.macro;
    std::ofstream(script, std::ios::binary) << c.lua;
    const Measure compiled = RunOnce({ZCOMPILE_PATH, source.string(), "-o", module.string()});
    if (!compiled.ok) {
      std::printf("%-11s zcompile failed: %s\n", c.name, compiled.out.c_str());
      ++failures;
      continue;
    }
    std::vector<double> ourCpu, luaCpu, ourWall, luaWall;
    std::string error;
    for (int k = 0; k < runs && error.empty(); ++k) {
      const Measure ours = RunOnce({ZRUN_PATH, "run", module.string()});
      const Measure lua = RunOnce({"lua5.4", script.string()});
      if (!ours.ok) error = "zrun run failed (or needed the full program): " + ours.out;
      else if (!lua.ok) error = "lua5.4 failed: " + lua.out;
      else if (ours.out != lua.out) error = "outputs differ: \"" + ours.out + "\" against \"" + lua.out + "\"";
      else if (c.expected != nullptr && ours.out != c.expected) error = "wrong result: " + ours.out;
      ourCpu.push_back(ours.cpu);
      luaCpu.push_back(lua.cpu);
      ourWall.push_back(ours.wall);
      luaWall.push_back(lua.wall);
    }
    if (!error.empty()) {
      std::printf("%-11s %s\n", c.name, error.c_str());
      ++failures;
      continue;
    }
    const double oc = *std::min_element(ourCpu.begin(), ourCpu.end());
    const double lc = *std::min_element(luaCpu.begin(), luaCpu.end());
    std::printf("%-11s %9.1fms %9.1fms %9.1fms %9.1fms   %.2f\n", c.name, oc * 1e3, lc * 1e3, Median(ourWall) * 1e3,
                Median(luaWall) * 1e3, oc / lc);
    char line[128];
    std::snprintf(line, sizeof line, "  %-11s %6.2f%s", c.name, oc / lc, oc / lc <= 1.2 ? "" : "  (over 1.2)");
    summary.push_back(line);
  }
  std::printf("\nmacro VM / Lua 5.4, whole processes, smallest CPU time of %d runs (target: 1.2 or less)\n", runs);
  for (const std::string& line : summary) std::printf("%s\n", line.c_str());
  if (keep.empty()) {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  return failures == 0 ? 0 : 1;
#endif
}
