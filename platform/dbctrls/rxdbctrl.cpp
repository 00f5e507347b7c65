// The RX pack's data-aware classes.
#include "platform/dbctrls/rxdbctrl.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QStyle>
#include <cmath>

#include "platform/rtl/classinfo.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/qtbridge_controls.h"
#include "platform/vcl/qtstring.h"

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TRxDBGrid) {
  c.Property("ShowGlyphs", &TRxDBGrid::ShowGlyphs);
  c.Property("TitleButtons", &TRxDBGrid::TitleButtons);
  c.Event("OnGetCellParams", &TRxDBGrid::OnGetCellParams);
  c.Event("OnTitleBtnClick", &TRxDBGrid::OnTitleBtnClick);
}

// SortedField is set by code and stays null until then, so no title carries the sort arrow at
// first.
TRxDBGrid::TRxDBGrid(TComponent* owner) : TDBGrid(owner) {}

// Sits between the base class's cell setup and the drawing of the cell. `background` is passed by
// reference and `font` is the canvas's own font object, so a handler changes the look simply by
// writing to them. With no handler both keep what the base class chose.
void TRxDBGrid::GetCellProps(TField* field, TFont* font, TColor& background, bool highlight) {
  if (OnGetCellParams) OnGetCellParams(this, field, font, background, highlight);
}

void TRxDBGrid::SetupDataCell(TColumn* column, TGridDrawState state, bool highlight) {
  // The base class must run first: it prepares the brush and font that the hook receives as its
  // starting values, and running it later would overwrite the hook's choices.
  TDBGrid::SetupDataCell(column, state, highlight);
  TColor background = Canvas()->Brush()->Color();
  GetCellProps(column->Field(), Canvas()->Font(), background, highlight);
  // The hook works on a local copy of the colour, so its result has to be put back into the brush.
  // The font needs no such step because it was changed in place.
  Canvas()->Brush()->SetColor(background);
}

void TRxDBGrid::TitleClick(TColumn* column) {
  // The inherited handling of a title click runs whether or not TitleButtons is set; only the
  // extra event depends on it.
  TDBGrid::TitleClick(column);
  if (TitleButtons && OnTitleBtnClick) OnTitleBtnClick(this, column->Index(), column->Field());
}

void TRxDBGrid::DrawTitleCell(const TRect& rect, TColumn* column, TGridDrawState state) {
  // The base class paints the whole title first, so the arrow lies on top of the caption instead
  // of being painted over.
  TDBGrid::DrawTitleCell(rect, column, state);
  if (!column || !SortedField || column->Field() != SortedField) return;
  // The sorted column's title carries a small arrow at its right.
  TCanvas* cv = Canvas();
  // Pen and brush get the same colour because Polygon outlines with one and fills with the other.
  cv->Pen()->SetColor(clBtnShadow);
  cv->Brush()->SetColor(clBtnShadow);
  // The height is capped at one default row, so in a taller title the arrow stays level with the
  // first row's height. For a title with Right 100, Top 0 and both heights 20, x is 90 and y is
  // 10. The points are then (90,8), (96,8) and (93,12): a triangle pointing down, ending 4 pixels
  // before the right edge.
  int x = rect.Right - 10, y = rect.Top + std::min(rect.Height(), DefaultRowHeight()) / 2;
  cv->Polygon({TPoint{x, y - 2}, TPoint{x + 6, y - 2}, TPoint{x + 3, y + 2}});
}

void TRxDBGrid::DrawIndicatorCell(const TRect& rect, int row) {
  // With ShowGlyphs off the base painting is skipped entirely, so this method draws nothing in the
  // cell.
  if (ShowGlyphs) TDBGrid::DrawIndicatorCell(rect, row);
}

// --- lookups ------------------------------------------------------------------

