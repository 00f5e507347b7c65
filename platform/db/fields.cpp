// Field objects: conversions between the record encodings and the As*
// properties, display/edit texts, range checks, validation and the field
// list, after the class library's field classes.
#include "platform/db/fields.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/db/dataset.h"
#include "platform/db/dbconsts.h"
#include "platform/db/recordlayout.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/sysutils.h"

using namespace dbconsts;

// Registers the field classes' properties and converts between record bytes and the typed, text
// and variant views of a value. Reads go through GetData, which reports null by returning false;
// writes narrow down from variant or text to a typed setter, which checks the range and ends in
// SetData. Blob fields bypass both and talk to the dataset's blob calls. The TFields list at the
// end keeps the fields in order, finds them by name and takes a new stamp when its membership or
// order changes.
ZOT_CLASS_INFO(TField) {
  c.Property("FieldName", &TField::FieldName, &TField::SetFieldName);
  c.Property("FieldKind", &TField::FieldKind, &TField::SetFieldKind);
  c.Property("DisplayLabel", &TField::DisplayLabel, &TField::SetDisplayLabel);
  c.Property("DisplayWidth", &TField::DisplayWidth, &TField::SetDisplayWidth);
  c.Property("Visible", &TField::Visible, &TField::SetVisible);
  c.Property("ReadOnly", &TField::ReadOnly, &TField::SetReadOnly);
  c.Property("Required", &TField::Required, &TField::SetRequired);
  c.Property("Alignment", &TField::Alignment, &TField::SetAlignment);
  c.Property("Calculated", &TField::Calculated, &TField::SetCalculated);
  c.Property("Lookup", &TField::Lookup, &TField::SetLookup);
  c.Property("Index", &TField::Index, &TField::SetIndex);
  c.Property("EditMask", &TField::EditMask);
  c.Property("DefaultExpression", &TField::DefaultExpression);
  c.Property("CustomConstraint", &TField::CustomConstraint);
  c.Property("ImportedConstraint", &TField::ImportedConstraint);
  c.Property("ConstraintErrorMessage", &TField::ConstraintErrorMessage);
  c.Property("KeyFields", &TField::KeyFields);
  c.Property("LookupDataSet", &TField::LookupDataSet, &TField::SetLookupDataSet);
  c.Property("LookupKeyFields", &TField::LookupKeyFields);
  c.Property("LookupResultField", &TField::LookupResultField);
  c.Property("LookupCache", &TField::LookupCache);
  c.Property("Transliterate", &TField::Transliterate);
  c.Property("Size", &TField::Size, &TField::SetSize);
  c.Event("OnChange", &TField::OnChange);
  c.Event("OnGetText", &TField::OnGetText);
  c.Event("OnSetText", &TField::OnSetText);
  c.Event("OnValidate", &TField::OnValidate);
}
ZOT_CLASS_INFO(TStringField) { c.Property("FixedChar", &TStringField::FixedChar); }
ZOT_CLASS_INFO(TNumericField) {
  c.Property("DisplayFormat", &TNumericField::DisplayFormat);
  c.Property("EditFormat", &TNumericField::EditFormat);
}
ZOT_CLASS_INFO(TIntegerField) {
  c.Property("MinValue", &TIntegerField::MinValue, &TIntegerField::SetMinValue);
  c.Property("MaxValue", &TIntegerField::MaxValue, &TIntegerField::SetMaxValue);
}
ZOT_CLASS_INFO(TSmallintField) {}
ZOT_CLASS_INFO(TWordField) {}
ZOT_CLASS_INFO(TAutoIncField) {}
ZOT_CLASS_INFO(TLargeintField) {
  // Plain members here, while TIntegerField's bounds of the same names go through setters.
  c.Property("MinValue", &TLargeintField::MinValue);
  c.Property("MaxValue", &TLargeintField::MaxValue);
}
ZOT_CLASS_INFO(TFloatField) {
  c.Property("Currency", &TFloatField::GetCurrency, &TFloatField::SetCurrency);
  c.Property("Precision", &TFloatField::Precision, &TFloatField::SetPrecision);
  c.Property("MinValue", &TFloatField::MinValue);
  c.Property("MaxValue", &TFloatField::MaxValue);
}
ZOT_CLASS_INFO(TCurrencyField) {}
ZOT_CLASS_INFO(TBCDField) {
  c.Property("Currency", &TBCDField::GetCurrency, &TBCDField::SetCurrency);
  c.Property("Precision", &TBCDField::Precision);
  c.Property("MinValue", &TBCDField::MinValue);
  c.Property("MaxValue", &TBCDField::MaxValue);
}
ZOT_CLASS_INFO(TBooleanField) {
  c.Property("DisplayValues", &TBooleanField::DisplayValues, &TBooleanField::SetDisplayValues);
}
ZOT_CLASS_INFO(TDateTimeField) { c.Property("DisplayFormat", &TDateTimeField::DisplayFormat); }
ZOT_CLASS_INFO(TDateField) {}
ZOT_CLASS_INFO(TTimeField) {}
ZOT_CLASS_INFO(TBinaryField) {}
ZOT_CLASS_INFO(TBytesField) {}
ZOT_CLASS_INFO(TVarBytesField) {}
ZOT_CLASS_INFO(TBlobField) {}
ZOT_CLASS_INFO(TMemoField) {}
ZOT_CLASS_INFO(TGraphicField) {}

// ---------------------------------------------------------------------------
// TField

TField::TField(TComponent* owner) : TComponent(owner) {}

// The dataset's list holds plain pointers, so the field has to take itself out. The lookup dataset
// likewise must not go on notifying a field that is gone.
TField::~TField() {
  Destroying();
  if (dataset_) dataset_->Fields().Remove(this);
  if (lookup_dataset_) lookup_dataset_->RemoveFreeNotification(this);
}

// Both the dataset being left and the one being joined must be closed. Null only detaches; giving
// the present dataset again does nothing, even while it is open.
void TField::SetDataSet(TDataSet* dataset) {
  if (dataset == dataset_) return;
  if (dataset_) {
    dataset_->CheckInactive();
    dataset_->Fields().Remove(this);
  }
  if (dataset) {
    dataset->CheckInactive();
    // Fields without a name are let in however many there are; only a real name has to be unique.
    if (dataset->FindField(field_name_) && !field_name_.empty())
      DatabaseError(Format(SDuplicateFieldName, {DisplayName()}), dataset);
    dataset->Fields().Add(this);
  }
  dataset_ = dataset;
}

TComponent* TField::GetParentComponent() const { return dataset_; }

