// The record-level services over whole tables: pack and restructure-pack,
// indexes, empty and delete, save changes, the database directory, the
// engine's formats, permanent query answers, the constraint layer and the
// input-request callback.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/db/bde.h"
#include "platform/db/bde_p.h"
#include "platform/db/filterexpr.h"
#include "platform/db/recordlayout.h"
#include "platform/db/session.h"
#include "platform/db/tablefiles.h"
#include "platform/os/paths.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/sysutils.h"

namespace {

using dbe::Cursor;
using dbe::Guard;
using dbe::RecordLayout;
using dbe::Table;

// A table named in a database (or a path) with a driver type.
std::string NamedTable(hDBIDb db, const AnsiString& name, const AnsiString& driver) {
  // Paradox is the starting choice. dBASE is taken when the driver says so in any letter case, or
  // when no driver is given and the database's default is dBASE.
  dbe::TableKind kind = dbe::TableKind::Paradox;
  AnsiString d = UpperCase(driver);
  if (d == "DBASE") kind = dbe::TableKind::DBase;
  else if (d.empty() && db && db->DefaultDriverIsDBase()) kind = dbe::TableKind::DBase;
  // Without a database, names are resolved against the current directory.
  return dbe::ResolveTableFile(db ? db->Directory() : AnsiString("."), name, kind, true, false);
}

// An exclusive opener of a table file for one operation.
struct ExclusiveTable {
  // The destructor gives the exclusive hold back even when the operation throws. If Open itself
  // throws, no object exists and nothing is released.
  std::shared_ptr<Table> t;
  explicit ExclusiveTable(const std::string& path) : t(Table::Open(path, dbe::OpenMode::Exclusive, false)) {}
  ~ExclusiveTable() { t->Release(dbe::OpenMode::Exclusive); }
};

}  // namespace

DBIResult DbiPackTable(hDBIDb db, hDBICur c, const AnsiString& name, const AnsiString& driver, bool) {
  return Guard([&] {
    if (c) {
      // When a cursor is given, the names are ignored. The table must already be open exclusively,
      // as packing rewrites the file beneath its users.
      if (!c->GetTable().OpenedExclusive()) return DBIERR_NEEDEXCLACCESS;
      c->GetTable().Pack();
      // Packing changes the physical record numbers, so the old position no longer means anything.
      c->SetToBegin();
      return DBIERR_NONE;
    }
    ExclusiveTable t(NamedTable(db, name, driver));
    t.t->Pack();
    return DBIERR_NONE;
  });
}

DBIResult DbiDoRestructure(hDBIDb db, int count, const CRTblDesc* desc, const AnsiString& saveAs,
                           const AnsiString&, const AnsiString&, bool analyzeOnly) {
  if (count < 1 || !desc) return DBIERR_INVALIDPARAM;
  // The whole list is checked before any table is opened, so one unsupported entry leaves all the
  // tables as they were.
  for (int i = 0; i < count; ++i)
    if (!desc[i].bPack || !saveAs.empty()) return DBIERR_NOTSUPPORTED;
  // An analysis ends once the request is known to be supported; no table is opened for it.
  if (analyzeOnly) return DBIERR_NONE;
  return Guard([&] {
    for (int i = 0; i < count; ++i) {
      // Each table is held only for its own turn of the loop. A failure ends the loop, and the
      // tables before it stay packed.
      ExclusiveTable t(NamedTable(db, desc[i].szTblName, desc[i].szTblType));
      t.t->Pack();
    }
    return DBIERR_NONE;
  });
}

DBIResult DbiRegenIndexes(hDBICur c) {
  if (!c) return DBIERR_INVALIDHNDL;
  return Guard([&] {
    if (!c->GetTable().OpenedExclusive()) return DBIERR_NEEDEXCLACCESS;
    c->GetTable().RegenIndexes();
    // What the cursor read through the former indexes is dropped, so that its next access reads
    // afresh.
    c->Invalidate();
    return DBIERR_NONE;
  });
}

