// The balance table: field lists checked when it opens.
#include "comps/tables/baltable.h"

#include "comps/tables/resstrs.h"
#include "platform/db/bde.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"

// Resolves the field-name lists of an opened table into field pointers and hands them out by
// position. OpenCursor lets the base open first and then resolves each list; CloseCursor drops
// them again, so the pointers belong to one opening of the table. Without a stamp, key, debit or
// credit list the matching getter raises, while the saldo list is optional and its getter returns
// null.
ZOT_CLASS_INFO(TBalProp) {
  c.Property("StampFieldName", &TBalProp::StampFieldName);
  c.Property("BalFieldsNames", &TBalProp::BalFieldsNames);
  c.Property("DbObFieldsNames", &TBalProp::DbObFieldsNames);
  c.Property("KrObFieldsNames", &TBalProp::KrObFieldsNames);
  c.Property("SldFieldsNames", &TBalProp::SldFieldsNames);
}

ZOT_CLASS_INFO(TBalTable) { c.Property("BalProp", &TBalTable::BalProp, &TBalTable::SetBalProp); }

ZOT_CLASS_INFO(TBalance) {}

void TBalProp::Assign(TPersistent* source) {
  if (auto* p = dynamic_cast<TBalProp*>(source)) {
    StampFieldName = p->StampFieldName;
    BalFieldsNames = p->BalFieldsNames;
    DbObFieldsNames = p->DbObFieldsNames;
    KrObFieldsNames = p->KrObFieldsNames;
    SldFieldsNames = p->SldFieldsNames;
    return;
  }
  TPersistent::Assign(source);
}

TBalTable::TBalTable(TComponent* owner) : TTable(owner), prop_(std::make_unique<TBalProp>()) {}

TBalTable::~TBalTable() {
  // Close here so that our CloseCursor still sees the lists; a table of
  // another type must not keep its cursor because of the Paradox check.
  try {
    if (Active()) Close();
  } catch (...) {
  }
}

void TBalTable::OpenCursor(bool infoQuery) {
  SetFiltered(false);
  TTable::OpenCursor(infoQuery);
  // An info query stops here: the lists are resolved only for a real open.
  if (infoQuery) return;
  TestStampField();
  BuildList(prop_->BalFieldsNames, bal_, SNoBalFields, SBalFieldError);
  BuildList(prop_->DbObFieldsNames, db_, SNoDbFields, SDbFieldError);
  BuildList(prop_->KrObFieldsNames, kr_, SNoKrFields, SKrFieldError);
  sld_.reset();
  if (!prop_->SldFieldsNames.empty()) {
    // Saldo fields are optional. A database error from the lookup is swallowed and sld_ stays
    // null, just as if no names were given, so callers ask HasSldList or test for null.
    auto list = std::make_unique<std::vector<TField*>>();
    try {
      GetFieldList(*list, prop_->SldFieldsNames);
      sld_ = std::move(list);
    } catch (const EDatabaseError&) {
    }
  }
}

void TBalTable::TestStampField() {
  stamp_ = nullptr;
  if (prop_->StampFieldName.empty()) return;
  stamp_ = FindField(prop_->StampFieldName);
  if (!stamp_) DatabaseError(SStampFieldError);
}

// Drops the old list first and stores the new one only when the lookup succeeded, so a failure
// leaves it null. The two messages tell an empty name list from one that could not be resolved.
void TBalTable::BuildList(const AnsiString& names, FieldList& list, const char* missing, const char* error) {
  list.reset();
  if (names.empty()) DatabaseError(missing);
  auto fields = std::make_unique<std::vector<TField*>>();
  try {
    GetFieldList(*fields, names);
  } catch (const EDatabaseError&) {
    DatabaseError(error);
  }
  list = std::move(fields);
}

// A balance kept in a file of another type closes like any table: refusing
// to close would leave its cursor and its file lock behind. The lists go in
// every case.
void TBalTable::CloseCursor() {
  TTable::CloseCursor();
  stamp_ = nullptr;
  bal_.reset();
  db_.reset();
  kr_.reset();
  sld_.reset();
}

void TBalTable::OpenSoftDeleteOn() {
  Open();
  CURProps props;
  Check(DbiGetCursorProps(Handle(), props));
  if (UpperCase(props.szTableType) != "PARADOX") DatabaseError(SBalNoParadox);
  Check(DbiSetProp(Handle(), curSOFTDELETEON, 1));
}

TField* TBalTable::GetStampField() const {
  if (!stamp_) DatabaseError(SStampField);
  return stamp_;
}

// Valid positions run from 0 to size - 1: with two fields, 1 is the last and 2 raises. A null list
// raises the caller's own message instead.
TField* TBalTable::Item(const FieldList& list, int i, const char* none) {
  if (!list) DatabaseError(none);
  if (i < 0 || i >= static_cast<int>(list->size()))
    throw EListError(Format("List index out of bounds (%d)", {i}));
  return (*list)[i];
}

TField* TBalTable::GetBalList(int i) const { return Item(bal_, i, SBalFieldArray); }
TField* TBalTable::GetDbList(int i) const { return Item(db_, i, SDbFieldArray); }
TField* TBalTable::GetKrList(int i) const { return Item(kr_, i, SKrFieldArray); }
TField* TBalTable::GetSldList(int i) const { return sld_ ? Item(sld_, i, SAggFieldCountError) : nullptr; }

// The debit, credit and, when present, saldo lists must be equally long, because position j in
// each belongs to the same amount. Lists of 2, 2 and 1 fields raise.
int TBalTable::GetAggFieldCount() const {
  if (!db_ || !kr_) DatabaseError(SAggFieldCountError);
  size_t n = db_->size();
  bool ok = kr_->size() == n && (!sld_ || sld_->size() == n);
  if (!ok) DatabaseError(SAggFieldCountError);
  return static_cast<int>(n);
}
