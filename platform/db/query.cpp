// TParam, TParams and TQuery.
#include "platform/db/query.h"

#include <cctype>
#include <cstring>

#include "platform/db/dbconsts.h"
#include "platform/db/sqlexec.h"
#include "platform/db/tablefiles.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"

using namespace dbconsts;

// Runs SQL text with named parameters against a database's table files. Changing the text rebuilds
// the parameter list; opening the query translates the text, collects one value per parameter
// slot, runs the statement and puts a cursor on the answer table, while ExecSQL takes the same
// path without a cursor. A parameter's value comes from the parameter itself when bound, otherwise
// from the like-named field of the linked data source, whose record changes rerun an open query.
ZOT_CLASS_INFO(TParam) {
  c.Property("Name", &TParam::Name, &TParam::SetName);
  c.Property("DataType", &TParam::DataType, &TParam::SetDataType);
  c.Property("ParamType", &TParam::ParamType, &TParam::SetParamType);
  c.Property("Value", &TParam::Value, &TParam::SetValue);
}
ZOT_CLASS_INFO(TParams) {}
ZOT_CLASS_INFO(TQuery) {
  c.Property("SQL", &TQuery::SQL);
  c.Property("Params", &TQuery::Params);
  c.Property("DataSource", &TQuery::DataSource, &TQuery::SetDataSource);
  c.Property("UniDirectional", &TQuery::UniDirectional, &TQuery::SetUniDirectional);
  c.Property("RequestLive", &TQuery::RequestLive);
  c.Property("ParamCheck", &TQuery::ParamCheck);
  c.Property("Constrained", &TQuery::Constrained);
}

namespace {

// Null, empty and unlisted variants give ftUnknown, which leaves the parameter's type open for a
// later value to decide.
TFieldType TypeOfValue(const Variant& v) {
  switch (v.Type()) {
    case varString: case varOleStr: return ftString;
    case varSmallint: case varShortInt: case varByte: return ftSmallint;
    case varWord: return ftWord;
    case varInteger: case varLongWord: return ftInteger;
    case varInt64: return ftLargeint;
    case varSingle: case varDouble: return ftFloat;
    case varCurrency: return ftCurrency;
    case varDate: return ftDateTime;
    case varBoolean: return ftBoolean;
    default: return ftUnknown;
  }
}

// Text is cp1251: 0xC0 and above are the Cyrillic letters, while 0xA8 and 0xB8 are the upper and
// lower case Ё that lie outside that run.
bool IdentStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0xC0 || c == 0xA8 || c == 0xB8; }
bool IdentChar(unsigned char c) { return IdentStart(c) || std::isdigit(c) || c == '$' || c == '#'; }

}  // namespace

// ---------------------------------------------------------------------------
// TParam

TParam::TParam(TCollection* collection) : TCollectionItem(collection) { value_ = Variant::Null(); }

void TParam::SetDataType(TFieldType value) { data_type_ = value; }

// The type and the bound mark stay, so a parameter that was bound still supplies Null instead of
// falling back to the master field.
void TParam::Clear() { value_ = Variant::Null(); }

void TParam::SetValue(const Variant& value) {
  // Only the first typed value sets the type: after 5 the parameter is ftInteger, and a string
  // assigned later through here leaves it so. The SetAs methods replace the type each time.
  if (data_type_ == ftUnknown) data_type_ = TypeOfValue(value);
  value_ = value;
  bound_ = true;
}

