// The base list table: list fields, the constraint layer and the trace.
#include "comps/tables/listtbl.h"

#include <cmath>
#include <cstring>

#include "comps/tables/calcfields.h"
#include "comps/tables/clrights.h"
#include "comps/tables/logfile.h"
#include "comps/tables/resstrs.h"
#include "comps/tables/tb_exc.h"
#include "platform/db/bde.h"
#include "platform/db/dbconsts.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/sysconst.h"
#include "platform/rtl/sysutils.h"

// Gives a table fields whose stored number is shown and entered as text from a list. A normal open
// matches the definitions to the table's fields, keeps the pairs in two parallel vectors and hooks
// the fields' text events, which translate through those pairs; closing the cursor drops them. The
// vectors hold bare pointers to fields and definitions they do not own, so replacing either calls
// for a rebuild. The rest puts the engine's constraint callback on the open handle, writes trace
// records, and gives descendants helpers for field lists, refused rights and stored owner ids.
ZOT_CLASS_INFO(TDBListFieldValue) {
  c.Property("FieldID", &TDBListFieldValue::FieldID);
  c.Property("FieldValue", &TDBListFieldValue::FieldValue);
}
ZOT_CLASS_INFO(TDBListFieldValues) {}
ZOT_CLASS_INFO(TDBListFieldDef) {
  c.Property("FieldName", &TDBListFieldDef::FieldName);
  c.Property("EmptyString", &TDBListFieldDef::EmptyString);
  c.Property("DBListFieldValues", &TDBListFieldDef::DBListFieldValues, &TDBListFieldDef::SetDBListFieldValues);
}
ZOT_CLASS_INFO(TDBListFieldDefs) {}
ZOT_CLASS_INFO(TListTable) {
  c.Property("DBListFieldDefs", &TListTable::DBListFieldDefs, &TListTable::SetDBListFieldDefs);
  c.Property("DBCalcFields", &TListTable::DBCalcFields, &TListTable::SetDBCalcFields);
}

// ---------------------------------------------------------------------------
// List definitions

void TDBListFieldValue::Assign(TPersistent* source) {
  if (auto* v = dynamic_cast<TDBListFieldValue*>(source)) {
    FieldID = v->FieldID;
    FieldValue = v->FieldValue;
    return;
  }
  TCollectionItem::Assign(source);
}

TDBListFieldValue* TDBListFieldValues::FindByID(int id) const {
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->FieldID == id) return Items(i);
  return nullptr;
}

TDBListFieldValue* TDBListFieldValues::FindByValue(const AnsiString& text) const {
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->FieldValue == text) return Items(i);
  return nullptr;
}

void TDBListFieldValues::AddListFieldValue(int id, const AnsiString& text) {
  if (TDBListFieldValue* v = FindByID(id)) {
    v->FieldValue = text;
    return;
  }
  TDBListFieldValue* v = Add();
  v->FieldID = id;
  v->FieldValue = text;
}

TDBListFieldDef::TDBListFieldDef(TCollection* collection)
    : TCollectionItem(collection), values_(std::make_unique<TDBListFieldValues>(this)) {}

TDBListFieldDef::~TDBListFieldDef() = default;

// A listed id wins over EmptyString, so with 1 = "Low" and EmptyString "none", id 1 gives "Low"
// and id 5 gives "none", both true. When false is returned, `text` is left as it was.
bool TDBListFieldDef::FindFieldValue(int id, AnsiString& text) const {
  if (TDBListFieldValue* v = values_->FindByID(id)) {
    text = v->FieldValue;
    return true;
  }
  if (!EmptyString.empty()) {
    text = EmptyString;
    return true;
  }
  return false;
}

bool TDBListFieldDef::FindFieldID(const AnsiString& text, int& id) const {
  if (TDBListFieldValue* v = values_->FindByValue(text)) {
    id = v->FieldID;
    return true;
  }
  return false;
}

void TDBListFieldDef::Assign(TPersistent* source) {
  if (auto* d = dynamic_cast<TDBListFieldDef*>(source)) {
    FieldName = d->FieldName;
    EmptyString = d->EmptyString;
    // Copies the contents into this definition's own collection; the two definitions never share
    // one.
    values_->Assign(d->values_.get());
    return;
  }
  TCollectionItem::Assign(source);
}

TDBListFieldDef* TDBListFieldDefs::FindField(const AnsiString& fieldName) const {
  for (int i = 0; i < Count(); ++i)
    if (AnsiCompareText(Items(i)->FieldName, fieldName) == 0) return Items(i);
  return nullptr;
}

