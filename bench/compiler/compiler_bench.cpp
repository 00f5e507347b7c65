// Compile speed, in one run:
// - a generated module of 50,000 lines (functions with loops, switches,
//   calls of module functions and built-ins, and expressions) compiled and
//   written to memory, in source lines per second, beside the same program
//   written in Lua and compiled by the Lua 5.4 library (luaL_loadbuffer), and
//   the lexer alone reading every token of the macro text;
// - a 10-line program compiled and written with every library registered
//   (the registration hub, as the main program and the tools compile): in
//   the process (the first compile registers, later ones share the tables)
//   and as a whole `zrun compile` process (which runs zcompile) and a whole
//   `zcompile` process (no libraries, no Qt) beside `lua5.4 -e ""`.
// - the same 50,000-line module (its three library names defined in the
//   module) compiled by a whole `zcompile` process beside `luac5.4 -o
//   /dev/null` of the Lua twin, the two taking turns so that both meet the
//   same load: the median wall time and the peak memory (maximum resident
//   set, from GNU time) of each, and both ratios (targets 1.5 and 2), with
//   the CPU times beside them;
// - the same for a 50,000-line module of everyday code (mixedsource.h:
//   names made from words, functions of every size, string work, library
//   calls; no two functions alike), in the process (every library
//   registered, beside luaL_loadbuffer) and as whole processes.
// Prints the ratios at the end. `--processes-only` runs only the whole-process
// comparisons; ZOT_BENCH_ZCOMPILE=PATH measures another build's zcompile
// (a Release build's, say). zcompile writes to /dev/null when it takes it,
// else to a file under /dev/shm (luac5.4 -o /dev/null waits for no disk).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/compiler/mixedsource.h"
#include "bench/db/ratioreporter.h"
#include "bindings/registration.h"
#include "macro/compiler/compiler.h"
#include "platform/rtl/streams.h"
#include "tests/macro/compiler/testlib.h"

namespace {

constexpr int kTargetLines = 50000;

int CountLines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n' ? 1 : 0;
  return n;
}

// One function of 30 lines; each calls the one before it.
void AppendFunction(std::string& s, int k) {
  std::string previous = "Max";
  if (k > 0) previous.assign(1, 'f').append(std::to_string(k - 1));
  s += "func integer f";
  s += std::to_string(k);
  s += "(integer x, integer y)\n{\n";
  s += "  var integer i, j, acc;\n  var string text;\n";
  s += "  acc = 0;\n";
  s += "  for (i = 0; i < x; i++) {\n";
  s += "    acc = acc + i * y - (i mod 3) + " + std::to_string(k % 97) + ";\n";
  s += "    if (acc > 1000 and i != y) { acc = acc - 1000; } else { acc = acc + 1; }\n";
  s += "  }\n";
  s += "  j = 10;\n";
  s += "  while (j > 0) {\n";
  s += "    j--;\n";
  s += "    table[j] = table[j] + acc;\n";
  s += "    if (j == 5) continue;\n";
  s += "    total = total + " + previous + "(j, acc bitAnd 255);\n";
  s += "  }\n";
  s += "  switch (acc) {\n";
  s += "    case 1: acc = acc + 1; break;\n";
  s += "    case 2: text = \"two\"; break;\n";
  s += "    case 3: acc = Max(acc, 7);\n";
  s += "    default: acc = acc - 1;\n";
  s += "  }\n";
  s += "  names = names + text;\n";
  s += "  ratio = ratio + acc / 2.5 - StrLen(names) * 0.5;\n";
  s += "  if (not (ratio < 0.0)) { Print(ratio); }\n";
  s += "  // a comment line\n";
  s += "  return acc + helper0(x, counter);\n";
  s += "}\n\n";
}