namespace {
// The keys and display texts of every record of the lookup dataset; the
// dataset's position is kept.
void ReadLookup(TDataSet* ds, const AnsiString& keyField, const AnsiString& display, std::vector<AnsiString>& keys,
                std::vector<AnsiString>& texts) {
  // Both lists are emptied before the checks, so a closed or missing dataset yields an empty list
  // and not the entries of the previous read.
  keys.clear();
  texts.clear();
  if (!ds || !ds->Active() || keyField.empty()) return;
  TField* key = ds->FieldByName(keyField);
  std::vector<TField*> shown;
  // With no display fields named, the key itself is shown. A list such as "A;B" gives several
  // fields, whose texts are joined below.
  ds->GetFieldList(shown, display.empty() ? keyField : display);
  // The position is taken before First() moves the dataset, since the walk to the end would
  // otherwise leave the user on another record.
  TBookmarkStr mark = ds->Bookmark();
  // Controls linked to this dataset would follow the cursor through every record during the walk.
  // Each DisableControls needs exactly one EnableControls, which is why both the normal and the
  // failing path call it.
  ds->DisableControls();
  try {
    for (ds->First(); !ds->Eof(); ds->Next()) {
      // Keys are kept as Text(), the same form DataChange reads from the data field and SetValue
      // writes to it, so they can be compared as plain strings. The shown part uses DisplayText(),
      // which may be formatted differently.
      keys.push_back(key->Text());
      AnsiString t;
      // The separator comes before every field but the first: texts "12" and "Paris" give "12
      // Paris", with no space at either end.
      for (std::size_t i = 0; i < shown.size(); ++i) t += (i ? " " : "") + shown[i]->DisplayText();
      texts.push_back(t);
    }
    // The bookmark is empty if there was no record to mark, and it can stop being valid, so it is
    // tested before use. It is restored before controls are enabled again, so they wake up on the
    // original record.
    if (!mark.empty() && ds->BookmarkValid(mark)) ds->SetBookmark(mark);
  } catch (...) {
    ds->EnableControls();
    throw;
  }
  ds->EnableControls();
}
}  // namespace

