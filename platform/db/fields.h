// Field objects of a dataset: TField and the typed descendants with the
// class library's conversions, display and edit texts, range checks,
// validation and change events, and TFields, the dataset's field list.
// A field holds no value: it reads and writes the record buffer of the
// dataset's current state in the record encodings (recordlayout.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/db/dbtypes.h"
#include "platform/rtl/bcd.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/component.h"
#include "platform/rtl/variant.h"

class TDataSet;
class TField;

// Where each data field of a dataset's browsed record lies, for the typed
// getters' read of its bytes; one per dataset, valid under one serial,
// which the dataset changes whenever the record's layout or buffers may
// change. Indexed by field number - 1.
struct FieldReadPlan {
  struct Slot {
    const TField* field = nullptr;  // the field the place was made for
    std::uint64_t serial = 0;       // the plan's serial then (0: none)
    std::uint32_t data = 0;         // the field's bytes in the record
    std::uint32_t length = 0;
    std::uint32_t blank = 0;  // its blank flag
    std::uint32_t mark = 0;   // where the record keeps the number of the read that made it incomplete
    std::uint32_t held = 0;   // an incomplete record of this number holds the field (0: none does)
  };
  std::uint64_t serial = 0;
  std::vector<Slot> places;
};

ZOT_ENUM(TFieldKind, fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate);

ZOT_EVENT(TFieldNotifyEvent, (TField* Sender));
ZOT_EVENT(TFieldGetTextEvent, (TField* Sender, AnsiString& Text, bool DisplayText));
ZOT_EVENT(TFieldSetTextEvent, (TField* Sender, const AnsiString& Text));

class TField : public TComponent {
  ZOT_CLASS(TField, TComponent)
 public:
  explicit TField(TComponent* owner);
  ~TField() override;

  TDataSet* DataSet() const { return dataset_; }
  void SetDataSet(TDataSet* dataset);
  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override;

