// The demo file-server task (see fsdemo.h).
#include "sync/fsdemo.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "comps/tables/pdtable.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "platform/os/atomicfile.h"
#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysutils.h"
#include "shell/core/global.h"
#include "shell/core/globalstrings.h"
#include "sync/flshared.h"
#include "sync/pdflload.h"
#include "sync/sr_flmn.h"

namespace fs = std::filesystem;
namespace GS = GlobalStrings;

namespace {

struct DemoUser {
  std::string_view name;
  int id;
};
const DemoUser kUsers[] = {{CP1251("Анна"), 1}, {CP1251("Борис"), 2}};

// The synchronised table of the demo's "Синхронизация" menu (module SYNCDEMO).
constexpr const char* kEntriesFile = "entries.dbf";
constexpr const char* kEntriesUpdate = "entupd.dbf";
constexpr const char* kEntriesRemote = "ENTRIES";

AnsiString UsersIni(std::initializer_list<DemoUser> users) {
  AnsiString text = "[Users]\r\nUserCount=" + IntToStr(static_cast<int>(users.size())) + "\r\n";
  int i = 0;
  for (const DemoUser& u : users) {
    ++i;
    text += "[User_" + IntToStr(i) + "]\r\nName=" + AnsiString(u.name) +
            "\r\nPassword=\r\nDirectory=" + IntToStr(u.id) + "\r\nID=" + IntToStr(u.id) + "\r\n";
  }
  return text;
}

void Write(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  if (!os::AtomicWriteFile(os::PathFromNative(file.string()), bytes))
    throw EInOutError("Unable to write " + os::PathFromNative(file.string()));
}

// Makes `file` the only registry store of the process: the user's values
// and the task list alike.
void UseRegistryFile(const fs::path& file) {
  setenv("ZOT_REGISTRY", file.string().c_str(), 1);
  setenv("ZOT_MACHINE_REGISTRY", file.string().c_str(), 1);
}

// The task in the workstation's own registry file `registry` (the only task
// there, task list and user values alike), with QuickLogin set.
void RegisterWorkstation(const fs::path& registry, const fs::path& ws, const fs::path& shared) {
  UseRegistryFile(registry);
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

// The demo's synchronised entries table in database `alias`: record stamp,
// user, owner, note, amount and the sync field, with the ordinal index on
// the stamp that the loaders find records by.
void CreateEntriesFile(const AnsiString& alias) {
  TTable t(nullptr);
  t.SetDatabaseName(alias);
  t.SetTableName(kEntriesFile);
  t.SetTableType(ttDBase);
  t.FieldDefs().Add("STAMP", ftString, 12);
  t.FieldDefs().Add("USERID", ftString, 10);
  t.FieldDefs().Add("OWNER", ftString, 10);
  t.FieldDefs().Add("NOTE", ftString, 40);
  t.FieldDefs().Add("SUMMA", ftFloat);
  t.FieldDefs().Add("SYNC", ftSmallint);
  t.IndexDefs().Add("STAMP", "STAMP", {ixOrdinal});
  t.CreateTable();
}

// Both users may edit, delete and insert the demo's entries.
void GrantEntriesRights(const AnsiString& sharedAlias) {
  TTable r(nullptr);
  r.SetDatabaseName(sharedAlias);
  r.SetTableName("rights");
  r.SetTableType(ttParadox);
  r.Open();
  for (const DemoUser& u : kUsers)
    r.AppendRecord({Variant(IntToStr(u.id)), Variant(AnsiString(kEntriesRemote)), Variant(AnsiString("0")),
                    Variant(1), Variant(1), Variant(1)});
  r.Close();
}

// The shared entries: a few records made on the first workstation (its
// user stamps them) and transferred into a new shared copy, as the first
// workstation of a real task does.
void SeedSharedEntries(const fs::path& shared, const AnsiString& sharedAlias, const AnsiString& wsAlias) {
  struct Seed {
    std::string_view note;
    double sum;
  };
  const Seed records[] = {{CP1251("Аванс поставщику"), 1500},
                          {CP1251("Оплата аренды"), 3200},
                          {CP1251("Командировка"), 740}};
  TPDTable t(nullptr);
  t.SetDatabaseName(wsAlias);
  t.SetTableName(kEntriesFile);
  t.SetStampFieldName("STAMP");
  t.SetUserFieldName("USERID");
  t.SetOwnerFieldName("OWNER");
  t.SetSyncFieldName("SYNC");
  t.UpdTableName = kEntriesUpdate;
  t.RemoteTableName = kEntriesRemote;
  t.SetUserID(kUsers[0].id);
  t.Open();
  for (const Seed& r : records) {
    t.Append();
    t.FieldByName("NOTE")->SetAsString(AnsiString(r.note));
    t.FieldByName("SUMMA")->SetAsFloat(r.sum);
    t.Post();
  }
  CreateSharedCopy(&t, sharedAlias, "STAMP", false, "SYNC");
  t.Close();

  TDatabase db(nullptr);
  db.SetDatabaseName("ZOTFSDEMO_STORE");
  SetTaskDatabasePath(&db, os::PathFromNative((shared / "Data").string()) + "\\");
  TFileServerManager manager(&db, os::PathFromNative(shared.string()) + "\\");
  if (manager.Login(AnsiString(kUsers[0].name), "") != 0) throw EInOutError("Unable to log in to the demo store");
  TPDFileLoader loader(&manager);
  t.SetUpdTableEnabled(true);
  t.SetRemoteLoader(&loader);
  t.Open();
  t.TransferToServer();
  t.Close();
  t.SetRemoteLoader(nullptr);
}

}  // namespace

void PrepareFileServerDemo(const std::string& rootDir, const std::string& examplesDir,
                           const TDemoTaskMaker& makeTask) {
  const fs::path root = rootDir;
  const fs::path shared = root / "shared";
  // The preparation writes only registry files of its own: the scratch one
  // and the workstations'; the stores of the caller (ZOT_REGISTRY and the
  // machine-wide ZOT_MACHINE_REGISTRY) are left as they were.
  struct Restore {
    const char* name;
    std::string value;
    bool had;
    explicit Restore(const char* n) : name(n) {
      const char* v = std::getenv(n);
      had = v != nullptr;
      if (had) value = v;
    }
    ~Restore() {
      if (had) setenv(name, value.c_str(), 1);
      else unsetenv(name);
    }
  } restoreUser("ZOT_REGISTRY"), restoreMachine("ZOT_MACHINE_REGISTRY");

  // A store of an earlier demo, without the shared entries, is made anew.
  if (fs::exists(shared / "Data" / "reloads.db") && !fs::exists(shared / "Data" / kEntriesFile))
    fs::remove_all(shared);
  const bool newStore = !fs::exists(shared / "Data" / "reloads.db");
  if (newStore) {
    // The demo task's tree with its modules, listed only in a scratch registry.
    UseRegistryFile(root / "prepare-registry.txt");
    makeTask(os::PathFromNative(shared.string()), os::PathFromNative(examplesDir));
    Write(shared / "Users" / "Users.ini", UsersIni({kUsers[0], kUsers[1]}));
    // Both users get the menu with the synchronisation items.
    std::string menu;
    if (!os::ReadNativeFile((fs::path(examplesDir) / "FSMenu.ini").string(), menu))
      throw EInOutError("Unable to read " + os::PathFromNative((fs::path(examplesDir) / "FSMenu.ini").string()));
    menu = AnsiFromUtf8(menu);
    Write(shared / "Users" / "User1" / "Menu.ini", menu);
    fs::create_directories(shared / "Users" / "User2" / "Macro.sys");
    Write(shared / "Users" / "User2" / "Menu.ini", menu);
    Session->AddStandardAlias("ZOTFSDEMO", (shared / "Data").string(), "PARADOX");
    CreateReloadsTable("ZOTFSDEMO");
    CreateRightsTable("ZOTFSDEMO");
    GrantEntriesRights("ZOTFSDEMO");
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
  // The entries table: empty on each workstation until its first load; the
  // first workstation's records make the shared copy.
  struct Aliases {
    std::vector<AnsiString> names;
    ~Aliases() {
      for (const AnsiString& n : names) Session->DeleteAlias(n);
    }
  } aliases;
  for (const DemoUser& u : kUsers) {
    const fs::path data = root / ("ws" + std::to_string(u.id)) / "Data";
    if (newStore) {
      // A workstation's copy of an earlier store would not match the new one.
      fs::remove(data / kEntriesFile);
      fs::remove(data / kEntriesUpdate);
    }
    if (fs::exists(data / kEntriesFile)) continue;
    const AnsiString alias = "ZOTFSWS" + IntToStr(u.id);
    Session->AddStandardAlias(alias, data.string(), "DBASE");
    aliases.names.push_back(alias);
    CreateEntriesFile(alias);
    if (newStore && u.id == kUsers[0].id) {
      Session->AddStandardAlias("ZOTFSDEMO", (shared / "Data").string(), "PARADOX");
      aliases.names.push_back("ZOTFSDEMO");
      SeedSharedEntries(shared, "ZOTFSDEMO", alias);
    }
  }
}