void TField::CheckInactive() const {
  if (dataset_) dataset_->CheckInactive();
}

// Allowed on an open dataset, unlike a change of kind or size. A new spelling of the field's own
// name passes, because the lookup then finds this very field.
void TField::SetFieldName(const AnsiString& value) {
  if (dataset_ && !value.empty()) {
    TField* other = dataset_->FindField(value);
    if (other && other != this) DatabaseError(Format(SDuplicateFieldName, {value}), dataset_);
  }
  field_name_ = value;
  // Told after field_name_ has changed, so that anything the list does about it sees the new name.
  if (dataset_) dataset_->Fields().FieldRenamed();
}

void TField::SetFieldKind(TFieldKind value) {
  // Setting the present kind again is accepted even on an open dataset, since this test comes
  // before CheckInactive. SetSize has no such shortcut.
  if (field_kind_ == value) return;
  CheckInactive();
  field_kind_ = value;
}

void TField::SetSize(int value) {
  CheckInactive();
  size_ = value;
}

// The base class has no record bytes; classes that store a value override this, and their buffers
// are sized by it.
int TField::DataSize() const { return 0; }

int TField::Index() const { return dataset_ ? dataset_->Fields().IndexOf(this) : -1; }

void TField::SetIndex(int value) {
  if (dataset_) {
    // The list moves the field first, so a listener to the layout event already sees the new
    // order. A closed dataset gets no event.
    dataset_->Fields().SetFieldIndex(this, value);
    if (dataset_->Active()) dataset_->DataEvent(deLayoutChange, 0);
  }
}

void TField::SetDisplayLabel(const AnsiString& value) {
  // A label equal to the field name is stored as empty, so no copy of the old name stays behind
  // when the field is renamed.
  display_label_ = value == field_name_ ? AnsiString() : value;
  if (dataset_ && dataset_->Active()) dataset_->DataEvent(deLayoutChange, 0);
}

// Widths in characters, used while no explicit width is set. 11 holds "-2147483648", 6 holds
// "-32768" and 5 holds "65535" or "False".
int TField::DefaultWidth() const {
  switch (data_type_) {
    case ftString: case ftFixedChar: return size_;
    case ftSmallint: return 6;
    case ftWord: return 5;
    case ftInteger: case ftAutoInc: return 11;
    case ftLargeint: return 15;
    case ftFloat: case ftCurrency: case ftBCD: return 10;
    case ftBoolean: return 5;
    case ftDate: case ftTime: return 10;
    case ftDateTime: return 18;
    default: return 10;
  }
}

// Zero or a negative width means none was set.
int TField::DisplayWidth() const { return display_width_ > 0 ? display_width_ : DefaultWidth(); }

void TField::SetDisplayWidth(int value) {
  display_width_ = value;
  if (dataset_ && dataset_->Active()) dataset_->DataEvent(deLayoutChange, 0);
}

void TField::SetVisible(bool value) {
  if (visible_ == value) return;
  visible_ = value;
  if (dataset_ && dataset_->Active()) dataset_->DataEvent(deLayoutChange, 0);
}

void TField::SetAlignment(TAlignment value) {
  if (alignment_ == value) return;
  alignment_ = value;
  if (dataset_ && dataset_->Active()) dataset_->DataEvent(deLayoutChange, 0);
}

// FreeNotification makes the lookup dataset report its own destruction, and Notification then
// drops the pointer. The old dataset is unsubscribed first, so only the current one reports here.
void TField::SetLookupDataSet(TDataSet* value) {
  if (value == lookup_dataset_) return;
  if (lookup_dataset_) lookup_dataset_->RemoveFreeNotification(this);
  lookup_dataset_ = value;
  if (value) value->FreeNotification(this);
}

void TField::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == lookup_dataset_) lookup_dataset_ = nullptr;
}

bool TField::IsIndexField() const { return dataset_ && dataset_->FieldIsIndexField(this); }

// Calculated and lookup fields are never writable, as their kind is not fkData. For a data field
// the dataset has the last word.
bool TField::CanModify() const {
  if (read_only_ || !dataset_ || field_kind_ != fkData) return false;
  return dataset_->CanModify();
}

void TField::AccessError(const char* typeName) const {
  DatabaseError(Format(SFieldAccessError, {DisplayName(), typeName}));
}

namespace {
// GetData of a field without a dataset (an error) or under validation (the
// value being validated), kept out of the usual read's way.
[[gnu::noinline, gnu::cold]] bool GetDataAside(const TField* field, void* buffer) {
  // With a dataset present the only other way in is a running Validate. The candidate value then
  // always counts as not null, and a null buffer merely asks that question.
  if (!field->DataSet()) DatabaseError(Format(SDataSetMissing, {field->DisplayName()}));
  if (buffer) std::memcpy(buffer, field->ValidatingBuffer(), field->DataSize());
  return true;
}
}  // namespace

// Returns false for a null value. The buffer, when given, must have room for DataSize() bytes; a
// null buffer asks only whether there is a value. During Validate the answer comes from the
// candidate buffer instead of the record.
bool TField::GetData(void* buffer) const {
  if (dataset_ && !validating_) [[likely]] {
    const FieldReadPlan::Slot* s;
    if (const std::uint8_t* rec = PlannedRecord(s)) [[likely]] {  // a browsed record's field: its bytes
      // The slot holds offsets into the record: a nonzero byte at `blank` marks a null, and the
      // value starts at `data`.
      if (rec[s->blank]) return false;
      if (buffer) {
        // Numbers and dates (8 and 4 bytes) copied in place, not through memcpy's call.
        const std::uint8_t* p = rec + s->data;
        switch (s->length) {
          case 8: std::memcpy(buffer, p, 8); break;
          case 4: std::memcpy(buffer, p, 4); break;
          default: std::memcpy(buffer, p, s->length);
        }
      }
      return true;
    }
    // No planned record to read from, so the dataset finds the value itself. The cast is needed
    // because GetFieldData takes a field that is not const.
    return dataset_->GetFieldData(const_cast<TField*>(this), buffer);
  }
  return GetDataAside(this, buffer);
}

void TField::SetData(const void* buffer) {
  if (!dataset_) DatabaseError(Format(SDataSetMissing, {DisplayName()}));
  dataset_->SetFieldData(this, buffer);
}

// Lets the handler read the new value through the usual As* properties: while validating_ is set,
// GetData answers from `buffer`. The handler rejects the value by throwing.
void TField::Validate(const void* buffer) {
  if (!OnValidate) return;
  if (!buffer) {
    // validating_ stays unset for a null candidate, so a handler that reads the field here goes to
    // the dataset.
    OnValidate(this);
    return;
  }
  validating_ = buffer;
  try {
    OnValidate(this);
  } catch (...) {
    // Must be reset on this path too: the buffer belongs to the caller, and later reads would
    // otherwise copy from memory that may be gone.
    validating_ = nullptr;
    throw;
  }
  validating_ = nullptr;
}

