// Expressions: the instructions emitted for a table of small expressions
// (precedence, left association, operator pairing, negative literals,
// postfix operators, elements, calls, members, casts, by-reference
// arguments) and a table of type and syntax errors with their line and column.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/macro/compiler/testlib.h"

namespace {

// Globals: i 1, j 2, f 3, s 4, b 5, d 6, v 7, a[5] 8. Labels: main 0,
// twice 1, bump 2. The statement under test is on line 6.
const char* const kExpressionsPrelude =
    "program(\"t\", 1) {\n"
    "var integer i, j; var float f; var string s; var bool b; var date d; var variant v; var integer a[5];\n"
    "func integer twice(integer x) { return x + x; }\n"
    "func integer bump(integer ref x, integer by) { x = x + by; return x; }\n"
    "main {\n";

std::string ExpressionsProgram(const std::string& body) { return kExpressionsPrelude + body + "\n}\n}\n"; }

// "{Name}" in an expected listing stands for the built-in's number.
std::string WithBuiltins(const Compiler& c, std::string text) {
  static const std::regex name(R"(\{([A-Za-z.]+)\})");
  std::smatch m;
  while (std::regex_search(text, m, name))
    text.replace(m.position(0), m.length(0), std::to_string(testlib::BuiltinIndex(c, m[1].str())));
  return text;
}

struct Row {
  const char* statement;
  const char* code;
};

void CheckCode(const Row* rows, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) {
    const Row& r = rows[k];
    testlib::Compilation c(ExpressionsProgram(std::string(r.statement) + ";"));
    ASSERT_EQ(c.Compile(), "") << r.statement;
    EXPECT_EQ(testlib::MainListing(c.compiler), WithBuiltins(c.compiler, r.code)) << r.statement;
  }
}

}  // namespace

TEST(Expressions, OperatorsAndLiterals) {
  const Row rows[] = {
      // precedence and left association
      {"i = 1 + 2 * 3", "RefGlobal 1; push 1; push 2; push 3; Mul; Add; Assign; Pop"},
      {"i = 8 - 3 - 2", "RefGlobal 1; push 8; push 3; Sub; push 2; Sub; Assign; Pop"},
      {"i = (8 - 3) * 2", "RefGlobal 1; push 8; push 3; Sub; push 2; Mul; Assign; Pop"},
      {"i = i rem 2 * 3 mod 4", "RefGlobal 1; LoadGlobal 1; push 2; Rem; push 3; Mul; push 4; IntDiv; Assign; Pop"},
      {"i = i bitAnd 6 bitOr j shl 2", "RefGlobal 1; LoadGlobal 1; push 6; BitAnd; LoadGlobal 2; push 2; Shl; BitOr; Assign; Pop"},
      {"i = i shr 1 / 2", "RefGlobal 1; LoadGlobal 1; push 1; Shr; push 2; Div; Assign; Pop"},
      {"b = b and i < j or not b", "RefGlobal 5; LoadGlobal 5; LoadGlobal 1; LoadGlobal 2; Lt; And; LoadGlobal 5; Not; Or; Assign; Pop"},
      // comparison operators paired from single characters, blanks allowed
      {"b = i == j", "RefGlobal 5; LoadGlobal 1; LoadGlobal 2; Eq; Assign; Pop"},
      {"b = i = = j", "RefGlobal 5; LoadGlobal 1; LoadGlobal 2; Eq; Assign; Pop"},
      {"b = i != j", "RefGlobal 5; LoadGlobal 1; LoadGlobal 2; Ne; Assign; Pop"},
      {"b = i < = j", "RefGlobal 5; LoadGlobal 1; LoadGlobal 2; Le; Assign; Pop"},
      {"b = i>=j", "RefGlobal 5; LoadGlobal 1; LoadGlobal 2; Ge; Assign; Pop"},
      {"b = i > j", "RefGlobal 5; LoadGlobal 1; LoadGlobal 2; Gt; Assign; Pop"},
      {"b = s < 'x'", "RefGlobal 5; LoadGlobal 4; push 'x'; Lt; Assign; Pop"},
      // literals: negative numbers are one constant, floats keep their digits
      {"i = -5", "RefGlobal 1; push -5; Assign; Pop"},
      {"f = - 5.25", "RefGlobal 3; push -5.25; Assign; Pop"},
      {"f = 1.05 + i", "RefGlobal 3; push 1.05; LoadGlobal 1; Add; Assign; Pop"},
      {"i = -j", "RefGlobal 1; LoadGlobal 2; Neg; Assign; Pop"},
      {"i = 0x1F + 0xff", "RefGlobal 1; push 31; push 255; Add; Assign; Pop"},
      {"s = 'x' + \"y\"", "RefGlobal 4; push 'x'; push 'y'; Add; Assign; Pop"},
      {"b = true", "RefGlobal 5; push true; Assign; Pop"},
      {"i = clRed", "RefGlobal 1; PushNamedConst 0; Assign; Pop"},
      {"s = zkTemp", "RefGlobal 4; PushNamedConst 1; Assign; Pop"},
      // assignments the tree and the table allow
      {"v = i", "RefGlobal 7; LoadGlobal 1; Assign; Pop"},
      {"f = i + 1.5", "RefGlobal 3; LoadGlobal 1; push 1.5; Add; Assign; Pop"},
      {"d = d + 1", "RefGlobal 6; LoadGlobal 6; push 1; Add; Assign; Pop"},
      // postfix operators and the expression left as a statement
      {"i++", "RefGlobal 1; IncRef; Pop"},
      {"d--", "RefGlobal 6; DecRef; Pop"},
      {"i + 1", "LoadGlobal 1; push 1; Add; Pop"},
      {"i = i++ + 1", "RefGlobal 1; RefGlobal 1; IncRef; push 1; Add; Assign; Pop"},
      {"i = i - 1", "RefGlobal 1; LoadGlobal 1; push 1; Sub; Assign; Pop"},
      // array elements
      {"a[i + 1] = 3", "LoadGlobal 1; push 1; Add; RefGlobalElem 8; push 3; Assign; Pop"},
      {"a[0]++", "push 0; RefGlobalElem 8; IncRef; Pop"},
      {"i = a[2] + 1", "RefGlobal 1; push 2; LoadGlobalElem 8; push 1; Add; Assign; Pop"},
  };
  CheckCode(rows, std::size(rows));
}

