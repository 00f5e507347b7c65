// For the report window pictures: compiles a macro as CALLER.z in a task's
// macro directory and calls its function Go, with the host services the
// report window answers (close question, open editor, error text to stderr).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "bindings/registration.h"
#include "macro/compiler/compilefile.h"
#include "macro/compiler/compiler.h"
#include "macro/runtime/compilerhooks.h"
#include "macro/runtime/runner.h"
#include "platform/rtl/ansistring.h"
#include "platform/rtl/variant.h"
#include "reports/rp_edit.h"

// The call's result (the runner's code).
inline int RunReportCaller(const std::filesystem::path& macroDir, const char* utf8Source) {
  const std::filesystem::path src = macroDir / "CALLER.z";
  std::ofstream(src, std::ios::binary) << AnsiFromUtf8(utf8Source);
  TCompileFileOptions opts;
  opts.Register = [](Compiler& c) {
    RegisterCompilerLibraries(&c, true);
    InstallCompilerHooks(c);
  };
  CompileSourceFile(src.string(), ModuleFileFor(src.string()), opts);
  Runner runner("", "", macroDir.string());
  runner.Reset();
  RegisterRunnerLibraries(&runner, true);
  runner.HostClosure = [](std::int32_t c, Variant* v) {
    if (c == 1036) *v = Variant(ReportEditor()->CanCloseDoc());
    if (c == 1034) ReportEditor()->OpenEditor(VarToStr(*v));
    if (c == 1006) std::fprintf(stderr, "error: %s\n", Utf8FromAnsi(VarToStr(*v)).c_str());
  };
  Variant value;
  return runner.CallFunction("CALLER", "Go", value);
}
