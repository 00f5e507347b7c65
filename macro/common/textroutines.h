// The library's text methods that the instruction loop runs itself where the
// text and the arguments are of the kinds the routine takes without a
// conversion ("s.Length()", "s.SubString(i, 1)", "s.Pos(t)"). The library
// marks its routines here as it registers them; a module's call of a marked
// routine can then become one step of the loop, which gives what the routine
// gives: the text's length in bytes; SubText's part as a new text; Pos's
// position of the argument in the text.
#pragma once

#include <cstdint>

#include "macro/common/callback.h"

namespace macro {

enum TextRoutine : std::uint8_t { kTextLength = 0, kTextSubString = 1, kTextPos = 2 };
inline constexpr int kTextRoutines = 3;
// Their arguments besides the text.
inline constexpr int kTextRoutineArgs[kTextRoutines] = {0, 2, 1};

// The routine marked for each, null for none; marked before any module runs.
inline TFunCallback gTextRoutines[kTextRoutines] = {};
inline void MarkTextRoutine(TextRoutine r, TFunCallback routine) noexcept { gTextRoutines[r] = routine; }

}  // namespace macro