// Method bodies shared by the list and the combo, which differ in their base class. keys_[i] is
// the key of item i, so the two must be filled together and keep the same order. value_ holds the
// key, not the text shown. With a field, SetValue writes only if the link enters edit state, and
// otherwise returns without OnChange; with no field it stores the key itself. A setting_ above
// zero marks an index change made by the program, which Click does not write back.
#define ZOT_RX_LOOKUP_IMPL(Class, Base)                                                                             \
  void Class::SetDataSource(TDataSource* value) {                                                                   \
    if (value) value->FreeNotification(this);                                                                       \
    data_link_->SetDataSource(value);                                                                               \
  }                                                                                                                 \
  void Class::SetLookupSource(TDataSource* value) {                                                                 \
    if (value) value->FreeNotification(this);                                                                       \
    lookup_link_->SetDataSource(value);                                                                             \
    FillList();                                                                                                     \
  }                                                                                                                 \
  void Class::SetLookupField(const AnsiString& value) {                                                             \
    lookup_field_ = value;                                                                                          \
    FillList();                                                                                                     \
  }                                                                                                                 \
  void Class::SetLookupDisplay(const AnsiString& value) {                                                           \
    lookup_display_ = value;                                                                                        \
    FillList();                                                                                                     \
  }                                                                                                                 \
  void Class::Notification(TComponent* component, TOperation operation) {                                           \
    Base::Notification(component, operation);                                                                       \
    if (operation != opRemove) return;                                                                              \
    if (data_link_ && component == DataSource()) data_link_->SetDataSource(nullptr);                                \
    if (lookup_link_ && component == LookupSource()) lookup_link_->SetDataSource(nullptr);                          \
  }                                                                                                                 \
  AnsiString Class::DisplayValue() const {                                                                          \
    for (std::size_t i = 0; i < keys_.size(); ++i)                                                                  \
      if (keys_[i] == value_) return Items()->Strings(static_cast<int>(i));                                         \
    return DisplayEmpty;                                                                                            \
  }                                                                                                                 \
  void Class::SetValue(const AnsiString& value) {                                                                   \
    if (TField* f = Field()) {                                                                                      \
      if (!data_link_->Edit()) return;                                                                              \
      f->SetText(value);                                                                                            \
    } else {                                                                                                        \
      value_ = value;                                                                                               \
      ShowValue();                                                                                                  \
    }                                                                                                               \
    if (OnChange) OnChange(this);                                                                                   \
  }                                                                                                                 \
  void Class::FillList() {                                                                                          \
    if (filling_) return; /* reading the lookup dataset notifies its links */                                       \
    std::vector<AnsiString> texts;                                                                                  \
    filling_ = true;                                                                                                \
    try {                                                                                                           \
      ReadLookup(lookup_link_->Active() ? lookup_link_->DataSet() : nullptr, lookup_field_, lookup_display_, keys_, \
                 texts);                                                                                            \
    } catch (...) {                                                                                                 \
      filling_ = false;                                                                                             \
      throw;                                                                                                        \
    }                                                                                                               \
    filling_ = false;                                                                                               \
    ++setting_;                                                                                                     \
    Items()->Clear();                                                                                               \
    for (const AnsiString& t : texts) Items()->Add(t);                                                              \
    --setting_;                                                                                                     \
    ShowValue();                                                                                                    \
  }                                                                                                                 \
  void Class::DataChange() {                                                                                        \
    if (Field()) value_ = Field()->Text();                                                                          \
    ShowValue();                                                                                                    \
  }                                                                                                                 \
  void Class::ShowValue() {                                                                                         \
    int index = -1;                                                                                                 \
    for (std::size_t i = 0; i < keys_.size(); ++i)                                                                  \
      if (keys_[i] == value_) index = static_cast<int>(i);                                                          \
    ++setting_;                                                                                                     \
    SetItemIndex(index);                                                                                            \
    --setting_;                                                                                                     \
  }                                                                                                                 \
  void Class::Click() {                                                                                             \
    if (setting_ == 0) {                                                                                            \
      int i = ItemIndex();                                                                                          \
      if (ReadOnly || i < 0 || i >= static_cast<int>(keys_.size())) {                                               \
        ShowValue();                                                                                                \
        return;                                                                                                     \
      }                                                                                                             \
      SetValue(keys_[static_cast<std::size_t>(i)]);                                                                 \
      ShowValue();                                                                                                  \
    }                                                                                                               \
    Base::Click();                                                                                                  \
  }

// Value, LookupField, LookupDisplay and LookupSource go through their setters, so assigning one by
// name refreshes the control like a call in code. DisplayEmpty and ReadOnly are plain fields that
// are read when next needed.
#define ZOT_RX_LOOKUP_INFO(Class)                                               \
  c.Property("DataField", &Class::DataField, &Class::SetDataField);             \
  c.Property("DataSource", &Class::DataSource, &Class::SetDataSource);          \
  c.Property("DisplayEmpty", &Class::DisplayEmpty);                             \
  c.Property("LookupDisplay", &Class::LookupDisplay, &Class::SetLookupDisplay); \
  c.Property("LookupField", &Class::LookupField, &Class::SetLookupField);       \
  c.Property("LookupSource", &Class::LookupSource, &Class::SetLookupSource);    \
  c.Property("ReadOnly", &Class::ReadOnly);                                     \
  c.Property("Value", &Class::Value, &Class::SetValue);                         \
  c.Event("OnChange", &Class::OnChange)

ZOT_CLASS_INFO(TRxDBLookupList) { ZOT_RX_LOOKUP_INFO(TRxDBLookupList); }
ZOT_CLASS_INFO(TRxDBLookupCombo) { ZOT_RX_LOOKUP_INFO(TRxDBLookupCombo); }

