// Focus: the controls' behaviour on real widgets: alignment and anchors,
// inherited fonts and colours, edits (limits, case, selection, undo), lists
// and combo boxes, check boxes and radio groups, pages, notebooks and timers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QRadioButton>
#include <QTabWidget>
#include <QLineEdit>
#include <QTest>

#include "platform/vcl/buttons.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/qtstring.h"
#include "tests/platform/vcl/formfixture.h"

namespace {

using Controls = FormFixture;

// Types text that QTest's key tables lack (Cyrillic letters).
void TypeText(QWidget* w, const QString& text) {
  // The key code is 0 and the letter travels only in the event's text, which is what Qt's edits
  // insert. sendEvent delivers at once and does not take ownership, so events on the stack are
  // fine.
  for (QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(w, &release);
  }
}

}  // namespace

// The form's client area is 400 by 300. Top and bottom panels take the full width first, the left
// one gets the height between them (300 - 40 - 30 = 230), and the client panel fills the remaining
// 350 by 230.
TEST_F(Controls, AlignmentSharesTheClientArea) {
  auto* top = Add<TPanel>();
  top->SetHeight(40);
  top->SetAlign(alTop);
  auto* bottom = Add<TPanel>();
  bottom->SetHeight(30);
  bottom->SetAlign(alBottom);
  auto* left = Add<TPanel>();
  left->SetWidth(50);
  left->SetAlign(alLeft);
  auto* client = Add<TPanel>();
  client->SetAlign(alClient);
  struct Row {
    TControl* c;
    TRect r;
  };
  for (const Row& r : {Row{top, Bounds(0, 0, 400, 40)}, Row{bottom, Bounds(0, 270, 400, 30)},
                       Row{left, Bounds(0, 40, 50, 230)}, Row{client, Bounds(50, 40, 350, 230)}})
    EXPECT_EQ(r.c->BoundsRect(), r.r) << r.c->ClassName();
  // The form grows: everything follows; a hidden panel gives its room away.
  form->SetClientWidth(500);
  EXPECT_EQ(client->BoundsRect(), Bounds(50, 40, 450, 230));
  top->Hide();
  // With the top panel gone, the left one starts at 0 and is 300 - 30 = 270 high.
  EXPECT_EQ(left->BoundsRect(), Bounds(0, 0, 50, 270));
  // Inside a panel with bevels the children stay off the border.
  auto* inner = Add<TPanel>(client);
  inner->SetAlign(alClient);
  EXPECT_EQ(inner->BoundsRect(), Bounds(1, 1, client->Width() - 2, client->Height() - 2));
}

// The form grows by 100 each way. A control anchored right and bottom moves with that corner (300
// to 400, 250 to 350), one anchored on both sides stretches (380 to 480), and one with the default
// anchors stays put.
TEST_F(Controls, AnchorsKeepTheirDistances) {
  auto* right = Add<TButton>();
  right->SetBounds(300, 250, 75, 25);
  right->SetAnchors({akRight, akBottom});
  auto* stretch = Add<TEdit>();
  stretch->SetBounds(10, 10, 380, 21);
  stretch->SetAnchors({akLeft, akTop, akRight});
  auto* plain = Add<TEdit>();
  plain->SetBounds(10, 50, 100, 21);
  form->SetClientWidth(500);
  form->SetClientHeight(400);
  EXPECT_EQ(right->BoundsRect(), Bounds(400, 350, 75, 25));
  EXPECT_EQ(stretch->BoundsRect(), Bounds(10, 10, 480, 21));
  EXPECT_EQ(plain->BoundsRect(), Bounds(10, 50, 100, 21));
}

