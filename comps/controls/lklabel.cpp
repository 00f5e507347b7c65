// The lookup label and its glossary definitions.
#include "comps/controls/lklabel.h"

#include "comps/controls/gr_utils.h"
#include "platform/db/dataset.h"
#include "platform/qr/qrexpr.h"
#include "platform/rtl/classinfo.h"

// --- definitions ------------------------------------------------------------------

ZOT_CLASS_INFO(TGlosDef) {
  // Only the glossary goes through a setter, which drops the ready flag and asks for the free
  // notification. The text properties are plain members, so writing them this way leaves ready_ as
  // it is.
  c.Property("GlosDataSet", &TGlosDef::GlosDataSet, &TGlosDef::SetLookupDataSet);
  c.Property("LookupFields", &TGlosDef::LookupFields);
  c.Property("KeyFields", &TGlosDef::KeyFields);
  c.Property("LookupResultField", &TGlosDef::LookupResultField);
  c.Property("Expression", &TGlosDef::Expression);
}

TGlosDef::TGlosDef(TCollection* collection)
    : TCollectionItem(collection), eval_(std::make_unique<TQREvaluator>()) {}

// Defined here, where TQREvaluator is a complete type; the header only declares it, and unique_ptr
// cannot delete an incomplete type.
TGlosDef::~TGlosDef() = default;

// Null when the definition does not sit in a TGlosDefs collection, so callers must test the
// result.
TLookupLabel* TGlosDef::Label() const {
  auto* defs = dynamic_cast<TGlosDefs*>(Collection());
  return defs ? defs->Label() : nullptr;
}

void TGlosDef::SetKeyFields(const AnsiString& value) {
  KeyFields = value;
  ready_ = false;
}

void TGlosDef::SetLookupFields(const AnsiString& value) {
  LookupFields = value;
  ready_ = false;
}

void TGlosDef::SetLookupResultField(const AnsiString& value) {
  LookupResultField = value;
  ready_ = false;
}

void TGlosDef::SetLookupDataSet(TDataSet* value) {
  glos_dataset_ = value;
  ready_ = false;
  // A definition is a collection item, not a component, so the label receives the notification on
  // its behalf and then calls this setter with null.
  if (value && Label()) value->FreeNotification(Label());
}

// An early return keeps the old key_fields_, which is harmless only because ready_ is now false
// and Lookup refuses to read them. Any new reader of the list must test ready_ first.
void TGlosDef::CheckKeyList() {
  TLookupLabel* label = Label();
  TDataSource* source = label ? label->DataSource() : nullptr;
  TDataSet* ds = source ? source->DataSet() : nullptr;
  if (!ds || !ds->Active() || KeyFields.empty()) {
    ready_ = false;
    return;
  }
  key_fields_.clear();
  for (const AnsiString& name : SplitFieldNames(KeyFields)) key_fields_.push_back(ds->FieldByName(name));
  key_count_ = static_cast<int>(key_fields_.size());
  // Both vectors get exactly one slot per key field, as Lookup indexes them with the same position
  // as key_fields_.
  values_.assign(static_cast<std::size_t>(key_count_), 0);
  last_values_.assign(static_cast<std::size_t>(key_count_), 0);
  value_ = last_value_ = 0;
}

void TGlosDef::CheckLookupList() {
  if (!glos_dataset_ || !glos_dataset_->Active() || LookupFields.empty() || LookupResultField.empty()) {
    ready_ = false;
    return;
  }
  lookup_fields_.clear();
  for (const AnsiString& name : SplitFieldNames(LookupFields)) lookup_fields_.push_back(glos_dataset_->FieldByName(name));
  lookup_count_ = static_cast<int>(lookup_fields_.size());
}

// Starts from ready and lets each check withdraw it, so the flag survives only if the key source,
// the glossary and the data set list are all usable. The evaluator gets its data sets before
// Prepare, as the expression may refer to their fields.
void TGlosDef::PrepareEval() {
  TLookupLabel* label = Label();
  TList* list = label ? label->GetDataSets() : nullptr;
  eval_->SetDataSets(list);
  ready_ = true;
  CheckKeyList();
  CheckLookupList();
  if (list && list->Count() > 0) eval_->Prepare(std::string_view(Expression));
  else ready_ = false;
}

