// The report expression evaluator: a case table of operators, literals and
// functions, field references against data sets, aggregates, errors as
// results, and the nesting limit on hostile input.
#include <gtest/gtest.h>

#include <string>

#include "platform/db/memtable.h"
#include "platform/qr/qrexpr.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/formatsettings.h"

namespace {

// The cases are written with the point as decimal separator.
struct PointFormats : ::testing::Environment {
  // Runs once before the first test and changes the global format settings, so that literals such
  // as 1.5 and results such as 3.5 do not depend on the locale.
  void SetUp() override { FormatSettings.DecimalSeparator = '.'; }
};
// The variable exists only so that the registration runs during static initialisation, before the
// tests start. Googletest takes ownership of the environment and deletes it.
[[maybe_unused]] auto* const kPointFormats = ::testing::AddGlobalTestEnvironment(new PointFormats);

// Both kind and text are compared, because the text alone cannot tell an integer 3 from a double
// or a string that prints the same.
struct Case {
  const char* expr;
  TQREvResultType kind;
  const char* text;  // AsText of the result (the message for errors)
};

// One evaluator serves the whole table, so an expression must leave nothing behind that changes
// the result of the next, not even after an error.
void CheckTable(TQREvaluator& ev, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    TQREvResult r = ev.Calculate(c.expr);
    EXPECT_EQ(r.Kind, c.kind) << c.expr << " -> " << r.AsText();
    EXPECT_EQ(r.AsText(), c.text) << c.expr;
  }
}

// The rows fix precedence and result types. Comparisons bind tighter than "and", which binds
// tighter than "or". "NOT TRUE OR TRUE" is True because "not" takes only the first operand;
// negating the whole would give False. Integer arithmetic that leaves the 32-bit range turns into
// a double instead of wrapping, as in 2147483647 + 1.
TEST(QRExpr, OperatorsAndLiterals) {
  TQREvaluator ev;
  CheckTable(ev, {
      {"1 + 2", resInt, "3"},
      {"7 - 10", resInt, "-3"},
      {"6 * 7", resInt, "42"},
      {"7 / 2", resDouble, "3.5"},
      {"2 + 3 * 4", resInt, "14"},
      {"(2 + 3) * 4", resInt, "20"},
      {"-(2 + 3)", resInt, "-5"},
      {"--4", resInt, "4"},
      {"1.5 + 1", resDouble, "2.5"},
      {"2147483647 + 1", resDouble, "2147483648"},
      {"'ab' + \"cd\"", resString, "abcd"},
      {"'it''s'", resString, "it's"},
      {"1 = 1", resBool, "True"},
      {"1 <> 1", resBool, "False"},
      {"1 < 2", resBool, "True"},
      {"2 > 2", resBool, "False"},
      {"2 <= 2", resBool, "True"},
      {"1 >= 2.5", resBool, "False"},
      {"2 = 2.0", resBool, "True"},
      {"'abc' < 'abd'", resBool, "True"},
      {"'a' = 'a'", resBool, "True"},
      {"TRUE and FALSE", resBool, "False"},
      {"true or false", resBool, "True"},
      {"not (1 = 2)", resBool, "True"},
      {"1 < 2 and 3 > 2 or FALSE", resBool, "True"},
      {"NOT TRUE OR TRUE", resBool, "True"},
  });
}

// COPY counts positions from 1 and cuts the length to what is there: start 3 with length 10 in
// 'abc' gives "c", and a start past the end gives an empty string. IF takes the kind of the chosen
// branch, so a false condition over 1 and 2.5 answers a double.
TEST(QRExpr, StandardFunctions) {
  TQREvaluator ev;
  CheckTable(ev, {
      {"IF(1 < 2, 'yes', 'no')", resString, "yes"},
      {"IF(FALSE, 1, 2.5)", resDouble, "2.5"},
      {"STR(12) + '!'", resString, "12!"},
      {"UPPER('abc')", resString, "ABC"},
      {"LOWER('ABC')", resString, "abc"},
      {"COPY('abcdef', 2, 3)", resString, "bcd"},
      {"COPY('abc', 3, 10)", resString, "c"},
      {"COPY('abc', 5, 1)", resString, ""},
      {"FORMATNUMERIC('0.00', 3.14159)", resString, "3.14"},
      {"TRUE", resBool, "True"},
      {"false", resBool, "False"},
  });
  // Date and time change with the clock, so only the kind of one and the presence of text in the
  // other are checked.
  EXPECT_EQ(ev.Calculate("DATE").Kind, resString);
  EXPECT_FALSE(ev.Calculate("TIME").strResult.empty());
}