  const AnsiString& FieldName() const { return field_name_; }
  void SetFieldName(const AnsiString& value);
  int FieldNo() const { return field_no_; }
  TFieldKind FieldKind() const { return field_kind_; }
  void SetFieldKind(TFieldKind value);
  TFieldType DataType() const { return data_type_; }
  int Size() const { return size_; }
  void SetSize(int value);
  virtual int DataSize() const;
  int Offset() const { return offset_; }  // in the calculated-field area
  int Index() const;
  void SetIndex(int value);
  AnsiString DisplayLabel() const { return display_label_.empty() ? field_name_ : display_label_; }
  void SetDisplayLabel(const AnsiString& value);
  AnsiString DisplayName() const { return DisplayLabel(); }
  int DisplayWidth() const;
  void SetDisplayWidth(int value);
  bool Visible() const { return visible_; }
  void SetVisible(bool value);
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool value) { read_only_ = value; }
  bool Required() const { return required_; }
  void SetRequired(bool value) { required_ = value; }
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  bool Calculated() const { return field_kind_ == fkCalculated; }
  void SetCalculated(bool value) { SetFieldKind(value ? fkCalculated : fkData); }
  bool Lookup() const { return field_kind_ == fkLookup; }
  void SetLookup(bool value) { SetFieldKind(value ? fkLookup : fkData); }
  bool IsIndexField() const;
  virtual bool IsBlob() const { return false; }
  bool CanModify() const;
  bool HasConstraints() const {
    return !CustomConstraint.empty() || !ImportedConstraint.empty() || !DefaultExpression.empty();
  }

  // Values of the current record.
  bool IsNull() const;
  void Clear() { SetData(nullptr); }
  virtual AnsiString AsString() const;
  virtual void SetAsString(const AnsiString& value);
  virtual std::int32_t AsInteger() const;
  virtual void SetAsInteger(std::int32_t value);
  virtual double AsFloat() const;
  virtual void SetAsFloat(double value);
  virtual bool AsBoolean() const;
  virtual void SetAsBoolean(bool value);
  virtual double AsDateTime() const;
  virtual void SetAsDateTime(double value);
  virtual Currency AsCurrency() const;
  virtual void SetAsCurrency(Currency value);
  virtual Variant AsVariant() const;
  virtual void SetAsVariant(const Variant& value);
  Variant Value() const { return AsVariant(); }
  void SetValue(const Variant& value) { SetAsVariant(value); }
  Variant OldValue() const;
  Variant NewValue() const;
  Variant CurValue() const;
  // The display and edit texts (OnGetText first).
  AnsiString DisplayText() const;
  AnsiString Text() const;
  void SetText(const AnsiString& value);

  // Raw access in the record encodings; nullptr clears.
  bool GetData(void* buffer) const;
  void SetData(const void* buffer);
  void Validate(const void* buffer);
  void Change();
  void FocusControl();

  AnsiString EditMask;
  AnsiString DefaultExpression;
  AnsiString CustomConstraint;
  AnsiString ImportedConstraint;
  AnsiString ConstraintErrorMessage;
  AnsiString KeyFields;  // lookup: this dataset's key fields
  TDataSet* LookupDataSet() const { return lookup_dataset_; }
  void SetLookupDataSet(TDataSet* value);
  AnsiString LookupKeyFields;
  AnsiString LookupResultField;
  bool LookupCache = false;
  bool Transliterate = true;
  TFieldNotifyEvent OnChange;
  TFieldNotifyEvent OnValidate;
  TFieldGetTextEvent OnGetText;
  TFieldSetTextEvent OnSetText;

  // Used by the dataset when it binds fields to storage.
  void Bind(int fieldNo, int offset) {
    field_no_ = fieldNo;
    offset_ = offset;
  }
  void SetDataType(TFieldType value) { data_type_ = value; }
  void DetachDataSet() { dataset_ = nullptr; }
  // While OnValidate runs, reads see the value being written.
  const void* ValidatingBuffer() const { return validating_; }

 protected:
  // The active record when its dataset's field-read plan holds this field's
  // place (TDataSet::PlanFieldRead): browse state with a record, the plan's
  // serial the one the place was made under, the record whole or of a read
  // that holds the field. Else nullptr: GetData asks the dataset.
  const std::uint8_t* PlannedRecord(const FieldReadPlan::Slot*& slot) const;

  virtual void GetText(AnsiString& text, bool displayText) const;
  virtual void SetTextValue(const AnsiString& text) { SetAsString(text); }
  [[noreturn]] void AccessError(const char* typeName) const;
  void CheckInactive() const;
  void Notification(TComponent* component, TOperation operation) override;
  int DefaultWidth() const;

  TDataSet* dataset_ = nullptr;
  AnsiString field_name_;
  int field_no_ = 0;
  TFieldKind field_kind_ = fkData;
  TFieldType data_type_ = ftUnknown;
  int size_ = 0;
  int offset_ = 0;
  AnsiString display_label_;
  int display_width_ = 0;
  bool visible_ = true;
  bool read_only_ = false;
  bool required_ = false;
  TAlignment alignment_ = taLeftJustify;
  TDataSet* lookup_dataset_ = nullptr;
  const void* validating_ = nullptr;
};

class TStringField : public TField {
  ZOT_CLASS(TStringField, TField)
 public:
  explicit TStringField(TComponent* owner);
  int DataSize() const override { return size_ + 1; }
  AnsiString AsString() const override;
  void SetAsString(const AnsiString& value) override;
  std::int32_t AsInteger() const override;
  void SetAsInteger(std::int32_t value) override;
  double AsFloat() const override;
  void SetAsFloat(double value) override;
  bool AsBoolean() const override;
  void SetAsBoolean(bool value) override;
  double AsDateTime() const override;
  void SetAsDateTime(double value) override;
  Variant AsVariant() const override;
  void SetAsVariant(const Variant& value) override;
  bool FixedChar = false;
};

