// Statements: the emitted shapes of if/else, while, for, switch (fall
// through, default, several labels per group), break, continue, goto,
// labels, blocks and return, with jump labels numbered as created; and the
// statement errors with their place.
#include <gtest/gtest.h>

#include <string>

#include "tests/macro/compiler/testlib.h"

namespace {

// Globals: i 1, j 2, b 3, s 4, v 5. Label 0 is main's; the body is line 4.
const char* const kStatementsPrelude =
    "program(\"t\", 1) {\n"
    "var integer i, j; var bool b; var string s; var variant v;\n"
    "main {\n";

std::string StatementsProgram(const std::string& body) { return kStatementsPrelude + body + "\n}\n}\n"; }

std::string Nested(const std::string& open, const std::string& inner, int depth) {
  std::string text;
  for (int k = 0; k < depth; ++k) text += open + " { ";
  text += inner;
  for (int k = 0; k < depth; ++k) text += " }";
  return text;
}

// `depth` switches, each the only statement of the one above's default group.
std::string Switches(int depth) {
  std::string text;
  for (int k = 0; k < depth; ++k) text += "switch (i) { default: ";
  text += ";";
  for (int k = 0; k < depth; ++k) text += " }";
  return text;
}

}  // namespace

TEST(Statements, EmittedShapes) {
  const struct {
    const char* body;
    const char* code;
  } rows[] = {
      // if: condition, 10 L1, then-body, L1: 0
      {"if (b) i = 1;", "LoadGlobal 3; JumpIfFalse 1; RefGlobal 1; push 1; Assign; Pop; L1: Nop"},
      {"if (b) ;", "LoadGlobal 3; JumpIfFalse 1; L1: Nop"},
      {"if (b) { i = 1; j = 2; }",
       "LoadGlobal 3; JumpIfFalse 1; RefGlobal 1; push 1; Assign; Pop; RefGlobal 2; push 2; Assign; Pop; L1: Nop"},
      // if/else: condition, 10 L1, then, 1 L2, L1: else, L2: 0
      {"if (b) i = 1; else i = 2;",
       "LoadGlobal 3; JumpIfFalse 1; RefGlobal 1; push 1; Assign; Pop; Jump 2; L1: RefGlobal 1; push 2; Assign; Pop; L2: Nop"},
      {"if (b) i = 1; else if (i == 2) i = 3; else i = 4;",
       "LoadGlobal 3; JumpIfFalse 1; RefGlobal 1; push 1; Assign; Pop; Jump 2; L1: LoadGlobal 1; push 2; Eq; "
       "JumpIfFalse 3; RefGlobal 1; push 3; Assign; Pop; Jump 4; L3: RefGlobal 1; push 4; Assign; Pop; L4: Nop; L2: Nop"},
      // a single "=" in a condition is an assignment whose type is bool
      {"if (b = true) ;", "RefGlobal 3; push true; Assign; JumpIfFalse 1; L1: Nop"},
      // while: Ltop: condition, 10 Lexit, body, 1 Ltop, Lexit: 0
      {"while (i < 10) i++;", "L1: LoadGlobal 1; push 10; Lt; JumpIfFalse 2; RefGlobal 1; IncRef; Pop; Jump 1; L2: Nop"},
      {"while (b) { if (i == 1) break; continue; }",
       "L1: LoadGlobal 3; JumpIfFalse 2; LoadGlobal 1; push 1; Eq; JumpIfFalse 3; Jump 2; L3: Nop; Jump 1; Jump 1; L2: Nop"},
      // for: initial, 16, Lcond: condition, 9 Lbody, 1 Lexit, Lstep: step, 16,
      // 1 Lcond, Lbody: body, 1 Lstep, Lexit: 0
      {"for (i = 0; i < 3; i++) j = j + i;",
       "RefGlobal 1; push 0; Assign; Pop; L1: LoadGlobal 1; push 3; Lt; JumpIfTrue 2; Jump 3; L4: RefGlobal 1; IncRef; "
       "Pop; Jump 1; L2: RefGlobal 2; LoadGlobal 2; LoadGlobal 1; Add; Assign; Pop; Jump 4; L3: Nop"},
      // continue in a for loop runs the step
      {"for (i = 0; b; i++) { continue; break; }",
       "RefGlobal 1; push 0; Assign; Pop; L1: LoadGlobal 3; JumpIfTrue 2; Jump 3; L4: RefGlobal 1; IncRef; Pop; "
       "Jump 1; L2: Jump 4; Jump 3; Jump 4; L3: Nop"},
      // switch: selector, 1 Ltest, groups, 1 Lexit, Ltest: pushes, 71 n,
      // 1 default-or-Lexit, 1 per case, Lexit: 0; groups fall through
      {"switch (i) { case 1: j = 1; case 2: j = 2; break; default: j = 0; }",
       "LoadGlobal 1; Jump 1; L3: RefGlobal 2; push 1; Assign; Pop; L4: RefGlobal 2; push 2; Assign; Pop; Jump 2; "
       "L5: RefGlobal 2; push 0; Assign; Pop; Jump 2; L1: push 1; push 2; Switch 2; Jump 5; Jump 3; Jump 4; L2: Nop"},
      // two labels before one group; without default the fallback is Lexit
      {"switch (s) { case 'a': case 'A': j = 1; }",
       "LoadGlobal 4; Jump 1; L3: L4: RefGlobal 2; push 1; Assign; Pop; Jump 2; L1: push 'a'; push 'A'; Switch 2; "
       "Jump 2; Jump 3; Jump 4; L2: Nop"},
      {"switch (i) { default: case clRed: case -1: ; }",
       "LoadGlobal 1; Jump 1; L3: L4: L5: Jump 2; L1: PushNamedConst 0; push -1; Switch 2; Jump 3; Jump 4; Jump 5; L2: Nop"},
      // break leaves the switch, continue the enclosing loop
      {"while (b) { switch (i) { case 1: break; default: continue; } i++; }",
       "L1: LoadGlobal 3; JumpIfFalse 2; LoadGlobal 1; Jump 3; L5: Jump 4; L6: Jump 1; Jump 4; L3: push 1; Switch 1; "
       "Jump 6; Jump 5; L4: Nop; RefGlobal 1; IncRef; Pop; Jump 1; L2: Nop"},
      // goto forward and backward; a label designates the next statement
      {"goto done; i = 1; :done; j = 2;", "Jump 1; RefGlobal 1; push 1; Assign; Pop; L1: RefGlobal 2; push 2; Assign; Pop"},
      {":top; i++; if (i < 3) goto top;",
       "L1: RefGlobal 1; IncRef; Pop; LoadGlobal 1; push 3; Lt; JumpIfFalse 2; Jump 1; L2: Nop"},
      // blocks only group; return in main halts
      {"{ i = 1; { ; } }", "RefGlobal 1; push 1; Assign; Pop"},
      {"return;", "Halt"},
  };
  for (const auto& r : rows) {
    testlib::Compilation c(StatementsProgram(r.body));
    ASSERT_EQ(c.Compile(), "") << r.body;
    EXPECT_EQ(testlib::MainListing(c.compiler), r.code) << r.body;
  }
}