AnsiString TParam::AsString() const { return IsNull() ? AnsiString() : VarToStr(value_); }
void TParam::SetAsString(const AnsiString& value) {
  data_type_ = ftString;
  value_ = Variant(value);
  bound_ = true;
}
std::int32_t TParam::AsInteger() const { return IsNull() ? 0 : value_.AsInteger(); }
void TParam::SetAsInteger(std::int32_t value) {
  data_type_ = ftInteger;
  value_ = Variant(static_cast<int>(value));
  bound_ = true;
}
void TParam::SetAsSmallInt(std::int32_t value) {
  // SetAsInteger sets ftInteger itself, so the narrower type has to be written after it.
  SetAsInteger(value);
  data_type_ = ftSmallint;
}
void TParam::SetAsWord(std::int32_t value) {
  SetAsInteger(value);
  data_type_ = ftWord;
}
double TParam::AsFloat() const { return IsNull() ? 0 : value_.AsDouble(); }
void TParam::SetAsFloat(double value) {
  data_type_ = ftFloat;
  value_ = Variant(value);
  bound_ = true;
}
Currency TParam::AsCurrency() const { return IsNull() ? Currency() : value_.AsCurrency(); }
void TParam::SetAsCurrency(Currency value) {
  data_type_ = ftCurrency;
  value_ = Variant(value);
  bound_ = true;
}
bool TParam::AsBoolean() const { return !IsNull() && value_.AsBoolean(); }
void TParam::SetAsBoolean(bool value) {
  data_type_ = ftBoolean;
  value_ = Variant(value);
  bound_ = true;
}
double TParam::AsDateTime() const { return IsNull() ? 0 : value_.AsDate(); }
void TParam::SetAsDateTime(double value) {
  data_type_ = ftDateTime;
  value_ = Variant::FromDate(value);
  bound_ = true;
}
void TParam::SetAsDate(double value) {
  SetAsDateTime(value);
  data_type_ = ftDate;
}
void TParam::SetAsTime(double value) {
  SetAsDateTime(value);
  data_type_ = ftTime;
}
void TParam::SetAsMemo(const AnsiString& value) {
  SetAsString(value);
  data_type_ = ftMemo;
}

void TParam::AssignField(TField* field) {
  name_ = field->FieldName();
  AssignFieldValue(field, field->AsVariant());
}

void TParam::AssignFieldValue(TField* field, const Variant& value) {
  data_type_ = field->DataType();
  // An empty variant is stored as Null and still counts as bound, so a blank field supplies Null
  // rather than a missing-value error.
  value_ = value.IsEmpty() ? Variant::Null() : value;
  bound_ = true;
}

void TParam::Assign(TPersistent* source) {
  if (auto* p = ObjectAs<TParam>(source)) {
    name_ = p->name_;
    data_type_ = p->data_type_;
    param_type_ = p->param_type_;
    value_ = p->value_;
    // The bound mark travels with the value; without it QueryChanged would lose the values it
    // carries over to the new list.
    bound_ = p->bound_;
    return;
  }
  if (auto* f = ObjectAs<TField>(source)) {
    AssignField(f);
    return;
  }
  TCollectionItem::Assign(source);
}

// ---------------------------------------------------------------------------
// TParams

TParams::TParams() : TCollection(TParam::StaticClass()) {}

TParam* TParams::AddParam(TParam* value) {
  value->SetCollection(this);
  return value;
}

TParam* TParams::CreateParam(TFieldType type, const AnsiString& name, TParamType paramType) {
  auto* p = static_cast<TParam*>(Add());
  p->SetName(name);
  p->SetDataType(type);
  p->SetParamType(paramType);
  return p;
}

// Names match without regard to case, and the first of several equal names wins.
TParam* TParams::FindParam(std::string_view name) const {
  for (int i = 0; i < Count(); ++i)
    if (AnsiSameText(Items(i)->Name(), name)) return Items(i);
  return nullptr;
}

TParam* TParams::ParamByName(std::string_view name) const {
  TParam* p = FindParam(name);
  if (!p) DatabaseError(Format(SParameterNotFound, {AnsiString(name)}));
  return p;
}

// Names absent from this list are ignored. A match is overwritten whole, with type, value and
// bound mark.
void TParams::AssignValues(TParams* source) {
  for (int i = 0; i < source->Count(); ++i)
    if (TParam* p = FindParam(source->Items(i)->Name())) p->Assign(source->Items(i));
}

