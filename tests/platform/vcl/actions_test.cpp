// Focus: actions: a menu item, a tool button and a button that follow their
// action's state, clients that were given their own values, execution from
// clicks and from shortcut keys, the action list's events, idle updates,
// check groups, and actions read from a form file.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "platform/vcl/actnlist.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/filer.h"
#include "platform/vcl/formfile.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/qtstring.h"
#include "platform/vcl/stdctrls.h"

namespace {

// The fixture ties one action, kept in an action list, to three clients: a menu item, a tool
// button and a push button. Tests change the action and check that the clients follow, or fire it
// by click, key or direct call and count the runs that OnExecute records. Further tests cover idle
// updates, check groups, freeing the action and reading actions from a form file. The components
// are created with the form as owner, so TearDown deletes only the form, and whatever a test frees
// itself must have left the form before that.
struct ActionFixture : ::testing::Test {
  void SetUp() override {
    form = new TForm(nullptr);
    list = new TActionList(form);
    action = new TAction(form);
    action->SetActionList(list);
    action->SetCaption(AnsiString(CP1251("Запуск Модуля")));
    action->SetHint("Run|Runs a module");
    action->SetShortCut(static_cast<TShortCut>(scCtrl | VK_F9));
    action->SetImageIndex(2);
    // Both the number of runs and the object passed as sender are kept, so a test can tell a
    // missing run from a double one and see who is reported as the source.
    action->OnExecute = [this](TObject* s) {
      ++executed;
      sender = s;
    };
    menu = new TMainMenu(form);
    item = new TMenuItem(form);
    menu->Items()->Add(item);
    bar = new TToolBar(form);
    bar->SetParent(form);
    tool = new TToolButton(form);
    tool->SetParent(bar);
    button = new TButton(form);
    button->SetParent(form);
    // The action has all its values by now, so SetAction itself has to copy them; a client that
    // only listened for later changes would stay blank.
    item->SetAction(action);
    tool->SetAction(action);
    button->SetAction(action);
  }
  void TearDown() override { delete form; }
  TForm* form = nullptr;
  TActionList* list = nullptr;
  TAction* action = nullptr;
  TMainMenu* menu = nullptr;
  TMenuItem* item = nullptr;
  TToolBar* bar = nullptr;
  TToolButton* tool = nullptr;
  TButton* button = nullptr;
  int executed = 0;
  TObject* sender = nullptr;
};

using Actions = ActionFixture;

void SendKey(QWidget* w, int key, Qt::KeyboardModifiers mods) {
  // sendEvent returns only after the event was handled, so the events may live on the stack and
  // the caller can check the result right away.
  QKeyEvent press(QEvent::KeyPress, key, mods);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods);
  QApplication::sendEvent(w, &release);
}

}  // namespace

TEST_F(Actions, ClientsTakeTheActionsState) {
  EXPECT_EQ(item->Caption(), action->Caption());
  EXPECT_EQ(item->Hint(), action->Hint());
  // Of the three clients only the menu item is asked for the key; caption, hint and image are
  // compared on the tool button as well.
  EXPECT_EQ(item->ShortCut(), scCtrl | VK_F9);
  EXPECT_EQ(item->ImageIndex(), 2);
  EXPECT_EQ(tool->Caption(), action->Caption());
  EXPECT_EQ(tool->Hint(), action->Hint());
  EXPECT_EQ(tool->ImageIndex(), 2);
  EXPECT_EQ(button->Caption(), action->Caption());
  EXPECT_EQ(item->Action(), action);
  EXPECT_EQ(tool->Action(), action);
  EXPECT_EQ(action->ClientCount(), 3);
}

