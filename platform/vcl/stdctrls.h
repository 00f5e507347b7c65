// The standard controls: labels, buttons, check boxes and radio buttons,
// edits and memos (with selection, clipboard and undo), list boxes, combo
// boxes and group boxes. Text, selection and check state live in the Qt
// widgets and are read from them; Items and Lines are TStrings over them.
#pragma once

#include "platform/vcl/controls.h"

ZOT_ENUM(TTextLayout, tlTop, tlCenter, tlBottom);
// TCustomCheckBox offers two views of this: State carries the three values, while Checked is a
// plain bool. Code that must tell cbGrayed from the other two has to read State.
ZOT_ENUM(TCheckBoxState, cbUnchecked, cbChecked, cbGrayed);
ZOT_ENUM(TEditCharCase, ecNormal, ecUpperCase, ecLowerCase);
ZOT_ENUM(TScrollStyle, ssNone, ssHorizontal, ssVertical, ssBoth);
// TCustomListBox keeps this in the public field Style, whereas the combo box styles below pass
// through TCustomComboBox::SetStyle.
ZOT_ENUM(TListBoxStyle, lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable);
ZOT_ENUM(TComboBoxStyle, csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable);

// ---------------------------------------------------------------------------
class TCustomLabel : public TGraphicControl {
  ZOT_CLASS(TCustomLabel, TGraphicControl)
 public:
  TAlignment Alignment() const noexcept { return alignment_; }
  void SetAlignment(TAlignment value);
  bool AutoSize() const noexcept { return auto_size_; }
  void SetAutoSize(bool value);
  TTextLayout Layout() const noexcept { return layout_; }
  void SetLayout(TTextLayout value);
  // No field of this class stores the wrap setting, so the getter is not inline like those for
  // alignment and layout. Don't look for it among the private members.
  bool WordWrap() const;
  void SetWordWrap(bool value);
  bool ShowAccelChar() const noexcept { return show_accel_char_; }
  void SetShowAccelChar(bool value);
  bool Transparent() const noexcept { return transparent_; }
  void SetTransparent(bool value);
  TWinControl* FocusControl() const noexcept { return focus_control_; }
  void SetFocusControl(TWinControl* value);
  void Notification(TComponent* component, TOperation operation) override;
  void Loaded() override;

 protected:
  explicit TCustomLabel(TComponent* owner);
  void SetTextValue(const AnsiString& value) override;
  void TextChanged() override;
  void FontChanged() override;
  void ApplyColor() override;
  void AdjustBounds();
  void UpdateText();

 private:
  TAlignment alignment_ = taLeftJustify;
  bool auto_size_ = true;
  TTextLayout layout_ = tlTop;
  bool show_accel_char_ = true;
  bool transparent_ = false;
  // A raw pointer that the label does not own. It must not outlive the control it points to, so
  // code that sets it also has to deal with that control being freed first.
  TWinControl* focus_control_ = nullptr;
};

class TLabel : public TCustomLabel {
  ZOT_CLASS(TLabel, TCustomLabel)
 public:
  // The public constructor is all this class adds. TCustomLabel's own is protected, so it can only
  // be created through a descendant. TCheckBox, TMemo, TListBox, TComboBox and TGroupBox follow
  // the same pattern: behaviour belongs in the TCustom class.
  explicit TLabel(TComponent* owner) : TCustomLabel(owner) {}
};

// ---------------------------------------------------------------------------
class TButtonControl : public TWinControl {
  ZOT_CLASS(TButtonControl, TWinControl)
 public:
  // While set, a change of the check state made by code raises no click (an
  // action changing its clients' check marks).
  bool ClicksDisabled = false;

 protected:
  // The descendant creates the Qt widget and hands it in, so one base class serves push buttons,
  // check boxes and radio buttons. A new kind of button must pass a widget that the text methods
  // here can work with.
  TButtonControl(TComponent* owner, QWidget* widget);
  AnsiString GetText() const override;
  void SetTextValue(const AnsiString& value) override;
  bool ClickOnMouseUp() const override { return false; }
};