// A failure comes back as a result of kind resError whose text is the message; nothing is thrown.
// An error in an argument passes through the call: STR(1/0) reports the division, not a problem
// with STR.
TEST(QRExpr, ErrorsAreResults) {
  TQREvaluator ev;
  CheckTable(ev, {
      {"1 +", resError, "Syntax error in expression"},
      {"(1", resError, "Syntax error in expression"},
      {"'open", resError, "Syntax error in expression"},
      {"1 2", resError, "Syntax error in expression"},
      {"#", resError, "Syntax error in expression"},
      {"", resError, "Syntax error in expression"},
      {"NOSUCH(1)", resError, "Unknown identifier NOSUCH"},
      {"Tbl.Fld", resError, "Unknown identifier Tbl.Fld"},
      {"1 / 0", resError, "Division by zero"},
      {"1 + 'a'", resError, "Incompatible types"},
      {"1 = 'a'", resError, "Incompatible types"},
      {"1 and TRUE", resError, "Incompatible types"},
      {"not 1", resError, "Incompatible types"},
      {"-'a'", resError, "Incompatible types"},
      {"IF(1, 2, 3)", resError, "Incompatible types"},
      {"UPPER(1, 2)", resError, "Wrong number of arguments to UPPER"},
      {"STR(1/0)", resError, "Division by zero"},
  });
  // Without Prepare there is no value.
  TQREvaluator fresh;
  EXPECT_EQ(fresh.Value().Kind, resError);
}

// Long strings are cut to the result size.
TEST(QRExpr, LongStringsAreCut) {
  TQREvaluator ev;
  // With the added 'y' the full result would have 6001 characters, so the test needs
  // kQRMaxResultString to stay below that.
  std::string big(6000, 'x');
  TQREvResult r = ev.Calculate("'" + big + "' + 'y'");
  EXPECT_EQ(r.Kind, resString);
  EXPECT_EQ(r.strResult.size(), kQRMaxResultString);
}

// Outside text nested beyond the limit is refused with its own error, well
// before the native stack is in danger; text at the limit still works.
TEST(QRExpr, NestingLimit) {
  TQREvaluator ev;
  // Parentheses, minus signs, "not" and function calls are tried separately, since each can nest
  // without the others and so needs the limit to hold for it as well.
  std::string deep = std::string(100000, '(') + "1" + std::string(100000, ')');
  EXPECT_EQ(ev.Calculate(deep).strResult, kQRTooDeep);
  EXPECT_EQ(ev.Calculate(std::string(100000, '-') + "1").strResult, kQRTooDeep);
  std::string nots;
  for (int i = 0; i < 100000; ++i) nots += "not ";
  EXPECT_EQ(ev.Calculate(nots + "TRUE").strResult, kQRTooDeep);
  std::string fn;
  for (int i = 0; i < 100000; ++i) fn += "UPPER(";
  EXPECT_EQ(ev.Calculate(fn + "'a'" + std::string(100000, ')')).strResult, kQRTooDeep);
  // A long flat chain is bounded by the tree height instead.
  std::string chain = "1";
  for (int i = 0; i < 100000; ++i) chain += "+1";
  EXPECT_EQ(ev.Calculate(chain).strResult, kQRTooDeep);

  std::string ok = std::string(kQRMaxNesting - 1, '(') + "7" + std::string(kQRMaxNesting - 1, ')');
  TQREvResult r = ev.Calculate(ok);
  EXPECT_EQ(r.Kind, resInt);
  EXPECT_EQ(r.intResult, 7);
  // An ordinary long sum must still pass the height limit: 1 plus 500 ones is 501.
  std::string sum = "1";
  for (int i = 0; i < 500; ++i) sum += "+1";
  EXPECT_EQ(ev.Calculate(sum).intResult, 501);
}

class QRExprData : public ::testing::Test {
 protected:
  // The table name set here is the qualifier used in expressions such as Entries.ACC. First puts
  // the cursor on the Cash record, whose values the field cases expect.
  void SetUp() override {
    t.SetName("Entries");
    t.FieldDefs().Add("ACC", ftInteger);
    t.FieldDefs().Add("NAME", ftString, 20);
    t.FieldDefs().Add("SUMMA", ftFloat);
    t.FieldDefs().Add("OK", ftBoolean);
    t.Open();
    t.AppendRecord({10, "Cash", 100.5, true});
    t.AppendRecord({20, "Bank", 40.0, false});
    t.AppendRecord({20, "Bank", 9.5, true});
    t.First();
    list.Add(&t);
  }
  // Declared before the list, which only holds a pointer to it, so the table outlives the list.
  TMemoryTable t{nullptr};
  TList list;
};

