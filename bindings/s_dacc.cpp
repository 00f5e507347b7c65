// Macro bindings of the data-access classes: data sets and tables, fields and
// parameters, queries, databases, batch moves and data sources.
#include "bindings/s_dacc.h"

#include <cstring>
#include <string>
#include <vector>

#include "bindings/bindkit.h"
#include "comps/tables/glstable.h"
#include "comps/tables/pdtable.h"
#include "macro/runtime/hostservice.h"
#include "macro/compiler/funlist.h"
#include "platform/db/batchmove.h"
#include "platform/db/datasource.h"
#include "platform/db/dbierrors.h"
#include "platform/db/fielddefs.h"
#include "platform/db/fields.h"
#include "platform/db/query.h"
#include "platform/db/recordlayout.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "platform/rtl/sysutils.h"

using namespace bind;

namespace {

// The task's temporary database, the default of data sets without a database.
constexpr const char* kDefaultDatabase = "zkTemp";

// --- Preparation before an open ------------------------------------------

// The user id a synchronised table takes before it opens: the Active
// setter passes any non-empty id, Open any id but "0"; the text is converted
// by the class library's rules (a text that is no integer raises).
template <class Table>
void PrepareUser(Table* table, bool fromActive) {
  const AnsiString id = CurrentUserID();
  if (fromActive ? !id.empty() : id != "0") table->SetUserID(StrToInt(id));
}

// The loader the host answers for `code`, when it is of class Loader.
template <class Loader>
Loader* AskLoader(TExtraParams* x, THostService code) {
  Variant answer;
  CallHost(x, code, &answer);
  return VariantToObjectAs<Loader>(answer);
}

// The preparation of a closed data set before Open or an Active assignment:
// the default database, then for an entries or glossary table the user id and
// the task's loader (none on a local task, so a loader set earlier goes).
// `fromActive` tells the Active setter's rules from Open's.
void PrepareOpen(TExtraParams* x, TDataSet* ds, bool fromActive) {
  ApplyDefaultDatabase(ds);
  if (auto* pd = ObjectAs<TPDTable>(ds)) {
    PrepareUser(pd, fromActive);
    pd->SetRemoteLoader(AskLoader<TPDLoader>(x, hsEntriesLoader));
  } else if (auto* gls = ObjectAs<TGlsTable>(ds)) {
    PrepareUser(gls, fromActive);
    gls->SetRemoteLoader(AskLoader<TGlsLoader>(x, hsGlossaryLoader));
  }
}

bool PendingEdit(const TDataSet* ds) {
  const TDataSetState s = ds->State();
  return s == dsEdit || s == dsInsert || s == dsSetKey;
}

void PostPending(TDataSet* ds) {
  if (PendingEdit(ds)) ds->Post();
}

// --- TDataSet -------------------------------------------------------------

void ActiveSet(Variant* stack, std::int32_t*, TExtraParams* x) {
  Prop p(stack, x);
  auto* ds = p.Self<TDataSet>();
  const bool value = p.Value().AsBoolean();
  if (!ds->Active()) PrepareOpen(x, ds, true);
  ds->SetActive(value);
}

// bool Open(): prepared outside the guard; the open itself is guarded and
// a failure leaves the data set closed.
void OpenCb(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 0);
  auto* ds = c.Self<TDataSet>();
  if (ds->Active()) {
    c.Return(true);
    return;
  }
  PrepareOpen(x, ds, false);
  const bool ok = c.Guard([&] { ds->Open(); }, Variant(false));
  if (ok) {
    c.Return(true);
  } else if (ds->Active()) {
    ds->Close();
  }
}

}  // namespace

void ApplyDefaultDatabase(TDataSet* ds) {
  auto* db = ObjectAs<TDBDataSet>(ds);
  if (db && !db->Active() && db->DatabaseName().empty()) db->SetDatabaseName(kDefaultDatabase);
}

// Lower-cases a filter text outside its quoted literals (cp1251 rules); a
// literal left open keeps its tail unchanged.
AnsiString LowerOutsideQuotes(std::string_view text) {
  AnsiString out(text);
  bool outside = true;
  for (char& ch : out) {
    if (outside) ch = AnsiLowerChar(ch);
    if (ch == '\'') outside = !outside;
  }
  return out;
}

