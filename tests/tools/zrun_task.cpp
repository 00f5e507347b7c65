// zrun's task databases over a task tree.
#include "tests/tools/zrun_task.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/db/session.h"
#include "platform/os/paths.h"
#include "platform/rtl/component.h"
#include "platform/rtl/exceptions.h"

namespace {

// The task tree named by "--task DIR", else the current directory.
std::filesystem::path TaskRoot(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--task") return std::filesystem::absolute(args[i + 1]);
  return std::filesystem::current_path();
}

AnsiString Folder(const std::filesystem::path& root, const char* name) {
  const std::filesystem::path dir = root / name;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return NormalDir(AnsiFromUtf8(dir.string()));
}

TDatabase* MakeDatabase(TComponent* owner, const char* databaseName, const AnsiString& path, bool open) {
  auto* db = new TDatabase(owner);
  db->SetDatabaseName(databaseName);
  SetTaskDatabasePath(db, path);
  if (!open) return db;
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
  MakeDatabase(owner.get(), "zkShared", data, false);
  DefaultSession()->SetPrivateDir(temp);
  return owner;
}
