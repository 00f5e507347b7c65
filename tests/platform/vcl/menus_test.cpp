// Focus: menus: the shortcut texts, the item tree and its errors, group
// indexes, radio and auto-check items, clicks through the Qt actions, merging
// of main menus by group index (by hand and by form activation), popup menus
// and menus read from a form file.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "platform/vcl/filer.h"
#include "platform/vcl/formfile.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/qtstring.h"
#include "platform/vcl/stdctrls.h"

namespace {

// Checks menus at two levels: the item tree with its own properties and errors, and the Qt actions
// and bars that the tree feeds, since a user sees and triggers the latter. The helpers build items
// and read captions from either level. An item is owned by the component passed to it, while its
// place in a menu comes from Add or Insert, so owner and parent are separate matters. Later tests
// put menus on forms, where activation, hiding and freeing drive merging, and read menus from form
// text and write them back.
TMenuItem* Item(TComponent* owner, const AnsiString& caption, int group = 0) {
  auto* i = new TMenuItem(owner);
  i->SetCaption(caption);
  i->SetGroupIndex(group);
  return i;
}

std::vector<AnsiString> Captions(const std::vector<TMenuItem*>& items) {
  std::vector<AnsiString> out;
  for (TMenuItem* i : items) out.push_back(i->Caption());
  return out;
}

// Reads the bar's Qt actions, so it shows what a merge did to the visible bar and not just to the
// item lists.
std::vector<AnsiString> BarTexts(const TMainMenu* menu) {
  std::vector<AnsiString> out;
  for (QAction* a : menu->MenuBar()->actions()) out.push_back(AnsiFromQString(a->text()));
  return out;
}

// Only an E is caught; another exception type leaves the helper and fails the test. The fallback
// text makes a missing throw show up in the comparison.
template <class E>
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const E& e) {
    return e.Message;
  }
  return "no exception";
}

}  // namespace

TEST(ShortCut, TextOfKeys) {
  // A shortcut is a key code in the low byte with modifier flags above it. The text names the
  // modifiers in the fixed order Shift, Ctrl, Alt. A key without a name, such as 0xFF, gives an
  // empty text even with Ctrl set.
  struct Row {
    TShortCut sc;
    const char* text;
  } rows[] = {
      {static_cast<TShortCut>(scCtrl | VK_F9), "Ctrl+F9"},
      {static_cast<TShortCut>(scShift | VK_F6), "Shift+F6"},
      {VK_F6, "F6"},
      {static_cast<TShortCut>(scShift | scCtrl | 'A'), "Shift+Ctrl+A"},
      {static_cast<TShortCut>(scShift | scCtrl | scAlt | '7'), "Shift+Ctrl+Alt+7"},
      {static_cast<TShortCut>(scAlt | VK_DELETE), "Alt+Del"},
      {VK_INSERT, "Ins"},
      {VK_RETURN, "Enter"},
      {VK_ESCAPE, "Esc"},
      {VK_BACK, "BkSp"},
      {VK_TAB, "Tab"},
      {VK_SPACE, "Space"},
      {VK_PRIOR, "PgUp"},
      {VK_NEXT, "PgDn"},
      {VK_HOME, "Home"},
      {VK_END, "End"},
      {VK_LEFT, "Left"},
      {VK_DOWN, "Down"},
      {static_cast<TShortCut>(VK_NUMPAD0 + 5), "5"},
      {VK_ADD, "Num +"},
      {VK_F12, "F12"},
      {0x87, "F24"},
      {static_cast<TShortCut>(scCtrl | 0xBD), "Ctrl+-"},
      {0, ""},
      {static_cast<TShortCut>(scCtrl | 0xFF), ""},
  };
  for (const Row& r : rows) EXPECT_EQ(ShortCutToText(r.sc), r.text) << r.text;
}

