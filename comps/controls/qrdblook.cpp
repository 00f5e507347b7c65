// The report lookups, the grouped data text and the extended composite
// report.
#include "comps/controls/qrdblook.h"

#include "comps/controls/gr_utils.h"
#include "comps/controls/gridrules.h"
#include "comps/controls/lkdigit.h"
#include "comps/controls/reclink.h"
#include "platform/db/dataset.h"
#include "platform/qr/qrexpr.h"
#include "platform/rtl/classinfo.h"

namespace {
// The engine's label properties these components publish.
template <class T>
void DescribeLookupLabel(rtl::ClassBuilder<T>& c) {
  // Shared by the lookup text and the lookup digit, so a property added here is published by both.
  c.Property("Alignment", &TQRPrintable::Alignment, &TQRPrintable::SetAlignment);
  c.Property("AlignToBand", &TQRPrintable::AlignToBand);
  c.Property("AutoSize", &TQRCustomLabel::AutoSize);
  c.Property("AutoStretch", &TQRCustomLabel::AutoStretch);
  c.Property("Color", &TControl::Color, &TControl::SetColor).Type("TColor");
  c.Property("Font", &TControl::Font, &TControl::SetFont);
  c.Property("ParentFont", &TControl::ParentFont, &TControl::SetParentFont);
  c.Property("Transparent", &TQRCustomLabel::Transparent);
  c.Property("WordWrap", &TQRCustomLabel::WordWrap);
  c.Event("OnPrint", &TQRCustomLabel::OnPrint);
}

// Keeps the order of the names, which is what pairs key field i with lookup field i. The caller
// must pass an open data set; an unknown name raises from FieldByName.
std::vector<TField*> FieldList(TDataSet* ds, const AnsiString& names) {
  std::vector<TField*> out;
  for (const AnsiString& name : SplitFieldNames(names)) out.push_back(ds->FieldByName(name));
  return out;
}

AnsiString ResultText(const Variant& v, const AnsiString& empty) {
  return v.IsNull() || v.IsEmpty() ? empty : v.AsString();
}
}  // namespace

// --- lookup text definitions ----------------------------------------------------------

ZOT_CLASS_INFO(TQRGlosDef) {
  c.Property("GlosDataSet", &TQRGlosDef::GlosDataSet, &TQRGlosDef::SetLookupDataSet);
  c.Property("LookupFields", &TQRGlosDef::LookupFields);
  c.Property("KeyFields", &TQRGlosDef::KeyFields);
  c.Property("LookupResultField", &TQRGlosDef::LookupResultField);
  c.Property("Expression", &TQRGlosDef::Expression);
}

TQRGlosDef::TQRGlosDef(TCollection* collection)
    : TCollectionItem(collection), eval_(std::make_unique<TQREvaluator>()) {}

// Kept in this file because deleting eval_ needs the full evaluator type.
TQRGlosDef::~TQRGlosDef() = default;

// Null for a definition outside a TQRGlosDefs collection; the methods here test for it and then
// work without data sets or with a blank empty text.
TQRDBLookupText* TQRGlosDef::Owner() const {
  auto* defs = dynamic_cast<TQRGlosDefs*>(Collection());
  return defs ? defs->Component() : nullptr;
}

// Resolves the names at once if the owner's data set is open. If it is closed the list stays empty
// and Lookup tries again, so properties may be set in any order.
void TQRGlosDef::SetKeyFields(const AnsiString& value) {
  KeyFields = value;
  CheckKeyList();
}

void TQRGlosDef::SetLookupDataSet(TDataSet* value) {
  glos_dataset_ = value;
  // Registered before the names are resolved, because CheckLookupList may raise on a missing field
  // and the pointer is already stored by then.
  if (value && Owner()) value->FreeNotification(Owner());
  CheckLookupList();
}

void TQRGlosDef::SetLookupFields(const AnsiString& value) {
  LookupFields = value;
  CheckLookupList();
}

void TQRGlosDef::SetLookupResultField(const AnsiString& value) {
  LookupResultField = value;
  CheckLookupList();
}

