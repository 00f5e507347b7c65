// Rich-text benchmark: a 200-page document (a heading, twelve paragraphs
// and a 6x4 table with a merged cell on every page, a page break before
// each page) read from RVF bytes, laid out and paginated by TRVPrint,
// against building the same document straight into a Qt text document and
// paginating it (the baseline), in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <cstdlib>

#include "platform/rtl/streams.h"
#include "platform/rv/richview.h"
#include "platform/rv/rvprint.h"
#include "platform/rv/rvstyle.h"
#include "platform/vcl/forms.h"

namespace {

constexpr int kPages = 200;
// main fills this once, before the benchmarks run, by saving a built view; afterwards it is only
// read. Each LoadLayoutPaginate pass opens its own stream over it.
std::string g_rvf;

const char* kText =
    "Entries of the period are grouped by account; each line carries the document number, the date, "
    "the debit and credit accounts and the sum.";

void BuildDocument(TCustomRVData& d) {
  for (int p = 0; p < kPages; ++p) {
    d.AddNL("Section " + std::to_string(p + 1), 1, 1);
    // The break belongs to the item added last, so this must directly follow the heading's AddNL.
    // Page 0 gets none, which gives 199 breaks for 200 pages.
    if (p) d.SetPageBreaksBeforeItems(d.ItemCount() - 1, true);
    // Paragraphs 0, 3, 6 and 9 take style 2, the other eight style 0.
    for (int i = 0; i < 12; ++i) d.AddNL(kText, i % 3 == 0 ? 2 : 0, 0, "t");
    TRVTableItemInfo* t = d.AddTable(6, 4);
    t->BorderWidth = 1;
    t->CellBorderWidth = 1;
    for (int r = 0; r < 6; ++r)
      for (int c = 0; c < 4; ++c) t->Cells(r, c)->AddNL(std::to_string(r * 4 + c), 0, 0);
    // The column span comes before the row span here: row 5 is the last one, so the 2 can only be
    // columns. Qt's mergeCells below takes rows first, hence its 1, 2 for the same merge.
    t->MergeCells(5, 0, 2, 1);
  }
}

void LoadLayoutPaginate(benchmark::State& state) {
  TRVStyle style(nullptr);
  TRichView view(nullptr);
  // View and style outlive the loop, so their construction is not timed; the stream and TRVPrint
  // are made anew in each pass and are.
  view.SetStyle(&style);
  int pages = 0;
  for (auto _ : state) {
    TStringStream in(g_rvf);
    view.LoadRVFFromStream(&in);
    TRVPrint print(nullptr);
    print.AssignSource(&view);
    pages = print.FormatPages();
    benchmark::DoNotOptimize(pages);
  }
  state.counters["pages"] = pages;
}

void QtBaseline(benchmark::State& state) {
  int pages = 0;
  for (auto _ : state) {
    QTextDocument doc;
    QTextCursor cur(&doc);
    QTextCharFormat normal, heading;
    heading.setFontWeight(QFont::Bold);
    heading.setFontPointSize(12);
    QTextBlockFormat brk;
    brk.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    for (int p = 0; p < kPages; ++p) {
      cur.insertBlock(p ? brk : QTextBlockFormat());
      cur.insertText(QStringLiteral("Section %1").arg(p + 1), heading);
      for (int i = 0; i < 12; ++i) {
        // The default format is passed explicitly because insertBlock() without one would inherit
        // the heading's page-break policy and start a new page at every paragraph.
        cur.insertBlock(QTextBlockFormat());
        cur.insertText(QString::fromLatin1(kText), normal);
      }
      cur.insertBlock(QTextBlockFormat());
      QTextTableFormat tf;
      tf.setBorder(1);
      QTextTable* t = cur.insertTable(6, 4, tf);
      for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 4; ++c) t->cellAt(r, c).firstCursorPosition().insertText(QString::number(r * 4 + c));
      t->mergeCells(5, 0, 1, 2);
      // The cursor has to leave the table, or the next heading would be inserted into its last
      // cell.
      cur = t->lastCursorPosition();
      cur.movePosition(QTextCursor::NextBlock);
    }
    doc.setDocumentMargin(0);
    // An A4 sheet less 20 mm on each side, turned from millimetres into pixels at 96 dpi: 170 mm
    // gives about 642.5 and 257 mm about 971.3. The document's own margin is zero because the
    // margins are already taken off here.
    doc.setPageSize(QSizeF((210 - 40) * 96 / 25.4, (297 - 40) * 96 / 25.4));
    // Qt lays out lazily; asking for the page count forces the whole layout, which puts it inside
    // the measured time.
    pages = doc.pageCount();
    benchmark::DoNotOptimize(pages);
  }
  state.counters["pages"] = pages;
}

BENCHMARK(LoadLayoutPaginate)->Unit(benchmark::kMillisecond);
BENCHMARK(QtBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Qt reads this variable when the application object is made, so it is set first. The final 0
  // keeps a platform already chosen in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  InitApplication(argc, argv);
  RegisterRichViewClasses();
  {
    TRVStyle style(nullptr);
    TRichView view(nullptr);
    view.SetStyle(&style);
    BuildDocument(*view.RVData());
    TStringStream out;
    view.SaveRVFToStream(&out);
    g_rvf = out.DataString();
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  DoneApplication();
  return 0;
}
