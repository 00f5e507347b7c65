// The entries table: properties, opening, rights, editing with the change
// cache and its journal, old and new values, restoring changes.
#include "comps/tables/pdtable.h"

#include <cstring>

#include "comps/tables/resstrs.h"
#include "comps/tables/tb_exc.h"
#include "platform/db/bde.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysconst.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/comctrls.h"

ZOT_CLASS_INFO(TPDLoader) {}

ZOT_CLASS_INFO(TPDTableProps) {
  c.Property("StampFieldName", &TPDTableProps::StampFieldName);
  c.Property("CopyStampFieldName", &TPDTableProps::CopyStampFieldName);
  c.Property("UserFieldName", &TPDTableProps::UserFieldName);
  c.Property("OwnerFieldName", &TPDTableProps::OwnerFieldName);
  c.Property("DbFieldNames", &TPDTableProps::DbFieldNames);
  c.Property("KrFieldNames", &TPDTableProps::KrFieldNames);
  c.Property("SumFieldNames", &TPDTableProps::SumFieldNames);
  c.Property("SyncFieldName", &TPDTableProps::SyncFieldName);
  c.Property("UserID", &TPDTableProps::UserID);
}

ZOT_CLASS_INFO(TPDTable) {
  c.Property("BackupEnabled", &TPDTable::BackupEnabled, &TPDTable::SetBackupEnabled);
  c.Property("PDTableProps", &TPDTable::PDTableProps, &TPDTable::SetPDTableProps);
  c.Property("LoadUserRights", &TPDTable::LoadUserRights);
  c.Event("OnNoEditRight", &TPDTable::OnNoEditRight);
  c.Event("OnNoInsertRight", &TPDTable::OnNoInsertRight);
  c.Event("OnNoDeleteRight", &TPDTable::OnNoDeleteRight);
  c.Property("UpdTableEnabled", &TPDTable::UpdTableEnabled, &TPDTable::SetUpdTableEnabled);
  c.Property("UpdTableName", &TPDTable::UpdTableName);
  c.Property("RemoteTableName", &TPDTable::RemoteTableName);
  c.Property("RemoteYear", &TPDTable::RemoteYear);
  c.Property("ProgressBar", &TPDTable::GetProgressBar, &TPDTable::SetProgressBar);
  c.Property("AutoRecalcBalance", &TPDTable::AutoRecalcBalance);
}

void TPDTableProps::Assign(TPersistent* source) {
  if (auto* p = dynamic_cast<TPDTableProps*>(source)) {
    CopyStampFieldName = p->CopyStampFieldName;
    StampFieldName = p->StampFieldName;
    UserFieldName = p->UserFieldName;
    OwnerFieldName = p->OwnerFieldName;
    DbFieldNames = p->DbFieldNames;
    KrFieldNames = p->KrFieldNames;
    SumFieldNames = p->SumFieldNames;
    SyncFieldName = p->SyncFieldName;
    UserID = p->UserID;
    return;
  }
  AssignError(source);
}

