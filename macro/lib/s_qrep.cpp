// Macro bindings of the report components.
// The library's callbacks and its registration routine.
#include "macro/lib/s_qrep.h"

#include "macro/compiler/funlist.h"

void RegisterQReportBindings(TFunList* /*list*/, bool /*hostFunctions*/) {
  // No binding of this library exists, so no name is registered.
}
