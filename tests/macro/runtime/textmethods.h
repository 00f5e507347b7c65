// The library's text methods Length, Pos and SubString as its string methods
// have them, and its functions StringGetChar, IntToFloat, FloatToInt and
// Round, for test and fuzz modules run without the library. Each call counts
// (gTextMethodCalls), so that a test sees whether the instruction loop called
// the routine or did its work itself.
#pragma once

#include <cstdint>

#include "macro/common/callback.h"
#include "macro/common/looproutines.h"
#include "macro/compiler/funlist.h"
#include "platform/rtl/rounding.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/variant.h"
#include "platform/rtl/variant_fast.h"

namespace testlib {

inline int gTextMethodCalls = 0;

inline void TextLength(Variant* stack, std::int32_t* sp, TExtraParams*) {
  ++gTextMethodCalls;
  Variant& object = stack[*sp];
  const int length = static_cast<int>(VarTextRef(object)->size());
  VarPutIntegerOver(object, length);
}
inline void TextPos(Variant* stack, std::int32_t* sp, TExtraParams*) {
  ++gTextMethodCalls;
  Variant& object = stack[*sp - 1];
  const int at = Pos(*VarTextRef(stack[*sp]), *VarTextRef(object));
  VarPutIntegerOver(object, at);
}
inline void TextSubString(Variant* stack, std::int32_t* sp, TExtraParams*) {
  ++gTextMethodCalls;
  Variant& object = stack[*sp - 2];
  const std::int32_t from = stack[*sp - 1].AsInteger(), count = stack[*sp].AsInteger();
  Variant part(SubText(*VarTextRef(object), from, count));
  VarMoveTextOver(object, part);
}

// StringGetChar(s, i): the code of the character at position i, a range
// error outside the text.
inline void TextCharCode(Variant* stack, std::int32_t* sp, TExtraParams*) {
  ++gTextMethodCalls;
  const VarTextRef text(stack[*sp - 1]);
  VarPutIntegerOver(stack[*sp - 2], CharCodeAt(*text, stack[*sp].AsInteger()));
}

// The number conversions IntToFloat(i), FloatToInt(x) and Round(x, n), as
// the library has them.
inline void NumberIntToFloat(Variant* stack, std::int32_t* sp, TExtraParams*) {
  ++gTextMethodCalls;
  stack[*sp - 1] = Variant(static_cast<double>(stack[*sp].AsInteger()));
}
inline void NumberFloatToInt(Variant* stack, std::int32_t* sp, TExtraParams*) {
  ++gTextMethodCalls;
  stack[*sp - 1] = Variant::FromInteger(FloatToInt(stack[*sp].AsDouble()));
}
inline void NumberRound(Variant* stack, std::int32_t* sp, TExtraParams*) {
  ++gTextMethodCalls;
  stack[*sp - 2] = Variant(RoundTo(stack[*sp - 1].AsDouble(), stack[*sp].AsInteger()));
}

// In the order a table sorts their names: "FloatToInt", "IntToFloat",
// "Round", "StringGetChar", "string.Length", "string.Pos", "string.SubString".
inline constexpr TFunCallback kTextMethods[] = {NumberFloatToInt, NumberIntToFloat, NumberRound,  TextCharCode,
                                                TextLength,       TextPos,          TextSubString};

// Marks them as the library marks its own (macro/common/looproutines.h).
inline void MarkTextMethods() {
  macro::MarkLoopRoutine(macro::kTextLength, TextLength);
  macro::MarkLoopRoutine(macro::kTextPos, TextPos);
  macro::MarkLoopRoutine(macro::kTextSubString, TextSubString);
  macro::MarkLoopRoutine(macro::kTextCharCode, TextCharCode);
  macro::MarkLoopRoutine(macro::kIntToFloat, NumberIntToFloat);
  macro::MarkLoopRoutine(macro::kFloatToInt, NumberFloatToInt);
  macro::MarkLoopRoutine(macro::kRound, NumberRound);
}

// Files them in `list` under the library's names, and marks them.
inline void RegisterTextMethods(TFunList* list) {
  list->RegisterMethod("string.Length", TextLength, PropArgType("integer"));
  list->RegisterMethod("string.Pos", TextPos, PropArgType("integer"), {PropArgType("string")});
  list->RegisterMethod("string.SubString", TextSubString, PropArgType("string"),
                       {PropArgType("integer"), PropArgType("integer")});
  list->RegisterFunction("StringGetChar", TextCharCode, PropArgType("integer"),
                         {PropArgType("string"), PropArgType("integer")});
  list->RegisterFunction("IntToFloat", NumberIntToFloat, PropArgType("float"), {PropArgType("integer")});
  list->RegisterFunction("FloatToInt", NumberFloatToInt, PropArgType("integer"), {PropArgType("float")});
  list->RegisterFunction("Round", NumberRound, PropArgType("float"), {PropArgType("float"), PropArgType("integer")});
  MarkTextMethods();
}

}  // namespace testlib
