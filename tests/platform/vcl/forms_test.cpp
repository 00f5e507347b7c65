// Focus: forms as windows: the modal loop and its result, close queries and
// close actions, release, dialog keys, key preview, OnEnter/OnExit, owner and
// parent freeing with free notifications, the screen's form list.
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "platform/rtl/classinfo.h"
#include "platform/rtl/handles.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"

namespace {

// A form with two buttons, built in code.
struct TwoButtons {
  // The form gets no owner, so this fixture must delete it. The buttons are owned by the form and
  // also have it as parent, so they go with it and need no deletion here.
  TwoButtons() {
    form = new TForm(nullptr);
    form->SetName("Dlg");
    ok = new TButton(form);
    ok->SetName("Ok");
    ok->SetParent(form);
    ok->SetModalResult(mrOk);
    ok->SetBounds(10, 10, 75, 25);
    no = new TButton(form);
    no->SetName("No");
    no->SetParent(form);
    no->SetModalResult(mrNo);
    no->SetBounds(100, 10, 75, 25);
  }
  // A test may have let the form free itself, so the destructor asks the handle table instead of
  // touching `form`. This works only if handle() was called while the form was still alive.
  // Otherwise the first call would happen here and read the handle through a dead pointer.
  ~TwoButtons() {
    if (rtl::HandleTable::Lookup(handle())) delete form;
  }
  // The first call reads the handle from the form and keeps it. Later calls no longer need the
  // form, so they still work after it is freed.
  std::uint32_t handle() const { return handle_ ? handle_ : (handle_ = form->ObjectHandle()); }
  TForm* form;
  TButton* ok;
  TButton* no;
  mutable std::uint32_t handle_ = 0;
};

// Runs `step` once the modal loop that follows is running.
void Later(std::function<void()> step) { QTimer::singleShot(0, std::move(step)); }

}  // namespace

TEST(Forms, ShowModalReturnsTheClickedButtonsResult) {
  struct Row {
    bool clickOk;
    int expected;
  };
  for (Row r : {Row{true, mrOk}, Row{false, mrNo}}) {
    TwoButtons t;
    bool modalDuring = false;
    // The step has to be queued before ShowModal, which does not return until the form is closed.
    // Capturing locals by reference is sound because the step runs while ShowModal is still on the
    // stack of this same scope.
    Later([&] {
      modalDuring = t.form->FormState().Contains(fsModal) && t.form->Visible();
      QTest::mouseClick((r.clickOk ? t.ok : t.no)->Widget(), Qt::LeftButton);
    });
    EXPECT_EQ(t.form->ShowModal(), r.expected);
    EXPECT_TRUE(modalDuring);
    EXPECT_FALSE(t.form->Visible());
    EXPECT_FALSE(t.form->FormState().Contains(fsModal));
  }
}

TEST(Forms, ShowModalOfAVisibleFormIsRefused) {
  TwoButtons t;
  t.form->Show();
  try {
    t.form->ShowModal();
    FAIL();
  } catch (const EInvalidOperation& e) {
    EXPECT_STREQ(e.what(), "Cannot make a visible window modal");
  }
}

TEST(Forms, CloseQueryRefusalKeepsTheFormOpen) {
  TwoButtons t;
  int asked = 0;
  // The answer depends on the count: the first query (asked == 1) is refused, the second (asked ==
  // 2) is agreed to. A refused click must also put ModalResult back to mrNone, or the loop would
  // end with mrOk.
  t.form->OnCloseQuery = [&](TObject*, bool& canClose) {
    ++asked;
    canClose = asked > 1;
  };
  bool stillShown = false;
  Later([&] {
    QTest::mouseClick(t.ok->Widget(), Qt::LeftButton);
    // The second step is queued from inside the first, so it runs in a later turn of the event
    // loop. By then the click and the refused close are over, and the form's state can be checked.
    Later([&] {
      stillShown = t.form->Visible() && t.form->ModalResult() == mrNone;
      t.form->Close();  // a modal form's Close answers mrCancel
    });
  });
  EXPECT_EQ(t.form->ShowModal(), mrCancel);
  EXPECT_TRUE(stillShown);
  EXPECT_EQ(asked, 2);

  // A modeless form: refused, the form stays visible; agreed, it hides.
  t.form->Show();
  // Starting the count again makes the next Close the refused one and the one after it the
  // accepted one.
  asked = 0;
  t.form->Close();
  EXPECT_TRUE(t.form->Visible());
  t.form->Close();
  EXPECT_FALSE(t.form->Visible());
}