namespace {

void FilterSet(Variant* stack, std::int32_t*, TExtraParams* x) {
  Prop p(stack, x);
  auto* ds = p.Self<TDataSet>();
  const AnsiString text = p.Value().AsString();
  ds->DisableControls();
  try {
    ds->SetFilter("");
    ds->SetFilter(LowerOutsideQuotes(text));
  } catch (...) {
    ds->EnableControls();
    throw;
  }
  ds->EnableControls();
}

void FieldsGet(Variant* stack, std::int32_t*, TExtraParams* x) {
  Prop p(stack, x);
  auto* ds = p.Self<TDataSet>();
  const int i = p.Index1().AsInteger();
  p.Value() = ObjectToVariant(ds->Fields().Fields(i));
}

// integer CopyRecord(bool post): duplicates the current record's image
// (blob contents included) into an appended record.
void CopyRecordCb(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 1);
  auto* ds = c.Self<TDataSet>();
  const bool post = c.Bool(0);
  PostPending(ds);
  const int size = ds->RecordSize();
  std::vector<std::uint8_t> image(static_cast<std::size_t>(size));
  std::memcpy(image.data(), ds->ActiveBuffer(), image.size());
  // The record image carries only the blob fields' blank flags; their
  // contents travel beside it.
  std::vector<std::pair<TField*, std::string>> blobs;
  for (int i = 0; i < ds->FieldCount(); ++i) {
    TField* f = ds->Fields().Fields(i);
    if (f->FieldNo() > 0 && dbe::IsBlobType(f->DataType())) {
      std::string data;
      if (ds->GetBlobData(f, data)) blobs.emplace_back(f, std::move(data));
    }
  }
  ds->Append();
  std::memcpy(ds->ActiveBuffer(), image.data(), image.size());
  for (auto& [f, data] : blobs) ds->SetBlobData(f, data);
  ds->DataEvent(deRecordChange, 0);
  if (post) ds->Post();
}

void AddFieldDefCb(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 3);
  auto* ds = c.Self<TDataSet>();
  const AnsiString name = c.Str(0);
  const int type = c.Int(1);
  const int size = c.Int(2);
  if (ds->Active()) return;
  if (type < ftUnknown || type > ftLargeint) throw EDatabaseError("Unknown field type " + IntToStr(type));
  ds->FieldDefs().Add(name, static_cast<TFieldType>(type), size, false);
}

// AddFieldDef2(name, type, size, precision): the size only for the sized
// types, size and precision for BCD.
void AddFieldDef2Cb(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 4);
  auto* ds = c.Self<TDataSet>();
  const AnsiString name = c.Str(0);
  const int type = c.Int(1);
  const int size = c.Int(2);
  const int precision = c.Int(3);
  if (ds->Active()) return;
  if (type < ftUnknown || type > ftLargeint) throw EDatabaseError("Unknown field type " + IntToStr(type));
  TFieldDef* d = ds->FieldDefs().AddFieldDef();
  d->Name = name;
  d->DataType = static_cast<TFieldType>(type);
  switch (d->DataType) {
    case ftString:
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftMemo:
    case ftGraphic: d->Size = size; break;
    case ftBCD:
      d->Size = size;
      d->Precision = precision;
      break;
    default: break;
  }
  d->Required = false;
}

// Fields found by name from macros, a few per thread, placed by the name's
// length and first and last letters: a walk asks for the same fields on
// every record. An entry holds while the field list's stamp is the one it
// was found under (no field added, removed, moved or renamed since, so the
// field is alive and still the first of the name) and the name asked is the
// one it was found by, byte for byte (any case of a field's name finds it);
// anything else asks the dataset. Longer names are not remembered.
struct FoundField {
  static constexpr std::size_t kMaxName = 31;
  std::uint64_t Stamp = 0;
  std::uint32_t Handle = 0;
  std::uint8_t Size = 0;
  char Name[kMaxName];

  bool Holds(std::uint64_t stamp, std::string_view name) const {
    if (Stamp != stamp || Size != name.size()) return false;
    const std::size_t n = name.size();
    if (n >= 4 && n <= 8) {
      // Two four-byte words, the first and the last (overlapping below 8),
      // compared in place of memcmp's call.
      std::uint32_t a0, a1, b0, b1;
      std::memcpy(&a0, Name, 4);
      std::memcpy(&a1, Name + n - 4, 4);
      std::memcpy(&b0, name.data(), 4);
      std::memcpy(&b1, name.data() + n - 4, 4);
      return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }
    return std::memcmp(Name, name.data(), n) == 0;
  }
};
constexpr std::size_t kFoundFields = 8;
thread_local FoundField t_found[kFoundFields];

FoundField& FoundSlot(std::string_view name) {
  const std::size_t key =
      name.size() +
      (name.empty() ? 0 : static_cast<unsigned char>(name.front()) + static_cast<unsigned char>(name.back()));
  return t_found[key % kFoundFields];
}

