// The compiler's uses clause served by the run time: module search and
// interface reading through a module list without a Runner; the form
// element is handed to the form reader the module forms layer installs.
#include "macro/runtime/compilerhooks.h"

#include <iterator>
#include <memory>

#include "macro/compiler/compiler.h"
#include "macro/compiler/formdecl.h"
#include "macro/compiler/uses.h"
#include "macro/runtime/mmodule.h"
#include "macro/runtime/modulelist.h"
#include "platform/rtl/sysutils.h"

std::function<void(Compiler& compiler)> CompilerFormDeclarer;

void InstallCompilerHooks(Compiler& compiler) {
  compiler.ImportModuleHook = CompilerImportModule;
  // Looked up when the element is met, so that the forms may be installed
  // before or after the compiler's hooks.
  compiler.DeclareFormHook = [](Compiler& c) {
    if (!CompilerFormDeclarer) c.SyntaxError(Mres::bad_fm_format);
    CompilerFormDeclarer(c);
  };
  compiler.CheckFormEventsHook = CheckFormEvents;
}

void CompilerImportModule(Compiler& compiler, const AnsiString& name) {
  if (!compiler.UsedModules) compiler.UsedModules = std::make_shared<MModuleList>();
  MModuleList& modules = *compiler.UsedModules;
  const AnsiString fileName = name + ".WZN";
  // The reason of every failure but a damaged file is framed with the file name.
  const auto wrapped = [&](auto&& step) {
    try {
      step();
    } catch (const Exception& e) {
      compiler.SyntaxError(Mres::Fmt(Mres::module_error, {fileName, e.Message}));
    }
  };

  wrapped([&] {
    if (modules.IndexOfModule(name) >= 0) Compiler::RaiseError(Mres::module_uses);
  });

  // The source's directory, then the user's and the system's module
  // directories; a directory that is not set is not searched (an empty
  // source directory is the current one).
  int index = -1;
  const AnsiString* dirs[] = {&compiler.WorkDir, &compiler.UserDir, &compiler.SysDir};
  for (std::size_t i = 0; i < std::size(dirs) && index < 0; ++i) {
    if (i > 0 && dirs[i]->empty()) continue;
    try {
      index = modules.LoadModule(ModuleFileIn(*dirs[i], fileName), false);
    } catch (const Exception& e) {
      compiler.SyntaxError(e.Message);
    }
  }

  wrapped([&] {
    if (index < 0) Compiler::RaiseError(Mres::module_notexists);
    MModule* module = modules.FindModule(name);
    if (!module || !module->Exports) Compiler::RaiseError(Mres::module_notexists);
    ImportModuleExports(compiler, name, *module->Exports);
  });
}
