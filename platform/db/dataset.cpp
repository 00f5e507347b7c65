// TDataSet: states, the record buffer ring, navigation, editing, calculated
// fields, filters, bookmarks and the generic Locate/Lookup, after the class
// library's rules (its DB unit), on top of the Internal* hooks.
#include "platform/db/dataset.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "platform/db/datasource.h"
#include "platform/db/dbconsts.h"
#include "platform/db/filterexpr.h"
#include "platform/db/recordlayout.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"

using namespace dbconsts;

// Keeps a window of record buffers over a cursor that derived classes drive through GetRecord and
// the Internal* hooks, and builds opening, scrolling, editing, filtering and searching on it. The
// ring holds one buffer more than the window: a row is read into the slot after the last record
// and then rotated into place. state_ decides which buffer the fields read, so calculations and
// filter tests switch state and buffer for their duration and put both back. First, MoveBy, Insert
// and the like settle a pending edit through CheckBrowseMode, and edits end in Resync, which
// rebuilds the window around the cursor's row. DataEvent tells the data sources, unless controls
// are disabled.
ZOT_CLASS_INFO(TDataSet) {
  c.Property("Constraints", &TDataSet::Constraints);
  c.Property("Active", &TDataSet::Active, &TDataSet::SetActive);
  c.Property("Filter", &TDataSet::Filter, &TDataSet::SetFilter);
  c.Property("Filtered", &TDataSet::Filtered, &TDataSet::SetFiltered);
  c.Property("FilterOptions", &TDataSet::FilterOptions, &TDataSet::SetFilterOptions);
  c.Property("AutoCalcFields", &TDataSet::AutoCalcFields);
  c.Event("BeforeOpen", &TDataSet::BeforeOpen);
  c.Event("AfterOpen", &TDataSet::AfterOpen);
  c.Event("BeforeClose", &TDataSet::BeforeClose);
  c.Event("AfterClose", &TDataSet::AfterClose);
  c.Event("BeforeInsert", &TDataSet::BeforeInsert);
  c.Event("AfterInsert", &TDataSet::AfterInsert);
  c.Event("BeforeEdit", &TDataSet::BeforeEdit);
  c.Event("AfterEdit", &TDataSet::AfterEdit);
  c.Event("BeforePost", &TDataSet::BeforePost);
  c.Event("AfterPost", &TDataSet::AfterPost);
  c.Event("BeforeCancel", &TDataSet::BeforeCancel);
  c.Event("AfterCancel", &TDataSet::AfterCancel);
  c.Event("BeforeDelete", &TDataSet::BeforeDelete);
  c.Event("AfterDelete", &TDataSet::AfterDelete);
  c.Event("BeforeScroll", &TDataSet::BeforeScroll);
  c.Event("AfterScroll", &TDataSet::AfterScroll);
  c.Event("BeforeRefresh", &TDataSet::BeforeRefresh);
  c.Event("AfterRefresh", &TDataSet::AfterRefresh);
  c.Event("OnCalcFields", &TDataSet::OnCalcFields);
  c.Event("OnFilterRecord", &TDataSet::OnFilterRecord);
  c.Event("OnNewRecord", &TDataSet::OnNewRecord);
}

namespace {
void Fire(const TDataSetNotifyEvent& e, TDataSet* ds) {
  if (e) e(ds);
}
}  // namespace

// Field names and values for filter expressions, read through the fields
// from the filter buffer (so calculated fields take part too).
struct TDataSet::FilterFieldSource : dbe::FilterSource {
  explicit FilterFieldSource(TDataSet* ds) : ds_(ds) {}
  // The id handed out is the field's index in fields_, which FieldType and FieldValue take back;
  // -1 stands for an unknown name.
  int FieldIndex(std::string_view name) const override {
    TField* f = ds_->FindField(name);
    return f ? ds_->fields_->IndexOf(f) : -1;
  }
  TFieldType FieldType(int id) const override { return ds_->fields_->Fields(id)->DataType(); }
  // A null value returns with out.kind untouched, so the kind the caller put there stands for
  // null. The record pointer is ignored: the fields read through state_, which RecordFilterAccepts
  // has set to dsFilter with the candidate's buffer in place.
  void FieldValue(int id, const void*, dbe::FilterValue& out) const override {
    TField* f = ds_->fields_->Fields(id);
    std::uint8_t buf[16];
    switch (f->DataType()) {
      case ftString: case ftFixedChar: case ftWideString: {
        out.own.resize(f->DataSize());
        if (!f->GetData(out.own.data())) return;
        out.kind = dbe::FilterValue::Str;
        // The view points into out.own, so it lasts no longer than that string stays unchanged.
        // The buffer has the field's full data size; strnlen ends the text at the first zero byte,
        // or at the full size when there is none.
        out.s = std::string_view(out.own.data(), strnlen(out.own.data(), out.own.size()));
        return;
      }
      case ftMemo: case ftFmtMemo: {
        // An empty memo counts as null here, the same as one without data.
        if (!ds_->GetBlobData(f, out.own) || out.own.empty()) return;
        out.kind = dbe::FilterValue::Str;
        out.s = out.own;
        return;
      }
      case ftDate: case ftTime: case ftDateTime:
        if (f->IsNull()) return;
        out.kind = dbe::FilterValue::Date;
        out.f = f->AsDateTime();
        return;
      case ftFloat: case ftCurrency:
        if (!f->GetData(buf)) return;
        out.kind = dbe::FilterValue::Float;
        std::memcpy(&out.f, buf, 8);
        return;
      case ftBCD:
        if (f->IsNull()) return;
        out.kind = dbe::FilterValue::Float;
        out.f = f->AsFloat();
        return;
      case ftBoolean:
        if (f->IsNull()) return;
        out.kind = dbe::FilterValue::Bool;
        out.i = f->AsBoolean();
        return;
      default:
        // Blobs other than the memo types above have no value to compare and stay null.
        if (f->IsBlob() || f->IsNull()) return;
        out.kind = dbe::FilterValue::Int;
        // A 64-bit field is read through its own class, since AsInteger would go through a
        // narrower type.
        out.i = f->DataType() == ftLargeint ? static_cast<TLargeintField*>(f)->AsLargeInt() : f->AsInteger();
    }
  }
  TDataSet* ds_;
};

namespace {
std::uint64_t NextFieldReadSerial() noexcept {
  // The first number given out is 1, so 0 is free to mean no plan. Relaxed order is enough: the
  // numbers need to differ between datasets and threads, but they order no other memory.
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}
}  // namespace

TDataSet::TDataSet(TComponent* owner)
    : TComponent(owner),
      fields_(std::make_unique<TFields>(this)),
      field_defs_(std::make_unique<TFieldDefs>(this)),
      constraints_(std::make_unique<TCheckConstraints>()) {
  read_plan_.serial = NextFieldReadSerial();
}

// Each recorded place carries the serial it was made under, so a new number outdates them at once
// without the vector being cleared. Needed whenever fields are bound again or the record's layout
// changes.
void TDataSet::RenewFieldReadPlan() noexcept { read_plan_.serial = NextFieldReadSerial(); }

void TDataSet::PlanFieldRead(const TField* field, int i, std::uint32_t data, std::uint32_t length,
                             std::uint32_t blank, std::uint32_t mark, std::uint32_t held) {
  // Places are kept just between a successful open and the close, and only if FieldReadPlanAllowed
  // agreed; otherwise the call is dropped without an error.
  if (!read_plan_allowed_ || i < 0) return;
  const auto n = static_cast<std::size_t>(i);
  // Indexes may come in any order: recording field 5 when 3 places exist grows the vector to 6,
  // and the gaps hold default places until their own fields are recorded.
  if (n >= read_plan_.places.size()) read_plan_.places.resize(n + 1);
  read_plan_.places[n] = {field, read_plan_.serial, data, length, blank, mark, held};
}

