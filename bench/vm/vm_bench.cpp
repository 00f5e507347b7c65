// Virtual machine speed against Lua 5.4 on the same algorithms, in one run:
// an integer loop (10^7 iterations), recursive fib(27), filling and summing a
// 10^6-element array and building a string by 10^5 concatenations. The macro
// programs are compiled from source by the macro compiler when the benchmark
// starts and run as the main program of a loaded module, as users run them;
// the Lua scripts run in a `lua5.4` process and time themselves. A last pair
// runs a loop-and-call program as whole processes, `zrun run` of its module
// against `lua5.4` of its script (wall time, median of 5). Prints each ratio
// at the end; `--list` prints the compiled code of each program first and
// `--repeats=N` sets the runs of each (5).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "macro/common/opcodes.h"
#include "macro/compiler/compilefile.h"
#include "macro/compiler/compiler.h"
#include "macro/compiler/typelist.h"
#include "macro/runtime/mmodule.h"
#include "macro/runtime/runner.h"
#include "platform/rtl/exceptions.h"

namespace {

// Each program leaves its answer in the global `result`.
const char* kMacroIntLoop = R"(program("IntLoop", 1)
{
var integer result;

func integer Loop()
{
  var integer i, s;
  while (i < 10000000) {
    s = s + (i bitAnd 255);
    i++;
  }
  return s;
}

main
{
  result = Loop();
}
}
)";
const char* kLuaIntLoop = R"(
local function loop()
  local i, s = 0, 0
  while i < 10000000 do s = s + (i & 255); i = i + 1 end
  return s
end
local t = os.clock()
local s = loop()
io.write(os.clock() - t, " ", s, "\n"))";

const char* kMacroFib = R"(program("Fib", 1)
{
var integer result;

func integer Fib(integer n)
{
  if (n < 2) return n;
  return Fib(n - 1) + Fib(n - 2);
}

main
{
  result = Fib(27);
}
}
)";
const char* kLuaFib = R"(
local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
local t = os.clock()
local r = fib(27)
io.write(os.clock() - t, " ", r, "\n"))";

// A module's arrays of this size are globals (a local array's bound is a
// 16-bit operand).
const char* kMacroArray = R"(program("Array", 1)
{
var integer a[1000000];
var integer result;

func integer FillSum()
{
  var integer i, s;
  while (i < 1000000) {
    a[i] = i bitAnd 1023;
    i++;
  }
  i = 0;
  while (i < 1000000) {
    s = s + a[i];
    i++;
  }
  return s;
}

main
{
  result = FillSum();
}
}
)";
const char* kLuaArray = R"(
local function fillsum()
  local a = {}
  local i = 0
  while i < 1000000 do a[i] = i & 1023; i = i + 1 end
  local s = 0
  i = 0
  while i < 1000000 do s = s + a[i]; i = i + 1 end
  return s
end
local t = os.clock()
local s = fillsum()
io.write(os.clock() - t, " ", s, "\n"))";

const char* kMacroConcat = R"(program("Concat", 1)
{
var string result;

func string Build()
{
  var string s;
  var integer i;
  while (i < 100000) {
    s = s + "x";
    i++;
  }
  return s;
}

main
{
  result = Build();
}
}
)";
const char* kLuaConcat = R"(
local function build()
  local s, i = "", 0
  while i < 100000 do s = s .. "x"; i = i + 1 end
  return s
end
local t = os.clock()
local s = build()
io.write(os.clock() - t, " ", #s, "\n"))";

// The whole-process pair: a loop calling a small function, then a recursive
// function.
const char* kMacroLoopCall = R"(program("LoopCall", 1)
{
var integer result;

func integer Fib(integer n)
{
  if (n < 2) return n;
  return Fib(n - 1) + Fib(n - 2);
}

func integer Step(integer a, integer b)
{
  return a + b * 2;
}

main
{
  var integer i, s;
  while (i < 3000000) {
    s = Step(s, i) bitAnd 65535;
    i++;
  }
  result = s + Fib(25);
}
}
)";
const char* kLuaLoopCall = R"(
local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
local function step(a, b) return a + b * 2 end
local i, s = 0, 0
while i < 3000000 do s = step(s, i) & 65535; i = i + 1 end
io.write("result = ", s + fib(25), "\n"))";

