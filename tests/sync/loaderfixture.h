// A shared store (users, the shared database with "reloads" and "rights")
// and workstations, each with its own local database, manager and the two
// file loaders; helpers for a small entries table and a small glossary.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "comps/tables/glstable.h"
#include "comps/tables/pdtable.h"
#include "platform/db/fields.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "platform/rtl/formatsettings.h"
#include "sync/flshared.h"
#include "sync/glflload.h"
#include "sync/pdflload.h"
#include "sync/sr_flmn.h"
#include "tests/sync/entriesfile.h"
#include "tests/sync/syncfixture.h"

// Sets up the data and the chain of objects through which a test moves records between stations.
// SetUp makes the shared tables, AddStation logs a user in, and the Make and table functions then
// give that station its files and components. A table reaches the shared store through its loader,
// the loader's manager and the manager's database, all held here. Members are destroyed in reverse
// order, so the tables under `owner` go before the loaders they point to, and those before the
// manager and database.
struct Station {
  AnsiString alias;
  std::unique_ptr<TDatabase> shared;
  std::unique_ptr<TFileServerManager> manager;
  std::unique_ptr<TPDFileLoader> pd;
  std::unique_ptr<TGlsFileLoader> gls;
  std::unique_ptr<TComponent> owner;
};

class LoaderTest : public SyncTest {
 protected:
  void SetUp() override {
    SyncTest::SetUp();
    WriteUsers({{"Anna", "7"}, {"Boris", "8"}});
    saved_formats_ = FormatSettings;
    FormatSettings.DecimalSeparator = '.';
    // Raised before any alias is built, since the session outlives a single test: the first test
    // registers "SHR1" and "wsa1", the second "SHR2" and "wsa2".
    ++counter_;
    shared_alias_ = "SHR" + std::to_string(counter_);
    Session->AddStandardAlias(shared_alias_, Path("shared/Data"), "DBASE");
    CreateReloadsTable(shared_alias_);
    CreateRightsTable(shared_alias_);
    TTable r(nullptr);
    r.SetDatabaseName(shared_alias_);
    r.SetTableName("rights");
    r.SetTableType(ttParadox);
    r.Open();
    // Two users by two tables give four rows. The ids must match those in WriteUsers, and the
    // table names the RemoteTableName values set in Entries and Glossary.
    for (const char* user : {"7", "8"})
      for (const char* table : {"ENTRIES", "GLS"})
        r.AppendRecord({Variant(AnsiString(user)), Variant(AnsiString(table)), Variant(AnsiString("0")), Variant(1),
                        Variant(1), Variant(1)});
    r.Close();
  }
  void TearDown() override {
    // Goes first: the stations' tables and databases must be gone before the aliases they use are
    // deleted.
    stations_.clear();
    Session->DeleteAlias(shared_alias_);
    for (auto& a : local_aliases_) Session->DeleteAlias(a);
    FormatSettings = saved_formats_;
    SyncTest::TearDown();
  }

  // The user must be one that SetUp wrote, with an empty password. The returned reference stays
  // valid when more stations are added, because the vector holds pointers and moves only those.
  Station& AddStation(const std::string& name, const char* user) {
    auto s = std::make_unique<Station>();
    std::filesystem::create_directories(Path(name + "/Data"));
    s->alias = AnsiString(name) + std::to_string(counter_);
    Session->AddStandardAlias(s->alias, Path(name + "/Data"), "DBASE");
    local_aliases_.push_back(s->alias);
    s->shared = std::make_unique<TDatabase>(nullptr);
    s->shared->SetDatabaseName(AnsiString("SH_") + s->alias);
    SetTaskDatabasePath(s->shared.get(), Sys("shared/Data") + "\\");
    s->manager = std::make_unique<TFileServerManager>(s->shared.get(), SharedDir());
    EXPECT_EQ(s->manager->Login(user, ""), 0);
    s->pd = std::make_unique<TPDFileLoader>(s->manager.get());
    s->gls = std::make_unique<TGlsFileLoader>(s->manager.get());
    s->owner = std::make_unique<TComponent>(nullptr);
    stations_.push_back(std::move(s));
    return *stations_.back();
  }