DBIResult DbiDeleteIndex(hDBIDb db, hDBICur c, const AnsiString& table, const AnsiString& driver,
                         const AnsiString& index, const AnsiString& tag, int) {
  // The index name wins; the tag name is used only when the index name is empty.
  AnsiString name = !index.empty() ? index : tag;
  return Guard([&] {
    if (c) {
      Table& t = c->GetTable();
      int i = t.FindIndex(name);
      if (i < 0) return DBIERR_NOSUCHINDEX;
      // Place and order are both taken before the deletion, which shifts the later indexes down by
      // one. After deleting the index at place 1, order 1 becomes -1 (no index), order 3 becomes 2
      // and order 0 stays.
      int order = c->Order();
      t.DeleteIndex(name);
      // The cursor's order names an index by its place in the list.
      if (order == i) c->SetOrder(-1);
      else if (order > i) c->SetOrder(order - 1);
      return DBIERR_NONE;
    }
    std::shared_ptr<Table> t = Table::Hold(NamedTable(db, table, driver));
    try {
      t->DeleteIndex(name);
    } catch (...) {
      // The hold is released on the failing path too, else the table would stay held. The rethrow
      // lets Guard make the result code.
      t->Release(dbe::OpenMode::Shared);
      throw;
    }
    t->Release(dbe::OpenMode::Shared);
    return DBIERR_NONE;
  });
}

DBIResult DbiEmptyTable(hDBIDb db, hDBICur c, const AnsiString& table, const AnsiString& driver) {
  return Guard([&] {
    if (c) {
      c->GetTable().Empty();
      // The record the cursor stood on is gone, so it starts again from the beginning.
      c->SetToBegin();
      return DBIERR_NONE;
    }
    ExclusiveTable t(NamedTable(db, table, driver));
    t.t->Empty();
    return DBIERR_NONE;
  });
}

DBIResult DbiDeleteTable(hDBIDb db, const AnsiString& table, const AnsiString& driver) {
  return Guard([&] {
    Table::Delete(NamedTable(db, table, driver));
    return DBIERR_NONE;
  });
}

DBIResult DbiSaveChanges(hDBICur c) {
  if (!c) return DBIERR_INVALIDHNDL;
  return Guard([&] {
    c->GetTable().Flush();
    return DBIERR_NONE;
  });
}

DBIResult DbiGetDirectory(hDBIDb db, bool, AnsiString& dir) {
  if (!db) return DBIERR_INVALIDHNDL;
  dir = db->Directory();
  return DBIERR_NONE;
}

DBIResult DbiMakePermanent(hDBICur c, const char* pszName, bool overwrite) {
  if (!c) return DBIERR_INVALIDHNDL;
  Table& t = c->GetTable();
  // Only a query's answer with a known home directory qualifies, since the home is both the base
  // of relative names and the boundary checked below.
  if (!t.IsTemporary() || t.Home().empty()) return DBIERR_NA;
  if (!pszName || !*pszName) return DBIERR_INVALIDPARAM;
  return Guard([&] {
    AnsiString name = pszName;
    // With one kind of slash, a single test finds rooted names, and a colon in second place finds
    // drive names. "\x" and "C:\x" count as absolute, while "sub\x" is put under the home
    // directory.
    std::replace(name.begin(), name.end(), '\\', '/');
    AnsiString home = t.Home();
    bool absolute = name[0] == '/' || (name.size() > 1 && name[1] == ':');
    AnsiString full = absolute ? name : home + "\\" + name;
    // The answer stays inside its database's directory.
    if (!dbe::PathInside(full, home)) DbiError(DBIERR_QRYTABLENAME, "Table: " + AnsiString(pszName));
    full = ExpandFileName(full);
    // A name without an extension gets the one that suits the answer's own kind: "Total" becomes
    // "Total.dbf" where deleted records are kept, else "Total.db". This comes before KindOfName,
    // which is given the finished name.
    if (ExtractFileExt(full).empty()) full += dbe::HasSoftDelete(t.Kind()) ? ".dbf" : ".db";
    std::string path = os::ResolvePath(full);
    t.SaveAs(path, dbe::KindOfName(full, t.Kind()), overwrite);
    return DBIERR_NONE;
  });
}

DBIResult DbiGetDateFormat(FMTDate& f) {
  f = dbe::EngineDateFormat();
  return DBIERR_NONE;
}

DBIResult DbiSetDateFormat(const FMTDate& f) {
  // Only modes 0 to 2 and a separator that is not empty are accepted; a refused format leaves the
  // current one in force.
  if (f.iDateMode < 0 || f.iDateMode > 2 || f.szDateSeparator.empty()) return DBIERR_INVALIDPARAM;
  dbe::SetEngineDateFormat(f);
  return DBIERR_NONE;
}

DBIResult DbiGetNumberFormat(FMTNumber& f) {
  f = dbe::EngineNumberFormat();
  return DBIERR_NONE;
}

