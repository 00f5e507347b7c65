// Calculated lookup fields: 100,000 records of a list table with 2 calculated
// lookup fields (one behind a condition) on a 10,000-row glossary, read
// record by record, against the same table read without the fields and
// against plain SQLite (a scan with two prepared key lookups per row) in the
// same run. Prints records per second and the ratios. ZOT_LOOKUP_ROWS
// overrides the record count.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/db/ratioreporter.h"
#include "comps/tables/calcfields.h"
#include "comps/tables/listtbl.h"
#include "platform/db/session.h"

namespace {

// Measures what calculated lookup fields add to a record-by-record read. Setup writes one glossary
// and one document list to both the table engine and an SQLite file, and Tables opens the engine's
// side with or without the calculated fields. The three benchmarks then walk all documents: with
// lookups, without them, and in SQLite with the lookups done by hand. main must set the row count
// and folder before Setup, since filling, reading and the rate counters all depend on them.
int g_rows = 100000;
constexpr int kGlossary = 10000;
std::string g_dir;

void Setup() {
  sqlite3* lite = nullptr;
  sqlite3_open((g_dir + "/plain.sqlite").c_str(), &lite);
  sqlite3_exec(lite,
               "CREATE TABLE g(id INTEGER PRIMARY KEY, name TEXT); CREATE TABLE d(acc INT, kor INT, kind TEXT); BEGIN",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* insG = nullptr;
  sqlite3_stmt* insD = nullptr;
  sqlite3_prepare_v2(lite, "INSERT INTO g VALUES(?,?)", -1, &insG, nullptr);
  sqlite3_prepare_v2(lite, "INSERT INTO d VALUES(?,?,?)", -1, &insD, nullptr);
  TDatabase* db = Session->OpenDatabase(g_dir);
  // One transaction spans both table fills, and the SQLite side likewise runs from the BEGIN above
  // to the COMMIT at the end, so rows are not committed one by one.
  db->StartTransaction();
  {
    TTable g(nullptr);
    g.SetDatabaseName(g_dir);
    g.SetTableName("acc.db");
    g.SetTableType(ttParadox);
    g.FieldDefs().Add("ID", ftInteger, 0, true);
    g.FieldDefs().Add("NAME", ftString, 30);
    // The key that the lookups search by; in SQLite its counterpart is the INTEGER PRIMARY KEY of
    // g.
    g.IndexDefs().Add("", "ID", {ixPrimary});
    g.CreateTable();
    g.Open();
    for (int i = 0; i < kGlossary; ++i) {
      std::string name = "Account " + std::to_string(i);
      g.Append();
      g.FieldByName("ID")->SetAsInteger(i);
      g.FieldByName("NAME")->SetAsString(name);
      g.Post();
      sqlite3_bind_int(insG, 1, i);
      sqlite3_bind_text(insG, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(insG);
      sqlite3_reset(insG);
    }
  }
  {
    TTable t(nullptr);
    t.SetDatabaseName(g_dir);
    t.SetTableName("docs.dbf");
    t.SetTableType(ttDBase);
    t.FieldDefs().Add("ACC", ftInteger);
    t.FieldDefs().Add("KOR", ftInteger);
    t.FieldDefs().Add("KIND", ftString, 2);
    t.CreateTable();
    t.Open();
    for (int i = 0; i < g_rows; ++i) {
      // 7919 and 31 share no factor with 10,000, so any 10,000 consecutive records refer to each
      // glossary row once, in scattered order, and every lookup finds a row. Record 3 gets ACC
      // 3757 and KOR 98. The LL matters for larger counts: i * 7919 passes the 32-bit range from i
      // = 271,182 on.
      int acc = static_cast<int>((i * 7919LL) % kGlossary), kor = static_cast<int>((i * 31LL + 5) % kGlossary);
      // One record in four fails the condition KIND = 'D' and takes the fallback lookup.
      const char* kind = i % 4 == 0 ? "K" : "D";
      t.Append();
      t.FieldByName("ACC")->SetAsInteger(acc);
      t.FieldByName("KOR")->SetAsInteger(kor);
      t.FieldByName("KIND")->SetAsString(kind);
      t.Post();
      sqlite3_bind_int(insD, 1, acc);
      sqlite3_bind_int(insD, 2, kor);
      // The kinds are string literals that outlive the statement, so SQLite need not copy them.
      sqlite3_bind_text(insD, 3, kind, -1, SQLITE_STATIC);
      sqlite3_step(insD);
      sqlite3_reset(insD);
    }
  }
  db->Commit();
  Session->CloseDatabase(db);
  sqlite3_finalize(insG);
  sqlite3_finalize(insD);
  sqlite3_exec(lite, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(lite);
}

// Opens the glossary and the document list under one owner, which keeps both alive for the life of
// the struct. The calculated fields are added before docs opens, so that the benchmark can fetch
// them by name like stored fields.
struct Tables {
  std::unique_ptr<TComponent> owner = std::make_unique<TComponent>(nullptr);
  TTable* glossary;
  TListTable* docs;
  explicit Tables(bool lookups) {
    glossary = new TTable(owner.get());
    glossary->SetDatabaseName(g_dir);
    glossary->SetTableName("acc.db");
    glossary->Open();
    docs = new TListTable(owner.get());
    docs->SetName("Docs");
    docs->SetDatabaseName(g_dir);
    docs->SetTableName("docs.dbf");
    if (lookups) {
      // The account's name for debit records, else a marked name; the
      // correspondent's name always.
      TDBCalcField* acc = docs->DBCalcFields()->Add();
      acc->FieldName = "ACCNAME";
      acc->Size = 30;
      // The conditional definition comes first and the unconditional one is the fallback. Record 3
      // is of kind D and shows "Account 3757" from ACC; record 4 is of kind K and shows "Account
      // 129" from KOR. The SQLite benchmark makes the same choice in code.
      Def(acc, "KIND = 'D'", "ACC");
      Def(acc, "", "KOR");
      TDBCalcField* kor = docs->DBCalcFields()->Add();
      kor->FieldName = "KORNAME";
      kor->Size = 30;
      Def(kor, "", "KOR");
    }
    docs->Open();
  }
  // Adds one lookup rule: the value of docs' field `key` is searched in the glossary's ID, and
  // NAME is the result. An empty expr sets no condition.
  void Def(TDBCalcField* f, const char* expr, const char* key) {
    TCFGlosDef* d = f->GlosDefs()->Add();
    d->Expression = expr;
    d->KeyFields = key;
    d->SetLookupDataSet(glossary);
    d->LookupFields = "ID";
    d->LookupResultField = "NAME";
  }
};

void BM_CalcLookups(benchmark::State& state) {
  Tables t(true);
  // The fields are fetched once, before the timed loop, so the search by name is not part of the
  // figure.
  TField* acc = t.docs->FieldByName("ACCNAME");
  TField* kor = t.docs->FieldByName("KORNAME");
  std::size_t total = 0;
  for (auto _ : state) {
    // Both names are read as strings for each record, so the lookup results are really used; the
    // summed lengths give DoNotOptimize a value to keep.
    for (t.docs->First(); !t.docs->Eof(); t.docs->Next()) total += acc->AsString().size() + kor->AsString().size();
  }
  benchmark::DoNotOptimize(total);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * g_rows);
  // The counter holds the rows of one iteration; the library multiplies by the iterations and
  // divides by the time. Three passes over 100,000 rows in 1.5 seconds show as 200,000 records/s.
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(g_rows), benchmark::Counter::kIsIterationInvariantRate);
}

// The baseline without calculated fields: it reads the two stored key fields and does no lookup,
// so its distance from BM_CalcLookups is the cost of finding and delivering the names.
void BM_TableScan(benchmark::State& state) {
  Tables t(false);
  TField* acc = t.docs->FieldByName("ACC");
  TField* kor = t.docs->FieldByName("KOR");
  std::int64_t total = 0;
  for (auto _ : state) {
    for (t.docs->First(); !t.docs->Eof(); t.docs->Next()) total += acc->AsInteger() + kor->AsInteger();
  }
  benchmark::DoNotOptimize(total);
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(g_rows), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PlainSqliteLookups(benchmark::State& state) {
  sqlite3* lite = nullptr;
  sqlite3_open((g_dir + "/plain.sqlite").c_str(), &lite);
  sqlite3_stmt* scan = nullptr;
  sqlite3_stmt* find = nullptr;
  sqlite3_prepare_v2(lite, "SELECT acc, kor, kind FROM d", -1, &scan, nullptr);
  sqlite3_prepare_v2(lite, "SELECT name FROM g WHERE id = ?", -1, &find, nullptr);
  std::size_t total = 0;
  auto lookup = [&](int id) {
    sqlite3_bind_int(find, 1, id);
    std::string name;
    // The text belongs to SQLite and is valid until the statement is reset, so it is copied into
    // name first. An id that is not found gives an empty string.
    if (sqlite3_step(find) == SQLITE_ROW) name = reinterpret_cast<const char*>(sqlite3_column_text(find, 0));
    sqlite3_reset(find);
    return name;
  };
  for (auto _ : state) {
    while (sqlite3_step(scan) == SQLITE_ROW) {
      const char* kind = reinterpret_cast<const char*>(sqlite3_column_text(scan, 2));
      int acc = sqlite3_column_int(scan, 0), kor = sqlite3_column_int(scan, 1);
      // Both kinds cost two lookups: a K record searches KOR twice, once as the fallback. `kind`
      // points into the scan's current row and stays valid, because lookup steps a different
      // statement.
      total += lookup(kind[0] == 'D' ? acc : kor).size() + lookup(kor).size();
    }
    // Rewinds the finished scan so that the next iteration reads from the first row.
    sqlite3_reset(scan);
  }
  benchmark::DoNotOptimize(total);
  sqlite3_finalize(scan);
  sqlite3_finalize(find);
  sqlite3_close(lite);
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(g_rows), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

// Fixed iteration counts give all three the same number of passes; opening tables and preparing
// statements stay outside the timed loops.
BENCHMARK(BM_PlainSqliteLookups)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TableScan)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CalcLookups)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  if (const char* r = std::getenv("ZOT_LOOKUP_ROWS")) g_rows = std::atoi(r);
  // The process id in the folder name keeps runs at the same time apart; the whole folder is
  // deleted at the end.
  g_dir = (std::filesystem::temp_directory_path() / ("zot_lookupbench_" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(g_dir);
  setenv("ZOT_REGISTRY", (g_dir + "/registry.txt").c_str(), 1);
  Setup();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter("Calculated lookups (100,000 records x 2 fields, 10,000-row glossary)", 36,
                         {{"calculated lookups / plain SQLite", "BM_CalcLookups", "BM_PlainSqliteLookups"},
                          {"calculated lookups / table scan", "BM_CalcLookups", "BM_TableScan"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::filesystem::remove_all(g_dir);
  return 0;
}