ZOT_CLASS_INFO(TCheckConstraint) {
  c.Property("CustomConstraint", &TCheckConstraint::CustomConstraint);
  c.Property("ErrorMessage", &TCheckConstraint::ErrorMessage);
  c.Property("ImportedConstraint", &TCheckConstraint::ImportedConstraint);
  c.Property("FromDictionary", &TCheckConstraint::FromDictionary);
}
ZOT_CLASS_INFO(TCheckConstraints) {}

void TCheckConstraint::Assign(TPersistent* source) {
  if (auto* c = ObjectAs<TCheckConstraint>(source)) {
    CustomConstraint = c->CustomConstraint;
    ErrorMessage = c->ErrorMessage;
    ImportedConstraint = c->ImportedConstraint;
    FromDictionary = c->FromDictionary;
    return;
  }
  TCollectionItem::Assign(source);
}

TDataSet::~TDataSet() {
  Destroying();
  // A destructor must not throw, so an error while closing is dropped here.
  if (Active()) {
    try {
      Close();
    } catch (...) {
    }
  }
  while (!data_sources_.empty()) data_sources_.back()->SetDataSet(nullptr);
  // The expression names fields by their index, so it goes before the fields do.
  filter_expr_.reset();
  DestroyFields();
}

void TDataSet::Loaded() {
  TComponent::Loaded();
  // SetActive stored the value while the component was being read; the dataset opens here, once
  // its other properties have been loaded.
  if (streamed_active_) SetActive(true);
}

void TDataSet::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // A component that goes away may be the lookup dataset of fields here. They let go of it, so
  // that CalculateFields, which skips a lookup field without one, does not call through a dangling
  // pointer.
  if (operation == opRemove) {
    for (int i = 0; i < fields_->Count(); ++i) {
      TField* f = fields_->Fields(i);
      if (f->LookupDataSet() == component) f->SetLookupDataSet(nullptr);
    }
  }
}

// ---------------------------------------------------------------------------
// Checks and state

void TDataSet::CheckActive() const {
  if (state_ == dsInactive) DatabaseError(SDataSetClosed, this);
}

void TDataSet::CheckInactive() const {
  if (state_ != dsInactive) DatabaseError(SDataSetOpen, this);
}

void TDataSet::SetState(TDataSetState value) {
  if (state_ != value) {
    state_ = value;
    // Each state change starts with no modification. CheckBrowseMode relies on this to tell a
    // touched edit from an untouched one.
    modified_ = false;
    DataEvent(deUpdateState, 0);
  }
}

// Ends a pending edit or insert before the dataset moves or changes: a modified record is posted,
// an untouched one cancelled. Post may raise, and then the caller's operation does not go ahead.
void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode, 0);
  switch (state_) {
    case dsEdit: case dsInsert:
      // Must come before the test of modified_: during deUpdateRecord a data source can still
      // write a value into a field, and that sets the flag.
      UpdateRecord();
      if (modified_) Post();
      else Cancel();
      break;
    case dsSetKey:
      Post();
      break;
    default:
      break;
  }
}

void TDataSet::UpdateRecord() {
  if (state_ != dsEdit && state_ != dsInsert && state_ != dsSetKey) DatabaseError(SNotEditing, this);
  DataEvent(deUpdateRecord, 0);
}

// Runs the operation until it succeeds or the handler gives up. Without a handler the action stays
// daFail and the database error goes on to the caller; daAbort turns it into EAbort, and any other
// answer goes round the loop again. Exceptions of other classes pass straight through.
void TDataSet::CheckOperation(const std::function<void()>& operation, TDataSetErrorEvent& errorEvent) {
  for (;;) {
    try {
      // Done on each attempt, as the error handler may have moved the cursor off the active
      // record.
      UpdateCursorPos();
      operation();
      return;
    } catch (EDatabaseError& e) {
      TDataAction action = daFail;
      if (errorEvent) errorEvent(this, &e, action);
      if (action == daFail) throw;
      if (action == daAbort) throw EAbort("Operation aborted");
    }
  }
}

void TDataSet::InternalHandleException() {}

// ---------------------------------------------------------------------------
// Opening and closing

void TDataSet::SetActive(bool value) {
  // While properties are being read the value is only remembered; Loaded acts on it.
  if (ComponentState().Contains(csReading) || ComponentState().Contains(csLoading)) {
    streamed_active_ = value;
    return;
  }
  if (Active() == value) return;
  if (value) {
    DoBeforeOpen();
    try {
      opening_ = true;
      OpenCursor(false);
      opening_ = false;
    } catch (...) {
      opening_ = false;
      // DoInternalOpen sets dsBrowse before it has finished, so a failed open puts the state back
      // directly, without an event for a state nobody was told of.
      state_ = dsInactive;
      // Frees whatever the failed open had already made. A second error from here is dropped so
      // that the caller gets the first one.
      try {
        CloseCursor();
      } catch (...) {
      }
      throw;
    }
    SetState(dsBrowse);
    DoAfterOpen();
  } else {
    bool destroying = ComponentState().Contains(csDestroying);
    if (!destroying) Fire(BeforeClose, this);
    // The state changes before the buffers are freed, so from here on GetActiveRecBuf answers null
    // and field reads give no value.
    SetState(dsInactive);
    CloseCursor();
    if (!destroying) Fire(AfterClose, this);
  }
}

void TDataSet::DoBeforeOpen() { Fire(BeforeOpen, this); }

void TDataSet::DoAfterOpen() {
  Fire(AfterOpen, this);
  if (!IsEmpty()) Fire(AfterScroll, this);
}

void TDataSet::OpenCursor(bool infoQuery) {
  if (infoQuery) InternalInitFieldDefs();
  else DoInternalOpen();
}

void TDataSet::DoInternalOpen() {
  // Taken before InternalOpen, which may create fields itself: true means that there were none
  // when opening began.
  default_fields_ = fields_->Count() == 0;
  InternalOpen();
  // The calculated-field area follows the record in every buffer.
  calc_fields_size_ = 0;
  for (int i = 0; i < fields_->Count(); ++i) {
    TField* f = fields_->Fields(i);
    if (f->FieldKind() == fkCalculated || f->FieldKind() == fkLookup) {
      // Each calculated or lookup field takes one flag byte, 0 for null, followed by its data.
      // Fields with data sizes 8 and 21 get offsets 0 and 9, and the area is 9 + 22 = 31 bytes
      // long. The size must be final before any buffer is allocated below.
      f->Bind(f->FieldNo(), calc_fields_size_);
      calc_fields_size_ += f->DataSize() + 1;
    }
  }
  RenewFieldReadPlan();  // (the fields are bound, the record's parts placed)
  read_plan_allowed_ = FieldReadPlanAllowed();
  CheckFilterExpr();
  FilterChanged();
  state_ = dsBrowse;  // quietly, so that fetching works; SetState announces it
  int count = 1;
  // The window is as long as the neediest data source asks for, and one record when there is no
  // source.
  for (TDataSource* src : data_sources_) count = std::max(count, src->MaxBufferCount());
  SetBufListSize(count);
  calc_buffer_ = AllocRecordBuffer();
  temp_buffer_ = AllocRecordBuffer();
  filter_buffer_ = AllocRecordBuffer();
  ClearBuffers();
  InternalFirst();
  GetNextRecords();
  // Set after fetching, because ActivateBuffers clears it with the first row.
  bof_ = true;
  // Back to inactive, so that SetState(dsBrowse) in SetActive sees a change and sends
  // deUpdateState.
  state_ = dsInactive;
}

