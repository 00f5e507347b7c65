// Field and index definition lists.
#include "platform/db/fielddefs.h"

#include "platform/db/dataset.h"
#include "platform/db/dbconsts.h"
#include "platform/db/recordlayout.h"
#include "platform/db/table.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"

using namespace dbconsts;

// Keeps lists of field and index definitions, looks entries up by name or by field list, and turns
// a field definition into a field object. Each list owns its entries through unique_ptr, so a
// returned pointer stays valid while the list grows and dies when the entry is deleted or the list
// is cleared. Names are compared without regard to case. The list-level Update calls fetch nothing
// themselves but hand the work to the dataset the list was made for.
ZOT_CLASS_INFO(TFieldDef) {
  c.Property("Name", &TFieldDef::Name);
  c.Property("DataType", &TFieldDef::DataType);
  c.Property("Size", &TFieldDef::Size);
  c.Property("Precision", &TFieldDef::Precision);
  c.Property("Required", &TFieldDef::Required);
}
ZOT_CLASS_INFO(TFieldDefs) {}
ZOT_CLASS_INFO(TIndexDef) {
  c.Property("Name", &TIndexDef::Name);
  c.Property("Fields", &TIndexDef::Fields);
  c.Property("DescFields", &TIndexDef::DescFields);
  c.Property("Expression", &TIndexDef::Expression);
  c.Property("Options", &TIndexDef::Options);
}
ZOT_CLASS_INFO(TIndexDefs) {}

// Blank items are dropped: "A; ;B;" gives A and B. A list of nothing but semicolons gives an empty
// vector, which GetIndexForFields treats as no request.
std::vector<AnsiString> SplitFieldNames(std::string_view list) {
  std::vector<AnsiString> out;
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t p = list.find(';', start);
    if (p == std::string_view::npos) p = list.size();
    AnsiString item = Trim(list.substr(start, p - start));
    if (!item.empty()) out.push_back(item);
    start = p + 1;
  }
  return out;
}

namespace {
// The length test comes first, so names of different length never match, whatever the comparison
// would say.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && dbe::CompareAnsi(a, b, true) == 0;
}
// The types for which a definition's Size means something. For the others TFieldDefs::Add stores 0
// and CreateField leaves the size that the field's constructor chose.
bool KeepsSize(TFieldType t) {
  return t == ftString || t == ftFixedChar || t == ftWideString || t == ftBytes || t == ftVarBytes ||
         t == ftBCD || dbe::IsBlobType(t);
}
}  // namespace

TField* TFieldDef::CreateField(TComponent* owner, TDataSet* dataset) const {
  TField* f = CreateFieldOfType(DataType, owner);
  // CreateFieldOfType gives null for a type that has no field class, ftUnknown among them.
  if (!f) DatabaseError(Format(SFieldTypeMismatch, {Name, "", ""}), dataset);
  try {
    // The name goes in before SetDataSet, because SetDataSet is where it is checked against the
    // dataset's other fields. Joining the dataset last also means the setters above run on a field
    // that has no dataset yet.
    f->SetFieldName(Name);
    if (KeepsSize(DataType)) f->SetSize(Size);
    f->SetRequired(Required);
    // The cast holds because CreateFieldOfType makes a TBCDField for ftBCD.
    if (DataType == ftBCD) static_cast<TBCDField*>(f)->Precision = Precision;
    if (DataType == ftAutoInc) f->SetReadOnly(true);
    f->SetDataSet(dataset);
  } catch (...) {
    // Reached for instance when SetDataSet finds a duplicate name or an open dataset; the caller
    // never gets the pointer, so the field is deleted here.
    delete f;
    throw;
  }
  return f;
}

// FieldNo is not copied: it is the position in the owning list, and that list sets it.
void TFieldDef::Assign(TPersistent* source) {
  if (auto* s = ObjectAs<TFieldDef>(source)) {
    Name = s->Name;
    DataType = s->DataType;
    Size = s->Size;
    Precision = s->Precision;
    Required = s->Required;
    return;
  }
  TPersistent::Assign(source);
}

TFieldDef* TFieldDefs::Add(const AnsiString& name, TFieldType type, int size, bool required) {
  if (name.empty()) DatabaseError(SFieldNameMissing, dataset_);
  if (IndexOf(name) >= 0) DatabaseError(Format(SDuplicateFieldName, {name}), dataset_);
  TFieldDef* d = AddFieldDef();
  d->Name = name;
  d->DataType = type;
  // Add("N", ftInteger, 10) therefore stores Size 0.
  d->Size = KeepsSize(type) ? size : 0;
  d->Required = required;
  return d;
}

TFieldDef* TFieldDefs::AddFieldDef() {
  items_.push_back(std::make_unique<TFieldDef>());
  // Counted after the push, so the first definition gets number 1.
  items_.back()->FieldNo = Count();
  return items_.back().get();
}

void TFieldDefs::Clear() { items_.clear(); }

TFieldDef* TFieldDefs::Items(int index) const {
  if (index < 0 || index >= Count()) throw EListError(Format("List index out of bounds (%d)", {index}));
  return items_[index].get();
}

int TFieldDefs::IndexOf(std::string_view name) const {
  for (int i = 0; i < Count(); ++i)
    if (SameName(items_[i]->Name, name)) return i;
  return -1;
}

