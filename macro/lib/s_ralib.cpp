// Macro bindings of the hypertext label.
// The library's callbacks and its registration routine.
#include "macro/lib/s_ralib.h"

#include "macro/compiler/funlist.h"

void RegisterRALibBindings(TFunList* /*list*/, bool /*hostFunctions*/) {
  // No binding of this library exists, so no name is registered.
}
