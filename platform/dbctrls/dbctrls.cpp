// The data-aware controls and the navigator.
#include "platform/dbctrls/dbctrls.h"

#include <QComboBox>
#include <QLineEdit>

#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/qtbridge_controls.h"

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TFieldDataLink) {}

void TFieldDataLink::SetFieldName(const AnsiString& value) {
  // Setting the same name again returns early, which keeps text the user has typed from being
  // replaced by a reload.
  if (value == field_name_) return;
  field_name_ = value;
  UpdateField();
}

// Rebinds the link to its field. The field is cleared first, so it stays null if FieldByName
// throws. The editing state is settled before OnDataChange because a control may choose its text
// by it, as TDBEdit does. Showing a value is no user change, so modified_ ends up false.
void TFieldDataLink::UpdateField() {
  field_ = nullptr;
  if (Active() && !field_name_.empty()) field_ = DataSet()->FieldByName(field_name_);
  UpdateEditing();
  if (OnDataChange) OnDataChange();
  modified_ = false;
}

// Without a bound field the answer is false, so callers need no null test of their own.
bool TFieldDataLink::CanModify() const { return !ReadOnly() && field_ && field_->CanModify(); }

// Reports changes of state only. A switch in either direction also clears modified_, so a control
// must call Modified after Edit and not before it.
void TFieldDataLink::UpdateEditing() {
  bool value = TDataLink::Editing() && CanModify();
  if (value == editing_) return;
  editing_ = value;
  modified_ = false;
  if (OnEditingChange) OnEditingChange();
}

// The answer is editing_, which UpdateEditing maintains from the link's events, and not the result
// of the base call. Controls ask this before they let a keystroke or click change anything.
bool TFieldDataLink::Edit() {
  if (CanModify()) TDataLink::Edit();
  return editing_;
}

// Drops the user's pending text by showing the field's value again. The dataset stays in its edit
// state, since nothing is cancelled here.
void TFieldDataLink::Reset() {
  modified_ = false;
  if (OnDataChange) OnDataChange();
}

void TFieldDataLink::ActiveChanged() {
  UpdateField();
  if (OnActiveChange) OnActiveChange();
}

void TFieldDataLink::LayoutChanged() { UpdateField(); }

void TFieldDataLink::EditingChanged() { UpdateEditing(); }

void TFieldDataLink::RecordChanged(TField* field) {
  // A null field means the whole record changed. A change to some other field of the record is
  // ignored.
  if (field && field != field_) return;
  if (OnDataChange) OnDataChange();
  modified_ = false;
}

// Writes only what the user has changed. The flag is cleared after the handler returns, so if the
// handler throws, the text still counts as pending. The field_ test is what lets the OnUpdateData
// handlers use Field() without checking it.
void TFieldDataLink::UpdateData() {
  if (!modified_) return;
  if (field_ && OnUpdateData) OnUpdateData();
  modified_ = false;
}

// Takes the focus only for the link's own field. Setting the caller's pointer to null marks the
// request as served, so another link given the same pointer returns at the first test.
void TFieldDataLink::FocusControl(TField** field) {
  if (!field || !*field || *field != field_) return;
  if (auto* c = dynamic_cast<TWinControl*>(control_); c && c->CanFocus()) {
    *field = nullptr;
    c->SetFocus();
  }
}

// Wiring shared by the controls.
#define ZOT_DB_FIELD_IMPL(Class)                                                                              \
  void Class::SetDataSource(TDataSource* value) {                                                             \
    if (value) value->FreeNotification(this);                                                                 \
    data_link_->SetDataSource(value);                                                                         \
  }                                                                                                           \
  void Class::Notification(TComponent* component, TOperation operation) {                                     \
    inherited::Notification(component, operation);                                                            \
    if (operation == opRemove && data_link_ && component == DataSource()) data_link_->SetDataSource(nullptr); \
  }

// Expands inside a ZOT_CLASS_INFO body and needs its `c`. The last line has no semicolon because
// the user of the macro supplies it. Field has a getter only.
#define ZOT_DB_FIELD_INFO(Class)                                       \
  c.Property("DataField", &Class::DataField, &Class::SetDataField);    \
  c.Property("DataSource", &Class::DataSource, &Class::SetDataSource); \
  c.Property("Field", &Class::Field)