void TField::Change() {
  if (OnChange) OnChange(this);
}

void TField::FocusControl() {
  if (dataset_ && dataset_->Active()) {
    TField* self = this;
    // The event carries the address of a local pointer, a TField**, so a listener may use it only
    // during the call.
    dataset_->DataEvent(deFocusControl, reinterpret_cast<std::intptr_t>(&self));
  }
}

// An empty blob counts as null. A blob field without a dataset is simply null, while any other
// field without one raises in GetData.
bool TField::IsNull() const {
  if (IsBlob()) {
    if (!dataset_) return true;
    std::string s;
    return !dataset_->GetBlobData(const_cast<TField*>(this), s) || s.empty();
  }
  return !GetData(nullptr);
}

// The base accessors raise, so a field class supports just the conversions it overrides.
// AsCurrency is the exception: by default it goes through AsFloat and SetAsFloat.
AnsiString TField::AsString() const { AccessError("String"); }
void TField::SetAsString(const AnsiString&) { AccessError("String"); }
std::int32_t TField::AsInteger() const { AccessError("Integer"); }
void TField::SetAsInteger(std::int32_t) { AccessError("Integer"); }
double TField::AsFloat() const { AccessError("Float"); }
void TField::SetAsFloat(double) { AccessError("Float"); }
bool TField::AsBoolean() const { AccessError("Boolean"); }
void TField::SetAsBoolean(bool) { AccessError("Boolean"); }
double TField::AsDateTime() const { AccessError("DateTime"); }
void TField::SetAsDateTime(double) { AccessError("DateTime"); }
Currency TField::AsCurrency() const { return Currency(AsFloat()); }
void TField::SetAsCurrency(Currency value) { SetAsFloat(value.ToDouble()); }
Variant TField::AsVariant() const { AccessError("Variant"); }

void TField::SetAsVariant(const Variant& value) {
  if (value.IsNull() || value.IsEmpty()) Clear();
  else SetAsString(value.AsString());
}

// These three may be called only on a field that belongs to a dataset.
Variant TField::OldValue() const { return dataset_->GetStateFieldValue(dsOldValue, const_cast<TField*>(this)); }
Variant TField::NewValue() const { return dataset_->GetStateFieldValue(dsNewValue, const_cast<TField*>(this)); }
Variant TField::CurValue() const { return dataset_->GetStateFieldValue(dsCurValue, const_cast<TField*>(this)); }

void TField::GetText(AnsiString& text, bool) const { text = AsString(); }

// A handler replaces GetText altogether. The text starts empty, so a handler that assigns nothing
// shows nothing. The last argument tells display (true) from edit text (false); Text differs only
// in that.
AnsiString TField::DisplayText() const {
  AnsiString text;
  if (OnGetText) OnGetText(const_cast<TField*>(this), text, true);
  else GetText(text, true);
  return text;
}

AnsiString TField::Text() const {
  AnsiString text;
  if (OnGetText) OnGetText(const_cast<TField*>(this), text, false);
  else GetText(text, false);
  return text;
}

void TField::SetText(const AnsiString& value) {
  if (OnSetText) OnSetText(this, value);
  else SetTextValue(value);
}

// ---------------------------------------------------------------------------
// TStringField

TStringField::TStringField(TComponent* owner) : TField(owner) {
  data_type_ = ftString;
  size_ = 20;
}

// The value ends at the first zero byte, or at the end of the buffer when there is none. Null and
// empty both come back as an empty string; AsVariant keeps null apart.
AnsiString TStringField::AsString() const {
  std::string buf(DataSize(), '\0');
  if (!GetData(buf.data())) return {};
  buf.resize(strnlen(buf.data(), buf.size()));
  return buf;
}

// Cuts by bytes, not characters: with size_ 5, "Hamburg" is stored as "Hambu". The buffer starts
// zeroed, so AsString can find where a shorter text ends.
void TStringField::SetAsString(const AnsiString& value) {
  std::string buf(DataSize(), '\0');
  std::memcpy(buf.data(), value.data(), std::min<std::size_t>(value.size(), size_));
  // Empty text is handed on as a null buffer, not as a blank value.
  SetData(value.empty() ? nullptr : buf.data());
}

std::int32_t TStringField::AsInteger() const {
  AnsiString s = AsString();
  // Null or empty text counts as 0 instead of reaching StrToInt, which raises on text that is not
  // a number.
  return s.empty() ? 0 : StrToInt(s);
}
void TStringField::SetAsInteger(std::int32_t value) { SetAsString(IntToStr(value)); }
double TStringField::AsFloat() const {
  AnsiString s = AsString();
  return s.empty() ? 0 : StrToFloat(s);
}
void TStringField::SetAsFloat(double value) { SetAsString(FloatToStr(value)); }
// Only the first letter counts: "Yes" and "true" give true, while "1" and " T" give false.
bool TStringField::AsBoolean() const {
  AnsiString s = AsString();
  return !s.empty() && (s[0] == 'T' || s[0] == 't' || s[0] == 'Y' || s[0] == 'y');
}
void TStringField::SetAsBoolean(bool value) { SetAsString(value ? "T" : "F"); }
double TStringField::AsDateTime() const { return StrToDateTime(AsString()); }
void TStringField::SetAsDateTime(double value) { SetAsString(DateTimeToStr(value)); }
Variant TStringField::AsVariant() const {
  // Reads the buffer itself rather than calling AsString, which would hide the difference between
  // null and empty.
  std::string buf(DataSize(), '\0');
  if (!GetData(buf.data())) return Variant::Null();
  buf.resize(strnlen(buf.data(), buf.size()));
  return Variant(buf);
}
void TStringField::SetAsVariant(const Variant& value) {
  if (value.IsNull() || value.IsEmpty()) Clear();
  else SetAsString(value.AsString());
}

// ---------------------------------------------------------------------------
// Numbers

TNumericField::TNumericField(TComponent* owner) : TField(owner) { alignment_ = taRightJustify; }

TIntegerField::TIntegerField(TComponent* owner) : TNumericField(owner) { data_type_ = ftInteger; }

TSmallintField::TSmallintField(TComponent* owner) : TIntegerField(owner) {
  data_type_ = ftSmallint;
  // The limits of the stored two bytes. CheckRange lets MinValue and MaxValue narrow them but
  // never widen them.
  min_range_ = -32768;
  max_range_ = 32767;
}

