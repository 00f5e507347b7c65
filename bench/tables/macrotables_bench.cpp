// Tables as macros use them: a ledger table (ID, ACCOUNT, AMOUNT, NOTE;
// 100,000 rows, dBASE, indexes on ID and on ACCOUNT) driven by a macro
// compiled with the compiler's hub and run on a Runner filled by the run
// time's hub, against the same work done in C over plain SQLite with
// prepared statements, both in the same run:
//   - 10,000 Locate on ID with IndexName set to the ID index, and again with
//     the ACCOUNT index current (SQLite: a prepared SELECT of the row by id);
//   - a walk over every row summing AMOUNT through FieldByName(...).AsFloat
//     (SQLite: a prepared SELECT amount walked to the end), with the
//     dataset's narrow reads and with whole rows, each over the table opened
//     before it as the plain walk's connection and statement are; and the
//     same walk timed with the table's open;
//   - 10,000 posts (Append, four fields, Post), each its own commit, into a
//     new table on a disk-backed folder and on tmpfs (SQLite: WAL mode, a
//     commit per row, on the same disk, with its default synchronous=FULL
//     and with synchronous=NORMAL).
// Prints the ratios at the end. ZOT_BENCH_DISK names the disk-backed folder
// (/var/tmp), ZOT_BENCH_TMPFS the tmpfs one (/dev/shm).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/db/ratioreporter.h"
#include "bindings/registration.h"
#include "macro/compiler/compilefile.h"
#include "macro/compiler/compiler.h"
#include "macro/runtime/runner.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "platform/os/paths.h"
#include "platform/rtl/exceptions.h"

namespace {

constexpr int kRows = 100000;
constexpr int kFinds = 10000;
constexpr int kPosts = 10000;
std::string g_dir;  // the ledger, the plain SQLite file and the macro module
std::string g_disk, g_tmpfs;
std::unique_ptr<Runner> g_runner;

const char* const kMacro = R"(module
{
var TTable t, p;

func integer OpenLedger(string index)
{
  t.Active = false;
  t.DatabaseName = "zkTemp";
  t.TableName = "ledger";
  t.IndexName = index;
  t.Open();
  return 0;
}

extfunc integer FindKeyIndex(variant ref data)
{
  var integer i, hits;
  OpenLedger("BYID");
  while (i < 10000) {
    if (t.Locate("ID", (i * 7919) rem 100000, 0)) hits++;
    i++;
  }
  data = hits;
  return 0;
}

extfunc integer FindOtherIndex(variant ref data)
{
  var integer i, hits;
  OpenLedger("BYACC");
  while (i < 10000) {
    if (t.Locate("ID", (i * 7919) rem 100000, 0)) hits++;
    i++;
  }
  data = hits;
  return 0;
}

extfunc integer OpenForWalk(variant ref data)
{
  data = OpenLedger("");
  return 0;
}

// The walk over the table as it stands open (OpenForWalk before).
extfunc integer Walk(variant ref data)
{
  var float sum;
  t.First();
  while (not t.Eof) {
    sum = sum + t.FieldByName("AMOUNT").AsFloat;
    t.Next();
  }
  data = sum;
  return 0;
}

extfunc integer OpenAndWalk(variant ref data)
{
  OpenLedger("");
  return Walk(data);
}

func integer Post(string database)
{
  var integer i;
  p.Active = false;
  p.DatabaseName = database;
  p.TableName = "posts";
  p.Open();
  while (i < 10000) {
    p.Append();
    p.FieldByName("ID").AsInteger = i;
    p.FieldByName("ACCOUNT").AsString = "A" + IntToStr(i rem 1000);
    p.FieldByName("AMOUNT").AsFloat = i * 0.5;
    p.FieldByName("NOTE").AsString = "posted from a macro";
    p.Post();
    i++;
  }
  i = p.RecordCount;
  p.Active = false;
  return i;
}

extfunc integer PostDisk(variant ref data)
{
  data = Post("PTDISK");
  return 0;
}

extfunc integer PostTmpfs(variant ref data)
{
  data = Post("PTTMPFS");
  return 0;
}
}
)";

void DefineLedger(TTable& t, const std::string& dir, const std::string& name) {
  t.SetDatabaseName(dir);
  t.SetTableName(name);
  t.SetTableType(ttDBase);
  t.FieldDefs().Add("ID", ftInteger);
  t.FieldDefs().Add("ACCOUNT", ftString, 10);
  t.FieldDefs().Add("AMOUNT", ftFloat);
  t.FieldDefs().Add("NOTE", ftString, 40);
}

