// The file-server task's manager and loaders and the shell's factory.
#include "sync/fsinstall.h"

#include "platform/rtl/classinfo.h"
#include "platform/vcl/forms.h"
#include "shell/core/companylist.h"
#include "shell/core/zk_res.h"
#include "sync/recondlg.h"

// Builds the manager for a file-server task: the installed factory takes a task item and returns a
// manager owning both loaders, whose conflict events share one dialog. InstallSyncModes comes
// first, because a manager is given whatever fmReconcile holds at that moment.
TfmReconcile* fmReconcile = nullptr;

TFileServerTask::TFileServerTask(TDatabase* sharedDatabase, AnsiString remotePath, TfmReconcile* dialog)
    : TFileServerManager(sharedDatabase, std::move(remotePath)) {
  GlsLoader = std::make_unique<TGlsFileLoader>(this);
  PDLoader = std::make_unique<TPDFileLoader>(this);
  BindReconcile(*GlsLoader, dialog);
  BindReconcile(*PDLoader, dialog);
}

TFileServerTask::~TFileServerTask() {
  GlsLoader.reset();
  PDLoader.reset();
}

std::unique_ptr<TNetworkManager> MakeSharedTaskManager(const TCompanyItem& task, TDatabase* sharedDatabase) {
  if (task.Type != ctFileServer) throw Exception(AnsiString(Zk_res::SNoSharedMode));
  return std::make_unique<TFileServerTask>(sharedDatabase, task.RemotePath, fmReconcile);
}

TNetworkManagerFactory InstallSyncModes(TSharedDatabaseSource sharedDatabase) {
  if (!fmReconcile) fmReconcile = new TfmReconcile(Application);
  // The source is called at each task start rather than here, so a database that appears after
  // installation is still found; an empty source passes null.
  return [sharedDatabase = std::move(sharedDatabase)](const TCompanyItem& task) {
    return MakeSharedTaskManager(task, sharedDatabase ? sharedDatabase() : nullptr);
  };
}

ZOT_CLASS_INFO(TFileServerTask) {}
