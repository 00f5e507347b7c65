// The compiler's side of a used module: its exports entered as imported
// functions. Finding and reading the module file is the run time's (its
// module list), which installs the compiler's import hook.
#pragma once

#include "platform/rtl/ansistring.h"

class Compiler;
class TImpExpList;

// Enters each export of the used module `moduleName`, in list order, as an
// imported function "_" + name + "_fn" (entry label, result and parameter
// types and modes copied); an export whose key is already in the identifier
// table raises var_already in a syntax frame.
void ImportModuleExports(Compiler& compiler, const AnsiString& moduleName, const TImpExpList& exports);
