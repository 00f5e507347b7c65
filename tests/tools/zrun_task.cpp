// zrun's task databases over a task tree.
#include "tests/tools/zrun_task.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/db/session.h"
#include "platform/os/paths.h"
#include "platform/rtl/component.h"
#include "platform/rtl/exceptions.h"
#include "shell/core/companylist.h"
#include "shell/core/globalstrings.h"
#include "shell/core/netmn.h"
#include "sync/fsinstall.h"

namespace {

// The task tree named by "--task DIR", else the current directory.
std::filesystem::path TaskRoot(const std::vector<std::string>& args) {
  // The bound `i + 1` means a trailing "--task" without a value is passed over and the current
  // directory is used. The first "--task" wins.
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--task") return std::filesystem::absolute(args[i + 1]);
  return std::filesystem::current_path();
}

AnsiString Folder(const std::filesystem::path& root, const char* name) {
  const std::filesystem::path dir = root / name;
  std::error_code ec;
  // The error code overload does not throw. A folder that cannot be made is not reported here, so
  // the trouble shows up only when something uses the path.
  std::filesystem::create_directories(dir, ec);
  return NormalDir(AnsiFromUtf8(dir.string()));
}

TDatabase* MakeDatabase(TComponent* owner, const char* databaseName, const AnsiString& path, bool open) {
  // The owner component frees the database, so callers must not delete the returned pointer.
  auto* db = new TDatabase(owner);
  db->SetDatabaseName(databaseName);
  SetTaskDatabasePath(db, path);
  if (!open) return db;
  // The message goes to standard error, which keeps the macro's printed results on standard output
  // unmixed. The database stays registered with its owner even when Open fails.
  try {
    db->Open();
  } catch (const Exception& e) {
    std::fprintf(stderr, "zrun: %s: %s\n", databaseName, Utf8FromAnsi(e.Message).c_str());
  }
  return db;
}

}  // namespace

std::unique_ptr<TComponent> OpenTaskDatabases(std::string_view command, const std::vector<std::string>& args) {
  if (command != "run" && command != "exec") return nullptr;
  const std::filesystem::path root = TaskRoot(args);
  const AnsiString data = Folder(root, "Data");
  const AnsiString temp = Folder(root, "Temp");
  auto owner = std::make_unique<TComponent>(nullptr);
  MakeDatabase(owner.get(), "zkPrimDocs", data, true);
  MakeDatabase(owner.get(), "zkTemp", temp, true);
  // Left closed so that OpenSharedTask can still point it at the shared store.
  MakeDatabase(owner.get(), "zkShared", data, false);
  DefaultSession()->SetPrivateDir(temp);
  return owner;
}

// Needs OpenTaskDatabases to have run first, since it looks up the "zkShared" database made there.
// That owner must outlive the returned manager, which is built on the database.
std::unique_ptr<TNetworkManager> OpenSharedTask(const std::string& root, const AnsiString& userName,
                                                std::string& error) {
  error.clear();
  TCompanyList list;
  list.LoadFromRegistry();
  // Points into `list`, so the list has to stay alive while `task` is used.
  const TCompanyItem* task = nullptr;
  for (int i = 0; i < list.Count() && !task; ++i) {
    std::error_code ec;
    // equivalent compares the directories themselves, so a different spelling or a symbolic link
    // still matches. With `ec`, an entry whose path does not exist counts as no match instead of
    // throwing.
    if (std::filesystem::equivalent(os::ResolvePath(list.GetItem(i)->Path), root, ec)) task = list.GetItem(i);
  }
  if (!task || !IsSharedCompany(*task)) return nullptr;
  if (task->Type != ctFileServer) {
    error = "a network task cannot be run without the main program";
    return nullptr;
  }
  TDatabase* shared = DefaultSession()->FindDatabase("zkShared");
  if (!shared) {
    error = "no shared database";
    return nullptr;
  }
  try {
    // The path is switched before the manager is built and logs in, so both work on the shared
    // store.
    SetTaskDatabasePath(shared, NormalDir(NormalDir(task->RemotePath) + AnsiString(GlobalStrings::DataFolder)));
    auto manager = std::make_unique<TFileServerTask>(shared, task->RemotePath, nullptr);
    const char* password = std::getenv("ZOT_PASSWORD");
    const int code = manager->Login(userName, AnsiFromUtf8(password ? password : ""));
    // Cleared before the result is examined, so a refused log-in passes through here as well.
    manager->Password = AnsiString();
    if (code != lcOk) {
      error = "log-in to the shared store refused (" + std::to_string(code) + ")";
      return nullptr;
    }
    return manager;
  } catch (const Exception& e) {
    error = Utf8FromAnsi(e.Message);
    return nullptr;
  }
}