TWordField::TWordField(TComponent* owner) : TIntegerField(owner) {
  data_type_ = ftWord;
  min_range_ = 0;
  max_range_ = 65535;
}

TAutoIncField::TAutoIncField(TComponent* owner) : TIntegerField(owner) { data_type_ = ftAutoInc; }

// Widens the stored bytes to 64 bits according to size and type. The bytes FF FF are 65535 in a
// word field and -1 in a smallint. Returns false for null and leaves `value` alone, so callers
// must test the result.
bool TIntegerField::GetValue(std::int64_t& value) const {
  std::uint8_t buf[8] = {};
  if (!GetData(buf)) return false;
  if (DataSize() == 2) {
    if (data_type_ == ftWord) {
      std::uint16_t v;
      std::memcpy(&v, buf, 2);
      value = v;
    } else {
      std::int16_t v;
      std::memcpy(&v, buf, 2);
      value = v;
    }
  } else {
    std::int32_t v;
    std::memcpy(&v, buf, 4);
    value = v;
  }
  return true;
}

// While both MinValue and MaxValue are 0 only the type's own range counts. Once either is set both
// apply, and 0 is then a real bound: -5 and 0 allow -5 to 0.
void TIntegerField::CheckRange(std::int64_t value) const {
  std::int64_t lo = min_range_, hi = max_range_;
  if (min_value_ != 0 || max_value_ != 0) {
    // The tighter limit wins on each side: a smallint with bounds 0 and 40000 accepts 0 to 32767.
    lo = std::max<std::int64_t>(lo, min_value_);
    hi = std::min<std::int64_t>(hi, max_value_);
  }
  if (value < lo || value > hi)
    DatabaseError(Format(SFieldRangeError, {static_cast<double>(value), DisplayName(), static_cast<double>(lo),
                                            static_cast<double>(hi)}));
}

AnsiString TIntegerField::AsString() const {
  std::int64_t v;
  return GetValue(v) ? IntToStr(v) : AnsiString();
}

void TIntegerField::SetAsString(const AnsiString& value) {
  AnsiString s = Trim(value);
  if (s.empty()) {
    Clear();
    return;
  }
  std::int64_t v;
  if (!TryStrToInt64(s, v)) DatabaseError(Format(SInvalidIntegerValue, {value, DisplayName()}));
  // Checked while still 64 bits wide. In a word field 4294967301 would otherwise narrow to 5 and
  // pass the check in SetAsInteger.
  CheckRange(v);
  SetAsInteger(static_cast<std::int32_t>(v));
}

std::int32_t TIntegerField::AsInteger() const {
  std::int64_t v;
  return GetValue(v) ? static_cast<std::int32_t>(v) : 0;
}

void TIntegerField::SetAsInteger(std::int32_t value) {
  CheckRange(value);
  std::uint8_t buf[4];
  if (DataSize() == 2) {
    // Keeps the low 16 bits, so a word value of 65535 is stored as FF FF; GetValue reads it back
    // unsigned.
    auto v = static_cast<std::int16_t>(value);
    std::memcpy(buf, &v, 2);
  } else {
    std::memcpy(buf, &value, 4);
  }
  SetData(buf);
}

double TIntegerField::AsFloat() const { return AsInteger(); }

void TIntegerField::SetAsFloat(double value) {
  // Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
  double r = std::round(value);
  // Converting a double beyond the 64-bit range is undefined, so it is clamped first. The clamped
  // value is still far outside a smallint or word range. NaN comes out of this min and max as
  // 9.2e18, not as a number that might pass.
  CheckRange(static_cast<std::int64_t>(std::max(-9.2e18, std::min(9.2e18, r))));
  SetAsInteger(static_cast<std::int32_t>(r));
}

Variant TIntegerField::AsVariant() const {
  std::int64_t v;
  if (!GetValue(v)) return Variant::Null();
  // The variant carries the field's own width, so a reader can tell smallint, word and integer
  // apart by its type.
  if (data_type_ == ftSmallint) return Variant(static_cast<short>(v));
  if (data_type_ == ftWord) return Variant(static_cast<unsigned short>(v));
  return Variant(static_cast<int>(v));
}

void TIntegerField::SetAsVariant(const Variant& value) {
  if (value.IsNull() || value.IsEmpty()) Clear();
  else if (value.IsString()) SetAsString(value.AsString());
  else SetAsInteger(value.AsInteger());
}

void TIntegerField::GetText(AnsiString& text, bool displayText) const {
  std::int64_t v;
  if (!GetValue(v)) {
    text.clear();
    return;
  }
  // Display text always uses DisplayFormat. Edit text prefers EditFormat and falls back to
  // DisplayFormat; with neither set the plain digits are shown.
  const AnsiString& fmt = displayText || EditFormat.empty() ? DisplayFormat : EditFormat;
  text = fmt.empty() ? IntToStr(v) : FormatFloat(fmt, static_cast<double>(v));
}

TLargeintField::TLargeintField(TComponent* owner) : TNumericField(owner) { data_type_ = ftLargeint; }

std::int64_t TLargeintField::AsLargeInt() const {
  std::int64_t v = 0;
  return GetData(&v) ? v : 0;
}

void TLargeintField::SetAsLargeInt(std::int64_t value) {
  // Both bounds 0 means no limit. The comparison is exact, but the message carries doubles, so
  // numbers beyond 2^53 may appear rounded there.
  if ((MinValue != 0 || MaxValue != 0) && (value < MinValue || value > MaxValue))
    DatabaseError(Format(SFieldRangeError, {static_cast<double>(value), DisplayName(), static_cast<double>(MinValue),
                                            static_cast<double>(MaxValue)}));
  SetData(&value);
}

AnsiString TLargeintField::AsString() const {
  std::int64_t v;
  return GetData(&v) ? IntToStr(v) : AnsiString();
}

void TLargeintField::SetAsString(const AnsiString& value) {
  AnsiString s = Trim(value);
  if (s.empty()) {
    Clear();
    return;
  }
  std::int64_t v;
  // The whole 64-bit range is accepted here; the field's own bounds are left to SetAsLargeInt.
  if (!TryStrToInt64(s, v)) DatabaseError(Format(SInvalidIntegerValue, {value, DisplayName()}));
  SetAsLargeInt(v);
}

void TLargeintField::SetAsFloat(double value) { SetAsLargeInt(static_cast<std::int64_t>(std::round(value))); }

Variant TLargeintField::AsVariant() const {
  std::int64_t v;
  return GetData(&v) ? Variant(static_cast<long long>(v)) : Variant::Null();
}

