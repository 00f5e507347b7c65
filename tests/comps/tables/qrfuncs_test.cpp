// Report expression functions BETWEEN, IN, APPTITLE and APPCAPTION through
// the evaluator, with their argument checks and the one-time registration.
#include <gtest/gtest.h>

#include <memory>

#include "comps/tables/qrfuncs.h"
#include "platform/vcl/forms.h"

namespace {

// Runs report expressions as text through a TQREvaluator and compares the kind and text of each
// result. The function library is shared by the whole program, so each test calls
// registerAddQRFunctions first and none depends on another having run. A failed argument check is
// expected as a result of kind resError that carries the message, not as an exception. The
// application's title and main form are shared too, and the test that changes them checks the
// functions against the live values.
struct Row {
  const char* expr;
  TQREvResultType kind;
  const char* text;
};

TEST(QRFuncs, BetweenAndIn) {
  registerAddQRFunctions();
  TQREvaluator ev;
  // The rows expect bounds that are inclusive and not swapped: 7 between 10 and 5 is False. IN
  // drops the fraction of X, so 2.9 finds 2 and -0.5 finds 0. List items must match whole: '12,22'
  // has no 2, and the blank in '1, 2' hides it.
  const Row rows[] = {
      {"BETWEEN(5, 5, 10)", resBool, "True"},
      {"BETWEEN(10, 5, 10)", resBool, "True"},
      {"BETWEEN(4.99, 5, 10)", resBool, "False"},
      {"BETWEEN(7, 10, 5)", resBool, "False"},
      {"BETWEEN(7.5, 7, 7.5)", resBool, "True"},
      {"BETWEEN('a', 1, 2)", resError, "Bad type for 1 arg (int or double expected)"},
      {"BETWEEN(1, 'a', 2)", resError, "Bad type for 2 arg (int or double expected)"},
      {"BETWEEN(1, 2, TRUE)", resError, "Bad type for 3 arg (int or double expected)"},
      {"BETWEEN(1, 2)", resError, "Three args expected"},
      {"IN(2, '1;2;3')", resBool, "True"},
      {"IN(2, '2')", resBool, "True"},
      {"IN(2.9, '1,2')", resBool, "True"},
      {"IN(2, '12,22')", resBool, "False"},
      {"IN(2, '1, 2')", resBool, "False"},
      {"IN(2, '12,2')", resBool, "True"},
      {"IN(-1, '0;-1')", resBool, "True"},
      {"IN(-0.5, '0')", resBool, "True"},
      {"IN(2, '')", resBool, "False"},
      {"IN(1e300, '1')", resBool, "False"},
      {"IN('2', '2')", resError, "Bad type for 1 arg (int or double expected)"},
      {"IN(2, 2)", resError, "Bad type for 2 arg (string expected)"},
      {"IN(2)", resError, "Two args expected"},
      {"APPTITLE(1)", resError, "No args expected"},
      {"APPCAPTION(1, 2)", resError, "No args expected"},
      {"IF(BETWEEN(3, 1, 5) and IN(3, '3'), 'yes', 'no')", resString, "yes"},
  };
  for (const Row& r : rows) {
    TQREvResult v = ev.Calculate(r.expr);
    EXPECT_EQ(v.Kind, r.kind) << r.expr;
    EXPECT_EQ(v.AsText(), r.text) << r.expr;
  }
}

// The application's title and main form are the program's: both are put
// back as found, so the tests of forms that run next see no main window.
TEST(QRFuncs, ApplicationTitleAndCaption) {
  registerAddQRFunctions();
  const AnsiString title = Application->Title();
  Application->SetTitle("Accounts");
  TQREvaluator ev;
  EXPECT_EQ(ev.Calculate("APPTITLE").strResult, "Accounts");
  EXPECT_EQ(ev.Calculate("APPTITLE + '!'").strResult, "Accounts!");
  ASSERT_EQ(Application->MainForm(), nullptr);
  TForm* main = nullptr;
  Application->CreateForm(main);
  // CreateForm made this form the main one; owning it here lets the test delete it early and see
  // that MainForm goes back to null.
  std::unique_ptr<TForm> owned(main);
  main->SetCaption("Main window");
  EXPECT_EQ(ev.Calculate("APPCAPTION").strResult, "Main window");
  owned.reset();
  EXPECT_EQ(Application->MainForm(), nullptr);
  Application->SetTitle(title);
}

TEST(QRFuncs, RegistersOnce) {
  registerAddQRFunctions();
  EXPECT_TRUE(RegisteredQRFuncs);
  // Counted after a first registration, so the comparison holds whichever test filled the library.
  int count = QRFunctionLibrary().Count();
  registerAddQRFunctions();
  EXPECT_EQ(QRFunctionLibrary().Count(), count);
  const TQRLibraryEntry* in = QRFunctionLibrary().Find("IN");
  // The lines below read through this pointer, so a missing entry has to end the test here.
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->Arguments, "5NS");
  EXPECT_EQ(in->Description, "IN(<X>, <LIST>)| if X belongs LIST");
  EXPECT_EQ(QRFunctionLibrary().Find("APPTITLE")->Arguments, "7");
  EXPECT_EQ(QRFunctionLibrary().Find("BETWEEN")->Vendor, QRFunctionLibrary().Find("APPCAPTION")->Vendor);
}

}  // namespace
