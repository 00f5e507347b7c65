// TDataSet: the cursor contract of the data-access classes with the class
// library's behaviour: states and their transitions, the ring of record
// buffers that data-aware controls page through, navigation, editing, fields,
// filters, bookmarks, Locate/Lookup, calculated and lookup fields, data links
// and every Before/After event. Descendants (TTable, the memory table)
// implement the Internal* hooks over their storage.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/db/dbierrors.h"
#include "platform/db/dbtypes.h"
#include "platform/db/fielddefs.h"
#include "platform/db/fields.h"
#include "platform/rtl/collection.h"
#include "platform/rtl/component.h"
#include "platform/rtl/variant.h"

class TDataSource;
class TDataLink;
class TDataSet;
namespace dbe {
class FilterExpr;
}

ZOT_ENUM(TDataSetState, dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, dsNewValue,
         dsOldValue, dsCurValue, dsBlockRead, dsInternalCalc);
ZOT_ENUM(TDataEvent, deFieldChange, deRecordChange, deDataSetChange, deDataSetScroll, deLayoutChange,
         deUpdateRecord, deUpdateState, deCheckBrowseMode, dePropertyChange, deFieldListChange, deFocusControl,
         deParentScroll);
ZOT_ENUM(TGetMode, gmCurrent, gmNext, gmPrior);
ZOT_ENUM(TGetResult, grOK, grBOF, grEOF, grError);
ZOT_ENUM(TBookmarkFlag, bfCurrent, bfBOF, bfEOF, bfInserted);
ZOT_ENUM(TResyncModeItem, rmExact, rmCenter);
ZOT_SET(TResyncMode, TResyncModeItem);
ZOT_ENUM(TLocateOption, loCaseInsensitive, loPartialKey);
ZOT_SET(TLocateOptions, TLocateOption);
ZOT_ENUM(TFilterOption, foCaseInsensitive, foNoPartialCompare);
ZOT_SET(TFilterOptions, TFilterOption);
ZOT_ENUM(TDataAction, daFail, daAbort, daRetry);

ZOT_EVENT(TDataSetNotifyEvent, (TDataSet* DataSet));
ZOT_EVENT(TDataSetErrorEvent, (TDataSet* DataSet, EDatabaseError* E, TDataAction& Action));
ZOT_EVENT(TFilterRecordEvent, (TDataSet* DataSet, bool& Accept));

// A record-level constraint of a dataset: an expression every record it
// writes must satisfy (under a constraint layer, bde.h) and its message.
class TCheckConstraint : public TCollectionItem {
  ZOT_CLASS(TCheckConstraint, TCollectionItem)
 public:
  explicit TCheckConstraint(TCollection* collection) : TCollectionItem(collection) {}
  AnsiString CustomConstraint;
  AnsiString ErrorMessage;
  AnsiString ImportedConstraint;
  bool FromDictionary = true;
  void Assign(TPersistent* source) override;
};

class TCheckConstraints : public TCollection {
  ZOT_CLASS(TCheckConstraints, TCollection)
 public:
  TCheckConstraints() : TCollection(TCheckConstraint::StaticClass()) {}
  TCheckConstraint* Items(int index) const { return static_cast<TCheckConstraint*>(TCollection::Items(index)); }
  TCheckConstraint* Add() { return static_cast<TCheckConstraint*>(TCollection::Add()); }
};

// A bookmark is the record's bytes as the dataset hands them out (a string).
using TBookmarkStr = AnsiString;
using TRecordBuffer = std::uint8_t*;

class TDataSet : public TComponent {
  ZOT_CLASS(TDataSet, TComponent)
 public:
  explicit TDataSet(TComponent* owner);
  ~TDataSet() override;

  // --- state and opening
  bool Active() const { return state_ != dsInactive; }
  void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState State() const { return state_; }
  bool Modified() const { return modified_; }
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  bool IsEmpty() const { return Active() && bof_ && eof_ && record_count_ == 0; }
  bool CanModify() const { return GetCanModify(); }
  void CheckActive() const;
  void CheckInactive() const;
  void CheckBrowseMode();
  // Copies a text between the OEM and the ANSI code page: both are cp1251
  // here, so `src` is copied as it is (with its terminating zero when `dest`
  // is another buffer). Returns the length.
  virtual int Translate(const char* src, char* dest, bool toOem);
  // Drops the blob values the fields hold for the record being edited
  // (datasets call it when a Post or Cancel ends the edit).
  virtual void FreeFieldBuffers() {}