TEST(Expressions, CallsMembersAndCasts) {
  const Row rows[] = {
      // module functions: result slot, arguments, call, drop
      {"i = twice(j)", "RefGlobal 1; PushInt; LoadGlobal 2; Call 1; Drop 1; Assign; Pop"},
      // by-reference arguments pass references
      {"i = bump(j, 2)", "RefGlobal 1; PushInt; RefGlobal 2; push 2; Call 2; Drop 2; Assign; Pop"},
      {"i = bump(a[1], 2)", "RefGlobal 1; PushInt; push 1; RefGlobalElem 8; push 2; Call 2; Drop 2; Assign; Pop"},
      {"IncBy(i, 3)", "PushVariant; RefGlobal 1; push 3; CallFunc {IncBy}; Drop 2; Pop"},
      {"Swap(v, a[1])", "PushVariant; RefGlobal 7; push 1; RefGlobalElem 8; CallFunc {Swap}; Drop 2; Pop"},
      {"GetList().Text = 'a'", "PushNullObject; CallFunc {GetList}; RefProp {TStrings.Text}; push 'a'; Assign; Pop"},
      // built-ins: variant arguments take any simple type
      {"Print(i)", "PushVariant; LoadGlobal 1; CallFunc {Print}; Drop 1; Pop"},
      {"Print(d)", "PushVariant; LoadGlobal 6; CallFunc {Print}; Drop 1; Pop"},
      {"d = Today()", "RefGlobal 6; PushDate; CallFunc {Today}; Assign; Pop"},
      {"i = Max(i, 2) + 1", "RefGlobal 1; PushInt; LoadGlobal 1; push 2; CallFunc {Max}; Drop 2; push 1; Add; Assign; Pop"},
      // members: properties, indexed properties, methods (no result slot)
      {"i = GetList().Count", "RefGlobal 1; PushNullObject; CallFunc {GetList}; GetProp {TStrings.Count}; Assign; Pop"},
      {"GetList().Strings[i] = s", "PushNullObject; CallFunc {GetList}; LoadGlobal 1; RefIndexedProp {TStrings.Strings}; LoadGlobal 4; Assign; Pop"},
      {"s = GetList().Values['k']", "RefGlobal 4; PushNullObject; CallFunc {GetList}; push 'k'; GetIndexedProp {TStrings.Values}; Assign; Pop"},
      {"i = GetList().Add(s)", "RefGlobal 1; PushNullObject; CallFunc {GetList}; LoadGlobal 4; CallMethod {TStrings.Add}; Drop 1; Assign; Pop"},
      {"GetList().Clear()", "PushNullObject; CallFunc {GetList}; CallMethod {TStrings.Clear}; Pop"},
      // members of "variant" serve every simple type
      {"b = s.Upper().IsEmpty()", "RefGlobal 5; LoadGlobal 4; CallMethod {string.Upper}; CallMethod {variant.IsEmpty}; Assign; Pop"},
      {"b = i.IsEmpty()", "RefGlobal 5; LoadGlobal 1; CallMethod {variant.IsEmpty}; Assign; Pop"},
      // the cast names the type; members found on an ancestor use its entry
      {"s = ToObject(\"TButton\", GetList()).Name",
       "RefGlobal 4; PushNullObject; push 'TButton'; PushNullObject; CallFunc {GetList}; CallFunc {ToObject}; Drop 2; GetProp {TComponent.Name}; Assign; Pop"},
      {"s = ToObject('TForm', GetList()).Owner.Name",
       "RefGlobal 4; PushNullObject; push 'TForm'; PushNullObject; CallFunc {GetList}; CallFunc {ToObject}; Drop 2; GetProp {TComponent.Owner}; GetProp {TComponent.Name}; Assign; Pop"},
      // two bracket pairs of a two-index property; null for an object
      {"ToObject('TRVTableItemInfo', GetList()).Cells[1][2] = null",
       "PushNullObject; push 'TRVTableItemInfo'; PushNullObject; CallFunc {GetList}; CallFunc {ToObject}; Drop 2; push 1; push 2; RefIndexedProp2 {TRVTableItemInfo.Cells}; push 0; Assign; Pop"},
  };
  CheckCode(rows, std::size(rows));
}

