// The lookup digit label.
#include "comps/controls/lkdigit.h"

#include "platform/db/dataset.h"
#include "platform/db/dbierrors.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"

namespace {
constexpr std::string_view kOffsetList = "Offset list not properly specified";
}

// Counts characters of the decimal text from the right: for 40702, offset 5 and width 3 start at
// index 0 and give "407", while offset 2 and width 2 give "02". A width that runs past the end is
// cut short by substr. On false, `digits` is left as the caller passed it.
bool CutDigits(int value, int offset, int width, AnsiString& digits) {
  AnsiString s = IntToStr(value);
  int n = static_cast<int>(s.size());
  if (n < offset || offset < 1 || width < 0) return false;
  digits = s.substr(static_cast<std::size_t>(n - offset), static_cast<std::size_t>(width));
  return true;
}

// Splits at ';' and keeps the order, so "5;3" becomes {5, 3}, read later as offset 5 and width 3.
// Empty text gives an empty list and no error.
std::vector<int> ParseOffsetList(const AnsiString& text) {
  std::vector<int> out;
  if (text.empty()) return out;
  std::size_t start = 0;
  // The bound is inclusive so that a closing ';' is seen as one last empty item: in "3;2;" the
  // final pass starts at 4, equal to the size, and is dropped by the test below.
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == AnsiString::npos) end = text.size();
    AnsiString item = Trim(text.substr(start, end - start));
    // A closing ';' ends the list; any other empty item is not a number.
    if (!(item.empty() && end == text.size())) out.push_back(StrToInt(item));
    start = end + 1;
  }
  // Checked after the loop, so an item that is not a number raises its own error before the odd
  // count is noticed.
  if (out.size() % 2 != 0) DatabaseError(kOffsetList);
  return out;
}

ZOT_CLASS_INFO(TLookupDigit) {
  c.Property("KeyFields", &TLookupDigit::KeyFields);
  // This property goes through its setter because the label must also ask for a free notification;
  // the text properties around it are written straight to their members.
  c.Property("GlosDataSet", &TLookupDigit::GlosDataSet, &TLookupDigit::SetLookupDataSet);
  c.Property("LookupFields", &TLookupDigit::LookupFields);
  c.Property("LookupResultField", &TLookupDigit::LookupResultField);
  c.Property("OffsetWidth", &TLookupDigit::OffsetWidth);
  c.Property("EmptyString", &TLookupDigit::EmptyString);
  c.Property("Active", &TLookupDigit::Active, &TLookupDigit::SetActive);
  c.Property("Cache", &TLookupDigit::Cache);
  c.Property("DataSource", &TLookupDigit::DataSource, &TLookupDigit::SetDataSource);
  c.Event("BeforeLookup", &TLookupDigit::BeforeLookup);
  c.Event("AfterLookup", &TLookupDigit::AfterLookup);
}

TLookupDigit::TLookupDigit(TComponent* owner) : TLabel(owner), link_(std::make_unique<TRecDataLink>()) {
  link_->OnChange = [this](TObject* s) { NeedChange(s); };
  link_->OnReset = [this](TObject* s) { NeedReset(s); };
}

TLookupDigit::~TLookupDigit() {
  // The handlers capture `this`, so they are cleared before the link is detached; otherwise
  // detaching could call back into a label that is being destroyed.
  link_->OnChange = nullptr;
  link_->OnReset = nullptr;
  link_->SetDataSource(nullptr);
}

// Only drops the ready flag; the fields are resolved again by the next Lookup. The free
// notification lets Notification clear the pointer when the data set goes away.
void TLookupDigit::SetLookupDataSet(TDataSet* value) {
  glos_dataset_ = value;
  ready_ = false;
  if (value) value->FreeNotification(this);
}

void TLookupDigit::SetKeyFields(const AnsiString& value) {
  KeyFields = value;
  ready_ = false;
}

void TLookupDigit::SetLookupFields(const AnsiString& value) {
  LookupFields = value;
  ready_ = false;
}

void TLookupDigit::SetLookupResultField(const AnsiString& value) {
  LookupResultField = value;
  ready_ = false;
}

void TLookupDigit::SetOffsetWidth(const AnsiString& value) {
  OffsetWidth = value;
  ready_ = false;
}

// Clearing ready_ first makes each activation resolve the fields and offsets afresh. Lookup is
// called directly here, so BeforeLookup and AfterLookup fire only for changes that arrive through
// NeedChange.
void TLookupDigit::SetActive(bool value) {
  active_ = value;
  ready_ = false;
  if (value) Lookup(this);
  else SetCaption(EmptyString);
}

void TLookupDigit::SetDataSource(TDataSource* value) {
  link_->SetDataSource(value);
  if (value) value->FreeNotification(this);
  ready_ = false;
}

