// The instruction set's semantics: arithmetic and comparison by operand
// class, conversions, jumps, switch, shifts and the instruction errors.
#include <functional>

#include "macro/compiler/resconstlist.h"
#include "tests/macro/runtime/vmfixture.h"

using namespace macro;
using testasm::ModuleAsm;

namespace {

using Emit = std::function<void(ModuleAsm&)>;

// The value is captured by copy and the constant enters the pool when the closure runs, so one
// table row can be built long before the module it is emitted into.
Emit I(std::int32_t v) { return [v](ModuleAsm& a) { a.Op(opPushConst, a.ConstInt(v)); }; }
Emit D(double v) { return [v](ModuleAsm& a) { a.Op(opPushConst, a.ConstDouble(v)); }; }
Emit S(const std::string& v) { return [v](ModuleAsm& a) { a.Op(opPushConst, a.ConstString(v)); }; }
// Pushes the default string with no pool constant behind it. The comparison rows set it against
// S(""), which does go through the pool, and expect the two to be equal.
Emit NoText() { return [](ModuleAsm& a) { a.Op(opPushString); }; }
Emit B(bool v) { return [v](ModuleAsm& a) { a.Op(opPushConst, a.ConstBool(v)); }; }
// Built as the default date plus a double, so each row using it also relies on opAdd keeping the
// date type: Date(45000) is date 0 + 45000.0. If that addition breaks, the date rows fail along
// with it, whatever operator they name.
Emit Date(double days) {
  return [days](ModuleAsm& a) {
    a.Op(opPushDate);
    a.Op(opPushConst, a.ConstDouble(days));
    a.Op(opAdd);
  };
}
Emit Empty() { return [](ModuleAsm& a) { a.Op(opPushVariant); }; }
// Operands are emitted left then right, so the right one is on top of the stack when the operator
// runs: Bin(I(7), opDiv, I(2)) becomes push 7, push 2, opDiv. The parts are captured by copy
// because the arguments are gone by the time the closure is called.
Emit Bin(Emit l, Opcode op, Emit r) {
  return [=](ModuleAsm& a) {
    l(a);
    r(a);
    a.Op(op);
  };
}
Emit Un(Opcode op, Emit v) {
  return [=](ModuleAsm& a) {
    v(a);
    a.Op(op);
  };
}

// The expected type counts as much as the value, since many rows differ from a wrong result by
// type alone, such as integer 5 against real 5. A double holds any 32-bit integer exactly, so one
// number field serves the numeric kinds.
struct Expect {
  TVarType type;
  double number = 0;  // integers, doubles, dates and booleans (-1 / 0)
  std::string text;   // strings
};
Expect Int(std::int32_t v) { return {varInteger, double(v), {}}; }
Expect Dbl(double v) { return {varDouble, v, {}}; }
Expect Dt(double v) { return {varDate, v, {}}; }
Expect Bool(bool v) { return {varBoolean, v ? -1.0 : 0.0, {}}; }
Expect Str(const std::string& s) { return {varString, 0, s}; }

// Wraps one expression in a minimal module, runs it and hands back the result, so a table row
// needs no more than an expression and its expected value.
class OpcodeTest : public VmTest {
 protected:
  // main: global 1 := expression; halt. Returns global 1.
  Variant Eval(const Emit& expr) {
    ModuleAsm a;
    a.Global("r", "variant");
    a.Here();
    // The reference must be pushed before the operands, because opAssign expects the target
    // beneath the value. Globals count from 1 in order of declaration, so "r" is number 1.
    a.Op(opRefGlobal, 1);
    expr(a);
    a.Op(opAssign).Op(opPop).Op(opHalt);
    Load(a);
    R().Run();
    return R().CurrentModule->Globals[1];
  }
  void Check(const Variant& v, const Expect& e, const std::string& what) {
    // The type is settled first because the accessors below read the variant as that type.
    // ASSERT_EQ leaves this helper but not the calling test, so the remaining rows of a table
    // still run.
    ASSERT_EQ(v.Type(), e.type) << what;
    switch (e.type) {
      case varInteger: EXPECT_EQ(v.VInteger(), e.number) << what; break;
      case varDouble:
      case varDate: EXPECT_DOUBLE_EQ(v.VDouble(), e.number) << what; break;
      // Only zero or non-zero matters here, although a true value is written as -1 in the
      // expectation.
      case varBoolean: EXPECT_EQ(v.VBoolean(), e.number != 0) << what; break;
      case varString: EXPECT_EQ(v.VString(), e.text) << what; break;
      default: break;
    }
  }
};

TEST_F(OpcodeTest, ArithmeticByOperandClass) {
  // Rows whose numbers need a second look: 7.9 div 2 rounds the operand to 8 first and gives 4,
  // where truncation would give 3. True counts as -1, so 5 + true is 4 and true + true is -2.0. A
  // shift by 33 is taken mod 32, so 1 shl 33 is 2. Integer add, subtract and multiply that leave
  // 32 bits continue as reals: 2147483647 + 1 gives 2147483648.0. The smallest integer is spelled
  // -2147483647 - 1 because 2147483648 does not fit an int literal.
  const struct {
    const char* what;
    Emit expr;
    Expect expected;
  } rows[] = {
      {"7 / 2 integers", Bin(I(7), opDiv, I(2)), Int(3)},
      {"-7 / 2 truncates", Bin(I(-7), opDiv, I(2)), Int(-3)},
      {"7 / 2.0", Bin(I(7), opDiv, D(2.0)), Dbl(3.5)},
      {"7 div 2", Bin(I(7), opIntDiv, I(2)), Int(3)},
      {"7.9 div 2 converts", Bin(D(7.9), opIntDiv, I(2)), Int(4)},
      {"-7 rem 2", Bin(I(-7), opRem, I(2)), Int(-1)},
      {"7 rem -2", Bin(I(7), opRem, I(-2)), Int(1)},
      {"int + int", Bin(I(2), opAdd, I(3)), Int(5)},
      {"overflow to real", Bin(I(2147483647), opAdd, I(1)), Dbl(2147483648.0)},
      {"mul overflow", Bin(I(65536), opMul, I(65536)), Dbl(4294967296.0)},
      {"sub underflow", Bin(I(-2147483647 - 1), opSub, I(1)), Dbl(-2147483649.0)},
      {"int + double", Bin(I(1), opAdd, D(0.5)), Dbl(1.5)},
      {"double + int", Bin(D(0.5), opAdd, I(-3)), Dbl(-2.5)},
      {"int - double", Bin(I(1), opSub, D(0.25)), Dbl(0.75)},
      {"double - int", Bin(D(0.25), opSub, I(1)), Dbl(-0.75)},
      {"int * double", Bin(I(7), opMul, D(0.5)), Dbl(3.5)},
      {"double * int past 32 bits", Bin(D(2.0), opMul, I(2147483647)), Dbl(4294967294.0)},
      {"double * double", Bin(D(1.5), opMul, D(-2.0)), Dbl(-3.0)},
      {"string + string", Bin(S("ab"), opAdd, S("cd")), Str("abcd")},
      {"string + int is real", Bin(S("10"), opAdd, I(5)), Dbl(15)},
      {"string - string is real", Bin(S("10"), opSub, S("4")), Dbl(6)},
      {"bool + bool is real", Bin(B(true), opAdd, B(true)), Dbl(-2)},
      {"int + bool is integer", Bin(I(5), opAdd, B(true)), Int(4)},
      {"date + int is date", Bin(Date(45000), opAdd, I(2)), Dt(45002)},
      {"date - int is date", Bin(Date(45000), opSub, I(2)), Dt(44998)},
      {"date - date is real", Bin(Date(45000), opSub, Date(44990)), Dbl(10)},
      {"date * int is real", Bin(Date(3), opMul, I(2)), Dbl(6)},
      {"date - double is date", Bin(Date(45000), opSub, D(0.25)), Dt(44999.75)},
      {"double + date is date", Bin(D(1.5), opAdd, Date(45000)), Dt(45001.5)},
      {"int - date is date", Bin(I(10), opSub, Date(4)), Dt(6)},
      {"date + date is date", Bin(Date(2), opAdd, Date(3)), Dt(5)},
      {"neg int", Un(opNeg, I(5)), Int(-5)},
      {"neg double", Un(opNeg, D(1.5)), Dbl(-1.5)},
      {"shl count mod 32", Bin(I(1), opShl, I(33)), Int(2)},
      {"shr arithmetic", Bin(I(-8), opShr, I(1)), Int(-4)},
      {"bitAnd", Bin(I(12), opBitAnd, I(10)), Int(8)},
      {"bitOr", Bin(I(12), opBitOr, I(10)), Int(14)},
      {"not bool", Un(opNot, B(true)), Bool(false)},
      {"not int", Un(opNot, I(0)), Int(-1)},
      {"and", Bin(B(true), opAnd, B(false)), Bool(false)},
      {"or", Bin(I(0), opOr, B(true)), Bool(true)},
      {"xor is no operation", Un(opXor, I(9)), Int(9)},
      {"53 is no operation", Un(opNop53, I(9)), Int(9)},
      {"54 is no operation", Un(opNop54, I(9)), Int(9)},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Fresh();
    Check(Eval(r.expr), r.expected, r.what);
  }
}

TEST_F(OpcodeTest, ComparisonsOfMixedKinds) {
  // The operand kinds choose the comparison: 2 < "10" compares numbers and holds, while "2" < "10"
  // compares text and fails because '2' sorts after '1'. "0" < true holds only as false before
  // true; as numbers it would be 0 < -1. "z" is byte 0x7A and must sort below 0xE0, which signed
  // bytes would reverse. The CASH rows catch an equality test that stops at the length or the
  // first byte.
  const struct {
    const char* what;
    Emit expr;
    bool expected;
  } rows[] = {
      {"2 < '10' numeric", Bin(I(2), opLt, S("10")), true},
      {"'2' < '10' as text", Bin(S("2"), opLt, S("10")), false},
      {"date left makes dates", Bin(Date(45000), opGt, I(44999)), true},
      {"int == double via class table", Bin(I(1), opEq, D(1.0)), true},
      {"1 != 1.5", Bin(I(1), opNe, D(1.5)), true},
      {"case-sensitive text", Bin(S("abc"), opEq, S("ABC")), false},
      {"prefix is smaller", Bin(S("ab"), opLt, S("abc")), true},
      {"bytes compare unsigned", Bin(S("z"), opLt, S("\xE0")), true},
      {"false < true", Bin(B(false), opLt, B(true)), true},
      {"string vs bool as booleans", Bin(S("0"), opLt, B(true)), true},
      {"le equal", Bin(D(2.5), opLe, D(2.5)), true},
      {"ge", Bin(I(3), opGe, I(4)), false},
      {"int vs double order", Bin(D(2.5), opGt, I(2)), true},
      {"one text twice", Bin(S("CASH"), opEq, S("CASH")), true},
      {"same length, first bytes differ", Bin(S("CASH"), opEq, S("BANK")), false},
      {"same first byte, last differs", Bin(S("CASH"), opNe, S("CASE")), true},
      {"lengths differ", Bin(S("ab"), opNe, S("abc")), true},
      {"empty texts", Bin(NoText(), opEq, S("")), true},
      {"empty is not a text", Bin(NoText(), opEq, S("a")), false},
      {"empty before a text", Bin(NoText(), opLt, S("a")), true},
      {"text after empty", Bin(S("a"), opGe, NoText()), true},
      {"longer after its prefix", Bin(S("abc"), opGt, S("ab")), true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Fresh();
    // Going through Bool also requires the result to be a boolean variant, not just a value that
    // reads as true or false.
    Check(Eval(r.expr), Bool(r.expected), r.what);
  }
}

TEST_F(OpcodeTest, NullOrdersBelowEverything) {
  // null arises from arithmetic with a null operand: build one through a
  // global preset to null.
  const struct {
    // Null is less than "x" and not equal to it; the last row swaps the sides, so "x" > null must
    // hold too.
    Opcode op;
    bool nullLeft;
    bool expected;
  } rows[] = {{opLt, true, true}, {opGt, true, false}, {opEq, true, false}, {opGt, false, true}};
  for (const auto& r : rows) {
    Fresh();
    ModuleAsm a;
    a.Global("r", "variant");
    a.Global("n", "variant");
    a.Here();
    a.Op(opRefGlobal, 1);
    if (r.nullLeft) a.Op(opLoadGlobal, 2).Op(opPushConst, a.ConstString("x"));
    else a.Op(opPushConst, a.ConstString("x")).Op(opLoadGlobal, 2);
    a.Op(r.op).Op(opAssign).Op(opPop).Op(opHalt);
    MModule* m = Load(a);
    // The preset has to come between Load and Run: the globals exist once the module is loaded,
    // and the code reads number 2 as soon as it runs.
    m->Globals[2] = Variant::Null();
    R().Run();
    Check(m->Globals[1], Bool(r.expected), "null row");
  }
  // Null passes through arithmetic: null + 1 gives null without an error. An empty operand behaves
  // differently and raises "Invalid variant operation", as the error table in the next test
  // expects.
  Fresh();
  ModuleAsm a;
  a.Global("r", "variant");
  a.Global("n", "variant");
  a.Here();
  a.Op(opRefGlobal, 1).Op(opLoadGlobal, 2).Op(opPushConst, a.ConstInt(1)).Op(opAdd);
  a.Op(opAssign).Op(opPop).Op(opHalt);
  MModule* m = Load(a);
  m->Globals[2] = Variant::Null();
  R().Run();
  EXPECT_TRUE(m->Globals[1].IsNull());
}

TEST_F(OpcodeTest, InstructionErrorsAreWrapped) {
  // Integer and real division by zero carry different texts, and opDiv on two integers reports the
  // integer one. The smallest integer div -1 would be 2147483648, which does not fit, and here
  // that is an error instead of a step up to real as in addition. The unknown opcode is reported
  // without module and line.
  const struct {
    const char* what;
    Emit expr;
    std::string message;
  } rows[] = {
      {"div by zero", Bin(I(1), opIntDiv, I(0)), "Ошибка выполнения: Division by zero, Модуль: T.WZN, Строка: -1"},
      {"rem by zero", Bin(I(1), opRem, I(0)), "Ошибка выполнения: Division by zero, Модуль: T.WZN, Строка: -1"},
      {"int / 0", Bin(I(1), opDiv, I(0)), "Ошибка выполнения: Division by zero, Модуль: T.WZN, Строка: -1"},
      {"min / -1", Bin(I(-2147483647 - 1), opIntDiv, I(-1)),
       "Ошибка выполнения: Integer overflow, Модуль: T.WZN, Строка: -1"},
      {"real / 0", Bin(D(1), opDiv, D(0)),
       "Ошибка выполнения: Floating point division by zero, Модуль: T.WZN, Строка: -1"},
      {"empty operand", Bin(Empty(), opAdd, I(1)),
       "Ошибка выполнения: Invalid variant operation, Модуль: T.WZN, Строка: -1"},
      {"empty compare", Bin(Empty(), opEq, I(1)),
       "Ошибка выполнения: Invalid variant operation, Модуль: T.WZN, Строка: -1"},
      {"unknown opcode", [](ModuleAsm& a) { a.Raw({200}); },
       "Ошибка выполнения: Внутренняя ошибка (неизвестная команда opCode)"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Fresh();
    EXPECT_EQ(RunError([&] { Eval(r.expr); }), r.message);
    // A failed run must leave no operands and no call frame behind, even though the error struck
    // with values still on the stack.
    EXPECT_EQ(R().SP, 0);
    EXPECT_EQ(R().CallDepth, 0);
  }
}

// The host's named constants, read by their number; a number outside the
// table fails with the module's line.
TEST_F(OpcodeTest, NamedConstants) {
  // The first constant added gets number 0, which makes 1 the first number outside the table.
  R().ResConsts->AddConst("Answer", varInteger, Variant::FromInteger(42));
  Check(Eval([](ModuleAsm& a) { a.Op(opPushNamedConst, 0); }), Int(42), "Answer");
  const std::string error = RunError([&] { Eval([](ModuleAsm& a) { a.Op(opPushNamedConst, 1); }); });
  EXPECT_NE(error.find("Модуль: T.WZN"), std::string::npos) << error;
  EXPECT_EQ(R().SP, 0);
}

TEST_F(OpcodeTest, JumpIfFalseUsesLibraryNot) {
  // The condition is NOT v converted to a boolean: integer 1 gives -2, true.
  const struct {
    // The NOT is bitwise on integers, so being non-zero is not enough to count as true: NOT -1 is
    // 0 and does not jump, while NOT 1 is -2 and NOT 0 is -1, and both jump.
    Emit cond;
    bool jumps;
  } rows[] = {{I(1), true}, {I(-1), false}, {B(true), false}, {B(false), true}, {I(0), true}};
  for (const auto& r : rows) {
    Fresh();
    ModuleAsm a;
    a.Global("r", "integer");
    a.Here();
    const int taken = a.NewLabel();
    // The reference lies under the condition across the jump. opJumpIfFalse must take off the
    // condition alone, or opAssign on either path would miss its target.
    a.Op(opRefGlobal, 1);
    r.cond(a);
    a.Op(opJumpIfFalse, taken);
    // Falling through stores 1 and jumping stores 2. This path needs its own halt, or it would run
    // on into the code at the label and overwrite the 1.
    a.Op(opPushConst, a.ConstInt(1)).Op(opAssign).Op(opPop).Op(opHalt);
    a.Place(taken);
    a.Op(opPushConst, a.ConstInt(2)).Op(opAssign).Op(opPop).Op(opHalt);
    MModule* m = Load(a);
    R().Run();
    EXPECT_EQ(m->Globals[1].VInteger(), r.jumps ? 2 : 1);
    EXPECT_EQ(R().SP, 0);
  }
}

// The second case is a float (7.0) in the last rows: an integer selector
// meets it through the general comparison, equal to 7.
TEST_F(OpcodeTest, SwitchFirstEqualCaseWins) {
  const struct {
    int selector;
    bool floatCase;
    int expected;  // 0: default
  } rows[] = {{5, false, 1}, {7, false, 2}, {9, false, 0}, {5, true, 1}, {7, true, 2}, {9, true, 0}};
  for (const auto& r : rows) {
    Fresh();
    ModuleAsm a;
    a.Global("r", "integer");
    a.Global("depth", "integer");
    a.Here();
    const int def = a.NewLabel(), c1 = a.NewLabel(), c2 = a.NewLabel(), c3 = a.NewLabel(), end = a.NewLabel();
    a.Op(opPushConst, a.ConstInt(r.selector));
    // The cases are 5, 7, 5. The third repeats the first on purpose: selector 5 must yield 1, and
    // a search from the other end would yield 3.
    a.Op(opPushConst, a.ConstInt(5))
        .Op(opPushConst, r.floatCase ? a.ConstDouble(7.0) : a.ConstInt(7))
        .Op(opPushConst, a.ConstInt(5));
    // The operand 3 is the number of cases, and the jumps right after the switch act as its table:
    // default first, then one per case in push order. Selector 7 equals the second case and so
    // takes the jump to c2; 9 equals none and takes the jump to def. Nothing may be emitted
    // between the switch and these jumps.
    a.Op(opSwitch, 3).Op(opJump, def).Op(opJump, c1).Op(opJump, c2).Op(opJump, c3);
    // Same order as the jump table, so the k stored by a branch is the number of the entry taken,
    // with 0 for the default.
    const int outcomes[] = {def, c1, c2, c3};
    for (int k = 0; k < 4; ++k) {
      a.Place(outcomes[k]);
      a.Op(opRefGlobal, 1).Op(opPushConst, a.ConstInt(k)).Op(opAssign).Op(opPop).Op(opJump, end);
    }
    a.Place(end);
    a.Op(opHalt);
    MModule* m = Load(a);
    R().Run();
    EXPECT_EQ(m->Globals[1].VInteger(), r.expected) << r.selector << " " << r.floatCase;
    EXPECT_EQ(R().SP, 0);  // selector and the three cases were popped
  }
}

TEST_F(OpcodeTest, DefaultsAndArrays) {
  ModuleAsm a;
  a.Global("r", "variant");
  a.Here();
  // Push order fixes the slots read below: these six and the null object fill slots 1 to 7, and
  // the array lands in slot 8. A push added here shifts every later slot.
  a.Op(opPushInt).Op(opPushString).Op(opPushFloat).Op(opPushDate).Op(opPushBool).Op(opPushVariant);
  a.Op(opPushNullObject);
  a.Op(opNewDateArray, 3);
  a.Op(opHalt);
  Load(a);
  R().Run();
  // Run restores sp; the values stay in the slots above it.
  const TVarType types[] = {varInteger, varString, varDouble, varDate, varBoolean, varEmpty, varInteger};
  // The null object shows up as varInteger and the default variant as varEmpty. Nothing may use
  // the stack between Run and these reads, since the slots lie above sp and the next push would
  // overwrite them.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(R().Stack[i + 1].Type(), types[i]) << i;
  // The instruction's operand comes back as the upper bound of the first dimension.
  EXPECT_EQ(VarArrayHighBound(R().Stack[8], 1), 3);
  EXPECT_EQ(R().Stack[8].Type(), varArray | varDate);
}

}  // namespace
