// Focus: the common controls: check list boxes (states, the click cycle,
// index errors), tree views (nodes, order, selection and expansion events
// that may refuse, sorting, moving, deleting), list views (report columns,
// sub-items, selection events, sorting, finding), date pickers and month
// calendars (values and limits), rich edits (attributes, finding text),
// animations (frames, repetitions, resources) and paint boxes.
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QImage>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidget>

#include "platform/rtl/datetime.h"
#include "platform/vcl/checklst.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/qtstring.h"
#include "tests/platform/vcl/formfixture.h"

namespace {

using CheckLists = FormFixture;
using TreeViews = FormFixture;
using ListViews = FormFixture;
using Calendars = FormFixture;
using RichEdits = FormFixture;
using Animations = FormFixture;

}  // namespace

// Works on three items whose states carry over from step to step, so each expected value depends
// on the calls before it. Inserting a new toggle in the middle shifts the later states and the
// running click count.
TEST_F(CheckLists, StatesAndTheClickCycle) {
  auto* list = Add<TCheckListBox>();
  list->Items()->Add("one");
  list->Items()->Add("two");
  list->Items()->Add("three");
  EXPECT_FALSE(list->Checked(0));
  list->SetChecked(1, true);
  EXPECT_EQ(list->State(1), cbChecked);
  list->SetState(2, cbGrayed);
  // Grayed is a third state and not a kind of checked, so Checked reports false for it while the
  // Qt item shows a partial check.
  EXPECT_FALSE(list->Checked(2));
  EXPECT_EQ(static_cast<QListWidget*>(list->Widget())->item(2)->checkState(), Qt::PartiallyChecked);
  // Renaming an item keeps its state.
  list->Items()->SetStrings(1, "TWO");
  EXPECT_TRUE(list->Checked(1));
  int clicks = 0;
  list->OnClickCheck = [&](TObject*) { ++clicks; };
  std::vector<TCheckBoxState> seen;
  // With AllowGrayed not yet set, item 0 swings between two states: unchecked at first, then
  // checked, unchecked, checked.
  for (int i = 0; i < 3; ++i) {
    list->ToggleClickCheck(0);
    seen.push_back(list->State(0));
  }
  EXPECT_EQ(seen, (std::vector<TCheckBoxState>{cbChecked, cbUnchecked, cbChecked}));
  list->SetAllowGrayed(true);
  seen.clear();
  for (int i = 0; i < 3; ++i) {
    list->ToggleClickCheck(0);
    seen.push_back(list->State(0));
  }
  // This round starts from the cbChecked that the first loop left behind, and the full cycle is
  // checked, unchecked, grayed, checked. After three toggles item 0 is back where it began.
  EXPECT_EQ(seen, (std::vector<TCheckBoxState>{cbUnchecked, cbGrayed, cbChecked}));
  EXPECT_EQ(clicks, 6);
  // The user's click on the box goes through the same cycle.
  static_cast<QListWidget*>(list->Widget())->item(1)->setCheckState(Qt::Unchecked);
  // The state is written straight to the Qt item, so the list must pick it up from the widget's
  // change and still count it as a click: six toggles before, seven now.
  EXPECT_EQ(list->State(1), cbUnchecked);
  EXPECT_EQ(clicks, 7);
  // Space toggles the current item; disabled items do not change.
  list->SetItemIndex(1);
  char space = ' ';
  list->DoKeyPress(space);
  // Item 1 was unchecked and AllowGrayed is still on, so one step of the cycle leads to grayed and
  // not to checked.
  EXPECT_EQ(list->State(1), cbGrayed);
  list->SetItemEnabled(1, false);
  list->ToggleClickCheck(1);
  // An enabled item would have gone from grayed to checked here, so an unchanged state proves that
  // the toggle was ignored.
  EXPECT_EQ(list->State(1), cbGrayed);
  // The valid indices are 0 to 2; these are the nearest ones on either side.
  for (int bad : {-1, 3}) {
    EXPECT_THROW(list->Checked(bad), EListError);
    EXPECT_THROW(list->SetState(bad, cbChecked), EListError);
  }
}

