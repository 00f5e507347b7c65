// Report components of the library: TQRDBLookupText (the printing
// counterpart of the lookup label: a glossary text for the current record
// of its data set at every print of its band), TQRDBLookupDigit (that of the
// lookup digit), TGrpDBText (a data text that prints group fields of a
// grouped table with the field's own alignment) and TQRCompositeReportEx (a
// composite report fed from a list of reports). A failure while a lookup
// computes its text at print time is swallowed: the text printed is then
// EmptyString.
#pragma once

#include <memory>
#include <vector>

#include "platform/qr/qrctrls.h"
#include "platform/qr/quickrpt.h"
#include "platform/rtl/collection.h"

class TQREvaluator;
class TQRDBLookupText;

class TQRGlosDef : public TCollectionItem {
  ZOT_CLASS(TQRGlosDef, TCollectionItem)
 public:
  explicit TQRGlosDef(TCollection* collection);
  ~TQRGlosDef() override;
  TDataSet* GlosDataSet() const noexcept { return glos_dataset_; }
  AnsiString LookupFields;
  AnsiString KeyFields;
  AnsiString LookupResultField;
  AnsiString Expression;
  // Each setter stores its value and runs its check at once.
  void SetKeyFields(const AnsiString& value);
  void SetLookupDataSet(TDataSet* value);
  void SetLookupFields(const AnsiString& value);
  void SetLookupResultField(const AnsiString& value);

  bool Ready() const noexcept { return ready_; }
  void ResetReady() noexcept { ready_ = false; }
  void PrepareEval();
  bool ExecEval();
  // `text` comes in as the current caption; it is left so when Cache finds
  // the keys unchanged.
  void Lookup(AnsiString& text);
  void CheckKeyList();
  void CheckLookupList();
  void Assign(TPersistent* source) override;
  TQRDBLookupText* Owner() const;

 private:
  TDataSet* glos_dataset_ = nullptr;
  std::unique_ptr<TQREvaluator> eval_;
  bool ready_ = false;
  std::vector<TField*> key_fields_, lookup_fields_;
  std::vector<int> values_, last_values_;
};

class TQRGlosDefs : public TCollection {
  ZOT_CLASS(TQRGlosDefs, TCollection)
 public:
  explicit TQRGlosDefs(TQRDBLookupText* owner) : TCollection(TQRGlosDef::StaticClass()), owner_(owner) {}
  TQRGlosDef* Add() { return static_cast<TQRGlosDef*>(TCollection::Add()); }
  TQRGlosDef* Items(int index) const { return static_cast<TQRGlosDef*>(TCollection::Items(index)); }
  TPersistent* GetOwner() const override;
  TQRDBLookupText* Component() const noexcept { return owner_; }
  void PrepareEval();
  void ResetReady();
  void GetCaption(AnsiString& text);

 private:
  TQRDBLookupText* owner_;
};

class TQRDBLookupText : public TQRCustomLabel {
  ZOT_CLASS(TQRDBLookupText, TQRCustomLabel)
 public:
  explicit TQRDBLookupText(TComponent* owner);
  ~TQRDBLookupText() override;
  TDataSet* DataSet() const noexcept { return dataset_; }
  void SetDataSet(TDataSet* value);
  TQRGlosDefs* QRGlosDefs() const noexcept { return defs_.get(); }
  void SetQRGlosDefs(TQRGlosDefs* value) { defs_->Assign(value); }
  AnsiString EmptyString;
  bool Cache = false;
  TList* GetDataSets();
  bool Ready() const noexcept { return ready_; }
  void SetReady(bool value) noexcept { ready_ = value; }

  void Prepare() override;
  void Print(int offsetX, int offsetY) override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TDataSet* dataset_ = nullptr;
  std::unique_ptr<TQRGlosDefs> defs_;
  std::unique_ptr<TList> datasets_;
  bool ready_ = false;
};

class TQRDBLookupDigit : public TQRCustomLabel {
  ZOT_CLASS(TQRDBLookupDigit, TQRCustomLabel)
 public:
  explicit TQRDBLookupDigit(TComponent* owner);
  ~TQRDBLookupDigit() override;
  AnsiString EmptyString;
  bool Cache = false;
  AnsiString KeyFields;
  AnsiString LookupFields;
  AnsiString OffsetWidth;
  AnsiString LookupResultField;
  TDataSet* GlosDataSet() const noexcept { return glos_dataset_; }
  TDataSet* DataSet() const noexcept { return dataset_; }
  void SetDataSet(TDataSet* value);
  void SetKeyFields(const AnsiString& value);
  void SetOffsetWidth(const AnsiString& value);
  void SetLookupDataSet(TDataSet* value);
  void SetLookupFields(const AnsiString& value);
  void SetLookupResultField(const AnsiString& value);
  void Lookup(AnsiString& text);
  void CheckKeyList();
  void CheckLookupList();
  void CheckOffsetList();

  void Prepare() override;
  void Print(int offsetX, int offsetY) override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TDataSet* dataset_ = nullptr;
  TDataSet* glos_dataset_ = nullptr;
  std::vector<TField*> key_fields_, lookup_fields_;
  std::vector<int> offsets_;
  int value_ = 0, prev_value_ = 0;
  bool ready_ = false;
  bool first_lookup_ = true;
};

class TGrpDBText : public TQRDBText {
  ZOT_CLASS(TGrpDBText, TQRDBText)
 public:
  explicit TGrpDBText(TComponent* owner) : TQRDBText(owner) {}
  // Keeps the designed alignment; a group field that its group shows takes
  // the field's alignment for the run.
  void Prepare() override;
  void Unprepare() override;

 private:
  TAlignment saved_alignment_ = taLeftJustify;
  bool saved_ = false;
};

class TQRCompositeReportEx;

class TOneReport : public TCollectionItem {
  ZOT_CLASS(TOneReport, TCollectionItem)
 public:
  explicit TOneReport(TCollection* collection) : TCollectionItem(collection) {}
  TQuickRep* Report() const noexcept { return report_; }
  void SetReport(TQuickRep* value);
  void Assign(TPersistent* source) override;

 private:
  TQuickRep* report_ = nullptr;
};

class TQRReports : public TCollection {
  ZOT_CLASS(TQRReports, TCollection)
 public:
  explicit TQRReports(TQRCompositeReportEx* owner) : TCollection(TOneReport::StaticClass()), owner_(owner) {}
  TOneReport* Add() { return static_cast<TOneReport*>(TCollection::Add()); }
  TOneReport* Items(int index) const { return static_cast<TOneReport*>(TCollection::Items(index)); }
  TPersistent* GetOwner() const override;
  TQRCompositeReportEx* Composite() const noexcept { return owner_; }

 private:
  TQRCompositeReportEx* owner_;
};

class TQRCompositeReportEx : public TQRCompositeReport {
  ZOT_CLASS(TQRCompositeReportEx, TQRCompositeReport)
 public:
  explicit TQRCompositeReportEx(TComponent* owner);
  ~TQRCompositeReportEx() override;
  TQRReports* QRReports() const noexcept { return reports_.get(); }
  void SetQRReports(TQRReports* value) { reports_->Assign(value); }
  bool StartNewPage = false;
  // Each first makes AddReports the OnAddReports handler again (one set
  // elsewhere is replaced) and hands StartNewPage on.
  void Prepare() override;
  void Preview() override;
  void Print() override;
  // Adds the report of every item, in order; items without one are skipped.
  void AddReports(TObject* sender);
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void Force();
  std::unique_ptr<TQRReports> reports_;
};
