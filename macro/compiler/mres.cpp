// Filling the placeholders of the compiler's messages.
#include "macro/compiler/mres.h"
#include "platform/rtl/sysutils.h"

namespace Mres {

AnsiString Fmt(std::string_view message, std::initializer_list<std::string_view> args) {
  return FillPlaceholders(message, args);
}

}  // namespace Mres
