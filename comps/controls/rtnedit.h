// Edits in which Enter moves the focus on: TReturnEdit (a plain edit) and
// TReturnDBEdit (a data-aware edit). Enter gives the focus to FocusControl
// when it can take it, else fires OnPressReturn, else is handled as usual
// (OnKeyPress), so that forms can be filled from the keyboard.
#pragma once

#include "platform/dbctrls/dbctrls.h"
#include "platform/vcl/stdctrls.h"

// What Enter does in a return edit: 0 not Enter or nothing to do (the
// edit's own handling runs), 1 focus the control, 2 fire OnPressReturn.
int ReturnKeyAction(char key, bool focusControlCanFocus, bool hasPressReturn);

class TReturnEdit : public TEdit {
  ZOT_CLASS(TReturnEdit, TEdit)
 public:
  explicit TReturnEdit(TComponent* owner) : TEdit(owner) {}
  TWinControl* FocusControl() const noexcept { return focus_control_; }
  void SetFocusControl(TWinControl* value);
  TNotifyEvent OnPressReturn;
  bool DoKeyPress(char& key) override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TWinControl* focus_control_ = nullptr;
};

class TReturnDBEdit : public TDBEdit {
  ZOT_CLASS(TReturnDBEdit, TDBEdit)
 public:
  explicit TReturnDBEdit(TComponent* owner) : TDBEdit(owner) {}
  TWinControl* FocusControl() const noexcept { return focus_control_; }
  void SetFocusControl(TWinControl* value);
  TNotifyEvent OnPressReturn;
  bool DoKeyPress(char& key) override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TWinControl* focus_control_ = nullptr;
};
