// The default session with its aliases and databases, and TDatabase.
#include "platform/db/session.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/db/dbconsts.h"
#include "platform/db/engine.h"
#include "platform/db/recordlayout.h"
#include "platform/db/table.h"
#include "platform/os/paths.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"

using namespace dbconsts;

// Holds the directory aliases and the list of databases, and lets a database connect to a
// directory, track its datasets and run local transactions over their tables. OpenDatabase finds a
// registered database by name or makes a temporary one over an alias or path, and counts its
// users; CloseDatabase deletes a temporary one with its last user. Databases enter the default
// session's list when constructed and leave it when destroyed, so the list holds plain pointers.
// Connecting takes the directory from the database's own parameters or else its alias;
// disconnecting closes the datasets and then rolls back an open transaction.
ZOT_CLASS_INFO(TSession) {
  c.Property("PrivateDir", &TSession::PrivateDir, &TSession::SetPrivateDir);
  c.Property("NetFileDir", &TSession::NetFileDir);
}

ZOT_CLASS_INFO(TDatabase) {
  c.Property("DatabaseName", &TDatabase::DatabaseName, &TDatabase::SetDatabaseName);
  c.Property("AliasName", &TDatabase::AliasName, &TDatabase::SetAliasName);
  c.Property("DriverName", &TDatabase::DriverName, &TDatabase::SetDriverName);
  c.Property("Connected", &TDatabase::Connected, &TDatabase::SetConnected);
  c.Property("KeepConnection", &TDatabase::KeepConnection);
  c.Property("LoginPrompt", &TDatabase::LoginPrompt);
  c.Property("ReadOnly", &TDatabase::ReadOnly);
  c.Property("Exclusive", &TDatabase::Exclusive);
  c.Property("Params", &TDatabase::Params);
  c.Event("AfterConnect", &TDatabase::AfterConnect);
  c.Event("AfterDisconnect", &TDatabase::AfterDisconnect);
  c.Event("BeforeConnect", &TDatabase::BeforeConnect);
  c.Event("BeforeDisconnect", &TDatabase::BeforeDisconnect);
}

namespace {
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && dbe::CompareAnsi(a, b, true) == 0;
}
bool IsDirectory(const AnsiString& path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a directory counts as one.
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
AnsiString NormalPath(AnsiString p) {
  // "C:\Data\" becomes "C:/Data"; a lone "/" is kept, since stripping it would leave an empty
  // path.
  std::replace(p.begin(), p.end(), '\\', '/');
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}
}  // namespace

TSession* DefaultSession() {
  // Created on the first call, so static initializers that run before the global Session pointer
  // is set still get the session.
  static TSession* session = new TSession(nullptr);
  return session;
}

TSession* Session = DefaultSession();

void SetTaskDatabasePath(TDatabase* db, const AnsiString& path) {
  // Whatever the parameters held before is dropped. The new PATH wins over that of an alias,
  // because AliasParam looks in the parameters first.
  db->Params()->Clear();
  db->Params()->Add("PATH=" + path);
  db->Params()->Add("DEFAULT DRIVER=DBASE");
  db->Params()->Add("ENABLE BCD=FALSE");
}

AnsiString GetAliasPath(const AnsiString& aliasName) {
  TStringList params;
  // Tested first because GetAliasParams raises for an unknown name, while this function returns an
  // empty string.
  if (!DefaultSession()->IsAlias(aliasName)) return {};
  DefaultSession()->GetAliasParams(aliasName, &params);
  return params.Values("PATH");
}

TSession::TSession(TComponent* owner) : TComponent(owner) {}

TSession::~TSession() {
  Destroying();
  while (!databases_.empty()) {
    TDatabase* db = databases_.back();
    // The entry is taken off before the delete, as the database's destructor calls RemoveDatabase
    // on the default session. Databases that are not temporary belong to someone else and only
    // leave the list.
    databases_.pop_back();
    if (db->Temporary()) delete db;
  }
}

// The result points into aliases_, so it is good only until an alias is added or deleted.
const TSession::Alias* TSession::FindAlias(std::string_view name) const {
  for (const Alias& a : aliases_)
    if (SameName(a.Name, name)) return &a;
  return nullptr;
}

void TSession::AddStandardAlias(const AnsiString& name, const AnsiString& path, const AnsiString& defaultDriver) {
  TStringList params;
  params.Add("PATH=" + path);
  params.Add("DEFAULT DRIVER=" + (defaultDriver.empty() ? AnsiString("PARADOX") : defaultDriver));
  AddAlias(name, "STANDARD", &params);
}

