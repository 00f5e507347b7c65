// zrun: compiles and runs macro sources headlessly for integration tests.
// Not installed; not part of the product.
//   zrun compile SOURCE.z [-o OUT.WZN] [--debug]
//   zrun run MODULE.WZN [--task DIR] [--user NAME]
//   zrun exec SOURCE.z [--task DIR] [--user NAME]
// What a run sees is described in zrun_full.cpp.
//
// Start-up: the full program links every library and the windowing toolkit,
// and loading those alone takes tens of milliseconds, more than many test
// programs run. This program links the virtual machine and the module loader
// only. "zrun run MODULE" without options of a module that only computes
// runs here: no form, no imports, no event handlers, value-type globals
// only, built for the current format with every library, and no instruction
// that calls a built-in outside the window-free slice of the general
// function library (zrun_plainlib.h: conversions, the string methods),
// reads or references a property or pushes a named constant. It sees what the full program would give such a module:
// the regional formats, the task folders in the current directory, and the globals printed the same way. Every other
// command but compile, and every run that fails here, goes to zrun_full beside this program (or the program named by
// ZRUN_FULL) with the same arguments: a module that ran here reached nothing outside the machine, so running it again
// from the start is safe, and the full program gives its errors.
//
// "zrun compile ARGS" is "zcompile ARGS" (beside this program): it compiles
// without the libraries and the windowing toolkit, and hands a source with a
// uses clause or a form element, and any malformed command line, to the
// same full program. Output, modules and exit codes are zrun_full's.
#include <dirent.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "macro/common/moduleformat.h"
#include "macro/common/opcodes.h"
#include "macro/compiler/eventlist.h"
#include "macro/compiler/funlist.h"
#include "macro/compiler/impexplist.h"
#include "macro/runtime/funcmap.h"
#include "macro/runtime/hostservice.h"
#include "macro/runtime/mmodule.h"
#include "macro/runtime/modulelist.h"
#include "macro/runtime/runner.h"
#include "platform/os/paths.h"
#include "platform/rtl/ansistring.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant.h"
#include "shell/core/regionalformats.h"
#include "tests/tools/libsnapshot_data.h"
#include "tests/tools/zrun_plainlib.h"
#include "tests/tools/zrun_report.h"
#include "tests/tools/zrun_start.h"