// Always drops ready_, even on success, so any change of the key fields sends the next lookup
// through PrepareEval.
void TQRGlosDef::CheckKeyList() {
  key_fields_.clear();
  ready_ = false;
  TQRDBLookupText* owner = Owner();
  TDataSet* ds = owner ? owner->DataSet() : nullptr;
  if (!ds || !ds->Active() || KeyFields.empty()) return;
  key_fields_ = FieldList(ds, KeyFields);
  // Sized together with key_fields_, as Lookup walks all three by one index.
  values_.assign(key_fields_.size(), 0);
  last_values_.assign(key_fields_.size(), 0);
}

void TQRGlosDef::CheckLookupList() {
  lookup_fields_.clear();
  ready_ = false;
  if (!glos_dataset_ || !glos_dataset_->Active() || LookupFields.empty() || LookupResultField.empty()) return;
  lookup_fields_ = FieldList(glos_dataset_, LookupFields);
  // The remembered keys are zeroed but not resized, since their length follows the key fields and
  // not the lookup fields.
  std::fill(values_.begin(), values_.end(), 0);
  std::fill(last_values_.begin(), last_values_.end(), 0);
}

// Readiness here depends only on having a data set list. Fields that could not be resolved leave
// an empty list instead, which Lookup turns into the empty text.
void TQRGlosDef::PrepareEval() {
  TQRDBLookupText* owner = Owner();
  TList* list = owner ? owner->GetDataSets() : nullptr;
  eval_->SetDataSets(list);
  ready_ = false;
  CheckKeyList();
  CheckLookupList();
  if (list && list->Count() > 0) {
    eval_->Prepare(std::string_view(Expression));
    // Must follow both checks, because each of them clears the flag.
    ready_ = true;
  }
}

bool TQRGlosDef::ExecEval() {
  // No expression means the definition applies to every record, so definitions placed after it are
  // not reached.
  if (Expression.empty()) return true;
  return getBoolResult(eval_->Value());
}

// Fills `text` for the current record, or leaves it as it came in when Cache is on and no key has
// changed. The caller therefore has to pass the present caption.
void TQRGlosDef::Lookup(AnsiString& text) {
  TQRDBLookupText* owner = Owner();
  AnsiString empty = owner ? owner->EmptyString : AnsiString();
  // An empty list means the fields were not resolved yet. Trying again clears ready_, so
  // PrepareEval follows and sets up the expression as well.
  if (key_fields_.empty()) CheckKeyList();
  if (lookup_fields_.empty()) CheckLookupList();
  if (!ready_) PrepareEval();
  std::size_t n = key_fields_.size();
  if (n == 0 || n != lookup_fields_.size()) {
    text = empty;
    return;
  }
  bool changed = false;
  // All keys are read before deciding, so last_values_ is complete whichever key differed.
  for (std::size_t i = 0; i < n; ++i) {
    values_[i] = key_fields_[i]->AsInteger();
    if (values_[i] != last_values_[i]) {
      last_values_[i] = values_[i];
      changed = true;
    }
  }
  if (owner && owner->Cache && !changed) return;  // the caption stays
  Variant keys;
  // A single key goes as a plain value, several as an array: keys 12 and 5 are searched as (12, 5)
  // against the two lookup fields in order.
  if (n == 1) {
    keys = Variant(values_[0]);
  } else {
    std::vector<Variant> array;
    for (int v : values_) array.push_back(Variant(v));
    keys = VarArrayOf(std::span<const Variant>(array));
  }
  text = ResultText(glos_dataset_->Lookup(std::string_view(LookupFields), keys, std::string_view(LookupResultField)),
                    empty);
}

void TQRGlosDef::Assign(TPersistent* source) {
  if (auto* s = dynamic_cast<TQRGlosDef*>(source)) {
    // Written directly and not through the setters, so no names are resolved while the definition
    // is half copied. The flag cleared below makes Lookup rebuild both lists through PrepareEval.
    glos_dataset_ = s->glos_dataset_;
    if (glos_dataset_ && Owner()) glos_dataset_->FreeNotification(Owner());
    LookupFields = s->LookupFields;
    KeyFields = s->KeyFields;
    LookupResultField = s->LookupResultField;
    Expression = s->Expression;
    ready_ = false;
    return;
  }
  TCollectionItem::Assign(source);
}

