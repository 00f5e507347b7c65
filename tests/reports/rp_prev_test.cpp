// The report window's preview tab: decoration scale and texts, printing a
// multi-page document to PDF with the decorations on every page, page
// ranges, tab changes keeping the page, and the status bar.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>

#include "platform/rtl/sysutils.h"
#include "platform/rv/richview.h"
#include "platform/rv/rvprint.h"
#include "platform/rv/rvstyle.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/printers.h"
#include "reports/rp_edit.h"
#include "reports/rp_prev.h"
#include "tests/common/tempdir.h"

namespace fs = std::filesystem;

namespace {

AnsiString Cp(const char* utf8) { return AnsiFromUtf8(utf8); }

std::string Run(const std::string& cmd) {
  std::string out;
  if (FILE* pipe = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (std::size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    pclose(pipe);
  }
  return out;
}

int PdfPages(const fs::path& pdf) {
  std::istringstream in(Run("pdfinfo '" + pdf.string() + "'"));
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Pages:", 0) == 0) return std::stoi(line.substr(6));
  return -1;
}

// The page's text in UTF-8, spaces and line breaks kept as pdftotext lays
// them out.
std::string PdfPageText(const fs::path& pdf, int page) {
  return Run("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf.string() +
             "' -");
}

// A word's box on a page (points from the top left), from pdftotext -bbox.
struct Box {
  double xMin = -1, yMin = -1, xMax = -1, yMax = -1;
};
Box WordBox(const fs::path& pdf, int page, const std::string& word) {
  std::istringstream in(Run("pdftotext -bbox -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" +
                            pdf.string() + "' -"));
  for (std::string line; std::getline(in, line);) {
    const auto end = line.find("</word>");
    const auto start = line.rfind('>', end);
    if (end == std::string::npos || line.substr(start + 1, end - start - 1) != word) continue;
    Box b;
    std::sscanf(line.c_str(), " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &b.xMin, &b.yMin, &b.xMax,
                &b.yMax);
    return b;
  }
  return {};
}

class PreviewFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_.emplace("zot-rp-prev");
    dir_ = tmp_->path();
    setenv("ZOT_REGISTRY", (dir_ / "registry").c_str(), 1);
    editor_ = new TfmReportEditor(nullptr);
    editor_->OpenEditor("");
    preview_ = editor_->Preview;
    printer_.SetOutputFileName((dir_ / "out.pdf").string());
    preview_->TargetPrinter = &printer_;
    preview_->Clock = [] { return EncodeDate(2026, 3, 14) + EncodeTime(9, 30, 0, 0); };
    preview_->ExecutePrintDialog = [this](TPrintDialog* d) {
      dialogShown_ = true;
      EXPECT_EQ(d->MinPage, 1);
      EXPECT_EQ(d->MaxPage, preview_->PageCount());
      d->PrintRange = range_;
      if (range_ == prPageNums) {
        d->FromPage = from_;
        d->ToPage = to_;
      }
      return true;
    };
  }
  void TearDown() override {
    delete editor_;
    unsetenv("ZOT_REGISTRY");
    tmp_.reset();
  }
  // `pages` paragraphs, each starting a page.
  void FillPages(int pages) {
    TCustomRVData* doc = editor_->RichViewEdit1->RVData();
    editor_->RichViewEdit1->Clear();
    for (int i = 0; i < pages; ++i) {
      doc->AddNL(Cp("Строка") + IntToStr(i + 1), 0, 0);
      if (i) doc->SetPageBreaksBeforeItems(i, true);
    }
    editor_->RichViewEdit1->Format();
    preview_->SetFormatted(false);
  }
  fs::path Pdf() const { return dir_ / "out.pdf"; }
  // The user picks a tab.
  void ShowTab(int index) {
    editor_->PageControl1->SetActivePageIndex(index);
    preview_->TabChanged(index);
  }

