// Macro bindings of the system's own data tables, engines, grids, lookups, data objects and
// document functions.
#include "macro/lib/s_extra.h"

#include "macro/compiler/funlist.h"

void RegisterExtraBindings(TFunList* /*list*/, bool /*hostFunctions*/) {
  // No binding of this library exists, so no name is registered.
}