namespace {

std::string RecKey(std::int32_t recNo) { return std::string(reinterpret_cast<const char*>(&recNo), sizeof recNo); }

// Marks an erased entry in the journal (the change left no entry behind).
TBakRecord ErasedEntry() {
  TBakRecord r;
  r.Size = -1;
  return r;
}

void CheckDbi(DBIResult rc) {
  if (rc != DBIERR_NONE) DbiError(rc);
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and properties

TPDTable::TPDTable(TComponent* owner)
    : TListTable(owner),
      props_(std::make_unique<TPDTableProps>()),
      rights_(std::make_unique<TTableRightsList>(TClientRightItem::StaticClass())) {}

TPDTable::~TPDTable() {
  Destroying();
  if (Active()) {
    try {
      Close();
    } catch (...) {
    }
  }
}

void TPDTable::SetBackupEnabled(bool value) {
  if (value == backup_enabled_) return;
  CheckInactive();
  backup_enabled_ = value;
}

void TPDTable::SetUpdTableEnabled(bool value) {
  if (value == upd_table_enabled_) return;
  CheckInactive();
  upd_table_enabled_ = value;
}

void TPDTable::SetProgressBar(TProgressBar* value) {
  progress_bar_ = value;
  if (value) value->FreeNotification(this);
}

void TPDTable::SetBalanceObj(TComponent* balance) {
  balance_ = balance;
  if (balance) balance->FreeNotification(this);
}

void TPDTable::Notification(TComponent* component, TOperation operation) {
  TListTable::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == progress_bar_) progress_bar_ = nullptr;
  if (component == balance_) balance_ = nullptr;
}

void TPDTable::SetRemoteLoader(TPDLoader* loader) {
  if (loader == loader_) return;
  if (loader) CheckInactive();
  loader_ = loader;
}

TField* TPDTable::GetStampField() const {
  if (!stamp_field_) DatabaseError(SNoStampField, this);
  return stamp_field_;
}
TField* TPDTable::GetUserField() const {
  if (!user_field_) DatabaseError(SNoUserField, this);
  return user_field_;
}
TField* TPDTable::GetOwnerField() const {
  if (!owner_field_) DatabaseError(SNoOwnerField, this);
  return owner_field_;
}

TField* TPDTable::GetDbField(int index) const { return ListedField(db_fields_, index, SDbFieldArray); }
TField* TPDTable::GetKrField(int index) const { return ListedField(kr_fields_, index, SKrFieldArray); }
TField* TPDTable::GetSumField(int index) const { return ListedField(sum_fields_, index, SSumFieldArray); }

const char* TPDTable::GetStamp() {
  if (!stamp_.Initialised()) InitStampBuffer();
  return stamp_.Next();
}

void TPDTable::InitStampBuffer() { stamp_.Init(props_->UserID); }

void TPDTable::InitUserBuffer() {
  std::snprintf(user_buffer_, sizeof user_buffer_, "%d", props_->UserID);
}

int TPDTable::NumberChanges() const {
  CheckActive();
  return static_cast<int>(bak_records_.size());
}

// ---------------------------------------------------------------------------
// Opening and closing

void TPDTable::BindStringField(const AnsiString& name, const char* badType, TField*& field, int& fieldNo) {
  field = FieldByName(name);
  if (field->DataType() != ftString) DatabaseError(badType, this);
  fieldNo = field->FieldNo();
}

void TPDTable::ParseFieldList(const AnsiString& names, std::unique_ptr<std::vector<TField*>>& list,
                              const char* error) {
  list.reset();
  if (names.empty()) return;
  auto fields = std::make_unique<std::vector<TField*>>();
  try {
    GetFieldList(*fields, names);
  } catch (const EDatabaseError&) {
    DatabaseError(error, this);
  }
  list = std::move(fields);
}

void TPDTable::OpenCursor(bool infoQuery) {
  stamp_field_no_ = copy_stamp_field_no_ = user_field_no_ = owner_field_no_ = -1;
  user_field_ = owner_field_ = stamp_field_ = nullptr;
  if (LoadUserRights && loader_) ReceiveUserRights();
  TListTable::OpenCursor(infoQuery);
  if (infoQuery) return;
  try {
    ParseFieldList(props_->DbFieldNames, db_fields_, SDbFieldError);
    ParseFieldList(props_->KrFieldNames, kr_fields_, SKrFieldError);
    ParseFieldList(props_->SumFieldNames, sum_fields_, SSumFieldError);
    if (!props_->UserFieldName.empty()) {
      BindStringField(props_->UserFieldName, SBadUserFieldType, user_field_, user_field_no_);
      InitUserBuffer();
    }
    if (!props_->OwnerFieldName.empty()) {
      BindStringField(props_->OwnerFieldName, SBadOwnerFieldType, owner_field_, owner_field_no_);
      InitUserBuffer();
    }
    if (!props_->StampFieldName.empty()) {
      BindStringField(props_->StampFieldName, SBadStampFieldType, stamp_field_, stamp_field_no_);
      InitStampBuffer();
      if (!props_->CopyStampFieldName.empty()) {
        TField* copy = FieldByName(props_->CopyStampFieldName);
        if (copy->DataType() != ftString) DatabaseError(SBadCopyStampFieldType, this);
        copy_stamp_field_no_ = copy->FieldNo();
      }
    }
    if (!props_->SyncFieldName.empty() && FieldByName(props_->SyncFieldName)->DataType() != ftSmallint)
      DatabaseError(SBadSyncFieldType, this);
    if (upd_table_enabled_ && (props_->SyncFieldName.empty() || UpdTableName.empty()))
      DatabaseError(SSyncFieldUpdTable, this);
  } catch (...) {
    CloseCursor();
    throw;
  }
}

void TPDTable::CloseCursor() {
  db_fields_.reset();
  kr_fields_.reset();
  sum_fields_.reset();
  TListTable::CloseCursor();
  stamp_field_no_ = copy_stamp_field_no_ = user_field_no_ = owner_field_no_ = -1;
  user_field_ = owner_field_ = stamp_field_ = nullptr;
}

void TPDTable::InternalOpen() {
  CachedUpdates = false;
  if (TableType() != ttDBase) SetTableType(ttDBase);
  ResetConstraintMark();
  bool savedShow = show_deleted_;
  if (backup_enabled_ || upd_table_enabled_) FinishDuePack();
  TListTable::InternalOpen();
  try {
    bak_record_.setSize(RecordSize());
    bak_records_.clear();
    pack_pending_ = false;
    next_rec_no_ = 0;
    journal_.SetTablePath(TableFilePath());
    if (backup_enabled_ || upd_table_enabled_) ReplayJournal();
    if (backup_enabled_) {
      std::uint32_t before = 0, after = 0;
      bool counted = DbiGetExactRecordCount(Handle(), before) == DBIERR_NONE ||
                     DbiGetRecordCount(Handle(), before) == DBIERR_NONE;
      show_deleted_ = true;
      Handle()->SetShowDeleted(true);
      InternalFirst();
      if (counted && !packing_ && !pack_pending_ && DbiGetExactRecordCount(Handle(), after) == DBIERR_NONE &&
          after > before && after - before > bak_records_.size())
        DatabaseError(SDeletedRecordFound, this);
    }
  } catch (...) {
    bak_records_.clear();
    journal_.Close();
    show_deleted_ = savedShow;
    TListTable::InternalClose();
    throw;
  }
  if (TraceOn()) {
    AnsiString all, exact;
    TraceCounts(all, exact);
    _DebugWriteNewInfo("InternalOpen()", all, exact);
  }
}

void TPDTable::InternalClose() {
  AnsiString all, exact;
  if (TraceOn()) TraceCounts(all, exact);
  // Only a table that opened has read its journal: an opening that failed
  // (the file held exclusively elsewhere) must leave the journal alone.
  const bool opened = Handle() != nullptr;
  TListTable::InternalClose();
  // The journal keeps unsaved changes for the next opening; a journal that
  // holds nothing more is dropped.
  journal_.Close();
  if (opened && bak_records_.empty() && !pack_pending_ && !journal_.Path().empty() && journal_.Exists())
    journal_.Remove();
  bak_records_.clear();
  pack_pending_ = false;
  _DebugWriteNewInfo("InternalClose()", all, exact);
}

// The cache as the journal left it. For each record the last journaled change
// is checked against the file where the file can tell: a deletion must have
// left the record deleted and an insert must have made the record; otherwise
// the change never reached the file and the entry before it holds. A journal
// whose changes were all logged (saved mark) and whose deleted records were
// packed is dropped.
void TPDTable::ReplayJournal() {
  TChangeJournal::Contents contents;
  if (!journal_.Exists() || !journal_.Read(contents)) return;
  std::uint32_t all = 0, live = 0;
  bool savedShow = Handle()->ShowDeleted();
  Handle()->SetShowDeleted(false);
  DbiGetRecordCount(Handle(), all);
  DbiGetExactRecordCount(Handle(), live);
  Handle()->SetShowDeleted(savedShow);
  bool deletedRecords = all > live;
  if (contents.Saved && !deletedRecords && contents.Changes.empty() &&
      static_cast<std::int64_t>(all) <= contents.Mark) {
    journal_.Remove();
    return;
  }
  pack_pending_ = contents.Saved && deletedRecords;
  std::map<std::int32_t, const TChangeJournal::Change*> last;
  for (const TChangeJournal::Change& c : contents.Changes) {
    if (c.Key.size() != sizeof(std::int32_t)) continue;
    std::int32_t recNo;
    std::memcpy(&recNo, c.Key.data(), sizeof recNo);
    last[recNo] = &c;
  }
  std::vector<std::uint8_t> rec(static_cast<std::size_t>(RecordSize()) + 16);
  Handle()->SetShowDeleted(true);
  for (auto& [recNo, c] : last) {
    const TBakRecord* entry = &c->After;
    bool exists = Handle()->SetToRowId(recNo) == DBIERR_NONE && Handle()->Current(rec.data()) == DBIERR_NONE;
    bool deleted = exists && Handle()->Layout().IsDeleted(rec.data());
    bool fits = true;
    if (entry->Size >= 0 && entry->RecordStatus == rsDeleted) fits = deleted;
    else if (entry->Size >= 0 && entry->RecordStatus == rsInserted && !c->Before) fits = exists;
    if (!fits) entry = c->Before ? &*c->Before : nullptr;
    if (entry && entry->Size >= 0) bak_records_[recNo] = *entry;
  }
  // Records above the mark were inserted since; those the journal does not
  // name are new entries (deleted ones were inserted and deleted).
  for (std::int64_t recNo = contents.Mark + 1; recNo <= static_cast<std::int64_t>(all); ++recNo) {
    auto key = static_cast<std::int32_t>(recNo);
    if (bak_records_.count(key)) continue;
    if (Handle()->SetToRowId(recNo) != DBIERR_NONE || Handle()->Current(rec.data()) != DBIERR_NONE) continue;
    TBakRecord e;
    e.Size = RecordSize();
    e.SetRecordStatus(rsInserted);
    if (Handle()->Layout().IsDeleted(rec.data())) e.SetRecordStatus(rsDeleted);
    bak_records_[key] = e;
  }
  Handle()->SetShowDeleted(savedShow);
  Handle()->SetToBegin();
}

// A save or a loader killed between its commit and its pack leaves the pack
// due with nothing else unsaved (a journal marked saved, no change after the
// mark). The deleted records it would remove are gone from the store, yet an
// entries table shows deleted records, and these have no cache entry: they
// would read as unchanged records. So the pack is finished before the table
// opens. Another opener of the file keeps it due until the next save.
void TPDTable::FinishDuePack() {
  journal_.SetTablePath(TableFilePath());
  TChangeJournal::Contents contents;
  if (!journal_.Exists() || !journal_.Read(contents) || !contents.Saved || !contents.Changes.empty()) return;
  if (DbiPackTable(nullptr, nullptr, TableFilePath(), "DBASE", true) == DBIERR_NONE)
    _DebugWriteNewInfo("InternalOpen(), the pack due finished");
}

// The journal's mark is the highest record number when it begins: records
// above it are the ones inserted since, which the journal need not name.
void TPDTable::BeginJournal() {
  if (journal_.Begun()) return;
  std::uint32_t count = 0;
  if (Handle()) DbiGetRecordCount(Handle(), count);
  journal_.Begin(count);
}

void TPDTable::CacheChange(std::int32_t recNo, const TBakRecord* before, const TBakRecord& after) {
  BeginJournal();
  journal_.Append(RecKey(recNo), before, after);
}

// The journal is marked saved at the table's record count as it stands
// (flushed to disk): the cache holds nothing unsaved, and deleted records
// in the file await the pack.
void TPDTable::MarkPackDue() {
  if (!(backup_enabled_ || upd_table_enabled_) || !Active()) return;
  BeginJournal();
  std::uint32_t count = 0;
  DbiGetRecordCount(Handle(), count);
  journal_.AppendSaved(count);
  pack_pending_ = true;
}

// A refresh or an apply deletes local records as the store has them
// deleted, then saves to pack them. A process killed between the commit and
// the pack would leave deleted records no journal accounts for, and the
// table would never open again. So before such a commit the journal is
// marked saved at the record count the commit makes (records appended by
// the loader are not new entries): killed after the commit, the table opens
// with the pack due; killed before it, the mark finds no deleted record and
// the journal is dropped. A pack already due is marked again for the same
// reason.
void TPDTable::BeforeLoaderCommit(bool deleted) {
  if (deleted || pack_pending_) MarkPackDue();
}

// After a failed refresh or apply: a commit that failed after the journal
// was marked left fewer records than the mark counts, and records inserted
// next would lie below it. The failure itself is what the caller reports.
void TPDTable::RemarkPackDue() noexcept {
  if (!pack_pending_) return;
  try {
    MarkPackDue();
  } catch (...) {
  }
}

// ---------------------------------------------------------------------------
// Rights

void TPDTable::ReceiveUserRights() {
  rights_->Clear();
  if (loader_) loader_->UserRights(this);
}

bool TPDTable::CheckRight(int mask, bool current) {
  if (!loader_ || props_->OwnerFieldName.empty() || !Active() || !owner_field_) return true;
  if (rights_->Count() == 0) return false;
  int id;
  if (current) {
    id = OwnerOfStoredRecord(owner_field_no_, owner_field_);
  } else {
    id = props_->UserID > 0 ? props_->UserID : -1;
  }
  return rights_->CheckRight(id, mask);
}

bool TPDTable::EditRight() { return CheckRight(rightEdit, true); }
bool TPDTable::DeleteRight() { return CheckRight(rightDelete, true); }
bool TPDTable::InsertRight() { return CheckRight(rightInsert, false); }

// ---------------------------------------------------------------------------
// Editing

void TPDTable::InternalEdit() {
  if (!EditRight()) RefuseRight(OnNoEditRight, rightEdit);
  TListTable::InternalEdit();
  if (backup_enabled_ || upd_table_enabled_) {
    bak_record_.setData(ActiveBuffer());
    bak_record_.getData()[0] = 32;
  }
  _DebugWriteRecord("InternalEdit()", RecNo(), "ActiveBuffer()", ActiveBuffer(), {}, nullptr);
}

void TPDTable::InternalInsert() {
  TListTable::InternalInsert();
  _DebugWriteNewInfo("InternalInsert()");
}

void TPDTable::InternalCancel() {
  TListTable::InternalCancel();
  _DebugWriteNewInfo("InternalCancel()");
}

void TPDTable::InternalPost() {
  bool insert = State() != dsEdit;
  if (insert ? !InsertRight() : !EditRight())
    RefuseRight(insert ? OnNoInsertRight : OnNoEditRight, insert ? rightInsert : rightEdit);
  // Stamp, copy stamp, user and owner go into the record before it is
  // written; a refused write fails the post instead of storing a record
  // without them.
  if (insert) {
    if (stamp_field_no_ > 0) {
      const char* stamp = GetStamp();
      CheckDbi(DbiPutField(Handle(), stamp_field_no_, ActiveBuffer(), stamp));
      if (copy_stamp_field_no_ > 0) {
        bool blank = false;
        CheckDbi(DbiGetField(Handle(), copy_stamp_field_no_, ActiveBuffer(), nullptr, &blank));
        if (blank) CheckDbi(DbiPutField(Handle(), copy_stamp_field_no_, ActiveBuffer(), stamp));
      }
    }
    if (user_field_no_ > 0) CheckDbi(DbiPutField(Handle(), user_field_no_, ActiveBuffer(), user_buffer_));
    if (owner_field_no_ > 0) CheckDbi(DbiPutField(Handle(), owner_field_no_, ActiveBuffer(), user_buffer_));
  } else {
    RECProps props;
    std::int64_t rowid = RecordRowId(ActiveBuffer());
    CheckDbi(DbiSetToRecordNo(Handle(), rowid));
    CheckDbi(DbiGetRecord(Handle(), dbiNOLOCK, nullptr, &props));
    if (props.bDeleteFlag) {
      CheckDbi(DbiUndeleteRecord(Handle()));
      ActiveBuffer()[0] = 32;
    }
    if (user_field_no_ > 0) CheckDbi(DbiPutField(Handle(), user_field_no_, ActiveBuffer(), user_buffer_));
  }

  if (!(backup_enabled_ || upd_table_enabled_)) {
    TListTable::InternalPost();
    _DebugWriteRecord("InternalPost(), (FBackupEnabled || FUpdTableEnabled)==false", "ActiveBuffer()",
                      ActiveBuffer(), {}, nullptr);
    return;
  }

  // The cache entry after this post, per the transition table.
  std::int32_t recNo;
  std::uint32_t count = 0;
  if (insert) {
    // New records take the next number; it is counted once per opening.
    if (next_rec_no_ <= 0) {
      DbiGetRecordCount(Handle(), count);
      next_rec_no_ = static_cast<std::int32_t>(count) + 1;
    }
    recNo = next_rec_no_;
  } else {
    recNo = static_cast<std::int32_t>(RecordRowId(ActiveBuffer()));
  }
  auto it = bak_records_.find(recNo);
  std::optional<TBakRecord> before;
  if (it != bak_records_.end()) before = it->second;
  TBakRecord after;
  const char* title = nullptr;
  bool change = true;
  if (insert) {
    after.Size = bak_record_.Size;
    after.SetRecordStatus(rsInserted);
    title = "InternalPost(), bInsert=true, new entry, set status: rsInserted";
  } else if (!before) {
    after = bak_record_;
    after.clearStatus();
    after.SetRecordStatus(rsModified);
    title = "InternalPost(), bInsert=false, new entry, set status: rsModified";
  } else {
    after = *before;
    switch (before->RecordStatus) {
      case rsUnmodified:
        after.clear();
        after.setData(bak_record_.getData());
        after.SetRecordStatus(rsModified);
        title = "InternalPost(), bInsert=false, switch(rsUnmodified), clear entry, change status: rsModified";
        break;
      case rsModified:
        change = false;
        title = "InternalPost(), bInsert=false, switch(rsModified), no action";
        break;
      case rsInserted:
        change = false;
        title = "InternalPost(), bInsert=false, switch(rsInserted), no action";
        break;
      case rsDeleted:
        switch (before->PrevRecordStatus) {
          case rsUnmodified:
          case rsDeleted:
            after.clear();
            after.setData(bak_record_.getData());
            after.SetRecordStatus(rsModified);
            title = before->PrevRecordStatus == rsUnmodified
                        ? "InternalPost(), bInsert=false, switch(rsDeleted), switch(rsUnmodified), clear entry, "
                          "change status: rsModified"
                        : "InternalPost(), bInsert=false, switch(rsDeleted), switch(rsDeleted), clear entry, "
                          "change status: rsModified";
            break;
          case rsModified:
            after.clearStatus();
            after.SetRecordStatus(rsModified);
            title = "InternalPost(), bInsert=false, switch(rsDeleted), switch(rsModified), clear status, change "
                    "status: rsModified";
            break;
          case rsInserted:
            after.clearStatus();
            after.SetRecordStatus(rsInserted);
            title = "InternalPost(), bInsert=false, switch(rsDeleted), switch(rsInserted), clear status, change "
                    "status: rsInserted";
            break;
          default: DatabaseError(SUnknownPrevRecordStatus, this);
        }
        break;
      default: DatabaseError(SUnknownRecordStatus, this);
    }
  }
  // The journal learns the change before the file does; a failed write
  // takes it back. A new record needs no journal record: it lies above the
  // journal's mark.
  bool journaled = change && !(insert && !before);
  if (insert) BeginJournal();
  if (journaled) CacheChange(recNo, before ? &*before : nullptr, after);
  try {
    TListTable::InternalPost();
    if (insert) {
      // The cursor stands on the new record (its physical record number).
      auto actual = static_cast<std::int32_t>(Handle()->RowId());
      if (actual <= 0) DbiError(DBIERR_NOCURRREC);
      next_rec_no_ = actual + 1;
      if (actual != recNo) {  // another writer took the number meanwhile
        if (journaled) CacheChange(recNo, &after, ErasedEntry());
        recNo = actual;
        it = bak_records_.find(recNo);
        before.reset();
        if (it != bak_records_.end()) before = it->second;
        if (before) CacheChange(recNo, &*before, after);
      }
    }
  } catch (...) {
    if (journaled) CacheChange(recNo, &after, before ? *before : ErasedEntry());
    next_rec_no_ = 0;
    throw;
  }
  if (change) bak_records_[recNo] = std::move(after);
  if (TraceOn()) {
    auto e = bak_records_.find(recNo);
    bool present = before.has_value() && e != bak_records_.end();
    _DebugWriteRecord(title, recNo, "ActiveBuffer()", ActiveBuffer(),
                      present ? "itr->second.getData()" : "BakRecord.getData()",
                      present ? e->second.getData() : bak_record_.getData());
  }
}

void TPDTable::InternalDelete() {
  if (!DeleteRight()) RefuseRight(OnNoDeleteRight, rightDelete);
  if (!(backup_enabled_ || upd_table_enabled_)) {
    _DebugWriteRecord("InternalDelete(), (FBackupEnabled || FUpdTableEnabled)==false", "ActiveBuffer()",
                      ActiveBuffer(), {}, nullptr);
    TListTable::InternalDelete();
    return;
  }
  auto recNo = static_cast<std::int32_t>(RecordRowId(ActiveBuffer()));
  auto it = bak_records_.find(recNo);
  std::optional<TBakRecord> before;
  if (it != bak_records_.end()) before = it->second;
  TBakRecord after;
  const char* title;
  bool change = true;
  auto imageD = [this](TBakRecord& e) {
    e.Size = bak_record_.Size;
    e.setData(ActiveBuffer());
    e.getData()[0] = 32;
  };
  if (!before) {
    after.Size = bak_record_.Size;
    after.SetRecordStatus(rsDeleted);
    imageD(after);
    title = "InternalDelete(), (itr!=BakRecords.end())==false (new entry), set status: rsDeleted";
  } else {
    after = *before;
    switch (before->RecordStatus) {
      case rsUnmodified:
        after.clear();
        imageD(after);
        after.SetRecordStatus(rsDeleted);
        title = "InternalDelete(), (itr!=BakRecords.end())==true (entry exists), switch(rsUnmodified), clear entry, "
                "set data: ActiveBuffer(), set status: rsDeleted";
        break;
      case rsModified:
        after.SetRecordStatus(rsDeleted);
        title = "InternalDelete(), (itr!=BakRecords.end())==true (entry exists), switch(rsModified), set status: "
                "rsDeleted";
        break;
      case rsInserted:
        after.SetRecordStatus(rsDeleted);
        title = "InternalDelete(), (itr!=BakRecords.end())==true (entry exists), switch(rsInserted), set status: "
                "rsDeleted";
        break;
      case rsDeleted:
        change = false;
        title = "InternalDelete(), (itr!=BakRecords.end())==true (entry exists), switch(rsDeleted), set status: "
                "rsDeleted";
        break;
      default: DatabaseError(SUnknownRecordStatus, this);
    }
  }
  if (change) CacheChange(recNo, before ? &*before : nullptr, after);
  try {
    TListTable::InternalDelete();
  } catch (...) {
    if (change) CacheChange(recNo, &after, before ? *before : ErasedEntry());
    throw;
  }
  if (change) bak_records_[recNo] = std::move(after);
  if (TraceOn()) {
    auto e = bak_records_.find(recNo);
    _DebugWriteRecord(title, recNo, "ActiveBuffer()", ActiveBuffer(), "itr->second.getData()", e->second.getData());
  }
}

int TPDTable::RecordStatus() {
  if (!(backup_enabled_ || upd_table_enabled_)) return rsUnmodified;
  int recNo = RecNo();
  if (recNo == -1) return 4;
  auto it = bak_records_.find(recNo);
  return it == bak_records_.end() ? rsUnmodified : it->second.RecordStatus;
}

// Old values come from the cached image, new values of a deleted record are
// none; everything else is the dataset's own answer.
bool TPDTable::GetFieldData(int fieldNo, void* buffer) {
  if (!backup_enabled_ || (State() != dsOldValue && State() != dsNewValue))
    return TListTable::GetFieldData(fieldNo, buffer);
  if (BufferedRecordCount() == 0) return TListTable::GetFieldData(fieldNo, buffer);
  std::int64_t recNo = RecordRowId(ActiveBuffer());
  if (recNo <= 0) return TListTable::GetFieldData(fieldNo, buffer);
  auto it = bak_records_.find(static_cast<std::int32_t>(recNo));
  if (State() == dsNewValue) {
    if (it != bak_records_.end() && it->second.RecordStatus == rsDeleted) return false;
    return TListTable::GetFieldData(fieldNo, buffer);
  }
  if (it == bak_records_.end() || it->second.RecordStatus == rsUnmodified)
    return TListTable::GetFieldData(fieldNo, buffer);
  if (it->second.RecordStatus == rsInserted || !it->second.getData()) return false;
  bool blank = true;
  CheckDbi(DbiGetField(Handle(), fieldNo, it->second.getData(), buffer, &blank));
  return !blank;
}

// ---------------------------------------------------------------------------
// Restoring

void TPDTable::InternalRestore(bool complete) {
  std::vector<std::uint8_t> scratch(static_cast<std::size_t>(RecordSize()) + 16);
  RECProps props;
  CheckDbi(DbiGetRecord(Handle(), dbiNOLOCK, TraceOn() ? scratch.data() : nullptr, &props));
  auto recNo = static_cast<std::int32_t>(props.iPhyRecNum);
  auto it = bak_records_.find(recNo);
  if (it == bak_records_.end()) return;
  TBakRecord before = it->second;
  TBakRecord& e = it->second;
  auto rewrite = [&] {
    CheckDbi(DbiGetRecord(Handle(), dbiWRITELOCK, nullptr, nullptr));
    CheckDbi(DbiModifyRecord(Handle(), e.getData(), true));
  };
  auto journal = [&] { CacheChange(recNo, &before, e); };
  const char* title = nullptr;
  switch (e.RecordStatus) {
    case rsUnmodified: title = "InternalRestore(), switch(rsUnmodified), not action"; break;
    case rsModified:
      rewrite();
      e.clear();
      journal();
      title = "InternalRestore(), switch(rsModified), tbl->modify, clear entry";
      break;
    case rsInserted:
      if (complete) {
        CheckDbi(DbiDeleteRecord(Handle(), nullptr));
        e.clear();
        journal();
        title = "InternalRestore(), switch(rsInserted), bComplete=true, tbl->delete, clear entry";
      } else {
        title = "InternalRestore(), switch(rsInserted), bComplete=false, not action";
      }
      break;
    case rsDeleted:
      switch (e.PrevRecordStatus) {
        case rsModified:
          CheckDbi(DbiUndeleteRecord(Handle()));
          e.SetRecordStatus(rsModified);
          if (complete) {
            rewrite();
            e.clear();
            title = "InternalRestore(), switch(rsDeleted), switch(rsModified), tbl->undelete, change status: "
                    "rsModified, bComplete=true, tbl->modify, clear entry";
          } else {
            title = "InternalRestore(), switch(rsDeleted), switch(rsModified), tbl->undelete, change status: "
                    "rsModified, bComplete=false";
          }
          journal();
          break;
        case rsInserted:
          if (complete) {
            e.clear();
            title = "InternalRestore(), switch(rsDeleted), switch(rsInserted), bComplete=true, clear entry";
          } else {
            CheckDbi(DbiUndeleteRecord(Handle()));
            e.SetRecordStatus(rsInserted);
            title = "InternalRestore(), switch(rsDeleted), switch(rsInserted), bComplete=false, tbl->undelete, "
                    "change status: rsInserted";
          }
          journal();
          break;
        case rsUnmodified:
        case rsDeleted:
          CheckDbi(DbiUndeleteRecord(Handle()));
          e.clear();
          journal();
          title = "InternalRestore(), switch(rsDeleted), switch(rsDeleted/rsUnmodified), tbl->undelete, clear entry";
          break;
        default: DatabaseError(SUnknownPrevRecordStatus, this);
      }
      break;
    default: DatabaseError(SUnknownRecordStatus, this);
  }
  if (TraceOn())
    _DebugWriteRecord(title, recNo, "DbiGetRecord(tbl,...)", scratch.data(), "itr->second.getData()", e.getData());
}

void TPDTable::RestoreRecord() {
  if (State() != dsBrowse || !backup_enabled_) return;
  DataEvent(deCheckBrowseMode, 0);
  UpdateCursorPos();
  InternalRestore(false);
  CursorPosChanged();
  Resync({});
}

void TPDTable::DeleteAll() {
  CheckActive();
  CheckBrowseMode();
  _DebugWriteNewInfo("DeleteAll()->begin");
  CURProps props;
  CheckDbi(DbiGetCursorProps(Handle(), props));
  DisableControls();
  try {
    while (!Eof()) {
      std::int64_t at = IsEmpty() ? 0 : RecordRowId(ActiveBuffer());
      try {
        Delete();
      } catch (const EAbort&) {
        break;  // a refused deletion ends the run; the record stays
      }
      if (props.bDeletedOn) {
        Next();
      } else if (!IsEmpty() && RecordRowId(ActiveBuffer()) == at) {
        break;  // the record did not go away: nothing more can be done
      }
      if (IsEmpty()) break;
    }
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
  _DebugWriteNewInfo("DeleteAll()->end");
}
