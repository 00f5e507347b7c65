// TBDEDataSet, TDBDataSet and TTable over the storage engine.
#include "platform/db/table.h"


#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#include "platform/db/bde.h"
#include "platform/db/cursor_p.h"
#include "platform/db/dbconsts.h"
#include "platform/db/recordlayout.h"
#include "platform/os/paths.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"

using namespace dbconsts;

// Feeds datasets from a storage engine cursor. Opening creates the cursor through CreateHandle,
// builds the field definitions, sizes the record buffers and lets PrepareCursor choose order and
// range. Reading steps the cursor into a buffer whose RecInfo header keeps the row id and the plan
// of a partly read record. Edits change the active buffer and a list of pending blobs, which
// InternalPost writes. The cursor's position is shared by browsing, searching and numbering, so
// code that moves it has to report that with CursorPosChanged or Resync. TTable adds file naming,
// indexes, key buffers, ranges and the master link to the database handling of TDBDataSet.
ZOT_CLASS_INFO(TBDEDataSet) { c.Property("CachedUpdates", &TBDEDataSet::CachedUpdates); }
ZOT_CLASS_INFO(TDBDataSet) {
  c.Property("DatabaseName", &TDBDataSet::DatabaseName, &TDBDataSet::SetDatabaseName);
  c.Property("SessionName", &TDBDataSet::SessionName);
}
ZOT_CLASS_INFO(TTable) {
  c.Property("TableName", &TTable::TableName, &TTable::SetTableName);
  c.Property("TableType", &TTable::TableType, &TTable::SetTableType);
  c.Property("TableLevel", &TTable::TableLevel, &TTable::SetTableLevel);
  c.Property("Exclusive", &TTable::Exclusive, &TTable::SetExclusive);
  c.Property("ReadOnly", &TTable::ReadOnly, &TTable::SetReadOnly);
  c.Property("IndexName", &TTable::IndexName, &TTable::SetIndexName);
  c.Property("IndexFieldNames", &TTable::IndexFieldNames, &TTable::SetIndexFieldNames);
  c.Property("MasterFields", &TTable::MasterFields, &TTable::SetMasterFields);
  c.Property("MasterSource", &TTable::MasterSource, &TTable::SetMasterSource);
}

