// zotcomp, the compiler program: one window with the source editor, the
// compile commands and the definitions file writer. Several copies may run.
//   zotcomp [SOURCE.z]   opens the source (a path in the terminal's UTF-8)
#include <cstdio>
#include <cstdlib>

#include "apps/compiler/mainwindow.h"
#include "macro/lib/registration.h"
#include "platform/os/paths.h"
#include "platform/rtl/exceptions.h"
#include "platform/vcl/forms.h"

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    std::fputs("zotcomp needs a desktop (DISPLAY is not set)\n", stderr);
    return 1;
  }
  InitApplication(argc, argv);
  os::InstallFileNameMapper();
  RegisterVclClasses();
  RegisterStreamableClasses();
  Application->SetTitle(AnsiString(zotcomp::kAppTitle));
  int rc = 0;
  try {
    TfmCompiler* main = nullptr;
    Application->CreateForm(main);
    main->SettingsFile = zotcomp::SettingsFileFor(Application->ExeName());
    if (argc > 1) main->Open(AnsiFromUtf8(argv[1]));
    Application->Run();
  } catch (Exception& e) {
    Application->ShowException(&e);
    rc = 1;
  }
  DoneApplication();
  return rc;
}
