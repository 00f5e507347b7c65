// The analytic table of the analytics engine.
#include "comps/tables/anltable.h"

#include "comps/tables/resstrs.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysconst.h"
#include "platform/rtl/sysutils.h"

// Publishes the settings of the analytic table and turns their field names into checked lists when
// the table's fields are parsed. ParseFieldLists runs the group and aggregate parsing first, then
// the balance and saldo parsing, which check their own fields against those results. The lists
// stay in the table for the engine and the indexed getters until FreeOwnLists drops them. Balance
// entries are owned by one vector and handed out through a second one of plain pointers, so the
// two must be filled and cleared together.
ZOT_CLASS_INFO(TAnlTableProps) {
  c.Property("GroupByFields", &TAnlTableProps::GroupByFields);
  c.Property("AggregateFields", &TAnlTableProps::AggregateFields);
  c.Property("BalanceFields", &TAnlTableProps::BalanceFields);
  c.Property("SaldoDbFields", &TAnlTableProps::SaldoDbFields);
  c.Property("SaldoKrFields", &TAnlTableProps::SaldoKrFields);
  c.Property("SaldoFields", &TAnlTableProps::SaldoFields);
  c.Property("VisibleFields", &TAnlTableProps::VisibleFields);
  c.Property("UnVisibleFields", &TAnlTableProps::UnVisibleFields);
  c.Property("GrpLevelField", &TAnlTableProps::GrpLevelField);
  c.Property("GrpSubLevelField", &TAnlTableProps::GrpSubLevelField);
  c.Property("HideGroupByFields", &TAnlTableProps::HideGroupByFields);
  c.Property("HideOtherFields", &TAnlTableProps::HideOtherFields);
  c.Property("CompositeFields", &TAnlTableProps::CompositeFields, &TAnlTableProps::SetCompositeFields);
  c.Property("GroupDisplayFormat", &TAnlTableProps::GroupDisplayFormat);
  c.Property("FillSymbol", &TAnlTableProps::FillSymbol);
  c.Property("EmptyGroupStr", &TAnlTableProps::EmptyGroupStr);
  c.Property("NotCompositeGroupFields", &TAnlTableProps::NotCompositeGroupFields);
}

ZOT_CLASS_INFO(TAnlTable) {
  c.Property("DeleteAfterClose", &TAnlTable::DeleteAfterClose);
  c.Property("AnlTableProps", &TAnlTable::AnlTableProps, &TAnlTable::SetAnlTableProps);
}

// A null source or one of another class fails the cast and goes to TPersistent::Assign, which
// raises the error. A new setting of this class must be added here as well, or it is lost when
// settings are copied.
void TAnlTableProps::Assign(TPersistent* source) {
  if (auto* p = dynamic_cast<TAnlTableProps*>(source)) {
    AssignCommon(*p);
    BalanceFields = p->BalanceFields;
    SaldoDbFields = p->SaldoDbFields;
    SaldoKrFields = p->SaldoKrFields;
    SaldoFields = p->SaldoFields;
    return;
  }
  TPersistent::Assign(source);
}

TAnlTable::TAnlTable(TComponent* owner) : TGTable(owner), props_(std::make_unique<TAnlTableProps>()) {}

TAnlTable::~TAnlTable() {
  Destroying();
  // Closed here because virtual calls made later, from a base destructor, would no longer reach
  // this class's overrides, and props_ would be gone. Exceptions are swallowed since one leaving a
  // destructor ends the program.
  if (Active()) {
    try {
      Close();
    } catch (...) {
    }
  }
}

void TAnlTable::CreateStructure(TDataSet* source) { BuildStructure(source, "temp_anl"); }

void TAnlTable::ParseFieldLists() {
  parseGroupByFields();
  parseAggregateFields();
  BuildFieldList(props_->VisibleFields, visible_, nullptr, nullptr);
  BuildFieldList(props_->UnVisibleFields, unvisible_, nullptr, nullptr);
  // The balance check compares with the group fields and the saldo check looks in the aggregate
  // fields, so both must come after those lists are built.
  parseBalanceFields();
  parseSaldoFields();
}

