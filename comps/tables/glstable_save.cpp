// The glossary table's saving into its update table and its server
// operations through the loader.
#include <cstring>

#include "comps/tables/glstable.h"
#include "comps/tables/layoutdefs.h"
#include "comps/tables/progress.h"
#include "comps/tables/resstrs.h"
#include "platform/db/bde.h"
#include "platform/db/session.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/comctrls.h"

namespace {

// Writes the change cache into the update table, which holds a status per changed record, and
// exchanges data with the server through the loader. Changes travel in two stages: SaveChanges
// posts a pending edit and logs the cache, then ApplyToServer hands the logged rows to the loader.
// Each exchange therefore refuses to start while its cache holds unsaved changes, and loading and
// refreshing also refuse while logged rows wait. Failure paths put back the controls and the
// progress bar before the error goes on.
void CheckDbi(DBIResult rc) {
  if (rc != DBIERR_NONE) DbiError(rc);
}

constexpr char SUpdTableStructure[] = "Update table %s does not match the table's structure";

}  // namespace

std::unique_ptr<TTable> TGlsTable::MakeUpdTable() {
  // Has no component owner, so it lives exactly as long as the returned pointer. It is handed out
  // closed, because the table may not exist yet.
  auto t = std::make_unique<TTable>(nullptr);
  t->SetDatabaseName(DatabaseName());
  t->SetTableName(UpdTableName);
  t->SetTableType(ttParadox);
  return t;
}

bool TGlsTable::UpdTableCompatible(TTable* upd) {
  int n = 0;
  // Calculated and lookup fields have no column in the update table, so only data fields count.
  // The comparison below goes by position, so the order matters as well as name, type and size.
  for (int i = 0; i < FieldCount(); ++i)
    if (Fields().Fields(i)->FieldKind() == fkData) ++n;
  if (upd->FieldCount() != n) return false;
  for (int i = 0; i < n; ++i) {
    TField* a = Fields().Fields(i);
    TField* b = upd->Fields().Fields(i);
    if (a->FieldName() != b->FieldName() || a->DataType() != b->DataType() || a->Size() != b->Size()) return false;
  }
  return true;
}

int TGlsTable::UpdTableNumberChanges() {
  CheckActive();
  if (!upd_table_enabled_) return 0;
  std::unique_ptr<TTable> upd = MakeUpdTable();
  if (!upd->Exists()) return 0;
  upd->Open();
  // A table of another structure counts as holding no changes here, whereas InternalSaveUpdTable
  // raises an error for it.
  int n = UpdTableCompatible(upd.get()) ? upd->RecordCount() : 0;
  upd->Close();
  return n;
}

