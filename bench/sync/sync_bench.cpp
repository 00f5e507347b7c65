// File-server synchronisation benchmarks: one update-lock cycle (against a
// plain lock-and-unlock of one file, the baseline), a refresh that brings
// 5,000 changes into a 250,000-row entries table, and an apply of 2,000
// update rows of which 50 meet a conflict (settled with the server's values).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/db/ratioreporter.h"
#include "comps/tables/pdtable.h"
#include "platform/db/fields.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "platform/os/paths.h"
#include "platform/rtl/formatsettings.h"
#include "sync/flshared.h"
#include "sync/lockfiles.h"
#include "sync/pdflload.h"
#include "sync/sr_flmn.h"

namespace fs = std::filesystem;

namespace {

// Set by main before any benchmark runs; all stores, lock files and counters lie beneath it, so
// one remove_all clears them.
std::string g_dir;

// One shared store with a workstation attached to it. The order of the members matters: they are
// destroyed from the bottom up, so the owner and its table go before the loader, the loader before
// the manager it points to, and the manager before its database. The table is a bare pointer
// because the owner component deletes it.
struct Store {
  std::string name;
  std::unique_ptr<TDatabase> db;
  std::unique_ptr<TFileServerManager> manager;
  std::unique_ptr<TPDFileLoader> loader;
  std::unique_ptr<TComponent> owner;
  TPDTable* table = nullptr;
};

// Writes the same numbered rows for either side. The shared copy also has the column STAMP_UPD
// with an index on it, and its rows from changedFrom up to, but not including, changedFrom +
// changed are marked as newer. For a workstation copy the last two arguments have no effect.
void MakeEntries(const AnsiString& alias, const char* name, int rows, bool shared, int changedFrom, int changed) {
  TTable t(nullptr);
  t.SetDatabaseName(alias);
  t.SetTableName(name);
  t.SetTableType(ttDBase);
  t.FieldDefs().Add("STAMP", ftString, 12);
  t.FieldDefs().Add("USERID", ftString, 10);
  t.FieldDefs().Add("OWNER", ftString, 10);
  t.FieldDefs().Add("NOTE", ftString, 20);
  t.FieldDefs().Add("SUMMA", ftFloat);
  t.FieldDefs().Add("SYNC", ftSmallint);
  if (shared) t.FieldDefs().Add("STAMP_UPD", ftString, 12);
  t.IndexDefs().Add("STAMP", "STAMP", {ixOrdinal});
  if (shared) t.IndexDefs().Add("STAMP_UPD", "STAMP_UPD", {ixOrdinal});
  t.CreateTable();
  t.SetExclusive(true);
  t.Open();
  // The fields are looked up by name once, after Open, instead of again for every row.
  TField* stamp = t.FieldByName("STAMP");
  TField* owner = t.FieldByName("OWNER");
  TField* note = t.FieldByName("NOTE");
  TField* summa = t.FieldByName("SUMMA");
  TField* sync = t.FieldByName("SYNC");
  TField* upd = shared ? t.FieldByName("STAMP_UPD") : nullptr;
  char buf[16];
  for (int i = 0; i < rows; ++i) {
    t.Append();
    std::snprintf(buf, sizeof buf, "R%07d", i);
    stamp->SetAsString(buf);
    owner->SetAsString("7");
    // With 250,000 rows, a start at rows / 3 and 5,000 changes, this holds for rows 83333 to
    // 88332.
    bool isChanged = shared && i >= changedFrom && i < changedFrom + changed;
    note->SetAsString(isChanged ? "changed" : "n");
    summa->SetAsFloat(i);
    sync->SetAsInteger(0);
    if (upd) {
      // Both forms are 12 characters long and compare as text. Row 83333 gets B00000083333 if
      // changed and 000000083333 if not; the reload stamp A00000000000 lies between the two, so
      // only the changed rows count as newer than it.
      std::snprintf(buf, sizeof buf, isChanged ? "B%011d" : "0%011d", i);
      upd->SetAsString(buf);
    }
    t.Post();
  }
  t.Close();
}

// Keeps a single row in the reloads table: the first call appends it, later calls overwrite only
// its stamp. The edit goes to the first row without a search, so it relies on there being no
// other.
void SetReloads(const AnsiString& alias, const char* stamp) {
  TTable r(nullptr);
  r.SetDatabaseName(alias);
  r.SetTableName("reloads");
  r.SetTableType(ttParadox);
  r.Open();
  if (r.RecordCount() == 0) {
    r.AppendRecord({Variant(AnsiString("7")), Variant(AnsiString("entries")), Variant(AnsiString(stamp))});
  } else {
    r.First();
    r.Edit();
    r.FieldByName("STAMP_UPD")->SetAsString(stamp);
    r.Post();
  }
  r.Close();
}

// A shared store and one workstation with an entries table of `rows`
// records; `changed` records of the shared copy carry newer values.
std::unique_ptr<Store> MakeStore(const std::string& name, int rows, int changed) {
  auto s = std::make_unique<Store>();
  s->name = name;
  std::string root = g_dir + "/" + name;
  fs::create_directories(root + "/shared/Data");
  fs::create_directories(root + "/shared/Users");
  fs::create_directories(root + "/ws");
  {
    std::ofstream u(root + "/shared/Users/Users.ini");
    // ID 7 must agree with the user set on the table, the OWNER value of the rows and the row in
    // the reloads table; the name and the empty password must agree with the Login call below.
    u << "[Users]\nUserCount=1\n[User_1]\nName=Anna\nPassword=\nDirectory=1\nID=7\n";
  }
  AnsiString sharedAlias = AnsiString("B_SH_") + name, wsAlias = AnsiString("B_WS_") + name;
  Session->AddStandardAlias(sharedAlias, root + "/shared/Data", "DBASE");
  Session->AddStandardAlias(wsAlias, root + "/ws", "DBASE");
  CreateReloadsTable(sharedAlias);
  CreateRightsTable(sharedAlias);
  MakeEntries(wsAlias, "entries.dbf", rows, false, 0, 0);
  // The changed rows begin a third of the way into the table, not at its start.
  MakeEntries(sharedAlias, "entries.dbf", rows, true, rows / 3, changed);
  SetReloads(sharedAlias, "A00000000000");
  s->db = std::make_unique<TDatabase>(nullptr);
  s->db->SetDatabaseName(AnsiString("B_DB_") + name);
  SetTaskDatabasePath(s->db.get(), os::PathFromNative(root + "/shared/Data") + "\\");
  s->manager = std::make_unique<TFileServerManager>(s->db.get(), os::PathFromNative(root + "/shared") + "\\");
  s->manager->UseLocalRightsAndUsers = true;  // all rights: the table's checks are not measured here
  s->manager->LocalRoot = os::PathFromNative(root + "/shared") + "\\";
  s->manager->Login("Anna", "");
  s->loader = std::make_unique<TPDFileLoader>(s->manager.get());
  s->owner = std::make_unique<TComponent>(nullptr);
  s->table = new TPDTable(s->owner.get());
  s->table->SetDatabaseName(wsAlias);
  s->table->SetTableName("entries.dbf");
  s->table->SetStampFieldName("STAMP");
  s->table->SetUserFieldName("USERID");
  s->table->SetOwnerFieldName("OWNER");
  s->table->SetSyncFieldName("SYNC");
  s->table->UpdTableName = "upd.dbf";
  s->table->RemoteTableName = "ENTRIES";
  s->table->SetUserID(7);
  s->table->SetBackupEnabled(true);
  s->table->SetUpdTableEnabled(true);
  s->table->SetRemoteLoader(s->loader.get());
  s->table->LoadUserRights = true;
  s->table->Open();
  return s;
}

void BM_LockCycle(benchmark::State& state) {
  fs::create_directories(g_dir + "/lock");
  // The lock object is made once, so only Lock and Unlock are timed.
  TUpdateLock lock(os::PathFromNative(g_dir + "/lock") + "\\");
  for (auto _ : state) {
    lock.Lock("7");
    lock.Unlock();
  }
}

// The baseline: create, lock and close one file, as a plain exclusive section.
void BM_PlainFileLock(benchmark::State& state) {
  std::string path = g_dir + "/plain.lck";
  for (auto _ : state) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // Zeroed fields mean the whole file: start 0 and length 0 from the beginning. Open file
    // description locks also require l_pid to be 0.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    // The lock belongs to the open file description, so the close that follows releases it and no
    // separate unlock is needed. The file itself stays, and only the first pass really creates it.
    fcntl(fd, F_OFD_SETLK, &fl);
    ::close(fd);
  }
}

