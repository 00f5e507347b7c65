// Macro bindings of the notebook control.
// The library's callbacks and its registration routine.
#include "macro/lib/s_w31.h"

#include "macro/compiler/funlist.h"

void RegisterWin31Bindings(TFunList* /*list*/, bool /*hostFunctions*/) {
  // No binding of this library exists, so no name is registered.
}
