// Report benchmark over a scratch task: a template with a title, a detail
// band of one line per record and a total line.
//  - GenerateAndCompile: the template turned into macro source and compiled.
//  - FirstBuild: the macro fills 20,000 records and builds the report with
//    no module yet (generate, compile, run, save).
//  - RerunNoCompile: the same call again; the build record finds nothing
//    changed and runs the module without compiling.
//  - DirectBaseline: the same document filled by direct calls of the
//    document functions and saved, without the macro machine.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "bindings/registration.h"
#include "bindings/s_utils_env.h"
#include "macro/compiler/compilefile.h"
#include "macro/compiler/compiler.h"
#include "macro/runtime/compilerhooks.h"
#include "macro/runtime/runner.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/variant.h"
#include "platform/rv/richview.h"
#include "platform/rv/rvfile.h"
#include "platform/rv/rvstyle.h"
#include "platform/vcl/forms.h"
#include "reports/dataobj.h"
#include "reports/dr_utils.h"
#include "reports/rvbuilder.h"
#include "reports/rvholder.h"
#include "reports/rvutils.h"
#include "tests/reports/taskenv.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRecords = 20000;
fs::path g_task;

const char* const kCaller =
    "module\n{\n"
    "var TDataObject d;\n"
    "extfunc integer Go(variant ref data)\n{\n"
    "  var integer i;\n  var integer n;\n  var integer total;\n"
    "  i = 0;\n  n = VariantToInt(data);\n  total = 0;\n"
    "  d.ClearRecords();\n"
    "  d.Values.AddValue(\"Title\", \"Sales\");\n"
    "  while (i < n)\n  {\n"
    "    d.AppendRecordEx(1);\n"
    "    d.CurrentRecord.AddValue(\"Name\", \"N\" + IntToStr(i));\n"
    "    d.CurrentRecord.AddValue(\"Sum\", IntToStr(i * 2));\n"
    "    total = total + i * 2;\n"
    "    i = i + 1;\n  }\n"
    "  d.Values.AddValue(\"Total\", IntToStr(total));\n"
    "  return BuildReport(\"sales.rvf\", \"Sales report\", d, data, 0);\n}\n"
    "}\n";

void Register(Compiler& c) {
  RegisterCompilerLibraries(&c, true);
  InstallCompilerHooks(c);
}

void MakeTemplate(TRVStyle& style, TCustomRVData& doc) {
  style.TextStyles()->Add()->StyleName = "_Mark";
  doc.AddNL("Report [#Title]", 0, 0);
  doc.AddNL("[BAND1>]", 6, 0);
  doc.AddNL("[#Name] = [#Sum]", 0, 0);
  doc.AddNL("[<BAND1]", 6, 0);
  doc.AddNL("Total: [#Total]", 0, 0);
}

void SetUpTask() {
  g_task = fs::temp_directory_path() / ("zot-report-bench-" + std::to_string(::getpid()));
  for (const char* d : {"Macro", "Report/Work", "System/Macro.sys", "Users/User1/Macro.sys"})
    fs::create_directories(g_task / d);
  TRVStyle style(nullptr);
  TRVDocData doc(&style);
  MakeTemplate(style, doc);
  TRVFOptions o;
  o << rvfoSaveTextStyles << rvfoSaveParaStyles;
  std::ofstream(g_task / "Macro" / "sales.rvf", std::ios::binary) << RVFWrite(doc, &style, o, TRVFDocumentInfo());
  const fs::path src = g_task / "Macro" / "CALLER.z";
  std::ofstream(src, std::ios::binary) << kCaller;
  TCompileFileOptions opts;
  opts.Register = Register;
  CompileSourceFile(src.string(), ModuleFileFor(src.string()), opts);
  SetDirectorySource([](int k) { return ScratchTaskEnvironment(g_task).Directory(k); });
  // The macro's BuildReport asks the library's environment for the task's
  // directories: it is made once the task's root is known.
  static ScratchTaskEnvironment env(g_task);
  SetUtilityEnvironment(&env);
}

void GenerateAndCompile(benchmark::State& state) {
  TRVMacroCodeBuilder b;
  b.Services.Register = Register;
  b.SetPaths("sales.rvf", (g_task / "Macro" / "CALLER.WZN").string());
  for (auto _ : state) {
    b.GenerateSource(b.SourcePath, b.TemplatePath);
    b.CompileSource();
  }
}

struct MacroSide {
  MacroSide() : runner("", "", (g_task / "Macro").string()) {
    runner.Reset();
    RegisterRunnerLibraries(&runner, true);
  }
  int Run() {
    Variant v = Variant::FromInteger(kRecords);
    return runner.CallFunction("CALLER", "Go", v);
  }
  Runner runner;
};

void FirstBuild(benchmark::State& state) {
  MacroSide m;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(g_task / "Report" / "Work" / "sales.WZN");
    state.ResumeTiming();
    m.Run();
  }
}

void RerunNoCompile(benchmark::State& state) {
  MacroSide m;
  m.Run();  // the first build leaves a module and a record
  const auto moduleAge = fs::last_write_time(g_task / "Report" / "Work" / "sales.WZN");
  for (auto _ : state) m.Run();
  if (fs::last_write_time(g_task / "Report" / "Work" / "sales.WZN") != moduleAge)
    state.SkipWithError("the rerun compiled the module");
}

void DirectBaseline(benchmark::State& state) {
  for (auto _ : state) {
    TDataObject d(nullptr);
    d.Values()->AddValue("Title", "Sales");
    long long total = 0;
    for (int i = 0; i < kRecords; ++i) {
      d.AppendRecord(1);
      d.GetCurrentRecords()->AddValue("Name", "N" + IntToStr(i));
      d.GetCurrentRecords()->AddValue("Sum", IntToStr(i * 2));
      total += i * 2;
    }
    d.Values()->AddValue("Total", IntToStr(total));
    TRichViewHolder h(nullptr);
    h.Src()->LoadRVF((g_task / "Macro" / "sales.rvf").string());
    TCustomRVData* dest = h.Dest()->RVData();
    TCustomRVData* src = h.Src()->RVData();
    d.First();
    RVAppendItems(dest, src, 0, 1);
    RVReplaceFields(&d, dest, 1);
    while (d.GetLevel() == 1) {
      RVAppendItems(dest, src, 2, 1);
      RVReplaceFieldsRec(&d, dest, 1);
      d.Next();
    }
    RVAppendItems(dest, src, 4, 1);
    RVReplaceFields(&d, dest, 1);
    h.Dest()->SaveRVF((g_task / "Report" / "direct.rvf").string());
  }
}

}  // namespace

BENCHMARK(GenerateAndCompile)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(RerunNoCompile)->Unit(benchmark::kMillisecond);
BENCHMARK(DirectBaseline)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  InitApplication(argc, argv);
  RegisterRichViewClasses();
  SetUpTask();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  SetUtilityEnvironment(nullptr);
  fs::remove_all(g_task);
  DoneApplication();
  return 0;
}