void TGlsTable::SaveChanges() {
  _DebugWriteNewInfo("SaveChanges()");
  CheckActive();
  // Posting first brings a pending edit into the cache, so that it is part of this save.
  if (State() == dsEdit || State() == dsInsert || State() == dsSetKey) Post();
  DisableControls();
  try {
    // A filter or range could hide inserted records that the save looks up by key.
    SetFiltered(false);
    CancelRange();
    // Flushes the table to disk before the cache and journal that describe its changes are given
    // up.
    CheckDbi(DbiSaveChanges(Handle()));
    InternalSaveUpdTable();
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
}

// Writes the cache into the update table, all rows of one save in one
// transaction. An update table of another structure, or a failure while
// writing, raises and keeps the cache (and its journal), so that no change
// is lost; after a successful write the cache and the journal are emptied.
void TGlsTable::InternalSaveUpdTable() {
  _DebugWriteNewInfo("InternalSaveUpdTable()");
  if (!upd_table_enabled_ || bak_records_.empty()) return;
  std::unique_ptr<TTable> upd = MakeUpdTable();
  bool existed = upd->Exists();
  if (!existed) {
    upd->FieldDefs().Clear();
    upd->IndexDefs().Clear();
    // The new table copies the cursor's layout, so field f has the same number in both tables;
    // build relies on this when it copies by number.
    AddLayoutFieldDefs(Handle()->Layout(), upd->FieldDefs());
    upd->IndexDefs().Add("", props_->KeyFieldNames, {ixPrimary, ixUnique});
    upd->SetExclusive(true);
    upd->CreateTable();
    upd->SetExclusive(false);
  }
  upd->Open();
  TDatabase* db = upd->Database();
  bool ownTransaction = false;
  try {
    if (existed && !UpdTableCompatible(upd.get())) DatabaseError(Format(SUpdTableStructure, {UpdTableName}), this);
    upd->UpdateIndexDefs();
    // Cached keys are raw bytes of the key index, so the update table has to stand on the index
    // over the same fields before they can be looked up.
    for (int i = 0; i < upd->IndexDefs().Count(); ++i) {
      TIndexDef* d = upd->IndexDefs().Items(i);
      if (d->Fields == props_->KeyFieldNames) {
        upd->SetIndexName(d->Name);
        break;
      }
    }
    int syncNo = upd->FieldByName(props_->SyncFieldName)->FieldNo();
    // A transaction already started by the caller is joined, and then neither committed nor rolled
    // back here.
    if (db && !db->InTransaction()) {
      db->StartTransaction();
      ownTransaction = true;
    }
    hDBICur uc = upd->Handle();
    int n = Handle()->Layout().FieldCount();
    std::vector<std::uint8_t> src(static_cast<std::size_t>(RecordSize()) + 16);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(upd->RecordSize()) + 16);
    std::vector<std::uint8_t> found(row.size());
    std::vector<std::uint8_t> field(std::max(src.size(), row.size()));
    // Starts from an initialised record and copies only fields with a value, so a blank field
    // stays blank instead of becoming a zero or an empty text.
    auto build = [&](const std::uint8_t* from) {
      CheckDbi(DbiInitRecord(uc, row.data()));
      for (int f = 1; f <= n; ++f) {
        bool blank = true;
        DbiGetField(Handle(), f, from, field.data(), &blank);
        if (!blank) CheckDbi(DbiPutField(uc, f, row.data(), field.data()));
      }
    };
    auto setSync = [&](std::uint8_t* rec, std::int16_t value) { CheckDbi(DbiPutField(uc, syncNo, rec, &value)); };
    // With a built row the key is taken from its fields; without one the cached key bytes are used
    // directly. Not found is a normal answer, any other error raises. On success the cursor stands
    // on the found row, which rewrite depends on.
    auto lookup = [&](const std::uint8_t* byRecord, const TRecordKey& key) {
      DBIResult rc = byRecord ? DbiGetRecordForKey(uc, false, 0, 0, byRecord, found.data())
                              : DbiGetRecordForKey(uc, true, 0, 0, key.Key(), found.data());
      if (rc != DBIERR_NONE && rc != DBIERR_RECNOTFOUND) DbiError(rc);
      return rc == DBIERR_NONE;
    };
    // Changes the row the cursor stands on, so a successful lookup must come right before it. The
    // lock is released together with the modification.
    auto rewrite = [&](std::uint8_t* rec) {
      CheckDbi(DbiGetRecord(uc, dbiWRITELOCK, nullptr, nullptr));
      CheckDbi(DbiModifyRecord(uc, rec, true));
    };
    auto syncOf = [&](const std::uint8_t* rec, bool& blank) {
      std::int16_t v = 0;
      DbiGetField(uc, syncNo, rec, &v, &blank);
      return v;
    };
    for (auto& [key, entry] : bak_records_) {
      switch (entry.RecordStatus) {
        case rsUnmodified: break;
        case rsInserted: {
          // The content is read now, not when the insert was made, so later edits are included. A
          // record that is no longer there is skipped.
          if (DbiGetRecordForKey(Handle(), true, 0, 0, key.Key(), src.data()) != DBIERR_NONE) break;
          build(src.data());
          if (lookup(row.data(), key)) {
            bool blank;
            std::int16_t sync = syncOf(found.data(), blank);
            // If the deletion of key 7 was logged by an earlier save and 7 has been inserted again
            // since, the two together amount to a modification: the row keeps its content and its
            // status goes from rsDeleted to rsModified.
            if (!blank && (sync == rsDeleted || sync == rsModified)) {
              setSync(found.data(), rsModified);
              rewrite(found.data());
            } else {
              setSync(row.data(), rsInserted);
              rewrite(row.data());
            }
          } else {
            setSync(row.data(), rsInserted);
            CheckDbi(DbiAppendRecord(uc, row.data()));
          }
          break;
        }
        case rsModified:
        case rsDeleted: {
          const std::uint8_t* image = entry.getData();
          if (image) build(image);
          if (lookup(image ? row.data() : nullptr, key)) {
            bool blank;
            std::int16_t sync = syncOf(found.data(), blank);
            // A record whose insert is still logged stays logged as an insert, however it was
            // edited since.
            if (entry.RecordStatus == rsModified && !blank && sync == rsInserted) break;
            if (entry.RecordStatus == rsDeleted && entry.PrevRecordStatus == rsInserted && !blank &&
                sync == rsInserted) {
              // An insert this cache still holds, logged by a save killed
              // before the journal went: it goes with its record.
              CheckDbi(DbiGetRecord(uc, dbiWRITELOCK, nullptr, nullptr));
              CheckDbi(DbiDeleteRecord(uc, nullptr));
              break;
            }
            // The logged row keeps the image from the earlier save and only its status moves on: a
            // row logged as rsModified whose record is then deleted becomes rsDeleted.
            setSync(found.data(), entry.RecordStatus);
            rewrite(found.data());
          } else {
            // Inserted and deleted again with no row logged, so there is nothing to report.
            if (entry.RecordStatus == rsDeleted && entry.PrevRecordStatus == rsInserted) break;
            if (!image) DatabaseError(SUnknownRecordStatus, this);
            setSync(row.data(), entry.RecordStatus);
            CheckDbi(DbiAppendRecord(uc, row.data()));
          }
          break;
        }
        default: DatabaseError(SUnknownRecordStatus, this);
      }
    }
    if (ownTransaction) db->Commit();
  } catch (...) {
    if (ownTransaction && db->InTransaction()) db->Rollback();
    upd->Close();
    // The lookups moved this table's cursor beneath the dataset, so its idea of the current
    // position no longer holds.
    CursorPosChanged();
    throw;
  }
  upd->Close();
  // Reached only after the rows are written. If the program stops before the journal is removed,
  // the next save repeats these entries and meets its own rows, which the cases above allow for.
  bak_records_.clear();
  journal_.Remove();
  CursorPosChanged();
  Resync({});
}

