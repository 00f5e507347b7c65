// The group-by engine.
#include "comps/tables/groupby.h"

#include "comps/tables/grouprun_p.h"
#include "platform/rtl/classinfo.h"

// Groups a source dataset in one forward pass and writes copied records, group rows and a grand
// total to a grouped table. Execute lets grouprun::Execute prepare both datasets and call back
// into ExecuteGroupBy, which keeps the values and totals of the open groups in `current` and
// compares each counted record with them. When a level changes, grouprun::CloseGroups writes the
// ended groups through an EventSink, which fires the events registered here. The linked components
// are held by plain pointers, which Notification resets on removal.
ZOT_CLASS_INFO(TGroupBy) {
  c.Property("ProgressBar", &TGroupBy::ProgressBar, &TGroupBy::SetProgressBar);
  c.Property("SrcDataSet", &TGroupBy::SrcDataSet, &TGroupBy::SetSrcDataSet);
  c.Property("DestDataSet", &TGroupBy::DestDataSet, &TGroupBy::SetDestDataSet);
  c.Property("CopyGroupOnly", &TGroupBy::CopyGroupOnly);
  c.Property("ImportantOnly", &TGroupBy::ImportantOnly);
  c.Property("AppendTotal", &TGroupBy::AppendTotal);
  c.Event("OnBeforeAppGroup", &TGroupBy::OnBeforeAppGroup);
  c.Event("OnAfterAppGroup", &TGroupBy::OnAfterAppGroup);
  c.Event("OnAppendGroup", &TGroupBy::OnAppendGroup);
  c.Event("OnBeforeAppSubGroup", &TGroupBy::OnBeforeAppSubGroup);
  c.Event("OnAfterAppSubGroup", &TGroupBy::OnAfterAppSubGroup);
  c.Event("OnAppendSubGroup", &TGroupBy::OnAppendSubGroup);
  c.Event("OnBeforeTotal", &TGroupBy::OnBeforeTotal);
  c.Event("OnAfterTotal", &TGroupBy::OnAfterTotal);
  c.Event("OnTotal", &TGroupBy::OnTotal);
  c.Event("OnBeforeSource", &TGroupBy::OnBeforeSource);
  c.Event("OnAfterSource", &TGroupBy::OnAfterSource);
  c.Event("OnSource", &TGroupBy::OnSource);
}

TGroupBy::TGroupBy(TComponent* owner) : TComponent(owner) {}
TGroupBy::~TGroupBy() = default;

void TGroupBy::SetProgressBar(TProgressBar* value) {
  if (value == progress_) return;
  progress_ = value;
  // Asks the bar to report its destruction to Notification, which then nulls progress_; without
  // this the pointer would dangle.
  if (value) value->FreeNotification(this);
}

void TGroupBy::SetSrcDataSet(TDataSet* value) {
  if (value == src_) return;
  src_ = value;
  if (value) value->FreeNotification(this);
}

void TGroupBy::SetDestDataSet(TGrpTable* value) {
  if (value == dest_) return;
  dest_ = value;
  if (value) value->FreeNotification(this);
}

void TGroupBy::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == dest_) dest_ = nullptr;
  if (component == src_) src_ = nullptr;
  if (component == progress_) progress_ = nullptr;
}

void TGroupBy::Execute() {
  grouprun::Execute(src_, dest_, progress_, [this] { ExecuteGroupBy(); });
}

void TGroupBy::writeAllFields(const std::vector<TField*>& source, const std::vector<TField*>& dest) {
  for (std::size_t i = 0; i < source.size(); ++i) dest[i]->SetAsVariant(source[i]->AsVariant());
  // -1 marks a copied source row; group rows carry their 1-based level and the grand total carries
  // 0.
  dest_->GrpField()->SetAsInteger(-1);
}

void TGroupBy::ExecuteGroupBy() {
  int n = dest_->GetGrpFieldCount();
  const std::vector<TField*>& aggFields = dest_->AggregateFieldList();
  TGroupFields current(dest_->GroupEntries(), aggFields);
  current.ClearAggFields();
  TGroupFields record(dest_->GroupEntries());
  TAggFields grand(aggFields);
  grand.Clear();
  TAggFields row(aggFields);
  grouprun::SourceFields fields(src_, current, row);
  std::vector<TField*> sourceAll, destAll;
  for (int i = 0; i < src_->FieldCount(); ++i) {
    sourceAll.push_back(src_->Fields().Fields(i));
    destAll.push_back(dest_->Fields().Fields(i));
  }
  grouprun::EventSink<TGroupBy, TGrpTable> sink(*this, dest_, current);
  grouprun::WriteTransaction writes(dest_);

  src_->First();
  // Primes `current` from the first counted record without moving past it, so the main loop reads
  // that record again and finds no change. If no record counts, this ends at Eof and no group is
  // closed.
  while (!src_->Eof()) {
    grouprun::ReadAggValues(fields.Aggs, row);
    if (!row.HasNull()) {
      grouprun::ReadGroupValues(fields.Groups, current);
      break;
    }
    src_->Next();
  }
  row.Clear();
  // Needs at least one group field, as GetItem(-1) throws.
  TAggFields& deepest = current.GetItem(n - 1).GetLastAggFields();
  while (!src_->Eof()) {
    grouprun::ReadAggValues(fields.Aggs, row);
    if (!row.HasNull()) {
      grouprun::ReadGroupValues(fields.Groups, record);
      int subLevel = -1;
      int unchanged = record.Compare(current, subLevel);
      // Must run before the record's totals are added, or they would count in the group that just
      // ended. With n = 3 and unchanged = 0, levels 2 and 1 close.
      if (unchanged < n - 1) grouprun::CloseGroups(current, &record, grand, unchanged, subLevel, ImportantOnly, sink);
      deepest.Add(row);
      if (!CopyGroupOnly) {
        if (OnBeforeSource) OnBeforeSource(dest_);
        dest_->Append();
        writeAllFields(sourceAll, destAll);
        if (OnSource) OnSource(dest_);
        dest_->Post();
        if (OnAfterSource) OnAfterSource(dest_);
      }
    }
    src_->Next();
    // Tested after skipped records too, so the last groups still close when the source ends in
    // records with Nulls.
    if (src_->Eof()) grouprun::CloseGroups(current, nullptr, grand, -1, -1, ImportantOnly, sink);
  }
  sink.Total(grand);
  // Committing here lets a failure reach the caller; the destructor would swallow it.
  writes.Commit();
}
