// TGlsFileLoader: the glossary-table loader of file-server tasks; records
// are found by the table's key fields. Same engine as the entries loader,
// without change-cache notes or a deleted flag.
#pragma once

#include "comps/tables/glstable.h"
#include "sync/flshared.h"

class TGlsFileLoader : public TGlsLoader, public TFileLoaderCore {
  ZOT_CLASS(TGlsFileLoader, TGlsLoader)
 public:
  explicit TGlsFileLoader(TFileServerManager* manager);
  ~TGlsFileLoader() override;

  void Load(TGlsTable* table) override;
  void Refresh(TGlsTable* table) override;
  void Transfer(TGlsTable* table) override;
  int RecordsCount(TGlsTable* table) override;
  int Apply(TGlsTable* table, TTable* updTable) override;
  void UserRights(TGlsTable* table) override;
  int ChangeCount(TGlsTable* table) override;

 private:
  TSyncTable Target(TGlsTable* table);
};