void TSession::AddAlias(const AnsiString& name, const AnsiString& driver, TStrings* params) {
  if (FindAlias(name)) DatabaseError(Format(SDuplicateDatabaseName, {name}), this);
  Alias a;
  a.Name = name;
  a.Driver = driver;
  a.Params = std::make_unique<TStringList>();
  // The alias keeps its own list, so a caller may pass a local one, as AddStandardAlias does.
  if (params) a.Params->Assign(params);
  aliases_.push_back(std::move(a));
}

// An unknown name is ignored. A connected database stays connected, but one that still names the
// deleted alias fails its next connect.
void TSession::DeleteAlias(const AnsiString& name) {
  aliases_.erase(std::remove_if(aliases_.begin(), aliases_.end(), [&](const Alias& a) { return SameName(a.Name, name); }),
                 aliases_.end());
}

bool TSession::IsAlias(const AnsiString& name) const { return FindAlias(name) != nullptr; }

void TSession::GetAliasNames(TStrings* list) const {
  list->Clear();
  for (const Alias& a : aliases_) list->Add(a.Name);
}

void TSession::GetAliasParams(const AnsiString& name, TStrings* list) const {
  const Alias* a = FindAlias(name);
  if (!a) DbiError(DBIERR_NA, Format(SUnknownAlias, {name}));
  list->Assign(a->Params.get());
}

AnsiString TSession::GetAliasDriverName(const AnsiString& name) const {
  const Alias* a = FindAlias(name);
  if (!a) DbiError(DBIERR_NA, Format(SUnknownAlias, {name}));
  return a->Driver;
}

TDatabase* TSession::Databases(int index) const {
  if (index < 0 || index >= DatabaseCount()) throw EListError(Format("List index out of bounds (%d)", {index}));
  return databases_[index];
}

TDatabase* TSession::FindDatabase(std::string_view name) const {
  // A database component without a name is nobody's database: a data set
  // without a database name must not open (connect) it.
  if (name.empty()) return nullptr;
  for (TDatabase* d : databases_)
    if (SameName(d->DatabaseName(), name)) return d;
  return nullptr;
}

TDatabase* TSession::OpenDatabase(const AnsiString& name) {
  TDatabase* db = FindDatabase(name);
  if (!db) {
    // A temporary database over an alias or a directory path.
    db = new TDatabase(nullptr);
    try {
      db->SetDatabaseName(name);
      db->SetTemporary(true);
      // An alias wins over a directory of the same name, and an empty name stands for the current
      // directory.
      if (IsAlias(name)) db->SetAliasName(name);
      else db->SetDirectory(name.empty() ? AnsiString(".") : name);
      db->Open();
    } catch (...) {
      // The constructor has already registered the database; deleting it also takes it off the
      // session's list.
      delete db;
      throw;
    }
  }
  // Does nothing for the temporary database just opened; it is there for a registered one that was
  // found but not connected.
  db->Open();
  // Counted only after a successful open, so a failed call needs no matching CloseDatabase.
  ++db->RefCount;
  return db;
}

void TSession::CloseDatabase(TDatabase* database) {
  if (!database) return;
  // The count stops at zero. A database that is not temporary stays connected when its last user
  // leaves.
  if (database->RefCount > 0) --database->RefCount;
  if (database->Temporary() && database->RefCount == 0) delete database;
}

void TSession::GetDatabaseNames(TStrings* list) const {
  list->Clear();
  for (const Alias& a : aliases_) list->Add(a.Name);
  for (TDatabase* d : databases_)
    if (!IsAlias(d->DatabaseName()) && list->IndexOf(d->DatabaseName()) < 0) list->Add(d->DatabaseName());
}

