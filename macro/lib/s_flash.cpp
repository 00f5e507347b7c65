// Macro bindings of the Flash control.
// The library's callbacks and its registration routine.
#include "macro/lib/s_flash.h"

#include "macro/compiler/funlist.h"

void RegisterFlashBindings(TFunList* /*list*/, bool /*hostFunctions*/) {
  // No binding of this library exists, so no name is registered.
}