TEST(Statements, Errors) {
  const struct {
    std::string body;
    const char* message;
    int line;
    int column;
  } rows[] = {
      {"case 1: ;", "Вызов case за пределами switch/Case without switch", 4, 0},
      {"default: ;", "Вызов default за пределами switch/Default without switch", 4, 0},
      // a statement must start with a name or a keyword of the table
      {"5;", "Неизвестный идентификатор/Unknown identifier: 5", 4, 0},
      {"else;", "Неизвестный идентификатор/Unknown identifier: else", 4, 0},
      {"(i) = 1;", "Неизвестный идентификатор/Unknown identifier: 0", 4, 0},
      {"if (v) ;", "Ожидался тип/Type expected: <bool>", 4, 0},
      {"while (i) ;", "Ожидался тип/Type expected: <bool>", 4, 0},
      {"for (; b; i++) ;", "Неизвестная лексема/Unexpected token", 4, 6},
      // found after the ";" was read, with a line feed next: the following line
      {"break;", "Вызов break за пределами while, for/Break without while, for", 5, 0},
      {"continue;", "Вызов continue за пределами while, for/Continue without while, for", 5, 0},
      {"switch (i) { case 1: continue; default: ; }",
       "Вызов continue за пределами while, for/Continue without while, for", 4, 0},
      // every case constant has a concrete type: a variant never switches
      {"switch (v) { case 1: ; case 2: ; }", "Ожидался тип/Type expected: <variant>", 4, 0},
      {"switch (i) { case 'a': ; default: ; }", "Ожидался тип/Type expected: <integer>", 4, 0},
      {"switch (GetList()) { case 1: ; }",
       "Ожидался следующий тип: integer, float, string, bool, date, variant/Type expected (integer, float, string, "
       "bool, date, variant )",
       4, 18},
      {"switch (i) { case 1: ; }", "Ожидалось хотя бы два case(case и default)/At least two case(case and default) expected", 5, 0},
      {"switch (i) { default: ; }", "Ожидалось хотя бы два case(case и default)/At least two case(case and default) expected", 5, 0},
      {"switch (i) { default: ; default: ; }", "Два вызова default в switch/Duplicate default", 4, 24},
      {"switch (i) { i = 1; }", "Ожидалось case или default/Case or default expected", 4, 13},
      {"switch (i) { case 1 ; }", "Ожидалось ':'/':' expected", 4, 20},
      {":x; :x;", "Метка уже определена/Label already defined: <x>", 4, 0},
      {"goto 5;", "Ожидалось имя метки/Label name expected", 4, 0},
      {": ;", "Ожидалось имя метки/Label name expected", 5, 0},
      {"return 1;", "Ожидался тип/Type expected: <NoType>", 5, 0},
      // the "}" read in place of ";" ends line 5; the column is that of the
      // mark, which stood at the end of line 4 (less the line break it stood on)
      {"i = 1", "Ожидалось ';'/Operator delimeter expected", 6, 5},
      {Nested("while (b)", ";", 51), "Слишком много вложенных while, for/ Too many nested while, for", 4, 0},
      // loops and switches together: the 51st break target
      {Nested("for (i = 0; b; i++)", Switches(21), 30),
       "Слишком много вложенных while, for/ Too many nested while, for", 4, 0},
  };
  for (const auto& r : rows) {
    testlib::Compilation c(StatementsProgram(r.body));
    const std::string error = c.Compile();
    ASSERT_FALSE(error.empty()) << r.body;
    EXPECT_EQ(testlib::InnerMessage(error), r.message) << r.body;
    EXPECT_EQ(c.ErrorLine, r.line) << r.body;
    EXPECT_EQ(c.ErrorColumn, r.column) << r.body;
  }
}