namespace {
// The text a control shows for its field when not editing it.
AnsiString ShownText(TField* field, bool editing) {
  // An unbound control shows empty text.
  if (!field) return AnsiString();
  return editing ? field->Text() : field->DisplayText();
}
}  // namespace

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TDBText) {
  ZOT_DB_FIELD_INFO(TDBText);
  c.Property("Alignment", &TCustomLabel::Alignment, &TCustomLabel::SetAlignment);
  c.Property("AutoSize", &TCustomLabel::AutoSize, &TCustomLabel::SetAutoSize);
  c.Property("Transparent", &TCustomLabel::Transparent, &TCustomLabel::SetTransparent);
  c.Property("WordWrap", &TCustomLabel::WordWrap, &TCustomLabel::SetWordWrap);
}

// The label only displays, so it installs no OnUpdateData and nothing is ever written back from
// it.
TDBText::TDBText(TComponent* owner) : TCustomLabel(owner), data_link_(std::make_unique<TFieldDataLink>(this)) {
  // With automatic sizing off, the label keeps its bounds while texts of different lengths pass
  // through it.
  SetAutoSize(false);
  data_link_->OnDataChange = [this] { DataChange(); };
}

// The handler stored in the link captures `this`, so the link leaves its source while the control
// is still whole. The other data controls do the same.
TDBText::~TDBText() { data_link_->SetDataSource(nullptr); }

// Expands to SetDataSource and Notification. The first asks the source to announce its
// destruction, and the second then drops the link to it, so no dangling source remains.
ZOT_DB_FIELD_IMPL(TDBText)

