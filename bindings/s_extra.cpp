// Macro bindings of the system's own data tables, engines, grids, lookups, data objects and
// document functions: the library's registration routine over its families.
#include "bindings/s_extra.h"

#include "bindings/s_extra_p.h"
#include "macro/compiler/funlist.h"

void RegisterExtraBindings(TFunList* list, bool /*hostFunctions*/) {
  RegisterExtraGridBindings(list);
  RegisterExtraGroupBindings(list);
  RegisterExtraListTableBindings(list);
  RegisterExtraSyncBindings(list);
  RegisterExtraBalanceBindings(list);
  RegisterExtraQueryArchiveBindings(list);
  RegisterExtraCompositeBindings(list);
  RegisterExtraLookupBindings(list);
}
