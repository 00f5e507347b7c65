// Macro bindings of the common controls.
// The library's callbacks and its registration routine.
#include "macro/lib/s_w32.h"

#include "macro/compiler/funlist.h"

void RegisterWin32Bindings(TFunList* /*list*/, bool /*hostFunctions*/) {
  // No binding of this library exists, so no name is registered.
}