void TLargeintField::SetAsVariant(const Variant& value) {
  if (value.IsNull() || value.IsEmpty()) Clear();
  else if (value.IsString()) SetAsString(value.AsString());
  else SetAsLargeInt(value.AsInt64());
}

void TLargeintField::GetText(AnsiString& text, bool displayText) const {
  std::int64_t v;
  if (!GetData(&v)) {
    text.clear();
    return;
  }
  const AnsiString& fmt = displayText || EditFormat.empty() ? DisplayFormat : EditFormat;
  // Formatting goes through a double, which is exact only up to 2^53; without a format every digit
  // is kept.
  text = fmt.empty() ? IntToStr(v) : FormatFloat(fmt, static_cast<double>(v));
}

TFloatField::TFloatField(TComponent* owner) : TNumericField(owner) { data_type_ = ftFloat; }

TCurrencyField::TCurrencyField(TComponent* owner) : TFloatField(owner) {
  data_type_ = ftCurrency;
  // Makes FloatText write the value as money when no format is set.
  currency_ = true;
}

void TFloatField::SetCurrency(bool value) {
  if (currency_ == value) return;
  currency_ = value;
  if (dataset_ && dataset_->Active()) dataset_->DataEvent(deLayoutChange, 0);
}

namespace {
// The float and BCD fields both hold a double: the range check (none while
// both bounds are 0) and the reading of text, where blank text clears.
void CheckFloatRange(const TField* f, double value, double lo, double hi) {
  if ((lo != 0 || hi != 0) && (value < lo || value > hi))
    DatabaseError(Format(SFieldRangeError, {value, f->DisplayName(), lo, hi}));
}

// Shared by the float and BCD fields: SetAsFloat runs the field's own range check and encoding.
// The error quotes the text as typed, not the trimmed copy.
void SetFloatText(TField* f, const AnsiString& value) {
  AnsiString s = Trim(value);
  if (s.empty()) {
    f->Clear();
    return;
  }
  double v;
  if (!TryStrToFloat(s, v)) DatabaseError(Format(SInvalidFloatValue, {value, f->DisplayName()}));
  f->SetAsFloat(v);
}
}  // namespace

// Held between 2 and 15, so 1 becomes 2 and 20 becomes 15. A double reliably carries 15
// significant decimal digits.
void TFloatField::SetPrecision(int value) { precision_ = value < 2 ? 2 : (value > 15 ? 15 : value); }

// Null reads as 0; IsNull or AsVariant tells the two apart.
double TFloatField::AsFloat() const {
  double v = 0;
  return GetData(&v) ? v : 0;
}

void TFloatField::SetAsFloat(double value) {
  CheckFloatRange(this, value, MinValue, MaxValue);
  SetData(&value);
}

std::int32_t TFloatField::AsInteger() const { return static_cast<std::int32_t>(std::round(AsFloat())); }

AnsiString TFloatField::AsString() const {
  double v;
  return GetData(&v) ? FloatToStr(v) : AnsiString();
}

void TFloatField::SetAsString(const AnsiString& value) { SetFloatText(this, value); }

Variant TFloatField::AsVariant() const {
  double v;
  return GetData(&v) ? Variant(v) : Variant::Null();
}

void TFloatField::SetAsVariant(const Variant& value) {
  if (value.IsNull() || value.IsEmpty()) Clear();
  else if (value.IsString()) SetAsString(value.AsString());
  else SetAsFloat(value.AsDouble());
}

namespace {
// An explicit format beats the currency setting. For money without a format, display text has the
// currency symbol and edit text is plain fixed-point, which can be typed back in. Other values use
// general notation with `precision` significant digits.
AnsiString FloatText(double v, const AnsiString& fmt, bool currency, int precision, bool displayText) {
  if (!fmt.empty()) return FormatFloat(fmt, v);
  if (currency) {
    return displayText ? FloatToStrF(v, ffCurrency, precision, FormatSettings.CurrencyDecimals)
                       : FloatToStrF(v, ffFixed, precision, FormatSettings.CurrencyDecimals);
  }
  return FloatToStrF(v, ffGeneral, precision, 0);
}
}  // namespace

void TFloatField::GetText(AnsiString& text, bool displayText) const {
  double v;
  if (!GetData(&v)) {
    text.clear();
    return;
  }
  const AnsiString& fmt = displayText || EditFormat.empty() ? DisplayFormat : EditFormat;
  text = FloatText(v, fmt, currency_, precision_, displayText);
}

TBCDField::TBCDField(TComponent* owner) : TNumericField(owner) {
  data_type_ = ftBCD;
  // For a BCD field size_ is the number of digits after the decimal point.
  size_ = 4;
}

TBcd TBCDField::AsBCD() const {
  TBcd v;
  return GetData(&v) ? v : TBcd{};
}

// MinValue and MaxValue are compared as doubles, but what gets stored is the BCD value itself,
// fitted to the field's precision and scale.
void TBCDField::SetAsBCD(const TBcd& value) {
  if (MinValue != 0 || MaxValue != 0) CheckFloatRange(this, BCDToDouble(value), MinValue, MaxValue);
  TBcd n;
  // A Precision of 0 or less means none was set, and 32 digits are allowed.
  int precision = Precision > 0 ? Precision : 32;
  if (!NormalizeBcd(value, n, precision, size_)) {
    // These limits serve the message only. Precision 6 with size_ 2 leaves four digits before the
    // point, so it reports -10000 and 10000.
    double hi = std::pow(10.0, precision - size_), lo = -hi;
    DatabaseError(Format(SFieldRangeError, {BCDToDouble(value), DisplayName(), lo, hi}));
  }
  SetData(&n);
}

double TBCDField::AsFloat() const {
  TBcd v;
  return GetData(&v) ? BCDToDouble(v) : 0;
}

void TBCDField::SetAsFloat(double value) {
  CheckFloatRange(this, value, MinValue, MaxValue);
  // Needed besides the range check: NaN compares false with both bounds, and infinity gets by when
  // no bounds are set.
  if (!std::isfinite(value)) DatabaseError(Format(SInvalidFloatValue, {FloatToStr(value), DisplayName()}));
  SetAsBCD(DoubleToBCD(value));
}

// Converts straight from BCD, where the base class would take the detour through a double.
Currency TBCDField::AsCurrency() const {
  TBcd v;
  return GetData(&v) ? BCDToCurr(v) : Currency();
}

std::int32_t TBCDField::AsInteger() const { return static_cast<std::int32_t>(std::round(AsFloat())); }