DBIResult DbiSetNumberFormat(const FMTNumber& f) {
  // The two separators must differ, else a text such as "1,234" could mean a thousand or a
  // fraction.
  if (!f.cDecimalSeparator || f.cDecimalSeparator == f.cThousandSeparator || f.iDecimalDigits < 0)
    return DBIERR_INVALIDPARAM;
  dbe::SetEngineNumberFormat(f);
  return DBIERR_NONE;
}

// ---------------------------------------------------------------------------
// Constraint layer

namespace {

// Field names and values of a record for constraint expressions. A field
// constraint may name its field by any identifier that is no field.
class RecordSource : public dbe::FilterSource {
 public:
  // `self` is the field that unknown names stand for, or -1 for table constraints, where no field
  // can stand in.
  RecordSource(const RecordLayout& l, int self) : l_(l), self_(self) {}
  int FieldIndex(std::string_view name) const override {
    int i = l_.IndexOf(name);
    return i >= 0 ? i : self_;
  }
  TFieldType FieldType(int id) const override { return l_.Field(id).Type; }
  void FieldValue(int id, const void* recp, dbe::FilterValue& out) const override {
    auto rec = static_cast<const std::uint8_t*>(recp);
    // Null is set first, so the early returns for blank, blob and byte fields leave a proper null
    // value.
    out.kind = dbe::FilterValue::Null;
    if (l_.IsBlank(rec, id)) return;
    TFieldType t = l_.Field(id).Type;
    switch (t) {
      case ftString: case ftFixedChar: case ftWideString: out.SetStr(l_.GetString(rec, id)); return;
      case ftFloat: case ftCurrency: case ftBCD: out.kind = dbe::FilterValue::Float; out.f = l_.GetFloat(rec, id); return;
      case ftBoolean: out.kind = dbe::FilterValue::Bool; out.i = l_.GetInt(rec, id) != 0; return;
      // Dates, times and timestamps are stored in different units (days, milliseconds of the day,
      // milliseconds) and all become date-time numbers here, so that expressions can compare them.
      case ftDate: out.kind = dbe::FilterValue::Date; out.f = dbe::DaysToDateTime(static_cast<std::int32_t>(l_.GetInt(rec, id))); return;
      case ftTime: out.kind = dbe::FilterValue::Date; out.f = dbe::MSecsOfDayToDateTime(static_cast<std::int32_t>(l_.GetInt(rec, id))); return;
      case ftDateTime: out.kind = dbe::FilterValue::Date; out.f = dbe::StampMSecsToDateTime(l_.GetFloat(rec, id)); return;
      default:
        if (dbe::IsBlobType(t) || t == ftBytes || t == ftVarBytes) return;
        out.kind = dbe::FilterValue::Int;
        out.i = l_.GetInt(rec, id);
    }
  }

 private:
  // A reference to the cursor's layout, so the source must not be used after that layout is gone.
  const RecordLayout& l_;
  int self_;
};

// One constraint layer: the callback and the expressions compiled from its
// answers (by field and text).
struct Layer {
  // Not owned: it points into the cursor that carries the layer.
  const RecordLayout* layout;
  pfDSINFOCallBack cb;
  std::uintptr_t data;
  // Each source lives on the heap, so its address stays the same as the map grows. The map is
  // declared before exprs and so is destroyed after the expressions built over these sources.
  std::map<int, std::unique_ptr<RecordSource>> sources;  // -1: table constraints
  // The field is part of the key because the same text means different things on different fields:
  // an unknown name stands for the field itself. A changed text from the callback simply gets an
  // entry of its own.
  std::map<std::pair<int, AnsiString>, std::unique_ptr<dbe::FilterExpr>> exprs;

  // An exception from the callback is turned into a refusal, which the callers treat as "nothing
  // to say" about that request.
  DBIResult Ask(DsInfoReq req, DataSources& ds) {
    try {
      return cb(req, ds, data);
    } catch (...) {
      return DBIERR_NA;
    }
  }

  // Raises the constraint error that Guard turns into DBIERR_CONSTRAINTFAILED. A message is put in
  // both the exception and its first error entry; an empty one keeps the engine's own text.
  [[noreturn]] static void Failed(const AnsiString& message, const AnsiString& context) {
    EDBEngineError e(DBIERR_CONSTRAINTFAILED, context);
    if (!message.empty()) {
      e.Message = message;
      e.Errors[0].Message = message;
    }
    throw e;
  }

