// The library's routines that the instruction loop runs itself where their
// arguments are of the kinds the routine takes without a conversion: the
// text routines ("s.Length()", "s.SubString(i, 1)", "s.Pos(t)",
// "StringGetChar(s, i)") and the number conversions ("IntToFloat(i)",
// "FloatToInt(x)", "Round(x, 2)"). The library marks its routines here as it
// registers them; a module's call of a marked routine can then become one
// step of the loop, which gives what the routine gives: the text's length in
// bytes; SubText's part as a new text; Pos's position of the argument in the
// text; the code (0-255) of the character at a position inside the text
// (outside it, the routine's own call raises its error); the integer as a
// float; FloatToInt's truncation (platform/rtl/rounding.h); RoundTo's
// rounding.
#pragma once

#include <cstdint>

#include "macro/common/callback.h"

namespace macro {

enum LoopRoutine : std::uint8_t {
  kTextLength = 0,
  kTextSubString = 1,
  kTextPos = 2,
  kTextCharCode = 3,
  kIntToFloat = 4,
  kFloatToInt = 5,
  kRound = 6,
};
inline constexpr int kLoopRoutines = 7;
// The first of the number conversions: the routines before it take a text
// first (the method's object, StringGetChar's text).
inline constexpr int kFirstNumberRoutine = kIntToFloat;
// Their arguments besides the first (a method's text, a function's first
// argument).
inline constexpr int kLoopRoutineArgs[kLoopRoutines] = {0, 2, 1, 1, 0, 0, 1};
// Whether each is a function, called with its arguments below a result slot
// of its own (CallFunc), rather than a method of the text, whose value takes
// the text's place (CallMethod).
inline constexpr bool kLoopRoutineIsFunction[kLoopRoutines] = {false, false, false, true, true, true, true};

// The routine marked for each, null for none; marked before any module runs.
inline TFunCallback gLoopRoutines[kLoopRoutines] = {};
inline void MarkLoopRoutine(LoopRoutine r, TFunCallback routine) noexcept { gLoopRoutines[r] = routine; }

}  // namespace macro
