// TAnlTable: the analytic table that the analytics engine (TAnlExec)
// creates and fills. A grouped table like TGrpTable, with the balance
// fields (the group-by fields, then further key fields: one balance group
// per key value) and three parallel lists of saldo, debit-saldo and
// credit-saldo fields, all of them aggregate fields. Every error it raises
// names the table. TAnlTableProps: its settings.
#pragma once

#include "comps/tables/gtable.h"

class TAnlTableProps : public TGTableProps {
  ZOT_CLASS(TAnlTableProps, TGTableProps)
 public:
  AnsiString BalanceFields;
  AnsiString SaldoDbFields;
  AnsiString SaldoKrFields;
  AnsiString SaldoFields;
  // Copies every setting of another TAnlTableProps; anything else raises
  // "Cannot assign a %s to a %s".
  void Assign(TPersistent* source) override;
};

class TAnlTable : public TGTable {
 protected:
  // Its data fields read the record through the dataset's read plan.
  bool FieldReadPlanAllowed() const override { return FieldReadPlanOf(this); }

 private:
  ZOT_CLASS(TAnlTable, TGTable)
 public:
  explicit TAnlTable(TComponent* owner);
  ~TAnlTable() override;

  TAnlTableProps* AnlTableProps() const { return props_.get(); }
  void SetAnlTableProps(TAnlTableProps* value) { props_->Assign(value); }
  TGTableProps* Props() const override { return props_.get(); }

  AnsiString GetBalanceFields() const { return props_->BalanceFields; }
  void SetBalanceFields(const AnsiString& v) { props_->BalanceFields = v; }
  AnsiString GetSaldoFields() const { return props_->SaldoFields; }
  void SetSaldoFields(const AnsiString& v) { props_->SaldoFields = v; }
  AnsiString GetSaldoDbFields() const { return props_->SaldoDbFields; }
  void SetSaldoDbFields(const AnsiString& v) { props_->SaldoDbFields = v; }
  AnsiString GetSaldoKrFields() const { return props_->SaldoKrFields; }
  void SetSaldoKrFields(const AnsiString& v) { props_->SaldoKrFields = v; }

  // Creates the physical table for an analysis of `source` (table closed);
  // a Paradox table "temp_anl" unless type and name are set.
  void CreateStructure(TDataSet* source);

  // --- lists built at open (0 / the list's error while closed)
  int GetBalFieldCount() const { return bal_fields_ ? static_cast<int>(bal_fields_->size()) : 0; }
  int GetSaldoFieldCount() const { return saldo_ ? static_cast<int>(saldo_->size()) : 0; }
  int GetSaldoDbFieldCount() const { return saldo_db_ ? static_cast<int>(saldo_db_->size()) : 0; }
  int GetSaldoKrFieldCount() const { return saldo_kr_ ? static_cast<int>(saldo_kr_->size()) : 0; }
  TField* GetBalFieldList(int i) const;
  TGroupFieldEntry* GetBalEntryList(int i) const;
  TGroupFieldEntry* GetGrpEntryList(int i) const;
  TField* GetSaldoFieldList(int i) const;
  TField* GetSaldoDbFieldList(int i) const;
  TField* GetSaldoKrFieldList(int i) const;
  // The lists as the analytics engine reads them.
  const std::vector<TGroupFieldEntry*>& BalanceEntries() const { return bal_refs_; }
  const std::vector<TField*>* SaldoFieldList() const { return saldo_.get(); }
  const std::vector<TField*>* SaldoDbFieldList() const { return saldo_db_.get(); }
  const std::vector<TField*>* SaldoKrFieldList() const { return saldo_kr_.get(); }

  // Whether the field is one of the aggregate fields.
  bool checkFieldInAggs(TField* field) const { return Contains(agg_fields_, field); }

 protected:
  void ParseFieldLists() override;
  void FreeOwnLists() override;
  bool KeepsOwnVisibility(TField* field) const override;
  const TComponent* ErrorComponent() const override { return this; }

 private:
  void parseBalanceFields();
  void parseSaldoFields();
  TGroupFieldEntry* Entry(const std::vector<TGroupFieldEntry*>& list, bool present, int i, const char* none) const;

  std::unique_ptr<TAnlTableProps> props_;
  FieldList bal_fields_, saldo_, saldo_db_, saldo_kr_;
  std::unique_ptr<std::vector<std::unique_ptr<TGroupFieldEntry>>> bal_entries_;
  std::vector<TGroupFieldEntry*> bal_refs_;
};
