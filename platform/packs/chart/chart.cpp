// The chart over Qt Charts. Every change marks the chart dirty; it is built
// again from its series once the events are handled, or at once before it
// is drawn, printed or saved.
#include "platform/packs/chart/chart.h"

#include <QApplication>
#include <QBuffer>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTimer>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QHorizontalBarSeries>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QPieSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>

#include "platform/packs/chart/series.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/printers.h"
#include "platform/vcl/qtbridge_controls.h"
#include "platform/vcl/qtbridge_graphics.h"

namespace chart {

// The Qt side of a chart panel. `view` is deleted here, which also takes it out of its parent
// widget, so the widget does not delete it again. `foot` needs no delete: it is a child item of
// the chart and goes with it.
struct ChartView {
  QChartView* view = nullptr;
  QGraphicsSimpleTextItem* foot = nullptr;
  ~ChartView() { delete view; }
  QChart* Chart() const { return view->chart(); }
};

}  // namespace chart

namespace {

// The colours series take in turn when they have none of their own.
constexpr TColor kPalette[] = {clRed,    clGreen, clYellow, clBlue,   clGray,   clFuchsia, clTeal, clNavy,
                               clMaroon, clLime,  clOlive,  clPurple, clSilver, clAqua,    clBlack};

QColor ColorOf(TColor c, bool mono) {
  QColor q = vcl::ToQColor(c);
  if (!mono) return q;
  // qGray weighs green most and blue least, so a full red (255, 0, 0) becomes the grey 87.
  int g = qGray(q.rgb());
  return QColor(g, g, g);
}

QString QText(const AnsiString& s) { return QStringFromAnsi(s); }

}  // namespace

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TCustomTeePanel) {}

TCustomTeePanel::TCustomTeePanel(TComponent* owner)
    : TCustomPanel(owner), view_(std::make_unique<chart::ChartView>()) {
  view_->view = new QChartView(Widget());
  view_->view->setRenderHint(QPainter::Antialiasing);
  view_->view->setFrameShape(QFrame::NoFrame);
  view_->foot = new QGraphicsSimpleTextItem(view_->Chart());
  SetBevelOuter(bvNone);
  SetBounds(0, 0, 400, 250);
  view_->view->setGeometry(0, 0, 400, 250);
  view_->view->show();
}

TCustomTeePanel::~TCustomTeePanel() = default;

void TCustomTeePanel::SetView3D(bool value) {
  if (value == view3d_) return;
  view3d_ = value;
  Invalidate();
}

void TCustomTeePanel::SetMonochrome(bool value) {
  if (value == monochrome_) return;
  monochrome_ = value;
  Invalidate();
}

// Joins many changes into one build. The first sets scheduled_ and queues a zero timer; those that
// follow before it fires queue nothing more. While the component loads no timer is started, and
// the mark stays for the next change or for RebuildIfNeeded.
void TCustomTeePanel::Invalidate() {
  dirty_ = true;
  if (scheduled_ || ComponentState().Contains(csLoading)) return;
  scheduled_ = true;
  // The view is the timer's context object: if it is deleted first, Qt drops the call and the
  // lambda does not touch a dead `this`.
  QTimer::singleShot(0, view_->view, [this] {
    // Cleared before the build, so a change made during it can queue another one.
    scheduled_ = false;
    vcl::Guarded(this, [this] { RebuildIfNeeded(); });
  });
}

void TCustomTeePanel::RebuildIfNeeded() {
  if (!dirty_) return;
  dirty_ = false;
  Rebuild();
}

// Marks the chart itself, so the build picks up plain fields such as BackColor and AxisVisible,
// which can change without a call of Invalidate.
void TCustomTeePanel::Repaint() {
  dirty_ = true;
  RebuildIfNeeded();
  TCustomPanel::Repaint();
}

void TCustomTeePanel::Resized() {
  TCustomPanel::Resized();
  view_->view->setGeometry(0, 0, Width(), Height());
}

