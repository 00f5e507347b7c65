// Module structure: the top level of a source, the program parameters in
// their short and named forms, the uses clause's elements, and the variable
// sections at module level and in functions (slots, arrays, class types).
#include <gtest/gtest.h>

#include <string>

#include "tests/macro/compiler/testlib.h"

namespace {

// Looks up an identifier by its table key, not by its source name. A module-level variable i is
// under "_i_vr", a local i of function f under "_f_i_vr", and a variable of a class type under its
// bare name. The result of FindItem is ignored, so the null start value is what marks a missing
// key. Callers read through the pointer and do not free it.
TIdentListItem* Entry(const Compiler& c, const AnsiString& key) {
  TIdentListItem* item = nullptr;
  c.Idents->FindItem(key, item);
  return item;
}

}  // namespace

// Page masks from 1 to 255 are taken as written; 0, 300 and a number too long for 32 bits become
// 255 without an error.
TEST(Module, ShortProgramParameters) {
  const struct {
    const char* number;
    int mask;
  } rows[] = {{"17", 17}, {"255", 255}, {"300", 255}, {"0", 255}, {"1", 1}, {"99999999999999", 255}};
  for (const auto& r : rows) {
    testlib::Compilation c(std::string("program(\"Отчёт\", ") + r.number + ") { main { } }");
    ASSERT_EQ(c.Compile(), "") << r.number;
    EXPECT_EQ(c.compiler.MacroFilter, r.mask) << r.number;
    // The name is kept in cp1251, so the expected text is converted before the comparison.
    EXPECT_EQ(c.compiler.MacroName, AnsiFromUtf8("Отчёт"));
    EXPECT_FALSE(c.compiler.NamedParams);
  }
}

// Sources saved as UTF-8 compile from their cp1251 form, or are refused at
// the first character cp1251 has no code for; cp1251 sources are untouched.
TEST(Module, SourceEncodings) {
  const std::string bom = "\xEF\xBB\xBF";
  const struct {
    const char* name;
    std::string bytes;
    std::string error;  // "" : compiles, and the program's name is "Отчёт №1"
    // Both count from 1, and the column counts characters, not UTF-8 bytes: on the second line of
    // the U+2713 row the check mark is the 18th character, although two Cyrillic letters precede
    // it. The byte-order mark is left out, which puts the malformed byte of the last row at column
    // 15.
    int line, column;
  } rows[] = {
      {"cp1251", AnsiFromUtf8("program(\"Отчёт №1\", 1) { main { } }"), "", 0, 0},
      {"UTF-8", "program(\"Отчёт №1\", 1) { main { } }", "", 0, 0},
      {"UTF-8 with a byte-order mark", bom + "program(\"Отчёт №1\", 1) { main { } }", "", 0, 0},
      {"UTF-8, a character without a code", "program(\"Отчёт №1\", 1) {\n  main { s = \"да ✓\"; } }", 
       "Исходный текст в кодировке UTF-8 содержит символ U+2713, которого нет в Windows-1251/The source is UTF-8 "
       "and holds the character U+2713, which has no Windows-1251 code",
       2, 18},
      {"UTF-8 mark, then a malformed sequence", bom + "program(\"Отчёт\xD0\", 1) { main { } }",
       "Исходный текст в кодировке UTF-8 содержит неверную последовательность байтов/The source is UTF-8 with a "
       "malformed byte sequence",
       1, 15},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    testlib::Compilation c(r.bytes, testlib::Compilation::RawBytes{});
    const std::string error = c.Compile();
    // Checked for compiling rows as well, where both sides are empty. The place is compared for
    // failing rows only, the name for the others.
    EXPECT_EQ(testlib::InnerMessage(error), r.error);
    if (r.error.empty()) {
      EXPECT_EQ(c.compiler.MacroName, AnsiFromUtf8("Отчёт №1"));
    } else {
      EXPECT_EQ(c.ErrorLine, r.line);
      EXPECT_EQ(c.ErrorColumn, r.column);
    }
  }
}

