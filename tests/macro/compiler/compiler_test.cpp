// Compiler object: its tables after construction (keywords, operator
// types), line and column of source positions, the error frames, the
// message table's placeholders and the object's life cycle.
#include <gtest/gtest.h>

#include <string>

#include "macro/compiler/compiler.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/streams.h"
#include "tests/macro/compiler/testlib.h"

namespace {

// The member order matters: source is constructed before the compiler that is given its address,
// and destroyed after it. The null second argument means there is no output stream, so these tests
// look at tables, positions and tokens and do not write a module.
struct CompilerFixture {
  explicit CompilerFixture(const AnsiString& text = {}) : source(text), compiler(&source, nullptr, "", "", "", "") {}
  TStringStream source;
  Compiler compiler;
};

AnsiString ResultOf(Compiler& c, const AnsiString& key) {
  TIdentListItem* item;
  return c.OpTypes->FindItem(key, item) ? item->TypeDesc.TypeName : AnsiString("<none>");
}

}  // namespace

TEST(Compiler, NewCompilerHasKeywordAndOperatorTables) {
  CompilerFixture f;
  Compiler& c = f.compiler;
  EXPECT_EQ(c.Keywords->Count(), kKeywordCount);
  std::int32_t code = 0;
  EXPECT_TRUE(c.Keywords->FindPosition("while", code));
  EXPECT_EQ(code, 1019);
  // Lookup is case-sensitive: the lower-case spelling is found, the capitalised one is just
  // another word.
  EXPECT_FALSE(c.Keywords->FindPosition("While", code));
  EXPECT_EQ(c.Keywords->NameOfNumberOrFail(kwString), "string");
  EXPECT_EQ(c.Keywords->NameOfNumberOrFail(kwVariant), "variant");

  EXPECT_EQ(c.OpTypes->Count(), kOperatorTypeCount);
  // A key is the operator, the left type and the right type joined by underscores. A unary
  // operator leaves the left type empty, hence the two underscores in "-__integer". Order counts:
  // for "=" the result is the type on the left, so integer = float gives integer, and variant =
  // integer is accepted while integer = variant has no entry.
  const struct {
    const char* key;
    const char* result;
  } rows[] = {
      {"+_float_integer", "float"},  {"+_integer_integer", "integer"}, {"+_string_string", "string"},
      {"-_date_date", "date"},       {"/_integer_integer", "integer"}, {"mod_float_float", "integer"},
      {"rem_integer_integer", "integer"}, {"bitAnd_integer_integer", "integer"},
      {"==_bool_bool", "bool"},      {"<_string_string", "bool"},      {"and_bool_bool", "bool"},
      {"=_integer_float", "integer"}, {"=_variant_integer", "variant"}, {"=_variant_variant", "variant"},
      {"-__integer", "integer"},     {"-__float", "float"},            {"++__date", "date"},
      {"not__bool", "bool"},
      // combinations the language refuses
      {"+_string_integer", "<none>"}, {"<_bool_bool", "<none>"},       {"=_integer_variant", "<none>"},
      {"-__date", "<none>"},          {"xor_integer_integer", "<none>"}, {"==_variant_variant", "<none>"},
      {"rem_float_integer", "<none>"},
  };
  for (const auto& r : rows) EXPECT_EQ(ResultOf(c, r.key), r.result) << r.key;

  // Everything else starts empty; the built-in table waits for the libraries.
  EXPECT_EQ(c.FunList->Count(), 0);
  EXPECT_EQ(c.Events->Count(), 0);
  EXPECT_EQ(c.TypeTree->Count(), 0);
  EXPECT_EQ(c.Builders->Count(), 0);
  EXPECT_EQ(c.ResConsts->Count(), 0);
  EXPECT_EQ(c.Idents->Count(), 0);
  EXPECT_EQ(c.Prog->CodeSize(), 0);
  // Here and for mainLabel, -1 stands for "none yet", since 0 would be a valid value.
  EXPECT_EQ(c.DebugInfo->LastLine(), -1);
  EXPECT_EQ(c.mainLabel, -1);
  EXPECT_EQ(c.CurFunction, nullptr);
  EXPECT_FALSE(c.IsModule);
  EXPECT_FALSE(c.NamedParams);
  EXPECT_EQ(c.LineCounter, 1);
  EXPECT_EQ(c.Form, nullptr);
}

TEST(Compiler, AddKeywordTwiceChangesNothing) {
  CompilerFixture f;
  // The code differs from the one already stored, so the checks below tell a kept entry from an
  // overwritten one: the first registration wins and no second entry is added.
  f.compiler.AddKeyword("while", 4242);
  std::int32_t code = 0;
  ASSERT_TRUE(f.compiler.Keywords->FindPosition("while", code));
  EXPECT_EQ(code, 1019);
  EXPECT_EQ(f.compiler.Keywords->Count(), kKeywordCount);
}