// A width or height of 0 or less asks for the panel's own size. The size used goes back through
// the references, and SaveToBitmapFile relies on that. The pixels come row by row from the top, at
// index y * width + x.
std::vector<TColor> TCustomTeePanel::Draw(int& width, int& height) {
  RebuildIfNeeded();
  if (width <= 0) width = std::max(1, Width());
  if (height <= 0) height = std::max(1, Height());
  QChart* ch = view_->Chart();
  view_->view->resize(width, height);
  ch->resize(width, height);
  // The chart's layout is redone through posted events. Without this the scene could be rendered
  // with the layout of the old size.
  QApplication::sendPostedEvents();
  QImage img(width, height, QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    ch->scene()->render(&p, QRectF(0, 0, width, height), QRectF(0, 0, width, height));
  }
  std::vector<TColor> out(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < width; ++x) out[static_cast<std::size_t>(y) * width + x] = vcl::ColorOfRgb(row[x]);
  }
  return out;
}

void TCustomTeePanel::SaveToBitmapFile(const AnsiString& fileName) {
  int w = 0, h = 0;
  std::vector<TColor> px = Draw(w, h);
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      TColor c = px[static_cast<std::size_t>(y) * w + x];
      img.setPixel(x, y, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
    }
  std::string bytes = vcl::WriteBmp(img, pf24bit);
  TFileStream out(fileName, fmCreate);
  out.Write(bytes.data(), static_cast<int>(bytes.size()));
}

// The file gets a PDF page, whatever its name says, first built in memory.
void TCustomTeePanel::SaveToMetafile(const AnsiString& fileName) {
  RebuildIfNeeded();
  int w = std::max(1, Width()), h = std::max(1, Height());
  QChart* ch = view_->Chart();
  ch->resize(w, h);
  QApplication::sendPostedEvents();
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    // Painter and writer must both be gone before the buffer is read, as the PDF is completed only
    // when painting ends.
    QPdfWriter pdf(&buffer);
    pdf.setResolution(96);
    // The page measures one point per chart pixel. At 96 dots per inch a chart 400 pixels wide has
    // about 533 dots (400 * 96 / 72), so the target size is asked from the device and the scene is
    // scaled to it.
    pdf.setPageSize(QPageSize(QSizeF(w, h), QPageSize::Point));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&pdf);
    ch->scene()->render(&p, QRectF(0, 0, p.device()->width(), p.device()->height()), QRectF(0, 0, w, h));
  }
  TFileStream out(fileName, fmCreate);
  out.Write(buffer.data().constData(), static_cast<int>(buffer.data().size()));
}

void TCustomTeePanel::SaveToMetafileEnh(const AnsiString& fileName) { SaveToMetafile(fileName); }

void TCustomTeePanel::Print() {
  RebuildIfNeeded();
  TPrinter* printer = ::Printer();
  printer->BeginDoc();
  try {
    QPainter* p = printer->Canvas()->Painter();
    int pw = printer->PageWidth(), ph = printer->PageHeight();
    int w = std::max(1, Width()), h = std::max(1, Height());
    QRectF target(0, 0, pw, ph);
    if (PrintProportional) {
      // The smaller ratio fits both ways: a 400 x 250 chart on a 2000 x 3000 page has the ratios 5
      // and 12, so it prints as 2000 x 1250 at the top left.
      double scale = std::min(static_cast<double>(pw) / w, static_cast<double>(ph) / h);
      target = QRectF(0, 0, w * scale, h * scale);
    }
    // The chart is laid out at its panel size and then scaled, so text and plot keep the
    // proportions they have on screen.
    view_->Chart()->resize(w, h);
    QApplication::sendPostedEvents();
    view_->Chart()->scene()->render(p, target, QRectF(0, 0, w, h));
  } catch (...) {
    printer->Abort();
    throw;
  }
  printer->EndDoc();
}

// The orientation must be set before Print begins the document, and it stays set on the printer
// afterwards. PrintPortrait works the same way.
void TCustomTeePanel::PrintLandscape() {
  ::Printer()->SetOrientation(poLandscape);
  Print();
}