// The lines "Low" and "High" get the ids 0 and 1. A null `values` leaves the definition with an
// empty list. EmptyString of an existing definition is kept.
void TDBListFieldDefs::AddListFieldDef(const AnsiString& fieldName, TStrings* values) {
  TDBListFieldDef* d = FindField(fieldName);
  if (d) {
    d->DBListFieldValues()->Clear();
  } else {
    d = Add();
    d->FieldName = fieldName;
  }
  for (int i = 0; values && i < values->Count(); ++i) {
    TDBListFieldValue* v = d->DBListFieldValues()->Add();
    v->FieldID = i;
    v->FieldValue = values->Strings(i);
  }
}

// Unlike the overload taking a string list, this keeps the values already there and changes or
// adds just the one id.
void TDBListFieldDefs::AddListFieldDef(const AnsiString& fieldName, int id, const AnsiString& value) {
  TDBListFieldDef* d = FindField(fieldName);
  if (!d) {
    d = Add();
    d->FieldName = fieldName;
  }
  d->DBListFieldValues()->AddListFieldValue(id, value);
}

bool TDBListFieldDefs::FindFieldValue(const AnsiString& fieldName, int id, AnsiString& value) const {
  TDBListFieldDef* d = FindField(fieldName);
  if (!d) return false;
  if (TDBListFieldValue* v = d->DBListFieldValues()->FindByID(id)) {
    value = v->FieldValue;
    return true;
  }
  // The fallback text comes back with false here, whereas TDBListFieldDef::FindFieldValue returns
  // true for it; callers of this one can tell a listed id from a substitute.
  value = d->EmptyString;
  return false;
}

void TDBListFieldDefs::ClearListFieldDef(const AnsiString& fieldName) {
  if (TDBListFieldDef* d = FindField(fieldName)) d->DBListFieldValues()->Clear();
}

// ---------------------------------------------------------------------------
// TListTable

TListTable::TListTable(TComponent* owner)
    : TTable(owner),
      list_defs_(std::make_unique<TDBListFieldDefs>(this)),
      calc_fields_(std::make_unique<TDBCalcFields>(this)) {}

// Closing has to happen here, while this class is still intact: once the base destructor runs,
// virtual calls no longer reach the CloseCursor override, and the collections it uses are gone.
// Exceptions are swallowed because one leaving a destructor would terminate the program.
TListTable::~TListTable() {
  Destroying();
  if (Active()) {
    try {
      Close();
    } catch (...) {
    }
  }
}

void TListTable::SetDBListFieldDefs(TDBListFieldDefs* value) {
  list_defs_->Assign(value);
  // The index still points at the definitions from before the assignment, and parseListFields
  // returns at once while an index is marked as built, so it must be dropped first.
  DropListIndex();
  if (Active()) parseListFields();
}

void TListTable::SetDBCalcFields(TDBCalcFields* value) { calc_fields_->Assign(value); }

void TListTable::CreateFields() {
  TTable::CreateFields();
  // Runs after the base class, so the calculated fields are added to default fields that already
  // exist; DestroyFields undoes this in reverse order.
  calc_fields_->CreateFields();
}

void TListTable::DestroyFields() {
  calc_fields_->DestroyFields();
  TTable::DestroyFields();
}

void TListTable::DoOnCalcFields() {
  TTable::DoOnCalcFields();
  calc_fields_->CalcFields();
}

void TListTable::Notification(TComponent* component, TOperation operation) {
  TTable::Notification(component, operation);
  // Lets the calculated fields react to a component that is being removed, so that they need not
  // keep a reference to it.
  if (operation == opRemove) calc_fields_->ComponentRemoved(component);
}

void TListTable::OpenCursor(bool infoQuery) {
  TTable::OpenCursor(infoQuery);
  // An open for information only gets neither list index nor text handlers.
  if (infoQuery) return;
  try {
    parseListFields();
    SetupFieldHandler();
  } catch (...) {
    // The base open has already succeeded here, so a failed parse must close the cursor again
    // before the error goes on to the caller.
    CloseCursor();
    throw;
  }
}

void TListTable::CloseCursor() {
  calc_fields_->ResetReadyFields();
  TTable::CloseCursor();
  // The field pointers in the index are not kept past the cursor; the next open parses them anew.
  DropListIndex();
}