TEST(ShortCut, TextBackToKeys) {
  // Reading is looser than writing: letter case and the order of modifiers do not matter, and ^
  // means Ctrl. A text with an unknown or lacking key gives 0 as a whole, so "Ctrl+F99" does not
  // leave a bare Ctrl.
  struct Row {
    const char* text;
    TShortCut sc;
  } rows[] = {
      {"Ctrl+F9", static_cast<TShortCut>(scCtrl | VK_F9)},
      {"ctrl+f9", static_cast<TShortCut>(scCtrl | VK_F9)},
      {"^F9", static_cast<TShortCut>(scCtrl | VK_F9)},
      {"Ctrl+Shift+A", static_cast<TShortCut>(scShift | scCtrl | 'A')},
      {"Shift+Ctrl+A", static_cast<TShortCut>(scShift | scCtrl | 'A')},
      {"Alt+Del", static_cast<TShortCut>(scAlt | VK_DELETE)},
      {"Shift+F6", static_cast<TShortCut>(scShift | VK_F6)},
      {"PGDN", VK_NEXT},
      {"5", '5'},
      {"Num +", VK_ADD},
      {"Ctrl+", 0},
      {"", 0},
      {"Bogus", 0},
      {"Ctrl+F99", 0},
  };
  for (const Row& r : rows) EXPECT_EQ(TextToShortCut(r.text), r.sc) << r.text;
  // Every named key survives the round trip.
  for (unsigned k = 8; k <= 0xFF; ++k) {
    AnsiString t = ShortCutToText(static_cast<TShortCut>(k | scCtrl));
    if (t.empty()) continue;
    TShortCut back = TextToShortCut(t);
    // Texts are compared, not codes: the keypad 5 is written as "5", which reads back as the main
    // key '5'.
    EXPECT_EQ(ShortCutToText(back), t) << k;
  }
}

TEST(ShortCut, KeysAndShiftStates) {
  TShortCut sc = ShortCut(VK_F9, TShiftState{ssCtrl, ssShift});
  EXPECT_EQ(sc, scCtrl | scShift | VK_F9);
  unsigned short key = 0;
  TShiftState shift;
  ShortCutToKey(sc, key, shift);
  EXPECT_EQ(key, VK_F9);
  EXPECT_TRUE(shift.Contains(ssCtrl) && shift.Contains(ssShift) && !shift.Contains(ssAlt));
  EXPECT_EQ(ShortCut(0x1FF, TShiftState{}), 0);
}

TEST(MenuCaption, HotkeysAndComparison) {
  EXPECT_EQ(StripHotkey("&File"), "File");
  // A doubled && is a literal ampersand and becomes one &; a single one marks the hotkey and goes.
  EXPECT_EQ(StripHotkey("Save && &Exit"), "Save & Exit");
  // The comparison drops the hotkey mark and folds case in the Cyrillic code page, where folding
  // ASCII alone would fail.
  EXPECT_TRUE(AnsiSameCaption(AnsiString(CP1251("&Файл")), AnsiString(CP1251("фАЙЛ"))));
  EXPECT_FALSE(AnsiSameCaption("&File", "Fil"));
}

TEST(MenuItems, TreeOperationsAndTheirErrors) {
  TMainMenu menu(nullptr);
  TMenuItem* file = Item(&menu, "&File");
  TMenuItem* edit = Item(&menu, "&Edit");
  menu.Items()->Add(file);
  menu.Items()->Add(edit);
  TMenuItem* open = Item(&menu, "&Open...");
  TMenuItem* line = Item(&menu, "-");
  TMenuItem* exit = Item(&menu, "E&xit");
  file->Add({open, exit});
  file->Insert(1, line);
  EXPECT_EQ(file->Count(), 3);
  EXPECT_EQ(file->IndexOf(line), 1);
  EXPECT_TRUE(line->IsLine());
  EXPECT_TRUE(line->Handle()->isSeparator());
  EXPECT_EQ(file->Find("exit"), exit);
  EXPECT_EQ(file->Find("Nothing"), nullptr);
  EXPECT_EQ(exit->Parent(), file);
  EXPECT_EQ(exit->GetParentMenu(), &menu);
  EXPECT_EQ(exit->MenuIndex(), 2);
  EXPECT_EQ(file->SubMenu()->actions().size(), 3);
  EXPECT_EQ(exit->GetParentComponent(), file);
  // A top item names the menu itself as its parent component, not the root item it sits in.
  EXPECT_EQ(file->GetParentComponent(), &menu);

  EXPECT_EQ(MessageOf<EMenuError>([&] { file->Delete(3); }), "Menu index out of range");
  EXPECT_EQ(MessageOf<EMenuError>([&] { edit->Add(open); }), "Menu inserted twice");
  EXPECT_EQ(MessageOf<EMenuError>([&] { edit->Remove(open); }), "Sub-menu is not in menu");
  // On an item without children Items raises EMenuError; with children a bad index raises
  // EListError, as the next check shows.
  EXPECT_EQ(MessageOf<EMenuError>([&] { edit->Items(0); }), "Menu index out of range");
  EXPECT_THROW(file->Items(7), EListError);

  // Delete takes an item out without freeing it; Clear frees.
  file->Delete(0);
  EXPECT_EQ(open->Parent(), nullptr);
  EXPECT_EQ(file->Count(), 2);
  exit->SetMenuIndex(0);
  EXPECT_EQ(file->Items(0), exit);
  // Five items belong to the menu here, Open included, since Delete left its owner alone. Clear
  // frees Exit and the line, which leaves three.
  int before = menu.ComponentCount();
  file->Clear();
  EXPECT_EQ(file->Count(), 0);
  EXPECT_EQ(menu.ComponentCount(), before - 2);
  delete open;
  // Freeing an item takes it out of its parent, with its children.
  TMenuItem* sub = Item(&menu, "Sub");
  edit->Add(sub);
  sub->Add(Item(&menu, "Deep"));
  // Takes Edit, Sub and Deep with it, so of the menu's components only File is left.
  delete edit;
  EXPECT_EQ(menu.Items()->Count(), 1);
  EXPECT_EQ(menu.ComponentCount(), 1);
}

