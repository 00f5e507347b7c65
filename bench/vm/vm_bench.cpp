// Virtual machine speed against Lua 5.4 on the same algorithms, in one run:
// an integer loop (10^7 iterations), recursive fib(27), filling and summing a
// 10^6-element array and building a string by 10^5 concatenations. The macro
// programs are assembled as the compiler emits such code; the Lua scripts run
// in a `lua5.4` process and time themselves. Prints each ratio at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

#include "macro/runtime/mmodule.h"
#include "macro/runtime/runner.h"
#include "tests/macro/runtime/moduleasm.h"

using namespace macro;
using testasm::ModuleAsm;

namespace {

constexpr int kLoopN = 10'000'000;
constexpr int kFibN = 27;
constexpr int kArrayN = 1'000'000;
constexpr int kConcatN = 100'000;

// i = 0; s = 0; while (i < N) { s = s + (i bitAnd 255); i++; } return s;
ModuleAsm IntLoop() {
  ModuleAsm a;
  const int entry = a.Here(), top = a.NewLabel(), end = a.NewLabel();
  (void)entry;
  a.Op(opPushInt).Op(opPushInt);
  a.Place(top);
  a.Op(opLoadLocal, 1).Op(opPushConst, a.ConstInt(kLoopN)).Op(opLt).Op(opJumpIfFalse, end);
  a.Op(opRefLocal, 2).Op(opLoadLocal, 2).Op(opLoadLocal, 1).Op(opPushConst, a.ConstInt(255)).Op(opBitAnd);
  a.Op(opAdd).Op(opAssign).Op(opPop);
  a.Op(opRefLocal, 1).Op(opIncRef).Op(opPop).Op(opJump, top);
  a.Place(end);
  a.Op(opLoadLocal, 2).Op(opReturnValue, 0);
  return a;
}
const char* kLuaIntLoop = R"(
local t = os.clock()
local i, s = 0, 0
while i < 10000000 do s = s + (i & 255); i = i + 1 end
io.write(os.clock() - t, " ", s, "\n"))";

// fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }  entry: fib(27)
ModuleAsm Fib(int* fibLabel) {
  ModuleAsm a;
  const int fib = a.NewLabel(), rec = a.NewLabel();
  const int one = a.ConstInt(1), two = a.ConstInt(2);
  a.Place(fib);
  a.Op(opEnter).Op(opLoadLocal, 0).Op(opPushConst, two).Op(opLt).Op(opJumpIfFalse, rec);
  a.Op(opLoadLocal, 0).Op(opReturnValue, -1);
  a.Place(rec);
  a.Op(opPushInt).Op(opLoadLocal, 0).Op(opPushConst, one).Op(opSub).Op(opCall, fib).Op(opDrop, 1);
  a.Op(opPushInt).Op(opLoadLocal, 0).Op(opPushConst, two).Op(opSub).Op(opCall, fib).Op(opDrop, 1);
  a.Op(opAdd).Op(opReturnValue, -1).Op(opReturn);
  *fibLabel = fib;
  return a;
}
const char* kLuaFib = R"(
local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
local t = os.clock()
local r = fib(27)
io.write(os.clock() - t, " ", r, "\n"))";

// integer a[N] (global); i = 0; while (i < N) { a[i] = i bitAnd 1023; i++; }
// s = 0; i = 0; while (i < N) { s = s + a[i]; i++; } return s;
ModuleAsm ArrayFillSum() {
  ModuleAsm a;
  a.Global("a", "integer", kArrayN);
  a.Here();
  const int fill = a.NewLabel(), sumStart = a.NewLabel(), sum = a.NewLabel(), end = a.NewLabel();
  const int n = a.ConstInt(kArrayN), mask = a.ConstInt(1023), zero = a.ConstInt(0);
  a.Op(opPushInt).Op(opPushInt);
  a.Place(fill);
  a.Op(opLoadLocal, 1).Op(opPushConst, n).Op(opLt).Op(opJumpIfFalse, sumStart);
  a.Op(opLoadLocal, 1).Op(opRefGlobalElem, 1).Op(opLoadLocal, 1).Op(opPushConst, mask).Op(opBitAnd);
  a.Op(opAssign).Op(opPop);
  a.Op(opRefLocal, 1).Op(opIncRef).Op(opPop).Op(opJump, fill);
  a.Place(sumStart);
  a.Op(opRefLocal, 1).Op(opPushConst, zero).Op(opAssign).Op(opPop);
  a.Place(sum);
  a.Op(opLoadLocal, 1).Op(opPushConst, n).Op(opLt).Op(opJumpIfFalse, end);
  a.Op(opRefLocal, 2).Op(opLoadLocal, 2).Op(opLoadLocal, 1).Op(opLoadGlobalElem, 1).Op(opAdd);
  a.Op(opAssign).Op(opPop);
  a.Op(opRefLocal, 1).Op(opIncRef).Op(opPop).Op(opJump, sum);
  a.Place(end);
  a.Op(opLoadLocal, 2).Op(opReturnValue, 0);
  return a;
}
const char* kLuaArray = R"(
local t = os.clock()
local a = {}
local i = 0
while i < 1000000 do a[i] = i & 1023; i = i + 1 end
local s = 0
i = 0
while i < 1000000 do s = s + a[i]; i = i + 1 end
io.write(os.clock() - t, " ", s, "\n"))";