  // Compiles an expression the first time it is needed and reuses it for later records, since this
  // runs for every record that is checked.
  bool Holds(int field, const AnsiString& text, const std::uint8_t* rec) {
    auto key = std::make_pair(field, text);
    auto it = exprs.find(key);
    if (it == exprs.end()) {
      auto& src = sources[field];
      if (!src) src = std::make_unique<RecordSource>(*layout, field);
      try {
        it = exprs.emplace(key, std::make_unique<dbe::FilterExpr>(text, *src, dbe::FilterOptions{})).first;
      } catch (const EDatabaseError& e) {
        // A constraint that cannot be compiled counts as failed, so the record is refused rather
        // than let through unchecked. Nothing is stored, so the next record tries to compile it
        // again.
        Failed({}, "Constraint: " + text + "\n" + e.Message);
      }
    }
    return it->second->Matches(rec);
  }

  // Goes through the fields in order and then the table constraints, asking the callback anew for
  // each record. The first failure throws, so later constraints are not looked at.
  void Check(const std::uint8_t* rec) {
    const RecordLayout& l = *layout;
    for (int i = 0; i < l.FieldCount(); ++i) {
      DataSources ds;
      ds.iFldNum = i + 1;
      ds.szSourceFldName = l.Field(i).Name;
      if (Ask(dsFieldDomainExpr, ds) != DBIERR_NONE) continue;
      bool blank = l.IsBlank(rec, i);
      // The required flag is tested before blanks are skipped, as a blank value is just what it
      // forbids.
      if (ds.bRequired && blank) DbiError(DBIERR_REQDERR, "Field: " + l.Field(i).Name);
      if (blank) continue;
      // Both texts must hold when both are given, the imported one first. They share one message:
      // szErrMsg, or szErrMsg2 when that is empty.
      for (const AnsiString* c : {&ds.szImportedConstraint, &ds.szCustomConstraint})
        if (!c->empty() && !Holds(i, *c, rec))
          Failed(!ds.szErrMsg.empty() ? ds.szErrMsg : ds.szErrMsg2, "Field: " + l.Field(i).Name);
    }
    DataSources n;
    if (Ask(dsNumTblConstraint, n) != DBIERR_NONE) return;
    // Table constraints are numbered from 1. They run under field -1, so an identifier in them
    // that names no field is not resolved to one.
    for (int k = 1; k <= n.iNumElem; ++k) {
      DataSources ds;
      ds.iFldNum = k;
      if (Ask(dsTableConstraint, ds) != DBIERR_NONE) continue;
      for (const AnsiString* c : {&ds.szImportedConstraint, &ds.szCustomConstraint})
        if (!c->empty() && !Holds(-1, *c, rec))
          Failed(!ds.szErrMsg.empty() ? ds.szErrMsg : ds.szErrMsg2, "Constraint: " + *c);
    }
  }

  // A default value: a number, a quoted string, TRUE/FALSE or NULL; a string
  // for a date, time or number field is read as one.
  void PutDefault(std::uint8_t* rec, int i, AnsiString text) {
    const RecordLayout& l = *layout;
    TFieldType t = l.Field(i).Type;
    text = Trim(text);
    // Tested while any quotes are still there: NULL leaves the field as it was, whereas 'NULL'
    // goes on as a four-letter string.
    if (text.empty() || SameText(text, "NULL")) return;
    // Both ends must carry the same quote and there must be two characters at least, so a lone
    // quote is not taken for an empty string.
    bool quoted = text.size() >= 2 && (text[0] == '\'' || text[0] == '"') && text.back() == text[0];
    if (quoted) {
      const char* p = text.c_str();
      text = AnsiExtractQuotedStr(p, p + text.size(), text[0]);
    }
    if (dbe::IsStringType(t)) {
      l.PutString(rec, i, text);
      return;
    }
    if (t == ftBoolean) {
      // Any other word leaves the field as it was, without an error. The date, time and number
      // branches below treat unreadable text the same way.
      if (SameText(text, "TRUE") || SameText(text, "T")) l.PutInt(rec, i, 1);
      else if (SameText(text, "FALSE") || SameText(text, "F")) l.PutInt(rec, i, 0);
      return;
    }
    if (t == ftDate) {
      std::int32_t d;
      if (dbe::ParseEngineDate(text, d)) l.PutInt(rec, i, d);
      return;
    }
    if (t == ftTime) {
      std::int32_t ms;
      if (dbe::ParseEngineTime(text, ms)) l.PutInt(rec, i, ms);
      return;
    }
    if (t == ftDateTime) {
      double ms;
      if (dbe::ParseEngineTimestamp(text, ms)) l.PutFloat(rec, i, ms);
      return;
    }
    if (dbe::IsBlobType(t) || t == ftBytes || t == ftVarBytes) return;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    // The whole text must be a number: "12" is taken, while "12abc" stops at the "a" and is
    // ignored.
    if (end == text.c_str() || *end) return;
    // Whole-number fields drop the fraction in the cast, so a default of 3.9 is stored as 3.
    if (t == ftFloat || t == ftCurrency || t == ftBCD) l.PutFloat(rec, i, v);
    else l.PutInt(rec, i, static_cast<std::int64_t>(v));
  }