TEST(MenuItems, GroupIndexesRippleAndRefuseToGoDown) {
  TMainMenu menu(nullptr);
  TMenuItem* a = Item(&menu, "A", 2);
  TMenuItem* b = Item(&menu, "B", 1);
  menu.Items()->Add(a);
  menu.Items()->Add(b);
  // An item added after a higher group index takes that index.
  EXPECT_EQ(b->GroupIndex(), 2);
  TMenuItem* c = Item(&menu, "C", 3);
  menu.Items()->Add(c);
  // Raising an item's index raises the items after it...
  a->SetGroupIndex(5);
  EXPECT_EQ(b->GroupIndex(), 5);
  EXPECT_EQ(c->GroupIndex(), 5);
  // ...and an index lower than a previous item's is refused.
  EXPECT_EQ(MessageOf<EMenuError>([&] { c->SetGroupIndex(1); }),
            "GroupIndex cannot be less than a previous menu item's GroupIndex");
  EXPECT_EQ(c->GroupIndex(), 5);
}

TEST(MenuItems, RadioItemsAutoCheckAndClicks) {
  TPopupMenu menu(nullptr);
  TMenuItem* fast = Item(&menu, "Fast", 55);
  TMenuItem* normal = Item(&menu, "Normal", 55);
  TMenuItem* slow = Item(&menu, "Slow", 55);
  for (TMenuItem* i : {fast, normal, slow}) {
    i->SetRadioItem(true);
    menu.Items()->Add(i);
  }
  normal->SetChecked(true);
  slow->SetChecked(true);
  EXPECT_FALSE(normal->Checked());
  EXPECT_TRUE(slow->Checked());
  EXPECT_TRUE(slow->Handle()->isChecked());

  int clicks = 0;
  TObject* sender = nullptr;
  fast->OnClick = [&](TObject* s) {
    ++clicks;
    sender = s;
  };
  // QAction::trigger flips the mark of a checkable action by itself, so the item has to set it
  // back to its own state.
  fast->Handle()->trigger();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(sender, fast);
  // The check mark is the item's: the trigger does not flip it.
  EXPECT_FALSE(fast->Checked());
  EXPECT_FALSE(fast->Handle()->isChecked());
  fast->SetEnabled(false);
  fast->Click();
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(fast->Handle()->isEnabled());

  // Group 60 keeps the toggle out of the radio group and is not below 55, so adding it leaves the
  // index as given.
  TMenuItem* toggle = Item(&menu, "Toggle", 60);
  toggle->SetAutoCheck(true);
  menu.Items()->Add(toggle);
  toggle->Handle()->trigger();
  EXPECT_TRUE(toggle->Checked());
  toggle->Click();
  EXPECT_FALSE(toggle->Checked());
}

