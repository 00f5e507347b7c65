// TBslExec: the balance engine. It keeps a Stand-by table (the image of
// every entries record as it stands in the balance: keys, amounts, stamp)
// and a balance table (TBalTable) in step with an entries table (TPDTable).
// FullExecute rebuilds both from the entries; FastExecute applies the
// entries table's change cache to them. Both are all-or-nothing: the two
// tables change in one database transaction, so an error or a killed
// process leaves the previous balance or the new one, never a mix.
#pragma once

#include <string>
#include <vector>

#include "comps/tables/baltable.h"

class TPDTable;
class TPQuery;
class TProgressBar;
class TDataSet;

class TBslExec : public TBalance {
  ZOT_CLASS(TBslExec, TBalance)
 public:
  explicit TBslExec(TComponent* owner);
  ~TBslExec() override;

  TPDTable* PDTable() const { return pd_; }
  void SetPDTable(TPDTable* value);
  TPDTable* StandTable() const { return stand_; }
  void SetStandTable(TPDTable* value);
  TBalTable* BalTable() const { return bal_; }
  void SetBalTable(TBalTable* value);
  TDataSet* BalPrevSet() const { return prev_; }
  void SetBalPrev(TDataSet* value);
  TProgressBar* GetProgressBar() const { return progress_; }
  void SetProgressBar(TProgressBar* value);

  void FullExecute() override;
  bool FastExecute() override;

  // Checks that the three tables correspond: counts, key types, stamp
  // types, amount types (raises the first misfit).
  void TestNumberFields(TPDTable* pd, TPDTable* stand, TBalTable* bal);

  // The two grouped passes of the full build, line by line: the first
  // sums the Stand-by table `table` per debit key and per credit key, the
  // second sums the first pass's answer `passTable` per balance key.
  static std::vector<std::string> FirstPassSql(TPDTable* stand, TBalTable* bal, const std::string& table);
  static std::vector<std::string> SecondPassSql(TBalTable* bal, const std::string& passTable);

  // Whether an incremental update failed since the last full build (kept
  // in a file beside the balance table, so it outlives the process): the
  // update refuses until a full build has run.
  bool FullRebuildNeeded() const;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  struct FastRun;
  void ProgressSetup(int steps);
  void ProgressStep();
  void ProgressReset();
  std::string RebuildFlagPath() const;
  void SetRebuildFlag(bool on) const;
  std::string ScratchName(const char* kind);

  TProgressBar* progress_ = nullptr;
  TPDTable* pd_ = nullptr;
  TPDTable* stand_ = nullptr;
  TBalTable* bal_ = nullptr;
  TDataSet* prev_ = nullptr;
};

// Installs TBslExec::FastExecute as the update that entries tables run
// through their balance object (called by RegisterTableClasses).
void InstallBalanceUpdate();
