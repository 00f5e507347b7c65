// TFileServerManager: log-in against the shared users file, the users list,
// table rights from the shared table "rights", the remote settings and the
// update lock. The fetch operations are in sr_flmn_lors.cpp.
#include "sync/sr_flmn.h"

#include "platform/rtl/classinfo.h"

#include "comps/tables/clrights.h"
#include "platform/db/dbierrors.h"
#include "platform/db/fields.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "platform/os/paths.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/variant.h"
#include "shell/core/bigini.h"
#include "shell/core/global.h"
#include "shell/core/locusers.h"

// Logs a user in against the users file, collects that user's table rights, takes the update lock
// and gives access to the shared settings. Login sets UserID, which ReceiveUserRights matches
// against the rights rows and WriteLock passes to the lock, so it has to come first. The settings
// methods go through getRemote, which opens the file on first use and keeps it; without the file,
// reads give the caller's default and writes do nothing. lock_ is constructed from the normalised
// SharedPath, so SharedPath must stay declared before it in the class.
TFileServerManager::TFileServerManager(TDatabase* sharedDatabase, AnsiString sharedPath)
    : SharedDatabase(sharedDatabase), SharedPath(NormalDir(sharedPath)), lock_(SharedPath) {
  // Turns a user id into a name for the lock. The users are reread at each call, and an id not in
  // the list is returned unchanged.
  lock_.UserNameOf = [this](const AnsiString& id) -> AnsiString {
    readUsers();
    TLocUserItem* u = users_->FindUserByID(id);
    return u ? u->Name : id;
  };
  // Workstations whose shared file system keeps no byte-range locks agree on
  // marker mode through the shared settings (docs/sync.md).
  if (TZSIniFile* ini = getRemote()) {
    // The comparison ignores case; a missing key or any other value leaves the lock's mode as it
    // was.
    if (AnsiCompareText(ini->ReadString("Sync", "LockMode", "locks"), "markers") == 0)
      lock_.Mode = TLockMode::Markers;
  }
}

TFileServerManager::~TFileServerManager() {
  // A lock still held is released: its marker would otherwise stand until a
  // check recognised it as left behind.
  try {
    // An exception must not leave a destructor, as that would end the program, so a failed release
    // is swallowed.
    lock_.Unlock();
  } catch (...) {
  }
}

void TFileServerManager::readUsers() {
  // The list is created on the first read and refilled afterwards; until then UsersList() returns
  // null.
  if (!users_) users_ = std::make_unique<TLocUserList>();
  users_->Clear();
  // Chosen at each read, because UseLocalRightsAndUsers is public and may change between calls.
  users_->FolderPath = UseLocalRightsAndUsers ? RootDir() : SharedPath;
  users_->LoadFromFile();
}

int TFileServerManager::Login(AnsiString userName, AnsiString password) {
  // A second login is refused before the name or password is looked at; Logout has to come first.
  if (LoggedIn) return lcAlreadyActive;
  try {
    readUsers();
    TLocUserItem* user = users_->FindByName(userName);
    // The entry found counts only if its name equals the typed one apart from case.
    if (!user || AnsiCompareText(user->Name, userName) != 0) return lcUnknownUser;
    if (!user->CheckPassword(password)) return lcBadPassword;
    // Takes the spelling from the users file rather than the one typed.
    UserName = user->Name;
    Password.clear();  // checked; nothing needs it afterwards
    UserID = user->ID;
    SessionID.clear();
    // Set last, so a failed check or an exception leaves the manager logged out.
    LoggedIn = true;
    return lcOk;
  } catch (...) {
    return lcError;
  }
}

// UserName and UserID keep their values, which is why CheckSyncLogin tests LoggedIn as well as the
// id.
void TFileServerManager::Logout() { LoggedIn = false; }

void TFileServerManager::GetUsers(Variant& users) {
  readUsers();
  int n = users_->Count();
  // One row per user and two columns, name then id: three users give rows 0 to 2 and columns 0 to
  // 1.
  users = VarArrayCreate({0, n - 1, 0, 1}, varVariant);
  for (int i = 0; i < n; ++i) {
    VarArrayPut(users, Variant(users_->GetItem(i)->Name), {i, 0});
    VarArrayPut(users, Variant(users_->GetItem(i)->ID), {i, 1});
  }
}

void TFileServerManager::ReceiveUserRights(AnsiString tableName, TTableRightsList* list) {
  if (UseLocalRightsAndUsers) {
    // Local mode grants full rights under owner 0 and returns before the shared database is
    // touched.
    list->AddClientRight(0, rightAll);
    return;
  }
  CheckConnection();
  TTable rights(nullptr);
  rights.SetDatabaseName(GetSharedDatabaseName());
  rights.SetTableType(ttParadox);
  rights.SetTableName("rights");
  // The user's rows are picked in code: the id is never put into a filter text.
  rights.Open();
  // Closes the table on every way out, exceptions included. It is declared after rights and so is
  // destroyed before it.
  struct Closer {
    TTable& t;
    ~Closer() { t.Close(); }
  } closer{rights};
  TField* usr = rights.FieldByName("USR");
  TField* tname = rights.FieldByName("TNAME");
  TField* owr = rights.FieldByName("OWR");
  TField* edit = rights.FieldByName("EDIT_RIGHT");
  TField* del = rights.FieldByName("DELETE_RIGHT");
  TField* ins = rights.FieldByName("INSERT_RIGHT");
  for (rights.First(); !rights.Eof(); rights.Next()) {
    try {
      // The id must match exactly after trimming, while the table name below is compared without
      // regard to case.
      if (Trim(usr->AsString()) != UserID) continue;
      if (AnsiCompareText(Trim(tname->AsString()), tableName) != 0) continue;
      // Edit 1, delete 0 and insert 1 give rightEdit | rightInsert. A row with three zeros still
      // adds an entry, with mask 0.
      int mask = (edit->AsInteger() ? rightEdit : 0) | (del->AsInteger() ? rightDelete : 0) |
                 (ins->AsInteger() ? rightInsert : 0);
      // StrToInt raises when OWR holds no number; the handler below then drops this row and the
      // loop goes on.
      list->AddClientRight(StrToInt(Trim(owr->AsString())), mask);
    } catch (const Exception&) {
      // a row that cannot be read counts for nothing
    }
  }
}