class TButton : public TButtonControl {
  ZOT_CLASS(TButton, TButtonControl)
 public:
  explicit TButton(TComponent* owner);
  ~TButton() override;
  bool Default() const noexcept { return default_; }
  void SetDefault(bool value);
  bool Cancel() const noexcept { return cancel_; }
  void SetCancel(bool value);
  int ModalResult() const noexcept { return modal_result_; }
  // Only stores the number. The form is not touched until Click runs, so setting this alone closes
  // nothing.
  void SetModalResult(int value) noexcept { modal_result_ = value; }
  // Sets the form's ModalResult to ours, then raises OnClick.
  void Click() override;
  void SetParent(TWinControl* value) override;

 protected:
  // For descendants that bring their own widget in place of the one the public constructor makes.
  TButton(TComponent* owner, QWidget* widget);
  void UpdateFormButtons();

 private:
  bool default_ = false;
  bool cancel_ = false;
  int modal_result_ = 0;
  // A raw, non-owning pointer that starts as null. It is kept apart from the parent link, so the
  // two have to be brought into step whenever the button changes parent.
  TCustomForm* registered_form_ = nullptr;
};

class TCustomCheckBox : public TButtonControl {
  ZOT_CLASS(TCustomCheckBox, TButtonControl)
 public:
  bool Checked() const;
  void SetChecked(bool value);
  TCheckBoxState State() const;
  void SetState(TCheckBoxState value);
  bool AllowGrayed() const;
  void SetAllowGrayed(bool value);
  TAlignment Alignment() const noexcept { return alignment_; }
  void SetAlignment(TAlignment value);

 protected:
  explicit TCustomCheckBox(TComponent* owner);
  // A check box follows its action's check mark.
  std::unique_ptr<TBasicActionLink> CreateActionLink() override;
  void ActionChange(TObject* sender, bool checkDefaults) override;

 private:
  // Check boxes and radio buttons start as taRightJustify, whereas labels and memos start as
  // taLeftJustify.
  TAlignment alignment_ = taRightJustify;
};

class TCheckBox : public TCustomCheckBox {
  ZOT_CLASS(TCheckBox, TCustomCheckBox)
 public:
  explicit TCheckBox(TComponent* owner) : TCustomCheckBox(owner) {}
};

// Derives from TButtonControl and not from TCustomCheckBox, so it has just the two states of
// Checked, with no State or AllowGrayed, and needs its own alignment_. Code written for
// TCustomCheckBox does not accept a radio button.
class TRadioButton : public TButtonControl {
  ZOT_CLASS(TRadioButton, TButtonControl)
 public:
  explicit TRadioButton(TComponent* owner);
  bool Checked() const;
  void SetChecked(bool value);
  TAlignment Alignment() const noexcept { return alignment_; }
  void SetAlignment(TAlignment value);

 private:
  TAlignment alignment_ = taRightJustify;
};

// ---------------------------------------------------------------------------
// Edits and memos share the selection, clipboard and undo members.
class TCustomEdit : public TWinControl {
  ZOT_CLASS(TCustomEdit, TWinControl)
 public:
  void Clear();
  void ClearSelection();
  void ClearUndo();
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();
  void SelectAll();
  void Undo();
  bool CanUndo() const;
  bool Modified() const;
  void SetModified(bool value);
  int SelStart() const;
  void SetSelStart(int value);
  int SelLength() const;
  void SetSelLength(int value);
  AnsiString SelText() const;
  void SetSelText(const AnsiString& value);
  // Answered from max_length_, not from the widget, so each path that changes the limit has to
  // update the field too.
  int MaxLength() const noexcept { return max_length_; }
  // Virtual because TCustomMemo replaces it. Call it through the object rather than qualified with
  // TCustomEdit, or a memo misses its own version.
  virtual void SetMaxLength(int value);
  bool ReadOnly() const;
  void SetReadOnly(bool value);
  TEditCharCase CharCase() const noexcept { return char_case_; }
  void SetCharCase(TEditCharCase value);
  char PasswordChar() const noexcept { return password_char_; }
  void SetPasswordChar(char value);
  // These four are plain public fields: assigning one runs no setter, so nothing happens at that
  // moment. The value counts only where some code reads it later. BorderStyle, by contrast, has a
  // setter.
  bool AutoSelect = true;
  bool AutoSize = true;
  bool HideSelection = true;
  bool OEMConvert = false;
  TBorderStyle BorderStyle() const noexcept { return border_style_; }
  void SetBorderStyle(TBorderStyle value);

