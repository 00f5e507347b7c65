// Entries-table benchmark: 100,000 appends through TPDTable with its change
// cache, journal and stamps against the same appends through a plain TTable
// (one transaction each, in the same run), and SaveChanges of 10,000
// changes into the update table with the pack. Prints the ratio at the end.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/db/ratioreporter.h"
#include "comps/tables/pdtable.h"
#include "platform/db/session.h"

namespace {

// Times appends into a fresh table through two table classes, then the saving of a prepared set of
// changes. main stores a scratch directory in g_dir before the benchmarks run, since MakeFile and
// the tables read it from there. Every iteration takes a new file from MakeFile, works on it in
// explicit transactions and keeps its setup off the clock. The two append benchmarks share Append
// and differ in the table class and the plain flag.
constexpr int kRows = 100000;
constexpr int kChanges = 10000;
std::string g_dir;
int g_run = 0;

// The counter g_run lasts for the whole process, so the names go e1.dbf, e2.dbf and so on, and no
// iteration meets rows left by an earlier one.
std::string MakeFile() {
  std::string name = "e" + std::to_string(++g_run) + ".dbf";
  TTable t(nullptr);
  t.SetDatabaseName(g_dir);
  t.SetTableName(name);
  t.SetTableType(ttDBase);
  t.FieldDefs().Add("STAMP", ftString, 12);
  t.FieldDefs().Add("CSTAMP", ftString, 12);
  t.FieldDefs().Add("USERID", ftString, 10);
  t.FieldDefs().Add("OWNER", ftString, 10);
  t.FieldDefs().Add("DOCDATE", ftDate);
  t.FieldDefs().Add("DB", ftString, 10);
  t.FieldDefs().Add("KR", ftString, 10);
  t.FieldDefs().Add("SUMMA", ftFloat);
  t.FieldDefs().Add("SYNC", ftSmallint);
  t.FieldDefs().Add("NOTE", ftString, 40);
  t.IndexDefs().Add("STAMP", "STAMP", {ixOrdinal});
  t.CreateTable();
  return name;
}

// Called before Open. The user ID 17 matches the text Append writes into USERID and OWNER for the
// plain table; change both together, or the stored records differ.
void Configure(TPDTable* t) {
  t->SetStampFieldName("STAMP");
  t->SetCopyStampFieldName("CSTAMP");
  t->SetUserFieldName("USERID");
  t->SetOwnerFieldName("OWNER");
  t->SetDbFieldNames("DB");
  t->SetKrFieldNames("KR");
  t->SetSumFieldNames("SUMMA");
  t->SetSyncFieldName("SYNC");
  t->SetUserID(17);
  t->SetBackupEnabled(true);
  t->SetUpdTableEnabled(true);
}

// Appends the rows; the plain table writes what the entries table writes on
// its own (stamp, copy stamp, user, owner), so both store the same record.
void Append(TTable* t, bool plain) {
  TDatabase* db = Session->OpenDatabase(g_dir);
  db->StartTransaction();
  TField* stamp = t->FieldByName("STAMP");
  TField* cstamp = t->FieldByName("CSTAMP");
  TField* user = t->FieldByName("USERID");
  TField* owner = t->FieldByName("OWNER");
  TField* date = t->FieldByName("DOCDATE");
  TField* dbf = t->FieldByName("DB");
  TField* kr = t->FieldByName("KR");
  TField* sum = t->FieldByName("SUMMA");
  TField* note = t->FieldByName("NOTE");
  char s[13] = "K3FEPar00000";
  for (int i = 0; i < kRows; ++i) {
    t->Append();
    if (plain) {
      // Overwrites the last five characters in place; the size 6 counts the terminating zero. Row
      // 42 gives K3FEPar00042, which fills the 12 characters of STAMP. More than 100,000 rows
      // would repeat stamps.
      std::snprintf(s + 7, 6, "%05d", i % 100000);
      stamp->SetAsString(s);
      cstamp->SetAsString(s);
      user->SetAsString("17");
      owner->SetAsString("17");
    }
    date->SetAsDateTime(45292 + i % 365);
    dbf->SetAsString(std::to_string(100 + i % 900));
    kr->SetAsString(std::to_string(200 + i % 800));
    sum->SetAsFloat(i * 0.01);
    note->SetAsString("entry " + std::to_string(i));
    t->Post();
  }
  db->Commit();
  Session->CloseDatabase(db);
}

void BM_TableAppend(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::string name = MakeFile();
    TTable t(nullptr);
    t.SetDatabaseName(g_dir);
    t.SetTableName(name);
    t.Open();
    state.ResumeTiming();
    Append(&t, true);
    t.Close();
  }
}