TEST_F(Controls, FontsColoursAndHintsComeFromTheParent) {
  auto* panel = Add<TPanel>();
  auto* label = Add<TLabel>(panel);
  auto* own = Add<TLabel>(panel);
  // Changing any part of a control's own font cuts it off from the parent's, so the later "Arial"
  // does not reach this label.
  own->Font()->SetSize(14);
  EXPECT_FALSE(own->ParentFont());
  // The change passes through the panel, which has no font of its own, down to the label.
  form->Font()->SetName("Arial");
  form->Font()->SetStyle({fsBold});
  EXPECT_EQ(label->Font()->Name(), "Arial");
  EXPECT_EQ(label->Font()->Style(), TFontStyles{fsBold});
  EXPECT_EQ(own->Font()->Name(), "MS Sans Serif");
  panel->SetColor(clRed);
  EXPECT_EQ(label->Color(), clRed);   // labels take the parent's colour
  // A colour set on the panel goes down to its children, never up to the form.
  EXPECT_EQ(form->Color(), clBtnFace);
  form->SetShowHint(true);
  // The part before the bar is the tooltip, the part after it the long hint.
  label->SetHint("short|long text");
  EXPECT_TRUE(label->ShowHint());
  EXPECT_EQ(AnsiFromQString(label->Widget()->toolTip()), "short");
  EXPECT_EQ(GetLongHint(label->Hint()), "long text");
}

TEST_F(Controls, VisibleEnabledAndTabOrder) {
  auto* panel = Add<TPanel>();
  auto* a = Add<TEdit>(panel);
  auto* b = Add<TEdit>(panel);
  auto* c = Add<TEdit>(panel);
  EXPECT_EQ(c->TabOrder(), 2);
  // Moving c to the front shifts the others back by one, giving the order c, a, b.
  c->SetTabOrder(0);
  EXPECT_EQ(a->TabOrder(), 1);
  EXPECT_EQ(b->TabOrder(), 2);
  form->Show();
  // Focus checks depend on a really active window, so the test waits for the window system here.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form->Widget()));
  EXPECT_EQ(panel->FindNextControl(c, true, true, false), a);
  b->SetTabStop(false);
  // With b out of the tab order, the search from a passes over it and wraps round to c.
  EXPECT_EQ(panel->FindNextControl(a, true, true, false), c);
  panel->SetEnabled(false);
  EXPECT_TRUE(a->Enabled());  // its own flag; it just cannot take the focus
  EXPECT_FALSE(a->CanFocus());
  EXPECT_THROW(a->SetFocus(), EInvalidOperation);
  panel->SetEnabled(true);
  panel->Hide();
  // Visible is the control's own flag; Showing also needs every parent to be visible, and so does
  // taking the focus.
  EXPECT_TRUE(a->Visible());
  EXPECT_FALSE(a->Showing());
  EXPECT_FALSE(a->CanFocus());
}

TEST_F(Controls, EditBehaviour) {
  auto* edit = Add<TEdit>();
  int changes = 0;
  edit->OnChange = [&](TObject*) { ++changes; };
  edit->SetMaxLength(5);
  form->Show();
  QTest::keyClicks(edit->Widget(), "abcdefg");
  EXPECT_EQ(edit->Text(), "abcde");
  EXPECT_TRUE(edit->Modified());
  // Seven keys are typed, but the two beyond the limit change nothing and raise no OnChange.
  EXPECT_EQ(changes, 5);
  edit->SetText(AnsiString(CP1251("Щука")));
  // Setting the text in code clears Modified yet still raises OnChange, which makes the sixth
  // change.
  EXPECT_FALSE(edit->Modified());
  EXPECT_EQ(changes, 6);
  edit->SetSelStart(1);
  edit->SetSelLength(2);
  // Positions count letters from 0, so start 1 and length 2 cover the second and third letters.
  EXPECT_EQ(edit->SelText(), CP1251("ук"));
  edit->SetSelText("-");
  EXPECT_EQ(edit->Text(), CP1251("Щ-а"));
  EXPECT_TRUE(edit->CanUndo());
  edit->Undo();
  EXPECT_EQ(edit->Text(), CP1251("Щука"));
  // Only the undo history goes; the text stays.
  edit->ClearUndo();
  EXPECT_FALSE(edit->CanUndo());
  EXPECT_EQ(edit->Text(), CP1251("Щука"));
  edit->SelectAll();
  edit->CopyToClipboard();
  EXPECT_EQ(AnsiFromQString(QApplication::clipboard()->text()), CP1251("Щука"));
  edit->Clear();
  edit->PasteFromClipboard();
  EXPECT_EQ(edit->Text(), CP1251("Щука"));
  // Typed text follows CharCase, Russian letters included.
  edit->Clear();
  edit->SetMaxLength(0);
  edit->SetCharCase(ecUpperCase);
  TypeText(edit->Widget(), QString::fromUtf8("ёжik"));
  EXPECT_EQ(edit->Text(), CP1251("ЁЖIK"));
  edit->SetReadOnly(true);
  QTest::keyClicks(edit->Widget(), "z");
  EXPECT_EQ(edit->Text(), CP1251("ЁЖIK"));
}

