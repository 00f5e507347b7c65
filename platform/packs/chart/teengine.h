// The chart pack's engine classes: the series base TChartSeries (points with
// X, Y, label, colour and a null mark, and their add operations), the value
// lists, marks, pens and pointers that form files set on a series, and the
// chart's titles, legend, walls and axes. TChart (chart.h) draws them with
// Qt Charts.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/component.h"
#include "platform/vcl/graphics.h"

class TStrings;
class TCustomAxisPanel;
class TChartSeries;

ZOT_DECLARE_EXCEPTION(EChartException, Exception);

// The colour that means "the series' own colour" (clTeeColor).
inline constexpr TColor clTeeColor = static_cast<TColor>(0x20000000);

ZOT_ENUM(TChartListOrder, loNone, loAscending, loDescending);
ZOT_ENUM(TSeriesMarksStyle, smsValue, smsPercent, smsLabel, smsLabelPercent, smsLabelValue, smsLegend,
         smsPercentTotal, smsLabelPercentTotal, smsXValue);
ZOT_ENUM(TSeriesPointerStyle, psRectangle, psCircle, psTriangle, psDownTriangle, psCross, psDiagCross, psStar,
         psDiamond, psSmallDot);
ZOT_ENUM(TLegendAlignment, laLeft, laRight, laTop, laBottom);
// Stored styles of form files, in a namespace of their own (short names).
namespace teechart {
ZOT_ENUM(TLegendStyle, lsAuto, lsSeries, lsValues, lsLastValues);
ZOT_ENUM(TLegendTextStyle, ltsPlain, ltsLeftValue, ltsRightValue, ltsLeftPercent, ltsRightPercent, ltsXValue);
ZOT_ENUM(TAxisLabelStyle, talAuto, talNone, talValue, talMark, talText);
ZOT_ENUM(TGradientDirection, gdTopBottom, gdBottomTop, gdLeftRight, gdRightLeft, gdFromCenter, gdFromTopLeft,
         gdFromBottomLeft);
}  // namespace teechart

// A persistent that tells its chart when it changes.
class TChartPersistent : public TPersistent {
  ZOT_CLASS(TChartPersistent, TPersistent)
 public:
  explicit TChartPersistent(TCustomAxisPanel* chart = nullptr) : chart_(chart) {}
  TCustomAxisPanel* ParentChart() const noexcept { return chart_; }
  void SetParentChart(TCustomAxisPanel* chart) noexcept { chart_ = chart; }

 protected:
  void Changed();

 private:
  TCustomAxisPanel* chart_;
};

class TChartPen : public TChartPersistent {
  ZOT_CLASS(TChartPen, TChartPersistent)
 public:
  using TChartPersistent::TChartPersistent;
  TColor Color = clBlack;
  int Width = 1;
  TPenStyle Style = psSolid;
  bool Visible = true;
};

class TChartFontObject : public TChartPersistent {
  ZOT_CLASS(TChartFontObject, TChartPersistent)
 public:
  explicit TChartFontObject(TCustomAxisPanel* chart = nullptr);
  ~TChartFontObject() override;
  TFont* Font() const noexcept { return font_.get(); }
  void SetFont(TFont* value);

 private:
  std::unique_ptr<TFont> font_;
};

class TChartTitle : public TChartFontObject {
  ZOT_CLASS(TChartTitle, TChartFontObject)
 public:
  explicit TChartTitle(TCustomAxisPanel* chart = nullptr);
  ~TChartTitle() override;
  // The lines; changing them redraws the chart.
  TStrings* Text() const noexcept { return text_.get(); }
  void SetText(TStrings* value);
  bool Visible() const noexcept { return visible_; }
  void SetVisible(bool value);
  TAlignment Alignment = taCenter;
  bool AdjustFrame = true;
  TBrush* Brush() const noexcept { return brush_.get(); }
  void SetBrush(TBrush* value);
  TChartPen* Frame() const noexcept { return frame_.get(); }
  void SetFrame(TChartPen* value) { frame_->Assign(value); }
  // The lines as one text (lines joined by line breaks).
  AnsiString Caption() const;

 private:
  std::unique_ptr<TStrings> text_;
  bool visible_ = true;
  std::unique_ptr<TBrush> brush_ = std::make_unique<TBrush>();
  std::unique_ptr<TChartPen> frame_ = std::make_unique<TChartPen>();
};

class TCustomChartLegend : public TChartFontObject {
  ZOT_CLASS(TCustomChartLegend, TChartFontObject)
 public:
  using TChartFontObject::TChartFontObject;
  bool Visible() const noexcept { return visible_; }
  void SetVisible(bool value);
  TLegendAlignment Alignment() const noexcept { return alignment_; }
  void SetAlignment(TLegendAlignment value);
  TColor Color = clWhite;
  // Stored for form files.
  teechart::TLegendStyle LegendStyle = teechart::lsAuto;
  teechart::TLegendTextStyle TextStyle = teechart::ltsLeftValue;
  int ColorWidth = 25;
  int ShadowSize = 3;
  int TopPos = 10;
  bool ResizeChart = true;
  bool Inverted = false;
  TChartPen* Frame() const noexcept { return frame_.get(); }
  void SetFrame(TChartPen* value) { frame_->Assign(value); }

