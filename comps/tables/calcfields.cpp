// Calculated lookup fields: the collections, their preparation and the text
// of each record.
#include "comps/tables/calcfields.h"

#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>

#include "comps/tables/listtbl.h"
#include "platform/db/dataset.h"
#include "platform/db/engine.h"
#include "platform/db/fields.h"
#include "platform/db/table.h"
#include "platform/qr/qrexpr.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/classinfo.h"

// Fills a list table's extra string fields, record by record, with text searched in other data
// sets. CalcFields prepares a field that is not ready, then GetCaption evaluates the field's
// conditions in order and hands over to Lookup, which builds a key from the table's current values
// and tries its cache before searching the glossary. Two ready flags steer this: the field's
// decides whether preparation runs, the definition's whether Lookup searches. CreateFields has to
// run before CalcFields, since an item without a field object is given no text.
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

// The texts a lookup found, by key (the key values' bytes), and what they
// were read from.
struct TCFGlosDef::Cache {
  // How the glossary was read: the texts stand while it reads the same.
  struct Shape {
    // The two pointers are only compared, never followed, so they may outlive what they pointed
    // to.
    const TBDEDataSet* glossary = nullptr;
    const dbe::Cursor* cursor = nullptr;
    std::uint64_t serial = 0, generation = 0;
    int order = 0;
    bool showDeleted = false, filtered = false;
    AnsiString filter;  // empty when not filtered
    AnsiString lookupFields, resultField;
    // The defaulted comparison covers every member, so anything added to Shape joins the check by
    // itself.
    bool operator==(const Shape&) const = default;
  } shape;
  std::uint64_t version = 0;
  bool usable = false;  // the result is a data field of the glossary
  // The list table's cursor and its reads when the version was last asked.
  const dbe::Cursor* walked = nullptr;
  std::uint64_t walkedFetches = 0;
  // An empty optional records a key that found nothing, which spares a second search. EmptyString
  // itself is not stored, so changing it needs no clearing here.
  std::unordered_map<std::string, std::optional<AnsiString>> texts;
};

TCFGlosDef::TCFGlosDef(TCollection* collection)
    : TCollectionItem(collection), evaluator_(std::make_unique<TQREvaluator>()) {}

// Defined here because Cache and TQREvaluator are incomplete types in the header, and unique_ptr
// needs them complete to delete them.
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

// Runs after PrepareEval has raised the flag and can only lower it. An unknown field name raises
// out of the preparation.
void TCFGlosDef::CheckKeyList() {
  TListTable* t = Table();
  if (t && t->Active() && !KeyFields.empty()) {
    GetFieldList(t, key_list_, KeyFields);
    key_count_ = static_cast<int>(key_list_.size());
    // Bounds are inclusive: the key "A;B" gives a count of 2 and the slots 0 and 1. Lookup
    // overwrites the slots for each record.
    key_values_ = VarArrayCreate({0, key_count_ - 1}, varVariant);
    for (int i = 0; i < key_count_; ++i) VarArrayPut(key_values_, Variant(0), {i});
  } else {
    // Field pointers from an earlier preparation stay in the list, but Lookup returns before
    // touching them while the flag is down.
    ready_ = false;
  }
}

// Lookup uses only the count from here, because the glossary is searched by field names. The
// result field is merely required to be named, not resolved.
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
  // Raised before the checks, which only clear it; setting it after them would hide their
  // failures.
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
  // A result that is not boolean counts as false, so an expression yielding a number never selects
  // its lookup.
  TQREvResult r = evaluator_->Value();
  return r.Kind == resBool && r.booResult;
}

// A null result tells Lookup to search the glossary directly and to keep nothing. The checks go
// from cheap to costly: first the states that rule a cache out, then the shape, and last the data
// version.
TCFGlosDef::Cache* TCFGlosDef::UsableCache() {
  auto* g = dynamic_cast<TBDEDataSet*>(glos_data_set_);
  if (!g || g->State() != dsBrowse) return nullptr;  // a lookup would post an edit first
  dbe::Cursor* gc = g->Handle();
  // A range is searched through the glossary's own cursor; a filter handler
  // may look at anything.
  if (!gc || gc->HasRange() || (g->Filtered() && g->OnFilterRecord)) return nullptr;
  if (!cache_) cache_ = std::make_unique<Cache>();
  Cache& c = *cache_;
  dbe::Table& t = gc->GetTable();
  // The field names are compared by value because they are public members that can change without
  // a setter. KeyFields is left out: a text depends on the values searched, not on which table
  // fields supplied them. An inactive filter enters as empty text, so editing it drops nothing.
  const Cache::Shape now{g,
                         gc,
                         t.Serial(),
                         t.Generation(),
                         gc->Order(),
                         g->ShowDeleted(),
                         g->Filtered(),
                         g->Filtered() ? g->Filter() : AnsiString(),
                         LookupFields,
                         LookupResultField};
  const bool same = now == c.shape;
  TListTable* list = Table();
  const dbe::Cursor* walked = list ? list->Handle() : nullptr;
  // If Fetches() stands at 7 for three records in a row, the version is asked at the first and
  // skipped for the other two. Without a list cursor it is asked on each call.
  if (!same || !walked || walked != c.walked || walked->Fetches() != c.walkedFetches) {
    // Another process's commit shows in the file's data version: asked once
    // per read of the list table, not per record.
    const std::uint64_t version = t.DataVersion();
    if (!same || version != c.version) {
      c.texts.clear();
      c.shape = now;
      TField* r = g->FindField(LookupResultField);
      // Other kinds of field can draw on data outside the glossary, which the shape does not
      // watch, so their texts are not kept.
      c.usable = r && r->FieldKind() == fkData;
      c.version = version;
    }
    // Noted even when the version is unchanged; otherwise each further record of the same read
    // would ask again.
    c.walked = walked;
    c.walkedFetches = walked ? walked->Fetches() : 0;
  }
  if (!c.usable) return nullptr;
  // Bounds the memory by dropping all texts at once. This happens before the pointer is handed
  // out, so the caller's find and emplace work on the same map.
  if (c.texts.size() >= 65536) c.texts.clear();
  return &c;
}

