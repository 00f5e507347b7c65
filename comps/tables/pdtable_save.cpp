// The entries table's saving and cancelling (the update table, the pack),
// and its server operations through the loader.
#include <cstring>

#include "comps/tables/layoutdefs.h"
#include "comps/tables/pdtable.h"
#include "comps/tables/progress.h"
#include "comps/tables/resstrs.h"
#include "platform/db/bde.h"
#include "platform/db/session.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/comctrls.h"

namespace {

// Moves cached changes out of the entries table and exchanges records with the server. A save
// posts the open edit, logs the change cache into the update table in one transaction, marks the
// journal, packs deleted records away and leaves the table closed; a cancel restores the cached
// records and then packs the same way. Server operations refuse to start over unsaved changes,
// lend the table to the loader, and drop the cache entries that a refresh or apply produced. The
// change cache, the journal and the pack flags tie these paths together, so the order log, mark,
// pack, remove journal must hold.
TBalanceFastExecute balance_fast_execute = nullptr;

// Raises on anything but success. Calls where "not found" or a file end is an expected answer keep
// their code and test it first.
void CheckDbi(DBIResult rc) {
  if (rc != DBIERR_NONE) DbiError(rc);
}

// An update table that no longer has the table's structure: logging into it
// would lose the changes, so the save stops and the changes stay cached.
constexpr char SUpdTableStructure[] = "Update table %s does not match the table's structure";

// dsSetKey counts as well, so a half-entered search key is also posted or cancelled before the
// cursor is moved.
bool IsEditState(TDataSetState s) { return s == dsEdit || s == dsInsert || s == dsSetKey; }

// An expression index has no field list, so its expression stands in; an index whose expression is
// just the stamp field's name is then found like a plain one.
AnsiString IndexFieldsOf(TIndexDef* d) { return d->Fields.empty() ? d->Expression : d->Fields; }

}  // namespace

// One pointer serves every table in the process. While it is null, RecalcBalance reports false
// whenever there are cached changes to account for.
void SetBalanceFastExecute(TBalanceFastExecute fn) { balance_fast_execute = fn; }

// Keeps the four open and close handlers while PackDeleted clears them for its own reopening.
// Nothing is restored on destruction: each way out, normal or by exception, has to call Restore,
// and the table must outlive this object.
struct TPDTable::SavedHandlers {
  explicit SavedHandlers(TPDTable* t)
      : table(t), events{&t->BeforeOpen, &t->AfterOpen, &t->BeforeClose, &t->AfterClose} {
    for (int i = 0; i < 4; ++i) saved[i] = events[i]->Handler;
  }
  // The closures themselves are copied: an empty handler stays empty.
  void Restore() {
    for (int i = 0; i < 4; ++i) events[i]->Handler = saved[i];
  }
  TPDTable* table;
  TDataSetNotifyEvent* events[4];
  TDataSetNotifyEvent::Function saved[4];
};

// ---------------------------------------------------------------------------
// The update table

std::unique_ptr<TTable> TPDTable::MakeUpdTable() {
  // The component has no owner, so the returned pointer alone frees it. It comes back closed and
  // the file may not exist yet; callers test Exists before opening.
  auto t = std::make_unique<TTable>(nullptr);
  t->SetDatabaseName(DatabaseName());
  t->SetTableName(UpdTableName);
  t->SetTableType(ttDBase);
  return t;
}

// The update table takes the table's stored fields with their names, types
// and sizes, and an index on the stamp field.
void TPDTable::CreateUpdTable(TTable* upd) {
  // Needs the entries table open, because the layout comes from its cursor and the name of the
  // index from its bound stamp field.
  upd->FieldDefs().Clear();
  upd->IndexDefs().Clear();
  AddLayoutFieldDefs(Handle()->Layout(), upd->FieldDefs());
  // Stamps are base-62 digits: their index orders them byte by byte. The
  // index is made with the table, so a table without it never exists (a
  // process killed between two steps would leave one that saves cannot use).
  AnsiString stamp = GetStampField()->FieldName();
  upd->IndexDefs().Add(stamp, stamp, {ixOrdinal});
  // Exclusive use lasts for the creation only; InternalSaveUpdTable then opens the new table
  // shared.
  upd->SetExclusive(true);
  upd->CreateTable();
  upd->SetExclusive(false);
}

