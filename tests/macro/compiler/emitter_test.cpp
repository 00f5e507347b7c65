// Code emission: instruction sizes and addresses, the line table, the
// opcodes of initial values and new arrays, hexadecimal values, the
// reference form of the last load, the break and continue target stacks,
// and operands too wide for an instruction.
#include <gtest/gtest.h>

#include <string>

#include "macro/common/opcodes.h"
#include "tests/macro/compiler/testlib.h"

using namespace macro;

namespace {

// Runs `action` and returns the inner message of the compile error it
// raised, or "" when it raised none.
template <class F>
std::string ErrorOf(F action) {
  try {
    action();
  } catch (const ECompilerError& e) {
    return testlib::InnerMessage(Utf8FromAnsi(e.Message));
  }
  return {};
}

}  // namespace

TEST(Emitter, SizesAddressesAndLines) {
  testlib::Compilation c("first\nsecond\n");
  Compiler& k = c.compiler;
  k.EmitNoOperand(opPushInt);
  k.EmitOneOperand(opJump, 3);
  k.EmitTwoOperands(opStoreByRefArg, 4, -1);
  EXPECT_EQ(k.Prog->CodeSize(), 9);
  EXPECT_EQ(k.Prog->LastAddress(), 4);
  EXPECT_EQ(k.Prog->Count(), 3);
  // Three instructions on line 1 make one line entry; line 2's first adds one.
  EXPECT_EQ(k.DebugInfo->Count(), 1);
  k.Cursor = 6;  // the next unread character is the line feed: line 2
  k.EmitNoOperand(opPop);
  k.EmitNoOperand(opPop);
  ASSERT_EQ(k.DebugInfo->Count(), 2);
  EXPECT_EQ(k.DebugInfo->Pairs().at(0), 1);
  EXPECT_EQ(k.DebugInfo->Pairs().at(9), 2);

  // Operands are signed 16-bit; wider values are refused, not cut short.
  k.EmitOneOperand(opJump, 32767);
  k.EmitOneOperand(opDrop, -32768);
  EXPECT_EQ(ErrorOf([&] { k.EmitOneOperand(opJump, 32768); }),
            "Значение не помещается в операнд команды/Value does not fit an instruction operand: <32768>");
  EXPECT_EQ(ErrorOf([&] { k.EmitTwoOperands(opStoreByRefArg, 1, -40000); }),
            "Значение не помещается в операнд команды/Value does not fit an instruction operand: <-40000>");
  EXPECT_EQ(k.Prog->Count(), 7);
}

TEST(Emitter, InitialValueAndNewArrayOpcodes) {
  testlib::Compilation c("");
  Compiler& k = c.compiler;
  const struct {
    const char* type;
    int value;
    int array;  // -1: no array of this type
  } rows[] = {
      {"integer", opPushInt, opNewIntArray},   {"float", opPushFloat, opNewFloatArray},
      {"string", opPushString, opNewStringArray}, {"bool", opPushBool, opNewBoolArray},
      {"date", opPushDate, opNewDateArray},    {"variant", opPushVariant, opNewVariantArray},
      // classes are found in the type tree; a built-in without result gets an empty value
      {"TButton", opPushNullObject, -1},       {"__NULL__", opPushNullObject, -1},
      {"__VOID__", opPushVariant, -1},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(k.DefaultValueOpcode(r.type), r.value) << r.type;
    if (r.array >= 0) EXPECT_EQ(k.NewArrayOpcode(r.type), r.array) << r.type;
    else EXPECT_EQ(ErrorOf([&] { k.NewArrayOpcode(r.type); }), "Неизвестный тип возвращаемого значения/Unknown return type");
  }
  for (const char* type : {"NoType", "TNoSuchClass", "Integer"})
    EXPECT_EQ(ErrorOf([&] { k.DefaultValueOpcode(type); }), "Неизвестный тип возвращаемого значения/Unknown return type")
        << type;
}

