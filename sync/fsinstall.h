// The file-server mode's part of a task start: the manager of a
// file-server task together with its two loaders, their conflict events
// bound to the one conflict dialog, and the installation of that into the
// main window's factory of shared tasks' managers.
#pragma once

#include <memory>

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

// Installs the main window's factory: a file-server task gets a
// TFileServerTask on the data module's shared database and the task's
// remote path; a network task is refused (that mode is not part of this
// build). Creates fmReconcile when it does not exist.
void InstallSyncModes();
// What the installed factory makes for a task.
std::unique_ptr<TNetworkManager> MakeSharedTaskManager(const TCompanyItem& task);