void TCustomTeePanel::PrintPortrait() {
  ::Printer()->SetOrientation(poPortrait);
  Print();
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TCustomTeePanelExtended) {}

void TCustomTeePanelExtended::SetAllowZoom(bool value) {
  allow_zoom_ = value;
  view_->view->setRubberBand(value ? QChartView::RectangleRubberBand : QChartView::NoRubberBand);
}

// Resets two zooms: the factor that Rebuild applies, and the one made with the rubber band, which
// is held by the Qt chart and not in zoom_.
void TCustomTeePanelExtended::UndoZoom() {
  zoom_ = 1.0;
  Zoomed = false;
  view_->Chart()->zoomReset();
  Invalidate();
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TCustomAxisPanel) {}

TCustomAxisPanel::TCustomAxisPanel(TComponent* owner)
    : TCustomTeePanelExtended(owner),
      left_axis_(std::make_unique<TChartAxis>(this)),
      bottom_axis_(std::make_unique<TChartAxis>(this)),
      right_axis_(std::make_unique<TChartAxis>(this)),
      top_axis_(std::make_unique<TChartAxis>(this)) {
  SetAllowZoom(true);
}

TCustomAxisPanel::~TCustomAxisPanel() {
  // The series are not deleted; they lose their link, so none keeps a pointer to a dead chart.
  for (TChartSeries* s : series_) s->chart_ = nullptr;
}

TChartSeries* TCustomAxisPanel::Series(int index) const {
  if (index < 0 || index >= SeriesCount()) throw EListError(Format(rtl::kListIndexError, {index}));
  return series_[static_cast<std::size_t>(index)];
}

// A series belongs to one chart at a time, so it leaves the old one first. Null and a series
// already here are ignored.
void TCustomAxisPanel::AddSeries(TChartSeries* series) {
  if (!series || std::find(series_.begin(), series_.end(), series) != series_.end()) return;
  if (series->chart_) series->chart_->RemoveSeries(series);
  series->chart_ = this;
  // The count before the insertion picks the colour: the first series gets clRed, the second
  // clGreen, and the sixteenth starts over, as 15 % 15 = 0.
  if (series->SeriesColor() == clTeeColor) series->SetSeriesColor(kPalette[series_.size() % std::size(kPalette)]);
  series_.push_back(series);
  Invalidate();
}

void TCustomAxisPanel::RemoveSeries(TChartSeries* series) {
  auto it = std::find(series_.begin(), series_.end(), series);
  if (it == series_.end()) return;
  series_.erase(it);
  series->chart_ = nullptr;
  Invalidate();
}

void TCustomAxisPanel::FreeAllSeries() {
  // A copy, so that a series leaving series_ while it is deleted does not upset the loop.
  std::vector<TChartSeries*> all = series_;
  for (TChartSeries* s : all) delete s;
}

void TCustomAxisPanel::SetMaxPointsPerPage(int value) {
  if (value == max_points_per_page_) return;
  max_points_per_page_ = value;
  // A larger page size can mean fewer pages, so the current page is pulled back to the last one.
  page_ = std::min(page_, NumPages());
  Invalidate();
}

// The longest active series decides. The division rounds up: 25 points at 10 per page give (25 +
// 9) / 10 = 3 pages. No paging, or no points, gives 1.
int TCustomAxisPanel::NumPages() const {
  if (max_points_per_page_ <= 0) return 1;
  int most = 0;
  for (TChartSeries* s : series_)
    if (s->Active()) most = std::max(most, s->Count());
  return std::max(1, (most + max_points_per_page_ - 1) / max_points_per_page_);
}

void TCustomAxisPanel::SetPage(int value) {
  value = std::clamp(value, 1, NumPages());
  if (value == page_) return;
  page_ = value;
  Invalidate();
}

void TCustomAxisPanel::Notification(TComponent* component, TOperation operation) {
  TCustomTeePanelExtended::Notification(component, operation);
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TCustomChart) {}