void TLookupDigit::SetKeyDataSet(TDataSet* value) {
  key_dataset_ = value;
  if (value) value->FreeNotification(this);
  ready_ = false;
}

// Resolves the key names against the data set behind the link. The list is emptied first, so a
// closed data set leaves no old field pointers in it. This check can clear ready_ but does not set
// it; Lookup does that beforehand.
void TLookupDigit::CheckKeyList() {
  key_fields_.clear();
  TDataSource* source = link_->DataSource();
  TDataSet* ds = source ? source->DataSet() : nullptr;
  if (!ds || !ds->Active() || KeyFields.empty()) {
    ready_ = false;
    return;
  }
  for (const AnsiString& name : SplitFieldNames(KeyFields)) key_fields_.push_back(ds->FieldByName(name));
}

void TLookupDigit::CheckLookupList() {
  lookup_fields_.clear();
  if (!glos_dataset_ || !glos_dataset_->Active() || LookupFields.empty() || LookupResultField.empty()) {
    ready_ = false;
    return;
  }
  for (const AnsiString& name : SplitFieldNames(LookupFields)) lookup_fields_.push_back(glos_dataset_->FieldByName(name));
}

// The old offsets are dropped before parsing, so if ParseOffsetList raises, offsets_ stays empty
// and GetCaption falls back to EmptyString on the count test.
void TLookupDigit::CheckOffsetList() {
  offsets_.clear();
  if (OffsetWidth.empty()) {
    ready_ = false;
    return;
  }
  offsets_ = ParseOffsetList(OffsetWidth);
}

// Needs one offset and width pair for each key field, and as many lookup fields as keys. Only a
// single key is looked up: several matching keys give a blank text, which is distinct from
// EmptyString.
void TLookupDigit::GetCaption(AnsiString& text) {
  int keys = static_cast<int>(key_fields_.size());
  if (keys == 0 || keys != static_cast<int>(lookup_fields_.size()) ||
      2 * keys != static_cast<int>(offsets_.size())) {
    text = EmptyString;
    return;
  }
  if (keys > 1) {
    text.clear();
    return;
  }
  value_ = key_fields_[0]->AsInteger();
  // first_lookup_ is needed because prev_value_ starts at 0: without it a first record with key 0
  // would pass for unchanged and not be looked up.
  bool due = !Cache || value_ != prev_value_ || first_lookup_;
  if (!due) return;
  if (Cache) {
    prev_value_ = value_;
    first_lookup_ = false;
  }
  AnsiString digits;
  if (!CutDigits(value_, offsets_[0], offsets_[1], digits)) {
    text = EmptyString;
    return;
  }
  // The digits are searched as a number, so leading zeros vanish: key 40702 with the pair 2;2 cuts
  // "02" and looks for 2.
  Variant result = glos_dataset_->Lookup(std::string_view(LookupFields), Variant(StrToInt(digits)),
                                         std::string_view(LookupResultField));
  text = result.IsNull() || result.IsEmpty() ? EmptyString : result.AsString();
}

void TLookupDigit::Lookup(TObject*) {
  if (!ready_) {
    TDataSource* source = link_->DataSource();
    if (source && source->DataSet()) {
      key_dataset_ = source->DataSet();
      // Set before the three checks because they can only take the flag back; setting it
      // afterwards would hide a closed data set or an empty property.
      ready_ = true;
    }
    CheckKeyList();
    CheckLookupList();
    CheckOffsetList();
  }
  if (ready_) {
    // GetCaption leaves its argument alone when a cached key has not changed, so it must start
    // from the present caption.
    AnsiString text = Caption();
    GetCaption(text);
    SetCaption(text);
  } else {
    SetCaption(EmptyString);
  }
}

void TLookupDigit::NeedChange(TObject*) {
  if (!active_) return;
  if (BeforeLookup) BeforeLookup(this);
  Lookup(this);
  if (AfterLookup) AfterLookup(this);
}

// first_lookup_ is raised again so that the next record is looked up even when its key equals the
// one remembered under Cache.
void TLookupDigit::NeedReset(TObject*) {
  if (!ready_) return;
  ready_ = false;
  SetCaption(EmptyString);
  first_lookup_ = true;
}

void TLookupDigit::Notification(TComponent* component, TOperation operation) {
  TLabel::Notification(component, operation);
  // link_ is tested because the base class may pass on a notification when the label has no link.
  if (operation != opRemove || !link_) return;
  if (component == link_->DataSource()) {
    link_->SetDataSource(nullptr);
    ready_ = false;
  }
  // Separate tests rather than else branches, since one data set may serve as both glossary and
  // key source. The field lists still hold old pointers here; the cleared flag makes Lookup
  // rebuild them before use.
  if (component == glos_dataset_) {
    glos_dataset_ = nullptr;
    ready_ = false;
  }
  if (component == key_dataset_) {
    key_dataset_ = nullptr;
    ready_ = false;
  }
}