// Only stored fields count: with 12 data fields and 2 calculated ones the update table must have
// 12. The comparison goes by position, so the same fields in another order are a mismatch; this
// matters because rows are later copied by field number.
bool TPDTable::UpdTableEqual(TTable* upd) {
  int n = 0;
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

// Turns each cache entry into at most one row per stamp, with the record status in the sync field.
// The cache itself is left untouched, so a save that fails here can simply be run again.
void TPDTable::InternalSaveUpdTable() {
  if (!upd_table_enabled_ || bak_records_.empty()) return;
  std::unique_ptr<TTable> upd = MakeUpdTable();
  bool created = false;
  if (!upd->Exists()) {
    CreateUpdTable(upd.get());
    created = true;
  }
  upd->Open();
  TDatabase* db = upd->Database();
  bool ownTransaction = false;
  try {
    // A table created a moment ago was built from this very layout and needs no comparison.
    if (!created && !UpdTableEqual(upd.get())) {
      _DebugWriteNewInfo("InternalSaveUpdTable(), bEqualStruct=false");
      DatabaseError(Format(SUpdTableStructure, {UpdTableName}), this);
    }
    AnsiString stampName = GetStampField()->FieldName();
    upd->UpdateIndexDefs();
    // findStamp searches through the current index, so the stamp index has to be selected before
    // any entry is handled.
    for (int i = 0; i < upd->IndexDefs().Count(); ++i) {
      TIndexDef* d = upd->IndexDefs().Items(i);
      if (IndexFieldsOf(d) == stampName) {
        upd->SetIndexName(d->Name);
        break;
      }
    }
    // The rows of one save are written together or not at all.
    if (db && !db->InTransaction()) {
      // If the database is already in a transaction, the rows join it, and committing or rolling
      // back stays with whoever started it.
      db->StartTransaction();
      ownTransaction = true;
    }
    hDBICur uc = upd->Handle();
    const dbe::RecordLayout& ul = uc->Layout();
    int n = Handle()->Layout().FieldCount();
    std::vector<std::uint8_t> src(static_cast<std::size_t>(RecordSize()) + 16);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(upd->RecordSize()) + 16);
    // Holds one field value from either table, hence the larger of the two record sizes.
    std::vector<std::uint8_t> field(static_cast<std::size_t>(std::max(RecordSize(), upd->RecordSize())) + 16);
    std::vector<char> stamp(static_cast<std::size_t>(GetStampField()->Size()) + 2);
    // The layout counts fields from 0 and the Dbi calls from 1. An absent field gives -1 + 1 = 0,
    // which the next check rejects.
    int syncNo = ul.IndexOf(props_->SyncFieldName) + 1;
    if (syncNo < 1) DatabaseError(Format("Field '%s' not found", {props_->SyncFieldName}), upd.get());
    // Builds an update row in the row buffer from a record of the entries table. Blank fields are
    // skipped and keep the blank state of the initialised record. The sync field is written last,
    // since the loop has just copied the record's own value into it.
    auto build = [&](const std::uint8_t* from, std::int16_t sync) {
      CheckDbi(DbiInitRecord(uc, row.data()));
      for (int f = 1; f <= n; ++f) {
        bool blank = true;
        DbiGetField(Handle(), f, from, field.data(), &blank);
        if (!blank) CheckDbi(DbiPutField(uc, f, row.data(), field.data()));
      }
      CheckDbi(DbiPutField(uc, syncNo, row.data(), &sync));
    };
    // Looks for the update row with the same stamp; on a hit the cursor stands on it and the row
    // buffer holds it. A blank stamp also returns DBIERR_NONE, without searching, so callers must
    // look at blank before they trust the code.
    auto findStamp = [&](const std::uint8_t* from, bool& blank) {
      std::fill(stamp.begin(), stamp.end(), 0);
      DbiGetField(Handle(), stamp_field_no_, from, stamp.data(), &blank);
      if (blank) return DBIERR_NONE;
      return DbiGetRecordForKey(uc, true, 0, 0, stamp.data(), row.data());
    };
    for (auto& [recNo, entry] : bak_records_) {
      switch (entry.RecordStatus) {
        case rsUnmodified: _DebugWriteNewInfo("InternalSaveUpdTable(), switch(rsUnmodified), no action"); break;
        case rsInserted: {
          // An insert has no earlier state, so the record's present contents are logged. A record
          // number that can no longer be reached is passed over instead of stopping the save.
          DBIResult rc = DbiSetToRecordNo(Handle(), recNo);
          if (rc == DBIERR_BOF || rc == DBIERR_EOF || rc == DBIERR_RECNOTFOUND) {
            _DebugWriteNewInfo("InternalSaveUpdTable(), switch(rsInsert), switch(DBIERR_.../RECNO_NOTFOUND), rc: " +
                               IntToStr(rc) + ", no action");
            break;
          }
          CheckDbi(rc);
          CheckDbi(DbiGetRecord(Handle(), dbiNOLOCK, src.data(), nullptr));
          // A save that is run again (after a crash between logging and
          // packing) finds its own insert by the stamp and rewrites it.
          bool blank = true;
          DBIResult found = findStamp(src.data(), blank);
          build(src.data(), rsInserted);
          if (!blank && found == DBIERR_NONE) {
            // The null buffer asks for the lock alone; reading the record here would overwrite the
            // row just built.
            CheckDbi(DbiGetRecord(uc, dbiWRITELOCK, nullptr, nullptr));
            CheckDbi(DbiModifyRecord(uc, row.data(), true));
          } else {
            // Not found is the normal case for a first save; any other code is a real error and
            // must not end in an append.
            if (!blank && found != DBIERR_RECNOTFOUND) CheckDbi(found);
            CheckDbi(DbiAppendRecord(uc, row.data()));
          }
          _DebugWriteNewInfo("InternalSaveUpdTable(), switch(rsInsert), switch(DBIERR_NONE/RECNO_FOUND), upd->append");
          break;
        }
        case rsModified:
        case rsDeleted: {
          if (entry.RecordStatus == rsDeleted && entry.PrevRecordStatus == rsInserted) {
            // Nothing to log; but a save killed after the update table's
            // commit and before the journal's saved mark has logged the
            // insert already: that row goes with its record.
            const bool savedShow = Handle()->ShowDeleted();
            // The record is already deleted, and its stamp can be read only while deleted records
            // are shown. The flag is put back before any call below that can raise.
            Handle()->SetShowDeleted(true);
            const bool read = DbiSetToRecordNo(Handle(), recNo) == DBIERR_NONE &&
                              DbiGetRecord(Handle(), dbiNOLOCK, src.data(), nullptr) == DBIERR_NONE;
            Handle()->SetShowDeleted(savedShow);
            bool blank = true;
            if (read && findStamp(src.data(), blank) == DBIERR_NONE && !blank) {
              std::int16_t sync = 0;
              bool syncBlank = true;
              DbiGetField(uc, syncNo, row.data(), &sync, &syncBlank);
              // Only a row still marked as inserted is dropped. A row with another status falls
              // through and stays.
              if (!syncBlank && sync == rsInserted) {
                CheckDbi(DbiGetRecord(uc, dbiWRITELOCK, nullptr, nullptr));
                CheckDbi(DbiDeleteRecord(uc, nullptr));
                _DebugWriteNewInfo("InternalSaveUpdTable(), switch(rsDeleted), PrevRecordStatus==rsInserted, "
                                   "upd->delete of the insert an earlier save logged");
                break;
              }
            }
            _DebugWriteNewInfo("InternalSaveUpdTable(), switch(rsDeleted), PrevRecordStatus==rsInserted, no action");
            break;
          }
          if (!entry.getData())
            throw Exception(AnsiString("itr->second.getData()==NULL, file: ") + __FILE__ + ", line: " +
                            IntToStr(__LINE__));
          bool blank = true;
          // The search uses the stamp from before the change, because that is the one an earlier
          // row for this record would carry.
          DBIResult rc = findStamp(entry.getData(), blank);
          if (blank) {
            _DebugWriteNewInfo("InternalSaveUpdTable(), switch(rsModified/rsDeleted), Blank=true, no action");
            break;
          }
          if (rc == DBIERR_RECNOTFOUND) {
            // The first logged change of a record stores its before-image, not its new values;
            // those stay in the entries table.
            build(entry.getData(), entry.RecordStatus);
            CheckDbi(DbiAppendRecord(uc, row.data()));
            _DebugWriteNewInfo(
                "InternalSaveUpdTable(), switch(rsModified/rsDeleted), blank=false, switch(DBIERR_RECNOTFOUND), "
                "upd->append");
            break;
          }
          CheckDbi(rc);
          std::int16_t sync = 0;
          bool syncBlank = true;
          DbiGetField(uc, syncNo, row.data(), &sync, &syncBlank);
          // Merges with a row from an earlier save: inserted then modified stays inserted,
          // inserted then deleted becomes deleted, modified then deleted becomes deleted.
          if (entry.RecordStatus == rsDeleted || syncBlank || sync != rsInserted) {
            // The row is read again under the lock and only its sync field changes, so the
            // contents logged first survive later saves.
            CheckDbi(DbiGetRecord(uc, dbiWRITELOCK, row.data(), nullptr));
            std::int16_t value = entry.RecordStatus;
            CheckDbi(DbiPutField(uc, syncNo, row.data(), &value));
            CheckDbi(DbiModifyRecord(uc, row.data(), true));
            _DebugWriteNewInfo(
                "InternalSaveUpdTable(), switch(rsModified/rsDeleted), blank=false, switch(DBIERR_NONE/RECFOUND), "
                "(RecordStatus==rsDeleted || Blank || nSyncValue!=rsInserted)=true, upd->modify");
          } else {
            _DebugWriteNewInfo(
                "InternalSaveUpdTable(), switch(rsModified/rsDeleted), blank=false, switch(DBIERR_NONE/RECFOUND), "
                "(RecordStatus==rsDeleted || Blank || nSyncValue!=rsInserted)=false, no action");
          }
          break;
        }
        // Raising here undoes the rows already written, provided the transaction was started by
        // this method.
        default: DatabaseError(SUnknownRecordStatus, this);
      }
    }
    if (ownTransaction) db->Commit();
  } catch (...) {
    // Asks the database again, since the exception may come from the Commit itself, with the
    // transaction already over.
    if (ownTransaction && db->InTransaction()) db->Rollback();
    upd->Close();
    throw;
  }
  upd->Close();
}