ZOT_CLASS_INFO(TQRGlosDefs) {}

TPersistent* TQRGlosDefs::GetOwner() const { return owner_; }

// The owner becomes ready only if every definition does. The loop stops at the first failure,
// leaving later ones unprepared until the next attempt.
void TQRGlosDefs::PrepareEval() {
  if (Count() == 0) {
    owner_->SetReady(false);
    return;
  }
  owner_->SetReady(true);
  for (int i = 0; i < Count(); ++i) {
    Items(i)->PrepareEval();
    if (!Items(i)->Ready()) {
      owner_->SetReady(false);
      return;
    }
  }
}

// Clears the definitions only. The owner's own flag is not touched, so callers reset it
// themselves, as SetDataSet and Prepare do.
void TQRGlosDefs::ResetReady() {
  for (int i = 0; i < Count(); ++i) Items(i)->ResetReady();
}

// The first definition whose expression holds settles the text, even if its lookup ends in the
// empty text. EmptyString below is for the case where none applies.
void TQRGlosDefs::GetCaption(AnsiString& text) {
  for (int i = 0; i < Count(); ++i) {
    if (Items(i)->ExecEval()) {
      Items(i)->Lookup(text);
      return;
    }
  }
  text = owner_->EmptyString;
}

// --- lookup text ----------------------------------------------------------------------

ZOT_CLASS_INFO(TQRDBLookupText) {
  DescribeLookupLabel(c);
  c.Property("DataSet", &TQRDBLookupText::DataSet, &TQRDBLookupText::SetDataSet);
  c.Property("QRGlosDefs", &TQRDBLookupText::QRGlosDefs, &TQRDBLookupText::SetQRGlosDefs);
  c.Property("EmptyString", &TQRDBLookupText::EmptyString);
  c.Property("Cache", &TQRDBLookupText::Cache);
}

TQRDBLookupText::TQRDBLookupText(TComponent* owner)
    : TQRCustomLabel(owner), defs_(std::make_unique<TQRGlosDefs>(this)), datasets_(std::make_unique<TList>()) {
  SetColor(clWindow);
}

TQRDBLookupText::~TQRDBLookupText() = default;

// Rebuilds the evaluator's list from the new data set and drops both levels of ready flags, so the
// next Print prepares against it. Null is accepted and leaves the list empty.
void TQRDBLookupText::SetDataSet(TDataSet* value) {
  datasets_->Clear();
  dataset_ = value;
  if (value) {
    value->FreeNotification(this);
    datasets_->Add(value);
  }
  defs_->ResetReady();
  ready_ = false;
}

TList* TQRDBLookupText::GetDataSets() {
  // Fills the list on demand, so the definitions see the key data set even if the list was emptied
  // in between.
  if (datasets_->Count() == 0 && dataset_) datasets_->Add(dataset_);
  return datasets_.get();
}

// Forces the fields and expressions to be resolved again for each run, as data sets may have been
// closed and reopened since the last one and old field pointers would not be valid.
void TQRDBLookupText::Prepare() {
  TQRCustomLabel::Prepare();
  if (!dataset_) return;
  datasets_->Clear();
  datasets_->Add(dataset_);
  defs_->ResetReady();
  ready_ = false;
}

