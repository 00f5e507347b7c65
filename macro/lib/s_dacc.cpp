// Macro bindings of the database access classes: data sets, tables, fields, parameters, queries,
// databases, batch moves and data sources.
#include "macro/lib/s_dacc.h"

#include "macro/compiler/funlist.h"

void RegisterDataAccessBindings(TFunList* /*list*/, bool /*hostFunctions*/) {
  // No binding of this library exists, so no name is registered.
}