  TNotifyEvent OnChange;

 protected:
  // As with the buttons, the descendant supplies the widget. Since edits and memos both come
  // through here, the shared members must cope with whichever widget they were given.
  TCustomEdit(TComponent* owner, QWidget* widget);
  AnsiString GetText() const override;
  void SetTextValue(const AnsiString& value) override;
  void ApplyColor() override;
  // Virtual so that TCustomMemo can add its own step to a text change. An override that leaves out
  // the inherited call also leaves out whatever this class does there.
  virtual void Change();
  // Of the classes here that override this, the edits alone return true; buttons, list boxes and
  // combo boxes return false.
  bool ClickOnMouseUp() const override { return true; }
  // Applies CharCase to what the user typed.
  void EnforceCharCase();

 private:
  int max_length_ = 0;
  TEditCharCase char_case_ = ecNormal;
  char password_char_ = 0;
  TBorderStyle border_style_ = bsSingle;
  bool in_change_ = false;
};

class TEdit : public TCustomEdit {
  ZOT_CLASS(TEdit, TCustomEdit)
 public:
  explicit TEdit(TComponent* owner);
};

class TCustomMemo : public TCustomEdit {
  ZOT_CLASS(TCustomMemo, TCustomEdit)
 public:
  ~TCustomMemo() override;
  // The memo owns the list and lends out the pointer. Callers must not delete it, and it is no
  // longer valid once the memo is destroyed.
  TStrings* Lines() const noexcept { return lines_.get(); }
  void SetLines(TStrings* value);
  bool WordWrap() const noexcept { return word_wrap_; }
  void SetWordWrap(bool value);
  TScrollStyle ScrollBars() const noexcept { return scroll_bars_; }
  void SetScrollBars(TScrollStyle value);
  bool WantReturns = true;
  bool WantTabs = false;
  // A data member, unlike the Alignment() method of labels and check boxes: it is read without
  // parentheses, and assigning it runs no code.
  TAlignment Alignment = taLeftJustify;
  void SetMaxLength(int value) override;
  // The key comes by reference, so the method can change the character that its caller goes on
  // with, besides answering with the bool.
  bool DoKeyPress(char& key) override;

 protected:
  explicit TCustomMemo(TComponent* owner);
  void Change() override;

 private:
  std::unique_ptr<TStrings> lines_;
  bool word_wrap_ = true;
  TScrollStyle scroll_bars_ = ssNone;
};

class TMemo : public TCustomMemo {
  ZOT_CLASS(TMemo, TCustomMemo)
 public:
  explicit TMemo(TComponent* owner) : TCustomMemo(owner) {}
};

// ---------------------------------------------------------------------------
class TCustomListBox : public TWinControl {
  ZOT_CLASS(TCustomListBox, TWinControl)
 public:
  ~TCustomListBox() override;
  TStrings* Items() const noexcept { return items_.get(); }
  void SetItems(TStrings* value);
  int ItemIndex() const;
  void SetItemIndex(int value);
  bool Sorted() const noexcept { return sorted_; }
  void SetSorted(bool value);
  bool MultiSelect() const noexcept { return multi_select_; }
  void SetMultiSelect(bool value);
  // Starts as true while multi_select_ starts as false, so a new list box has the extended option
  // set although multiple selection is off.
  bool ExtendedSelect() const noexcept { return extended_select_; }
  void SetExtendedSelect(bool value);
  // Index checks are the class library's list errors.
  bool Selected(int index) const;
  void SetSelected(int index, bool value);
  int SelCount() const;
  int TopIndex() const;
  void SetTopIndex(int value);
  void Clear();
  int ItemAtPos(TPoint pos, bool existing) const;
  // From here to Style these are plain fields, so assigning them updates no widget by itself.
  // TCustomEdit offers BorderStyle as a getter and setter instead, so the syntax differs between
  // the two classes.
  TBorderStyle BorderStyle = bsSingle;
  int Columns = 0;
  bool IntegralHeight = false;
  int ItemHeight = 13;
  TListBoxStyle Style = lbStandard;