// Also used to clean up after a failed open, so it has to cope with a ring or single buffers that
// were never allocated.
void TDataSet::CloseCursor() {
  ClearBuffers();
  SetBufListSize(0);
  for (TRecordBuffer* b : {&calc_buffer_, &temp_buffer_, &filter_buffer_})
    if (*b) FreeRecordBuffer(*b);
  InternalClose();
  calc_fields_size_ = 0;
  RenewFieldReadPlan();
  read_plan_allowed_ = false;
}

void TDataSet::DoInternalClose() { InternalClose(); }

TRecordBuffer TDataSet::AllocRecordBuffer() {
  // The derived class's record comes first and the calculated area follows it. Zeroed memory makes
  // each calculated field start as null, since its flag byte is 0.
  std::size_t n = static_cast<std::size_t>(GetRecordSize()) + calc_fields_size_ + 32;
  auto* b = new std::uint8_t[n];
  std::memset(b, 0, n);
  return b;
}

void TDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
  delete[] buffer;
  // Cleared through the reference, so that CloseCursor can tell a freed buffer from a live one and
  // a second call deletes nothing.
  buffer = nullptr;
}

// ---------------------------------------------------------------------------
// Fields

void TDataSet::CreateFields() {
  for (int i = 0; i < field_defs_->Count(); ++i) {
    TFieldDef* d = field_defs_->Items(i);
    if (d->DataType == ftUnknown) continue;
    d->CreateField(this, this);
  }
}

void TDataSet::DestroyFields() { fields_->Clear(); }

void TDataSet::InitFieldDefsFromFields() {
  // Definitions that are already there win; the fields fill in only an empty list, and only those
  // of kind fkData are taken.
  if (field_defs_->Count() > 0) return;
  for (int i = 0; i < fields_->Count(); ++i) {
    TField* f = fields_->Fields(i);
    if (f->FieldKind() != fkData) continue;
    field_defs_->Add(f->FieldName(), f->DataType(), f->Size(), f->Required());
  }
}

// Ties each field to its column number, and raises at the first field whose column is missing or
// of another type. Unbinding gives data fields number 0, for which GetFieldData finds no value.
void TDataSet::BindFields(bool binding) {
  for (int i = 0; i < fields_->Count(); ++i) {
    TField* f = fields_->Fields(i);
    if (!binding) {
      if (f->FieldKind() == fkData) f->Bind(0, 0);
      continue;
    }
    if (f->FieldKind() != fkData && f->FieldKind() != fkInternalCalc) {
      // Calculated and lookup fields get distinct negative numbers, -1 for index 0 and -4 for
      // index 3, which cannot clash with a column's positive number. DoInternalOpen keeps the
      // number and sets the offset afterwards.
      f->Bind(-1 - i, f->Offset());
      if (f->FieldKind() == fkLookup && (!f->LookupDataSet() || f->KeyFields.empty() ||
                                         f->LookupKeyFields.empty() || f->LookupResultField.empty()))
        DatabaseError(Format(SLookupInfoError, {f->DisplayName()}), this);
      continue;
    }
    int no = field_defs_->IndexOf(f->FieldName());
    if (no < 0) DatabaseError(Format(SFieldNotFound, {f->DisplayName()}), this);
    TFieldDef* d = field_defs_->Items(no);
    // Differing types are accepted when both are served by the same field class; a type without a
    // class matches only itself.
    if (f->DataType() != d->DataType &&
        !(FieldClassOf(f->DataType()) && FieldClassOf(f->DataType()) == FieldClassOf(d->DataType)))
      DatabaseError(Format(SFieldTypeMismatch, {f->DisplayName(), ZotEnumInfo(static_cast<TFieldType*>(nullptr)).NameOf(f->DataType()),
                                                ZotEnumInfo(static_cast<TFieldType*>(nullptr)).NameOf(d->DataType)}),
                    this);
    f->Bind(d->FieldNo, 0);
  }
}

TField* TDataSet::FindField(std::string_view name) const { return fields_->FindField(name); }

TField* TDataSet::FieldByName(std::string_view name) const {
  TField* f = fields_->FindField(name);
  if (!f) DatabaseError(Format(SFieldNotFound, {AnsiString(name)}), this);
  return f;
}

TField* TDataSet::FieldByNumber(int fieldNo) const { return fields_->FieldByNumber(fieldNo); }

void TDataSet::GetFieldNames(TStrings* list) const {
  list->BeginUpdate();
  list->Clear();
  if (fields_->Count() > 0) {
    for (int i = 0; i < fields_->Count(); ++i) list->Add(fields_->Fields(i)->FieldName());
  } else {
    for (int i = 0; i < field_defs_->Count(); ++i) list->Add(field_defs_->Items(i)->Name);
  }
  list->EndUpdate();
}

void TDataSet::GetFieldList(std::vector<TField*>& list, std::string_view fieldNames) const {
  for (const AnsiString& n : SplitFieldNames(fieldNames)) list.push_back(FieldByName(n));
}

// One name gives the plain value. Several names give a variant array from 0 in the order of the
// names, so three names have bounds 0 to 2. An unknown name raises.
Variant TDataSet::FieldValues(std::string_view fieldNames) const {
  std::vector<TField*> list;
  GetFieldList(list, fieldNames);
  if (list.size() == 1) return list[0]->AsVariant();
  Variant a = VarArrayCreate({0, static_cast<int>(list.size()) - 1}, varVariant);
  for (std::size_t i = 0; i < list.size(); ++i) VarArrayPut(a, list[i]->AsVariant(), {static_cast<int>(i)});
  return a;
}

void TDataSet::SetFieldValues(std::string_view fieldNames, const Variant& value) {
  std::vector<TField*> list;
  GetFieldList(list, fieldNames);
  // An array given for a single field is not assigned whole; its first element is taken below.
  // Elements are counted from the array's own low bound, so with a low bound of 1 the third field
  // takes element 3.
  if (list.size() == 1 && !value.IsArray()) {
    list[0]->SetAsVariant(value);
    return;
  }
  for (std::size_t i = 0; i < list.size(); ++i)
    list[i]->SetAsVariant(VarArrayGet(value, {VarArrayLowBound(value, 1) + static_cast<int>(i)}));
}

// The offset stored in the field counts from the start of the calculated area, which lies right
// behind the record.
int TDataSet::CalcFieldOffset(TField* field) { return GetRecordSize() + field->Offset(); }

// The one place that maps the state to a buffer. Null means that there is no record to read, as in
// an empty dataset while browsing, and GetFieldData then reports null.
TRecordBuffer TDataSet::GetActiveRecBuf() const {
  if (state_ == dsBrowse) return IsEmpty() ? nullptr : ActiveBuffer();  // the usual state, tested first
  switch (state_) {
    case dsEdit: case dsInsert: case dsNewValue: case dsCurValue: case dsOldValue: case dsInternalCalc:
    case dsBlockRead:
      return ActiveBuffer();
    case dsCalcFields: return calc_buffer_;
    case dsFilter: return filter_buffer_;
    default: return nullptr;
  }
}