// The field asked by name, through the dataset (which raises for an unknown
// name); a text argument is remembered with the field.
[[gnu::noinline]] std::uint32_t FindFieldHandle(TDataSet* ds, const Variant& name) {
  if (name.Type() != varString) return ds->FieldByName(name.AsString())->ObjectHandle();
  const AnsiString& text = name.VString();
  TField* f = ds->FieldByName(text);
  const std::uint32_t handle = f->ObjectHandle();
  if (text.size() <= FoundField::kMaxName) {
    FoundField& slot = FoundSlot(text);
    slot.Stamp = ds->Fields().Stamp();
    slot.Handle = handle;
    slot.Size = static_cast<std::uint8_t>(text.size());
    std::memcpy(slot.Name, text.data(), text.size());
  }
  return handle;
}

// Before the name's bytes are read, the text object itself: a macro's name
// constant is one text object, pushed again at every call, and a place here
// holds that object with a reference of its own (`t_heldText`), so that it can
// neither be freed and made again for another text nor be changed in place
// (a text is appended to in place only while nothing else holds it) as long
// as it is remembered. The object then stands for its bytes, and the entry
// holds under the same stamp rule as above.
struct HeldName {
  const void* Text = nullptr;
  std::uint64_t Stamp = 0;
  std::uint32_t Handle = 0;
};
constexpr std::size_t kHeldNames = 8;
thread_local HeldName t_held[kHeldNames];
thread_local Variant t_heldText[kHeldNames];  // touched only when an entry is made

std::size_t HeldSlot(const void* text) { return (reinterpret_cast<std::uintptr_t>(text) >> 4) % kHeldNames; }

[[gnu::noinline]] void HoldName(const Variant& name, std::uint64_t stamp, std::uint32_t handle) {
  const void* text = name.StringRep();
  const std::size_t i = HeldSlot(text);
  t_heldText[i] = name;
  t_held[i] = {text, stamp, handle};
}

// A text argument not held above: found by its bytes (a remembered name or
// the dataset), then held. Kept apart so that FieldByName's usual answer
// saves no registers it does not use.
[[gnu::noinline]] std::uint32_t FieldHandleByText(TDataSet* ds, const Variant& name) {
  const AnsiString& text = name.VString();
  const FoundField& slot = FoundSlot(text);
  const std::uint32_t handle = slot.Holds(ds->Fields().Stamp(), text) ? slot.Handle : FindFieldHandle(ds, name);
  // Held once found (an unknown name has raised); the stamp is read after
  // the finding, which may have made the dataset's fields.
  if (name.StringRep()) HoldName(name, ds->Fields().Stamp(), handle);
  return handle;
}

// FieldByName reads a text argument in place (the name is not copied on
// every call of a walk).
[[gnu::noinline]] void FieldByNameAside(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 1);
  auto* ds = c.Self<TDataSet>();
  const Variant& name = c.Arg(0);
  std::uint32_t handle;
  if (name.Type() == varString) [[likely]] {
    const void* object = name.StringRep();  // null for the empty text
    const HeldName& held = t_held[HeldSlot(object)];
    if (object && held.Text == object && held.Stamp == ds->Fields().Stamp()) [[likely]]
      handle = held.Handle;
    else
      handle = FieldHandleByText(ds, name);
  } else {
    handle = FindFieldHandle(ds, name);
  }
  c.Result() = Variant::FromInteger(static_cast<std::int32_t>(handle));
}

// A walk's call: a dataset that passes the class test as the last did (its
// slot an integer, which owns nothing) and a name held above; written over
// the slot without a frame. Anything else takes the way above.
void FieldByNameCb(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 1);
  const Variant& name = c.Arg(0);
  if (name.Type() == varString) [[likely]] {
    if (TDataSet* ds = bind::detail::CastAgain<TDataSet>(c.Result())) [[likely]] {
      const void* object = name.StringRep();  // null for the empty text
      const HeldName& held = t_held[HeldSlot(object)];
      if (object && held.Text == object && held.Stamp == ds->Fields().Stamp()) [[likely]] {
        std::construct_at(&c.Result(), Variant::FromInteger(static_cast<std::int32_t>(held.Handle)));
        return;
      }
    }
  }
  FieldByNameAside(stack, sp, x);
}

void ClearFieldDefsCb(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 0);
  auto* ds = c.Self<TDataSet>();
  if (ds->Active()) return;
  ds->FieldDefs().Clear();
  ds->DestroyFields();
  if (auto* t = ObjectAs<TTable>(ds)) t->IndexDefs().Clear();
}

void LocateCb(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 3);
  auto* ds = c.Self<TDataSet>();
  const AnsiString fields = c.Str(0);
  const Variant values = c.Arg(1);
  const int options = c.Int(2);
  if (!ds->Active()) {
    c.Return(false);
    return;
  }
  c.Return(ds->Locate(fields, values, TLocateOptions::FromMask(static_cast<std::uint32_t>(options) & 3)));
}

