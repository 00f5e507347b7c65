// The Runner's entry points: the signatures each accepts and its messages,
// the by-reference data value of CallFunction and CallFunctionEx, temporary
// modules, the host closures, module notification and the push helpers.
#include <filesystem>

#include "macro/compiler/impexplist.h"
#include "macro/runtime/refs.h"
#include "platform/os/paths.h"
#include "platform/rtl/classes.h"
#include "tests/macro/runtime/vmfixture.h"
#include "tests/macro/runtime/vmhelpers.h"

using namespace macro;
using testasm::Arg;
using testasm::ModuleAsm;

namespace {

// A Runner over a task tree with the three macro directories.
class EntryTest : public VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    os::InstallFileNameMapper();
    task_ = dir_ / "Task";
    for (auto d : {"Macro", "User/Macro.sys", "System/Macro.sys"}) std::filesystem::create_directories(task_ / d);
    runner_ = std::make_unique<Runner>((task_ / "System/Macro.sys").string(), (task_ / "User/Macro.sys").string(),
                                       (task_ / "Macro").string());
    runner_->Reset();
  }
  // Writes a module file into a directory of the task tree.
  std::string Put(const std::string& subdir, const std::string& name, const ModuleAsm& a) {
    const auto path = task_ / subdir / (name + ".WZN");
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    const auto bytes = a.Bytes();
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }
  void ExpectAtRest() {
    EXPECT_EQ(R().CallDepth, 0);
    EXPECT_EQ(R().SP, 0);
  }
  std::filesystem::path task_;
};

// Global 1 "tag" records which module ran (its value is set by the code).
// Exports with the signatures the entries check:
//   run():                       integer, no parameter
//   one(x):                      integer f(integer)
//   data(ref d):                 d := d + suffix; returns 7
//   fail(ref d):                 d := "changed", then divides by zero
//   ex(sender, ref d):           d := sender; returns 100 + tag
//   byval(d):                    integer f(variant)          (wrong for CallFunction)
//   str(ref d):                  string f(ref variant)       (wrong result)
//   ex2(sender, d):              integer f(TObject, variant) (second not by reference)
//   exobj(sender byref, ref d):  the first parameter's mode is not checked
ModuleAsm Entries(const std::string& suffix, int tag, int functionCount = 0) {
  ModuleAsm a;
  a.FunctionCount = functionCount;
  a.Global("tag", "integer");
  a.Line(1);
  const int run = a.Here();
  a.Op(opRefGlobal, 1).Op(opPushConst, a.ConstInt(tag)).Op(opAssign).Op(opPop);
  a.Op(opPushConst, a.ConstInt(1)).Op(opReturnValue, 0);
  const int one = a.Here();
  a.Op(opPushConst, a.ConstInt(1)).Op(opReturnValue, -1);
  const int data = a.Here();
  a.Op(opLoadByRefArg, 0);  // local 1: the copy
  a.Op(opRefLocal, 1).Op(opLoadLocal, 1).Op(opPushConst, a.ConstString(suffix)).Op(opAdd).Op(opAssign).Op(opPop);
  a.Op(opRefGlobal, 1).Op(opPushConst, a.ConstInt(tag)).Op(opAssign).Op(opPop);
  a.Op(opStoreByRefArg, 1, 0).Op(opPushConst, a.ConstInt(7)).Op(opReturnValue, -1);
  const int fail = a.Here();
  a.Op(opLoadByRefArg, 0);
  a.Op(opRefLocal, 1).Op(opPushConst, a.ConstString("changed")).Op(opAssign).Op(opPop);
  a.Line(9);
  a.Op(opPushConst, a.ConstInt(1)).Op(opPushConst, a.ConstInt(0)).Op(opIntDiv);
  a.Op(opStoreByRefArg, 1, 0).Op(opReturn);
  const int ex = a.Here();
  a.Op(opLoadByRefArg, 0);
  a.Op(opRefLocal, 1).Op(opLoadLocal, -1).Op(opAssign).Op(opPop);
  a.Op(opStoreByRefArg, 1, 0).Op(opPushConst, a.ConstInt(100 + tag)).Op(opReturnValue, -2);
  a.Export("run", "integer", {}, run);
  a.Export("one", "integer", {{"integer", kByValue}}, one);
  a.Export("data", "integer", {{"variant", kByRef}}, data);
  a.Export("fail", "integer", {{"variant", kByRef}}, fail);
  a.Export("ex", "integer", {{"TObject", kByValue}, {"variant", kByRef}}, ex);
  a.Export("byval", "integer", {{"variant", kByValue}}, one);
  a.Export("str", "string", {{"variant", kByRef}}, one);
  a.Export("ex2", "integer", {{"TObject", kByValue}, {"variant", kByValue}}, one);
  a.Export("exobj", "integer", {{"TObject", kByRef}, {"variant", kByRef}}, ex);
  a.Event("OnGo", "TNotifyEvent", run);
  a.Event("OnAsk", "TCloseQueryEvent", run);
  return a;
}