TEST_F(Actions, StateChangesReachEveryClient) {
  // One table of changes, each checked on the menu item and the tool button.
  struct Step {
    const char* what;
    std::function<void(TAction*)> change;
    std::function<bool(TMenuItem*, TToolButton*, TButton*)> check;
  } steps[] = {
      {"disable", [](TAction* a) { a->SetEnabled(false); },
       [](TMenuItem* i, TToolButton* t, TButton* b) {
         // The component's property and the Qt object beneath it are both checked, since either
         // could be updated without the other.
         return !i->Enabled() && !i->Handle()->isEnabled() && !t->Enabled() && !t->Widget()->isEnabled() &&
                !b->Enabled();
       }},
      {"enable", [](TAction* a) { a->SetEnabled(true); },
       [](TMenuItem* i, TToolButton* t, TButton* b) { return i->Enabled() && t->Enabled() && b->Enabled(); }},
      {"check", [](TAction* a) { a->SetChecked(true); },
       [](TMenuItem* i, TToolButton* t, TButton*) { return i->Checked() && i->Handle()->isChecked() && t->Down(); }},
      {"uncheck", [](TAction* a) { a->SetChecked(false); },
       [](TMenuItem* i, TToolButton* t, TButton*) { return !i->Checked() && !t->Down(); }},
      {"caption", [](TAction* a) { a->SetCaption("Go"); },
       [](TMenuItem* i, TToolButton* t, TButton* b) {
         return i->Caption() == "Go" && t->Caption() == "Go" && b->Caption() == "Go" &&
                AnsiFromQString(i->Handle()->text()) == "Go";
       }},
      {"hint", [](TAction* a) { a->SetHint("New hint"); },
       [](TMenuItem* i, TToolButton* t, TButton*) { return i->Hint() == "New hint" && t->Hint() == "New hint"; }},
      {"shortcut", [](TAction* a) { a->SetShortCut(VK_F6); },
       [](TMenuItem* i, TToolButton*, TButton*) { return i->ShortCut() == VK_F6; }},
      {"image", [](TAction* a) { a->SetImageIndex(5); },
       [](TMenuItem* i, TToolButton* t, TButton*) { return i->ImageIndex() == 5 && t->ImageIndex() == 5; }},
      {"hide", [](TAction* a) { a->SetVisible(false); },
       [](TMenuItem* i, TToolButton* t, TButton* b) {
         return !i->Visible() && !i->Handle()->isVisible() && !t->Visible() && !b->Visible();
       }},
      {"show", [](TAction* a) { a->SetVisible(true); },
       [](TMenuItem* i, TToolButton* t, TButton* b) { return i->Visible() && t->Visible() && b->Visible(); }},
  };
  for (const Step& s : steps) {
    s.change(action);
    EXPECT_TRUE(s.check(item, tool, button)) << s.what << " " << item->Caption() << " " << tool->Caption() << " "
                                             << button->Caption() << " " << AnsiFromQString(item->Handle()->text());
  }
}

TEST_F(Actions, AClientWithItsOwnValueKeepsIt) {
  // From here on the item's caption is its own. The next change must pass it by and still reach
  // the tool button, which shows that following is decided per property and not per client.
  item->SetCaption(AnsiString(CP1251("Информация о текущей задаче...")));
  action->SetCaption("Other");
  EXPECT_EQ(item->Caption(), CP1251("Информация о текущей задаче..."));
  EXPECT_EQ(tool->Caption(), "Other");
  // Properties the item did not change still follow.
  action->SetEnabled(false);
  EXPECT_FALSE(item->Enabled());
}

TEST_F(Actions, ClicksExecuteTheAction) {
  item->Handle()->trigger();
  EXPECT_EQ(executed, 1);
  // The handler gets the action as sender, not the menu item that was triggered.
  EXPECT_EQ(sender, action);
  QTest::mouseClick(tool->Widget(), Qt::LeftButton);
  EXPECT_EQ(executed, 2);
  // Three ways in, namely the Qt menu action, a real mouse click and a call to Click, each add
  // exactly one run. A click handled twice would show up in the count.
  button->Click();
  EXPECT_EQ(executed, 3);
  // The component that executed the action is known while it runs.
  TComponent* by = nullptr;
  action->OnExecute = [&](TObject*) { by = action->ActionComponent(); };
  tool->Click();
  EXPECT_EQ(by, tool);
  // The component is set only for the length of the run and is cleared afterwards.
  EXPECT_EQ(action->ActionComponent(), nullptr);
  // A disabled action does nothing; a client's own OnClick wins.
  action->OnExecute = [this](TObject*) { ++executed; };
  action->SetEnabled(false);
  EXPECT_FALSE(action->Execute());
  item->Click();
  EXPECT_EQ(executed, 3);
  action->SetEnabled(true);
  int own = 0;
  button->OnClick = [&](TObject*) { ++own; };
  // The button's own handler takes the place of the action, so `own` goes to 1 and `executed`
  // stays at 3.
  button->Click();
  EXPECT_EQ(own, 1);
  EXPECT_EQ(executed, 3);
}

