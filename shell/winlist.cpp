// The window list dialog.

#include "shell/winlist.h"

#include "platform/rtl/classinfo.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"
#include "platform/packs/ralib/rahtctrls.h"
#include "shell/userwindows.h"

// Lets the user pick a visible user window from a list and brings it forward. Execute fills the
// list, runs the dialog and acts on its modal result: mrOk goes to ActivateSelected, mrYes to
// FocusMainWindow, and anything else changes nothing. The list holds captions and no form
// pointers, so the window is looked up again by caption after the dialog has closed.
TWinListForm* WinListForm = nullptr;

ZOT_CLASS_INFO(TWinListForm) {}

TWinListForm::TWinListForm(TComponent* owner) : TForm(owner) {
  RegisterProgramWindowClass(StaticClass());
  SetName("WinListForm");
  SetCaption(AnsiString(CP1251("Список активных окон")));
  SetBorderStyle(bsDialog);
  SetPosition(poDesktopCenter);
  Scaled = false;
  SetClientWidth(478);
  SetClientHeight(239);

  Panel1 = new TPanel(this);
  Panel1->SetName("Panel1");
  Panel1->SetParent(this);
  Panel1->SetBounds(0, 131, 478, 108);
  Panel1->SetAlign(alBottom);
  Panel1->SetBevelOuter(bvNone);
  Panel1->SetCaption("");

  ListBox1 = new TListBox(this);
  ListBox1->SetName("ListBox1");
  ListBox1->SetParent(this);
  // Takes what Panel1 leaves free: 239 - 108 = 131 pixels of height.
  ListBox1->SetAlign(alClient);
  ListBox1->ItemHeight = 13;
  ListBox1->OnDblClick = [this](TObject*) {
    // A double click below the last line selects nothing and must not close the dialog.
    if (ListBox1->ItemIndex() >= 0) SetModalResult(mrOk);
  };

  Bevel1 = new TBevel(this);
  Bevel1->SetName("Bevel1");
  Bevel1->SetParent(Panel1);
  Bevel1->SetShape(bsTopLine);
  Bevel1->SetBounds(8, 4, 462, 2);

  RAhtLabel1 = new TRAhtLabel(this);
  RAhtLabel1->SetName("RAhtLabel1");
  RAhtLabel1->SetAutoSize(false);
  RAhtLabel1->SetWordWrap(true);
  RAhtLabel1->SetParent(Panel1);
  RAhtLabel1->SetBounds(8, 10, 462, 56);
  RAhtLabel1->SetCaption(AnsiString(CP1251(
      "Для перехода в окно выбирите его из списка окон и нажмите<u>Ок</u>\r\n\r\n"
      "Для перехода в главное окно программы нажмите <u>Главное окно</u>\r\n")));

  // Each button closes the dialog through its modal result, without a click handler. The lefts
  // step by 96, a width of 90 and a gap of 6.
  auto button = [this](const char* name, std::string_view caption, int left, TModalResult result) {
    auto* b = new TButton(this);
    b->SetName(name);
    b->SetParent(Panel1);
    b->SetBounds(left, 74, 90, 25);
    b->SetCaption(AnsiString(caption));
    b->SetModalResult(result);
    return b;
  };
  btOk = button("btOk", CP1251("ОК"), 184, mrOk);
  btOk->SetDefault(true);
  btCancel = button("btCancel", CP1251("Отмена"), 280, mrCancel);
  btCancel->SetCancel(true);
  btMain = button("btMain", CP1251("Главное окно"), 376, mrYes);
}

TWinListForm::~TWinListForm() {
  if (WinListForm == this) WinListForm = nullptr;
}

void TWinListForm::FillList() {
  // Appends without clearing; Execute empties the list first.
  for (int i = 0; i < Screen->FormCount(); ++i) {
    TCustomForm* f = Screen->Forms(i);
    if (IsUserWindow(f) && f->Visible()) ListBox1->Items()->Add(f->Caption());
  }
}

void TWinListForm::ActivateSelected() {
  int index = ListBox1->ItemIndex();
  if (index < 0) return;
  // The selected window may have gone in the meantime; the lookup then gives null and the main
  // window gets the focus. Of two windows with the same caption, the first in screen order is
  // taken.
  TCustomForm* target = FindUserWindow(ListBox1->Items()->Strings(index));
  if (!ActivateUserWindow(target)) FocusMainWindow();
}

void TWinListForm::Execute() {
  ListBox1->Clear();
  FillList();
  // Preselects the first window, so that Enter works at once through the default button.
  if (ListBox1->Items()->Count() > 0) ListBox1->SetItemIndex(0);
  SetActiveControl(ListBox1);
  TModalResult result = ShowModal();
  if (result == mrOk) ActivateSelected();
  else if (result == mrYes) FocusMainWindow();
  ListBox1->Clear();
}

void FocusMainWindow() {
  TCustomForm* main = Application ? Application->MainForm() : nullptr;
  if (!main || !main->Visible()) return;
  if (main->WindowState() == wsMinimized) main->SetWindowState(wsNormal);
  main->Show();
}
