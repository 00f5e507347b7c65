// TLookupLabel: a label that shows, for the current record of its data
// source, the text a glossary holds for the record's integer key fields.
// Several glossary definitions are tried in order; an expression per
// definition (report evaluator) chooses the one that applies.
#pragma once

#include <memory>
#include <vector>

#include "comps/controls/reclink.h"
#include "platform/rtl/collection.h"
#include "platform/vcl/stdctrls.h"

class TQREvaluator;
class TLookupLabel;

class TGlosDef : public TCollectionItem {
  ZOT_CLASS(TGlosDef, TCollectionItem)
 public:
  explicit TGlosDef(TCollection* collection);
  ~TGlosDef() override;

  // Written directly by form files; the setters below also clear the
  // ready flag.
  TDataSet* GlosDataSet() const noexcept { return glos_dataset_; }
  AnsiString LookupFields;
  AnsiString KeyFields;
  AnsiString LookupResultField;
  AnsiString Expression;
  void SetKeyFields(const AnsiString& value);
  void SetLookupFields(const AnsiString& value);
  void SetLookupResultField(const AnsiString& value);
  // Also asks the glossary for a free notification to the label.
  void SetLookupDataSet(TDataSet* value);

  bool Ready() const noexcept { return ready_; }
  void ResetReady() noexcept { ready_ = false; }
  void PrepareEval();
  bool ExecEval();
  // The text for the current record: EmptyString when not ready or the key
  // and lookup counts differ; with Cache and unchanged keys the label's
  // caption as it is.
  AnsiString Lookup();
  void CheckKeyList();
  void CheckLookupList();
  int KeyCount() const noexcept { return key_count_; }
  int LookupCount() const noexcept { return lookup_count_; }
  void Assign(TPersistent* source) override;
  TLookupLabel* Label() const;

 private:
  TDataSet* glos_dataset_ = nullptr;
  std::unique_ptr<TQREvaluator> eval_;
  bool ready_ = false;
  std::vector<TField*> key_fields_, lookup_fields_;
  int key_count_ = 0, lookup_count_ = 0;
  std::vector<int> values_, last_values_;
  int value_ = 0, last_value_ = 0;
};

class TGlosDefs : public TCollection {
  ZOT_CLASS(TGlosDefs, TCollection)
 public:
  explicit TGlosDefs(TLookupLabel* label) : TCollection(TGlosDef::StaticClass()), label_(label) {}
  TGlosDef* Add() { return static_cast<TGlosDef*>(TCollection::Add()); }
  TGlosDef* Items(int index) const { return static_cast<TGlosDef*>(TCollection::Items(index)); }
  TPersistent* GetOwner() const override;
  TLookupLabel* Label() const noexcept { return label_; }
  void PrepareEval();
  // Clears every definition's ready flag and the label's.
  void ResetReady();
  AnsiString GetCaption();

 private:
  TLookupLabel* label_;
};

class TLookupLabel : public TLabel {
  ZOT_CLASS(TLookupLabel, TLabel)
 public:
  explicit TLookupLabel(TComponent* owner);
  ~TLookupLabel() override;

  AnsiString EmptyString;
  TGlosDefs* GlosDefs() const noexcept { return defs_.get(); }
  void SetGlosDefs(TGlosDefs* value) { defs_->Assign(value); }
  bool Active() const noexcept { return active_; }
  void SetActive(bool value);
  bool Cache = false;
  TDataSource* DataSource() const { return link_->DataSource(); }
  void SetDataSource(TDataSource* value);
  TNotifyEvent BeforeLookup;
  TNotifyEvent AfterLookup;

  TDataSet* KeyDataSet() const noexcept { return key_dataset_; }
  void SetKeyDataSet(TDataSet* value);
  TList* GetDataSets() const noexcept { return datasets_.get(); }
  bool Ready() const noexcept { return ready_; }
  void SetReady(bool value) noexcept { ready_ = value; }
  void Lookup(TObject* sender);
  void NeedChange(TObject* sender);
  void NeedReset(TObject* sender);
  void Notification(TComponent* component, TOperation operation) override;

 private:
  std::unique_ptr<TRecDataLink> link_;
  std::unique_ptr<TGlosDefs> defs_;
  std::unique_ptr<TList> datasets_;
  TDataSet* key_dataset_ = nullptr;
  bool active_ = false;
  bool ready_ = false;
};
