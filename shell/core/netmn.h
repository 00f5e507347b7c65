// TNetworkManager: the manager through which the main program reaches the
// shared store of a file-server or network task (log-in, the task's users,
// the remote "N" settings shared by all workstations, on-demand fetching of
// shared files). Abstract: the file-server and the CORBA managers implement it.
#pragma once

#include <functional>
#include <memory>

#include "platform/rtl/ansistring.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/object.h"

class TStrings;
class Variant;
struct TCompanyItem;

// Log-in codes of Login, the contract between the managers and the user dialog.
inline constexpr int lcOk = 0;              // logged in
inline constexpr int lcAlreadyActive = -1;  // a user is logged in already (or the server says so)
inline constexpr int lcCannotLogin = -2;    // the user cannot be logged in
inline constexpr int lcBadPassword = -3;    // wrong password
inline constexpr int lcUnknownUser = -4;    // unknown user name
inline constexpr int lcError = -5;          // the log-in failed with an error

class TNetworkManager : public TObject {
  ZOT_CLASS(TNetworkManager, TObject)

 public:
  TNetworkManager() = default;
  ~TNetworkManager() override;

  // Written only by the implementations' Login and Logout. The user dialog
  // wipes Password as soon as Login has answered: nothing reads it afterwards.
  bool LoggedIn = false;
  AnsiString UserName;
  AnsiString Password;
  AnsiString SessionID;  // issued by the application server; empty in file-server mode
  AnsiString UserID;     // copied into the chosen user after log-in; sent by the loaders

  virtual int Login(AnsiString userName, AnsiString password) = 0;
  virtual void Logout() = 0;
  // A two-dimensional variant array: one row per user, column 0 the name,
  // column 1 the id, both strings.
  virtual void GetUsers(Variant& users) = 0;

  // The remote settings: one ini-style store shared by all workstations.
  // Every read delivers `def` unless the store holds the value.
  virtual bool SectionExistsN(AnsiString section) = 0;
  virtual bool ValueExistsN(AnsiString section, AnsiString ident) = 0;
  virtual void EraseSectionN(AnsiString section) = 0;
  virtual void DeleteKeyN(AnsiString section, AnsiString ident) = 0;
  virtual void ReadSectionsN(TStrings* list) = 0;
  virtual void ReadSectionValuesN(AnsiString section, TStrings* list) = 0;
  virtual void ReadIntegerN(AnsiString section, AnsiString ident, long& value, long def) = 0;
  virtual void ReadDoubleN(AnsiString section, AnsiString ident, double& value, double def) = 0;
  virtual void ReadBoolN(AnsiString section, AnsiString ident, bool& value, bool def) = 0;
  virtual void ReadStringN(AnsiString section, AnsiString ident, AnsiString& value, AnsiString def) = 0;
  virtual void ReadDateN(AnsiString section, AnsiString ident, TDateTime& value, TDateTime def) = 0;
  virtual void WriteIntegerN(AnsiString section, AnsiString ident, long value) = 0;
  virtual void WriteDoubleN(AnsiString section, AnsiString ident, double value) = 0;
  virtual void WriteBoolN(AnsiString section, AnsiString ident, bool value) = 0;
  virtual void WriteStringN(AnsiString section, AnsiString ident, AnsiString value) = 0;
  virtual void WriteDateN(AnsiString section, AnsiString ident, TDateTime value) = 0;

  // On-demand fetching of a file of the workstation's copy of the task tree,
  // given by its full local path.
  virtual bool lorsLoadIfNecessary(const AnsiString localPath) = 0;
  virtual bool lorsLoadIfNotExist(const AnsiString localPath) = 0;
  virtual bool lorsLoadIfUpdated(const AnsiString localPath) = 0;
  virtual bool lorsLoadOnceIfUpdated(const AnsiString localPath) = 0;
  virtual bool lorsLoadAlways(const AnsiString localPath) = 0;
  virtual bool lorsFileExists(const AnsiString localPath) = 0;

  // The table loaders the manager's mode made for the task (the entries
  // table's and the glossary table's), freed with the manager; the host
  // services hand them to the tables macros open. None by default.
  virtual TObject* EntriesLoader() const { return nullptr; }
  virtual TObject* GlossaryLoader() const { return nullptr; }
};

// Makes the network manager of a shared task (type 1 or 2). The synchronisation
// layer makes it and the program gives it to the main window; without one a
// shared task cannot be opened.
using TNetworkManagerFactory = std::function<std::unique_ptr<TNetworkManager>(const TCompanyItem& task)>;
