// The series kinds of the chart pack: lines, areas, points, bars (vertical
// and horizontal), pies, fast lines, shapes, arrows, gantt bars and bubbles.
#pragma once

#include "platform/packs/chart/teengine.h"

// In a namespace of its own: mbNone is also a menu break's name.
namespace teechart {
// Declares the series kinds that a chart can hold, each a TChartSeries whose Kind() names the sort
// of drawing it stands for. Abstract layers gather what related kinds share: TCustomSeries the
// pointer and line pens, TCustomBarSeries the bar settings, TCircledSeries the rotation. Arrows,
// gantt bars and bubbles derive from TPointSeries and keep their additional numbers in the extra
// slots of each point. Pens, brushes, fonts and lists belong to the series through unique_ptr;
// getters lend a plain pointer, and setters assign into the existing object instead of taking over
// the one passed in.
ZOT_ENUM(TMultiBar, mbNone, mbSide, mbStacked, mbStacked100);
ZOT_ENUM(TBarStyle, bsRectangle, bsPyramid, bsInvPyramid, bsCilinder, bsEllipse, bsArrow, bsRectGradient);
}
using teechart::TMultiBar;
// Stays outside the teechart namespace, so its values are written without a prefix, unlike those
// of the two enumerations above.
ZOT_ENUM(TChartShapeStyle, chasRectangle, chasCircle, chasVertLine, chasHorizLine, chasTriangle,
         chasInvertTriangle, chasLine, chasDiamond);

// Shared base of the line, area and point kinds. Its constructor is protected, so it is only
// created as part of a derived series.
class TCustomSeries : public TChartSeries {
  ZOT_CLASS(TCustomSeries, TChartSeries)
 public:
  ~TCustomSeries() override;
  // The pointer object is made in the constructor and never replaced, so the address returned here
  // stays good for the life of the series. The caller must not delete it.
  TSeriesPointer* Pointer() const noexcept { return pointer_.get(); }
  void SetPointer(TSeriesPointer* value);
  TChartPen* LinePen() const noexcept { return line_pen_.get(); }
  void SetLinePen(TChartPen* value) { line_pen_->Assign(value); }
  TChartPen* AreaLinesPen() const noexcept { return area_lines_pen_.get(); }
  void SetAreaLinesPen(TChartPen* value) { area_lines_pen_->Assign(value); }
  bool Stairs = false;
  bool Dark3D = true;
  bool ClickableLine = true;
  TBrushStyle LineBrush = bsSolid;

 protected:
  explicit TCustomSeries(TComponent* owner);

 private:
  std::unique_ptr<TSeriesPointer> pointer_;
  std::unique_ptr<TChartPen> line_pen_;
  // Made by its initializer, while the other two members are made in the constructor's list;
  // either way all three exist before a derived constructor body runs.
  std::unique_ptr<TChartPen> area_lines_pen_ = std::make_unique<TChartPen>();
};

class TLineSeries : public TCustomSeries {
  ZOT_CLASS(TLineSeries, TCustomSeries)
 public:
  explicit TLineSeries(TComponent* owner);
  TSeriesKind Kind() const override { return TSeriesKind::Line; }
};

class TAreaSeries : public TCustomSeries {
  ZOT_CLASS(TAreaSeries, TCustomSeries)
 public:
  explicit TAreaSeries(TComponent* owner);
  TSeriesKind Kind() const override { return TSeriesKind::Area; }
};

// Also the base of arrows, gantt bars and bubbles. A kind derived from it must override Kind(), or
// it reports itself as Point.
class TPointSeries : public TCustomSeries {
  ZOT_CLASS(TPointSeries, TCustomSeries)
 public:
  explicit TPointSeries(TComponent* owner) : TCustomSeries(owner) {}
  TSeriesKind Kind() const override { return TSeriesKind::Point; }
};

// Derives straight from TChartSeries, so it has a line pen but no pointer, stairs or area pen.
// Code that casts to TCustomSeries to reach LinePen() does not cover this kind.
class TFastLineSeries : public TChartSeries {
  ZOT_CLASS(TFastLineSeries, TChartSeries)
 public:
  explicit TFastLineSeries(TComponent* owner);
  ~TFastLineSeries() override;
  TChartPen* LinePen() const noexcept { return line_pen_.get(); }
  void SetLinePen(TChartPen* value) { line_pen_->Assign(value); }
  TSeriesKind Kind() const override { return TSeriesKind::FastLine; }

