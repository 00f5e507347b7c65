// The network task's manager and loaders and the shell's factory.
#include "sync/net/netinstall.h"

#include "platform/rtl/classinfo.h"
#include "shell/companylist.h"
#include "shell/main.h"
#include "sync/fsinstall.h"
#include "sync/recondlg.h"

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
  GlsLoader.reset();
  PDLoader.reset();
}

std::unique_ptr<TNetworkManager> MakeTaskManager(const TCompanyItem& task) {
  if (task.Type == ctNetwork) return std::make_unique<TNetworkTask>(fmReconcile);
  return MakeSharedTaskManager(task);
}

void InstallNetworkMode(int argc, char** argv) {
  TORBManager::SetOrbArguments(argc, argv);
  InstallSyncModes();
  TMainForm::SetNetworkManagerFactory(MakeTaskManager);
}

ZOT_CLASS_INFO(TNetworkTask) {}
