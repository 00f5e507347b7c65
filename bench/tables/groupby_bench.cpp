// Group-by benchmark: TGroupBy over 200,000 sorted entries (levels G1, G2
// and the composite ACC of 3 parts, 3 aggregates) against plain SQLite
// GROUP BY queries (one per level and part, and the grand total, in one
// INSERT ... SELECT ... UNION ALL) that give the same totals. Both results
// are checked against each other per level before the timings; the ratio is
// printed at the end. ZOT_GROUP_ROWS overrides the entry count.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "bench/db/ratioreporter.h"
#include "comps/tables/groupby.h"
#include "platform/db/session.h"

namespace {

// Generates the same entries into a dBASE table and an SQLite file, then has TGroupBy and plain
// SQL total them at matching levels. The row count and the folder are shared state that main sets
// before Setup, because the fill and both sides read them. Each side's group rows are reduced to
// Totals, and a mismatch ends the program with status 1 before anything is timed. The two
// benchmarks then rebuild their group rows from the unchanged entries on each iteration.
int g_rows = 200000;
std::string g_dir;

// Entry i in sorted order: 10 x G1, 20 x G2 within it, then the account
// code "aaabcc" (3 + 1 + 2 characters) counting up inside each (G1, G2).
void Row(int i, int& g1, int& g2, std::string& acc, double v[3]) {
  // Entries per (G1, G2) pair: 1,000 for the default 200,000. Below 200 entries the division gives
  // 0, and the fallback to 1 keeps the divisions by perG2 valid.
  int perG2 = g_rows / 200 > 0 ? g_rows / 200 : 1;
  int block = i / perG2;
  g1 = block / 20;
  g2 = block % 20;
  // A rising k gives a rising code, so the entries come out sorted without a sort step. Entry
  // 21,234 falls in block 21, hence G1 = 1 and G2 = 1; the remainder 234 gives k = 58 and the code
  // "101008".
  int k = (i % perG2) / 4;  // four entries per account
  char buf[16];
  std::snprintf(buf, sizeof buf, "%03d%d%02d", 100 + k / 50, (k / 10) % 5, k % 10);
  acc = buf;
  // V1 has tenths, which binary floating point cannot hold exactly, so sums may differ in their
  // last bits; Add rounds for that reason. V3 runs from -6 to 6, so negative values are summed
  // too.
  v[0] = (i % 1000) / 10.0;
  v[1] = i % 7;
  v[2] = (i % 13) - 6;
}

// One Row call feeds both stores, so the two sides group identical data. The result table r stays
// empty here; kPlainSql clears and refills it on each run.
void Setup() {
  TTable t(nullptr);
  t.SetDatabaseName(g_dir);
  t.SetTableName("entries.dbf");
  t.SetTableType(ttDBase);
  t.FieldDefs().Add("G1", ftInteger);
  t.FieldDefs().Add("G2", ftInteger);
  t.FieldDefs().Add("ACC", ftString, 6);
  t.FieldDefs().Add("V1", ftFloat);
  t.FieldDefs().Add("V2", ftFloat);
  t.FieldDefs().Add("V3", ftFloat);
  t.CreateTable();

  sqlite3* lite = nullptr;
  sqlite3_open((g_dir + "/plain.sqlite").c_str(), &lite);
  sqlite3_exec(lite,
               "CREATE TABLE e(g1 INT, g2 INT, acc TEXT, v1 REAL, v2 REAL, v3 REAL); "
               "CREATE TABLE r(g1 INT, g2 INT, acc TEXT, v1 REAL, v2 REAL, v3 REAL, lvl INT, sub INT); BEGIN",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(lite, "INSERT INTO e VALUES(?,?,?,?,?,?)", -1, &ins, nullptr);
  TDatabase* db = Session->OpenDatabase(g_dir);
  db->StartTransaction();
  t.Open();
  TField* f[6];
  // Fields are taken once by position, in the order of the FieldDefs above, which saves a search
  // by name per row. Reordering the definitions would send values to the wrong columns.
  for (int j = 0; j < 6; ++j) f[j] = t.Fields().Fields(j);
  for (int i = 0; i < g_rows; ++i) {
    int g1, g2;
    std::string acc;
    double v[3];
    Row(i, g1, g2, acc, v);
    t.Append();
    f[0]->SetAsInteger(g1);
    f[1]->SetAsInteger(g2);
    f[2]->SetAsString(acc);
    for (int j = 0; j < 3; ++j) f[3 + j]->SetAsFloat(v[j]);
    t.Post();
    sqlite3_bind_int(ins, 1, g1);
    sqlite3_bind_int(ins, 2, g2);
    // SQLite takes its own copy of the text, since the binding outlives acc, which ends with this
    // pass.
    sqlite3_bind_text(ins, 3, acc.c_str(), -1, SQLITE_TRANSIENT);
    for (int j = 0; j < 3; ++j) sqlite3_bind_double(ins, 4 + j, v[j]);
    sqlite3_step(ins);
    // A stepped statement must be reset before it can be bound again for the next row.
    sqlite3_reset(ins);
  }
  t.Close();
  db->Commit();
  Session->CloseDatabase(db);
  // The statement goes before the connection: sqlite3_close refuses to close while a prepared
  // statement is left.
  sqlite3_finalize(ins);
  sqlite3_exec(lite, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(lite);
}

// The totals of every level (and part) as SQLite computes them.
constexpr const char* kPlainSql =
    "BEGIN; DELETE FROM r; INSERT INTO r "
    "SELECT g1, g2, acc, sum(v1), sum(v2), sum(v3), 3, 3 FROM e GROUP BY g1, g2, acc "
    "UNION ALL SELECT g1, g2, substr(acc, 1, 4) || '00', sum(v1), sum(v2), sum(v3), 3, 2 FROM e "
    "GROUP BY g1, g2, substr(acc, 1, 4) "
    "UNION ALL SELECT g1, g2, substr(acc, 1, 3) || '000', sum(v1), sum(v2), sum(v3), 3, 1 FROM e "
    "GROUP BY g1, g2, substr(acc, 1, 3) "
    "UNION ALL SELECT g1, g2, NULL, sum(v1), sum(v2), sum(v3), 2, NULL FROM e GROUP BY g1, g2 "
    "UNION ALL SELECT g1, NULL, NULL, sum(v1), sum(v2), sum(v3), 1, NULL FROM e GROUP BY g1 "
    "UNION ALL SELECT NULL, NULL, NULL, sum(v1), sum(v2), sum(v3), 0, NULL FROM e; COMMIT";

// Wires source, destination and grouper together; owner owns all three, so the raw pointers are
// valid as long as the Engine lives.
struct Engine {
  std::unique_ptr<TComponent> owner = std::make_unique<TComponent>(nullptr);
  TTable* src;
  TGrpTable* dest;
  TGroupBy* exec;
  Engine() {
    src = new TTable(owner.get());
    src->SetDatabaseName(g_dir);
    src->SetTableName("entries.dbf");
    dest = new TGrpTable(owner.get());
    dest->SetDatabaseName(g_dir);
    dest->SetTableName("grp.db");
    dest->SetGroupByFields("G1;G2;ACC");
    dest->SetAggregateFields("V1;V2;V3");
    // Splits ACC into parts. The counterpart in kPlainSql totals the first 4 and the first 3
    // characters besides the whole code, so both must change together or the check in main fails.
    dest->GetCompositeFields()->Add("ACC;2;1");
    exec = new TGroupBy(owner.get());
    exec->SetSrcDataSet(src);
    exec->SetDestDataSet(dest);
  }
};

// Per (level, sub-level): the number of rows and the sums of the three
// totals, rounded to cents.
using Totals = std::map<std::pair<int, int>, std::pair<long, long long>>;

// Folds one group row into its level's entry. Totals become whole cents, so the maps can be
// compared exactly, and each column has its own weight, so swapped columns show up: (1.5, 2, -3)
// adds 150 + 400 - 900 = -350.
void Add(Totals& t, int level, int sub, const double v[3]) {
  auto& e = t[{level, sub}];
  e.first += 1;
  for (int j = 0; j < 3; ++j) e.second += std::llround(v[j] * 100) * (j + 1);
}

Totals EngineTotals() {
  Engine e;
  e.exec->Execute();
  Totals t;
  e.dest->Open();
  // Rows of all levels have to be counted, so no filter may hide some of them.
  e.dest->SetFiltered(false);
  for (e.dest->First(); !e.dest->Eof(); e.dest->Next()) {
    double v[3] = {e.dest->FieldByName("V1")->AsFloat(), e.dest->FieldByName("V2")->AsFloat(),
                   e.dest->FieldByName("V3")->AsFloat()};
    Add(t, e.dest->GetRecordGrpLevel(), e.dest->GetRecordGrpSubLevel(), v);
  }
  e.dest->Close();
  return t;
}

Totals PlainTotals() {
  sqlite3* lite = nullptr;
  sqlite3_open((g_dir + "/plain.sqlite").c_str(), &lite);
  sqlite3_exec(lite, kPlainSql, nullptr, nullptr, nullptr);
  sqlite3_stmt* q = nullptr;
  // Levels without parts store NULL in sub; it is read as 0 to give the same map key as the
  // engine's sub-level for such rows.
  sqlite3_prepare_v2(lite, "SELECT lvl, ifnull(sub, 0), v1, v2, v3 FROM r", -1, &q, nullptr);
  Totals t;
  while (sqlite3_step(q) == SQLITE_ROW) {
    double v[3] = {sqlite3_column_double(q, 2), sqlite3_column_double(q, 3), sqlite3_column_double(q, 4)};
    Add(t, sqlite3_column_int(q, 0), sqlite3_column_int(q, 1), v);
  }
  sqlite3_finalize(q);
  sqlite3_close(lite);
  return t;
}

// The Engine is built outside the loop, so its set-up is not timed; the iterations reuse the same
// components and destination table.
void BM_GroupBy(benchmark::State& state) {
  Engine e;
  for (auto _ : state) e.exec->Execute();
}

void BM_PlainSqliteGroupBy(benchmark::State& state) {
  sqlite3* lite = nullptr;
  sqlite3_open((g_dir + "/plain.sqlite").c_str(), &lite);
  for (auto _ : state) sqlite3_exec(lite, kPlainSql, nullptr, nullptr, nullptr);
  sqlite3_close(lite);
}

}  // namespace

BENCHMARK(BM_PlainSqliteGroupBy)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GroupBy)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  if (const char* r = std::getenv("ZOT_GROUP_ROWS")) g_rows = std::atoi(r);
  g_dir = (std::filesystem::temp_directory_path() / ("zot_grpbench_" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(g_dir);
  // Set before Setup, which is the first to use Session.
  setenv("ZOT_REGISTRY", (g_dir + "/registry.txt").c_str(), 1);
  Setup();
  Totals engine = EngineTotals(), plain = PlainTotals();
  if (engine != plain) {
    std::fprintf(stderr, "group-by totals differ from SQLite's:\n");
    for (auto& [k, v] : engine) std::fprintf(stderr, "  engine %d.%d: %ld rows, %lld\n", k.first, k.second, v.first, v.second);
    for (auto& [k, v] : plain) std::fprintf(stderr, "  sqlite %d.%d: %ld rows, %lld\n", k.first, k.second, v.first, v.second);
    std::filesystem::remove_all(g_dir);
    return 1;
  }
  // With the default count there are 6 map entries: 50,000 full codes, 5,000 and 1,000 shorter
  // parts, 200 G2 rows, 10 G1 rows and the grand total, 56,211 rows in all.
  std::printf("Totals per level agree (%zu levels and parts, %ld group rows).\n", engine.size(),
              [&] {
                long n = 0;
                for (auto& [k, v] : engine) n += v.first;
                return n;
              }());
  benchmark::Initialize(&argc, argv);
  // Benchmarks are named here as strings, so renaming a function means changing its string as
  // well.
  RatioReporter reporter("Group-by against plain SQLite", 36,
                         {{"TGroupBy / GROUP BY per level", "BM_GroupBy", "BM_PlainSqliteGroupBy"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::filesystem::remove_all(g_dir);
  return 0;
}
