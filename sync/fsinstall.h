// The file-server mode's part of a task start: the manager of a
// file-server task together with its two loaders, their conflict events
// bound to the one conflict dialog, and the installation of that into the
// main window's factory of shared tasks' managers.
#pragma once

#include <functional>
#include <memory>

#include "shell/core/netmn.h"

#include "sync/glflload.h"
#include "sync/pdflload.h"
#include "sync/sr_flmn.h"

class TfmReconcile;
struct TCompanyItem;

// The conflict dialog of the program (made by InstallSyncModes).
extern TfmReconcile* fmReconcile;

class TFileServerTask : public TFileServerManager {
  ZOT_CLASS(TFileServerTask, TFileServerManager)
 public:
  // The loaders' conflict events go to `dialog` when one is given.
  TFileServerTask(TDatabase* sharedDatabase, AnsiString remotePath, TfmReconcile* dialog);
  ~TFileServerTask() override;
  TObject* EntriesLoader() const override { return PDLoader.get(); }
  TObject* GlossaryLoader() const override { return GlsLoader.get(); }

  // Freed before the manager part, the glossary loader first.
  std::unique_ptr<TPDFileLoader> PDLoader;
  std::unique_ptr<TGlsFileLoader> GlsLoader;
};

// Where the managers find the shared database when a task starts (the
// program's data module holds it).
using TSharedDatabaseSource = std::function<TDatabase*()>;

// The main window's factory, which the program installs: a file-server task
// gets a TFileServerTask on the shared database `sharedDatabase` answers
// then and the task's remote path; a network task is refused (that mode is
// not part of this factory). Creates fmReconcile when it does not exist.
TNetworkManagerFactory InstallSyncModes(TSharedDatabaseSource sharedDatabase);
// What that factory makes for a task.
std::unique_ptr<TNetworkManager> MakeSharedTaskManager(const TCompanyItem& task, TDatabase* sharedDatabase);
