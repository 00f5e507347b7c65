// TGroupBy: fills a grouped table (TGrpTable) from a source dataset in one
// forward pass: the source records that count (none of their aggregate
// values Null), unless CopyGroupOnly, a group row after the last record of
// every group of every level, a sub-group row per part of a composite group
// field, and the grand total. The source is read in its own order: a group
// closes whenever its value differs from the previous record's.
#pragma once

#include "comps/tables/grptable.h"

class TProgressBar;

ZOT_EVENT(TGrpLevelEvent, (TGrpTable* Sender, int Level));
ZOT_EVENT(TGrpSubLevelEvent, (TGrpTable* Sender, int Level, int SubLevel));

class TGroupBy : public TComponent {
  ZOT_CLASS(TGroupBy, TComponent)
 public:
  explicit TGroupBy(TComponent* owner);
  ~TGroupBy() override;

  TProgressBar* ProgressBar() const { return progress_; }
  void SetProgressBar(TProgressBar* value);
  TDataSet* SrcDataSet() const { return src_; }
  void SetSrcDataSet(TDataSet* value);
  TGrpTable* DestDataSet() const { return dest_; }
  void SetDestDataSet(TGrpTable* value);
  bool CopyGroupOnly = true;
  bool ImportantOnly = false;
  bool AppendTotal = true;

  // Levels and sub-levels are 1-based; every event gets the destination.
  TGrpLevelEvent OnBeforeAppGroup, OnAfterAppGroup, OnAppendGroup;
  TGrpSubLevelEvent OnBeforeAppSubGroup, OnAfterAppSubGroup, OnAppendSubGroup;
  TDataSetNotifyEvent OnBeforeTotal, OnAfterTotal, OnTotal;
  TDataSetNotifyEvent OnBeforeSource, OnAfterSource, OnSource;

  // Creates the destination anew from the source and fills it; the
  // destination is closed afterwards, the source as open as it was found.
  void Execute();
  // The pass over the source (both datasets open).
  void ExecuteGroupBy();

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void writeAllFields(const std::vector<TField*>& source, const std::vector<TField*>& dest);
  TProgressBar* progress_ = nullptr;
  TDataSet* src_ = nullptr;
  TGrpTable* dest_ = nullptr;
};
