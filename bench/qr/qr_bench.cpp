// Report preparation benchmark: a 100,000-row ledger in memory with one
// group level (100 groups), prepared as a banded report (page header and
// footer, group header, detail of three fields, group footer with a SUM,
// summary), against a hand-written walk of the same table that formats the
// same texts and lays them out into pages. Reports pages per second and the
// ratio of the two.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/db/ratioreporter.h"
#include "platform/db/memtable.h"
#include "platform/qr/qrctrls.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"

namespace {

// Prepares a banded report over an in-memory ledger and times it against a loop that produces
// similar texts directly. Both cases read g_table, which main fills after InitApplication and
// releases before DoneApplication. Both also depend on its rows lying in group order, because a
// group ends where GRP changes. MakeReport builds the bands outside the timed part, so only
// Prepare is measured, while the hand-written case builds its pages anew in each iteration.
constexpr int kRows = 100000;
// Should divide kRows evenly; otherwise the integer division in MakeTable produces more groups
// than this.
constexpr int kGroups = 100;
std::unique_ptr<TMemoryTable> g_table;

void MakeTable() {
  g_table = std::make_unique<TMemoryTable>(nullptr);
  g_table->SetName("Ledger");
  g_table->FieldDefs().Add("GRP", ftInteger);
  g_table->FieldDefs().Add("NAME", ftString, 30);
  g_table->FieldDefs().Add("AMOUNT", ftFloat);
  g_table->Open();
  g_table->DisableControls();
  // Rows 0 to 999 get group 1 and row 99,999 gets group 100. Amounts repeat every 977 rows, from 0
  // to 976 * 1.25 = 1,220.
  for (int i = 0; i < kRows; ++i)
    g_table->AppendRecord({i / (kRows / kGroups) + 1, "Entry number " + std::to_string(i + 1), (i % 977) * 1.25});
  g_table->EnableControls();
}

// The report owns the controls created here, but only refers to g_table, so the table has to
// outlive it.
std::unique_ptr<TQuickRep> MakeReport() {
  auto rep = std::make_unique<TQuickRep>(nullptr);
  rep->SetDataSet(g_table.get());
  auto band = [&](TQRCustomBand* b, TQRBandType type, int height) {
    b->SetParent(rep.get());
    b->SetBandType(type);
    b->SetHeight(height);
    return b;
  };
  // Generic in the control type, so the returned pointer still gives access to members such as
  // Expression or Data.
  auto add = [&](auto* c, TQRCustomBand* b, int left, int width) {
    c->SetParent(b);
    c->SetBounds(left, 2, width, 17);
    return c;
  };
  auto* ph = band(new TQRBand(rep.get()), rbPageHeader, 20);
  auto* pn = add(new TQRSysData(rep.get()), ph, 500, 100);
  pn->Data = qrsPageNumber;
  auto* g = new TQRGroup(rep.get());
  band(g, rbGroupHeader, 25);
  g->Expression = "GRP";
  add(new TQRExpr(rep.get()), g, 10, 300)->Expression = "'Group ' + STR(GRP)";
  auto* d = band(new TQRBand(rep.get()), rbDetail, 18);
  // Only the first entry names std::pair; the others take their type from it.
  for (auto [field, left] : {std::pair{"GRP", 10}, {"NAME", 80}, {"AMOUNT", 400}}) {
    auto* t = add(new TQRDBText(rep.get()), d, left, 150);
    t->SetDataSet(g_table.get());
    t->DataField = field;
    if (std::string(field) == "AMOUNT") {
      t->Mask = "#,##0.00";
      t->SetAlignment(taRightJustify);
    }
  }
  auto* f = band(new TQRBand(rep.get()), rbGroupFooter, 25);
  // Ties the footer to the group, so it is printed when GRP changes and not only at the end.
  g->SetFooterBand(f);
  auto* total = add(new TQRExpr(rep.get()), f, 10, 300);
  total->Expression = "'Total ' + STR(GRP) + ': ' + FORMATNUMERIC('#,##0.00', SUM(AMOUNT))";
  // Starts the sum again after each footer; otherwise the total of group 2 would include group 1.
  // The summary expression is left without it and so covers all rows.
  total->ResetAfterPrint = true;
  auto* s = band(new TQRBand(rep.get()), rbSummary, 25);
  add(new TQRExpr(rep.get()), s, 10, 300)->Expression = "'Grand total: ' + FORMATNUMERIC('#,##0.00', SUM(AMOUNT))";
  band(new TQRBand(rep.get()), rbPageFooter, 20);
  return rep;
}

void BM_ReportPrepare(benchmark::State& state) {
  auto rep = MakeReport();
  int pages = 0;
  for (auto _ : state) {
    rep->Prepare();
    pages = rep->QRPrinter()->PageCount();
  }
  state.counters["pages"] = pages;
  // PageCount is for one Prepare; this flag multiplies it by the number of iterations before
  // dividing by the time.
  state.counters["pages/s"] = benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["rows/s"] = benchmark::Counter(kRows, benchmark::Counter::kIsIterationInvariantRate);
}

// The same texts produced by hand: walk, read and format the fields, keep
// the group totals, and place the texts into pages of the same capacity.
void BM_HandWritten(benchmark::State& state) {
  int pages = 0;
  for (auto _ : state) {
    // Starts with one empty page, because put appends to the last one.
    std::vector<std::vector<TQRPageItem>> out(1);
    // The height left after 200 and the two 20-pixel page bands, divided by the 18-pixel detail
    // band of MakeReport. Changing those heights there means changing them here, or the page
    // capacities differ.
    const int perPage = (2970 - 200 - 2 * QRPixelsToTenths(20)) / QRPixelsToTenths(18);
    int line = 0;
    // Places a text on the current line without moving on, so the three fields of a record share a
    // line until next is called.
    auto put = [&](AnsiString text, int x) {
      TQRPageItem it;
      it.X = x;
      it.Y = line;
      it.Text = std::move(text);
      out.back().push_back(std::move(it));
    };
    auto next = [&] {
      if (++line >= perPage) {
        out.emplace_back();
        line = 0;
      }
    };
    TField* grp = g_table->FieldByName("GRP");
    TField* name = g_table->FieldByName("NAME");
    TField* amount = g_table->FieldByName("AMOUNT");
    // No group has this number, as they start at 1, so the first row opens a group without
    // printing a total before it.
    int current = -1;
    double sum = 0, grand = 0;
    g_table->DisableControls();
    for (g_table->First(); !g_table->Eof(); g_table->Next()) {
      int g = grp->AsInteger();
      if (g != current) {
        if (current >= 0) {
          put("Total " + IntToStr(current) + ": " + FormatFloat("#,##0.00", sum), 10);
          next();
        }
        current = g;
        sum = 0;
        put("Group " + IntToStr(g), 10);
        next();
      }
      double a = amount->AsFloat();
      sum += a;
      grand += a;
      put(grp->AsString(), 10);
      put(name->AsString(), 80);
      put(FormatFloat("#,##0.00", a), 400);
      next();
    }
    g_table->EnableControls();
    // No change of group follows the last row, so the last total is written after the loop.
    put("Total " + IntToStr(current) + ": " + FormatFloat("#,##0.00", sum), 10);
    put("Grand total: " + FormatFloat("#,##0.00", grand), 10);
    pages = static_cast<int>(out.size());
    benchmark::DoNotOptimize(out);
  }
  state.counters["pages"] = pages;
}

BENCHMARK(BM_HandWritten)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportPrepare)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The final 0 keeps a platform already set in the environment; it has to be set before
  // InitApplication.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  InitApplication(argc, argv);
  MakeTable();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter("ratio (report / hand-written walk)", 8, {{"prepare", "BM_ReportPrepare", "BM_HandWritten"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  g_table.reset();
  DoneApplication();
  return 0;
}
