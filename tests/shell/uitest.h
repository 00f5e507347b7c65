// Helpers of the window tests: the modal form on the screen, actions run once
// a dialog is up, clicks on named buttons, a guard against dialogs that
// should not appear, and a task tree with its registry entry.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/registry.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "shell/core/global.h"
#include "shell/core/globalstrings.h"
#include "shelltest.h"

namespace uitest {

// The innermost modal form that is still waiting for its answer (the dialog
// being shown), or null. Qt keeps the stack of modal windows.
inline TCustomForm* ModalForm() {
  QWidget* top = QApplication::activeModalWidget();
  for (int i = 0; i < Screen->FormCount(); ++i) {
    TCustomForm* f = Screen->Forms(i);
    if (f->Widget() == top && f->FormState().Contains(fsModal) && f->ModalResult() == mrNone) return f;
  }
  return nullptr;
}

// Once a modal dialog runs, hands it to `act` (fails when none appears).
// Polls from the event loop; each pending poll keeps its state alive.
inline void WithDialog(std::function<void(TCustomForm*)> act) {
  struct Poll {
    std::function<void(TCustomForm*)> act;
    int tries = 0;
    static void Run(std::shared_ptr<Poll> p) {
      if (TCustomForm* f = ModalForm()) {
        p->act(f);
        return;
      }
      if (++p->tries > 200) {
        ADD_FAILURE() << "no dialog appeared";
        return;
      }
      QTimer::singleShot(10, [p] { Run(p); });
    }
  };
  auto p = std::make_shared<Poll>();
  p->act = std::move(act);
  QTimer::singleShot(0, [p] { Poll::Run(p); });
}

// The text of the message dialog `f` (ShowMessage, MessageDlg).
inline AnsiString MessageText(TCustomForm* f) {
  auto* label = ObjectAs<TLabel>(f->FindComponent("Message"));
  return label ? label->Caption() : AnsiString();
}

inline void Click(TCustomForm* f, const char* button) {
  auto* b = ObjectAs<TButton>(f->FindComponent(button));
  ASSERT_TRUE(b) << button;
  QTest::mouseClick(b->Widget(), Qt::LeftButton);
}

// Closes a message dialog and records its text.
inline void CollectMessage(std::vector<std::string>& into) {
  WithDialog([&into](TCustomForm* f) {
    into.push_back(Utf8FromAnsi(MessageText(f)));
    Click(f, "OK");
  });
}

// While alive, any modal dialog that shows up is recorded as a failure and
// closed, so that a wrong dialog cannot hang the test.
class NoDialogGuard {
 public:
  NoDialogGuard() {
    timer_.setInterval(50);
    QObject::connect(&timer_, &QTimer::timeout, [] {
      if (TCustomForm* f = ModalForm()) {
        ADD_FAILURE() << "unexpected dialog: " << Utf8FromAnsi(f->Caption());
        f->SetModalResult(mrCancel);
      }
    });
    timer_.start();
  }

 private:
  QTimer timer_;
};

}  // namespace uitest

// A shell test with task trees: the folders SetTaskDirectories and
// SetUserDirectories test, a users file, and the task's registry entry.
class UiTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    LocalConfig.User = {};
    LocalConfig.Directories = {};
  }

  // Makes the folders of task `dir` (and of the users' folders 1 and 2).
  AnsiString MakeTaskTree(const std::string& dir) {
    for (const char* sub : {"Data", "Macro", "Media", "Report/Work", "Temp", "System/Macro.sys",
                            "Users/User1/Macro.sys", "Users/User2/Macro.sys"})
      MakeDirs(dir + "/" + sub);
    return Sys(dir);
  }
  // Writes task number `n` into the registry as the settings program does.
  void WriteTask(int n, std::string_view name, const AnsiString& path, int type = 0, const AnsiString& remote = "") {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(AnsiString(GlobalStrings::RegCompany) + IntToStr(n), true));
    reg.WriteString("Name", AnsiFromUtf8(name));
    reg.WriteString("Path", path);
    reg.WriteString("RemotePath", remote);
    reg.WriteString("Type", IntToStr(type));
  }
  void WriteCount(int n) { RegWriteInteger(GlobalStrings::RegCompanies, GlobalStrings::RegCompCount, n); }
  AnsiString RegString(std::string_view name) { return RegReadString(GlobalStrings::RegCompanies, name, ""); }
};