std::filesystem::path ScratchDir() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("zot-vm-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

bool gList = false;

// Prints the instructions of a loaded module, one a line, with label marks.
void PrintListing(const MModule& m) {
  std::map<int, std::string> marks;
  for (std::size_t l = 0; l < m.LabelTargets.size(); ++l) marks[m.LabelTargets[l]] += " L" + std::to_string(l);
  for (int pc = 0; pc < m.CodeSize;) {
    const std::uint8_t op = m.Code[static_cast<std::size_t>(pc)];
    if (auto it = marks.find(pc); it != marks.end()) std::printf("      %s:\n", it->second.c_str() + 1);
    if (op >= macro::kOpcodeCount) {
      std::printf("%5d  ?%d\n", pc, op);
      ++pc;
      continue;
    }
    std::printf("%5d  %s", pc, macro::kOpcodeInfo[op].name);
    for (int k = 0; k < macro::kOpcodeInfo[op].operands; ++k)
      std::printf(" %d", macro::GetInt16LE(&m.Code[static_cast<std::size_t>(pc + 1 + 2 * k)]));
    std::printf("\n");
    pc += macro::InstructionLength(op);
  }
}

struct Program {
  std::unique_ptr<Runner> runner;
  MModule* module = nullptr;
};

// Compiles the source into a module file and loads it into a fresh Runner.
Program LoadProgram(const char* source, const std::string& name) {
  const auto sourcePath = ScratchDir() / (name + ".z");
  std::ofstream(sourcePath, std::ios::binary) << source;
  const AnsiString modulePath = ModuleFileFor(sourcePath.string());
  TCompileFileOptions options;
  options.Debug = true;
  options.Register = [](Compiler& c) { RegisterTypeTree(c.TypeTree.get()); };
  CompileSourceFile(sourcePath.string(), modulePath, options);
  Program p;
  p.runner = std::make_unique<Runner>("", "", "");
  p.runner->Reset();
  const int index = p.runner->Modules->LoadModule(modulePath, false);
  p.runner->Modules->CurrentIndex = index;
  p.module = p.runner->Modules->GetModule(index);
  p.runner->CurrentModule = p.module;
  if (gList) {
    std::printf("--- %s\n", name.c_str());
    PrintListing(*p.module);
  }
  return p;
}

// Runs the main program and returns its answer, the global `result` in slot
// `resultSlot` (1, or 2 in the Array program, whose slot 1 is the array).
const Variant& RunOnce(Program& p, int resultSlot) {
  p.runner->Run();
  return p.module->Globals[static_cast<std::size_t>(resultSlot)];
}

void RunMacro(benchmark::State& state, const char* source, const char* name, int resultSlot, const char* expected) {
  Program p;
  try {
    p = LoadProgram(source, name);
  } catch (const Exception& e) {
    state.SkipWithError(("compile or load failed: " + Utf8FromAnsi(e.Message)).c_str());
    return;
  }
  for (auto _ : state) {
    const Variant& r = RunOnce(p, resultSlot);
    const std::string text = r.Type() == varString ? std::to_string(r.VString().size()) : r.AsString();
    if (text != expected) {
      state.SkipWithError((std::string("wrong result ") + text).c_str());
      break;
    }
  }
}

void BM_VM_IntLoop(benchmark::State& s) { RunMacro(s, kMacroIntLoop, "IntLoop", 1, "1274991808"); }
void BM_VM_Fib27(benchmark::State& s) { RunMacro(s, kMacroFib, "Fib", 1, "196418"); }
void BM_VM_ArrayFillSum(benchmark::State& s) { RunMacro(s, kMacroArray, "Array", 2, "511370976"); }
void BM_VM_Concat(benchmark::State& s) { RunMacro(s, kMacroConcat, "Concat", 1, "100000"); }

// Runs a Lua script that prints its own elapsed seconds.
void RunLua(benchmark::State& state, const char* script, const char* name) {
  const auto path = ScratchDir() / (std::string(name) + ".lua");
  std::ofstream(path) << script;
  for (auto _ : state) {
    const std::string cmd = "lua5.4 " + path.string();
    FILE* f = ::popen(cmd.c_str(), "r");
    double seconds = -1;
    if (!f || std::fscanf(f, "%lf", &seconds) != 1) {
      if (f) ::pclose(f);
      state.SkipWithError("lua5.4 did not run");
      return;
    }
    ::pclose(f);
    state.SetIterationTime(seconds);
  }
}
void BM_Lua_IntLoop(benchmark::State& s) { RunLua(s, kLuaIntLoop, "intloop"); }
void BM_Lua_Fib27(benchmark::State& s) { RunLua(s, kLuaFib, "fib"); }
void BM_Lua_ArrayFillSum(benchmark::State& s) { RunLua(s, kLuaArray, "array"); }
void BM_Lua_Concat(benchmark::State& s) { RunLua(s, kLuaConcat, "concat"); }

// Wall time of a command run through the shell, median of 5 runs; its
// output goes to `output`.
double MedianSeconds(const std::string& command, std::string& output) {
  std::vector<double> times;
  for (int k = 0; k < 5; ++k) {
    const auto start = std::chrono::steady_clock::now();
    FILE* f = ::popen(command.c_str(), "r");
    if (!f) return -1;
    output.clear();
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, f)) output += buffer;
    if (::pclose(f) != 0) return -1;
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[2];
}

