// Focus: a chart of two series: points added and read back, the picture the
// chart draws and saves, paging, titles and legend, and the errors of the
// series list and of saving.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include "platform/packs/chart/chart.h"
#include "platform/packs/chart/series.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stringlist.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/printers.h"
#include "tests/common/tempdir.h"

namespace {

// Drives a chart with one red line series and one blue bar series through data entry, drawing,
// saving, printing, paging and teardown. SetUp rebuilds everything for each test, and the form
// owns the chart and both series, so TearDown frees them by deleting the form alone. Drawing is
// judged by counting pixels of a series' colour in the returned picture, which is why the two
// colours differ from each other and from the white background. The chart's 400 by 280 bounds are
// the picture size the tests expect.
struct ChartTest : ::testing::Test {
  void SetUp() override {
    form = new TForm(nullptr);
    form->SetClientWidth(420);
    form->SetClientHeight(300);
    chart = new TChart(form);
    chart->SetParent(form);
    chart->SetBounds(0, 0, 400, 280);
    chart->SetColor(clWhite);
    line = new TLineSeries(form);
    line->SetParentChart(chart);
    line->SetSeriesColor(clRed);
    bars = new TBarSeries(form);
    bars->SetParentChart(chart);
    bars->SetSeriesColor(clBlue);
  }
  void TearDown() override { delete form; }
  // How many pixels of the picture have colour c.
  static int Count(const std::vector<TColor>& px, TColor c) {
    int n = 0;
    for (TColor p : px) n += p == c;
    return n;
  }
  TForm* form;
  TChart* chart;
  TLineSeries* line;
  TBarSeries* bars;
};

TEST_F(ChartTest, PointsAddAndReadBack) {
  EXPECT_EQ(line->AddXY(1.5, 2, "a", 255), 0);
  EXPECT_EQ(line->Count(), 1);
  line->AddXY(0.5, 7, "b");  // ascending X: goes first
  // With two points present the new one gets X = 2, which sorts after 0.5 and 1.5 and so lands at
  // index 2.
  line->AddY(3);
  EXPECT_DOUBLE_EQ(line->XValue(0), 0.5);
  // The point first added at index 0 now sits at index 1, because 0.5 went in before it; an index
  // returned by AddXY is good only until a smaller X arrives.
  EXPECT_DOUBLE_EQ(line->YValue(1), 2);
  EXPECT_EQ(line->XLabel(0), "b");
  EXPECT_EQ(line->ValueColor(1), 255);
  EXPECT_EQ(line->ValueColor(0), clRed);  // the series' colour
  EXPECT_DOUBLE_EQ(line->XValue(2), 2);   // AddY puts the index on X
  line->AddNull("gap");
  EXPECT_TRUE(line->IsNull(3));
  // Four points are held, the null one included, so index 4 is the first one out of range.
  EXPECT_THROW(line->XValue(4), EListError);
  line->Clear();
  EXPECT_EQ(line->Count(), 0);

  auto* h = new THorizBarSeries(form);
  h->Add(42, "x");
  EXPECT_DOUBLE_EQ(h->XValue(0), 42);  // horizontal bars carry the value on X
  auto* g = new TGanttSeries(form);
  g->AddGantt(1, 5, 2, "task");
  EXPECT_DOUBLE_EQ(g->EndValue(0), 5);
  auto* b = new TBubbleSeries(form);
  b->AddBubble(1, 2, 3);
  EXPECT_DOUBLE_EQ(b->RadiusValue(0), 3);
  auto* a = new TArrowSeries(form);
  a->AddArrow(0, 0, 4, 5);
  EXPECT_DOUBLE_EQ(a->EndYValue(0), 5);
  auto* pie = new TPieSeries(form);
  pie->Rotate(90);
  EXPECT_EQ(pie->RotationAngle(), 90);
  EXPECT_THROW(pie->Rotate(361), EChartException);
}

TEST_F(ChartTest, TwoSeriesDrawnAndSavedAsPicture) {
  for (int i = 0; i < 6; ++i) line->AddXY(i, 10 + i * 3);
  for (int i = 0; i < 6; ++i) bars->Add(5 + i, "b" + std::to_string(i));
  // Clearing first leaves "Sales" as the only title line.
  chart->Title()->Text()->Clear();
  chart->Title()->Text()->Add("Sales");
  EXPECT_EQ(chart->SeriesCount(), 2);
  EXPECT_EQ(chart->Series(1), bars);
  EXPECT_THROW(chart->Series(2), EListError);

  int w = 0, h = 0;
  std::vector<TColor> px = chart->Draw(w, h);
  EXPECT_EQ(w, 400);
  EXPECT_EQ(h, 280);
  // These are lower bounds because exact counts depend on how the lines and bars are rasterised;
  // filled bars cover far more pixels than a thin line.
  EXPECT_GT(Count(px, clRed), 50);    // the line
  EXPECT_GT(Count(px, clBlue), 500);  // the bars
  line->SetActive(false);
  // The vector still holds the earlier picture, so hiding the series shows only after another
  // Draw.
  px = chart->Draw(w, h);
  EXPECT_LT(Count(px, clRed), 10);

  zottest::TempDir dir("chart");
  AnsiString file = dir.File("chart.bmp");
  chart->SaveToBitmapFile(file);
  QImage img(QString::fromStdString(file));
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(img.width(), 400);
  EXPECT_EQ(img.pixel(0, 0), qRgb(255, 255, 255));
  // Saving does not create the missing folder; it raises the file creation error instead.
  EXPECT_THROW(chart->SaveToBitmapFile(dir.File("missing/x.bmp")), EFCreateError);
  AnsiString pdf = dir.File("chart.emf");
  chart->SaveToMetafile(pdf);
  QFile f(QString::fromStdString(pdf));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The content is PDF even though the name ends in .emf, so the leading bytes are checked and not
  // the extension.
  EXPECT_TRUE(f.read(4) == "%PDF");
}

TEST_F(ChartTest, PrintsAPageInLandscape) {
  for (int i = 0; i < 6; ++i) line->AddXY(i, i * i);
  zottest::TempDir dir("chart");
  AnsiString out = dir.File("chart.pdf");
  // Sends the printer's output to a file, so the test needs no real device.
  Printer()->SetOutputFileName(out);
  chart->PrintLandscape();
  EXPECT_EQ(Printer()->Orientation(), poLandscape);
  // Printer() is shared by the whole process, so the orientation and output name are put back
  // before the checks that could end the test early.
  Printer()->SetOrientation(poPortrait);
  Printer()->SetOutputFileName("");
  QFile f(QString::fromStdString(out));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.read(4) == "%PDF");
  EXPECT_GT(f.size(), 1000);
}