// Works out the caption first and then lets the base class print it. A disabled label prints
// nothing at all, while a closed data set prints EmptyString.
void TQRDBLookupText::Print(int offsetX, int offsetY) {
  if (!Enabled()) return;
  if (dataset_ && dataset_->Active()) {
    try {
      // Sets ready_ through the owner pointer, so the flag has to be tested again after the call.
      if (!ready_) defs_->PrepareEval();
      if (defs_->Count() > 0 && ready_) {
        // Starts from the current caption, because a cached lookup leaves the text as it finds it.
        AnsiString text = Caption();
        defs_->GetCaption(text);
        SetCaption(text);
      } else {
        SetCaption(EmptyString);
      }
    } catch (const std::exception&) {
      // A missing field, a conversion or an evaluator failure prints the
      // empty text; the report goes on.
      SetCaption(EmptyString);
    }
  } else {
    SetCaption(EmptyString);
  }
  TQRCustomLabel::Print(offsetX, offsetY);
}

void TQRDBLookupText::Notification(TComponent* component, TOperation operation) {
  TQRCustomLabel::Notification(component, operation);
  if (operation != opRemove || !defs_) return;
  // Going through the setter also empties the evaluator's list and resets the definitions, so
  // nothing refers to the removed data set.
  if (component == dataset_) SetDataSet(nullptr);
  // Every definition is checked, as several may use the same glossary; the setter also drops their
  // resolved lookup fields.
  for (int i = 0; i < defs_->Count(); ++i)
    if (defs_->Items(i)->GlosDataSet() == component) defs_->Items(i)->SetLookupDataSet(nullptr);
}

// --- lookup digit ----------------------------------------------------------------------

ZOT_CLASS_INFO(TQRDBLookupDigit) {
  DescribeLookupLabel(c);
  c.Property("EmptyString", &TQRDBLookupDigit::EmptyString);
  c.Property("Cache", &TQRDBLookupDigit::Cache);
  c.Property("KeyFields", &TQRDBLookupDigit::KeyFields);
  c.Property("GlosDataSet", &TQRDBLookupDigit::GlosDataSet, &TQRDBLookupDigit::SetLookupDataSet);
  c.Property("LookupFields", &TQRDBLookupDigit::LookupFields);
  c.Property("OffsetWidth", &TQRDBLookupDigit::OffsetWidth);
  c.Property("LookupResultField", &TQRDBLookupDigit::LookupResultField);
  c.Property("DataSet", &TQRDBLookupDigit::DataSet, &TQRDBLookupDigit::SetDataSet);
}

TQRDBLookupDigit::TQRDBLookupDigit(TComponent* owner) : TQRCustomLabel(owner) { SetColor(clWindow); }

TQRDBLookupDigit::~TQRDBLookupDigit() = default;

// Leaves key_fields_ alone: Print tests dataset_ before it reads them, and Prepare resolves them
// anew for the next run.
void TQRDBLookupDigit::SetDataSet(TDataSet* value) {
  dataset_ = value;
  if (value) value->FreeNotification(this);
}

void TQRDBLookupDigit::SetKeyFields(const AnsiString& value) {
  KeyFields = value;
  CheckKeyList();
}

// A malformed list raises here, at the assignment, and leaves offsets_ empty, so no earlier
// offsets stay in force.
void TQRDBLookupDigit::SetOffsetWidth(const AnsiString& value) {
  OffsetWidth = value;
  CheckOffsetList();
}

void TQRDBLookupDigit::SetLookupDataSet(TDataSet* value) {
  glos_dataset_ = value;
  if (value) value->FreeNotification(this);
  CheckLookupList();
}

void TQRDBLookupDigit::SetLookupFields(const AnsiString& value) {
  LookupFields = value;
  CheckLookupList();
}

void TQRDBLookupDigit::SetLookupResultField(const AnsiString& value) {
  LookupResultField = value;
  CheckLookupList();
}

// There is no ready flag to keep in step here: an empty list is itself the sign that the fields
// are unresolved, and Lookup tries again when it meets one.
void TQRDBLookupDigit::CheckKeyList() {
  key_fields_.clear();
  if (dataset_ && dataset_->Active() && !KeyFields.empty()) key_fields_ = FieldList(dataset_, KeyFields);
}

void TQRDBLookupDigit::CheckLookupList() {
  lookup_fields_.clear();
  if (glos_dataset_ && glos_dataset_->Active() && !LookupFields.empty() && !LookupResultField.empty())
    lookup_fields_ = FieldList(glos_dataset_, LookupFields);
}

