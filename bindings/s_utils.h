// The general function library of the macro language (settings, files and
// tables, conversions, strings, dates, variants, lists, users, problem
// entries, module calls, XML data, calculator, main-window services) and its
// registration routine.
#pragma once

class TFunList;

// Registers the library's 184 functions and 38 methods of the built-in types
// string, date and variant into `list`. With `hostFunctions` false the
// functions that need the running program ("SysGenException", "UknownItem"
// and the three server user functions) are left out. A name already present
// raises the table's duplicate error.
void RegisterUtilityFunctions(TFunList* list, bool hostFunctions);