AnsiString TCFGlosDef::Lookup() {
  TDBCalcField* f = CalcField();
  AnsiString text = f ? f->EmptyString : AnsiString();
  // Differing counts, such as two key fields against one lookup field, cannot be paired, so the
  // default text is returned.
  if (!ready_ || key_count_ != lookup_count_ || !glos_data_set_) return text;
  const Variant* search = &key_value_;
  std::string key;
  // A single key is searched as a plain integer; only several keys go as an array.
  if (key_count_ == 1) {
    const int k = static_cast<int>(key_list_[0]->AsInteger());
    key.assign(reinterpret_cast<const char*>(&k), sizeof k);
    key_value_ = Variant(k);
  } else {
    for (int i = 0; i < key_count_; ++i) {
      const int k = static_cast<int>(key_list_[static_cast<std::size_t>(i)]->AsInteger());
      // Each part has the same width, so (1, 23) and (12, 3) give different keys without a
      // separator.
      key.append(reinterpret_cast<const char*>(&k), sizeof k);
      VarArrayPut(key_values_, Variant(k), {i});
    }
    search = &key_values_;
  }
  Cache* cache = UsableCache();
  if (cache) {
    auto it = cache->texts.find(key);
    // A remembered miss answers with the EmptyString of this moment.
    if (it != cache->texts.end()) return it->second ? *it->second : text;
  }
  Variant v = glos_data_set_->Lookup(LookupFields, *search, LookupResultField);
  std::optional<AnsiString> found;
  // A null result is kept as a miss, while an empty string that was found is kept as a text of its
  // own.
  if (!v.IsNull()) found = v.AsString();
  // The lookup itself leaves the glossary as it was (no write, no move).
  if (cache) cache->texts.emplace(std::move(key), found);
  return found ? *found : text;
}

void TCFGlosDef::Assign(TPersistent* source) {
  if (auto* d = dynamic_cast<TCFGlosDef*>(source)) {
    KeyFields = d->KeyFields;
    // Goes through the setter so that this definition's own table asks for the free notification.
    // Evaluator and cache are not copied; the flag stays down until this definition is prepared
    // itself.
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
      // One failed lookup makes the whole field not ready. The definitions after it are left
      // unprepared, and the next attempt starts again from the first.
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
    // A closed glossary passes the record on. If the first condition is false, the second holds
    // but its glossary is closed, and the third holds with an open one, the third answers.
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

// One list serves all evaluators of the collection and must live as long as they do, since they
// keep the pointer.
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

// The table owns the new fields; the items only refer to them.
void TDBCalcFields::CreateFields() {
  if (!owner_) return;
  for (int i = 0; i < Count(); ++i) {
    TDBCalcField* item = Items(i);
    auto* f = new TStringField(owner_);
    try {
      f->SetFieldName(item->FieldName);
      // A table named Orders with the field CalcField1 gives the component name Orders_CalcField1.
      f->SetName(owner_->Name() + "_" + item->FieldName);
      f->SetSize(item->Size);
      f->SetFieldKind(fkCalculated);
      f->SetDataSet(owner_);
    } catch (...) {
      // The item has not been given this field yet, so deleting it leaves no reference in the
      // item.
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

// Deletes no field object: it only drops the references, so that CalcFields stops writing to them.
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
    // Readiness is tested again because the preparation just tried may have failed; the field is
    // then left unwritten for this record.
    if (item->Field() && item->Ready()) item->Field()->SetAsString(item->GlosDefs()->GetCaption());
  }
}

void TDBCalcFields::ComponentRemoved(TComponent* component) {
  for (int i = 0; i < Count(); ++i) {
    TCFGlosDefs* defs = Items(i)->GlosDefs();
    for (int j = 0; j < defs->Count(); ++j)
      if (defs->Items(j)->GlosDataSet() && static_cast<TComponent*>(defs->Items(j)->GlosDataSet()) == component) {
        defs->Items(j)->SetLookupDataSet(nullptr);
        // The setter lowers only the definition's flag. The field's flag must fall too, or
        // CalcFields would not prepare the field again.
        Items(i)->SetReady(false);
      }
  }
}
