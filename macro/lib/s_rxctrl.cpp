// Macro bindings of the RX edit controls.
// The library's callbacks and its registration routine.
#include "macro/lib/s_rxctrl.h"

#include "macro/compiler/funlist.h"

void RegisterRxControlsBindings(TFunList* /*list*/, bool /*hostFunctions*/) {
  // No binding of this library exists, so no name is registered.
}
