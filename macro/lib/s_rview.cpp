// Macro bindings of the rich-text classes.
// The library's callbacks and its registration routine.
#include "macro/lib/s_rview.h"

#include "macro/compiler/funlist.h"

void RegisterRichViewBindings(TFunList* /*list*/, bool /*hostFunctions*/) {
  // No binding of this library exists, so no name is registered.
}
