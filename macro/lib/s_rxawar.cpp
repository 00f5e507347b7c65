// Macro bindings of the RX data-aware classes.
// The library's callbacks and its registration routine.
#include "macro/lib/s_rxawar.h"

#include "macro/compiler/funlist.h"

void RegisterRxDBAwareBindings(TFunList* /*list*/, bool /*hostFunctions*/) {
  // No binding of this library exists, so no name is registered.
}
