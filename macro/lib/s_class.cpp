// Macro bindings of string lists and fonts.
// The library's callbacks and its registration routine.
#include "macro/lib/s_class.h"

#include "macro/compiler/funlist.h"

void RegisterClassesBindings(TFunList* /*list*/, bool /*hostFunctions*/) {
  // No binding of this library exists, so no name is registered.
}
