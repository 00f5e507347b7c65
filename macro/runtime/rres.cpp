// Filling the placeholders of the run time's messages.
#include "macro/runtime/rres.h"
#include "platform/rtl/sysutils.h"

namespace Rres {

AnsiString Fmt(std::string_view message, std::initializer_list<std::string_view> args) {
  return FillPlaceholders(message, args);
}

}  // namespace Rres
