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

namespace sutils {

// The registrars of the library's parts, one call each from
// RegisterUtilityFunctions; the reference pages group the functions by them.
void RegisterSettingsFunctions(TFunList* list);
void RegisterXmlFunctions(TFunList* list);
void RegisterCalculatorFunctions(TFunList* list);
void RegisterStringMethods(TFunList* list);
void RegisterVariantFunctions(TFunList* list);
void RegisterDateMethods(TFunList* list);
void RegisterMainWindowFunctions(TFunList* list);
void RegisterListFunctions(TFunList* list);
void RegisterFileFunctions(TFunList* list);
void RegisterTableFunctions(TFunList* list);
void RegisterConversionFunctions(TFunList* list);
void RegisterErrorAndUserFunctions(TFunList* list, bool hostFunctions);
void RegisterFetchFunctions(TFunList* list);
void RegisterModuleCallFunctions(TFunList* list);

}  // namespace sutils