std::string Account(int i) { return "A" + std::to_string((i * 31) % 1000); }

void Setup() {
  sqlite3* lite = nullptr;
  sqlite3_open((g_dir + "/plain.sqlite").c_str(), &lite);
  sqlite3_exec(lite,
               "CREATE TABLE t(id INTEGER, account TEXT, amount REAL, note TEXT);"
               "CREATE INDEX t_id ON t(id); CREATE INDEX t_acc ON t(account); BEGIN",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(lite, "INSERT INTO t VALUES(?,?,?,?)", -1, &ins, nullptr);
  TDatabase* db = Session->OpenDatabase(g_dir);
  db->StartTransaction();
  {
    TTable t(nullptr);
    DefineLedger(t, g_dir, "ledger.dbf");
    t.IndexDefs().Add("BYID", "ID", {ixUnique});
    t.IndexDefs().Add("BYACC", "ACCOUNT", {});
    t.CreateTable();
    t.Open();
    for (int i = 0; i < kRows; ++i) {
      const std::string acc = Account(i), note = "entry " + std::to_string(i);
      const double amount = (i % 1000) * 0.25;
      t.Append();
      t.FieldByName("ID")->SetAsInteger(i);
      t.FieldByName("ACCOUNT")->SetAsString(acc);
      t.FieldByName("AMOUNT")->SetAsFloat(amount);
      t.FieldByName("NOTE")->SetAsString(note);
      t.Post();
      sqlite3_bind_int(ins, 1, i);
      sqlite3_bind_text(ins, 2, acc.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_double(ins, 3, amount);
      sqlite3_bind_text(ins, 4, note.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(ins);
      sqlite3_reset(ins);
    }
  }
  db->Commit();
  Session->CloseDatabase(db);
  sqlite3_finalize(ins);
  sqlite3_exec(lite, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(lite);

  // The task's temporary database over the ledger's folder.
  auto* temp = new TDatabase(nullptr);
  temp->SetDatabaseName("zkTemp");
  temp->Params()->Add("PATH=" + g_dir);
  temp->Params()->Add("DEFAULT DRIVER=DBASE");
  temp->Open();

  std::filesystem::create_directories(g_disk + "/macro");
  std::filesystem::create_directories(g_tmpfs + "/macro");
  Session->AddStandardAlias("PTDISK", g_disk + "/macro", "DBASE");
  Session->AddStandardAlias("PTTMPFS", g_tmpfs + "/macro", "DBASE");
  os::InstallFileNameMapper();
  const std::string source = g_dir + "/Ledger.z";
  std::ofstream(source, std::ios::binary) << kMacro;
  TCompileFileOptions options;
  options.Register = [](Compiler& c) { RegisterCompilerLibraries(&c, true); };
  CompileSourceFile(source, ModuleFileFor(source), options);
  g_runner = std::make_unique<Runner>("", "", g_dir);
  g_runner->Reset();
  RegisterRunnerLibraries(g_runner.get(), true);
  // Loaded for the whole run, as a task's modules are: its tables stay as
  // the last call left them (the walk's open before the walk).
  if (g_runner->Modules->LoadModule(ModuleFileFor(source), false) < 0)
    throw std::runtime_error("the macro module did not load");
}

Variant CallMacro(const char* function, Variant data = Variant()) {
  g_runner->CallFunction("Ledger", function, data);
  return data;
}

// `setup`, when given, is called once before the timed calls.
void MacroCase(benchmark::State& state, const char* function, double expected, const char* setup = nullptr) {
  if (setup) {
    try {
      CallMacro(setup);
    } catch (const Exception& e) {
      state.SkipWithError(("macro failed: " + Utf8FromAnsi(e.Message)).c_str());
      return;
    }
  }
  for (auto _ : state) {
    Variant r;
    try {
      r = CallMacro(function);
    } catch (const Exception& e) {
      state.SkipWithError(("macro failed: " + Utf8FromAnsi(e.Message)).c_str());
      return;
    }
    if (r.AsDouble() != expected) {
      state.SkipWithError(("wrong result " + std::string(VarToStr(r))).c_str());
      return;
    }
  }
}

double AmountSum() {
  double s = 0;
  for (int i = 0; i < kRows; ++i) s += (i % 1000) * 0.25;
  return s;
}

void BM_Macro_LocateKeyIndex(benchmark::State& state) { MacroCase(state, "FindKeyIndex", kFinds); }
void BM_Macro_LocateOtherIndex(benchmark::State& state) { MacroCase(state, "FindOtherIndex", kFinds); }
// The walk, First to Eof, over the table opened before it, as the plain walk
// steps a statement prepared before it over a connection opened before it.
void BM_Macro_Walk(benchmark::State& state) { MacroCase(state, "Walk", AmountSum(), "OpenForWalk"); }
// The same walk reading whole rows (the dataset's narrow reads off from the
// open on).
void BM_Macro_WalkWhole(benchmark::State& state) {
  TBDEDataSet::NarrowReads = false;
  MacroCase(state, "Walk", AmountSum(), "OpenForWalk");
  TBDEDataSet::NarrowReads = true;
}
// The table opened anew for every walk (its connection, statements and file
// map made again), timed with the walk.
void BM_Macro_OpenAndWalk(benchmark::State& state) { MacroCase(state, "OpenAndWalk", AmountSum()); }

sqlite3* OpenPlain() {
  sqlite3* lite = nullptr;
  sqlite3_open((g_dir + "/plain.sqlite").c_str(), &lite);
  return lite;
}

void BM_Sqlite_Find(benchmark::State& state) {
  sqlite3* lite = OpenPlain();
  sqlite3_stmt* find = nullptr;
  sqlite3_prepare_v2(lite, "SELECT id, account, amount, note FROM t WHERE id = ?", -1, &find, nullptr);
  for (auto _ : state) {
    int hits = 0;
    std::size_t bytes = 0;
    for (int i = 0; i < kFinds; ++i) {
      sqlite3_bind_int(find, 1, static_cast<int>((i * 7919LL) % kRows));
      if (sqlite3_step(find) == SQLITE_ROW) {
        ++hits;
        bytes += sqlite3_column_int(find, 0) + sqlite3_column_bytes(find, 1) + sqlite3_column_bytes(find, 3);
        benchmark::DoNotOptimize(sqlite3_column_double(find, 2));
      }
      sqlite3_reset(find);
    }
    benchmark::DoNotOptimize(bytes);
    if (hits != kFinds) state.SkipWithError("plain SQLite missed keys");
  }
  sqlite3_finalize(find);
  sqlite3_close(lite);
}

void BM_Sqlite_Walk(benchmark::State& state) {
  sqlite3* lite = OpenPlain();
  sqlite3_stmt* walk = nullptr;
  sqlite3_prepare_v2(lite, "SELECT amount FROM t", -1, &walk, nullptr);
  for (auto _ : state) {
    double sum = 0;
    while (sqlite3_step(walk) == SQLITE_ROW) sum += sqlite3_column_double(walk, 0);
    sqlite3_reset(walk);
    if (sum != AmountSum()) state.SkipWithError("plain SQLite walk gave another sum");
  }
  sqlite3_finalize(walk);
  sqlite3_close(lite);
}

// A fresh, empty posting table in `dir` (not timed).
void NewPostTable(const std::string& dir) {
  std::filesystem::create_directories(dir);
  TTable t(nullptr);
  DefineLedger(t, dir, "posts.dbf");
  t.IndexDefs().Add("BYID", "ID", {});
  t.CreateTable();
}

void MacroPosts(benchmark::State& state, const std::string& dir, const char* function) {
  for (auto _ : state) {
    state.PauseTiming();
    NewPostTable(dir);
    state.ResumeTiming();
    Variant r;
    try {
      r = CallMacro(function);
    } catch (const Exception& e) {
      state.SkipWithError(("macro failed: " + Utf8FromAnsi(e.Message)).c_str());
      return;
    }
    if (r.AsInteger() != kPosts) {
      state.SkipWithError(("wrong count " + std::string(VarToStr(r))).c_str());
      return;
    }
  }
}

void BM_Macro_PostDisk(benchmark::State& state) { MacroPosts(state, g_disk + "/macro", "PostDisk"); }
void BM_Macro_PostTmpfs(benchmark::State& state) { MacroPosts(state, g_tmpfs + "/macro", "PostTmpfs"); }

void SqlitePosts(benchmark::State& state, const char* synchronous) {
  const std::string path = g_disk + "/plain-posts.sqlite";
  for (auto _ : state) {
    state.PauseTiming();
    for (const char* suffix : {"", "-wal", "-shm"}) std::remove((path + suffix).c_str());
    sqlite3* lite = nullptr;
    sqlite3_open(path.c_str(), &lite);
    sqlite3_exec(lite, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(lite, (std::string("PRAGMA synchronous = ") + synchronous).c_str(), nullptr, nullptr, nullptr);
    sqlite3_exec(lite, "CREATE TABLE t(id INTEGER, account TEXT, amount REAL, note TEXT); CREATE INDEX t_id ON t(id)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(lite, "INSERT INTO t VALUES(?,?,?,?)", -1, &ins, nullptr);
    state.ResumeTiming();
    for (int i = 0; i < kPosts; ++i) {
      const std::string acc = "A" + std::to_string(i % 1000);
      sqlite3_bind_int(ins, 1, i);
      sqlite3_bind_text(ins, 2, acc.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_double(ins, 3, i * 0.5);
      sqlite3_bind_text(ins, 4, "posted from a macro", -1, SQLITE_STATIC);
      if (sqlite3_step(ins) != SQLITE_DONE) state.SkipWithError("plain SQLite insert failed");
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_close(lite);
  }
}

void BM_Sqlite_PostWalFull(benchmark::State& state) { SqlitePosts(state, "FULL"); }
void BM_Sqlite_PostWalNormal(benchmark::State& state) { SqlitePosts(state, "NORMAL"); }

}  // namespace

BENCHMARK(BM_Sqlite_Find)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Macro_LocateKeyIndex)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Macro_LocateOtherIndex)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Sqlite_Walk)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Macro_Walk)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Macro_WalkWhole)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Macro_OpenAndWalk)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Sqlite_PostWalFull)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Sqlite_PostWalNormal)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Macro_PostTmpfs)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Macro_PostDisk)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
  const std::string tag = "zot_macrotables_" + std::to_string(getpid());
  const char* disk = std::getenv("ZOT_BENCH_DISK");
  const char* tmpfs = std::getenv("ZOT_BENCH_TMPFS");
  g_disk = std::string(disk ? disk : "/var/tmp") + "/" + tag;
  g_tmpfs = std::string(tmpfs ? tmpfs : "/dev/shm") + "/" + tag;
  g_dir = g_tmpfs + "/ledger";
  std::filesystem::create_directories(g_dir);
  std::filesystem::create_directories(g_disk);
  // The posts' ratios mean something only when the disk folder is a disk.
  if (struct statfs fs{}; statfs(g_disk.c_str(), &fs) == 0 && fs.f_type == 0x01021994)
    std::fprintf(stderr, "warning: %s is on tmpfs; set ZOT_BENCH_DISK to a disk-backed folder\n", g_disk.c_str());
  setenv("ZOT_REGISTRY", (g_dir + "/registry.txt").c_str(), 1);
  Setup();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter(
      "Macro table work / plain SQLite (targets: finds 1.5, walk 2, posts 2)", 44,
      {{"Locate, key index current / SQLite find", "BM_Macro_LocateKeyIndex", "BM_Sqlite_Find"},
       {"Locate, other index current / SQLite find", "BM_Macro_LocateOtherIndex", "BM_Sqlite_Find"},
       {"walk summing a field / SQLite walk", "BM_Macro_Walk", "BM_Sqlite_Walk"},
       {"the walk reading whole rows / SQLite walk", "BM_Macro_WalkWhole", "BM_Sqlite_Walk"},
       {"the table opened, then walked / SQLite walk", "BM_Macro_OpenAndWalk", "BM_Sqlite_Walk"},
       {"posts on disk / posts on tmpfs", "BM_Macro_PostDisk", "BM_Macro_PostTmpfs"},
       {"posts on disk / SQLite WAL FULL on disk", "BM_Macro_PostDisk", "BM_Sqlite_PostWalFull"},
       {"posts on disk / SQLite WAL NORMAL on disk", "BM_Macro_PostDisk", "BM_Sqlite_PostWalNormal"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  g_runner.reset();
  std::error_code ec;
  std::filesystem::remove_all(g_disk, ec);
  std::filesystem::remove_all(g_tmpfs, ec);
  return 0;
}