TEST(Forms, CloseActions) {
  struct Row {
    TCloseAction action;
    bool visible;
    bool freed;
  };
  // The columns are the action, whether the form is visible afterwards, and whether it is gone
  // afterwards. A minimized form still counts as visible. The visible value of the caFree row is
  // not checked, because there is no form left to ask.
  const Row rows[] = {{caNone, true, false}, {caHide, false, false}, {caMinimize, true, false}, {caFree, false, true}};
  for (const Row& r : rows) {
    TwoButtons t;
    // Taking the handle now also stores it in the fixture, which its destructor relies on in the
    // caFree row.
    std::uint32_t h = t.handle();
    t.form->OnClose = [&](TObject*, TCloseAction& action) { action = r.action; };
    t.form->Show();
    t.form->Close();
    if (r.action == caMinimize) {
      EXPECT_EQ(t.form->WindowState(), wsMinimized);
    }
    // caFree releases: the form goes once the pending events are handled.
    EXPECT_TRUE(rtl::HandleTable::Lookup(h));
    // The lookup before this call must still find the form in each row, even for caFree, since
    // freeing it inside Close would pull it from under its own handler. Handling the pending
    // events is what carries out the release.
    Application->ProcessMessages();
    EXPECT_EQ(rtl::HandleTable::Lookup(h) == nullptr, r.freed) << r.action;
    if (!r.freed) {
      EXPECT_EQ(t.form->Visible(), r.visible) << r.action;
    }
  }
}

TEST(Forms, ShowHideEventsAndScreenList) {
  TwoButtons t;
  std::vector<std::string> events;
  t.form->OnShow = [&](TObject*) { events.push_back("show"); };
  t.form->OnHide = [&](TObject*) { events.push_back("hide"); };
  // Counts are compared with a starting value because other forms may be alive, such as the
  // fixture's own. A form joins the list when it is constructed, not when it is shown: `other` is
  // counted without ever being visible.
  int before = Screen->FormCount();
  auto* other = new TForm(nullptr);
  EXPECT_EQ(Screen->FormCount(), before + 1);
  delete other;
  EXPECT_EQ(Screen->FormCount(), before);
  t.form->Show();
  t.form->Hide();
  EXPECT_EQ(events, (std::vector<std::string>{"show", "hide"}));
}

TEST(Forms, EnterAndEscapeUseDefaultAndCancelButtons) {
  TwoButtons t;
  auto* edit = new TEdit(t.form);
  edit->SetParent(t.form);
  edit->SetBounds(10, 50, 100, 21);
  t.ok->SetDefault(true);
  t.no->SetCancel(true);
  // With the edit as active control neither button has the focus, so the keys can reach them only
  // through their default and cancel roles. The same form is then shown modally twice, which also
  // needs the first result to be cleared.
  t.form->SetActiveControl(edit);
  Later([&] { QTest::keyClick(edit->Widget(), Qt::Key_Return); });
  EXPECT_EQ(t.form->ShowModal(), mrOk);
  Later([&] { QTest::keyClick(edit->Widget(), Qt::Key_Escape); });
  EXPECT_EQ(t.form->ShowModal(), mrNo);
}

TEST(Forms, KeyPreviewSeesKeysFirst) {
  TwoButtons t;
  auto* edit = new TEdit(t.form);
  edit->SetParent(t.form);
  std::string order;
  t.form->SetKeyPreview(true);
  // The form's handler gets the key by reference and can alter it for the control. For "xa": 'x'
  // logs F and becomes 0, so the edit is not called. Then 'a' logs F, becomes 'b' and goes on to
  // the edit, which logs E. That gives "FFE" and the text "b".
  t.form->OnKeyPress = [&](TObject*, char& key) {
    order += 'F';
    if (key == 'x') key = 0;      // swallowed
    if (key == 'a') key = 'b';    // changed
  };
  edit->OnKeyPress = [&](TObject*, char&) { order += 'E'; };
  t.form->Show();
  edit->SetFocus();
  QTest::keyClicks(edit->Widget(), "xa");
  EXPECT_EQ(edit->Text(), "b");
  EXPECT_EQ(order, "FFE");
  t.form->SetKeyPreview(false);
  order.clear();
  QTest::keyClicks(edit->Widget(), "c");
  EXPECT_EQ(order, "E");
}

