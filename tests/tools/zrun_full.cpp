// zrun_full: compiles and runs macro sources headlessly for integration
// tests, with every library and the windowing toolkit loaded. Not installed;
// not part of the product. zrun (zrun.cpp) runs plain computing modules
// itself and hands every other command to this program, unchanged.
//   zrun compile SOURCE.z [-o OUT.WZN] [--debug]
//   zrun run MODULE.WZN [--task DIR] [--user NAME]
//   zrun exec SOURCE.z [--task DIR] [--user NAME]
// Paths are taken in the terminal's UTF-8; messages are printed in UTF-8.
//
// A run sees what the main program gives a macro, minus its windows: every
// library, the program's regional formats, a local task (the --task
// directory, or a scratch task tree removed afterwards) with its settings
// files, problem list, users and environment tree, and the logged-in user
// (--user, looked up in the task's users file; "User" by default). Host
// services that need a window are printed as one line on standard error.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bindings/registration.h"
#include "bindings/s_utils_env.h"
#include "macro/common/moduleformat.h"
#include "macro/compiler/compilefile.h"
#include "macro/compiler/compiler.h"
#include "macro/forms/compilerform.h"
#include "macro/forms/moduleform.h"
#include "macro/runtime/compilerhooks.h"
#include "macro/runtime/mmodule.h"
#include "macro/runtime/modulelist.h"
#include "macro/runtime/modulereader.h"
#include "macro/runtime/rres.h"
#include "macro/runtime/runner.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/rtl/ansistring.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/object.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/variant.h"
#include "platform/vcl/forms.h"
#include "platform/xml/xmltree.h"
#include "shell/core/global.h"
#include "shell/core/globalstrings.h"
#include "shell/core/locusers.h"
#include "shell/core/netmn.h"
#include "shell/core/regionalformats.h"
#include "shell/utilityenv.h"
#include "tests/tools/zrun_report.h"
#include "tests/tools/zrun_task.h"

namespace {

using zrun::OneLine;

constexpr int kExitOk = 0;
constexpr int kExitCompileError = 1;
constexpr int kExitUsage = 2;
constexpr int kExitRunError = 2;

// Built-ins of the general function library that need the running program
// are registered on both sides, so compiled modules and the run time agree.
constexpr bool kHostFunctions = true;

int Usage() {
  std::fputs(
      "usage: zrun compile SOURCE.z [-o OUT.WZN] [--debug]\n"
      "       zrun run MODULE.WZN [--task DIR] [--user NAME]\n"
      "       zrun exec SOURCE.z [--task DIR] [--user NAME]\n",
      stderr);
  return kExitUsage;
}

void RegisterLibraries(Compiler& compiler) {
  RegisterCompilerLibraries(&compiler, kHostFunctions);
  InstallCompilerHooks(compiler);
}

void PrintError(int line, int column, std::string_view ansiMessage) {
  zrun::PrintCompileError(line, column, ansiMessage);
}

// Compiles; prints a compile error and returns false when there is one.
// `written` tells whether a module file was made.
bool Compile(const AnsiString& sourcePath, const AnsiString& modulePath, bool debug, bool& written) {
  TCompileFileOptions options;
  options.Debug = debug;
  options.Register = RegisterLibraries;
  try {
    RefreshFormFromText(sourcePath);
    written = CompileSourceFile(sourcePath, modulePath, options);
    if (!written) std::fputs("zrun: the source compiled to no instructions; no module written\n", stderr);
    return true;
  } catch (const ECompilerError& e) {
    PrintError(e.Line, e.Column, e.Message);
  } catch (const Exception& e) {
    PrintError(0, 0, e.Message);
  }
  return false;
}

// zrun compile SOURCE.z [-o OUT.WZN] [--debug]
int CompileCommand(const std::vector<std::string>& args) {
  std::string source, output;
  bool debug = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--debug") {
      debug = true;
    } else if (args[i] == "-o") {
      if (++i >= args.size() || !output.empty()) return Usage();
      output = args[i];
    } else if (!args[i].empty() && args[i][0] == '-') {
      return Usage();
    } else if (source.empty()) {
      source = args[i];
    } else {
      return Usage();
    }
  }
  if (source.empty()) return Usage();

  const AnsiString sourcePath = AnsiFromUtf8(source);
  const AnsiString modulePath = output.empty() ? ModuleFileFor(sourcePath) : AnsiFromUtf8(output);
  bool written = false;
  return Compile(sourcePath, modulePath, debug, written) ? kExitOk : kExitCompileError;
}

// ---------------------------------------------------------------------------
// Running.

// ---------------------------------------------------------------------------
// The task a run sees.

