// Macro bindings of the data-aware controls.
// The library's callbacks and its registration routine.
#include "macro/lib/s_dctrl.h"

#include "macro/compiler/funlist.h"

void RegisterDataControlsBindings(TFunList* /*list*/, bool /*hostFunctions*/) {
  // No binding of this library exists, so no name is registered.
}
