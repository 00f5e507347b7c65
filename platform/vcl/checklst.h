// TCheckListBox: a list box whose items carry a check box (unchecked,
// checked or, with AllowGrayed, grayed) and can be disabled one by one.
#pragma once

#include "platform/vcl/stdctrls.h"

class TCheckListBox : public TCustomListBox {
  ZOT_CLASS(TCheckListBox, TCustomListBox)
 public:
  explicit TCheckListBox(TComponent* owner);
  // Indexes outside the items raise EListError "List index out of bounds (%d)".
  bool Checked(int index) const;
  void SetChecked(int index, bool value);
  TCheckBoxState State(int index) const;
  void SetState(int index, TCheckBoxState value);
  bool ItemEnabled(int index) const;
  void SetItemEnabled(int index, bool value);
  bool AllowGrayed() const noexcept { return allow_grayed_; }
  void SetAllowGrayed(bool value);
  bool Flat = true;
  // The user toggled a check box (clicking it or pressing space).
  TNotifyEvent OnClickCheck;
  // Cycles the item's state as a click on its box does.
  void ToggleClickCheck(int index);
  bool DoKeyPress(char& key) override;

 private:
  void CheckIndex(int index) const;
  bool allow_grayed_ = false;
  int programmatic_ = 0;
};
