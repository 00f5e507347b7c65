// ZOT, the main program: one instance per user session (a second start
// brings the running one to the front and ends), the splash window, the
// program's forms in their fixed order with the main window first, and the
// message loop.
//   ZOT --prepare-demo FOLDER   builds the demo task from the sources in
//                               FOLDER when it is missing, registers it, ends
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bindings/registration.h"
#include "comps/tables/qrfuncs.h"
#include "platform/os/instance.h"
#include "platform/os/paths.h"
#include "platform/rtl/exceptions.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "shell/about.h"
#include "shell/calcul.h"
#include "shell/cmp_info.h"
#include "shell/companyform.h"
#include "shell/core/globalstrings.h"
#include "shell/core/zk_res.h"
#include "shell/demotask.h"
#include "shell/dmodule.h"
#include "shell/dyn_tips.h"
#include "shell/formats.h"
#include "shell/instancewatch.h"
#include "shell/m_error.h"
#include "shell/main.h"
#include "shell/run_mac.h"
#include "shell/run_mac2.h"
#include "shell/spwin.h"
#include "shell/startup.h"
#include "shell/usersform.h"
#include "shell/winlist.h"
#include "shell/xm_brws.h"
#include "sync/fsdemo.h"
#include "sync/net/netinstall.h"

namespace {

// The demo task of the run command: prepared in the user's data folder from
// the sources in `folder` (UTF-8 path), and listed in the registry.
int PrepareDemo(int argc, char** argv, const char* folder) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  InitApplication(argc, argv);
  os::InstallFileNameMapper();
  RegisterVclClasses();
  RegisterStreamableClasses();
  int rc = 0;
  try {
    const AnsiString dir = DefaultDemoTaskDir();
    const bool built = PrepareDemoTask(dir, AnsiFromUtf8(folder));
    std::printf("%s %s\n", built ? "Demo task prepared in" : "Demo task found in", os::ResolvePath(dir).c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "The demo task could not be prepared: %s\n", Utf8FromAnsi(e.what()).c_str());
    rc = 1;
  }
  DoneApplication();
  return rc;
}

// The demo file-server task: a shared store and two workstation folders
// under `root` (native paths), prepared from the sources in `folder`.
int PrepareFsDemo(int argc, char** argv, const char* folder, const char* root) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  InitApplication(argc, argv);
  os::InstallFileNameMapper();
  RegisterVclClasses();
  RegisterStreamableClasses();
  int rc = 0;
  try {
    PrepareFileServerDemo(root, folder, PrepareDemoTask);
    std::printf("File-server demo prepared in %s\n", root);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "The file-server demo could not be prepared: %s\n", Utf8FromAnsi(e.what()).c_str());
    rc = 1;
  }
  DoneApplication();
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--prepare-demo") == 0) return PrepareDemo(argc, argv, argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "--prepare-fs-demo") == 0) return PrepareFsDemo(argc, argv, argv[2], argv[3]);
  // Without a desktop the program would start with windows nobody can see.
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    std::fputs("ZOT needs a desktop session: neither DISPLAY nor WAYLAND_DISPLAY is set.\n", stderr);
    return 1;
  }
  InitApplication(argc, argv);
  os::InstallFileNameMapper();
  RegisterVclClasses();

  os::TInstanceGuard guard;
  if (!ObtainSingleInstance(guard)) {
    DoneApplication();
    return 0;
  }
  // The report expression functions join the evaluator's library once.
  registerAddQRFunctions();

  try {
    SpWinForm = new TSpWinForm(Application);
    SpWinForm->ShowSplash();
    Application->SetTitle(AnsiString(GlobalStrings::AppTitle));
    Application->SetHelpFile("zot.hlp");

    Application->CreateForm(MainForm);
    Application->CreateForm(CompanyForm);
    Application->CreateForm(UsersForm);
    DataModule1 = new TDataModule1(Application);
    // Shared tasks (file-server and network): their managers, loaders and
    // conflict dialog; the ORB takes its options from the command line.
    TMainForm::SetNetworkManagerFactory(
        InstallNetworkMode(argc, argv, [] { return DataModule1 ? DataModule1->SharedDBase : nullptr; }));
    Application->CreateForm(AboutBox);
    Application->CreateForm(fmXMBrowser);
    // The print preview, the report list and the report progress window are
    // made on their first use.
    Application->CreateForm(WinListForm);
    Application->CreateForm(BadFormats);
    Application->CreateForm(MacroError);
    Application->CreateForm(fmCalculator);
    Application->CreateForm(fmCompanyInfo);
    Application->CreateForm(fmDynTips);
    Application->CreateForm(RunMacroForm);
    Application->CreateForm(fmRunMacro);
    MainForm->BindDynTips(fmDynTips);
    MainForm->OnShowMacroError = [](const AnsiString& text, bool abortAllowed) {
      return ShowMacroError(text, abortAllowed);
    };

    TRaiseListener raiseListener(guard);
    Application->Run();
  } catch (Exception& e) {
    Application->ShowException(&e);
    ShowMessage(AnsiString(Zk_res::SAppErr));
  }
  DoneApplication();
  return 0;
}