 private:
  std::unique_ptr<TChartPen> line_pen_;
};

// Holds what vertical and horizontal bars have in common; the two derived kinds differ only in
// Kind() and YMandatory().
class TCustomBarSeries : public TChartSeries {
  ZOT_CLASS(TCustomBarSeries, TChartSeries)
 public:
  ~TCustomBarSeries() override;
  int BarWidthPercent = 70;
  // The type name is brought out of teechart by the using line above, but its values are not,
  // hence the prefix on mbSide.
  TMultiBar MultiBar = teechart::mbSide;
  bool SideMargins = true;
  // Stored for form files (bars are drawn as rectangles).
  teechart::TBarStyle BarStyle = teechart::bsRectangle;
  TBrush* BarBrush() const noexcept { return bar_brush_.get(); }
  void SetBarBrush(TBrush* value);
  TChartPen* BarPen() const noexcept { return bar_pen_.get(); }
  void SetBarPen(TChartPen* value) { bar_pen_->Assign(value); }
  bool Dark3D = true;
  bool AutoMarkPosition = true;
  bool AutoBarSize = false;
  // Bars start out with the origin in use and placed at 0.
  bool UseYOrigin = true;
  double YOrigin = 0;

 protected:
  explicit TCustomBarSeries(TComponent* owner);

 private:
  std::unique_ptr<TBrush> bar_brush_;
  std::unique_ptr<TChartPen> bar_pen_;
};

class TBarSeries : public TCustomBarSeries {
  ZOT_CLASS(TBarSeries, TCustomBarSeries)
 public:
  explicit TBarSeries(TComponent* owner) : TCustomBarSeries(owner) {}
  TSeriesKind Kind() const override { return TSeriesKind::Bar; }
};

class THorizBarSeries : public TCustomBarSeries {
  ZOT_CLASS(THorizBarSeries, TCustomBarSeries)
 public:
  explicit THorizBarSeries(TComponent* owner) : TCustomBarSeries(owner) {}
  TSeriesKind Kind() const override { return TSeriesKind::HorizBar; }
  // The only kind declared here that answers this itself; the others, vertical bars included, keep
  // the answer of the base.
  bool YMandatory() const override { return false; }
};

// Keeps the rotation private so that every change passes the range check in SetRotationAngle.
// Rotate ends there too.
class TCircledSeries : public TChartSeries {
  ZOT_CLASS(TCircledSeries, TChartSeries)
 public:
  // Turns the series on by `angle` degrees (0 to 360; EChartException
  // "Rotation angle must be between 0 and 360" otherwise).
  void Rotate(int angle);
  int RotationAngle() const noexcept { return rotation_; }
  void SetRotationAngle(int value);
  bool Circled = false;

 protected:
  explicit TCircledSeries(TComponent* owner) : TChartSeries(owner) {}

 private:
  // Holds 0 to 360 inclusive: SetRotationAngle can store 360, while Rotate wraps it to 0.
  int rotation_ = 0;
};

class TPieSeries : public TCircledSeries {
  ZOT_CLASS(TPieSeries, TCircledSeries)
 public:
  explicit TPieSeries(TComponent* owner);
  ~TPieSeries() override;
  // Another name for the y list, not a second list: a change made through PieValues() shows in
  // YValues() as well.
  TChartValueList* PieValues() const { return YValues(); }
  void SetPieValues(TChartValueList* value) { SetYValues(value); }
  bool Dark3D = true;
  int ExplodeBiggest = 0;
  bool UsePatterns = false;
  TSeriesKind Kind() const override { return TSeriesKind::Pie; }
};