TEST(MenuItems, ActionShowsCaptionShortcutAndHint) {
  TPopupMenu menu(nullptr);
  TMenuItem* run = Item(&menu, "&Run");
  run->SetShortCut(static_cast<TShortCut>(scCtrl | VK_F9));
  // The part before | becomes the tool tip, the part after it the status tip.
  run->SetHint("Run a module|Runs the chosen module");
  run->SetVisible(false);
  menu.Items()->Add(run);
  // The tab sets the shortcut text apart from the caption, and Qt menus draw it in a column of its
  // own.
  EXPECT_EQ(AnsiFromQString(run->Handle()->text()), "&Run\tCtrl+F9");
  EXPECT_EQ(AnsiFromQString(run->Handle()->toolTip()), "Run a module");
  EXPECT_EQ(AnsiFromQString(run->Handle()->statusTip()), "Runs the chosen module");
  EXPECT_FALSE(run->Handle()->isVisible());
  EXPECT_EQ(menu.FindItemByShortCut(static_cast<TShortCut>(scCtrl | VK_F9)), nullptr);  // hidden
  run->SetVisible(true);
  EXPECT_EQ(menu.FindItemByShortCut(static_cast<TShortCut>(scCtrl | VK_F9)), run);
  int clicks = 0;
  run->OnClick = [&](TObject*) { ++clicks; };
  // IsShortCut also clicks the item it finds; the call without Ctrl finds none, so the count stays
  // at 1.
  EXPECT_TRUE(menu.IsShortCut(VK_F9, TShiftState{ssCtrl}));
  EXPECT_FALSE(menu.IsShortCut(VK_F9, TShiftState{}));
  EXPECT_EQ(clicks, 1);
}

// A separator ("-") is a line alone: its action has no text that a style
// would draw beside the line. A caption changed to "-" and back follows.
TEST(MenuItems, SeparatorsCarryNoText) {
  TPopupMenu menu(nullptr);
  TMenuItem* line = Item(&menu, "-");
  menu.Items()->Add(line);
  EXPECT_TRUE(line->IsLine());
  EXPECT_TRUE(line->Handle()->isSeparator());
  EXPECT_TRUE(line->Handle()->text().isEmpty());
  line->SetCaption("Open");
  EXPECT_FALSE(line->Handle()->isSeparator());
  EXPECT_EQ(AnsiFromQString(line->Handle()->text()), "Open");
  line->SetCaption("-");
  EXPECT_TRUE(line->Handle()->text().isEmpty());
}

TEST(MenuMerge, ItemsOfTheSameGroupReplaceAndOthersInterleave) {
  TMainMenu main(nullptr), child(nullptr);
  for (auto [c, g] : {std::pair{"File", 0}, {"Edit", 1}, {"Window", 5}, {"Help", 9}})
    main.Items()->Add(Item(&main, c, g));
  for (auto [c, g] : {std::pair{"Records", 1}, {"Search", 1}, {"Report", 3}, {"Tools", 7}, {"Extra", 12}})
    child.Items()->Add(Item(&child, c, g));
  main.Merge(&child);
  // Edit (1) gives way to both child items of group 1. Report (3) goes between File (0) and Window
  // (5), Tools (7) before Help (9), and Extra (12) last.
  std::vector<AnsiString> merged{"File", "Records", "Search", "Report", "Window", "Tools", "Help", "Extra"};
  EXPECT_EQ(Captions(main.ShownItems()), merged);
  EXPECT_EQ(BarTexts(&main), merged);
  EXPECT_EQ(main.MergedMenu(), &child);
  EXPECT_EQ(main.Items()->Merged(), child.Items());

  // A change in the merged menu shows at once.
  child.Items()->Items(2)->SetCaption("Reports");
  EXPECT_EQ(BarTexts(&main)[3], "Reports");
  child.Items()->Add(Item(&child, "Last", 20));
  EXPECT_EQ(BarTexts(&main).back(), "Last");

  main.Unmerge(nullptr);  // not the merged menu: nothing happens
  EXPECT_EQ(main.MergedMenu(), &child);
  main.Unmerge(&child);
  std::vector<AnsiString> own{"File", "Edit", "Window", "Help"};
  // Edit comes back: a merge hides replaced items and does not remove them.
  EXPECT_EQ(Captions(main.ShownItems()), own);
  EXPECT_EQ(BarTexts(&main), own);
}

TEST(MenuMerge, FreeingTheMergedMenuRestoresTheMainMenu) {
  TMainMenu main(nullptr);
  main.Items()->Add(Item(&main, "File", 0));
  main.Items()->Add(Item(&main, "Help", 9));
  auto* child = new TMainMenu(nullptr);
  child->Items()->Add(Item(child, "Help2", 9));
  main.Merge(child);
  EXPECT_EQ(BarTexts(&main), (std::vector<AnsiString>{"File", "Help2"}));
  // The main menu must drop its pointer here, or the next checks would read a freed menu.
  delete child;
  EXPECT_EQ(main.MergedMenu(), nullptr);
  EXPECT_EQ(BarTexts(&main), (std::vector<AnsiString>{"File", "Help"}));
}