// Builds the index all or nothing. Definitions for A and B ask for the fields "A;B;", and both
// must be found; any other count leaves the index unbuilt and raises SDbFieldError. Without
// definitions it returns quietly with no index. An index already built is kept, so callers that
// want a fresh one drop it first.
void TListTable::parseListFields() {
  if (list_index_) return;
  AnsiString names;
  for (int i = 0; i < list_defs_->Count(); ++i) names += list_defs_->Items(i)->FieldName + ";";
  if (names.empty()) return;
  std::vector<TField*> fields;
  GetFieldList(fields, names);
  if (!fields.empty() && static_cast<int>(fields.size()) == list_defs_->Count()) {
    try {
      for (TField* f : fields) {
        TDBListFieldDef* d = list_defs_->FindField(f->FieldName());
        // Both vectors are filled in step: entry i of one belongs to entry i of the other, which
        // ListDefOf relies on.
        list_fields_.push_back(f);
        list_field_defs_.push_back(d);
        // The field now shows list text, so it is aligned as text rather than as a number.
        f->SetAlignment(taLeftJustify);
      }
      list_index_ = true;
    } catch (...) {
      // Clears pairs already pushed, so that a half-filled index is not left behind.
      DropListIndex();
      throw;
    }
  }
  if (!list_index_) DatabaseError(SDbFieldError, this);
}

void TListTable::CheckListFields() {
  if (list_index_ && list_defs_->Count() != static_cast<int>(list_fields_.size())) RefreshListFields();
}

void TListTable::RefreshListFields() {
  // Does nothing unless an index was built before; the first build belongs to OpenCursor.
  if (!list_index_) return;
  DropListIndex();
  if (!Active()) return;
  DisableControls();
  try {
    parseListFields();
  } catch (...) {
    // DisableControls must be matched on the error path as well, or attached controls would stay
    // frozen.
    EnableControls();
    throw;
  }
  EnableControls();
}

namespace {
// The numeric types whose value can stand for a list id and so be shown as text.
bool IsListType(TFieldType t) {
  return t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc || t == ftLargeint || t == ftFloat ||
         t == ftCurrency;
}
// Fields without a list of these types also take their entries through OnSetFieldText; there the
// text goes straight to SetAsString.
bool IsEntryType(TFieldType t) { return IsListType(t) || t == ftDate || t == ftTime || t == ftDateTime; }
}  // namespace

TDBListFieldDef* TListTable::ListDefOf(TField* field) const {
  if (!list_index_) return nullptr;
  for (std::size_t i = 0; i < list_fields_.size(); ++i)
    if (list_fields_[i] == field) return list_field_defs_[i];
  return nullptr;
}

void TListTable::SetupFieldHandler() {
  for (int i = 0; i < FieldCount(); ++i) {
    TField* f = Fields().Fields(i);
    bool indexed = ListDefOf(f) != nullptr;
    // An indexed integer field gets both handlers, an unlisted date field only OnSetText, and an
    // indexed date or any string field neither. Must run after parseListFields, since ListDefOf
    // finds nothing without the index.
    if (indexed ? IsListType(f->DataType()) : IsEntryType(f->DataType()))
      f->OnSetText = [this](TField* s, const AnsiString& t) { OnSetFieldText(s, t); };
    if (indexed && IsListType(f->DataType()))
      f->OnGetText = [this](TField* s, AnsiString& t, bool d) { OnGetFieldText(s, t, d); };
  }
}

// Falls back to the field's own text when the field has no list, the id is -1, no text is found,
// or reading the number throws. With 2 = "Open" a stored 2 shows "Open"; an unlisted 7 shows
// EmptyString if that is set, else "7".
void TListTable::OnGetFieldText(TField* sender, AnsiString& text, bool /*displayText*/) {
  if (TDBListFieldDef* d = ListDefOf(sender)) {
    try {
      int id = sender->AsInteger();
      AnsiString found;
      if (d->FindFieldValue(id, found) && id != -1) {
        text = found;
        return;
      }
    } catch (...) {
    }
  }
  text = sender->AsString();
}

// A text that is neither a list text nor a valid value raises the field's
// conversion error, also for a field with a default expression: storing the
// default in place of a mistyped entry would lose the entry silently.
void TListTable::OnSetFieldText(TField* sender, const AnsiString& text) {
  TDBListFieldDef* d = ListDefOf(sender);
  int id = 0;
  if (d && d->FindFieldID(text, id)) {
    sender->SetAsInteger(id);
    if (id != -1) return;
  }
  sender->SetAsString(text);
}

// ---------------------------------------------------------------------------
// Constraint layer