// Repeated parameters differ by kind: _keywords adds to a list joined by commas, giving "a,b,c",
// while a second _menu replaces the first. The filter here is a bare number, unlike the other
// values, which are quoted strings.
TEST(Module, NamedProgramParameters) {
  testlib::Compilation c(
      "program(_macro: \"M\"; _keywords: \"a\", \"b\"; _keywords: \"c\"; _menu: \"x\"; _menu: \"y\";\n"
      "        _document: \"d\"; _filter: 3) { main { } }");
  ASSERT_EQ(c.Compile(), "");
  EXPECT_TRUE(c.compiler.NamedParams);
  EXPECT_EQ(c.compiler.MacroName, "M");
  EXPECT_EQ(c.compiler.MacroKeywords, "a,b,c");
  EXPECT_EQ(c.compiler.MacroMenu, "y");
  EXPECT_EQ(c.compiler.MacroDocument, "d");
  EXPECT_EQ(c.compiler.MacroFilter, 3);

  // With _macro alone, the filter falls back to 255 and the keywords stay empty.
  testlib::Compilation plain("program(_macro: \"M\") { main { } }");
  ASSERT_EQ(plain.Compile(), "");
  EXPECT_EQ(plain.compiler.MacroFilter, 255);
  EXPECT_EQ(plain.compiler.MacroKeywords, "");

  // A module has no name, no named parameters and the page mask of all pages.
  testlib::Compilation module("module { }");
  ASSERT_EQ(module.Compile(), "");
  EXPECT_TRUE(module.compiler.IsModule);
  EXPECT_EQ(module.compiler.MacroName, "");
  EXPECT_FALSE(module.compiler.NamedParams);
  EXPECT_EQ(module.compiler.MacroFilter, 255);
}