TEST(Forms, EnterAndExitFollowTheFocus) {
  TwoButtons t;
  auto* panel = new TPanel(t.form);
  panel->SetName("Panel");
  panel->SetParent(t.form);
  panel->SetBounds(0, 40, 200, 60);
  auto* a = new TEdit(t.form);
  a->SetName("A");
  a->SetParent(panel);
  auto* b = new TEdit(t.form);
  b->SetName("B");
  b->SetParent(t.form);
  b->SetTop(110);
  std::vector<std::string> log;
  // The list type is spelled out because a panel and edits have different pointer types. Each
  // handler copies `c`, since the loop variable changes, but shares `log` by reference.
  for (TWinControl* c : std::initializer_list<TWinControl*>{panel, a, b}) {
    c->OnEnter = [&log, c](TObject*) { log.push_back("enter " + c->Name()); };
    c->OnExit = [&log, c](TObject*) { log.push_back("exit " + c->Name()); };
  }
  t.form->Show();
  // Focus moves are reported reliably only in an active window, and activation arrives
  // asynchronously. Showing the form may already focus a control, so the log is cleared before the
  // moves under test.
  ASSERT_TRUE(QTest::qWaitForWindowActive(t.form->Widget()));
  log.clear();
  a->SetFocus();
  b->SetFocus();
  // Going into a nested control enters the container first, and leaving goes from the inside out.
  // B sits directly on the form, so moving to it exits both A and the panel.
  EXPECT_EQ(log, (std::vector<std::string>{"enter Panel", "enter A", "exit A", "exit Panel", "enter B"}));
  EXPECT_EQ(t.form->ActiveControl(), b);
  EXPECT_TRUE(b->Focused());
}

TEST(Forms, OwnerFreesOwnedAndParentFreesChildren) {
  auto* form = new TForm(nullptr);
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  auto* button = new TButton(nullptr);  // nobody owns it, the panel holds it
  button->SetParent(panel);
  auto* label = new TLabel(form);
  label->SetParent(panel);
  // Handles are taken up front because the pointers may not be used after the deletes. The form
  // owns two components here, the panel and the label; the button has no owner and is not counted.
  std::uint32_t hb = button->ObjectHandle(), hl = label->ObjectHandle();
  EXPECT_EQ(form->ComponentCount(), 2);
  delete panel;  // its children go with it; the form forgets the label
  EXPECT_EQ(rtl::HandleTable::Lookup(hb), nullptr);
  EXPECT_EQ(rtl::HandleTable::Lookup(hl), nullptr);
  EXPECT_EQ(form->ComponentCount(), 0);

  // A free notification: a label's focus control on another form.
  auto* other = new TForm(nullptr);
  auto* edit = new TEdit(other);
  edit->SetParent(other);
  auto* tip = new TLabel(form);
  tip->SetParent(form);
  tip->SetFocusControl(edit);
  // Deleting this form also frees the edit it owns. The label lives on another form with another
  // owner, so only a notification can clear its pointer to the edit.
  delete other;
  EXPECT_EQ(tip->FocusControl(), nullptr);
  std::uint32_t ht = tip->ObjectHandle();
  delete form;
  EXPECT_EQ(rtl::HandleTable::Lookup(ht), nullptr);
}

TEST(Forms, ControlsCannotContainTheirParents) {
  auto* form = new TForm(nullptr);
  auto* outer = new TPanel(form);
  outer->SetParent(form);
  auto* inner = new TPanel(form);
  inner->SetParent(outer);
  try {
    // The chain is form, outer, inner, so this call would close a loop between the two panels. The
    // refusal must come before anything changes, which is why outer's parent is still the form
    // afterwards.
    outer->SetParent(inner);
    FAIL();
  } catch (const EInvalidOperation& e) {
    EXPECT_STREQ(e.what(), "A control cannot have itself as its parent");
  }
  EXPECT_EQ(outer->Parent(), form);
  delete form;
}