 private:
  bool visible_ = true;
  TLegendAlignment alignment_ = laRight;
  std::unique_ptr<TChartPen> frame_ = std::make_unique<TChartPen>();
};

class TChartLegend : public TCustomChartLegend {
  ZOT_CLASS(TChartLegend, TCustomChartLegend)
 public:
  using TCustomChartLegend::TCustomChartLegend;
};

class TChartWall : public TChartPersistent {
  ZOT_CLASS(TChartWall, TChartPersistent)
 public:
  explicit TChartWall(TCustomAxisPanel* chart = nullptr);
  ~TChartWall() override;
  TBrush* Brush() const noexcept { return brush_.get(); }
  void SetBrush(TBrush* value);
  TColor Color = clNone;
  TChartPen* Pen() const noexcept { return pen_.get(); }
  void SetPen(TChartPen* value) { pen_->Assign(value); }
  int Size = 0;

 private:
  std::unique_ptr<TBrush> brush_;
  std::unique_ptr<TChartPen> pen_;
};

class TChartAxisTitle : public TChartFontObject {
  ZOT_CLASS(TChartAxisTitle, TChartFontObject)
 public:
  using TChartFontObject::TChartFontObject;
  AnsiString Caption;
  int Angle = 0;
};

class TChartAxis : public TChartPersistent {
  ZOT_CLASS(TChartAxis, TChartPersistent)
 public:
  explicit TChartAxis(TCustomAxisPanel* chart = nullptr);
  ~TChartAxis() override;
  // With Automatic the range follows the values; otherwise Minimum and
  // Maximum hold it.
  bool Automatic = true;
  bool AutomaticMaximum = true;
  bool AutomaticMinimum = true;
  double Minimum = 0;
  double Maximum = 0;
  double Increment = 0;
  bool Inverted = false;
  bool Visible = true;
  TChartAxisTitle* Title() const noexcept { return title_.get(); }
  void SetTitle(TChartAxisTitle* value);
  TChartPen* Grid() const noexcept { return grid_.get(); }
  void SetGrid(TChartPen* value) { grid_->Assign(value); }
  TFont* LabelsFont() const;
  void SetLabelsFont(TFont* value);
  // Stored for form files.
  bool Labels = true;
  int LabelsAngle = 0;
  int LabelsSeparation = 10;
  teechart::TAxisLabelStyle LabelStyle = teechart::talAuto;
  int TickLength = 4;
  int TickInnerLength = 0;
  bool ExactDateTime = true;
  AnsiString DateTimeFormat;
  AnsiString AxisValuesFormat = "#,##0.###";
  TChartPen* Axis() const noexcept { return axis_pen_.get(); }
  void SetAxis(TChartPen* value) { axis_pen_->Assign(value); }
  TChartPen* Ticks() const noexcept { return ticks_.get(); }
  void SetTicks(TChartPen* value) { ticks_->Assign(value); }
  TChartPen* MinorTicks() const noexcept { return minor_ticks_.get(); }
  void SetMinorTicks(TChartPen* value) { minor_ticks_->Assign(value); }
  int MinorTickCount = 3;
  int MinorTickLength = 2;
  void SetMinMax(double minimum, double maximum);

 private:
  std::unique_ptr<TChartAxisTitle> title_;
  std::unique_ptr<TChartPen> grid_;
  std::unique_ptr<TChartFontObject> labels_;
  std::unique_ptr<TChartPen> axis_pen_ = std::make_unique<TChartPen>();
  std::unique_ptr<TChartPen> ticks_ = std::make_unique<TChartPen>();
  std::unique_ptr<TChartPen> minor_ticks_ = std::make_unique<TChartPen>();
};

// The chart's background gradient (stored; drawn flat).
class TChartGradient : public TPersistent {
  ZOT_CLASS(TChartGradient, TPersistent)
 public:
  TChartGradient() = default;
  bool Visible = false;
  TColor StartColor = clWhite;
  TColor EndColor = clYellow;
  teechart::TGradientDirection Direction = teechart::gdTopBottom;
};

// The 3D view settings (stored; the chart is drawn flat).
class TView3DOptions : public TPersistent {
  ZOT_CLASS(TView3DOptions, TPersistent)
 public:
  TView3DOptions() = default;
  int Elevation = 345;
  int HorizOffset = 0;
  int VertOffset = 0;
  bool Orthogonal = true;
  int Perspective = 15;
  int Rotation = 345;
  int Tilt = 0;
  int Zoom = 100;
  bool ZoomText = true;
};

// A list of one kind of value of a series (X, Y, start, end...), as form
// files describe it.
class TChartValueList : public TPersistent {
  ZOT_CLASS(TChartValueList, TPersistent)
 public:
  TChartValueList() = default;
  AnsiString Name;
  TChartListOrder Order = loNone;
  double Multiplier = 1;
  bool DateTime = false;
};