// Entries with one pointer, such as BackColor or AxisVisible, name a plain field and have no
// setter that could call Invalidate.
ZOT_CLASS_INFO(TChart) {
  c.Property("AllowPanning", &TCustomTeePanelExtended::AllowPanning);
  c.Property("AllowZoom", &TCustomTeePanelExtended::AllowZoom, &TCustomTeePanelExtended::SetAllowZoom);
  c.Property("AxisVisible", &TCustomAxisPanel::AxisVisible);
  c.Property("BackColor", &TCustomChart::BackColor).Type("TColor");
  c.Property("BackWall", &TCustomChart::BackWall, &TCustomChart::SetBackWall);
  c.Property("BevelInner", &TCustomPanel::BevelInner, &TCustomPanel::SetBevelInner);
  c.Property("BevelOuter", &TCustomPanel::BevelOuter, &TCustomPanel::SetBevelOuter);
  c.Property("BevelWidth", &TCustomPanel::BevelWidth, &TCustomPanel::SetBevelWidth);
  c.Property("BorderWidth", &TCustomPanel::BorderWidth, &TCustomPanel::SetBorderWidth);
  c.Property("BottomAxis", &TCustomAxisPanel::BottomAxis, &TCustomAxisPanel::SetBottomAxis);
  c.Property("BottomWall", &TCustomChart::BottomWall, &TCustomChart::SetBottomWall);
  c.Property("Frame", &TCustomChart::Frame, &TCustomChart::SetFrame);
  c.Property("Gradient", &TCustomChart::Gradient, &TCustomChart::SetGradient);
  c.Property("LeftWall", &TCustomChart::LeftWall, &TCustomChart::SetLeftWall);
  c.Property("View3DOptions", &TCustomChart::View3DOptions, &TCustomChart::SetView3DOptions);
  c.Property("View3DWalls", &TCustomChart::View3DWalls);
  c.Property("Chart3DPercent", &TCustomTeePanel::Chart3DPercent);
  c.Property("ClipPoints", &TCustomAxisPanel::ClipPoints);
  c.Property("Foot", &TCustomChart::Foot, &TCustomChart::SetFoot);
  c.Property("LeftAxis", &TCustomAxisPanel::LeftAxis, &TCustomAxisPanel::SetLeftAxis);
  c.Property("Legend", &TCustomChart::Legend, &TCustomChart::SetLegend);
  c.Property("MaxPointsPerPage", &TCustomAxisPanel::MaxPointsPerPage, &TCustomAxisPanel::SetMaxPointsPerPage);
  c.Property("Monochrome", &TCustomTeePanel::Monochrome, &TCustomTeePanel::SetMonochrome);
  c.Property("Page", &TCustomAxisPanel::Page, &TCustomAxisPanel::SetPage);
  c.Property("PrintProportional", &TCustomTeePanel::PrintProportional);
  c.Property("PrintResolution", &TCustomTeePanel::PrintResolution);
  c.Property("RightAxis", &TCustomAxisPanel::RightAxis, &TCustomAxisPanel::SetRightAxis);
  c.Property("ScaleLastPage", &TCustomAxisPanel::ScaleLastPage);
  c.Property("Title", &TCustomChart::Title, &TCustomChart::SetTitle);
  c.Property("TopAxis", &TCustomAxisPanel::TopAxis, &TCustomAxisPanel::SetTopAxis);
  c.Property("View3D", &TCustomTeePanel::View3D, &TCustomTeePanel::SetView3D);
}

TCustomChart::TCustomChart(TComponent* owner)
    : TCustomAxisPanel(owner),
      title_(std::make_unique<TChartTitle>(this)),
      foot_(std::make_unique<TChartTitle>(this)),
      legend_(std::make_unique<TChartLegend>(this)),
      back_wall_(std::make_unique<TChartWall>(this)) {
  title_->Text()->Add("TChart");
  title_->Font()->SetColor(clBlue);
  foot_->Font()->SetColor(clRed);
  // Only marks and queues: the build itself runs after the constructor, when the whole object
  // exists.
  Invalidate();
}