TEST(Statements, FiftyNestedLoopsCompile) {
  testlib::Compilation c(StatementsProgram(Nested("while (b)", "break;", 50)));
  EXPECT_EQ(c.Compile(), "");
}

TEST(Statements, DuplicateCaseIsPlainWithHelpContext) {
  // The same text, whatever the blanks around it.
  for (const char* body : {"switch (i) { case 5: ; case  5 : ; }", "switch (s) { case 'x': case 'x': ; }"}) {
    testlib::Compilation c(StatementsProgram(body));
    EXPECT_EQ(c.Compile(), "Две одинаковые константы в switch/Duplicate case constants") << body;
    EXPECT_EQ(c.ErrorPos, -1);
    EXPECT_EQ(c.ErrorHelp, 1);
  }
}

TEST(Statements, LinkErrors) {
  // A goto to a label never defined fails after parsing, in the build frame.
  testlib::Compilation c(StatementsProgram("goto nowhere;"));
  EXPECT_EQ(c.Compile(), "Ошибка компоновки/Build error \r\nОшибка линкера/Link Error: <_main_nowhere_lb>.");
  EXPECT_EQ(c.ErrorPos, -1);
  EXPECT_EQ(c.ErrorLine, 0);

  // A body cut off by the end of the text reads the end token as a statement.
  testlib::Compilation cut("program(\"t\", 1) {\nmain {\nreturn;");
  EXPECT_EQ(testlib::InnerMessage(cut.Compile()), "Неизвестный идентификатор/Unknown identifier: 0");
}

// Nesting deeper than the parser follows is a compile error at a fixed depth,
// never a native stack overflow: statements and expressions count together.
TEST(Statements, NestingDepthIsLimited) {
  const auto parens = [](int depth) { return "i = " + std::string(depth, '(') + "1" + std::string(depth, ')') + ";"; };
  const auto blocks = [](int depth) { return std::string(depth, '{') + std::string(depth, '}'); };
  const auto calls = [](int depth) {
    std::string text = "i = ";
    for (int k = 0; k < depth; ++k) text += "Max(1, ";
    return text + "1" + std::string(depth, ')') + ";";
  };
  // Each statement of main's body is level 1 (a block one more per brace);
  // an assignment's expression adds one, each parenthesis or call one more.
  const struct {
    std::string body;
    bool fits;
  } rows[] = {
      {parens(kMaxNestingDepth - 2), true},
      {parens(kMaxNestingDepth - 1), false},
      {parens(12000), false},
      {blocks(kMaxNestingDepth), true},
      {blocks(kMaxNestingDepth + 1), false},
      {blocks(200000), false},
      {calls(kMaxNestingDepth - 2), true},
      {calls(20000), false},
      {Nested("if (b)", ";", kMaxNestingDepth + 1), false},
      {std::string(100000, '{') + parens(10), false},
  };
  const std::string message = "Слишком глубокая вложенность/Nesting too deep: more than " +
                              std::to_string(kMaxNestingDepth) + " levels";
  for (const auto& r : rows) {
    SCOPED_TRACE(r.body.substr(0, 40) + " (" + std::to_string(r.body.size()) + " bytes)");
    testlib::Compilation c(StatementsProgram(r.body));
    const std::string error = c.Compile();
    if (r.fits) {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_EQ(testlib::InnerMessage(error), message);
      EXPECT_EQ(c.ErrorLine, 4);
    }
  }
}