// Returns 0 when the update table is disabled, does not exist or has another structure, so 0 does
// not prove that the file is absent or empty.
int TPDTable::UpdTableNumberChanges() {
  CheckActive();
  if (!upd_table_enabled_) return 0;
  std::unique_ptr<TTable> upd = MakeUpdTable();
  if (!upd->Exists()) return 0;
  upd->Open();
  int n = UpdTableEqual(upd.get()) ? upd->RecordCount() : 0;
  upd->Close();
  return n;
}

// ---------------------------------------------------------------------------
// Saving and cancelling

void TPDTable::PackDeleted() {
  // Removes deleted records for good and leaves the table closed, whether or not there was
  // anything to pack. The caller must hold a SavedHandlers, because the four events are cleared
  // here and not put back.
  bool savedExclusive = Exclusive();
  bool savedShow = show_deleted_;
  packing_ = false;
  try {
    int before = RecordCount();
    // Switches the view of deleted records and compares counts: 100 records before and 97 after,
    // or 97 and then 100, mean three deleted ones and a pack; equal counts mean none.
    SetShowDeleted(!backup_enabled_);
    int after = RecordCount();
    packing_ = before != after;
    Close();
    if (packing_) {
      // The close above still fires the program's handlers. The reopening that follows is internal
      // and must not, so they are cleared between the two.
      BeforeOpen = nullptr;
      AfterOpen = nullptr;
      BeforeClose = nullptr;
      AfterClose = nullptr;
      // Packing rewrites the file and needs it exclusively, and the mode can change only while the
      // table is closed.
      SetExclusive(true);
      Open();
      try {
        if (TraceOn()) {
          AnsiString all, exact;
          TraceCounts(all, exact);
          _DebugWriteNewInfo("DbiPackTable()", all, exact);
        }
        CheckDbi(DbiPackTable(nullptr, Handle(), "", "", true));
        _DebugWriteNewInfo("DbiPackTable()->end");
      } catch (...) {
        Close();
        throw;
      }
      Close();
    }
  } catch (...) {
    if (Active()) Close();
    SetExclusive(savedExclusive);
    // The field is set directly, as the table is closed and has no cursor to switch.
    show_deleted_ = savedShow;
    packing_ = false;
    throw;
  }
  SetExclusive(savedExclusive);
  show_deleted_ = savedShow;
  packing_ = false;
}

