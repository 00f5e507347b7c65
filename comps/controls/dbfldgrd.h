// TDBFieldGrid: a scroll box that lays out a record form by itself: for each
// field definition a caption label and a data-aware edit or combo box bound
// to that field, one below the other, sized from the field's display width.
// The rows are rebuilt whenever the data source's data set opens or closes.
#pragma once

#include <memory>
#include <vector>

#include "platform/db/datasource.h"
#include "platform/rtl/collection.h"
#include "platform/vcl/forms.h"

class TDBFieldGrid;
class TLabel;

ZOT_ENUM(TLabelPosition, lpAbove, lpLeft);
ZOT_ENUM(TControlType, ctDBEdit, ctDBComboBox);

class TDBFieldGridDef : public TCollectionItem {
  ZOT_CLASS(TDBFieldGridDef, TCollectionItem)
 public:
  explicit TDBFieldGridDef(TCollection* collection);
  ~TDBFieldGridDef() override;
  AnsiString LabelName;
  AnsiString FieldName;
  int Width = 0;
  TLabelPosition LabelPosition = lpAbove;
  TControlType ControlType = ctDBEdit;
  TStrings* Items() const noexcept { return items_.get(); }
  void SetItems(TStrings* value);
  void Assign(TPersistent* source) override;

 private:
  std::unique_ptr<TStringList> items_;
};

class TDBFieldGridDefs : public TCollection {
  ZOT_CLASS(TDBFieldGridDefs, TCollection)
 public:
  explicit TDBFieldGridDefs(TDBFieldGrid* grid) : TCollection(TDBFieldGridDef::StaticClass()), grid_(grid) {}
  TDBFieldGridDef* Add() { return static_cast<TDBFieldGridDef*>(TCollection::Add()); }
  TDBFieldGridDef* Items(int index) const { return static_cast<TDBFieldGridDef*>(TCollection::Items(index)); }
  TPersistent* GetOwner() const override;

 private:
  TDBFieldGrid* grid_;
};

// The grid's data link: tells the grid when the data set opens or closes.
class TDBFieldGridDataLink : public TDataLink {
  ZOT_CLASS(TDBFieldGridDataLink, TDataLink)
 public:
  TDBFieldGridDataLink() { VisualControl = true; }
  TNotifyEvent OnActiveChange;

 protected:
  void ActiveChanged() override {
    if (OnActiveChange) OnActiveChange(this);
  }
};

class TDBFieldGrid : public TScrollBox {
  ZOT_CLASS(TDBFieldGrid, TScrollBox)
 public:
  explicit TDBFieldGrid(TComponent* owner);
  ~TDBFieldGrid() override;

  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* value);
  TDBFieldGridDefs* DBFieldGridDefs() const noexcept { return defs_.get(); }
  void SetDBFieldGridDefs(TDBFieldGridDefs* value) { defs_->Assign(value); }

  // One built row: its label and its editor (a TDBEdit or TDBComboBox).
  struct FieldRow {
    TLabel* Label = nullptr;
    TWinControl* Editor = nullptr;
    FieldRow();
    FieldRow(const FieldRow&) = delete;
    FieldRow& operator=(const FieldRow&) = delete;
    ~FieldRow();
  };
  void BuildFieldGrid();
  void DestroyFieldGrid();
  void Reset() { DestroyFieldGrid(); }
  void NeedReset(TObject* sender);
  int RowCount() const noexcept { return static_cast<int>(rows_.size()); }
  const FieldRow& Row(int index) const { return *rows_.at(static_cast<std::size_t>(index)); }
  void Notification(TComponent* component, TOperation operation) override;

 private:
  std::unique_ptr<TDBFieldGridDataLink> link_;
  std::unique_ptr<TDBFieldGridDefs> defs_;
  std::vector<std::unique_ptr<FieldRow>> rows_;
};
