// TPDFileLoader: the entries-table loader of file-server tasks. It loads,
// refreshes, transfers and applies an entries table against its shared copy
// through the common engine of flshared.h; local records it changes are
// noted in the table's change cache for the balance (AddBackRecords).
#pragma once

#include "comps/tables/pdtable.h"
#include "sync/flshared.h"

class TPDFileLoader : public TPDLoader, public TFileLoaderCore {
  ZOT_CLASS(TPDFileLoader, TPDLoader)
 public:
  explicit TPDFileLoader(TFileServerManager* manager);
  ~TPDFileLoader() override;

  void Load(TPDTable* table) override;
  void Refresh(TPDTable* table, bool& deleted) override;
  void Transfer(TPDTable* table) override;
  int RecordsCount(TPDTable* table) override;
  int Apply(TPDTable* table, TTable* updTable, bool& deleted) override;
  void UserRights(TPDTable* table) override;
  int ChangeCount(TPDTable* table) override;

  // Records a local record changed by refresh or settle in the table's
  // change cache (nothing when AutoRecalcBalance is off or status is 0).
  static void AddBackRecords(TPDTable* table, std::int64_t recNo, TRecordStatus status);

 private:
  TSyncTable Target(TPDTable* table);
};
