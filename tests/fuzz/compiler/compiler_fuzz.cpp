// Fuzz target for macro sources through the compiler: the input is written
// as a source file (cp1251 bytes as they are), compiled with the line table
// and, when it compiles, loaded and run for a bounded number of steps. A bad
// source must give the compiler's error, and what the compiler writes must
// load. Forms and used modules are not resolved here (no hooks installed).
#include <unistd.h>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "macro/compiler/compilefile.h"
#include "macro/compiler/compiler.h"
#include "macro/compiler/typelist.h"
#include "macro/runtime/mmodule.h"
#include "macro/runtime/rres.h"
#include "macro/runtime/runner.h"
#include "macro/runtime/s_events.h"
#include "tests/common/tempdir.h"
#include "tests/fuzz/fuzzmodule.h"

// Huge allocations asked for by a source fail as exceptions instead of aborting.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

// Made once, removed when the process ends.
const std::filesystem::path& ScratchDir() {
  static const zottest::TempDir dir("zot-compiler-fuzz");
  return dir.path();
}


void Register(Compiler& c) {
  RegisterTypeTree(c.TypeTree.get());
  RegisterBuilderClasses(c.Builders.get());
  RegisterEventTypes(c.Events.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string source = (ScratchDir() / "F.z").string();
  const std::string module = ModuleFileFor(AnsiString(source)).c_str();
  const zotfuzz::RemoveWhenDone cleanup{source, module};
  {
    std::ofstream out(source, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  TCompileFileOptions options;
  options.Debug = true;
  options.Register = Register;
  try {
    if (!CompileSourceFile(AnsiString(source), AnsiString(module), options)) return 0;
  } catch (const Exception&) {
    return 0;
  }

  // What the compiler wrote loads; a load error here is a fault of the pair.
  Runner runner("", "", ScratchDir().string());
  runner.Reset();
  int index = -1;
  try {
    index = runner.Modules->LoadModule(module, false);
  } catch (const ELoadError&) {
    __builtin_trap();
  }
  if (index < 0) return 0;
  runner.Modules->CurrentIndex = index;
  runner.CurrentModule = runner.Modules->GetModule(index);
  if (runner.CurrentModule->IsLibrary) return 0;
  try {
    runner.CurrentModule->JumpToLabel(0);
    runner.PushFrame();
    for (int steps = 0; steps < 20000 && !runner.Halted && !runner.Finished; ++steps) runner.Step();
  } catch (const Exception&) {
  }
  return 0;
}