TEST_F(Controls, MemoLines) {
  auto* memo = Add<TMemo>();
  TStrings* lines = memo->Lines();
  EXPECT_EQ(lines->Count(), 0);
  lines->Add("one");
  lines->Add("two");
  lines->Insert(1, "half");
  EXPECT_EQ(memo->Text(), "one\r\nhalf\r\ntwo");
  lines->Delete(2);
  lines->SetStrings(0, "ONE");
  EXPECT_EQ(lines->Count(), 2);
  // The list's Text ends every line with a break, whereas the memo's own Text above had none after
  // the last line.
  EXPECT_EQ(lines->Text(), "ONE\r\nhalf\r\n");
  memo->SetText("a\r\nb\r\n");
  // A closing line break does not start a third line, so index 2 is out of range.
  EXPECT_EQ(lines->Count(), 2);
  EXPECT_THROW(lines->Strings(2), EStringListError);
  // Selection positions count a line break as two characters.
  memo->SetSelStart(3);
  memo->SetSelLength(1);
  // "a" is at 0, the break takes 1 and 2, so position 3 is "b".
  EXPECT_EQ(memo->SelText(), "b");
  // The limit stops typing only.
  memo->SetMaxLength(6);
  EXPECT_EQ(memo->Text(), "a\r\nb\r\n");
  memo->SetText("abcd");
  memo->SetSelStart(4);
  form->Show();
  QTest::keyClicks(memo->Widget(), "xyz");
  // Four characters are there already, so "x" and "y" reach the limit of 6 and "z" is dropped.
  EXPECT_EQ(memo->Text(), "abcdxy");
}

TEST_F(Controls, ListBoxItemsAndSelection) {
  auto* box = Add<TListBox>();
  int clicks = 0;
  box->OnClick = [&](TObject*) { ++clicks; };
  box->SetSorted(true);
  for (const char* s : {"b", "A", "c"}) box->Items()->Add(s);
  // Sorting ignores case: by character code "A" would come first either way, but each item added
  // to a sorted list goes to its place, whatever the order of the calls.
  EXPECT_EQ(box->Items()->CommaText(), "A,b,c");
  box->SetItemIndex(1);
  EXPECT_EQ(box->ItemIndex(), 1);
  EXPECT_EQ(clicks, 0);  // setting it in code is no click
  EXPECT_TRUE(box->Selected(1));
  // A list with single selection has no count and answers -1.
  EXPECT_EQ(box->SelCount(), -1);
  EXPECT_THROW(box->Selected(3), EListError);
  box->SetMultiSelect(true);
  box->SetSelected(0, true);
  box->SetSelected(2, true);
  // The item selected before the switch to multiple selection stays selected, so 1 joins 0 and 2.
  EXPECT_EQ(box->SelCount(), 3);
  box->SetSelected(1, false);
  EXPECT_EQ(box->SelCount(), 2);
  form->Show();
  auto* w = static_cast<QListWidget*>(box->Widget());
  box->SetMultiSelect(false);
  // The mouse events of a Qt list go to its viewport, and item rectangles are in the viewport's
  // coordinates. The form is shown first so that the items are laid out.
  QTest::mouseClick(w->viewport(), Qt::LeftButton, {}, w->visualItemRect(w->item(2)).center());
  EXPECT_EQ(box->ItemIndex(), 2);
  EXPECT_GE(clicks, 1);
  box->Clear();
  EXPECT_EQ(box->Items()->Count(), 0);
  EXPECT_EQ(box->ItemIndex(), -1);
}