TEST(Expressions, ErrorsWithTheirPlace) {
  const struct {
    const char* body;
    const char* message;
    int line;
    int column;  // 0: the frame has none
  } rows[] = {
      {"i = 1 + s;", "Несоответствие типов для оператора/Type mismatch for operator: \"+\"", 6, 0},
      // the next unread character is a line feed: the following line
      {"i = 1 + s\n;", "Несоответствие типов для оператора/Type mismatch for operator: \"+\"", 7, 0},
      {"i = j xor 1;", "Несоответствие типов для оператора/Type mismatch for operator: \"xor\"", 6, 0},
      {"b = i < j < 2;", "Несоответствие типов для оператора/Type mismatch for operator: \"<\"", 6, 0},
      {"i = v;", "Несоответствие типов для оператора/Type mismatch for operator: \"=\"", 6, 0},
      {"v = null;", "Несоответствие типов для оператора/Type mismatch for operator: \"=\"", 6, 0},
      {"d = -d;", "Несоответствие типов для оператора/Type mismatch for operator: \"-\"", 6, 0},
      {"s = not s;", "Несоответствие типов для оператора/Type mismatch for operator: \"not\"", 6, 0},
      // tree assignment: the column of the mark, the character after the right side
      {"i = f;", "Невозможно преобразовать один тип к другому/Can't convert one type to another", 6, 6},
      {"f = 1;", "Невозможно преобразовать один тип к другому/Can't convert one type to another", 6, 6},
      {"i = null;", "Невозможно преобразовать один тип к другому/Can't convert one type to another", 6, 9},
      {"i + 1 = 2;", "Ожидалось LValue/LValue expected", 6, 0},
      {"i = 5++;", "Ожидалось LValue/LValue expected", 6, 0},
      {"i = -j++;", "Ожидалось LValue/LValue expected", 6, 0},
      {"IncBy(5, 1);", "Ожидалось LValue/LValue expected", 6, 0},
      {"GetList().Count = 1;", "Ожидалось LValue/LValue expected", 6, 0},
      {"if (i) i = 1;", "Ожидался тип/Type expected: <bool>", 6, 0},
      {"i = twice(f);", "Ожидался тип/Type expected: <integer>", 6, 0},
      {"i = a[f];", "Ожидался тип/Type expected: <integer>", 6, 0},
      {"s = GetList().Strings[s];", "Ожидался тип/Type expected: <integer>", 6, 0},
      // the mark stands before the blanks the lexer skipped; the ";" read
      // last leaves a line feed as the next unread character: line 7
      {"i = ;", "Неизвестная лексема/Unexpected token", 7, 4},
      {"i = - - 5;", "Неизвестная лексема/Unexpected token", 6, 6},
      {"b = i ! 2;", "Неизвестный оператор/Invalid operator", 6, 0},
      {"f = 1.x;", "Ошибка определения константы с плавующей точкой/Float constant declaration error", 6, 0},
      {"f = -2.y;", "Ошибка определения константы с плавующей точкой/Float constant declaration error", 6, 0},
      {"i = a;", "Ожидалось '['/'[' expected", 7, 6},
      {"i = ToObject(s, GetList()).Count;", "Ожидалась строковая константа/String constant expected", 6, 14},
      {"i = ToObject(5, GetList()).Count;", "Ожидалась строковая константа/String constant expected", 6, 15},
      {"i = GetList().Count2;", "Неизвестный идентификатор/Unknown identifier: Count2", 6, 0},
      {"i = nosuch;", "Неизвестный идентификатор/Unknown identifier: nosuch", 6, 0},
      {"i = twice(1, 2);", "Ожидалось ')'/')' expected", 6, 0},
      {"i = Max(1);", "Ожидалось ','/Comma expected", 6, 10},
      {"i = 99999999999;", "'99999999999' is not a valid integer value", 6, 16},
  };
  for (const auto& r : rows) {
    testlib::Compilation c(ExpressionsProgram(r.body));
    const std::string error = c.Compile();
    ASSERT_FALSE(error.empty()) << r.body;
    EXPECT_EQ(testlib::InnerMessage(error), r.message) << r.body;
    EXPECT_EQ(c.ErrorLine, r.line) << r.body;
    EXPECT_EQ(c.ErrorColumn, r.column) << r.body;
    // The frame carries the same numbers.
    const std::string frame = r.column == 0
        ? "(" + std::to_string(r.line) + " строка/line) "
        : "(" + std::to_string(r.line) + " строка/line " + std::to_string(r.column) + " пос./pos) ";
    EXPECT_NE(error.find(frame), std::string::npos) << error;
  }
}