void TSession::GetTableNames(const AnsiString& databaseName, const AnsiString& pattern, bool extensions, bool,
                             TStrings* list) {
  list->Clear();
  TDatabase* db = FindDatabase(databaseName);
  AnsiString dir;
  // A registered database comes first, then an alias; failing both, the name itself is taken as a
  // directory path.
  if (db) dir = db->Directory();
  else if (IsAlias(databaseName)) dir = GetAliasPath(databaseName);
  else dir = databaseName;
  DIR* d = opendir(os::ResolvePath(NormalPath(dir)).c_str());
  // A directory that cannot be opened gives an empty list, not an error.
  if (!d) return;
  std::vector<AnsiString> names;
  while (dirent* e = readdir(d)) {
    AnsiString n = e->d_name;
    AnsiString lower = LowerCase(n);
    bool isTable = lower.size() > 4 && (lower.ends_with(".db") || lower.ends_with(".dbf"));
    if (!isTable) continue;
    // The pattern is matched in lower case against the name with its extension, before that is cut
    // off, so "*.dbf" works whether or not `extensions` is set.
    if (!pattern.empty() && fnmatch(LowerCase(pattern).c_str(), lower.c_str(), 0) != 0) continue;
    if (!extensions) n = n.substr(0, n.rfind('.'));
    names.push_back(n);
  }
  closedir(d);
  // readdir returns entries in no set order.
  std::sort(names.begin(), names.end());
  for (const AnsiString& n : names) list->Add(n);
}

void TSession::AddDatabase(TDatabase* database) {
  if (std::find(databases_.begin(), databases_.end(), database) == databases_.end()) databases_.push_back(database);
}

void TSession::RemoveDatabase(TDatabase* database) {
  databases_.erase(std::remove(databases_.begin(), databases_.end(), database), databases_.end());
}

// ---------------------------------------------------------------------------

TDatabase::TDatabase(TComponent* owner) : TComponent(owner), params_(std::make_unique<TStringList>()) {
  // Registered while still nameless; FindDatabase cannot return it until it gets a name, as it
  // refuses empty ones.
  DefaultSession()->AddDatabase(this);
}

TDatabase::~TDatabase() {
  Destroying();
  // An exception leaving a destructor would end the program, so errors from closing, including
  // those of event handlers, stop here.
  try {
    Close();
  } catch (...) {
  }
  // Loops over a copy, because RemoveDataSet changes datasets_.
  for (TDBDataSet* ds : std::vector<TDBDataSet*>(datasets_)) RemoveDataSet(ds);
  DefaultSession()->RemoveDatabase(this);
}

TSession* TDatabase::Session() const { return DefaultSession(); }

void TDatabase::Loaded() {
  // The base call has to come first: it ends the loading state, during which SetConnected would
  // only store the value again.
  TComponent::Loaded();
  if (streamed_connected_) SetConnected(true);
}

void TDatabase::SetDatabaseName(const AnsiString& value) {
  if (value == database_name_) return;
  if (connected_) DatabaseError(SDatabaseOpen, this);
  TDatabase* other = DefaultSession()->FindDatabase(value);
  // `other` can be this database itself, when the new name differs from the old one but SameName
  // treats them as equal. Several databases may have an empty name.
  if (other && other != this && !value.empty()) DatabaseError(Format(SDuplicateDatabaseName, {value}), this);
  database_name_ = value;
}

void TDatabase::SetAliasName(const AnsiString& value) {
  if (connected_) DatabaseError(SDatabaseOpen, this);
  alias_name_ = value;
  // Alias and driver name exclude each other: setting one clears the other, while setting an empty
  // value leaves the other alone.
  if (!value.empty()) driver_name_.clear();
}

void TDatabase::SetDriverName(const AnsiString& value) {
  if (connected_) DatabaseError(SDatabaseOpen, this);
  driver_name_ = value;
  if (!value.empty()) alias_name_.clear();
}

AnsiString TDatabase::AliasParam(std::string_view name) const {
  AnsiString v = params_->Values(AnsiString(name));
  // A parameter of the database's own wins; one that is missing or empty falls back to the alias.
  // The IsAlias test keeps a dangling alias name from raising here.
  if (v.empty() && !alias_name_.empty() && DefaultSession()->IsAlias(alias_name_)) {
    TStringList ap;
    DefaultSession()->GetAliasParams(alias_name_, &ap);
    v = ap.Values(AnsiString(name));
  }
  return v;
}

AnsiString TDatabase::Directory() const { return NormalPath(AliasParam("PATH")); }

// Stored as the database's own parameter, so it overrides the path of an alias.
void TDatabase::SetDirectory(const AnsiString& value) { params_->SetValues("PATH", value); }

bool TDatabase::DefaultDriverIsDBase() const {
  AnsiString d = UpperCase(AliasParam("DEFAULT DRIVER"));
  // The driver name counts only when neither the parameters nor the alias give a default driver.
  // With nothing set anywhere the result is false.
  if (d.empty()) d = UpperCase(driver_name_);
  return d == "DBASE";
}