// ---------------------------------------------------------------------------
// Server operations

void TGlsTable::ProgressSetup(int steps) { tables_progress::Setup(progress_bar_, steps); }

void TGlsTable::ProgressStep() { tables_progress::Step(progress_bar_); }

void TGlsTable::ProgressReset() { tables_progress::Reset(progress_bar_); }

void TGlsTable::SelectKeyIndex(AnsiString& previous) {
  // Handed out before the switch so that the caller can put the old index back. When no index
  // covers the key fields an error is raised and the index stays as it was.
  previous = IndexName();
  UpdateIndexDefs();
  for (int i = 0; i < IndexDefs().Count(); ++i) {
    TIndexDef* d = IndexDefs().Items(i);
    if (AnsiCompareText(d->Fields, props_->KeyFieldNames) == 0) {
      SetIndexName(d->Name);
      return;
    }
  }
  DatabaseError(SNoKeyIndex, this);
}

void TGlsTable::LoadFromServer() {
  if (!loader_) return;
  // Loading empties the table, and cached changes would be lost with its records.
  if (upd_table_enabled_ && !bak_records_.empty()) DatabaseError(SUnsavedChanges, this);
  // Saved changes not yet sent would be lost with the update table.
  if (!UpdTableName.empty()) {
    std::unique_ptr<TTable> pending = MakeUpdTable();
    if (pending->Exists()) {
      pending->Open();
      int n = pending->RecordCount();
      pending->Close();
      if (n > 0) DatabaseError(SUnappliedChanges, this);
    }
  }
  // Eight is the number of ProgressStep calls on the successful path.
  ProgressSetup(8);
  bool savedUpd = upd_table_enabled_, savedExclusive = Exclusive(), wasOpen = Active();
  try {
    ProgressStep();
    // Exclusive use can be changed only while the table is closed. With updates switched off as
    // well, the records the loader brings in are not taken for user changes.
    Close();
    SetExclusive(true);
    upd_table_enabled_ = false;
    DisableControls();
    try {
      SetFiltered(false);
      ProgressStep();
      EmptyTable();
      ProgressStep();
      std::unique_ptr<TTable> upd = MakeUpdTable();
      if (!UpdTableName.empty() && upd->Exists()) upd->DeleteTable();
      journal_.SetTablePath(TableFilePath());
      // A journal left behind would be replayed over the freshly loaded records at the next
      // opening.
      journal_.Remove();
      ProgressStep();
      try {
        Open();
        ProgressStep();
        loader_->Load(this);
      } catch (...) {
        Close();
        throw;
      }
      ProgressStep();
      Close();
    } catch (...) {
      // The settings go back before the reopening, so the table comes up again as the caller had
      // it.
      upd_table_enabled_ = savedUpd;
      SetExclusive(savedExclusive);
      if (wasOpen) Open();
      EnableControls();
      throw;
    }
    upd_table_enabled_ = savedUpd;
    SetExclusive(savedExclusive);
    ProgressStep();
    if (wasOpen) Open();
    EnableControls();
    ProgressStep();
  } catch (...) {
    ProgressReset();
    throw;
  }
  ProgressReset();
}

