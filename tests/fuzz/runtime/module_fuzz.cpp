// Fuzz target for compiled module files: loads the input as a run-time
// module and as an interface-only module, and runs the main program of what
// loads for a bounded number of steps. The first input byte chooses whether
// the check sum is repaired first, so that mutations reach past it.
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "macro/common/moduleformat.h"
#include "macro/runtime/mmodule.h"
#include "macro/runtime/rres.h"
#include "macro/runtime/runner.h"
#include "tests/common/tempdir.h"
#include "tests/fuzz/fuzzmodule.h"

// Huge allocations asked for by a file fail as exceptions instead of aborting.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

// In a scratch folder made once and removed when the process ends.
std::string ScratchFile() {
  static const zottest::TempDir dir("zot-module-fuzz");
  static const std::string path = dir.File("input.WZN");
  return path;
}



}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::vector<std::uint8_t> file(data + 1, data + size);
  if (data[0] & 1) zotfuzz::RepairCheckSum(file);
  const std::string path = ScratchFile();
  const zotfuzz::RemoveWhenDone cleanup{path};
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }

  try {
    MModule::MModuleForImport(path);
  } catch (const ELoadError&) {
  }

  Runner runner("", "", "");
  runner.Reset();
  int index = -1;
  try {
    index = runner.Modules->LoadModule(path, false);
  } catch (const ELoadError&) {
    return 0;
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