TRxDBLookupList::TRxDBLookupList(TComponent* owner)
    : TCustomListBox(owner),
      data_link_(std::make_unique<TFieldDataLink>(this)),
      lookup_link_(std::make_unique<TLookupSourceLink>()) {
  // Runs when the linked field's data changes: value_ is taken from the field and ShowValue
  // selects the item with that key. For keys "10", "20", "30" a field text of "20" selects item 1,
  // while "99" selects none (-1).
  data_link_->OnDataChange = [this] { DataChange(); };
  // Opening, closing or changing the lookup dataset rebuilds the list. FillList reads the dataset
  // itself, which reports changes again, so filling_ turns away the nested calls; it is reset on
  // an exception too, or later refreshes would be ignored. The selection is found again by key, so
  // it survives records being added or reordered.
  lookup_link_->OnChanged = [this] { FillList(); };
}

TRxDBLookupList::~TRxDBLookupList() {
  // The links are detached while the members their callbacks use still exist.
  data_link_->SetDataSource(nullptr);
  // Dropped before the source is detached, because detaching can report a change and FillList
  // would then refill a control that is being destroyed.
  lookup_link_->OnChanged = nullptr;
  lookup_link_->SetDataSource(nullptr);
}

// In this list, a click by the user stores the key of the item clicked. If the list is ReadOnly or
// no valid item is selected, Click puts the old selection back from value_ and returns before the
// base class's Click. After a successful or refused SetValue, ShowValue runs again, so the
// selection matches the value actually held.
ZOT_RX_LOOKUP_IMPL(TRxDBLookupList, TCustomListBox)

TRxDBLookupCombo::TRxDBLookupCombo(TComponent* owner)
    : TCustomComboBox(owner),
      data_link_(std::make_unique<TFieldDataLink>(this)),
      lookup_link_(std::make_unique<TLookupSourceLink>()) {
  // The drop-down-list style has no free text entry, so whatever the combo shows is an item that
  // has a key in keys_.
  SetStyle(csDropDownList);
  // The callbacks capture `this`, which is why the destructor detaches both links before the
  // members go.
  data_link_->OnDataChange = [this] { DataChange(); };
  lookup_link_->OnChanged = [this] { FillList(); };
}

TRxDBLookupCombo::~TRxDBLookupCombo() {
  data_link_->SetDataSource(nullptr);
  // Same order as in the list: the callback goes first, then the source, so that no refill starts
  // during destruction.
  lookup_link_->OnChanged = nullptr;
  lookup_link_->SetDataSource(nullptr);
}

// The combo gets the same bodies over its own base class. In Notification the data source and the
// lookup source are tested separately, since one source may serve as both and then each link has
// to let go of it.
ZOT_RX_LOOKUP_IMPL(TRxDBLookupCombo, TCustomComboBox)

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TRxLookupEdit) {
  c.Property("LookupField", &TRxLookupEdit::LookupField);
  c.Property("LookupSource", &TRxLookupEdit::LookupSource, &TRxLookupEdit::SetLookupSource);
}

TRxLookupEdit::TRxLookupEdit(TComponent* owner) : TEdit(owner) {}

void TRxLookupEdit::SetLookupSource(TDataSource* value) {
  // The old source is unregistered before the new one is registered. In this order, assigning the
  // same source again still leaves the edit registered with it.
  if (lookup_source_) lookup_source_->RemoveFreeNotification(this);
  lookup_source_ = value;
  if (value) value->FreeNotification(this);
}

void TRxLookupEdit::Notification(TComponent* component, TOperation operation) {
  TEdit::Notification(component, operation);
  // A source being destroyed is forgotten here, so Change never uses a dangling pointer.
  if (operation == opRemove && component == lookup_source_) lookup_source_ = nullptr;
}