// The text comes back unchanged; the work is in the parameters added. "a = :Id or b = :id" adds
// one, Id, because the second name is found already there. Existing parameters are never removed
// here.
AnsiString TParams::ParseSQL(const AnsiString& sql, bool doCreate) {
  char quote = 0;
  for (std::size_t i = 0; i < sql.size(); ++i) {
    char c = sql[i];
    if (quote) {
      // A doubled quote needs no case of its own: in 'it''s :x' the first of the pair closes the
      // literal and the second opens it again, so :x stays text.
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      continue;
    }
    if (c != ':' || i + 1 >= sql.size()) continue;
    auto n = static_cast<unsigned char>(sql[i + 1]);
    AnsiString name;
    if (n == ':') {
      ++i;  // "::" is a colon
      continue;
    }
    if (n == '"') {
      std::size_t end = sql.find('"', i + 2);
      // A quoted name without its closing quote ends the scan, keeping the parameters found so
      // far.
      if (end == AnsiString::npos) break;
      name = sql.substr(i + 2, end - i - 2);
      // Resting on the closing quote lets the loop step past it; otherwise it would be taken as
      // the start of a literal.
      i = end;
    } else if (IdentStart(n) || std::isdigit(n)) {
      std::size_t j = i + 1;
      while (j < sql.size() && IdentChar(static_cast<unsigned char>(sql[j]))) ++j;
      name = sql.substr(i + 1, j - i - 1);
      // The loop adds one, so the scan resumes at the first character after the name. For ":id,"
      // at 0, j is 3, the name is "id" and i becomes 2, so the comma comes next.
      i = j - 1;
    } else {
      continue;
    }
    if (doCreate && !name.empty() && !FindParam(name)) CreateParam(ftUnknown, name, ptInput);
  }
  return sql;
}

// ---------------------------------------------------------------------------
// TQuery

// Follows the data source that gives parameters their values.
class TQuery::Link : public TDataLink {
 public:
  explicit Link(TQuery* q) : q_(q) {}

 protected:
  // A closed query needs nothing here, since it reads the master's values when it next opens.
  void ActiveChanged() override {
    if (q_->Active()) q_->RefreshParams();
  }
  void RecordChanged(TField* field) override {
    // A null field means the record as a whole changed; an edit to a single master field does not
    // rerun the query.
    if (!field && q_->Active()) q_->RefreshParams();
  }
  void CheckBrowseMode() override {
    if (q_->Active()) q_->CheckBrowseMode();
  }

 private:
  TQuery* q_;
};

// Table names of the query's SQL: files of its database's directory (or of
// a database named ":ALIAS:table"), never outside it.
class TQuery::QueryCatalog : public dbe::sql::Catalog {
 public:
  QueryCatalog(const TQuery* q, TDatabase* db, HeldTables* held = nullptr) : q_(q), db_(db), held_(held) {}

  std::string TablePath(std::string_view name, bool mustExist) override {
    AnsiString dir = db_->Directory();
    // For ":DB1:stand" p is 4, the alias is "DB1" and the name left is "stand". An open database
    // of that name is preferred to a configured alias. Without a second colon the name goes on to
    // the resolver as it is.
    if (name.size() > 2 && name[0] == ':') {
      std::size_t p = name.find(':', 1);
      if (p != std::string_view::npos) {
        AnsiString alias(name.substr(1, p - 1));
        if (TDatabase* d = DefaultSession()->FindDatabase(alias)) dir = d->Directory();
        else if (DefaultSession()->IsAlias(alias)) dir = GetAliasPath(alias);
        else DbiError(DBIERR_QRYTABLENAME, Format(SUnknownAlias, {alias}));
        name = name.substr(p + 1);
      }
    }
    return dbe::ResolveTableFile(dir, name, DefaultKind(), mustExist, true);
  }

  // With `held_`, a table is held as the run will hold it and its
  // definitions come from there (one open of the file instead of two). A
  // table that cannot be held is read as before; the run raises why.
  dbe::TableInfo TableDefs(const std::string& path) override {
    if (held_ && !held_->error) {
      try {
        held_->tables.push_back(dbe::Table::Hold(path));
        return held_->tables.back()->Info();
      } catch (...) {
        // After the first failure no further table is held, and the exception waits for
        // CreateHandle to raise it.
        held_->error = std::current_exception();
      }
    }
    return dbe::Table::ReadInfo(path);
  }

  dbe::TableKind DefaultKind() const override {
    return db_->DefaultDriverIsDBase() ? dbe::TableKind::DBase : dbe::TableKind::Paradox;
  }

