// TAnlExec: fills an analytic table (TAnlTable) from a source dataset in one
// pass, as TGroupBy fills a grouped table but without source copies: the
// records are first collected into balance groups (one per value of the
// table's balance key, BalanceFields) whose saldo is split into a debit and
// a credit saldo before the group's totals enter the group levels.
#pragma once

#include "comps/tables/anltable.h"

class TProgressBar;

ZOT_EVENT(TAnlLevelEvent, (TAnlTable* Sender, int Level));
ZOT_EVENT(TAnlSubLevelEvent, (TAnlTable* Sender, int Level, int SubLevel));

class TAnlExec : public TComponent {
  ZOT_CLASS(TAnlExec, TComponent)
 public:
  explicit TAnlExec(TComponent* owner);
  ~TAnlExec() override;

  TProgressBar* ProgressBar() const { return progress_; }
  void SetProgressBar(TProgressBar* value);
  TDataSet* SrcDataSet() const { return src_; }
  void SetSrcDataSet(TDataSet* value);
  TAnlTable* DestDataSet() const { return dest_; }
  void SetDestDataSet(TAnlTable* value);
  bool ImportantOnly = false;
  bool AppendTotal = true;

  TAnlLevelEvent OnBeforeAppGroup, OnAfterAppGroup, OnAppendGroup;
  TAnlSubLevelEvent OnBeforeAppSubGroup, OnAfterAppSubGroup, OnAppendSubGroup;
  TDataSetNotifyEvent OnBeforeTotal, OnAfterTotal, OnTotal;

  // Creates the destination anew from the source and fills it; the
  // destination is closed afterwards, the source as open as it was found.
  void Execute();
  void ExecuteGroupBy();

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TProgressBar* progress_ = nullptr;
  TDataSet* src_ = nullptr;
  TAnlTable* dest_ = nullptr;
};