  // --- navigation
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  int MoveBy(int distance);
  virtual int RecNo() const { return -1; }
  virtual void SetRecNo(int /*value*/) {}
  virtual int RecordCount() const;
  virtual void Refresh();
  void Resync(TResyncMode mode);
  void UpdateCursorPos();
  void CursorPosChanged() { current_record_ = -1; }

  // --- editing
  void Edit();
  void Insert();
  void Append();
  virtual void Post();
  virtual void Cancel();
  void Delete();
  void InsertRecord(std::initializer_list<Variant> values);
  void AppendRecord(std::initializer_list<Variant> values);
  void ClearFields();
  virtual void UpdateRecord();

  // --- fields
  TFields& Fields() { return *fields_; }
  const TFields& Fields() const { return *fields_; }
  int FieldCount() const { return fields_->Count(); }
  TField* FieldByName(std::string_view name) const;
  TField* FindField(std::string_view name) const;
  TField* FieldByNumber(int fieldNo) const;
  TFieldDefs& FieldDefs() { return *field_defs_; }
  // The record constraints (checked under a constraint layer).
  TCheckConstraints* Constraints() const { return constraints_.get(); }
  void GetFieldNames(TStrings* list) const;
  // Fields named in "A;B" (case-insensitive); raises "Field '%s' not found".
  void GetFieldList(std::vector<TField*>& list, std::string_view fieldNames) const;
  Variant FieldValues(std::string_view fieldNames) const;
  void SetFieldValues(std::string_view fieldNames, const Variant& value);
  bool DefaultFields() const { return default_fields_; }
  // Field values of the current record for Post/lookup use.
  // Reads a field of the record of the current state into `buffer` in the
  // record encodings; false when the field is blank. Data fields go through
  // the field-number form, which descendants override to serve other images.
  virtual bool GetFieldData(TField* field, void* buffer);
  virtual bool GetFieldData(int fieldNo, void* buffer);
  virtual void SetFieldData(TField* field, const void* buffer);
  // The record buffer of the current state, nullptr when there is none.
  virtual TRecordBuffer GetActiveRecBuf() const;
  // Blob access for the current record of the active buffer.
  virtual bool GetBlobData(TField* field, std::string& out);
  virtual void SetBlobData(TField* field, const std::string& data);
  // The active record buffer, whole: a descendant that reads records
  // incompletely (TBDEDataSet's narrow reads) completes them first.
  TRecordBuffer ActiveBuffer() const {
    if (incomplete_) [[unlikely]] const_cast<TDataSet*>(this)->CompleteRecords();
    return active_record_ < static_cast<int>(buffers_.size()) ? buffers_[active_record_] : nullptr;
  }
  int RecordSize() const { return GetRecordSize(); }
  int CalcFieldsSize() const { return calc_fields_size_; }

  // --- filters
  const AnsiString& Filter() const { return filter_text_; }
  void SetFilter(const AnsiString& text);
  bool Filtered() const { return filtered_; }
  void SetFiltered(bool value);
  TFilterOptions FilterOptions() const { return filter_options_; }
  void SetFilterOptions(TFilterOptions value);

  // --- searching
  virtual bool Locate(std::string_view keyFields, const Variant& keyValues, TLocateOptions options);
  virtual Variant Lookup(std::string_view keyFields, const Variant& keyValues, std::string_view resultFields);

  // --- bookmarks
  TBookmarkStr Bookmark();
  void SetBookmark(const TBookmarkStr& value);
  TBookmarkStr GetBookmark() { return Bookmark(); }
  void GotoBookmark(const TBookmarkStr& value) { SetBookmark(value); }
  void FreeBookmark(const TBookmarkStr&) {}
  virtual bool BookmarkValid(const TBookmarkStr& bookmark);
  virtual int CompareBookmarks(const TBookmarkStr& a, const TBookmarkStr& b);