TRecordBuffer StateBuffer(const TDataSet* ds) { return ds->GetActiveRecBuf(); }

// False means null. With a null buffer it answers just that question and copies nothing. Data
// fields go by number to the overload that storages override; calculated and lookup fields are
// answered here from the area behind the record.
bool TDataSet::GetFieldData(TField* field, void* buffer) {
  TRecordBuffer rec = GetActiveRecBuf();
  if (!rec) return false;
  if ((field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc) && field->FieldNo() > 0)
    return GetFieldData(field->FieldNo(), buffer);
  if (field->FieldKind() == fkCalculated || field->FieldKind() == fkLookup) {
    const std::uint8_t* p = rec + CalcFieldOffset(field);
    if (!p[0]) return false;
    if (buffer) std::memcpy(buffer, p + 1, field->DataSize());
    return true;
  }
  return false;
}

bool TDataSet::GetFieldData(int, void*) { return false; }

// Serves calculated and lookup fields alone; a data field raises here unless a derived class takes
// it first. A null buffer stores null: the flag byte becomes 0 and the data bytes are blanked.
void TDataSet::SetFieldData(TField* field, const void* buffer) {
  if (field->FieldKind() == fkCalculated || field->FieldKind() == fkLookup) {
    if (state_ != dsEdit && state_ != dsInsert && state_ != dsCalcFields && state_ != dsFilter &&
        state_ != dsNewValue)
      DatabaseError(SNotEditing, this);
    TRecordBuffer rec = GetActiveRecBuf();
    std::uint8_t* p = rec + CalcFieldOffset(field);
    p[0] = buffer ? 1 : 0;
    if (buffer) std::memcpy(p + 1, buffer, field->DataSize());
    else std::memset(p + 1, 0, field->DataSize());
  } else {
    DatabaseError(SNotEditing, this);
  }
  // Values written while calculating or filtering are no user's change, so neither the data
  // sources nor the field's Change hear of them.
  if (state_ != dsCalcFields && state_ != dsFilter && state_ != dsNewValue)
    DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(field));
}

bool TDataSet::GetBlobData(TField*, std::string& out) {
  out.clear();
  return false;
}

void TDataSet::SetBlobData(TField*, const std::string&) { DatabaseError(SNotEditing, this); }

Variant TDataSet::GetStateFieldValue(TDataSetState state, TField* field) {
  if (field->FieldKind() != fkData && field->FieldKind() != fkInternalCalc) return Variant::Null();
  TDataSetState saved = state_;
  // Assigned directly rather than through SetState, so that this short look at another state sends
  // no event and does not clear modified_. Both ways out put the old state back.
  state_ = state;
  try {
    Variant v = field->AsVariant();
    state_ = saved;
    return v;
  } catch (...) {
    state_ = saved;
    throw;
  }
}

// Makes buffer the one that fields read and write under the given state. Each call needs a
// RestoreState with the same two saved values, on the exception path too; the calls may nest.
void TDataSet::SetTempState(TDataSetState state, TRecordBuffer buffer, TDataSetState& old, TRecordBuffer& oldBuf) {
  old = state_;
  state_ = state;
  oldBuf = nullptr;
  if (state == dsCalcFields) {
    oldBuf = calc_buffer_;
    calc_buffer_ = buffer;
  } else if (state == dsFilter) {
    oldBuf = filter_buffer_;
    filter_buffer_ = buffer;
  }
}

void TDataSet::RestoreState(TDataSetState state, TRecordBuffer buffer) {
  // state_ is still the temporary state here and tells which of the two pointers to put back, so
  // it must be looked at before it is replaced.
  if (state_ == dsCalcFields) calc_buffer_ = buffer;
  else if (state_ == dsFilter) filter_buffer_ = buffer;
  state_ = state;
}

void TDataSet::ClearCalcFields(TRecordBuffer buffer) {
  if (calc_fields_size_ > 0) std::memset(buffer + GetRecordSize(), 0, calc_fields_size_);
}

void TDataSet::InitRecord(TRecordBuffer buffer) {
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  // The flag for a new record; Insert and Append change it afterwards where the record has no
  // neighbour to refer to.
  SetBookmarkFlag(buffer, bfInserted);
}

void TDataSet::DoOnNewRecord() { Fire(OnNewRecord, this); }

void TDataSet::DoOnCalcFields() {
  if (OnCalcFields) OnCalcFields(this);
}

// Recomputes the calculated area of the given buffer, which need not be the active one. Lookup
// fields come first, so that OnCalcFields can already use their values.
void TDataSet::CalculateFields(TRecordBuffer buffer) {
  if (calc_fields_size_ == 0) return;
  TDataSetState old;
  TRecordBuffer oldBuf;
  SetTempState(dsCalcFields, buffer, old, oldBuf);
  try {
    // Cleared first, so that a lookup without a match, or a field the handler leaves alone, ends
    // as null and not with the previous record's value.
    ClearCalcFields(buffer);
    // Lookup fields: the first record of the lookup dataset whose key
    // fields equal this record's key fields.
    for (int i = 0; i < fields_->Count(); ++i) {
      TField* f = fields_->Fields(i);
      if (f->FieldKind() != fkLookup || !f->LookupDataSet() || !f->LookupDataSet()->Active()) continue;
      // Read in state dsCalcFields, so the key comes from the buffer being calculated.
      Variant key = FieldValues(f->KeyFields);
      Variant v = f->LookupDataSet()->Lookup(f->LookupKeyFields, key, f->LookupResultField);
      if (!v.IsNull() && !v.IsEmpty()) f->SetAsVariant(v);
    }
    DoOnCalcFields();
  } catch (...) {
    RestoreState(old, oldBuf);
    throw;
  }
  RestoreState(old, oldBuf);
}

// ---------------------------------------------------------------------------
// The buffer ring

void TDataSet::SetBufListSize(int value) {
  // The ring has one buffer more than the window, the fetch slot, which is kept last. A window of
  // 5 therefore means 6 buffers, and an empty ring counts as 0.
  int have = static_cast<int>(buffers_.size()) - (buffers_.empty() ? 0 : 1);
  if (value == 0) {
    for (TRecordBuffer& b : buffers_) FreeRecordBuffer(b);
    buffers_.clear();
    buffer_count_ = 0;
    return;
  }
  if (value == have) return;
  if (incomplete_) CompleteRecords();  // the ring's records are kept as they are
  if (value > have) {
    if (buffers_.empty()) buffers_.push_back(AllocRecordBuffer());  // the fetch slot
    while (static_cast<int>(buffers_.size()) < value + 1) buffers_.insert(buffers_.end() - 1, AllocRecordBuffer());
  } else {
    // Drop buffers outside the active window, keeping the active record.
    while (static_cast<int>(buffers_.size()) > value + 1) {
      // Takes the last window buffer, or the first when the active record lies beyond the new
      // size. Shrinking from 5 to 3 with record 4 active drops the first buffer twice and leaves
      // that record active at index 2. The fetch slot, at the very end, is not chosen.
      int victim = active_record_ >= value ? 0 : static_cast<int>(buffers_.size()) - 2;
      FreeRecordBuffer(buffers_[victim]);
      buffers_.erase(buffers_.begin() + victim);
      if (victim == 0 && active_record_ > 0) --active_record_;
      if (record_count_ > value) --record_count_;
    }
    if (current_record_ >= value) current_record_ = -1;
  }
  buffer_count_ = value;
  if (record_count_ > buffer_count_) record_count_ = buffer_count_;
}

