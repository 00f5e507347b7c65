// Compile-all of 300 generated modules (each a program with globals, three
// functions and a loop, about 40 lines) through the compiler program's
// compile-all loop; and the comment-state rescan of a 20,000-line source,
// which a keystroke that types or removes "/*" triggers.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "apps/compiler/compilecore.h"
#include "apps/compiler/highlight.h"
#include "platform/os/paths.h"

namespace fs = std::filesystem;

namespace {

// Builds the CRLF source text of one program named M<n>; only that name differs between modules.
// The generated main calls F0(3, 4), F1(5, 6) and F2(7, 8), which by the loop's arithmetic give
// 12, 60 and 168, so items[1] would get 240 and the "r > 1000" branch is there to be compiled, not
// reached.
std::string Module(int n) {
  std::string s = "program(\"M" + std::to_string(n) + "\", 1)\r\n{\r\nvar integer total, items[10];\r\nvar string name;\r\n";
  for (int f = 0; f < 3; ++f) {
    s += "func integer F" + std::to_string(f) + "(integer a, integer b)\r\n{\r\n  var integer i, r;\r\n";
    s += "  r = 0;\r\n  for (i = 0; i < a; i++) {\r\n    r = r + b * i;\r\n    if (r > 1000) { r = r mod 7; }\r\n  }\r\n";
    s += "  return r;\r\n}\r\n";
  }
  s += "main\r\n{\r\n  total = F0(3, 4) + F1(5, 6) + F2(7, 8);\r\n  items[1] = total;\r\n";
  // The first brace closes main, the second closes the program block opened in the first line.
  s += "  name = IntToStr(total) + \" done\";\r\n}\r\n}\r\n";
  return s;
}

// Writing the 300 sources and removing them stay outside the timed loop, so only CompileAll is
// measured. The process id in the directory name keeps concurrent runs apart.
void BM_CompileAll300(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("zotcomp_bench_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::vector<zotcomp::TListEntry> list;
  for (int i = 0; i < 300; ++i) {
    const std::string name = "M" + std::to_string(i) + ".Z";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before any compile reads it; binary mode keeps the CRLF pairs as written.
    std::ofstream(dir / name, std::ios::binary) << Module(i);
    list.push_back({name, true});
  }
  for (auto _ : state) {
    const zotcomp::TCompileResult r = zotcomp::CompileAll(dir.string(), list, {}, false, nullptr);
    if (!r.Ok) state.SkipWithError(r.Message.c_str());
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_CompileAll300)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RescanAfterKeystroke(benchmark::State& state) {
  std::vector<std::string> lines;
  for (int i = 0; i < 20000; ++i)
    lines.push_back(i % 50 == 0 ? "  /* a block comment that opens" : i % 50 == 3 ? "     and closes */ x = 1;"
                                                                       : "  total = total + items[i] * 2; // sum");
  zotcomp::TCommentStates states;
  bool open = false;
  for (auto _ : state) {
    // The keystroke: "/*" typed at the top (or taken away again).
    lines[1] = open ? "  y = 0;" : "  /* y = 0;";
    open = !open;
    states.Rescan(static_cast<int>(lines.size()), [&](int i) { return std::string_view(lines[static_cast<std::size_t>(i)]); });
    benchmark::DoNotOptimize(states.States().data());
  }
}
BENCHMARK(BM_RescanAfterKeystroke)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  os::InstallFileNameMapper();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
