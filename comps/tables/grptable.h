// TGrpTable: the grouped table that the group-by engine (TGroupBy) creates
// and fills from a source dataset: the source's fields plus the level and
// sub-level fields; detail rows, group rows per level (and per part of a
// composite group field) and one total row. TGrpTableProps: its settings.
#pragma once

#include "comps/tables/gtable.h"

class TGrpTableProps : public TGTableProps {
  ZOT_CLASS(TGrpTableProps, TGTableProps)
 public:
  // Copies every setting of another TGrpTableProps; anything else raises
  // "Cannot assign a %s to a %s".
  void Assign(TPersistent* source) override;
};

class TGrpTable : public TGTable {
 protected:
  // Its data fields read the record through the dataset's read plan.
  bool FieldReadPlanAllowed() const override { return FieldReadPlanOf(this); }

 private:
  ZOT_CLASS(TGrpTable, TGTable)
 public:
  explicit TGrpTable(TComponent* owner);
  ~TGrpTable() override;

  TGrpTableProps* GrpTableProps() const { return props_.get(); }
  void SetGrpTableProps(TGrpTableProps* value) { props_->Assign(value); }
  TGTableProps* Props() const override { return props_.get(); }

  // Creates the physical table for a grouping of `source` (table closed):
  // the source's field definitions and the two level fields; a Paradox
  // table "temp_grp" unless type and name are set.
  virtual void CreateStructure(TDataSet* source);
  // "There is no grp entry (TGrpTable)" while the table is closed.
  TGroupFieldEntry* GetEntryList(int i) const;

 protected:
  void ParseFieldLists() override;

 private:
  std::unique_ptr<TGrpTableProps> props_;
};