// Only packs. The changes must have been logged before, or the pack removes deleted records that
// the update table knows nothing of.
void TPDTable::InternalSaveChanges() {
  _DebugWriteNewInfo("InternalSaveChanges()");
  PackDeleted();
}

// Logs the changes into the update table, then packs and closes. Logging
// that fails (or an update table of another structure) raises and leaves
// the table open with its changes. Once logged, the journal marks them as
// saved, so that a crash before the pack neither loses nor repeats them;
// the journal goes after the pack.
void TPDTable::SaveChanges() {
  _DebugWriteNewInfo("SaveChanges()");
  CheckActive();
  // Posting first puts the open edit into the cache, so it is logged with the rest. If Post
  // raises, nothing has been altered yet.
  if (IsEditState(State())) Post();
  SavedHandlers handlers(this);
  DisableControls();
  try {
    // A filter or range would distort the record counts PackDeleted compares and could hide cached
    // records from the logging.
    SetFiltered(false);
    CancelRange();
    InternalSaveUpdTable();
    // A journal may exist with an empty cache; it is marked too, so that it cannot bring back
    // changes after the pack.
    if (!bak_records_.empty() || journal_.Exists()) {
      BeginJournal();
      std::uint32_t count = 0;
      DbiGetRecordCount(Handle(), count);
      journal_.AppendSaved(count);
      // The pack is due from here: the closing before the pack keeps the
      // journal that says so, should the pack then fail.
      pack_pending_ = true;
    }
    InternalSaveChanges();
    journal_.Remove();
  } catch (...) {
    // A failure while logging leaves the table open, one in the pack leaves it closed. In both
    // cases the journal has not been removed.
    handlers.Restore();
    EnableControls();
    throw;
  }
  if (Active()) Close();
  handlers.Restore();
  EnableControls();
}