void TDBText::DataChange() {
  TField* f = Field();
  SetText(f ? f->DisplayText() : AnsiString());
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TDBEdit) {
  ZOT_DB_FIELD_INFO(TDBEdit);
  c.Property("ReadOnly", &TDBEdit::ReadOnly, &TDBEdit::SetReadOnly);
  c.Property("MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength);
  c.Property("CharCase", &TCustomEdit::CharCase, &TCustomEdit::SetCharCase);
  c.Property("PasswordChar", &TCustomEdit::PasswordChar, &TCustomEdit::SetPasswordChar);
  c.Property("AutoSelect", &TCustomEdit::AutoSelect);
  c.Property("AutoSize", &TCustomEdit::AutoSize);
  c.Property("HideSelection", &TCustomEdit::HideSelection);
  c.Property("OEMConvert", &TCustomEdit::OEMConvert);
  c.Property("BorderStyle", &TCustomEdit::BorderStyle, &TCustomEdit::SetBorderStyle);
  c.Event("OnChange", &TCustomEdit::OnChange);
}

// The three handlers carry all traffic between link and edit: a value to show, a change of editing
// state, and a request to write the text back.
TDBEdit::TDBEdit(TComponent* owner) : TCustomMaskEdit(owner), data_link_(std::make_unique<TFieldDataLink>(this)) {
  data_link_->OnDataChange = [this] { DataChange(); };
  data_link_->OnEditingChange = [this] { EditingChange(); };
  data_link_->OnUpdateData = [this] { UpdateData(); };
  // The qualified call sets the widget's flag only. TDBEdit's own SetReadOnly would also record it
  // as the ReadOnly property and pass it on to the link.
  TCustomEdit::SetReadOnly(true);
}

TDBEdit::~TDBEdit() { data_link_->SetDataSource(nullptr); }

ZOT_DB_FIELD_IMPL(TDBEdit)

void TDBEdit::SetReadOnly(bool value) {
  // read_only_ keeps the property as it was set, while the widget's own flag is worked out from it
  // and the link's state in EditingChange.
  read_only_ = value;
  data_link_->SetReadOnly(value);
  EditingChange();
}

// While setting_ is above zero, Change knows the text comes from the field and not from the user.
// The count must drop on an exception as well, or later typing would never be marked as modified.
void TDBEdit::DataChange() {
  ++setting_;
  try {
    TField* f = Field();
    if (f) {
      // The field's edit mask and length rule the edit.
      if (EditMask() != f->EditMask) SetEditMask(f->EditMask);
      // Only string fields limit the length: a string field of size 20 sets MaxLength to 20.
      if (f->DataType() == ftString && MaxLength() != f->Size()) SetMaxLength(f->Size());
    }
    // With focus or in edit state the edit holds the field's editable text, otherwise its display
    // text.
    SetText(ShownText(f, focused_ || data_link_->Editing()));
    SetModified(false);
  } catch (...) {
    --setting_;
    throw;
  }
  --setting_;
}

void TDBEdit::EditingChange() {
  // The widget takes typing while the field can be changed; the first key
  // puts the dataset into edit state.
  TCustomEdit::SetReadOnly(read_only_ || !data_link_->Active() || !data_link_->CanModify());
}

void TDBEdit::Change() {
  // Marks the link as modified for the user's changes only. Without the test, each record shown
  // would count as an edit and be written back.
  if (setting_ == 0) data_link_->Modified();
  TCustomMaskEdit::Change();
}

bool TDBEdit::DoKeyDown(unsigned short& key, TShiftState shift) {
  // Escape is taken only while there is typed text to drop. Otherwise it goes on to the base
  // class.
  if (key == VK_ESCAPE && data_link_->IsModified()) {
    data_link_->Reset();
    SelectAll();
    return true;
  }
  // Delete and Shift+Insert change the text without passing through DoKeyPress, so they need edit
  // state here. Returning true swallows the key when the field can't be edited.
  if ((key == VK_DELETE || (key == VK_INSERT && shift.Contains(ssShift))) && !data_link_->Edit()) return true;
  return TCustomMaskEdit::DoKeyDown(key, shift);
}

bool TDBEdit::DoKeyPress(char& key) {
  // The cast matters for characters above 127: where char is signed, the byte 0xCF is -49 and
  // would fail the test for 32 and up, though as unsigned it is 207.
  auto ch = static_cast<unsigned char>(key);
  // Codes 8, 22 and 24 are treated as changing the text, like the printable characters. Other
  // control codes pass without entering edit state.
  if ((ch >= 32 || key == 8 || key == 22 || key == 24) && !data_link_->Edit()) return true;  // refused
  return TCustomMaskEdit::DoKeyPress(key);
}

void TDBEdit::UpdateData() {
  // Validation comes first, so text that it rejects with an exception never reaches the field.
  ValidateEdit();
  // The field converts the text or raises its error; the record keeps its
  // old value then.
  Field()->SetText(Text());
}

void TDBEdit::DoEnter() {
  // Set before DataChange, which picks the editable text by it.
  focused_ = true;
  // Text already changed by the user is left alone, because a reload would discard it.
  if (data_link_->CanModify() && !data_link_->IsModified()) DataChange();
  TCustomMaskEdit::DoEnter();
}

// Writes pending text before the focus is let go. If the field refuses it, the text is selected,
// the focus is taken back, and the exception goes on with focused_ still true and the base DoExit
// not run.
void TDBEdit::DoExit() {
  try {
    data_link_->UpdateRecord();
  } catch (...) {
    SelectAll();
    if (CanFocus()) SetFocus();
    throw;
  }
  focused_ = false;
  // With focused_ now false, the reload switches the edit from the editable text to the display
  // text.
  if (!data_link_->IsModified()) DataChange();
  TCustomMaskEdit::DoExit();
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TDBMemo) {
  ZOT_DB_FIELD_INFO(TDBMemo);
  c.Property("ReadOnly", &TDBMemo::ReadOnly, &TDBMemo::SetReadOnly);
  c.Property("ScrollBars", &TCustomMemo::ScrollBars, &TCustomMemo::SetScrollBars);
  c.Property("WordWrap", &TCustomMemo::WordWrap, &TCustomMemo::SetWordWrap);
  c.Property("Alignment", &TCustomMemo::Alignment);
  c.Property("BorderStyle", &TCustomEdit::BorderStyle, &TCustomEdit::SetBorderStyle);
  c.Property("MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength);
  c.Property("WantReturns", &TCustomMemo::WantReturns);
  c.Property("WantTabs", &TCustomMemo::WantTabs);
  c.Event("OnChange", &TCustomEdit::OnChange);
}

// Field() needs no test in the write handler, since the link calls it only while a field is bound.
TDBMemo::TDBMemo(TComponent* owner) : TCustomMemo(owner), data_link_(std::make_unique<TFieldDataLink>(this)) {
  data_link_->OnDataChange = [this] { DataChange(); };
  data_link_->OnUpdateData = [this] { Field()->SetAsString(Text()); };
}

TDBMemo::~TDBMemo() { data_link_->SetDataSource(nullptr); }

ZOT_DB_FIELD_IMPL(TDBMemo)

void TDBMemo::SetReadOnly(bool value) {
  read_only_ = value;
  data_link_->SetReadOnly(value);
  // The widget gets the property value directly, unlike in TDBEdit. Whether the field can be
  // changed is asked key by key in DoKeyPress.
  TCustomEdit::SetReadOnly(value);
}

void TDBMemo::DataChange() {
  ++setting_;
  // The memo shows the same AsString text with or without focus, so there is no reload on entering
  // or leaving.
  SetText(Field() ? Field()->AsString() : AnsiString());
  --setting_;
}

void TDBMemo::Change() {
  if (setting_ == 0) data_link_->Modified();
  TCustomMemo::Change();
}

bool TDBMemo::DoKeyPress(char& key) {
  auto ch = static_cast<unsigned char>(key);
  // Code 13 is in the list because a line break is a change of text in a memo.
  if ((ch >= 32 || key == 8 || key == 13) && !data_link_->Edit()) return true;
  return TCustomMemo::DoKeyPress(key);
}

void TDBMemo::DoExit() {
  // An exception from the write leaves this method before the base class handles the exit.
  data_link_->UpdateRecord();
  TCustomMemo::DoExit();
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TDBListBox) {
  ZOT_DB_FIELD_INFO(TDBListBox);
  c.Property("Items", &TCustomListBox::Items, &TCustomListBox::SetItems);
  c.Property("ReadOnly", &TDBListBox::ReadOnly, &TDBListBox::SetReadOnly);
  c.Property("BorderStyle", &TCustomListBox::BorderStyle);
  c.Property("Columns", &TCustomListBox::Columns);
  c.Property("IntegralHeight", &TCustomListBox::IntegralHeight);
  c.Property("ItemHeight", &TCustomListBox::ItemHeight);
  c.Property("Sorted", &TCustomListBox::Sorted, &TCustomListBox::SetSorted);
}

TDBListBox::TDBListBox(TComponent* owner)
    : TCustomListBox(owner), data_link_(std::make_unique<TFieldDataLink>(this)) {
  data_link_->OnDataChange = [this] { DataChange(); };
  // With no item selected, an empty string is written.
  data_link_->OnUpdateData = [this] {
    int i = ItemIndex();
    Field()->SetText(i >= 0 ? Items()->Strings(i) : AnsiString());
  };
}

TDBListBox::~TDBListBox() { data_link_->SetDataSource(nullptr); }

ZOT_DB_FIELD_IMPL(TDBListBox)

void TDBListBox::DataChange() {
  ++setting_;
  // A field text that is not among the items gives -1, so nothing is selected, and the field
  // itself is left as it is.
  SetItemIndex(Field() ? Items()->IndexOf(Field()->Text()) : -1);
  --setting_;
}

// Entering edit state can reload the list from the field, so the clicked index is saved first. If
// the field holds item 0 and the user clicks item 2, Edit may set the selection back to 0, and 2
// is then restored under setting_. Modified comes last because the switch to editing clears that
// flag.
void TDBListBox::Click() {
  if (setting_ == 0) {
    int wanted = ItemIndex();
    if (!data_link_->Edit()) {
      DataChange();  // not editable: back to the field's value
      return;
    }
    if (ItemIndex() != wanted) {
      ++setting_;
      SetItemIndex(wanted);
      --setting_;
    }
    data_link_->Modified();
  }
  TCustomListBox::Click();
}

void TDBListBox::DoExit() {
  data_link_->UpdateRecord();
  TCustomListBox::DoExit();
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TDBComboBox) {
  ZOT_DB_FIELD_INFO(TDBComboBox);
  c.Property("Items", &TCustomComboBox::Items, &TCustomComboBox::SetItems);
  c.Property("ReadOnly", &TDBComboBox::ReadOnly, &TDBComboBox::SetReadOnly);
  c.Property("Style", &TCustomComboBox::Style, &TCustomComboBox::SetStyle);
  c.Property("CharCase", &TCustomComboBox::CharCase);
  c.Property("DropDownCount", &TCustomComboBox::DropDownCount, &TCustomComboBox::SetDropDownCount);
  c.Property("ItemHeight", &TCustomComboBox::ItemHeight);
  c.Property("MaxLength", &TCustomComboBox::MaxLength, &TCustomComboBox::SetMaxLength);
  c.Property("Sorted", &TCustomComboBox::Sorted, &TCustomComboBox::SetSorted);
  c.Event("OnDropDown", &TCustomComboBox::OnDropDown);
  c.Event("OnChange", &TCustomComboBox::OnChange);
}

TDBComboBox::TDBComboBox(TComponent* owner)
    : TCustomComboBox(owner), data_link_(std::make_unique<TFieldDataLink>(this)) {
  data_link_->OnDataChange = [this] { DataChange(); };
  data_link_->OnUpdateData = [this] { UpdateData(); };
  auto* w = static_cast<QComboBox*>(Widget());
  // Qt emits textEdited for the user's typing but not for text set by code. The connection needs
  // an editable combo box, since lineEdit() is null otherwise. Using the widget as context ends
  // the connection when the widget is destroyed.
  QObject::connect(w->lineEdit(), &QLineEdit::textEdited, w, [this] {
    if (setting_ == 0) vcl::Guarded(this, [this] { UserChange(); });
  });
}

TDBComboBox::~TDBComboBox() { data_link_->SetDataSource(nullptr); }

ZOT_DB_FIELD_IMPL(TDBComboBox)

void TDBComboBox::DataChange() {
  ++setting_;
  try {
    AnsiString text = Field() ? Field()->Text() : AnsiString();
    int i = Items()->IndexOf(text);
    // A pure drop-down list can show only one of its items, so a text missing from them selects
    // nothing. The other styles show any text.
    if (Style() == csDropDownList) SetItemIndex(i);
    else SetText(text);
  } catch (...) {
    --setting_;
    throw;
  }
  --setting_;
}

void TDBComboBox::UpdateData() { Field()->SetText(Text()); }

// Typing and picking an item both end here. The text is saved before Edit because the change of
// state can reload the field's old value over it. A refused edit goes back to that value.
void TDBComboBox::UserChange() {
  AnsiString typed = Text();
  if (!data_link_->Edit()) {
    DataChange();
    return;
  }
  if (Text() != typed) {
    ++setting_;
    SetText(typed);  // entering edit state showed the field's value again
    --setting_;
  }
  data_link_->Modified();
}

void TDBComboBox::Click() {
  // A selection made while DataChange is loading the field must not be taken for the user's
  // choice.
  if (setting_ == 0) UserChange();
  TCustomComboBox::Click();
}

void TDBComboBox::DoExit() {
  // The text is written when the focus leaves, not at each keystroke, which only marks the link as
  // modified.
  data_link_->UpdateRecord();
  TCustomComboBox::DoExit();
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TDBCheckBox) {
  ZOT_DB_FIELD_INFO(TDBCheckBox);
  c.Property("ReadOnly", &TDBCheckBox::ReadOnly, &TDBCheckBox::SetReadOnly);
  c.Property("Alignment", &TCustomCheckBox::Alignment, &TCustomCheckBox::SetAlignment);
  c.Property("AllowGrayed", &TCustomCheckBox::AllowGrayed, &TCustomCheckBox::SetAllowGrayed);
  c.Property("Caption", &TControl::Caption, &TControl::SetCaption);
  c.Property("ValueChecked", &TDBCheckBox::ValueChecked);
  c.Property("ValueUnchecked", &TDBCheckBox::ValueUnchecked);
}

TDBCheckBox::TDBCheckBox(TComponent* owner)
    : TCustomCheckBox(owner), data_link_(std::make_unique<TFieldDataLink>(this)) {
  data_link_->OnDataChange = [this] { DataChange(); };
  data_link_->OnUpdateData = [this] { UpdateData(); };
}

TDBCheckBox::~TDBCheckBox() { data_link_->SetDataSource(nullptr); }

ZOT_DB_FIELD_IMPL(TDBCheckBox)

namespace {
// Whether `text` is one of the ';'-separated values.
bool ValueMatches(const AnsiString& values, const AnsiString& text) {
  // Each part is trimmed and compared without regard to case; `text` itself is not trimmed. The
  // `<=` lets a final empty part count: "Y;" has the parts "Y" and "", so an empty text matches
  // it. An empty list also matches an empty text.
  std::size_t start = 0;
  while (start <= values.size()) {
    std::size_t end = values.find(';', start);
    if (end == AnsiString::npos) end = values.size();
    if (AnsiCompareText(Trim(values.substr(start, end - start)), text) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Reading accepts each value of the list, but writing needs one, and that is the first: "Yes;Y;1"
// gives "Yes".
AnsiString FirstValue(const AnsiString& values) {
  std::size_t end = values.find(';');
  return Trim(end == AnsiString::npos ? values : values.substr(0, end));
}
}  // namespace

// A null field value shows as grayed, and so does a text found in neither list. ValueChecked is
// searched first, so a value in both lists counts as checked. With no field at all the box is
// unchecked.
void TDBCheckBox::DataChange() {
  TField* f = Field();
  TCheckBoxState s = cbGrayed;
  if (!f) s = cbUnchecked;
  else if (f->IsNull()) s = cbGrayed;
  else if (f->DataType() == ftBoolean) s = f->AsBoolean() ? cbChecked : cbUnchecked;
  else if (ValueMatches(ValueChecked, f->Text())) s = cbChecked;
  else if (ValueMatches(ValueUnchecked, f->Text())) s = cbUnchecked;
  // Setting the state in code must not count as a click, which would ask for edit state. The
  // previous setting is restored in place of false, so nested uses keep working.
  bool saved = ClicksDisabled;
  ClicksDisabled = true;
  SetState(s);
  ClicksDisabled = saved;
}

// The reverse of DataChange: grayed is stored as null, a boolean field gets a boolean, and other
// types get the first value of the matching list.
void TDBCheckBox::UpdateData() {
  TField* f = Field();
  if (State() == cbGrayed) f->Clear();
  else if (f->DataType() == ftBoolean) f->SetAsBoolean(Checked());
  else f->SetText(FirstValue(Checked() ? ValueChecked : ValueUnchecked));
}

// The box has already changed when this runs, so the new state is saved before Edit can reload the
// old one. A refused click shows the field again and returns without the base Click.
void TDBCheckBox::Click() {
  TCheckBoxState wanted = State();
  if (!data_link_->Edit()) {
    DataChange();  // not editable: the box shows the field again
    return;
  }
  if (State() != wanted) {  // entering edit state showed the field again
    bool saved = ClicksDisabled;
    ClicksDisabled = true;
    SetState(wanted);
    ClicksDisabled = saved;
  }
  data_link_->Modified();
  TCustomCheckBox::Click();
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TDBRadioGroup) {
  ZOT_DB_FIELD_INFO(TDBRadioGroup);
  c.Property("Items", &TCustomRadioGroup::Items, &TCustomRadioGroup::SetItems);
  c.Property("Columns", &TCustomRadioGroup::Columns, &TCustomRadioGroup::SetColumns);
  c.Property("ReadOnly", &TDBRadioGroup::ReadOnly, &TDBRadioGroup::SetReadOnly);
  c.Property("Values", &TDBRadioGroup::Values, &TDBRadioGroup::SetValues);
  c.Property("Caption", &TControl::Caption, &TControl::SetCaption);
}

TDBRadioGroup::TDBRadioGroup(TComponent* owner)
    : TCustomRadioGroup(owner),
      data_link_(std::make_unique<TFieldDataLink>(this)),
      values_(std::make_unique<TStringList>()) {
  data_link_->OnDataChange = [this] { DataChange(); };
  // Each button stands for the text that Value() gives, and this text is what the field receives.
  data_link_->OnUpdateData = [this] { Field()->SetText(Value()); };
}

TDBRadioGroup::~TDBRadioGroup() { data_link_->SetDataSource(nullptr); }

ZOT_DB_FIELD_IMPL(TDBRadioGroup)

AnsiString TDBRadioGroup::Value() const {
  // Values replaces the item texts index by index, and items beyond its end stand for themselves.
  // With the items Red, Green, Blue and the values R, G, index 1 gives "G" and index 2 gives
  // "Blue". No selection gives an empty string.
  int i = ItemIndex();
  if (i < 0) return AnsiString();
  if (i < values_->Count()) return values_->Strings(i);
  return i < Items()->Count() ? Items()->Strings(i) : AnsiString();
}

// Searches by the same rule that Value() uses for writing, so the two must change together. The
// comparison is exact and the first match wins; with no match or no field, no button is selected.
void TDBRadioGroup::DataChange() {
  int index = -1;
  if (TField* f = Field()) {
    AnsiString text = f->Text();
    for (int i = 0; i < Items()->Count(); ++i) {
      AnsiString v = i < values_->Count() ? values_->Strings(i) : Items()->Strings(i);
      if (v == text) {
        index = i;
        break;
      }
    }
  }
  ++setting_;
  SetItemIndex(index);
  --setting_;
}

void TDBRadioGroup::Click() {
  if (setting_ == 0) {
    // Saved because Edit may show the field's old choice again, as in TDBListBox.
    int wanted = ItemIndex();
    if (!data_link_->Edit()) {
      DataChange();
      return;
    }
    if (ItemIndex() != wanted) {
      ++setting_;
      SetItemIndex(wanted);
      --setting_;
    }
    // UpdateRecord writes only if this flag is set, so the call has to come before it.
    data_link_->Modified();
    // A radio button is a whole choice: written at once.
    data_link_->UpdateRecord();
  }
  TCustomRadioGroup::Click();
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TNavDataLink) {}

// Each event just recomputes the buttons. UpdateButtons reads the whole state afresh, so it needs
// no hint of what changed.
void TNavDataLink::ActiveChanged() { navigator_->UpdateButtons(); }
void TNavDataLink::DataSetChanged() { navigator_->UpdateButtons(); }
void TNavDataLink::EditingChanged() { navigator_->UpdateButtons(); }

ZOT_CLASS_INFO(TDBNavigator) {
  c.Property("ConfirmDelete", &TDBNavigator::ConfirmDelete);
  c.Property("DataSource", &TDBNavigator::DataSource, &TDBNavigator::SetDataSource);
  c.Property("Flat", &TDBNavigator::Flat, &TDBNavigator::SetFlat);
  c.Property("Hints", &TDBNavigator::Hints, &TDBNavigator::SetHints);
  c.Property("VisibleButtons", &TDBNavigator::VisibleButtons, &TDBNavigator::SetVisibleButtons);
  c.Property("BevelInner", &TCustomPanel::BevelInner, &TCustomPanel::SetBevelInner);
  c.Property("BevelOuter", &TCustomPanel::BevelOuter, &TCustomPanel::SetBevelOuter);
  c.Property("BorderStyle", &TCustomPanel::BorderStyle, &TCustomPanel::SetBorderStyle);
  c.Event("BeforeAction", &TDBNavigator::BeforeAction);
  c.Event("OnClick", &TDBNavigator::OnClick);
}

namespace {
// The buttons' hints, in the system's language.
constexpr std::string_view kNavHints[10] = {CP1251("Первая запись"),      CP1251("Предыдущая запись"),
                                            CP1251("Следующая запись"),   CP1251("Последняя запись"),
                                            CP1251("Вставить запись"),    CP1251("Удалить запись"),
                                            CP1251("Изменить запись"),    CP1251("Сохранить изменения"),
                                            CP1251("Отменить изменения"), CP1251("Обновить данные")};
// The faces of the buttons (drawn as text: the layer has no stock glyphs).
const char* const kNavFaces[10] = {"|<", "<", ">", ">|", "+", "-", "^", "OK", "x", "@"};
}  // namespace

// The buttons are made first, because the hint, layout and state methods called afterwards all
// work on buttons_.
TDBNavigator::TDBNavigator(TComponent* owner)
    : TCustomPanel(owner), data_link_(std::make_unique<TNavDataLink>(this)), hints_(std::make_unique<TStringList>()) {
  SetBevelOuter(bvNone);
  SetCaption("");
  for (int i = 0; i < 10; ++i) {
    auto* b = new TSpeedButton(this);
    b->SetParent(this);
    b->SetCaption(kNavFaces[i]);
    b->SetShowHint(true);
    // The loop index doubles as the TNavigateBtn value. The hints, the faces and the enabled table
    // in UpdateButtons are indexed the same way, so a change of order must be made in all of them.
    auto btn = static_cast<TNavigateBtn>(i);
    b->OnClick = [this, btn](TObject*) { BtnClick(btn); };
    buttons_[i] = b;
  }
  // Editing the Hints list in place thus updates the buttons without a call to SetHints.
  hints_->OnChange = [this](TObject*) { ApplyHints(); };
  ApplyHints();
  SetBounds(0, 0, 240, 25);
  ArrangeButtons();
  UpdateButtons();
}

TDBNavigator::~TDBNavigator() {
  // The handler captures `this`, so it is removed before the members go away.
  hints_->OnChange = nullptr;
  data_link_->SetDataSource(nullptr);
}

void TDBNavigator::SetDataSource(TDataSource* value) {
  if (value) value->FreeNotification(this);
  data_link_->SetDataSource(value);
  // Called directly so that the buttons match the new source, or the lack of one, whatever events
  // the link sends.
  UpdateButtons();
}

void TDBNavigator::Notification(TComponent* component, TOperation operation) {
  TCustomPanel::Notification(component, operation);
  if (operation == opRemove && data_link_ && component == DataSource()) {
    data_link_->SetDataSource(nullptr);
    UpdateButtons();
  }
}

void TDBNavigator::SetVisibleButtons(TButtonSet value) {
  visible_buttons_ = value;
  // Visibility is set before ArrangeButtons, which shares the width among the visible buttons
  // only.
  for (int i = 0; i < 10; ++i) buttons_[i]->SetVisible(value.Contains(static_cast<TNavigateBtn>(i)));
  ArrangeButtons();
}

void TDBNavigator::SetFlat(bool value) {
  flat_ = value;
  for (TSpeedButton* b : buttons_) b->SetFlat(value);
}

void TDBNavigator::ApplyHints() {
  for (int i = 0; i < 10; ++i) {
    // A missing or empty line in Hints keeps the built-in text for that button, so a list may
    // replace only some of them.
    AnsiString h = i < hints_->Count() && !hints_->Strings(i).empty() ? hints_->Strings(i) : AnsiString(kNavHints[i]);
    buttons_[i]->SetHint(h);
  }
}

void TDBNavigator::Resized() {
  TCustomPanel::Resized();
  ArrangeButtons();
}

void TDBNavigator::ArrangeButtons() {
  // A resize can come before the constructor has made the buttons.
  if (!buttons_[0]) return;
  int n = 0;
  for (TSpeedButton* b : buttons_) n += b->Visible() ? 1 : 0;
  // Also guards the division below.
  if (n == 0) return;
  // The remainder goes to the first buttons, one pixel each, so the row fills the panel exactly. A
  // width of 245 with 10 buttons gives w = 24 and extra = 5: five buttons of 25 and five of 24.
  int w = Width() / n, extra = Width() % n, x = 0;
  for (TSpeedButton* b : buttons_) {
    if (!b->Visible()) continue;
    int bw = w + (extra-- > 0 ? 1 : 0);
    b->SetBounds(x, 0, bw, Height());
    x += bw;
  }
}

void TDBNavigator::UpdateButtons() {
  if (!buttons_[0]) return;
  bool active = data_link_->Active();
  // ds is null while the link is inactive. The tests below reach it only behind `active` or
  // `canModify`, which implies `active`, and this order must be kept.
  TDataSet* ds = active ? data_link_->DataSet() : nullptr;
  bool up = active && !ds->Bof(), down = active && !ds->Eof();
  bool canModify = active && ds->CanModify() && !data_link_->ReadOnly();
  bool editing = data_link_->Editing();
  // Bof and Eof are both true for an empty dataset, which disables delete. Edit is offered only
  // outside edit state, while post and cancel are offered only within it.
  bool enabled[10] = {up,
                      up,
                      down,
                      down,
                      canModify,
                      canModify && !(ds->Bof() && ds->Eof()),
                      canModify && !editing,
                      canModify && editing,
                      canModify && editing,
                      active};
  for (int i = 0; i < 10; ++i) buttons_[i]->SetEnabled(enabled[i]);
}

void TDBNavigator::BtnClick(TNavigateBtn button) {
  if (data_link_->Active()) {
    // Runs before the action, so an exception thrown by the handler prevents it.
    if (BeforeAction) BeforeAction(this, button);
    TDataSet* ds = data_link_->DataSet();
    switch (button) {
      case nbFirst: ds->First(); break;
      case nbPrior: ds->Prior(); break;
      case nbNext: ds->Next(); break;
      case nbLast: ds->Last(); break;
      case nbInsert: ds->Insert(); break;
      case nbEdit: ds->Edit(); break;
      case nbCancel: ds->Cancel(); break;
      case nbPost: ds->Post(); break;
      case nbRefresh: ds->Refresh(); break;
      case nbDelete:
        // With ConfirmDelete off, the short circuit skips the dialog. With it on, any answer but
        // OK keeps the record.
        if (!ConfirmDelete ||
            MessageDlg(AnsiString(rtl::kDeleteRecordQuestionNav), mtConfirmation, mbOKCancel, 0) == mrOk)
          ds->Delete();
        break;
    }
  }
  // Fires for each click that gets this far, also when no dataset is active or the deletion was
  // declined, so a handler can't take it as proof that the action ran.
  if (OnClick) OnClick(this, button);
}
