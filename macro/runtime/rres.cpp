// Filling the placeholders of the run time's messages.
#include "macro/runtime/rres.h"

namespace Rres {

AnsiString Fmt(std::string_view message, std::initializer_list<std::string_view> args) {
  AnsiString out;
  out.reserve(message.size() + 32);
  auto next = args.begin();
  for (std::size_t i = 0; i < message.size(); ++i) {
    const char c = message[i];
    if (c == '%' && i + 1 < message.size()) {
      const char k = message[i + 1];
      if (k == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (k == 's' || k == 'd') {
        if (next != args.end()) out += *next++;
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

}  // namespace Rres
