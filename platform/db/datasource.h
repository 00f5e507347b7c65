// TDataSource and TDataLink: how data-aware controls and detail datasets
// follow a dataset. A data source passes the dataset's data events to its
// links; a link keeps its window of records (BufferCount, ActiveRecord) and
// is told about state, record, scroll and layout changes. TMasterDataLink
// drives a detail table from its master's current record.
#pragma once

#include <functional>
#include <vector>

#include "platform/db/dataset.h"

class TDataLink;

ZOT_EVENT(TDataChangeEvent, (TObject* Sender, TField* Field));

class TDataSource : public TComponent {
  ZOT_CLASS(TDataSource, TComponent)
 public:
  explicit TDataSource(TComponent* owner);
  ~TDataSource() override;

  TDataSet* DataSet() const { return dataset_; }
  void SetDataSet(TDataSet* value);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  bool AutoEdit = true;
  TDataSetState State() const { return state_; }
  // Puts the dataset in edit state when AutoEdit allows it.
  void Edit();
  bool IsLinkedTo(TDataSet* dataset) const;

  TNotifyEvent OnStateChange;
  TDataChangeEvent OnDataChange;
  TNotifyEvent OnUpdateData;

  // Called by the dataset.
  void DataEvent(TDataEvent event, std::intptr_t info);
  int MaxBufferCount() const;
  void AddDataLink(TDataLink* link);
  void RemoveDataLink(TDataLink* link);
  int DataLinkCount() const { return static_cast<int>(links_.size()); }

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void UpdateState();
  void SetState(TDataSetState value);
  void NotifyLinks(TDataEvent event, std::intptr_t info);

  TDataSet* dataset_ = nullptr;
  bool enabled_ = true;
  TDataSetState state_ = dsInactive;
  std::vector<TDataLink*> links_;
};

class TDataLink : public TPersistent {
  ZOT_CLASS(TDataLink, TPersistent)
 public:
  TDataLink() = default;
  ~TDataLink() override;

  TDataSource* DataSource() const { return source_; }
  void SetDataSource(TDataSource* value);
  TDataSet* DataSet() const { return source_ ? source_->DataSet() : nullptr; }
  bool Active() const { return active_; }
  bool Editing() const { return editing_; }
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool value);
  int ActiveRecord() const;
  void SetActiveRecord(int value);
  int BufferCount() const { return buffer_count_; }
  void SetBufferCount(int value);
  int RecordCount() const;
  bool Edit();
  void UpdateRecord();
  bool Bof() const { return DataSet() && DataSet()->Bof(); }
  bool Eof() const { return DataSet() && DataSet()->Eof(); }
  // The dataset's events as the data source passes them on; links that
  // want the raw events override it (calling this one for the usual
  // dispatch).
  virtual void DataEvent(TDataEvent event, std::intptr_t info);
  // Whether the link belongs to a data-aware control (set by such controls;
  // false for other links, master/detail links among them). A flag for the
  // link's users; the dispatch does not look at it.
  bool VisualControl = false;

 protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int /*distance*/) { DataSetChanged(); }
  virtual void EditingChanged() {}
  virtual void FocusControl(TField** /*field*/) {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField* /*field*/) {}
  virtual void UpdateData() {}

 private:
  friend class TDataSource;
  void UpdateState();
  void SetActive(bool value);
  void SetEditing(bool value);
  void UpdateRange();

  TDataSource* source_ = nullptr;
  bool active_ = false;
  bool editing_ = false;
  bool read_only_ = false;
  bool updating_ = false;
  int buffer_count_ = 1;
  int first_record_ = 0;
};

// A link whose handlers are closures (what small controls and tests use).
class TFieldDataLinkBase : public TDataLink {
 public:
  std::function<void()> OnActiveChange, OnDataChange, OnEditingChange, OnUpdateData;
  std::function<void(TField*)> OnRecordChange;
  std::function<void(int)> OnScroll;

 protected:
  void ActiveChanged() override { if (OnActiveChange) OnActiveChange(); }
  void DataSetChanged() override { if (OnDataChange) OnDataChange(); RecordChanged(nullptr); }
  void DataSetScrolled(int d) override { if (OnScroll) OnScroll(d); DataSetChanged(); }
  void EditingChanged() override { if (OnEditingChange) OnEditingChange(); }
  void RecordChanged(TField* f) override { if (OnRecordChange) OnRecordChange(f); }
  void UpdateData() override { if (OnUpdateData) OnUpdateData(); }
};

// The link of a detail dataset to its master: the master fields, and the
// callbacks run when the master's current record or activity changes.
class TMasterDataLink : public TDataLink {
 public:
  explicit TMasterDataLink(TDataSet* dataset) : detail_(dataset) {}
  const AnsiString& FieldNames() const { return field_names_; }
  void SetFieldNames(const AnsiString& value);
  const std::vector<TField*>& Fields() const { return fields_; }
  std::function<void()> OnMasterChange, OnMasterDisable;

 protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void LayoutChanged() override { ActiveChanged(); }
  void RecordChanged(TField* field) override;

 private:
  TDataSet* detail_;
  AnsiString field_names_;
  std::vector<TField*> fields_;
};
