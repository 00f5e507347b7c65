// The glossary-table loader of file-server mode (see glflload.h).
#include "sync/glflload.h"

#include "platform/rtl/classinfo.h"

#include "sync/sr_flmn.h"

// Adapts glossary tables to the shared engine. Except for rights, each operation has Target
// describe the table in a fresh TSyncTable and passes that to the matching Do method, so no table
// state is kept between calls.
TGlsFileLoader::TGlsFileLoader(TFileServerManager* manager) : TFileLoaderCore(manager) { Sender = this; }

TGlsFileLoader::~TGlsFileLoader() = default;

TSyncTable TGlsFileLoader::Target(TGlsTable* table) {
  TSyncTable t;
  t.Table = table;
  t.SyncFieldName = table->GetSyncFieldName();
  t.UserID = table->GetUserID();
  t.KeyFields = table->GetKeyFieldNames();
  // AddBack, BeforeCommit and Trace stay empty, as they serve entries tables only.
  t.Entries = false;
  return t;
}

void TGlsFileLoader::Load(TGlsTable* table) {
  TSyncTable t = Target(table);
  DoLoad(t);
}

void TGlsFileLoader::Refresh(TGlsTable* table) {
  TSyncTable t = Target(table);
  DoRefresh(t);
}

void TGlsFileLoader::Transfer(TGlsTable* table) {
  TSyncTable t = Target(table);
  DoTransfer(t);
}

int TGlsFileLoader::RecordsCount(TGlsTable* table) {
  TSyncTable t = Target(table);
  return DoRecordsCount(t);
}

int TGlsFileLoader::Apply(TGlsTable* table, TTable* updTable) {
  TSyncTable t = Target(table);
  return DoApply(t, updTable);
}

void TGlsFileLoader::UserRights(TGlsTable* table) {
  // Rights are looked up by remote table name, so no descriptor is built; the lambda lets the
  // engine set a list on the table.
  DoUserRights(table->RemoteTableName, table->TableRightsList(),
               [table](TTableRightsList* l) { table->SetTableRightsList(l); });
}

int TGlsFileLoader::ChangeCount(TGlsTable* table) {
  TSyncTable t = Target(table);
  return DoChangeCount(t);
}

ZOT_CLASS_INFO(TGlsFileLoader) {}
