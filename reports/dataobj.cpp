/*
 * Keeps a list of records, each a set of named text values, with a cursor that walks over them.
 * Records are appended one by one or copied from a dataset, and each append moves the cursor to
 * the new record, so a walk from the start needs First. The cursor can rest at -1 or one past the
 * last record; the current record is then a separate set of loose values. Within a record the
 * fields stay sorted by name, and reads and writes share one binary search.
 */
#include "reports/dataobj.h"

#include <algorithm>

#include "platform/db/dataset.h"
#include "platform/db/fields.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"

ZOT_CLASS_INFO(TDataObjectItem) {}
ZOT_CLASS_INFO(TDataObjectRecord) {}
ZOT_CLASS_INFO(TDataObject) {}

// ---------------------------------------------------------------------------
// TDataObjectRecord

TDataObjectRecord::~TDataObjectRecord() = default;

// Returns the match, or the place where the name must be inserted to keep the order. With fields
// A, C, E and the name D, lo goes 0 to 2, hi drops from 3 to 2, and the result is 2, just before
// E.
std::size_t TDataObjectRecord::Locate(std::string_view name, bool& found) const {
  std::size_t lo = 0, hi = fields_.size();
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    const int cmp = AnsiCompareText(fields_[mid].first, name);
    if (cmp == 0) {
      found = true;
      return mid;
    }
    if (cmp < 0) lo = mid + 1;
    else hi = mid;
  }
  found = false;
  return lo;
}

void TDataObjectRecord::AddValue(const AnsiString& name, const AnsiString& value) {
  bool found = false;
  const std::size_t at = Locate(name, found);
  if (found) {
    fields_[at].second->Value = value;
    return;
  }
  // Inserting shifts the indexes of later fields, so field indexes follow name order and not the
  // order of adding. The items are heap objects, so pointers from FindValuePtr survive the shift.
  fields_.insert(fields_.begin() + static_cast<std::ptrdiff_t>(at),
                 {name, std::make_unique<TDataObjectItem>(value)});
}

const AnsiString* TDataObjectRecord::FindValuePtr(std::string_view name) const {
  bool found = false;
  const std::size_t at = Locate(name, found);
  return found ? &fields_[at].second->Value : nullptr;
}

// A missing name and a stored empty value look the same here; FindValuePtr tells them apart with
// null.
AnsiString TDataObjectRecord::GetValue(const AnsiString& name) const {
  const AnsiString* v = FindValuePtr(name);
  return v ? *v : AnsiString();
}

AnsiString TDataObjectRecord::GetFieldNames(int index) const {
  if (index < 0 || index >= GetCount()) TList::Error(SListIndexError, index);
  return fields_[static_cast<std::size_t>(index)].first;
}

AnsiString TDataObjectRecord::GetFieldValues(int index) const {
  if (index < 0 || index >= GetCount()) TList::Error(SListIndexError, index);
  return fields_[static_cast<std::size_t>(index)].second->Value;
}

void TDataObjectRecord::ClearFields() { fields_.clear(); }

// ---------------------------------------------------------------------------
// TDataObject

TDataObject::TDataObject(TComponent* owner) : TComponent(owner), values_(std::make_unique<TDataObjectRecord>()) {}

TDataObject::~TDataObject() {
  values_.reset();
  records_.clear();
}

void TDataObject::ClearRecords() { records_.clear(); }

void TDataObject::ClearValues() { values_->ClearFields(); }

TDataObjectRecord* TDataObject::GetRecords(int index) const {
  if (index < 0 || index >= GetCount()) TList::Error(SListIndexError, index);
  return records_[static_cast<std::size_t>(index)].get();
}

TDataObjectRecord* TDataObject::GetCurrentRecords() const {
  if (current_ >= 0 && current_ < GetCount()) return records_[static_cast<std::size_t>(current_)].get();
  return values_.get();
}

void TDataObject::First() { current_ = records_.empty() ? -1 : 0; }

void TDataObject::Last() { current_ = records_.empty() ? -1 : GetCount() - 1; }

void TDataObject::Next() {
  if (records_.empty()) current_ = -1;
  else if (current_ < GetCount()) ++current_;
}

void TDataObject::Prev() {
  if (records_.empty()) current_ = -1;
  else if (current_ >= 0) --current_;
}

// Also true at -1, so a forward loop started before the first record ends at once.
bool TDataObject::GetEof() const noexcept { return current_ == -1 || current_ >= GetCount(); }

int TDataObject::GetLevel() const noexcept {
  if (current_ < 0 || current_ >= GetCount()) return -1;
  return records_[static_cast<std::size_t>(current_)]->Level;
}

// Stays put when the current record already has a level above 0. With levels 0, 0, 2 it moves from
// index 0 to 2; with none left it ends past the last record.
void TDataObject::SkipNextEmpty() {
  while (!GetEof()) {
    if (GetLevel() > 0) return;
    Next();
  }
}

void TDataObject::SkipPrevEmpty() {
  while (!GetBof()) {
    if (GetLevel() > 0) return;
    Prev();
  }
}

int TDataObject::AppendRecord(int level) {
  auto record = std::make_unique<TDataObjectRecord>();
  record->Level = level;
  records_.push_back(std::move(record));
  current_ = GetCount() - 1;
  return current_;
}

// Copying starts at the dataset's current row and leaves the dataset at its end; rows before that
// are not taken.
void TDataObject::AppendRecordsFromDataSet(int level, TDataSet* dataSet, bool displayText) {
  while (!dataSet->Eof()) {
    AppendRecord(level);
    TDataObjectRecord* record = records_.back().get();
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
      TField* field = dataSet->Fields().Fields(i);
      record->AddValue(field->FieldName(), displayText ? field->DisplayText() : field->AsString());
    }
    dataSet->Next();
  }
}