  TFieldType ParamType(std::string_view name) const override {
    // Declared type first, then the bound value's, then the master field's. Bound comes before
    // master here as in ParamValues, so the type and the value come from the same place.
    TParam* p = q_->params_->FindParam(name);
    if (!p) return ftUnknown;
    if (p->DataType() != ftUnknown) return p->DataType();
    if (p->Bound()) return TypeOfValue(p->Value());
    if (TField* f = q_->MasterField(name)) return f->DataType();
    return ftUnknown;
  }

 private:
  const TQuery* q_;
  TDatabase* db_;
  HeldTables* held_;
};

TQuery::HeldTables::~HeldTables() {
  // Runs on every way out of CreateHandle, so an exception in translation or in the run leaves no
  // table held.
  for (auto& t : tables) t->Release(dbe::OpenMode::Shared);
}

TQuery::TQuery(TComponent* owner)
    : TDBDataSet(owner),
      sql_(std::make_unique<TStringList>()),
      params_(std::make_unique<TParams>()),
      link_(std::make_unique<Link>(this)) {
  sql_->OnChange = [this](TObject*) { QueryChanged(); };
}

TQuery::~TQuery() {
  Destroying();
  if (Active()) {
    // An exception must not leave a destructor, so a failing close is dropped.
    try {
      Close();
    } catch (...) {
    }
  }
  // Both can call back into the query, so they are detached before the members are destroyed.
  link_->SetDataSource(nullptr);
  sql_->OnChange = nullptr;
}

void TQuery::SetSQL(TStrings* value) { sql_->Assign(value); }

// Takes over values by name only; parameters unknown to this query are not added.
void TQuery::SetParams(TParams* value) { params_->AssignValues(value); }

void TQuery::QueryChanged() {
  // While the component is being loaded, names are only added, so parameters already read keep
  // their settings and nothing is closed.
  if (ComponentState().Contains(csReading) || ComponentState().Contains(csLoading)) {
    params_->ParseSQL(sql_->Text(), true);
    return;
  }
  Close();
  Unprepare();
  if (ParamCheck) {
    // The new list is built apart, takes the old settings by name, then replaces the old one.
    // Going from ":a, :b" to ":b, :c" keeps b's value, drops a and adds c unbound.
    TParams list;
    list.ParseSQL(sql_->Text(), true);
    list.AssignValues(params_.get());
    params_->Assign(&list);
  }
  DataEvent(dePropertyChange, 0);
}

// Gives null when there is no source, no open dataset or no field of that name; callers then treat
// the parameter as having no master value.
TField* TQuery::MasterField(std::string_view name) const {
  TDataSource* src = link_->DataSource();
  TDataSet* ds = src ? src->DataSet() : nullptr;
  return ds && ds->Active() ? ds->FindField(name) : nullptr;
}

std::vector<Variant> TQuery::ParamValues(const dbe::sql::Translation& t) const {
  std::vector<Variant> values;
  values.reserve(t.Params.size());
  // The order of the slots is the order of ?1, ?2 in the translated text, so values must be pushed
  // one per slot.
  for (const dbe::sql::ParamSlot& slot : t.Params) {
    TParam* p = params_->ParamByName(slot.Name);
    if (p->Bound()) {
      values.push_back(p->Value());
    } else if (TField* f = MasterField(slot.Name)) {
      values.push_back(f->IsNull() ? Variant::Null() : f->AsVariant());
    } else {
      DatabaseError(Format(SNoParameterValue, {slot.Name}), this);
    }
  }
  return values;
}

dbe::sql::Translation TQuery::TranslateIn(TDatabase* db, HeldTables* held) {
  QueryCatalog catalog(this, db, held);
  return dbe::sql::Translate(RunText(), catalog);
}

dbe::sql::Translation TQuery::Translate() {
  if (database_) return TranslateIn(database_);
  // Not attached to a database yet: one is opened just for the translation and closed on both ways
  // out.
  TDatabase* db = DefaultSession()->OpenDatabase(database_name_);
  try {
    dbe::sql::Translation t = TranslateIn(db);
    DefaultSession()->CloseDatabase(db);
    return t;
  } catch (...) {
    DefaultSession()->CloseDatabase(db);
    throw;
  }
}

void TQuery::Prepare() {
  // The result is discarded; this only raises errors in the statement early. Opening translates
  // again, because table definitions and parameter types may differ by then.
  Translate();
  prepared_ = true;
}

