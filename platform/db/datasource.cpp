// Data sources and data links: state tracking, event fan-out and the record
// window of each link, after the class library's rules.
#include "platform/db/datasource.h"

#include <algorithm>

#include "platform/db/dbconsts.h"
#include "platform/rtl/classinfo.h"

// Carries a dataset's events to whatever follows it. The dataset calls TDataSource::DataEvent,
// which either works out the source's state again or passes the event to its links first and to
// its own handlers after. A link's source_ and the source's links_ describe the same connection,
// so AddDataLink and RemoveDataLink change both. Each link keeps first_record_, the start of its
// window into the dataset's buffers, and UpdateRange holds the active record inside that window.
// TMasterDataLink uses the same dispatch to run a detail dataset's callbacks.
ZOT_CLASS_INFO(TDataSource) {
  c.Property("AutoEdit", &TDataSource::AutoEdit);
  c.Property("DataSet", &TDataSource::DataSet, &TDataSource::SetDataSet);
  c.Property("Enabled", &TDataSource::Enabled, &TDataSource::SetEnabled);
  c.Event("OnStateChange", &TDataSource::OnStateChange);
  c.Event("OnDataChange", &TDataSource::OnDataChange);
  c.Event("OnUpdateData", &TDataSource::OnUpdateData);
}

ZOT_CLASS_INFO(TDataLink) {}

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

TDataSource::~TDataSource() {
  Destroying();
  // Dropping the dataset first makes the links inactive while they are still attached. Each
  // SetDataSource(nullptr) below then takes its link out of links_, which is what ends the loop.
  SetDataSet(nullptr);
  while (!links_.empty()) links_.back()->SetDataSource(nullptr);
}

void TDataSource::SetDataSet(TDataSet* value) {
  if (value == dataset_) return;
  // Checked before anything changes, so a refused dataset leaves the old connection in place.
  if (value && value->IsLinkedTo(this)) DatabaseError(dbconsts::SCircularDataLink, this);
  if (dataset_) {
    dataset_->UnRegisterDataSource(this);
    dataset_->RemoveFreeNotification(this);
  }
  dataset_ = value;
  if (dataset_) {
    dataset_->FreeNotification(this);
    dataset_->RegisterDataSource(this);
  }
  UpdateState();
}

void TDataSource::SetEnabled(bool value) {
  enabled_ = value;
  UpdateState();
}

void TDataSource::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // The dataset forgets this source as well (a dataset going with its owner
  // is announced to its siblings before it is destroyed).
  if (operation == opRemove && component == dataset_) SetDataSet(nullptr);
}

void TDataSource::Edit() {
  if (AutoEdit && state_ == dsBrowse && dataset_) dataset_->Edit();
}

bool TDataSource::IsLinkedTo(TDataSet* dataset) const {
  // Climbs from detail to master: this source's dataset, the source that dataset follows, that
  // source's dataset, and so on. It ends at a missing source or at one with no dataset.
  for (const TDataSource* s = this; s && s->dataset_;) {
    if (s->dataset_ == dataset) return true;
    s = s->dataset_->DataSource();
  }
  return false;
}

void TDataSource::UpdateState() {
  // A disabled source counts as inactive even while its dataset is open, which is how
  // SetEnabled(false) quiets the links.
  SetState(enabled_ && dataset_ ? dataset_->State() : dsInactive);
}

void TDataSource::SetState(TDataSetState value) {
  if (state_ == value) return;
  TDataSetState prior = state_;
  // Stored before the links are told, because their UpdateState reads it back through State().
  state_ = value;
  NotifyLinks(deUpdateState, 0);
  if (OnStateChange) OnStateChange(this);
  // Sent only on leaving dsInactive, and after deUpdateState: links ignore other events until that
  // first pass has made them active.
  if (prior == dsInactive) NotifyLinks(deLayoutChange, 0);
}

void TDataSource::NotifyLinks(TDataEvent event, std::intptr_t info) {
  // Last first, by index: a link may leave while it is told.
  for (std::size_t i = links_.size(); i-- > 0;)
    if (i < links_.size()) links_[i]->DataEvent(event, info);
}

void TDataSource::DataEvent(TDataEvent event, std::intptr_t info) {
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  if (state_ == dsInactive) return;
  NotifyLinks(event, info);
  switch (event) {
    case deFieldChange: case deRecordChange: case deDataSetChange: case deDataSetScroll: case deLayoutChange:
      // Only deFieldChange carries a field in info. For the other events it may be a number, such
      // as a scroll distance, so the handler gets null.
      if (OnDataChange)
        OnDataChange(this, event == deFieldChange ? reinterpret_cast<TField*>(info) : nullptr);
      break;
    case deUpdateRecord:
      if (OnUpdateData) OnUpdateData(this);
      break;
    default:
      break;
  }
}

int TDataSource::MaxBufferCount() const {
  // Starts at 1, so a source without links still asks for one record. Links wanting 1, 5 and 3
  // give 5.
  int n = 1;
  for (TDataLink* l : links_) n = std::max(n, l->BufferCount());
  return n;
}

void TDataSource::AddDataLink(TDataLink* link) {
  links_.push_back(link);
  link->source_ = this;
  // Comes before the link's UpdateState, since an activated link places its window by the
  // dataset's buffer count.
  if (dataset_) dataset_->UpdateBufferCount();
  link->UpdateState();
}

void TDataSource::RemoveDataLink(TDataLink* link) {
  links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
  // Cleared before UpdateState, so the link finds no source, turns inactive and leaves edit mode
  // through its usual hooks.
  link->source_ = nullptr;
  link->UpdateState();
  if (dataset_ && !dataset_->ComponentState().Contains(csDestroying) && dataset_->Active())
    dataset_->UpdateBufferCount();
}