void TQRDBLookupDigit::CheckOffsetList() {
  offsets_.clear();
  if (!OffsetWidth.empty()) offsets_ = ParseOffsetList(OffsetWidth);
}

// Resolves everything once before the run. ready_ is set only after the three checks, and an error
// in any of them leaves Prepare without reaching that line.
void TQRDBLookupDigit::Prepare() {
  TQRCustomLabel::Prepare();
  if (!dataset_) {
    ready_ = false;
    return;
  }
  CheckKeyList();
  CheckLookupList();
  CheckOffsetList();
  ready_ = true;
  // Makes the first record query the glossary even if its key equals the last one of an earlier
  // run.
  first_lookup_ = true;
}

// Same rules as TLookupDigit::GetCaption: one pair of offset and width per key, a blank text for
// more than one key, and `text` untouched when a cached key repeats.
void TQRDBLookupDigit::Lookup(AnsiString& text) {
  if (key_fields_.empty()) CheckKeyList();
  if (lookup_fields_.empty()) CheckLookupList();
  if (offsets_.empty()) CheckOffsetList();
  std::size_t keys = key_fields_.size();
  if (keys == 0 || keys != lookup_fields_.size() || 2 * keys != offsets_.size()) {
    text = EmptyString;
    return;
  }
  if (keys > 1) {
    text.clear();
    return;
  }
  value_ = key_fields_[0]->AsInteger();
  if (Cache && value_ == prev_value_ && !first_lookup_) return;
  if (Cache) {
    // Remembered before the digits are cut, so a key that is too short also counts as done and its
    // empty text stays for following records with the same key.
    prev_value_ = value_;
    first_lookup_ = false;
  }
  AnsiString digits;
  // With the pair 7;4 the key 5120034 yields "5120" and the glossary is searched for 5120; the key
  // 812 has fewer than seven digits and prints EmptyString.
  if (!CutDigits(value_, offsets_[0], offsets_[1], digits)) {
    text = EmptyString;
    return;
  }
  text = ResultText(glos_dataset_->Lookup(std::string_view(LookupFields), Variant(StrToInt(digits)),
                                          std::string_view(LookupResultField)),
                    EmptyString);
}

// Three cases: a closed data set prints EmptyString, a prepared label looks its text up, and an
// open data set without Prepare prints the caption as it stands.
void TQRDBLookupDigit::Print(int offsetX, int offsetY) {
  if (!Enabled()) return;
  if (!dataset_ || !dataset_->Active()) {
    SetCaption(EmptyString);
  } else if (ready_) {
    // A failed conversion or lookup costs only this label its text; the exception does not stop
    // the report.
    try {
      AnsiString text = Caption();
      Lookup(text);
      SetCaption(text);
    } catch (const std::exception&) {
      SetCaption(EmptyString);
    }
  }
  TQRCustomLabel::Print(offsetX, offsetY);
}

void TQRDBLookupDigit::Notification(TComponent* component, TOperation operation) {
  TQRCustomLabel::Notification(component, operation);
  if (operation != opRemove) return;
  // Two independent tests, because the same data set may supply both the key and the glossary.
  if (component == dataset_) SetDataSet(nullptr);
  if (component == glos_dataset_) SetLookupDataSet(nullptr);
}

// --- grouped data text ----------------------------------------------------------------------

ZOT_CLASS_INFO(TGrpDBText) {}

// For a field the probe accepts, the field's own alignment is borrowed for the run. This must
// happen before the base Prepare, so that it already works with the borrowed value. Pair it with
// Unprepare: a second Prepare in a row would save the borrowed alignment as the original.
void TGrpDBText::Prepare() {
  saved_alignment_ = Alignment();
  saved_ = true;
  TDataSet* ds = DataSet();
  // FindField returns null for an unknown name where FieldByName would raise, so a wrong DataField
  // merely keeps the designed alignment.
  TField* f = ds && ds->Active() ? ds->FindField(std::string_view(DataField)) : nullptr;
  TOwnerDisplayProbe probe = OwnerDisplayProbe();
  if (f && probe && probe(ds, f)) SetAlignment(f->Alignment());
  TQRDBText::Prepare();
}