TEST(Emitter, HexValue) {
  const struct {
    const char* digits;
    std::int32_t value;
  } rows[] = {{"ff", 255}, {"1A", 26}, {"0", 0}, {"7FFFFFFF", 2147483647}, {"FFFFFFFF", -1},
              // only the last eight digits count
              {"100000000", 0}, {"123456789", 0x23456789}};
  for (const auto& r : rows) EXPECT_EQ(Compiler::HexValue(r.digits), r.value) << r.digits;
}

TEST(Emitter, ReferenceFormOfTheLastLoad) {
  testlib::Compilation c("");
  Compiler& k = c.compiler;
  const int count = testlib::BuiltinIndex(k, "TStrings.Count");       // read-only
  const int strings = testlib::BuiltinIndex(k, "TStrings.Strings");   // with a setter
  const int cells = testlib::BuiltinIndex(k, "TRVTableItemInfo.Cells");
  const struct {
    int load, operand, ref;  // ref -1: lvalue_exp
  } rows[] = {
      {opLoadGlobal, 3, opRefGlobal},           {opLoadLocal, -2, opRefLocal},
      {opLoadGlobalElem, 4, opRefGlobalElem},   {opLoadLocalElem, 1, opRefLocalElem},
      {opGetProp, testlib::BuiltinIndex(k, "TStrings.Text"), opRefProp},
      {opGetIndexedProp, strings, opRefIndexedProp}, {opGetIndexedProp2, cells, opRefIndexedProp2},
      {opGetProp, count, -1},                   {opGetIndexedProp, testlib::BuiltinIndex(k, "TStrings.Values"), -1},
      {opPushConst, 0, -1},                     {opAdd, 0, -1},
      {opCallFunc, strings, -1},                {opRefGlobal, 1, -1},
  };
  for (const auto& r : rows) {
    if (kOpcodeInfo[r.load].operands == 0) k.EmitNoOperand(static_cast<std::uint8_t>(r.load));
    else k.EmitOneOperand(static_cast<std::uint8_t>(r.load), r.operand);
    const std::string error = ErrorOf([&] { k.MakeLValue(); });
    if (r.ref < 0) {
      EXPECT_EQ(error, "Ожидалось LValue/LValue expected") << kOpcodeInfo[r.load].name;
      EXPECT_EQ(k.Prog->LastOpcode(), r.load);
    } else {
      EXPECT_EQ(error, "") << kOpcodeInfo[r.load].name;
      EXPECT_EQ(k.Prog->LastOpcode(), r.ref) << kOpcodeInfo[r.load].name;
      EXPECT_EQ(k.Prog->LastOperand(), r.operand);
    }
  }
}

TEST(Emitter, JumpTargetStacks) {
  testlib::Compilation c("");
  Compiler& k = c.compiler;
  EXPECT_EQ(ErrorOf([&] { k.BreakTarget(); }), "Вызов break за пределами while, for/Break without while, for");
  EXPECT_EQ(ErrorOf([&] { k.ContinueTarget(); }), "Вызов continue за пределами while, for/Continue without while, for");
  for (int n = 0; n < kMaxJumpTargets; ++n) k.PushBreakTarget(100 + n);
  EXPECT_EQ(ErrorOf([&] { k.PushBreakTarget(1); }), "Слишком много вложенных while, for/ Too many nested while, for");
  EXPECT_EQ(k.BreakTarget(), 149);
  k.PopBreakTarget();
  EXPECT_EQ(k.BreakTarget(), 148);
  // Each stack counts its own entries.
  k.PushContinueTarget(7);
  EXPECT_EQ(k.ContinueTarget(), 7);
  k.ClearJumpTargets();
  EXPECT_EQ(k.BreakPos, -1);
  EXPECT_EQ(k.ContinuePos, -1);
  k.PopContinueTarget();  // never below empty
  EXPECT_EQ(k.ContinuePos, -1);
}