namespace {

bool IsWriteState(TDataSetState s) { return s == dsEdit || s == dsInsert || s == dsSetKey || s == dsNewValue; }

// Puts a Variant into a record field in the record encodings.
void PutVariant(const dbe::RecordLayout& l, std::uint8_t* rec, int i, const Variant& v) {
  // Null and empty values both become the blank flag, and the type switch is skipped, so no
  // conversion is tried on a variant without a value.
  if (v.IsNull() || v.IsEmpty()) {
    l.SetBlank(rec, i, true);
    return;
  }
  switch (l.Field(i).Type) {
    case ftString: case ftFixedChar: case ftWideString: l.PutString(rec, i, v.AsString()); break;
    case ftFloat: case ftCurrency: l.PutFloat(rec, i, v.AsDouble()); break;
    case ftBCD:
      // Currency and text go to BCD directly, so their decimal digits do not pass through a binary
      // double. Text "0.1" is stored from its digits, while a double 0.1 is already the nearest
      // binary fraction.
      if (v.Type() == varCurrency) l.PutBcd(rec, i, CurrToBCD(v.AsCurrency()));
      else if (v.IsString()) l.PutBcd(rec, i, StrToBCD(v.AsString()));
      else l.PutFloat(rec, i, v.AsDouble());
      break;
    // Dates and times are kept as whole numbers (days, milliseconds of the day), a date with time
    // as a floating count of milliseconds. The conversions must match these encodings, because
    // searches compare record bytes made here with those of stored records.
    case ftDate: l.PutInt(rec, i, dbe::DateTimeToDays(v.AsDate())); break;
    case ftTime: l.PutInt(rec, i, dbe::DateTimeToMSecsOfDay(v.AsDate())); break;
    case ftDateTime: l.PutFloat(rec, i, dbe::DateTimeToStampMSecs(v.AsDate())); break;
    case ftBoolean: l.PutInt(rec, i, v.AsBoolean() ? 1 : 0); break;
    default: l.PutInt(rec, i, v.AsInt64());
  }
}

// Gives the value of the i-th key field. A search on one field may pass a bare value or an array.
// The array's own low bound is added, so with low bound 1 and i = 0 element 1 is read.
Variant KeyValue(const Variant& values, std::size_t i, std::size_t count) {
  if (count == 1 && !values.IsArray()) return values;
  return VarArrayGet(values, {VarArrayLowBound(values, 1) + static_cast<int>(i)});
}

// An extra opener of an open table for a private cursor, released with it.
std::unique_ptr<dbe::Cursor> CloneCursor(dbe::Cursor& c) {
  dbe::Table& t = c.GetTable();
  t.Retain(c.Mode());
  auto clone = std::make_unique<dbe::Cursor>(t.shared_from_this(), c.Mode());
  // The clone takes the order and the visibility of deleted records. Range and filter are not
  // carried over: FindRecord sets its own on the clone for each search.
  clone->SetOrder(c.Order());
  clone->SetShowDeleted(c.ShowDeleted());
  return clone;
}

// Holds a table opened for a single operation and releases it when the scope ends, also when the
// operation raises. The mode stored here must be the one given to Open, since Release is told the
// same mode.
struct TableRef {
  std::shared_ptr<dbe::Table> t;
  dbe::OpenMode m;
  ~TableRef() {
    if (t) t->Release(m);
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// TBDEDataSet

TBDEDataSet::TBDEDataSet(TComponent* owner) : TDataSet(owner) {}

// Each class of the chain closes in its own destructor, because virtual calls made during
// destruction no longer reach the overrides of classes already destroyed. An exception leaving a
// destructor would end the program, so errors of Close are dropped here.
TBDEDataSet::~TBDEDataSet() {
  Destroying();
  if (Active()) {
    try {
      Close();
    } catch (...) {
    }
  }
}

void TBDEDataSet::InternalInitFieldDefs() {
  if (!cursor_) return;
  FieldDefs().Clear();
  const dbe::RecordLayout& l = cursor_->Layout();
  for (int i = 0; i < l.FieldCount(); ++i) {
    const dbe::FieldDesc& f = l.Field(i);
    // With BCD fields switched off the column is declared as a float although its stored bytes
    // stay BCD. GetFieldData and WriteField convert between the two for such a field.
    TFieldType t = f.Type == ftBCD && !EnableBCDFields() ? ftFloat : f.Type;
    TFieldDef* d = FieldDefs().AddFieldDef();
    d->Name = f.Name;
    d->DataType = t;
    // For BCD the two numbers change places: the layout's Size becomes the Precision and Units2
    // becomes the Size. A column with Size 18 and Units2 4 is defined with Precision 18 and Size
    // 4. TableInfoFromDefs does the reverse.
    d->Size = t == ftBCD ? f.Units2
                         : (dbe::IsStringType(t) || dbe::IsBlobType(t) || t == ftBytes || t == ftVarBytes ? f.Size : 0);
    d->Precision = t == ftBCD ? f.Size : 0;
    d->Required = f.Required;
    // Field numbers start at 1 and layout indexes at 0. The rest of the code relies on this and
    // subtracts 1 from FieldNo to reach the layout, so a FieldNo of 0 or less means no place in
    // the record.
    d->FieldNo = i + 1;
  }
}

// The order of steps matters. The record size is needed for the buffers made here and for the key
// buffers in PrepareCursor. InternalFirst comes after PrepareCursor, so that the walk starts under
// the final order and range.
void TBDEDataSet::InternalOpen() {
  cursor_ = CreateHandle();
  try {
    rec_size_ = cursor_->Layout().RecordSize();
    InternalInitFieldDefs();
    if (default_fields_) CreateFields();
    BindFields(true);
    // One slot for each layout field. An empty slot means the blob was not touched in this edit, a
    // filled one holds the new contents that InternalPost passes to the cursor.
    edit_blobs_.assign(cursor_->Layout().FieldCount(), std::nullopt);
    old_record_.assign(rec_size_, 0);
    cursor_->SetShowDeleted(show_deleted_);
    PrepareCursor();
    InternalFirst();
    narrow_mode_ = NarrowReads ? NarrowMode::Learn : NarrowMode::Off;
    wanted_.assign(static_cast<std::size_t>(cursor_->Layout().FieldCount()), 0);
    held_.clear();
    held_plan_ = 0;
    // The count is taken after positioning, so that just the batches fetched from here on end the
    // learning phase in NarrowStepJudged.
    learn_fetches_ = cursor_->Fetches();
    // Resetting the stamp makes the next narrow step judge the field list anew, unless the list's
    // own stamp is 0 as well.
    fields_stamp_ = 0;
  } catch (...) {
    // A failed open takes back what was done so far: cursors go first, then the field bindings,
    // then the fields made for this open. The error is passed on to the caller.
    find_cursors_.clear();
    cursor_.reset();
    BindFields(false);
    if (default_fields_) DestroyFields();
    throw;
  }
}

void TBDEDataSet::InternalClose() {
  narrow_mode_ = NarrowMode::Off;
  incomplete_ = false;
  find_cursors_.clear();
  // The cached list holds pointers to fields, and DestroyFields below may delete them. It has to
  // be emptied before they go.
  find_fields_.clear();
  cursor_.reset();
  locked_ = false;
  BindFields(false);
  if (default_fields_) DestroyFields();
}

void TBDEDataSet::FilterChanged() {
  if (!cursor_) return;
  if (IsFilterActive()) {
    // The filter is judged on a copy in the temporary buffer, so the record the cursor is handling
    // is not changed by the test. Row id 0 marks the copy as no stored row, and GetBlobData finds
    // no blob for that buffer.
    cursor_->SetFilter([this](const std::uint8_t* rec) {
      std::memcpy(TempBuffer(), rec, rec_size_);
      Info(TempBuffer())->RowId = 0;
      return RecordFilterAccepts(TempBuffer());
    });
  } else {
    cursor_->SetFilter(nullptr);
  }
}

namespace {
// The cursor's step for the steps that are not a narrow walk's step forward
// (a call, so that the step forward keeps the cursor's inline path).
[[gnu::noinline]] DBIResult StepApart(dbe::Cursor* c, int dir, std::uint8_t* rec, std::uint32_t& plan) {
  return dbe::CursorPrivate::Step(*c, dir, rec, plan);
}
}  // namespace

// What a step that reads narrow asks of the dataset at every step: browsing
// with a ring of one, no data source, calculated field or cursor filter.
[[gnu::always_inline]] inline bool TBDEDataSet::NarrowStepState() const {
  return State() == dsBrowse && BufferCount() == 1 && !HasDataSources() && CalcFieldsSize() == 0 &&
         !cursor_->HasFilter();
}

[[gnu::always_inline]] inline bool TBDEDataSet::NarrowStepAllowed() {
  if (!NarrowStepState() || !NarrowReadsAllowed()) return false;
  // A walk's usual step: the field list as judged, narrow reads under way.
  if (Fields().Stamp() == fields_stamp_ && narrow_mode_ == NarrowMode::Narrow) [[likely]]
    return plain_fields_;
  // Reached while still learning, or after the field list changed. The judgement is stored there,
  // so the steps that follow can take the short way above.
  return NarrowStepJudged();
}

TGetResult TBDEDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) {
  // A narrow walk's step forward, tested first and finished apart: the
  // judgement as NarrowStepAllowed gives it (the field list as judged, plain,
  // narrow reads under way), no calculated fields (so nothing to clear or
  // calculate). Anything else goes GetRecordApart's way. Both are reached by
  // a jump, so that these tests keep no frame.
  if (mode == gmNext && narrow_mode_ == NarrowMode::Narrow && Fields().Stamp() == fields_stamp_ && plain_fields_ &&
      NarrowStepState()) [[likely]]
    return NarrowStepForward(buffer, doCheck);
  return GetRecordApart(buffer, mode, doCheck);
}

// The header of a record the cursor just handed out: its row, and the plan
// of an incomplete one (whose fields the dataset then knows).
inline void TBDEDataSet::NoteRead(RecInfo* info, std::uint32_t plan) {
  info->RowId = cursor_->RowId();
  info->Flag = bfCurrent;
  info->Plan = plan;
  if (plan != 0) {
    // The list of held fields is copied when the plan number changes, not for each record. Records
    // with plans 3, 3, 3, 4 cause two copies, at the first 3 and at the 4. Plan 0 stands for a
    // whole record and leaves the list alone.
    if (plan != held_plan_) {
      held_ = cursor_->Held();
      held_plan_ = plan;
    }
    incomplete_ = true;
  }
}

TGetResult TBDEDataSet::NarrowStepForward(TRecordBuffer buffer, bool doCheck) {
  // GetRecord does not ask this question, so it is asked here. TTable refuses narrow reads while
  // it has a master source, and the step is then made by GetRecordApart.
  if (!NarrowReadsAllowed()) [[unlikely]]
    return GetRecordApart(buffer, gmNext, doCheck);
  dbe::Cursor* c = cursor_.get();
  std::uint32_t plan = 0;
  const DBIResult r = dbe::CursorPrivate::Step(*c, 1, buffer, plan);
  if (r == DBIERR_NONE) [[likely]] {
    NoteRead(Info(buffer), plan);
    return grOK;
  }
  // Running past either end is a normal result of a walk and does not raise, whatever doCheck
  // says. Other errors raise when doCheck is set and are otherwise reported as grError.
  if (r == DBIERR_EOF) return grEOF;
  if (r == DBIERR_BOF) return grBOF;
  if (doCheck) DbiError(r);
  return grError;
}

TGetResult TBDEDataSet::GetRecordApart(TRecordBuffer buffer, TGetMode mode, bool doCheck) {
  std::uint32_t plan = 0;
  DBIResult r;
  // Reading the current record again is done whole in any mode. The plan stays 0, and NoteRead
  // marks the buffer as complete.
  if (mode == gmCurrent) r = cursor_->Current(buffer);
  else if (narrow_mode_ != NarrowMode::Off && NarrowStepAllowed())
    r = StepApart(cursor_.get(), mode == gmNext ? 1 : -1, buffer, plan);
  else r = mode == gmNext ? cursor_->Next(buffer) : cursor_->Prior(buffer);
  if (r == DBIERR_NONE) {
    NoteRead(Info(buffer), plan);
    if (CalcFieldsSize() > 0) {
      // Buffers are reused, so the calculated part may still hold values of another record. It is
      // cleared even when AutoCalcFields is off and nothing is computed afterwards.
      ClearCalcFields(buffer);
      if (AutoCalcFields) CalculateFields(buffer);
    }
    return grOK;
  }
  if (r == DBIERR_BOF) return grBOF;
  if (r == DBIERR_EOF) return grEOF;
  // A failed read of the current record is returned as grError without raising even when doCheck
  // is set. The caller has to look at the result.
  if (doCheck && mode != gmCurrent) DbiError(r);
  return grError;
}

// Read once in InternalOpen. Changing it affects datasets opened later, not those already open.
bool TBDEDataSet::NarrowReads = true;

// Decides whether a step may read narrow and moves the mode from learning to narrow. The fields
// are examined again when their stamp has changed. One field that is not a plain data field is
// enough to have records read whole.
bool TBDEDataSet::NarrowStepJudged() {
  if (Fields().Stamp() != fields_stamp_) {
    fields_stamp_ = Fields().Stamp();
    plain_fields_ = true;
    for (int i = 0; i < FieldCount(); ++i)
      if (Fields()[i]->FieldKind() != fkData) plain_fields_ = false;
  }
  if (!plain_fields_) return false;
  // The first batch is read whole; the next ones read the fields read so far.
  if (narrow_mode_ == NarrowMode::Learn && cursor_->Fetches() > learn_fetches_) {
    narrow_mode_ = NarrowMode::Narrow;
    cursor_->SetWanted(&wanted_);
  }
  return true;
}

// Ends narrow reading until the dataset is opened again, since learning starts in InternalOpen.
// Records already in the buffers stay incomplete. CompleteRecords is the one that fills them.
void TBDEDataSet::StopNarrowReads() {
  narrow_mode_ = NarrowMode::Off;
  RenewFieldReadPlan();  // (its places took records of a read that held the field)
  if (cursor_) cursor_->SetWanted(nullptr);
}

// Afterwards no buffer carries a plan and incomplete_ is false, so code that copies or compares
// whole record images can use the buffers. InternalSetToRecord calls this before it gives an
// incomplete image to the cursor.
void TBDEDataSet::CompleteRecords() {
  // Something other than a field read looks at the records: whole rows from
  // now on.
  StopNarrowReads();
  for (int j = 0; j < RawBufferSlots(); ++j) {
    TRecordBuffer b = RawBuffer(j);
    RecInfo* info = Info(b);
    if (info->Plan == 0) continue;
    // Buffers past the records hold none (narrow reads keep a ring of one).
    // A row deleted meanwhile keeps the fields read, the others blank. (A
    // failed read raises with the record still marked.)
    if (j < BufferedRecordCount() && info->RowId > 0 && cursor_) cursor_->ReadWhole(info->RowId, b);
    info->Plan = 0;
  }
  incomplete_ = false;
}

// Returns the active record with field i present in it, or null when the dataset is empty. Reading
// a field also teaches the cursor: the field is marked as wanted, and later batches bring it
// along.
TRecordBuffer TBDEDataSet::FieldReadRecord(int i) {
  if (IsEmpty()) return nullptr;
  TRecordBuffer rec = RawActiveBuffer();
  RecInfo* info = Info(rec);
  // A negative index becomes a huge unsigned number, so one comparison covers both ends. A field
  // number of 0 gives i = -1 and is treated as unknown. GetFieldData rejects it after this call.
  const bool known = static_cast<std::size_t>(i) < wanted_.size();
  if (known && !wanted_[i]) [[unlikely]] {  // a field read for the first time: the next batches read it
    wanted_[i] = 1;
    if (narrow_mode_ == NarrowMode::Narrow) cursor_->SetWanted(&wanted_);
  }
  // Say the record and held_plan_ both carry plan 4. If held_[2] is set, field 2 is answered
  // without a read. If held_[5] is not, the row is read whole and its plan becomes 0, and the
  // record's other fields then need no further read.
  if (info->Plan == 0 || (info->Plan == held_plan_ && known && held_[i])) return rec;
  // A field the record lacks: its row is read again whole.
  if (!cursor_->ReadWhole(info->RowId, rec)) DbiError(DBIERR_RECNOTFOUND);
  info->Plan = 0;
  return rec;
}

void TBDEDataSet::InternalFirst() { cursor_->SetToBegin(); }
void TBDEDataSet::InternalLast() { cursor_->SetToEnd(); }

void TBDEDataSet::InternalInitRecord(TRecordBuffer buffer) {
  cursor_->InitRecord(buffer);
  // Row id 0 means the record is not in the table yet. RecNo answers -1 for it and GetBlobData
  // does not look for stored blobs.
  Info(buffer)->RowId = 0;
  Info(buffer)->Plan = 0;
}

void TBDEDataSet::InternalAddRecord(TRecordBuffer buffer, bool) {
  // Comes before the change, so that a running transaction knows the table before its first write.
  // The same holds for posting, deleting and emptying.
  BeforeWrite();
  cursor_->Insert(buffer);
}

void TBDEDataSet::InternalInsert() {
  // Blobs left from an earlier edit must not end up in the new row.
  std::fill(edit_blobs_.begin(), edit_blobs_.end(), std::nullopt);
}

// Positions, locks, then reads. Reading after the lock means the image shown for editing is that
// of the locked row. If the row can no longer be read, the lock is given back before the error is
// raised.
void TBDEDataSet::InternalEdit() {
  std::int64_t rowid = Info(ActiveBuffer())->RowId;
  if (cursor_->SetToRowId(rowid) != DBIERR_NONE) DbiError(DBIERR_RECNOTFOUND);
  cursor_->LockCurrent();
  locked_ = true;
  // The record is read again: another user may have changed it.
  if (cursor_->Current(ActiveBuffer()) != DBIERR_NONE) {
    cursor_->UnlockCurrent();
    locked_ = false;
    DbiError(DBIERR_RECNOTFOUND);
  }
  // Copied after the second read, so old values are those of the record as locked and not those
  // shown while browsing. Just the record's bytes are kept, without the RecInfo header.
  std::memcpy(old_record_.data(), ActiveBuffer(), rec_size_);
  std::fill(edit_blobs_.begin(), edit_blobs_.end(), std::nullopt);
}

void TBDEDataSet::InternalPost() {
  // The base step runs before any write. If it raises, the table has not been changed.
  TDataSet::InternalPost();
  BeforeWrite();
  if (State() == dsEdit) {
    std::int64_t rowid = Info(ActiveBuffer())->RowId;
    // The cursor may have moved since InternalEdit, for example through RecNo, so the row is
    // sought again by its id before it is modified.
    if (cursor_->SetToRowId(rowid) != DBIERR_NONE) DbiError(DBIERR_RECNOTFOUND);
    cursor_->Modify(ActiveBuffer(), &edit_blobs_);
  } else {
    cursor_->Insert(ActiveBuffer(), &edit_blobs_);
  }
  // Reached after a successful write. If Modify or Insert raises, lock and pending blobs are kept,
  // and the user can correct the record and post again or cancel through InternalCancel.
  if (locked_) cursor_->UnlockCurrent();
  locked_ = false;
  std::fill(edit_blobs_.begin(), edit_blobs_.end(), std::nullopt);
}

void TBDEDataSet::InternalCancel() {
  if (locked_) cursor_->UnlockCurrent();
  locked_ = false;
  std::fill(edit_blobs_.begin(), edit_blobs_.end(), std::nullopt);
}

void TBDEDataSet::InternalDelete() {
  BeforeWrite();
  std::int64_t rowid = Info(ActiveBuffer())->RowId;
  if (cursor_->SetToRowId(rowid) != DBIERR_NONE) DbiError(DBIERR_RECNOTFOUND);
  cursor_->Delete();
}

void TBDEDataSet::InternalRefresh() { cursor_->Invalidate(); }

void TBDEDataSet::InternalSetToRecord(TRecordBuffer buffer) {
  if (Info(buffer)->Plan != 0) CompleteRecords();  // (the cursor may stand where the image is)
  cursor_->SetToRecord(buffer, Info(buffer)->RowId);
}

void TBDEDataSet::InternalGotoBookmark(const TBookmarkStr& bookmark) {
  // A bookmark is the row id as 8 raw bytes. The length is checked before copying, and memcpy is
  // used because the string's data need not be aligned for a 64-bit number.
  if (bookmark.size() != sizeof(std::int64_t)) DatabaseError(SInvalidBookmark, this);
  std::int64_t rowid;
  std::memcpy(&rowid, bookmark.data(), sizeof rowid);
  if (cursor_->SetToRowId(rowid) != DBIERR_NONE) DbiError(DBIERR_RECNOTFOUND);
}

void TBDEDataSet::GetBookmarkData(TRecordBuffer buffer, TBookmarkStr& data) const {
  std::int64_t rowid = Info(buffer)->RowId;
  data.assign(reinterpret_cast<const char*>(&rowid), sizeof rowid);
}

TBookmarkFlag TBDEDataSet::GetBookmarkFlag(TRecordBuffer buffer) const { return Info(buffer)->Flag; }
void TBDEDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) { Info(buffer)->Flag = value; }

void TBDEDataSet::SetBookmarkData(TRecordBuffer buffer, const TBookmarkStr& data) {
  // Data of any other length leaves the row id at 0, which the other methods treat as a record
  // without a stored row.
  std::int64_t rowid = 0;
  if (data.size() == sizeof rowid) std::memcpy(&rowid, data.data(), sizeof rowid);
  Info(buffer)->RowId = rowid;
}

bool TBDEDataSet::BookmarkValid(const TBookmarkStr& bookmark) {
  if (!cursor_ || bookmark.size() != sizeof(std::int64_t)) return false;
  std::int64_t rowid;
  std::memcpy(&rowid, bookmark.data(), sizeof rowid);
  // The test is made by really moving the cursor, so the dataset must be told afterwards that the
  // cursor may no longer stand on the active record.
  bool ok = cursor_->SetToRowId(rowid) == DBIERR_NONE;
  CursorPosChanged();
  return ok;
}

int TBDEDataSet::CompareBookmarks(const TBookmarkStr& a, const TBookmarkStr& b) {
  if (a.size() != 8 || b.size() != 8) return TDataSet::CompareBookmarks(a, b);
  std::int64_t x, y;
  std::memcpy(&x, a.data(), 8);
  std::memcpy(&y, b.data(), 8);
  // Bookmarks are ordered by row id and not by their place in the current index. Row 7 compares as
  // less than row 12 even where the index shows 12 first.
  return x < y ? -1 : (x > y ? 1 : 0);
}

std::int64_t TBDEDataSet::RecordRowId(TRecordBuffer buffer) const { return Info(buffer)->RowId; }

void TBDEDataSet::GetFieldSource(TField* field, DataSources& info) const {
  info.szOrigFldName = field->FieldName();
  // The names are known to derived classes alone, so each is filled in when this object turns out
  // to be of that class. Otherwise the member of info is left as it came.
  if (auto* db = dynamic_cast<const TDBDataSet*>(this)) info.szDbName = db->DatabaseName();
  if (auto* t = dynamic_cast<const TTable*>(this)) info.szTblName = t->TableName();
}

// Answers questions about where a field comes from, its default and its constraints. DBIERR_NA
// means there is nothing to tell. An exception is turned into the same answer, so none leaves the
// callback.
DBIResult TBDEDataSet::ConstraintCallBack(int request, DataSources& info) {
  try {
    // Depends on the numeric order of the request codes: those up to dsFieldDomainExpr concern a
    // field. The name is tried first, then the field number if it is above 0.
    TField* f = request <= dsFieldDomainExpr ? FindField(info.szSourceFldName) : nullptr;
    if (request <= dsFieldDomainExpr && !f && info.iFldNum > 0) f = FieldByNumber(info.iFldNum);
    switch (request) {
      case dsFieldSource:
        if (!f) return DBIERR_NA;
        GetFieldSource(f, info);
        return DBIERR_NONE;
      case dsFieldDefault:
        if (!f || f->DefaultExpression.empty()) return DBIERR_NA;
        info.szDefaultExpr = f->DefaultExpression;
        return DBIERR_NONE;
      case dsFieldDomainExpr:
        if (!f || !(f->Required() || !f->ImportedConstraint.empty() || !f->CustomConstraint.empty())) return DBIERR_NA;
        info.szImportedConstraint = f->ImportedConstraint;
        info.szCustomConstraint = f->CustomConstraint;
        info.szErrMsg = info.szErrMsg2 = f->ConstraintErrorMessage;
        info.bRequired = f->Required();
        return DBIERR_NONE;
      case dsTableConstraint: {
        // For this request iFldNum is the number of a constraint, counted from 1. With three
        // constraints 1 to 3 are accepted, and 3 reads Items(2).
        if (info.iFldNum < 1 || info.iFldNum > Constraints()->Count()) return DBIERR_NA;
        TCheckConstraint* c = Constraints()->Items(info.iFldNum - 1);
        info.szImportedConstraint = c->ImportedConstraint;
        info.szCustomConstraint = c->CustomConstraint;
        info.szErrMsg = info.szErrMsg2 = c->ErrorMessage;
        return DBIERR_NONE;
      }
      case dsNumTblConstraint:
        info.iNumElem = Constraints()->Count();
        return DBIERR_NONE;
      default: return DBIERR_NA;
    }
  } catch (...) {
    return DBIERR_NA;
  }
}

// Decides which buffer the fields look at. Old values come from the copy made by InternalEdit,
// provided the active buffer is flagged as a current record. The size check refuses a copy that
// does not fit the present record size.
TRecordBuffer TBDEDataSet::GetActiveRecBuf() const {
  if (State() == dsOldValue && old_record_.size() == static_cast<std::size_t>(rec_size_) &&
      Info(ActiveBuffer())->Flag == bfCurrent)
    return const_cast<std::uint8_t*>(old_record_.data());
  return TDataSet::GetActiveRecBuf();
}

bool TBDEDataSet::GetFieldData(TField* field, void* buffer) {
  // Fields of the record go straight to the record's data (the way
  // TDataSet::GetFieldData takes, without its second look at the field).
  const int no = field ? field->FieldNo() : 0;
  if (cursor_ && no > 0 && (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc)) {
    const dbe::RecordLayout& l = cursor_->Layout();
    const int i = no - 1;
    // A BCD column shown as a float field (ENABLE BCD off) reads as a double.
    if (field->FieldKind() == fkData && i < l.FieldCount() && l.Field(i).Type == ftBCD &&
        field->DataType() != ftBCD) {
      TBcd bcd;
      // The length is compared first, because the inner call copies the whole stored field into
      // the local BCD value. A blank field makes that call return false, and the float field then
      // reads as null.
      if (l.Field(i).Length != sizeof bcd || !GetFieldData(no, &bcd)) return false;
      double v = BCDToDouble(bcd);
      // A null buffer asks whether the field has a value. The conversion result is then not
      // copied, and the answer is still true.
      if (buffer) std::memcpy(buffer, &v, sizeof v);
      return true;
    }
    const bool found = GetFieldData(no, buffer);  // which finds no record buffer as TDataSet's would
    // (Again after the plan declined: the record may be of a new narrow read.)
    if (State() == dsBrowse) PlanRead(field, i);
    return found;
  }
  return TDataSet::GetFieldData(field, buffer);
}

void TBDEDataSet::PlanRead(TField* field, int i) {
  // What the read above took, for a data field of the layout read as its
  // bytes, in browse state: the active record, whole or of a narrow read
  // that holds the field (the read has marked it wanted; a read's fields
  // never change). Narrow reads ended with records still incomplete would
  // make the next read complete them: no place then.
  if (field->FieldKind() != fkData || field->ValidatingBuffer() || IsEmpty() ||
      (narrow_mode_ == NarrowMode::Off && incomplete_))
    return;
  const dbe::RecordLayout& l = cursor_->Layout();
  // Stored length and field size must agree for a plain byte copy to give the same result as the
  // regular read. Fields that need conversion do not get a planned read.
  if (i >= l.FieldCount() || l.Field(i).Length != field->DataSize()) return;
  // The bounds test is needed because InternalOpen empties held_, and it stays empty until a
  // narrow read delivers a record.
  const bool held = narrow_mode_ != NarrowMode::Off && held_plan_ != 0 &&
                    static_cast<std::size_t>(i) < held_.size() && held_[static_cast<std::size_t>(i)];
  PlanFieldRead(field, i, static_cast<std::uint32_t>(l.Field(i).Offset), static_cast<std::uint32_t>(l.Field(i).Length),
                static_cast<std::uint32_t>(l.BlankFlagOffset(i)),
                static_cast<std::uint32_t>(InfoOffset() + offsetof(RecInfo, Plan)), held ? held_plan_ : 0);
}

// Copies the stored bytes of a field out of the record. False means null: no record, a number
// outside the layout, or a blank field. With a null buffer it just tells whether there is a value.
bool TBDEDataSet::GetFieldData(int fieldNo, void* buffer) {
  const int i = fieldNo - 1;
  TRecordBuffer rec;
  if (narrow_mode_ != NarrowMode::Off && State() == dsBrowse) {
    rec = FieldReadRecord(i);  // the one read that may see an incomplete record
  } else {
    rec = GetActiveRecBuf();
  }
  if (!rec || !cursor_) return false;
  const dbe::RecordLayout& l = cursor_->Layout();
  if (i < 0 || i >= l.FieldCount() || l.IsBlank(rec, i)) return false;
  if (!buffer) return true;
  // Numbers and dates (8 and 4 bytes) copied in place, not through memcpy's call.
  const std::uint8_t* p = l.Data(rec, i);
  switch (const int n = l.Field(i).Length) {
    case 8: std::memcpy(buffer, p, 8); break;
    case 4: std::memcpy(buffer, p, 4); break;
    default: std::memcpy(buffer, p, static_cast<std::size_t>(n));
  }
  return true;
}

void TBDEDataSet::WriteField(TRecordBuffer rec, TField* field, const void* buffer) {
  const dbe::RecordLayout& l = cursor_->Layout();
  int i = field->FieldNo() - 1;
  if (!buffer) {
    l.SetBlank(rec, i, true);
    return;
  }
  if (dbe::IsStringType(l.Field(i).Type)) {
    auto s = static_cast<const char*>(buffer);
    // The search for the terminator stops at the field's length. In a field of length 10 a text of
    // 12 characters is cut to 10, and a text of exactly 10 needs no terminator.
    l.PutString(rec, i, std::string_view(s, strnlen(s, l.Field(i).Length)));
    return;
  }
  // The counterpart of the read in GetFieldData: the field delivers a double, and the layout turns
  // it into the stored BCD form.
  if (l.Field(i).Type == ftBCD && field->DataType() != ftBCD) {
    double v;
    std::memcpy(&v, buffer, sizeof v);
    l.PutFloat(rec, i, v);
    return;
  }
  std::memcpy(l.Data(rec, i), buffer, l.Field(i).Length);
  // The raw copy does not touch the blank flag. Without clearing it, a value written to a null
  // field would still read as null.
  l.SetBlank(rec, i, false);
}

// Checks come before the write, so a refused value leaves the buffer as it was. GetActiveRecBuf
// picks the target by state: the same path fills the active record, and in dsSetKey the key buffer
// of TTable.
void TBDEDataSet::SetFieldData(TField* field, const void* buffer) {
  if (field->FieldKind() != fkData && field->FieldKind() != fkInternalCalc) {
    TDataSet::SetFieldData(field, buffer);
    return;
  }
  TDataSetState s = State();
  if (!IsWriteState(s) && s != dsFilter) DatabaseError(SNotEditing, this);
  if (s == dsSetKey && !FieldIsIndexField(field))
    DatabaseError(Format("Field '%s' is not indexed and cannot be modified", {field->DisplayName()}), this);
  // Read-only protects the record. A search key or a filter's calculation does not change the
  // record, so both states may set such a field.
  if (field->ReadOnly() && s != dsSetKey && s != dsFilter)
    DatabaseError(Format(SFieldReadOnly, {field->DisplayName()}), this);
  field->Validate(buffer);
  WriteField(GetActiveRecBuf(), field, buffer);
  // Values set while filtering or in dsNewValue raise no change event, as they are not changes the
  // user makes to the shown record.
  if (s != dsFilter && s != dsNewValue) DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(field));
}

