// The network mode's part of a task start: the manager of a network task
// (the CORBA manager) with its two loaders, their values and the manager's
// time-outs from the registry, and their conflict events bound to the
// program's conflict dialog; and the installation of that into the main
// window's factory of shared tasks' managers, beside the file-server mode.
#pragma once

#include <memory>

#include "sync/fsinstall.h"
#include "sync/net/corbaload.h"
#include "sync/net/sr_orbmn.h"

class TfmReconcile;
struct TCompanyItem;

class TNetworkTask : public TORBManager {
  ZOT_CLASS(TNetworkTask, TORBManager)
 public:
  // Reads the time-outs (manager, then glossary loader, then entries
  // loader); the loaders' conflict events go to `dialog` when one is given.
  explicit TNetworkTask(TfmReconcile* dialog);
  ~TNetworkTask() override;
  TObject* EntriesLoader() const override { return PDLoader.get(); }
  TObject* GlossaryLoader() const override { return GlsLoader.get(); }

  // Freed before the manager part.
  std::unique_ptr<TGlsCorbaLoader> GlsLoader;
  std::unique_ptr<TPDCorbaLoader> PDLoader;
};

// What the installed factory makes for a task: a TNetworkTask for a
// network task, the file-server mode's manager otherwise.
std::unique_ptr<TNetworkManager> MakeTaskManager(const TCompanyItem& task, TDatabase* sharedDatabase);
// The factory of both synchronisation modes for the main window
// (InstallSyncModes and then the network mode); `argc`/`argv` are the
// program's command line, which the ORB reads its options from, and
// `sharedDatabase` answers the file-server managers' shared database.
TNetworkManagerFactory InstallNetworkMode(int argc, char** argv, TSharedDatabaseSource sharedDatabase);