void TRxLookupEdit::Change() {
  TEdit::Change();
  // completing_ is above zero while the completion below sets the text, which calls Change again;
  // without the test the edit would start completing its own completion.
  if (completing_ || !lookup_source_ || LookupField.empty()) return;
  TDataSet* ds = lookup_source_->DataSet();
  AnsiString typed = Text();
  // An empty text is left alone, as every value would match it and the edit could not be blanked.
  if (!ds || !ds->Active() || typed.empty()) return;
  // Locate also moves the lookup dataset to the record found. If nothing matches, the typed text
  // stays as it is.
  if (!ds->Locate(LookupField, Variant(typed), TLocateOptions{loCaseInsensitive, loPartialKey})) return;
  // The rest of the value found is offered selected after the caret.
  AnsiString found = ds->FieldByName(LookupField)->Text();
  // If the value found is no longer than the typed text, there is nothing left to offer, though
  // the dataset has already moved to its record.
  if (found.size() <= typed.size()) return;
  ++completing_;
  // The typed part keeps its own case and only the tail comes from the record. Typing "ber" with
  // "Berlin" found gives "berlin", with the selection starting at 3 and 3 long, so "lin" is
  // selected and the next key typed replaces it.
  SetText(typed + found.substr(typed.size()));
  SetSelStart(static_cast<int>(typed.size()));
  SetSelLength(static_cast<int>(found.size() - typed.size()));
  --completing_;
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TDBStatusLabel) {
  // Each of these has a setter that leads to UpdateStatus, so the label is up to date after any
  // assignment. For Captions this goes through the list's OnChange.
  c.Property("CalcRecCount", &TDBStatusLabel::CalcRecCount, &TDBStatusLabel::SetCalcRecCount);
  c.Property("Captions", &TDBStatusLabel::Captions, &TDBStatusLabel::SetCaptions);
  c.Property("DataSource", &TDBStatusLabel::DataSource, &TDBStatusLabel::SetDataSource);
  c.Property("Style", &TDBStatusLabel::Style, &TDBStatusLabel::SetStyle);
}

TDBStatusLabel::TDBStatusLabel(TComponent* owner)
    : TCustomLabel(owner),
      data_link_(std::make_unique<TFieldDataLinkBase>()),
      captions_(std::make_unique<TStringList>()) {
  // Activity, editing and data changes all lead to the same full recomputation, so no handler has
  // to know which part of the text is affected.
  data_link_->OnActiveChange = [this] { UpdateStatus(); };
  data_link_->OnEditingChange = [this] { UpdateStatus(); };
  data_link_->OnDataChange = [this] { UpdateStatus(); };
  captions_->OnChange = [this](TObject*) { UpdateStatus(); };
  // Gives the label its first text, since no event has happened yet. It must come after both
  // members are created, because UpdateStatus reads them.
  UpdateStatus();
}

TDBStatusLabel::~TDBStatusLabel() {
  // Cut off first, so that no change to the captions can reach UpdateStatus during destruction.
  captions_->OnChange = nullptr;
  data_link_->SetDataSource(nullptr);
}

void TDBStatusLabel::SetDataSource(TDataSource* value) {
  // Asks the source to announce its destruction, on which Notification clears the link.
  if (value) value->FreeNotification(this);
  data_link_->SetDataSource(value);
  UpdateStatus();
}

void TDBStatusLabel::Notification(TComponent* component, TOperation operation) {
  TCustomLabel::Notification(component, operation);
  // The link is tested because DataSource() dereferences it. The label is refreshed after the
  // source is gone, so it shows the inactive state and not the last one.
  if (operation == opRemove && data_link_ && component == DataSource()) {
    data_link_->SetDataSource(nullptr);
    UpdateStatus();
  }
}

void TDBStatusLabel::SetStyle(TDBLabelStyle value) {
  style_ = value;
  UpdateStatus();
}

void TDBStatusLabel::SetCalcRecCount(bool value) {
  calc_rec_count_ = value;
  UpdateStatus();
}

