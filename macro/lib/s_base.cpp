// Macro bindings of the base classes (pictures, controls, collections, windowed controls,
// components, forms) and the object tests.
#include "macro/lib/s_base.h"

#include "macro/compiler/funlist.h"

void RegisterBaseBindings(TFunList* /*list*/, bool /*hostFunctions*/) {
  // No binding of this library exists, so no name is registered.
}
