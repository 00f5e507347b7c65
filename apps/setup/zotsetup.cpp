// zotsetup, the settings program.
//   zotsetup                      the main window (needs a desktop)
//   zotsetup -z PATH              batch mode: registers the task of data path
//                                 PATH (name "Без имени", local) unless it is
//                                 listed, and installs the standard
//                                 configuration "zotxm.zcf" from the
//                                 program's own directory into it
//   zotsetup -Z PATH ARCHIVE      the same with the archive ARCHIVE
// The batch mode needs no display: it prints its steps and errors on the
// terminal and ends with exit code 0 on success, 1 on failure.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "apps/setup/setupcore.h"
#include "apps/setup/setupforms.h"
#include "platform/os/paths.h"
#include "platform/os/process.h"
#include "platform/rtl/exceptions.h"
#include "platform/vcl/forms.h"

namespace {

void Print(const AnsiString& text) { std::fprintf(stderr, "%s\n", Utf8FromAnsi(text).c_str()); }

int RunBatch(const TBatchRequest& request) {
  TSetupProgress progress;
  progress.OnStart = [](const AnsiString& caption) { Print(caption); };
  try {
    // The task list is read by programs started elsewhere: a path relative to
    // this terminal's directory is stored as the absolute path it names.
    const AnsiString path = IsPathDelimiter(request.Path, 1) ? request.Path : ExpandFileName(request.Path);
    CreateTaskFromCommandLine(BatchTaskName(), path, request.Archive, AnsiString(), progress);
  } catch (const std::exception& e) {
    const auto* ex = dynamic_cast<const Exception*>(&e);
    Print("zotsetup: " + (ex ? ex->Message : AnsiString(e.what())));
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<AnsiString> args;
  for (int i = 1; i < ParamCount() + 1; ++i) args.push_back(ParamStr(i));
  TBatchRequest request;
  if (ParseBatchCommandLine(args, request)) {
    os::InstallFileNameMapper();
    RecoverInstalls();
    return RunBatch(request);
  }
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    std::fputs("zotsetup needs a desktop (DISPLAY is not set); for the batch mode see zotsetup -z PATH\n", stderr);
    return 1;
  }
  InitApplication(argc, argv);
  os::InstallFileNameMapper();
  RegisterVclClasses();
  Application->SetTitle(AnsiFromUtf8("Настройка.ЗОТ"));
  Application->SetHelpFile("zotsetup.hlp");
  try {
    RecoverInstalls();
    CreateSetupForms();
    Application->Run();
  } catch (Exception& e) {
    Application->ShowException(&e);
  }
  DoneApplication();
  return 0;
}
