// The datasets over the storage engine: TBDEDataSet (records from an engine
// cursor into the dataset's buffers, blobs, bookmarks, the engine filter),
// TDBDataSet (a dataset of a database) and TTable (a table file of the
// database's directory with its indexes, keys, ranges, master-detail links,
// soft-deleted records and the table-level operations).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/datasource.h"
#include "platform/db/engine.h"
#include "platform/db/session.h"

struct DataSources;

class TBDEDataSet : public TDataSet {
  ZOT_CLASS(TBDEDataSet, TDataSet)
 public:
  explicit TBDEDataSet(TComponent* owner);
  ~TBDEDataSet() override;

  // The engine cursor while open (the record-level services work on it).
  dbe::Cursor* Handle() const { return cursor_.get(); }
  int RecordCount() const override;
  int RecNo() const override;
  void SetRecNo(int value) override;
  bool Locate(std::string_view keyFields, const Variant& keyValues, TLocateOptions options) override;
  Variant Lookup(std::string_view keyFields, const Variant& keyValues, std::string_view resultFields) override;
  bool BookmarkValid(const TBookmarkStr& bookmark) override;
  int CompareBookmarks(const TBookmarkStr& a, const TBookmarkStr& b) override;
  bool GetFieldData(TField* field, void* buffer) override;
  bool GetFieldData(int fieldNo, void* buffer) override;
  void SetFieldData(TField* field, const void* buffer) override;
  bool GetBlobData(TField* field, std::string& out) override;
  void SetBlobData(TField* field, const std::string& data) override;
  TRecordBuffer GetActiveRecBuf() const override;
  // The physical record number of a buffer (0 for a record not yet posted).
  std::int64_t RecordRowId(TRecordBuffer buffer) const;
  // Shows soft-deleted records of a dBASE table (the deleted-records switch).
  void SetShowDeleted(bool value);
  bool ShowDeleted() const { return show_deleted_; }
  bool CachedUpdates = false;
  // Whether datasets opened from now on may read narrow (below); tests
  // compare with whole reads.
  static bool NarrowReads;
  // Whether the active record is an incomplete one (diagnostics, tests).
  bool ActiveRecordIncomplete() const { return !IsEmpty() && Info(RawActiveBuffer())->Plan != 0; }
  // The class library's answers to a constraint layer's requests (bde.h,
  // DsInfoReq): field sources, default expressions, the required flag and
  // constraints of fields, and the dataset's record constraints.
  // DBIERR_NONE when answered, DBIERR_NA (10756) otherwise.
  DBIResult ConstraintCallBack(int request, DataSources& info);