// Table and field names match without regard to case, and a field without a qualifier is looked up
// in the listed data sets. Unknown names answer an error that repeats the name as written.
TEST_F(QRExprData, FieldReferences) {
  TQREvaluator ev;
  ev.SetDataSets(&list);
  CheckTable(ev, {
      {"Entries.ACC + 1", resInt, "11"},
      {"entries.name", resString, "Cash"},
      {"NAME + '/' + STR(ACC)", resString, "Cash/10"},
      {"SUMMA * 2", resDouble, "201"},
      {"OK and ACC = 10", resBool, "True"},
      {"Other.ACC", resError, "Unknown identifier Other.ACC"},
      {"NOFIELD", resError, "Unknown identifier NOFIELD"},
  });
  // One preparation, evaluated per record.
  ev.Prepare("ACC * 10 + SUMMA");
  std::string seen;
  for (t.First(); !t.Eof(); t.Next()) seen += ev.Value().AsText() + ";";
  // The fields are read anew at each Value call: 10 * 10 + 100.5, then 20 * 10 + 40, then 20 * 10
  // + 9.5.
  EXPECT_EQ(seen, "200.5;240;209.5;");
}

// Each evaluator keeps its own running total. The order is Prepare once, DoAggregate once per
// record, then Value; moving through the table does not accumulate by itself.
TEST_F(QRExprData, Aggregates) {
  TQREvaluator sum, count, mx, mn, avg, plain;
  for (auto* e : {&sum, &count, &mx, &mn, &avg, &plain}) e->SetDataSets(&list);
  sum.Prepare("SUM(ACC)");
  count.Prepare("COUNT");
  mx.Prepare("MAX(SUMMA)");
  mn.Prepare("MIN(SUMMA)");
  avg.Prepare("AVERAGE(ACC)");
  plain.Prepare("ACC");
  EXPECT_TRUE(sum.IsAggreg());
  EXPECT_FALSE(plain.IsAggreg());
  for (t.First(); !t.Eof(); t.Next())
    for (auto* e : {&sum, &count, &mx, &mn, &avg}) e->DoAggregate();
  // 10 + 20 + 20, and a sum over an integer field stays an integer.
  EXPECT_EQ(sum.Value().AsText(), "50");
  EXPECT_EQ(sum.Value().Kind, resInt);
  EXPECT_EQ(count.Value().intResult, 3);
  EXPECT_EQ(mx.Value().AsText(), "100.5");
  EXPECT_EQ(mn.Value().AsText(), "9.5");
  EXPECT_NEAR(avg.Value().dblResult, 50.0 / 3, 1e-9);
  // Clears the total but keeps the prepared expression, so accumulation can start again.
  sum.Reset();
  EXPECT_EQ(sum.Value().intResult, 0);
  // An aggregate over text answers an error.
  TQREvaluator bad;
  bad.SetDataSets(&list);
  bad.Prepare("SUM(NAME)");
  // The type error is not thrown here; it is held and comes out of Value.
  bad.DoAggregate();
  EXPECT_EQ(bad.Value().strResult, "Incompatible types");
}

// Functions registered later join the library for every evaluator.
struct TwiceFn : TQREvElementFunction {
  TQREvResult Calculate() override {
    // Number and type of the arguments are checked before use, so 'a' yields the "Bad" result
    // instead of being converted.
    if (ArgCount() != 1 || !Argument(0).IsNumber()) return TQREvResult::Error("Bad");
    return TQREvResult::Double(Argument(0).AsDouble() * 2);
  }
};

// The library is shared by the whole process, so the count is compared with its earlier value and
// not with a fixed number. Names are matched without regard to case, so the second registration
// adds no entry.
TEST(QRExpr, RegisteredFunctionsExtendTheLibrary) {
  int before = QRFunctionLibrary().Count();
  RegisterQRFunction<TwiceFn>("TWICE_TEST", "TWICE_TEST(<X>)| X * 2", "tests", "7N");
  RegisterQRFunction<TwiceFn>("twice_test", "TWICE_TEST(<X>)| X * 2", "tests", "7N");
  EXPECT_EQ(QRFunctionLibrary().Count(), before + 1);
  TQREvaluator ev;
  EXPECT_EQ(ev.Calculate("twice_test(2) + 1").AsText(), "5");
  EXPECT_EQ(ev.Calculate("TWICE_TEST('a')").strResult, "Bad");
  ASSERT_NE(QRFunctionLibrary().Find("IF"), nullptr);
  EXPECT_EQ(QRFunctionLibrary().Find("IF")->Arguments, "5BVV");
}

}  // namespace
