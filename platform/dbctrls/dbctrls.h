// The data-aware controls of the class library: TFieldDataLink (a control's
// link to one field of a data source), TDBText, TDBEdit, TDBMemo,
// TDBListBox, TDBComboBox, TDBCheckBox, TDBRadioGroup and TDBNavigator.
//
// Every control shows its field of the dataset's current record and
// follows the record. Changing a control's value puts the dataset into edit
// state (when the source's AutoEdit allows) and marks the link modified; the
// value is written into the field when the dataset posts or moves, or when
// the control loses the focus. A value the field refuses raises the field's
// error there and leaves the record in edit state with the control's text
// as typed (nothing half-converted reaches the record).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/db/datasource.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/mask.h"
#include "platform/vcl/stdctrls.h"

class TFieldDataLink : public TDataLink {
  ZOT_CLASS(TFieldDataLink, TDataLink)
 public:
  explicit TFieldDataLink(TComponent* control = nullptr) : control_(control) { VisualControl = true; }

  const AnsiString& FieldName() const noexcept { return field_name_; }
  void SetFieldName(const AnsiString& value);
  TField* Field() const noexcept { return field_; }
  TComponent* Control() const noexcept { return control_; }
  // Whether the field can take a value now (link writable, field modifiable).
  bool CanModify() const;
  // Editing: the dataset is in an edit state and the field modifiable.
  bool Editing() const noexcept { return editing_; }
  // Puts the dataset into edit state; true when editing then.
  bool Edit();
  void Modified() { modified_ = true; }
  bool IsModified() const noexcept { return modified_; }
  // Drops the control's change: the control shows the field again.
  void Reset();

  std::function<void()> OnDataChange, OnEditingChange, OnUpdateData, OnActiveChange;

 protected:
  void ActiveChanged() override;
  void EditingChanged() override;
  void FocusControl(TField** field) override;
  void LayoutChanged() override;
  void RecordChanged(TField* field) override;
  void UpdateData() override;

 private:
  void UpdateField();
  void UpdateEditing();
  TComponent* control_;
  AnsiString field_name_;
  TField* field_ = nullptr;
  bool editing_ = false;
  bool modified_ = false;
};

// Members every single-field control publishes.
#define ZOT_DB_FIELD_MEMBERS                                                          \
  TDataSource* DataSource() const { return data_link_->DataSource(); }                \
  void SetDataSource(TDataSource* value);                                             \
  const AnsiString& DataField() const noexcept { return data_link_->FieldName(); }    \
  void SetDataField(const AnsiString& value) { data_link_->SetFieldName(value); }     \
  TField* Field() const noexcept { return data_link_->Field(); }                      \
  TFieldDataLink* DataLink() const noexcept { return data_link_.get(); }

class TDBText : public TCustomLabel {
  ZOT_CLASS(TDBText, TCustomLabel)
 public:
  explicit TDBText(TComponent* owner);
  ~TDBText() override;
  ZOT_DB_FIELD_MEMBERS
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void DataChange();
  std::unique_ptr<TFieldDataLink> data_link_;
};

class TDBEdit : public TCustomMaskEdit {
  ZOT_CLASS(TDBEdit, TCustomMaskEdit)
 public:
  explicit TDBEdit(TComponent* owner);
  ~TDBEdit() override;
  ZOT_DB_FIELD_MEMBERS
  bool ReadOnly() const noexcept { return read_only_; }
  void SetReadOnly(bool value);
  void Notification(TComponent* component, TOperation operation) override;
  bool DoKeyDown(unsigned short& key, TShiftState shift) override;
  bool DoKeyPress(char& key) override;
  void DoEnter() override;
  void DoExit() override;

 protected:
  void Change() override;
  // The text shown for the field, and the field written from the text.
  virtual void DataChange();
  virtual void UpdateData();
  void EditingChange();
  std::unique_ptr<TFieldDataLink> data_link_;
  bool read_only_ = false;
  int setting_ = 0;
  bool focused_ = false;
};

class TDBMemo : public TCustomMemo {
  ZOT_CLASS(TDBMemo, TCustomMemo)
 public:
  explicit TDBMemo(TComponent* owner);
  ~TDBMemo() override;
  ZOT_DB_FIELD_MEMBERS
  bool ReadOnly() const noexcept { return read_only_; }
  void SetReadOnly(bool value);
  void Notification(TComponent* component, TOperation operation) override;
  bool DoKeyPress(char& key) override;
  void DoExit() override;

 protected:
  void Change() override;

 private:
  void DataChange();
  std::unique_ptr<TFieldDataLink> data_link_;
  bool read_only_ = false;
  int setting_ = 0;
};

class TDBListBox : public TCustomListBox {
  ZOT_CLASS(TDBListBox, TCustomListBox)
 public:
  explicit TDBListBox(TComponent* owner);
  ~TDBListBox() override;
  ZOT_DB_FIELD_MEMBERS
  bool ReadOnly() const noexcept { return read_only_; }
  void SetReadOnly(bool value) { read_only_ = value; data_link_->SetReadOnly(value); }
  void Notification(TComponent* component, TOperation operation) override;
  void Click() override;
  void DoExit() override;

