// The table loaders of network tasks: TPDCorbaLoader (entries tables) and
// TGlsCorbaLoader (glossaries) move the records of one table between the
// workstation's local table and the application server's table objects
// (PDTable, GlsTable) over CORBA, in record packets (recpacket.h).
//
// Both share one engine (TCorbaLoaderCore) and the file-server mode's
// reconcile table, conflict pass and conflict dialog (reconcile.h,
// flshared.h). What the engine guarantees beyond a plain exchange:
// - a load reads every record the replies carry, and a server that keeps
//   answering `Partial` is stopped with an error after MaxLoadParts parts
//   (or at once when a partial reply brings nothing);
// - a load, a refresh and the local side of an apply each write the local
//   tables in one transaction, so a failure part-way leaves them as before;
// - rows the server applied leave the update table in their own
//   transaction before any decision is carried out, also when the user
//   stops the conflict pass: they are never sent twice;
// - conflicts are matched with update-table rows by key, never by order;
// - every server call is bounded by the loader's time-outs: a lost server
//   ends the operation with an Exception naming the ORB's exception.
#pragma once

#include <memory>

#include "comps/tables/glstable.h"
#include "comps/tables/pdtable.h"
#include "sync/flshared.h"

class TORBManager;

class TCorbaLoaderCore {
 public:
  TCorbaLoaderCore(TORBManager* manager, int receiveTimeout);
  virtual ~TCorbaLoaderCore();

  TORBManager* Manager = nullptr;
  std::unique_ptr<TRightsList> RightsCache;
  TReconcileRecordEvent OnReconcileRecord;
  TReconcileBeginEvent OnReconcileBegin;
  TReconcileEndEvent OnReconcileEnd;

  // Seconds. omniORB bounds opening a connection (ConnectionTimeout) and a
  // whole request, sending included (ReceiveTimeout); SendTimeout is kept
  // for the settings and bounds nothing of its own.
  int SendTimeout = 60;
  int ReceiveTimeout = 660;
  int ConnectionTimeout = 60;
  // Records in one part of a transfer.
  int PartialRecNumber = 10000;
  // The most parts one load reads before it gives up on the server.
  int MaxLoadParts = 100000;

  // The object handed to OnReconcileEnd.
  TObject* Sender = nullptr;

  struct Impl;
  Impl* GetImpl() const { return impl_.get(); }

 protected:
  std::unique_ptr<Impl> impl_;
};

class TPDCorbaLoader : public TPDLoader, public TCorbaLoaderCore {
  ZOT_CLASS(TPDCorbaLoader, TPDLoader)
 public:
  explicit TPDCorbaLoader(TORBManager* manager);
  ~TPDCorbaLoader() override;

  void Load(TPDTable* table) override;
  void Refresh(TPDTable* table, bool& deleted) override;
  void Transfer(TPDTable* table) override;
  int RecordsCount(TPDTable* table) override;
  int Apply(TPDTable* table, TTable* updTable, bool& deleted) override;
  void UserRights(TPDTable* table) override;
  int ChangeCount(TPDTable* table) override;
};

class TGlsCorbaLoader : public TGlsLoader, public TCorbaLoaderCore {
  ZOT_CLASS(TGlsCorbaLoader, TGlsLoader)
 public:
  explicit TGlsCorbaLoader(TORBManager* manager);
  ~TGlsCorbaLoader() override;

  void Load(TGlsTable* table) override;
  void Refresh(TGlsTable* table) override;
  void Transfer(TGlsTable* table) override;
  int RecordsCount(TGlsTable* table) override;
  int Apply(TGlsTable* table, TTable* updTable) override;
  void UserRights(TGlsTable* table) override;
  int ChangeCount(TGlsTable* table) override;
};

// The loaders' values from the registry key "CORBASettings" under the
// program's key ("PDLoader..." or "GlsLoader..." ConnTimeout 30,
// SendTimeout 60, ReceiveTimeout 180, PartialRecNumber 20000); a missing
// value, or one holding -1, is written back with its default.
void ApplyLoaderSettings(TCorbaLoaderCore* loader, const char* prefix);