void TGrpDBText::Unprepare() {
  TQRDBText::Unprepare();
  // saved_ guards against an Unprepare without a Prepare, which would otherwise put back an
  // alignment that was never saved.
  if (saved_) SetAlignment(saved_alignment_);
  saved_ = false;
}

// --- composite report -------------------------------------------------------------------------

ZOT_CLASS_INFO(TOneReport) { c.Property("Report", &TOneReport::Report, &TOneReport::SetReport); }

void TOneReport::SetReport(TQuickRep* value) {
  report_ = value;
  auto* reports = dynamic_cast<TQRReports*>(Collection());
  // The item is not a component, so the composite report is registered in its place and clears the
  // pointer in its Notification.
  if (value && reports && reports->Composite()) value->FreeNotification(reports->Composite());
}

void TOneReport::Assign(TPersistent* source) {
  if (auto* s = dynamic_cast<TOneReport*>(source)) {
    // Uses the setter so that the composite owning this item, not the source's, is told when the
    // report is freed.
    SetReport(s->report_);
    return;
  }
  TCollectionItem::Assign(source);
}

ZOT_CLASS_INFO(TQRReports) {}

TPersistent* TQRReports::GetOwner() const { return owner_; }

ZOT_CLASS_INFO(TQRCompositeReportEx) {
  c.Event("OnAddReports", &TQRCompositeReport::OnAddReports);
  c.Event("OnFinished", &TQRCompositeReport::OnFinished);
  c.Property("Options", &TQRCompositeReport::Options);
  c.Property("PrinterSettings", &TQRCompositeReport::PrinterSettings, &TQRCompositeReport::SetPrinterSettings);
  c.Property("ReportTitle", &TQRCompositeReport::ReportTitle, &TQRCompositeReport::SetReportTitle);
  c.Property("QRReports", &TQRCompositeReportEx::QRReports, &TQRCompositeReportEx::SetQRReports);
  c.Property("StartNewPage", &TQRCompositeReportEx::StartNewPage);
}

TQRCompositeReportEx::TQRCompositeReportEx(TComponent* owner)
    : TQRCompositeReport(owner), reports_(std::make_unique<TQRReports>(this)) {
  // Connects the QRReports collection to the base class, which asks for its reports through this
  // event.
  OnAddReports = [this](TObject* s) { AddReports(s); };
}

TQRCompositeReportEx::~TQRCompositeReportEx() = default;

// Called at the start of Prepare, Preview and Print, before the base method. OnAddReports is
// published and may have been reassigned, so it is put back to the collection's handler;
// StartNewPage is copied at this point, so a later change counts from the next run. Calling it
// twice does no harm.
void TQRCompositeReportEx::Force() {
  OnAddReports = [this](TObject* s) { AddReports(s); };
  NewPageForEachReport = StartNewPage;
}

void TQRCompositeReportEx::Prepare() {
  Force();
  TQRCompositeReport::Prepare();
}

void TQRCompositeReportEx::Preview() {
  Force();
  TQRCompositeReport::Preview();
}

void TQRCompositeReportEx::Print() {
  Force();
  TQRCompositeReport::Print();
}

void TQRCompositeReportEx::AddReports(TObject*) {
  // Reports are added in collection order, and items with no report assigned are passed over.
  for (int i = 0; i < reports_->Count(); ++i)
    if (TQuickRep* r = reports_->Items(i)->Report()) Reports()->Add(r);
}

void TQRCompositeReportEx::Notification(TComponent* component, TOperation operation) {
  TQRCompositeReport::Notification(component, operation);
  if (operation != opRemove || !reports_) return;
  // Goes through all items, since the same report may be listed more than once.
  for (int i = 0; i < reports_->Count(); ++i)
    if (reports_->Items(i)->Report() == component) reports_->Items(i)->SetReport(nullptr);
}
