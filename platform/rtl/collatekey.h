// Sort keys of the shared collation: for two texts a and b,
// AnsiCompareStr(a, b) and the byte comparison of their case-sensitive keys
// (std::string's compare) have the same sign. Sorting thousands of names
// makes each key once instead of walking the collation in every comparison.
#pragma once

#include <string_view>

#include "platform/rtl/ansistring.h"

// The first-level weights (ignorables left out), 0, the second-level
// weights, 0, then one byte per character: 0 for a small letter, 1 otherwise.
AnsiString CollationKey(std::string_view text);
