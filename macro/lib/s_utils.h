// The general function library of the macro language (settings, files and
// tables, conversions, strings, dates, variants, lists, users, problem
// entries, module calls, XML data, calculator, main-window services) and its
// registration routine.
#pragma once

class TFunList;

// Registers the library's functions and methods whose routines exist into
// `list`. With `hostFunctions` false the functions that need the running
// program ("SysGenException", "UknownItem" and the server user functions) are
// left out. A name already present raises the table's duplicate error.
void RegisterUtilityFunctions(TFunList* list, bool hostFunctions);