TEST_F(TreeViews, NodesOrderAndNavigation) {
  auto* tree = Add<TTreeView>();
  TTreeNodes* n = tree->Items();
  TTreeNode* a = n->Add(nullptr, "A");
  // Add takes a sibling, not a parent: C lands at the top level beside A. Insert below puts B in
  // front of the node it is given, which makes the top level A, B, C.
  TTreeNode* c = n->Add(a, "C");
  TTreeNode* b = n->Insert(c, "B");
  TTreeNode* a1 = n->AddChild(a, "a1");
  TTreeNode* a0 = n->AddChildFirst(a, "a0");
  int payload = 5;
  TTreeNode* b1 = n->AddChildObject(b, "b1", &payload);
  EXPECT_EQ(n->Count(), 6);
  std::vector<AnsiString> order;
  // GetNext walks depth first, a parent before its children and the children before the next
  // sibling. AbsoluteIndex and Item count in the same order, so b1 is number 4 after A, a0, a1 and
  // B.
  for (TTreeNode* x = n->GetFirstNode(); x; x = x->GetNext()) order.push_back(x->Text());
  EXPECT_EQ(order, (std::vector<AnsiString>{"A", "a0", "a1", "B", "b1", "C"}));
  EXPECT_EQ(n->Item(4), b1);
  EXPECT_EQ(b1->AbsoluteIndex(), 4);
  EXPECT_EQ(b1->Data(), &payload);
  EXPECT_EQ(b1->Level(), 1);
  EXPECT_EQ(a1->Index(), 1);
  // Going back from B leads to the last node of A's subtree, not to A itself, which is B's
  // previous sibling.
  EXPECT_EQ(b->GetPrev(), a1);
  EXPECT_EQ(a->getNextSibling(), b);
  EXPECT_EQ(a->Count(), 2);
  EXPECT_TRUE(a->HasChildren());
  EXPECT_EQ(a0->Parent(), a);
  EXPECT_THROW(n->Item(6), EListError);
  // The Qt tree mirrors the nodes.
  auto* w = static_cast<QTreeWidget*>(tree->Widget());
  ASSERT_EQ(w->topLevelItemCount(), 3);
  EXPECT_EQ(w->topLevelItem(1)->text(0), "B");
  EXPECT_EQ(w->topLevelItem(0)->child(1)->text(0), "a1");
  // Moving and deleting.
  b1->MoveTo(a0, naAddChild);
  EXPECT_EQ(b1->Parent(), a0);
  EXPECT_EQ(w->topLevelItem(0)->child(0)->child(0)->text(0), "b1");
  std::vector<AnsiString> deleted;
  // The handler reads the node's text, so a node must still be intact when OnDeletion is raised
  // for it.
  tree->OnDeletion = [&](TObject*, TTreeNode* x) { deleted.push_back(x->Text()); };
  a->Delete();
  // A subtree goes from the bottom up and from the last child to the first: a1, then b1 (moved
  // under a0 above), then a0, and A at the end. Four of the six nodes are gone, leaving B and C.
  EXPECT_EQ(deleted, (std::vector<AnsiString>{"a1", "b1", "a0", "A"}));
  EXPECT_EQ(n->Count(), 2);
  EXPECT_EQ(w->topLevelItemCount(), 2);
}