TEST(Forms, ExceptionsInHandlersReachApplication) {
  TwoButtons t;
  std::string seen;
  // The sender is the control whose handler threw, here the button named Ok. The cast is unchecked
  // and relies on the sender being a component.
  Application->OnException = [&](TObject* sender, Exception* e) {
    seen = static_cast<TComponent*>(sender)->Name() + ": " + e->Message;
  };
  t.ok->SetModalResult(mrNone);
  t.ok->OnClick = [](TObject*) { throw EConvertError("bad number"); };
  t.form->Show();
  QTest::mouseClick(t.ok->Widget(), Qt::LeftButton);
  EXPECT_EQ(seen, "Ok: bad number");
  // Application outlives this test while the handler refers to the local `seen`, so it has to be
  // removed before the test returns.
  Application->OnException = nullptr;
}

// The class name must match both the name the form resource is registered under and the class
// named inside its text, since that is how CreateForm finds the caption to load.
class TTestMainForm : public TForm {
  ZOT_CLASS(TTestMainForm, TForm)
 public:
  explicit TTestMainForm(TComponent* owner) : TForm(owner) {}
};
ZOT_CLASS_INFO(TTestMainForm) {}

// Run and Terminate end the program's loop for good, so they run in a child
// process of their own.
TEST(FormsDeathTest, ApplicationCreateFormRunAndTerminate) {
  // The threadsafe style starts the test program afresh for the child instead of continuing from a
  // fork of a process that may have other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A failed expectation in the child would not reach the parent, so the checks are gathered in
  // `ok` and reported as exit code 0 or 1. On failure the values are printed to stderr first.
  // _Exit leaves at once without running static destructors.
  EXPECT_EXIT(
      {
        RegisterVclClasses();
        RegisterFormResource("TTestMainForm", "object MainWin: TTestMainForm\r\n  Caption = 'Main'\r\nend\r\n");
        TTestMainForm* main = nullptr;
        int closed = 0;
        Application->CreateForm(main);
        bool ok = main && main->Caption() == "Main" && Application->MainForm() == main;
        main->OnClose = [&](TObject*, TCloseAction&) { ++closed; };
        Later([&] { main->Close(); });  // closing the main form ends the loop
        Application->Run();
        ok = ok && Application->Terminated() && closed == 1;
        delete main;
        ok = ok && Application->MainForm() == nullptr;
        if (!ok) std::fprintf(stderr, "closed=%d terminated=%d\n", closed, Application->Terminated());
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Forms, ScreenFollowsTheActiveForm) {
  TwoButtons a, b;
  int changes = 0;
  Screen->OnActiveFormChange = [&](TObject*) { ++changes; };
  int activations = 0;
  b.form->OnActivate = [&](TObject*) { ++activations; };
  a.form->Show();
  // Activation comes from the window system some time after Show, so the screen's active form can
  // be checked only after this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(a.form->Widget()));
  EXPECT_EQ(Screen->ActiveForm(), a.form);
  b.form->Show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(b.form->Widget()));
  EXPECT_EQ(Screen->ActiveForm(), b.form);
  EXPECT_EQ(Screen->Forms(0), b.form);  // the active form leads the list
  EXPECT_EQ(activations, 1);
  // At least one change for each form is required, but extra changes in between are allowed. The
  // activations of the second form are counted exactly.
  EXPECT_GE(changes, 2);
  // The handler refers to the local counter and Screen lives on, so it is taken off again.
  Screen->OnActiveFormChange = nullptr;
  EXPECT_GT(Screen->Width(), 0);
  EXPECT_GT(Screen->WorkAreaHeight(), 0);
  Screen->SetCursor(crHourGlass);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  // The default cursor removes the application-wide override instead of setting an arrow, so each
  // control can show its own cursor again.
  Screen->SetCursor(crDefault);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