TEST(MenuMerge, AutoMergeFollowsTheActiveForm) {
  TCustomForm* oldMain = Application->MainForm();
  (void)oldMain;
  // The test needs the main form's menu as the merge target, and CreateForm does not make this
  // form the main one if there is one already.
  auto* mainForm = static_cast<TForm*>(Application->CreateForm(TForm::StaticClass()));
  if (Application->MainForm() != mainForm) {
    // Another test made the main form; this one cannot run its sequence.
    delete mainForm;
    GTEST_SKIP() << "the application has a main form already";
  }
  auto* mainMenu = new TMainMenu(mainForm);
  mainMenu->Items()->Add(Item(mainForm, "File", 0));
  mainMenu->Items()->Add(Item(mainForm, "Help", 9));
  mainForm->SetMenu(mainMenu);

  auto* child = new TForm(nullptr);
  auto* childMenu = new TMainMenu(child);
  childMenu->Items()->Add(Item(child, "Records", 3));
  child->SetMenu(childMenu);
  // Activation is reported by a direct call, so the test does not depend on the window system
  // giving focus.
  child->WindowActivated(true);
  EXPECT_EQ(mainMenu->MergedMenu(), nullptr);  // AutoMerge off
  childMenu->SetAutoMerge(true);
  // Activated again after the switch is set; Records (3) lands between File (0) and Help (9).
  child->WindowActivated(true);
  EXPECT_EQ(BarTexts(mainMenu), (std::vector<AnsiString>{"File", "Records", "Help"}));
  // The main form's own activation leaves the merge; hiding the child undoes it.
  mainForm->WindowActivated(true);
  EXPECT_EQ(mainMenu->MergedMenu(), childMenu);
  child->Show();
  child->Hide();
  EXPECT_EQ(mainMenu->MergedMenu(), nullptr);
  child->WindowActivated(true);
  EXPECT_EQ(mainMenu->MergedMenu(), childMenu);
  delete child;
  EXPECT_EQ(mainMenu->MergedMenu(), nullptr);
  EXPECT_EQ(BarTexts(mainMenu), (std::vector<AnsiString>{"File", "Help"}));
  delete mainForm;
}

TEST(MainMenu, FormShowsItsBarAndSwapsIt) {
  TForm form(nullptr);
  form.SetClientHeight(100);
  auto* first = new TMainMenu(&form);
  first->Items()->Add(Item(&form, "Start"));
  auto* second = new TMainMenu(&form);
  second->Items()->Add(Item(&form, "Tasks"));
  form.SetMenu(first);
  form.Show();
  EXPECT_EQ(first->MenuBar()->parentWidget(), form.Widget());
  EXPECT_TRUE(first->MenuBar()->isVisible());
  // The bar takes its room outside the client area, which keeps its 100 pixels.
  EXPECT_EQ(form.ClientHeight(), 100);
  form.SetMenu(second);
  EXPECT_FALSE(first->MenuBar()->isVisible());
  EXPECT_EQ(second->MenuBar()->parentWidget(), form.Widget());
  delete second;  // the form lets go of the freed menu's bar
  EXPECT_EQ(form.Menu(), nullptr);
  form.Hide();
}

TEST(PopupMenu, PopupRaisesOnPopupAndShowsTheItems) {
  TForm form(nullptr);
  auto* popup = new TPopupMenu(&form);
  int popups = 0;
  popup->OnPopup = [&](TObject*) {
    // Rebuilt on every popup, as window lists are.
    ++popups;
    // Clear frees the items of the popup before, so each popup shows one item; without it a second
    // popup would show two.
    popup->Items()->Clear();
    popup->Items()->Add(Item(&form, "Window " + std::to_string(popups)));
  };
  // Popup returns while the menu is open; a call that waited for a choice would stop the test
  // here.
  popup->Popup(10, 10);
  EXPECT_EQ(popups, 1);
  ASSERT_EQ(popup->Handle()->actions().size(), 1);
  EXPECT_EQ(AnsiFromQString(popup->Handle()->actions()[0]->text()), "Window 1");
  popup->ClosePopup();
  // Submenus click their item when they open (menus built on demand).
  auto* parent = Item(&form, "Recent");
  popup->OnPopup = nullptr;
  popup->Items()->Add(parent);
  int opened = 0;
  parent->OnClick = [&](TObject*) {
    ++opened;
    parent->Clear();
    parent->Add(Item(&form, "entry"));
  };
  // Gives the item a submenu to open; the click handler frees this child and puts "entry" in its
  // place.
  parent->Add(Item(&form, "placeholder"));
  // Sends Qt's signal by hand, so nothing has to open on screen. The handler rebuilds the children
  // while the signal is running, so the submenu itself must outlive its items.
  emit parent->SubMenu()->aboutToShow();
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(AnsiFromQString(parent->SubMenu()->actions()[0]->text()), "entry");
}