  std::optional<zottest::TempDir> tmp_;
  fs::path dir_;
  TfmReportEditor* editor_ = nullptr;
  TReportPreview* preview_ = nullptr;
  TPrinter printer_;
  bool dialogShown_ = false;
  TPrintRange range_ = prAllPages;
  int from_ = 0, to_ = 0;
};

TEST(PageDecorations, ScaleFromTheTopMargin) {
  struct Case {
    TRect page, area;
    int topMM;
    double paperMM;
    int k;
  } cases[] = {
      {{0, 0, 794, 1123}, {75, 212, 756, 1055}, 18, 210, 11},  // 212 / 18 in whole units
      {{0, 0, 794, 1123}, {75, 68, 756, 1055}, 18, 210, 3},
      {{0, 0, 794, 1123}, {75, 0, 756, 1055}, 0, 210, 3},  // no top margin: from the paper's width
      {{0, 0, 4961, 7016}, {0, 0, 4961, 7016}, 0, 210, 23},
      {{0, 0, 794, 1123}, {75, 0, 756, 1055}, 0, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DecorationUnitsPerMM(c.page, c.area, c.topMM, c.paperMM), c.k) << c.area.Top << "/" << c.topMM;
  // The title with a header position of 10 mm at k 11 lies 110 units below.
  TReportPageSettings s;
  EXPECT_EQ(DecorationUnitsPerMM({0, 0, 794, 1123}, {75, 212, 756, 1055}, 18, 210) * s.HeaderMM, 110);
}

TEST(PageDecorations, TextsFollowTheSwitches) {
  TReportPageSettings s;
  const TDateTime now = EncodeDate(2026, 3, 14) + EncodeTime(9, 30, 0, 0);
  TPageDecorationTexts t = PageDecorationTexts(s, "Sales", 1, 1, now);
  EXPECT_EQ(t.Title, "Sales");
  EXPECT_EQ(t.PageNumber, Cp("Страница 1 - 1"));
  EXPECT_EQ(t.Date, DateTimeToStr(now));
  EXPECT_EQ(t.ProductLine, Cp("ЗОТ - Учётная Сводная Платформа"));
  // An empty report name draws no title even with the title on.
  EXPECT_TRUE(PageDecorationTexts(s, "", 2, 5, now).Title.empty());
  s.Title = s.PageNumbers = s.Date = s.ProductLine = false;
  t = PageDecorationTexts(s, "Sales", 2, 5, now);
  EXPECT_TRUE(t.Title.empty() && t.PageNumber.empty() && t.Date.empty() && t.ProductLine.empty());
}

TEST_F(PreviewFixture, PrintsEveryPageWithItsDecorations) {
  FillPages(4);
  editor_->ReportName = "QuarterSales";
  preview_->Print();
  ASSERT_TRUE(dialogShown_);
  ASSERT_EQ(PdfPages(Pdf()), 4);
  const std::string date = Utf8FromAnsi(DateTimeToStr(preview_->Clock()));
  for (int page = 1; page <= 4; ++page) {
    const std::string text = PdfPageText(Pdf(), page);
    EXPECT_NE(text.find("QuarterSales"), std::string::npos) << text;
    EXPECT_NE(text.find("Страница " + std::to_string(page) + " - 4"), std::string::npos) << text;
    EXPECT_NE(text.find(date), std::string::npos) << text;
    // The product line: a fresh registry has no "ExtFlag", which then reads 1.
    EXPECT_NE(text.find("ЗОТ - Учётная Сводная Платформа"), std::string::npos) << text;
    EXPECT_NE(text.find("Строка" + std::to_string(page)), std::string::npos) << text;
    EXPECT_EQ(text.find("Строка" + std::to_string(page % 4 + 1)), std::string::npos) << text;
  }
  // Header line: title at the print area's left, page number ending at its
  // right, both k × 10 mm below the page top (k = 68 px / 18 mm = 3 units
  // at 96 per inch, 0.75 pt each).
  const Box title = WordBox(Pdf(), 1, "QuarterSales");
  const Box number = WordBox(Pdf(), 1, "4");  // "Страница 1 - 4" ends with it
  EXPECT_NEAR(title.xMin, 20 * 72 / 25.4, 2);
  EXPECT_NEAR(title.yMin, 30 * 0.75, 3);
  EXPECT_NEAR(number.xMax, (210 - 10) * 72 / 25.4, 2);
  // Footer line: the date ends at the area's right, its bottom 30 px above
  // the page bottom.
  const Box year = WordBox(Pdf(), 1, date.substr(0, date.find(' ')));
  EXPECT_NEAR(year.yMax, 297 * 72 / 25.4 - 30 * 0.75, 3);
}

TEST_F(PreviewFixture, PageRangeSwitchesAndEmptyDocument) {
  // Nothing to print: no dialog, no file.
  editor_->RichViewEdit1->Clear();
  preview_->SetFormatted(false);
  preview_->Print();
  EXPECT_FALSE(dialogShown_);
  EXPECT_FALSE(fs::exists(Pdf()));

  FillPages(5);
  editor_->ReportName = "QuarterSales";
  editor_->Page.Title = false;
  editor_->Page.Date = false;
  editor_->Page.ProductLine = false;
  range_ = prPageNums;
  from_ = 2;
  to_ = 3;
  preview_->Print();
  ASSERT_EQ(PdfPages(Pdf()), 2);
  const std::string text = PdfPageText(Pdf(), 1);
  EXPECT_NE(text.find("Страница 2 - 5"), std::string::npos) << text;
  EXPECT_NE(text.find("Строка2"), std::string::npos) << text;
  EXPECT_EQ(text.find("QuarterSales"), std::string::npos) << text;
  EXPECT_EQ(text.find("ЗОТ"), std::string::npos) << text;
}

TEST_F(PreviewFixture, TopMarginZeroStillDecorates) {
  FillPages(2);
  editor_->Page.TopMM = 0;
  editor_->Page.HeaderMM = 10;
  preview_->ApplyPageSettings();
  preview_->Print();
  ASSERT_EQ(PdfPages(Pdf()), 2);
  const std::string text = PdfPageText(Pdf(), 2);
  EXPECT_NE(text.find("Страница 2 - 2"), std::string::npos) << text;
  // The scale comes from the paper: 3 px per mm, the header 30 px down.
  EXPECT_NEAR(WordBox(Pdf(), 2, "Страница").yMin, 30 * 0.75, 3);
}

TEST_F(PreviewFixture, TabsKeepThePageAndTheStatusBarFollows) {
  FillPages(5);
  TStatusPanels* panels = preview_->StatusBar1->Panels();
  EXPECT_FALSE(preview_->acNextPage->Enabled());
  ShowTab(1);
  EXPECT_TRUE(preview_->Formatted());
  EXPECT_TRUE(editor_->Formatted);
  EXPECT_TRUE(editor_->RichViewEdit1->ReadOnly());
  EXPECT_TRUE(preview_->acNextPage->Enabled());
  EXPECT_EQ(preview_->PageCount(), 5);
  EXPECT_EQ(preview_->RVPrintPreview1->ZoomMode(), rvzmFullPage);
  preview_->acNextPage->Execute();
  preview_->acNextPage->Execute();
  EXPECT_EQ(panels->Items(1)->Text(), Cp("Страница: 3"));
  EXPECT_EQ(panels->Items(2)->Text(), Cp("Всего: 5"));
  preview_->acZoom75->Execute();
  EXPECT_EQ(panels->Items(0)->Text(), Cp("Маштаб: 75 %"));
  preview_->acLastPage->Execute();
  preview_->acNextPage->Execute();
  EXPECT_EQ(preview_->RVPrintPreview1->PageNo(), 5);
  preview_->acFirstPage->Execute();
  preview_->acPrevPage->Execute();
  EXPECT_EQ(preview_->RVPrintPreview1->PageNo(), 1);
  preview_->acNextPage->Execute();
  preview_->acNextPage->Execute();

  // Back to editing: empty panels; the preview comes back on page 3.
  ShowTab(0);
  EXPECT_FALSE(editor_->RichViewEdit1->ReadOnly());
  EXPECT_FALSE(preview_->acPrevPage->Enabled());
  EXPECT_EQ(panels->Items(1)->Text(), "");
  ShowTab(1);
  EXPECT_EQ(preview_->RVPrintPreview1->PageNo(), 3);

  // An edit leaving 2 pages: the preview starts again on page 1.
  ShowTab(0);
  FillPages(2);
  ShowTab(1);
  EXPECT_EQ(preview_->PageCount(), 2);
  EXPECT_EQ(preview_->RVPrintPreview1->PageNo(), 1);
}

TEST_F(PreviewFixture, ToolBarTakesTheEditorsCommandsInTheirPlaces) {
  TToolBar* bar = preview_->ToolBar1;
  // The report window hands over its page setup, export and close commands.
  ASSERT_EQ(bar->ButtonCount(), 9);
  EXPECT_EQ(bar->Buttons(5)->Action(), editor_->acPageSetup);
  EXPECT_EQ(bar->Buttons(7)->Action(), editor_->FindComponent("rvActionExport1"));
  EXPECT_EQ(bar->Buttons(8)->Action(), editor_->acClose);
  preview_->SetEditorActions(nullptr, nullptr, nullptr);
  ASSERT_EQ(bar->ButtonCount(), 6);
  TAction pageSetup(nullptr), exportDoc(nullptr), close(nullptr);
  preview_->SetEditorActions(&pageSetup, &exportDoc, &close);
  const TBasicAction* expected[] = {preview_->acPageWidth,
                                    preview_->acWholePage,
                                    preview_->acPrevPage,
                                    preview_->acNextPage,
                                    preview_->acPrint,
                                    &pageSetup,
                                    preview_->acPrinterSetup,
                                    &exportDoc,
                                    &close};
  ASSERT_EQ(bar->ButtonCount(), 9);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(bar->Buttons(i)->Action(), expected[i]) << i;
  EXPECT_EQ(bar->Buttons(0)->DropdownMenu(), preview_->pmZoom);
  EXPECT_EQ(bar->Buttons(2)->DropdownMenu(), preview_->pmPrevPage);
  preview_->SetEditorActions(nullptr, nullptr, nullptr);
  EXPECT_EQ(bar->ButtonCount(), 6);
}

// A window that has its own preview commands, toolbar, status bar and
// formatted flag: the preview gives the commands their handlers and makes
// none of its own.
TEST(ReportPreviewHost, AdoptsTheWindowsCommandsAndFlag) {
  TForm form(nullptr);
  auto* style = new TRVStyle(&form);
  auto* edit = new TRichViewEdit(&form);
  edit->SetParent(&form);
  edit->SetStyle(style);
  for (int i = 0; i < 3; ++i) {
    edit->RVData()->AddNL("Page", 0, 0);
    if (i) edit->RVData()->SetPageBreaksBeforeItems(i, true);
  }
  edit->Format();
  auto* bar = new TToolBar(&form);
  bar->SetParent(&form);
  auto* status = new TStatusBar(&form);
  status->SetParent(&form);
  for (int i = 0; i < 3; ++i) status->Panels()->Add()->SetWidth(90);
  auto* list = new TActionList(&form);
  auto given = [&](const char* caption) {
    auto* a = new TAction(&form);
    a->SetCaption(caption);
    a->SetActionList(list);
    return a;
  };
  TReportPageSettings settings;
  bool formatted = false;
  TReportPreviewHost host;
  host.Parent = &form;
  host.Edit = edit;
  host.Style = style;
  host.Settings = &settings;
  host.Formatted = &formatted;
  host.StatusBar = status;
  host.Actions = list;
  host.ToolBar = bar;
  host.NextPage = given("next");
  host.LastPage = given("last");
  host.Zoom[3] = given("75");
  host.Print = given("print");
  auto* preview = new TReportPreview(&form, host);
  EXPECT_EQ(preview->acNextPage, host.NextPage);
  EXPECT_EQ(preview->acZoom75, host.Zoom[3]);
  EXPECT_EQ(preview->acPrint->Caption(), "print");
  EXPECT_NE(preview->acFirstPage, nullptr);  // made where the window has none
  // The window's empty toolbar gets the preview's buttons, on its commands.
  ASSERT_EQ(bar->ButtonCount(), 6);
  EXPECT_EQ(bar->Buttons(3)->Action(), host.NextPage);
  EXPECT_EQ(bar->Buttons(4)->Action(), host.Print);
  EXPECT_EQ(preview->StatusBar1, status);
  EXPECT_EQ(status->Panels()->Count(), 3);

  preview->TabChanged(1);
  EXPECT_TRUE(formatted);
  host.LastPage->Execute();
  host.Zoom[3]->Execute();
  EXPECT_EQ(preview->RVPrintPreview1->PageNo(), 3);
  EXPECT_EQ(status->Panels()->Items(0)->Text(), Cp("Маштаб: 75 %"));
  EXPECT_EQ(status->Panels()->Items(2)->Text(), Cp("Всего: 3"));
  formatted = false;  // the window saw a change
  preview->RefreshAfterSetup();
  EXPECT_TRUE(formatted);
}

TEST_F(PreviewFixture, SetupChangesReformatOnlyWhenShownAndStale) {
  FillPages(3);
  int formats = 0;
  preview_->RVPrint1->OnFormatting = [&](TObject*, int, TRVPrintingStep step) { formats += step == rvpsStarting; };
  preview_->ExecutePrinterSetup = [](TPrinterSetupDialog*) { return true; };
  preview_->PrinterSetup();  // editing tab: nothing formatted
  EXPECT_EQ(formats, 0);
  EXPECT_FALSE(preview_->Formatted());
  ShowTab(1);
  EXPECT_EQ(formats, 1);
  editor_->Page.Orientation = 1;
  preview_->ApplyPageSettings();
  preview_->RefreshAfterSetup();
  EXPECT_EQ(formats, 2);
  EXPECT_TRUE(preview_->RVPrint1->Landscape);
  EXPECT_GT(preview_->RVPrint1->PaperWidthMM(), preview_->RVPrint1->PaperHeightMM());
  preview_->RefreshAfterSetup();  // up to date: no second formatting
  EXPECT_EQ(formats, 2);
  preview_->ExecutePrinterSetup = [](TPrinterSetupDialog*) { return false; };
  preview_->PrinterSetup();
  EXPECT_EQ(formats, 2);
}

TEST_F(PreviewFixture, ProgressTextsOfFormattingAndPrinting) {
  FillPages(2);
  std::vector<std::string> texts;
  TStatusBar* bar = preview_->StatusBar1;
  auto format = preview_->RVPrint1->OnFormatting;
  preview_->RVPrint1->OnFormatting = [&](TObject* s, int p, TRVPrintingStep st) {
    format(s, p, st);
    texts.push_back(Utf8FromAnsi(bar->SimpleText()));
  };
  auto send = preview_->RVPrint1->OnSendingToPrinter;
  preview_->RVPrint1->OnSendingToPrinter = [&](TObject* s, int p, TRVPrintingStep st) {
    send(s, p, st);
    texts.push_back(Utf8FromAnsi(bar->SimpleText()));
  };
  preview_->Print();
  // Print formats once before the dialog and once after it.
  const std::vector<std::string> once = {"Подготовка к форматированию...", "Форматирование 1 стр.",
                                         "Форматирование 2 стр.", ""};
  std::vector<std::string> expected = once;
  expected.insert(expected.end(), once.begin(), once.end());
  for (const char* t : {"Подготовка к печати...", "Печать 1 стр.", "Печать 2 стр.", ""}) expected.push_back(t);
  EXPECT_EQ(texts, expected);
}

}  // namespace