void TDBStatusLabel::UpdateStatus() {
  if (!data_link_) return;
  TDataSet* ds = data_link_->DataSet();
  // No dataset counts as inactive. As the first branch below takes every inactive state, the other
  // branches can use `ds` without a null test.
  TDataSetState s = ds ? ds->State() : dsInactive;
  AnsiString text;
  // Record number and size mean nothing for a closed dataset, so the state is shown then in every
  // style.
  if (style_ == lsState || s == dsInactive) {
    int i = static_cast<int>(s);
    // The state's number is the index of its caption. With a single caption line only state 0 uses
    // it, and the others fall back to their own names.
    if (i < captions_->Count()) text = captions_->Strings(i);
    else {
      AnsiString name = ZotEnumInfo(static_cast<TDataSetState*>(nullptr)).NameOf(s);
      text = name.size() > 2 ? name.substr(2) : name;  // "dsBrowse" -> "Browse"
    }
  } else if (style_ == lsRecordNo) {
    int no = ds->RecNo();
    // A record number of 0 or less means there is no numbered record and shows as blank. Record 3
    // of 12 gives "3", or "3:12" with CalcRecCount; without a current number the latter becomes
    // ":12".
    text = no > 0 ? IntToStr(no) : AnsiString();
    if (calc_rec_count_) text += ":" + IntToStr(ds->RecordCount());
  } else {
    text = IntToStr(ds->RecordSize());
  }
  SetText(text);
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TRxDBComboBox) {
  c.Property("EnableValues", &TRxDBComboBox::EnableValues);
  c.Property("Values", &TRxDBComboBox::Values, &TRxDBComboBox::SetValues);
}

// The combo owns the list of values. SetValues copies into it through Assign, so the caller keeps
// its own list.
TRxDBComboBox::TRxDBComboBox(TComponent* owner) : TDBComboBox(owner), values_(std::make_unique<TStringList>()) {}

TRxDBComboBox::~TRxDBComboBox() = default;

void TRxDBComboBox::DataChange() {
  if (!EnableValues || !Field()) {
    TDBComboBox::DataChange();
    return;
  }
  // Item i stands for value i, so the two lists must be kept in the same order. With items "Yes",
  // "No" and values "1", "0", a field text of "0" is found at 1 and shows "No".
  int i = values_->IndexOf(Field()->Text());
  // Held above zero while the control is changed from the field, marking the change as the
  // program's and not the user's.
  ++setting_;
  // Values may have more lines than Items; an index without an item selects nothing.
  SetItemIndex(i < Items()->Count() ? i : -1);
  // A field text not among the values also blanks the edit part, which could otherwise keep the
  // previous record's text. A drop-down list has no edit part of its own, so it is left out.
  if (i < 0 && Style() != csDropDownList) SetText(AnsiString());
  --setting_;
}

void TRxDBComboBox::UpdateData() {
  int i = ItemIndex();
  if (!EnableValues) {
    TDBComboBox::UpdateData();
    return;
  }
  // The reverse of DataChange: the value at the item's index is stored, not the item's text. With
  // no item selected, or an item that has no value, the field is set to an empty text.
  Field()->SetText(i >= 0 && i < values_->Count() ? values_->Strings(i) : AnsiString());
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TRxDBComboEdit) {
  c.Property("DirectInput", &TRxDBComboEdit::DirectInput);
  c.Event("OnButtonClick", &TRxDBComboEdit::OnButtonClick);
}

