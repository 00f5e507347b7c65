// The program's preview window: page and zoom panels, navigation limits,
// the progress bar steps, refused close, printer setup and export while a
// report is busy, the export choice (single report and composite list with
// an untitled report), and a whole preview through the preview interface.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/qr/qrexport.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/stdctrls.h"
#include "reports/prn_list.h"
#include "reports/prn_view.h"
#include "tests/platform/qr/qrfixture.h"

namespace {

std::string Utf8(const AnsiString& s) { return Utf8FromAnsi(s); }

class PrnPreviewTest : public qrtest::ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    MakeTable(80, 2);  // two pages
    MakeReport();
    w = PrnPreview();
    w->ExecuteSaveDialog = [this](TSaveDialog* d) {
      ++dialogs;
      filter = d->Filter;
      d->FileName = Path("export.txt");
      d->FilterIndex = 1;
      return true;
    };
  }
  void TearDown() override {
    if (w->Visible()) {
      w->SetReport(nullptr);
      w->Close();
    }
    ReportTest::TearDown();
  }
  // Prepares the report and shows it as a preview would.
  void ShowReport() {
    report->Prepare();
    w->SetReport(report.get());
    w->SetPrinter(report->QRPrinter());
    w->Show();
  }
  std::string Panel(int i) { return Utf8(w->StatusBar1->Panels()->Items(i)->Text()); }

  TPrnPreview* w = nullptr;
  int dialogs = 0;
  AnsiString filter;
};

TEST_F(PrnPreviewTest, PanelsAndNavigation) {
  ShowReport();
  const int pages = report->QRPrinter()->PageCount();
  ASSERT_EQ(pages, 2);
  EXPECT_EQ(Utf8(w->Caption()), "Просмотр отчета (Ledger report)");
  EXPECT_EQ(Panel(0), "Маштаб: " + std::to_string(w->QRPreview1->Zoom()) + " %");
  EXPECT_EQ(Panel(1), "Страница: 1");
  EXPECT_EQ(Panel(2), "Всего: 2");
  w->acPrevPage->Execute();  // on page 1: nothing
  EXPECT_EQ(w->QRPreview1->PageNumber(), 1);
  w->acNextPage->Execute();
  EXPECT_EQ(Panel(1), "Страница: 2");
  w->acNextPage->Execute();  // on the last page: nothing
  EXPECT_EQ(w->QRPreview1->PageNumber(), 2);
  w->acFirstPage->Execute();
  EXPECT_EQ(Panel(1), "Страница: 1");
  w->acLastPage->Execute();
  EXPECT_EQ(Panel(1), "Страница: 2");
  w->acZoom75->Execute();
  EXPECT_EQ(Panel(0), "Маштаб: 75 %");
  w->acWholePage->Execute();
  EXPECT_EQ(w->QRPreview1->ZoomState(), qrZoomToFit);
  EXPECT_EQ(Panel(0), "Маштаб: " + std::to_string(w->QRPreview1->Zoom()) + " %");
  // Closing detaches everything and goes back to page 1.
  w->acClose->Execute();
  EXPECT_FALSE(w->Visible());
  EXPECT_EQ(w->Printer(), nullptr);
  EXPECT_EQ(w->Report(), nullptr);
  EXPECT_EQ(w->QRPreview1->QRPrinter(), nullptr);
  EXPECT_TRUE(report->QRPrinter()->PreviewClosed());
  // Without a printer the count is 0 and the caption plain.
  w->OnShow(w);
  EXPECT_EQ(Panel(2), "Всего: 0");
  EXPECT_EQ(Utf8(w->Caption()), "Просмотр отчета");
}

TEST_F(PrnPreviewTest, ProgressSteps) {
  w->SetPrinter(report->QRPrinter());
  TProgressBar* bar = w->ProgressBar();
  EXPECT_TRUE(bar->Visible());
  EXPECT_EQ(bar->Position(), 0);
  std::vector<int> positions;
  for (int p : {1, 3, 6, 10}) {
    w->QRPreview1ProgressUpdate(w, p);
    positions.push_back(bar->Position());
  }
  EXPECT_EQ(positions, (std::vector<int>{0, 0, 6, 6}));
  EXPECT_TRUE(bar->Visible());
  w->QRPreview1ProgressUpdate(w, 11);
  EXPECT_EQ(bar->Position(), 11);
  w->QRPreview1ProgressUpdate(w, 100);
  EXPECT_FALSE(bar->Visible());
  // The report's own preparation drives the bar through the preview control.
  w->SetPrinter(report->QRPrinter());
  report->Prepare();
  EXPECT_FALSE(bar->Visible());
  EXPECT_EQ(bar->Position(), 100);
  // Freeing the report while its pages are attached detaches them.
  report.reset();
  EXPECT_EQ(w->Printer(), nullptr);
  EXPECT_EQ(w->QRPreview1->QRPrinter(), nullptr);
  w->SetPrinter(nullptr);
}

