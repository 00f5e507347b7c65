// zotswitch, the restart program: started by the main program when a user
// logs off; shows its window, waits for the main program to end and starts
// it again. No settings, no command line, no files of its own.
#include "apps/switcher/switcher.h"
#include "platform/os/paths.h"
#include "platform/rtl/exceptions.h"
#include "platform/vcl/forms.h"

int main(int argc, char** argv) {
  InitApplication(argc, argv);
  os::InstallFileNameMapper();
  try {
    Application->SetTitle(AnsiString(CP1251("ЗОТ - Switcher")));
    Application->CreateForm(fmSwitcher);
    Application->Run();
  } catch (Exception& e) {
    Application->ShowException(&e);
  }
  DoneApplication();
  return 0;
}