bool TBDEDataSet::GetBlobData(TField* field, std::string& out) {
  out.clear();
  if (!cursor_ || field->FieldNo() <= 0) return false;
  int i = field->FieldNo() - 1;
  TDataSetState s = State();
  // While editing, pending contents come before the stored blob. A pending empty string means the
  // blob was cleared, and the result is then false, as for null.
  if ((s == dsEdit || s == dsInsert) && edit_blobs_[i]) {
    out = *edit_blobs_[i];
    return !out.empty();
  }
  TRecordBuffer rec = GetActiveRecBuf();
  if (!rec || rec == TempBuffer()) return false;
  // The saved old record is rec_size_ bytes long and has no header behind it, so Info cannot be
  // used on it. The active buffer carries the row id of the same record.
  if (rec == old_record_.data()) rec = ActiveBuffer();
  if (cursor_->Layout().IsBlank(rec, i)) return false;
  std::int64_t rowid = Info(rec)->RowId;
  if (rowid <= 0) return false;
  return cursor_->ReadBlob(rowid, i, out);
}

void TBDEDataSet::SetBlobData(TField* field, const std::string& data) {
  TDataSetState s = State();
  if (s != dsEdit && s != dsInsert) DatabaseError(SNotEditing, this);
  if (field->ReadOnly()) DatabaseError(Format(SFieldReadOnly, {field->DisplayName()}), this);
  int i = field->FieldNo() - 1;
  // The table is not touched yet: InternalPost writes the slot and InternalCancel drops it. The
  // blank flag is set at once, so that a null test on the field agrees with the pending contents.
  edit_blobs_[i] = data;
  cursor_->Layout().SetBlank(ActiveBuffer(), i, data.empty());
  DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(field));
}