constexpr const char* kLoopCallResult = "result = 126545\n";

void BM_VM_ProcessLoopCall(benchmark::State& state) {
#ifdef ZRUN_PATH
  const auto source = ScratchDir() / "LoopCall.z";
  std::ofstream(source, std::ios::binary) << kMacroLoopCall;
  const auto module = ScratchDir() / "LoopCall.WZN";
  std::string output;
  if (MedianSeconds(std::string(ZRUN_PATH) + " compile " + source.string() + " -o " + module.string(), output) < 0) {
    state.SkipWithError("zrun compile failed");
    return;
  }
  for (auto _ : state) {
    const double t = MedianSeconds(std::string(ZRUN_PATH) + " run " + module.string(), output);
    if (t < 0 || output != kLoopCallResult) {
      state.SkipWithError(("zrun run failed: " + output).c_str());
      break;
    }
    state.SetIterationTime(t);
  }
#else
  state.SkipWithError("zrun is built with the tests");
#endif
}
void BM_Lua_ProcessLoopCall(benchmark::State& state) {
  const auto path = ScratchDir() / "loopcall.lua";
  std::ofstream(path) << kLuaLoopCall;
  std::string output;
  for (auto _ : state) {
    const double t = MedianSeconds("lua5.4 " + path.string(), output);
    if (t < 0 || output != kLoopCallResult) {
      state.SkipWithError(("lua5.4 failed: " + output).c_str());
      break;
    }
    state.SetIterationTime(t);
  }
}

// Registers the pairs in order, each run `repeats` times.
void RegisterAll(int repeats) {
  const struct {
    const char* name;
    void (*vm)(benchmark::State&);
    void (*lua)(benchmark::State&);
  } pairs[] = {
      {"IntLoop", BM_VM_IntLoop, BM_Lua_IntLoop},
      {"Fib27", BM_VM_Fib27, BM_Lua_Fib27},
      {"ArrayFillSum", BM_VM_ArrayFillSum, BM_Lua_ArrayFillSum},
      {"Concat", BM_VM_Concat, BM_Lua_Concat},
  };
  for (const auto& p : pairs) {
    benchmark::RegisterBenchmark((std::string("BM_VM_") + p.name).c_str(), p.vm)
        ->Iterations(repeats)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("BM_Lua_") + p.name).c_str(), p.lua)
        ->Iterations(repeats)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  // Each iteration is already the median of 5 processes.
  benchmark::RegisterBenchmark("BM_VM_ProcessLoopCall", BM_VM_ProcessLoopCall)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_Lua_ProcessLoopCall", BM_Lua_ProcessLoopCall)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

// Keeps each benchmark's time per iteration to print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // In-process macro runs count their CPU time, as the Lua scripts do
    // (os.clock), so a loaded machine does not tilt the ratio; the
    // whole-process pair is wall time on both sides.
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const std::string name = r.benchmark_name();
      const bool cpu = name.rfind("BM_VM_", 0) == 0 && name.find("Process") == std::string::npos;
      times_[name] = cpu ? r.GetAdjustedCPUTime() : r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    std::printf("\nmacro VM time / Lua 5.4 time (target: 1.2 or less)\n");
    for (const char* name : {"IntLoop", "Fib27", "ArrayFillSum", "Concat", "ProcessLoopCall"}) {
      const auto vm = Find(std::string("BM_VM_") + name), lua = Find(std::string("BM_Lua_") + name);
      if (vm > 0 && lua > 0)
        std::printf("  %-14s %6.2f\n", name, vm / lua);
      else
        std::printf("  %-14s n/a\n", name);
    }
  }

 private:
  double Find(const std::string& prefix) const {
    for (const auto& [name, t] : times_)
      if (name.rfind(prefix, 0) == 0) return t;
    return -1;
  }
  std::map<std::string, double> times_;
};

}  // namespace

// Own options, taken out before the library's: --list, --repeats=N (5).
int main(int argc, char** argv) {
  int repeats = 5;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--list") == 0)
      gList = true;
    else if (std::strncmp(argv[i], "--repeats=", 10) == 0)
      repeats = std::max(1, std::atoi(argv[i] + 10));
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  RegisterAll(repeats);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  std::error_code ec;
  std::filesystem::remove_all(ScratchDir(), ec);
  benchmark::Shutdown();
  return 0;
}
