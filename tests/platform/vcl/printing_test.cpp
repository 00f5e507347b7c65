// Focus: printing: a two-page document printed to PDF (pages counted in the
// file), the printer's state errors, orientation and page size, aborting,
// and a rich edit printed over several pages.
#include <gtest/gtest.h>

#include <QPrinterInfo>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "platform/vcl/comctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/printers.h"
#include "tests/common/tempdir.h"

namespace {

// A file in the program's scratch folder, removed at its end.
std::string TempPdf(const char* name) {
  static const zottest::TempDir dir("zot_vcl_print");
  return dir.File(name);
}

// Pages in a PDF file: the page objects ("/Type /Page", not "/Pages").
int PdfPages(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::regex page("/Type\\s*/Page[^s]");
  return static_cast<int>(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator()));
}

template <class F>
std::string ErrorOf(F f) {
  try {
    f();
  } catch (const EPrinter& e) {
    return e.Message;
  }
  return "no error";
}

struct PrinterFixture : ::testing::Test {
  void SetUp() override { old = SetPrinter(new TPrinter); }
  void TearDown() override { delete SetPrinter(old); }
  TPrinter* old = nullptr;
};

using Printing = PrinterFixture;

}  // namespace

TEST_F(Printing, TwoPagesToPdf) {
  std::string path = TempPdf("two.pdf");
  std::filesystem::remove(path);
  TPrinter* p = Printer();
  p->SetOutputFileName(path);
  p->Title = "Report";
  EXPECT_FALSE(p->Printing());
  p->BeginDoc();
  EXPECT_TRUE(p->Printing());
  EXPECT_EQ(p->PageNumber(), 1);
  TCanvas* c = p->Canvas();
  EXPECT_EQ(c->ClipRect(), Rect(0, 0, p->PageWidth(), p->PageHeight()));
  // A 10-point font is about 83 pixels high at 600 dots an inch.
  int h = c->TextHeight("Wg");
  EXPECT_GT(h, 60);
  EXPECT_LT(h, 130);
  c->TextOut(100, 100, "First page");
  c->Rectangle(100, 300, 2000, 600);
  p->NewPage();
  EXPECT_EQ(p->PageNumber(), 2);
  c->TextOut(100, 100, "Second page");
  p->EndDoc();
  EXPECT_FALSE(p->Printing());
  EXPECT_EQ(p->PageNumber(), 0);
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(PdfPages(path), 2);
  // A4 at 600 dots an inch, less the printer's margins.
  EXPECT_NEAR(p->PaperWidthMM(), 210, 1);
  EXPECT_GT(p->PageWidth(), 4000);
  EXPECT_LT(p->PageWidth(), 4961);
  EXPECT_GT(p->PageHeight(), p->PageWidth());
}

TEST_F(Printing, StateErrorsOrientationAndAbort) {
  TPrinter* p = Printer();
  EXPECT_EQ(ErrorOf([&] { p->NewPage(); }), "Printer is not currently printing");
  EXPECT_EQ(ErrorOf([&] { p->EndDoc(); }), "Printer is not currently printing");
  p->SetOrientation(poLandscape);
  EXPECT_EQ(p->Orientation(), poLandscape);
  EXPECT_GT(p->PageWidth(), p->PageHeight());
  std::string path = TempPdf("aborted.pdf");
  p->SetOutputFileName(path);
  p->BeginDoc();
  EXPECT_EQ(ErrorOf([&] { p->BeginDoc(); }), "Printing in progress");
  EXPECT_EQ(ErrorOf([&] { p->SetOrientation(poPortrait); }), "Printing in progress");
  EXPECT_EQ(ErrorOf([&] { p->SetOutputFileName(""); }), "Printing in progress");
  p->Canvas()->TextOut(0, 0, "never printed");
  p->Abort();
  EXPECT_TRUE(p->Aborted());
  EXPECT_FALSE(p->Printing());
  EXPECT_FALSE(std::filesystem::exists(path));
  // A custom paper size.
  p->SetPaperSizeMM(100, 150);
  p->SetOrientation(poPortrait);
  EXPECT_NEAR(p->PaperHeightMM(), 150, 1);
  // Without printers only a file can be printed to.
  if (QPrinterInfo::availablePrinterNames().isEmpty()) {
    p->SetOutputFileName("");
    EXPECT_EQ(ErrorOf([&] { p->BeginDoc(); }), "There is no default printer currently selected");
    EXPECT_EQ(ErrorOf([&] { p->SetPrinterIndex(0); }), "Printer selected is not valid");
  }
}

TEST_F(Printing, RichEditPrintsItsLinesOverPages) {
  TForm form(nullptr);
  auto* rich = new TRichEdit(&form);
  rich->SetParent(&form);
  for (int i = 0; i < 150; ++i) rich->Lines()->Add("Line " + std::to_string(i));
  std::string path = TempPdf("rich.pdf");
  Printer()->SetOutputFileName(path);
  rich->Print("Rich");
  EXPECT_FALSE(Printer()->Printing());
  EXPECT_GE(PdfPages(path), 2);
}