namespace {

char** gArgv = nullptr;
// RunAlone's built-in table, kept to the end of the process. Volatile: the
// store must stay, as nothing reads it.
const TFuncMapList* volatile gKeptTable = nullptr;
int gArgc = 0;

// Runs the full program with this program's arguments; does not return.
[[noreturn]] void HandOver() { zrun::ExecFull(gArgv[0], std::vector<char*>(gArgv + 1, gArgv + gArgc)); }

// zrun compile ARGS: runs zcompile ARGS; where it cannot be started, the
// full program compiles. Does not return.
[[noreturn]] void CompileWithZcompile() {
  zrun::Exec(zrun::Beside(gArgv[0], "zcompile"), std::vector<char*>(gArgv + 2, gArgv + gArgc));
  HandOver();
}

// Raised before the run starts when the module needs the full program.
struct NeedsFullProgram {};

// Instructions that reach the libraries: built-ins outside the slice this
// program has (those without a routine in `table`), properties, named
// constants and other modules.
bool ReachesLibraries(const std::uint8_t* instruction, std::int32_t room, const TFunList& table) {
  using namespace macro;
  switch (const std::uint8_t op = *instruction) {
    case opCallFunc:
    case opCallMethod: {
      if (room < InstructionLength(op)) return true;
      const int p = GetInt16LE(instruction + 1);
      return p < 0 || p >= table.Count() || table.GetCallback(p) == nullptr;
    }
    case opGetProp:
    case opGetIndexedProp:
    case opGetIndexedProp2:
    case opRefProp:
    case opRefIndexedProp:
    case opRefIndexedProp2:
    case opCallImport:
    case opPushNamedConst: return true;
    default: return false;
  }
}

// Reads the code as the machine can reach it: from its start, from every
// label and from every case of a switch, one instruction after another up
// to the code's end or an unknown opcode. True when any instruction read
// reaches the libraries.
bool CodeReachesLibraries(const MModule& m, const TFunList& table) {
  const std::int32_t size = m.CodeSize;
  std::vector<bool> seen(static_cast<std::size_t>(size) + 1, false);
  std::vector<std::int32_t> starts(m.LabelTargets.begin(), m.LabelTargets.end());
  starts.push_back(0);
  while (!starts.empty()) {
    std::int32_t pc = starts.back();
    starts.pop_back();
    while (pc >= 0 && pc < size && !seen[static_cast<std::size_t>(pc)]) {
      seen[static_cast<std::size_t>(pc)] = true;
      const std::uint8_t op = m.Code[static_cast<std::size_t>(pc)];
      if (op >= macro::kOpcodeCount) break;
      if (ReachesLibraries(&m.Code[static_cast<std::size_t>(pc)], size - pc, table)) return true;
      const std::int32_t next = pc + macro::InstructionLength(op);
      if (op == macro::opSwitch && next <= size) {
        const int n = macro::GetInt16LE(&m.Code[static_cast<std::size_t>(pc + 1)]);
        for (int k = 1; k <= n; ++k) starts.push_back(next + 3 * k);
      }
      pc = next;
    }
  }
  return false;
}

// Whether the loaded module can run without the libraries and windows.
bool RunsAlone(const MModule& m, int functionCount, const TFunList& table) {
  const macro::ModuleHeader& h = m.HeaderFields();
  if (h.Version != macro::kModuleVersion || h.FunctionCount != functionCount) return false;
  if (m.HasFormFile || m.IsLibrary) return false;
  if (m.Imports && m.Imports->Count() > 0) return false;
  if (m.Handlers && m.Handlers->Count() > 0) return false;
  for (const TObject* object : m.GlobalObjects)
    if (object != nullptr) return false;
  for (const bool component : m.ComponentFlags)
    if (component) return false;
  return !CodeReachesLibraries(m, table);
}

// The full program's task databases would recover a journal left in the
// folder; false when one is there.
bool NoJournals(const std::filesystem::path& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return false;
  bool none = true;
  while (const dirent* e = ::readdir(d))
    if (std::strncmp(e->d_name, ".zot-tx-", 8) == 0) none = false;
  ::closedir(d);
  return none;
}

// Whether the full program could make its scratch task tree in the
// temporary folder: the folder is there, this user may write and search it,
// and its file system is writable with a block and an inode free where it
// counts them. Told without making a folder and removing it, which cost a
// small run more time than its module (0.8 ms of some 4 ms here).
bool ScratchCanBeMade() {
  std::error_code ec;
  const std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
  if (ec || ::faccessat(AT_FDCWD, tmp.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return false;
  struct statvfs fs;
  if (::statvfs(tmp.c_str(), &fs) != 0 || (fs.f_flag & ST_RDONLY) != 0) return false;
  return !(fs.f_blocks > 0 && fs.f_bavail == 0) && !(fs.f_files > 0 && fs.f_favail == 0);
}

// The full program's set-up that a computing module can tell: the task
// folders (their databases open over them and leave nothing else), a
// scratch task tree that can be made, and the regional formats. False when
// the full program should do it.
bool PrepareAsFullProgram() {
  std::error_code ec;
  const std::filesystem::path root = std::filesystem::current_path(ec);
  if (ec) return false;
  for (const char* name : {"Data", "Temp"}) {
    std::filesystem::create_directories(root / name, ec);
    if (ec || !NoJournals(root / name)) return false;
  }
  if (!ScratchCanBeMade()) return false;
  SetRegionalFormats();
  return true;
}

// Modules built with every library are loaded against a built-in table of
// that size: this one has as many entries, without routines but for the
// window-free slice at their places in the snapshot (nothing that would
// call another runs here). Their names, "#0000000" upwards, count in
// fixed-width decimal, so each sorts after the one before and is appended
// without a search (a sorted insert with its collation comparisons cost
// more than the rest of a small run together).
std::unique_ptr<TFunList> PlaceholderTable(int count, std::string_view snapshot) {
  auto table = std::make_unique<TFunList>();
  table->SetCapacity(count);
  char name[] = "#0000000";
  char* const last = name + sizeof name - 2;
  for (int i = 0; i < count; ++i) {
    table->AppendSorted(AnsiString(name, sizeof name - 1), std::make_unique<TFunListItem>());
    for (char* digit = last; digit != name && ++*digit > '9'; --digit) *digit = '0';
  }
  zrun::MarkLoopRoutines();
  // The snapshot's built-in lines ("F\tname\t...") in table order.
  int index = 0;
  for (std::size_t at = 0; at < snapshot.size() && index < count;) {
    std::size_t end = snapshot.find('\n', at);
    if (end == std::string_view::npos) end = snapshot.size();
    const std::string_view line = snapshot.substr(at, end - at);
    at = end + 1;
    if (!line.starts_with("F\t")) continue;
    const std::string_view rest = line.substr(2);
    if (const TFunCallback routine = zrun::PlainBuiltin(rest.substr(0, rest.find('\t'))))
      table->Items(index)->Callback = routine;
    ++index;
  }
  return table;
}

// zrun run MODULE alone; empty when the full program must run it.
std::optional<int> RunAlone(const std::string& module) {
  if (!PrepareAsFullProgram()) return std::nullopt;
  const std::string_view snapshot(kLibrarySnapshot, kLibrarySnapshotSize);
  const int functionCount = zrun::SnapshotFunctionCount(snapshot);
  const AnsiString path = AnsiFromUtf8(module);
  zrun::RunReport report;
  try {
    Runner runner(AnsiString(), AnsiString(), ModuleDirOfPath(path));
    runner.Reset();
    std::unique_ptr<TFunList> placeholders = PlaceholderTable(functionCount, snapshot);
    const TFunList& table = *placeholders;
    runner.FuncMaps->AddMap(macro::kModuleVersion, std::move(placeholders));
    zrun::LoadAndRun(
        runner, path,
        [](std::int32_t code, Variant&) {
          // A failed conversion's text, which the full program keeps for
          // GetLastError; nothing here reads it (GetLastError is outside the
          // slice), so it is let go. Any other service needs the full program.
          if (code != hsKeepError) throw NeedsFullProgram{};
        },
        [functionCount, &table](MModule& m) {
          if (!RunsAlone(m, functionCount, table)) throw NeedsFullProgram{};
        },
        report);
    // The placeholder table is kept to the end of the process (reachable
    // from a global, so no leak checker reports it): freeing its entries one
    // by one would add a third to a small run's instructions.
    gKeptTable = runner.FuncMaps.release();
  } catch (...) {
    return std::nullopt;
  }
  std::fputs(report.Printed.c_str(), stdout);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  gArgv = argv;
  gArgc = argc;
  if (argc >= 2 && std::strcmp(argv[1], "compile") == 0) CompileWithZcompile();
  if (argc == 3 && std::strcmp(argv[1], "run") == 0 && argv[2][0] != '\0' && argv[2][0] != '-') {
    os::InstallFileNameMapper();
    if (const std::optional<int> rc = RunAlone(argv[2])) return *rc;
  }
  HandOver();
}
