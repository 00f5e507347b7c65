// Focus: the common dialogs driven as a user would: filter strings, open
// and save dialogs (file names, filter index, default extension, refusing
// OnCanClose, cancel), the find dialog's buttons and options, and the print
// and page set-up dialogs answering OK and Cancel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/os/paths.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/printers.h"
#include "platform/vcl/qtstring.h"
#include "platform/vcl/stdctrls.h"
#include "tests/common/tempdir.h"

namespace {

// Runs `act` on the modal dialog of type D once it is open.
template <class D>
void WhenOpen(std::function<void(D*)> act, int tries = 100) {
  // The callback runs from the event loop, so a test calls WhenOpen before the blocking Execute,
  // whose own loop then fires the timer. `act` is copied into the lambda, but what it captures by
  // reference must live until Execute returns.
  QTimer::singleShot(10, [act, tries] {
    if (auto* d = qobject_cast<D*>(QApplication::activeModalWidget())) {
      act(d);
    } else if (tries > 0) {
      // Each retry waits another 10 ms. With the default of 100 tries the dialog is looked for 101
      // times, about a second, before the test fails.
      WhenOpen<D>(act, tries - 1);
    } else {
      QWidget* w = QApplication::activeModalWidget();
      ADD_FAILURE() << "no dialog opened; modal widget: " << (w ? w->metaObject()->className() : "none");
      // Closing the unexpected dialog lets the blocked Execute return, so the test fails instead
      // of hanging.
      if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    }
  });
}

// Types a name into the dialog's file name box, as the user does.
void TypeFileName(QFileDialog* d, const char* name) {
  auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
  // A fatal assertion leaves only this helper; the caller still goes on to accept the dialog.
  ASSERT_NE(edit, nullptr);
  edit->setText(name);
}

// The program's scratch folder, removed at its end.
std::string TempDir() {
  // The static is built on the first call and shared by the tests that follow, so files written by
  // one test are still there for the next.
  static const zottest::TempDir dir("zot_vcl_dialogs");
  return dir.str();
}

}  // namespace

// A filter is a row of description|pattern pairs. Semicolons between patterns become spaces, a
// description that already ends in the same bracketed pattern is not given it twice, and an empty
// pattern still yields an entry with empty brackets.
TEST(FileDialogs, FilterStringsBecomeNameFilters) {
  struct Row {
    const char* filter;
    std::vector<AnsiString> expected;
  } rows[] = {
      {"Text files|*.txt|All files|*.*", {"Text files (*.txt)", "All files (*.*)"}},
      {"Pictures (*.bmp;*.jpg)|*.bmp;*.jpg", {"Pictures (*.bmp;*.jpg) (*.bmp *.jpg)"}},
      {"Modules (*.wzn)|*.wzn", {"Modules (*.wzn)"}},
      {"Odd|", {"Odd ()"}},
      {"", {}},
  };
  for (const Row& r : rows) EXPECT_EQ(FilterToNameFilters(r.filter), r.expected) << r.filter;
}

TEST(FileDialogs, OpenDialogReturnsTheChosenFile) {
  std::string dir = TempDir();
  std::ofstream(dir + "/a.txt") << "x";
  std::ofstream(dir + "/b.wzn") << "y";
  TOpenDialog dlg(nullptr);
  dlg.Filter = "Text|*.txt|Modules|*.wzn";
  // The index counts from 1, so 2 selects "Modules" and not "Text".
  dlg.FilterIndex = 2;
  dlg.InitialDir = os::PathFromNative(dir);
  dlg.Options = dlg.Options + TOpenOptions{ofFileMustExist};
  AnsiString filterSeen;
  WhenOpen<QFileDialog>([&](QFileDialog* d) {
    filterSeen = AnsiFromQString(d->selectedNameFilter());
    TypeFileName(d, "b.wzn");
    // QFileDialog declares accept() protected, while QDialog has it public. The call is virtual,
    // so the file dialog's own checks still run.
    static_cast<QDialog*>(d)->accept();
  });
  ASSERT_TRUE(dlg.Execute());
  EXPECT_EQ(filterSeen, "Modules (*.wzn)");
  EXPECT_EQ(dlg.FileName, os::PathFromNative(dir + "/b.wzn"));
  EXPECT_EQ(dlg.FilterIndex, 2);
  ASSERT_EQ(dlg.Files()->Count(), 1);
  EXPECT_EQ(dlg.Files()->Strings(0), dlg.FileName);
  // The file name is offered again; Cancel leaves it as it was.
  AnsiString offered;
  WhenOpen<QFileDialog>([&](QFileDialog* d) {
    offered = AnsiFromQString(d->findChild<QLineEdit*>("fileNameEdit")->text());
    d->reject();
  });
  EXPECT_FALSE(dlg.Execute());
  EXPECT_EQ(offered, "b.wzn");
  EXPECT_EQ(dlg.FileName, os::PathFromNative(dir + "/b.wzn"));
}

