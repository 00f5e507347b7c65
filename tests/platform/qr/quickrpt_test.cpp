// Banded report layout: a grouped 1,000-row report prepared to the expected
// number of pages, printed to PDF and read back with pdftotext; page
// header/footer, title and summary placement, disabled and hidden bands,
// child bands and sub-details, forced new pages.
#include <gtest/gtest.h>

#include "platform/rtl/formatsettings.h"
#include "platform/vcl/printers.h"
#include "tests/platform/qr/qrfixture.h"

namespace {

using qrtest::Count;
using qrtest::Shell;

class QuickRep : public qrtest::ReportTest {};

// Texts of one page in reading order, joined by "|".
std::string PageText(TQRPrinter* p, int page) {
  std::string s;
  for (const TQRPageItem& it : p->Page(page).Items)
    if (it.kind == TQRPageItem::kText) s += it.Text + "|";
  return s;
}

TEST_F(QuickRep, GroupedReportPagesAndTotals) {
  MakeTable(1000, 10);
  MakeReport();
  report->Prepare();
  TQRPrinter* p = report->QRPrinter();
  const int pages = ExpectedPages(1000, 10);
  ASSERT_EQ(p->PageCount(), pages);
  EXPECT_GT(pages, 15);
  EXPECT_EQ(report->State(), qrAvailable);
  // Title on page 1 only; the header and footer on every page.
  EXPECT_NE(PageText(p, 1).find("Ledger title"), std::string::npos);
  EXPECT_EQ(PageText(p, 2).find("Ledger title"), std::string::npos);
  for (int n = 1; n <= pages; ++n) {
    EXPECT_NE(PageText(p, n).find("Page " + std::to_string(n) + "|"), std::string::npos) << n;
    EXPECT_NE(PageText(p, n).find("Page footer"), std::string::npos) << n;
  }
  // Group totals: group g holds rows 100(g-1)+1 .. 100g.
  std::string all;
  for (int n = 1; n <= pages; ++n) all += PageText(p, n);
  for (int g = 1; g <= 10; ++g) {
    long long sum = 0;
    for (int i = 100 * (g - 1) + 1; i <= 100 * g; ++i) sum += i;
    EXPECT_EQ(Count(all, "Total " + std::to_string(g) + ": " + std::to_string(sum) + "|"), 1) << g;
    EXPECT_EQ(Count(all, "Group " + std::to_string(g) + "|"), 1) << g;
  }
  EXPECT_NE(all.find("Grand total: 500500 in 1000 entries"), std::string::npos);
  EXPECT_EQ(Count(all, "Entry "), 1000);
  // Nothing is laid out below the page footer's top, except the footer.
  for (int n = 1; n <= pages; ++n)
    for (const TQRPageItem& it : p->Page(n).Items)
      EXPECT_LE(it.Y + it.H, 2870 + 1) << n;

  // Preparing again gives the same pages (aggregates restart).
  report->Prepare();
  std::string again;
  for (int n = 1; n <= p->PageCount(); ++n) again += PageText(p, n);
  EXPECT_EQ(again, all);

  // PDF output read back.
  std::string pdf = Path("ledger.pdf");
  p->PrintToPDF(pdf);
  std::string text = Shell("pdftotext -layout " + pdf + " -");
  EXPECT_EQ(Count(text, "\f"), pages);
  EXPECT_NE(text.find("Total 1: 5050"), std::string::npos);
  EXPECT_NE(text.find("Total 10: 95050"), std::string::npos);
  EXPECT_NE(text.find("Grand total: 500500 in 1000 entries"), std::string::npos);
  EXPECT_NE(text.find("Entry 1000"), std::string::npos);
}

// Print goes through the program's printer, here writing a PDF file.
TEST_F(QuickRep, PrintThroughThePrinter) {
  MakeTable(60, 3);
  MakeReport();
  std::string pdf = Path("printed.pdf");
  Printer()->SetOutputFileName(pdf);
  TQRState during = qrAvailable;
  report->AfterPrint = [&](TObject*) { during = report->State(); };
  report->Print();
  Printer()->SetOutputFileName("");
  std::string text = Shell("pdftotext -layout " + pdf + " -");
  EXPECT_EQ(Count(text, "\f"), ExpectedPages(60, 3));
  EXPECT_NE(text.find("Total 3: 1010"), std::string::npos);
  EXPECT_NE(text.find("Page 1"), std::string::npos);
  EXPECT_EQ(report->State(), qrAvailable);
}

TEST_F(QuickRep, BandsAndEvents) {
  MakeTable(6, 2);
  MakeReport();
  // A band's BeforePrint can skip it; a disabled band never prints, nor
  // does its child.
  int seen = 0;
  detail->BeforePrint = [&](TQRCustomBand*, bool& print) { print = (++seen % 2) == 1; };
  auto* child = new TQRChildBand(report.get());
  child->SetParent(report.get());
  child->SetHeight(15);
  child->SetParentBand(footer);
  Expr(child, "'after footer ' + STR(GRP)");
  auto* hidden = Band(rbColumnHeader, 20);
  hidden->SetEnabled(false);
  Add<TQRLabel>(hidden, 10, 2)->SetCaption("Never");
  report->Options = TQROptions{LastPageFooter};  // no page header on page 1
  report->Prepare();
  TQRPrinter* p = report->QRPrinter();
  ASSERT_EQ(p->PageCount(), 1);
  std::string s = PageText(p, 1);
  EXPECT_EQ(s.find("Page 1"), std::string::npos);
  EXPECT_EQ(Count(s, "Entry "), 3);
  EXPECT_NE(s.find("Entry 1|"), std::string::npos);
  EXPECT_NE(s.find("Entry 3|"), std::string::npos);
  EXPECT_NE(s.find("Total 1: 6|after footer 1|"), std::string::npos);
  EXPECT_NE(s.find("Total 2: 15|after footer 2|"), std::string::npos);
  EXPECT_EQ(s.find("Never"), std::string::npos);
  // Force a new page for every group header: two groups, two pages.
  group->ForceNewPage = true;
  report->Prepare();
  EXPECT_EQ(p->PageCount(), 2);
  EXPECT_NE(PageText(p, 2).find("Group 2|"), std::string::npos);
}

TEST_F(QuickRep, SubDetailPrintsForEveryMasterRecord) {
  MakeTable(2, 2);
  report = std::make_unique<TQuickRep>(nullptr);
  report->SetDataSet(table.get());
  auto* master = Band(rbDetail, 20);
  Expr(master, "'Master ' + STR(Ledger.GRP)");
  TMemoryTable lines(nullptr);
  lines.SetName("Lines");
  lines.FieldDefs().Add("TXT", ftString, 10);
  lines.Open();
  lines.AppendRecord({"a"});
  lines.AppendRecord({"b"});
  auto* sub = new TQRSubDetail(report.get());
  Band(rbSubDetail, 20, sub);
  sub->SetDataSet(&lines);
  sub->SetMaster(report.get());
  Expr(sub, "'Line ' + Lines.TXT + STR(GRP)");
  report->Prepare();
  EXPECT_EQ(PageText(report->QRPrinter(), 1), "Master 1|Line a1|Line b1|Master 2|Line a2|Line b2|");
  sub->SetDataSet(nullptr);
}

TEST_F(QuickRep, MemosAndExpressionMemos) {
  MakeTable(2, 1);
  report = std::make_unique<TQuickRep>(nullptr);
  report->SetDataSet(table.get());
  auto* d = Band(rbDetail, 60);
  auto* memo = Add<TQRExprMemo>(d, 10, 2, 300, 50);
  memo->Lines()->Add("Name: {NAME} / {AMOUNT * 10}");
  memo->Lines()->Add("{IF(AMOUNT = 1, '', 'second')}");
  memo->Lines()->Add("open {brace");
  memo->RemoveBlankLines = true;
  auto* plain = Add<TQRMemo>(d, 320, 2, 100, 50);
  plain->Lines()->Add("a");
  plain->Lines()->Add("b");
  report->Prepare();
  EXPECT_EQ(PageText(report->QRPrinter(), 1),
            "Name: Entry 1 / 10\nopen {brace|a\nb|Name: Entry 2 / 20\nsecond\nopen {brace|a\nb|");
}

// A report without a data set prints its detail once; a closed data set
// prints no detail; an expression error prints its message.
TEST_F(QuickRep, NoDataAndErrors) {
  report = std::make_unique<TQuickRep>(nullptr);
  auto* d = Band(rbDetail, 20);
  Expr(d, "1 +");
  report->Prepare();
  EXPECT_EQ(PageText(report->QRPrinter(), 1), "Syntax error in expression|");
  MakeTable(3, 1);
  table->Close();
  report->SetDataSet(table.get());
  report->Prepare();
  EXPECT_EQ(report->QRPrinter()->PageCount(), 1);
  EXPECT_EQ(PageText(report->QRPrinter(), 1), "");
  // Freeing the data set clears the report's link.
  table.reset();
  EXPECT_EQ(report->DataSet(), nullptr);
}

TEST_F(QuickRep, PageSetupAndProgress) {
  MakeTable(300, 3);
  MakeReport();
  report->Page()->Orientation = poLandscape;
  std::vector<int> progress, available;
  TQRPrinter* p = report->QRPrinter();
  int a = p->SubscribeProgress([&](int v) { progress.push_back(v); });
  int b = p->SubscribePageAvailable([&](int n) { available.push_back(n); });
  report->Prepare();
  p->Unsubscribe(a);
  p->Unsubscribe(b);
  EXPECT_EQ(p->Page(1).Width, 2970);
  EXPECT_EQ(p->Page(1).Height, 2100);
  ASSERT_GE(progress.size(), 3u);
  EXPECT_GT(progress.front(), 0);
  EXPECT_EQ(progress.back(), 100);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  ASSERT_EQ(static_cast<int>(available.size()), p->PageCount());
  for (int i = 0; i < p->PageCount(); ++i) EXPECT_EQ(available[i], i + 1);
}

TEST_F(QuickRep, CompositeReportJoinsReportsInListOrder) {
  MakeTable(40, 2);
  MakeReport();
  TQuickRep second(nullptr);
  second.SetReportTitle("Second");
  auto* b = new TQRBand(&second);
  b->SetParent(&second);
  b->SetBandType(rbTitle);
  auto* l = new TQRLabel(&second);
  l->SetParent(b);
  l->SetCaption("Second report");
  TQRCompositeReport comp(nullptr);
  comp.OnAddReports = [&](TObject*) {
    comp.Reports()->Add(report.get());
    comp.Reports()->Add(&second);
  };
  comp.Prepare();
  TQRPrinter* p = comp.QRPrinter();
  int first = ExpectedPages(40, 2);
  // The second report goes on below the first on its last page.
  ASSERT_EQ(p->PageCount(), first);
  EXPECT_NE(PageText(p, first).find("Grand total: 820 in 40 entries|Page footer|Second report|"), std::string::npos);
  comp.NewPageForEachReport = true;
  comp.Prepare();
  ASSERT_EQ(p->PageCount(), first + 1);
  EXPECT_EQ(PageText(p, first + 1), "Second report|");
}

}  // namespace
