// The return edits.
#include "comps/controls/rtnedit.h"

#include "platform/rtl/classinfo.h"

// Lets Enter move on from an edit, with one decision shared by a plain and a data-aware edit. Each
// DoKeyPress hands its key to PressReturn, which asks ReturnKeyAction what to do and carries it
// out; the base class sees the key only when nothing was done. A focus control that can take the
// focus wins over OnPressReturn, so the event fires only without one.
int ReturnKeyAction(char key, bool focusControlCanFocus, bool hasPressReturn) {
  if (key != 13) return 0;
  if (focusControlCanFocus) return 1;
  if (hasPressReturn) return 2;
  return 0;
}

namespace {
// Enter's handling shared by both edits; true when the key was taken.
bool PressReturn(TWinControl* edit, TWinControl* focus, TNotifyEvent& onPressReturn, char& key) {
  // The null test comes first, so CanFocus is never called without a control; a disabled control
  // falls through to the event.
  switch (ReturnKeyAction(key, focus && focus->CanFocus(), static_cast<bool>(onPressReturn))) {
    case 1:
      key = 0;
      focus->SetFocus();
      return true;
    case 2:
      key = 0;
      onPressReturn(edit);
      return true;
    default: return false;
  }
}
}  // namespace

ZOT_CLASS_INFO(TReturnEdit) {
  c.Property("FocusControl", &TReturnEdit::FocusControl, &TReturnEdit::SetFocusControl);
  c.Event("OnPressReturn", &TReturnEdit::OnPressReturn);
}

void TReturnEdit::SetFocusControl(TWinControl* value) {
  if (value == focus_control_) return;
  focus_control_ = value;
  // Asks to be told when the control is destroyed, so that Notification can clear the pointer
  // before the next Enter uses it.
  if (value) value->FreeNotification(this);
}

bool TReturnEdit::DoKeyPress(char& key) {
  if (PressReturn(this, focus_control_, OnPressReturn, key)) return true;
  return TEdit::DoKeyPress(key);
}

void TReturnEdit::Notification(TComponent* component, TOperation operation) {
  TEdit::Notification(component, operation);
  if (operation == opRemove && component == focus_control_) focus_control_ = nullptr;
}

ZOT_CLASS_INFO(TReturnDBEdit) {
  c.Property("FocusControl", &TReturnDBEdit::FocusControl, &TReturnDBEdit::SetFocusControl);
  c.Event("OnPressReturn", &TReturnDBEdit::OnPressReturn);
}

void TReturnDBEdit::SetFocusControl(TWinControl* value) {
  if (value == focus_control_) return;
  focus_control_ = value;
  if (value) value->FreeNotification(this);
}

bool TReturnDBEdit::DoKeyPress(char& key) {
  // Returning here keeps an Enter that was taken away from the data-aware edit's own key handling.
  if (PressReturn(this, focus_control_, OnPressReturn, key)) return true;
  return TDBEdit::DoKeyPress(key);
}

void TReturnDBEdit::Notification(TComponent* component, TOperation operation) {
  TDBEdit::Notification(component, operation);
  if (operation == opRemove && component == focus_control_) focus_control_ = nullptr;
}
