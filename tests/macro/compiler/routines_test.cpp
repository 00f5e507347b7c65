// Routines: the entry and exit code of functions, handlers and main, frame
// slots of parameters and locals, by-reference copy-in and write-back,
// forward declarations, imported functions, and the declaration errors with
// the two link checks (func_not_exists, linker_error).
#include <gtest/gtest.h>

#include <string>

#include "tests/macro/compiler/testlib.h"

namespace {

std::string Program(const std::string& routines) {
  return "program(\"t\", 1) {\nvar integer i, j;\n" + routines + "\nmain { }\n}\n";
}

// The code of the routine whose entry label is `label`, up to the next opEnter.
std::string RoutineListing(const Compiler& c, int label) {
  const int start = c.JumpLabels->Items(label).Position;
  int address = 0, end = -1;
  for (int k = 0; k < c.Prog->Count(); ++k) {
    if (address > start && c.Prog->Items(k).Opcode == 29 /* opEnter */ && end < 0) end = address;
    address += c.Prog->Items(k).Size();
  }
  std::string text = testlib::Listing(c, start, end);
  // Labels at `end` belong to the next routine.
  const std::size_t tail = text.rfind("; L");
  if (tail != std::string::npos && text.back() == ':') text.erase(tail);
  return text;
}

TIdentListItem* Entry(const Compiler& c, const AnsiString& key) {
  TIdentListItem* item = nullptr;
  c.Idents->FindItem(key, item);
  return item;
}

}  // namespace

TEST(Routines, FrameAndByReferenceCopies) {
  testlib::Compilation c(Program(
      "func integer f(integer a, integer ref b, integer c) { var integer x; var string s; b = b + c; return a; }\n"
      "func integer g(integer a, integer ref b, integer ref c) { }"));
  ASSERT_EQ(c.Compile(), "");
  // The second of three parameters by reference: copy-in to local 1, the
  // declared locals after it, write-back before every return.
  TIdentListItem* f = Entry(c.compiler, "_f_fn");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(RoutineListing(c.compiler, f->Number),
            "L1: Enter; LoadByRefArg -1; PushInt; PushString; RefLocal 1; LoadLocal 1; LoadLocal 0; Add; Assign; Pop; "
            "LoadLocal -2; StoreByRefArg 1 -1; ReturnValue -3; StoreByRefArg 1 -1; Return");
  const struct {
    const char* key;
    int slot;
  } slots[] = {{"_f_a_vr", -2}, {"_f_b_vr", 1}, {"_f_c_vr", 0}, {"_f_x_vr", 2}, {"_f_s_vr", 3}};
  for (const auto& s : slots) {
    ASSERT_NE(Entry(c.compiler, s.key), nullptr) << s.key;
    EXPECT_EQ(Entry(c.compiler, s.key)->Number, s.slot) << s.key;
  }
  EXPECT_EQ(f->FuncKind, fnModule);
  EXPECT_EQ(f->IsGlobal, 0);
  EXPECT_EQ(f->ParamCount, 3);
  EXPECT_EQ(f->FullName, "f");
  EXPECT_EQ(f->TypeDesc.TypeName, "integer");
  EXPECT_EQ(f->Params[1].Mode, 2);
  EXPECT_EQ(f->Params[1].VarName, "_f_b_vr");

  // (a, ref b, ref c): b and c move to locals 1 and 2.
  TIdentListItem* g = Entry(c.compiler, "_g_fn");
  EXPECT_EQ(RoutineListing(c.compiler, g->Number),
            "L2: Enter; LoadByRefArg -1; LoadByRefArg 0; StoreByRefArg 1 -1; StoreByRefArg 2 0; Return");
}

TEST(Routines, ForwardDeclarationAndExports) {
  testlib::Compilation c(
      "program(\"t\", 1) {\nvar integer i;\n"
      "declare func integer g(integer x, string ref s);\n"
      "declare extfunc integer h();\n"
      "main { i = g(1, 'a'); }\n"  // a literal is no place: refused below
      "}\n");
  EXPECT_EQ(testlib::InnerMessage(c.Compile()), "Ожидалось LValue/LValue expected");

  testlib::Compilation ok(
      "program(\"t\", 1) {\nvar integer i; var string t;\n"
      "declare func integer g(integer x, string ref s);\n"
      "declare extfunc integer h();\n"
      "main { i = g(1, t) + h(); }\n"
      "func integer g(integer x, string ref s) { return x; }\n"
      "extfunc integer h() { return 2; }\n"
      "}\n");
  ASSERT_EQ(ok.Compile(), "");
  TIdentListItem* g = Entry(ok.compiler, "_g_fn");
  TIdentListItem* h = Entry(ok.compiler, "_h_fn");
  // The call refers to the label the declaration made; the body placed it.
  EXPECT_EQ(testlib::MainListing(ok.compiler),
            "RefGlobal 1; PushInt; push 1; RefGlobal 2; Call " + std::to_string(g->Number) + "; Drop 2; PushInt; Call " +
                std::to_string(h->Number) + "; Add; Assign; Pop");
  EXPECT_TRUE(ok.compiler.JumpLabels->IsPlaced(g->Number));
  EXPECT_EQ(g->FuncKind, fnModule);
  EXPECT_EQ(h->FuncKind, fnExported);
  EXPECT_EQ(h->IsGlobal, 1);
  // A declaration enters no variables; the body's parameters are the function's.
  EXPECT_EQ(Entry(ok.compiler, "_x_vr"), nullptr);
  EXPECT_EQ(Entry(ok.compiler, "_g_x_vr")->Number, -1);
  EXPECT_EQ(g->Params[1].VarName, "_g_s_vr");
}

