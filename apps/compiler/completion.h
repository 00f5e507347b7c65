// The completion lists of the compiler program's source editor.
#pragma once

#include <vector>

#include "platform/rtl/ansistring.h"

namespace zotcomp {
// 179 entries "name~=description~=picture".
const std::vector<AnsiString>& IdentifierEntries();
// 40 entries "name~=description~=text".
const std::vector<AnsiString>& TemplateEntries();
}  // namespace zotcomp
