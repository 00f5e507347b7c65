// What both zrun programs share about a run: messages on one line, the
// module file's global variable table and the "name = value" lines printed
// when a run ends, and the load-and-run sequence that collects them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/ansistring.h"
#include "tests/tools/zrun_text.h"

class MModule;
class Runner;
class Variant;

namespace zrun {

// A global variable as the module file declares it.
struct GlobalDecl {
  AnsiString Name;  // as written in the source
  AnsiString TypeName;
  std::int32_t Slot = 0;
};

// The global variable table of a module file the loader has accepted, in
// declaration (slot) order. The loader keeps values by slot only, so the
// names and declared types are read from the file here.
std::vector<GlobalDecl> ReadGlobalDecls(const AnsiString& path);

// Whether a declared type is one of the value types (not a class).
bool IsValueType(std::string_view type);

// The lines zrun prints for the globals of `module` after its run.
std::string GlobalsText(const std::vector<GlobalDecl>& globals, const MModule& module);

// How far a LoadAndRun got and what it collected.
struct RunReport {
  bool Running = false;  // the module was loaded and linked and started
  std::string Printed;   // the globals' lines once the run is over
};

// Loads the module file at `modulePath` into `runner` (set up by the caller
// with its libraries), runs its main and collects the globals' lines in
// `report`. `service` answers the host services above 1000; `started` is
// told of the loaded and linked module before it runs (it may throw to stop
// there). Failures leave as the exceptions that raised them.
void LoadAndRun(Runner& runner, const AnsiString& modulePath,
                const std::function<void(std::int32_t code, Variant& value)>& service,
                const std::function<void(MModule& module)>& started, RunReport& report);

// The number of built-ins in the text form of the library tables (lines
// "F<tab>name..."): the count a module compiled with every library records.
int SnapshotFunctionCount(std::string_view snapshot);

}  // namespace zrun
