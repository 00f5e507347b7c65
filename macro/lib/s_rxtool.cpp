// Macro bindings of the RX tool components.
// The library's callbacks and its registration routine.
#include "macro/lib/s_rxtool.h"

#include "macro/compiler/funlist.h"

void RegisterRxToolsBindings(TFunList* /*list*/, bool /*hostFunctions*/) {
  // No binding of this library exists, so no name is registered.
}