bool TGlosDef::ExecEval() {
  // A definition without an expression applies to every record. As the first match wins, such a
  // catch-all belongs at the end of the collection.
  if (Expression.empty()) return true;
  return getBoolResult(eval_->Value());
}

// One key field is searched as a plain value, several as a variant array in KeyFields order, so
// key i is matched with lookup field i. With Cache and unchanged keys no query is made and the
// caption on show is handed back.
AnsiString TGlosDef::Lookup() {
  TLookupLabel* label = Label();
  AnsiString empty = label ? label->EmptyString : AnsiString();
  if (!ready_ || key_count_ != lookup_count_ || key_count_ == 0) return empty;
  bool cache = label && label->Cache;
  Variant keys;
  if (key_count_ == 1) {
    value_ = key_fields_[0]->AsInteger();
    if (cache) {
      if (value_ == last_value_) return label->Caption();
      last_value_ = value_;
    }
    keys = Variant(value_);
  } else {
    bool changed = false;
    std::vector<Variant> array;
    // The loop runs through all the keys even after a difference is found, so that last_values_
    // holds the complete current key. Going from (12, 4) to (13, 5) must store both numbers, or
    // the next comparison would use a stale 4.
    for (int i = 0; i < key_count_; ++i) {
      auto k = static_cast<std::size_t>(i);
      values_[k] = key_fields_[k]->AsInteger();
      if (values_[k] != last_values_[k]) {
        last_values_[k] = values_[k];
        changed = true;
      }
      array.push_back(Variant(values_[k]));
    }
    if (cache && !changed) return label->Caption();
    keys = VarArrayOf(std::span<const Variant>(array));
  }
  Variant result = glos_dataset_->Lookup(std::string_view(LookupFields), keys, std::string_view(LookupResultField));
  if (result.IsNull() || result.IsEmpty()) return empty;
  return result.AsString();
}

void TGlosDef::Assign(TPersistent* source) {
  if (auto* s = dynamic_cast<TGlosDef*>(source)) {
    KeyFields = s->KeyFields;
    // Going through the setter registers the target's own label for the free notification.
    // Resolved fields and remembered keys are not copied; the cleared flag makes them be built
    // again for the new label.
    SetLookupDataSet(s->glos_dataset_);
    LookupFields = s->LookupFields;
    LookupResultField = s->LookupResultField;
    Expression = s->Expression;
    ready_ = false;
    return;
  }
  TCollectionItem::Assign(source);
}

ZOT_CLASS_INFO(TGlosDefs) {}

TPersistent* TGlosDefs::GetOwner() const { return label_; }

// Prepares all definitions or none: the label is ready only if each of them is, so a single
// definition with a closed or unset glossary keeps the whole label at EmptyString.
void TGlosDefs::PrepareEval() {
  TList* list = label_->GetDataSets();
  if (list->Count() == 0) {
    TDataSource* source = label_->DataSource();
    if (!source || !source->DataSet()) {
      label_->SetReady(false);
      return;
    }
    // Must come before Add: SetKeyDataSet clears the data set list and resets the ready flags, so
    // in the other order the list would be empty when the definitions are prepared.
    label_->SetKeyDataSet(source->DataSet());
    list->Add(source->DataSet());
  }
  if (Count() == 0) {
    label_->SetReady(false);
    return;
  }
  label_->SetReady(true);
  for (int i = 0; i < Count(); ++i) {
    Items(i)->PrepareEval();
    if (!Items(i)->Ready()) {
      label_->SetReady(false);
      return;
    }
  }
}

void TGlosDefs::ResetReady() {
  for (int i = 0; i < Count(); ++i) Items(i)->ResetReady();
  label_->SetReady(false);
}

// The first definition whose expression holds and whose glossary is open decides the text. If its
// lookup finds nothing, the result is EmptyString and later definitions are not tried.
AnsiString TGlosDefs::GetCaption() {
  for (int i = 0; i < Count(); ++i) {
    TGlosDef* d = Items(i);
    if (d->ExecEval() && d->GlosDataSet() && d->GlosDataSet()->Active()) return d->Lookup();
  }
  return label_->EmptyString;
}

