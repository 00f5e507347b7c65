// TPDTable: the entries table. A dBASE list table whose records carry debit,
// credit and sum fields, a stamp and its copy, the writer's and the owner's
// user id; with BackupEnabled or UpdTableEnabled it keeps every change in
// its change cache (status and before-image per physical record number),
// which a journal beside the table keeps across closes and crashes;
// SaveChanges logs the cache into the update table, packs and closes;
// the server operations synchronise through a TPDLoader. TPDTableProps holds
// the field names and the user id.
#pragma once

#include <memory>
#include <vector>

#include "comps/tables/back_rec.h"
#include "comps/tables/changejournal.h"
#include "comps/tables/clrights.h"
#include "comps/tables/listtbl.h"
#include "comps/tables/st_tools.h"

class TPDTable;
class TProgressBar;
class TBalance;

// The loader of an entries table (implemented by the synchronisation layer).
class TPDLoader : public TObject {
  ZOT_CLASS(TPDLoader, TObject)
 public:
  ~TPDLoader() override = default;
  virtual void Load(TPDTable* table) = 0;
  virtual void Refresh(TPDTable* table, bool& saveNeeded) = 0;
  virtual void Transfer(TPDTable* table) = 0;
  virtual int RecordsCount(TPDTable* table) = 0;
  virtual int Apply(TPDTable* table, TTable* updTable, bool& saveNeeded) = 0;
  virtual void UserRights(TPDTable* table) = 0;
  virtual int ChangeCount(TPDTable* table) = 0;
};

// The balance update that an entries table runs after refresh and apply
// (the balance unit installs it): the balance object's FastExecute.
using TBalanceFastExecute = bool (*)(TComponent* balance);
void SetBalanceFastExecute(TBalanceFastExecute fn);

class TPDTableProps : public TPersistent {
  ZOT_CLASS(TPDTableProps, TPersistent)
 public:
  AnsiString CopyStampFieldName;
  AnsiString StampFieldName;
  AnsiString UserFieldName;
  AnsiString OwnerFieldName;
  AnsiString DbFieldNames;
  AnsiString KrFieldNames;
  AnsiString SumFieldNames;
  AnsiString SyncFieldName;
  int UserID = 0;
  void Assign(TPersistent* source) override;
};

class TPDTable : public TListTable {
 protected:
  // Its data fields read the record through the dataset's read plan (in
  // browse state only, where GetFieldData gives the dataset's own answer).
  bool FieldReadPlanAllowed() const override { return FieldReadPlanOf(this); }

 private:
  ZOT_CLASS(TPDTable, TListTable)
 public:
  explicit TPDTable(TComponent* owner);
  ~TPDTable() override;

  // --- published switches
  bool BackupEnabled() const { return backup_enabled_; }
  void SetBackupEnabled(bool value);
  TPDTableProps* PDTableProps() const { return props_.get(); }
  void SetPDTableProps(TPDTableProps* value) { props_->Assign(value); }
  bool LoadUserRights = false;
  TDataSetNotifyEvent OnNoEditRight, OnNoInsertRight, OnNoDeleteRight;
  bool UpdTableEnabled() const { return upd_table_enabled_; }
  void SetUpdTableEnabled(bool value);
  AnsiString UpdTableName;
  AnsiString RemoteTableName;
  short RemoteYear = 0;
  TProgressBar* GetProgressBar() const { return progress_bar_; }
  void SetProgressBar(TProgressBar* value);
  bool AutoRecalcBalance = false;

  // --- field names and user id (take effect at the next open)
  AnsiString GetStampFieldName() const { return props_->StampFieldName; }
  AnsiString GetCopyStampFieldName() const { return props_->CopyStampFieldName; }
  AnsiString GetUserFieldName() const { return props_->UserFieldName; }
  AnsiString GetOwnerFieldName() const { return props_->OwnerFieldName; }
  AnsiString GetDbFieldNames() const { return props_->DbFieldNames; }
  AnsiString GetKrFieldNames() const { return props_->KrFieldNames; }
  AnsiString GetSumFieldNames() const { return props_->SumFieldNames; }
  AnsiString GetSyncFieldName() const { return props_->SyncFieldName; }
  void SetStampFieldName(const AnsiString& v) { props_->StampFieldName = v; }
  void SetCopyStampFieldName(const AnsiString& v) { props_->CopyStampFieldName = v; }
  void SetUserFieldName(const AnsiString& v) { props_->UserFieldName = v; }
  void SetOwnerFieldName(const AnsiString& v) { props_->OwnerFieldName = v; }
  void SetDbFieldNames(const AnsiString& v) { props_->DbFieldNames = v; }
  void SetKrFieldNames(const AnsiString& v) { props_->KrFieldNames = v; }
  void SetSumFieldNames(const AnsiString& v) { props_->SumFieldNames = v; }
  void SetSyncFieldName(const AnsiString& v) { props_->SyncFieldName = v; }
  int GetUserID() const { return props_->UserID; }
  void SetUserID(int v) { props_->UserID = v; }

