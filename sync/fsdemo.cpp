// The demo file-server task (see fsdemo.h).
#include "sync/fsdemo.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/db/session.h"
#include "platform/os/atomicfile.h"
#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysutils.h"
#include "shell/demotask.h"
#include "shell/global.h"
#include "shell/globalstrings.h"
#include "sync/flshared.h"

namespace fs = std::filesystem;
namespace GS = GlobalStrings;

namespace {

struct DemoUser {
  std::string_view name;
  int id;
};
const DemoUser kUsers[] = {{CP1251("Анна"), 1}, {CP1251("Борис"), 2}};

AnsiString UsersIni(std::initializer_list<DemoUser> users) {
  AnsiString text = "[Users]\r\nUserCount=" + IntToStr(static_cast<int>(users.size())) + "\r\n";
  int i = 0;
  for (const DemoUser& u : users) {
    ++i;
    text += "[User_" + IntToStr(i) + "]\r\nName=" + AnsiString(u.name) + "\r\nPassword=\r\nDirectory=" + IntToStr(u.id) +
            "\r\nID=" + IntToStr(u.id) + "\r\n";
  }
  return text;
}

void Write(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  if (!os::AtomicWriteFile(os::PathFromNative(file.string()), bytes))
    throw EInOutError("Unable to write " + os::PathFromNative(file.string()));
}

// The task in the registry file `registry` (the only task there), with QuickLogin set.
void RegisterWorkstation(const fs::path& registry, const fs::path& ws, const fs::path& shared) {
  setenv("ZOT_REGISTRY", registry.string().c_str(), 1);
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  if (!reg.OpenKey(AnsiString(GS::RegCompany) + "1", true)) throw EInOutError("Unable to write the task list");
  reg.WriteString(AnsiString(GS::RegName), AnsiString(CP1251("Демонстрация (файл-сервер)")));
  reg.WriteString(AnsiString(GS::RegPath), os::PathFromNative(ws.string()));
  reg.WriteString(AnsiString(GS::RegRemotePath), os::PathFromNative(shared.string()) + "\\");
  reg.WriteString(AnsiString(GS::RegType), "2");
  reg.CloseKey();
  RegWriteInteger(GS::RegCompanies, GS::RegCompCount, 1);
  RegWriteInteger(GS::RegCompanies, GS::RegQuickLogin, 1);
}

}  // namespace

void PrepareFileServerDemo(const std::string& rootDir, const std::string& examplesDir) {
  const fs::path root = rootDir;
  const fs::path shared = root / "shared";
  const char* saved = std::getenv("ZOT_REGISTRY");
  const std::string savedRegistry = saved ? saved : "";
  struct Restore {
    const std::string& value;
    bool had;
    ~Restore() {
      if (had) setenv("ZOT_REGISTRY", value.c_str(), 1);
      else unsetenv("ZOT_REGISTRY");
    }
  } restore{savedRegistry, saved != nullptr};

  if (!fs::exists(shared / "Data" / "reloads.db")) {
    // The demo task's tree with its modules, listed only in a scratch registry.
    setenv("ZOT_REGISTRY", (root / "prepare-registry.txt").string().c_str(), 1);
    PrepareDemoTask(os::PathFromNative(shared.string()), os::PathFromNative(examplesDir));
    Write(shared / "Users" / "Users.ini", UsersIni({kUsers[0], kUsers[1]}));
    std::string menu;
    os::ReadNativeFile((shared / "Users" / "User1" / "Menu.ini").string(), menu);
    fs::create_directories(shared / "Users" / "User2" / "Macro.sys");
    Write(shared / "Users" / "User2" / "Menu.ini", menu);
    Session->AddStandardAlias("ZOTFSDEMO", (shared / "Data").string(), "PARADOX");
    CreateReloadsTable("ZOTFSDEMO");
    CreateRightsTable("ZOTFSDEMO");
    Session->DeleteAlias("ZOTFSDEMO");
  }
  std::string datadefs, menu;
  os::ReadNativeFile((shared / "System" / "datadefs.xml").string(), datadefs);
  os::ReadNativeFile((shared / "Users" / "User1" / "Menu.ini").string(), menu);
  for (const DemoUser& u : kUsers) {
    const fs::path ws = root / ("ws" + std::to_string(u.id));
    for (const char* sub : {"Data", "Macro", "Media", "Report/Work", "Temp", "System/Macro.sys"})
      fs::create_directories(ws / sub);
    const std::string user = "User" + std::to_string(u.id);
    fs::create_directories(ws / "Users" / user / "Macro.sys");
    // The workstation lists its own user only: the user dialog is skipped,
    // and the log-in goes through the manager against the shared users file.
    Write(ws / "Users" / "Users.ini", UsersIni({u}));
    Write(ws / "Users" / user / "Menu.ini", menu);
    Write(ws / "System" / "datadefs.xml", datadefs);
    RegisterWorkstation(ws / "registry.txt", ws, shared);
  }
}