int TBDEDataSet::RecordCount() const {
  CheckActive();
  return static_cast<int>(cursor_->ExactRecordCount());
}

int TBDEDataSet::RecNo() const {
  CheckActive();
  if (BufferedRecordCount() == 0) return -1;
  // The record being inserted has no number yet; while it is edited the
  // other buffered records (a grid draws each in turn) keep theirs.
  TRecordBuffer b = ActiveBuffer();
  if (Info(b)->RowId <= 0) return -1;
  // For table kinds with soft deletion the row id serves as the record number. Other kinds have
  // the cursor count, which means moving it to the row, hence the call to CursorPosChanged.
  if (dbe::HasSoftDelete(cursor_->GetTable().Kind())) return static_cast<int>(Info(b)->RowId);
  auto* self = const_cast<TBDEDataSet*>(this);
  if (cursor_->SetToRowId(Info(b)->RowId) != DBIERR_NONE) return -1;
  self->CursorPosChanged();
  return static_cast<int>(cursor_->SeqNo());
}

void TBDEDataSet::SetRecNo(int value) {
  CheckBrowseMode();
  // Takes the same numbers RecNo gives: a row id for kinds with soft deletion, a sequence number
  // for the others.
  DBIResult r = dbe::HasSoftDelete(cursor_->GetTable().Kind()) ? cursor_->SetToRowId(value)
                                                               : cursor_->SetToSeqNo(value);
  if (r != DBIERR_NONE) return;
  if (BeforeScroll) BeforeScroll(this);
  Resync({rmCenter});
  if (AfterScroll) AfterScroll(this);
}

