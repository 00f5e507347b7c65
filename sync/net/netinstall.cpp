// The network task's manager and loaders and the shell's factory.
#include "sync/net/netinstall.h"

#include "platform/rtl/classinfo.h"
#include "shell/core/companylist.h"
#include "sync/fsinstall.h"
#include "sync/recondlg.h"

// Builds the manager for one task. A network task gets a CORBA manager whose own settings are read
// first; each loader is then made on it, given its values and bound to the conflict dialog. Other
// task types go to the shared-task maker.
TNetworkTask::TNetworkTask(TfmReconcile* dialog) {
  ApplyCorbaSettings(this);
  GlsLoader = std::make_unique<TGlsCorbaLoader>(this);
  ApplyLoaderSettings(GlsLoader.get(), "GlsLoader");
  PDLoader = std::make_unique<TPDCorbaLoader>(this);
  ApplyLoaderSettings(PDLoader.get(), "PDLoader");
  BindReconcile(*GlsLoader, dialog);
  BindReconcile(*PDLoader, dialog);
}

TNetworkTask::~TNetworkTask() {
  // Without these resets the members would go in reverse order of declaration, entries loader
  // first.
  GlsLoader.reset();
  PDLoader.reset();
}

std::unique_ptr<TNetworkManager> MakeTaskManager(const TCompanyItem& task, TDatabase* sharedDatabase) {
  if (task.Type == ctNetwork) return std::make_unique<TNetworkTask>(fmReconcile);
  return MakeSharedTaskManager(task, sharedDatabase);
}

TNetworkManagerFactory InstallNetworkMode(int argc, char** argv, TSharedDatabaseSource sharedDatabase) {
  TORBManager::SetOrbArguments(argc, argv);
  InstallSyncModes(nullptr);
  // The source is asked again at each call, not once at installation.
  return [sharedDatabase = std::move(sharedDatabase)](const TCompanyItem& task) {
    return MakeTaskManager(task, sharedDatabase ? sharedDatabase() : nullptr);
  };
}

ZOT_CLASS_INFO(TNetworkTask) {}