void BM_Refresh5000Into250000(benchmark::State& state) {
  // Static, so the 250,000 rows on each side are written once, before the timed loop, even if the
  // function is called again.
  static std::unique_ptr<Store> s = MakeStore("refresh", 250000, 5000);
  AnsiString sharedAlias = AnsiString("B_SH_") + s->name;
  for (auto _ : state) {
    state.PauseTiming();
    // Puts the stamp back below the B stamps, so each pass starts with the same 5,000 shared rows
    // counted as newer.
    SetReloads(sharedAlias, "A00000000000");
    if (!s->table->Active()) s->table->Open();
    state.ResumeTiming();
    s->table->RefreshFromServer();
  }
  // What the refresh brought: the changed records now hold the shared values.
  if (!s->table->Active()) s->table->Open();
  int changed = 0;
  // Counted after the timed loop over the whole local table. The workstation's rows began with the
  // note "n", so each "changed" came from the shared copy.
  for (s->table->First(); !s->table->Eof(); s->table->Next())
    if (s->table->FieldByName("NOTE")->AsString() == "changed") ++changed;
  state.counters["changed"] = changed;
}

void BM_Apply2000With50Conflicts(benchmark::State& state) {
  static std::unique_ptr<Store> s = MakeStore("apply", 20000, 0);
  AnsiString sharedAlias = AnsiString("B_SH_") + s->name;
  int round = 0, refused = -1, edited = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The number goes into the texts written in this pass, so "local2" differs from the "local1"
    // of the pass before and every edit changes the value.
    ++round;
    TPDTable* t = s->table;
    if (!t->Active()) t->Open();
    // 2,000 local modifications, saved into the update table.
    int n = 0;
    // Edits the first 2,000 rows in the table's order. STAMP is left alone, so the rows can still
    // be matched with the shared copy.
    for (t->First(); !t->Eof() && n < 2000; t->Next(), ++n) {
      t->Edit();
      t->FieldByName("NOTE")->SetAsString("local" + std::to_string(round));
      t->Post();
    }
    t->SaveChanges();
    t->Open();
    // Another user changed 50 of the same records meanwhile.
    {
      TTable sh(nullptr);
      sh.SetDatabaseName(sharedAlias);
      sh.SetTableName("entries.dbf");
      sh.Open();
      // FindKey searches the active index, so the STAMP index is selected before the loop.
      sh.SetIndexFieldNames("STAMP");
      char buf[16];
      for (int i = 0; i < 50; ++i) {
        // Steps of 40 spread the 50 rows from R0000000 to R0001960, all among the 2,000 edited
        // above, so each one meets a local change.
        std::snprintf(buf, sizeof buf, "R%07d", i * 40);
        if (!sh.FindKey({Variant(AnsiString(buf))})) continue;
        ++edited;
        sh.Edit();
        sh.FieldByName("NOTE")->SetAsString("other" + std::to_string(round));
        // buf + 1 drops the R, so R0000040 becomes C0000040000. The C sorts after both the reload
        // stamp and the stamps MakeEntries wrote, marking the row as changed later.
        sh.FieldByName("STAMP_UPD")->SetAsString("C" + std::string(buf + 1) + "000");
        sh.Post();
      }
      sh.Close();
    }
    state.ResumeTiming();
    refused = t->ApplyToServer();
  }
  // The table answers the conflicts left over (none: all were settled);
  // the settled ones show as the other user's values taken locally.
  if (!s->table->Active()) s->table->Open();
  int taken = 0;
  // Only the text of the last round is counted, so rows taken over in earlier rounds do not add to
  // the result.
  for (s->table->First(); !s->table->Eof(); s->table->Next())
    if (s->table->FieldByName("NOTE")->AsString() == "other" + std::to_string(round)) ++taken;
  state.counters["left"] = refused;
  state.counters["conflicts"] = taken;
  (void)edited;
}

}  // namespace

BENCHMARK(BM_LockCycle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainFileLock)->Unit(benchmark::kMicrosecond);
// A fixed count keeps the untimed preparation, which is repeated in each pass, to three runs.
BENCHMARK(BM_Refresh5000Into250000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Apply2000With50Conflicts)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/zotsyncbenchXXXXXX";
  // mkdtemp writes the final name into its argument, so this has to be an array and not a pointer
  // to a literal.
  g_dir = mkdtemp(tmpl);
  setenv("ZOT_REGISTRY", (g_dir + "/registry.txt").c_str(), 1);
  setenv("ZOT_STAMP_COUNTERS", (g_dir + "/stamps.cnt").c_str(), 1);
  FormatSettings.DecimalSeparator = '.';
  benchmark::Initialize(&argc, argv);
  // The two names must match the registered functions, since the ratio is formed from them.
  RatioReporter reporter("Update lock cycle over a plain file lock", 24,
                         {{"lock cycle", "BM_LockCycle", "BM_PlainFileLock"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  fs::remove_all(g_dir);
  return 0;
}
