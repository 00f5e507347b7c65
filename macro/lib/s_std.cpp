// Macro bindings of the standard controls.
// The library's callbacks and its registration routine.
#include "macro/lib/s_std.h"

#include "macro/compiler/funlist.h"

void RegisterStandardBindings(TFunList* /*list*/, bool /*hostFunctions*/) {
  // No binding of this library exists, so no name is registered.
}