namespace {
// The engine knows only a plain function and a number, so the number carries the table's address.
// No exception may pass through the engine's frames; it is turned into DBIERR_NA.
DBIResult ListTableConstraintCallBack(DsInfoReq request, DataSources& info, std::uintptr_t clientData) {
  try {
    return reinterpret_cast<TListTable*>(clientData)->ConstraintCallBack(request, info);
  } catch (...) {
    return DBIERR_NA;
  }
}
}  // namespace

bool TListTable::SetupConstraints() { return SetupConstraintsWith(false); }

// Pending changes are settled first, cancelled or handed to CheckBrowseMode. Tables with
// persistent fields or cached updates get no layer and return false. The callback receives `this`,
// so the table must outlive the layer.
bool TListTable::SetupConstraintsWith(bool cancelPending) {
  CheckActive();
  if (cancelPending) {
    if (State() == dsEdit || State() == dsInsert || State() == dsSetKey) Cancel();
  } else {
    CheckBrowseMode();
  }
  if (!DefaultFields() || CachedUpdates) return false;
  // Ends the layer from an earlier call, so that repeated calls do not stack layers on one handle.
  if (constraints_installed_) DbiEndConstraintLayer(Handle());
  DBIResult rc =
      DbiBeginConstraintLayer(nullptr, Handle(), ListTableConstraintCallBack, reinterpret_cast<std::uintptr_t>(this));
  constraints_installed_ = true;
  if (rc != DBIERR_NONE) {
    Close();
    DbiError(rc);
  }
  // Reads the records again now that the callback is in place.
  Refresh();
  return Active();
}

void TListTable::RemoveConstraints() {
  if (!constraints_installed_) return;
  // After a close there is no handle to end the layer on, and only the mark is cleared.
  if (Handle()) DbiEndConstraintLayer(Handle());
  constraints_installed_ = false;
}

// ---------------------------------------------------------------------------
// Debug trace

void TListTable::_DebugWriteNewInfo(const AnsiString& operation, const AnsiString& info1, const AnsiString& info2) {
  if (!TraceOn()) return;
  logFileWriteNew(_LogFileName, TableName() + "->" + operation, info1, info2);
}

void TListTable::_DebugWriteInfo(const AnsiString& operation, const AnsiString& info1, const AnsiString& info2) {
  if (!TraceOn()) return;
  logFileWriteInfo(_LogFileName, operation, info1, info2);
}

void TListTable::TraceCounts(AnsiString& all, AnsiString& exact) {
  // Without an open handle both counts are reported as 0.
  std::uint32_t n = 0, m = 0;
  if (Handle()) {
    DbiGetRecordCount(Handle(), n);
    DbiGetExactRecordCount(Handle(), m);
  }
  all = "DbiGetRecordCount: " + IntToStr(n);
  exact = "DbiGetExactRecordCount: " + IntToStr(m);
}

// Writes the fields in order, each closed by ";": an integer 7, a blank string and a true boolean
// give "7;;TRUE;". Needs an open table, because the values are taken out of the record through its
// handle.
AnsiString TListTable::RecordImage(const std::uint8_t* record) {
  AnsiString out;
  std::vector<std::uint8_t> scratch(static_cast<std::size_t>(RecordSize()) + 16);
  // The engine numbers fields from 1, the Fields list from 0.
  for (int n = 1; n <= FieldCount(); ++n) {
    TFieldType type = Fields().Fields(n - 1)->DataType();
    bool blank = true;
    // Clearing the buffer each time keeps bytes of a longer previous value from showing up behind
    // a shorter one.
    std::fill(scratch.begin(), scratch.end(), 0);
    DbiGetField(Handle(), n, record, scratch.data(), &blank);
    const std::uint8_t* p = scratch.data();
    if (blank) {
      out += (type == ftString || type == ftMemo) ? ";" : "<NULL>;";
      continue;
    }
    switch (type) {
      case ftString:
      case ftMemo: out += AnsiString(reinterpret_cast<const char*>(p)) + ";"; break;
      case ftSmallint:
      case ftWord: {
        std::int16_t v;
        std::memcpy(&v, p, 2);
        out += IntToStr(v) + ";";
        break;
      }
      case ftInteger: {
        std::int32_t v;
        // Copied instead of cast, as reading the byte buffer through an integer pointer would
        // break the aliasing rules.
        std::memcpy(&v, p, 4);
        out += IntToStr(v) + ";";
        break;
      }
      case ftBoolean: out += p[0] ? "TRUE;" : "FALSE;"; break;
      case ftFloat: {
        double v;
        std::memcpy(&v, p, 8);
        out += FloatToStr(v) + ";";
        break;
      }
      case ftDate: {
        std::int32_t v;
        std::memcpy(&v, p, 4);
        // The stored number is a day count and goes into the date half of the time stamp, with the
        // time at 0.
        out += DateToStr(TimeStampToDateTime({0, v})) + ";";
        break;
      }
      case ftTime: {
        std::int32_t v;
        std::memcpy(&v, p, 4);
        // The stored number is milliseconds since midnight; DateDelta as the day makes the date
        // part zero, leaving the time alone.
        out += TimeToStr(TimeStampToDateTime({v, DateDelta})) + ";";
        break;
      }
      case ftDateTime: {
        double v;
        std::memcpy(&v, p, 8);
        // The stored double counts milliseconds and is rounded to a whole one before it is split
        // into date and time.
        out += DateTimeToStr(TimeStampToDateTime(MSecsToTimeStamp(static_cast<double>(std::llround(v))))) + ";";
        break;
      }
      default: out += "<UNKNOWNFIELDTYPE>;";
    }
  }
  return out;
}