TCustomChart::~TCustomChart() = default;

// Copies the contents of `value`, which must not be null; title_ stays the same object, so
// pointers to it remain good. SetFoot, SetLegend and SetBackWall work the same way on their parts.
void TCustomChart::SetTitle(TChartTitle* value) {
  title_->SetText(value->Text());
  title_->SetVisible(value->Visible());
  title_->SetFont(value->Font());
}

void TCustomChart::SetFoot(TChartTitle* value) {
  foot_->SetText(value->Text());
  foot_->SetVisible(value->Visible());
  foot_->SetFont(value->Font());
}

void TCustomChart::SetLegend(TChartLegend* value) {
  legend_->SetVisible(value->Visible());
  legend_->SetAlignment(value->Alignment());
  legend_->SetFont(value->Font());
}

void TCustomChart::SetBackWall(TChartWall* value) {
  back_wall_->SetBrush(value->Brush());
  back_wall_->Color = value->Color;
  Invalidate();
}

void TCustomChart::ZoomPercent(double percent) {
  if (percent <= 0) return;
  zoom_ = percent / 100.0;
  Zoomed = percent != 100;
  Invalidate();
}

void TCustomChart::NextPage() {
  if (MaxPointsPerPage() > 0 && Page() < NumPages()) SetPage(Page() + 1);
}

void TCustomChart::PreviousPage() {
  if (MaxPointsPerPage() > 0 && Page() > 1) SetPage(Page() - 1);
}

