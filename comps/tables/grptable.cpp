// The grouped table of the group-by engine.
#include "comps/tables/grptable.h"

#include "comps/tables/resstrs.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysconst.h"
#include "platform/rtl/sysutils.h"

// Publishes the grouped table and its settings by property name, and supplies what TGTable leaves
// to its kinds: a settings object, a default table name and the parse steps at open.
// CreateStructure makes the physical table while it is closed; a later open runs ParseFieldLists
// from TGTable::OpenCursor, and the lists it fills serve level changes and text display until the
// close frees them.
ZOT_CLASS_INFO(TGrpTableProps) {
  c.Property("GroupByFields", &TGrpTableProps::GroupByFields);
  c.Property("AggregateFields", &TGrpTableProps::AggregateFields);
  c.Property("VisibleFields", &TGrpTableProps::VisibleFields);
  c.Property("UnVisibleFields", &TGrpTableProps::UnVisibleFields);
  c.Property("GrpLevelField", &TGrpTableProps::GrpLevelField);
  c.Property("GrpSubLevelField", &TGrpTableProps::GrpSubLevelField);
  c.Property("HideGroupByFields", &TGrpTableProps::HideGroupByFields);
  c.Property("HideOtherFields", &TGrpTableProps::HideOtherFields);
  c.Property("CompositeFields", &TGrpTableProps::CompositeFields, &TGrpTableProps::SetCompositeFields);
  c.Property("GroupDisplayFormat", &TGrpTableProps::GroupDisplayFormat);
  c.Property("FillSymbol", &TGrpTableProps::FillSymbol);
  c.Property("EmptyGroupStr", &TGrpTableProps::EmptyGroupStr);
  c.Property("NotCompositeGroupFields", &TGrpTableProps::NotCompositeGroupFields);
}

ZOT_CLASS_INFO(TGrpTable) {
  c.Property("ShowGroupOnly", &TGrpTable::ShowGroupOnly, &TGrpTable::SetShowGroupOnly);
  c.Property("DeleteAfterClose", &TGrpTable::DeleteAfterClose);
  c.Property("GrpTableProps", &TGrpTable::GrpTableProps, &TGrpTable::SetGrpTableProps);
}

void TGrpTableProps::Assign(TPersistent* source) {
  if (auto* p = dynamic_cast<TGrpTableProps*>(source)) {
    AssignCommon(*p);
    return;
  }
  TPersistent::Assign(source);
}

TGrpTable::TGrpTable(TComponent* owner) : TGTable(owner), props_(std::make_unique<TGrpTableProps>()) {}

// Closing runs virtual methods, which no longer reach this class once TGTable's destructor runs,
// so it happens here. Errors are swallowed because an exception leaving a destructor ends the
// program.
TGrpTable::~TGrpTable() {
  Destroying();
  if (Active()) {
    try {
      Close();
    } catch (...) {
    }
  }
}

void TGrpTable::CreateStructure(TDataSet* source) { BuildStructure(source, "temp_grp"); }

// Entries count from 0 and levels from 1: level 2 has entry 1. The table owns the entry, so the
// pointer is good until close.
TGroupFieldEntry* TGrpTable::GetEntryList(int i) const {
  if (!entries_) DatabaseError(SGrpEntryArray);
  if (i < 0 || i >= static_cast<int>(entries_->size())) throw EListError(Format(SListIndexError, {i}));
  return (*entries_)[static_cast<std::size_t>(i)].get();
}

// An error in a step makes OpenCursor close the table, which frees the lists built before it.
void TGrpTable::ParseFieldLists() {
  parseGroupByFields();
  parseAggregateFields();
  BuildFieldList(props_->VisibleFields, visible_, SVisibleFieldError, nullptr);
  BuildFieldList(props_->UnVisibleFields, unvisible_, SUnVisibleFieldError, this);
}
