// Balance benchmark: the full build over 300,000 entries (3 keys, 2
// amounts, 20,000 balance rows) against one plain SQLite
// INSERT ... SELECT ... GROUP BY producing the same rows, and the
// incremental update of 10,000 changed entries on the same data. Prints
// the ratios at the end. ZOT_BAL_ROWS overrides the entry count.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/db/ratioreporter.h"
#include "comps/tables/baltable.h"
#include "comps/tables/bslexec.h"
#include "comps/tables/pdtable.h"
#include "platform/db/session.h"

namespace {

int g_rows = 300000;
constexpr int kChanges = 10000;
std::string g_dir;

void MakeKeyed(const char* name) {
  TTable t(nullptr);
  t.SetDatabaseName(g_dir);
  t.SetTableName(name);
  t.SetTableType(ttDBase);
  t.FieldDefs().Add("STAMP", ftString, 12);
  for (const char* f : {"DACC", "DSUB", "DOBJ", "KACC", "KSUB", "KOBJ"}) t.FieldDefs().Add(f, ftInteger);
  t.FieldDefs().Add("SUMMA", ftFloat);
  t.FieldDefs().Add("QTY", ftFloat);
  t.CreateTable();
}

void Setup() {
  MakeKeyed("entries.dbf");
  MakeKeyed("stand.dbf");
  {
    TTable t(nullptr);
    t.SetDatabaseName(g_dir);
    t.SetTableName("bal.db");
    t.SetTableType(ttParadox);
    for (const char* f : {"ACC", "SUB", "OBJ"}) t.FieldDefs().Add(f, ftInteger);
    for (const char* f : {"DEB", "CRED", "SALDO", "DEBQ", "CREDQ", "SALDOQ"}) t.FieldDefs().Add(f, ftFloat);
    t.CreateTable();
  }
  sqlite3* lite = nullptr;
  sqlite3_open((g_dir + "/plain.sqlite").c_str(), &lite);
  sqlite3_exec(lite,
               "CREATE TABLE e(stamp TEXT, dacc INT, dsub INT, dobj INT, kacc INT, ksub INT, kobj INT, summa REAL, "
               "qty REAL); CREATE TABLE b(acc INT, sub INT, obj INT, deb REAL, cred REAL, saldo REAL, debq REAL, "
               "credq REAL, saldoq REAL, PRIMARY KEY(acc, sub, obj)); BEGIN",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(lite, "INSERT INTO e VALUES(?,?,?,?,?,?,?,?,?)", -1, &ins, nullptr);
  TDatabase* db = Session->OpenDatabase(g_dir);
  db->StartTransaction();
  TTable t(nullptr);
  t.SetDatabaseName(g_dir);
  t.SetTableName("entries.dbf");
  t.Open();
  // Keys: 200 accounts x 10 x 10 = 20,000 combinations on either side.
  for (int i = 0; i < g_rows; ++i) {
    int k[6] = {i % 200, (i / 200) % 10, (i / 2000) % 10, (i * 7 + 3) % 200, (i / 3) % 10, (i / 30) % 10};
    double summa = (i % 10000) / 100.0, qty = i % 7;
    std::string stamp = "B" + std::to_string(i);
    t.Append();
    t.FieldByName("STAMP")->SetAsString(stamp);
    const char* names[6] = {"DACC", "DSUB", "DOBJ", "KACC", "KSUB", "KOBJ"};
    for (int j = 0; j < 6; ++j) t.FieldByName(names[j])->SetAsInteger(k[j]);
    t.FieldByName("SUMMA")->SetAsFloat(summa);
    t.FieldByName("QTY")->SetAsFloat(qty);
    t.Post();
    sqlite3_bind_text(ins, 1, stamp.c_str(), -1, SQLITE_TRANSIENT);
    for (int j = 0; j < 6; ++j) sqlite3_bind_int(ins, 2 + j, k[j]);
    sqlite3_bind_double(ins, 8, summa);
    sqlite3_bind_double(ins, 9, qty);
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  t.Close();
  db->Commit();
  Session->CloseDatabase(db);
  sqlite3_finalize(ins);
  sqlite3_exec(lite, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(lite);
}

struct Engine {
  std::unique_ptr<TComponent> owner = std::make_unique<TComponent>(nullptr);
  TPDTable *pd, *stand;
  TBalTable* bal;
  TBslExec* exec;
  static TPDTable* Keyed(TComponent* o, const char* name, bool backup) {
    auto* t = new TPDTable(o);
    t->SetDatabaseName(g_dir);
    t->SetTableName(name);
    t->SetStampFieldName("STAMP");
    t->SetDbFieldNames("DACC;DSUB;DOBJ");
    t->SetKrFieldNames("KACC;KSUB;KOBJ");
    t->SetSumFieldNames("SUMMA;QTY");
    t->SetBackupEnabled(backup);
    return t;
  }
  explicit Engine(bool backup) {
    pd = Keyed(owner.get(), "entries.dbf", backup);
    stand = Keyed(owner.get(), "stand.dbf", false);
    bal = new TBalTable(owner.get());
    bal->SetDatabaseName(g_dir);
    bal->SetTableName("bal.db");
    bal->SetBalFields("ACC;SUB;OBJ");
    bal->SetDbFields("DEB;DEBQ");
    bal->SetKrFields("CRED;CREDQ");
    bal->SetSldFields("SALDO;SALDOQ");
    exec = new TBslExec(owner.get());
    exec->SetPDTable(pd);
    exec->SetStandTable(stand);
    exec->SetBalTable(bal);
  }
};

void BM_FullBuild(benchmark::State& state) {
  Engine e(false);
  for (auto _ : state) e.exec->FullExecute();
}

void BM_PlainSqliteGroupBy(benchmark::State& state) {
  sqlite3* lite = nullptr;
  sqlite3_open((g_dir + "/plain.sqlite").c_str(), &lite);
  for (auto _ : state) {
    sqlite3_exec(lite,
                 "BEGIN; DELETE FROM b; INSERT INTO b SELECT acc, sub, obj, sum(deb), sum(cred), sum(saldo), "
                 "sum(debq), sum(credq), sum(saldoq) FROM (SELECT dacc AS acc, dsub AS sub, dobj AS obj, summa AS "
                 "deb, 0 AS cred, summa AS saldo, qty AS debq, 0 AS credq, qty AS saldoq FROM e UNION ALL SELECT "
                 "kacc, ksub, kobj, 0, summa, -summa, 0, qty, -qty FROM e) GROUP BY acc, sub, obj; COMMIT",
                 nullptr, nullptr, nullptr);
  }
  sqlite3_close(lite);
}

void BuildInFull() {
  Engine full(false);
  full.exec->FullExecute();
}

// Edits kChanges entries spread over the file in one transaction: the cache
// the update applies. Each round gives other values, so a round after a
// full build changes every edited entry again.
void EditEntries(Engine& e, int round = 0) {
  e.pd->Open();
  TDatabase* db = Session->OpenDatabase(g_dir);
  db->StartTransaction();
  e.pd->First();
  for (int n = 0; !e.pd->Eof() && n < kChanges; ++n) {
    e.pd->Edit();
    e.pd->FieldByName("SUMMA")->SetAsFloat((n + round) % 97);
    e.pd->FieldByName("KACC")->SetAsInteger((n + 7 * round) % 200);
    e.pd->Post();
    e.pd->MoveBy(g_rows / kChanges);
  }
  db->Commit();
  Session->CloseDatabase(db);
}

void ApplyCache(benchmark::State& state, Engine& e) {
  for (auto _ : state)
    if (!e.exec->FastExecute()) state.SkipWithError("update failed");
  e.pd->CancelChanges();
}

// Every run applies the same cache again (the update is idempotent).
void BM_IncrementalUpdate(benchmark::State& state) {
  BuildInFull();
  Engine e(true);
  EditEntries(e);
  ApplyCache(state, e);
}

// The first application of a fresh cache alone (the runs above apply one
// cache twice; the second finds most rows already up to date). Each run
// builds the balance in full and edits the entries anew, untimed, and
// applies that cache once; the figure is the mean of the runs.
void BM_IncrementalUpdateFirst(benchmark::State& state) {
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    BuildInFull();
    auto e = std::make_unique<Engine>(true);
    EditEntries(*e, ++round);  // round 0 is the cache the runs above applied
    state.ResumeTiming();
    const bool ok = e->exec->FastExecute();
    state.PauseTiming();
    e->pd->CancelChanges();
    e.reset();
    state.ResumeTiming();
    if (!ok) {
      state.SkipWithError("update failed");
      break;
    }
  }
}

}  // namespace

BENCHMARK(BM_PlainSqliteGroupBy)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FullBuild)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_IncrementalUpdate)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_IncrementalUpdateFirst)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
  if (const char* r = std::getenv("ZOT_BAL_ROWS")) g_rows = std::atoi(r);
  g_dir = (std::filesystem::temp_directory_path() / ("zot_balbench_" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(g_dir);
  setenv("ZOT_STAMP_COUNTERS", (g_dir + "/stamps.cnt").c_str(), 1);
  setenv("ZOT_REGISTRY", (g_dir + "/registry.txt").c_str(), 1);
  Setup();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter("Balance against plain SQLite", 34,
                         {{"full build / INSERT..GROUP BY", "BM_FullBuild", "BM_PlainSqliteGroupBy"},
                          {"update of 10,000 / full build", "BM_IncrementalUpdate", "BM_FullBuild"},
                          {"first update / full build", "BM_IncrementalUpdateFirst", "BM_FullBuild"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::filesystem::remove_all(g_dir);
  return 0;
}