void TQuery::Unprepare() { prepared_ = false; }

std::unique_ptr<dbe::Cursor> TQuery::CreateHandle() {
  HeldTables held;  // the statement's tables, held from translation to the end of the run
  dbe::sql::Translation t = TranslateIn(database_, &held);
  if (t.Kind != dbe::sql::StmtKind::Select) DatabaseError(SHandleError, this);
  std::vector<Variant> values = ParamValues(t);
  // Raised only after the kind of statement and the parameter values have been checked, so those
  // errors come first.
  if (held.error) std::rethrow_exception(held.error);  // where the run would have raised it
  auto kind = database_->DefaultDriverIsDBase() ? dbe::TableKind::DBase : dbe::TableKind::Paradox;
  std::shared_ptr<dbe::Table> answer = dbe::RunQuery(t, values, kind);
  answer->SetHome(database_->Directory().empty() ? AnsiString(".") : database_->Directory());
  prepared_ = true;
  try {
    // As the answer is already held, a cursor that fails to construct must release it.
    return std::make_unique<dbe::Cursor>(answer, dbe::OpenMode::Shared);
  } catch (...) {
    answer->Release(dbe::OpenMode::Shared);
    throw;
  }
}

void TQuery::InternalInitFieldDefs() {
  if (cursor_) {
    TBDEDataSet::InternalInitFieldDefs();
    return;
  }
  // Closed, the fields come from the translation alone, without running the statement or needing
  // parameter values.
  dbe::sql::Translation t = Translate();
  if (t.Kind != dbe::sql::StmtKind::Select) DatabaseError(SHandleError, this);
  FieldDefs().Clear();
  for (const dbe::FieldDesc& f : t.Output) {
    TFieldDef* d = FieldDefs().AddFieldDef();
    d->Name = f.Name;
    d->DataType = f.Type;
    // For BCD the scale goes in Size and the total digits in Precision: a Size of 10 with Units2
    // of 2 becomes Size 2, Precision 10. Types other than BCD and strings get 0.
    d->Size = f.Type == ftBCD ? f.Units2 : (dbe::IsStringType(f.Type) ? f.Size : 0);
    d->Precision = f.Type == ftBCD ? f.Size : 0;
    // The count already includes this definition, so numbering starts at 1.
    d->FieldNo = FieldDefs().Count();
  }
}

void TQuery::ExecSQL() {
  CheckInactive();
  TDatabase* db = DefaultSession()->OpenDatabase(database_name_);
  try {
    dbe::sql::Translation t = TranslateIn(db);
    std::vector<Variant> values = ParamValues(t);
    rows_affected_ = static_cast<int>(
        dbe::RunStatement(t, values, [db](const std::shared_ptr<dbe::Table>& table) { db->JoinTransaction(table); }));
  } catch (...) {
    DefaultSession()->CloseDatabase(db);
    throw;
  }
  DefaultSession()->CloseDatabase(db);
}

void TQuery::RefreshParams() {
  DisableControls();
  try {
    TDataSource* src = link_->DataSource();
    TDataSet* ds = src ? src->DataSet() : nullptr;
    // In dsSetKey the master's fields hold search keys being typed, not a record, so the query is
    // left alone.
    if (ds && ds->Active() && ds->State() != dsSetKey) {
      // Reopening makes CreateHandle collect the master's new values. Controls stay disabled
      // meanwhile and are enabled again on failure too.
      Close();
      Open();
    }
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
}

void TQuery::SetDataSource(TDataSource* value) {
  // Checked before anything changes: a source that depends on this query would make its refresh
  // trigger itself.
  if (value && value->IsLinkedTo(this)) DatabaseError(SCircularDataLink, this);
  if (link_->DataSource()) link_->DataSource()->RemoveFreeNotification(this);
  link_->SetDataSource(value);
  if (value) value->FreeNotification(this);
}

TDataSource* TQuery::GetDataSource() const { return link_->DataSource(); }

void TQuery::Notification(TComponent* component, TOperation operation) {
  TDBDataSet::Notification(component, operation);
  // A data source being destroyed is unlinked, so later lookups in MasterField do not reach a dead
  // object.
  if (operation == opRemove && link_ && component == link_->DataSource()) link_->SetDataSource(nullptr);
}
