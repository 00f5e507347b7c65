// One sentence of meaning per built-in name, as the library's own
// documentation gives it; names without one show their signature only.
// Keys are registered names (a test checks that each still is one).
#include "apps/compiler/refdoc/refdoc.h"

namespace refdoc {

const std::map<std::string, std::string>& Descriptions() {
  static const std::map<std::string, std::string> table = {
      {"IntToStr", "The integer as decimal text."},
  };
  return table;
}

}  // namespace refdoc