void TDataSet::SetBufferCount(int value) {
  if (value == buffer_count_ || !Active()) return;
  SetBufListSize(value);
  if (Active() && state_ == dsBrowse) {
    // A larger window is filled with rows after the last one first. Rows before the first are read
    // only when the end was reached and room is left.
    GetNextRecords();
    if (record_count_ < buffer_count_) GetPriorRecords();
  }
}

void TDataSet::UpdateBufferCount() {
  int count = 1;
  for (TDataSource* s : data_sources_) count = std::max(count, s->MaxBufferCount());
  SetBufferCount(count);
}

// Empties the window but keeps its buffers for the next fetch. With no record in it the dataset is
// at its beginning and its end at once.
void TDataSet::ClearBuffers() {
  record_count_ = 0;
  active_record_ = 0;
  current_record_ = -1;
  bof_ = true;
  eof_ = true;
}

// Called when the first row has arrived in slot 0 of an empty window. It clears bof_ and eof_, so
// callers that know they stand at an end set the flag again afterwards.
void TDataSet::ActivateBuffers() {
  record_count_ = 1;
  active_record_ = 0;
  current_record_ = 0;
  bof_ = false;
  eof_ = false;
}

// Turns the pointers between the two places; no record is copied. With buffers A B C D, moving 0
// to 3 gives B C D A, and moving 3 to 0 gives D A B C.
void TDataSet::MoveBuffer(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  auto at = buffers_.begin();
  if (curIndex < newIndex) std::rotate(at + curIndex, at + curIndex + 1, at + newIndex + 1);
  else std::rotate(at + newIndex, at + curIndex, at + curIndex + 1);
}

// Puts the storage's cursor on the record held in a buffer, and does nothing when it is known to
// be there. A new record flagged bfBOF or bfEOF has no row to go to, so the cursor goes to that
// end.
void TDataSet::SetCurrentRecord(int index) {
  if (current_record_ == index) return;
  switch (GetBookmarkFlag(buffers_[index])) {
    case bfCurrent: case bfInserted: InternalSetToRecord(buffers_[index]); break;
    case bfBOF: InternalFirst(); break;
    case bfEOF: InternalLast(); break;
  }
  current_record_ = index;
}

// Fetching leaves the cursor at an edge of the window, while edits and deletes work on the
// cursor's row. This brings it back to the active record first.
void TDataSet::UpdateCursorPos() {
  if (record_count_ > 0) SetCurrentRecord(active_record_);
}

bool TDataSet::GetNextRecord() {
  TGetMode mode = gmNext;
  if (record_count_ > 0) {
    SetCurrentRecord(record_count_ - 1);
    // Here the cursor stands on a row that is not yet in the window, beside the record being
    // inserted, so that row itself is read; gmNext would pass over it.
    if (state_ == dsInsert && current_record_ == active_record_ && GetBookmarkFlag(ActiveBuffer()) == bfCurrent)
      mode = gmCurrent;
  }
  // Reads into the slot right behind the last record, so no record of the window is overwritten,
  // even if the read fails. In a full window of rows 1 2 3, row 4 arrives in the fetch slot and
  // the ring turns to 2 3 4, with row 1's buffer as the new fetch slot. active_record_ is left to
  // the caller.
  bool ok = GetRecord(buffers_[record_count_], mode, true) == grOK;
  if (ok) {
    if (record_count_ == 0) ActivateBuffers();
    else if (record_count_ < buffer_count_) ++record_count_;
    else MoveBuffer(0, record_count_);
    current_record_ = record_count_ - 1;
  } else {
    CursorPosChanged();
  }
  return ok;
}

bool TDataSet::GetPriorRecord() {
  if (record_count_ > 0) SetCurrentRecord(0);
  bool ok = GetRecord(buffers_[record_count_], gmPrior, true) == grOK;
  if (ok) {
    if (record_count_ == 0) {
      ActivateBuffers();
    } else {
      // The row read into the slot behind the last record becomes the first one, and the others
      // move down by one.
      MoveBuffer(record_count_, 0);
      if (record_count_ < buffer_count_) {
        ++record_count_;
        // Keeps the same record active after the shift. In a full window the index stays, so it
        // then names the row before, and the last row has fallen into the fetch slot.
        ++active_record_;
      }
    }
    current_record_ = 0;
  } else {
    CursorPosChanged();
  }
  return ok;
}

int TDataSet::GetNextRecords() {
  int n = 0;
  while (record_count_ < buffer_count_ && GetNextRecord()) ++n;
  return n;
}

int TDataSet::GetPriorRecords() {
  int n = 0;
  while (record_count_ < buffer_count_ && GetPriorRecord()) ++n;
  return n;
}

void TDataSet::SetActiveRecord(int value) {
  // An index outside the window is ignored without an error.
  if (value != active_record_ && value >= 0 && value < record_count_) {
    active_record_ = value;
    if (calc_fields_size_ > 0 && AutoCalcFields) CalculateFields(ActiveBuffer());
  }
}

// Rebuilds the window around the cursor's row after it was moved or the data changed. rmExact
// demands that very row and raises without it; otherwise the next row, then the one before, may
// take its place, as after a delete. If none can be read, the window is left empty.
void TDataSet::Resync(TResyncMode mode) {
  if (mode.Contains(rmExact)) {
    CursorPosChanged();
    if (GetRecord(buffers_[record_count_], gmCurrent, true) != grOK) DatabaseError(SRecordNotFound, this);
  } else if (GetRecord(buffers_[record_count_], gmCurrent, false) != grOK &&
             GetRecord(buffers_[record_count_], gmNext, false) != grOK &&
             GetRecord(buffers_[record_count_], gmPrior, false) != grOK) {
    ClearBuffers();
    DataEvent(deDataSetChange, 0);
    return;
  }
  // The number of rows wanted above the record: with rmCenter and 10 buffers (10 - 1) / 2 = 4,
  // otherwise as many as before, so that it keeps its place on screen. Must be read before
  // ActivateBuffers sets active_record_ to 0.
  int count = mode.Contains(rmCenter) ? (buffer_count_ - 1) / 2 : active_record_;
  MoveBuffer(record_count_, 0);
  ActivateBuffers();
  try {
    while (count > 0 && GetPriorRecord()) --count;
    // Fills the rest with later rows, then with earlier ones if the data ended first. Each earlier
    // row shifts active_record_ along, so it stays on the record found above.
    GetNextRecords();
    GetPriorRecords();
  } catch (...) {
    DataEvent(deDataSetChange, 0);
    throw;
  }
  DataEvent(deDataSetChange, 0);
}

// ---------------------------------------------------------------------------
// Navigation

void TDataSet::First() {
  CheckBrowseMode();
  Fire(BeforeScroll, this);
  ClearBuffers();
  try {
    InternalFirst();
    GetNextRecord();
    GetNextRecords();
  } catch (...) {
    bof_ = true;
    DataEvent(deDataSetChange, 0);
    throw;
  }
  // The first fetched row cleared bof_, so it is set again here. In an empty dataset eof_ is still
  // true from ClearBuffers.
  bof_ = true;
  DataEvent(deDataSetChange, 0);
  Fire(AfterScroll, this);
}

void TDataSet::Last() {
  CheckBrowseMode();
  Fire(BeforeScroll, this);
  ClearBuffers();
  try {
    InternalLast();
    // Rows are read backwards, and each one after the first pushes active_record_ down, so the
    // last row ends as the active one.
    GetPriorRecord();
    GetPriorRecords();
  } catch (...) {
    eof_ = true;
    DataEvent(deDataSetChange, 0);
    throw;
  }
  eof_ = true;
  DataEvent(deDataSetChange, 0);
  Fire(AfterScroll, this);
}

