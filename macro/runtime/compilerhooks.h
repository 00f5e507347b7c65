// The run time's services to the compiler's uses clause: used modules are
// looked for beside the source, in the user's and in the system's module
// directory and read for their interfaces with the module loader; the
// module's form file is read with the form reader.
#pragma once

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
// The form element: reads the form file on first use (bad_fm_format when it
// cannot be read), accepts only the styles fsNormal and fsStayOnTop
// (bad_form), then declares the handler labels and the variables. A form
// file that cannot be read raises bad_fm_format with the file and the
// reason: missing, a text form, or damaged (with the reader's words).
void CompilerDeclareForm(Compiler& compiler);

// Tools that compile without the compiler program's windows keep forms as
// text: a text form "NAME.txt" (UTF-8 or cp1251) beside the source
// "NAME.z" is written as the binary form file "NAME.DFM" when that is
// missing or older, through a temporary file and a rename. True when it
// wrote the form file; a "NAME.txt" that holds no text form is left alone.
// Raises the text form parser's error (with its line) or EFCreateError.
bool RefreshFormFromText(const AnsiString& sourcePath);
