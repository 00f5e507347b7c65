// The virtual machine's runs: calls and returns, stack and frame limits,
// error wrapping with file and line, nested runs, references, by-reference
// arguments, properties through callbacks, imports and halting.
#include "tests/macro/runtime/vmfixture.h"

using namespace macro;
using testasm::Arg;
using testasm::ModuleAsm;

namespace {

// The test's hook for built-ins that need to reach the fixture.
std::function<void(Variant*, std::int32_t*, TExtraParams*)> gHook;
// Built-ins are registered as plain function pointers, which can't carry a test's captures. This
// one forwards to gHook, so a test must assign gHook before a module calls it.
void HookCallback(Variant* s, std::int32_t* sp, TExtraParams* x) { gHook(s, sp, x); }

// The frame layout the hand-written code relies on: the caller pushes a result slot and then the
// argument. The argument is local 0 and the result slot is local -1, which is where opReturnValue
// stores.
TEST_F(VmTest, RecursiveCallsReturnValues) {
  // fact(n) = n < 2 ? 1 : n * fact(n - 1)
  ModuleAsm a;
  const int fact = a.NewLabel(), base = a.NewLabel();
  a.Place(fact);
  a.Op(opEnter);
  a.Op(opLoadLocal, 0).Op(opPushConst, a.ConstInt(2)).Op(opLt).Op(opJumpIfTrue, base);
  a.Op(opLoadLocal, 0);
  // opPushInt reserves the result slot, and opDrop 1 afterwards removes only the argument. That
  // leaves n below fact(n - 1), the two operands opMul needs.
  a.Op(opPushInt).Op(opLoadLocal, 0).Op(opPushConst, a.ConstInt(1)).Op(opSub).Op(opCall, fact).Op(opDrop, 1);
  a.Op(opMul).Op(opReturnValue, -1);
  a.Place(base);
  a.Op(opPushConst, a.ConstInt(1)).Op(opReturnValue, -1);
  Load(a);
  EXPECT_EQ(Call(fact, {Variant::FromInteger(10)}).VInteger(), 3628800);
  // Ten nested calls must unwind completely, so a leaked frame or value would show here even
  // though the result is right.
  EXPECT_EQ(R().CallDepth, 0);
  EXPECT_EQ(R().SP, 0);
}

TEST_F(VmTest, CallDepthLimit) {
  // f(n): if n > 0 then f(n - 1); the entry frame is depth 1, so n calls
  // below it reach depth n + 1.
  ModuleAsm a;
  // Each level keeps two values on the stack, the result slot and the argument. That is about 800
  // at n = 398, below the 998 that ValueStackLimit shows to fit, so the call limit is reached
  // first.
  const int f = a.NewLabel(), done = a.NewLabel();
  a.Place(f);
  a.Op(opLoadLocal, 0).Op(opPushConst, a.ConstInt(0)).Op(opGt).Op(opJumpIfFalse, done);
  // The unused result slot is dropped together with the argument, so every level returns with the
  // stack as it found it.
  a.Op(opPushInt).Op(opLoadLocal, 0).Op(opPushConst, a.ConstInt(1)).Op(opSub).Op(opCall, f).Op(opDrop, 2);
  a.Place(done);
  a.Op(opReturn);
  Load(a);
  // n = 397 gives 397 calls below the entry frame, so the depth is 398. One more level, in the
  // next check, must fail.
  EXPECT_NO_THROW(Call(f, {Variant::FromInteger(397)}));  // deepest: 398
  EXPECT_EQ(RunError([&] { Call(f, {Variant::FromInteger(398)}); }),
            "Ошибка выполнения: Внутренняя ошибка (переполнение стека вызовов функций)");
  EXPECT_EQ(R().CallDepth, 0);
  EXPECT_EQ(R().SP, 0);
}

// Each row runs on a fresh machine, and all failing rows expect the same message, whether the
// stack pointer leaves at the top, leaves at the bottom, or an operand addresses a slot outside.
// The first two rows pin the exact limit: 998 values fit and 999 do not.
TEST_F(VmTest, ValueStackLimit) {
  const struct {
    const char* what;
    std::function<void(ModuleAsm&)> body;
    bool fails;
  } rows[] = {
      {"998 pushes survive", [](ModuleAsm& a) { for (int i = 0; i < 998; ++i) a.Op(opPushInt); }, false},
      {"999 pushes fail", [](ModuleAsm& a) { for (int i = 0; i < 999; ++i) a.Op(opPushInt); }, true},
      {"endless pushes", [](ModuleAsm& a) { const int l = a.Here(); a.Op(opPushString).Op(opJump, l); }, true},
      {"reserve past the end", [](ModuleAsm& a) { a.Op(opReserve, 30000); }, true},
      {"drop below the bottom", [](ModuleAsm& a) { a.Op(opDrop, 5); }, true},
      {"negative drop grows", [](ModuleAsm& a) { a.Op(opDrop, -2000); }, true},
      {"pop below the bottom", [](ModuleAsm& a) { a.Op(opPop).Op(opPop); }, true},
      {"add without operands", [](ModuleAsm& a) { a.Op(opAdd); }, true},
      {"local outside the stack", [](ModuleAsm& a) { a.Op(opLoadLocal, 5000); }, true},
      {"store outside the stack", [](ModuleAsm& a) { a.Op(opRefLocal, -300).Op(opPushInt).Op(opAssign); }, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // A new machine for each row keeps a failed run's state and its loaded module out of the next
    // one.
    Fresh();
    ModuleAsm a;
    a.Here();
    r.body(a);
    a.Op(opHalt);
    Load(a);
    // RunError yields the message, or an empty string when nothing was thrown, so one call serves
    // both kinds of row.
    const std::string err = RunError([&] { R().Run(); });
    if (r.fails) EXPECT_EQ(err, "Ошибка выполнения: Внутренняя ошибка (переполнение стека переменных)");
    else EXPECT_EQ(err, "");
    // A failed run must leave the machine at rest as well, even where the bad instruction moved
    // the pointer by thousands.
    EXPECT_EQ(R().SP, 0);
    EXPECT_EQ(R().CallDepth, 0);
  }
}

TEST_F(VmTest, ErrorsNameFileAndLine) {
  ModuleAsm a;
  // The first declared global has number 1, which is why the code refers to it as opRefGlobal 1.
  a.Global("r", "integer");
  a.Here();
  a.Line(3);
  a.Op(opRefGlobal, 1).Op(opPushConst, a.ConstInt(1));
  a.Line(7);
  a.Op(opPushConst, a.ConstInt(0)).Op(opIntDiv).Op(opAssign);
  a.Line(9);
  a.Op(opHalt);
  Load(a, "Report");
  EXPECT_EQ(RunError([&] { R().Run(); }), "Ошибка выполнения: Division by zero, Модуль: Report.WZN, Строка: 7");
}

// Four ways for the program counter to leave the code: falling off the last instruction, an
// operand cut short by the end, a switch whose table would lie behind the end, and a jump to label
// 40 where only one label exists. All must give the same error.
TEST_F(VmTest, RunningOffTheCodeEnd) {
  const struct {
    const char* what;
    std::function<void(ModuleAsm&)> body;
  } rows[] = {
      {"no halt", [](ModuleAsm& a) { a.Op(opPushInt).Op(opPop); }},
      {"truncated operand", [](ModuleAsm& a) { a.Raw({opJump, 0}); }},
      {"switch past the end", [](ModuleAsm& a) { a.Op(opPushInt).Op(opPushInt).Op(opSwitch, 1); }},
      {"label outside the table", [](ModuleAsm& a) { a.Op(opJump, 40); }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Fresh();
    ModuleAsm a;
    a.Here();
    r.body(a);
    Load(a);
    EXPECT_EQ(RunError([&] { R().Run(); }), "Ошибка выполнения: Внутренняя ошибка (выход за пределы кода)");
  }
  // A label whose stored offset lies outside the code never gets to run: the
  // loader refuses the file.
  Fresh();
  ModuleAsm a;
  a.Here();
  const int far = a.NewLabel();
  a.Op(opJump, far);
  // The label was never placed. Its offset is written straight into the table, far beyond the few
  // bytes of code.
  a.Labels()[far] = 100000;
  EXPECT_THROW(Load(a), ELoadError);
  // The refused module must not stay behind in the list.
  EXPECT_EQ(R().Modules->Count(), 0);
}

TEST_F(VmTest, LibraryModuleHasNoMain) {
  ModuleAsm a;
  a.Library = true;
  a.Here();
  a.Op(opHalt);
  Load(a);
  EXPECT_EQ(RunError([&] { R().Run(); }), "Невозможно выполнить Модуль.ЗОТ, нет main функции");
}

// Drives Step directly instead of Run, so no frame exists to return to. opReturn then sets
// Finished and moves on by its single byte, and the next step can still execute the halt.
TEST_F(VmTest, ReturnAtRestOnlyFinishes) {
  ModuleAsm a;
  a.Here();
  a.Op(opReturn).Op(opHalt);
  Load(a);
  R().CurrentModule->PC = 0;
  R().Step();
  EXPECT_TRUE(R().Finished);
  EXPECT_EQ(R().CurrentModule->PC, 1);
  R().Step();
  EXPECT_TRUE(R().Halted);
}

TEST_F(VmTest, ByReferenceArgumentsCopyInAndOut) {
  // swap(ref a, ref b): copies in on entry, swaps the copies, writes both back.
  ModuleAsm a;
  // Expected outcome: g starts at 7 and arr[2] at 5. After the swap g is 5, read from the global,
  // and arr[2] is 7, returned by main.
  a.Global("g", "integer");
  const int swap = a.NewLabel(), main = a.NewLabel();
  a.Place(main);
  // main: local array arr[0..2] at local 1; arr[2] := 5; g := 7; swap(g, arr[2])
  a.Op(opNewIntArray, 2);
  // An element reference takes its index from the stack, so the index is pushed before
  // opRefLocalElem. The opPop after each opAssign removes what the assignment leaves, which keeps
  // the array at local 1.
  a.Op(opPushConst, a.ConstInt(2)).Op(opRefLocalElem, 1).Op(opPushConst, a.ConstInt(5)).Op(opAssign).Op(opPop);
  a.Op(opRefGlobal, 1).Op(opPushConst, a.ConstInt(7)).Op(opAssign).Op(opPop);
  // The result slot comes first, then a reference to g and one to arr[2]. Inside swap they are
  // arguments -1 and 0.
  a.Op(opPushInt).Op(opRefGlobal, 1).Op(opPushConst, a.ConstInt(2)).Op(opRefLocalElem, 1);
  // swap returns with its copies still in its frame. They must be gone by now, or opDrop 2 would
  // remove them instead of the two references.
  a.Op(opCall, swap).Op(opDrop, 2).Op(opPop);
  // leave arr[2] on the stack for the test: global 1 holds the other value
  a.Op(opPushConst, a.ConstInt(2)).Op(opLoadLocalElem, 1).Op(opReturnValue, 0);
  a.Place(swap);
  a.Op(opLoadByRefArg, -1).Op(opLoadByRefArg, 0);  // copies at locals 1 and 2
  // The first push is a temporary at local 3 holding 7, the old value of copy 1. Copy 1 then
  // receives 5 from copy 2.
  a.Op(opLoadLocal, 1).Op(opRefLocal, 1).Op(opLoadLocal, 2).Op(opAssign).Op(opPop);
  // Copy 2 receives the saved 7. The second opPop removes the temporary, so only the two copies
  // remain.
  a.Op(opRefLocal, 2).Op(opLoadLocal, 3).Op(opAssign).Op(opPop).Op(opPop);
  // The caller's variables change only here: local 1 (5) goes through argument -1 into g, and
  // local 2 (7) through argument 0 into arr[2].
  a.Op(opStoreByRefArg, 1, -1).Op(opStoreByRefArg, 2, 0).Op(opReturn);
  MModule* m = Load(a);
  EXPECT_EQ(Call(main).VInteger(), 7);
  EXPECT_EQ(m->Globals[1].VInteger(), 5);
}

// With no call made there is no frame to take an argument from. Step is used directly, so the test
// checks the exception type and not a message.
TEST_F(VmTest, ByReferenceArgumentAtRestFails) {
  ModuleAsm a;
  a.Here();
  a.Op(opLoadByRefArg, 0).Op(opHalt);
  Load(a);
  R().CurrentModule->PC = 0;
  EXPECT_THROW(R().Step(), ERunError);
}

// Built-ins: a function with a by-reference argument, a property with a
// setter and an indexed property, all recording what they see.
struct BuiltinLog {
  // Accessor names in the order they ran. Comparing the whole list also proves that no accessor
  // ran unexpectedly.
  std::vector<std::string> calls;
  Variant lastValue, lastIndex, lastObject;
  Variant refRead;
};
// Global because the callbacks get no pointer to the test. BuiltinTest::SetUp replaces it with an
// empty log before each test.
BuiltinLog gLog;

void RefDouble(Variant* s, std::int32_t* sp, TExtraParams* x) {
  // DoubleIt(ref v): v := v * 2; result 1
  gLog.refRead = x->pRunner->GetRefValue(static_cast<std::int16_t>(*sp));
  // The argument slot at *sp holds a reference, not a number, so both reading and writing go
  // through the runner. The result slot lies directly below it.
  Variant v = gLog.refRead;
  x->pRunner->SetRefValue(static_cast<std::int16_t>(*sp), Variant::FromInteger(v.AsInteger() * 2));
  s[*sp - 1] = Variant::FromInteger(1);
}
// Property callbacks find their operands through the slots named in x, not relative to sp. The
// value is 42 whatever was set before, so a 42 in a test proves that the getter ran.
void PropGet(Variant* s, std::int32_t*, TExtraParams* x) {
  gLog.calls.push_back("get");
  gLog.lastObject = s[x->ObjectSlot];
  s[x->ValueSlot] = Variant::FromInteger(42);
}
void PropSet(Variant* s, std::int32_t*, TExtraParams* x) {
  gLog.calls.push_back("set");
  gLog.lastObject = s[x->ObjectSlot];
  gLog.lastValue = s[x->ValueSlot];
}
// The index is built into the result, so the text that arrives shows which index the getter
// received: "key" gives "v:key".
void IdxGet(Variant* s, std::int32_t*, TExtraParams* x) {
  gLog.calls.push_back("iget");
  gLog.lastIndex = s[x->Index1Slot];
  s[x->ValueSlot] = Variant(AnsiString("v:") + s[x->Index1Slot].AsString());
}
void IdxSet(Variant* s, std::int32_t*, TExtraParams* x) {
  gLog.calls.push_back("iset");
  gLog.lastIndex = s[x->Index1Slot];
  gLog.lastValue = s[x->ValueSlot];
}

// A method's object lies where a function has its result slot, below the arguments, and the result
// overwrites it.
void Twice(Variant* s, std::int32_t* sp, TExtraParams*) {
  // obj.Twice(v): result v * 2
  s[*sp - 1] = Variant::FromInteger(s[*sp].AsInteger() * 2);
}
// Both indices go into one number, the first as tens, so swapped indices are noticed: [6, 7] gives
// 67, not 76.
void CellGet(Variant* s, std::int32_t*, TExtraParams* x) {
  gLog.calls.push_back("cget");
  s[x->ValueSlot] = Variant::FromInteger(s[x->Index1Slot].AsInteger() * 10 + s[x->Index2Slot].AsInteger());
}
void CellSet(Variant* s, std::int32_t*, TExtraParams* x) {
  gLog.calls.push_back("cset");
  gLog.lastIndex = Variant::FromInteger(s[x->Index1Slot].AsInteger() * 10 + s[x->Index2Slot].AsInteger());
  gLog.lastValue = s[x->ValueSlot];
}

class BuiltinTest : public VmTest {
 protected:
  void SetUp() override {
    // The base set-up has to come first, since the registrations below need the Runner that R()
    // returns.
    VmTest::SetUp();
    gLog = BuiltinLog{};
    // Sorted order gives the numbers: 0 DoubleIt, 1 Hook, 2 TThing.Items, 3 TThing.Value
    R().FunList->RegisterFunction("DoubleIt", RefDouble, PropArgType("integer"), {PropArgType("integer", 2)});
    R().FunList->RegisterFunction("Hook", HookCallback, PropArgType("integer"));
    R().FunList->RegisterProperty("TThing.Value", PropGet, PropArgType("integer"), PropSet);
    R().FunList->RegisterIndexedProperty("TThing.Items", IdxGet, PropArgType("string"), PropArgType("variant"),
                                         IdxSet);
  }
  // A routine's number is its place in the sorted table. Look it up after the last registration,
  // because a later name that sorts earlier shifts it.
  int Num(const char* name) {
    TFunListItem* item;
    int index;
    EXPECT_TRUE(R().FunList->FindItem(name, item, index));
    return index;
  }
  // Takes the table's size at this moment, so a test registers its own routines before calling
  // this.
  ModuleAsm Asm() {
    ModuleAsm a;
    a.FunctionCount = R().FunList->Count();
    return a;
  }
};

// DoubleIt is called once for each kind of reference: a global, a local, an element of a global
// array and an element of a local one. Traced: g 3 to 6, local 1 21 to 42, ga[2] 6 to 12, and the
// local array's element 1 from 4 to 8.
TEST_F(BuiltinTest, GetAndSetRefValueThroughEveryKind) {
  ModuleAsm a = Asm();
  a.Global("g", "integer");
  a.Global("ga", "integer", 3);
  const int main = a.Here();
  a.Op(opPushConst, a.ConstInt(21));  // local 1
  a.Op(opNewIntArray, 2);             // local 2
  a.Op(opPushConst, a.ConstInt(1)).Op(opRefLocalElem, 2).Op(opPushConst, a.ConstInt(4)).Op(opAssign).Op(opPop);
  a.Op(opRefGlobal, 1).Op(opPushConst, a.ConstInt(3)).Op(opAssign).Op(opPop);
  a.Op(opPushConst, a.ConstInt(2)).Op(opRefGlobalElem, 2).Op(opPushConst, a.ConstInt(6)).Op(opAssign).Op(opPop);
  const int dbl = Num("DoubleIt");
  // Emits one call. pushRef runs while the code is assembled and must leave exactly one reference
  // above the result slot. Afterwards argument and result are removed, so locals 1 and 2 keep
  // their numbers for the next call.
  auto call = [&](auto pushRef) {
    a.Op(opPushInt);
    pushRef();
    a.Op(opCallFunc, dbl).Op(opDrop, 1).Op(opPop);
  };
  call([&] { a.Op(opRefGlobal, 1); });
  call([&] { a.Op(opRefLocal, 1); });
  call([&] { a.Op(opPushConst, a.ConstInt(2)).Op(opRefGlobalElem, 2); });
  call([&] { a.Op(opPushConst, a.ConstInt(1)).Op(opRefLocalElem, 2); });
  a.Op(opLoadLocal, 1).Op(opPushConst, a.ConstInt(1)).Op(opLoadLocalElem, 2).Op(opAdd).Op(opReturnValue, 0);
  MModule* m = Load(a);
  EXPECT_EQ(Call(main).VInteger(), 42 + 8);
  EXPECT_EQ(m->Globals[1].VInteger(), 6);
  EXPECT_EQ(VarArrayGet(m->Globals[2], {2}).AsInteger(), 12);
}

TEST_F(BuiltinTest, PropertiesThroughReferences) {
  ModuleAsm a = Asm();
  a.Global("r", "variant");
  const int main = a.Here();
  const int value = Num("TThing.Value"), items = Num("TThing.Items");
  // obj.Value = 9 (kind 62); r := obj.Items["key"] after obj.Items["k2"] = 5 (kind 63, string index)
  a.Op(opPushConst, a.ConstInt(77)).Op(opRefProp, value).Op(opPushConst, a.ConstInt(9)).Op(opAssign).Op(opPop);
  a.Op(opPushConst, a.ConstInt(77)).Op(opPushConst, a.ConstString("k2")).Op(opRefIndexedProp, items);
  a.Op(opPushConst, a.ConstInt(5)).Op(opAssign).Op(opPop);
  a.Op(opRefGlobal, 1).Op(opPushConst, a.ConstInt(77)).Op(opPushConst, a.ConstString("key"));
  a.Op(opGetIndexedProp, items).Op(opAssign).Op(opPop);
  // ++ on a property reference leaves the stack as it was
  a.Op(opPushConst, a.ConstInt(77)).Op(opRefProp, value).Op(opIncRef).Op(opPop);
  a.Op(opPushConst, a.ConstInt(77)).Op(opGetProp, value).Op(opReturnValue, 0);
  MModule* m = Load(a);
  EXPECT_EQ(Call(main).VInteger(), 42);
  // There is no entry for the increment between "iget" and "get", so opIncRef on a property
  // reference calls neither accessor.
  EXPECT_EQ((std::vector<std::string>{"set", "iset", "iget", "get"}), gLog.calls);
  EXPECT_EQ(gLog.lastIndex.AsString(), "key");
  EXPECT_EQ(gLog.lastObject.AsInteger(), 77);
  EXPECT_EQ(m->Globals[1].AsString(), "v:key");
}

// A method, and a property with two indices read and set through its
// reference.
TEST_F(BuiltinTest, MethodsAndTwoIndexProperties) {
  // These registrations must precede Asm and Num, which read the table's size and the routines'
  // places in it.
  R().FunList->RegisterMethod("TThing.Twice", Twice, PropArgType("integer"), {PropArgType("integer")});
  R().FunList->RegisterIndexedProperty2("TThing.Cells", CellGet, PropArgType("integer"), PropArgType("integer"),
                                        PropArgType("integer"), CellSet);
  ModuleAsm a = Asm();
  a.Global("r", "variant");
  const int main = a.Here();
  const int twice = Num("TThing.Twice"), cells = Num("TThing.Cells");
  // obj.Cells[3, 4] = 5; r := obj.Cells[6, 7]; return obj.Twice(21)
  a.Op(opPushConst, a.ConstInt(77)).Op(opPushConst, a.ConstInt(3)).Op(opPushConst, a.ConstInt(4));
  a.Op(opRefIndexedProp2, cells).Op(opPushConst, a.ConstInt(5)).Op(opAssign).Op(opPop);
  a.Op(opRefGlobal, 1).Op(opPushConst, a.ConstInt(77)).Op(opPushConst, a.ConstInt(6)).Op(opPushConst, a.ConstInt(7));
  a.Op(opGetIndexedProp2, cells).Op(opAssign).Op(opPop);
  // The opPushInt value stands in for the object, and Twice puts 21 * 2 = 42 over it. opDrop 1
  // then removes only the argument.
  a.Op(opPushInt).Op(opPushConst, a.ConstInt(21)).Op(opCallMethod, twice).Op(opDrop, 1).Op(opReturnValue, 0);
  MModule* m = Load(a);
  EXPECT_EQ(Call(main).VInteger(), 42);
  EXPECT_EQ((std::vector<std::string>{"cset", "cget"}), gLog.calls);
  // Still 34 from the assignment to [3, 4], since CellGet leaves lastIndex alone. The later read
  // shows in the global as 67.
  EXPECT_EQ(gLog.lastIndex.AsInteger(), 34);
  EXPECT_EQ(gLog.lastValue.AsInteger(), 5);
  EXPECT_EQ(m->Globals[1].AsInteger(), 67);
  EXPECT_EQ(R().SP, 0);
}

// GetRefValue does not call the getter for a property reference but yields an empty value.
// DoubleIt converts that without an error and still returns its 1.
TEST_F(BuiltinTest, GetRefValueOfPropertyReferenceIsEmpty) {
  ModuleAsm a = Asm();
  const int main = a.Here();
  a.Op(opPushInt).Op(opPushConst, a.ConstInt(1)).Op(opRefProp, Num("TThing.Value"));
  a.Op(opCallFunc, Num("DoubleIt")).Op(opDrop, 1).Op(opReturnValue, 0);
  Load(a);
  EXPECT_EQ(Call(main).VInteger(), 1);
  EXPECT_TRUE(gLog.refRead.IsEmpty());
}

TEST_F(BuiltinTest, NestedRunsNestTheirMessagesAndKeepTheOuterStack) {
  ModuleAsm a = Asm();
  a.Global("r", "integer");
  const int main = a.NewLabel(), inner = a.NewLabel(), bad = a.NewLabel();
  a.Place(main);
  a.Op(opPushConst, a.ConstInt(11));  // a value the nested run must not disturb
  // Hook takes no arguments, so its one pushed slot is the result and a single opPop clears the
  // stack down to the 11.
  a.Op(opPushInt).Op(opCallFunc, Num("Hook")).Op(opPop);
  a.Op(opReturnValue, 0);
  a.Place(inner);
  // This opReturn ends only the nested run. The outer run goes on behind the call and returns its
  // 11.
  a.Op(opRefGlobal, 1).Op(opPushConst, a.ConstInt(5)).Op(opAssign).Op(opPop).Op(opReturn);
  a.Place(bad);
  a.Line(4);
  a.Op(opPushConst, a.ConstInt(1)).Op(opPushConst, a.ConstInt(0)).Op(opIntDiv).Op(opReturn);
  MModule* m = Load(a, "Outer");

  gHook = [&](Variant*, std::int32_t*, TExtraParams* x) { x->pRunner->RunFrom(inner); };
  EXPECT_EQ(Call(main).VInteger(), 11);
  EXPECT_EQ(m->Globals[1].VInteger(), 5);

  gHook = [&](Variant*, std::int32_t*, TExtraParams* x) { x->pRunner->RunFrom(bad); };
  // The nested run adds the prefix, the module and the line. The outer run puts its own prefix in
  // front but names no second place.
  EXPECT_EQ(RunError([&] { Call(main); }),
            "Ошибка выполнения: Ошибка выполнения: Division by zero, Модуль: Outer.WZN, Строка: 4");
  EXPECT_EQ(R().SP, 0);
  EXPECT_EQ(R().CallDepth, 0);
  // The hook captured this test's locals by reference, so it must not outlive them.
  gHook = nullptr;
}

// With no arguments, *sp is the result slot itself, not the slot below it.
void Seven(Variant* s, std::int32_t* sp, TExtraParams*) { s[*sp] = Variant::FromInteger(7); }
void Eight(Variant* s, std::int32_t* sp, TExtraParams*) { s[*sp] = Variant::FromInteger(8); }

// A call site reads its routine by number from the table as it is at the
// call: entries added after a run move the numbers, a number outside the
// table and a property without setter raise their errors at every run.
TEST_F(BuiltinTest, RoutinesFollowTheTableAsItGrows) {
  R().FunList->RegisterFunction("Pick", Seven, PropArgType("integer"));
  R().FunList->RegisterProperty("TThing.Ro", PropGet, PropArgType("integer"), nullptr);
  ModuleAsm a = Asm();
  const int call = a.Here();
  a.Op(opPushInt).Op(opCallFunc, Num("Pick")).Op(opReturnValue, 0);
  const int outside = a.Here();
  // The number 1000 passes the loader. It fails only when the call is executed, and the message
  // names it.
  a.Op(opPushInt).Op(opCallFunc, 1000).Op(opReturnValue, 0);
  const int readOnly = a.Here();
  a.Op(opPushConst, a.ConstInt(1)).Op(opGetProp, Num("TThing.Ro")).Op(opPop);
  a.Op(opPushConst, a.ConstInt(1)).Op(opRefProp, Num("TThing.Ro")).Op(opPushConst, a.ConstInt(3));
  a.Op(opAssign).Op(opPop).Op(opReturn);
  Load(a);

  EXPECT_EQ(Call(call).VInteger(), 7);
  // The second call goes through a site that has already run, so anything kept from the first run
  // has to give the same answer.
  EXPECT_EQ(Call(call).VInteger(), 7);
  const std::string outsideError = RunError([&] { Call(outside); });
  EXPECT_NE(outsideError.find("1000"), std::string::npos) << outsideError;
  const std::string roError = RunError([&] { Call(readOnly); });
  EXPECT_NE(roError.find(U8(Rres::inter_cantrunmodule)), std::string::npos) << roError;
  EXPECT_EQ(RunError([&] { Call(readOnly); }), roError);
  // Each of the two failing calls gets as far as its opGetProp before the property without a
  // setter stops it, hence two reads and no "set".
  EXPECT_EQ(gLog.calls, (std::vector<std::string>{"get", "get"}));

  // "Other" sorts before "Pick" and takes its number.
  R().FunList->RegisterFunction("Other", Eight, PropArgType("integer"));
  // Pick was number 2, behind DoubleIt and Hook. Other now has that number, so the unchanged call
  // site runs Eight.
  EXPECT_EQ(Call(call).VInteger(), 8);
  EXPECT_EQ(RunError([&] { Call(outside); }), outsideError);
  EXPECT_EQ(R().SP, 0);
}

TEST_F(VmTest, HaltInsideANestedRunEndsTheOuterRun) {
  ModuleAsm a;
  a.Global("r", "integer");
  const int main = a.NewLabel(), inner = a.NewLabel();
  // Hook is the table's only entry here, so the count is 1 and the call below can use number 0
  // directly.
  a.FunctionCount = 1;
  R().FunList->RegisterFunction("Hook", HookCallback, PropArgType("integer"));
  a.Place(main);
  a.Op(opPushInt).Op(opCallFunc, 0).Op(opPop);
  a.Op(opRefGlobal, 1).Op(opPushConst, a.ConstInt(1)).Op(opAssign).Op(opPop).Op(opReturn);
  a.Place(inner);
  a.Op(opHalt);
  MModule* m = Load(a);
  // RunFrom returns to the hook normally after the inner opHalt. The outer loop has to notice
  // Halted itself before its next instructions.
  gHook = [&](Variant*, std::int32_t*, TExtraParams* x) { x->pRunner->RunFrom(inner); };
  Call(main);
  gHook = nullptr;
  EXPECT_TRUE(R().Halted);
  EXPECT_EQ(m->Globals[1].VInteger(), 0);  // the outer run stopped before the assignment
  EXPECT_EQ(R().CallDepth, 0);
}

class ImportTest : public VmTest {
 protected:
  // Lib exports twice(integer) -> integer; Main imports it with `args`.
  void Build(const std::vector<Arg>& importArgs, bool quick) {
    // Lib is only written to disk, so it enters the list when an import is resolved. The export
    // always takes its integer by value, and importArgs may differ from that to provoke a
    // mismatch.
    ModuleAsm lib;
    lib.Library = true;
    const int twice = lib.Here();
    lib.Op(opLoadLocal, 0).Op(opLoadLocal, 0).Op(opAdd).Op(opReturnValue, -1);
    lib.Export("twice", "integer", {{"integer", kByValue}}, twice);
    Write("Lib.WZN", lib.Bytes());

    ModuleAsm main;
    main.Import("twice", "Lib", "integer", importArgs);
    entry_ = main.Here();
    main.Op(opPushInt).Op(opPushConst, main.ConstInt(21)).Op(opCallImport, 0).Op(opDrop, 1).Op(opReturnValue, 0);
    // QuickLoad and the directory are set before Main is loaded. With quick the import is left for
    // its first call to resolve; otherwise the test calls LinkImports itself.
    R().QuickLoad = quick;
    R().SystemMacroDir = dir_.string() + "/";
    Load(main, "Main");
  }
  int entry_ = 0;
};

TEST_F(ImportTest, LinkedAndLazyImportsCallTheExport) {
  for (bool quick : {false, true}) {
    Fresh();
    Build({{"integer", kByValue}}, quick);
    MModule* m = R().CurrentModule;
    if (!quick) R().LinkImports(m, false);
    // Resolving the import may have loaded Lib, so the list is pointed back at Main, looked up by
    // name, before Main's code is called.
    R().Modules->CurrentIndex = R().Modules->IndexOfModule("Main");
    EXPECT_EQ(Call(entry_).VInteger(), 42) << quick;
    EXPECT_NE(R().Modules->FindModule("lib"), nullptr);  // names compare without case
  }
}

// Where an import's module lies in the list is kept from one call to the
// next and found again when the list changes: the module let go and loaded
// again behind another that took its place and exports the same function.
TEST_F(ImportTest, AnImportFollowsItsModuleWhenTheListChanges) {
  for (bool quick : {false, true}) {
    SCOPED_TRACE(quick);
    Fresh();
    Build({{"integer", kByValue}}, quick);
    MModule* m = R().CurrentModule;
    // Puts Main back as the current module before each call, since loading or running another
    // module changes that. Without quick it also links again, which is what brings an unloaded Lib
    // back.
    auto callFromMain = [&] {
      if (!quick) R().LinkImports(m, false);
      R().Modules->CurrentIndex = R().Modules->IndexOfModule("Main");
      R().CurrentModule = m;
      return Call(entry_).VInteger();
    };
    EXPECT_EQ(callFromMain(), 42);
    EXPECT_EQ(callFromMain(), 42);
    const int libIndex = R().Modules->IndexOfModule("Lib");
    R().Modules->FindModule("Lib")->Temporary = true;
    R().Modules->UnloadTemporary();
    ModuleAsm other;
    other.Library = true;
    const int thrice = other.Here();
    // This "twice" triples its argument. If the import stuck to the old place in the list, the
    // result would be 63 instead of 42.
    other.Op(opLoadLocal, 0).Op(opLoadLocal, 0).Op(opAdd).Op(opLoadLocal, 0).Op(opAdd).Op(opReturnValue, -1);
    other.Export("twice", "integer", {{"integer", kByValue}}, thrice);
    Load(other, "Other");
    // The case depends on Other having taken exactly Lib's old place. If it had not, the checks
    // below would prove nothing, so the test stops here.
    ASSERT_EQ(R().Modules->IndexOfModule("Other"), libIndex);
    EXPECT_EQ(callFromMain(), 42);
    EXPECT_GT(R().Modules->IndexOfModule("Lib"), libIndex);
  }
}

TEST_F(ImportTest, SignatureMismatchAndMissingModule) {
  Build({{"integer", kByRef}}, false);
  // Linking happens outside a run, so the message has no run-time prefix. In the quick case below
  // the same failure arises during the call and gets one.
  EXPECT_EQ(RunError([&] { R().LinkImports(R().CurrentModule, false); }),
            "Внутренняя ошибка (невозможно разрешить внешние ссылки)");
  Fresh();
  Build({{"integer", kByRef}}, true);
  EXPECT_EQ(RunError([&] { Call(entry_); }),
            "Ошибка выполнения: Внутренняя ошибка (невозможно разрешить внешние ссылки)");
  // Linked earlier, but the exporting module is gone from the list.
  Fresh();
  Build({{"integer", kByValue}}, false);
  // Marks the import as linked although Lib was never loaded. The call skips resolving and fails
  // when it tries to switch to the module.
  R().CurrentModule->Imports->Items(0)->Address = 0;
  EXPECT_EQ(RunError([&] { Call(entry_); }), "Ошибка выполнения: Немозможно переключится на Модуль.ЗОТ <Lib>");
}

TEST_F(ImportTest, AnExportLabelOutsideItsModuleFailsAtThatModulesCodeEnd) {
  Build({{"integer", kByValue}}, false);
  R().LinkImports(R().CurrentModule, false);
  // Linking has loaded Lib properly. Only the label is replaced, by one Lib does not have.
  R().CurrentModule->Imports->Items(0)->Address = 999;
  R().Modules->CurrentIndex = R().Modules->IndexOfModule("Main");
  EXPECT_FALSE(RunError([&] { Call(entry_); }).empty());
  MModule* lib = R().Modules->FindModule("Lib");
  ASSERT_NE(lib, nullptr);
  // The switch to Lib comes before the label is looked up, so the error position is the end of
  // Lib's code and not the call in Main.
  EXPECT_EQ(R().ErrorModuleIndex, R().Modules->IndexOfModule("Lib"));
  EXPECT_EQ(R().ErrorPC, lib->CodeSize);
}

TEST_F(ImportTest, ImportCycleLinks) {
  // Only B is written to a file. A is loaded from memory, so B's import of "fa" has to find the A
  // already in the list, which is still being linked at that moment.
  ModuleAsm a, b;
  a.Import("fb", "B", "integer", {});
  const int fa = a.Here();
  a.Op(opPushConst, a.ConstInt(1)).Op(opReturnValue, 0);
  a.Export("fa", "integer", {}, fa);
  b.Import("fa", "A", "integer", {});
  const int fb = b.Here();
  b.Op(opPushConst, b.ConstInt(2)).Op(opReturnValue, 0);
  b.Export("fb", "integer", {}, fb);
  Write("B.WZN", b.Bytes());
  R().SystemMacroDir = dir_.string();
  MModule* ma = Load(a, "A");
  EXPECT_NO_THROW(R().LinkImports(ma, false));
  // Address holds the label number in the exporting module, so each side must have the other's
  // label.
  EXPECT_EQ(ma->Imports->Items(0)->Address, fb);
  EXPECT_EQ(R().Modules->FindModule("B")->Imports->Items(0)->Address, fa);
  // The mark set while linking has to be cleared at the end, even though the cycle came back to
  // this module.
  EXPECT_FALSE(ma->Linking);
  EXPECT_EQ(RunError([&] { R().FindOrLoadModule("Nowhere", false); }), "Невозможно загрузить Модуль.ЗОТ <Nowhere>");
}

}  // namespace
