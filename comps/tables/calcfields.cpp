// Calculated lookup fields: the collections, their preparation and the text
// of each record.
#include "comps/tables/calcfields.h"

#include "comps/tables/listtbl.h"
#include "platform/db/dataset.h"
#include "platform/db/fields.h"
#include "platform/qr/qrexpr.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/classinfo.h"

ZOT_CLASS_INFO(TCFGlosDef) {
  c.Property("GlosDataSet", &TCFGlosDef::GlosDataSet, &TCFGlosDef::SetLookupDataSet);
  c.Property("LookupFields", &TCFGlosDef::LookupFields);
  c.Property("KeyFields", &TCFGlosDef::KeyFields);
  c.Property("LookupResultField", &TCFGlosDef::LookupResultField);
  c.Property("Expression", &TCFGlosDef::Expression);
}
ZOT_CLASS_INFO(TCFGlosDefs) {}
ZOT_CLASS_INFO(TDBCalcField) {
  c.Property("EmptyString", &TDBCalcField::EmptyString);
  c.Property("FieldName", &TDBCalcField::FieldName);
  c.Property("Size", &TDBCalcField::Size);
  c.Property("GlosDefs", &TDBCalcField::GlosDefs, &TDBCalcField::SetGlosDefs);
}
ZOT_CLASS_INFO(TDBCalcFields) {}

// ---------------------------------------------------------------------------
// TCFGlosDef

TCFGlosDef::TCFGlosDef(TCollection* collection)
    : TCollectionItem(collection), evaluator_(std::make_unique<TQREvaluator>()) {}

TCFGlosDef::~TCFGlosDef() = default;

TDBCalcField* TCFGlosDef::CalcField() const {
  auto* defs = dynamic_cast<TCFGlosDefs*>(Collection());
  return defs ? defs->CalcField() : nullptr;
}

TListTable* TCFGlosDef::Table() const {
  TDBCalcField* f = CalcField();
  TDBCalcFields* fields = f ? f->CalcFields() : nullptr;
  return fields ? fields->Table() : nullptr;
}

void TCFGlosDef::SetLookupDataSet(TDataSet* value) {
  glos_data_set_ = value;
  ready_ = false;
  // The table hears of the glossary's destruction (DataSetRemoved).
  if (TListTable* t = Table(); t && value) value->FreeNotification(t);
}

void TCFGlosDef::SetKeyFields(const AnsiString& value) {
  KeyFields = value;
  ready_ = false;
}

void TCFGlosDef::SetLookupFields(const AnsiString& value) {
  LookupFields = value;
  ready_ = false;
}

void TCFGlosDef::SetLookupResultField(const AnsiString& value) {
  LookupResultField = value;
  ready_ = false;
}

void TCFGlosDef::GetFieldList(TDataSet* dataSet, std::vector<TField*>& list, const AnsiString& fieldNames) {
  list.clear();
  dataSet->GetFieldList(list, fieldNames);
}

void TCFGlosDef::CheckKeyList() {
  TListTable* t = Table();
  if (t && t->Active() && !KeyFields.empty()) {
    GetFieldList(t, key_list_, KeyFields);
    key_count_ = static_cast<int>(key_list_.size());
    key_values_ = VarArrayCreate({0, key_count_ - 1}, varVariant);
    for (int i = 0; i < key_count_; ++i) VarArrayPut(key_values_, Variant(0), {i});
  } else {
    ready_ = false;
  }
}

void TCFGlosDef::CheckLookupList() {
  if (glos_data_set_ && glos_data_set_->Active() && !LookupFields.empty() && !LookupResultField.empty()) {
    GetFieldList(glos_data_set_, lookup_list_, LookupFields);
    lookup_count_ = static_cast<int>(lookup_list_.size());
  } else {
    ready_ = false;
  }
}

void TCFGlosDef::PrepareEval() {
  TDBCalcField* f = CalcField();
  evaluator_->SetDataSets(f ? f->GetDataSets() : nullptr);
  ready_ = true;
  CheckKeyList();
  CheckLookupList();
  if (evaluator_->DataSets()) {
    // An empty condition always holds and is never evaluated.
    if (Expression.empty()) evaluator_->UnPrepare();
    else evaluator_->Prepare(Expression);
  } else {
    ready_ = false;
  }
}

bool TCFGlosDef::ExecEval() {
  if (Expression.empty()) return true;
  TQREvResult r = evaluator_->Value();
  return r.Kind == resBool && r.booResult;
}

AnsiString TCFGlosDef::Lookup() {
  TDBCalcField* f = CalcField();
  AnsiString text = f ? f->EmptyString : AnsiString();
  if (!ready_ || key_count_ != lookup_count_ || !glos_data_set_) return text;
  const Variant* search = &key_value_;
  if (key_count_ == 1) {
    key_value_ = Variant(static_cast<int>(key_list_[0]->AsInteger()));
  } else {
    for (int i = 0; i < key_count_; ++i)
      VarArrayPut(key_values_, Variant(static_cast<int>(key_list_[static_cast<std::size_t>(i)]->AsInteger())), {i});
    search = &key_values_;
  }
  Variant v = glos_data_set_->Lookup(LookupFields, *search, LookupResultField);
  if (!v.IsNull()) return v.AsString();
  return text;
}

