// TSession and TDatabase: aliases (names of directories), the private
// directory, the open databases and their datasets, and local transactions
// over the table files a database's datasets write.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/db/dbierrors.h"
#include "platform/rtl/component.h"
#include "platform/rtl/stringlist.h"

class TDatabase;
class TDBDataSet;
namespace dbe {
class Table;
class Transaction;
}

class TSession : public TComponent {
  ZOT_CLASS(TSession, TComponent)
 public:
  explicit TSession(TComponent* owner);
  ~TSession() override;

  const AnsiString& PrivateDir() const { return private_dir_; }
  void SetPrivateDir(const AnsiString& value) { private_dir_ = value; }
  AnsiString NetFileDir;
  bool Active() const { return true; }

  // Aliases: a name for a directory with a default driver.
  void AddStandardAlias(const AnsiString& name, const AnsiString& path, const AnsiString& defaultDriver);
  void AddAlias(const AnsiString& name, const AnsiString& driver, TStrings* params);
  void DeleteAlias(const AnsiString& name);
  bool IsAlias(const AnsiString& name) const;
  void GetAliasNames(TStrings* list) const;
  void GetAliasParams(const AnsiString& name, TStrings* list) const;
  AnsiString GetAliasDriverName(const AnsiString& name) const;
  void SaveConfigFile() {}

  // Databases.
  int DatabaseCount() const { return static_cast<int>(databases_.size()); }
  TDatabase* Databases(int index) const;
  TDatabase* FindDatabase(std::string_view name) const;
  // The database of that name, connected; an alias or a directory path gets
  // a temporary database that closes with its last dataset.
  TDatabase* OpenDatabase(const AnsiString& name);
  void CloseDatabase(TDatabase* database);
  void GetDatabaseNames(TStrings* list) const;
  // Table files of a database's directory ("*.db", "*.dbf"), without the
  // directory; with extensions when asked.
  void GetTableNames(const AnsiString& databaseName, const AnsiString& pattern, bool extensions,
                     bool systemTables, TStrings* list);

  // Called by databases.
  void AddDatabase(TDatabase* database);
  void RemoveDatabase(TDatabase* database);

 private:
  struct Alias {
    AnsiString Name;
    AnsiString Driver;
    std::unique_ptr<TStringList> Params;
  };
  const Alias* FindAlias(std::string_view name) const;
  AnsiString private_dir_;
  std::vector<Alias> aliases_;
  std::vector<TDatabase*> databases_;
};

// The default session.
TSession* DefaultSession();
extern TSession* Session;
// The directory of an alias (RX's GetAliasPath); "" when it is no alias.
AnsiString GetAliasPath(const AnsiString& aliasName);

class TDatabase : public TComponent {
  ZOT_CLASS(TDatabase, TComponent)
 public:
  explicit TDatabase(TComponent* owner);
  ~TDatabase() override;

  const AnsiString& DatabaseName() const { return database_name_; }
  void SetDatabaseName(const AnsiString& value);
  const AnsiString& AliasName() const { return alias_name_; }
  void SetAliasName(const AnsiString& value);
  const AnsiString& DriverName() const { return driver_name_; }
  void SetDriverName(const AnsiString& value);
  TStrings* Params() const { return params_.get(); }
  bool Connected() const { return connected_; }
  void SetConnected(bool value);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }
  void CloseDataSets();
  bool IsSQLBased() const { return false; }
  bool KeepConnection = true;
  bool LoginPrompt = false;
  bool ReadOnly = false;
  bool Exclusive = false;
  bool Temporary() const { return temporary_; }
  void SetTemporary(bool value) { temporary_ = value; }
  TSession* Session() const;

  // The directory of the database: PATH= of Params, else the alias's path.
  AnsiString Directory() const;
  void SetDirectory(const AnsiString& value);
  // DEFAULT DRIVER= ("PARADOX" unless "DBASE"); ENABLE BCD= ("TRUE" keeps
  // BCD fields as BCD, otherwise they read as float fields).
  bool DefaultDriverIsDBase() const;
  bool EnableBCD() const;

  int DataSetCount() const { return static_cast<int>(datasets_.size()); }
  TDBDataSet* DataSets(int index) const;

  // Local transactions over the tables the database's datasets (and its
  // queries) write: Commit commits every table file written or none, also
  // when the process is killed during the commit; Rollback undoes exactly
  // the writes made since StartTransaction, whatever the tables' open mode
  // (dbe::Transaction).
  void StartTransaction();
  void Commit();
  void Rollback();
  bool InTransaction() const { return in_transaction_; }
  void ApplyUpdates(std::initializer_list<TDBDataSet*>) {}

  TNotifyEvent AfterConnect, AfterDisconnect, BeforeConnect, BeforeDisconnect;

  // Called by datasets.
  void AddDataSet(TDBDataSet* dataset);
  void RemoveDataSet(TDBDataSet* dataset);
  void JoinTransaction(const std::shared_ptr<dbe::Table>& table);
  int RefCount = 0;  // Session.OpenDatabase minus CloseDatabase
  void Loaded() override;

 private:
  AnsiString AliasParam(std::string_view name) const;
  AnsiString database_name_, alias_name_, driver_name_;
  std::unique_ptr<TStringList> params_;
  bool connected_ = false;
  bool temporary_ = false;
  bool streamed_connected_ = false;
  bool in_transaction_ = false;
  std::vector<TDBDataSet*> datasets_;
  std::unique_ptr<dbe::Transaction> tx_;
};