int Tag(Runner& r, const char* module) { return r.Modules->FindModule(module)->Globals[1].AsInteger(); }

TEST_F(EntryTest, SignatureChecksAndMessages) {
  Put("Macro", "M", Entries("", 1));
  TObject sender;
  Variant d;
  const struct {
    const char* what;
    std::function<void()> call;
    std::string message;
  } rows[] = {
      {"RunModule with a parameter", [&] { R().RunModule("M", "one"); },
       "Внутренняя ошибка (невозможно найти функцию <one>)"},
      {"RunModule missing export", [&] { R().RunModule("M", "nope"); },
       "Внутренняя ошибка (невозможно найти функцию <nope>)"},
      {"RunModule missing module", [&] { R().RunModule("Gone", "run"); }, "Невозможно загрузить Модуль.ЗОТ <Gone>"},
      {"CallFunction by value", [&] { R().CallFunction("M", "byval", d); },
       "Внутренняя ошибка (невозможно найти функцию <byval>)"},
      {"CallFunction string result", [&] { R().CallFunction("M", "str", d); },
       "Внутренняя ошибка (невозможно найти функцию <str>)"},
      {"CallFunction two parameters", [&] { R().CallFunction("M", "ex", d); },
       "Внутренняя ошибка (невозможно найти функцию <ex>)"},
      {"CallFunction missing module", [&] { R().CallFunction("Gone", "data", d); },
       "Невозможно загрузить Модуль.ЗОТ <Gone>"},
      {"CallFunctionEx second by value", [&] { R().CallFunctionEx("M", "ex2", d, &sender); },
       "Внутренняя ошибка (невозможно найти функцию <ex2>)"},
      {"CallFunctionEx one parameter", [&] { R().CallFunctionEx("M", "data", d, &sender); },
       "Внутренняя ошибка (невозможно найти функцию <data>)"},
      {"CallFunctionEx missing file", [&] { R().CallFunctionEx("/nowhere/Gone.WZN", "ex", d, &sender); },
       "Невозможно загрузить Модуль.ЗОТ <Gone.WZN>"},
      {"CallNotifyHandler wrong event type", [&] { R().CallNotifyHandler("M", "OnAsk"); },
       "Внутренняя ошибка (невозможно найти функцию <OnAsk>)"},
      {"CallNotifyHandler missing handler", [&] { R().CallNotifyHandler("M", "run"); },
       "Внутренняя ошибка (невозможно найти функцию <run>)"},
      {"a failing run", [&] { R().CallFunction("M", "fail", d); },
       "Ошибка выполнения: Division by zero, Модуль: M.WZN, Строка: 9"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(RunError(row.call), row.message) << row.what;
    ExpectAtRest();
  }
  // Nothing ran: the wrong-signature checks come before the run.
  EXPECT_EQ(R().Modules->Count(), 1);  // M loaded permanently by the RunModule rows
  EXPECT_EQ(Tag(R(), "M"), 0);
  // The first parameter's mode of CallFunctionEx is not checked.
  EXPECT_EQ(R().CallFunctionEx("M", "exobj", d, &sender), 101);
}

TEST_F(EntryTest, RunModuleAndNotifyHandlerRun) {
  Put("Macro", "M", Entries("", 5));
  R().RunModule("m", "run");  // the module name in another case
  EXPECT_EQ(Tag(R(), "M"), 5);
  EXPECT_FALSE(R().Modules->FindModule("M")->Temporary);
  EXPECT_EQ(R().Modules->CurrentModule(), R().Modules->FindModule("M"));
  ExpectAtRest();
  R().Modules->FindModule("M")->Globals[1] = Variant::FromInteger(0);
  R().CallNotifyHandler("M", "OnGo");
  EXPECT_EQ(Tag(R(), "M"), 5);
  ExpectAtRest();
}

TEST_F(EntryTest, CallFunctionByReferenceRoundTrip) {
  Put("Macro", "M", Entries("-x", 1));
  Variant d(AnsiString("abc"));
  EXPECT_EQ(R().CallFunction("M", "data", d), 7);
  EXPECT_EQ(d.AsString(), "abc-x");
  ExpectAtRest();
  // An array goes in and comes back as the function left it.
  Variant arr = VarArrayCreate({0, 1}, varVariant);
  VarArrayPut(arr, Variant(AnsiString("a")), {0});
  ModuleAsm a;
  const int f = a.Here();
  a.Op(opLoadByRefArg, 0);
  a.Op(opPushConst, a.ConstInt(1)).Op(opRefLocalElem, 1).Op(opPushConst, a.ConstString("b")).Op(opAssign).Op(opPop);
  a.Op(opStoreByRefArg, 1, 0).Op(opPushConst, a.ConstInt(2)).Op(opReturnValue, -1);
  a.Export("f", "integer", {{"variant", kByRef}}, f);
  Put("Macro", "Arr", a);
  EXPECT_EQ(R().CallFunction("Arr", "f", arr), 2);
  EXPECT_EQ(VarArrayGet(arr, {0}).AsString(), "a");
  EXPECT_EQ(VarArrayGet(arr, {1}).AsString(), "b");
  ExpectAtRest();
}

TEST_F(EntryTest, FailingFunctionLeavesDataAsItWas) {
  // The by-reference parameter is written back only at the return, which the
  // failure never reaches: data comes back unchanged, the error goes on.
  Put("Macro", "M", Entries("", 1));
  Variant d(AnsiString("before"));
  EXPECT_THROW(R().CallFunction("M", "fail", d), ERunError);
  EXPECT_EQ(d.AsString(), "before");
  ExpectAtRest();
  EXPECT_EQ(R().Modules->Count(), 0);  // the temporary module left with the call
  EXPECT_EQ(R().CurrentModule, nullptr);
  EXPECT_EQ(R().Modules->CurrentIndex, -1);
}

TEST_F(EntryTest, CallFunctionExPassesSenderAndPrefersThePathDirectory) {
  Put("Macro", "Rep", Entries("", 1));
  const std::string other = Put("Reports", "Rep", Entries("", 2));
  TObject sender;
  Variant d;
  EXPECT_EQ(R().CallFunctionEx(other, "ex", d, &sender), 102);
  EXPECT_EQ(VariantToObject(d), &sender);
  ExpectAtRest();
  // Without a directory the task's macro directory serves.
  EXPECT_EQ(R().CallFunctionEx("Rep.WZN", "ex", d, &sender), 101);
  // With a module of that name loaded from elsewhere, the path still names
  // its own file (a report module named like the macro that builds it); the
  // loaded module serves its own path, and a path without the file.
  R().RunModule("Rep", "run");
  EXPECT_EQ(R().CallFunctionEx(other, "ex", d, &sender), 102);
  EXPECT_EQ(R().Modules->Count(), 1);  // the report module left with the call
  EXPECT_EQ(R().CallFunctionEx((task_ / "Macro" / "REP.WZN").string(), "ex", d, &sender), 101);
  EXPECT_EQ(R().CallFunctionEx((task_ / "Nowhere" / "Rep.WZN").string(), "ex", d, &sender), 101);
  EXPECT_EQ(R().Modules->Count(), 1);
  ExpectAtRest();
}

TEST_F(EntryTest, ModulesOfTheCallingEntriesAreTemporary) {
  // A built-in that calls another module while the outer call runs.
  static int countDuringInner = 0;
  R().FunList->RegisterFunction("CallInner", [](Variant*, std::int32_t*, TExtraParams* x) {
    Variant d(AnsiString("s"));
    x->pRunner->CallFunction("Inner", "data", d);
    countDuringInner = x->pRunner->Modules->Count();
  }, PropArgType("integer"));
  Put("Macro", "M", Entries("", 1, 1));
  Put("Macro", "Inner", Entries("", 2, 1));
  ModuleAsm outer;
  outer.FunctionCount = 1;
  const int f = outer.Here();
  outer.Op(opPushInt).Op(opCallFunc, 0).Op(opPop).Op(opPushConst, outer.ConstInt(3)).Op(opReturnValue, -1);
  outer.Export("f", "integer", {{"variant", kByRef}}, f);
  Put("Macro", "Outer", outer);
  Variant d(AnsiString("s"));
  EXPECT_EQ(R().CallFunction("Outer", "f", d), 3);
  EXPECT_EQ(countDuringInner, 2);  // Inner stayed loaded after its own call
  EXPECT_EQ(R().Modules->Count(), 0);
  // A module loaded by RunModule stays.
  R().RunModule("M", "run");
  EXPECT_EQ(R().CallFunction("Inner", "data", d), 7);
  EXPECT_EQ(R().Modules->Count(), 1);
  EXPECT_NE(R().Modules->FindModule("M"), nullptr);
}

TEST_F(EntryTest, EntriesNestInsideARunningStep) {
  // A built-in of a running module calls CallFunction; the outer run's
  // stack and current module are intact afterwards.
  R().FunList->RegisterFunction("Nest", [](Variant* s, std::int32_t* sp, TExtraParams* x) {
    Variant d(AnsiString("in"));
    x->pRunner->CallFunction("Inner", "data", d);
    s[*sp] = d;
  }, PropArgType("variant"));
  Put("Macro", "Inner", Entries("!", 2, 1));
  ModuleAsm a;
  a.FunctionCount = 1;
  const int g = a.Here();
  a.Op(opPushConst, a.ConstString("x:")).Op(opPushVariant).Op(opCallFunc, 0).Op(opAdd).Op(opReturnValue, 0);
  Load(a, "Host");
  EXPECT_EQ(Call(g).AsString(), "x:in!");
  EXPECT_EQ(R().CurrentModule, R().Modules->FindModule("Host"));
  EXPECT_EQ(R().Modules->Count(), 1);
  ExpectAtRest();
}

// "g = g + x + Peek();" appends to the module-level text in place, and
// Peek, a built-in that runs macro code of the module reading g, finds g's
// text as it was before the statement, not empty.
TEST_F(EntryTest, NestedRunsSeeATextBeingAppendedTo) {
  R().FunList->RegisterFunction("Peek", [](Variant* s, std::int32_t* sp, TExtraParams* x) {
    Variant d(AnsiString(""));
    x->pRunner->CallFunction("Host", "peek", d);
    s[*sp] = d;
  }, PropArgType("variant"));
  ModuleAsm a;
  a.FunctionCount = 1;
  const int g = a.Global("g", "string");
  const int peek = a.Here();
  a.Op(opEnter).Op(opLoadByRefArg, 0);  // local 1: the copy
  a.Op(opRefLocal, 1).Op(opLoadGlobal, g).Op(opAssign).Op(opPop);
  a.Op(opStoreByRefArg, 1, 0).Op(opPushConst, a.ConstInt(1)).Op(opReturnValue, -1);
  a.Export("peek", "integer", {{"variant", kByRef}}, peek);
  const int f = a.Here();
  // g = "o" + "ld": a text g holds alone
  a.Op(opEnter).Op(opRefGlobal, g).Op(opPushConst, a.ConstString("o")).Op(opPushConst, a.ConstString("ld")).Op(opAdd);
  a.Op(opAssign).Op(opPop);
  for (int i = 0; i < 2; ++i) {
    a.Op(opRefGlobal, g).Op(opLoadGlobal, g).Op(opPushConst, a.ConstString("+")).Op(opAdd);
    a.Op(opPushVariant).Op(opCallFunc, 0).Op(opAdd).Op(opAssign).Op(opPop);
  }
  a.Op(opLoadGlobal, g).Op(opReturnValue, 0);
  // The statement lets go of g's text only in code that passes the
  // stack-depth proof.
  ASSERT_TRUE(vmtest::Proven(*Load(a, "Host"), f));
  EXPECT_EQ(Call(f).AsString(), "old+old+old+old");
  ExpectAtRest();
}

TEST_F(EntryTest, BuiltinsThatMoveTheMachineAreFollowed) {
  // The loop keeps its module's state in registers across a built-in call
  // and reads it again only when the call moved the machine: each row's
  // built-in does so, and the code after the call must not run as if it
  // had not.
  static int action = 0;
  static auto move = [](TExtraParams* x) {
    Runner& r = *x->pRunner;
    Variant d(AnsiString(""));
    switch (action) {
      case 0: break;                                       // moves nothing
      case 1: r.CurrentModule->JumpToLabel(1); break;      // a jump of the current module
      case 2: r.CallFunction("Host", "stop", d); break;    // macro code that halts
      case 3: r.SwitchModule("Other"); break;              // another module goes on
    }
  };
  // 0: a function, 1: a property's getter (sorted order gives the numbers)
  R().FunList->RegisterFunction("Move", [](Variant*, std::int32_t*, TExtraParams* x) { move(x); },
                                PropArgType("variant"));
  R().FunList->RegisterProperty("TMove.Value", [](Variant* s, std::int32_t*, TExtraParams* x) {
    move(x);
    s[x->ValueSlot] = Variant::FromInteger(0);
  }, PropArgType("integer"), [](Variant*, std::int32_t*, TExtraParams*) {});
  ModuleAsm a;
  a.FunctionCount = R().FunList->Count();
  a.Global("after", "integer");
  const int g = a.Here();  // g(): Move(); after := 1; return 1
  a.Op(opPushVariant).Op(opCallFunc, 0).Op(opPop);
  a.Op(opRefGlobal, 1).Op(opPushConst, a.ConstInt(1)).Op(opAssign).Op(opPop);
  a.Op(opPushConst, a.ConstInt(1)).Op(opReturnValue, 0);
  a.Here();  // label 1, the jump's target: return 2
  a.Op(opPushConst, a.ConstInt(2)).Op(opReturnValue, 0);
  const int stop = a.Here();
  a.Op(opHalt);
  const int gp = a.Here();  // the same through a property read: x.Value; after := 1; return 1
  a.Op(opPushConst, a.ConstInt(5)).Op(opGetProp, 1).Op(opPop);
  a.Op(opRefGlobal, 1).Op(opPushConst, a.ConstInt(1)).Op(opAssign).Op(opPop);
  a.Op(opPushConst, a.ConstInt(1)).Op(opReturnValue, 0);
  a.Export("stop", "integer", {{"variant", kByRef}}, stop);
  ModuleAsm other;  // at its start: return 3
  other.FunctionCount = R().FunList->Count();
  other.Here();
  other.Op(opPushConst, other.ConstInt(3)).Op(opReturnValue, 0);
  Load(other, "Other");
  MModule* host = Load(a, "Host");
  struct Row {
    int action;
    int result, after;
  };
  for (const int entry : {g, gp}) {
    for (const Row& row : {Row{0, 1, 1}, Row{1, 2, 0}, Row{2, 0, 0}, Row{3, 3, 0}, Row{0, 1, 1}}) {
      SCOPED_TRACE(testing::Message() << "entry " << entry << ", action " << row.action);
      action = row.action;
      host->Globals[1] = Variant::FromInteger(0);
      EXPECT_EQ(Call(entry).AsInteger(), row.result);
      EXPECT_EQ(host->Globals[1].AsInteger(), row.after);
      EXPECT_EQ(R().CurrentModule, host);
      ExpectAtRest();
    }
  }
}

TEST_F(EntryTest, BuiltinsThatMoveTheStackAreFollowed) {
  // A built-in that drops or pushes slots through the Runner (as Drop and
  // Push let any built-in do) moves sp without running macro code: the
  // loop must take its top from the Runner after the call, lean run or not.
  static int moveBy = 0;
  R().FunList->RegisterFunction("MoveTop", [](Variant*, std::int32_t*, TExtraParams* x) {
    if (moveBy < 0) x->pRunner->Drop(-moveBy);
    for (int i = 0; i < moveBy; ++i) x->pRunner->Push(Variant::FromInteger(20 + i));
  }, PropArgType("variant"));
  ModuleAsm a;
  a.FunctionCount = R().FunList->Count();
  const int g = a.Here();  // a function: 7 8 <result slot> MoveTop(); return the top
  a.Op(opEnter).Op(opPushConst, a.ConstInt(7)).Op(opPushConst, a.ConstInt(8)).Op(opPushVariant).Op(opCallFunc, 0);
  a.Op(opReturnValue, 0);
  Load(a, "Host");
  struct Row {
    int moveBy, result;
  };
  for (const Row& row : {Row{0, 0}, Row{-1, 8}, Row{-2, 7}, Row{1, 20}, Row{2, 21}, Row{0, 0}}) {
    SCOPED_TRACE(testing::Message() << "move by " << row.moveBy);
    moveBy = row.moveBy;
    const Variant r = Call(g);
    EXPECT_EQ(r.IsEmpty() ? 0 : r.AsInteger(), row.result);
    ExpectAtRest();
  }
}

TEST_F(EntryTest, HostClosuresAndNotifyModules) {
  Variant v(AnsiString("kept"));
  R().CallHost(1006, &v);  // no host installed
  EXPECT_EQ(v.AsString(), "kept");
  R().HostClosure = [](std::int32_t code, Variant* value) { *value = Variant::FromInteger(code * 2); };
  R().CallHost(21, &v);
  EXPECT_EQ(v.AsInteger(), 42);
  TObject object;
  MModule* seen = nullptr;
  R().CallModuleNotify(nullptr, &object);  // no closure: nothing happens
  R().ModuleNotifyClosure = [&](MModule* m, TObject*) { seen = m; };
  R().CallModuleNotify(reinterpret_cast<MModule*>(&object), &object);
  EXPECT_EQ(seen, reinterpret_cast<MModule*>(&object));

  struct Target : MModuleNotifyTarget {
    std::vector<std::string>* log;
    bool fail = false;
    void ModuleFormClosed(MModule*) override {}
    void ModuleShutdown(MModule* m, TForm*) override {
      log->push_back(m->GetFileName());
      if (fail) throw Exception("shutdown failed");
    }
  };
  std::vector<std::string> log, errors;
  Put("Macro", "A", Entries("", 1));
  Put("Macro", "B", Entries("", 1));
  R().RunModule("A", "run");
  R().RunModule("B", "run");
  Target ta, tb;
  ta.log = tb.log = &log;
  ta.fail = true;
  R().Modules->FindModule("A")->NotifyTarget = &ta;
  R().Modules->FindModule("B")->NotifyTarget = &tb;
  R().LogExceptionClosure = [&](const std::exception& e) { errors.push_back(e.what()); };
  R().NotifyModules();
  EXPECT_EQ(log, (std::vector<std::string>{"A.WZN", "B.WZN"}));
  EXPECT_EQ(errors, (std::vector<std::string>{"shutdown failed"}));
}

TEST_F(EntryTest, PushHelpers) {
  TObject object;
  const struct {
    int code;
    Variant value;
    TVarType pushedDefault;
    Variant pushedValue;
  } rows[] = {
      {4, Variant(AnsiString("12")), varInteger, Variant::FromInteger(12)},
      {5, Variant::FromInteger(3), varString, Variant(AnsiString("3"))},
      {6, Variant::FromInteger(2), varDouble, Variant::FromDouble(2.0)},
      {7, Variant::FromInteger(45000), varDate, Variant::FromDate(45000)},
      {8, Variant::FromInteger(1), varBoolean, Variant(true)},
      {65, Variant(AnsiString("v")), varEmpty, Variant(AnsiString("v"))},
      {67, ObjectToVariant(&object), varInteger, ObjectToVariant(&object)},
  };
  for (const auto& row : rows) {
    R().Reset();
    R().PushDefault(row.code);
    EXPECT_EQ(R().SP, 1);
    EXPECT_EQ(R().Stack[1].Type(), row.pushedDefault) << row.code;
    if (row.code == 4 || row.code == 67) {
      EXPECT_EQ(R().Stack[1].AsInteger(), 0);
    }
    R().PushValue(row.code, row.value);
    EXPECT_EQ(R().Stack[2].Type(), row.pushedValue.Type()) << row.code;
    EXPECT_TRUE(R().Stack[2] == row.pushedValue) << row.code;
  }
  // Other codes only raise sp; the slot keeps what it held.
  R().Reset();
  R().Stack[1] = Variant(AnsiString("old"));
  R().PushDefault(99);
  R().PushValue(3, Variant::FromInteger(5));
  R().PushLocalRef(67, 1);
  EXPECT_EQ(R().SP, 3);
  EXPECT_EQ(R().Stack[1].AsString(), "old");
  // A reference {22, n} for the value types.
  for (int code : {4, 5, 6, 7, 8, 65}) {
    R().Reset();
    R().PushLocalRef(code, 1);
    const vmref::Ref r = vmref::Decode(R().Stack[1]);
    EXPECT_EQ(r.Kind, 22) << code;
    EXPECT_EQ(r.N, 1) << code;
  }
  // Pushes stop at the stack's end instead of writing past it.
  R().Reset();
  R().SP = Runner::kMaxSP;
  EXPECT_THROW(R().PushDefault(4), ERunError);
  EXPECT_THROW(R().PushDefault(99), ERunError);
  EXPECT_EQ(R().SP, Runner::kMaxSP);
  R().Reset();
}

}  // namespace