class TNumericField : public TField {
  ZOT_CLASS(TNumericField, TField)
 public:
  explicit TNumericField(TComponent* owner);
  AnsiString DisplayFormat;
  AnsiString EditFormat;
};

class TIntegerField : public TNumericField {
  ZOT_CLASS(TIntegerField, TNumericField)
 public:
  explicit TIntegerField(TComponent* owner);
  int DataSize() const override { return 4; }
  AnsiString AsString() const override;
  void SetAsString(const AnsiString& value) override;
  std::int32_t AsInteger() const override;
  void SetAsInteger(std::int32_t value) override;
  double AsFloat() const override;
  void SetAsFloat(double value) override;
  bool AsBoolean() const override { return AsInteger() != 0; }
  Variant AsVariant() const override;
  void SetAsVariant(const Variant& value) override;
  std::int32_t MinValue() const { return min_value_; }
  void SetMinValue(std::int32_t v) { min_value_ = v; }
  std::int32_t MaxValue() const { return max_value_; }
  void SetMaxValue(std::int32_t v) { max_value_ = v; }

 protected:
  void GetText(AnsiString& text, bool displayText) const override;
  bool GetValue(std::int64_t& value) const;
  void CheckRange(std::int64_t value) const;
  std::int64_t min_range_ = INT32_MIN, max_range_ = INT32_MAX;
  std::int32_t min_value_ = 0, max_value_ = 0;
};

class TSmallintField : public TIntegerField {
  ZOT_CLASS(TSmallintField, TIntegerField)
 public:
  explicit TSmallintField(TComponent* owner);
  int DataSize() const override { return 2; }
};

class TWordField : public TIntegerField {
  ZOT_CLASS(TWordField, TIntegerField)
 public:
  explicit TWordField(TComponent* owner);
  int DataSize() const override { return 2; }
};

class TAutoIncField : public TIntegerField {
  ZOT_CLASS(TAutoIncField, TIntegerField)
 public:
  explicit TAutoIncField(TComponent* owner);
};

class TLargeintField : public TNumericField {
  ZOT_CLASS(TLargeintField, TNumericField)
 public:
  explicit TLargeintField(TComponent* owner);
  int DataSize() const override { return 8; }
  AnsiString AsString() const override;
  void SetAsString(const AnsiString& value) override;
  std::int32_t AsInteger() const override { return static_cast<std::int32_t>(AsLargeInt()); }
  void SetAsInteger(std::int32_t value) override { SetAsLargeInt(value); }
  double AsFloat() const override { return static_cast<double>(AsLargeInt()); }
  void SetAsFloat(double value) override;
  std::int64_t AsLargeInt() const;
  void SetAsLargeInt(std::int64_t value);
  Variant AsVariant() const override;
  void SetAsVariant(const Variant& value) override;
  std::int64_t MinValue = 0, MaxValue = 0;

 protected:
  void GetText(AnsiString& text, bool displayText) const override;
};

class TFloatField : public TNumericField {
  ZOT_CLASS(TFloatField, TNumericField)
 public:
  explicit TFloatField(TComponent* owner);
  int DataSize() const override { return 8; }
  AnsiString AsString() const override;
  void SetAsString(const AnsiString& value) override;
  std::int32_t AsInteger() const override;
  void SetAsInteger(std::int32_t value) override { SetAsFloat(value); }
  double AsFloat() const override;
  void SetAsFloat(double value) override;
  Currency AsCurrency() const override { return Currency(AsFloat()); }
  void SetAsCurrency(Currency value) override { SetAsFloat(value.ToDouble()); }
  Variant AsVariant() const override;
  void SetAsVariant(const Variant& value) override;
  bool GetCurrency() const { return currency_; }
  void SetCurrency(bool value);
  int Precision() const { return precision_; }
  void SetPrecision(int value);
  double MinValue = 0, MaxValue = 0;

