// The entries-table loader of file-server mode (see pdflload.h).
#include "sync/pdflload.h"

#include "platform/rtl/classinfo.h"

#include "platform/db/fields.h"
#include "sync/sr_flmn.h"

TPDFileLoader::TPDFileLoader(TFileServerManager* manager) : TFileLoaderCore(manager) { Sender = this; }

TPDFileLoader::~TPDFileLoader() = default;

// Folds successive changes of one record into a single cache entry keyed by record number. A first
// change creates the entry; later ones adjust its status. A modification of an entry already
// marked modified or inserted matches no branch and changes nothing, so an inserted record stays
// inserted.
void TPDFileLoader::AddBackRecords(TPDTable* table, std::int64_t recNo, TRecordStatus status) {
  if (!table->AutoRecalcBalance || status == rsUnmodified) return;
  TPDBakRecords& cache = table->GetBackupRecords();
  auto it = cache.find(static_cast<std::int32_t>(recNo));
  if (it == cache.end()) {
    TBakRecord e;
    e.RecordStatus = status;
    cache.emplace(static_cast<std::int32_t>(recNo), std::move(e));
    return;
  }
  TBakRecord& e = it->second;
  if (status == rsInserted || status == rsDeleted) {
    e.SetRecordStatus(status);
    return;
  }
  // status rsModified
  if (e.RecordStatus == rsUnmodified) {
    e.clear();
    e.SetRecordStatus(rsModified);
  } else if (e.RecordStatus == rsDeleted) {
    // Copied before the clearing calls below, so they cannot affect the choice. A record that was
    // inserted, then deleted, and is now modified goes back to inserted; one with no earlier
    // change becomes modified.
    TRecordStatus prev = e.PrevRecordStatus;
    if (prev == rsUnmodified || prev == rsDeleted) {
      e.clear();
      e.SetRecordStatus(rsModified);
    } else if (prev == rsModified || prev == rsInserted) {
      e.clearStatus();
      e.SetRecordStatus(prev);
    }
  }
}

// Builds a fresh description for each operation. The callbacks capture the bare table pointer, so
// the description must not outlive the table.
TSyncTable TPDFileLoader::Target(TPDTable* table) {
  TSyncTable t;
  t.Table = table;
  t.SyncFieldName = table->GetSyncFieldName();
  t.UserID = table->GetUserID();
  t.KeyFields = table->GetStampField()->FieldName();
  t.Entries = true;
  t.AddBack = [table](std::int64_t recNo, TRecordStatus s) { AddBackRecords(table, recNo, s); };
  t.BeforeCommit = [table](bool deleted) { table->BeforeLoaderCommit(deleted); };
  // Decided once per operation: without tracing the callback stays unset, and switching tracing on
  // midway has no effect until the next call.
  if (table->TraceOn())
    t.Trace = [table](const AnsiString& text, const char* title1, const std::uint8_t* rec1, const char* title2,
                      const std::uint8_t* rec2) { table->_DebugWriteRecord(text, title1, rec1, title2, rec2); };
  return t;
}

void TPDFileLoader::Load(TPDTable* table) {
  TSyncTable t = Target(table);
  if (table->_LogEnabled) table->_DebugWriteNewInfo("TPDFileLoader::Load()", "", "");
  DoLoad(t);
}

void TPDFileLoader::Refresh(TPDTable* table, bool& deleted) {
  TSyncTable t = Target(table);
  DoRefresh(t);
  // The flag is only raised, never lowered, so the caller sets it to false beforehand and may
  // gather it over several calls.
  if (t.Deleted) deleted = true;
}

void TPDFileLoader::Transfer(TPDTable* table) {
  TSyncTable t = Target(table);
  DoTransfer(t);
}

int TPDFileLoader::RecordsCount(TPDTable* table) {
  TSyncTable t = Target(table);
  return DoRecordsCount(t);
}

int TPDFileLoader::Apply(TPDTable* table, TTable* updTable, bool& deleted) {
  TSyncTable t = Target(table);
  int n = DoApply(t, updTable);
  if (t.Deleted) deleted = true;
  return n;
}

// Needs no Target: the core gets the remote table name and the current list, and passes a list
// back through the callback.
void TPDFileLoader::UserRights(TPDTable* table) {
  DoUserRights(table->RemoteTableName, table->TableRightsList(),
               [table](TTableRightsList* l) { table->SetTableRightsList(l); });
}

int TPDFileLoader::ChangeCount(TPDTable* table) {
  TSyncTable t = Target(table);
  return DoChangeCount(t);
}

ZOT_CLASS_INFO(TPDFileLoader) {}