// ---------------------------------------------------------------------------

TDataLink::~TDataLink() {
  // Derived parts are already gone here, so the hooks this sets off are TDataLink's own empty
  // ones.
  if (source_) source_->RemoveDataLink(this);
}

void TDataLink::SetDataSource(TDataSource* value) {
  if (value == source_) return;
  if (source_) source_->RemoveDataLink(this);
  if (value) value->AddDataLink(this);
}

void TDataLink::SetReadOnly(bool value) {
  if (read_only_ == value) return;
  read_only_ = value;
  UpdateState();
}

void TDataLink::UpdateState() {
  SetActive(source_ && source_->State() != dsInactive);
  TDataSetState s = source_ ? source_->State() : dsInactive;
  // Setting a search key counts as editing too. A read-only link never does, whatever the state.
  SetEditing((s == dsEdit || s == dsInsert || s == dsSetKey) && !read_only_);
}

void TDataLink::SetActive(bool value) {
  if (active_ == value) return;
  active_ = value;
  // The window is settled before ActiveChanged, so a handler can already ask for ActiveRecord.
  if (value) UpdateRange();
  else first_record_ = 0;
  ActiveChanged();
}

void TDataLink::SetEditing(bool value) {
  if (editing_ == value) return;
  editing_ = value;
  EditingChanged();
}

void TDataLink::UpdateRange() {
  TDataSet* ds = DataSet();
  if (!ds) return;
  int active = ds->ActiveRecordIndex();
  // With 10 dataset buffers, a window of 5 and active record 7, the start may lie from 3 to 5. A
  // start of 0 moves to 3, which makes ActiveRecord 4; a start of 6 moves back to 5, which makes
  // it 2.
  int min = std::max(0, active - buffer_count_ + 1);
  int max = std::min(std::max(0, ds->BufferCount() - buffer_count_), active);
  if (first_record_ < min) first_record_ = min;
  if (first_record_ > max) first_record_ = max;
}

int TDataLink::ActiveRecord() const {
  TDataSet* ds = DataSet();
  if (!ds || source_->State() == dsSetKey) return 0;
  return ds->ActiveRecordIndex() - first_record_;
}

void TDataLink::SetActiveRecord(int value) {
  if (TDataSet* ds = DataSet()) ds->SetActiveRecord(value + first_record_);
}

void TDataLink::SetBufferCount(int value) {
  if (buffer_count_ == value) return;
  buffer_count_ = value;
  if (active_) {
    UpdateRange();
    DataSet()->UpdateBufferCount();
    // Run again because the dataset's buffers, and its active index with them, may have changed in
    // the call above.
    UpdateRange();
  }
}

int TDataLink::RecordCount() const {
  TDataSet* ds = DataSet();
  if (!ds) return 0;
  return std::min(ds->BufferedRecordCount(), buffer_count_);
}

bool TDataLink::Edit() {
  if (!read_only_ && source_) source_->Edit();
  // editing_ changes only in UpdateState, so this is true only if the state change has come back
  // through the source. With AutoEdit off in browse state it stays false.
  return editing_;
}

void TDataLink::UpdateRecord() {
  // While set, field and record changes caused by UpdateData are not sent back to RecordChanged.
  // It is cleared on an exception too, or the link would stay deaf to them.
  updating_ = true;
  try {
    UpdateData();
  } catch (...) {
    updating_ = false;
    throw;
  }
  updating_ = false;
}

void TDataLink::DataEvent(TDataEvent event, std::intptr_t info) {
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  if (!active_) return;
  switch (event) {
    case deFieldChange: case deRecordChange:
      if (!updating_) RecordChanged(reinterpret_cast<TField*>(info));
      break;
    case deDataSetChange: case deDataSetScroll: case deLayoutChange: {
      int before = first_record_;
      if (event == deDataSetScroll) first_record_ += static_cast<int>(info);
      if (event != deDataSetScroll && source_->State() != dsSetKey) first_record_ = before;
      UpdateRange();
      int moved = before - first_record_;
      if (event == deDataSetChange) DataSetChanged();
      else if (event == deDataSetScroll) DataSetScrolled(moved);
      else LayoutChanged();
      break;
    }
    case deUpdateRecord: UpdateRecord(); break;
    case deCheckBrowseMode: CheckBrowseMode(); break;
    case deFocusControl: FocusControl(reinterpret_cast<TField**>(info)); break;
    default: break;
  }
}

// ---------------------------------------------------------------------------

void TMasterDataLink::SetFieldNames(const AnsiString& value) {
  if (field_names_ == value) return;
  field_names_ = value;
  ActiveChanged();
}

void TMasterDataLink::ActiveChanged() {
  fields_.clear();
  if (Active() && DataSet()) {
    try {
      DataSet()->GetFieldList(fields_, field_names_);
    } catch (...) {
      // A list that failed partway must not pass for a valid set of master fields.
      fields_.clear();
      throw;
    }
  }
  if (detail_->Active() && !detail_->ComponentState().Contains(csDestroying)) {
    // An inactive master and one with no master fields are treated alike: both disable the link.
    if (Active() && !fields_.empty()) {
      if (OnMasterChange) OnMasterChange();
    } else if (OnMasterDisable) {
      OnMasterDisable();
    }
  }
}

void TMasterDataLink::CheckBrowseMode() {
  if (detail_->Active()) detail_->CheckBrowseMode();
}

void TMasterDataLink::RecordChanged(TField* field) {
  // A null field means the whole record may have changed. A named field counts only if it is among
  // the master fields, so editing any other column leaves the detail alone.
  if (DataSource()->State() != dsSetKey && detail_->Active() && !fields_.empty() &&
      (!field || std::find(fields_.begin(), fields_.end(), field) != fields_.end()) && OnMasterChange)
    OnMasterChange();
}