 protected:
  void GetText(AnsiString& text, bool displayText) const override;
  bool currency_ = false;
  int precision_ = 15;
};

class TCurrencyField : public TFloatField {
  ZOT_CLASS(TCurrencyField, TFloatField)
 public:
  explicit TCurrencyField(TComponent* owner);
};

// Numbers with a fixed number of decimals (Size); held as a double in the
// record, rounded to Size decimals when written.
class TBCDField : public TNumericField {
  ZOT_CLASS(TBCDField, TNumericField)
 public:
  explicit TBCDField(TComponent* owner);
  // The record buffer holds the exact 34-byte TBcd (platform/rtl/bcd.h),
  // rounded to Size decimals and within Precision digits.
  int DataSize() const override { return static_cast<int>(sizeof(TBcd)); }
  // Exact decimal text ('.' replaced by the decimal separator).
  AnsiString AsString() const override;
  void SetAsString(const AnsiString& value) override;
  std::int32_t AsInteger() const override;
  void SetAsInteger(std::int32_t value) override { SetAsBCD(IntegerToBCD(value)); }
  double AsFloat() const override;
  void SetAsFloat(double value) override;
  // Exact both ways (rounded half away from zero to four decimals).
  Currency AsCurrency() const override;
  void SetAsCurrency(Currency value) override { SetAsBCD(CurrToBCD(value)); }
  // The exact value (a zero TBcd when blank), and setting it: rounded to
  // Size decimals; a value beyond Precision digits or MinValue/MaxValue is
  // refused with a range error.
  TBcd AsBCD() const;
  void SetAsBCD(const TBcd& value);
  Variant AsVariant() const override;
  void SetAsVariant(const Variant& value) override;
  bool GetCurrency() const { return currency_; }
  void SetCurrency(bool value) { currency_ = value; }
  int Precision = 0;
  double MinValue = 0, MaxValue = 0;

 protected:
  void GetText(AnsiString& text, bool displayText) const override;
  bool currency_ = false;
};

class TBooleanField : public TField {
  ZOT_CLASS(TBooleanField, TField)
 public:
  explicit TBooleanField(TComponent* owner);
  int DataSize() const override { return 2; }
  AnsiString AsString() const override;
  void SetAsString(const AnsiString& value) override;
  bool AsBoolean() const override;
  void SetAsBoolean(bool value) override;
  std::int32_t AsInteger() const override { return AsBoolean() ? 1 : 0; }
  void SetAsInteger(std::int32_t value) override { SetAsBoolean(value != 0); }
  Variant AsVariant() const override;
  void SetAsVariant(const Variant& value) override;
  const AnsiString& DisplayValues() const { return display_values_; }
  void SetDisplayValues(const AnsiString& value);

 protected:
  void GetText(AnsiString& text, bool displayText) const override;
  AnsiString display_values_, true_text_ = "True", false_text_ = "False";
};

class TDateTimeField : public TField {
  ZOT_CLASS(TDateTimeField, TField)
 public:
  explicit TDateTimeField(TComponent* owner);
  int DataSize() const override { return 8; }
  AnsiString AsString() const override;
  void SetAsString(const AnsiString& value) override;
  double AsFloat() const override { return AsDateTime(); }
  void SetAsFloat(double value) override { SetAsDateTime(value); }
  double AsDateTime() const override;
  void SetAsDateTime(double value) override;
  Variant AsVariant() const override;
  void SetAsVariant(const Variant& value) override;
  AnsiString DisplayFormat;

 protected:
  void GetText(AnsiString& text, bool displayText) const override;
};

class TDateField : public TDateTimeField {
  ZOT_CLASS(TDateField, TDateTimeField)
 public:
  explicit TDateField(TComponent* owner);
  int DataSize() const override { return 4; }
};

class TTimeField : public TDateTimeField {
  ZOT_CLASS(TTimeField, TDateTimeField)
 public:
  explicit TTimeField(TComponent* owner);
  int DataSize() const override { return 4; }
};