// The same function in Lua, line for line where the languages allow.
void AppendLuaFunction(std::string& s, int k) {
  std::string previous = "math.max";
  if (k > 0) previous.assign(1, 'f').append(std::to_string(k - 1));
  s += "function f" + std::to_string(k) + "(x, y)\n";
  s += "  local i, j, acc = 0, 0, 0\n  local text = \"\"\n";
  s += "  acc = 0\n";
  s += "  for i = 0, x - 1 do\n";
  s += "    acc = acc + i * y - (i % 3) + " + std::to_string(k % 97) + "\n";
  s += "    if acc > 1000 and i ~= y then acc = acc - 1000 else acc = acc + 1 end\n";
  s += "  end\n";
  s += "  j = 10\n";
  s += "  while j > 0 do\n";
  s += "    j = j - 1\n";
  s += "    tbl[j] = tbl[j] + acc\n";
  s += "    if j == 5 then goto continue end\n";
  s += "    total = total + " + previous + "(j, acc & 255)\n";
  s += "    ::continue::\n";
  s += "  end\n";
  s += "  if acc == 1 then acc = acc + 1\n";
  s += "  elseif acc == 2 then text = \"two\"\n";
  s += "  elseif acc == 3 then acc = math.max(acc, 7); acc = acc - 1\n";
  s += "  else acc = acc - 1 end\n";
  s += "  names = names .. text\n";
  s += "  ratio = ratio + acc / 2.5 - #names * 0.5\n";
  s += "  if not (ratio < 0.0) then print(ratio) end\n";
  s += "  -- a comment line\n";
  s += "  return acc + helper0(x, counter)\n";
  s += "end\n\n";
}

const std::string& LuaSource() {
  static const std::string source = [] {
    std::string s = "total, counter, tbl = 0, 0, {}\nratio = 0.0\nnames = \"\"\n\n";
    s += "function helper0(a, b)\n  b = b + a\n  return a * 2 + b\nend\n\n";
    int lines = CountLines(s);
    for (int k = 0; lines < kTargetLines - 40; ++k) {
      const std::size_t before = s.size();
      AppendLuaFunction(s, k);
      lines += CountLines(s.substr(before));
    }
    for (; lines < kTargetLines; ++lines) s += "-- padding\n";
    return s;
  }();
  return source;
}

const std::string& Source() {
  static const std::string source = [] {
    std::string s = "module\n{\nvar integer total, counter, table[100];\nvar float ratio;\nvar string names;\n\n";
    s += "func integer helper0(integer a, integer ref b)\n{\n  b = b + a;\n  return a * 2 + b;\n}\n\n";
    int lines = CountLines(s);
    for (int k = 0; lines < kTargetLines - 40; ++k) {
      const std::size_t before = s.size();
      AppendFunction(s, k);
      lines += CountLines(s.substr(before));
    }
    for (; lines < kTargetLines - 1; ++lines) s += "// padding\n";
    s += "}\n";
    return s;
  }();
  return source;
}

// The module for a whole zcompile process, which has the real library
// tables: the test library's three names become module functions.
const std::string& ProcessSource() {
  static const std::string source = [] {
    std::string s = Source();
    const std::string head =
        "func integer Max(integer a, integer b)\n{\n  if (a > b) return a;\n  return b;\n}\n\n"
        "func integer StrLen(string s)\n{\n  return s.Length();\n}\n\n"
        "func integer Print(float f)\n{\n  ratio = f;\n  return 0;\n}\n\n";
    const std::size_t at = s.find("func integer helper0");
    s.insert(at, head);
    return s;
  }();
  return source;
}

// The module of everyday code and its Lua twin (seeded: the same text on
// every run).
const bench::MixedSources& Mixed() {
  static const bench::MixedSources sources = bench::MakeMixedSources(kTargetLines, 20261215);
  return sources;
}

