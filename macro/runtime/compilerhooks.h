// The run time's services to the compiler's uses clause: used modules are
// looked for beside the source, in the user's and in the system's module
// directory and read for their interfaces with the module loader; the form
// element goes to the form reader the module forms layer installs.
#pragma once

#include <functional>

#include "platform/rtl/ansistring.h"

class Compiler;

// Installs the import, form declaration and form event check hooks into a
// compiler. Whoever creates a compiler that may meet `uses` calls it after
// the registration of the libraries.
void InstallCompilerHooks(Compiler& compiler);

// The hooks themselves.
// Imports module `name`: a module named twice (module_uses) or found in no
// directory (module_notexists), and an export clashing with a declared name,
// raise module_error with the file name and the reason; a module file that
// fails to load raises the loader's message in a syntax frame.
void CompilerImportModule(Compiler& compiler, const AnsiString& name);

// The form element's reader (CompilerDeclareForm, macro/forms/compilerform.h),
// set by the module forms layer's InstallModuleFormLoader. The run time has
// no windows and reads no forms itself: the declaration hook that
// InstallCompilerHooks installs calls this one when the form element is met,
// and without it the element fails with bad_fm_format, as in a compiler
// without hooks.
extern std::function<void(Compiler& compiler)> CompilerFormDeclarer;