TEST(FileDialogs, SaveDialogAddsTheDefaultExtensionAndAsksOnCanClose) {
  std::string dir = TempDir();
  TSaveDialog dlg(nullptr);
  dlg.Filter = "Reports|*.rep";
  dlg.DefaultExt = "rep";
  dlg.InitialDir = os::PathFromNative(dir);
  int asked = 0;
  // The first call computes 1 > 1 and refuses, the second 2 > 1 and agrees, so Execute has to show
  // the dialog twice.
  dlg.OnCanClose = [&](TObject*, bool& can) { can = ++asked > 1; };
  int shown = 0;
  // Held in a named std::function so that the lambda can schedule itself again through its own
  // reference.
  std::function<void(QFileDialog*)> answer = [&](QFileDialog* d) {
    ++shown;
    TypeFileName(d, "report");
    static_cast<QDialog*>(d)->accept();
    // Only the first answer schedules another. A third callback would find no dialog here and
    // could act on one opened by a later test.
    if (shown == 1) WhenOpen<QFileDialog>(answer);  // the dialog opens again
  };
  WhenOpen<QFileDialog>(answer);
  ASSERT_TRUE(dlg.Execute());
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(dlg.FileName, os::PathFromNative(dir + "/report.rep"));
  EXPECT_EQ(dlg.WithDefaultExt("x"), "x.rep");
  EXPECT_EQ(dlg.WithDefaultExt("x.txt"), "x.txt");
  // The dot in the folder name does not count as an extension; only the part after the last
  // backslash is looked at.
  EXPECT_EQ(dlg.WithDefaultExt("dir.d\\x"), "dir.d\\x.rep");
}

TEST(FindDialog, FindNextReportsTextAndOptions) {
  TFindDialog dlg(nullptr);
  dlg.FindText = "start";
  dlg.Options = TFindOptions{frDown, frHideWholeWord};
  std::vector<AnsiString> found;
  dlg.OnFind = [&](TObject* s) {
    EXPECT_EQ(s, &dlg);
    // Reading the text inside the event proves that the dialog copies the edit box into FindText
    // before it calls OnFind.
    found.push_back(dlg.FindText);
  };
  int closed = 0;
  dlg.OnClose = [&](TObject*) { ++closed; };
  // This dialog is not modal: Execute returns at once with the form open, so the test presses its
  // buttons directly and needs no WhenOpen.
  ASSERT_TRUE(dlg.Execute());
  TForm* f = dlg.Form();
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->Visible());
  auto* edit = ObjectAs<TEdit>(f->FindComponent("FindEdit"));
  EXPECT_EQ(edit->Text(), "start");
  EXPECT_FALSE(ObjectAs<TCheckBox>(f->FindComponent("WholeWord"))->Visible());
  edit->SetText(AnsiString(CP1251("Счёт")));
  ObjectAs<TCheckBox>(f->FindComponent("MatchCase"))->SetChecked(true);
  // Checking Up must clear Down, which is why frDown, set at the start, is gone from Options after
  // FindNext.
  ObjectAs<TRadioButton>(f->FindComponent("Up"))->SetChecked(true);
  ObjectAs<TButton>(f->FindComponent("FindNext"))->Click();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], CP1251("Счёт"));
  EXPECT_TRUE(dlg.Options.Contains(frFindNext));
  EXPECT_TRUE(dlg.Options.Contains(frMatchCase));
  EXPECT_FALSE(dlg.Options.Contains(frDown));
  // Executing again keeps the one dialog; Cancel closes it.
  EXPECT_TRUE(dlg.Execute());
  EXPECT_EQ(dlg.Form(), f);
  ObjectAs<TButton>(f->FindComponent("Cancel"))->Click();
  // The form is given up on closing, so `f` must not be used from here on.
  EXPECT_EQ(dlg.Form(), nullptr);
  EXPECT_EQ(closed, 1);
  QApplication::processEvents();
}

TEST(PrintDialogs, OkAndCancel) {
  // SetPrinter returns the printer it replaces. The test keeps the old one so that later tests get
  // it back.
  TPrinter* old = SetPrinter(new TPrinter);
  TPrintDialog print(nullptr);
  print.Options = TPrintDialogOptions{poPageNums};
  print.MinPage = 1;
  print.MaxPage = 9;
  print.Copies = 2;
  WhenOpen<QPrintDialog>([](QPrintDialog* d) { d->accept(); });
  EXPECT_TRUE(print.Execute());
  EXPECT_EQ(print.Copies, 2);
  WhenOpen<QPrintDialog>([](QPrintDialog* d) { d->reject(); });
  EXPECT_FALSE(print.Execute());
  TPrinterSetupDialog setup(nullptr);
  WhenOpen<QPageSetupDialog>([](QPageSetupDialog* d) { d->reject(); });
  EXPECT_FALSE(setup.Execute());
  WhenOpen<QPageSetupDialog>([](QPageSetupDialog* d) { d->accept(); });
  EXPECT_TRUE(setup.Execute());
  // The inner call runs first: it puts the old printer back and returns the test's own, which is
  // then deleted.
  delete SetPrinter(old);
}
