// The balance of an accounting task: TBalTable, a Paradox table with one row
// per key combination and, per amount, a debit turnover, a credit turnover
// and a saldo; TBalProp, its field-name lists; TBalance, the base of the
// engines that build and update a balance from an entries table.
#pragma once

#include <memory>
#include <vector>

#include "platform/db/table.h"

class TBalProp : public TPersistent {
  ZOT_CLASS(TBalProp, TPersistent)
 public:
  AnsiString StampFieldName;
  AnsiString BalFieldsNames;
  AnsiString DbObFieldsNames;
  AnsiString KrObFieldsNames;
  AnsiString SldFieldsNames;
  void Assign(TPersistent* source) override;
};

class TBalTable : public TTable {
 protected:
  // Its data fields read the record through the dataset's read plan.
  bool FieldReadPlanAllowed() const override { return FieldReadPlanOf(this); }

 private:
  ZOT_CLASS(TBalTable, TTable)
 public:
  explicit TBalTable(TComponent* owner);
  ~TBalTable() override;

  TBalProp* BalProp() const { return prop_.get(); }
  void SetBalProp(TBalProp* value) { prop_->Assign(value); }

  // Opens the table and shows soft-deleted records (dBASE engines only;
  // raises "Balance is not Paradox format" for other table types).
  void OpenSoftDeleteOn();

  TField* GetStampField() const;
  TField* GetBalList(int i) const;
  TField* GetDbList(int i) const;
  TField* GetKrList(int i) const;
  TField* GetSldList(int i) const;
  int GetBalFieldCount() const { return bal_ ? static_cast<int>(bal_->size()) : 0; }
  int GetAggFieldCount() const;
  bool HasSldList() const { return sld_ != nullptr; }

  AnsiString GetStamp() const { return prop_->StampFieldName; }
  AnsiString GetBalFields() const { return prop_->BalFieldsNames; }
  AnsiString GetDbFields() const { return prop_->DbObFieldsNames; }
  AnsiString GetKrFields() const { return prop_->KrObFieldsNames; }
  AnsiString GetSldFields() const { return prop_->SldFieldsNames; }
  void SetStamp(const AnsiString& v) { prop_->StampFieldName = v; }
  void SetBalFields(const AnsiString& v) { prop_->BalFieldsNames = v; }
  void SetDbFields(const AnsiString& v) { prop_->DbObFieldsNames = v; }
  void SetKrFields(const AnsiString& v) { prop_->KrObFieldsNames = v; }
  void SetSldFields(const AnsiString& v) { prop_->SldFieldsNames = v; }

 protected:
  void OpenCursor(bool infoQuery) override;
  void CloseCursor() override;

 private:
  using FieldList = std::unique_ptr<std::vector<TField*>>;
  void TestStampField();
  void BuildList(const AnsiString& names, FieldList& list, const char* missing, const char* error);
  static TField* Item(const FieldList& list, int i, const char* none);

  std::unique_ptr<TBalProp> prop_;
  TField* stamp_ = nullptr;
  FieldList bal_, db_, kr_, sld_;
};

// The base of the balance engines: an entries table keeps one as its
// balance object and calls FastExecute after its changes.
class TBalance : public TComponent {
  ZOT_CLASS(TBalance, TComponent)
 public:
  explicit TBalance(TComponent* owner) : TComponent(owner) {}
  virtual void FullExecute() = 0;
  virtual bool FastExecute() = 0;
};
