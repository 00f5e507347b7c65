// The file-server task's manager and loaders and the shell's factory.
#include "sync/fsinstall.h"

#include "platform/rtl/classinfo.h"
#include "shell/companylist.h"
#include "shell/dmodule.h"
#include "shell/main.h"
#include "shell/zk_res.h"
#include "sync/recondlg.h"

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

std::unique_ptr<TNetworkManager> MakeSharedTaskManager(const TCompanyItem& task) {
  if (task.Type != ctFileServer) throw Exception(AnsiString(Zk_res::SNoSharedMode));
  return std::make_unique<TFileServerTask>(DataModule1 ? DataModule1->SharedDBase : nullptr, task.RemotePath,
                                           fmReconcile);
}

void InstallSyncModes() {
  if (!fmReconcile) fmReconcile = new TfmReconcile(Application);
  TMainForm::SetNetworkManagerFactory(MakeSharedTaskManager);
}

ZOT_CLASS_INFO(TFileServerTask) {}