// Blob fields read and write their data through the dataset.
class TBlobField : public TField {
  ZOT_CLASS(TBlobField, TField)
 public:
  explicit TBlobField(TComponent* owner);
  int DataSize() const override { return 0; }
  bool IsBlob() const override { return true; }
  AnsiString AsString() const override;
  void SetAsString(const AnsiString& value) override;
  Variant AsVariant() const override;
  void SetAsVariant(const Variant& value) override;
  int BlobSize() const { return static_cast<int>(AsString().size()); }
  void LoadFromFile(const AnsiString& fileName);
  void SaveToFile(const AnsiString& fileName) const;
  TBlobField& Assign(const AnsiString& bytes) {
    SetAsString(bytes);
    return *this;
  }

 protected:
  void GetText(AnsiString& text, bool displayText) const override;
};

class TMemoField : public TBlobField {
  ZOT_CLASS(TMemoField, TBlobField)
 public:
  explicit TMemoField(TComponent* owner);
};

class TGraphicField : public TBlobField {
  ZOT_CLASS(TGraphicField, TBlobField)
 public:
  explicit TGraphicField(TComponent* owner);
};

// Fixed-length bytes (Size bytes) and bytes with a length (up to Size): the
// record holds them. AsString is the bytes; AsVariant a byte array.
class TBinaryField : public TField {
  ZOT_CLASS(TBinaryField, TField)
 public:
  explicit TBinaryField(TComponent* owner);
  AnsiString AsString() const override;
  void SetAsString(const AnsiString& value) override;
  Variant AsVariant() const override;
  void SetAsVariant(const Variant& value) override;

 protected:
  void GetText(AnsiString& text, bool displayText) const override;
};

class TBytesField : public TBinaryField {
  ZOT_CLASS(TBytesField, TBinaryField)
 public:
  explicit TBytesField(TComponent* owner);
  int DataSize() const override { return size_; }
};

class TVarBytesField : public TBinaryField {
  ZOT_CLASS(TVarBytesField, TBinaryField)
 public:
  explicit TVarBytesField(TComponent* owner);
  int DataSize() const override { return size_ + 2; }
};

// The field class of a field type (TFieldClass), nullptr when there is none.
TClass FieldClassOf(TFieldType type);
// Makes a field of the type's class owned by `owner`.
TField* CreateFieldOfType(TFieldType type, TComponent* owner);

// The dataset's list of fields (not owning: fields are components).
class TFields {
 public:
  explicit TFields(TDataSet* dataset) : dataset_(dataset) {}
  int Count() const { return static_cast<int>(list_.size()); }
  TField* Fields(int index) const;  // "Field index out of range"
  TField* operator[](int index) const { return Fields(index); }
  void Add(TField* field);
  void Remove(TField* field);
  void Clear();  // frees the fields
  int IndexOf(const TField* field) const;
  TField* FindField(std::string_view name) const;
  TField* FieldByName(std::string_view name) const;
  TField* FieldByNumber(int fieldNo) const;
  void SetFieldIndex(TField* field, int value);
  TDataSet* DataSet() const { return dataset_; }
  // The list's state: a new value at every addition, removal, move or
  // renaming of a field, and never the same for two lists of the process,
  // so a field remembered by name with the stamp is alive, in place and of
  // that name while the stamp is the list's.
  std::uint64_t Stamp() const { return stamp_; }
  // Called by a field of the list whose name changed.
  void FieldRenamed() noexcept { stamp_ = NextStamp(); }

 private:
  static std::uint64_t NextStamp() noexcept;

  TDataSet* dataset_;
  std::vector<TField*> list_;
  std::uint64_t stamp_ = NextStamp();
  // Position of the last field found by name: a macro asks for the same
  // field on every record, so it is tried first.
  mutable std::size_t last_found_ = 0;
};
