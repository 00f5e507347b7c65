// The window list dialog TWinListForm: the captions of the visible user
// windows; OK activates the chosen one, "Главное окно" the main window.
#pragma once

#include "platform/vcl/forms.h"

class TBevel;
class TButton;
class TListBox;
class TPanel;
class TRAhtLabel;

class TWinListForm : public TForm {
  ZOT_CLASS(TWinListForm, TForm)
 public:
  explicit TWinListForm(TComponent* owner);
  ~TWinListForm() override;

  void Execute();
  // Adds the caption of every visible user window, in the screen's order.
  void FillList();
  // Activates the first visible user window whose caption equals the
  // selected text (case ignored); the main window when there is none.
  void ActivateSelected();

  TListBox* ListBox1;
  TPanel* Panel1;
  TBevel* Bevel1;
  TRAhtLabel* RAhtLabel1;
  TButton* btOk;
  TButton* btCancel;
  TButton* btMain;
};

extern TWinListForm* WinListForm;

// Gives the focus to the program's main window (restored when minimised).
void FocusMainWindow();