// A shape described by two points of the ordinary series data. The corner getters and setters rely
// on points 0 and 1 being there, so code that clears the series must add both again before using
// them.
class TChartShape : public TChartSeries {
  ZOT_CLASS(TChartShape, TChartSeries)
 public:
  explicit TChartShape(TComponent* owner);
  ~TChartShape() override;
  TFont* Font() const noexcept { return font_.get(); }
  void SetFont(TFont* value);
  TStrings* Text() const noexcept { return text_.get(); }
  void SetText(TStrings* value);
  TChartShapeStyle Style = chasRectangle;
  // The corners (the shape's two points).
  double X0() const;
  double Y0() const;
  double X1() const;
  double Y1() const;
  // Each corner setter rereads the other three coordinates and keeps them, so the four can be set
  // in any order, as when a form is loaded.
  void SetX0(double v) { SetCorner(0, true, v); }
  void SetY0(double v) { SetCorner(0, false, v); }
  void SetX1(double v) { SetCorner(1, true, v); }
  void SetY1(double v) { SetCorner(1, false, v); }
  TSeriesKind Kind() const override { return TSeriesKind::Shape; }

 private:
  void SetCorner(int which, bool x, double v);
  std::unique_ptr<TFont> font_;
  // Held as TStrings, the type that Text() returns, though the constructor creates a TStringList.
  std::unique_ptr<TStrings> text_;
};

// An arrow is one point: it starts at the point's x and y and ends at its two extra values.
class TArrowSeries : public TPointSeries {
  ZOT_CLASS(TArrowSeries, TPointSeries)
 public:
  explicit TArrowSeries(TComponent* owner);
  ~TArrowSeries() override;
  int AddArrow(double x0, double y0, double x1, double y1, const AnsiString& label = "",
               TColor color = clTeeColor);
  // Reads the end from the point itself, where AddArrow put it, not from the end_x_ list.
  double EndXValue(int index) const { return Extra1(index); }
  double EndYValue(int index) const { return Extra2(index); }
  int ArrowWidth = 4;
  int ArrowHeight = 4;
  TChartValueList* EndXValues() const noexcept { return end_x_.get(); }
  void SetEndXValues(TChartValueList* v) { end_x_->Assign(v); }
  TChartValueList* EndYValues() const noexcept { return end_y_.get(); }
  void SetEndYValues(TChartValueList* v) { end_y_->Assign(v); }
  TSeriesKind Kind() const override { return TSeriesKind::Arrow; }

 private:
  std::unique_ptr<TChartValueList> end_x_, end_y_;
};

// A bar is one point whose x is the start and whose extra1 is the end; y gives its height in the
// chart.
class TGanttSeries : public TPointSeries {
  ZOT_CLASS(TGanttSeries, TPointSeries)
 public:
  explicit TGanttSeries(TComponent* owner);
  ~TGanttSeries() override;
  // A bar from `start` to `end` at height `y`.
  int AddGantt(double start, double end, double y, const AnsiString& label = "");
  double StartValue(int index) const { return XValue(index); }
  double EndValue(int index) const { return Extra1(index); }
  // The start list is the x list of the base under another name, so SetStartValues goes through
  // SetXValues, whereas the end list is owned here.
  TChartValueList* StartValues() const { return XValues(); }
  void SetStartValues(TChartValueList* v) { SetXValues(v); }
  TChartValueList* EndValues() const noexcept { return end_.get(); }
  void SetEndValues(TChartValueList* v) { end_->Assign(v); }
  TSeriesKind Kind() const override { return TSeriesKind::Gantt; }

 private:
  std::unique_ptr<TChartValueList> end_;
};

// A bubble is a point with its centre in x and y and its radius in extra1.
class TBubbleSeries : public TPointSeries {
  ZOT_CLASS(TBubbleSeries, TPointSeries)
 public:
  explicit TBubbleSeries(TComponent* owner);
  ~TBubbleSeries() override;
  // The radius comes before the label, and only the label and colour may be left out.
  int AddBubble(double x, double y, double radius, const AnsiString& label = "", TColor color = clTeeColor);
  double RadiusValue(int index) const { return Extra1(index); }
  TChartValueList* RadiusValues() const noexcept { return radius_.get(); }
  void SetRadiusValues(TChartValueList* v) { radius_->Assign(v); }
  bool Squared = true;
  TSeriesKind Kind() const override { return TSeriesKind::Bubble; }

 private:
  std::unique_ptr<TChartValueList> radius_;
};
