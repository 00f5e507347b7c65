// TORBManager: the network manager of network tasks, a client of the
// application server's session object over IIOP (omniORB).
//
// Locating the server: the session object is resolved by its object id
// ("ZActiveSyncServerObject") as an initial reference of the ORB, so the
// server's address comes from the ORB's own configuration: the program's
// command line (-ORBDefaultInitRef corbaloc::host:port, or -ORBInitRef
// ZActiveSyncServerObject=...), the ORB's configuration file or its
// environment. Time-outs: ConnectionTimeout bounds opening a connection,
// ReceiveTimeout the whole request (omniORB has one per-call time-out, which
// covers sending too); a server that stops answering gives an Exception
// with the ORB's exception name, never a hang.
//
// Passwords travel as the server's interface carries them (plain text on
// the wire): network mode relies on the network's own protection.
#pragma once

#include <memory>

#include "shell/core/netmn.h"

class TORBManager : public TNetworkManager {
  ZOT_CLASS(TORBManager, TNetworkManager)

 public:
  TORBManager();
  ~TORBManager() override;

  // Seconds.
  unsigned long SendTimeout = 30;
  unsigned long ReceiveTimeout = 30;
  unsigned long ConnectionTimeout = 45;

  // The command line the ORB is initialised with (the program's own; set
  // once by main). Without it the ORB starts with no arguments.
  static void SetOrbArguments(int argc, char** argv);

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

  // Network mode keeps no copy of the task tree to fetch: all answer true.
  bool lorsLoadIfNecessary(const AnsiString localPath) override;
  bool lorsLoadIfNotExist(const AnsiString localPath) override;
  bool lorsLoadIfUpdated(const AnsiString localPath) override;
  bool lorsLoadOnceIfUpdated(const AnsiString localPath) override;
  bool lorsLoadAlways(const AnsiString localPath) override;
  bool lorsFileExists(const AnsiString localPath) override;

  virtual void InitORB();
  // The connection probe: raises Exception "No connection" unless the
  // server answers 999; ORB failures pass as an Exception with their name.
  void CheckConnection();

  struct Impl;
  Impl* GetImpl() const { return impl_.get(); }

 private:
  std::unique_ptr<Impl> impl_;
};

// The manager's time-outs from the registry key "CORBASettings" under the
// program's key ("ActiveServerConnTimeout" 30, "ActiveServerSendTimeout" 30,
// "ActiveServerReceiveTimeout" 60); a missing value, or one holding -1, is
// written back with its default.
void ApplyCorbaSettings(TORBManager* manager);
