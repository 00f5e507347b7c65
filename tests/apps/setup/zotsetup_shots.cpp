// zotsetup_shots: screenshots of the settings program's windows for review.
// Not installed. Run on a display (Xvfb):
//   zotsetup_shots WORK_DIR OUT_DIR
// Prepares two tasks under WORK_DIR (registry store there too) and writes
// OUT_DIR/zotsetup-main.png (the main page), zotsetup-tasks.png (the task
// list), zotsetup-users.png (the task settings on its users page) and
// zotsetup-user.png (the user dialog editing a user).
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "apps/setup/setupcore.h"
#include "apps/setup/setupforms.h"
#include "apps/setup/setupusers.h"
#include "platform/os/paths.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

namespace {

std::string out;

void Settle() {
  for (int i = 0; i < 20; ++i) Application->ProcessMessages();
}
void Save(TControl* c, const std::string& name) {
  Settle();
  c->Widget()->grab().save(QString::fromStdString(out + "/" + name));
  std::printf("%s/%s\n", out.c_str(), name.c_str());
}
AnsiString U(const char* s) { return AnsiFromUtf8(s); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: zotsetup_shots WORK_DIR OUT_DIR\n", stderr);
    return 2;
  }
  const std::string work = argv[1];
  out = argv[2];
  std::filesystem::create_directories(work);
  setenv("ZOT_REGISTRY", (work + "/registry").c_str(), 1);
  InitApplication(argc, argv);
  os::InstallFileNameMapper();
  RegisterVclClasses();

  // Two tasks: a local one with three users and a file-server one.
  const AnsiString store = os::PathFromNative(work + "/sklad");
  CreateTaskTree(store);
  TLocUserList users;
  users.FolderPath = store;
  ApplyUserInput(users, -1, U("Настройка"), "", true, "0");
  ApplyUserInput(users, -1, U("Иванов"), "1", true, "1");
  ApplyUserInput(users, -1, U("Петрова"), "2", true, "2");
  SaveUsersToFile(users);
  TCompanyList tasks;
  tasks.AddItem(U("Склад"), store, 0, "");
  tasks.AddItem(U("Филиал"), os::PathFromNative(work + "/filial"), 2, "\\\\server\\zot\\filial");
  SaveCompanyList(tasks);

  CreateSetupForms();
  fmMainForm->SetBounds(0, 0, 700, 520);
  fmMainForm->Show();
  Save(fmMainForm, "zotsetup-main.png");

  QTimer::singleShot(300, [] {
    Save(fmComps, "zotsetup-tasks.png");
    QTimer::singleShot(300, [] {
      Save(fmComp, "zotsetup-users.png");
      fmComp->lbUsers->SetItemIndex(1);
      QTimer::singleShot(300, [] {
        Save(fmUser, "zotsetup-user.png");
        fmUser->SetModalResult(mrCancel);
        QTimer::singleShot(100, [] {
          fmComp->SetModalResult(mrCancel);
          QTimer::singleShot(100, [] { fmComps->SetModalResult(mrCancel); });
        });
      });
      fmComp->btEditClick(nullptr);
    });
    fmComps->btSetupClick(nullptr);
  });
  fmMainForm->ShowPage("new");
  DoneApplication();
  return 0;
}