void TListTable::_DebugWriteRecord(const AnsiString& operation, int recNo, const AnsiString& firstTitle,
                                   const std::uint8_t* firstRecord, const AnsiString& secondTitle,
                                   const std::uint8_t* secondRecord) {
  // The table must be active because RecordImage needs the handle and the field list.
  if (!TraceOn() || !Active()) return;
  AnsiString head = TableName() + "->" + operation;
  // Record numbers start at 1; the overload without a number passes 0, which leaves this part out.
  if (recNo >= 1) head += ", recno: " + IntToStr(recNo);
  // A null record under the title "Old" gives "Old", a line break and the null text; without a
  // title it gives an empty string. A record that is there is written with or without a title.
  auto line = [this](AnsiString title, const std::uint8_t* rec, const char* nullText) {
    if (!title.empty()) title += "\n\t\t";
    if (!rec) return title.empty() ? AnsiString() : title + nullText;
    return title + RecordImage(rec);
  };
  AnsiString first = line(firstTitle, firstRecord, "<RECORD1 IS NULL>");
  AnsiString second = line(secondTitle, secondRecord, "<RECORD2 IS NULL>");
  logFileWriteNew(_LogFileName, head, first, second);
}

void TListTable::_DebugWriteRecord(const AnsiString& operation, const AnsiString& firstTitle,
                                   const std::uint8_t* firstRecord, const AnsiString& secondTitle,
                                   const std::uint8_t* secondRecord) {
  if (!_LogEnabled) return;
  _DebugWriteRecord(operation, 0, firstTitle, firstRecord, secondTitle, secondRecord);
}

// ---------------------------------------------------------------------------
// Helpers shared by the glossary and entries tables

TField* TListTable::ListedField(const std::unique_ptr<std::vector<TField*>>& list, int index,
                                const char* message) const {
  // DatabaseError raises, so the code below can rely on the list.
  if (!list) DatabaseError(message, this);
  if (index < 0 || index >= static_cast<int>(list->size())) throw EListError(Format(SListIndexError, {index}));
  return (*list)[static_cast<std::size_t>(index)];
}

void TListTable::RefuseRight(TDataSetNotifyEvent& event, int which) {
  if (event) {
    event(this);
    // Thrown whatever the handler did, so a handler can report the refusal but cannot grant the
    // right.
    throw EAbort(SOperationAborted);
  }
  switch (which) {
    case rightEdit: throw ENoEditRightError(SNoEditRight);
    case rightDelete: throw ENoDeleteRightError(SNoDeleteRight);
    // Any value other than rightEdit and rightDelete ends up as the insert error.
    default: throw ENoInsertRightError(SNoInsertRight);
  }
}

int TListTable::OwnerOfStoredRecord(int ownerFieldNo, const TField* ownerField) {
  // The saved record is used only when its length matches the current record size; otherwise, and
  // in other states, the active buffer is read.
  const std::uint8_t* rec = State() == dsEdit && old_record_.size() == static_cast<std::size_t>(RecordSize())
                                ? old_record_.data()
                                : ActiveBuffer();
  if (!rec || ownerFieldNo < 1) return -1;
  // The spare zero bytes keep the text terminated even when the value fills the whole field.
  std::vector<char> text(static_cast<std::size_t>(ownerField->Size()) + 2, 0);
  bool blank = true;
  if (DbiGetField(Handle(), ownerFieldNo, rec, text.data(), &blank) != DBIERR_NONE || blank) return -1;
  int id;
  // Padding is trimmed before conversion: " 42 " gives 42, "abc" gives -1.
  return TryStrToInt(Trim(text.data()), id) ? id : -1;
}
