// Macro bindings of images, masked edits, check list boxes and charts.
// The library's callbacks and its registration routine.
#include "macro/lib/s_add.h"

#include "macro/compiler/funlist.h"

void RegisterAdditionalBindings(TFunList* /*list*/, bool /*hostFunctions*/) {
  // No binding of this library exists, so no name is registered.
}
