// The RX pack's data-aware classes: the grid with its cell-properties hook
// (TRxDBGrid), lookup list and combo (TRxDBLookupList, TRxDBLookupCombo),
// the lookup edit (TRxLookupEdit), the dataset status label
// (TDBStatusLabel), the combo box with stored values (TRxDBComboBox) and the
// data-aware date, calculator and button edits (TDBDateEdit,
// TRxDBCalcEdit, TRxDBComboEdit).
//
// The edits are built on the data edit of this layer (TDBEdit) rather than
// on the pack's own edit classes: a button inside the edit stands for the
// pack's edit button.
#pragma once

#include <memory>
#include <vector>

#include "platform/dbctrls/dbctrls.h"
#include "platform/dbctrls/dbgrids.h"

class QAction;

ZOT_EVENT(TGetCellParamsEvent, (TObject * Sender, TField* Field, TFont* AFont, TColor& Background, bool Highlight));
ZOT_EVENT(TTitleClickEvent, (TObject * Sender, int ACol, TField* Field));

class TRxDBGrid : public TDBGrid {
  ZOT_CLASS(TRxDBGrid, TDBGrid)
 public:
  explicit TRxDBGrid(TComponent* owner);
  // Titles act as buttons (OnTitleBtnClick) when set.
  bool TitleButtons = false;
  // Whether the indicator column shows the current record's mark.
  bool ShowGlyphs = true;
  // The field the grid marks as sorted in its title (none by default).
  TField* SortedField = nullptr;

  TGetCellParamsEvent OnGetCellParams;
  TTitleClickEvent OnTitleBtnClick;

  // The cell's look before it is drawn: the background and font of a data
  // cell (Highlight: the cell is drawn selected). Descendants override it
  // and call it last; here it asks OnGetCellParams.
  virtual void GetCellProps(TField* field, TFont* font, TColor& background, bool highlight);

 protected:
  void SetupDataCell(TColumn* column, TGridDrawState state, bool highlight) override;
  void TitleClick(TColumn* column) override;
  void DrawTitleCell(const TRect& rect, TColumn* column, TGridDrawState state) override;
  void DrawIndicatorCell(const TRect& rect, int row) override;
};

// --- lookups ------------------------------------------------------------------

// The lookup side shared by the list and the combo: the lookup dataset's
// key field (LookupField) and the fields shown (LookupDisplay, "A;B"). The
// data side (DataSource, DataField) holds the key.
class TLookupSourceLink : public TDataLink {
 public:
  std::function<void()> OnChanged;

 protected:
  void ActiveChanged() override { if (OnChanged) OnChanged(); }
  void DataSetChanged() override { if (OnChanged) OnChanged(); }
  void DataSetScrolled(int) override {}  // moving through the list changes no item
};

#define ZOT_RX_LOOKUP_MEMBERS                                                     \
  TDataSource* LookupSource() const { return lookup_link_->DataSource(); }        \
  void SetLookupSource(TDataSource* value);                                       \
  const AnsiString& LookupField() const noexcept { return lookup_field_; }        \
  void SetLookupField(const AnsiString& value);                                   \
  const AnsiString& LookupDisplay() const noexcept { return lookup_display_; }    \
  void SetLookupDisplay(const AnsiString& value);                                 \
  /* The key chosen (the data field's text when linked to one). */                \
  const AnsiString& Value() const noexcept { return value_; }                     \
  void SetValue(const AnsiString& value);                                         \
  /* The display text of the chosen key ("" when none). */                        \
  AnsiString DisplayValue() const;                                                \
  AnsiString DisplayEmpty;                                                        \
  TNotifyEvent OnChange;                                                          \
  /* The keys and texts offered, in the lookup dataset's order. */                \
  const std::vector<AnsiString>& Keys() const noexcept { return keys_; }

class TRxDBLookupList : public TCustomListBox {
  ZOT_CLASS(TRxDBLookupList, TCustomListBox)
 public:
  explicit TRxDBLookupList(TComponent* owner);
  ~TRxDBLookupList() override;
  ZOT_DB_FIELD_MEMBERS
  ZOT_RX_LOOKUP_MEMBERS
  bool ReadOnly = false;
  void Notification(TComponent* component, TOperation operation) override;
  void Click() override;

 private:
  void FillList();
  void DataChange();
  void ShowValue();
  std::unique_ptr<TFieldDataLink> data_link_;
  std::unique_ptr<TLookupSourceLink> lookup_link_;
  AnsiString lookup_field_, lookup_display_, value_;
  std::vector<AnsiString> keys_;
  int setting_ = 0;
  bool filling_ = false;
};

class TRxDBLookupCombo : public TCustomComboBox {
  ZOT_CLASS(TRxDBLookupCombo, TCustomComboBox)
 public:
  explicit TRxDBLookupCombo(TComponent* owner);
  ~TRxDBLookupCombo() override;
  ZOT_DB_FIELD_MEMBERS
  ZOT_RX_LOOKUP_MEMBERS
  bool ReadOnly = false;
  void Notification(TComponent* component, TOperation operation) override;
  void Click() override;