  // --- bound fields
  TField* GetStampField() const;
  TField* GetUserField() const;
  TField* GetOwnerField() const;
  TField* GetDbField(int index) const;
  TField* GetKrField(int index) const;
  TField* GetSumField(int index) const;
  int GetDbFieldCount() const { return db_fields_ ? static_cast<int>(db_fields_->size()) : 0; }
  int GetKrFieldCount() const { return kr_fields_ ? static_cast<int>(kr_fields_->size()) : 0; }
  int GetSumFieldCount() const { return sum_fields_ ? static_cast<int>(sum_fields_->size()) : 0; }

  // --- stamps and user
  const char* GetStamp();
  void InitStampBuffer();
  const char* GetUser() const { return user_buffer_; }
  void InitUserBuffer();

  // --- rights
  TTableRightsList* TableRightsList() const { return rights_.get(); }
  void SetTableRightsList(TTableRightsList* list) { rights_->Assign(list); }
  void ReceiveUserRights();
  bool EditRight();
  bool DeleteRight();
  bool InsertRight();

  // --- change cache
  TPDBakRecords& GetBackupRecords() { return bak_records_; }
  int NumberChanges() const;
  bool IsChanged() const { return NumberChanges() != 0; }
  int RecordStatus();
  void RestoreRecord();
  virtual void InternalRestore(bool complete);
  void DeleteAll();

  // --- saving and the update table
  void SaveChanges();
  void InternalSaveChanges();
  void InternalSaveUpdTable();
  void CancelChanges();
  void BeginCancelChanges();
  void EndCancelChanges();
  int UpdTableNumberChanges();
  bool IsUpdTableChanged() { return UpdTableNumberChanges() > 0; }

  // --- synchronisation
  TPDLoader* RemoteLoader() const { return loader_; }
  void SetRemoteLoader(TPDLoader* loader);
  void LoadFromServer();
  void RefreshFromServer();
  int ApplyToServer();
  void TransferToServer();
  int ServerRecordsCount();
  int RemoteTableNumberChanges();
  bool IsRemoteTableChanged() { return RemoteTableNumberChanges() > 0; }
  // Called by a loader inside its transaction over the table, just before
  // the commit; `deleted`: the transaction deleted local records.
  void BeforeLoaderCommit(bool deleted);
  void SetBalanceObj(TComponent* balance);
  TComponent* BalanceObj() const { return balance_; }
  bool BalanceRecalculated() const { return balance_recalculated_; }
  void RecalcBalance();

  bool SetupConstraints() override { return SetupConstraintsWith(true); }
  bool GetFieldData(TField* field, void* buffer) override { return TListTable::GetFieldData(field, buffer); }
  bool GetFieldData(int fieldNo, void* buffer) override;

 protected:
  void Notification(TComponent* component, TOperation operation) override;
  void OpenCursor(bool infoQuery) override;
  void CloseCursor() override;
  void InternalOpen() override;
  void InternalClose() override;
  void InternalEdit() override;
  void InternalInsert() override;
  void InternalCancel() override;
  void InternalPost() override;
  void InternalDelete() override;

 private:
  struct SavedHandlers;
  bool CheckRight(int mask, bool current);
  void CacheChange(std::int32_t recNo, const TBakRecord* before, const TBakRecord& after);
  void BeginJournal();
  void ReplayJournal();
  void FinishDuePack();
  void MarkPackDue();
  void RemarkPackDue() noexcept;
  void ForgetCache(bool removeJournal);
  void BindStringField(const AnsiString& name, const char* badType, TField*& field, int& fieldNo);
  void ParseFieldList(const AnsiString& names, std::unique_ptr<std::vector<TField*>>& list, const char* error);
  void SelectStampIndex(AnsiString& previous);
  void CheckServerExchange();
  void ProgressSetup(int steps);
  void ProgressStep();
  void ProgressReset();
  bool TableHasDeletedRecords(std::uint32_t& all, std::uint32_t& exact);
  void PackDeleted();
  bool UpdTableEqual(TTable* upd);
  std::unique_ptr<TTable> MakeUpdTable();
  void CreateUpdTable(TTable* upd);

  bool backup_enabled_ = false;
  bool upd_table_enabled_ = false;
  std::unique_ptr<TPDTableProps> props_;
  TProgressBar* progress_bar_ = nullptr;
  TComponent* balance_ = nullptr;
  bool balance_recalculated_ = false;
  TPDLoader* loader_ = nullptr;
  std::unique_ptr<std::vector<TField*>> db_fields_, kr_fields_, sum_fields_;
  bool packing_ = false;
  TStampWriter stamp_;
  int stamp_field_no_ = -1, copy_stamp_field_no_ = -1, user_field_no_ = -1, owner_field_no_ = -1;
  TField *user_field_ = nullptr, *owner_field_ = nullptr, *stamp_field_ = nullptr;
  char user_buffer_[20] = {};
  std::unique_ptr<TTableRightsList> rights_;
  TBakRecord bak_record_;
  TPDBakRecords bak_records_;
  TChangeJournal journal_;
  bool pack_pending_ = false;     // changes already logged; their deleted records await a pack
  std::int32_t next_rec_no_ = 0;  // the number the next inserted record takes (0: not known)
};