void TBDEDataSet::SetShowDeleted(bool value) {
  if (value == show_deleted_) return;
  if (Active()) CheckBrowseMode();
  show_deleted_ = value;
  if (!Active()) return;
  DisableControls();
  try {
    // The cursor is put on the active record first, so that after the change the buffers are
    // filled around that record. Controls are enabled again on both ways out.
    UpdateCursorPos();
    cursor_->SetShowDeleted(value);
    Resync({});
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
}

// Keeps one private cursor for each order searched so far, so that a search does not move the
// dataset's own cursor. The cursors stay until the dataset closes. Order -1 stands for no index
// and needs no check of index name and fields.
dbe::Cursor& TBDEDataSet::FindCursor(int order) {
  const dbe::Table& t = cursor_->GetTable();
  const dbe::IndexDesc* ix = order >= 0 ? &t.Indexes()[order] : nullptr;
  for (auto it = find_cursors_.begin(); it != find_cursors_.end(); ++it) {
    if (it->order != order) continue;
    // Indexes added or deleted since renumber them: a cursor made for
    // another index under this number goes.
    if (!ix || (it->name == ix->Name && it->fields == ix->Fields)) {
      // Copied again at each use, since the setting may have changed after this cursor was made.
      it->cursor->SetShowDeleted(cursor_->ShowDeleted());
      return *it->cursor;
    }
    find_cursors_.erase(it);
    // The erase makes the iterator invalid, so the loop has to end here. A new cursor is then made
    // below.
    break;
  }
  auto c = CloneCursor(*cursor_);
  c->SetOrder(order);
  find_cursors_.push_back({order, ix ? ix->Name : AnsiString(), ix ? ix->Fields : AnsiString(), std::move(c)});
  // The cursor sits behind a pointer, so this reference stays good when the vector grows during a
  // later search with another order.
  return *find_cursors_.back().cursor;
}

// Returns the cached list by reference. It changes as soon as another set of names is asked for,
// so callers must be done with it before user code can start a new search.
const std::vector<TField*>& TBDEDataSet::KeyFieldList(std::string_view names) {
  // The list of the last search, while its fields are still the dataset's.
  bool same = names == find_names_ && !find_fields_.empty();
  for (std::size_t k = 0; same && k < find_fields_.size(); ++k) same = Fields().IndexOf(find_fields_[k]) >= 0;
  if (!same) {
    find_fields_.clear();
    // The names are cleared before the lookup and set after it. If GetFieldList raises halfway,
    // the cache does not pair these names with an incomplete list.
    find_names_.clear();
    GetFieldList(find_fields_, names);
    find_names_ = names;
  }
  return find_fields_;
}

// Finds the first matching record in the current order and gives its whole image and row id. The
// key values are put into a record image of their own. Then one of three ways is taken: a walk
// through the active range, a scan without a usable index, or a seek in an index.
bool TBDEDataSet::FindRecord(std::string_view keyFields, const Variant& keyValues, TLocateOptions options,
                             std::vector<std::uint8_t>& found, std::int64_t& rowid) {
  const std::vector<TField*>& fields = KeyFieldList(keyFields);  // used before any callback
  const dbe::RecordLayout& l = cursor_->Layout();
  find_key_.resize(rec_size_);
  std::uint8_t* key = find_key_.data();
  l.InitRecord(key);
  std::vector<int>& idx = find_idx_;
  idx.clear();
  for (std::size_t k = 0; k < fields.size(); ++k) {
    int i = fields[k]->FieldNo() - 1;
    idx.push_back(i);
    PutVariant(l, key, i, KeyValue(keyValues, k, fields.size()));
  }
  bool ci = options.Contains(loCaseInsensitive), partial = options.Contains(loPartialKey);
  auto matches = [&](const std::uint8_t* rec) {
    for (int i : idx) {
      bool kb = l.IsBlank(key, i), rb = l.IsBlank(rec, i);
      // Blank equals blank, and blank differs from any value. So a null key value finds records
      // where the field is null.
      if (kb || rb) {
        if (kb != rb) return false;
        continue;
      }
      if (dbe::IsStringType(l.Field(i).Type)) {
        std::string_view ks = l.GetString(key, i), rs = l.GetString(rec, i);
        // With key "Smith" a partial search cuts "Smithson" to 5 characters and accepts it. "Smi"
        // is shorter than the key, stays as it is and fails the length test below.
        if (partial && rs.size() > ks.size()) rs = rs.substr(0, ks.size());
        if (rs.size() != ks.size() || dbe::CompareAnsi(rs, ks, ci) != 0) return false;
      } else if (l.CompareField(rec, key, i, false) != 0) {
        return false;
      }
    }
    return true;
  };
  found.resize(rec_size_);
  std::function<bool(const std::uint8_t*)> filter;
  if (IsFilterActive())
    filter = [this](const std::uint8_t* rec) {
      std::memcpy(TempBuffer(), rec, rec_size_);
      Info(TempBuffer())->RowId = 0;
      return RecordFilterAccepts(TempBuffer());
    };
  if (cursor_->HasRange()) {
    // A range view: walk this cursor's own view.
    std::int64_t keep = cursor_->RowId();
    cursor_->SetToBegin();
    bool hit = false;
    while (cursor_->Next(found.data()) == DBIERR_NONE)
      if (matches(found.data())) {
        rowid = cursor_->RowId();
        hit = true;
        break;
      }
    if (keep > 0) cursor_->SetToRowId(keep);
    CursorPosChanged();
    return hit;
  }
  // An index whose leading fields are the key fields (in any order, texts
  // under the search's case rule; a partial text the last of them) serves
  // the search; the current order's index first, then any other.
  const dbe::Table& t = cursor_->GetTable();
  const int n = static_cast<int>(idx.size());
  // With key fields B and A and an index on A, B, C, n is 2. The index's first two fields are both
  // among the keys, so it can serve. An index on A, C, B cannot, because C is not a key field.
  auto usable = [&](int order) {
    if (order < 0) return false;
    const dbe::IndexDesc& ix = t.Indexes()[order];
    if (ix.Options.Contains(ixExpression) || static_cast<int>(ix.FieldNos.size()) < n) return false;
    for (int k = 0; k < n; ++k) {
      int f = ix.FieldNos[k] - 1;
      if (std::find(idx.begin(), idx.end(), f) == idx.end()) return false;
      if (dbe::IsStringType(l.Field(f).Type) && ix.CaseInsensitive() != ci) return false;
    }
    // A shortened text can be sought just in the last key position of the index. With keys Last
    // and First, First being partial, an index Last;First serves and one on First;Last does not.
    return !partial || !dbe::IsStringType(l.Field(idx.back()).Type) || ix.FieldNos[n - 1] - 1 == idx.back();
  };
  int order = -1;
  if (usable(cursor_->Order())) {
    order = cursor_->Order();
  } else {
    for (int i = 0; i < static_cast<int>(t.Indexes().size()) && order < 0; ++i)
      if (usable(i)) order = i;
  }
  // Without one, the records are read in the current order.
  const bool scan = order < 0;
  if (scan) order = cursor_->Order();
  dbe::Cursor& c = FindCursor(order);
  // The cursor is kept between searches and may still have the filter of an earlier one. Setting
  // it each time replaces that filter, with an empty function if no filter is active now.
  c.SetFilter(std::move(filter));
  if (scan) {
    c.SetToBegin();
    while (c.Next(found.data()) == DBIERR_NONE)
      if (matches(found.data())) {
        rowid = c.RowId();
        return true;
      }
    return false;
  }
  // Length of the shortened text, "Smi" giving 3. The value 0 tells Seek and CompareKeys to treat
  // the key fields as complete.
  const int plen = partial && dbe::IsStringType(l.Field(idx.back()).Type)
                       ? static_cast<int>(l.GetString(key, idx.back()).size()) : 0;
  // The records of the key's group (equal under the index's rules): the
  // first that matches exactly in the current order. In the current order's
  // own index that is the first match of the group; a unique index fully
  // given by numbers has a group of one.
  const dbe::IndexDesc& ix = t.Indexes()[order];
  // The key must cover all fields of a unique index. If it is unique over A and B, a search by A
  // alone can still meet many records.
  bool single = ix.Unique() && static_cast<int>(ix.FieldNos.size()) == n;
  for (int i : idx) single = single && !dbe::IsStringType(l.Field(i).Type);
  const bool sameOrder = order == cursor_->Order();
  bool hit = false;
  std::vector<std::uint8_t>& rec = find_rec_;
  rec.resize(rec_size_);
  // Keeps the candidate that comes first in the dataset's current order. If another index delivers
  // row 12 and then row 5, row 5 replaces it when it precedes row 12 in the current order. The
  // first match is taken without comparing.
  auto take = [&](std::int64_t id) {
    if (!hit || cursor_->Precedes(rec.data(), id, found.data(), rowid)) {
      std::memcpy(found.data(), rec.data(), rec_size_);
      rowid = id;
    }
    hit = true;
  };
  if (!sameOrder && !single && plen == 0) {
    // The whole group in one pass over the index.
    c.SetRange(key, n, false, key, n, false);
    c.SetToBegin();
    while (c.Next(rec.data()) == DBIERR_NONE)
      if (matches(rec.data())) take(c.RowId());
    // The cursor is reused by later searches, which would otherwise see this group alone.
    c.ClearRange();
    return hit;
  }
  if (c.Seek(key, n, plen, dbe::Cursor::SeekMode::Nearest, found.data()) != DBIERR_NONE) return false;
  // Seek left the first candidate in found, though it is not yet known to match. It is moved to
  // rec, where the loop judges it. As hit is still false, take overwrites found without looking at
  // it.
  std::memcpy(rec.data(), found.data(), rec_size_);
  for (;;) {
    if (c.CompareKeys(rec.data(), key, n, plen) != 0) break;
    if (matches(rec.data())) {
      take(c.RowId());
      // In the current order's own index the first match is the answer. With another index the
      // rest of the group is read too, since a later record may come earlier in the current order.
      if (sameOrder || single) break;
    }
    if (single || c.Next(rec.data()) != DBIERR_NONE) break;
  }
  return hit;
}

namespace {
// FindRecord addresses the key fields by FieldNo - 1 in the stored record. Calculated fields,
// blobs and fields without a number cannot be searched that way, and Locate and Lookup leave them
// to TDataSet.
bool AllDataFields(const std::vector<TField*>& fields) {
  for (TField* f : fields)
    if (f->FieldKind() != fkData || f->IsBlob() || f->FieldNo() <= 0) return false;
  return true;
}
}  // namespace

// Moves to the first matching record. The scroll events and the refilling of buffers happen after
// a hit, so an unsuccessful search leaves the active record in place.
bool TBDEDataSet::Locate(std::string_view keyFields, const Variant& keyValues, TLocateOptions options) {
  CheckBrowseMode();
  if (!AllDataFields(KeyFieldList(keyFields))) return TDataSet::Locate(keyFields, keyValues, options);
  std::vector<std::uint8_t> own;  // inside a lookup's calculated fields
  std::vector<std::uint8_t>& found = lookup_busy_ ? own : find_found_;
  std::int64_t rowid = 0;
  if (!FindRecord(keyFields, keyValues, options, found, rowid)) return false;
  if (BeforeScroll) BeforeScroll(this);
  if (cursor_->SetToFoundRow(found.data(), rowid) != DBIERR_NONE) return false;
  Resync({rmExact, rmCenter});
  if (AfterScroll) AfterScroll(this);
  return true;
}

Variant TBDEDataSet::Lookup(std::string_view keyFields, const Variant& keyValues, std::string_view resultFields) {
  CheckBrowseMode();
  if (!AllDataFields(KeyFieldList(keyFields))) return TDataSet::Lookup(keyFields, keyValues, resultFields);
  // The calculated fields of the found record may look up in this same
  // dataset: an inner lookup takes a buffer of its own.
  std::vector<std::uint8_t> own;
  std::vector<std::uint8_t>& buf = lookup_busy_ ? own : find_found_;
  // Puts back the former value and not simply false. When an inner lookup ends, the flag stays set
  // for the outer one, whose record still occupies the shared buffer.
  struct Busy {
    bool& flag;
    bool was;
    ~Busy() { flag = was; }
  } busy{lookup_busy_, lookup_busy_};
  lookup_busy_ = true;
  std::int64_t rowid = 0;
  if (!FindRecord(keyFields, keyValues, {}, buf, rowid)) return Variant::Null();
  // Read the result through the fields from a scratch buffer; the cursor
  // and the active record stay where they are.
  buf.resize(static_cast<std::size_t>(rec_size_) + CalcFieldsSize() + 32);
  Info(buf.data())->RowId = rowid;
  if (CalcFieldsSize() > 0) CalculateFields(buf.data());
  TDataSetState old;
  TRecordBuffer oldBuf;
  // In this state the fields read from the given buffer instead of the active record, and the path
  // for incomplete records is not taken, as that needs dsBrowse. State and buffer are put back
  // whether or not reading the result raises.
  SetTempState(dsFilter, buf.data(), old, oldBuf);
  try {
    Variant v = FieldValues(resultFields);
    RestoreState(old, oldBuf);
    return v;
  } catch (...) {
    RestoreState(old, oldBuf);
    throw;
  }
}

// ---------------------------------------------------------------------------
// TDBDataSet

TDBDataSet::TDBDataSet(TComponent* owner) : TBDEDataSet(owner) {}

TDBDataSet::~TDBDataSet() {
  Destroying();
  if (Active()) {
    try {
      Close();
    } catch (...) {
    }
  }
}

void TDBDataSet::SetDatabaseName(const AnsiString& value) {
  if (value == database_name_) return;
  CheckInactive();
  database_name_ = value;
  DataEvent(dePropertyChange, 0);
}

TDatabase* TDBDataSet::OpenDatabase() { return DefaultSession()->OpenDatabase(database_name_); }

// The database is opened and this dataset registered before the cursor is made, because
// CreateHandle asks database_ for directory, exclusive use and read-only. If the open fails, the
// steps are undone in reverse and database_ is null again.
void TDBDataSet::OpenCursor(bool infoQuery) {
  database_ = OpenDatabase();
  database_->AddDataSet(this);
  try {
    TBDEDataSet::OpenCursor(infoQuery);
  } catch (...) {
    database_->RemoveDataSet(this);
    DefaultSession()->CloseDatabase(database_);
    database_ = nullptr;
    throw;
  }
}

void TDBDataSet::CloseCursor() {
  // The cursor goes first, while the database it was opened under is still held. The session's
  // database is then given back, matching the call in OpenDatabase.
  TBDEDataSet::CloseCursor();
  if (database_) {
    database_->RemoveDataSet(this);
    DefaultSession()->CloseDatabase(database_);
    database_ = nullptr;
  }
}

// Brings the table into a running transaction before it is changed. Without an open transaction it
// does nothing.
void TDBDataSet::BeforeWrite() {
  if (database_ && database_->InTransaction() && cursor_)
    database_->JoinTransaction(cursor_->GetTable().shared_from_this());
}

// ---------------------------------------------------------------------------
// TTable

TTable::TTable(TComponent* owner)
    : TDBDataSet(owner),
      index_defs_(std::make_unique<TIndexDefs>(this)),
      master_link_(std::make_unique<TMasterDataLink>(this)) {
  master_link_->OnMasterChange = [this] { MasterChanged(); };
  master_link_->OnMasterDisable = [this] { MasterDisabled(); };
}

TTable::~TTable() {
  Destroying();
  if (Active()) {
    try {
      Close();
    } catch (...) {
    }
  }
  master_link_->SetDataSource(nullptr);
}

// When the master source is destroyed, the link must let go of it, or it would keep a pointer to a
// dead object. SetMasterSource asks for this message with FreeNotification.
void TTable::Notification(TComponent* component, TOperation operation) {
  TDBDataSet::Notification(component, operation);
  if (operation == opRemove && component == MasterSource()) master_link_->SetDataSource(nullptr);
}

void TTable::SetTableName(const AnsiString& value) {
  if (value == table_name_) return;
  CheckInactive();
  table_name_ = value;
  // The definitions describe the table of the former name and must not be used for the new one.
  index_defs_->Clear();
  DataEvent(dePropertyChange, 0);
}

void TTable::SetTableType(TTableType value) {
  CheckInactive();
  table_type_ = value;
}

void TTable::SetTableLevel(int value) {
  CheckInactive();
  table_level_ = value;
}

void TTable::SetExclusive(bool value) {
  CheckInactive();
  exclusive_ = value;
}

void TTable::SetReadOnly(bool value) {
  CheckInactive();
  read_only_ = value;
}

// Tries the open database first, then a database of that name in the session, then an alias.
// Failing these, the name itself is taken as a directory: "C:\data" becomes "C:/data", and no name
// means the current directory.
AnsiString TTable::DatabaseDirectory() const {
  if (database_) return database_->Directory();
  if (TDatabase* db = DefaultSession()->FindDatabase(database_name_)) return db->Directory();
  if (DefaultSession()->IsAlias(database_name_)) return GetAliasPath(database_name_);
  AnsiString d = database_name_;
  std::replace(d.begin(), d.end(), '\\', '/');
  return d.empty() ? AnsiString(".") : d;
}

namespace {
// Gives the extension with its dot in lower case, "orders.DBF" giving ".dbf". A dot before the
// last slash belongs to a directory, so "dir.v1/orders" has none. Backslashes must have been
// replaced before the call.
AnsiString Extension(const AnsiString& name) {
  std::size_t slash = name.find_last_of('/');
  std::size_t dot = name.rfind('.');
  if (dot == AnsiString::npos || (slash != AnsiString::npos && dot < slash)) return {};
  return LowerCase(name.substr(dot));
}
bool DefaultDriverDBase(const AnsiString& databaseName, TDatabase* open) {
  if (open) return open->DefaultDriverIsDBase();
  if (TDatabase* db = DefaultSession()->FindDatabase(databaseName)) return db->DefaultDriverIsDBase();
  if (DefaultSession()->IsAlias(databaseName)) {
    TStringList p;
    DefaultSession()->GetAliasParams(databaseName, &p);
    return UpperCase(p.Values("DEFAULT DRIVER")) == "DBASE";
  }
  return false;
}
}  // namespace

// An explicit table type wins over the file extension, and the extension wins over the default
// driver of the database. Memory tables count as Paradox whatever the type says.
dbe::TableKind TTable::Kind() const {
  if (InMemory()) return dbe::TableKind::Paradox;
  switch (table_type_) {
    case ttParadox: return dbe::TableKind::Paradox;
    case ttDBase: return dbe::TableKind::DBase;
    case ttFoxPro: return dbe::TableKind::FoxPro;
    case ttASCII: return dbe::TableKind::Ascii;
    default: break;
  }
  AnsiString name = table_name_;
  std::replace(name.begin(), name.end(), '\\', '/');
  AnsiString ext = Extension(name);
  if (ext == ".dbf") return dbe::TableKind::DBase;
  if (ext == ".db") return dbe::TableKind::Paradox;
  if (ext == ".txt") return dbe::TableKind::Ascii;
  return DefaultDriverDBase(database_name_, database_) ? dbe::TableKind::DBase : dbe::TableKind::Paradox;
}

// With directory "/data", the name "orders" of a dBASE table becomes "/data/orders.dbf" before the
// path is resolved. A name with a leading slash or a drive letter is not joined to the directory,
// and an extension already given is kept.
AnsiString TTable::TableFilePath() const {
  if (table_name_.empty()) DatabaseError(SNoTableName, this);
  AnsiString name = table_name_;
  std::replace(name.begin(), name.end(), '\\', '/');
  bool absolute = name[0] == '/' || (name.size() > 1 && name[1] == ':');
  AnsiString path = absolute ? name : DatabaseDirectory() + "/" + name;
  if (Extension(name).empty()) {
    switch (Kind()) {
      case dbe::TableKind::DBase: case dbe::TableKind::FoxPro: path += ".dbf"; break;
      case dbe::TableKind::Ascii: path += ".txt"; break;
      default: path += ".db";
    }
  }
  // System paths (drive letters, "\", cp1251) become the OS path; parts that
  // differ in letter case from the disk are found (tables copied from elsewhere).
  return os::ResolvePath(path);
}

std::unique_ptr<dbe::Cursor> TTable::CreateHandle() {
  AnsiString path = TableFilePath();
  dbe::OpenMode mode = exclusive_ || (database_ && database_->Exclusive) ? dbe::OpenMode::Exclusive
                                                                        : dbe::OpenMode::Shared;
  auto t = dbe::Table::Open(path, mode, read_only_ || (database_ && database_->ReadOnly));
  try {
    return std::make_unique<dbe::Cursor>(t, mode);
  } catch (...) {
    // Open has already counted this user of the table. If no cursor comes to own that use, it must
    // be released here, with the same mode.
    t->Release(mode);
    throw;
  }
}

void TTable::InternalInitFieldDefs() {
  if (cursor_) {
    TBDEDataSet::InternalInitFieldDefs();
  } else {
    // A closed table has no cursor to ask, so the definitions are read from the file. Without a
    // database component BCD columns keep their type.
    ReadTableDefs(TableFilePath(), &FieldDefs(), nullptr, !database_ || database_->EnableBCD());
  }
}

// Each step prepares the next. The key buffers must exist before ApplyMasterRange writes into
// them. ResolveIndex searches the index definitions, so these come before SwitchToIndex. The range
// applies to the fields of the chosen index and therefore comes last.
void TTable::PrepareCursor() {
  for (KeyBuffer& k : keys_) {
    k.Data.assign(rec_size_, 0);
    cursor_->Layout().InitRecord(k.Data.data());
    k.Modified = k.Exclusive = false;
    k.FieldCount = 0;
  }
  UpdateIndexDefs();
  SwitchToIndex();
  ApplyMasterRange();
}

// Index field names come first, then the index name. Both raise an error if nothing fits. With
// neither set, a Paradox table looks for its default index, and the other kinds get -1, which
// means no index.
int TTable::ResolveIndex() const {
  const dbe::Table& t = cursor_->GetTable();
  if (!index_field_names_.empty()) {
    TIndexDef* d = index_defs_->GetIndexForFields(index_field_names_, false);
    if (!d) d = index_defs_->GetIndexForFields(index_field_names_, true);
    if (!d) DatabaseError(Format(SNoIndexForFields, {table_name_, index_field_names_}), this);
    return t.FindIndex(d->Name);
  }
  if (!index_name_.empty()) {
    int i = t.FindIndex(index_name_);
    if (i < 0) DatabaseError(Format(SIndexNotFound, {index_name_}), this);
    return i;
  }
  return t.Kind() == dbe::TableKind::Paradox ? t.FindIndex("") : -1;
}

void TTable::SwitchToIndex() {
  cursor_->SetOrder(ResolveIndex());
  // A range belongs to the fields of the order it was set in, so it does not count as active after
  // the change. ApplyMasterRange sets it anew for a detail table.
  range_active_ = false;
}

namespace {
// Remembers the row of the active record and puts the cursor back on it after the change. The
// Resync that follows then shows the same record at its place in the new order.
template <class F>
void ChangeIndex(TTable* t, dbe::Cursor* cursor, F apply) {
  std::int64_t rowid = t->BufferedRecordCount() > 0 ? t->RecordRowId(t->ActiveBuffer()) : 0;
  apply();
  if (rowid > 0) cursor->SetToRowId(rowid);
}
}  // namespace

void TTable::SetIndexName(const AnsiString& value) { SelectIndex(value, {}); }

void TTable::SetIndexFieldNames(const AnsiString& value) { SelectIndex({}, value); }

// Name and field names exclude each other: each setter passes the other one empty. An index that
// cannot be found raises in ResolveIndex before the cursor's order is changed, and the former
// names are then restored.
void TTable::SelectIndex(AnsiString name, AnsiString fieldNames) {
  if (Active()) CheckBrowseMode();
  AnsiString oldName = index_name_, oldFields = index_field_names_;
  index_name_ = std::move(name);
  index_field_names_ = std::move(fieldNames);
  if (!Active()) return;
  try {
    ChangeIndex(this, cursor_.get(), [this] {
      SwitchToIndex();
      ApplyMasterRange();
    });
  } catch (...) {
    index_name_ = oldName;
    index_field_names_ = oldFields;
    throw;
  }
  Resync({});
}

// Reads the definitions from the table file without a cursor. Either target may be null, and that
// part is left out.
void ReadTableDefs(const AnsiString& path, TFieldDefs* fieldDefs, TIndexDefs* indexDefs, bool enableBCD) {
  dbe::TableInfo info = dbe::Table::ReadInfo(path);
  if (fieldDefs) {
    fieldDefs->Clear();
    for (std::size_t i = 0; i < info.Fields.size(); ++i) {
      const dbe::FieldDesc& f = info.Fields[i];
      TFieldType t = f.Type == ftBCD && !enableBCD ? ftFloat : f.Type;
      TFieldDef* d = fieldDefs->AddFieldDef();
      d->Name = f.Name;
      d->DataType = t;
      d->Size = t == ftBCD ? f.Units2 : (dbe::IsStringType(t) || dbe::IsBlobType(t) ? f.Size : 0);
      d->Precision = t == ftBCD ? f.Size : 0;
      d->Required = f.Required;
      d->FieldNo = static_cast<int>(i) + 1;
    }
  }
  if (indexDefs) {
    indexDefs->Clear();
    for (const dbe::IndexDesc& x : info.Indexes) {
      TIndexDef* d = indexDefs->AddIndexDef();
      d->Name = x.Name;
      d->Fields = x.Fields;
      d->DescFields = x.DescFields;
      d->Expression = x.Expression;
      d->Options = x.Options;
      if (x.Name.empty() && info.Kind == dbe::TableKind::Paradox) d->Options.Include(ixPrimary);
    }
  }
}

void TTable::UpdateIndexDefs() {
  if (cursor_) {
    const dbe::TableInfo& info = cursor_->GetTable().Info();
    index_defs_->Clear();
    for (const dbe::IndexDesc& x : info.Indexes) {
      TIndexDef* d = index_defs_->AddIndexDef();
      d->Name = x.Name;
      d->Fields = x.Fields;
      d->DescFields = x.DescFields;
      d->Expression = x.Expression;
      d->Options = x.Options;
    }
  } else if (!InMemory() && !table_name_.empty() && dbe::Table::Exists(TableFilePath())) {
    ReadTableDefs(TableFilePath(), nullptr, index_defs_.get(), true);
  }
  index_defs_->Updated = true;
}

int TTable::IndexFieldCount() const { return cursor_ ? cursor_->KeyFieldCount() : 0; }

TField* TTable::IndexFields(int index) const {
  if (!cursor_ || index < 0 || index >= cursor_->KeyFieldCount()) DatabaseError(SFieldIndexError, this);
  // KeyField counts record fields from 0 and field numbers start at 1, hence the added 1.
  return FieldByNumber(cursor_->KeyField(index) + 1);
}

bool TTable::FieldIsIndexField(const TField* field) const {
  if (!cursor_ || field->FieldNo() <= 0) return false;
  for (int k = 0; k < cursor_->KeyFieldCount(); ++k)
    if (cursor_->KeyField(k) == field->FieldNo() - 1) return true;
  return false;
}

void TTable::GetIndexNames(TStrings* list) {
  UpdateIndexDefs();
  list->Clear();
  for (int i = 0; i < index_defs_->Count(); ++i)
    if (!index_defs_->Items(i)->Name.empty()) list->Add(index_defs_->Items(i)->Name);
}

void TTable::AddIndex(const AnsiString& name, const AnsiString& fields, TIndexOptions options,
                      const AnsiString& descFields) {
  dbe::IndexDesc ix;
  ix.Name = name;
  ix.Options = options;
  // For an expression index the text passed as the field list is the expression, and Fields stays
  // empty.
  if (options.Contains(ixExpression)) ix.Expression = fields;
  else ix.Fields = fields;
  ix.DescFields = descFields;
  if (cursor_) {
    CheckBrowseMode();
    cursor_->GetTable().AddIndex(ix);
  } else if (InMemory()) {
    // A memory table gets its indexes when it is opened.
    TIndexDef* d = index_defs_->Add(name, ix.Fields, options);
    d->Expression = ix.Expression;
    d->DescFields = descFields;
    return;
  } else {
    TableRef r{dbe::Table::Open(TableFilePath(), dbe::OpenMode::Shared, false), dbe::OpenMode::Shared};
    r.t->AddIndex(ix);
  }
  UpdateIndexDefs();
}

void TTable::DeleteIndex(const AnsiString& name) {
  if (cursor_) {
    CheckBrowseMode();
    cursor_->GetTable().DeleteIndex(name);
    UpdateIndexDefs();
    if (cursor_->Order() >= 0 && (SameText(index_name_, name) || index_name_.empty() || !index_field_names_.empty())) {
      index_name_.clear();
      index_field_names_.clear();
      SwitchToIndex();
      Resync({});
    }
  } else if (InMemory()) {
    int k = index_defs_->IndexOf(name);
    if (k < 0) DatabaseError(Format(SIndexNotFound, {name}), this);
    index_defs_->Delete(k);
  } else {
    TableRef r{dbe::Table::Open(TableFilePath(), dbe::OpenMode::Shared, false), dbe::OpenMode::Shared};
    r.t->DeleteIndex(name);
    UpdateIndexDefs();
  }
}

// --- keys and ranges

bool TTable::NarrowReadsAllowed() const { return !MasterSource(); }

// While a key is being entered, field reads and writes go to the key buffer chosen by key_kind_.
// Ordinary assignments to fields thus fill the search key and leave the active record untouched.
TRecordBuffer TTable::GetActiveRecBuf() const {
  if (State() == dsSetKey) return const_cast<std::uint8_t*>(keys_[key_kind_].Data.data());
  return TDBDataSet::GetActiveRecBuf();
}

void TTable::CheckSetKeyMode() const {
  if (State() != dsSetKey) DatabaseError(SNotEditing, this);
}

void TTable::SetKeyBuffer(TIndexKind kind, bool clear) {
  CheckBrowseMode();
  if (IndexFieldCount() == 0) DatabaseError(SNoFieldIndexes, this);
  key_kind_ = kind;
  // Saved before clearing, so that Cancel brings back the former key even after SetKey or
  // SetRangeStart has emptied the buffer.
  keys_[kiSave] = keys_[kind];
  if (clear) {
    KeyBuffer& k = keys_[kind];
    cursor_->Layout().InitRecord(k.Data.data());
    k.Modified = k.Exclusive = false;
    k.FieldCount = 0;
  }
  SetState(dsSetKey);
  SetModified(keys_[kind].Modified);
  DataEvent(deDataSetChange, 0);
}

void TTable::PostKeyBuffer(bool commit) {
  // Sent while the state is still dsSetKey, so listeners can still write to the key buffer before
  // Modified is read or the saved key comes back.
  DataEvent(deCheckBrowseMode, 0);
  // Once set, the flag stays: opening a range bound for editing and posting it without a change
  // keeps the bound in force.
  if (commit) keys_[key_kind_].Modified = keys_[key_kind_].Modified || Modified();
  else keys_[key_kind_] = keys_[kiSave];
  SetState(dsBrowse);
  DataEvent(deDataSetChange, 0);
}

void TTable::Post() {
  if (State() == dsSetKey) PostKeyBuffer(true);
  else TDBDataSet::Post();
}

void TTable::Cancel() {
  if (State() == dsSetKey) PostKeyBuffer(false);
  else TDBDataSet::Cancel();
}

void TTable::SetKey() { SetKeyBuffer(kiLookup, true); }
void TTable::EditKey() { SetKeyBuffer(kiLookup, false); }
void TTable::SetRangeStart() { SetKeyBuffer(kiRangeStart, true); }
void TTable::SetRangeEnd() { SetKeyBuffer(kiRangeEnd, true); }
void TTable::EditRangeStart() { SetKeyBuffer(kiRangeStart, false); }
void TTable::EditRangeEnd() { SetKeyBuffer(kiRangeEnd, false); }

bool TTable::KeyExclusive() const {
  CheckSetKeyMode();
  return keys_[key_kind_].Exclusive;
}

void TTable::SetKeyExclusive(bool value) {
  CheckSetKeyMode();
  keys_[key_kind_].Exclusive = value;
}

int TTable::KeyFieldCount() const {
  CheckSetKeyMode();
  return keys_[key_kind_].FieldCount;
}

void TTable::SetKeyFieldCount(int value) {
  CheckSetKeyMode();
  keys_[key_kind_].FieldCount = value;
}

// Fills a key buffer from values without a visible change of state. For that time the state is
// dsSetKey and key_kind_ points to the wanted buffer, so each assignment converts and checks the
// value like a normal one. Both are put back also when a value is refused.
void TTable::SetKeyFields(TIndexKind kind, const std::vector<Variant>& values) {
  if (IndexFieldCount() == 0) DatabaseError(SNoFieldIndexes, this);
  KeyBuffer& k = keys_[kind];
  cursor_->Layout().InitRecord(k.Data.data());
  k.Exclusive = false;
  TIndexKind saved = key_kind_;
  key_kind_ = kind;
  TDataSetState old;
  TRecordBuffer oldBuf;
  SetTempState(dsSetKey, nullptr, old, oldBuf);
  try {
    for (std::size_t i = 0; i < values.size() && static_cast<int>(i) < IndexFieldCount(); ++i)
      IndexFields(static_cast<int>(i))->SetAsVariant(values[i]);
  } catch (...) {
    RestoreState(old, oldBuf);
    key_kind_ = saved;
    throw;
  }
  RestoreState(old, oldBuf);
  key_kind_ = saved;
  // On an index of two fields, one value gives a count of 1 and a search by the first field alone.
  // Three values give 2, the third being ignored. No values give 0, which the searches and ranges
  // read as all index fields.
  k.FieldCount = static_cast<int>(std::min<std::size_t>(values.size(), IndexFieldCount()));
  k.Modified = true;
}

bool TTable::GotoKey() {
  CheckBrowseMode();
  if (BeforeScroll) BeforeScroll(this);
  CursorPosChanged();
  KeyBuffer& k = keys_[kiLookup];
  int n = k.FieldCount > 0 ? k.FieldCount : IndexFieldCount();
  // Seeks an exact match and does not look at the Exclusive flag. Without a match the buffers are
  // not refilled and AfterScroll is not called.
  bool ok = cursor_->Seek(k.Data.data(), n, 0, dbe::Cursor::SeekMode::Exact, nullptr) == DBIERR_NONE;
  if (ok) {
    Resync({rmExact, rmCenter});
    if (AfterScroll) AfterScroll(this);
  }
  return ok;
}

void TTable::GotoNearest() {
  CheckBrowseMode();
  if (BeforeScroll) BeforeScroll(this);
  CursorPosChanged();
  KeyBuffer& k = keys_[kiLookup];
  int n = k.FieldCount > 0 ? k.FieldCount : IndexFieldCount();
  // With keys 10, 20, 30 and 20 sought, the nearest position is 20 itself. With Exclusive set it
  // is the record after it, 30.
  auto mode = k.Exclusive ? dbe::Cursor::SeekMode::After : dbe::Cursor::SeekMode::Nearest;
  // No record lies at or after the key. The cursor goes to the end, so the display settles on the
  // last records.
  if (cursor_->Seek(k.Data.data(), n, 0, mode, nullptr) != DBIERR_NONE) cursor_->SetToEnd();
  Resync({rmCenter});
  if (AfterScroll) AfterScroll(this);
}

bool TTable::FindKey(std::initializer_list<Variant> values) { return FindKey(std::vector<Variant>(values)); }

bool TTable::FindKey(const std::vector<Variant>& values) {
  CheckBrowseMode();
  SetKeyFields(kiLookup, values);
  return GotoKey();
}

void TTable::FindNearest(std::initializer_list<Variant> values) { FindNearest(std::vector<Variant>(values)); }

void TTable::FindNearest(const std::vector<Variant>& values) {
  CheckBrowseMode();
  SetKeyFields(kiLookup, values);
  GotoNearest();
}

// Returns whether the view may have changed, so that callers know to move the cursor. With neither
// bound set an existing range is removed. A single unset bound is passed as null and leaves that
// side open.
bool TTable::SetCursorRange() {
  KeyBuffer& s = keys_[kiRangeStart];
  KeyBuffer& e = keys_[kiRangeEnd];
  if (!s.Modified && !e.Modified) return ResetCursorRange();
  int all = IndexFieldCount();
  cursor_->SetRange(s.Modified ? s.Data.data() : nullptr, s.FieldCount > 0 ? s.FieldCount : all, s.Exclusive,
                    e.Modified ? e.Data.data() : nullptr, e.FieldCount > 0 ? e.FieldCount : all, e.Exclusive);
  range_active_ = true;
  return true;
}

bool TTable::ResetCursorRange() {
  if (!range_active_) return false;
  cursor_->ClearRange();
  range_active_ = false;
  return true;
}

void TTable::ApplyRange() {
  CheckBrowseMode();
  if (SetCursorRange()) First();
}

void TTable::CancelRange() {
  CheckBrowseMode();
  // The cursor is placed on the active record before the range goes. Resync then keeps that record
  // and shows its neighbours from outside the range as well.
  UpdateCursorPos();
  for (TIndexKind k : {kiRangeStart, kiRangeEnd}) {
    cursor_->Layout().InitRecord(keys_[k].Data.data());
    keys_[k].Modified = false;
    keys_[k].FieldCount = 0;
  }
  if (ResetCursorRange()) Resync({});
}

void TTable::SetRange(std::initializer_list<Variant> startValues, std::initializer_list<Variant> endValues) {
  SetRange(std::vector<Variant>(startValues), std::vector<Variant>(endValues));
}

void TTable::SetRange(const std::vector<Variant>& startValues, const std::vector<Variant>& endValues) {
  CheckBrowseMode();
  SetKeyFields(kiRangeStart, startValues);
  SetKeyFields(kiRangeEnd, endValues);
  ApplyRange();
}

// --- master-detail

void TTable::SetMasterSource(TDataSource* value) {
  // A table that is, directly or through others, the master of its own master would make each
  // change set off the next without end.
  if (value && value->IsLinkedTo(this)) DatabaseError(SCircularDataLink, this);
  if (MasterSource()) MasterSource()->RemoveFreeNotification(this);
  master_link_->SetDataSource(value);
  if (value) value->FreeNotification(this);
}

void TTable::SetMasterFields(const AnsiString& value) { master_link_->SetFieldNames(value); }

// Start and end get the same master values, so the range holds the details whose leading index
// fields equal them. With one master field of value 7 and an index of two fields, all records with
// 7 in the first are shown, whatever the second holds.
void TTable::ApplyMasterRange() {
  const std::vector<TField*>& masters = master_link_->Fields();
  if (!master_link_->Active() || masters.empty() || !cursor_) return;
  if (IndexFieldCount() < static_cast<int>(masters.size())) DatabaseError(SMasterFieldsMismatch, this);
  std::vector<Variant> values;
  for (TField* f : masters) values.push_back(f->AsVariant());
  SetKeyFields(kiRangeStart, values);
  SetKeyFields(kiRangeEnd, values);
  SetCursorRange();
}

void TTable::MasterChanged() {
  CheckBrowseMode();
  ApplyMasterRange();
  // The former position belongs to the details of another master record, so the view starts at the
  // first of the new ones.
  First();
}

void TTable::MasterDisabled() { CancelRange(); }

// A new detail record gets the master's values in its leading index fields, so it falls into the
// range shown. They are set before the base step runs, which therefore already sees them.
void TTable::DoOnNewRecord() {
  const std::vector<TField*>& masters = master_link_->Fields();
  if (master_link_->Active() && !masters.empty())
    for (std::size_t i = 0; i < masters.size() && static_cast<int>(i) < IndexFieldCount(); ++i)
      IndexFields(static_cast<int>(i))->SetAsVariant(masters[i]->AsVariant());
  TDBDataSet::DoOnNewRecord();
}

// --- table files

bool TTable::GetCanModify() const {
  return !read_only_ && cursor_ && !cursor_->GetTable().ReadOnly() && !(database_ && database_->ReadOnly);
}

bool TTable::IsSequenced() const { return cursor_ && cursor_->GetTable().Kind() == dbe::TableKind::Paradox && !Filtered(); }

bool TTable::Exists() const {
  if (Active()) return true;
  if (InMemory()) return false;
  if (table_name_.empty()) return false;
  return dbe::Table::Exists(TableFilePath());
}

// Builds the engine's description of a new table from field and index definitions. It is the
// reverse of reading them, so changes to the mapping have to be made on both sides.
dbe::TableInfo TTable::TableInfoFromDefs() {
  InitFieldDefsFromFields();
  dbe::TableInfo info;
  info.Kind = Kind();
  info.Level = table_level_;
  for (int i = 0; i < FieldDefs().Count(); ++i) {
    TFieldDef* d = FieldDefs().Items(i);
    dbe::FieldDesc f;
    f.Name = d->Name;
    f.Type = d->DataType;
    if (d->DataType == ftBCD) {
      // A definition without a precision gets 32. Likewise a text field without a size gets 20
      // below, so that no column is made with length 0.
      f.Size = d->Precision > 0 ? d->Precision : 32;
      f.Units2 = d->Size;
    } else {
      f.Size = d->Size;
    }
    if (dbe::IsStringType(f.Type) && f.Size <= 0) f.Size = 20;
    f.Required = d->Required;
    info.Fields.push_back(f);
  }
  for (int i = 0; i < index_defs_->Count(); ++i) {
    TIndexDef* d = index_defs_->Items(i);
    dbe::IndexDesc x;
    x.Name = d->Name;
    x.Fields = d->Fields;
    x.DescFields = d->DescFields;
    x.Expression = d->Expression;
    x.Options = d->Options;
    // The primary index carries no name in the engine's description. ReadTableDefs uses the same
    // rule the other way round and marks a Paradox index without a name as primary.
    if (x.Options.Contains(ixPrimary)) x.Name.clear();
    info.Indexes.push_back(x);
  }
  return info;
}

void TTable::CreateTable() {
  CheckInactive();
  if (InMemory()) return;  // made when it opens
  dbe::Table::Create(TableFilePath(), TableInfoFromDefs());
}

void TTable::DeleteTable() {
  CheckInactive();
  if (InMemory()) return;
  dbe::Table::Delete(TableFilePath());
}

void TTable::EmptyTable() {
  if (Active()) {
    CheckBrowseMode();
    BeforeWrite();
    cursor_->GetTable().Empty();
    // The buffers still hold rows that are gone. They are cleared, the cursor goes back to the
    // start and reading is tried again before the controls are told.
    ClearBuffers();
    InternalFirst();
    GetNextRecords();
    DataEvent(deDataSetChange, 0);
  } else if (!InMemory()) {
    // A closed table is opened for exclusive use while it is emptied, unlike the index operations,
    // which open it shared.
    TableRef r{dbe::Table::Open(TableFilePath(), dbe::OpenMode::Exclusive, false), dbe::OpenMode::Exclusive};
    r.t->Empty();
  }
}

void TTable::RenameTable(const AnsiString& newName) {
  CheckInactive();
  if (InMemory()) {
    table_name_ = newName;
    return;
  }
  AnsiString from = TableFilePath();
  AnsiString to = newName;
  std::replace(to.begin(), to.end(), '\\', '/');
  // A name without a leading slash stays in the old file's directory, and a missing extension is
  // taken from the old file. From "/data/orders.db", the new name "sales" leads to
  // "/data/sales.db".
  if (to.empty() || to[0] != '/') to = from.substr(0, from.find_last_of('/') + 1) + to;
  if (Extension(to).empty()) to += Extension(from);
  dbe::Table::Rename(from, to);
  table_name_ = newName;
}

void TTable::FlushBuffers() {
  CheckActive();
  cursor_->GetTable().Flush();
}

void TTable::GotoCurrent(TTable* table) {
  CheckBrowseMode();
  table->CheckBrowseMode();
  // The bookmark is just a row id, so it leads to the same record when both components show the
  // same table. The other table has to be in browse mode, so that its bookmark is that of a stored
  // record.
  SetBookmark(table->Bookmark());
}

