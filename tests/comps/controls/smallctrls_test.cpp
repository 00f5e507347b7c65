// Focus: Enter in the return edits (focus control, OnPressReturn, the
// edit's own handling), the forms aligner's choice, and the macro form's
// event component as the run time and the program reach it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "comps/controls/fmmacro.h"
#include "comps/controls/frmalgnr.h"
#include "comps/controls/rtnedit.h"
#include "platform/vcl/forms.h"

namespace {

struct ReturnEditTest : ::testing::Test {
  void SetUp() override {
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 300, 200);
    edit = new TReturnEdit(form);
    edit->SetParent(form);
    next = new TEdit(form);
    next->SetParent(form);
    next->SetTop(40);
    form->Show();
    QApplication::processEvents();
    edit->SetFocus();
    edit->OnKeyPress = [this](TObject*, char& key) {
      if (key == 13) ++keyPress;
    };
  }
  void TearDown() override { delete form; }
  void Enter() { QTest::keyClick(edit->Widget(), Qt::Key_Return); }
  TForm* form = nullptr;
  TReturnEdit* edit = nullptr;
  TEdit* next = nullptr;
  int keyPress = 0, pressReturn = 0;
};

}  // namespace

TEST(ReturnEdit, ActionTable) {
  EXPECT_EQ(ReturnKeyAction('a', true, true), 0);
  EXPECT_EQ(ReturnKeyAction(13, true, true), 1);
  EXPECT_EQ(ReturnKeyAction(13, false, true), 2);
  EXPECT_EQ(ReturnKeyAction(13, false, false), 0);
}

TEST_F(ReturnEditTest, EnterFocusesTheControlOrFiresOnPressReturn) {
  edit->SetFocusControl(next);
  edit->OnPressReturn = [this](TObject* sender) {
    EXPECT_EQ(sender, edit);
    ++pressReturn;
  };
  Enter();
  EXPECT_TRUE(next->Focused());
  EXPECT_EQ(pressReturn + keyPress, 0);

  // A hidden focus control cannot take the focus: OnPressReturn instead.
  edit->SetFocus();
  next->SetVisible(false);
  Enter();
  EXPECT_EQ(pressReturn, 1);
  EXPECT_EQ(keyPress, 0);
  // Without OnPressReturn the key reaches OnKeyPress.
  edit->OnPressReturn = nullptr;
  Enter();
  EXPECT_EQ(keyPress, 1);
  // Removing the focus control leaves the edit without one.
  delete next;
  EXPECT_EQ(edit->FocusControl(), nullptr);
}

TEST(FormsAligner, WhereMaximisedFormsGo) {
  TComponent main(nullptr), other(nullptr);
  EXPECT_FALSE(MaximiseUnderMain(nullptr, &other));  // no main window
  EXPECT_TRUE(MaximiseUnderMain(&main, &other));     // no aligner: below
  EXPECT_FALSE(MaximiseUnderMain(&main, &main));     // the main window itself
  auto* a = new TFormsAligner(&main);
  EXPECT_EQ(FindFormsAligner(&main), a);
  EXPECT_FALSE(MaximiseUnderMain(&main, &other));
  a->AlignUnderMain = true;
  EXPECT_TRUE(MaximiseUnderMain(&main, &other));
}

TEST(FmMacro, StreamableAndRaisesTheModuleFormEvents) {
  TForm form(nullptr);
  TClass cls = FindClass("TFmMacro");
  ASSERT_NE(cls, nullptr);
  auto* fm = dynamic_cast<TFmMacro*>(cls->Create(&form, nullptr));
  ASSERT_NE(fm, nullptr);
  EXPECT_EQ(fm->Owner(), &form);
  // The program keeps it with the module as the module's notify target.
  MModuleNotifyTarget* target = fm;
  std::vector<TObject*> closed, exited;
  fm->OnClose = [&](TObject* s) { closed.push_back(s); };
  fm->OnExit = [&](TObject* s) { exited.push_back(s); };
  target->ModuleFormClosed(nullptr);
  TForm other(nullptr);
  target->ModuleShutdown(nullptr, &other);
  EXPECT_EQ(closed, (std::vector<TObject*>{&form}));
  EXPECT_EQ(exited, (std::vector<TObject*>{&other}));
  // Unassigned events do nothing.
  fm->OnClose = nullptr;
  target->ModuleFormClosed(nullptr);
  EXPECT_EQ(closed.size(), 1u);
  // Both events are published for form files and macro handlers.
  EXPECT_NE(cls->FindEvent("OnClose"), nullptr);
  EXPECT_NE(cls->FindEvent("OnExit"), nullptr);
}
