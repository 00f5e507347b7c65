// Compile speed: a generated module of 50,000 lines (functions with loops,
// switches, calls of module functions and built-ins, and expressions)
// compiled and written to memory, in source lines per second. The baseline
// in the same run is the lexer alone reading every token of the same text.
#include <benchmark/benchmark.h>

#include <string>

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
  state.counters["lines_per_second"] = benchmark::Counter(static_cast<double>(CountLines(text)),
                                                          benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LexOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
