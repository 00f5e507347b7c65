// The settings program: installing a configuration archive of 1,500 files
// (1,300 data files in 26 folders and 200 compiled modules) into a task,
// with the module list rebuilt from the modules' headers afterwards. The
// reference is the archive layer's expansion of the same archive alone.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "apps/setup/setupcore.h"
#include "platform/os/paths.h"
#include "platform/packs/compress/compress.h"
#include "platform/rtl/stringlist.h"
#include "shell/demotask.h"

namespace fs = std::filesystem;

namespace {

// Builds the source tree, compresses it into one archive and keeps that archive for both
// benchmarks. Their output folders also lie under root, so the destructor's single remove_all
// takes away the sources, the archive and every installed or expanded copy. The error code
// overload keeps a failed removal from throwing out of the destructor.
struct Fixture {
  fs::path root;
  AnsiString dist, archive;
  Fixture() {
    std::string tmpl = (fs::temp_directory_path() / "zot-setup-bench-XXXXXX").string();
    // mkdtemp overwrites the X characters in place, so it needs the string's writable buffer.
    root = mkdtemp(tmpl.data());
    setenv("ZOT_REGISTRY", (root / "registry").c_str(), 1);
    os::InstallFileNameMapper();
    const fs::path src = root / "src";
    fs::create_directories(src / "Macro");
    TStringList files;
    for (int i = 0; i < 1300; ++i) {
      // The remainder spreads the files evenly, 50 to a folder: file 27 becomes
      // Data/part1/file27.txt. The list receives this path relative to src, the folder TargetPath
      // names for the compression.
      const std::string rel = "Data/part" + std::to_string(i % 26) + "/file" + std::to_string(i) + ".txt";
      fs::create_directories((src / rel).parent_path());
      std::ofstream out(src / rel, std::ios::binary);
      for (int k = 0; k < 40; ++k) out << "row " << i << ' ' << k << " of a data file of the configuration\n";
      files.Add(AnsiString(rel));
    }
    {
      std::ofstream source(root / "M.z", std::ios::binary);
      source << "program(\"Module\", 3)\n{\nvar integer x;\nextfunc integer F()\n{\nx = x + 1;\nreturn x;\n}\n"
                "main { }\n}\n";
    }
    AnsiString error;
    const AnsiString first = os::PathFromNative((src / "Macro" / "M0000.WZN").string());
    // One module is compiled and then copied 199 times, so all 200 have the same content under
    // different names. Without it there is nothing to copy, hence the abort.
    if (!CompileMacroSource(os::PathFromNative((root / "M.z").string()), first, error)) std::abort();
    for (int i = 0; i < 200; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "M%04d.WZN", i);
      // Index 0 is the compiled file itself, and copying it onto itself would fail; it still goes
      // into the list.
      if (i) fs::copy_file(src / "Macro" / "M0000.WZN", src / "Macro" / name);
      files.Add(AnsiString("Macro/") + name);
    }
    fs::create_directories(root / "dist");
    dist = os::PathFromNative((root / "dist").string());
    archive = dist + "\\zotbench.zcf";
    TCompress c(nullptr);
    c.TargetPath = os::PathFromNative(src.string()) + "\\";
    c.CompressFiles(archive, &files, coLZH);
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Fixture& Data() {
  // Built on the first call, which both benchmarks make before their timed loop, and destroyed at
  // program exit.
  static Fixture f;
  return f;
}

void BM_InstallArchive(benchmark::State& state) {
  Fixture& f = Data();
  int n = 0;
  for (auto _ : state) {
    // The counter gives each pass a folder of its own (task0, task1, task2), so no pass installs
    // over the files of the one before.
    const AnsiString task = os::PathFromNative((f.root / ("task" + std::to_string(n++))).string());
    InstallArchive(task, "zotbench.zcf", f.dist);
  }
}
BENCHMARK(BM_InstallArchive)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExpandOnly(benchmark::State& state) {
  Fixture& f = Data();
  int n = 0;
  for (auto _ : state) {
    const fs::path target = f.root / ("plain" + std::to_string(n++));
    // Creating the target folder and the TCompress object is part of the timed pass.
    fs::create_directories(target);
    TCompress c(nullptr);
    c.MakeDirectories = true;
    c.TargetPath = os::PathFromNative(target.string()) + "\\";
    TStringList all;
    c.ExpandFiles(f.archive, &all);
  }
}
BENCHMARK(BM_ExpandOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