TEST(Compiler, OperatorTypeWithUnknownCodeFails) {
  CompilerFixture f;
  try {
    // The operands are valid and only the result code names no type. The error has to come before
    // anything is stored, which the count after the catch confirms.
    f.compiler.AddBinaryOpType("+", kwInteger, kwInteger, 4711);
    ADD_FAILURE();
  } catch (const ECompilerError& e) {
    // Messages are held in the ANSI code page while the literals here are UTF-8, so the text is
    // converted before it is compared.
    EXPECT_NE(Utf8FromAnsi(e.Message).find("Внутреняя ошибка/Internal error (operator-type missed)"),
              std::string::npos);
  }
  EXPECT_EQ(f.compiler.OpTypes->Count(), kOperatorTypeCount);
}

TEST(Compiler, CurrentLineFollowsTheCursorBothWays) {
  CompilerFixture f("a\nb\n\nc");
  Compiler& c = f.compiler;
  const struct {
    std::int32_t cursor;
    std::int32_t line;
  } steps[] = {{0, 1}, {1, 2}, {2, 2}, {3, 3}, {4, 4}, {5, 4}, {6, 4}, {2, 2}, {0, 1}, {4, 4}};
  for (const auto& s : steps) {
    c.Cursor = s.cursor;
    EXPECT_EQ(c.CurrentLine(), s.line) << s.cursor;
  }
}

TEST(Compiler, ErrorPlaceColumns) {
  const struct {
    const char* text;
    std::int32_t mark;
    std::int32_t line;
    std::int32_t column;
  } rows[] = {
      {"abc", 0, 1, 0},
      {"abc def", 3, 1, 3},
      {"ab\r\ncd ef", 6, 2, 3},
      {"ab\r\ncd", 2, 1, 1},     // the mark on a line break: its run is not counted
      {"ab\r\n\r\ncd", 4, 2, 1},
      {"\nxy", 2, 1, 2},          // a line feed at position 0 is never counted
  };
  for (const auto& r : rows) {
    CompilerFixture f(r.text);
    f.compiler.Mark = r.mark;
    f.compiler.Cursor = r.mark;
    std::int32_t line = 0, column = 0;
    f.compiler.GetErrorPlace(line, column);
    EXPECT_EQ(line, r.line) << r.text << " @" << r.mark;
    EXPECT_EQ(column, r.column) << r.text << " @" << r.mark;
  }
}

TEST(Compiler, ErrorFrames) {
  CompilerFixture f("x\nyz w");
  Compiler& c = f.compiler;
  c.Mark = 4;
  c.Cursor = 5;
  try {
    // Without the second argument the frame names only the line, and SourcePos is the cursor.
    c.SyntaxError(Mres::end_expected);
  } catch (const ECompilerError& e) {
    EXPECT_EQ(Utf8FromAnsi(e.Message), "Синтаксическая ошибка/Syntax error in: (2 строка/line) \r\nОжидалось '}'/'}' expected.");
    EXPECT_EQ(e.SourcePos, 5);
  }
  try {
    // With true the frame adds the column, and the place is the mark: 4 - 1 = 3, with SourcePos 4.
    c.SyntaxError(Mres::delimeter_expected, true);
  } catch (const ECompilerError& e) {
    EXPECT_EQ(Utf8FromAnsi(e.Message),
              "Синтаксическая ошибка/Syntax error in: (2 строка/line 3 пос./pos) \r\nОжидалось ';'/Operator delimeter expected.");
    EXPECT_EQ(e.SourcePos, 4);
  }
  try {
    // A build error belongs to no place in the text, so its SourcePos is -1.
    c.BuildError(Mres::Fmt(Mres::func_not_exists, {"f"}));
  } catch (const ECompilerError& e) {
    EXPECT_EQ(Utf8FromAnsi(e.Message), "Ошибка компоновки/Build error \r\nТело функции не определено/Function undefined <f>.");
    EXPECT_EQ(e.SourcePos, -1);
  }
  try {
    // Called without a compiler object, so the message carries no frame and no position.
    Compiler::RaiseError(Mres::module_uses);
  } catch (const ECompilerError& e) {
    EXPECT_EQ(Utf8FromAnsi(e.Message), "Модуль уже присутствует в uses списке/Module already uses");
    EXPECT_EQ(e.SourcePos, -1);
    EXPECT_TRUE(e.InheritsFrom("Exception"));
    EXPECT_STREQ(e.ClassName(), "ECompilerError");
  }
}