TEST_F(Controls, ComboBoxStylesAndText) {
  auto* combo = Add<TComboBox>();
  int changes = 0;
  combo->OnChange = [&](TObject*) { ++changes; };
  combo->Items()->SetCommaText("one,two,three");
  EXPECT_EQ(combo->ItemIndex(), -1);
  EXPECT_EQ(combo->Text(), "");
  combo->SetItemIndex(1);
  EXPECT_EQ(combo->Text(), "two");
  // Text equal to an item selects that item; other text is kept and sets the index to -1.
  combo->SetText("three");
  EXPECT_EQ(combo->ItemIndex(), 2);
  combo->SetText("free text");
  EXPECT_EQ(combo->ItemIndex(), -1);
  // None of the changes made in code so far raised OnChange; only typing below does.
  EXPECT_EQ(changes, 0);
  form->Show();
  combo->SetText("");
  // An editable combo box takes its keys through its inner line edit, so they are sent there, one
  // change for each key.
  QTest::keyClicks(static_cast<QComboBox*>(combo->Widget())->lineEdit(), "xy");
  EXPECT_EQ(combo->Text(), "xy");
  EXPECT_EQ(changes, 2);
  combo->SetStyle(csDropDownList);
  combo->SetText("two");
  EXPECT_EQ(combo->ItemIndex(), 1);
  combo->SetText("nothing");
  EXPECT_EQ(combo->ItemIndex(), -1);
  combo->SetDropDownCount(3);
  EXPECT_EQ(combo->DropDownCount(), 3);
}

TEST_F(Controls, CheckBoxesRadioButtonsAndGroups) {
  auto* check = Add<TCheckBox>();
  int clicks = 0;
  check->OnClick = [&](TObject*) { ++clicks; };
  form->Show();
  // The point lies near the left edge, where the check mark's box is drawn.
  QTest::mouseClick(check->Widget(), Qt::LeftButton, {}, QPoint(6, check->Height() / 2));
  EXPECT_TRUE(check->Checked());
  EXPECT_EQ(clicks, 1);
  check->SetState(cbGrayed);
  // Setting the grayed state also allows it. Forbidding it again cannot leave the box grayed, so
  // it falls back to unchecked.
  EXPECT_TRUE(check->AllowGrayed());
  EXPECT_EQ(check->State(), cbGrayed);
  check->SetAllowGrayed(false);
  EXPECT_EQ(check->State(), cbUnchecked);

  auto* r1 = Add<TRadioButton>();
  auto* r2 = Add<TRadioButton>();
  r1->SetChecked(true);
  r2->SetChecked(true);
  EXPECT_FALSE(r1->Checked());
  // Unchecking the checked button leaves the pair with none checked; the other one does not take
  // over.
  r2->SetChecked(false);
  EXPECT_FALSE(r2->Checked());

  auto* group = Add<TRadioGroup>();
  group->SetBounds(0, 100, 200, 100);
  int groupClicks = 0;
  group->OnClick = [&](TObject*) { ++groupClicks; };
  group->Items()->SetCommaText("a,b,c");
  group->SetColumns(2);
  group->SetItemIndex(2);
  EXPECT_TRUE(group->ButtonWidget(2)->isChecked());
  QTest::mouseClick(group->ButtonWidget(0), Qt::LeftButton, {}, QPoint(6, group->ButtonWidget(0)->height() / 2));
  EXPECT_EQ(group->ItemIndex(), 0);
  // One click comes from SetItemIndex and one from the mouse. Unlike the list box, a radio group
  // reports an index set in code as a click.
  EXPECT_EQ(groupClicks, 2);
  // Two columns: the third button starts the second column.
  EXPECT_GT(group->ButtonWidget(2)->x(), group->ButtonWidget(0)->x());
  group->Items()->Delete(2);
  EXPECT_EQ(group->ButtonWidget(2), nullptr);
}