  // --- controls and links
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return disable_count_ != 0; }
  bool IsLinkedTo(TDataSource* source) const;
  TDataSource* DataSource() const { return GetDataSource(); }
  void DataEvent(TDataEvent event, std::intptr_t info);

  // --- events
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert, AfterInsert, BeforeEdit,
      AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete, AfterDelete, BeforeScroll,
      AfterScroll, OnNewRecord, OnCalcFields, BeforeRefresh, AfterRefresh;
  TDataSetErrorEvent OnEditError, OnPostError, OnDeleteError;
  TFilterRecordEvent OnFilterRecord;
  bool AutoCalcFields = true;

  // --- used by fields, data links and descendants
  bool InternalCalcPending() const { return false; }
  TRecordBuffer CalcBuffer() const { return calc_buffer_; }
  void CalculateFields(TRecordBuffer buffer);
  int BufferCount() const { return buffer_count_; }
  int ActiveRecordIndex() const { return active_record_; }
  int BufferedRecordCount() const { return record_count_; }
  TRecordBuffer Buffer(int i) const {
    if (incomplete_) [[unlikely]] const_cast<TDataSet*>(this)->CompleteRecords();
    return buffers_[i];
  }
  bool HasDataSources() const { return !data_sources_.empty(); }
  void SetBufListSize(int value);
  void UpdateBufferCount();
  // Moves the active buffer inside the ring (grids that paint several rows).
  void SetActiveRecord(int value);
  void RegisterDataSource(TDataSource* source);
  void UnRegisterDataSource(TDataSource* source);
  int CalcFieldOffset(TField* field);
  void SetTempState(TDataSetState state, TRecordBuffer buffer, TDataSetState& old, TRecordBuffer& oldBuf);
  void RestoreState(TDataSetState state, TRecordBuffer buffer);
  TRecordBuffer TempBuffer() const { return temp_buffer_; }
  void InitFieldDefsFromFields();
  // Reads the field definitions from the storage (FieldDefs.Update): of the
  // open cursor, or of the closed dataset's table or statement.
  void InitFieldDefs() {
    InternalInitFieldDefs();
    field_defs_->Updated = true;
  }
  // Creates the default fields from the field definitions.
  virtual void CreateFields();
  virtual void DestroyFields();
  void BindFields(bool binding);
  virtual void DoOnCalcFields();
  virtual bool FieldIsIndexField(const TField*) const { return false; }
  bool IsFilterActive() const { return filtered_ && (filter_expr_ || OnFilterRecord); }
  // The filter test used while fetching records (expression and event).
  bool RecordFilterAccepts(TRecordBuffer buffer);

 protected:
  // Hooks of the storage (the class library's names).
  virtual TRecordBuffer AllocRecordBuffer();
  virtual void FreeRecordBuffer(TRecordBuffer& buffer);
  virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) = 0;
  virtual int GetRecordSize() const = 0;
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual bool IsCursorOpen() const = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalInitRecord(TRecordBuffer buffer) = 0;
  virtual void InternalAddRecord(TRecordBuffer buffer, bool append) = 0;
  virtual void InternalDelete() = 0;
  virtual void InternalPost() { CheckRequiredFields(); }
  virtual void InternalEdit() {}
  virtual void InternalInsert() {}
  virtual void InternalCancel() {}
  virtual void InternalRefresh() {}
  virtual void InternalHandleException();
  virtual void InternalInitFieldDefs() = 0;
  virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
  virtual void InternalGotoBookmark(const TBookmarkStr& bookmark) = 0;
  virtual void GetBookmarkData(TRecordBuffer buffer, TBookmarkStr& data) const = 0;
  virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) const = 0;
  virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) = 0;
  virtual void SetBookmarkData(TRecordBuffer buffer, const TBookmarkStr& data) = 0;
  virtual void ClearCalcFields(TRecordBuffer buffer);
  virtual void InitRecord(TRecordBuffer buffer);
  virtual void OpenCursor(bool infoQuery);
  virtual void CloseCursor();
  virtual void DoAfterOpen();
  virtual void DoOnNewRecord();
  virtual void DoBeforeOpen();
  virtual bool GetCanModify() const { return true; }
  virtual TDataSource* GetDataSource() const { return nullptr; }
  virtual Variant GetStateFieldValue(TDataSetState state, TField* field);
  virtual void SetFilterText(const AnsiString& text);
  virtual void SetFilterData(const AnsiString& text, TFilterOptions options);
  virtual void FilterChanged() {}  // the storage re-applies its record filter
  virtual void DataConvert(TField*, const void*, void*, bool) {}
  virtual bool IsSequenced() const { return true; }
  virtual void CheckFieldCompatibility(TField*, TFieldDef*) {}
  virtual void Loaded() override;
  void Notification(TComponent* component, TOperation operation) override;

  void SetState(TDataSetState value);
  void SetModified(bool value) { modified_ = value; }
  void ClearBuffers();
  void ActivateBuffers();
  bool GetNextRecord();
  bool GetPriorRecord();
  int GetNextRecords();
  int GetPriorRecords();
  void SetCurrentRecord(int index);
  void CheckRequiredFields();
  void CheckOperation(const std::function<void()>& operation, TDataSetErrorEvent& errorEvent);
  void DoInternalOpen();
  void DoInternalClose();
  void MoveBuffer(int curIndex, int newIndex);
  void SetBufferCount(int value);
  [[gnu::noinline]] int MoveByWithEvents(int distance);
  void CheckFilterExpr();
  // Incomplete records: a descendant sets incomplete_ while a buffer may
  // hold one, and CompleteRecords makes every buffer whole and clears it.
  // Only the descendant's own field read may take the raw buffers then.
  virtual void CompleteRecords() { incomplete_ = false; }
  TRecordBuffer RawActiveBuffer() const {
    return active_record_ < static_cast<int>(buffers_.size()) ? buffers_[active_record_] : nullptr;
  }
  TRecordBuffer RawBuffer(int i) const { return buffers_[i]; }
  int RawBufferSlots() const { return static_cast<int>(buffers_.size()); }
  bool incomplete_ = false;
  int current_record_ = -1;
  // The field-read plan (FieldReadPlan): a descendant that reads a data
  // field as the bytes of the browsed record puts the field's place into it
  // after a read (PlanFieldRead); the typed getters then read it there.
  // RenewFieldReadPlan drops every place: whenever what they rest on may
  // change (the open, the close, a descendant's own reasons).
  void RenewFieldReadPlan() noexcept;
  // Puts field `field` (a data field, number i + 1) into the plan: its
  // bytes at `data` in the record (`length` of them) and its blank flag at
  // `blank`; `mark` is where a record keeps the number of the read that
  // made it incomplete (0: whole), and `held` the number of such a read
  // whose records hold the field (0: none). Nothing when the class does not
  // allow the plan.
  void PlanFieldRead(const TField* field, int i, std::uint32_t data, std::uint32_t length, std::uint32_t blank,
                     std::uint32_t mark, std::uint32_t held);
  // Whether fields may read this dataset's browsed records through the plan
  // (asked at the open). A class answers for itself only: a descendant,
  // which may serve other values through GetFieldData, reads the general
  // way until it answers too (FieldReadPlanOf).
  virtual bool FieldReadPlanAllowed() const { return false; }
  template <class Self>
  static bool FieldReadPlanOf(const Self* self) {
    return typeid(*self) == typeid(Self);
  }

  std::unique_ptr<TFields> fields_;
  std::unique_ptr<TFieldDefs> field_defs_;
  std::unique_ptr<TCheckConstraints> constraints_;
  std::unique_ptr<dbe::FilterExpr> filter_expr_;
  bool default_fields_ = false;
  bool field_defs_updated_ = false;

 private:
  friend class TDataLink;
  friend class TField;
  friend class TFields;
  struct FilterFieldSource;

  // The common end of Insert and Append once the new record's buffer is set.
  void StartInsert();

  TDataSetState state_ = dsInactive;
  FieldReadPlan read_plan_;
  bool read_plan_allowed_ = false;
  bool modified_ = false;
  bool bof_ = true;
  bool eof_ = true;
  bool streamed_active_ = false;
  bool opening_ = false;
  int disable_count_ = 0;
  TDataEvent disabled_event_ = deFieldChange;
  bool disabled_event_pending_ = false;
  std::vector<TRecordBuffer> buffers_;  // buffer_count_ + 1 (the last is the fetch slot)
  int buffer_count_ = 0;
  int record_count_ = 0;
  int active_record_ = 0;
  TRecordBuffer calc_buffer_ = nullptr;
  TRecordBuffer temp_buffer_ = nullptr;
  int calc_fields_size_ = 0;
  std::vector<TDataSource*> data_sources_;
  AnsiString filter_text_;
  bool filtered_ = false;
  TFilterOptions filter_options_;
  std::unique_ptr<FilterFieldSource> filter_source_;
  TRecordBuffer filter_buffer_ = nullptr;
  TDataSetState filter_saved_state_ = dsInactive;
};

inline const std::uint8_t* TField::PlannedRecord(const FieldReadPlan::Slot*& slot) const {
  const TDataSet* d = dataset_;
  if (!d || d->state_ != dsBrowse || d->record_count_ <= 0) return nullptr;
  const FieldReadPlan& p = d->read_plan_;
  const auto i = static_cast<std::size_t>(static_cast<unsigned>(field_no_ - 1));
  if (i >= p.places.size()) return nullptr;
  const FieldReadPlan::Slot& s = p.places[i];
  if (s.field != this || s.serial != p.serial) return nullptr;
  const std::uint8_t* rec = d->buffers_[static_cast<std::size_t>(d->active_record_)];
  std::uint32_t mark;
  std::memcpy(&mark, rec + s.mark, sizeof mark);
  if (mark != 0 && mark != s.held) return nullptr;
  slot = &s;
  return rec;
}

// The record buffer of the current state (what fields read and write).
TRecordBuffer StateBuffer(const TDataSet* ds);
// Whether the fields hold the key values (one value, or an array of one per
// field) under Locate's options.
bool LocateMatches(const std::vector<TField*>& fields, const Variant& keyValues, TLocateOptions options);
