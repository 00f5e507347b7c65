// TToken, the unit the lexer hands out, and the token codes of the macro
// language: one-character tokens carry their character's code, the other
// kinds the codes below, keywords 1000 to 1055.
#pragma once

#include <cstdint>

#include "platform/rtl/variant.h"

// Token codes other than the one-character tokens (33..126, the character).
inline constexpr std::int32_t tokEnd = 0;             // end of the text
inline constexpr std::int32_t tokIdentifier = 256;    // Value: the word as written
inline constexpr std::int32_t tokString = 257;        // Value: the literal, escapes replaced
inline constexpr std::int32_t tokNumber = 258;        // Value: the decimal digits as written
inline constexpr std::int32_t tokNamedConst = 261;    // Value: index in the named-constant table
inline constexpr std::int32_t tokHexNumber = 262;     // Value: the digits after 0x as written

// Keyword codes (Value: the keyword as written). The type keywords' codes
// double as the compiler's type codes.
inline constexpr std::int32_t kwProgram = 1000;
inline constexpr std::int32_t kwGoto = 1002;
inline constexpr std::int32_t kwVar = 1003;
inline constexpr std::int32_t kwBitAnd = 1006;
inline constexpr std::int32_t kwBitOr = 1007;
inline constexpr std::int32_t kwXor = 1008;
inline constexpr std::int32_t kwNot = 1009;
inline constexpr std::int32_t kwShl = 1010;
inline constexpr std::int32_t kwShr = 1011;
inline constexpr std::int32_t kwRem = 1012;
inline constexpr std::int32_t kwMod = 1013;
inline constexpr std::int32_t kwTrue = 1014;
inline constexpr std::int32_t kwFalse = 1015;
inline constexpr std::int32_t kwIf = 1016;
inline constexpr std::int32_t kwElse = 1018;
inline constexpr std::int32_t kwWhile = 1019;
inline constexpr std::int32_t kwFor = 1021;
inline constexpr std::int32_t kwNull = 1023;
inline constexpr std::int32_t kwUses = 1024;
inline constexpr std::int32_t kwModule = 1025;
inline constexpr std::int32_t kwEvent = 1027;
inline constexpr std::int32_t kwFunc = 1029;
inline constexpr std::int32_t kwExtfunc = 1031;
inline constexpr std::int32_t kwInteger = 1032;
inline constexpr std::int32_t kwFloat = 1033;
inline constexpr std::int32_t kwString = 1034;
inline constexpr std::int32_t kwBool = 1035;
inline constexpr std::int32_t kwMain = 1036;
inline constexpr std::int32_t kwReturn = 1037;
inline constexpr std::int32_t kwDate = 1038;
inline constexpr std::int32_t kwRef = 1040;
inline constexpr std::int32_t kwForm = 1041;
inline constexpr std::int32_t kwVariant = 1042;
inline constexpr std::int32_t kwAnd = 1043;
inline constexpr std::int32_t kwOr = 1044;
inline constexpr std::int32_t kwBreak = 1045;
inline constexpr std::int32_t kwContinue = 1046;
inline constexpr std::int32_t kwSwitch = 1047;
inline constexpr std::int32_t kwCase = 1048;
inline constexpr std::int32_t kwDefault = 1049;
inline constexpr std::int32_t kwDeclare = 1050;
inline constexpr std::int32_t kwMacro = 1051;      // _macro
inline constexpr std::int32_t kwKeywords = 1052;   // _keywords
inline constexpr std::int32_t kwFilter = 1053;     // _filter
inline constexpr std::int32_t kwDocument = 1054;   // _document
inline constexpr std::int32_t kwMenu = 1055;       // _menu

struct TToken {
  std::int32_t Code = tokEnd;
  Variant Value;    // see the codes above
  AnsiString Text;  // the character of a one-character token, else empty
};
