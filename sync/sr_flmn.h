// TFileServerManager: the network manager of file-server tasks. The shared
// store is a database directory every workstation opens (the shell's shared
// TDatabase) and the task's shared directory: the users file
// Users\Users.ini, the remote settings System\settings.ini, the table
// "rights" and the lock files of the update lock (lockfiles.h). It also
// copies shared files into the workstation's task tree on demand.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "shell/core/netmn.h"
#include "sync/lockfiles.h"

class TDatabase;
class TLocUserList;
class TZSIniFile;
class TTableRightsList;

class TFileServerManager : public TNetworkManager {
  ZOT_CLASS(TFileServerManager, TNetworkManager)

 public:
  TFileServerManager(TDatabase* sharedDatabase, AnsiString sharedPath);
  ~TFileServerManager() override;

  TDatabase* SharedDatabase = nullptr;  // not owned
  AnsiString SharedPath;                // normalised, ends in a backslash
  bool UseLocalRightsAndUsers = false;

  int Login(AnsiString userName, AnsiString password) override;
  void Logout() override;
  void GetUsers(Variant& users) override;

  bool SectionExistsN(AnsiString section) override;
  bool ValueExistsN(AnsiString section, AnsiString ident) override;
  void EraseSectionN(AnsiString section) override;
  void DeleteKeyN(AnsiString section, AnsiString ident) override;
  void ReadSectionsN(TStrings* list) override;
  void ReadSectionValuesN(AnsiString section, TStrings* list) override;
  void ReadIntegerN(AnsiString section, AnsiString ident, long& value, long def) override;
  void ReadDoubleN(AnsiString section, AnsiString ident, double& value, double def) override;
  void ReadBoolN(AnsiString section, AnsiString ident, bool& value, bool def) override;
  void ReadStringN(AnsiString section, AnsiString ident, AnsiString& value, AnsiString def) override;
  void ReadDateN(AnsiString section, AnsiString ident, TDateTime& value, TDateTime def) override;
  void WriteIntegerN(AnsiString section, AnsiString ident, long value) override;
  void WriteDoubleN(AnsiString section, AnsiString ident, double value) override;
  void WriteBoolN(AnsiString section, AnsiString ident, bool value) override;
  void WriteStringN(AnsiString section, AnsiString ident, AnsiString value) override;
  void WriteDateN(AnsiString section, AnsiString ident, TDateTime value) override;

  bool lorsLoadIfNecessary(const AnsiString localPath) override;
  bool lorsLoadIfNotExist(const AnsiString localPath) override;
  bool lorsLoadIfUpdated(const AnsiString localPath) override;
  bool lorsLoadOnceIfUpdated(const AnsiString localPath) override;
  bool lorsLoadAlways(const AnsiString localPath) override;
  bool lorsFileExists(const AnsiString localPath) override;

  // (Re)reads the users of the shared users file (the local one with
  // UseLocalRightsAndUsers).
  void readUsers();
  TLocUserList* UsersList() { return users_.get(); }
  // Adds the logged-in user's rights for one table to the list.
  void ReceiveUserRights(AnsiString tableName, TTableRightsList* list);
  // The remote settings file, or null when it cannot be opened.
  TZSIniFile* getRemote();
  // Opens the shared database when it is not connected.
  void CheckConnection();
  AnsiString GetSharedDatabaseName() const;

  // The update lock (both take the one exclusive lock). Synchronisation
  // needs a logged-in user with an id: without one they raise.
  void ReadLock();
  void WriteLock();
  void UnLock();
  bool LockHeld() const { return lock_.Held(); }
  TUpdateLock& UpdateLock() { return lock_; }

  // Fetch steps. The local root is the task's root directory (the first of
  // the configuration's directories) unless set for the manager.
  AnsiString LocalRoot;
  // Splits a canonical local directory into the part below the local root;
  // false for a directory outside it.
  bool lorsParseMainPath(const AnsiString& directory, AnsiString& relative) const;
  // Copies a shared file over a local one (temporary file, then rename).
  bool lorsLoadFile(const AnsiString& sharedPath, const AnsiString& localPath);
  bool lorsIsFileUpdated(const AnsiString& localPath) const;
  void lorsAddFileIsUpdated(const AnsiString& localPath);

 private:
  void CheckSyncLogin();
  AnsiString RootDir() const;
  // The canonical local path and the shared path it maps to; false when the
  // path leaves the local root or names nothing below it.
  bool Map(const AnsiString& localPath, AnsiString& canonical, AnsiString& shared) const;

  std::unique_ptr<TLocUserList> users_;
  std::unique_ptr<TZSIniFile> shared_settings_;
  std::set<std::string> updated_files_;
  TUpdateLock lock_;
};
