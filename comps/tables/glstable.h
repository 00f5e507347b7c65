// TGlsTable: the glossary (reference-book) table. A Paradox list table whose
// records are identified by the key of its key index (KeyFieldNames) and
// described by its info fields, carrying the writer's and the owner's user
// id. With UpdTableEnabled every post and delete goes into the change cache
// (status and before-image per record key), which a journal beside the
// table keeps across closes and crashes; SaveChanges logs the cache into the
// update table; the server operations synchronise through a TGlsLoader.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "comps/tables/back_rec.h"
#include "comps/tables/changejournal.h"
#include "comps/tables/clrights.h"
#include "comps/tables/listtbl.h"

class TGlsTable;
class TProgressBar;

// The loader of a glossary table (implemented by the synchronisation layer).
class TGlsLoader : public TObject {
  ZOT_CLASS(TGlsLoader, TObject)
 public:
  ~TGlsLoader() override = default;
  virtual void Load(TGlsTable* table) = 0;
  virtual void Refresh(TGlsTable* table) = 0;
  virtual void Transfer(TGlsTable* table) = 0;
  virtual int RecordsCount(TGlsTable* table) = 0;
  virtual int Apply(TGlsTable* table, TTable* updTable) = 0;
  virtual void UserRights(TGlsTable* table) = 0;
  virtual int ChangeCount(TGlsTable* table) = 0;
};

class TGlsTableProps : public TPersistent {
  ZOT_CLASS(TGlsTableProps, TPersistent)
 public:
  AnsiString UserFieldName;
  AnsiString OwnerFieldName;
  AnsiString KeyFieldNames;
  AnsiString InfoFieldNames;
  AnsiString SyncFieldName;
  int UserID = 0;
  void Assign(TPersistent* source) override;
};

class TGlsTable : public TListTable {
 protected:
  // Its data fields read the record through the dataset's read plan.
  bool FieldReadPlanAllowed() const override { return FieldReadPlanOf(this); }

 private:
  ZOT_CLASS(TGlsTable, TListTable)
 public:
  explicit TGlsTable(TComponent* owner);
  ~TGlsTable() override;

  // --- published switches
  TGlsTableProps* GlsTableProps() const { return props_.get(); }
  void SetGlsTableProps(TGlsTableProps* value) { props_->Assign(value); }
  bool LoadUserRights = false;
  TDataSetNotifyEvent OnNoEditRight, OnNoInsertRight, OnNoDeleteRight;
  bool UpdTableEnabled() const { return upd_table_enabled_; }
  void SetUpdTableEnabled(bool value);
  AnsiString UpdTableName;
  AnsiString RemoteTableName;
  TProgressBar* GetProgressBar() const { return progress_bar_; }
  void SetProgressBar(TProgressBar* value);

  // --- names and user id (take effect at the next open)
  AnsiString GetUserFieldName() const { return props_->UserFieldName; }
  AnsiString GetOwnerFieldName() const { return props_->OwnerFieldName; }
  AnsiString GetKeyFieldNames() const { return props_->KeyFieldNames; }
  AnsiString GetInfoFieldNames() const { return props_->InfoFieldNames; }
  AnsiString GetSyncFieldName() const { return props_->SyncFieldName; }
  void SetUserFieldName(const AnsiString& v) { props_->UserFieldName = v; }
  void SetOwnerFieldName(const AnsiString& v) { props_->OwnerFieldName = v; }
  void SetKeyFieldNames(const AnsiString& v) { props_->KeyFieldNames = v; }
  void SetInfoFieldNames(const AnsiString& v) { props_->InfoFieldNames = v; }
  void SetSyncFieldName(const AnsiString& v) { props_->SyncFieldName = v; }
  int GetUserID() const { return props_->UserID; }
  void SetUserID(int v) { props_->UserID = v; }

  TField* GetUserField() const;
  TField* GetOwnerField() const;
  TField* GetKeyField(int index) const;
  TField* GetInfoField(int index) const;
  int GetKeyFieldCount() const { return key_fields_ ? static_cast<int>(key_fields_->size()) : 0; }
  int GetInfoFieldCount() const { return info_fields_ ? static_cast<int>(info_fields_->size()) : 0; }
  const char* GetUser() const { return user_buffer_; }
  void InitUserBuffer();
  void parseKeyFields();
  void parseInfoFields();

  // --- rights
  TTableRightsList* TableRightsList() const { return rights_.get(); }
  void SetTableRightsList(TTableRightsList* list) { rights_->Assign(list); }
  void ReceiveUserRights();
  bool EditRight();
  bool DeleteRight();
  bool InsertRight();

  // --- change cache and update table
  TGlsBakRecords& GetBackupRecords() { return bak_records_; }
  int NumberChanges() const;
  bool IsChanged() const { return NumberChanges() != 0; }
  int RecordStatus();
  void DeleteAll();
  void SaveChanges();
  void InternalSaveUpdTable();
  int UpdTableNumberChanges();
  bool IsUpdTableChanged() { return UpdTableNumberChanges() > 0; }

  // --- synchronisation
  TGlsLoader* RemoteLoader() const { return loader_; }
  void SetRemoteLoader(TGlsLoader* loader);
  void LoadFromServer();
  void RefreshFromServer();
  int ApplyToServer();
  void TransferToServer();
  int ServerRecordsCount();
  int RemoteTableNumberChanges();
  bool IsRemoteTableChanged() { return RemoteTableNumberChanges() > 0; }

  bool SetupConstraints() override { return SetupConstraintsWith(true); }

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
  struct Change;
  bool CheckRight(int mask, bool current);
  TRecordKey ExtractKey(const std::uint8_t* record);
  bool TryExtractKey(const std::uint8_t* record, TRecordKey& key);
  void PostTransition(const TRecordKey& key, bool insert, std::vector<Change>& changes);
  void DeleteTransition(const TRecordKey& key, const std::uint8_t* image, std::vector<Change>& changes);
  void Journal(const std::vector<Change>& changes, bool revert);
  void Apply(std::vector<Change>& changes);
  void ReplayJournal();
  void SelectKeyIndex(AnsiString& previous);
  std::unique_ptr<TTable> MakeUpdTable();
  bool UpdTableCompatible(TTable* upd);
  void ProgressSetup(int steps);
  void ProgressStep();
  void ProgressReset();

  bool upd_table_enabled_ = false;
  std::unique_ptr<TGlsTableProps> props_;
  TProgressBar* progress_bar_ = nullptr;
  TGlsLoader* loader_ = nullptr;
  std::unique_ptr<std::vector<TField*>> key_fields_, info_fields_;
  char user_buffer_[20] = {};
  int user_field_no_ = -1, owner_field_no_ = -1;
  TField *user_field_ = nullptr, *owner_field_ = nullptr;
  std::unique_ptr<TTableRightsList> rights_;
  TBakRecord bak_record_;
  TGlsBakRecords bak_records_;
  TChangeJournal journal_;
};