TEST_F(Actions, ListEventsComeFirst) {
  std::vector<AnsiString> log;
  list->OnExecute = [&](TBasicAction* a, bool& handled) {
    log.push_back("list " + a->Name());
    // The entry was just added, so the size is 1 only on the first call. That call is marked
    // handled and stops at the list; the second goes on to the action, which gives three entries
    // in all.
    handled = a == action && log.size() == 1;
  };
  action->SetName("acRun");
  action->OnExecute = [&](TObject*) { log.push_back("action"); };
  EXPECT_TRUE(action->Execute());
  EXPECT_TRUE(action->Execute());
  EXPECT_EQ(log, (std::vector<AnsiString>{"list acRun", "list acRun", "action"}));
  list->SetState(asSuspended);
  // A suspended list blocks its actions although the action itself is still enabled.
  EXPECT_FALSE(action->Execute());
}

TEST_F(Actions, IdleUpdatesRunOnUpdate) {
  bool allowed = false;
  // The handler reads `allowed` by reference, so a later pass sees the new value without a new
  // handler.
  action->OnUpdate = [&](TObject*) { action->SetEnabled(allowed); };
  UpdateAllActions();
  EXPECT_FALSE(tool->Enabled());
  EXPECT_FALSE(item->Enabled());
  allowed = true;
  // The event loop runs the pass when it runs out of work.
  QEventLoop loop;
  // The timer has to be set before exec, which blocks until it fires. In those 20 milliseconds the
  // loop goes idle and runs the update pass by itself, with no call to UpdateAllActions.
  QTimer::singleShot(20, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_TRUE(tool->Enabled());
  EXPECT_TRUE(item->Handle()->isEnabled());
}

TEST_F(Actions, ShortcutsReachTheActionBeforeTheFocusedControl) {
  auto* edit = new TEdit(form);
  edit->SetParent(form);
  form->SetMenu(nullptr);  // only the action list knows the key
  // With the menu detached and the item released, a run can only come from the action list's own
  // key lookup.
  item->SetAction(nullptr);
  form->Show();
  edit->SetFocus();
  QApplication::setActiveWindow(form->Widget());
  QTest::qWait(10);
  // If the platform reports no focused widget, the key is sent to the edit itself.
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : edit->Widget();
  SendKey(target, Qt::Key_F9, Qt::ControlModifier);
  EXPECT_EQ(executed, 1);
  // The same key without Ctrl is a different shortcut, so the count must not move.
  SendKey(target, Qt::Key_F9, Qt::NoModifier);
  EXPECT_EQ(executed, 1);
  // A menu item's own shortcut works through the form's menu.
  form->SetMenu(menu);
  auto* save = new TMenuItem(form);
  save->SetShortCut(TextToShortCut("Shift+F6"));
  int saved = 0;
  save->OnClick = [&](TObject*) { ++saved; };
  // The item is added after the menu was attached, so the lookup must see the items present at the
  // time of the key press.
  menu->Items()->Add(save);
  SendKey(target, Qt::Key_F6, Qt::ShiftModifier);
  EXPECT_EQ(saved, 1);
  // Plain typing still reaches the edit.
  QTest::keyClicks(target, "ab");
  // Keys that match no shortcut have to pass through the lookup unchanged.
  EXPECT_EQ(edit->Text(), "ab");
  form->Hide();
}

TEST_F(Actions, CheckGroupsAndAutoCheck) {
  TAction* fast = new TAction(form);
  TAction* slow = new TAction(form);
  for (TAction* a : {fast, slow}) {
    a->SetActionList(list);
    // Actions with the same group number exclude each other, so checking `slow` unchecks `fast`.
    a->SetGroupIndex(3);
  }
  fast->SetChecked(true);
  slow->SetChecked(true);
  EXPECT_FALSE(fast->Checked());
  // With AutoCheck each Execute flips the mark: on after the first run, off after the second, and
  // the clients follow both times.
  action->SetAutoCheck(true);
  action->Execute();
  EXPECT_TRUE(action->Checked());
  EXPECT_TRUE(item->Checked());
  EXPECT_TRUE(tool->Down());
  action->Execute();
  EXPECT_FALSE(tool->Down());
  EXPECT_EQ(list->ActionCount(), 3);
  // The fixture's action was added first and has index 0, which makes `fast` number 1 of three.
  EXPECT_EQ(fast->Index(), 1);
}

TEST_F(Actions, CheckBoxesAndSpeedButtonsFollowTheCheckMark) {
  auto* box = new TCheckBox(form);
  box->SetParent(form);
  auto* speed = new TSpeedButton(form);
  speed->SetParent(form);
  speed->SetGroupIndex(4);
  // This is the only button in its group; without AllowAllUp it could not come up again when the
  // action is unchecked.
  speed->AllowAllUp = true;
  box->SetAction(action);
  speed->SetAction(action);
  EXPECT_EQ(box->Caption(), action->Caption());
  action->SetChecked(true);
  EXPECT_TRUE(box->Checked());
  EXPECT_TRUE(speed->Down());
  action->SetChecked(false);
  EXPECT_FALSE(box->Checked());
  EXPECT_FALSE(speed->Down());
  speed->Click();
  EXPECT_EQ(executed, 1);
}

TEST_F(Actions, FreeingTheActionLeavesTheClientsAsTheyAre) {
  // The action must take itself out of its clients, its list and the form that owns it. An entry
  // left in the form would make TearDown delete it a second time.
  delete action;
  action = nullptr;
  EXPECT_EQ(item->Action(), nullptr);
  EXPECT_EQ(tool->Action(), nullptr);
  EXPECT_EQ(button->Action(), nullptr);
  EXPECT_EQ(item->Caption(), CP1251("Запуск Модуля"));
  EXPECT_EQ(list->ActionCount(), 0);
  item->Click();  // nothing to run, nothing breaks
  delete list;
  list = nullptr;
}

TEST(ActionFormFile, ActionsAreReadIntoTheirListAndClientsFollowThem) {
  // The action is nested in its list, while the menu item and the tool button refer to it by name.
  // The ShortCut number 32856 is 32768 for Alt plus 88, the code of 'X'.
  const char* text =
      "object ActForm: TForm\r\n"
      "  object ActionList1: TActionList\r\n"
      "    object acExit: TAction\r\n"
      "      Caption = 'Exit'\r\n"
      "      Hint = 'Leave the program'\r\n"
      "      ImageIndex = 6\r\n"
      "      ShortCut = 32856\r\n"
      "    end\r\n"
      "  end\r\n"
      "  object MainMenu1: TMainMenu\r\n"
      "    object mnExit: TMenuItem\r\n"
      "      Action = acExit\r\n"
      "      Caption = 'Quit now'\r\n"
      "    end\r\n"
      "  end\r\n"
      "  object ToolBar1: TToolBar\r\n"
      "    object ToolButton1: TToolButton\r\n"
      "      Action = acExit\r\n"
      "    end\r\n"
      "  end\r\n"
      "end\r\n";
  TForm form(nullptr);
  TReader reader(formfile::ReadAny(text));
  reader.ReadRootComponent(&form);
  auto* list = ObjectAs<TActionList>(form.FindComponent("ActionList1"));
  auto* exit = ObjectAs<TAction>(form.FindComponent("acExit"));
  // The casts give null for a missing component or one of another class, so this stops the test
  // before either is used.
  ASSERT_TRUE(list && exit);
  EXPECT_EQ(exit->ActionList(), list);
  EXPECT_EQ(exit->ShortCut(), scAlt | 'X');
  auto* mn = ObjectAs<TMenuItem>(form.FindComponent("mnExit"));
  auto* tb = ObjectAs<TToolButton>(form.FindComponent("ToolButton1"));
  // The caption given in the file stays; the rest comes from the action.
  EXPECT_EQ(mn->Caption(), "Quit now");
  EXPECT_EQ(mn->ShortCut(), scAlt | 'X');
  EXPECT_EQ(tb->Caption(), "Exit");
  EXPECT_EQ(tb->ImageIndex(), 6);
  EXPECT_EQ(tb->Hint(), "Leave the program");
  exit->SetEnabled(false);
  EXPECT_FALSE(mn->Enabled());
  EXPECT_FALSE(tb->Enabled());

  TWriter writer;
  AnsiString out = formfile::WriteText(writer.WriteRootComponent(&form));
  // The action must be written inside its list, one level deeper, and not beside it under the
  // form. Clients get its name as the reference, the same form the reader accepted above.
  EXPECT_NE(out.find("  object ActionList1: TActionList\r\n    object acExit: TAction\r\n"), AnsiString::npos) << out;
  EXPECT_NE(out.find("Action = acExit"), AnsiString::npos) << out;
}
