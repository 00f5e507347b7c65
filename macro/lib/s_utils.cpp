// The general function library of the macro language: its callbacks and
// the registration routine that enters them into a built-in table.
#include "macro/lib/s_utils.h"

#include "macro/compiler/funlist.h"
#include "macro/runtime/rres.h"
#include "platform/rtl/exceptions.h"

namespace {

const PropArgType kInteger("integer");

// integer SysGenException(): raises the macro exception on purpose.
void SysGenException(Variant*, std::int32_t*, TExtraParams*) {
  throw Exception(AnsiString(Rres::inter_macroexception));
}

// integer UknownItem(): the routine that redirect tables file under the names
// of built-ins that no longer exist; a module of an older release fails here.
void UknownItem(Variant*, std::int32_t*, TExtraParams*) { throw Exception(AnsiString(Rres::inter_cantrunmodule)); }

}  // namespace

void RegisterUtilityFunctions(TFunList* list, bool hostFunctions) {
  if (hostFunctions) {
    list->RegisterFunction("SysGenException", SysGenException, kInteger);
    list->RegisterFunction("UknownItem", UknownItem, kInteger);
  }
}
