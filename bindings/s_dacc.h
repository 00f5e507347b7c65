// Macro bindings of the database access classes: data sets, tables, fields, parameters, queries,
// databases, batch moves and data sources; the registration routine that enters their names into a
// built-in table.
#pragma once

#include <string_view>

#include "platform/rtl/ansistring.h"

class TDataSet;
class TFunList;

// Registers the names of this library whose routines exist into `list`; a
// name already present raises the table's duplicate error. The flag is the
// hubs' host-functions flag, which this library does not use.
void RegisterDataAccessBindings(TFunList* list, bool hostFunctions);

// The filter text as the data-set binding stores it: every part outside a
// quoted literal lower-cased with the cp1251 rules, literals unchanged (a
// doubled quote stays inside its literal; an open literal keeps its tail).
AnsiString LowerOutsideQuotes(std::string_view text);

// A closed data set of the TDBDataSet family without a database name gets
// the task's temporary database, where its own Open would look; the name
// stays whatever happens next. Anything else is left alone.
void ApplyDefaultDatabase(TDataSet* ds);