AnsiString TBCDField::AsString() const {
  TBcd v;
  return GetData(&v) ? BCDToStr(v, FormatSettings.DecimalSeparator) : AnsiString();
}

void TBCDField::SetAsString(const AnsiString& value) {
  AnsiString s = Trim(value);
  if (s.empty()) {
    Clear();
    return;
  }
  TBcd v;
  // Decimal text is parsed directly into BCD, so its digits never pass through a double. Text this
  // parser refuses gets a second try as a float, and that path raises the error if it fails too.
  if (TryStrToBCD(s, v, FormatSettings.DecimalSeparator)) SetAsBCD(v);
  else SetFloatText(this, value);
}

Variant TBCDField::AsVariant() const {
  TBcd v;
  // BCD values leave as currency variants, which is why SetAsVariant has a branch for that type.
  return GetData(&v) ? Variant(BCDToCurr(v)) : Variant::Null();
}

void TBCDField::SetAsVariant(const Variant& value) {
  if (value.IsNull() || value.IsEmpty()) Clear();
  else if (value.IsString()) SetAsString(value.AsString());
  else if (value.Type() == varCurrency) SetAsCurrency(value.AsCurrency());
  else SetAsFloat(value.AsDouble());
}

void TBCDField::GetText(AnsiString& text, bool displayText) const {
  TBcd v;
  if (!GetData(&v)) {
    text.clear();
    return;
  }
  const AnsiString& fmt = displayText || EditFormat.empty() ? DisplayFormat : EditFormat;
  // Without a format the exact digits show; formats go through the double.
  if (fmt.empty() && !currency_) text = BCDToStr(v, FormatSettings.DecimalSeparator);
  else text = FloatText(BCDToDouble(v), fmt, currency_, 15, displayText);
}

// ---------------------------------------------------------------------------
// Booleans

TBooleanField::TBooleanField(TComponent* owner) : TField(owner) { data_type_ = ftBoolean; }

// "Yes;No" gives Yes for true and No for false. Without a semicolon the whole text stands for true
// and false shows as empty. An empty value restores True and False. Only the first semicolon
// splits; later ones stay in the false text.
void TBooleanField::SetDisplayValues(const AnsiString& value) {
  display_values_ = value;
  std::size_t p = value.find(';');
  if (value.empty()) {
    true_text_ = "True";
    false_text_ = "False";
  } else if (p == AnsiString::npos) {
    true_text_ = value;
    false_text_.clear();
  } else {
    true_text_ = value.substr(0, p);
    false_text_ = value.substr(p + 1);
  }
  if (dataset_ && dataset_->Active()) dataset_->DataEvent(deLayoutChange, 0);
}

bool TBooleanField::AsBoolean() const {
  std::int16_t v = 0;
  // Any nonzero value is true, and null reads as false.
  return GetData(&v) && v != 0;
}

void TBooleanField::SetAsBoolean(bool value) {
  std::int16_t v = value ? 1 : 0;
  SetData(&v);
}

AnsiString TBooleanField::AsString() const {
  std::int16_t v;
  if (!GetData(&v)) return {};
  return v ? true_text_ : false_text_;
}

// Accepts any leading part of either display text, in any case: "y" is enough for "Yes". Input
// longer than the word does not match, and an empty false text can never be chosen.
void TBooleanField::SetAsString(const AnsiString& value) {
  AnsiString s = Trim(value);
  if (s.empty()) {
    Clear();
    return;
  }
  auto starts = [&](const AnsiString& word) {
    return !word.empty() && word.size() >= s.size() && AnsiSameText(word.substr(0, s.size()), s);
  };
  // The true text is tried first, so with "On;Off" the input "o" means true.
  if (starts(true_text_)) SetAsBoolean(true);
  else if (starts(false_text_)) SetAsBoolean(false);
  else DatabaseError(Format(SInvalidBoolValue, {value, DisplayName()}));
}

Variant TBooleanField::AsVariant() const {
  std::int16_t v;
  return GetData(&v) ? Variant(v != 0) : Variant::Null();
}

void TBooleanField::SetAsVariant(const Variant& value) {
  if (value.IsNull() || value.IsEmpty()) Clear();
  else if (value.IsString()) SetAsString(value.AsString());
  else SetAsBoolean(value.AsBoolean());
}

void TBooleanField::GetText(AnsiString& text, bool) const { text = AsString(); }

// ---------------------------------------------------------------------------
// Dates and times (record encodings: day numbers, milliseconds)

TDateTimeField::TDateTimeField(TComponent* owner) : TField(owner) { data_type_ = ftDateTime; }
TDateField::TDateField(TComponent* owner) : TDateTimeField(owner) { data_type_ = ftDate; }
TTimeField::TTimeField(TComponent* owner) : TDateTimeField(owner) { data_type_ = ftTime; }

namespace {
// Dates are 32-bit day numbers, times 32-bit milliseconds of the day, and everything else a double
// of milliseconds. Returns false for null and leaves `out` untouched.
bool ReadDateTime(const TField* f, double& out) {
  std::uint8_t buf[8];
  if (!f->GetData(buf)) return false;
  std::int32_t i;
  double d;
  switch (f->DataType()) {
    case ftDate: std::memcpy(&i, buf, 4); out = dbe::DaysToDateTime(i); break;
    case ftTime: std::memcpy(&i, buf, 4); out = dbe::MSecsOfDayToDateTime(i); break;
    default: std::memcpy(&d, buf, 8); out = dbe::StampMSecsToDateTime(d); break;
  }
  return true;
}
}  // namespace

double TDateTimeField::AsDateTime() const {
  double v = 0;
  return ReadDateTime(this, v) ? v : 0;
}

// Writes the encodings that ReadDateTime reads; a change to one needs the same change in the
// other.
void TDateTimeField::SetAsDateTime(double value) {
  std::uint8_t buf[8];
  switch (data_type_) {
    case ftDate: {
      std::int32_t d = dbe::DateTimeToDays(value);
      std::memcpy(buf, &d, 4);
      break;
    }
    case ftTime: {
      std::int32_t t = dbe::DateTimeToMSecsOfDay(value);
      std::memcpy(buf, &t, 4);
      break;
    }
    default: {
      double ms = dbe::DateTimeToStampMSecs(value);
      std::memcpy(buf, &ms, 8);
    }
  }
  SetData(buf);
}

// Gives the edit text, so DisplayFormat has no influence. GetText is called directly, which also
// leaves OnGetText out of it.
AnsiString TDateTimeField::AsString() const {
  AnsiString text;
  GetText(text, false);
  return text;
}