void TAnlTable::parseBalanceFields() {
  if (props_->BalanceFields.empty()) DatabaseError(SNoBalanceFields, this);
  try {
    BuildFieldList(props_->BalanceFields, bal_fields_, nullptr, nullptr);
    bal_entries_ = std::make_unique<std::vector<std::unique_ptr<TGroupFieldEntry>>>();
    CreateEntryList(*bal_entries_, *bal_fields_);
    // Entries are appended, so bal_refs_ has to be empty at this point; FreeOwnLists and the
    // handler below both clear it.
    for (auto& e : *bal_entries_) bal_refs_.push_back(e.get());
  } catch (...) {
    // Whatever failed above, the half-built lists are dropped and the caller sees the one balance
    // field error.
    bal_fields_.reset();
    bal_refs_.clear();
    bal_entries_.reset();
    DatabaseError(SBalanceFieldError, this);
  }
  // The group fields must open the balance key in the same order: groups A, B accept balance
  // fields A, B, C but refuse B, A, C. The count is checked first, which keeps the index in the
  // loop within the balance list.
  int groups = GetGrpFieldCount();
  if (GetBalFieldCount() < groups) DatabaseError(SBalanceNumber, this);
  for (int i = 0; i < groups; ++i)
    if (GetGrpFieldList(i)->FieldName() != GetBalFieldList(i)->FieldName()) DatabaseError(SBalanceMissmatch, this);
}

void TAnlTable::parseSaldoFields() {
  const TAnlTableProps& p = *props_;
  // Saldo fields are optional as a set: with all three settings empty the lists stay null, but
  // debit or credit fields without saldo fields are an error.
  if (p.SaldoFields.empty()) {
    if (!p.SaldoDbFields.empty() || !p.SaldoKrFields.empty()) DatabaseError(SSaldoNumber, this);
    return;
  }
  BuildFieldList(p.SaldoFields, saldo_, SSaldoFieldError, this);
  if (p.SaldoDbFields.empty()) DatabaseError(SNoSaldoDbFields, this);
  BuildFieldList(p.SaldoDbFields, saldo_db_, SSaldoDbFieldError, this);
  if (p.SaldoKrFields.empty()) DatabaseError(SNoSaldoKrFields, this);
  BuildFieldList(p.SaldoKrFields, saldo_kr_, SSaldoKrFieldError, this);
  // The three lists are matched by position, so two saldo fields need exactly two debit and two
  // credit fields.
  if (saldo_->size() != saldo_db_->size() || saldo_->size() != saldo_kr_->size()) DatabaseError(SSaldoNumber, this);
  // The engine keeps its running balance in the aggregate fields only, so a saldo field outside
  // them would have no total to split.
  for (const FieldList* list : {&saldo_, &saldo_db_, &saldo_kr_})
    for (TField* f : **list)
      if (!checkFieldInAggs(f)) DatabaseError(SSaldoMissmatch, this);
}

void TAnlTable::FreeOwnLists() {
  bal_fields_.reset();
  saldo_.reset();
  saldo_db_.reset();
  saldo_kr_.reset();
  // The plain pointers go before the entries they point to, so none is left dangling.
  bal_refs_.clear();
  bal_entries_.reset();
}

bool TAnlTable::KeepsOwnVisibility(TField* field) const {
  return Contains(saldo_, field) || Contains(saldo_db_, field) || Contains(saldo_kr_, field);
}

TGroupFieldEntry* TAnlTable::Entry(const std::vector<TGroupFieldEntry*>& list, bool present, int i,
                                   const char* none) const {
  // A list that was not built raises its own error, apart from a bad index: with three entries, 0
  // to 2 pass, while -1 and 3 raise EListError.
  if (!present) DatabaseError(none, this);
  if (i < 0 || i >= static_cast<int>(list.size())) throw EListError(Format(SListIndexError, {i}));
  return list[static_cast<std::size_t>(i)];
}

TGroupFieldEntry* TAnlTable::GetGrpEntryList(int i) const {
  return Entry(GroupEntries(), entries_ != nullptr, i, SGrpEntryArray);
}
TGroupFieldEntry* TAnlTable::GetBalEntryList(int i) const {
  return Entry(bal_refs_, bal_entries_ != nullptr, i, SBalEntryArray);
}
TField* TAnlTable::GetBalFieldList(int i) const { return Listed(bal_fields_, i, SBalFieldArray); }
TField* TAnlTable::GetSaldoFieldList(int i) const { return Listed(saldo_, i, SSaldoFieldArray); }
TField* TAnlTable::GetSaldoDbFieldList(int i) const { return Listed(saldo_db_, i, SSaldoDbFieldArray); }
TField* TAnlTable::GetSaldoKrFieldList(int i) const { return Listed(saldo_kr_, i, SSaldoKrFieldArray); }