TZSIniFile* TFileServerManager::getRemote() {
  if (!shared_settings_) {
    try {
      shared_settings_ = std::make_unique<TZSIniFile>(SharedPath + "System\\settings.ini");
    } catch (...) {
      // The pointer stays null after a failure, so the next call tries to open the file again.
      shared_settings_.reset();
    }
  }
  return shared_settings_.get();
}

void TFileServerManager::CheckConnection() {
  // Without a shared database object this does nothing.
  if (SharedDatabase && !SharedDatabase->Connected()) SharedDatabase->Open();
}

AnsiString TFileServerManager::GetSharedDatabaseName() const {
  return SharedDatabase ? SharedDatabase->DatabaseName() : AnsiString();
}

void TFileServerManager::CheckSyncLogin() {
  if (!LoggedIn || UserID.empty()) DatabaseError("Synchronisation requires a logged-in user with an id");
}

void TFileServerManager::ReadLock() { WriteLock(); }

void TFileServerManager::WriteLock() {
  // Raises before the lock is touched, so it is never requested with an empty id.
  CheckSyncLogin();
  lock_.Lock(UserID);
}

// Asks for no login, so a lock can still be released after Logout.
void TFileServerManager::UnLock() { lock_.Unlock(); }

// --- remote settings ------------------------------------------------------------

bool TFileServerManager::SectionExistsN(AnsiString section) {
  TZSIniFile* f = getRemote();
  // A settings file that cannot be opened looks the same as a missing section.
  return f && f->SectionExists(section);
}

bool TFileServerManager::ValueExistsN(AnsiString section, AnsiString ident) {
  TZSIniFile* f = getRemote();
  return f && f->ValueExists(section, ident);
}

void TFileServerManager::EraseSectionN(AnsiString section) {
  if (TZSIniFile* f = getRemote()) f->EraseSection(section);
}

void TFileServerManager::DeleteKeyN(AnsiString section, AnsiString ident) {
  if (TZSIniFile* f = getRemote()) f->DeleteKey(section, ident);
}

void TFileServerManager::ReadSectionsN(TStrings* list) {
  // Without the file the list is not touched and keeps what the caller had in it.
  if (TZSIniFile* f = getRemote()) f->ReadSections(list);
}

void TFileServerManager::ReadSectionValuesN(AnsiString section, TStrings* list) {
  if (TZSIniFile* f = getRemote()) f->ReadSectionValues(section, list);
}

void TFileServerManager::ReadIntegerN(AnsiString section, AnsiString ident, long& value, long def) {
  // The default is stored first, so value is defined even when there is no settings file; the
  // other typed reads do the same.
  value = def;
  if (TZSIniFile* f = getRemote()) value = f->ReadInteger(section, ident, static_cast<int>(def));
}

void TFileServerManager::ReadDoubleN(AnsiString section, AnsiString ident, double& value, double def) {
  value = def;
  if (TZSIniFile* f = getRemote()) value = f->ReadFloat(section, ident, def);
}

void TFileServerManager::ReadBoolN(AnsiString section, AnsiString ident, bool& value, bool def) {
  value = def;
  if (TZSIniFile* f = getRemote()) value = f->ReadBool(section, ident, def);
}

void TFileServerManager::ReadStringN(AnsiString section, AnsiString ident, AnsiString& value, AnsiString def) {
  value = def;
  if (TZSIniFile* f = getRemote()) value = f->ReadString(section, ident, def);
}

void TFileServerManager::ReadDateN(AnsiString section, AnsiString ident, TDateTime& value, TDateTime def) {
  value = def;
  // The settings file handles dates as doubles, hence the casts here and in WriteDateN.
  if (TZSIniFile* f = getRemote()) value = TDateTime(f->ReadDate(section, ident, static_cast<double>(def)));
}

void TFileServerManager::WriteIntegerN(AnsiString section, AnsiString ident, long value) {
  // Without the file the value is dropped and the caller gets no error, as in the other write
  // methods.
  if (TZSIniFile* f = getRemote()) f->WriteInteger(section, ident, static_cast<int>(value));
}

void TFileServerManager::WriteDoubleN(AnsiString section, AnsiString ident, double value) {
  if (TZSIniFile* f = getRemote()) f->WriteFloat(section, ident, value);
}

void TFileServerManager::WriteBoolN(AnsiString section, AnsiString ident, bool value) {
  if (TZSIniFile* f = getRemote()) f->WriteBool(section, ident, value);
}

void TFileServerManager::WriteStringN(AnsiString section, AnsiString ident, AnsiString value) {
  if (TZSIniFile* f = getRemote()) f->WriteString(section, ident, value);
}

void TFileServerManager::WriteDateN(AnsiString section, AnsiString ident, TDateTime value) {
  if (TZSIniFile* f = getRemote()) f->WriteDate(section, ident, static_cast<double>(value));
}

ZOT_CLASS_INFO(TFileServerManager) {}