TEST_F(Controls, ButtonsClickAndBitButtonKinds) {
  auto* bit = Add<TBitBtn>();
  // The kind sets the caption, the modal result and the Cancel flag together.
  bit->SetKind(bkCancel);
  EXPECT_EQ(bit->Caption(), CP1251("Отмена"));
  EXPECT_EQ(bit->ModalResult(), mrCancel);
  EXPECT_TRUE(bit->Cancel());
  auto* speed1 = Add<TSpeedButton>();
  auto* speed2 = Add<TSpeedButton>();
  // Buttons with the same non-zero group index exclude each other, so pressing the second releases
  // the first.
  speed1->SetGroupIndex(1);
  speed2->SetGroupIndex(1);
  speed1->SetDown(true);
  speed2->SetDown(true);
  EXPECT_FALSE(speed1->Down());
  EXPECT_TRUE(speed2->Down());
  int clicks = 0;
  auto* button = Add<TButton>();
  button->OnClick = [&](TObject*) { ++clicks; };
  button->Click();
  form->Show();
  QTest::mouseClick(button->Widget(), Qt::LeftButton);
  button->SetEnabled(false);
  QTest::mouseClick(button->Widget(), Qt::LeftButton);
  // Click() in code and the first mouse click count; the click on the disabled button does not.
  EXPECT_EQ(clicks, 2);
}

TEST_F(Controls, PageControlAndNotebook) {
  auto* pages = Add<TPageControl>();
  // The form owns the sheet, while SetPageControl makes it a page; the first page added becomes
  // the active one.
  auto* s1 = new TTabSheet(form);
  s1->SetPageControl(pages);
  s1->SetCaption("First");
  auto* s2 = new TTabSheet(form);
  s2->SetPageControl(pages);
  s2->SetCaption("Second");
  EXPECT_EQ(pages->PageCount(), 2);
  EXPECT_EQ(pages->ActivePage(), s1);
  bool allow = false;
  int changes = 0;
  // OnChanging can veto a switch: while `allow` is false the control returns to the first sheet
  // and OnChange is not raised, so only the second attempt is counted.
  pages->OnChanging = [&](TObject*, bool& a) { a = allow; };
  pages->OnChange = [&](TObject*) { ++changes; };
  auto* tabs = static_cast<QTabWidget*>(pages->Widget());
  form->Show();
  tabs->setCurrentIndex(1);  // as a click on the tab would
  EXPECT_EQ(pages->ActivePage(), s1);
  allow = true;
  tabs->setCurrentIndex(1);
  EXPECT_EQ(pages->ActivePage(), s2);
  EXPECT_EQ(changes, 1);
  s2->SetPageIndex(0);
  EXPECT_EQ(pages->Pages(0), s2);
  // Moving a page must move its Qt tab as well, or the tabs and the page indexes would no longer
  // match.
  EXPECT_EQ(AnsiFromQString(tabs->tabText(0)), "Second");
  // A deleted sheet takes itself out of the page control.
  delete s1;
  EXPECT_EQ(pages->PageCount(), 1);

  auto* book = Add<TNotebook>();
  book->Pages()->SetCommaText("A,B,C");
  EXPECT_EQ(book->PageCount(), 3);
  book->SetActivePage("B");
  EXPECT_EQ(book->PageIndex(), 1);
  // The notebook's pages follow its string list, so deleting a name deletes the page, and "B"
  // becomes page 0.
  book->Pages()->Delete(0);
  EXPECT_EQ(book->Pages()->CommaText(), "B,C");
  EXPECT_EQ(book->Page(0)->Owner(), book);
}

TEST_F(Controls, TimerTicks) {
  auto* timer = new TTimer(form);
  int ticks = 0;
  timer->SetInterval(5);
  timer->OnTimer = [&](TObject*) {
    // The handler stops its own timer. The 100 ms wait has room for many more 5 ms ticks, so a
    // count of exactly 3 shows that the stop took effect.
    if (++ticks == 3) timer->SetEnabled(false);
  };
  QTest::qWait(100);
  EXPECT_EQ(ticks, 3);
}