 private:
  void FillList();
  void DataChange();
  void ShowValue();
  std::unique_ptr<TFieldDataLink> data_link_;
  std::unique_ptr<TLookupSourceLink> lookup_link_;
  AnsiString lookup_field_, lookup_display_, value_;
  std::vector<AnsiString> keys_;
  int setting_ = 0;
  bool filling_ = false;
};

// An edit that completes what is typed from a field of a lookup dataset
// (the first value starting with the text, without regard to case) and
// moves the lookup dataset to that record.
class TRxLookupEdit : public TEdit {
  ZOT_CLASS(TRxLookupEdit, TEdit)
 public:
  explicit TRxLookupEdit(TComponent* owner);
  TDataSource* LookupSource() const noexcept { return lookup_source_; }
  void SetLookupSource(TDataSource* value);
  AnsiString LookupField;
  void Notification(TComponent* component, TOperation operation) override;

 protected:
  void Change() override;

 private:
  TDataSource* lookup_source_ = nullptr;
  int completing_ = 0;
};

// --- status label -----------------------------------------------------------------

ZOT_ENUM(TDBLabelStyle, lsState, lsRecordNo, lsRecordSize);

class TDBStatusLabel : public TCustomLabel {
  ZOT_CLASS(TDBStatusLabel, TCustomLabel)
 public:
  explicit TDBStatusLabel(TComponent* owner);
  ~TDBStatusLabel() override;
  TDataSource* DataSource() const { return data_link_->DataSource(); }
  void SetDataSource(TDataSource* value);
  TDBLabelStyle Style() const noexcept { return style_; }
  void SetStyle(TDBLabelStyle value);
  // lsRecordNo: "n:count" with the record count, else "n".
  bool CalcRecCount() const noexcept { return calc_rec_count_; }
  void SetCalcRecCount(bool value);
  // The captions of the dataset states, one line per state in the order of
  // TDataSetState; missing lines use the state's own name.
  TStrings* Captions() const noexcept { return captions_.get(); }
  void SetCaptions(TStrings* value) { captions_->Assign(value); }
  void Notification(TComponent* component, TOperation operation) override;
  void UpdateStatus();

 private:
  std::unique_ptr<TFieldDataLinkBase> data_link_;
  std::unique_ptr<TStringList> captions_;
  TDBLabelStyle style_ = lsState;
  bool calc_rec_count_ = false;
};

// --- edits -----------------------------------------------------------------------

// A combo box whose items stand for the field values in Values (with
// EnableValues); without values it is a data combo box.
class TRxDBComboBox : public TDBComboBox {
  ZOT_CLASS(TRxDBComboBox, TDBComboBox)
 public:
  explicit TRxDBComboBox(TComponent* owner);
  ~TRxDBComboBox() override;
  TStrings* Values() const noexcept { return values_.get(); }
  void SetValues(TStrings* value) { values_->Assign(value); }
  bool EnableValues = false;

 protected:
  void DataChange() override;
  void UpdateData() override;

 private:
  std::unique_ptr<TStringList> values_;
};

// The data edit with a button inside (OnButtonClick) and DirectInput: when
// false the text is chosen through the button only.
class TRxDBComboEdit : public TDBEdit {
  ZOT_CLASS(TRxDBComboEdit, TDBEdit)
 public:
  explicit TRxDBComboEdit(TComponent* owner);
  bool DirectInput = true;
  TNotifyEvent OnButtonClick;
  // What the button does (OnButtonClick).
  virtual void ButtonClick();
  bool DoKeyPress(char& key) override;
  bool DoKeyDown(unsigned short& key, TShiftState shift) override;

 protected:
  QAction* button_ = nullptr;
};

// A data edit of a date: the date format's mask, Date, and a calendar behind
// the button.
class TDBDateEdit : public TRxDBComboEdit {
  ZOT_CLASS(TDBDateEdit, TRxDBComboEdit)
 public:
  explicit TDBDateEdit(TComponent* owner);
  // The date shown (0 when the edit is blank).
  double Date() const;
  // Sets the date as if chosen: the dataset goes into edit state.
  void SetDate(double value);
  void ButtonClick() override;

 protected:
  void DataChange() override;
};

// A data edit of a number with limits (MinValue..MaxValue when MaxValue is
// above MinValue: values outside are brought to the nearer limit).
class TRxDBCalcEdit : public TRxDBComboEdit {
  ZOT_CLASS(TRxDBCalcEdit, TRxDBComboEdit)
 public:
  explicit TRxDBCalcEdit(TComponent* owner);
  double MinValue = 0;
  double MaxValue = 0;
  int DecimalPlaces = 2;
  double Value() const;
  void SetValue(double value);
  int AsInteger() const { return static_cast<int>(Value()); }
  void SetAsInteger(int value) { SetValue(value); }
  bool DoKeyPress(char& key) override;

 protected:
  void UpdateData() override;
  double CheckValue(double value) const;
};