// Message boxes without windows: the text goes to standard error and the
// box answers as if its first button were pressed (OK for ShowMessage and
// for a mask of 0).
int AnswerMessageBox(const AnsiString& text, int type, int buttons, int) {
  // Modal results of the buttons Yes, No, OK, Cancel, Abort, Retry, Ignore,
  // All, No to all, Yes to all, Help (bits 0..10 of the mask).
  static constexpr int kResults[] = {6, 7, 1, 2, 3, 4, 5, 8, 9, 10, 0};
  int answer = 1;
  if (buttons != 0) {
    answer = 0;
    for (int n = 0; n <= 10; ++n)
      if ((buttons >> n) & 1) {
        answer = kResults[n];
        break;
      }
  }
  std::fprintf(stderr, "zrun: message box %d: %s -> %d\n", type, OneLine(text).c_str(), answer);
  std::fflush(stderr);
  return answer;
}

// A directory removed with everything in it when the object goes.
struct ScratchDir {
  std::string path;
  ScratchDir() = default;
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() {
    if (path.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  bool Make() {
    path = (std::filesystem::temp_directory_path() / "zrun-XXXXXX").string();
    if (::mkdtemp(path.data()) != nullptr) return true;
    std::perror("zrun: scratch directory");
    path.clear();
    return false;
  }
};

struct RunOptions {
  std::string Task;  // --task: the task's root directory
  std::string User;  // --user: the logged-in user's name
  // The task's macro directory when it is not the task tree's own (the
  // module's or the source's directory, with a separator at the end): the
  // report builder and the file functions find what lies beside the module
  // there, as in a task whose module lies in its Macro folder.
  AnsiString MacroDir;
  // The file the running module counts as (exec: beside its source, where
  // the compiler program would have written it); empty: where it was loaded.
  AnsiString ModuleFile;
};

// The absolute directory of an OS path, with a separator at the end.
AnsiString AbsoluteDirOf(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(path), ec);
  if (ec) p = std::filesystem::path(path);
  return AnsiFromUtf8(p.lexically_normal().parent_path().string()) + "/";
}

// The local task of a run: the configuration record filled as the main
// program fills it at log-in, the library's environment over it, and the
// answers of the host services that need no window.
class ZrunTask {
 public:
  bool Open(const RunOptions& options) {
    SetRegionalFormats();
    std::string root = options.Task;
    if (root.empty()) {
      // A scratch task tree with the folders the settings files live in.
      if (!scratch_.Make()) return false;
      root = scratch_.path;
      std::error_code ec;
      std::filesystem::create_directories(std::filesystem::path(root) / "System" / "Macro.sys", ec);
      std::filesystem::create_directories(std::filesystem::path(root) / "Users" / "User1" / "Macro.sys", ec);
      name_ = "zrun";
    } else {
      // The task's name is its directory's name.
      std::filesystem::path dir = std::filesystem::path(root).lexically_normal();
      if (dir.filename().empty()) dir = dir.parent_path();
      name_ = AnsiFromUtf8(dir.filename().string());
    }
    root_ = AnsiFromUtf8(root);
    if (root_.back() != '/' && root_.back() != '\\') root_ += '/';
    SetTaskDirectories(root_);
    if (!options.MacroDir.empty()) LocalConfig.Directories.MacroDir() = options.MacroDir;
    ReadTaskSettings(LocalConfig.Directories.SystemDir() + AnsiString(GlobalStrings::ZotIniFile));

    _User& user = LocalConfig.User;
    user.Name = options.User.empty() ? AnsiString("User") : AnsiFromUtf8(options.User);
    user.Directory = 1;
    user.ID = options.User.empty() ? AnsiString("1") : AnsiString();
    TLocUserList users;
    users.FolderPath = root_;
    users.LoadFromFile();
    if (const TLocUserItem* item = users.FindByName(user.Name)) {
      user.Name = item->Name;
      user.Directory = item->Directory;
      user.ID = item->ID;
    }
    SetUserDirectories(root_);
    if (!options.Task.empty()) {
      // A shared task's manager and loaders, as the main program's start
      // makes them; the log-in gives the user's id.
      std::string error;
      manager_ = OpenSharedTask(std::filesystem::absolute(options.Task).string(), user.Name, error);
      if (!error.empty()) {
        std::fprintf(stderr, "zrun: %s: %s\n", options.Task.c_str(), error.c_str());
        return false;
      }
      if (manager_ && !manager_->UserID.empty()) user.ID = manager_->UserID;
    }
    InstallUtilityEnvironment();
    SetMessageBoxHandler(AnswerMessageBox);

    const AnsiString defs = LocalConfig.Directories.SystemDir() + AnsiString(GlobalStrings::DataDefsXmlFile);
    if (FileExists(defs)) {
      try {
        auto tree = std::make_unique<TXMLTree>("Windows-1251");
        tree->LoadFromFile(defs);
        environment_ = std::move(tree);
      } catch (const Exception& e) {
        std::fprintf(stderr, "zrun: %s: %s\n", Utf8FromAnsi(defs).c_str(), OneLine(e.Message).c_str());
      }
    }
    return true;
  }