bool TDatabase::EnableBCD() const { return UpperCase(Trim(AliasParam("ENABLE BCD"))) == "TRUE"; }

void TDatabase::SetConnected(bool value) {
  if (ComponentState().Contains(csReading) || ComponentState().Contains(csLoading)) {
    // While the component is being read, properties the connection depends on may not be set yet,
    // so the wish is kept for Loaded.
    streamed_connected_ = value;
    return;
  }
  if (value == connected_) return;
  if (value) {
    // Runs before the checks and while connected_ is false, so a handler can still set the alias
    // or the path. If a check below raises, the database stays disconnected.
    if (BeforeConnect) BeforeConnect(this);
    if (!alias_name_.empty() && !DefaultSession()->IsAlias(alias_name_))
      DbiError(DBIERR_NA, Format(SUnknownAlias, {alias_name_}));
    AnsiString dir = Directory();
    if (dir.empty()) dir = ".";
    if (!IsDirectory(os::ResolvePath(dir))) DbiError(DBIERR_DIRNOACCESS, "Directory: " + dir);
    // Done before connected_ is set and before AfterConnect, whose handlers may open tables.
    dbe::RecoverTransactions(os::ResolvePath(dir));
    connected_ = true;
    if (AfterConnect) AfterConnect(this);
  } else {
    if (BeforeDisconnect) BeforeDisconnect(this);
    // With the datasets closed first, Rollback has no active ones left to refresh. connected_
    // stays true until both steps are done.
    CloseDataSets();
    if (in_transaction_) Rollback();
    connected_ = false;
    if (AfterDisconnect) AfterDisconnect(this);
  }
}

void TDatabase::CloseDataSets() {
  // Loops over a copy, so a dataset may leave datasets_ while it closes.
  for (TDBDataSet* ds : std::vector<TDBDataSet*>(datasets_)) ds->Close();
}

TDBDataSet* TDatabase::DataSets(int index) const {
  if (index < 0 || index >= DataSetCount()) throw EListError(Format("List index out of bounds (%d)", {index}));
  return datasets_[index];
}

void TDatabase::AddDataSet(TDBDataSet* dataset) {
  if (std::find(datasets_.begin(), datasets_.end(), dataset) == datasets_.end()) datasets_.push_back(dataset);
}

void TDatabase::RemoveDataSet(TDBDataSet* dataset) {
  datasets_.erase(std::remove(datasets_.begin(), datasets_.end(), dataset), datasets_.end());
}

void TDatabase::StartTransaction() {
  if (!connected_) DatabaseError(SDatabaseClosed, this);
  if (in_transaction_) DatabaseError(SInTransaction, this);
  tx_ = std::make_unique<dbe::Transaction>();
  // Set before the loop, since JoinTransaction ignores tables while no transaction is running.
  // Tables opened later have to come in through JoinTransaction themselves.
  in_transaction_ = true;
  for (TDBDataSet* ds : datasets_)
    if (ds->Handle()) JoinTransaction(ds->Handle()->GetTable().shared_from_this());
}

void TDatabase::JoinTransaction(const std::shared_ptr<dbe::Table>& table) {
  // Query answers and memory tables belong to no database file.
  if (!in_transaction_ || !tx_ || table->IsTemporary()) return;
  tx_->Join(table);
}

void TDatabase::Commit() {
  if (!in_transaction_) DatabaseError(SNotInTransaction, this);
  // The state is cleared before the commit is tried, so a failure also ends the transaction: a
  // Rollback after it raises SNotInTransaction, and a new StartTransaction is allowed.
  in_transaction_ = false;
  std::unique_ptr<dbe::Transaction> tx = std::move(tx_);
  try {
    tx->Commit();
  } catch (...) {
    // Nothing was committed: the datasets show the files as they are.
    for (TDBDataSet* ds : datasets_)
      if (ds->Active() && ds->Handle()) ds->Handle()->Invalidate();
    throw;
  }
}

void TDatabase::Rollback() {
  if (!in_transaction_) DatabaseError(SNotInTransaction, this);
  in_transaction_ = false;
  std::unique_ptr<dbe::Transaction> tx = std::move(tx_);
  // The files are restored first; then each active dataset has its handle invalidated before
  // Refresh, so it reads the restored rows.
  tx->Rollback();
  for (TDBDataSet* ds : datasets_)
    if (ds->Active()) {
      if (ds->Handle()) ds->Handle()->Invalidate();
      ds->Refresh();
    }
}