TEST_F(TreeViews, SelectionAndExpansionEventsMayRefuse) {
  auto* tree = Add<TTreeView>();
  TTreeNode* a = tree->Items()->Add(nullptr, "A");
  TTreeNode* a1 = tree->Items()->AddChild(a, "a1");
  TTreeNode* b = tree->Items()->Add(nullptr, "B");
  std::vector<AnsiString> changes;
  tree->OnChange = [&](TObject*, TTreeNode* x) { changes.push_back(x ? x->Text() : AnsiString("-")); };
  bool allow = true;
  // One flag steers every answer of the handler, so the test can switch between allowing and
  // refusing without assigning a new one.
  tree->OnChanging = [&](TObject*, TTreeNode*, bool& ok) { ok = allow; };
  auto* w = static_cast<QTreeWidget*>(tree->Widget());
  // The user's choice (Qt's current item) goes through OnChanging.
  w->setCurrentItem(w->topLevelItem(1));
  EXPECT_EQ(tree->Selected(), b);
  allow = false;
  w->setCurrentItem(w->topLevelItem(0));
  // By the time of a refusal Qt may already have moved its current item; Selected must still name
  // B, and OnChange must not report the attempt, so the log below holds a single entry.
  EXPECT_EQ(tree->Selected(), b);
  EXPECT_EQ(changes, (std::vector<AnsiString>{"B"}));
  allow = true;
  a->SetSelected(true);
  EXPECT_TRUE(a->Selected());
  EXPECT_EQ(changes.back(), "A");
  // Expanding: refused by OnExpanding, reported by OnExpanded.
  int expanded = 0;
  bool expand = false;
  tree->OnExpanding = [&](TObject*, TTreeNode*, bool& ok) { ok = expand; };
  tree->OnExpanded = [&](TObject*, TTreeNode*) { ++expanded; };
  a->Expand(false);
  EXPECT_FALSE(a->Expanded());
  // This opens the branch from the Qt side, without going through Expand, and OnExpanding has to
  // be able to refuse it there as well.
  w->expandItem(w->topLevelItem(0));
  EXPECT_FALSE(a->Expanded());
  expand = true;
  a->Expand(false);
  EXPECT_TRUE(a->Expanded());
  EXPECT_TRUE(a1->IsVisible());
  // Three attempts were made and two were refused; only the one that succeeded is reported.
  EXPECT_EQ(expanded, 1);
}

TEST_F(TreeViews, SortingKeepsTheTreeInOrder) {
  auto* tree = Add<TTreeView>();
  for (const char* s : {"pear", "Apple", "fig"}) tree->Items()->Add(nullptr, s);
  // The node is fetched by its absolute index while the tree is still flat and unsorted. After the
  // sort, or once children exist ahead of it, the same index would name another node.
  TTreeNode* fig = tree->Items()->Item(2);
  tree->Items()->AddChild(fig, "z");
  tree->Items()->AddChild(fig, "b");
  // Setting the sort type orders the nodes already there, at every level: fig's children z and b
  // change places too, and they stay under fig.
  tree->SetSortType(stText);
  std::vector<AnsiString> order;
  for (TTreeNode* x = tree->Items()->GetFirstNode(); x; x = x->GetNext()) order.push_back(x->Text());
  EXPECT_EQ(order, (std::vector<AnsiString>{"Apple", "fig", "b", "z", "pear"}));
  // From here on the sort also governs new nodes: banana goes between Apple and fig instead of to
  // the end, and the Qt item must take the same place.
  tree->Items()->Add(nullptr, "banana");
  EXPECT_EQ(tree->Items()->Item(1)->Text(), "banana");
  EXPECT_EQ(static_cast<QTreeWidget*>(tree->Widget())->topLevelItem(1)->text(0), "banana");
  // Text edits re-sort among siblings.
  tree->Items()->GetFirstNode()->SetText("zucchini");
  EXPECT_EQ(tree->Items()->GetFirstNode()->Text(), "banana");
}