  // Host services 1001..1049 of a local task without windows.
  void HostService(std::int32_t code, Variant& v) {
    switch (code) {
      case 1006: last_error_ = VarToStr(v); break;
      case 1007: v = Variant(last_error_); break;
      case 1015:
        if (TStrings* list = VariantToObjectAs<TStrings>(v)) ListUserNames(list, root_);
        break;
      case 1016: v = Variant(FindUserID(VarToStr(v), root_)); break;
      case 1019:  // the shared store's users; a local task has none
        if (TStrings* list = VariantToObjectAs<TStrings>(v); list && ServerUsers().IsArray())
          for (int i = VarArrayLowBound(server_users_, 1); i <= VarArrayHighBound(server_users_, 1); ++i)
            list->Add(VarToStr(VarArrayGet(server_users_, {i, 0})));
        break;
      case 1020:
      case 1021: {
        // The id of a user name (1020) or the name of an id (1021).
        const AnsiString key = VarToStr(v);
        const int from = code == 1020 ? 0 : 1;
        v = code == 1020 ? Variant::FromInteger(-1) : Variant::FromOleStr("");
        if (!ServerUsers().IsArray()) break;
        for (int i = VarArrayLowBound(server_users_, 1); i <= VarArrayHighBound(server_users_, 1); ++i)
          if (AnsiCompareText(VarToStr(VarArrayGet(server_users_, {i, from})), key) == 0) {
            v = Variant(VarToStr(VarArrayGet(server_users_, {i, 1 - from})));
            break;
          }
        break;
      }
      case 1022: v = Variant(manager_ != nullptr); break;
      case 1023:
      case 1024:
        v = ObjectToVariant(manager_ ? (code == 1023 ? manager_->EntriesLoader() : manager_->GlossaryLoader())
                                     : nullptr);
        break;
      case 1025:
      case 1029: v = ObjectToVariant(manager_.get()); break;
      case 1026: v = Variant(name_); break;
      case 1042: v = ObjectToVariant(environment_.get()); break;
      case 1049:
        if (TStrings* list = VariantToObjectAs<TStrings>(v))
          for (const AnsiString& page : LocalConfig.MacroPageNames.Names) list->Add(page);
        break;
      default:
        if (code > 1000) {
          std::fprintf(stderr, "zrun: host service %d: %s\n", code, ServiceArgument(v).c_str());
          std::fflush(stderr);
        }
        break;
    }
  }

 private:
  // The shared store's users (name, id rows), asked once; empty for a
  // local task.
  const Variant& ServerUsers() {
    if (manager_ && server_users_.IsEmpty()) manager_->GetUsers(server_users_);
    return server_users_;
  }

  static std::string ServiceArgument(const Variant& v) {
    if (v.IsEmpty()) return "(empty)";
    try {
      return OneLine(VarToStr(v));
    } catch (const Exception&) {
      return "(" + Utf8FromAnsi(VarTypeAsText(v.Type())) + ")";
    }
  }

