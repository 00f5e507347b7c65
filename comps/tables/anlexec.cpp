// The analytics engine.
#include "comps/tables/anlexec.h"

#include "comps/tables/grouprun_p.h"
#include "platform/rtl/classinfo.h"

// Fills the destination table from the source in one forward pass. Rows are summed into a running
// balance while their balance key stays the same; each finished balance is split and added to the
// deepest group level, and CloseGroups is called when a group field has changed too. The component
// holds plain, unowned pointers to both datasets and the progress bar, which Notification clears
// when one of them is destroyed.
ZOT_CLASS_INFO(TAnlExec) {
  c.Property("ProgressBar", &TAnlExec::ProgressBar, &TAnlExec::SetProgressBar);
  c.Property("SrcDataSet", &TAnlExec::SrcDataSet, &TAnlExec::SetSrcDataSet);
  c.Property("DestDataSet", &TAnlExec::DestDataSet, &TAnlExec::SetDestDataSet);
  c.Property("ImportantOnly", &TAnlExec::ImportantOnly);
  c.Property("AppendTotal", &TAnlExec::AppendTotal);
  c.Event("OnBeforeAppGroup", &TAnlExec::OnBeforeAppGroup);
  c.Event("OnAfterAppGroup", &TAnlExec::OnAfterAppGroup);
  c.Event("OnAppendGroup", &TAnlExec::OnAppendGroup);
  c.Event("OnBeforeAppSubGroup", &TAnlExec::OnBeforeAppSubGroup);
  c.Event("OnAfterAppSubGroup", &TAnlExec::OnAfterAppSubGroup);
  c.Event("OnAppendSubGroup", &TAnlExec::OnAppendSubGroup);
  c.Event("OnBeforeTotal", &TAnlExec::OnBeforeTotal);
  c.Event("OnAfterTotal", &TAnlExec::OnAfterTotal);
  c.Event("OnTotal", &TAnlExec::OnTotal);
}

TAnlExec::TAnlExec(TComponent* owner) : TComponent(owner) {}
TAnlExec::~TAnlExec() = default;

void TAnlExec::SetProgressBar(TProgressBar* value) {
  if (value == progress_) return;
  progress_ = value;
  // Asks the bar to report its destruction. A bar replaced earlier may still report, which changes
  // nothing because Notification compares with the current pointer.
  if (value) value->FreeNotification(this);
}

void TAnlExec::SetSrcDataSet(TDataSet* value) {
  if (value == src_) return;
  src_ = value;
  if (value) value->FreeNotification(this);
}

void TAnlExec::SetDestDataSet(TAnlTable* value) {
  if (value == dest_) return;
  dest_ = value;
  if (value) value->FreeNotification(this);
}

void TAnlExec::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == dest_) dest_ = nullptr;
  if (component == src_) src_ = nullptr;
  if (component == progress_) progress_ = nullptr;
}

void TAnlExec::Execute() {
  grouprun::Execute(src_, dest_, progress_, [this] { ExecuteGroupBy(); });
}

void TAnlExec::ExecuteGroupBy() {
  int n = dest_->GetGrpFieldCount();
  int m = dest_->GetBalFieldCount();
  const std::vector<TField*>& aggFields = dest_->AggregateFieldList();
  TGroupFields previousKey(dest_->BalanceEntries()), recordKey(dest_->BalanceEntries());
  TGroupFields current(dest_->GroupEntries(), aggFields);
  current.ClearAggFields();
  TGroupFields record(dest_->GroupEntries());
  TAggFields grand(aggFields);
  grand.Clear();
  TAggFields row(aggFields);
  TAggFields balance(aggFields, dest_->SaldoFieldList(), dest_->SaldoDbFieldList(), dest_->SaldoKrFieldList());
  grouprun::SourceFields fields(src_, current, row);
  grouprun::SourceFields keyFields(src_, previousKey, row);
  grouprun::EventSink<TAnlExec, TAnlTable> sink(*this, dest_, current);
  grouprun::WriteTransaction writes(dest_);

  src_->First();
  // Seeds current and previousKey from the first row without null aggregates, so that this row
  // does not look like a change of key. The cursor stays there and the main loop reads the row
  // again.
  while (!src_->Eof()) {
    grouprun::ReadAggValues(fields.Aggs, row);
    if (!row.HasNull()) {
      grouprun::ReadGroupValues(fields.Groups, current);
      grouprun::ReadGroupValues(keyFields.Groups, previousKey);
      break;
    }
    src_->Next();
  }
  row.Clear();
  balance.Clear();
  TAggFields& deepest = current.GetItem(n - 1).GetLastAggFields();
  while (!src_->Eof()) {
    grouprun::ReadAggValues(fields.Aggs, row);
    if (!row.HasNull()) {
      grouprun::ReadGroupValues(fields.Groups, record);
      grouprun::ReadGroupValues(keyFields.Groups, recordKey);
      int keySub = -1;
      // Only neighbouring rows are compared, so keys A, B, A give three balance groups. With m =
      // 3, a result below 2 counts as a change. Groups need no test before that, since the group
      // fields lead the balance key.
      if (recordKey.Compare(previousKey, keySub) < m - 1) {
        // Split once per key, after summing: rows of 100 and -30 are split as 70, not one by one.
        balance.SplitSaldo();
        int subLevel = -1;
        int unchanged = record.Compare(current, subLevel);
        // The finished balance belongs to the old group, so it must go in before CloseGroups runs.
        deepest.Add(balance);
        if (unchanged < n - 1)
          grouprun::CloseGroups(current, &record, grand, unchanged, subLevel, ImportantOnly, sink);
        previousKey.AssignValues(recordKey);
        balance.Clear();
      }
      balance.Add(row);
    }
    src_->Next();
    // Tested outside the null check, so the last balance is still added when the final rows were
    // skipped.
    if (src_->Eof()) {
      balance.SplitSaldo();
      deepest.Add(balance);
      grouprun::CloseGroups(current, nullptr, grand, -1, -1, ImportantOnly, sink);
    }
  }
  sink.Total(grand);
  writes.Commit();
}