TEST_F(ListViews, ReportColumnsItemsAndSubItems) {
  auto* lv = Add<TListView>();
  lv->SetViewStyle(vsReport);
  lv->SetReadOnly(true);
  lv->SetRowSelect(true);
  TListColumn* name = lv->Columns()->Add();
  name->SetCaption(AnsiString(CP1251("Отчёт")));
  name->SetWidth(120);
  lv->Columns()->Add()->SetCaption("Date");
  int data = 1;
  TListItem* it = lv->Items()->Add();
  it->SetCaption("Sales");
  it->SubItems()->Add("01.02.2003");
  it->SetData(&data);
  auto* w = static_cast<QTreeWidget*>(lv->Widget());
  ASSERT_EQ(w->topLevelItemCount(), 1);
  // The Qt tree holds the caption in column 0, so sub-item n appears in column n + 1. That is why
  // SubItems string 0 is looked up as text(1) below.
  EXPECT_EQ(w->columnCount(), 2);
  EXPECT_EQ(AnsiFromQString(w->headerItem()->text(0)), CP1251("Отчёт"));
  EXPECT_EQ(w->columnWidth(0), 120);
  EXPECT_FALSE(w->isHeaderHidden());
  EXPECT_EQ(w->topLevelItem(0)->text(1), "01.02.2003");
  it->SubItems()->Strings(0);
  // Only the string list is touched here, so the list itself has to pass the change on to the Qt
  // item.
  it->SubItems()->SetStrings(0, "02.03.2004");
  EXPECT_EQ(w->topLevelItem(0)->text(1), "02.03.2004");
  // Other styles show no header.
  lv->SetViewStyle(vsList);
  EXPECT_TRUE(w->isHeaderHidden());
  lv->SetViewStyle(vsReport);
  // Column clicks.
  TListColumn* clicked = nullptr;
  lv->OnColumnClick = [&](TObject*, TListColumn* c) { clicked = c; };
  // Raising the header's own signal stands in for a mouse click, which would need the header to be
  // laid out and its section located.
  emit w->header()->sectionClicked(1);
  EXPECT_EQ(clicked, lv->Columns()->Items(1));
}

TEST_F(ListViews, SelectionSortingFindingAndDeleting) {
  auto* lv = Add<TListView>();
  lv->SetViewStyle(vsReport);
  lv->Columns()->Add();
  for (const char* s : {"delta", "Alpha", "charlie", "bravo"}) lv->Items()->Add()->SetCaption(s);
  std::vector<std::pair<AnsiString, bool>> events;
  lv->OnSelectItem = [&](TObject*, TListItem* i, bool sel) { events.push_back({i->Caption(), sel}); };
  lv->SetSelected(lv->Items()->Item(2));
  EXPECT_EQ(lv->Selected()->Caption(), "charlie");
  EXPECT_EQ(lv->ItemIndex(), 2);
  // The user's selection reports the item that lost it and the one that got it.
  auto* w = static_cast<QTreeWidget*>(lv->Widget());
  // Drops whatever the selection made from code has logged, so that the next check sees the user's
  // change alone.
  events.clear();
  w->setCurrentItem(w->topLevelItem(0));
  // The order matters to handlers: the old item is reported as deselected before the new one is
  // reported as selected.
  EXPECT_EQ(events, (std::vector<std::pair<AnsiString, bool>>{{"charlie", false}, {"delta", true}}));
  lv->SetSortType(stText);
  std::vector<AnsiString> order;
  for (int i = 0; i < lv->Items()->Count(); ++i) order.push_back(lv->Items()->Item(i)->Caption());
  EXPECT_EQ(order, (std::vector<AnsiString>{"Alpha", "bravo", "charlie", "delta"}));
  EXPECT_EQ(w->topLevelItem(3)->text(0), "delta");
  EXPECT_EQ(lv->Selected()->Caption(), "delta");  // the selection moves along
  // A positive result puts a after b, so this sorts longer captions first. Comparing delta with
  // charlie gives 7 - 5 = 2, which moves charlie ahead; the other three are all five long, so
  // their order is left unchecked.
  lv->OnCompare = [](TObject*, TListItem* a, TListItem* b, int, int& r) {
    r = static_cast<int>(b->Caption().size()) - static_cast<int>(a->Caption().size());
  };
  lv->AlphaSort();
  EXPECT_EQ(lv->Items()->Item(0)->Caption(), "charlie");
  // The three flags are partial match, inclusive start and wrap. A partial search finds delta from
  // "DEL" regardless of case, while the next call, asking for the whole caption, finds nothing.
  EXPECT_EQ(lv->FindCaption(0, "DEL", true, true, false)->Caption(), "delta");
  EXPECT_EQ(lv->FindCaption(0, "del", false, true, false), nullptr);
  // The search starts at item 1 and charlie stands at 0, so it is found only because the search
  // wraps round.
  EXPECT_EQ(lv->FindCaption(1, "charlie", false, false, true)->Caption(), "charlie");
  std::vector<AnsiString> gone;
  lv->OnDeletion = [&](TObject*, TListItem* i) { gone.push_back(i->Caption()); };
  lv->Items()->Item(0)->Delete();
  EXPECT_EQ(gone, (std::vector<AnsiString>{"charlie"}));
  EXPECT_EQ(w->topLevelItemCount(), 3);
  lv->Items()->Clear();
  EXPECT_EQ(lv->Selected(), nullptr);
  EXPECT_THROW(lv->Items()->Item(0), EListError);
}