 protected:
  // The database, table and field a field comes from (dsFieldSource).
  virtual void GetFieldSource(TField* field, DataSources& info) const;
  struct RecInfo {
    std::int64_t RowId;
    TBookmarkFlag Flag;
    // Nonzero: an incomplete record (narrow reads, below), read by the
    // cursor's column plan of that number.
    std::uint32_t Plan;
  };
  // The storage: descendants open their engine cursor here.
  virtual std::unique_ptr<dbe::Cursor> CreateHandle() = 0;
  RecInfo* Info(TRecordBuffer buffer) const { return reinterpret_cast<RecInfo*>(buffer + InfoOffset()); }
  std::size_t InfoOffset() const {
    // (rec_size_ is GetRecordSize's answer, read without its virtual call.)
    return (static_cast<std::size_t>(rec_size_) + CalcFieldsSize() + 7) & ~std::size_t{7};
  }
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
  // GetRecord but for a narrow walk's step forward (apart, so that the step
  // keeps no registers it does not use).
  [[gnu::noinline]] TGetResult GetRecordApart(TRecordBuffer buffer, TGetMode mode, bool doCheck);
  [[gnu::noinline]] TGetResult NarrowStepForward(TRecordBuffer buffer, bool doCheck);
  void NoteRead(RecInfo* info, std::uint32_t plan);
  int GetRecordSize() const final { return rec_size_; }
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return cursor_ != nullptr; }
  void InternalFirst() override;
  void InternalLast() override;
  void InternalInitRecord(TRecordBuffer buffer) override;
  void InternalAddRecord(TRecordBuffer buffer, bool append) override;
  void InternalDelete() override;
  void InternalPost() override;
  void InternalEdit() override;
  void InternalInsert() override;
  void InternalCancel() override;
  void InternalRefresh() override;
  void InternalInitFieldDefs() override;
  void InternalSetToRecord(TRecordBuffer buffer) override;
  void InternalGotoBookmark(const TBookmarkStr& bookmark) override;
  void GetBookmarkData(TRecordBuffer buffer, TBookmarkStr& data) const override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) const override;
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) override;
  void SetBookmarkData(TRecordBuffer buffer, const TBookmarkStr& data) override;
  void FilterChanged() override;
  // Narrow reads (docs/db-storage.md): while the dataset is walked in
  // browse mode with nothing but its data fields read, its cursor reads
  // only the fields read so far (and the order's key) into incomplete
  // records. Only GetFieldData(int) reads them; every other access to a
  // buffer (ActiveBuffer, Buffer) completes them and ends narrow reads
  // until the dataset is opened again.
  void CompleteRecords() override;
  // Whether a step may read an incomplete record (else narrow reads end).
  bool NarrowStepAllowed();
  bool NarrowStepState() const;
  [[gnu::noinline]] bool NarrowStepJudged();  // the field list's judgement, the first batch's end
  // The active record for a read of field i in browse mode: whole, or
  // incomplete but holding the field.
  TRecordBuffer FieldReadRecord(int i);
  void StopNarrowReads();
  // Puts field i's place into the field-read plan after a read of it in
  // browse state, when its read is the bytes of the active record.
  void PlanRead(TField* field, int i);
  // Descendants that may read narrow (a table that is no detail).
  virtual bool NarrowReadsAllowed() const { return false; }
  enum class NarrowMode : std::uint8_t { Learn, Narrow, Off };
  NarrowMode narrow_mode_ = NarrowMode::Off;
  std::vector<std::uint8_t> wanted_, held_;  // fields read; fields of plan held_plan_
  std::uint32_t held_plan_ = 0;
  std::uint64_t learn_fetches_ = 0;  // the cursor's fetches when learning began
  std::uint64_t fields_stamp_ = 0;   // the field list judged plain
  bool plain_fields_ = false;        // data fields only
  // Hooks for descendants around the engine calls.
  virtual void PrepareCursor() {}
  virtual bool EnableBCDFields() const { return true; }
  virtual void BeforeWrite() {}
  void WriteField(TRecordBuffer rec, TField* field, const void* buffer);
  bool FindRecord(std::string_view keyFields, const Variant& keyValues, TLocateOptions options,
                  std::vector<std::uint8_t>& found, std::int64_t& rowid);
  // The private cursor of key searches in the order of index `order` (-1:
  // physical order), made at its first use and kept while the dataset is
  // open, so repeated searches reuse its statements.
  dbe::Cursor& FindCursor(int order);
  // The fields of a search's field list (GetFieldList), kept for the next
  // search with the same list.
  const std::vector<TField*>& KeyFieldList(std::string_view names);
  AnsiString find_names_;
  std::vector<TField*> find_fields_;
  struct FindCursorEntry {
    int order;
    AnsiString name, fields;  // the index it was made for
    std::unique_ptr<dbe::Cursor> cursor;
  };
  std::vector<FindCursorEntry> find_cursors_;
  std::vector<std::uint8_t> find_key_, find_rec_, find_found_;  // the searches' buffers
  std::vector<int> find_idx_;
  bool lookup_busy_ = false;

  std::unique_ptr<dbe::Cursor> cursor_;
  int rec_size_ = 0;
  std::vector<std::uint8_t> old_record_;  // the record before the edit (old values)
  std::vector<std::optional<std::string>> edit_blobs_;

 public:
  void FreeFieldBuffers() override { std::fill(edit_blobs_.begin(), edit_blobs_.end(), std::nullopt); }

 protected:
  bool show_deleted_ = false;
  bool locked_ = false;
};

class TDBDataSet : public TBDEDataSet {
  ZOT_CLASS(TDBDataSet, TBDEDataSet)
 public:
  explicit TDBDataSet(TComponent* owner);
  ~TDBDataSet() override;
  const AnsiString& DatabaseName() const { return database_name_; }
  void SetDatabaseName(const AnsiString& value);
  TDatabase* Database() const { return database_; }
  AnsiString SessionName;

 protected:
  void OpenCursor(bool infoQuery) override;
  void CloseCursor() override;
  bool EnableBCDFields() const override { return !database_ || database_->EnableBCD(); }
  void BeforeWrite() override;
  TDatabase* OpenDatabase();

  AnsiString database_name_;
  TDatabase* database_ = nullptr;
};

ZOT_ENUM(TIndexKind, kiLookup, kiRangeStart, kiRangeEnd, kiCurRangeStart, kiCurRangeEnd, kiSave);

class TTable : public TDBDataSet {
  ZOT_CLASS(TTable, TDBDataSet)
 public:
  explicit TTable(TComponent* owner);
  ~TTable() override;