void TCFGlosDef::Assign(TPersistent* source) {
  if (auto* d = dynamic_cast<TCFGlosDef*>(source)) {
    KeyFields = d->KeyFields;
    SetLookupDataSet(d->glos_data_set_);
    LookupFields = d->LookupFields;
    LookupResultField = d->LookupResultField;
    Expression = d->Expression;
    ready_ = false;
    return;
  }
  TCollectionItem::Assign(source);
}

// ---------------------------------------------------------------------------
// TCFGlosDefs

TCFGlosDefs::TCFGlosDefs(TDBCalcField* owner) : TCollection(TCFGlosDef::StaticClass()), owner_(owner) {}

TPersistent* TCFGlosDefs::GetOwner() const { return owner_; }

void TCFGlosDefs::PrepareEval() {
  if (!owner_) return;
  owner_->SetReady(Count() > 0);
  for (int i = 0; i < Count(); ++i) {
    TCFGlosDef* d = Items(i);
    d->PrepareEval();
    if (!d->Ready()) {
      owner_->SetReady(false);
      break;
    }
  }
}

void TCFGlosDefs::ResetReady() {
  for (int i = 0; i < Count(); ++i) Items(i)->ResetReady();
  if (owner_) owner_->SetReady(false);
}

AnsiString TCFGlosDefs::GetCaption() {
  for (int i = 0; i < Count(); ++i) {
    TCFGlosDef* d = Items(i);
    if (d->ExecEval() && d->GlosDataSet() && d->GlosDataSet()->Active()) return d->Lookup();
  }
  return owner_ ? owner_->EmptyString : AnsiString();
}

// ---------------------------------------------------------------------------
// TDBCalcField

TDBCalcField::TDBCalcField(TCollection* collection)
    : TCollectionItem(collection), FieldName("CalcField" + std::to_string(ID())),
      glos_defs_(std::make_unique<TCFGlosDefs>(this)) {}

TDBCalcField::~TDBCalcField() = default;

void TDBCalcField::SetGlosDefs(TCFGlosDefs* value) {
  glos_defs_->Assign(value);
  ready_ = false;
}

TDBCalcFields* TDBCalcField::CalcFields() const { return dynamic_cast<TDBCalcFields*>(Collection()); }

TList* TDBCalcField::GetDataSets() const {
  TDBCalcFields* c = CalcFields();
  return c ? c->GetDataSets() : nullptr;
}

void TDBCalcField::PrepareEval() { glos_defs_->PrepareEval(); }

void TDBCalcField::ResetReady() { glos_defs_->ResetReady(); }

void TDBCalcField::Assign(TPersistent* source) {
  if (auto* f = dynamic_cast<TDBCalcField*>(source)) {
    EmptyString = f->EmptyString;
    FieldName = f->FieldName;
    Size = f->Size;
    glos_defs_->Assign(f->glos_defs_.get());
    field_ = f->field_;
    ready_ = false;
    return;
  }
  TCollectionItem::Assign(source);
}

// ---------------------------------------------------------------------------
// TDBCalcFields

TDBCalcFields::TDBCalcFields(TListTable* owner) : TCollection(TDBCalcField::StaticClass()), owner_(owner) {}

TDBCalcFields::~TDBCalcFields() {
  // The items go first: their evaluators still point at the data-set list.
  Clear();
}

TPersistent* TDBCalcFields::GetOwner() const { return owner_; }

TList* TDBCalcFields::GetDataSets() {
  if (!data_sets_) {
    data_sets_ = std::make_unique<TList>();
    data_sets_->Add(static_cast<TDataSet*>(owner_));
  }
  return data_sets_.get();
}

void TDBCalcFields::PrepareEval() {
  for (int i = 0; i < Count(); ++i) Items(i)->PrepareEval();
}

void TDBCalcFields::ResetReady() {
  for (int i = 0; i < Count(); ++i) Items(i)->ResetReady();
}

void TDBCalcFields::CreateFields() {
  if (!owner_) return;
  for (int i = 0; i < Count(); ++i) {
    TDBCalcField* item = Items(i);
    auto* f = new TStringField(owner_);
    try {
      f->SetFieldName(item->FieldName);
      f->SetName(owner_->Name() + "_" + item->FieldName);
      f->SetSize(item->Size);
      f->SetFieldKind(fkCalculated);
      f->SetDataSet(owner_);
    } catch (...) {
      delete f;
      throw;
    }
    item->SetField(f);
  }
}

void TDBCalcFields::ResetReadyFields() {
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->Ready()) Items(i)->ResetReady();
}

void TDBCalcFields::DestroyFields() {
  for (int i = 0; i < Count(); ++i) {
    TDBCalcField* item = Items(i);
    if (item->Ready()) item->ResetReady();
    item->SetField(nullptr);
  }
}

void TDBCalcFields::CalcFields() {
  for (int i = 0; i < Count(); ++i) {
    TDBCalcField* item = Items(i);
    if (!item->Ready()) item->PrepareEval();
    if (item->Field() && item->Ready()) item->Field()->SetAsString(item->GlosDefs()->GetCaption());
  }
}

void TDBCalcFields::ComponentRemoved(TComponent* component) {
  for (int i = 0; i < Count(); ++i) {
    TCFGlosDefs* defs = Items(i)->GlosDefs();
    for (int j = 0; j < defs->Count(); ++j)
      if (defs->Items(j)->GlosDataSet() && static_cast<TComponent*>(defs->Items(j)->GlosDataSet()) == component) {
        defs->Items(j)->SetLookupDataSet(nullptr);
        Items(i)->SetReady(false);
      }
  }
}