// First half of a cancel: puts the cached records back but keeps the table open, so that the
// balance can be recalculated before EndCancelChanges packs and closes. Needs the backup, which
// holds the before-images.
void TPDTable::BeginCancelChanges() {
  _DebugWriteNewInfo("BeginCancelChanges()");
  CheckActive();
  if (IsEditState(State())) Cancel();
  if (!backup_enabled_) DatabaseError(SBackupEnabled, this);
  DisableControls();
  try {
    SetFiltered(false);
    CancelRange();
    std::vector<std::int32_t> keys;
    // The record numbers are copied first, so the loop holds no iterator into the cache while
    // InternalRestore works on it.
    for (auto& [recNo, entry] : bak_records_) keys.push_back(recNo);
    for (std::int32_t recNo : keys) {
      DBIResult rc = DbiSetToRecordNo(Handle(), recNo);
      if (rc == DBIERR_BOF || rc == DBIERR_EOF || rc == DBIERR_RECNOTFOUND) continue;
      CheckDbi(rc);
      InternalRestore(true);
    }
    // The Dbi calls moved the cursor behind the dataset's back; its buffers must be read again
    // from the new position.
    CursorPosChanged();
    Resync({});
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
}

// Second half of a cancel. It restores nothing itself, and removes the journal only once the pack
// has succeeded, so it has to follow BeginCancelChanges.
void TPDTable::EndCancelChanges() {
  _DebugWriteNewInfo("EndCancelChanges()");
  CheckActive();
  if (IsEditState(State())) Cancel();
  if (!backup_enabled_) DatabaseError(SBackupEnabled, this);
  SavedHandlers handlers(this);
  DisableControls();
  try {
    SetFiltered(false);
    CancelRange();
    PackDeleted();
    journal_.Remove();
  } catch (...) {
    handlers.Restore();
    EnableControls();
    throw;
  }
  handlers.Restore();
  EnableControls();
}

void TPDTable::CancelChanges() {
  // The balance comes in between because it needs restored records in an open table. RecalcBalance
  // catches its own exceptions, so a failed balance does not stop the cancel.
  BeginCancelChanges();
  RecalcBalance();
  EndCancelChanges();
  _DebugWriteNewInfo("CancelChanges()");
}

// ---------------------------------------------------------------------------
// Server operations

void TPDTable::ProgressSetup(int steps) { tables_progress::Setup(progress_bar_, steps); }

void TPDTable::ProgressStep() { tables_progress::Step(progress_bar_); }

void TPDTable::ProgressReset() { tables_progress::Reset(progress_bar_); }

// Makes the stamp index current and hands back the former index name for the caller to restore.
// Names compare without regard to case; without such an index it raises and leaves the current one
// in place.
void TPDTable::SelectStampIndex(AnsiString& previous) {
  UpdateIndexDefs();
  previous = IndexName();
  for (int i = 0; i < IndexDefs().Count(); ++i) {
    TIndexDef* d = IndexDefs().Items(i);
    if (AnsiCompareText(IndexFieldsOf(d), GetStampField()->FieldName()) == 0) {
      SetIndexName(d->Name);
      return;
    }
  }
  DatabaseError(SNoKeyIndex, this);
}

void TPDTable::RecalcBalance() {
  _DebugWriteNewInfo("RecalcBalance()");
  balance_recalculated_ = false;
  try {
    if (AutoRecalcBalance && balance_) {
      // No cached change means no record to account for, so the balance counts as up to date
      // without being run.
      if (bak_records_.empty()) {
        balance_recalculated_ = true;
      } else {
        _DebugWriteInfo("if( BakRecords.size() > 0 )->call FastExecute");
        balance_recalculated_ = balance_fast_execute && balance_fast_execute(balance_);
      }
    } else {
      _DebugWriteInfo("if( FAutoRecalcBalance && FBalanceObj )->else");
    }
  } catch (const Exception& e) {
    _DebugWriteInfo("catch(...)->Exception: " + e.Message);
    balance_recalculated_ = false;
  }
  _DebugWriteInfo(AnsiString("RecalcBalance()->end, FBalanceRecalculated = ") +
                  (balance_recalculated_ ? "true" : "false"));
}

// Replaces the whole local table with the server's records. It does nothing without a loader and
// refuses while changes are unsaved or still wait in the update table.
void TPDTable::LoadFromServer() {
  if (!loader_) return;
  balance_recalculated_ = false;
  // A successful load passes eight ProgressStep calls, so a step added or removed below has to
  // change this number.
  ProgressSetup(8);
  try {
    if ((backup_enabled_ || upd_table_enabled_) && !bak_records_.empty()) DatabaseError(SUnsavedChanges, this);
    // Saved changes not yet sent would be lost with the update table.
    if (!UpdTableName.empty()) {
      std::unique_ptr<TTable> pending = MakeUpdTable();
      if (pending->Exists()) {
        pending->Open();
        // Counts rows whatever the structure, unlike UpdTableNumberChanges, so changes logged
        // under an older layout also block the load.
        int n = pending->RecordCount();
        pending->Close();
        if (n > 0) DatabaseError(SUnappliedChanges, this);
      }
    }
    bool savedBackup = backup_enabled_, savedUpd = upd_table_enabled_, savedExclusive = Exclusive();
    bool wasOpen = Active();
    ProgressStep();
    Close();
    SetExclusive(true);
    // With both switches off, the loaded records are not cached as local changes.
    backup_enabled_ = upd_table_enabled_ = false;
    DisableControls();
    try {
      SetFiltered(false);
      ProgressStep();
      EmptyTable();
      ProgressStep();
      std::unique_ptr<TTable> upd = MakeUpdTable();
      if (!UpdTableName.empty() && upd->Exists()) upd->DeleteTable();
      journal_.SetTablePath(TableFilePath());
      journal_.Remove();  // the store's records replace every local change
      ProgressStep();
      try {
        Open();
        ProgressStep();
        loader_->Load(this);
      } catch (...) {
        ProgressStep();
        Close();
        throw;
      }
      ProgressStep();
      Close();
    } catch (...) {
      // Switches and mode go back before the reopening, so that the table opens the way it was
      // open before.
      backup_enabled_ = savedBackup;
      upd_table_enabled_ = savedUpd;
      SetExclusive(savedExclusive);
      if (wasOpen) Open();
      EnableControls();
      throw;
    }
    backup_enabled_ = savedBackup;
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

// What refreshing from and applying to the server both require: an open
// table, a backup where the balance is recalculated automatically, the
// update table enabled and no unsaved change. The balance is marked not
// recalculated before anything is checked.
void TPDTable::CheckServerExchange() {
  CheckActive();
  balance_recalculated_ = false;
  if (AutoRecalcBalance && !backup_enabled_) DatabaseError(SBackupEnabled, this);
  if (!upd_table_enabled_) DatabaseError(SUpdTableEnabled, this);
  if (!bak_records_.empty()) DatabaseError(SUnsavedChanges, this);
}

void TPDTable::RefreshFromServer() {
  if (!loader_) return;
  CheckServerExchange();
  // Logged changes have to be applied before a refresh, or the server's records could overwrite
  // edits it has not received.
  if (IsUpdTableChanged()) DatabaseError(SUnappliedChanges, this);
  AnsiString previous;
  SelectStampIndex(previous);
  ProgressSetup(4);
  bool saveNeeded = false;
  try {
    ProgressStep();
    TBookmarkStr mark = Bookmark();
    DisableControls();
    try {
      SetFiltered(false);
      loader_->Refresh(this, saveNeeded);
      ProgressStep();
      // Must run before the cache is cleared. The cache was empty at the start, so its entries now
      // stem from the refresh, and RecalcBalance would skip its work on an empty one.
      RecalcBalance();
    } catch (...) {
      bak_records_.clear();
      RemarkPackDue();
      if (BookmarkValid(mark)) SetBookmark(mark);
      EnableControls();
      SetIndexName(previous);
      throw;
    }
    // What the loader wrote came from the server and must not be logged as local changes by the
    // SaveChanges below.
    bak_records_.clear();
    if (!mark.empty() && BookmarkValid(mark)) SetBookmark(mark);
    EnableControls();
    SetIndexName(previous);
    ProgressStep();
    // With the cache empty this logs nothing and only packs; it also leaves the table closed,
    // which callers must expect.
    if (saveNeeded) SaveChanges();
    else if (Active()) Refresh();
    ProgressStep();
  } catch (...) {
    ProgressReset();
    throw;
  }
  ProgressReset();
}

// Sends the update table's rows through the loader and returns the smaller of the loader's result
// and the rows left: 5 and 2 give 2, 0 and 4 give 0. If there was no update table, remaining is
// still -1 and that is returned.
int TPDTable::ApplyToServer() {
  int result = 0;
  if (!loader_) return 0;
  CheckServerExchange();
  ProgressSetup(9);
  AnsiString previous;
  bool saveNeeded = false, applied = false;
  int remaining = -1;
  try {
    ProgressStep();
    SelectStampIndex(previous);
    std::unique_ptr<TTable> upd = MakeUpdTable();
    // The packs below need the update table exclusively, so it is opened that way from the start.
    upd->SetExclusive(true);
    ProgressStep();
    try {
      if (upd->Exists()) {
        upd->Open();
        bool equal = UpdTableEqual(upd.get());
        upd->UpdateIndexDefs();
        for (int i = 0; i < upd->IndexDefs().Count(); ++i) {
          TIndexDef* d = upd->IndexDefs().Items(i);
          if (AnsiCompareText(IndexFieldsOf(d), GetStampField()->FieldName()) == 0) {
            upd->SetIndexName(d->Name);
            break;
          }
        }
        // An update table that is empty or of another structure is not handed to the loader;
        // applied stays false, which also protects it from the deletion below.
        if (equal && upd->RecordCount() > 0) {
          TBookmarkStr mark = Bookmark();
          ProgressStep();
          DisableControls();
          try {
            SetFiltered(false);
            result = loader_->Apply(this, upd.get(), saveNeeded);
            applied = true;
            ProgressStep();
            RecalcBalance();
          } catch (...) {
            bak_records_.clear();
            RemarkPackDue();
            if (BookmarkValid(mark)) SetBookmark(mark);
            EnableControls();
            throw;
          }
          bak_records_.clear();
          if (!mark.empty() && BookmarkValid(mark)) SetBookmark(mark);
          EnableControls();
          ProgressStep();
        }
      }
    } catch (...) {
      if (upd->Active()) {
        // The pack's code is ignored here, so the exception already under way is the one the
        // caller sees.
        if (upd->RecordCount() > 0) DbiPackTable(nullptr, upd->Handle(), "", "", true);
        upd->Close();
      }
      SetIndexName(previous);
      throw;
    }
    if (upd->Active()) {
      remaining = upd->RecordCount();
      if (result > 0 || remaining > 0) CheckDbi(DbiPackTable(nullptr, upd->Handle(), "", "", true));
      upd->Close();
    }
    ProgressStep();
    // After an apply the table goes if the loader returned 0 or no row is left. With a result of 2
    // and 2 rows left it stays for the next attempt.
    if (applied && upd->Exists() && (result == 0 || remaining == 0)) upd->DeleteTable();
    ProgressStep();
    if (remaining < result) result = remaining;
    upd.reset();
    ProgressStep();
    SetIndexName(previous);
    if (saveNeeded) SaveChanges();
    else if (Active()) Refresh();
    ProgressStep();
  } catch (...) {
    ProgressReset();
    throw;
  }
  ProgressReset();
  return result;
}

// Hands the table to the loader's Transfer. Unlike a refresh it neither checks for logged changes
// nor selects the stamp index.
void TPDTable::TransferToServer() {
  if (!loader_) return;
  CheckActive();
  balance_recalculated_ = false;
  if (!upd_table_enabled_) DatabaseError(SUpdTableEnabled, this);
  if (!bak_records_.empty()) DatabaseError(SUnsavedChanges, this);
  ProgressSetup(4);
  try {
    ProgressStep();
    TBookmarkStr mark = Bookmark();
    ProgressStep();
    DisableControls();
    try {
      SetFiltered(false);
      loader_->Transfer(this);
    } catch (...) {
      if (!mark.empty() && BookmarkValid(mark)) SetBookmark(mark);
      EnableControls();
      throw;
    }
    if (!mark.empty() && BookmarkValid(mark)) SetBookmark(mark);
    EnableControls();
    ProgressStep();
    std::unique_ptr<TTable> upd = MakeUpdTable();
    ProgressStep();
    // Reached only when the transfer succeeded; the logged changes are dropped together with the
    // file.
    if (upd->Exists()) upd->DeleteTable();
  } catch (...) {
    ProgressReset();
    throw;
  }
  ProgressReset();
}

// The table must be open even when no loader is set. Without one the answer is 0, the same as for
// a server table with no records.
int TPDTable::ServerRecordsCount() {
  CheckActive();
  return loader_ ? loader_->RecordsCount(this) : 0;
}

int TPDTable::RemoteTableNumberChanges() {
  CheckActive();
  return loader_ ? loader_->ChangeCount(this) : 0;
}