TEST(Mres, PlaceholdersFillInOrder) {
  EXPECT_EQ(Utf8FromAnsi(Mres::Fmt(Mres::module_error, {"lib.WZN", "no file"})),
            "Невозможно загрузить модуль/Can't load module: <lib.WZN>, причина: no file");
  EXPECT_EQ(Utf8FromAnsi(Mres::Fmt(Mres::wrong_type, {"xor"})),
            "Несоответствие типов для оператора/Type mismatch for operator: \"xor\"");
  // A doubled percent sign gives one, and a placeholder without an argument becomes empty text,
  // which leaves the trailing space.
  EXPECT_EQ(Mres::Fmt("100%% %s %s", {"a"}), "100% a ");
  EXPECT_EQ(Utf8FromAnsi(AnsiString(Mres::type_expected)),
            "Ожидался следующий тип: integer, float, string, bool, date, variant/Type expected (integer, float, "
            "string, bool, date, variant )");
}

TEST(Compiler, LifeCycle) {
  // Destroyed straight after construction, with an empty source and no output.
  { Compiler c(nullptr, nullptr, "", "", "", ""); }

  // Destroyed after a failed compilation step, with filled tables and an
  // owned handler-name holder.
  struct Holder : TObject {
    // Reports its own destruction through a flag that must outlive it, so each flag below is
    // declared before the compiler that owns the holder.
    explicit Holder(bool* freed) : freed(freed) {}
    ~Holder() override { *freed = true; }
    bool* freed;
  };
  bool freed = false;
  {
    // The malformed hexadecimal number makes NextToken raise, so the compiler is destroyed after
    // an error with its tables filled.
    CompilerFixture f("0xZZ");
    f.compiler.Methods->Add(new Holder(&freed));
    RegisterTypeTree(f.compiler.TypeTree.get());
    RegisterBuilderClasses(f.compiler.Builders.get());
    f.compiler.FunList->RegisterFunction("F", nullptr, PropArgType("integer"));
    TToken t;
    EXPECT_THROW(f.compiler.NextToken(t), ECompilerError);
  }
  EXPECT_TRUE(freed);

  bool freedByFreeMethods = false;
  CompilerFixture f;
  f.compiler.Methods->Add(new Holder(&freedByFreeMethods));
  // Frees the holders and empties the list as well; an entry left behind would be freed again by
  // the compiler's destructor.
  f.compiler.FreeMethods();
  EXPECT_TRUE(freedByFreeMethods);
  EXPECT_EQ(f.compiler.Methods->Count(), 0);

  // An empty source is at its end at once.
  TToken t;
  f.compiler.NextToken(t);
  EXPECT_EQ(t.Code, tokEnd);
}

// Finished library tables are shared by later compilers: a compile against
// the shared tables gives the same module as one against its own, and a
// compiler that changes the keyword tables changes only its own copy.
TEST(Compiler, SharedTablesCompileAlike) {
  // The program calls library functions and uses a library constant, so it compiles only if the
  // shared tables really supply them.
  const std::string source =
      "program(\"t\", 1) {\nvar integer i; var string s;\nmain {\n  i = Max(StrLen(s), clRed);\n  Print(i);\n}\n}\n";
  testlib::Compilation own(source);
  ASSERT_EQ(own.Compile(), "");
  own.compiler.WriteModule(true);
  EXPECT_FALSE(own.compiler.SharesLibraryTables());
  // Taken after the compile, when the library tables are filled and finished.
  const auto tables = own.compiler.LibraryTables();

  TStringStream text(AnsiFromUtf8(source));
  TMemoryStream output;
  Compiler shared(&text, &output, "", "", "", "");
  // Shared tables are taken over by a compiler whose own are still empty, so this is checked
  // first.
  ASSERT_TRUE(shared.LibraryTablesEmpty());
  shared.UseLibraryTables(tables);
  EXPECT_TRUE(shared.SharesLibraryTables());
  // The same pointer, not an equal copy.
  EXPECT_EQ(shared.FunList.get(), own.compiler.FunList.get());
  shared.Compile();
  shared.WriteModule(true);
  // Sizes are asserted first, so a difference in length stops the test before the bytes are
  // compared.
  ASSERT_EQ(output.Size(), own.Output.Size());
  EXPECT_EQ(std::string(output.Memory(), output.Size()), std::string(own.Output.Memory(), own.Output.Size()));

  // Keywords are shared from the start; a change makes a private copy.
  TMemoryStream none;
  Compiler a(&none, nullptr, "", "", "", ""), b(&none, nullptr, "", "", "", "");
  EXPECT_EQ(a.Keywords.get(), b.Keywords.get());
  // Copy on write: a gets its own keyword table before the word is added, so b still sees the
  // shared one with its original count.
  a.AddKeyword("extra", 4242);
  EXPECT_NE(a.Keywords.get(), b.Keywords.get());
  std::int32_t code = 0;
  EXPECT_TRUE(a.Keywords->FindPosition("extra", code));
  EXPECT_FALSE(b.Keywords->FindPosition("extra", code));
  EXPECT_EQ(b.Keywords->Count(), kKeywordCount);
  // The private copy keeps the operator types complete.
  EXPECT_EQ(a.OpTypes->Count(), kOperatorTypeCount);
}