  void Defaults(std::uint8_t* rec) {
    const RecordLayout& l = *layout;
    for (int i = 0; i < l.FieldCount(); ++i) {
      DataSources ds;
      ds.iFldNum = i + 1;
      ds.szSourceFldName = l.Field(i).Name;
      // A refused request or an empty expression leaves the field as the blank record has it.
      if (Ask(dsFieldDefault, ds) == DBIERR_NONE && !ds.szDefaultExpr.empty()) PutDefault(rec, i, ds.szDefaultExpr);
    }
  }
};

}  // namespace

DBIResult DbiBeginConstraintLayer(hDBIDb, hDBICur c, pfDSINFOCallBack cb, std::uintptr_t data, hDBICur* phCur) {
  if (!c || !cb) return DBIERR_INVALIDHNDL;
  // Both hooks capture this shared pointer, so the layer and its compiled expressions live as long
  // as the hooks do, without the cursor knowing of them.
  auto layer = std::make_shared<Layer>();
  layer->layout = &c->Layout();
  layer->cb = cb;
  layer->data = data;
  auto hooks = std::make_shared<dbe::RecordHooks>();
  hooks->InitRecord = [layer](std::uint8_t* rec) { layer->Defaults(rec); };
  hooks->CheckRecord = [layer](const std::uint8_t* rec) { layer->Check(rec); };
  c->SetHooks(hooks);
  // The layer sits on the cursor itself, so the handle given back is the one passed in and must
  // not be closed as a second cursor.
  if (phCur) *phCur = c;
  return DBIERR_NONE;
}

DBIResult DbiEndConstraintLayer(hDBICur c) {
  if (!c) return DBIERR_INVALIDHNDL;
  // The layer is owned by the hooks' captures and goes with the last reference to them.
  c->SetHooks(nullptr);
  return DBIERR_NONE;
}

// ---------------------------------------------------------------------------
// Callbacks

namespace {

// One registered callback for a cursor and type; a null cursor stands for all. The buffer stays
// the caller's and must live as long as the registration.
struct Registration {
  hDBICur cursor;
  CBType type;
  std::uintptr_t data;
  void* buffer;
  int length;
  pfDBICallBack fn;
};

// Guards the list of registrations and the flag that tells whether the handler is installed.
std::recursive_mutex g_cb_mutex;
std::vector<Registration>& Registrations() {
  static std::vector<Registration> r;
  return r;
}

// The caller must hold g_cb_mutex. The pointer leads into the vector, so it is good only until the
// list changes.
Registration* FindRegistration(hDBICur c, CBType type) {
  for (Registration& r : Registrations())
    if (r.cursor == c && r.type == type) return &r;
  return nullptr;
}

// Asks the callback registered for all cursors what to do about a table whose file lacks indexes,
// and turns its choice into the engine's answer. Without such a callback the open fails.
dbe::MissingIndexAnswer MissingIndex(const std::string& path, const std::vector<AnsiString>& names) {
  Registration reg;
  {
    std::lock_guard<std::recursive_mutex> lock(g_cb_mutex);
    Registration* r = FindRegistration(nullptr, cbINPUTREQ);
    if (!r) return dbe::MissingIndexAnswer::Fail;
    // Copied so that the callback runs outside the lock. It may then register or remove callbacks
    // itself, which could move the entry in the vector.
    reg = *r;
  }
  CBInputDesc local;
  // The registered buffer is used only when it can hold a whole CBInputDesc; otherwise a local one
  // takes its place, and the callback reaches it through its info argument.
  CBInputDesc& d = reg.buffer && reg.length >= static_cast<int>(sizeof(CBInputDesc))
                       ? *static_cast<CBInputDesc*>(reg.buffer) : local;
  d = CBInputDesc{};
  d.eCbInputId = cbiMDXMISSING;
  d.iCount = 3;
  d.iSelection = 2;  // "Fail Open", the engine's default
  AnsiString list;
  for (const AnsiString& n : names) list += (list.empty() ? "" : ", ") + (n.empty() ? AnsiString("(primary)") : n);
  d.szMsg = "Index missing: " + list + " (" + os::PathFromNative(path) + ")";
  d.acbEntry[0] = {"Open Read Only", "Open the table read-only without the missing indexes"};
  d.acbEntry[1] = {"Fail Open", "Do not open the table"};
  d.acbEntry[2] = {"Open and Detach", "Remove the missing indexes from the table and open it"};
  CBRType answer = cbrUSEDEF;
  try {
    answer = reg.fn(cbINPUTREQ, reg.data, &d);
  } catch (...) {
    // A callback that throws counts as one that gave no answer, so the exception does not reach
    // the code opening the table.
    answer = cbrUSEDEF;
  }
  // The selection counts only together with cbrCHKINPUT: with cbrCONTINUE and iSelection 1 the
  // open still fails. A selection outside 1 to 3 also ends in failure.
  int choice = answer == cbrCHKINPUT ? d.iSelection : 2;
  if (choice == 1) return dbe::MissingIndexAnswer::ReadOnly;
  if (choice == 3) return dbe::MissingIndexAnswer::Detach;
  return dbe::MissingIndexAnswer::Fail;
}

}  // namespace