TEST(Routines, EventHandlersAndMain) {
  testlib::Compilation c(
      "program(\"t\", 1) {\n"
      "event TCloseQueryEvent OnQuery(TObject sender, bool ref ok) { ok = true; }\n"
      "event TNotifyEvent OnClick(TObject sender) { return 1; }\n"
      "main { var integer k; k = 1; }\n"
      "}\n");
  ASSERT_EQ(c.Compile(), "");
  TIdentListItem* query = Entry(c.compiler, "_OnQuery_ev");
  ASSERT_NE(query, nullptr);
  EXPECT_EQ(query->IdKind, ikEventHandler);
  EXPECT_EQ(query->EventTypeName, "TCloseQueryEvent");
  EXPECT_EQ(query->FullName, "OnQuery");
  std::int32_t label = -1;
  EXPECT_TRUE(c.compiler.LabelNames->FindPosition("_OnQuery_lb", label));
  EXPECT_EQ(label, query->Number);
  EXPECT_EQ(RoutineListing(c.compiler, query->Number),
            "L1: Enter; LoadByRefArg 0; RefLocal 1; push true; Assign; Pop; StoreByRefArg 1 0; Return");
  TIdentListItem* click = Entry(c.compiler, "_OnClick_ev");
  EXPECT_EQ(RoutineListing(c.compiler, click->Number), "L2: Enter; push 1; ReturnValue -1; Return");
  // main: locals pushed, statements, halt.
  EXPECT_EQ(RoutineListing(c.compiler, c.compiler.mainLabel),
            "L0: Enter; PushInt; RefLocal 1; push 1; Assign; Pop; Halt");
  TIdentListItem* main = Entry(c.compiler, "_main_fn");
  EXPECT_EQ(main->TypeDesc.TypeName, "NoType");
  EXPECT_EQ(main->Number, c.compiler.mainLabel);
}

TEST(Routines, ScopesAndReturnTypes) {
  testlib::Compilation c(Program(
      "func integer f() { var integer i; i = 1; return i; }\n"
      "func integer g() { return i; }\n"
      "func variant h() { return 5; }\n"
      "func TControl k(TButton button) { return button; }"));
  ASSERT_EQ(c.Compile(), "");
  // A local hides the global of the same name; other functions see the global.
  EXPECT_EQ(RoutineListing(c.compiler, Entry(c.compiler, "_f_fn")->Number),
            "L1: Enter; PushInt; RefLocal 1; push 1; Assign; Pop; LoadLocal 1; ReturnValue 0; Return");
  EXPECT_EQ(RoutineListing(c.compiler, Entry(c.compiler, "_g_fn")->Number), "L2: Enter; LoadGlobal 1; ReturnValue 0; Return");
}

// null is accepted wherever a class is: by a module function's parameter, a
// built-in's parameter and a class result, as an assignment accepts it; a
// value type still refuses it.
TEST(Routines, NullForClassParametersAndResults) {
  testlib::Compilation ok(Program(
      "func integer m(TButton b, integer n) { return n; }\n"
      "func TStrings r() { return null; }\n"
      "func integer f() { ToObject('TStrings', null); return m(null, 1); }"));
  ASSERT_EQ(ok.Compile(), "");
  // The same code as any null: the constant 0.
  EXPECT_EQ(RoutineListing(ok.compiler, Entry(ok.compiler, "_r_fn")->Number), "L2: Enter; push 0; ReturnValue 0; Return");
  const struct {
    std::string source;
    const char* message;
  } refused[] = {
      {Program("func integer m(integer a) { return a; }\nfunc integer f() { return m(null); }"),
       "Ожидался тип/Type expected: <integer>"},
      {Program("func integer f() { return Max(null, 1); }"), "Ожидался тип/Type expected: <integer>"},
      {Program("func integer f() { return null; }"), "Ожидался тип/Type expected: <integer>"},
      {Program("func integer f() { Print(null); return 0; }"), "Ожидался тип/Type expected: <variant>"},
  };
  for (const auto& r : refused) {
    testlib::Compilation c(r.source);
    EXPECT_EQ(testlib::InnerMessage(c.Compile()), r.message) << r.source;
  }
}

