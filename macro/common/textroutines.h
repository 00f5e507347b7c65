// The library's text routines that the instruction loop runs itself where the
// text and the arguments are of the kinds the routine takes without a
// conversion ("s.Length()", "s.SubString(i, 1)", "s.Pos(t)",
// "StringGetChar(s, i)"). The library marks its routines here as it registers
// them; a module's call of a marked routine can then become one step of the
// loop, which gives what the routine gives: the text's length in bytes;
// SubText's part as a new text; Pos's position of the argument in the text;
// the code (0-255) of the character at a position inside the text (outside
// it, the routine's own call raises its error).
#pragma once

#include <cstdint>

#include "macro/common/callback.h"

namespace macro {

enum TextRoutine : std::uint8_t { kTextLength = 0, kTextSubString = 1, kTextPos = 2, kTextCharCode = 3 };
inline constexpr int kTextRoutines = 4;
// Their arguments besides the text.
inline constexpr int kTextRoutineArgs[kTextRoutines] = {0, 2, 1, 1};
// Whether each is a function, called with the text as its first argument
// below a result slot of its own (CallFunc), rather than a method of the text,
// whose value takes the text's place (CallMethod).
inline constexpr bool kTextRoutineIsFunction[kTextRoutines] = {false, false, false, true};

// The routine marked for each, null for none; marked before any module runs.
inline TFunCallback gTextRoutines[kTextRoutines] = {};
inline void MarkTextRoutine(TextRoutine r, TFunCallback routine) noexcept { gTextRoutines[r] = routine; }

}  // namespace macro