// A column of 0 goes with messages whose frame names no column. Where there is one, it comes from
// the mark, not from the offending token: in program("x" 5) the eight characters of program( and
// the three of "x" put it at 11, on the blank before the 5. The global array limit is a sum over
// all types: 16000000 and 777216 reach 16777216 exactly, so the one-element float array on the
// next line is what fails.
TEST(Module, TopLevelErrors) {
  const struct {
    std::string source;
    const char* message;
    int line, column;
  } rows[] = {
      {"", "Ожидалось служебное слово: 'program' или 'module'/Program-module declaration error", 1, 0},
      {"modul { }", "Ожидалось служебное слово: 'program' или 'module'/Program-module declaration error", 1, 0},
      {"module\nmain", "Ожидалось '{'/'{' expected", 2, 0},
      {"module { } x", "Ожидался конец файла/Eof expected", 1, 0},
      {"module {\nfunc integer f() { return 0; }\nvar integer i;\n}", "Ожидалось '}'/'}' expected", 3, 0},
      // the mark stood on the line break after "i": the column leaves it out
      {"module {\nvar integer i\n}", "Ожидалось ';'/Operator delimeter expected", 3, 13},
      {"module {\nvar integer i;\n", "Ожидалось '}'/'}' expected", 3, 0},
      {"program { main { } }", "Ожидалось '('/'(' expected", 1, 0},
      // on the first line the column counts from the start of the text
      {"program(\"x\" 5) { main { } }", "Ожидалось ','/Comma expected", 1, 11},
      {"program(\"x\", y) { main { } }", "Ошибка в описание параметров для program/Program parameters error", 1, 0},
      {"program(\"x\", 5 { main { } }", "Ожидалось ')'/')' expected", 1, 0},
      {"program(_keywords: \"a\") { main { } }", "Ошибка в описание параметров для program/Program parameters error", 1, 0},
      {"program(_macro \"x\") { main { } }", "Ожидалось ':'/':' expected", 1, 14},
      {"program(_macro: 5) { main { } }", "Ошибка в описание параметров для program/Program parameters error", 1, 0},
      {"program(_macro: \"x\"; _filter: \"3\") { main { } }", "Ошибка в описание параметров для program/Program parameters error", 1, 0},
      {"program(_macro: \"x\"; _other: \"3\") { main { } }", "Ошибка в описание параметров для program/Program parameters error", 1, 0},
      {"program(_macro: \"x\"; _keywords: \"a\", 5) { main { } }", "Ошибка в описание параметров для program/Program parameters error", 1, 0},
      // variable sections
      {"module { var integer i, i; }", "Переменная уже определена/Variable already defined: <i>", 1, 0},
      {"module { var integer 5; }", "Ожидалось имя переменной/Variable name expected", 1, 0},
      {"module { var 5 x; }", "Ожидался следующий тип: integer, float, string, bool, date, variant/Type expected (integer, float, string, bool, date, variant )", 1, 0},
      {"module { var TButton b; }", "Неизвестный объект/Object expected (wrong object)", 1, 0},
      {"module { var TQuery q, q; }", "Переменная уже определена/Variable already defined: <q>", 1, 0},
      {"module { func integer f() { var TQuery q; return 0; } }", "Ожидался следующий тип: integer, float, string, bool, date, variant/Type expected (integer, float, string, bool, date, variant )", 1, 0},
      {"module { var integer a[x]; }", "Ожидалась константа при определении массива/Wrong array definition, const expected", 1, 0},
      {"module { var integer a[5; }", "Ожидалось ']'/']' expected", 1, 0},
      // an array holds at least one element
      {"module { var integer a[0]; }", "Ожидалась константа при определении массива/Wrong array definition, const expected", 1, 0},
      // a size beyond an element count says so, also inside a routine
      {"module { var integer a[2147483648]; }",
       "Слишком большой размер массива/Array size too large: <2147483648>, at most 2147483647 elements", 1, 0},
      {"module { func integer f() { var string s[99999999999999999999999]; return 0; } }",
       "Слишком большой размер массива/Array size too large: <99999999999999999999999>, at most 2147483647 elements", 1, 0},
      // a module's global arrays together stay within what a module file may hold
      {"module { var integer a[16777217]; }",
       "Слишком большие глобальные массивы/Global arrays too large: more than 16777216 elements in all", 1, 0},
      {"module {\nvar integer a[16000000], b[777216];\nvar float c[1];\n}",
       "Слишком большие глобальные массивы/Global arrays too large: more than 16777216 elements in all", 3, 0},
      {"module { func integer f() { var integer a[40000]; return 0; } }",
       "Значение не помещается в операнд команды/Value does not fit an instruction operand: <39999>", 1, 0},
      {"module {\nuses other, form;\n}", "Невозможно загрузить модуль/Can't load module: <other.WZN>, причина: Невозможно найти модуль/Module does not exist", 2, 0},
      {"module {\nuses form;\n}", "Неверный формат формы/Bad form file", 2, 0},
  };
  for (const auto& r : rows) {
    testlib::Compilation c(r.source);
    // Compile has to run before the line and column are read, as it is what sets them.
    EXPECT_EQ(testlib::InnerMessage(c.Compile()), r.message) << r.source;
    EXPECT_EQ(c.ErrorLine, r.line) << r.source;
    EXPECT_EQ(c.ErrorColumn, r.column) << r.source;
  }
}

// Slots are numbered from 1 in order of declaration, across sections and types, and an array takes
// one slot whatever its size. ArraySize holds the highest index, not the element count, so a[10]
// gives 9. Since a plain variable has 0 there as well, IdKind is what tells it from an array of
// one element.
TEST(Module, GlobalVariables) {
  testlib::Compilation c(
      "module {\n// comment\nvar integer i, a[10]; var string s;\nvar TQuery q, r; var variant v;\n"
      "func integer f() { var integer i; return i; }\n} // the end\n");
  ASSERT_EQ(c.Compile(), "");
  const struct {
    const char* key;
    int slot;
    int kind;
    int arraySize;
    const char* type;
  } rows[] = {{"_i_vr", 1, ikVariable, 0, "integer"}, {"_a_vr", 2, ikArray, 9, "integer"},
              {"_s_vr", 3, ikVariable, 0, "string"},  {"q", 4, ikVariable, 0, "TQuery"},
              {"r", 5, ikVariable, 0, "TQuery"},      {"_v_vr", 6, ikVariable, 0, "variant"}};
  for (const auto& r : rows) {
    TIdentListItem* item = Entry(c.compiler, r.key);
    ASSERT_NE(item, nullptr) << r.key;
    EXPECT_EQ(item->Number, r.slot) << r.key;
    EXPECT_EQ(item->IdKind, r.kind) << r.key;
    EXPECT_EQ(item->ArraySize, r.arraySize) << r.key;
    EXPECT_EQ(item->TypeDesc.TypeName, r.type) << r.key;
    EXPECT_EQ(item->IsGlobal, 1) << r.key;
  }
  // Module-level variables emit nothing; the local i is the function's own.
  EXPECT_EQ(testlib::Listing(c.compiler), "L0: Enter; PushInt; LoadLocal 1; ReturnValue 0; Return");
  // This entry is still there after compiling only because local names are kept; with
  // KeepLocalNames off, a routine's locals leave the table when it ends.
  EXPECT_EQ(Entry(c.compiler, "_f_i_vr")->IsGlobal, 0);
}

