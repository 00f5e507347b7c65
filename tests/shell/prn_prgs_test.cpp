// The report preparation window: "Далее" previews the report in the
// program's preview window and returns when it closes, "Отмена" gives up,
// a second "Далее" during a run is ignored, errors are shown and the window
// still closes; the service's result stays false.
#include <gtest/gtest.h>

#include <QTimer>
#include <functional>

#include "platform/qr/qrctrls.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/stdctrls.h"
#include "reports/prn_view.h"
#include "shell/prn_prgs.h"

namespace {

class PrnProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    report = std::make_unique<TQuickRep>(nullptr);
    report->SetReportTitle("Short");
    auto* band = new TQRBand(report.get());
    band->SetParent(report.get());
    band->SetBandType(rbDetail);
    auto* l = new TQRLabel(report.get());
    l->SetParent(band);
    l->SetCaption("Body");
    report->BeforePrint = [this](TCustomQuickRep*, bool&) { ++previews; };
  }
  void TearDown() override { report.reset(); }

  // Runs `step` from the event loop every 10 ms until it answers true.
  void Every(std::function<bool()> step) {
    auto* t = new QTimer;
    QObject::connect(t, &QTimer::timeout, [t, step] {
      if (step()) t->deleteLater(), t->stop();
    });
    t->start(10);
  }

  std::unique_ptr<TQuickRep> report;
  int previews = 0;
};

TEST_F(PrnProgressTest, NextPreviewsAndReturnsWhenThePreviewCloses) {
  TPrnProgress* dlg = PrnProgress();
  bool sawPreview = false, secondIgnored = false;
  Every([&] {
    if (!dlg->Visible()) return false;
    EXPECT_EQ(Utf8FromAnsi(dlg->Caption()), "Подготовка отчета");
    EXPECT_EQ(Utf8FromAnsi(dlg->btOk->Caption()), "Далее >>");
    dlg->acNext->Execute();  // returns when the preview closes
    return true;
  });
  Every([&] {
    TPrnPreview* w = PrnPreview();
    if (!w->Visible() || report->State() != qrAvailable || w->Printer() == nullptr) return false;
    sawPreview = w->Printer()->PageCount() == 1 && w->Report() == report.get();
    EXPECT_TRUE(dlg->Busy());
    EXPECT_FALSE(dlg->btOk->Enabled());
    dlg->acNextExecute();  // pressed again while running: ignored
    secondIgnored = previews == 1;
    w->acClose->Execute();
    return true;
  });
  EXPECT_FALSE(PreviewReport(report.get()));
  EXPECT_TRUE(sawPreview);
  EXPECT_TRUE(secondIgnored);
  EXPECT_EQ(previews, 1);
  EXPECT_FALSE(dlg->Visible());
  EXPECT_FALSE(dlg->Busy());
  EXPECT_FALSE(PrnPreview()->Visible());
}

TEST_F(PrnProgressTest, CancelEndsWithoutPreview) {
  TPrnProgress* dlg = PrnProgress();
  Every([&] {
    if (!dlg->Visible()) return false;
    dlg->btCancel->Click();
    return true;
  });
  EXPECT_FALSE(PreviewReport(report.get()));
  EXPECT_EQ(previews, 0);
  EXPECT_FALSE(dlg->Visible());
}

// An error while preparing is shown; the window still closes with OK.
TEST_F(PrnProgressTest, ErrorsAreShownAndTheWindowCloses) {
  report->BeforePrint = [](TCustomQuickRep*, bool&) { throw Exception("Broken data"); };
  AnsiString shown;
  auto old = Application->OnException;
  Application->OnException = [&](TObject*, Exception* e) { shown = e->Message; };
  TPrnProgress* dlg = PrnProgress();
  Every([&] {
    if (!dlg->Visible()) return false;
    dlg->acNext->Execute();
    return true;
  });
  EXPECT_FALSE(PreviewReport(report.get()));
  Application->OnException = old;
  EXPECT_EQ(shown, "Broken data");
  EXPECT_EQ(dlg->ModalResult(), mrOk);
  EXPECT_FALSE(dlg->Visible());
}

// "Отмена" while the preview is open closes the preview too, and the run
// ends with Cancel (the OK after the preview does not replace it).
TEST_F(PrnProgressTest, CancelDuringThePreviewClosesIt) {
  TPrnProgress* dlg = PrnProgress();
  bool previewOpen = false;
  Every([&] {
    if (!dlg->Visible()) return false;
    dlg->acNext->Execute();
    return true;
  });
  Every([&] {
    TPrnPreview* w = PrnPreview();
    if (!w->Visible() || report->State() != qrAvailable || !w->Printer()) return false;
    previewOpen = true;
    dlg->btCancel->Click();
    return true;
  });
  EXPECT_FALSE(PreviewReport(report.get()));
  EXPECT_TRUE(previewOpen);
  EXPECT_FALSE(PrnPreview()->Visible());
  EXPECT_EQ(dlg->ModalResult(), mrCancel);
  EXPECT_FALSE(dlg->Visible());
  EXPECT_FALSE(dlg->Busy());
}

TEST_F(PrnProgressTest, CompositeReportPreview) {
  TQRCompositeReport comp(nullptr);
  comp.OnAddReports = [&](TObject*) { comp.Reports()->Add(report.get()); };
  TPrnProgress* dlg = PrnProgress();
  bool composite = false;
  Every([&] {
    if (!dlg->Visible()) return false;
    dlg->acNext->Execute();
    return true;
  });
  Every([&] {
    TPrnPreview* w = PrnPreview();
    if (!w->Visible() || comp.State() != qrAvailable || !w->Printer()) return false;
    composite = w->CompositeReport() == &comp && w->Report() == nullptr && w->Printer()->PageCount() == 1;
    w->acClose->Execute();
    return true;
  });
  EXPECT_FALSE(PreviewCompositeReport(&comp));
  EXPECT_TRUE(composite);
}

}  // namespace