// --- the label ----------------------------------------------------------------------

ZOT_CLASS_INFO(TLookupLabel) {
  c.Property("EmptyString", &TLookupLabel::EmptyString);
  c.Property("GlosDefs", &TLookupLabel::GlosDefs, &TLookupLabel::SetGlosDefs);
  c.Property("Active", &TLookupLabel::Active, &TLookupLabel::SetActive);
  c.Property("Cache", &TLookupLabel::Cache);
  c.Property("DataSource", &TLookupLabel::DataSource, &TLookupLabel::SetDataSource);
  c.Event("BeforeLookup", &TLookupLabel::BeforeLookup);
  c.Event("AfterLookup", &TLookupLabel::AfterLookup);
}

TLookupLabel::TLookupLabel(TComponent* owner)
    : TLabel(owner),
      link_(std::make_unique<TRecDataLink>()),
      defs_(std::make_unique<TGlosDefs>(this)),
      datasets_(std::make_unique<TList>()) {
  link_->OnChange = [this](TObject* s) { NeedChange(s); };
  link_->OnReset = [this](TObject* s) { NeedReset(s); };
}

TLookupLabel::~TLookupLabel() {
  // Handlers go first, as they point into this object and detaching the link could still call
  // them.
  link_->OnChange = nullptr;
  link_->OnReset = nullptr;
  link_->SetDataSource(nullptr);
}

void TLookupLabel::NeedChange(TObject*) {
  if (!active_) return;
  if (BeforeLookup) BeforeLookup(this);
  Lookup(this);
  if (AfterLookup) AfterLookup(this);
}

void TLookupLabel::NeedReset(TObject*) {
  if (!ready_) return;
  // Resets the label's own flag too, so the next change prepares every definition again.
  defs_->ResetReady();
  SetCaption(EmptyString);
}

void TLookupLabel::Lookup(TObject*) {
  // PrepareEval reports back through SetReady, which is why ready_ is tested again below. While
  // preparation fails it is tried anew at each Lookup, so the label recovers once the data sets
  // are open.
  if (!ready_) defs_->PrepareEval();
  if (defs_->Count() > 0 && ready_) SetCaption(defs_->GetCaption());
  else SetCaption(EmptyString);
}

// Resetting before the lookup forces the fields and expressions to be prepared again at each
// activation. The events around a lookup belong to NeedChange and are not fired here.
void TLookupLabel::SetActive(bool value) {
  active_ = value;
  defs_->ResetReady();
  if (value) Lookup(this);
  else SetCaption(EmptyString);
}

void TLookupLabel::SetDataSource(TDataSource* value) {
  link_->SetDataSource(value);
  if (value) value->FreeNotification(this);
  // TGlosDefs::PrepareEval fills the list only when it is empty, so an old entry left here would
  // keep the evaluator on the former data set.
  datasets_->Clear();
  defs_->ResetReady();
}

// Leaves the list empty on purpose; PrepareEval, which calls this, adds the data set afterwards.
void TLookupLabel::SetKeyDataSet(TDataSet* value) {
  key_dataset_ = value;
  if (value) value->FreeNotification(this);
  datasets_->Clear();
  defs_->ResetReady();
}

void TLookupLabel::Notification(TComponent* component, TOperation operation) {
  TLabel::Notification(component, operation);
  if (operation != opRemove || !defs_) return;
  if (component == DataSource()) {
    datasets_->Clear();
    defs_->ResetReady();
    link_->SetDataSource(nullptr);
  }
  if (component == key_dataset_) {
    datasets_->Clear();
    defs_->ResetReady();
    key_dataset_ = nullptr;
  }
  // Several definitions may share one glossary, so the loop does not stop at the first match. All
  // flags are reset, not just the one concerned, because the label's readiness depends on every
  // definition.
  for (int i = 0; i < defs_->Count(); ++i) {
    if (defs_->Items(i)->GlosDataSet() == component) {
      defs_->ResetReady();
      defs_->Items(i)->SetLookupDataSet(nullptr);
    }
  }
}
