// The dataset actions.
#include "platform/dbctrls/dbactns.h"

#include "platform/rtl/classinfo.h"

// Ties menu and button actions to the dataset behind a data source and works out from that
// dataset's state whether each may run. Execute goes through Update first, then lets an assigned
// handler act, and only otherwise calls ExecuteTarget. The concrete actions differ just in the
// statement and the condition they pass to the macro below.
ZOT_CLASS_INFO(TDataSetAction) {
  c.Property("DataSource", &TDataSetAction::DataSource, &TDataSetAction::SetDataSource);
}

TDataSetAction::TDataSetAction(TComponent* owner) : TAction(owner) { DisableIfNoHandler = false; }

void TDataSetAction::SetDataSource(TDataSource* value) {
  if (value == data_source_) return;
  // Registration follows the pointer: the old source stops notifying this action and the new one
  // starts, so Notification can clear data_source_ when the source is destroyed.
  if (data_source_) data_source_->RemoveFreeNotification(this);
  data_source_ = value;
  if (value) value->FreeNotification(this);
}

void TDataSetAction::Notification(TComponent* component, TOperation operation) {
  TAction::Notification(component, operation);
  if (operation == opRemove && component == data_source_) data_source_ = nullptr;
}

TDataSet* TDataSetAction::DataSet() const {
  TDataSet* ds = data_source_ ? data_source_->DataSet() : nullptr;
  // An inactive dataset counts as none, so callers need only a null test.
  return ds && ds->Active() ? ds : nullptr;
}

bool TDataSetAction::Update() {
  if (TContainedAction::Update()) return true;  // a handler decides
  TDataSet* ds = DataSet();
  // A non-null ds implies a non-null data_source_, and the short circuit keeps EnabledFor from
  // receiving null.
  SetEnabled(ds && data_source_->Enabled() && EnabledFor(ds));
  return true;
}

bool TDataSetAction::Execute() {
  // The state may have changed since the last update pass, for example by reaching Eof before Next
  // runs.
  Update();
  if (!Enabled()) return false;
  if (TContainedAction::Execute()) return true;  // a handler does the work
  TDataSet* ds = DataSet();
  // An update handler can leave the action enabled with no active dataset, so this is tested
  // again.
  if (!ds) return false;
  ExecuteTarget(ds);
  return true;
}

namespace {
bool EditModes(TDataSet* ds) { return ds->State() == dsEdit || ds->State() == dsInsert; }
}  // namespace

// Run and EnabledExpr are pasted into bodies whose parameter is ds, so they must use that name.
#define ZOT_DATASET_ACTION_IMPL(Name, CaptionText, HintText, Run, EnabledExpr)      \
  ZOT_CLASS_INFO(Name) {}                                                          \
  Name::Name(TComponent* owner) : TDataSetAction(owner) {                          \
    SetCaption(CaptionText);                                                       \
    SetHint(HintText);                                                             \
  }                                                                                \
  void Name::ExecuteTarget(TDataSet* ds) { Run; }                                  \
  bool Name::EnabledFor(TDataSet* ds) const { return EnabledExpr; }

// Bof and Eof both true mean an empty dataset, which is why Delete tests the pair: on the first of
// several records Bof alone may be true and Delete stays enabled.
ZOT_DATASET_ACTION_IMPL(TDataSetFirst, "&First", "First", ds->First(), !ds->Bof())
ZOT_DATASET_ACTION_IMPL(TDataSetPrior, "&Prior", "Prior", ds->Prior(), !ds->Bof())
ZOT_DATASET_ACTION_IMPL(TDataSetNext, "&Next", "Next", ds->Next(), !ds->Eof())
ZOT_DATASET_ACTION_IMPL(TDataSetLast, "&Last", "Last", ds->Last(), !ds->Eof())
ZOT_DATASET_ACTION_IMPL(TDataSetInsert, "&Insert", "Insert", ds->Insert(), ds->CanModify() && !EditModes(ds))
ZOT_DATASET_ACTION_IMPL(TDataSetDelete, "&Delete", "Delete", ds->Delete(),
                        ds->CanModify() && !(ds->Bof() && ds->Eof()))
ZOT_DATASET_ACTION_IMPL(TDataSetEdit, "&Edit", "Edit", ds->Edit(), ds->CanModify() && !EditModes(ds))
ZOT_DATASET_ACTION_IMPL(TDataSetPost, "P&ost", "Post", ds->Post(), EditModes(ds))
ZOT_DATASET_ACTION_IMPL(TDataSetCancel, "&Cancel", "Cancel", ds->Cancel(), EditModes(ds))
ZOT_DATASET_ACTION_IMPL(TDataSetRefresh, "&Refresh", "Refresh", ds->Refresh(), !EditModes(ds))