int TDataSet::MoveBy(int distance) {
  if (distance == 1 && state_ == dsBrowse && !eof_ && data_sources_.empty() && !BeforeScroll && !AfterScroll) {
    // One step forward that nothing observes (no data source, no scroll
    // events, nothing to post): the steps below without their events.
    bof_ = false;
    if (active_record_ < record_count_ - 1) {
      ++active_record_;
      return 1;
    }
    if (record_count_ == 0) {
      if (!GetNextRecord()) {
        eof_ = true;
        return 0;
      }
      active_record_ = record_count_ - 1;
      return 1;
    }
    // GetNextRecord's steps (the browse state has no insert to read again),
    // without its calls: the cursor put on the last buffer's record when it
    // is elsewhere, the next record read into the fetch slot, and a ring of
    // one buffer turned by swapping the two.
    if (current_record_ != record_count_ - 1) SetCurrentRecord(record_count_ - 1);
    if (GetRecord(buffers_[record_count_], gmNext, true) != grOK) {
      CursorPosChanged();
      eof_ = true;
      return 0;
    }
    // Read again: a calculated field's handler may have moved the buffers.
    if (record_count_ == 0) ActivateBuffers();
    else if (record_count_ < buffer_count_) ++record_count_;
    else if (record_count_ == 1) std::swap(buffers_[0], buffers_[1]);
    else MoveBuffer(0, record_count_);
    current_record_ = record_count_ - 1;
    // In a ring that was already full the count stays as it is and the rows move up instead: with
    // 3 buffers the active index is 2 again, now holding the new row.
    active_record_ = record_count_ - 1;
    return 1;
  }
  return MoveByWithEvents(distance);
}

// The steps with their events and checks, apart, so that the step above
// saves no registers it does not use and keeps no frame (the distance is
// passed on, not captured).
int TDataSet::MoveByWithEvents(int distance) {
  CheckBrowseMode();
  int result = 0;
  Fire(BeforeScroll, this);
  if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
    bof_ = false;
    eof_ = false;
    int scrolled = 0;
    try {
      while (distance > 0) {
        if (active_record_ < record_count_ - 1) {
          ++active_record_;
        } else {
          int before = record_count_;
          if (!GetNextRecord()) {
            eof_ = true;
            break;
          }
          // An unchanged count means that the window was full and has turned by one row; while it
          // is still filling, the rows on screen keep their places.
          if (record_count_ == before) --scrolled;
          active_record_ = record_count_ - 1;
        }
        --distance;
        ++result;
      }
      while (distance < 0) {
        if (active_record_ > 0) {
          --active_record_;
        } else {
          if (!GetPriorRecord()) {
            bof_ = true;
            break;
          }
          ++scrolled;
          // GetPriorRecord moves active_record_ along with the old record when there was room; the
          // new first row is to be the active one.
          active_record_ = 0;
        }
        ++distance;
        --result;
      }
    } catch (...) {
      DataEvent(deDataSetChange, 0);
      throw;
    }
    // A shift smaller than the window goes out as a scroll by that many rows, a larger one as a
    // full change. With 5 buffers, 3 rows past the bottom send deDataSetScroll with -3, and 7 rows
    // send deDataSetChange. A move inside the window sends a scroll of 0.
    if (scrolled != 0 && std::abs(scrolled) < buffer_count_) DataEvent(deDataSetScroll, scrolled);
    else DataEvent(scrolled != 0 ? deDataSetChange : deDataSetScroll, 0);
    Fire(AfterScroll, this);
  }
  return result;
}

// Counts the records held in the window, which may be fewer than the dataset has.
int TDataSet::RecordCount() const { return record_count_; }

void TDataSet::Refresh() {
  CheckBrowseMode();
  Fire(BeforeRefresh, this);
  // The cursor is put on the active record first, so that Resync finds its way back to that row.
  UpdateCursorPos();
  InternalRefresh();
  Resync({});
  Fire(AfterRefresh, this);
}

// ---------------------------------------------------------------------------
// Editing