TRxDBComboEdit::TRxDBComboEdit(TComponent* owner) : TDBEdit(owner) {
  // The cast is unchecked and relies on the data edit's widget being a QLineEdit.
  auto* edit = static_cast<QLineEdit*>(Widget());
  // The line edit owns the action it creates, so button_ only refers to it and must not be deleted
  // here.
  button_ = edit->addAction(QApplication::style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
  // ButtonClick is virtual, so a descendant such as the date edit gets its own behaviour from this
  // one connection.
  QObject::connect(button_, &QAction::triggered, edit, [this] { vcl::Guarded(this, [this] { ButtonClick(); }); });
}

void TRxDBComboEdit::ButtonClick() {
  if (OnButtonClick) OnButtonClick(this);
}

bool TRxDBComboEdit::DoKeyPress(char& key) {
  // Returning true ends the handling of the key. Codes below 32, such as Backspace (8), still pass
  // to the data edit. The cast matters where char is signed: a character above 127 would be
  // negative and slip through as a control code.
  if (!DirectInput && static_cast<unsigned char>(key) >= 32) return true;
  return TDBEdit::DoKeyPress(key);
}

bool TRxDBComboEdit::DoKeyDown(unsigned short& key, TShiftState shift) {
  // Alt+Down is the button's key.
  if (key == VK_DOWN && shift.Contains(ssAlt)) {
    ButtonClick();
    // The key is used up here, so the data edit does not also treat it as a cursor movement.
    return true;
  }
  return TDBEdit::DoKeyDown(key, shift);
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TDBDateEdit) { c.Property("Date", &TDBDateEdit::Date, &TDBDateEdit::SetDate).DateTime(); }

namespace {
// The edit mask of the program's short date format: two digits for day and
// month, four for the year, the date separator between.
AnsiString DateMask() {
  // For "dd/mm/yyyy" the loop gives "!99/99/9999", and the result is "!99/99/9999;1;_". The 1
  // keeps the separators in the text and "_" is shown for a blank position.
  AnsiString mask = "!";
  const AnsiString& fmt = FormatSettings.ShortDateFormat;
  char last = 0;
  for (char ch : fmt) {
    char lo = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // Repeated letters count once, so "d" and "dd" both give two digits, and "yy" gives four just
    // like "yyyy". Case is ignored, so "MM" works like "mm".
    if (lo == last) continue;
    if (lo == 'd' || lo == 'm') mask += "99";
    else if (lo == 'y') mask += "9999";
    else if (ch == '/' || ch == FormatSettings.DateSeparator) mask += "/";
    last = lo;
  }
  return mask + ";1;_";
}
}  // namespace

TDBDateEdit::TDBDateEdit(TComponent* owner) : TRxDBComboEdit(owner) { SetEditMask(DateMask()); }

void TDBDateEdit::DataChange() {
  // The mask is compared again on each data change because the format settings can change at run
  // time. A field with an edit mask of its own is left to the base class below.
  if (Field() && Field()->EditMask.empty() && EditMask() != DateMask()) SetEditMask(DateMask());
  if (Field() && !Field()->EditMask.empty()) {
    TDBEdit::DataChange();
    return;
  }
  ++setting_;
  // A null field, or none at all, shows blank. Only the date part of the field's value is shown.
  SetText(Field() && !Field()->IsNull() ? DateToStr(Field()->AsDateTime()) : AnsiString());
  // The text came from the field, so it must not count as an edit to be written back.
  SetModified(false);
  --setting_;
}

double TDBDateEdit::Date() const {
  AnsiString t = Trim(Text());
  double d = 0;
  // A blank masked edit still holds its separators, so it is recognised by having no digit at all.
  // An incomplete or impossible date also gives 0.
  if (t.find_first_of("0123456789") == AnsiString::npos || !TryStrToDate(t, d)) return 0;
  return d;
}

void TDBDateEdit::SetDate(double value) {
  // A linked field must enter edit state first; if it cannot, the text stays unchanged. Without a
  // field the date is simply shown.
  if (Field() && !data_link_->Edit()) return;
  // 0 stands for no date, matching what Date() returns for a blank edit.
  SetText(value == 0 ? AnsiString() : DateToStr(value));
  // Marks the new text as changed by hand, so that the link writes it to the field later.
  data_link_->Modified();
}

void TDBDateEdit::ButtonClick() {
  TRxDBComboEdit::ButtonClick();
  // The base call has already run the handler, so the calendar is only the default for edits that
  // have none.
  if (OnButtonClick) return;  // the handler chose
  // The calendar pops up under the edit; a click on a day takes it.
  auto* cal = new QCalendarWidget(Widget());
  cal->setWindowFlags(Qt::Popup);
  // A new calendar is made for each click and deletes itself when closed, so no pointer to it is
  // kept.
  cal->setAttribute(Qt::WA_DeleteOnClose);
  double d = Date();
  // Without a date the calendar stays on its own initial selection, which is today.
  if (d != 0) {
    std::uint16_t y, m, day;
    DecodeDate(d, y, m, day);
    cal->setSelectedDate(QDate(y, m, day));
  }
  // `cal` is captured by value because the lambda runs after this method has returned. The
  // calendar is also the connection's context, so the connection ends with it.
  QObject::connect(cal, &QCalendarWidget::clicked, cal, [this, cal](const QDate& date) {
    vcl::Guarded(this, [&] { SetDate(EncodeDate(date.year(), date.month(), date.day())); });
    cal->close();
  });
  // A popup is a top-level window and is placed in screen coordinates, so the edit's lower left
  // corner has to be converted.
  cal->move(Widget()->mapToGlobal(QPoint(0, Widget()->height())));
  cal->show();
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TRxDBCalcEdit) {
  // These three are plain fields: changing them leaves the shown text alone until the next
  // SetValue or UpdateData.
  c.Property("DecimalPlaces", &TRxDBCalcEdit::DecimalPlaces);
  c.Property("MaxValue", &TRxDBCalcEdit::MaxValue);
  c.Property("MinValue", &TRxDBCalcEdit::MinValue);
  c.Property("Value", &TRxDBCalcEdit::Value, &TRxDBCalcEdit::SetValue);
  // Reading drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
  c.Property("AsInteger", &TRxDBCalcEdit::AsInteger, &TRxDBCalcEdit::SetAsInteger);
}

TRxDBCalcEdit::TRxDBCalcEdit(TComponent* owner) : TRxDBComboEdit(owner) {
  static_cast<QLineEdit*>(Widget())->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

double TRxDBCalcEdit::CheckValue(double value) const {
  // Limits apply only if MaxValue is above MinValue, so the defaults 0 and 0 mean no limits. This
  // also meets std::clamp's need for ordered bounds. With 0 and 100, 150 becomes 100 and -5
  // becomes 0.
  if (MaxValue > MinValue) value = std::clamp(value, MinValue, MaxValue);
  return value;
}

double TRxDBCalcEdit::Value() const {
  AnsiString t = Trim(Text());
  double v = 0;
  // Blank text and text that is no number both read as 0. The limits are not applied here, so text
  // typed outside them is returned as typed.
  if (t.empty() || !TryStrToFloat(t, v)) return 0;
  return v;
}

void TRxDBCalcEdit::SetValue(double value) {
  if (Field() && !data_link_->Edit()) return;
  // The limits are applied before formatting. The fixed format adds no thousands separators, so
  // Value() can read the text back; 1234.5 with 2 places shows as 1234 and 50 hundredths.
  SetText(FloatToStrF(CheckValue(value), ffFixed, 18, DecimalPlaces));
  data_link_->Modified();
}

bool TRxDBCalcEdit::DoKeyPress(char& key) {
  // Digits, the sign and the decimal separator only.
  auto ch = static_cast<unsigned char>(key);
  // Control codes below 32 pass, so Backspace and Enter keep working. Only the character is
  // checked, not its place; whether the whole text is a number is decided in UpdateData.
  if (ch >= 32 && !std::isdigit(ch) && key != '-' && key != '+' && key != FormatSettings.DecimalSeparator)
    return true;
  return TRxDBComboEdit::DoKeyPress(key);
}

void TRxDBCalcEdit::UpdateData() {
  AnsiString t = Trim(Text());
  if (t.empty()) {
    // An emptied edit stores null, not 0, so "no value" and zero stay distinct in the field.
    Field()->Clear();
    return;
  }
  // A text that is no number fails with the field's own error.
  double v = 0;
  if (!TryStrToFloat(t, v)) {
    Field()->SetText(t);
    return;
  }
  // Typed numbers meet the limits only here, when stored: with a maximum of 100, a typed 150 is
  // saved as 100. DecimalPlaces shapes the text set by SetValue and does not round the number
  // stored here.
  Field()->SetAsFloat(CheckValue(v));
}