  // --- entries: STAMP, USERID, OWNER, NOTE, SUMMA, SYNC; index on STAMP
  static void MakeEntriesFile(const AnsiString& alias, int records) {
    TTable t(nullptr);
    CreateEntriesFile(t, alias);
    t.Open();
    for (int i = 1; i <= records; ++i) {
      t.Append();
      t.FieldByName("STAMP")->SetAsString("S" + std::to_string(i));
      t.FieldByName("OWNER")->SetAsString("7");
      t.FieldByName("NOTE")->SetAsString("n" + std::to_string(i));
      t.FieldByName("SUMMA")->SetAsFloat(i);
      t.Post();
    }
    t.Close();
  }
  // Returns a closed table that belongs to the station, so callers don't delete it. Each call
  // makes a new component over the same file, which lets a test imitate a restarted program.
  TPDTable* Entries(Station& s, int userId) {
    auto* t = new TPDTable(s.owner.get());
    t->SetDatabaseName(s.alias);
    t->SetTableName("entries.dbf");
    t->SetStampFieldName("STAMP");
    t->SetUserFieldName("USERID");
    t->SetOwnerFieldName("OWNER");
    t->SetSyncFieldName("SYNC");
    t->UpdTableName = "upd.dbf";
    t->RemoteTableName = "ENTRIES";
    t->SetUserID(userId);
    t->SetBackupEnabled(true);
    t->SetUpdTableEnabled(true);
    t->SetRemoteLoader(s.pd.get());
    t->LoadUserRights = true;
    return t;
  }
  // Needs the station's local entries file to exist. The shared copy starts without records;
  // TransferToServer fills it later and refuses one that isn't empty.
  void MakeSharedEntries(Station& s) {
    // Deleted here ahead of its owner; a component removes itself from its owner when destroyed,
    // so it isn't freed twice.
    std::unique_ptr<TPDTable> t(Entries(s, 7));
    t->Open();
    CreateSharedCopy(t.get(), shared_alias_, "STAMP", false, "SYNC");
    t->Close();
  }

  // --- glossary: CODE (key), NAME, USERID, OWNER, SYNC
  static void MakeGlossaryFile(const AnsiString& alias, std::initializer_list<const char*> codes) {
    TTable t(nullptr);
    t.SetDatabaseName(alias);
    t.SetTableName("gls.db");
    t.SetTableType(ttParadox);
    t.FieldDefs().Add("CODE", ftString, 8, true);
    t.FieldDefs().Add("NAME", ftString, 20);
    t.FieldDefs().Add("USERID", ftString, 10);
    t.FieldDefs().Add("OWNER", ftString, 10);
    t.FieldDefs().Add("SYNC", ftSmallint);
    t.IndexDefs().Add("", "CODE", {ixPrimary});
    t.CreateTable();
    t.Open();
    for (const char* c : codes) {
      t.Append();
      t.FieldByName("CODE")->SetAsString(c);
      t.FieldByName("NAME")->SetAsString(std::string("name ") + c);
      t.FieldByName("OWNER")->SetAsString("7");
      t.Post();
    }
    t.Close();
  }
  // Owned and returned closed like the entries table, but records are matched by CODE instead of a
  // stamp, and backup isn't switched on.
  TGlsTable* Glossary(Station& s, int userId) {
    auto* t = new TGlsTable(s.owner.get());
    t->SetDatabaseName(s.alias);
    t->SetTableName("gls.db");
    t->SetKeyFieldNames("CODE");
    t->SetInfoFieldNames("NAME");
    t->SetUserFieldName("USERID");
    t->SetOwnerFieldName("OWNER");
    t->SetSyncFieldName("SYNC");
    t->UpdTableName = "glsupd.db";
    t->RemoteTableName = "GLS";
    t->SetUserID(userId);
    t->SetUpdTableEnabled(true);
    t->SetRemoteLoader(s.gls.get());
    t->LoadUserRights = true;
    return t;
  }

  // Live records of a table: key field -> value field ("key" -> "value").
  std::map<std::string, std::string> Contents(const AnsiString& alias, const char* table, const char* key,
                                              const char* value, bool sharedCopy = false) {
    // A separate table component reads the file, so edits a station's table hasn't yet saved there
    // don't show.
    TTable t(nullptr);
    t.SetDatabaseName(alias);
    t.SetTableName(table);
    t.Open();
    std::map<std::string, std::string> m;
    for (t.First(); !t.Eof(); t.Next()) {
      // Deleted records stay in the shared copy with SYNC 3, so that other stations can learn of
      // the deletion.
      if (sharedCopy && t.FieldByName("SYNC")->AsInteger() == 3) continue;
      m[t.FieldByName(key)->AsString()] = t.FieldByName(value)->AsString();
    }
    t.Close();
    return m;
  }
  std::map<std::string, std::string> SharedContents(const char* table, const char* key, const char* value) {
    return Contents(shared_alias_, table, key, value, true);
  }

  AnsiString shared_alias_;
  std::vector<AnsiString> local_aliases_;
  std::vector<std::unique_ptr<Station>> stations_;
  TFormatSettings saved_formats_;
  static inline int counter_ = 0;
};
