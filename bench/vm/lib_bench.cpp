// The library call loop against Lua 5.4: 10^6 iterations, each calling the
// built-in method string.SubString and the built-in function IntToStr, as a
// macro compiled with the compiler's hub and run on a Runner filled by the
// run time's hub (every library registered, as in the main program); the
// Lua script does the same with string.sub and tostring in a `lua5.4`
// process and times itself. Prints the ratio at the end; `--repeats=N` sets
// the runs of each (5).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "bindings/registration.h"
#include "macro/compiler/compilefile.h"
#include "macro/compiler/compiler.h"
#include "macro/runtime/mmodule.h"
#include "macro/runtime/runner.h"
#include "platform/rtl/exceptions.h"

namespace {

// Runs one string loop in two languages and divides the times. The macro is written to the scratch
// directory, compiled and loaded once, then run in this process for every iteration, while the Lua
// script starts a new process each time and reports its own time. Both must produce kExpected, or
// the benchmark is marked as failed. RatioReporter collects the times as the library reports them,
// and main prints the ratio after the last run.
const char* kMacroCalls = R"(program("LibCalls", 1)
{
var string result;

func string Loop()
{
  var integer i;
  var string s, t, u;
  s = "abcdefghij";
  while (i < 1000000) {
    t = s.SubString((i bitAnd 7) + 1, 3);
    u = IntToStr(i);
    i++;
  }
  return t + u;
}

main
{
  result = Loop();
}
}
)";

// string.sub takes an inclusive end position, so start + 2 yields the three characters that the
// macro asks for as a length. The clock is read around loop() alone, which leaves out process
// start and script parsing.
const char* kLuaCalls = R"(
local function loop()
  local s, t, u = "abcdefghij", "", ""
  local i = 0
  while i < 1000000 do
    t = string.sub(s, (i & 7) + 1, (i & 7) + 3)
    u = tostring(i)
    i = i + 1
  end
  return t .. u
end
local c = os.clock()
local r = loop()
io.write(os.clock() - c, " ", r, "\n"))";

// From the last pass, i = 999999: its low three bits are 7, so the substring starts at position 8
// of "abcdefghij" and gives "hij", followed by the number itself.
constexpr const char* kExpected = "hij999999";

std::filesystem::path ScratchDir() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("zot-lib-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

void BM_VM_LibCalls(benchmark::State& state) {
  const auto sourcePath = ScratchDir() / "LibCalls.z";
  // The temporary stream is destroyed at the end of the statement, so the source is flushed and
  // closed before the compiler opens it.
  std::ofstream(sourcePath, std::ios::binary) << kMacroCalls;
  const AnsiString modulePath = ModuleFileFor(sourcePath.string());
  auto runner = std::make_unique<Runner>("", "", "");
  MModule* module = nullptr;
  try {
    TCompileFileOptions options;
    options.Register = [](Compiler& c) { RegisterCompilerLibraries(&c, true); };
    CompileSourceFile(sourcePath.string(), modulePath, options);
    runner->Reset();
    RegisterRunnerLibraries(runner.get(), true);
    const int index = runner->Modules->LoadModule(modulePath, false);
    runner->Modules->CurrentIndex = index;
    module = runner->Modules->GetModule(index);
    runner->CurrentModule = module;
  } catch (const Exception& e) {
    state.SkipWithError(("compile or load failed: " + Utf8FromAnsi(e.Message)).c_str());
    return;
  }
  for (auto _ : state) {
    runner->Run();
    const Variant& r = module->Globals[1];
    if (VarToStr(r) != kExpected) {
      state.SkipWithError(("wrong result " + std::string(VarToStr(r))).c_str());
      // A range-for over the state does not end by itself after SkipWithError.
      break;
    }
  }
}

void BM_Lua_LibCalls(benchmark::State& state) {
  const auto path = ScratchDir() / "libcalls.lua";
  std::ofstream(path) << kLuaCalls;
  for (auto _ : state) {
    FILE* f = ::popen(("lua5.4 " + path.string()).c_str(), "r");
    double seconds = -1;
    char answer[64] = {};
    // Expects the seconds, a space and the answer; 63 leaves room for the terminating zero. If
    // lua5.4 cannot be started, the shell's output is empty, fscanf does not return 2 and the
    // benchmark is skipped.
    if (!f || std::fscanf(f, "%lf %63s", &seconds, answer) != 2 || std::strcmp(answer, kExpected) != 0) {
      if (f) ::pclose(f);
      state.SkipWithError("lua5.4 did not run or gave another answer");
      return;
    }
    ::pclose(f);
    // Takes effect through UseManualTime in main and replaces the wall time, which would include
    // starting the process.
    state.SetIterationTime(seconds);
  }
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatio() const {
    double vm = -1, lua = -1;
    for (const auto& [name, t] : times_) {
      // The library appends settings such as "/iterations:5" to the name, so the test is for a
      // prefix. Both benchmarks report in milliseconds, so the units cancel in the ratio.
      if (name.rfind("BM_VM_LibCalls", 0) == 0) vm = t;
      if (name.rfind("BM_Lua_LibCalls", 0) == 0) lua = t;
    }
    std::printf("\nmacro library calls time / Lua 5.4 time (target: 2.0 or less)\n");
    if (vm > 0 && lua > 0) std::printf("  %-14s %6.2f\n", "LibCalls", vm / lua);
    else std::printf("  %-14s n/a\n", "LibCalls");
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

// Own option, taken out before the library's: --repeats=N (5).
int main(int argc, char** argv) {
  int repeats = 5;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    // Text that is not a number gives 0 from atoi and is raised to 1.
    if (std::strncmp(argv[i], "--repeats=", 10) == 0) repeats = std::max(1, std::atoi(argv[i] + 10));
    else argv[kept++] = argv[i];
  }
  argc = kept;
  benchmark::RegisterBenchmark("BM_VM_LibCalls", BM_VM_LibCalls)->Iterations(repeats)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_Lua_LibCalls", BM_Lua_LibCalls)
      ->Iterations(repeats)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio();
  std::error_code ec;
  std::filesystem::remove_all(ScratchDir(), ec);
  benchmark::Shutdown();
  return 0;
}
