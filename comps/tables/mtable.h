// TMTable: a plain list table with the maintenance operations macros run on
// the task's tables: packing, showing soft-deleted records, deleting every
// record, deleting and rebuilding indexes, and opening a dBASE table whose
// index file lacks indexes its definitions name (TDetachMDXIndex answers
// the engine's question with "Open and Detach").
#pragma once

#include <memory>

#include "comps/tables/listtbl.h"
#include "platform/db/bde.h"

class TDetachMDXIndex : public TObject {
  ZOT_CLASS(TDetachMDXIndex, TObject)
 public:
  TDetachMDXIndex() = default;
  ~TDetachMDXIndex() override;
  // Registers the input-request callback for every cursor.
  void InitDetach();
  void DeinitDetach();
  // Never lets an exception reach the engine (the default answer then).
  CBRType InputRequestCallBack(void* info);
  // "Open and Detach" for a missing index file, the default otherwise.
  CBRType InputRequest(CBInputDesc& desc);

 private:
  CBInputDesc desc_;
  std::unique_ptr<TBDECallback> callback_;
};

class TMTable : public TListTable {
 protected:
  // Its data fields read the record through the dataset's read plan.
  bool FieldReadPlanAllowed() const override { return FieldReadPlanOf(this); }

 private:
  ZOT_CLASS(TMTable, TListTable)
 public:
  explicit TMTable(TComponent* owner) : TListTable(owner) {}
  ~TMTable() override;

  void PackTable();
  void ShowDeleted(bool show);
  void DeleteAll();
  void DeleteIndexes();
  void RebuildIndexes();
  void OpenDetach();

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  void InternalEdit() override;
  void InternalInsert() override;
  void InternalCancel() override;
  void InternalPost() override;
  void InternalDelete() override;
};