void BM_CompileModule(benchmark::State& state) {
  const std::string& text = Source();
  for (auto _ : state) {
    TStringStream source(text);
    TMemoryStream output;
    Compiler compiler(&source, &output, "", "", "", "");
    testlib::Register(compiler);
    compiler.Compile();
    compiler.WriteModule(true);
    benchmark::DoNotOptimize(output.Size());
  }
  const int lines = CountLines(text);
  state.counters["lines"] = lines;
  state.counters["lines_per_second"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CompileModule)->Unit(benchmark::kMillisecond);

// One whole compile as the tools do it: a compiler, every library
// registered, the source compiled and written with its line table; the
// module's size.
std::int64_t CompileAsTheToolsDo(const std::string& text) {
  TStringStream source(text);
  TMemoryStream output;
  Compiler compiler(&source, &output, "", "", "", "");
  RegisterCompilerLibraries(&compiler, true);
  compiler.Compile();
  compiler.WriteModule(true);
  return output.Size();
}

// The everyday module with every library registered, as the tools compile.
void BM_CompileMixedModule(benchmark::State& state) {
  const std::string& text = Mixed().Macro;
  for (auto _ : state) benchmark::DoNotOptimize(CompileAsTheToolsDo(text));
  state.counters["lines_per_second"] =
      benchmark::Counter(static_cast<double>(CountLines(text)), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CompileMixedModule)->Unit(benchmark::kMillisecond);

// A Lua text compiled by the Lua library into a function (not run), once an
// iteration.
void LuaLoadEach(benchmark::State& state, const std::string& text, const char* name) {
  lua_State* L = luaL_newstate();
  for (auto _ : state) {
    if (luaL_loadbuffer(L, text.data(), text.size(), name) != LUA_OK) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
    lua_pop(L, 1);
  }
  lua_close(L);
  state.counters["lines_per_second"] =
      benchmark::Counter(static_cast<double>(CountLines(text)), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_LuaLoadMixed(benchmark::State& state) { LuaLoadEach(state, Mixed().Lua, "mixed"); }
BENCHMARK(BM_LuaLoadMixed)->Unit(benchmark::kMillisecond);

// Baseline: the lexer alone over the same text.
void BM_LexOnly(benchmark::State& state) {
  const std::string& text = Source();
  for (auto _ : state) {
    TStringStream source(text);
    Compiler compiler(&source, nullptr, "", "", "", "");
    testlib::Register(compiler);
    TToken token;
    int tokens = 0;
    do {
      compiler.NextToken(token);
      ++tokens;
    } while (token.Code != tokEnd);
    benchmark::DoNotOptimize(tokens);
  }
  state.counters["lines_per_second"] =
      benchmark::Counter(static_cast<double>(CountLines(text)), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LexOnly)->Unit(benchmark::kMillisecond);

// The Lua twin compiled by the Lua library into a function (not run).
void BM_LuaLoadBuffer(benchmark::State& state) { LuaLoadEach(state, LuaSource(), "twin"); }
BENCHMARK(BM_LuaLoadBuffer)->Unit(benchmark::kMillisecond);

// A program of 10 lines: a global, a function, main.
const char kSmallSource[] =
    "program(\"Small\", 1)\n{\nvar integer total;\nfunc integer Twice(integer n)\n{\n  return n * 2;\n}\n"
    "main\n{\n  total = Twice(21);\n}\n}\n";

std::int64_t CompileSmall() { return CompileAsTheToolsDo(kSmallSource); }

void BM_SmallModuleAllLibraries(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(CompileSmall());
}
BENCHMARK(BM_SmallModuleAllLibraries)->Unit(benchmark::kMicrosecond);

// Wall time of a whole process: the program started directly (no shell
// between), its output discarded; the median of 21 runs, or -1 when a run
// fails. The first argument is searched on PATH when it holds no slash.
double MedianSeconds(const std::vector<std::string>& command) {
  std::vector<char*> args;
  for (const std::string& a : command) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<double> times;
  for (int k = 0; k < 21; ++k) {
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    int status = 0;
    if (::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0 ||
        ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      times.clear();
      break;
    }
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  posix_spawn_file_actions_destroy(&actions);
  if (times.empty()) return -1;
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

std::string gSelf;

// This program started with --compile-small-once: one compile and exit.
void BM_SmallModuleProcess(benchmark::State& state) {
  for (auto _ : state) {
    const double t = MedianSeconds({gSelf, "--compile-small-once"});
    if (t < 0) {
      state.SkipWithError("the compile process failed");
      break;
    }
    state.SetIterationTime(t);
  }
}
BENCHMARK(BM_SmallModuleProcess)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

#ifdef ZRUN_PATH
// `zrun compile` of the same program: the tool's whole process (zrun, then
// the zcompile it hands the compile to).
void BM_SmallModuleZrun(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / ("zot-compiler-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "Small.z", std::ios::binary) << kSmallSource;
  for (auto _ : state) {
    const double t =
        MedianSeconds({ZRUN_PATH, "compile", (dir / "Small.z").string(), "-o", (dir / "Small.WZN").string()});
    if (t < 0) {
      state.SkipWithError("zrun compile failed");
      break;
    }
    state.SetIterationTime(t);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_SmallModuleZrun)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
#endif

#ifdef ZCOMPILE_PATH
// `zcompile` of the same program: the compile without the libraries and Qt,
// its built-in tables read from the snapshot the build wrote.
void BM_SmallModuleZcompile(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / ("zot-compiler-bench-z" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "Small.z", std::ios::binary) << kSmallSource;
  for (auto _ : state) {
    const double t = MedianSeconds({ZCOMPILE_PATH, (dir / "Small.z").string(), "-o", (dir / "Small.WZN").string()});
    if (t < 0) {
      state.SkipWithError("zcompile failed");
      break;
    }
    state.SetIterationTime(t);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_SmallModuleZcompile)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
#endif

// An empty Lua process, the floor of any whole-process figure here.
void BM_LuaEmptyProcess(benchmark::State& state) {
  for (auto _ : state) {
    const double t = MedianSeconds({"lua5.4", "-e", ""});
    if (t < 0) {
      state.SkipWithError("lua5.4 did not run");
      break;
    }
    state.SetIterationTime(t);
  }
}
BENCHMARK(BM_LuaEmptyProcess)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

struct ProcessFigures {
  double wall = -1;         // median seconds
  double cpu = -1;          // median CPU seconds (user and system)
  long peakKilobytes = -1;  // largest maximum resident set of the runs
};

// The maximum resident set of one run of `command`, in kilobytes, as GNU
// time reports it (-1 when it fails). Not from this program's own wait: a
// child started from here inherits this process's high-water mark through
// the exec, and this process holds the generated sources.
long PeakKilobytes(const std::vector<std::string>& command, const std::filesystem::path& report) {
  std::vector<std::string> timed = {"/usr/bin/time", "-f", "%M", "-o", report.string()};
  timed.insert(timed.end(), command.begin(), command.end());
  std::vector<char*> args;
  for (const std::string& a : timed) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int status = 0;
  const bool ran = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0 &&
                   ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  posix_spawn_file_actions_destroy(&actions);
  long kilobytes = -1;
  if (ran) std::ifstream(report) >> kilobytes;
  return kilobytes;
}

// One run of a whole process (output discarded): wall seconds and CPU
// seconds (user and system) of the child, or a negative wall time when it
// fails.
struct RunTimes {
  double wall = -1;
  double cpu = -1;
};

RunTimes RunOnce(const std::vector<std::string>& command) {
  std::vector<char*> args;
  for (const std::string& a : command) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  RunTimes t;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  int status = 0;
  struct rusage usage {};
  if (::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0 &&
      ::wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    t.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  }
  posix_spawn_file_actions_destroy(&actions);
  return t;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Runs two whole processes `runs` times each, taking turns, so that both
// meet the same load of a shared machine; the medians of wall and CPU time,
// and three runs each under GNU time for the peak memory. -1s when a run
// fails.
std::pair<ProcessFigures, ProcessFigures> MeasurePair(const std::vector<std::string>& first,
                                                      const std::vector<std::string>& second, int runs,
                                                      const std::filesystem::path& dir) {
  std::pair<ProcessFigures, ProcessFigures> f;
  std::vector<double> wall[2], cpu[2];
  for (int k = 0; k < runs; ++k) {
    for (int which = 0; which < 2; ++which) {
      const RunTimes t = RunOnce(which == 0 ? first : second);
      if (t.wall < 0) return f;
      wall[which].push_back(t.wall);
      cpu[which].push_back(t.cpu);
    }
  }
  ProcessFigures* figures[2] = {&f.first, &f.second};
  for (int which = 0; which < 2; ++which) {
    figures[which]->wall = Median(wall[which]);
    figures[which]->cpu = Median(cpu[which]);
    for (int k = 0; k < 3; ++k)
      figures[which]->peakKilobytes =
          std::max(figures[which]->peakKilobytes, PeakKilobytes(which == 0 ? first : second, dir / "peak.txt"));
  }
  return f;
}

#ifdef ZCOMPILE_PATH
// The zcompile measured: the environment variable ZOT_BENCH_ZCOMPILE names
// another build's (a Release build, say), else this build's.
std::string Zcompile() {
  const char* other = std::getenv("ZOT_BENCH_ZCOMPILE");
  return other != nullptr && *other != '\0' ? std::string(other) : std::string(ZCOMPILE_PATH);
}

// Where zcompile writes its module: /dev/null, as luac5.4 does, when
// zcompile takes it; otherwise a file in memory (/dev/shm), where writing it
// durably costs no disk wait; else a file beside the source.
std::string ModuleOutput(const std::filesystem::path& dir) {
  std::ofstream(dir / "Probe.z", std::ios::binary) << "module\n{\nvar integer a;\nfunc integer F()\n{\n  return a;\n}\n}\n";
  if (RunOnce({Zcompile(), (dir / "Probe.z").string(), "-o", "/dev/null"}).wall >= 0) return "/dev/null";
  std::error_code ec;
  const std::filesystem::path shm = "/dev/shm";
  if (std::filesystem::is_directory(shm, ec)) {
    const std::filesystem::path file = shm / ("zot-compiler-bench-" + std::to_string(::getpid()) + ".WZN");
    if (RunOnce({Zcompile(), (dir / "Probe.z").string(), "-o", file.string()}).wall >= 0) return file.string();
  }
  return (dir / "Out.WZN").string();
}

// zcompile of one macro source beside luac5.4 of its Lua twin, as whole
// processes; prints the figures under `title`.
void PrintProcessPair(const char* title, const std::string& macro, const std::string& lua,
                      const std::filesystem::path& dir, const std::string& output) {
  std::ofstream(dir / "Big.z", std::ios::binary) << macro;
  std::ofstream(dir / "big.lua", std::ios::binary) << lua;
  const auto [ours, luac] = MeasurePair({Zcompile(), (dir / "Big.z").string(), "-o", output},
                                        {"/usr/bin/luac5.4", "-o", "/dev/null", (dir / "big.lua").string()}, 21, dir);
  std::printf("\n%s: zcompile -o %s / luac5.4 -o /dev/null (median of 21, taking turns)\n", title,
              output.c_str());
  if (ours.wall < 0 || luac.wall < 0 || ours.peakKilobytes <= 0 || luac.peakKilobytes <= 0) {
    std::printf("  %s failed (its input is kept in %s)\n", ours.wall < 0 ? "zcompile" : "luac5.4", dir.c_str());
    return;
  }
  std::printf("  wall time    %7.1f ms / %7.1f ms = %.2f (target: 1.5 or less)\n", ours.wall * 1e3, luac.wall * 1e3,
              ours.wall / luac.wall);
  std::printf("  peak memory  %7.1f MB / %7.1f MB = %.2f (target: 2 or less)\n", ours.peakKilobytes / 1024.0,
              luac.peakKilobytes / 1024.0, static_cast<double>(ours.peakKilobytes) / luac.peakKilobytes);
  std::printf("  CPU time     %7.1f ms / %7.1f ms = %.2f (user and system)\n", ours.cpu * 1e3, luac.cpu * 1e3,
              luac.cpu > 0 ? ours.cpu / luac.cpu : 0.0);
}
#endif

// zcompile of the 50,000-line modules beside luac5.4 of their Lua twins.
void PrintProcessRatios() {
#ifdef ZCOMPILE_PATH
  const auto dir = std::filesystem::temp_directory_path() / ("zot-compiler-bench-p" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string output = ModuleOutput(dir);
  PrintProcessPair("50,000 lines, regular module", ProcessSource(), LuaSource(), dir, output);
  const bench::LineVariety variety = bench::MeasureVariety(Mixed().Macro);
  std::printf("\n(everyday module: %d lines, %d statement lines, %d of them distinct)", CountLines(Mixed().Macro),
              variety.statementLines, variety.distinctLines);
  PrintProcessPair("50,000 lines, everyday module", Mixed().Macro, Mixed().Lua, dir, output);
  std::error_code ec;
  if (output != "/dev/null" && output.rfind(dir.string(), 0) != 0) std::filesystem::remove(output, ec);
  std::filesystem::remove_all(dir, ec);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--compile-small-once") return CompileSmall() > 0 ? 0 : 1;
  // The two 50,000-line sources of the process case, for measuring by hand.
  if (argc == 3 && std::string(argv[1]) == "--write-sources") {
    const std::filesystem::path dir = argv[2];
    std::ofstream(dir / "Big.z", std::ios::binary) << ProcessSource();
    std::ofstream(dir / "big.lua", std::ios::binary) << LuaSource();
    std::ofstream(dir / "Mixed.z", std::ios::binary) << Mixed().Macro;
    std::ofstream(dir / "mixed.lua", std::ios::binary) << Mixed().Lua;
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "--processes-only") {
    PrintProcessRatios();
    return 0;
  }
  gSelf = std::filesystem::canonical("/proc/self/exe").string();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter("macro compiler time / Lua 5.4 time (targets: 1.5 or less; small module under 5 ms)", 36,
                         {{"50,000 lines / luaL_loadbuffer", "BM_CompileModule", "BM_LuaLoadBuffer"},
                          {"everyday 50,000 lines / luaL_loadbuffer", "BM_CompileMixedModule", "BM_LuaLoadMixed"},
                          {"compile process / lua5.4 -e ''", "BM_SmallModuleProcess", "BM_LuaEmptyProcess"},
                          {"zrun compile process / lua5.4 -e ''", "BM_SmallModuleZrun", "BM_LuaEmptyProcess"},
                          {"zcompile process / lua5.4 -e ''", "BM_SmallModuleZcompile", "BM_LuaEmptyProcess"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintProcessRatios();
  benchmark::Shutdown();
  return 0;
}