 private:
  void DataChange();
  std::unique_ptr<TFieldDataLink> data_link_;
  bool read_only_ = false;
  int setting_ = 0;
};

class TDBComboBox : public TCustomComboBox {
  ZOT_CLASS(TDBComboBox, TCustomComboBox)
 public:
  explicit TDBComboBox(TComponent* owner);
  ~TDBComboBox() override;
  ZOT_DB_FIELD_MEMBERS
  bool ReadOnly() const noexcept { return read_only_; }
  void SetReadOnly(bool value) { read_only_ = value; data_link_->SetReadOnly(value); }
  void Notification(TComponent* component, TOperation operation) override;
  void Click() override;
  void DoExit() override;

 protected:
  virtual void DataChange();
  virtual void UpdateData();
  void UserChange();
  std::unique_ptr<TFieldDataLink> data_link_;
  bool read_only_ = false;
  int setting_ = 0;
};

class TDBCheckBox : public TCustomCheckBox {
  ZOT_CLASS(TDBCheckBox, TCustomCheckBox)
 public:
  explicit TDBCheckBox(TComponent* owner);
  ~TDBCheckBox() override;
  ZOT_DB_FIELD_MEMBERS
  bool ReadOnly() const noexcept { return read_only_; }
  void SetReadOnly(bool value) { read_only_ = value; data_link_->SetReadOnly(value); }
  // The texts a non-boolean field holds for checked and unchecked; several
  // may be given separated by ';' (the first is written), compared without
  // regard to case. Any other value shows grayed.
  AnsiString ValueChecked = "True";
  AnsiString ValueUnchecked = "False";
  void Notification(TComponent* component, TOperation operation) override;
  void Click() override;

 private:
  void DataChange();
  void UpdateData();
  std::unique_ptr<TFieldDataLink> data_link_;
  bool read_only_ = false;
};

class TDBRadioGroup : public TCustomRadioGroup {
  ZOT_CLASS(TDBRadioGroup, TCustomRadioGroup)
 public:
  explicit TDBRadioGroup(TComponent* owner);
  ~TDBRadioGroup() override;
  ZOT_DB_FIELD_MEMBERS
  bool ReadOnly() const noexcept { return read_only_; }
  void SetReadOnly(bool value) { read_only_ = value; data_link_->SetReadOnly(value); }
  // The field values of the buttons, in button order; without them the
  // buttons' captions are the values.
  TStrings* Values() const noexcept { return values_.get(); }
  void SetValues(TStrings* value) { values_->Assign(value); }
  // The value of the checked button ("" when none).
  AnsiString Value() const;
  void Notification(TComponent* component, TOperation operation) override;
  void Click() override;

 private:
  void DataChange();
  std::unique_ptr<TFieldDataLink> data_link_;
  std::unique_ptr<TStringList> values_;
  bool read_only_ = false;
  int setting_ = 0;
};

// --- the navigator ---------------------------------------------------------

ZOT_ENUM(TNavigateBtn, nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh);
ZOT_SET(TButtonSet, TNavigateBtn);
ZOT_EVENT(ENavClick, (TObject * Sender, TNavigateBtn Button));

class TDBNavigator;

class TNavDataLink : public TDataLink {
  ZOT_CLASS(TNavDataLink, TDataLink)
 public:
  explicit TNavDataLink(TDBNavigator* navigator) : navigator_(navigator) { VisualControl = true; }

 protected:
  void ActiveChanged() override;
  void DataSetChanged() override;
  void EditingChanged() override;

 private:
  TDBNavigator* navigator_;
};

class TDBNavigator : public TCustomPanel {
  ZOT_CLASS(TDBNavigator, TCustomPanel)
 public:
  explicit TDBNavigator(TComponent* owner);
  ~TDBNavigator() override;
  TDataSource* DataSource() const { return data_link_->DataSource(); }
  void SetDataSource(TDataSource* value);
  TButtonSet VisibleButtons() const noexcept { return visible_buttons_; }
  void SetVisibleButtons(TButtonSet value);
  // The buttons' hints, one line per button in button order; missing lines
  // keep the default hints.
  TStrings* Hints() const noexcept { return hints_.get(); }
  void SetHints(TStrings* value) { hints_->Assign(value); }
  bool ConfirmDelete = true;
  bool Flat() const noexcept { return flat_; }
  void SetFlat(bool value);
  TSpeedButton* Buttons(TNavigateBtn button) const { return buttons_[static_cast<int>(button)]; }
  // What a click of the button does (OnClick after it).
  void BtnClick(TNavigateBtn button);
  void Notification(TComponent* component, TOperation operation) override;
  void Resized() override;

  ENavClick BeforeAction;
  ENavClick OnClick;

 private:
  friend class TNavDataLink;
  void UpdateButtons();
  void ArrangeButtons();
  void ApplyHints();
  std::unique_ptr<TNavDataLink> data_link_;
  std::unique_ptr<TStringList> hints_;
  TSpeedButton* buttons_[10] = {};
  TButtonSet visible_buttons_{nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh};
  bool flat_ = false;
};

namespace rtl {
// The confirmation of the navigator's delete button, in the system's language.
inline constexpr std::string_view kDeleteRecordQuestionNav = CP1251("Удалить запись?");
}  // namespace rtl
