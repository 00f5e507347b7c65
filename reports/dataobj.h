// The report data object: the records a report macro collects for one
// report run (each with a level and named text values) and one record of
// values that belong to the whole report. The code generated from a report
// template walks the records with the cursor operations below; the field
// replacement of rvutils reads the values.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "platform/rtl/ansistring.h"
#include "platform/rtl/component.h"
#include "platform/rtl/object.h"

class TDataSet;

// One value of a record (all values are text).
class TDataObjectItem : public TObject {
  ZOT_CLASS(TDataObjectItem, TObject)
 public:
  TDataObjectItem() = default;
  explicit TDataObjectItem(AnsiString value) : Value(std::move(value)) {}
  AnsiString Value;
};

// One record: a level and its values, kept sorted by name; names compare
// without regard to case, so each name occurs once.
class TDataObjectRecord : public TObject {
  ZOT_CLASS(TDataObjectRecord, TObject)
 public:
  TDataObjectRecord() = default;
  ~TDataObjectRecord() override;

  // Above 0 the band these values belong to; 0 or below an empty record
  // that separates groups of band records.
  int Level = 0;

  // Replaces the value of a name (any letter case; the name stays as first
  // added) or adds it.
  void AddValue(const AnsiString& name, const AnsiString& value);
  // The value of the name, "" when the record has none.
  AnsiString GetValue(const AnsiString& name) const;
  // The value of the name, nullptr when there is none (no copy).
  const AnsiString* FindValuePtr(std::string_view name) const;
  bool FindValue(const AnsiString& name) const { return FindValuePtr(name) != nullptr; }
  int GetCount() const noexcept { return static_cast<int>(fields_.size()); }
  // Name and value at an index of the sorted order; the list-index error
  // outside 0..Count-1.
  AnsiString GetFieldNames(int index) const;
  AnsiString GetFieldValues(int index) const;
  void ClearFields();

 private:
  // Position of the name, or where it would stand; `found` tells which.
  std::size_t Locate(std::string_view name, bool& found) const;
  std::vector<std::pair<AnsiString, std::unique_ptr<TDataObjectItem>>> fields_;
};

class TDataObject : public TComponent {
  ZOT_CLASS(TDataObject, TComponent)
 public:
  explicit TDataObject(TComponent* owner);
  ~TDataObject() override;

  // Frees every record; the cursor keeps its number.
  void ClearRecords();
  // Frees the report-wide values.
  void ClearValues();
  int GetCount() const noexcept { return static_cast<int>(records_.size()); }
  // The record at an index; the list-index error outside the list.
  TDataObjectRecord* GetRecords(int index) const;
  // The record at the cursor, or the report-wide values when none is current.
  TDataObjectRecord* GetCurrentRecords() const;
  TDataObjectRecord* Values() const noexcept { return values_.get(); }

  // Cursor: -1 before the first record, Count and above past the last.
  int Cursor() const noexcept { return current_; }
  void First();
  void Last();
  void Next();
  void Prev();
  bool GetEof() const noexcept;
  bool GetBof() const noexcept { return current_ < 0; }
  // Level of the current record, -1 when none is current.
  int GetLevel() const noexcept;
  void SkipNextEmpty();
  void SkipPrevEmpty();
  // Appends a record (level 0 or the given one), makes it current and
  // returns its index.
  int AppendRecord() { return AppendRecord(0); }
  int AppendRecord(int level);
  // One record of the level per row of the data set from its current row to
  // its end, a value per field (display text or text value); the data set
  // ends at its end.
  void AppendRecordsFromDataSet(int level, TDataSet* dataSet, bool displayText);

 private:
  std::unique_ptr<TDataObjectRecord> values_;
  std::vector<std::unique_ptr<TDataObjectRecord>> records_;
  int current_ = 0;
};
