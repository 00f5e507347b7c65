// The program's own window classes and the queries on user windows.

#include "shell/userwindows.h"

#include <algorithm>
#include <vector>

#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"

namespace {

// Tells user windows from the program's own by a process-wide list of classes, which the
// constructors of the program's forms fill through RegisterProgramWindowClass. The queries walk
// Screen's forms against it.
std::vector<TClass>& ProgramWindowClasses() {
  static std::vector<TClass> classes;
  return classes;
}

}  // namespace

void RegisterProgramWindowClass(TClass cls) {
  auto& classes = ProgramWindowClasses();
  // Each new instance registers again, so a class already listed is left alone.
  if (std::find(classes.begin(), classes.end(), cls) == classes.end()) classes.push_back(cls);
}

bool IsUserWindow(const TCustomForm* form) {
  if (!form) return false;
  const auto& classes = ProgramWindowClasses();
  return std::find(classes.begin(), classes.end(), form->ClassType()) == classes.end();
}

bool FormExists(const TCustomForm* form) {
  if (!form || !Screen) return false;
  // Compares addresses only and does not read through `form`, so it can be asked about a form that
  // has been destroyed.
  for (int i = 0; i < Screen->FormCount(); ++i)
    if (Screen->Forms(i) == form) return true;
  return false;
}

TCustomForm* FindUserWindow(const AnsiString& caption) {
  if (!Screen) return nullptr;
  for (int i = 0; i < Screen->FormCount(); ++i) {
    TCustomForm* f = Screen->Forms(i);
    if (f->Visible() && IsUserWindow(f) && AnsiCompareText(f->Caption(), caption) == 0) return f;
  }
  return nullptr;
}

bool ActivateUserWindow(TCustomForm* form) {
  // A null from FindUserWindow ends here as false.
  if (!form || !form->CanFocus()) return false;
  if (form->WindowState() == wsMinimized) {
    form->SetWindowState(wsNormal);
    form->SetWindowState(wsMaximized);
  }
  // Show raises the window and gives it the focus.
  form->Show();
  return true;
}