  const AnsiString& TableName() const { return table_name_; }
  void SetTableName(const AnsiString& value);
  TTableType TableType() const { return table_type_; }
  void SetTableType(TTableType value);
  int TableLevel() const { return table_level_; }
  void SetTableLevel(int value);
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool value);
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool value);
  // The table file this table names (directory of the database + name).
  AnsiString TableFilePath() const;
  // The directory of the table's database (a system path).
  AnsiString DatabaseDirectory() const;
  dbe::TableKind Kind() const;

  // Indexes.
  const AnsiString& IndexName() const { return index_name_; }
  void SetIndexName(const AnsiString& value);
  const AnsiString& IndexFieldNames() const { return index_field_names_; }
  void SetIndexFieldNames(const AnsiString& value);
  TIndexDefs& IndexDefs() { return *index_defs_; }
  void UpdateIndexDefs();
  int IndexFieldCount() const;
  TField* IndexFields(int index) const;
  void GetIndexNames(TStrings* list);
  void AddIndex(const AnsiString& name, const AnsiString& fields, TIndexOptions options,
                const AnsiString& descFields = {});
  void DeleteIndex(const AnsiString& name);
  bool FieldIsIndexField(const TField* field) const override;

  // Keys and ranges.
  void SetKey();
  void EditKey();
  bool GotoKey();
  void GotoNearest();
  bool FindKey(std::initializer_list<Variant> values);
  bool FindKey(const std::vector<Variant>& values);
  void FindNearest(std::initializer_list<Variant> values);
  void FindNearest(const std::vector<Variant>& values);
  void SetRangeStart();
  void SetRangeEnd();
  void EditRangeStart();
  void EditRangeEnd();
  void ApplyRange();
  void CancelRange();
  void SetRange(std::initializer_list<Variant> startValues, std::initializer_list<Variant> endValues);
  void SetRange(const std::vector<Variant>& startValues, const std::vector<Variant>& endValues);
  bool KeyExclusive() const;
  void SetKeyExclusive(bool value);
  int KeyFieldCount() const;
  void SetKeyFieldCount(int value);

  // Master-detail.
  TDataSource* MasterSource() const { return master_link_->DataSource(); }
  void SetMasterSource(TDataSource* value);
  const AnsiString& MasterFields() const { return master_link_->FieldNames(); }
  void SetMasterFields(const AnsiString& value);

  // Table files.
  bool Exists() const;
  void CreateTable();
  void DeleteTable();
  void EmptyTable();
  void RenameTable(const AnsiString& newName);
  void FlushBuffers();
  void GotoCurrent(TTable* table);
  bool IsSequenced() const override;

  void Post() override;
  void Cancel() override;

 protected:
  std::unique_ptr<dbe::Cursor> CreateHandle() override;
  void PrepareCursor() override;
  void InternalInitFieldDefs() override;
  TRecordBuffer GetActiveRecBuf() const override;
  bool NarrowReadsAllowed() const override;
  bool FieldReadPlanAllowed() const override { return FieldReadPlanOf(this); }
  bool GetCanModify() const override;
  TDataSource* GetDataSource() const override { return master_link_->DataSource(); }
  void DoOnNewRecord() override;
  void Notification(TComponent* component, TOperation operation) override;
  // A table that lives in memory while it is open (the memory table):
  // no file is named, created or read.
  virtual bool InMemory() const { return false; }
  // The table the field and index definitions describe.
  dbe::TableInfo TableInfoFromDefs();

 private:
  struct KeyBuffer {
    std::vector<std::uint8_t> Data;
    bool Modified = false;
    bool Exclusive = false;
    int FieldCount = 0;
  };
  int ResolveIndex() const;
  void SwitchToIndex();
  // Sets the index by name or by fields (the other one empty) and moves an
  // open table onto it; on a failure both are restored.
  void SelectIndex(AnsiString name, AnsiString fieldNames);
  void SetKeyBuffer(TIndexKind kind, bool clear);
  void PostKeyBuffer(bool commit);
  void SetKeyFields(TIndexKind kind, const std::vector<Variant>& values);
  void CheckSetKeyMode() const;
  bool SetCursorRange();
  bool ResetCursorRange();
  void MasterChanged();
  void MasterDisabled();
  void ApplyMasterRange();

  AnsiString table_name_;
  TTableType table_type_ = ttDefault;
  int table_level_ = 0;
  bool exclusive_ = false;
  bool read_only_ = false;
  AnsiString index_name_;
  AnsiString index_field_names_;
  std::unique_ptr<TIndexDefs> index_defs_;
  std::unique_ptr<TMasterDataLink> master_link_;
  KeyBuffer keys_[6];
  TIndexKind key_kind_ = kiLookup;
  bool range_active_ = false;
};

// Reads a table file's definitions into field and index definition lists.
void ReadTableDefs(const AnsiString& path, TFieldDefs* fieldDefs, TIndexDefs* indexDefs, bool enableBCD);