TEST_F(ChartTest, PagingAndZoom) {
  EXPECT_EQ(chart->NumPages(), 1);
  for (int i = 0; i < 25; ++i) line->AddXY(i, i);
  chart->NextPage();  // no paging yet: nothing happens
  EXPECT_EQ(chart->Page(), 1);
  chart->SetMaxPointsPerPage(10);
  // 25 points at 10 per page make pages of 10, 10 and 5.
  EXPECT_EQ(chart->NumPages(), 3);
  chart->NextPage();
  chart->NextPage();
  // Already on page 3 by now, so this call must stay there instead of moving past the end.
  chart->NextPage();
  EXPECT_EQ(chart->Page(), 3);
  chart->PreviousPage();
  EXPECT_EQ(chart->Page(), 2);
  chart->SetPage(99);
  EXPECT_EQ(chart->Page(), 3);
  chart->ZoomPercent(150);
  EXPECT_TRUE(chart->Zoomed);
  chart->UndoZoom();
  EXPECT_FALSE(chart->Zoomed);
}

TEST_F(ChartTest, SeriesLeaveTheChartWhenFreed) {
  // A freed series must take itself out of the chart's list and out of the form's ownership, or
  // drawing and TearDown would reach a dead object.
  delete bars;
  EXPECT_EQ(chart->SeriesCount(), 1);
  line->SetParentChart(nullptr);
  EXPECT_EQ(chart->SeriesCount(), 0);
  line->SetParentChart(chart);
  delete chart;  // the series stays, without a chart
  // The chart has to clear the link in its series as it goes; a stale pointer would be followed by
  // the AddY below.
  EXPECT_EQ(line->ParentChart(), nullptr);
  line->AddY(1);
  EXPECT_EQ(line->Count(), 1);
}

}  // namespace