void TDateTimeField::SetAsString(const AnsiString& value) {
  AnsiString s = Trim(value);
  if (s.empty()) {
    Clear();
    return;
  }
  // The field type picks the parser, so a date field takes only what StrToDate accepts.
  if (data_type_ == ftDate) SetAsDateTime(StrToDate(s));
  else if (data_type_ == ftTime) SetAsDateTime(StrToTime(s));
  else SetAsDateTime(StrToDateTime(s));
}

Variant TDateTimeField::AsVariant() const {
  double v;
  return ReadDateTime(this, v) ? Variant::FromDate(v) : Variant::Null();
}

void TDateTimeField::SetAsVariant(const Variant& value) {
  if (value.IsNull() || value.IsEmpty()) Clear();
  else if (value.IsString()) SetAsString(value.AsString());
  else SetAsDateTime(value.AsDate());
}

void TDateTimeField::GetText(AnsiString& text, bool displayText) const {
  double v;
  if (!ReadDateTime(this, v)) {
    text.clear();
    return;
  }
  // DisplayFormat is for display text only; edit text keeps the standard form that SetAsString
  // parses.
  if (displayText && !DisplayFormat.empty()) {
    text = FormatDateTime(DisplayFormat, v);
    return;
  }
  if (data_type_ == ftDate) text = DateToStr(v);
  else if (data_type_ == ftTime) text = TimeToStr(v);
  else text = DateTimeToStr(v);
}

// ---------------------------------------------------------------------------
// Bytes

TBinaryField::TBinaryField(TComponent* owner) : TField(owner) {}
TBytesField::TBytesField(TComponent* owner) : TBinaryField(owner) { data_type_ = ftBytes; }
TVarBytesField::TVarBytesField(TComponent* owner) : TBinaryField(owner) { data_type_ = ftVarBytes; }

AnsiString TBinaryField::AsString() const {
  std::string buf(static_cast<std::size_t>(DataSize()), '\0');
  if (!GetData(buf.data())) return {};
  // Fixed bytes come back at full length, including the zeros that pad a short value.
  if (data_type_ != ftVarBytes) return buf;
  // Variable bytes start with a two-byte length. The count is capped at size_, so a larger stored
  // length cannot yield more than the field's size.
  std::uint16_t n;
  std::memcpy(&n, buf.data(), 2);
  return buf.substr(2, std::min<std::size_t>(n, static_cast<std::size_t>(size_)));
}

// Bytes beyond size_ are dropped and a short value is padded with zeros. An empty value is still
// stored as data; unlike in TStringField it does not become null.
void TBinaryField::SetAsString(const AnsiString& value) {
  std::string buf(static_cast<std::size_t>(DataSize()), '\0');
  std::size_t n = std::min<std::size_t>(value.size(), static_cast<std::size_t>(size_));
  if (data_type_ == ftVarBytes) {
    auto len = static_cast<std::uint16_t>(n);
    std::memcpy(buf.data(), &len, 2);
    std::memcpy(buf.data() + 2, value.data(), n);
  } else {
    std::memcpy(buf.data(), value.data(), n);
  }
  SetData(buf.data());
}

Variant TBinaryField::AsVariant() const {
  // Asked first, because AsString gives an empty string both for null and for variable bytes of
  // length 0.
  if (IsNull()) return Variant::Null();
  return VarArrayFromBytes(AsString());
}

void TBinaryField::SetAsVariant(const Variant& value) {
  if (value.IsNull() || value.IsEmpty()) Clear();
  else if (value.IsArray()) SetAsString(VarArrayToBytes(value));
  else SetAsString(value.AsString());
}

// The contents are never shown, and a null field shows the same label.
void TBinaryField::GetText(AnsiString& text, bool) const { text = data_type_ == ftVarBytes ? "(VarBytes)" : "(Bytes)"; }

// ---------------------------------------------------------------------------
// Blobs

TBlobField::TBlobField(TComponent* owner) : TField(owner) { data_type_ = ftBlob; }
TMemoField::TMemoField(TComponent* owner) : TBlobField(owner) { data_type_ = ftMemo; }
TGraphicField::TGraphicField(TComponent* owner) : TBlobField(owner) { data_type_ = ftGraphic; }

// A missing blob gives an empty string; the result of GetBlobData is not needed for that.
AnsiString TBlobField::AsString() const {
  std::string s;
  if (!dataset_) DatabaseError(Format(SDataSetMissing, {DisplayName()}));
  dataset_->GetBlobData(const_cast<TBlobField*>(this), s);
  return s;
}

void TBlobField::SetAsString(const AnsiString& value) {
  if (!dataset_) DatabaseError(Format(SDataSetMissing, {DisplayName()}));
  dataset_->SetBlobData(this, value);
}

Variant TBlobField::AsVariant() const {
  std::string s;
  // An empty blob is reported as null, the same rule as in IsNull.
  if (!dataset_->GetBlobData(const_cast<TBlobField*>(this), s) || s.empty()) return Variant::Null();
  // Memo types give text and the other blob types an array of bytes; SetAsVariant accepts both
  // forms.
  return data_type_ == ftMemo || data_type_ == ftFmtMemo ? Variant(s) : VarArrayFromBytes(s);
}

void TBlobField::SetAsVariant(const Variant& value) {
  // Null is stored as an empty blob, which IsNull and AsVariant then report as null.
  if (value.IsNull() || value.IsEmpty()) SetAsString({});
  else if (value.IsArray()) SetAsString(VarArrayToBytes(value));
  else SetAsString(value.AsString());
}

// Only a plain memo's edit text is its contents. Everywhere else a label stands in: an empty memo
// displays "(Memo)", one with data "(MEMO)".
void TBlobField::GetText(AnsiString& text, bool displayText) const {
  if (data_type_ == ftMemo && !displayText) {
    text = AsString();
    return;
  }
  const char* kind = data_type_ == ftMemo ? "(Memo)" : (data_type_ == ftGraphic ? "(Graphic)" : "(Blob)");
  text = kind;
  if (!IsNull()) {
    // Upper case marks a field that holds data, as the class library shows it.
    text = AnsiUpperCase(text);
  }
}

// Reads the whole file into memory, in binary mode so that no byte is translated. An empty file
// stores an empty blob, which counts as null.
void TBlobField::LoadFromFile(const AnsiString& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw EFOpenError("Cannot open file \"" + fileName + "\"");
  std::ostringstream data;
  data << in.rdbuf();
  SetAsString(data.str());
}