TEST_F(Calendars, PickerValuesAndLimits) {
  auto* dtp = Add<TDateTimePicker>();
  // A TDateTime counts days, so 1.0 / 24 allows an hour between creating the picker and reading
  // the clock. The 1e-6 used further down is a little under a tenth of a second.
  EXPECT_NEAR(dtp->DateTime(), Now(), 1.0 / 24);
  TDateTime d = EncodeDate(2003, 4, 15) + EncodeTime(10, 30, 0, 0);
  dtp->SetDateTime(d);
  EXPECT_NEAR(dtp->DateTime(), d, 1e-6);
  // Date keeps the time; Time keeps the date.
  dtp->SetDate(EncodeDate(2004, 1, 2));
  EXPECT_NEAR(dtp->DateTime(), EncodeDate(2004, 1, 2) + EncodeTime(10, 30, 0, 0), 1e-6);
  dtp->SetTime(EncodeTime(8, 0, 0, 0));
  EXPECT_NEAR(dtp->DateTime(), EncodeDate(2004, 1, 2) + EncodeTime(8, 0, 0, 0), 1e-6);
  auto* edit = static_cast<QDateTimeEdit*>(dtp->Widget());
  EXPECT_EQ(edit->date(), QDate(2004, 1, 2));
  int changes = 0;
  dtp->OnChange = [&](TObject*) { ++changes; };
  edit->setDate(QDate(2005, 6, 7));  // the user's change
  EXPECT_EQ(changes, 1);
  // Date returns the whole value including the time of day, so the 8:00 set earlier is part of
  // what is expected.
  EXPECT_NEAR(dtp->Date(), EncodeDate(2005, 6, 7) + EncodeTime(8, 0, 0, 0), 1e-6);
  dtp->SetMinDate(EncodeDate(2005, 1, 1));
  dtp->SetMaxDate(EncodeDate(2005, 12, 31));
  // Written out with try and catch because the message is checked as well as the type; ADD_FAILURE
  // catches the case where nothing is thrown.
  try {
    dtp->SetDate(EncodeDate(2006, 1, 1));
    ADD_FAILURE();
  } catch (const ECommonCalendarError& e) {
    EXPECT_EQ(e.Message, "Date exceeds maximum of " + DateToStr(EncodeDate(2005, 12, 31)));
  }
  try {
    dtp->SetDate(EncodeDate(2004, 12, 31));
    ADD_FAILURE();
  } catch (const ECommonCalendarError& e) {
    EXPECT_EQ(e.Message, "Date is less than minimum of " + DateToStr(EncodeDate(2005, 1, 1)));
  }
  // The new minimum would lie one day past the maximum of 2005-12-31.
  EXPECT_THROW(dtp->SetMinDate(EncodeDate(2006, 1, 1)), ECommonCalendarError);
  // Dates before 1899-12-30 count backwards; the time still adds.
  dtp->SetMinDate(0);
  // Zero lifts a limit instead of setting one at day 0; otherwise the negative date that follows
  // would be below the minimum.
  dtp->SetMaxDate(0);
  dtp->SetDateTime(-1.25);
  // The whole part, -1, is the day before 1899-12-30, and the fraction counts forward from that
  // day's midnight: 0.25 of a day is 6:00. Plain arithmetic on -1.25 would give 18:00 on December
  // 28 instead.
  EXPECT_EQ(edit->dateTime(), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
  EXPECT_NEAR(dtp->DateTime(), -1.25, 1e-6);
  dtp->SetKind(dtkTime);
  EXPECT_FALSE(edit->calendarPopup());
}

TEST_F(Calendars, MonthCalendarDateAndRange) {
  auto* cal = Add<TMonthCalendar>();
  EXPECT_EQ(cal->Date(), Date());
  cal->SetDate(EncodeDate(2003, 2, 10));
  auto* w = static_cast<QCalendarWidget*>(cal->Widget());
  EXPECT_EQ(w->selectedDate(), QDate(2003, 2, 10));
  EXPECT_EQ(cal->EndDate(), cal->Date());
  cal->SetMultiSelect(true);
  cal->MaxSelectRange = 7;
  cal->SetEndDate(EncodeDate(2003, 2, 12));
  EXPECT_EQ(cal->EndDate(), EncodeDate(2003, 2, 12));
  cal->SetEndDate(EncodeDate(2003, 3, 30));  // longer than the range allows
  // The range counts both its ends, so seven days from February 10 end on the 16th, not the 17th.
  EXPECT_EQ(cal->EndDate(), EncodeDate(2003, 2, 16));
  int changes = 0;
  cal->OnChange = [&](TObject*) { ++changes; };
  w->setSelectedDate(QDate(2003, 2, 20));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(cal->Date(), EncodeDate(2003, 2, 20));
  cal->SetMaxDate(EncodeDate(2003, 2, 25));
  EXPECT_THROW(cal->SetDate(EncodeDate(2003, 3, 1)), ECommonCalendarError);
}

TEST_F(RichEdits, AttributesAndFindingText) {
  auto* rich = Add<TRichEdit>();
  rich->Lines()->Add("First line");
  rich->Lines()->Add("second LINE here");
  EXPECT_EQ(rich->FindText("line", 0, 100, {}), 6);
  // Offsets count a line break as two characters: "First line" takes 0 to 9, the second line
  // starts at 12, and LINE stands 7 further on, at 19. Starting at 7 skips the match at 6.
  EXPECT_EQ(rich->FindText("line", 7, 100, {}), 19);
  EXPECT_EQ(rich->FindText("line", 7, 100, {stMatchCase}), -1);
  // The letters occur only as the start of "second", which is not a whole word.
  EXPECT_EQ(rich->FindText("sec", 0, 100, {stWholeWord}), -1);
  EXPECT_EQ(rich->FindText("here", 0, 10, {}), -1);  // outside the range
  rich->SetSelStart(0);
  rich->SetSelLength(5);
  rich->SelAttributes()->SetStyle({fsBold});
  rich->SelAttributes()->SetColor(clRed);
  rich->SelAttributes()->SetSize(14);
  EXPECT_TRUE(rich->SelAttributes()->Style().Contains(fsBold));
  EXPECT_EQ(rich->SelAttributes()->Color(), clRed);
  EXPECT_EQ(rich->SelAttributes()->Size(), 14);
  // Text elsewhere keeps the defaults.
  rich->SetSelStart(14);
  rich->SetSelLength(0);
  EXPECT_FALSE(rich->SelAttributes()->Style().Contains(fsBold));
  rich->DefAttributes()->SetName("Courier New");
  rich->DefAttributes()->SetSize(11);
  EXPECT_EQ(rich->DefAttributes()->Name(), "Courier New");
  EXPECT_EQ(rich->DefAttributes()->Size(), 11);
  rich->Paragraph()->SetAlignment(taCenter);
  EXPECT_EQ(rich->Paragraph()->Alignment(), taCenter);
  rich->Paragraph()->SetLeftIndent(20);
  EXPECT_EQ(rich->Paragraph()->LeftIndent(), 20);
}

TEST_F(Animations, FramesRepetitionsAndResources) {
  TBitmap strip;
  strip.SetSize(40, 10);
  for (int f = 0; f < 4; ++f) {
    // Each frame gets its own shade of red, 0, 60, 120 and 180, so that a painted pixel tells
    // which frame is shown.
    strip.Canvas()->Brush()->SetColor(RGB(f * 60, 0, 0));
    strip.Canvas()->FillRect(Rect(f * 10, 0, f * 10 + 10, 10));
  }
  RegisterAnimation("ZOT", &strip, 10);
  auto* a = Add<TAnimate>();
  EXPECT_THROW(a->SetResName("MISSING"), EInvalidOperation);
  a->SetResName("zot");
  // The strip is cut into frames of the registered width: 40 / 10 = 4. The name was registered as
  // "ZOT", so the lookup ignores case.
  EXPECT_EQ(a->FrameCount(), 4);
  EXPECT_EQ(a->FrameWidth(), 10);
  EXPECT_EQ(a->Width(), 10);  // sized to its frames
  EXPECT_EQ(a->CurrentFrame(), 1);
  std::vector<AnsiString> log;
  a->OnStart = [&](TObject*) { log.push_back("start"); };
  a->OnStop = [&](TObject*) { log.push_back("stop"); };
  a->SetStartFrame(2);
  a->SetStopFrame(3);
  a->SetRepetitions(2);
  a->SetActive(true);
  std::vector<int> frames{a->CurrentFrame()};
  // The size limit ends the loop even if the animation never stops by itself, so a fault shows up
  // as a wrong list and not as a hang.
  while (a->Active() && frames.size() < 20) {
    a->NextFrame();
    frames.push_back(a->CurrentFrame());
  }
  // Two passes over frames 2 and 3 give the first four entries. The last NextFrame finds no
  // repetition left: it stops the animation and stays on frame 3, which adds the second 3.
  EXPECT_EQ(frames, (std::vector<int>{2, 3, 2, 3, 3}));
  EXPECT_EQ(log, (std::vector<AnsiString>{"start", "stop"}));
  // Endless play runs until stopped; the timer drives it.
  a->Play(1, 0, 0);
  // qWait keeps the event loop running, without which no timer could fire.
  QTest::qWait(300);
  EXPECT_TRUE(a->Active());
  a->Stop();
  EXPECT_FALSE(a->Active());
  a->Seek(4);
  EXPECT_EQ(a->CurrentFrame(), 4);
  // The frame shown is painted.
  form->Show();
  QImage img = a->Widget()->grab().toImage();
  // Frames are numbered from 1, so frame 4 was drawn with f = 3, and 3 * 60 gives the red of 180.
  EXPECT_EQ(img.pixelColor(5, 5), QColor(180, 0, 0));
  form->Hide();
  // Built-in clips have frames of their own.
  a->SetCommonAVI(aviCopyFiles);
  EXPECT_GT(a->FrameCount(), 1);
  // Choosing a built-in clip clears the resource name set before, so the two sources do not
  // compete.
  EXPECT_TRUE(a->ResName().empty());
}

TEST_F(Animations, PaintBoxDrawsOnPaint) {
  auto* box = Add<TPaintBox>();
  box->SetBounds(0, 0, 50, 40);
  box->OnPaint = [&](TObject*) {
    box->Canvas()->Brush()->SetColor(clBlue);
    box->Canvas()->FillRect(Rect(0, 0, 25, 40));
  };
  // Text can be measured outside OnPaint, even before the form has been shown.
  EXPECT_GT(box->Canvas()->TextWidth("abc"), 0);
  form->Show();
  // Grabbing renders the widget, which runs OnPaint; the pixel checked lies in the left half that
  // the handler fills.
  QImage img = box->Widget()->grab().toImage();
  EXPECT_EQ(img.pixelColor(10, 10), QColor(0, 0, 255));
  form->Hide();
}