void BM_PDTableAppend(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::string name = MakeFile();
    TPDTable t(nullptr);
    t.SetDatabaseName(g_dir);
    t.SetTableName(name);
    t.UpdTableName = "u" + name;
    Configure(&t);
    t.Open();
    state.ResumeTiming();
    Append(&t, false);
    // Stops the clock first, so that the count check and Close stay out of the append time.
    state.PauseTiming();
    if (t.NumberChanges() != kRows) state.SkipWithError("cache incomplete");
    t.Close();  // the journal keeps the changes; each run has its own table
    state.ResumeTiming();
  }
}

// 10,000 changes (a third each edits, deletions and inserts) saved at once.
void BM_SaveChanges(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::string name = MakeFile();
    {
      // The starting rows go in through a plain TTable, so that they do not count among the
      // changes of t, which must come to exactly kChanges below.
      TTable p(nullptr);
      p.SetDatabaseName(g_dir);
      p.SetTableName(name);
      p.Open();
      TDatabase* db = Session->OpenDatabase(g_dir);
      db->StartTransaction();
      for (int i = 0; i < kChanges; ++i) {
        p.Append();
        p.FieldByName("STAMP")->SetAsString("S" + std::to_string(i));
        p.FieldByName("NOTE")->SetAsString("old " + std::to_string(i));
        p.Post();
      }
      db->Commit();
      Session->CloseDatabase(db);
      p.Close();
    }
    TPDTable t(nullptr);
    t.SetDatabaseName(g_dir);
    t.SetTableName(name);
    t.UpdTableName = "u" + name;
    Configure(&t);
    t.Open();
    TDatabase* db = Session->OpenDatabase(g_dir);
    db->StartTransaction();
    int n = 0;
    // The limit is 2 * 10000 / 3 = 6666 steps: even n deletes and odd n edits, 3333 of each. The
    // insert loop goes on from the same n and adds the other 3334; if Eof came sooner it would add
    // more, keeping the total at 10,000.
    for (t.First(); !t.Eof() && n < 2 * kChanges / 3; ++n) {
      if (n % 2) {
        t.Edit();
        t.FieldByName("NOTE")->SetAsString("new");
        t.Post();
      } else {
        t.Delete();
      }
      t.Next();
    }
    for (; n < kChanges; ++n) {
      t.Append();
      t.FieldByName("NOTE")->SetAsString("inserted");
      t.Post();
    }
    db->Commit();
    Session->CloseDatabase(db);
    if (t.NumberChanges() != kChanges) state.SkipWithError("unexpected change count");
    state.ResumeTiming();
    t.SaveChanges();
  }
}

}  // namespace

BENCHMARK(BM_TableAppend)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PDTableAppend)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveChanges)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // mkdtemp replaces the X's in place, so this has to be a writable array, not a string literal.
  char tmpl[] = "/tmp/zottablesbenchXXXXXX";
  g_dir = mkdtemp(tmpl);
  // Has to come before the first table is used; the path lies in g_dir, so remove_all covers it
  // too.
  setenv("ZOT_STAMP_COUNTERS", (g_dir + "/stamps.cnt").c_str(), 1);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter("ratios (TPDTable / TTable)", 8, {{"Append", "BM_PDTableAppend", "BM_TableAppend"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::filesystem::remove_all(g_dir);
  return 0;
}