// --- TTable ---------------------------------------------------------------

void ExistsGet(Variant* stack, std::int32_t*, TExtraParams* x) {
  Prop p(stack, x);
  auto* t = p.Self<TTable>();
  ApplyDefaultDatabase(t);
  p.Value() = Variant(t->Exists());
}

void IndexCountGet(Variant* stack, std::int32_t*, TExtraParams* x) {
  Prop p(stack, x);
  auto* t = p.Self<TTable>();
  t->UpdateIndexDefs();
  p.Value() = Variant(t->IndexDefs().Count());
}

void IndexesNamesGet(Variant* stack, std::int32_t*, TExtraParams* x) {
  Prop p(stack, x);
  auto* t = p.Self<TTable>();
  const int i = p.Index1().AsInteger();
  t->UpdateIndexDefs();
  p.Value() = Variant(t->IndexDefs().Items(i)->Name);
}

void TableTypeSet(Variant* stack, std::int32_t*, TExtraParams* x) {
  Prop p(stack, x);
  auto* t = p.Self<TTable>();
  const int type = p.Value().AsInteger();
  if (type < ttDefault || type > ttASCII) throw EDatabaseError("Unknown table type " + IntToStr(type));
  t->SetTableType(static_cast<TTableType>(type));
}

// The master source must be a data source; no value clears it.
void MasterSourceSet(Variant* stack, std::int32_t*, TExtraParams* x) {
  Prop p(stack, x);
  auto* t = p.Self<TTable>();
  t->SetMasterSource(Cast<TDataSource>(p.Value()));
}

void CreateTableCb(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 0);
  auto* t = c.Self<TTable>();
  if (t->Active()) return;
  ApplyDefaultDatabase(t);
  t->CreateTable();
}

void DeleteTableCb(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 0);
  auto* t = c.Self<TTable>();
  if (!t->Active()) t->DeleteTable();
}

void EmptyTableCb(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 0);
  auto* t = c.Self<TTable>();
  // An entries table keeping its change cache is left alone.
  if (auto* pd = ObjectAs<TPDTable>(t); pd && pd->BackupEnabled()) return;
  t->EmptyTable();
}

void AddIndexCb(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 4);
  auto* t = c.Self<TTable>();
  const AnsiString name = c.Str(0), fields = c.Str(1);
  const int flags = c.Int(2);
  const AnsiString desc = c.Str(3);
  t->AddIndex(name, fields, TIndexOptions::FromMask(static_cast<std::uint32_t>(flags) & 0x3F), desc);
}

// bool FindIndex(name, ref fields, ref options, ref descFields).
void FindIndexCb(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 4);
  auto* t = c.Self<TTable>();
  const AnsiString name = c.Str(0);
  // The incoming values are read as their types and not used.
  (void)c.GetRef(1).AsString();
  (void)c.GetRef(2).AsInteger();
  (void)c.GetRef(3).AsString();
  AnsiString fields, desc;
  int options = 0;
  bool found = false;
  if (t->Active()) {
    t->UpdateIndexDefs();
    TIndexDefs& defs = t->IndexDefs();
    for (int i = 0; i < defs.Count(); ++i) {
      const TIndexDef* d = defs.Items(i);
      if (d->Name == name) {
        fields = d->Fields;
        desc = d->DescFields;
        options = static_cast<int>(d->Options.Mask() & 0x3F);
        found = true;
        break;
      }
    }
  }
  c.SetRef(1, Variant(fields));
  c.SetRef(2, Variant(options));
  c.SetRef(3, Variant(desc));
  c.Return(found);
}

void RenameTableCb(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 1);
  auto* t = c.Self<TTable>();
  const AnsiString name = c.Str(0);
  c.Guard(
      [&] {
        t->RenameTable(name);
        c.Return(true);
      },
      Variant(false));
}

// --- TQuery, TBatchMove, TDatabase ----------------------------------------

void ExecSQLCb(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 0);
  auto* q = c.Self<TQuery>();
  ApplyDefaultDatabase(q);
  q->ExecSQL();
}

void PrepareCb(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 0);
  auto* q = c.Self<TQuery>();
  ApplyDefaultDatabase(q);
  q->Prepare();
}

void BatchExecuteCb(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 0);
  auto* b = c.Self<TBatchMove>();
  c.Guard(
      [&] {
        // The destination is created and opened where its own Open would look:
        // the default database when it names none. So is a closed source.
        ApplyDefaultDatabase(b->Destination());
        ApplyDefaultDatabase(b->Source());
        b->Execute();
        c.Return(true);
      },
      Variant(false));
}

