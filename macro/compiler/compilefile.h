// Compiling one source file into one module file in a single call, for the
// tools and programs that compile from files: the source is read whole, the
// caller's registration fills the compiler's tables, and the module reaches
// its file through a temporary file and a rename, so a failed compile or
// write never leaves a damaged module behind.
#pragma once

#include <functional>

#include "platform/rtl/ansistring.h"

class Compiler;

struct TCompileFileOptions {
  bool Debug = false;     // write the line table (debug section)
  AnsiString UserDir;     // second and third places a used module is looked for
  AnsiString SystemDir;
  // Fills the built-in, event type, constant, builder class and type tables
  // (and installs the uses hooks) of the compiler just constructed.
  std::function<void(Compiler&)> Register;
};

// The module file beside the source: same name, extension ".WZN".
AnsiString ModuleFileFor(const AnsiString& sourcePath);
// The form file beside the source: same name, extension ".DFM".
AnsiString FormFileFor(const AnsiString& sourcePath);

// Compiles `sourcePath` (paths in the system's cp1251 form) and writes the
// module to `modulePath`. True when the module was written; false when the
// source compiled to no instruction at all, in which case no file is
// written. Raises ECompilerError for a compile error, EFOpenError when the
// source cannot be read and EFCreateError when the module cannot be written
// (an existing module file is then left as it was).
bool CompileSourceFile(const AnsiString& sourcePath, const AnsiString& modulePath,
                       const TCompileFileOptions& options);