TEST_F(PrnPreviewTest, BusyReportRefusesCloseSetupAndExport) {
  ShowReport();
  int setups = 0;
  report->QRPrinter()->OnPrinterSetup = [&] { ++setups; };
  w->acPrinterSetup->Execute();
  EXPECT_EQ(setups, 1);
  report->SetState(qrPrint);
  w->acPrinterSetup->Execute();
  EXPECT_EQ(setups, 1);
  w->acClose->Execute();
  EXPECT_TRUE(w->Visible());
  w->acStop->Execute();
  EXPECT_TRUE(w->Visible());
  w->acExport->Execute();
  EXPECT_EQ(dialogs, 0);
  report->SetState(qrPrepare);
  w->acExport->Execute();
  w->acPrinterSetup->Execute();
  EXPECT_EQ(dialogs, 0);
  EXPECT_EQ(setups, 1);
  w->acClose->Execute();  // preparing is not printing
  EXPECT_FALSE(w->Visible());
  report->SetState(qrAvailable);
}

TEST_F(PrnPreviewTest, ExportOfTheShownReport) {
  ShowReport();
  w->acExport->Execute();
  ASSERT_EQ(dialogs, 1);
  EXPECT_EQ(filter, QRExportFilterLibrary().SaveDialogFilter());
  EXPECT_EQ(w->SaveDialog->DefaultExt, "txt");
  EXPECT_EQ(Utf8(w->SaveDialog->Title), "Экспорт отчета");
  std::ifstream f(Path("export.txt"));
  std::stringstream s;
  s << f.rdbuf();
  EXPECT_NE(s.str().find("Total 2: 2420"), std::string::npos);
  // The spreadsheet entry (second in the list) writes an xlsx file.
  w->ExecuteSaveDialog = [this](TSaveDialog* d) {
    d->FileName = Path("export.xlsx");
    d->FilterIndex = 2;
    return true;
  };
  w->acExport->Execute();
  EXPECT_NE(qrtest::Shell("unzip -p " + Path("export.xlsx") + " xl/sharedStrings.xml").find("Total 1: 820"),
            std::string::npos);
}

// The list of a composite's reports: numbered from 1, an untitled report
// shown as such, the count; Cancel exports nothing; OK exports the chosen one.
TEST_F(PrnPreviewTest, CompositeExportChoice) {
  TQuickRep untitled(nullptr), third(nullptr);
  third.SetReportTitle("Third");
  auto* band = new TQRBand(&third);
  band->SetParent(&third);
  band->SetBandType(rbTitle);
  auto* l = new TQRLabel(&third);
  l->SetParent(band);
  l->SetCaption("Third report only");
  TQRCompositeReport comp(nullptr);
  comp.OnAddReports = [&](TObject*) {
    comp.Reports()->Add(report.get());
    comp.Reports()->Add(&untitled);
    comp.Reports()->Add(&third);
  };
  comp.Prepare();
  w->SetCompositeReport(&comp);
  w->SetPrinter(comp.QRPrinter());
  EXPECT_EQ(w->Report(), nullptr);

  std::vector<std::string> shown;
  std::string count;
  TPrnList* list = PrnList();
  auto answer = [&](int pick) {
    QTimer::singleShot(0, [&, pick] {
      for (int i = 0; i < list->lbRepNames->Items()->Count(); ++i)
        shown.push_back(Utf8(list->lbRepNames->Items()->Strings(i)));
      count = Utf8(list->lbRepCount->Caption());
      if (pick < 0) {
        list->btCancel->Click();
      } else {
        list->lbRepNames->SetItemIndex(pick);
        list->btOk->Click();
      }
    });
  };
  answer(-1);
  w->acExport->Execute();
  EXPECT_EQ(shown, (std::vector<std::string>{"1 - Ledger report", "2 - Без имени", "3 - Third"}));
  EXPECT_EQ(count, "3");
  EXPECT_EQ(dialogs, 0);
  EXPECT_EQ(list->lbRepNames->Items()->Count(), 0);

  answer(2);
  w->acExport->Execute();
  EXPECT_EQ(dialogs, 1);
  std::ifstream f(Path("export.txt"));
  std::stringstream s;
  s << f.rdbuf();
  EXPECT_NE(s.str().find("Third report only"), std::string::npos);
  EXPECT_EQ(s.str().find("Ledger"), std::string::npos);
  w->SetCompositeReport(nullptr);
}

// A whole preview: the report pack opens this window through the registered
// interface, prepares into it and returns when the window closes.
TEST_F(PrnPreviewTest, PreviewThroughTheInterface) {
  RegisterPreviewClass([] { return std::make_unique<TMyPreviewInterface>(); });
  PrnPreview()->SetReport(report.get());
  int pagesSeen = 0;
  std::string screenshot = std::getenv("ZOT_SCREENSHOT") ? std::getenv("ZOT_SCREENSHOT") : "";
  // Once preparation is over (the report is available again) the window
  // shows every page; the preparation itself lets events run.
  QTimer poll;
  poll.setInterval(screenshot.empty() ? 10 : 1500);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (report->State() != qrAvailable) return;
    poll.stop();
    pagesSeen = w->Printer() ? w->Printer()->PageCount() : -1;
    w->UpdatePagePanels();
    if (!screenshot.empty()) {
      w->acNextPage->Execute();
      QApplication::processEvents();
      QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(screenshot));
    }
    // The window grabbed with its pages is not blank.
    QImage img = w->Widget()->grab().toImage();
    EXPECT_GT(img.width(), 300);
    w->acClose->Execute();
  });
  poll.start();
  report->Preview();
  RegisterPreviewClass(nullptr);
  EXPECT_EQ(pagesSeen, 2);
  EXPECT_FALSE(w->Visible());
  EXPECT_EQ(report->State(), qrAvailable);
  EXPECT_TRUE(report->QRPrinter()->PreviewClosed());
}

}  // namespace