TEST(MenuFormFile, ItemsAreReadUnderTheirMenuAndWrittenBack) {
  // Menu names a component that comes later in the text, so the reader can set it only after
  // MainMenu1 exists. Nesting gives the items their parents.
  const char* text =
      "object MenuForm: TForm\r\n"
      "  Menu = MainMenu1\r\n"
      "  object MainMenu1: TMainMenu\r\n"
      "    object mnFile: TMenuItem\r\n"
      "      Caption = '&File'\r\n"
      "      object mnOpen: TMenuItem\r\n"
      "        Caption = '&Open'\r\n"
      "        ShortCut = 16463\r\n"
      "      end\r\n"
      "      object N1: TMenuItem\r\n"
      "        Caption = '-'\r\n"
      "      end\r\n"
      "    end\r\n"
      "    object mnHelp: TMenuItem\r\n"
      "      Caption = '&Help'\r\n"
      "      GroupIndex = 9\r\n"
      "    end\r\n"
      "  end\r\n"
      "  object PopupMenu1: TPopupMenu\r\n"
      "    object mnCopy: TMenuItem\r\n"
      "      Caption = 'Copy'\r\n"
      "      RadioItem = True\r\n"
      "    end\r\n"
      "  end\r\n"
      "end\r\n";
  TForm form(nullptr);
  TReader reader(formfile::ReadAny(text));
  reader.ReadRootComponent(&form);
  auto* menu = ObjectAs<TMainMenu>(form.FindComponent("MainMenu1"));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(form.Menu(), menu);
  ASSERT_EQ(menu->Items()->Count(), 2);
  TMenuItem* file = menu->Items()->Items(0);
  EXPECT_EQ(file->Name(), "mnFile");
  EXPECT_EQ(file->Owner(), &form);
  ASSERT_EQ(file->Count(), 2);
  // 16463 is 0x404F: 0x4000 for Ctrl and 0x4F for O.
  EXPECT_EQ(file->Items(0)->ShortCut(), scCtrl | 'O');
  EXPECT_EQ(menu->Items()->Items(1)->GroupIndex(), 9);
  auto* popup = ObjectAs<TPopupMenu>(form.FindComponent("PopupMenu1"));
  ASSERT_EQ(popup->Items()->Count(), 1);
  EXPECT_TRUE(popup->Items()->Items(0)->RadioItem());

  // Written back, the items sit inside their menus again.
  TWriter writer;
  AnsiString out = formfile::WriteText(writer.WriteRootComponent(&form));
  // The search text includes line ends and indents, so it checks the nesting and order as well as
  // the values.
  EXPECT_NE(out.find("  object MainMenu1: TMainMenu\r\n    object mnFile: TMenuItem\r\n      Caption = '&File'\r\n"
                     "      object mnOpen: TMenuItem\r\n        Caption = '&Open'\r\n        ShortCut = 16463\r\n"),
            AnsiString::npos)
      << out;
  EXPECT_NE(out.find("    object mnCopy: TMenuItem\r\n"), AnsiString::npos) << out;
}

TEST(PopupMenu, RightClickOpensTheControlsOrItsParentsMenu) {
  TForm form(nullptr);
  auto* popup = new TPopupMenu(&form);
  popup->Items()->Add(Item(&form, "Copy"));
  int popups = 0;
  popup->OnPopup = [&](TObject*) { ++popups; };
  // Has no popup menu of its own, so the right click must go up to its parent, the form.
  auto* panel = new TEdit(&form);
  panel->SetParent(&form);
  form.SetPopupMenu(popup);  // the form's menu serves its controls
  form.Show();
  QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(5, 5), panel->Widget()->mapToGlobal(QPoint(5, 5)));
  // sendEvent delivers at once, so the count can be read on the next line; the event stays the
  // caller's and is sent again below.
  QApplication::sendEvent(panel->Widget(), &ev);
  EXPECT_EQ(popups, 1);
  // The control that was clicked is reported, not the form that holds the menu.
  EXPECT_EQ(popup->PopupComponent(), panel);
  popup->ClosePopup();
  popup->AutoPopup = false;
  QApplication::sendEvent(panel->Widget(), &ev);
  EXPECT_EQ(popups, 1);
  form.Hide();
}