DBIResult DbiRegisterCallBack(hDBICur c, CBType type, std::uintptr_t data, int len, void* buf, pfDBICallBack fn) {
  if (type != cbINPUTREQ) return DBIERR_NOTSUPPORTED;
  std::lock_guard<std::recursive_mutex> lock(g_cb_mutex);
  static bool installed = false;
  // The engine's handler is installed once and stays when callbacks are removed; MissingIndex then
  // finds no registration and answers Fail.
  if (!installed) {
    dbe::SetMissingIndexHandler(MissingIndex);
    installed = true;
  }
  auto& regs = Registrations();
  Registration* r = FindRegistration(c, type);
  if (!fn) {
    // As r points into the vector's storage, its distance from data() is the position to erase.
    // Removing a callback that is not registered still succeeds.
    if (r) regs.erase(regs.begin() + (r - regs.data()));
    return DBIERR_NONE;
  }
  // An existing entry is replaced in place, so a cursor and type have one registration at most.
  if (r) *r = {c, type, data, buf, len, fn};
  else regs.push_back({c, type, data, buf, len, fn});
  return DBIERR_NONE;
}

TBDECallback::TBDECallback(hDBICur handle, CBType cbType, void* cbBuf, int cbBufSize, Event callbackEvent,
                           bool chain)
    : handle_(handle), type_(cbType), event_(std::move(callbackEvent)), buffer_(cbBuf), chain_(chain) {
  {
    std::lock_guard<std::recursive_mutex> lock(g_cb_mutex);
    // Keeps the registration about to be replaced, for the destructor and for chaining. If there
    // is none, previous_ stays null.
    if (Registration* r = FindRegistration(handle, cbType)) {
      previous_ = r->fn;
      previous_data_ = r->data;
      previous_buffer_ = r->buffer;
      previous_length_ = r->length;
    }
  }
  // The object's own address is the client data from which Dispatch finds it again, so the object
  // must stay where it is; copying is disabled for that reason. Check raises for a type other than
  // cbINPUTREQ.
  Check(DbiRegisterCallBack(handle, cbType, reinterpret_cast<std::uintptr_t>(this), cbBufSize, cbBuf, Dispatch));
}

// A null previous_ removes the registration altogether. Objects for the same cursor and type must
// end in the reverse order of their creation, since each puts back what it found.
TBDECallback::~TBDECallback() {
  // The earlier callback of the type comes back.
  DbiRegisterCallBack(handle_, type_, previous_data_, previous_length_, previous_buffer_, previous_);
}

// A static function, as the engine takes a plain function pointer. The earlier callback is asked,
// with its own client data, only if chaining is on and this object's event is empty or answers
// cbrUSEDEF; any other answer is final.
CBRType TBDECallback::Dispatch(CBType type, std::uintptr_t data, void* info) {
  auto* self = reinterpret_cast<TBDECallback*>(data);
  CBRType r = self->event_ ? self->event_(info) : cbrUSEDEF;
  if (r == cbrUSEDEF && self->chain_ && self->previous_) r = self->previous_(type, self->previous_data_, info);
  return r;
}