void TDataSet::Edit() {
  if (state_ == dsEdit || state_ == dsInsert) return;
  // There is no record to edit, so a new one is begun instead.
  if (record_count_ == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  if (!CanModify()) DatabaseError(SDataSetReadOnly, this);
  Fire(BeforeEdit, this);
  // Runs before the state changes: if it fails, the dataset is still browsing.
  CheckOperation([this] { InternalEdit(); }, OnEditError);
  if (calc_fields_size_ > 0) CalculateFields(ActiveBuffer());
  SetState(dsEdit);
  DataEvent(deRecordChange, 0);
  Fire(AfterEdit, this);
}

void TDataSet::Insert() {
  CheckBrowseMode();
  if (!CanModify()) DatabaseError(SDataSetReadOnly, this);
  Fire(BeforeInsert, this);
  Fire(BeforeScroll, this);
  TBookmarkStr current;
  // Taken before the ring is turned, since afterwards the active buffer is the new record's. It
  // gives the new record the position of the row it goes in front of.
  if (record_count_ > 0) GetBookmarkData(ActiveBuffer(), current);
  // Slides the slot behind the last record in at the active place. Rows A B C with B active become
  // A, new, B, C; in a full window the last row drops into the fetch slot.
  MoveBuffer(record_count_, active_record_);
  TRecordBuffer buffer = ActiveBuffer();
  InitRecord(buffer);
  if (record_count_ == 0) SetBookmarkFlag(buffer, bfBOF);
  else SetBookmarkData(buffer, current);
  if (record_count_ < buffer_count_) ++record_count_;
  StartInsert();
}

void TDataSet::Append() {
  CheckBrowseMode();
  if (!CanModify()) DatabaseError(SDataSetReadOnly, this);
  Fire(BeforeInsert, this);
  Fire(BeforeScroll, this);
  ClearBuffers();
  TRecordBuffer buffer = buffers_[0];
  InitRecord(buffer);
  // Has to be set before GetPriorRecords: that puts the cursor on buffer 0 first, and for bfEOF
  // this means InternalLast, so the rows read are those at the end of the data.
  SetBookmarkFlag(buffer, bfEOF);
  record_count_ = 1;
  bof_ = false;
  GetPriorRecords();
  StartInsert();
}

void TDataSet::StartInsert() {
  InternalInsert();
  SetState(dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    // A handler that fails undoes the insert: the window is read again from the storage without
    // the new record, and the error goes on to the caller.
    UpdateCursorPos();
    SetState(dsBrowse);
    Resync({});
    throw;
  }
  // Values set by OnNewRecord are defaults, not changes. An insert that nobody touches afterwards
  // is therefore cancelled by CheckBrowseMode and not posted.
  modified_ = false;
  DataEvent(deDataSetChange, 0);
  Fire(AfterInsert, this);
  Fire(AfterScroll, this);
}

void TDataSet::CheckRequiredFields() {
  for (int i = 0; i < fields_->Count(); ++i) {
    TField* f = fields_->Fields(i);
    if (f->Required() && !f->ReadOnly() && f->FieldKind() == fkData && f->IsNull()) {
      // The control gets the focus before the error is raised, so the user lands on the first
      // field that lacks a value.
      f->FocusControl();
      DatabaseError(Format(SFieldRequired, {f->DisplayName()}), this);
    }
  }
}

void TDataSet::Post() {
  UpdateRecord();
  // UpdateRecord has raised for the states that do not edit, so this return is for dsSetKey, which
  // has no record to store.
  if (state_ != dsEdit && state_ != dsInsert) return;
  DataEvent(deCheckBrowseMode, 0);
  Fire(BeforePost, this);
  // A failure leaves the dataset in its edit or insert state with the values still in the buffer,
  // so the user can correct and post again.
  CheckOperation([this] { InternalPost(); }, OnPostError);
  SetState(dsBrowse);
  // Reads the stored row back and rebuilds the rows around it, since new key values may have given
  // it another place in the order.
  Resync({});
  Fire(AfterPost, this);
}

void TDataSet::Cancel() {
  if (state_ != dsEdit && state_ != dsInsert) return;
  DataEvent(deCheckBrowseMode, 0);
  Fire(BeforeCancel, this);
  // Remembered before SetState changes the state. Giving up an insert moves to another record, so
  // it counts as a scroll; cancelling an edit does not.
  bool scrollEvents = state_ == dsInsert;
  if (scrollEvents) Fire(BeforeScroll, this);
  UpdateCursorPos();
  InternalCancel();
  SetState(dsBrowse);
  // Reading the row again from the storage is what discards the edited values in the buffer.
  Resync({});
  Fire(AfterCancel, this);
  if (scrollEvents) Fire(AfterScroll, this);
}

void TDataSet::Delete() {
  CheckActive();
  if (state_ == dsInsert || state_ == dsSetKey) {
    Cancel();
    return;
  }
  if (record_count_ == 0) DatabaseError(SDataSetEmpty, this);
  DataEvent(deCheckBrowseMode, 0);
  Fire(BeforeDelete, this);
  Fire(BeforeScroll, this);
  CheckOperation([this] { InternalDelete(); }, OnDeleteError);
  SetState(dsBrowse);
  // The deleted row can no longer be read, so the next one becomes active, or the one before when
  // the last row was deleted.
  Resync({});
  Fire(AfterDelete, this);
  Fire(AfterScroll, this);
}

void TDataSet::ClearFields() {
  if (state_ != dsEdit && state_ != dsInsert && state_ != dsSetKey) DatabaseError(SNotEditing, this);
  for (int i = 0; i < fields_->Count(); ++i) {
    TField* f = fields_->Fields(i);
    if (f->FieldKind() == fkData && !f->ReadOnly()) {
      if (f->IsBlob()) SetBlobData(f, {});
      else f->Clear();
    }
  }
  DataEvent(deRecordChange, 0);
}

void TDataSet::InsertRecord(std::initializer_list<Variant> values) {
  Insert();
  int i = 0;
  for (const Variant& v : values) {
    if (i >= fields_->Count()) break;
    // An unassigned value leaves its field as OnNewRecord set it, whereas Null is assigned. Values
    // are matched to fields by position, and those beyond the last field are ignored.
    if (!v.IsEmpty()) fields_->Fields(i)->SetAsVariant(v);
    ++i;
  }
  Post();
}

void TDataSet::AppendRecord(std::initializer_list<Variant> values) {
  Append();
  int i = 0;
  for (const Variant& v : values) {
    if (i >= fields_->Count()) break;
    if (!v.IsEmpty()) fields_->Fields(i)->SetAsVariant(v);
    ++i;
  }
  Post();
}

// ---------------------------------------------------------------------------
// Filters

void TDataSet::SetFilter(const AnsiString& text) { SetFilterText(text); }

void TDataSet::SetFilterText(const AnsiString& text) { SetFilterData(text, filter_options_); }

void TDataSet::SetFilterData(const AnsiString& text, TFilterOptions options) {
  // With a filter in force the new text is compiled before anything moves. If that fails, the old
  // text and options come back and are compiled again, so the dataset goes on with its former
  // filter.
  if (Active() && filtered_) {
    CheckBrowseMode();
    AnsiString oldText = filter_text_;
    TFilterOptions oldOptions = filter_options_;
    filter_text_ = text;
    filter_options_ = options;
    try {
      CheckFilterExpr();
    } catch (...) {
      filter_text_ = oldText;
      filter_options_ = oldOptions;
      CheckFilterExpr();
      throw;
    }
    FilterChanged();
    // The rows in the window were chosen by the old filter, so it is filled anew from the first
    // accepted row.
    First();
  } else {
    filter_text_ = text;
    filter_options_ = options;
    if (Active()) CheckFilterExpr();
  }
}

void TDataSet::SetFiltered(bool value) {
  if (filtered_ == value) return;
  if (Active()) {
    CheckBrowseMode();
    filtered_ = value;
    CheckFilterExpr();
    FilterChanged();
    First();
  } else {
    filtered_ = value;
  }
}

void TDataSet::SetFilterOptions(TFilterOptions value) { SetFilterData(filter_text_, value); }

void TDataSet::CheckFilterExpr() {
  // A null expression means that no text is tested, which is also the result when the filter is
  // off, its text is empty or there are no fields to resolve names with. The expression is built
  // against filter_source_, which is kept for later ones.
  filter_expr_.reset();
  if (!filtered_ || filter_text_.empty() || fields_->Count() == 0) return;
  if (!filter_source_) filter_source_ = std::make_unique<FilterFieldSource>(this);
  dbe::FilterOptions o;
  o.CaseInsensitive = filter_options_.Contains(foCaseInsensitive);
  o.NoPartialCompare = filter_options_.Contains(foNoPartialCompare);
  filter_expr_ = std::make_unique<dbe::FilterExpr>(filter_text_, *filter_source_, o);
}

// Tests a candidate row that is not yet in the window: dsFilter makes the fields read its buffer,
// and both ways out restore the state. The expression is tried first, and OnFilterRecord is asked
// only about rows that pass it.
bool TDataSet::RecordFilterAccepts(TRecordBuffer buffer) {
  if (!filtered_) return true;
  TDataSetState old;
  TRecordBuffer oldBuf;
  SetTempState(dsFilter, buffer, old, oldBuf);
  bool accept = true;
  try {
    if (calc_fields_size_ > 0 && AutoCalcFields) {
      // Calculated fields of the candidate record take part in the filter.
      TRecordBuffer saved = calc_buffer_;
      calc_buffer_ = buffer;
      TDataSetState s = state_;
      state_ = dsCalcFields;
      try {
        // The results go into the candidate's own calculated area, so they are still right if the
        // row is accepted and becomes part of the window.
        CalculateFields(buffer);
      } catch (...) {
        state_ = s;
        calc_buffer_ = saved;
        throw;
      }
      state_ = s;
      calc_buffer_ = saved;
    }
    if (filter_expr_) accept = filter_expr_->Matches(buffer);
    // The handler receives accept as true, so one that leaves it alone lets the row through.
    if (accept && OnFilterRecord) OnFilterRecord(this, accept);
  } catch (...) {
    RestoreState(old, oldBuf);
    throw;
  }
  RestoreState(old, oldBuf);
  return accept;
}

// ---------------------------------------------------------------------------
// Searching (generic: walks the records; storages override with faster ways)

namespace {
bool ValueMatches(TField* f, const Variant& key, TLocateOptions options) {
  // A null key finds null fields and nothing else; an empty string in the record is compared as
  // text below.
  if (key.IsNull() || key.IsEmpty()) return f->IsNull();
  if (f->IsNull()) return false;
  if (f->DataType() == ftString || f->DataType() == ftMemo || f->DataType() == ftFixedChar) {
    AnsiString v = f->AsString(), k = key.AsString();
    // For a partial key the value is cut to the key's length: "Smithson" against "Smith" is
    // compared as "Smith". A value shorter than the key stays shorter and fails the size test
    // below.
    if (options.Contains(loPartialKey) && v.size() > k.size()) v.resize(k.size());
    return dbe::CompareAnsi(v, k, options.Contains(loCaseInsensitive)) == 0 && v.size() == k.size();
  }
  if (f->DataType() == ftDate || f->DataType() == ftTime || f->DataType() == ftDateTime)
    return f->AsDateTime() == key.AsDate();
  if (f->DataType() == ftBoolean) return f->AsBoolean() == key.AsBoolean();
  return f->AsFloat() == key.AsDouble();
}
}  // namespace

bool LocateMatches(const std::vector<TField*>& fields, const Variant& keyValues, TLocateOptions options) {
  if (fields.size() == 1 && !keyValues.IsArray()) return ValueMatches(fields[0], keyValues, options);
  // Key values are matched to the fields by position from the array's own low bound, and every
  // field must match.
  int low = VarArrayLowBound(keyValues, 1);
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (!ValueMatches(fields[i], VarArrayGet(keyValues, {low + static_cast<int>(i)}), options)) return false;
  return true;
}

// Walks from the first row, which respects an active filter, and stays on the first match. Without
// a match it returns to the row it started from.
bool TDataSet::Locate(std::string_view keyFields, const Variant& keyValues, TLocateOptions options) {
  CheckBrowseMode();
  std::vector<TField*> fields;
  GetFieldList(fields, keyFields);
  TBookmarkStr saved = Bookmark();
  // The data sources are spared an event for every row passed; EnableControls sends one at the
  // end. It must be called on the exception path too, or the controls would stay cut off.
  DisableControls();
  bool found = false;
  try {
    First();
    while (!eof_) {
      if (LocateMatches(fields, keyValues, options)) {
        found = true;
        break;
      }
      Next();
    }
    if (!found && !saved.empty()) SetBookmark(saved);
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
  return found;
}

Variant TDataSet::Lookup(std::string_view keyFields, const Variant& keyValues, std::string_view resultFields) {
  CheckBrowseMode();
  std::vector<TField*> fields;
  GetFieldList(fields, keyFields);
  TBookmarkStr saved = Bookmark();
  DisableControls();
  Variant result = Variant::Null();
  try {
    First();
    while (!eof_) {
      if (LocateMatches(fields, keyValues, {})) {
        // Read while the matching row is still active, before the bookmark moves away from it.
        result = FieldValues(resultFields);
        break;
      }
      Next();
    }
    // Unlike Locate, it goes back even after a match, so the caller's position is kept. Without a
    // match the result is Null.
    if (!saved.empty()) SetBookmark(saved);
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
  return result;
}

// ---------------------------------------------------------------------------
// Bookmarks

TBookmarkStr TDataSet::Bookmark() {
  TBookmarkStr b;
  if (state_ == dsInactive || record_count_ == 0) return b;
  TRecordBuffer buf = ActiveBuffer();
  // A record being inserted has no stored row to come back to unless its flag says otherwise, so
  // the bookmark is empty, as it is for a closed or empty dataset. Locate and Lookup test for this
  // before going back.
  if (state_ == dsInsert && GetBookmarkFlag(buf) != bfCurrent) return b;
  GetBookmarkData(buf, b);
  return b;
}

void TDataSet::SetBookmark(const TBookmarkStr& value) {
  CheckBrowseMode();
  Fire(BeforeScroll, this);
  InternalGotoBookmark(value);
  // Exact, so a bookmark whose row can no longer be read raises instead of landing on a neighbour.
  Resync({rmExact, rmCenter});
  Fire(AfterScroll, this);
}

bool TDataSet::BookmarkValid(const TBookmarkStr& bookmark) { return !bookmark.empty(); }

int TDataSet::CompareBookmarks(const TBookmarkStr& a, const TBookmarkStr& b) {
  // Two empty bookmarks are equal, and an empty one sorts before any other. The rest compare as
  // plain strings, which need not be the order of the rows.
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? -1 : 1);
  return a < b ? -1 : (a > b ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Controls, data sources and events

void TDataSet::DisableControls() {
  // Calls nest, and only the outermost one notes the state that EnableControls compares with.
  if (disable_count_ == 0) {
    filter_saved_state_ = state_;
    disabled_event_ = deDataSetChange;
  }
  ++disable_count_;
}

void TDataSet::EnableControls() {
  if (disable_count_ == 0) return;
  if (--disable_count_ == 0) {
    // Makes up for what was held back: a state event if the state differs from the one at the
    // outermost DisableControls, then one event for the data, which is a layout change if
    // DataEvent noted one meanwhile.
    if (filter_saved_state_ != state_) DataEvent(deUpdateState, 0);
    if (filter_saved_state_ != dsInactive && state_ != dsInactive) DataEvent(disabled_event_, 0);
  }
}

void TDataSet::RegisterDataSource(TDataSource* source) {
  data_sources_.push_back(source);
  // The new source may show more rows than the window holds, in which case the ring grows and is
  // filled at once.
  UpdateBufferCount();
}

void TDataSet::UnRegisterDataSource(TDataSource* source) {
  data_sources_.erase(std::remove(data_sources_.begin(), data_sources_.end(), source), data_sources_.end());
  if (!ComponentState().Contains(csDestroying)) UpdateBufferCount();
}

bool TDataSet::IsLinkedTo(TDataSource* source) const {
  // Follows the chain from this dataset to its own data source, on to that source's dataset and so
  // forth, until the source turns up or a dataset has none.
  for (const TDataSet* ds = this; ds; ) {
    TDataSource* own = ds->GetDataSource();
    if (own == source) return true;
    ds = own ? own->DataSet() : nullptr;
  }
  return false;
}

void TDataSet::DataEvent(TDataEvent event, std::intptr_t info) {
  switch (event) {
    case deFieldChange: {
      auto* f = reinterpret_cast<TField*>(info);
      // Only stored values make the record worth posting; a calculated field's change does not set
      // the flag.
      if (f->FieldKind() == fkData || f->FieldKind() == fkInternalCalc) modified_ = true;
      // Recalculated before the field and the data sources are told, so that they already see the
      // calculated values that follow from the change.
      if (state_ != dsSetKey && calc_fields_size_ > 0 && AutoCalcFields && f->FieldKind() == fkData)
        CalculateFields(ActiveBuffer());
      f->Change();
      break;
    }
    case dePropertyChange: field_defs_->Updated = false; break;
    default: break;
  }
  if (disable_count_ == 0 && state_ != dsBlockRead) {
    // By index: a handler may add or remove data sources.
    for (std::size_t i = 0; i < data_sources_.size(); ++i) data_sources_[i]->DataEvent(event, info);
  } else if ((event == deUpdateState && state_ == dsInactive) || event == deLayoutChange) {
    // While events are held back, a close or a change of layout is remembered in place of the
    // plain data change, and EnableControls sends that instead.
    disabled_event_ = deLayoutChange;
  }
}

// Copies the text unchanged, with its terminating zero, and returns its length without it. A null
// dest asks for the length alone, and a dest equal to src needs no copy.
int TDataSet::Translate(const char* src, char* dest, bool) {
  if (!src) return 0;
  std::size_t n = std::strlen(src);
  if (dest && dest != src) std::memcpy(dest, src, n + 1);
  return static_cast<int>(n);
}