// Builds the chart anew from the properties: clears the Qt chart, sets texts and background, turns
// each active series into Qt series, and sets the axis ranges last, when the points are known. The
// foot item is kept from build to build and only changed.
void TCustomChart::Rebuild() {
  QChart* ch = view_->Chart();
  const bool mono = Monochrome();
  ch->removeAllSeries();
  for (QAbstractAxis* a : ch->axes()) {
    // removeAxis hands the axis back to the caller, so it must be deleted here; removeAllSeries
    // deletes the series itself.
    ch->removeAxis(a);
    delete a;
  }
  ch->zoomReset();
  // Titles, legend, background.
  ch->setTitle(title_->Visible() ? QText(title_->Caption()).replace("\n", "<br>") : QString());
  ch->setTitleFont(vcl::ToQFont(*title_->Font()));
  ch->setTitleBrush(ColorOf(title_->Font()->Color(), mono));
  ch->legend()->setVisible(legend_->Visible());
  ch->legend()->setFont(vcl::ToQFont(*legend_->Font()));
  switch (legend_->Alignment()) {
    case laLeft: ch->legend()->setAlignment(Qt::AlignLeft); break;
    case laRight: ch->legend()->setAlignment(Qt::AlignRight); break;
    case laTop: ch->legend()->setAlignment(Qt::AlignTop); break;
    case laBottom: ch->legend()->setAlignment(Qt::AlignBottom); break;
  }
  TColor back = BackColor == clTeeColor ? Color() : BackColor;
  ch->setBackgroundBrush(ColorOf(back, mono));
  // The wall's own Color wins; clNone falls back to its brush. With no Color and a white brush the
  // plot area gets no background of its own.
  TColor wall = back_wall_->Color != clNone ? back_wall_->Color : back_wall_->Brush()->Color();
  ch->setPlotAreaBackgroundVisible(back_wall_->Color != clNone || back_wall_->Brush()->Color() != clWhite);
  ch->setPlotAreaBackgroundBrush(ColorOf(wall, mono));
  // The foot under the plot.
  if (foot_->Visible() && foot_->Text()->Count() > 0) {
    view_->foot->setText(QText(foot_->Caption()));
    view_->foot->setFont(vcl::ToQFont(*foot_->Font()));
    view_->foot->setBrush(ColorOf(foot_->Font()->Color(), mono));
    view_->foot->setVisible(true);
    QRectF r = view_->foot->boundingRect();
    // Centred, 4 pixels above the lower edge. The bottom margin keeps the plot clear of it: a text
    // 15 high starts at Height() - 19 and gets a margin of 21.
    view_->foot->setPos((Width() - r.width()) / 2, Height() - r.height() - 4);
    ch->setMargins(QMargins(4, 4, 4, static_cast<int>(r.height()) + 6));
  } else {
    view_->foot->setVisible(false);
    ch->setMargins(QMargins(4, 4, 4, 4));
  }

  // Points of the current page, by index.
  int first = 0, last = INT32_MAX;
  // Both ends are included: page 3 at 10 points per page is 20 to 29. Without paging `last` sets
  // no limit.
  if (MaxPointsPerPage() > 0) {
    first = (Page() - 1) * MaxPointsPerPage();
    last = first + MaxPointsPerPage() - 1;
  }
  // One bottom and one left axis for every series, as the chart has them;
  // vertical bars put their labels on a category axis under the plot and
  // share the left value axis.
  QValueAxis* ax = nullptr;
  QValueAxis* ay = nullptr;
  QBarCategoryAxis* categories = nullptr;
  int categoryCount = 0;
  double barLo = 0, barHi = 0;
  // Axes are made when the first series needs them, so a chart of pies alone has none and
  // applyAxis gets null.
  auto leftAxis = [&] {
    if (!ay) {
      ay = new QValueAxis;
      ch->addAxis(ay, Qt::AlignLeft);
    }
    return ay;
  };
  // The series must already be in the chart, as Qt attaches axes only to series the chart holds.
  auto xyAxes = [&](QAbstractSeries* s) {
    if (!ax) {
      ax = new QValueAxis;
      ch->addAxis(ax, Qt::AlignBottom);
    }
    s->attachAxis(ax);
    s->attachAxis(leftAxis());
  };
  for (TChartSeries* s : series_) {
    if (!s->Active()) continue;
    QColor colour = ColorOf(s->SeriesColor(), mono);
    // An empty series gives -1, and one that ends before this page gives less than `first`; the
    // loops over the points then do nothing.
    int n = std::min(s->Count() - 1, last);
    bool marks = s->Marks()->Visible();
    auto styleXY = [&](QXYSeries* q) {
      q->setName(QText(s->Title()));
      q->setColor(colour);
      if (marks) {
        q->setPointLabelsVisible(true);
        q->setPointLabelsFormat("@yPoint");
        q->setPointLabelsColor(Qt::black);
      }
    };
    switch (s->Kind()) {
      case TSeriesKind::Line:
      case TSeriesKind::FastLine:
      case TSeriesKind::Area: {
        auto* line = new QLineSeries;
        for (int i = first; i <= n; ++i)
          if (!s->IsNull(i)) line->append(s->XValue(i), s->YValue(i));
        if (s->Kind() == TSeriesKind::Area) {
          // The line becomes the upper edge of the area and is not added to the chart itself.
          auto* area = new QAreaSeries(line);
          area->setName(QText(s->Title()));
          area->setColor(colour);
          area->setBorderColor(colour.darker());
          ch->addSeries(area);
          xyAxes(area);
        } else {
          styleXY(line);
          QPen pen(colour);
          pen.setWidth(2);
          line->setPen(pen);
          ch->addSeries(line);
          xyAxes(line);
        }
        break;
      }
      case TSeriesKind::Point:
      case TSeriesKind::Bubble: {
        auto* pts = new QScatterSeries;
        double size = 10;
        for (int i = first; i <= n; ++i)
          if (!s->IsNull(i)) pts->append(s->XValue(i), s->YValue(i));
        if (s->Kind() == TSeriesKind::Bubble && s->Count() > 0) size = std::max(6.0, s->Extra1(first) * 4);
        pts->setMarkerSize(size);
        styleXY(pts);
        ch->addSeries(pts);
        xyAxes(pts);
        break;
      }
      case TSeriesKind::Shape:
      case TSeriesKind::Arrow:
      case TSeriesKind::Gantt: {
        // Each point is a segment (arrows, gantt bars) or the shape's frame.
        std::vector<std::pair<QPointF, QPointF>> segments;
        if (s->Kind() == TSeriesKind::Shape && s->Count() >= 2) {
          // The first two points are opposite corners: (1, 1) and (4, 3) give the sides (1, 1)-(4,
          // 1)-(4, 3)-(1, 3) and back.
          double x0 = s->XValue(0), y0 = s->YValue(0), x1 = s->XValue(1), y1 = s->YValue(1);
          segments = {{{x0, y0}, {x1, y0}}, {{x1, y0}, {x1, y1}}, {{x1, y1}, {x0, y1}}, {{x0, y1}, {x0, y0}}};
        } else {
          // An arrow runs to the point (Extra1, Extra2). A gantt bar stays at its y and runs to
          // Extra1.
          for (int i = first; i <= n; ++i) {
            if (s->IsNull(i)) continue;
            if (s->Kind() == TSeriesKind::Arrow)
              segments.push_back({{s->XValue(i), s->YValue(i)}, {s->Extra1(i), s->Extra2(i)}});
            else segments.push_back({{s->XValue(i), s->YValue(i)}, {s->Extra1(i), s->YValue(i)}});
          }
        }
        // Each segment is a Qt series of its own with the same name, so only the first keeps its
        // legend entry.
        bool firstSegment = true;
        for (const auto& [a, b] : segments) {
          auto* seg = new QLineSeries;
          seg->append(a);
          seg->append(b);
          styleXY(seg);
          QPen pen(colour);
          pen.setWidth(s->Kind() == TSeriesKind::Gantt ? 10 : 2);
          seg->setPen(pen);
          ch->addSeries(seg);
          xyAxes(seg);
          if (!firstSegment)
            for (QLegendMarker* m : ch->legend()->markers(seg)) m->setVisible(false);
          firstSegment = false;
        }
        break;
      }
      case TSeriesKind::Bar:
      case TSeriesKind::HorizBar: {
        bool horiz = s->Kind() == TSeriesKind::HorizBar;
        QAbstractBarSeries* bars = horiz ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries)
                                         : static_cast<QAbstractBarSeries*>(new QBarSeries);
        auto* set = new QBarSet(QText(s->Title()));
        set->setColor(colour);
        QStringList labels;
        // Null values stay in as 0, so that bars and labels keep the same positions. A missing
        // label becomes the point's number, counted over all pages: the first one on page 2 at 10
        // per page is 11.
        for (int i = first; i <= n; ++i) {
          *set << (s->IsNull(i) ? 0.0 : (horiz ? s->XValue(i) : s->YValue(i)));
          labels << (s->XLabel(i).empty() ? QString::number(i + 1) : QText(s->XLabel(i)));
        }
        bars->append(set);
        bars->setBarWidth(std::clamp(s->Kind() == TSeriesKind::Bar || horiz
                                         ? static_cast<TCustomBarSeries*>(s)->BarWidthPercent / 100.0
                                         : 0.7,
                                     0.05, 1.0));
        bars->setLabelsVisible(marks);
        ch->addSeries(bars);
        if (horiz) {
          auto* cat = new QBarCategoryAxis;
          cat->append(labels);
          auto* val = new QValueAxis;
          ch->addAxis(cat, Qt::AlignLeft);
          ch->addAxis(val, Qt::AlignBottom);
          bars->attachAxis(cat);
          bars->attachAxis(val);
        } else {
          if (!categories) {
            categories = new QBarCategoryAxis;
            ch->addAxis(categories, Qt::AlignBottom);
          }
          // The vertical bar series share this axis, so the longest list of labels is shown.
          if (labels.size() > categoryCount) {
            categories->clear();
            categories->append(labels);
            categoryCount = static_cast<int>(labels.size());
          }
          bars->attachAxis(categories);
          bars->attachAxis(leftAxis());
          // barLo and barHi start at 0, so the range later covers the foot of the bars as well as
          // their ends.
          for (int i = 0; i < set->count(); ++i) {
            barLo = std::min(barLo, set->at(i));
            barHi = std::max(barHi, set->at(i));
          }
        }
        break;
      }
      case TSeriesKind::Pie: {
        auto* pie = new QPieSeries;
        pie->setName(QText(s->Title()));
        for (int i = first; i <= n; ++i) {
          if (s->IsNull(i)) continue;
          QPieSlice* slice = pie->append(QText(s->XLabel(i)), std::abs(s->YValue(i)));
          // A point's own colour wins. The palette is used only when the point has the series'
          // colour and ColorEachPoint is set; it goes by index, so skipped null points do not
          // shift the colours after them.
          TColor c = s->ValueColor(i) != s->SeriesColor() || !s->ColorEachPoint
                         ? s->ValueColor(i)
                         : kPalette[static_cast<std::size_t>(i) % std::size(kPalette)];
          slice->setColor(ColorOf(c, mono));
          slice->setLabelVisible(marks);
          if (marks) slice->setLabel(QText(s->Marks()->MarkText(i)));
        }
        int angle = static_cast<TCircledSeries*>(s)->RotationAngle();
        pie->setPieStartAngle(angle);
        pie->setPieEndAngle(angle + 360);
        ch->addSeries(pie);
        break;
      }
    }
  }
  // Axis ranges, titles and grids.
  auto applyAxis = [&](QValueAxis* qa, TChartAxis* axis) {
    if (!qa) return;
    qa->setVisible(AxisVisible && axis->Visible);
    qa->setGridLineVisible(axis->Grid()->Visible);
    qa->setTitleText(QText(axis->Title()->Caption));
    qa->setReverse(axis->Inverted);
    // If one of the automatic flags is off, both ends come from Minimum and Maximum.
    if (!axis->Automatic || !axis->AutomaticMinimum || !axis->AutomaticMaximum) {
      qa->setRange(axis->Minimum, axis->Maximum);
    } else {
      // The values of the page with a little room around them.
      double lo = qa->min(), hi = qa->max();
      bool any = false;
      // Bars are not point series, so the loop below would miss them; their range seeds the
      // search.
      if (qa == ay && categories) {
        lo = barLo;
        hi = barHi;
        any = true;
      }
      for (QAbstractSeries* qs : ch->series()) {
        auto* xy = qobject_cast<QXYSeries*>(qs);
        auto* area = qobject_cast<QAreaSeries*>(qs);
        if (area) xy = area->upperSeries();
        if (!xy) continue;
        for (const QPointF& p : xy->points()) {
          double v = qa == ax ? p.x() : p.y();
          lo = any ? std::min(lo, v) : v;
          hi = any ? std::max(hi, v) : v;
          any = true;
        }
      }
      if (any) {
        // A flat line needs some height: if all values are 5, the range becomes 4 to 6.
        if (lo == hi) {
          lo -= 1;
          hi += 1;
        }
        // Only the left axis is padded: 0 to 100 gets 5 on both sides, so -5 to 105, but with bars
        // and no negative value the low end goes back to 0.
        double pad = qa == ay ? (hi - lo) * 0.05 : 0;
        double low = lo - pad;
        if (qa == ay && categories && barLo >= 0 && lo >= 0) low = std::max(0.0, low);  // bars stand on 0
        qa->setRange(low, hi + pad);
        if (qa == ay) qa->applyNiceNumbers();
      }
    }
  };
  applyAxis(ax, BottomAxis());
  applyAxis(ay, LeftAxis());
  // Must follow applyAxis, which sets another range. Each category is one unit wide around its
  // index: five bars from index 0 span -0.5 to 4.5, which puts x = 0 over the first bar.
  if (ax && categories) {
    // Points stand over the bars of the same index; the category labels say where.
    ax->setRange(first - 0.5, first + categoryCount - 0.5);
    ax->setVisible(false);
  }
  if (categories) categories->setVisible(AxisVisible && BottomAxis()->Visible);
  // Comes last, because the zoom works on the ranges just set.
  if (zoom_ != 1.0) ch->zoom(zoom_);
}