// s = ""; i = 0; while (i < N) { s = s + "x"; i++; } return s;
ModuleAsm Concat() {
  ModuleAsm a;
  a.Here();
  const int top = a.NewLabel(), end = a.NewLabel();
  a.Op(opPushInt).Op(opPushString);
  a.Place(top);
  a.Op(opLoadLocal, 1).Op(opPushConst, a.ConstInt(kConcatN)).Op(opLt).Op(opJumpIfFalse, end);
  a.Op(opRefLocal, 2).Op(opLoadLocal, 2).Op(opPushConst, a.ConstString("x")).Op(opAdd).Op(opAssign).Op(opPop);
  a.Op(opRefLocal, 1).Op(opIncRef).Op(opPop).Op(opJump, top);
  a.Place(end);
  a.Op(opLoadLocal, 2).Op(opReturnValue, 0);
  return a;
}
const char* kLuaConcat = R"(
local t = os.clock()
local s, i = "", 0
while i < 100000 do s = s .. "x"; i = i + 1 end
io.write(os.clock() - t, " ", #s, "\n"))";

std::filesystem::path ScratchDir() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("zot-vm-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

struct Program {
  std::unique_ptr<Runner> runner;
  int label = 0;
};

Program LoadProgram(const ModuleAsm& a, const std::string& name, int label) {
  Program p;
  p.runner = std::make_unique<Runner>("", "", "");
  p.runner->Reset();
  const auto path = ScratchDir() / (name + ".WZN");
  const auto bytes = a.Bytes();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  const int index = p.runner->Modules->LoadModule(path.string(), false);
  p.runner->Modules->CurrentIndex = index;
  p.runner->CurrentModule = p.runner->Modules->GetModule(index);
  p.label = label;
  return p;
}

Variant RunOnce(Program& p, std::vector<Variant> args = {}) {
  Runner& r = *p.runner;
  r.Push(Variant::FromInteger(0));
  for (auto& v : args) r.Push(v);
  r.RunFrom(p.label);
  Variant result = r.Stack[1];
  r.Drop(r.SP);
  return result;
}

void BM_VM_IntLoop(benchmark::State& state) {
  Program p = LoadProgram(IntLoop(), "IntLoop", 0);
  for (auto _ : state) benchmark::DoNotOptimize(RunOnce(p).AsInteger());
}
void BM_VM_Fib27(benchmark::State& state) {
  int fib = 0;
  ModuleAsm a = Fib(&fib);
  Program p = LoadProgram(a, "Fib", fib);
  for (auto _ : state) {
    const int r = RunOnce(p, {Variant::FromInteger(kFibN)}).AsInteger();
    if (r != 196418) state.SkipWithError("wrong fib");
  }
}
void BM_VM_ArrayFillSum(benchmark::State& state) {
  Program p = LoadProgram(ArrayFillSum(), "Array", 0);
  for (auto _ : state) benchmark::DoNotOptimize(RunOnce(p).AsInteger());
}
void BM_VM_Concat(benchmark::State& state) {
  Program p = LoadProgram(Concat(), "Concat", 0);
  for (auto _ : state) {
    const Variant s = RunOnce(p);
    if (s.VString().size() != kConcatN) state.SkipWithError("wrong length");
  }
}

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

constexpr int kRepeats = 5;
BENCHMARK(BM_VM_IntLoop)->Iterations(kRepeats)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_IntLoop)->Iterations(kRepeats)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VM_Fib27)->Iterations(kRepeats)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_Fib27)->Iterations(kRepeats)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VM_ArrayFillSum)->Iterations(kRepeats)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_ArrayFillSum)->Iterations(kRepeats)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VM_Concat)->Iterations(kRepeats)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_Concat)->Iterations(kRepeats)->UseManualTime()->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration to print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    std::printf("\nmacro VM time / Lua 5.4 time (target: 2.0 or less)\n");
    for (const char* name : {"IntLoop", "Fib27", "ArrayFillSum", "Concat"}) {
      const auto vm = Find(std::string("BM_VM_") + name), lua = Find(std::string("BM_Lua_") + name);
      if (vm > 0 && lua > 0) std::printf("  %-14s %6.2f\n", name, vm / lua);
      else std::printf("  %-14s n/a\n", name);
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

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  std::error_code ec;
  std::filesystem::remove_all(ScratchDir(), ec);
  benchmark::Shutdown();
  return 0;
}