TFieldDef* TFieldDefs::Find(std::string_view name) const {
  int i = IndexOf(name);
  if (i < 0) DatabaseError(Format(SFieldNotFound, {AnsiString(name)}), dataset_);
  return items_[i].get();
}

void TFieldDefs::Delete(int index) {
  // Called only for its bounds check, which raises before erase could be given a bad iterator.
  Items(index);
  items_.erase(items_.begin() + index);
  // Numbers stay equal to position plus one: deleting the second of three turns number 3 into 2.
  for (int i = 0; i < Count(); ++i) items_[i]->FieldNo = i + 1;
}

void TFieldDefs::Update() {
  if (dataset_) dataset_->InitFieldDefs();
}

void TFieldDefs::Assign(TPersistent* source) {
  if (auto* s = ObjectAs<TFieldDefs>(source)) {
    Clear();
    for (int i = 0; i < s->Count(); ++i) AddFieldDef()->Assign(s->Items(i));
    for (int i = 0; i < Count(); ++i) items_[i]->FieldNo = i + 1;
    return;
  }
  TPersistent::Assign(source);
}

void TIndexDef::Assign(TPersistent* source) {
  if (auto* s = ObjectAs<TIndexDef>(source)) {
    Name = s->Name;
    Fields = s->Fields;
    DescFields = s->DescFields;
    Expression = s->Expression;
    Options = s->Options;
    return;
  }
  TPersistent::Assign(source);
}

TIndexDef* TIndexDefs::Add(const AnsiString& name, const AnsiString& fields, TIndexOptions options) {
  // A repeated name raises, with one exception: indexes without a name may repeat as long as the
  // new one is not primary. A primary index with an empty name still raises if the list already
  // holds an unnamed one.
  if (IndexOf(name) >= 0 && !(name.empty() && !options.Contains(ixPrimary)))
    DatabaseError(Format(SDuplicateIndexName, {name}), dataset_);
  TIndexDef* d = AddIndexDef();
  d->Name = name;
  d->Options = options;
  // For an expression index the `fields` argument is the expression text, and Fields stays empty;
  // FieldExpression reads back whichever was set.
  if (options.Contains(ixExpression)) d->Expression = fields;
  else d->Fields = fields;
  return d;
}

TIndexDef* TIndexDefs::AddIndexDef() {
  items_.push_back(std::make_unique<TIndexDef>());
  return items_.back().get();
}

void TIndexDefs::Clear() { items_.clear(); }

TIndexDef* TIndexDefs::Items(int index) const {
  if (index < 0 || index >= Count()) throw EListError(Format("List index out of bounds (%d)", {index}));
  return items_[index].get();
}

int TIndexDefs::IndexOf(std::string_view name) const {
  for (int i = 0; i < Count(); ++i)
    if (SameName(items_[i]->Name, name)) return i;
  return -1;
}

TIndexDef* TIndexDefs::Find(std::string_view name) const {
  int i = IndexOf(name);
  if (i < 0) DatabaseError(Format(SIndexNotFound, {AnsiString(name)}), dataset_);
  return items_[i].get();
}

// Wanted fields must be the leading fields of the index, in the same order. "A;B" is served by an
// index on "A;B;C", but not by one on "B;A" or on "A" alone. The first match in list order wins.
TIndexDef* TIndexDefs::GetIndexForFields(std::string_view fields, bool caseInsensitive) const {
  std::vector<AnsiString> want = SplitFieldNames(fields);
  if (want.empty()) return nullptr;
  for (const auto& d : items_) {
    if (d->Options.Contains(ixExpression)) continue;
    // The flag has to match exactly: a case-insensitive index is not offered to a case-sensitive
    // request, nor the other way round.
    if (caseInsensitive != d->Options.Contains(ixCaseInsensitive)) continue;
    std::vector<AnsiString> have = SplitFieldNames(d->Fields);
    if (have.size() < want.size()) continue;
    bool ok = true;
    for (std::size_t i = 0; i < want.size() && ok; ++i) ok = SameName(have[i], want[i]);
    if (ok) return d.get();
  }
  return nullptr;
}

// An index that respects case is preferred; a case-insensitive one is taken only when there is
// none. Unlike GetIndexForFields this raises instead of returning null.
TIndexDef* TIndexDefs::FindIndexForFields(std::string_view fields) const {
  TIndexDef* d = GetIndexForFields(fields, false);
  if (!d) d = GetIndexForFields(fields, true);
  if (!d) DatabaseError(Format(SNoIndexForFields, {"", AnsiString(fields)}), dataset_);
  return d;
}

void TIndexDefs::Delete(int index) {
  Items(index);
  items_.erase(items_.begin() + index);
}

void TIndexDefs::Update() {
  // The cast gives null for a missing dataset as well as for one that is not a table, and then
  // nothing happens.
  if (auto* t = dynamic_cast<TTable*>(dataset_)) t->UpdateIndexDefs();
}

void TIndexDefs::Assign(TPersistent* source) {
  if (auto* s = ObjectAs<TIndexDefs>(source)) {
    Clear();
    for (int i = 0; i < s->Count(); ++i) AddIndexDef()->Assign(s->Items(i));
    return;
  }
  TPersistent::Assign(source);
}