void DatabaseOpenCb(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 0);
  auto* d = c.Self<TDatabase>();
  if (c.Guard([&] { d->Open(); }, Variant(false))) {
    c.Return(true);
  } else if (d->Connected()) {
    d->Close();
  }
}

// --- The table --------------------------------------------------------------

const Row kRows[] = {
    // TDataSet
    PropRow("TDataSet.Active", "bool", Get<TDataSet, &TDataSet::Active>, ActiveSet),
    PropRow("TDataSet.Bookmark", "string", Get<TDataSet, &TDataSet::Bookmark>, Set<TDataSet, &TDataSet::SetBookmark>),
    PropRow("TDataSet.Filter", "string", Get<TDataSet, &TDataSet::Filter>, FilterSet),
    PropRow("TDataSet.Filtered", "bool", Get<TDataSet, &TDataSet::Filtered>, Set<TDataSet, &TDataSet::SetFiltered>),
    PropRow("TDataSet.FilterOptions", "integer",
            Get<TDataSet, [](TDataSet* d) { return static_cast<int>(d->FilterOptions().Mask()); }>,
            Set<TDataSet,
                [](TDataSet* d, int v) {
                  d->SetFilterOptions(TFilterOptions::FromMask(static_cast<std::uint32_t>(v) & 3));
                }>),
    PropRow("TDataSet.RecNo", "integer", Get<TDataSet, &TDataSet::RecNo>, Set<TDataSet, &TDataSet::SetRecNo>),
    PropRow("TDataSet.FieldCount", "integer", Get<TDataSet, &TDataSet::FieldCount>),
    PropRow("TDataSet.Bof", "bool", Get<TDataSet, &TDataSet::Bof>),
    PropRow("TDataSet.Eof", "bool", Get<TDataSet, &TDataSet::Eof>),
    PropRow("TDataSet.CanModify", "bool", Get<TDataSet, &TDataSet::CanModify>),
    PropRow("TDataSet.RecordCount", "integer", Get<TDataSet, &TDataSet::RecordCount>),
    IdxRow("TDataSet.Fields", "TField", "integer", FieldsGet),
    MethRow("TDataSet.First", "integer", "", Action<TDataSet, &TDataSet::First>),
    MethRow("TDataSet.Last", "integer", "", Action<TDataSet, &TDataSet::Last>),
    MethRow("TDataSet.Next", "integer", "", Action<TDataSet, &TDataSet::Next>),
    MethRow("TDataSet.Prior", "integer", "", Action<TDataSet, &TDataSet::Prior>),
    MethRow("TDataSet.Append", "integer", "",
            Action<TDataSet,
                   [](TDataSet* d) {
                     PostPending(d);
                     d->Append();
                   }>),
    MethRow("TDataSet.Edit", "integer", "", Action<TDataSet, &TDataSet::Edit>),
    MethRow("TDataSet.Post", "integer", "", Action<TDataSet, [](TDataSet* d) { PostPending(d); }>),
    MethRow("TDataSet.Cancel", "integer", "",
            Action<TDataSet,
                   [](TDataSet* d) {
                     if (PendingEdit(d)) d->Cancel();
                   }>),
    MethRow("TDataSet.Delete", "integer", "",
            Action<TDataSet,
                   [](TDataSet* d) {
                     PostPending(d);
                     d->Delete();
                   }>),
    MethRow("TDataSet.DisableControls", "integer", "", Action<TDataSet, &TDataSet::DisableControls>),
    MethRow("TDataSet.EnableControls", "integer", "", Action<TDataSet, &TDataSet::EnableControls>),
    MethRow("TDataSet.Refresh", "integer", "", Action<TDataSet, &TDataSet::Refresh>),
    MethRow("TDataSet.ClearFieldDefs", "integer", "", ClearFieldDefsCb),
    MethRow("TDataSet.ControlsDisabled", "bool", "",
            Method<TDataSet, [](TDataSet* d) { return d->ControlsDisabled(); }>),
    MethRow("TDataSet.IsEmpty", "bool", "", Method<TDataSet, [](TDataSet* d) { return d->IsEmpty(); }>),
    MethRow("TDataSet.Open", "bool", "", OpenCb),
    MethRow("TDataSet.FieldByName", "TField", "string", FieldByNameCb),
    MethRow("TDataSet.FindField", "bool", "string",
            Method<TDataSet, [](TDataSet* d, const AnsiString& n) { return d->FindField(n) != nullptr; }>),
    MethRow("TDataSet.BookmarkValid", "bool", "string",
            Method<TDataSet, [](TDataSet* d, const AnsiString& b) { return !b.empty() && d->BookmarkValid(b); }>),
    MethRow("TDataSet.MoveBy", "integer", "integer",
            Method<TDataSet, [](TDataSet* d, int n) { return d->MoveBy(n); }>),
    MethRow("TDataSet.AddFieldDef", "integer", "string,integer,integer", AddFieldDefCb),
    MethRow("TDataSet.AddFieldDef2", "integer", "string,integer,integer,integer", AddFieldDef2Cb),
    MethRow("TDataSet.Locate", "bool", "string,variant,integer", LocateCb),
    MethRow("TDataSet.CopyRecord", "integer", "bool", CopyRecordCb),
    // TDBDataSet
    PropRow("TDBDataSet.DatabaseName", "string", Get<TDBDataSet, &TDBDataSet::DatabaseName>,
            Set<TDBDataSet, &TDBDataSet::SetDatabaseName>),
    // TTable
    PropRow("TTable.TableName", "string", Get<TTable, &TTable::TableName>, Set<TTable, &TTable::SetTableName>),
    PropRow("TTable.Exclusive", "bool", Get<TTable, &TTable::Exclusive>, Set<TTable, &TTable::SetExclusive>),
    PropRow("TTable.TableLevel", "integer", Get<TTable, &TTable::TableLevel>, Set<TTable, &TTable::SetTableLevel>),
    PropRow("TTable.TableType", "integer", Get<TTable, &TTable::TableType>, TableTypeSet),
    PropRow("TTable.ReadOnly", "bool", Get<TTable, &TTable::ReadOnly>, Set<TTable, &TTable::SetReadOnly>),
    PropRow("TTable.IndexName", "string", Get<TTable, &TTable::IndexName>, Set<TTable, &TTable::SetIndexName>),
    PropRow("TTable.MasterFields", "string", Get<TTable, &TTable::MasterFields>,
            Set<TTable, &TTable::SetMasterFields>),
    PropRow("TTable.MasterSource", "TDataSource", Get<TTable, &TTable::MasterSource>, MasterSourceSet),
    PropRow("TTable.Exists", "bool", ExistsGet),
    PropRow("TTable.IndexCount", "integer", IndexCountGet),
    IdxRow("TTable.IndexesNames", "string", "integer", IndexesNamesGet),
    MethRow("TTable.CreateTable", "integer", "", CreateTableCb),
    MethRow("TTable.DeleteTable", "integer", "", DeleteTableCb),
    MethRow("TTable.EmptyTable", "integer", "", EmptyTableCb),
    MethRow("TTable.AddIndex", "integer", "string,string,integer,string", AddIndexCb),
    MethRow("TTable.DeleteIndex", "integer", "string",
            Method<TTable, [](TTable* t, const AnsiString& n) { t->DeleteIndex(n); }>),
    MethRow("TTable.FindIndex", "bool", "string,ref string,ref integer,ref string", FindIndexCb),
    MethRow("TTable.RenameTable", "bool", "string", RenameTableCb),
    // TParam
    PropRow("TParam.AsString", "string", Get<TParam, &TParam::AsString>, Set<TParam, &TParam::SetAsString>),
    PropRow("TParam.AsInteger", "integer", Get<TParam, &TParam::AsInteger>, Set<TParam, &TParam::SetAsInteger>),
    PropRow("TParam.AsFloat", "float", Get<TParam, &TParam::AsFloat>, Set<TParam, &TParam::SetAsFloat>),
    PropRow("TParam.AsBoolean", "bool", Get<TParam, &TParam::AsBoolean>, Set<TParam, &TParam::SetAsBoolean>),
    PropRow("TParam.AsDateTime", "date", Get<TParam, [](TParam* p) { return Date{p->AsDateTime()}; }>,
            Set<TParam, [](TParam* p, Date d) { p->SetAsDateTime(d.Days); }>),
    // TField
    PropRow("TField.AsString", "string", Get<TField, &TField::AsString>, Set<TField, &TField::SetAsString>),
    PropRow("TField.AsVariant", "variant", Get<TField, &TField::AsVariant>, Set<TField, &TField::SetAsVariant>),
    PropRow("TField.AsInteger", "integer", Get<TField, &TField::AsInteger>, Set<TField, &TField::SetAsInteger>),
    PropRow("TField.AsFloat", "float", Get<TField, &TField::AsFloat>, Set<TField, &TField::SetAsFloat>),
    PropRow("TField.AsBoolean", "bool", Get<TField, &TField::AsBoolean>, Set<TField, &TField::SetAsBoolean>),
    PropRow("TField.AsDateTime", "date", Get<TField, [](TField* f) { return Date{f->AsDateTime()}; }>,
            Set<TField, [](TField* f, Date d) { f->SetAsDateTime(d.Days); }>),
    PropRow("TField.Visible", "bool", Get<TField, &TField::Visible>, Set<TField, &TField::SetVisible>),
    PropRow("TField.ReadOnly", "bool", Get<TField, &TField::ReadOnly>, Set<TField, &TField::SetReadOnly>),
    PropRow("TField.ConstraintErrorMessage", "string", Get<TField, &TField::ConstraintErrorMessage>,
            SetMember<TField, &TField::ConstraintErrorMessage>),
    PropRow("TField.CustomConstraint", "string", Get<TField, &TField::CustomConstraint>,
            SetMember<TField, &TField::CustomConstraint>),
    PropRow("TField.EditMask", "string", Get<TField, &TField::EditMask>, SetMember<TField, &TField::EditMask>),
    PropRow("TField.DisplayLabel", "string", Get<TField, &TField::DisplayLabel>,
            Set<TField, &TField::SetDisplayLabel>),
    PropRow("TField.DisplayWidth", "integer", Get<TField, &TField::DisplayWidth>,
            Set<TField, &TField::SetDisplayWidth>),
    PropRow("TField.Alignment", "integer", Get<TField, &TField::Alignment>,
            Set<TField,
                [](TField* f, int a) {
                  if (a < taLeftJustify || (a > taCenter)) throw EDatabaseError("Unknown alignment " + IntToStr(a));
                  f->SetAlignment(static_cast<TAlignment>(a));
                }>),
    PropRow("TField.DefaultExpression", "string", Get<TField, &TField::DefaultExpression>,
            SetMember<TField, &TField::DefaultExpression>),
    PropRow("TField.HasConstraints", "bool", Get<TField, &TField::HasConstraints>),
    PropRow("TField.DataType", "integer", Get<TField, &TField::DataType>),
    PropRow("TField.FieldName", "string", Get<TField, &TField::FieldName>),
    PropRow("TField.IsNull", "bool", Get<TField, &TField::IsNull>),
    // TNumericField, TDateTimeField, TFloatField, TIntegerField
    PropRow("TNumericField.DisplayFormat", "string", Get<TNumericField, &TNumericField::DisplayFormat>,
            SetMember<TNumericField, &TNumericField::DisplayFormat>),
    PropRow("TNumericField.EditFormat", "string", Get<TNumericField, &TNumericField::EditFormat>,
            SetMember<TNumericField, &TNumericField::EditFormat>),
    PropRow("TDateTimeField.DisplayFormat", "string", Get<TDateTimeField, &TDateTimeField::DisplayFormat>,
            SetMember<TDateTimeField, &TDateTimeField::DisplayFormat>),
    PropRow("TFloatField.Currency", "bool", Get<TFloatField, &TFloatField::GetCurrency>,
            Set<TFloatField, &TFloatField::SetCurrency>),
    PropRow("TFloatField.MinValue", "float", Get<TFloatField, &TFloatField::MinValue>,
            SetMember<TFloatField, &TFloatField::MinValue>),
    PropRow("TFloatField.MaxValue", "float", Get<TFloatField, &TFloatField::MaxValue>,
            SetMember<TFloatField, &TFloatField::MaxValue>),
    PropRow("TIntegerField.MinValue", "integer", Get<TIntegerField, &TIntegerField::MinValue>,
            Set<TIntegerField, &TIntegerField::SetMinValue>),
    PropRow("TIntegerField.MaxValue", "integer", Get<TIntegerField, &TIntegerField::MaxValue>,
            Set<TIntegerField, &TIntegerField::SetMaxValue>),
    // TQuery
    PropRow("TQuery.UniDirectional", "bool", Get<TQuery, &TQuery::UniDirectional>,
            Set<TQuery, &TQuery::SetUniDirectional>),
    PropRow("TQuery.SQL", "TStrings", Get<TQuery, &TQuery::SQL>),
    PropRow("TQuery.ParamCount", "integer", Get<TQuery, &TQuery::ParamCount>),
    IdxRow("TQuery.Params", "TParam", "integer",
           GetIdx<TQuery, [](TQuery* q, int i) { return q->Params()->Items(i); }>),
    MethRow("TQuery.ExecSQL", "integer", "", ExecSQLCb),
    MethRow("TQuery.Prepare", "integer", "", PrepareCb),
    MethRow("TQuery.ParamByName", "TParam", "string",
            Method<TQuery, [](TQuery* q, const AnsiString& n) { return q->ParamByName(n); }>),
    // TBatchMove
    PropRow("TBatchMove.Destination", "TTable", Get<TBatchMove, &TBatchMove::Destination>,
            Set<TBatchMove, [](TBatchMove* b, OrNil<TTable> t) { b->SetDestination(t.Object); }>),
    PropRow("TBatchMove.Source", "TBDEDataSet", Get<TBatchMove, &TBatchMove::Source>,
            Set<TBatchMove, [](TBatchMove* b, OrNil<TBDEDataSet> s) { b->SetSource(s.Object); }>),
    PropRow("TBatchMove.Mode", "integer", Get<TBatchMove, &TBatchMove::Mode>, Set<TBatchMove, &TBatchMove::SetMode>),
    PropRow("TBatchMove.Transliterate", "bool", Get<TBatchMove, &TBatchMove::Transliterate>,
            SetMember<TBatchMove, &TBatchMove::Transliterate>),
    PropRow("TBatchMove.AbortOnKeyViol", "bool", Get<TBatchMove, &TBatchMove::AbortOnKeyViol>,
            SetMember<TBatchMove, &TBatchMove::AbortOnKeyViol>),
    PropRow("TBatchMove.AbortOnProblem", "bool", Get<TBatchMove, &TBatchMove::AbortOnProblem>,
            SetMember<TBatchMove, &TBatchMove::AbortOnProblem>),
    PropRow("TBatchMove.RecordCount", "integer", Get<TBatchMove, &TBatchMove::RecordCount>,
            SetMember<TBatchMove, &TBatchMove::RecordCount>),
    PropRow("TBatchMove.CommitCount", "integer", Get<TBatchMove, &TBatchMove::CommitCount>,
            SetMember<TBatchMove, &TBatchMove::CommitCount>),
    PropRow("TBatchMove.ChangedTableName", "string", Get<TBatchMove, &TBatchMove::ChangedTableName>,
            SetMember<TBatchMove, &TBatchMove::ChangedTableName>),
    PropRow("TBatchMove.KeyViolTableName", "string", Get<TBatchMove, &TBatchMove::KeyViolTableName>,
            SetMember<TBatchMove, &TBatchMove::KeyViolTableName>),
    PropRow("TBatchMove.ProblemTableName", "string", Get<TBatchMove, &TBatchMove::ProblemTableName>,
            SetMember<TBatchMove, &TBatchMove::ProblemTableName>),
    PropRow("TBatchMove.Mappings", "TStrings", Get<TBatchMove, &TBatchMove::Mappings>),
    PropRow("TBatchMove.ChangedCount", "integer", Get<TBatchMove, &TBatchMove::ChangedCount>),
    PropRow("TBatchMove.KeyViolCount", "integer", Get<TBatchMove, &TBatchMove::KeyViolCount>),
    PropRow("TBatchMove.MovedCount", "integer", Get<TBatchMove, &TBatchMove::MovedCount>),
    PropRow("TBatchMove.ProblemCount", "integer", Get<TBatchMove, &TBatchMove::ProblemCount>),
    MethRow("TBatchMove.Execute", "bool", "", BatchExecuteCb),
    // TDatabase
    PropRow("TDatabase.Connected", "bool", Get<TDatabase, &TDatabase::Connected>,
            Set<TDatabase, &TDatabase::SetConnected>),
    PropRow("TDatabase.AliasName", "string", Get<TDatabase, &TDatabase::AliasName>,
            Set<TDatabase, &TDatabase::SetAliasName>),
    PropRow("TDatabase.DatabaseName", "string", Get<TDatabase, &TDatabase::DatabaseName>,
            Set<TDatabase, &TDatabase::SetDatabaseName>),
    PropRow("TDatabase.IsSQLBased", "bool", Get<TDatabase, &TDatabase::IsSQLBased>),
    PropRow("TDatabase.Params", "TStrings", Get<TDatabase, &TDatabase::Params>),
    MethRow("TDatabase.Open", "bool", "", DatabaseOpenCb),
    // TDataSource
    PropRow("TDataSource.DataSet", "TDataSet", Get<TDataSource, &TDataSource::DataSet>,
            Set<TDataSource, [](TDataSource* s, OrNil<TDataSet> d) { s->SetDataSet(d.Object); }>),
    PropRow("TDataSource.Enabled", "bool", Get<TDataSource, &TDataSource::Enabled>,
            Set<TDataSource, &TDataSource::SetEnabled>),
    MethRow("TDataSource.IsLinkedTo", "bool", "TDataSet",
            Method<TDataSource, [](TDataSource* s, TDataSet* d) { return s->IsLinkedTo(d); }>),
};

}  // namespace

void RegisterDataAccessBindings(TFunList* list, bool /*hostFunctions*/) { RegisterRows(list, kRows); }
