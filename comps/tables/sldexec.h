// TSldExec: turns a saldo table (a TBalTable holding per key a debit and a
// credit amount) into entries: every key's debit is netted against its
// credit, and keys with a net debit are paired with keys with a net credit
// in the saldo table's order, one entry per pairing for the smaller of the
// two remaining amounts. Amounts are Currency (exact to four decimals).
// All entries of a run are posted or none.
#pragma once

#include "comps/tables/baltable.h"

class TPDTable;
class TProgressBar;

class TSldExec : public TComponent {
  ZOT_CLASS(TSldExec, TComponent)
 public:
  explicit TSldExec(TComponent* owner);
  ~TSldExec() override;

  TPDTable* PDTable() const { return pd_; }
  void SetPDTable(TPDTable* value);
  TBalTable* SldTable() const { return sld_; }
  void SetSldTable(TBalTable* value);
  TProgressBar* GetProgressBar() const { return progress_; }
  void SetProgressBar(TProgressBar* value);

  // True after the entries were made; false (nothing changed) when the
  // saldo table is unbalanced or empty.
  bool Execute();
  // Whether the saldo table's total debit equals its total credit.
  bool TestSaldo();
  // Checks that the two tables fit each other (raises the first misfit).
  void TestFields();

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void Step();
  TProgressBar* progress_ = nullptr;
  TPDTable* pd_ = nullptr;
  TBalTable* sld_ = nullptr;
  bool opened_ = false;
};