  ScratchDir scratch_;
  std::unique_ptr<TNetworkManager> manager_;  // a shared task's, else none
  Variant server_users_;
  AnsiString root_;
  AnsiString name_;
  AnsiString last_error_;
  std::unique_ptr<TXMLTree> environment_;
};

// The task tree's three macro directories, or the module's own directory as
// the task's macro directory.
struct MacroDirs {
  AnsiString System, User, Task;
};

MacroDirs DirsFor(const AnsiString& moduleDir, const std::string& taskDir) {
  if (taskDir.empty()) return {AnsiString(), AnsiString(), moduleDir};
  AnsiString root = AnsiFromUtf8(taskDir);
  if (root.back() != '/' && root.back() != '\\') root += '/';
  return {root + "System/Macro.sys", root + "Users/User1/Macro.sys", root + "Macro"};
}

// Loads the module at `modulePath`, runs its main and prints its globals.
int RunModuleFile(const AnsiString& modulePath, const MacroDirs& dirs, const RunOptions& options) {
  ZrunTask task;
  if (!task.Open(options)) return kExitRunError;
  InstallModuleFormLoader();
  zrun::RunReport report;
  int rc = kExitOk;
  {
    Runner runner(dirs.System, dirs.User, dirs.Task);
    runner.Reset();
    try {
      RegisterRunnerLibraries(&runner, kHostFunctions);
      std::function<void(MModule&)> started;
      if (!options.ModuleFile.empty()) started = [&options](MModule& module) { module.FileName = options.ModuleFile; };
      zrun::LoadAndRun(
          runner, modulePath, [&task](std::int32_t code, Variant& value) { task.HostService(code, value); }, started,
          report);
    } catch (const Exception& e) {
      const bool loadError = !report.Running || dynamic_cast<const ELoadError*>(&e) != nullptr;
      std::printf("%s: %s\n", loadError ? "load error" : "runtime error", OneLine(e.Message).c_str());
      rc = kExitRunError;
    }
  }
  if (rc == kExitOk) std::fputs(report.Printed.c_str(), stdout);
  std::fflush(stdout);
  return rc;
}

// Reads "--task DIR" or "--user NAME" at args[i]; false when args[i] is
// neither. A missing or repeated value sets `bad`.
bool RunOption(const std::vector<std::string>& args, std::size_t& i, RunOptions& options, bool& bad) {
  std::string* target = args[i] == "--task" ? &options.Task : args[i] == "--user" ? &options.User : nullptr;
  if (target == nullptr) return false;
  if (++i >= args.size() || !target->empty() || args[i].empty()) bad = true;
  else *target = args[i];
  return true;
}

// zrun run MODULE.WZN [--task DIR] [--user NAME]
int RunCommand(const std::vector<std::string>& args) {
  std::string module;
  RunOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    bool bad = false;
    if (RunOption(args, i, options, bad)) {
      if (bad) return Usage();
    } else if (!args[i].empty() && args[i][0] == '-') {
      return Usage();
    } else if (module.empty()) {
      module = args[i];
    } else {
      return Usage();
    }
  }
  if (module.empty()) return Usage();
  const AnsiString path = AnsiFromUtf8(module);
  // Without a task the module's own directory is the scratch task's macro
  // directory, so templates beside it are found as the main program finds
  // them beside a module of the task.
  if (options.Task.empty()) options.MacroDir = AbsoluteDirOf(module);
  return RunModuleFile(path, DirsFor(ModuleDirOfPath(path), options.Task), options);
}

// zrun exec SOURCE.z [--task DIR] [--user NAME]: the module goes to a
// scratch directory (with a copy of the source's form file); used modules
// are looked for beside the source.
int ExecCommand(const std::vector<std::string>& args) {
  std::string source;
  RunOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    bool bad = false;
    if (RunOption(args, i, options, bad)) {
      if (bad) return Usage();
    } else if (args[i].empty() || args[i][0] == '-' || !source.empty()) {
      return Usage();
    } else {
      source = args[i];
    }
  }
  if (source.empty()) return Usage();
  const AnsiString sourcePath = AnsiFromUtf8(source);

  ScratchDir scratch;
  if (!scratch.Make()) return kExitRunError;

  const AnsiString dir = AnsiFromUtf8(scratch.path) + "/";
  const AnsiString modulePath = dir + ModuleNameOfPath(sourcePath) + ".WZN";
  bool written = false;
  if (!Compile(sourcePath, modulePath, true, written)) return kExitCompileError;
  if (!written) return kExitOk;
  const AnsiString form = FormFileFor(sourcePath);
  if (FileExists(form)) {
    std::error_code ec;
    std::filesystem::copy_file(os::ResolvePath(form), os::NativePath(dir + ExtractFileName(form)), ec);
  }
  // The module runs as the module beside its source would (where the
  // compiler program writes it), so templates and files beside the source are
  // found beside it. Without a task the source's directory is also the
  // scratch task's macro directory; a task keeps its own directories.
  const AnsiString sourceDir = AbsoluteDirOf(source);
  options.ModuleFile = sourceDir + ModuleNameOfPath(sourcePath) + ".WZN";
  if (options.Task.empty()) options.MacroDir = sourceDir;
  return RunModuleFile(modulePath, DirsFor(sourceDir, {}), options);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  // Module forms are made without a display.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  os::InstallFileNameMapper();
  // As the main window does when it is made: Random differs from run to run.
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  const std::string_view command = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  const auto taskDatabases = OpenTaskDatabases(command, args);
  int rc;
  if (command == "compile") rc = CompileCommand(args);
  else if (command == "run") rc = RunCommand(args);
  else if (command == "exec") rc = ExecCommand(args);
  else rc = Usage();
  if (Application) DoneApplication();
  return rc;
}