TEST(Routines, Errors) {
  std::string twenty;
  for (int k = 0; k < 20; ++k) twenty += (k ? ", integer p" : "integer p") + std::to_string(k);
  const struct {
    std::string source;
    const char* message;
  } rows[] = {
      {Program("func integer f() { return 0; }\nmain { }"), "Переменная уже определена/Variable already defined: <main>"},
      {"module {\nmain { }\n}", "Модуль не может иметь функцию main/Module must have no main function"},
      {Program("func nosuch f() { }"), "Неизвестный тип/Unknown type"},
      {Program("func integer main() { }"), "Ожидалось имя функции/Function name expected"},
      {Program("declare var integer x;"), "Ожидалось func или extfunc/Func or extfunc expected"},
      // a call above the body needs a declaration
      {"program(\"t\", 1) {\nmain { g(); }\nfunc integer g() { return 0; }\n}", "Неизвестный идентификатор/Unknown identifier: g"},
      {Program("declare extfunc integer f();\nfunc integer f() { return 0; }"),
       "Функция (метод, своейство) уже определена/Function (method, property) already defined: <f>"},
      {Program("declare func integer f(integer a, integer ref b);\nfunc integer f(integer a, integer b) { return 0; }"),
       "Функция (метод, своейство) уже определена/Function (method, property) already defined: <f>"},
      {Program("declare func integer f(integer a, integer b);\nfunc integer f(integer a, integer b, integer c) { return 0; }"),
       "Функция (метод, своейство) уже определена/Function (method, property) already defined: <f>"},
      {Program("declare func integer f();\nfunc string f() { return ''; }"),
       "Функция (метод, своейство) уже определена/Function (method, property) already defined: <f>"},
      {Program("func integer f() { return 0; }\nfunc integer f() { return 0; }"),
       "Функция (метод, своейство) уже определена/Function (method, property) already defined: <f>"},
      {Program("func integer f() { return 0; }\ndeclare func integer f();"),
       "Переменная уже определена/Variable already defined: <f>"},
      {Program("declare func integer f(integer i);"), "Переменная уже определена/Variable already defined: <i>"},
      {Program("func integer f(integer a, string a) { return 0; }"), "Переменная уже определена/Variable already defined: <a>"},
      {Program("func integer f(integer a, ) { return 0; }"), "Неизвестный тип/Unknown type"},
      {Program("func integer f(integer 5) { return 0; }"), "Ожидалось имя переменной/Variable name expected"},
      {Program("func integer f(" + twenty + ", integer p20) { return 0; }"),
       "Превышение максимального кол-во аргументов/Argument number limit"},
      {"program(\"t\", 1) {\nfunc integer f(integer a", "Неизвестный тип/Unknown type"},
      {Program("func integer f() { return; }"), "Ожидался тип/Type expected: <integer>"},
      {Program("func integer f() { return 'x'; }"), "Ожидался тип/Type expected: <integer>"},
      {Program("func TButton f(TControl c) { return c; }"), "Ожидался тип/Type expected: <TButton>"},
      // the global a_b and the local b of a share one internal name
      {"program(\"t\", 1) {\nvar integer a_b;\nfunc integer a() { var integer b; return 0; }\nmain { }\n}",
       "Переменная уже определена/Variable already defined: <b>"},
      {Program("event TNotifyEvent h(TObject s) { return 0; }\nevent TNotifyEvent h(TObject s) { return 0; }"),
       "Переменная уже определена/Variable already defined: <h>"},
      {Program("event TNotifyEvent h() { return 0; }"), "Неверное количество аргументов для события/Wrong event argument number"},
      {Program("event TCloseQueryEvent h(TObject s, bool ok) { return 0; }"),
       "Неверный тип аргумента для события/Wrong event argument type"},
      {Program("event TNoSuchEvent h() { return 0; }"), "Неизвестный тип события/Unknown event type"},
      {Program("event 5 h() { return 0; }"),
       "Ожидался следующий тип: integer, float, string, bool, date, variant/Type expected (integer, float, string, "
       "bool, date, variant )"},
      {Program("event TNotifyEvent h(TObject s) { return 0; }\nfunc integer f() { return h(null); }"),
       "Нельзя вызывать фукцию типа event/Can't call event directly"},
      {"program(\"t\", 1) {\nvar integer i;\nfunc integer f(integer a, integer b) { return 0; }\n"
       "main { i = f(1, 2.5); }\n}",
       "Ожидался тип/Type expected: <integer>"},
  };
  for (const auto& r : rows) {
    testlib::Compilation c(r.source);
    EXPECT_EQ(testlib::InnerMessage(c.Compile()), r.message) << r.source;
  }
}

