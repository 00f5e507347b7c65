// The window-free slice of the general function library that zrun runs
// itself: number and text conversions and the methods of the built-in type
// string. Each routine does what the library's routine of the same name
// does (tools_tests runs both on the same arguments); a module calling only
// these needs neither the libraries nor the windowing toolkit.
#pragma once

#include <span>
#include <string_view>

#include "macro/common/callback.h"

namespace zrun {

// The routine of the built-in `name` (as the library tables name it, e.g.
// "IntToStr" or "string.Pos"), or null when it is not in the slice.
TFunCallback PlainBuiltin(std::string_view name);

struct PlainEntry {
  std::string_view name;
  TFunCallback routine;
};
// The whole slice, for the tests.
std::span<const PlainEntry> PlainBuiltins();
// Marks the slice's Length, SubString, Pos, StringGetChar, IntToFloat,
// FloatToInt and Round as the routines the loop runs itself
// (macro/common/looproutines.h), as the library marks its own.
void MarkLoopRoutines();

}  // namespace zrun
