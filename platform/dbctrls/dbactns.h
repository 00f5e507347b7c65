// The dataset actions of the class library: TDataSetAction and the ten
// standard actions (first, prior, next, last, insert, delete, edit, post,
// cancel, refresh). Each works on its DataSource's dataset and, in the
// actions' update pass, enables itself from the dataset's state; an
// OnExecute or OnUpdate handler, when assigned, takes the place of the
// standard behaviour.
#pragma once

#include "platform/db/datasource.h"
#include "platform/vcl/actnlist.h"

class TDataSetAction : public TAction {
  ZOT_CLASS(TDataSetAction, TAction)
 public:
  explicit TDataSetAction(TComponent* owner);
  TDataSource* DataSource() const noexcept { return data_source_; }
  void SetDataSource(TDataSource* value);
  // The dataset the action works on (nullptr without an active one).
  TDataSet* DataSet() const;
  bool Execute() override;
  bool Update() override;
  void Notification(TComponent* component, TOperation operation) override;

 protected:
  // What the action does to the dataset and when it is enabled.
  virtual void ExecuteTarget(TDataSet* dataSet) = 0;
  virtual bool EnabledFor(TDataSet* dataSet) const = 0;

 private:
  TDataSource* data_source_ = nullptr;
};

#define ZOT_DATASET_ACTION(Name)                                     \
  class Name : public TDataSetAction {                               \
    ZOT_CLASS(Name, TDataSetAction)                                  \
   public:                                                           \
    explicit Name(TComponent* owner);                                \
                                                                     \
   protected:                                                        \
    void ExecuteTarget(TDataSet* dataSet) override;                  \
    bool EnabledFor(TDataSet* dataSet) const override;               \
  };

ZOT_DATASET_ACTION(TDataSetFirst)
ZOT_DATASET_ACTION(TDataSetPrior)
ZOT_DATASET_ACTION(TDataSetNext)
ZOT_DATASET_ACTION(TDataSetLast)
ZOT_DATASET_ACTION(TDataSetInsert)
ZOT_DATASET_ACTION(TDataSetDelete)
ZOT_DATASET_ACTION(TDataSetEdit)
ZOT_DATASET_ACTION(TDataSetPost)
ZOT_DATASET_ACTION(TDataSetCancel)
ZOT_DATASET_ACTION(TDataSetRefresh)

#undef ZOT_DATASET_ACTION
