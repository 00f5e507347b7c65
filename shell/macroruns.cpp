// Macro runs of the main window: clicks of the user's menu, the built-in
// commands, run requests of launchers and links, the start and end modules,
// and the two error frames with the reset of the busy indicators after
// every run.

#include <memory>

#include "macro/runtime/rres.h"
#include "macro/runtime/runner.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/comctrls.h"
#include "shell/core/global.h"
#include "shell/core/globalstrings.h"
#include "shell/core/lors.h"
#include "shell/core/zk_res.h"
#include "shell/m_error.h"
#include "shell/macromenu.h"
#include "shell/taskshell.h"

namespace GS = GlobalStrings;

namespace {

AnsiString A(std::string_view s) { return AnsiString(s); }
const _Directories& Dirs() { return LocalConfig.Directories; }

// A module file named by a launcher or a page link is a name below the
// task's Macro directory: it must not climb out of it or name another root.
bool IsModuleFileBelowMacroDir(const AnsiString& name) {
  if (name.empty() || name[0] == '\\' || name[0] == '/' || name.find(':') != AnsiString::npos) return false;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("\\/", start);
    if (end == AnsiString::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

// A module file name that leaves the task's Macro directory fails like a
// module file that cannot be loaded.
[[noreturn]] void RefuseModuleFile(const AnsiString& name) {
  throw ELoadError(AnsiString(CP1251("Недопустимое имя файла Модуля.ЗОТ: ")) + name, 256, "", name, false);
}

// Resets the main window's indicators when a run's frame is left, however it
// is left; a failure while resetting must not hide the run's own failure.
struct EndMacroRunAtExit {
  TTaskShell* shell;
  ~EndMacroRunAtExit() {
    try {
      shell->EndMacroRun();
    } catch (...) {
    }
  }
};

}  // namespace

// --- error frames ------------------------------------------------------------------

void TTaskShell::RunInFrame(const std::function<void()>& run, bool system) {
  try {
    EndMacroRunAtExit end{this};
    run();
  } catch (const ELoadError& e) {
    window_.ShowExceptionBox(e);
    LogException(e);
  } catch (const Exception& e) {
    window_.ShowExceptionBox(e);
    LogException(e);
    if (system) {
      if (window_.ShowMacroError(A(Zk_res::SSysMacroErr), true) == mrMacroErrorEnd) FForceClose = true;
    } else {
      window_.ShowMacroError(A(Zk_res::SAppMacroErr), false);
    }
  }
}

void TTaskShell::RunInSystemFrame(const std::function<void()>& run) { RunInFrame(run, true); }
void TTaskShell::RunInApplicationFrame(const std::function<void()>& run) { RunInFrame(run, false); }

void TTaskShell::AfterRun() {
  if (FForceClose) window_.CloseMainWindow();
}

void TTaskShell::EndMacroRun() {
  if (TProgressBar* bar = window_.ProgressBar()) {
    bar->SetPosition(0);
    bar->SetMin(0);
    bar->SetMax(10);
  }
  window_.SetStatusText("");
  StopAnimation();
  EnableDataSetControls();
}

// --- the user's menu and the built-in commands -------------------------------------

void TTaskShell::MacroMenuItemClick(TObject* Sender) {
  auto* item = ObjectAs<TMacroMenuItem>(Sender);
  if (!item) return;
  if (item->FuncName.empty()) {
    window_.ShowMessageText(A(Zk_res::SCantExSysMacro));
  } else if (item->ModuleName.empty()) {
    ExecuteStdCommand(item->FuncName);
  } else if (FRunner) {
    const AnsiString module = item->ModuleName, function = item->FuncName;
    RunInSystemFrame([&] { FRunner->RunModule(module, function); });
  }
  AfterRun();
}

void TTaskShell::ExecuteStdCommand(const AnsiString& name) {
  if (SameText(name, GS::StdLogoff)) {
    FRestart = true;
    window_.CloseMainWindow();
  } else if (SameText(name, GS::StdExit)) {
    window_.CloseMainWindow();
  } else if (SameText(name, GS::StdAbout)) {
    window_.ShowAbout();
  } else if (SameText(name, GS::StdRunMacro)) {
    ExecuteRunRequest(rkNone, "", "", "");
  } else if (SameText(name, GS::StdXEMacro)) {
    RunXMModule();
  }
}

namespace {

// Runs System\Macro.sys\<file> (function `function`) when the file exists.
void RunSystemModule(TTaskShell& shell, std::string_view file, std::string_view function) {
  const AnsiString path = Dirs().SysMacDir() + A(file);
  LorsFetchIfNecessary(path);
  if (!FileExists(path) || !shell.FRunner) return;
  const AnsiString module = ChangeFileExt(A(file), "");
  shell.RunInSystemFrame([&] { shell.FRunner->RunModule(module, A(function)); });
}

}  // namespace

void TTaskShell::RunXMModule() {
  RunSystemModule(*this, GS::XMModule, GS::XMFunction);
  AfterRun();
}

void TTaskShell::RunXMBModule() {
  RunSystemModule(*this, GS::XMBModule, GS::XMBFunction);
  AfterRun();
}

// --- run requests --------------------------------------------------------------------

void TTaskShell::ExecuteRunRequest(TRunKind kind, const AnsiString& text1, const AnsiString& text2,
                                   const AnsiString& text3) {
  TRunRequest request;
  request.Kind = kind;
  request.Text1 = text1;
  request.Text2 = text2;
  request.Text3 = text3;
  ExecuteRunRequest(std::move(request));
}

void TTaskShell::ExecuteRunRequest(TRunRequest request) {
  if (request.Kind == rkNone) {
    RunXMBModule();
    // An aborted launcher module has already closed the program.
    if (FForceClose) return;
    request.PageFilter = -1;
    request.ListCode = 0;
    try {
      if (!window_.ChooseFromModuleList(request)) return;
    } catch (const Exception& e) {
      window_.ShowExceptionBox(e);
      LogException(e);
      return;
    }
  }
  switch (request.Kind) {
    case rkModuleFile: {
      window_.AddRecentModuleToLists(request.Text1, request.PageFilter, request.ListCode, request.ModulePosition);
      const AnsiString name = request.Text2;
      const std::int32_t value = request.PageFilter + 1;
      RunInApplicationFrame([&] {
        if (!IsModuleFileBelowMacroDir(name)) RefuseModuleFile(name);
        if (FRunner) FRunner->LoadModule(Dirs().MacroDir() + name, value);
      });
      break;
    }
    case rkModuleFunction:
      RunInSystemFrame([&] {
        if (!FRunner) return;
        if (request.Text3.empty()) {
          FRunner->RunModule(request.Text1, request.Text2);
        } else {
          Variant argument(request.Text3);
          FRunner->CallFunction(request.Text1, request.Text2, argument);
        }
      });
      break;
    case rkStdCommand: ExecuteStdCommand(request.Text2); break;
    case rkNotifyHandler:
      RunInSystemFrame([&] {
        if (FRunner) FRunner->CallNotifyHandler(request.Text2, request.Text3);
      });
      break;
    default: break;
  }
  AfterRun();
}

void TTaskShell::RunMacroTag(const AnsiString& module, const AnsiString& function, const AnsiString& argument,
                             TObject* sender) {
  try {
    EndMacroRunAtExit end{this};
    if (!FRunner) return;
    Variant value(argument);
    FRunner->CallFunctionEx(module, function, value, sender);
  } catch (const std::exception& e) {
    LogException(e);
    throw;
  }
}

void TTaskShell::RunFromListLauncher() {
  AnsiString description, fileName;
  int list = 0, position = -1;
  if (!window_.ChooseFromListLauncher(description, fileName, list, position)) return;
  window_.AddRecentModule(description, list, position);
  RunInApplicationFrame([&] {
    if (!IsModuleFileBelowMacroDir(fileName)) RefuseModuleFile(fileName);
    if (FRunner) FRunner->LoadModule(Dirs().MacroDir() + fileName, list + 1);
  });
}

void TTaskShell::RunModuleFile(const AnsiString& path) {
  RunInApplicationFrame([&] {
    if (FRunner) FRunner->LoadModule(path, -1);
  });
}

void TTaskShell::RunRecentModule(int modulePosition, int list) {
  AnsiString fileName;
  if (!window_.GetMacroFileName(modulePosition, fileName)) return;
  RunInApplicationFrame([&] {
    if (!IsModuleFileBelowMacroDir(fileName)) RefuseModuleFile(fileName);
    if (FRunner) FRunner->LoadModule(Dirs().MacroDir() + fileName, list + 1);
  });
}
