// The instruction set of the macro virtual machine, declared once and shared
// by the compiler (which emits it) and the run time (which executes it).
// An instruction is one opcode byte followed by 0, 1 or 2 signed 16-bit
// little-endian operands. Jump and call operands are label numbers.
// Order-sensitive: an opcode's number is stored in compiled module files.
#pragma once

#include <cstdint>

namespace macro {

// Stack effects that depend on an operand or a callback.
inline constexpr int kStackVaries = 1000;       // return, callbacks, imports
// The rows' plain effects run from -2 to 1, so values from 1000 up cannot be mistaken for a slot
// count. Code that tracks depth has to test for these four markers before adding the number. For
// this one the operand gives the change: opDrop 3 lowers sp by 3.
inline constexpr int kStackMinusOperand = 1001; // opDrop: -n
// The mirror of opDrop: a reserve of n followed by a drop of n leaves the depth as it was.
inline constexpr int kStackPlusOperand = 1002;  // opReserve: +n
// One slot more than the case values goes away: with n = 3 the depth falls by 4.
inline constexpr int kStackSwitch = 1003;       // opSwitch: -(n + 1)

// X(number, name, operands, stack effect, meaning)
#define ZOT_OPCODES(X)                                                                      \
  X(0, opNop, 0, 0, "no operation")                                                         \
  X(1, opJump, 1, 0, "pc := position of label L")                                          \
  X(2, opReturnValue, 1, kStackVaries, "S[fb + n] := S[sp]; then return")                  \
  X(3, opCall, 1, 0, "call the function at label L of the running module")                 \
  X(4, opPushInt, 0, 1, "push integer 0")                                                  \
  X(5, opPushString, 0, 1, "push the empty string")                                        \
  X(6, opPushFloat, 0, 1, "push double 0.0")                                               \
  X(7, opPushDate, 0, 1, "push date 0.0")                                                  \
  X(8, opPushBool, 0, 1, "push false")                                                     \
  X(9, opJumpIfTrue, 1, -1, "if (bool)S[sp] jump to label L; pop")                        \
  X(10, opJumpIfFalse, 1, -1, "if (bool)(NOT S[sp]) jump to label L; pop")                \
  X(11, opNewIntArray, 1, 1, "push a new array [0..h] of 32-bit integers")                 \
  X(12, opNewStringArray, 1, 1, "push a new array [0..h] of strings")                      \
  X(13, opNewFloatArray, 1, 1, "push a new array [0..h] of doubles")                       \
  X(14, opNewDateArray, 1, 1, "push a new array [0..h] of dates")                          \
  X(15, opNewBoolArray, 1, 1, "push a new array [0..h] of booleans")                       \
  X(16, opPop, 0, -1, "pop")                                                               \
  X(17, opPushSlot, 0, 1, "sp := sp + 1, the slot keeps what it held")                     \
  X(18, opPushConst, 1, 1, "push a copy of constant n")                                    \
  X(19, opLoadGlobal, 1, 1, "push a copy of global n")                                     \
  X(20, opLoadLocal, 1, 1, "push a copy of S[fb + n]")                                     \
  X(21, opRefGlobal, 1, 1, "push reference {21, n}")                                       \
  X(22, opRefLocal, 1, 1, "push reference {22, n}")                                        \
  X(23, opLoadGlobalElem, 1, 0, "S[sp] := element (int)S[sp] of global array n")           \
  X(24, opLoadLocalElem, 1, 0, "S[sp] := element (int)S[sp] of array S[fb + n]")           \
  X(25, opRefGlobalElem, 1, 0, "S[sp] := reference {25, n, (int16)S[sp]}")                 \
  X(26, opRefLocalElem, 1, 0, "S[sp] := reference {26, n, (int16)S[sp]}")                  \
  X(27, opDrop, 1, kStackMinusOperand, "sp := sp - n")                                     \
  X(28, opReserve, 1, kStackPlusOperand, "sp := sp + n, slots keep what they held")        \
  X(29, opEnter, 0, 0, "no operation; marks a function's first instruction")               \
  X(30, opReturn, 0, kStackVaries, "return from the current call")                         \
  X(31, opAdd, 0, -1, "S[sp-1] := S[sp-1] + S[sp]")                                        \
  X(32, opSub, 0, -1, "S[sp-1] := S[sp-1] - S[sp]")                                        \
  X(33, opMul, 0, -1, "S[sp-1] := S[sp-1] * S[sp]")                                        \
  X(34, opDiv, 0, -1, "S[sp-1] := S[sp-1] / S[sp]")                                        \
  X(35, opIntDiv, 0, -1, "S[sp-1] := (int)S[sp-1] div (int)S[sp]")                         \
  X(36, opRem, 0, -1, "S[sp-1] := (int)S[sp-1] rem (int)S[sp]")                            \
  X(37, opNeg, 0, 0, "S[sp] := -S[sp]")                                                    \
  X(38, opIncRef, 0, 0, "increment through the reference in S[sp]")                        \
  X(39, opDecRef, 0, 0, "decrement through the reference in S[sp]")                        \
  X(40, opEq, 0, -1, "S[sp-1] := S[sp-1] = S[sp]")                                         \
  X(41, opLt, 0, -1, "S[sp-1] := S[sp-1] < S[sp]")                                         \
  X(42, opGt, 0, -1, "S[sp-1] := S[sp-1] > S[sp]")                                         \
  X(43, opLe, 0, -1, "S[sp-1] := S[sp-1] <= S[sp]")                                        \
  X(44, opGe, 0, -1, "S[sp-1] := S[sp-1] >= S[sp]")                                        \
  X(45, opNe, 0, -1, "S[sp-1] := S[sp-1] <> S[sp]")                                        \
  X(46, opNot, 0, 0, "S[sp] := NOT S[sp]")                                                 \
  X(47, opBitAnd, 0, -1, "S[sp-1] := (int)S[sp-1] AND (int)S[sp]")                         \
  X(48, opBitOr, 0, -1, "S[sp-1] := (int)S[sp-1] OR (int)S[sp]")                           \
  X(49, opXor, 0, 0, "no operation (the word operator xor)")                               \
  X(50, opShr, 0, -1, "S[sp-1] := (int)S[sp-1] >> ((int)S[sp] AND 31), arithmetic")        \
  X(51, opShl, 0, -1, "S[sp-1] := (int)S[sp-1] << ((int)S[sp] AND 31)")                    \
  X(52, opAssign, 0, -1, "store S[sp] through the reference in S[sp-1]")                   \
  X(53, opNop53, 0, 0, "no operation")                                                     \
  X(54, opNop54, 0, 0, "no operation")                                                     \
  X(55, opLoadByRefArg, 1, 1, "push the value the reference in S[fb + n] designates")      \
  X(56, opStoreByRefArg, 2, 0, "store S[fb + a] through the reference in S[fb + b]")       \
  X(57, opHalt, 0, 0, "set the halt flag")                                                 \
  X(58, opCallFunc, 1, kStackVaries, "call built-in function p")                           \
  X(59, opGetProp, 1, 0, "S[sp] := property p of the object in S[sp]")                     \
  X(60, opGetIndexedProp, 1, -1, "S[sp-1] := property p of S[sp-1] at index S[sp]")        \
  X(61, opCallMethod, 1, kStackVaries, "call built-in method p")                           \
  X(62, opRefProp, 1, 0, "S[sp] := reference {62, S[sp], p}")                              \
  X(63, opRefIndexedProp, 1, -1, "S[sp-1] := reference {63, S[sp-1], S[sp], p}")           \
  X(64, opCallImport, 1, 0, "call imported function i")                                    \
  X(65, opPushVariant, 0, 1, "push an empty variant")                                      \
  X(66, opNewVariantArray, 1, 1, "push a new array [0..h] of variants")                    \
  X(67, opPushNullObject, 0, 1, "push the null object reference")                          \
  X(68, opPushNamedConst, 1, 1, "push the value of named constant n")                      \
  X(69, opAnd, 0, -1, "S[sp-1] := (bool)S[sp-1] and (bool)S[sp]")                          \
  X(70, opOr, 0, -1, "S[sp-1] := (bool)S[sp-1] or (bool)S[sp]")                            \
  X(71, opSwitch, 1, kStackSwitch, "multi-way branch over n case values")                  \
  X(72, opGetIndexedProp2, 1, -2, "S[sp-2] := property p of S[sp-2] at S[sp-1], S[sp]")    \
  X(73, opRefIndexedProp2, 1, -2, "S[sp-2] := reference {73, S[sp-2], S[sp-1], S[sp], p}")

// The underlying type matches the single opcode byte of an instruction. A new instruction goes at
// the end of the list with the next free number, together with a higher kOpcodeCount; inserting or
// renumbering a row would change what already compiled modules do.
enum Opcode : std::uint8_t {
// The value comes from the row's number column, not from its position: the first row becomes
// "opNop = 0,". The density check below keeps the two equal.
#define ZOT_OP_ENUM(num, name, ops, stack, meaning) name = num,
  ZOT_OPCODES(ZOT_OP_ENUM)
#undef ZOT_OP_ENUM
};

// Last number plus one, kept by hand and held to the list by the assertions below. Byte values 74
// to 255 are no opcodes and have no row in kOpcodeInfo, so a byte must be below this count before
// it is used as an index there or passed to InstructionLength.
inline constexpr int kOpcodeCount = 74;

// One row of kOpcodeInfo. The opcode's number is not stored, because the row's index is the
// number.
struct OpcodeInfo {
  // Made from the enumerator's own spelling by the # operator, so the two cannot drift apart.
  const char* name;
  // Number of 16-bit operands, 0 to 2, from which InstructionLength works out the size:
  // opStoreByRefArg has 2, giving 1 + 2 * 2 = 5 bytes.
  std::uint8_t operands;
  // Net change of sp in slots, or one of the kStack markers, which are too large for a one-byte
  // field.
  int stack;
  // Text for people, where S[sp] is the top slot; the enum and the density check ignore this
  // column.
  const char* meaning;
};

// The size is left to the initialisers so that the assertion below can count the rows. With an
// explicit size, missing rows would be filled with zeros and null pointers without an error.
inline constexpr OpcodeInfo kOpcodeInfo[] = {
#define ZOT_OP_INFO(num, name, ops, stack, meaning) {#name, ops, stack, meaning},
    ZOT_OPCODES(ZOT_OP_INFO)
#undef ZOT_OP_INFO
};
// Stops the build when a row is added and the count is not raised: a 75th row gives 75 against 74.
static_assert(sizeof(kOpcodeInfo) / sizeof(kOpcodeInfo[0]) == kOpcodeCount);

namespace detail {
// Runs at compile time as one comparison per row. A gap, a duplicate or a swapped pair fails at
// the first row out of step: numbers 0, 1, 3 fail where 3 meets the expected 2. The final
// comparison catches a list that is in order but too short or too long.
constexpr bool OpcodesAreDense() {
  int expected = 0;
// The postfix increment compares with the old value and readies the counter for the next row, so
// after row 73 it stands at 74.
#define ZOT_OP_CHECK(num, name, ops, stack, meaning) \
  if (num != expected++) return false;
  ZOT_OPCODES(ZOT_OP_CHECK)
#undef ZOT_OP_CHECK
  return expected == kOpcodeCount;
}
}  // namespace detail
// kOpcodeInfo is indexed by opcode number, so a gap would shift the later rows and give
// instructions a wrong length and stack effect.
static_assert(detail::OpcodesAreDense(), "opcodes must be numbered 0..73 in order");

// The orders of left and right operand each comparison, opEq .. opNe,
// accepts, as bits: 1 less, 2 equal, 4 greater.
inline constexpr unsigned kCompareMask[6] = {
    /* opEq */ 2, /* opLt */ 1, /* opGt */ 4, /* opLe */ 3, /* opGe */ 6, /* opNe */ 5};
// A comparison's mask sits at index op - opEq, which needs the six opcodes adjacent and in this
// order. For opLe, 43 - 40 = 3 selects mask 3, that is less (1) or equal (2).
static_assert(opEq + 1 == opLt && opLt + 1 == opGt && opGt + 1 == opLe && opLe + 1 == opGe && opGe + 1 == opNe);

// Length in bytes of an instruction with this opcode (1, 3 or 5).
constexpr int InstructionLength(std::uint8_t op) { return 1 + 2 * kOpcodeInfo[op].operands; }

// Kinds of a by-reference value: element 0 of the reference array.
enum RefKind : std::int16_t {
  // Each kind has the number of the opcode that builds the reference, here opRefGlobal with {21,
  // n}; the two must change together.
  rkGlobal = 21,
  // Here n counts from fb, so the same n designates different slots in different frames.
  rkLocal = 22,
  // Layout {25, n, index}. The index is narrowed to int16, so 32767 is the largest it can carry.
  rkGlobalElem = 25,
  // Layout {26, n, index}, where the array itself is in S[fb + n].
  rkLocalElem = 26,
  // Layout {62, object, p}: the object comes second and the property number last, unlike the
  // variable kinds, where n comes second.
  rkProp = 62,
  // Layout {63, object, index, p}. Object and index leave the stack and one reference replaces
  // them, hence the effect of -1.
  rkIndexedProp = 63,
  // Layout {73, object, first index, second index, p}: three slots become one, and p moves to
  // element 4.
  rkIndexedProp2 = 73,
};

}  // namespace macro