 protected:
  explicit TCustomListBox(TComponent* owner);
  void ApplyColor() override;
  bool ClickOnMouseUp() const override { return false; }

 private:
  // The friend can reach the private fields directly, so a change to the meaning of sorted_ or
  // programmatic_ has to be checked against TListBoxStrings as well.
  friend class TListBoxStrings;
  // Owned here and destroyed with the list box; Items() only lends the pointer.
  std::unique_ptr<TStrings> items_;
  bool sorted_ = false;
  bool multi_select_ = false;
  bool extended_select_ = true;
  int programmatic_ = 0;
};

class TListBox : public TCustomListBox {
  ZOT_CLASS(TListBox, TCustomListBox)
 public:
  explicit TListBox(TComponent* owner) : TCustomListBox(owner) {}
};

class TCustomComboBox : public TWinControl {
  ZOT_CLASS(TCustomComboBox, TWinControl)
 public:
  ~TCustomComboBox() override;
  TStrings* Items() const noexcept { return items_.get(); }
  void SetItems(TStrings* value);
  int ItemIndex() const;
  void SetItemIndex(int value);
  TComboBoxStyle Style() const noexcept { return style_; }
  void SetStyle(TComboBoxStyle value);
  bool Sorted() const noexcept { return sorted_; }
  void SetSorted(bool value);
  int MaxLength() const noexcept { return max_length_; }
  void SetMaxLength(int value);
  int DropDownCount() const;
  void SetDropDownCount(int value);
  // A combo box does not derive from TCustomEdit, so the selection members are declared again.
  // Code that takes a TCustomEdit cannot be given a combo box, and a change to one set does not
  // reach the other.
  int SelStart() const;
  void SetSelStart(int value);
  int SelLength() const;
  void SetSelLength(int value);
  AnsiString SelText() const;
  void SetSelText(const AnsiString& value);
  void Clear();
  void SelectAll();
  bool DroppedDown() const;
  void SetDroppedDown(bool value);
  int ItemHeight = 13;
  // A plain field here but a getter and setter in TCustomEdit, so assigning it leaves text already
  // entered as it is.
  TEditCharCase CharCase = ecNormal;

  TNotifyEvent OnChange;
  TNotifyEvent OnDropDown;

 protected:
  explicit TCustomComboBox(TComponent* owner);
  AnsiString GetText() const override;
  void SetTextValue(const AnsiString& value) override;
  void ApplyColor() override;
  bool ClickOnMouseUp() const override { return false; }

 private:
  // Gives TComboBoxStrings the same direct access to the private fields that TListBoxStrings has
  // in the list box.
  friend class TComboBoxStrings;
  std::unique_ptr<TStrings> items_;
  TComboBoxStyle style_ = csDropDown;
  bool sorted_ = false;
  int max_length_ = 0;
  int programmatic_ = 0;
};

class TComboBox : public TCustomComboBox {
  ZOT_CLASS(TComboBox, TCustomComboBox)
 public:
  explicit TComboBox(TComponent* owner) : TCustomComboBox(owner) {}
};

// ---------------------------------------------------------------------------
class TCustomGroupBox : public TCustomControl {
  ZOT_CLASS(TCustomGroupBox, TCustomControl)
 public:
  TRect AlignRect() const override;

 protected:
  explicit TCustomGroupBox(TComponent* owner);
  // Lets a descendant use a widget of its own in place of the one the other constructor provides.
  TCustomGroupBox(TComponent* owner, QWidget* widget);
  AnsiString GetText() const override;
  void SetTextValue(const AnsiString& value) override;
};

class TGroupBox : public TCustomGroupBox {
  ZOT_CLASS(TGroupBox, TCustomGroupBox)
 public:
  explicit TGroupBox(TComponent* owner) : TCustomGroupBox(owner) {}
};