void TGlsTable::RefreshFromServer() {
  if (!loader_) return;
  CheckActive();
  if (!upd_table_enabled_) DatabaseError(SUpdTableEnabled, this);
  if (IsChanged()) DatabaseError(SUnsavedChanges, this);
  if (IsUpdTableChanged()) DatabaseError(SUnappliedChanges, this);
  AnsiString previous;
  SelectKeyIndex(previous);
  ProgressSetup(2);
  // Taken after the switch to the key index and restored before switching back, because a bookmark
  // belongs to the index it was made under.
  TBookmarkStr mark = Bookmark();
  DisableControls();
  try {
    SetFiltered(false);
    ProgressStep();
    loader_->Refresh(this);
    ProgressStep();
  } catch (...) {
    if (!mark.empty() && BookmarkValid(mark)) SetBookmark(mark);
    EnableControls();
    SetIndexName(previous);
    ProgressReset();
    throw;
  }
  if (!mark.empty() && BookmarkValid(mark)) SetBookmark(mark);
  EnableControls();
  SetIndexName(previous);
  ProgressReset();
  Refresh();
}

int TGlsTable::ApplyToServer() {
  if (!loader_) return 0;
  CheckActive();
  if (!upd_table_enabled_) DatabaseError(SUpdTableEnabled, this);
  if (IsChanged()) DatabaseError(SUnsavedChanges, this);
  AnsiString previous;
  SelectKeyIndex(previous);
  ProgressSetup(7);
  // A remaining of -1 means the rows were never counted, which differs from 0, where all are gone.
  int result = 0, remaining = -1;
  bool applied = false;
  try {
    std::unique_ptr<TTable> upd = MakeUpdTable();
    ProgressStep();
    if (upd->Exists()) {
      upd->Open();
      bool compatible = UpdTableCompatible(upd.get());
      upd->UpdateIndexDefs();
      for (int i = 0; i < upd->IndexDefs().Count(); ++i) {
        TIndexDef* d = upd->IndexDefs().Items(i);
        if (AnsiCompareText(d->Fields, props_->KeyFieldNames) == 0) {
          upd->SetIndexName(d->Name);
          break;
        }
      }
      ProgressStep();
      // A table of another structure is not sent, but its rows are still counted below and it is
      // left in place.
      if (compatible && upd->RecordCount() > 0) {
        TBookmarkStr mark = Bookmark();
        DisableControls();
        try {
          SetFiltered(false);
          result = loader_->Apply(this, upd.get());
          applied = true;
        } catch (...) {
          if (!mark.empty() && BookmarkValid(mark)) SetBookmark(mark);
          EnableControls();
          upd->Close();
          throw;
        }
        if (!mark.empty() && BookmarkValid(mark)) SetBookmark(mark);
        EnableControls();
      }
      ProgressStep();
      if (upd->Active()) {
        remaining = upd->RecordCount();
        upd->Close();
      }
      ProgressStep();
    }
    // Rows are thrown away only after the loader ran and either returned 0 or left none; otherwise
    // the table stays for another attempt.
    if (applied && upd->Exists() && (result == 0 || remaining == 0)) upd->DeleteTable();
    ProgressStep();
    // The smaller number wins: if the loader returns 3 and 2 rows remain the result is 2, and with
    // none remaining it is 0.
    if (remaining < result) result = remaining;
  } catch (...) {
    SetIndexName(previous);
    if (Active()) Refresh();
    ProgressReset();
    throw;
  }
  SetIndexName(previous);
  if (Active()) Refresh();
  ProgressReset();
  // Without an update table to count the result is -1, so a caller can tell this from 0.
  return applied || remaining >= 0 ? result : -1;
}

void TGlsTable::TransferToServer() {
  if (!loader_) return;
  CheckActive();
  if (!upd_table_enabled_) DatabaseError(SUpdTableEnabled, this);
  if (IsChanged()) DatabaseError(SUnsavedChanges, this);
  ProgressSetup(4);
  TBookmarkStr mark = Bookmark();
  ProgressStep();
  DisableControls();
  try {
    SetFiltered(false);
    ProgressStep();
    loader_->Transfer(this);
    ProgressStep();
  } catch (...) {
    if (!mark.empty() && BookmarkValid(mark)) SetBookmark(mark);
    EnableControls();
    ProgressReset();
    throw;
  }
  if (!mark.empty() && BookmarkValid(mark)) SetBookmark(mark);
  EnableControls();
  std::unique_ptr<TTable> upd = MakeUpdTable();
  // Reached only when the transfer succeeded, so a failed one keeps the logged changes.
  if (upd->Exists()) upd->DeleteTable();
  ProgressStep();
  ProgressReset();
}

int TGlsTable::ServerRecordsCount() {
  CheckActive();
  // The table must be open even when there is no loader, in which case the count is 0.
  return loader_ ? loader_->RecordsCount(this) : 0;
}

int TGlsTable::RemoteTableNumberChanges() {
  CheckActive();
  return loader_ ? loader_->ChangeCount(this) : 0;
}