TEST(Routines, TwentyParametersWithoutCommas) {
  std::string params;
  for (int k = 0; k < 20; ++k) params += " integer p" + std::to_string(k);
  testlib::Compilation c(Program("func integer f(" + params + ") { return p0 + p19; }"));
  ASSERT_EQ(c.Compile(), "");
  EXPECT_EQ(Entry(c.compiler, "_f_fn")->ParamCount, 20);
  EXPECT_EQ(Entry(c.compiler, "_f_p0_vr")->Number, -19);
  EXPECT_EQ(Entry(c.compiler, "_f_p19_vr")->Number, 0);
}

TEST(Routines, LinkChecks) {
  // A declaration without a body fails after parsing even when nothing calls it.
  testlib::Compilation undefined(Program("declare func integer lonely(integer a);"));
  EXPECT_EQ(undefined.Compile(), "Ошибка компоновки/Build error \r\nТело функции не определено/Function undefined <lonely>.");
  EXPECT_EQ(undefined.ErrorPos, -1);
  EXPECT_EQ(undefined.ErrorLine, 0);

  // A program without main: the nameless main label, in the syntax frame on
  // the line of the end of the text.
  testlib::Compilation nomain("program(\"t\", 1) {\nvar integer i;\n}\n\n");
  EXPECT_EQ(nomain.Compile(), "Синтаксическая ошибка/Syntax error in: (5 строка/line) \r\nОшибка линкера/Link Error.");
  EXPECT_EQ(nomain.ErrorLine, 5);
  EXPECT_EQ(nomain.ErrorPos, static_cast<int>(std::string("program(\"t\", 1) {\nvar integer i;\n}\n\n").size()));

  // Both faults: the first check wins.
  testlib::Compilation both("program(\"t\", 1) {\ndeclare func integer g();\n}");
  EXPECT_EQ(testlib::InnerMessage(both.Compile()), "Тело функции не определено/Function undefined <g>");

  // A module needs no main; empty braces make an empty module.
  testlib::Compilation empty("module { }");
  EXPECT_EQ(empty.Compile(), "");
  EXPECT_EQ(empty.compiler.Prog->Count(), 0);
}

TEST(Routines, ImportedFunctions) {
  // The import element of a uses clause enters the exporter's functions;
  // here a stand-in for the module loader enters one by hand.
  testlib::Compilation c(
      "module {\nuses other;\nvar integer i;\n"
      "func integer f() { i = Twice(i) + Twice(2); return 0; }\n}");
  std::string imported;
  c.compiler.ImportModuleHook = [&imported](Compiler& compiler, const AnsiString& module) {
    imported = module;
    TIdentListItem* entry = compiler.AddFunction("_Twice_fn", 7, fnImported, "Twice", "integer");
    entry->ParamCount = 1;
    entry->Params[0] = ArgType("integer", 1, "x");
    entry->IsGlobal = 1;
    entry->ModuleName = module;
  };
  ASSERT_EQ(c.Compile(), "");
  EXPECT_EQ(imported, "other");
  ASSERT_EQ(c.compiler.Imports->Count(), 1);
  EXPECT_EQ(c.compiler.Imports->Items(0)->FuncName, "Twice");
  EXPECT_EQ(c.compiler.Imports->Items(0)->ModuleName, "other");
  EXPECT_EQ(testlib::Listing(c.compiler),
            "L0: Enter; RefGlobal 1; PushInt; LoadGlobal 1; CallImport 0; Drop 1; PushInt; push 2; CallImport 0; Drop 1; "
            "Add; Assign; Pop; push 0; ReturnValue 0; Return");

  // Without a module loader no used module can be found.
  testlib::Compilation missing("module {\nuses other;\n}");
  EXPECT_EQ(testlib::InnerMessage(missing.Compile()),
            "Невозможно загрузить модуль/Can't load module: <other.WZN>, причина: Невозможно найти модуль/Module does not exist");

  // A body for an imported function's name.
  testlib::Compilation body("module {\nuses other;\nfunc integer Twice(integer x) { return x; }\n}");
  body.compiler.ImportModuleHook = c.compiler.ImportModuleHook;
  EXPECT_EQ(testlib::InnerMessage(body.Compile()),
            "Функция (метод, своейство) уже определена/Function (method, property) already defined: <Twice>");
}
