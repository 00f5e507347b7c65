// Data grid benchmark: a 100,000-row table shown in a TDBGrid of about 30
// visible rows, paged with Page Down from the first record to the last, every
// page painted (offscreen), and again without painting (what paging reads).
// Baselines in the same run: the same table walked
// record by record through TTable (what any reader of every row pays), and
// through plain SQLite. Prints pages per second and the ratios.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QAbstractScrollArea>
#include <QImage>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/db/ratioreporter.h"
#include "platform/db/table.h"
#include "platform/dbctrls/dbgrids.h"
#include "platform/vcl/forms.h"

namespace {

constexpr int kRows = 100000;
std::string g_dir;

void MakeTable() {
  char tmpl[] = "/tmp/zotgridbenchXXXXXX";
  g_dir = mkdtemp(tmpl);
  Session->AddStandardAlias("GRIDBENCH", g_dir, "PARADOX");
  TTable t(nullptr);
  t.SetDatabaseName("GRIDBENCH");
  t.SetTableName("big.db");
  t.FieldDefs().Add("ID", ftInteger, 0, true);
  t.FieldDefs().Add("NAME", ftString, 30);
  t.FieldDefs().Add("AMOUNT", ftFloat);
  t.FieldDefs().Add("D", ftDate);
  t.IndexDefs().Add("", "ID", {ixPrimary});
  t.CreateTable();
  sqlite3* db = nullptr;
  sqlite3_open((g_dir + "/big.db").c_str(), &db);
  std::string sql = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                    std::to_string(kRows) +
                    ") INSERT INTO data(\"ID\", \"NAME\", \"AMOUNT\", \"D\") "
                    "SELECT i, 'Account holder ' || i, i * 0.25, 45000 + i % 700 FROM n";
  sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// Pages the grid to the end; `paint` renders every page (else the pages
// are only read, as when keys come faster than the screen repaints).
void PageToEnd(benchmark::State& state, bool paint) {
  auto* form = new TForm(nullptr);
  form->SetClientWidth(800);
  form->SetClientHeight(600);
  auto* table = new TTable(form);
  table->SetDatabaseName("GRIDBENCH");
  table->SetTableName("big.db");
  auto* source = new TDataSource(form);
  source->SetDataSet(table);
  auto* grid = new TDBGrid(form);
  grid->SetParent(form);
  grid->SetBounds(0, 0, 800, 600);
  grid->SetDataSource(source);
  form->Show();
  table->Open();
  QWidget* viewport = static_cast<QAbstractScrollArea*>(grid->Widget())->viewport();
  QImage image(viewport->size(), QImage::Format_RGB32);
  long pages = 0;
  for (auto _ : state) {
    table->First();
    while (!table->Eof()) {
      unsigned short key = VK_NEXT;
      grid->DoKeyDown(key, TShiftState());
      if (paint) viewport->render(&image);  // paints every visible cell
      ++pages;
    }
  }
  if (table->FieldByName("ID")->AsInteger() != kRows) state.SkipWithError("did not reach the last record");
  state.counters["pages"] = benchmark::Counter(static_cast<double>(pages) / state.iterations());
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
  state.counters["rows"] = benchmark::Counter(grid->RowCount() - 1);
  delete form;
}

void BM_GridPageToEnd(benchmark::State& state) { PageToEnd(state, true); }
void BM_GridPageToEndUnpainted(benchmark::State& state) { PageToEnd(state, false); }

void BM_TableWalk(benchmark::State& state) {
  TTable table(nullptr);
  table.SetDatabaseName("GRIDBENCH");
  table.SetTableName("big.db");
  table.Open();
  double sum = 0;
  for (auto _ : state) {
    for (table.First(); !table.Eof(); table.Next()) sum += table.FieldByName("AMOUNT")->AsFloat();
  }
  benchmark::DoNotOptimize(sum);
}

void BM_PlainWalk(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open_v2((g_dir + "/big.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  double sum = 0;
  for (auto _ : state) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT \"ID\", \"NAME\", \"AMOUNT\", \"D\" FROM data ORDER BY \"ID\"", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) sum += sqlite3_column_double(st, 2);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  benchmark::DoNotOptimize(sum);
}

}  // namespace

BENCHMARK(BM_GridPageToEnd)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridPageToEndUnpainted)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableWalk)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWalk)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  InitApplication(argc, argv);
  MakeTable();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter("Time ratios", 36,
                         {{"grid paged to the end / table walk", "BM_GridPageToEnd/", "BM_TableWalk"},
                          {"grid paged, pages unpainted / table walk", "BM_GridPageToEndUnpainted", "BM_TableWalk"},
                          {"table walk / plain SQLite walk", "BM_TableWalk", "BM_PlainWalk"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  DoneApplication();
  std::filesystem::remove_all(g_dir);
  return 0;
}