class TSeriesMarks : public TPersistent {
  ZOT_CLASS(TSeriesMarks, TPersistent)
 public:
  explicit TSeriesMarks(TChartSeries* series = nullptr);
  ~TSeriesMarks() override;
  bool Visible() const noexcept { return visible_; }
  void SetVisible(bool value);
  TSeriesMarksStyle Style() const noexcept { return style_; }
  void SetStyle(TSeriesMarksStyle value);
  int ArrowLength = 8;
  bool Clip = false;
  TColor BackColor = static_cast<TColor>(0x80FFFF);
  bool Transparent = false;
  TFont* Font() const noexcept { return font_.get(); }
  void SetFont(TFont* value);
  // The text of point i's mark by the style.
  AnsiString MarkText(int index) const;

 private:
  TChartSeries* series_;
  bool visible_ = false;
  TSeriesMarksStyle style_ = smsLabel;
  std::unique_ptr<TFont> font_;
};

class TSeriesPointer : public TPersistent {
  ZOT_CLASS(TSeriesPointer, TPersistent)
 public:
  TSeriesPointer() = default;
  bool Visible = true;
  TSeriesPointerStyle Style = psRectangle;
  int HorizSize = 4;
  int VertSize = 4;
  bool InflateMargins = true;
};

// The kinds of series the chart draws.
enum class TSeriesKind { Line, FastLine, Area, Point, Bar, HorizBar, Pie, Shape, Arrow, Gantt, Bubble };

class TChartSeries : public TComponent {
  ZOT_CLASS(TChartSeries, TComponent)
 public:
  ~TChartSeries() override;

  // The chart that shows the series (nullptr: none).
  TCustomAxisPanel* ParentChart() const noexcept { return chart_; }
  void SetParentChart(TCustomAxisPanel* value);
  bool Active() const noexcept { return active_; }
  void SetActive(bool value);
  const AnsiString& Title() const noexcept { return title_; }
  void SetTitle(const AnsiString& value);
  // The series' colour (clTeeColor: the chart's next default colour).
  TColor SeriesColor() const noexcept { return color_; }
  void SetSeriesColor(TColor value);
  bool ShowInLegend = true;
  bool ColorEachPoint = false;
  AnsiString ValueFormat = "#,##0.###";
  TSeriesMarks* Marks() const noexcept { return marks_.get(); }
  void SetMarks(TSeriesMarks* value);
  TChartValueList* XValues() const noexcept { return x_values_.get(); }
  void SetXValues(TChartValueList* value);
  TChartValueList* YValues() const noexcept { return y_values_.get(); }
  void SetYValues(TChartValueList* value);

  // Points. The add operations return the new point's index.
  int Add(double value, const AnsiString& label = "", TColor color = clTeeColor);
  int AddX(double x, const AnsiString& label = "", TColor color = clTeeColor);
  int AddY(double y, const AnsiString& label = "", TColor color = clTeeColor);
  int AddXY(double x, double y, const AnsiString& label = "", TColor color = clTeeColor);
  int AddNull(const AnsiString& label = "");
  int AddNullXY(double x, double y, const AnsiString& label = "");
  void Clear();
  int Count() const noexcept { return static_cast<int>(points_.size()); }
  void Delete(int index);
  // Random sample values (a fixed sequence, so a chart looks the same each time).
  virtual void FillSampleValues(int numValues);
  // Hands the series to its chart's data-source check (no data sources are
  // linked on this platform, so it only redraws).
  void CheckDataSource();

  // Point values; an index outside the points raises the list-index error.
  double XValue(int index) const;
  double YValue(int index) const;
  AnsiString XLabel(int index) const;
  TColor ValueColor(int index) const;
  bool IsNull(int index) const;
  // The minimum and maximum of the X and Y values (0 without points).
  double MinXValue() const;
  double MaxXValue() const;
  double MinYValue() const;
  double MaxYValue() const;

  virtual TSeriesKind Kind() const = 0;
  // Horizontal series take their value on X (Add puts it there).
  virtual bool YMandatory() const { return true; }
  // Extra values of arrows, gantt bars and bubbles (end X/Y, end, radius).
  double Extra1(int index) const;
  double Extra2(int index) const;

  void Notification(TComponent* component, TOperation operation) override;

 protected:
  explicit TChartSeries(TComponent* owner);
  struct Point {
    double x = 0, y = 0;
    double extra1 = 0, extra2 = 0;
    AnsiString label;
    TColor color = clTeeColor;
    bool null = false;
  };
  int AddPoint(Point p);
  void Changed();
  const Point& At(int index) const;

 private:
  friend class TCustomAxisPanel;
  std::vector<Point> points_;
  TCustomAxisPanel* chart_ = nullptr;
  bool active_ = true;
  AnsiString title_;
  TColor color_ = clTeeColor;
  std::unique_ptr<TSeriesMarks> marks_;
  std::unique_ptr<TChartValueList> x_values_;
  std::unique_ptr<TChartValueList> y_values_;
};