void TBlobField::SaveToFile(const AnsiString& fileName) const {
  // Opening truncates a file that already exists; a null blob leaves it empty.
  std::ofstream out(fileName, std::ios::binary);
  if (!out) throw EFCreateError("Cannot create file \"" + fileName + "\"");
  AnsiString data = AsString();
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// ---------------------------------------------------------------------------

TClass FieldClassOf(TFieldType type) {
  // Must stay in step with CreateFieldOfType, which makes the objects of these classes. Null means
  // the type has no field class.
  switch (type) {
    case ftString: case ftFixedChar: case ftWideString: return TStringField::StaticClass();
    case ftSmallint: return TSmallintField::StaticClass();
    case ftInteger: return TIntegerField::StaticClass();
    case ftWord: return TWordField::StaticClass();
    case ftBoolean: return TBooleanField::StaticClass();
    case ftFloat: return TFloatField::StaticClass();
    case ftCurrency: return TCurrencyField::StaticClass();
    case ftBCD: return TBCDField::StaticClass();
    case ftDate: return TDateField::StaticClass();
    case ftTime: return TTimeField::StaticClass();
    case ftDateTime: return TDateTimeField::StaticClass();
    case ftAutoInc: return TAutoIncField::StaticClass();
    case ftBlob: case ftTypedBinary: case ftParadoxOle: case ftDBaseOle: return TBlobField::StaticClass();
    case ftBytes: return TBytesField::StaticClass();
    case ftVarBytes: return TVarBytesField::StaticClass();
    case ftMemo: case ftFmtMemo: return TMemoField::StaticClass();
    case ftGraphic: return TGraphicField::StaticClass();
    case ftLargeint: return TLargeintField::StaticClass();
    default: return nullptr;
  }
}

TField* CreateFieldOfType(TFieldType type, TComponent* owner) {
  switch (type) {
    case ftString: case ftFixedChar: case ftWideString: return new TStringField(owner);
    case ftSmallint: return new TSmallintField(owner);
    case ftInteger: return new TIntegerField(owner);
    case ftWord: return new TWordField(owner);
    case ftBoolean: return new TBooleanField(owner);
    case ftFloat: return new TFloatField(owner);
    case ftCurrency: return new TCurrencyField(owner);
    case ftBCD: return new TBCDField(owner);
    case ftDate: return new TDateField(owner);
    case ftTime: return new TTimeField(owner);
    case ftDateTime: return new TDateTimeField(owner);
    case ftAutoInc: return new TAutoIncField(owner);
    case ftMemo: case ftFmtMemo: return new TMemoField(owner);
    case ftGraphic: return new TGraphicField(owner);
    case ftLargeint: return new TLargeintField(owner);
    case ftBytes: return new TBytesField(owner);
    case ftVarBytes: return new TVarBytesField(owner);
    case ftBlob: case ftTypedBinary: case ftParadoxOle: case ftDBaseOle: {
      auto* f = new TBlobField(owner);
      // The constructor sets ftBlob; the requested type replaces it, so an OLE or typed binary
      // field keeps knowing what it is.
      f->SetDataType(type);
      return f;
    }
    default: return nullptr;
  }
}

// ---------------------------------------------------------------------------
// TFields

std::uint64_t TFields::NextStamp() noexcept {
  // One counter for the whole process, so two lists never share a stamp and an equal stamp means
  // the same state of the same list. Counting starts at 1, so 0 is not handed out. Relaxed order
  // is enough, because the number only has to be unique and guards no other data.
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

TField* TFields::Fields(int index) const {
  if (index < 0 || index >= Count()) DatabaseError(SFieldIndexError, dataset_);
  return list_[index];
}

void TFields::Add(TField* field) {
  // An append leaves last_found_ alone, since the positions before it do not move.
  list_.push_back(field);
  stamp_ = NextStamp();
}

void TFields::Remove(TField* field) {
  auto it = std::find(list_.begin(), list_.end(), field);
  if (it != list_.end()) list_.erase(it);
  // Later fields have moved down one place, so the remembered position may now belong to another
  // field.
  last_found_ = 0;
  stamp_ = NextStamp();
  if (dataset_) dataset_->RenewFieldReadPlan();  // (a new field may take the place of this one)
}

void TFields::Clear() {
  while (!list_.empty()) {
    TField* f = list_.back();
    // Each field leaves the list, and the stamp and read plan are renewed, before it is deleted,
    // so list_ never holds a pointer to a destroyed field.
    list_.pop_back();
    stamp_ = NextStamp();
    if (dataset_) dataset_->RenewFieldReadPlan();
    f->DetachDataSet();
    delete f;
  }
}

int TFields::IndexOf(const TField* field) const {
  auto it = std::find(list_.begin(), list_.end(), field);
  return it == list_.end() ? -1 : static_cast<int>(it - list_.begin());
}

// Returns the first field of that name, or null. Remembering the last hit makes repeated lookups
// of one name cheap. This const method writes last_found_, so lookups from several threads need a
// lock outside.
TField* TFields::FindField(std::string_view name) const {
  auto named = [&](const TField* f) {
    const AnsiString& n = f->FieldName();
    // The same bytes are the same name whatever the case rule; only
    // different bytes need the case-insensitive comparison.
    return n.size() == name.size() &&
           (std::memcmp(n.data(), name.data(), name.size()) == 0 || dbe::CompareAnsi(n, name, true) == 0);
  };
  // Fields are only appended after it, and a move or a removal forgets it,
  // so it is still the first of its name.
  if (last_found_ < list_.size() && named(list_[last_found_])) return list_[last_found_];
  for (std::size_t i = 0; i < list_.size(); ++i)
    if (named(list_[i])) {
      last_found_ = i;
      return list_[i];
    }
  return nullptr;
}

TField* TFields::FieldByName(std::string_view name) const {
  TField* f = FindField(name);
  if (!f) DatabaseError(Format(SFieldNotFound, {AnsiString(name)}), dataset_);
  return f;
}

// Searches by field number, not by position in the list; gives null when no field has it.
TField* TFields::FieldByNumber(int fieldNo) const {
  for (TField* f : list_)
    if (f->FieldNo() == fieldNo) return f;
  return nullptr;
}

// `value` is the position the field ends up at, clamped to the list. In A B C D, moving A to 2
// first leaves B C D and then gives B C A D. A field that is not in the list is ignored.
void TFields::SetFieldIndex(TField* field, int value) {
  int cur = IndexOf(field);
  if (cur < 0) return;
  if (value < 0) value = 0;
  // After the erase below, Count() - 1 is the end of the list, so the highest index still is a
  // valid place to insert.
  if (value >= Count()) value = Count() - 1;
  list_.erase(list_.begin() + cur);
  list_.insert(list_.begin() + value, field);
  last_found_ = 0;
  stamp_ = NextStamp();
}