// The arrays add up to 16000000 + 777215 + 1 = 16777216, so even the one-element t counts towards
// the limit. The local array must still fit an instruction operand: its highest index, 29999,
// does, while 39999 is refused in the error table above.
TEST(Module, GlobalArraysUpToTheModuleLimit) {
  // Exactly the limit compiles, scalars beside it cost nothing, and local
  // arrays (made at run time) do not count.
  testlib::Compilation c(
      "module { var integer a[16000000], b[777215]; var string s, t[1];\n"
      "func integer f() { var integer l[30000]; return 0; } }");
  EXPECT_EQ(c.Compile(), "");
  EXPECT_EQ(Entry(c.compiler, "_t_vr")->ArraySize, 0);
}

// Each declaration emits one instruction that makes its slot, so the order of the pushes fixes the
// slot numbers: a is 1, b is 2 and n is 3, as the last line of the listing shows. Arrays are made
// with their highest index as operand, which is why n[10] gives 9 and f[1] gives 0.
TEST(Module, LocalVariables) {
  testlib::Compilation c(
      "program(\"t\", 1) {\nmain {\n"
      "var string a, b; var integer n[10]; var float f[1]; var bool x; var date d; var variant v[3];\n"
      "var string sa[2]; var date da[2]; var bool ba[2]; var variant w;\n"
      "a = b; n[9] = 1;\n}\n}");
  ASSERT_EQ(c.Compile(), "");
  EXPECT_EQ(testlib::MainListing(c.compiler),
            "PushString; PushString; NewIntArray 9; NewFloatArray 0; PushBool; PushDate; NewVariantArray 2; "
            "NewStringArray 1; NewDateArray 1; NewBoolArray 1; PushVariant; "
            "RefLocal 1; LoadLocal 2; Assign; Pop; push 9; RefLocalElem 3; push 1; Assign; Pop");
}

TEST(Module, UsesClauseHooks) {
  // Each element goes to its hook in order; other elements are passed over.
  testlib::Compilation c("module {\nuses alpha, 5, form, beta;\nvar integer i;\n}");
  std::string seen;
  // The hooks stand in for loading real modules and forms; without them alpha would fail as a
  // module that cannot be found. They run during Compile and write to seen by reference, so seen
  // has to outlive that call.
  c.compiler.ImportModuleHook = [&seen](Compiler&, const AnsiString& name) { seen += name + ";"; };
  c.compiler.DeclareFormHook = [&seen](Compiler&) { seen += "form;"; };
  ASSERT_EQ(c.Compile(), "");
  EXPECT_EQ(seen, "alpha;form;beta;");
  // The hooks declared nothing, so the first variable still gets slot 1.
  EXPECT_EQ(Entry(c.compiler, "_i_vr")->Number, 1);
  // A second uses clause is no part of the module skeleton.
  testlib::Compilation twice("module {\nuses alpha;\nuses beta;\n}");
  // An empty hook lets the first clause succeed. Otherwise the compile would stop at loading alpha
  // and not reach the second uses, which is refused because the closing brace is expected there.
  twice.compiler.ImportModuleHook = [](Compiler&, const AnsiString&) {};
  EXPECT_EQ(testlib::InnerMessage(twice.Compile()), "Ожидалось '}'/'}' expected");
}
