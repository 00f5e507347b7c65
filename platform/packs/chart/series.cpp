// The series kinds: what each adds to the base, and what form files set.
#include "platform/packs/chart/series.h"

#include "platform/packs/chart/chart.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/stringlist.h"

// Builds the series kinds on top of TChartSeries and registers the properties that form files can
// set for them. Each ZOT_CLASS_INFO block ties a property name to a public field or to a getter
// and setter pair, and an empty block adds no names of its own. The constructors create the owned
// pens, brushes and value lists first, since the accessors hand out those objects and the setters
// assign into them. Points go in through AddXY or through AddPoint, where kinds that need more
// than x and y put the rest in a point's extra1 and extra2.
ZOT_CLASS_INFO(TCustomSeries) {
  c.Property("AreaLinesPen", &TCustomSeries::AreaLinesPen, &TCustomSeries::SetAreaLinesPen);
  c.Property("ClickableLine", &TCustomSeries::ClickableLine);
  c.Property("Dark3D", &TCustomSeries::Dark3D);
  c.Property("LineBrush", &TCustomSeries::LineBrush);
  c.Property("LinePen", &TCustomSeries::LinePen, &TCustomSeries::SetLinePen);
  c.Property("Pointer", &TCustomSeries::Pointer, &TCustomSeries::SetPointer);
  c.Property("Stairs", &TCustomSeries::Stairs);
}

// Both objects must exist before a derived constructor body runs: TLineSeries and TAreaSeries call
// Pointer() there and write through the result at once.
TCustomSeries::TCustomSeries(TComponent* owner)
    : TChartSeries(owner), pointer_(std::make_unique<TSeriesPointer>()), line_pen_(std::make_unique<TChartPen>()) {}
TCustomSeries::~TCustomSeries() = default;
void TCustomSeries::SetPointer(TSeriesPointer* value) { pointer_->Assign(value); }

ZOT_CLASS_INFO(TLineSeries) {}
// Hides the point markers, so a line starts plain; TPointSeries shares the same base but leaves
// the pointer as it was created.
TLineSeries::TLineSeries(TComponent* owner) : TCustomSeries(owner) { Pointer()->Visible = false; }

ZOT_CLASS_INFO(TAreaSeries) {}
TAreaSeries::TAreaSeries(TComponent* owner) : TCustomSeries(owner) { Pointer()->Visible = false; }

ZOT_CLASS_INFO(TPointSeries) {}

ZOT_CLASS_INFO(TFastLineSeries) { c.Property("LinePen", &TFastLineSeries::LinePen, &TFastLineSeries::SetLinePen); }
TFastLineSeries::TFastLineSeries(TComponent* owner) : TChartSeries(owner), line_pen_(std::make_unique<TChartPen>()) {}
TFastLineSeries::~TFastLineSeries() = default;

// Fields given without a setter are written directly, so no setter of this class runs for them;
// BarBrush and BarPen go through setters because the series owns those objects.
ZOT_CLASS_INFO(TCustomBarSeries) {
  c.Property("AutoBarSize", &TCustomBarSeries::AutoBarSize);
  c.Property("AutoMarkPosition", &TCustomBarSeries::AutoMarkPosition);
  c.Property("BarBrush", &TCustomBarSeries::BarBrush, &TCustomBarSeries::SetBarBrush);
  c.Property("BarPen", &TCustomBarSeries::BarPen, &TCustomBarSeries::SetBarPen);
  c.Property("BarStyle", &TCustomBarSeries::BarStyle);
  c.Property("Dark3D", &TCustomBarSeries::Dark3D);
  c.Property("UseYOrigin", &TCustomBarSeries::UseYOrigin);
  c.Property("YOrigin", &TCustomBarSeries::YOrigin);
  c.Property("BarWidthPercent", &TCustomBarSeries::BarWidthPercent);
  c.Property("MultiBar", &TCustomBarSeries::MultiBar);
  c.Property("SideMargins", &TCustomBarSeries::SideMargins);
}
TCustomBarSeries::TCustomBarSeries(TComponent* owner)
    : TChartSeries(owner), bar_brush_(std::make_unique<TBrush>()), bar_pen_(std::make_unique<TChartPen>()) {}
TCustomBarSeries::~TCustomBarSeries() = default;
void TCustomBarSeries::SetBarBrush(TBrush* value) { bar_brush_->Assign(value); }

ZOT_CLASS_INFO(TBarSeries) {}
ZOT_CLASS_INFO(THorizBarSeries) {}

ZOT_CLASS_INFO(TCircledSeries) {
  c.Property("Circled", &TCircledSeries::Circled);
  c.Property("RotationAngle", &TCircledSeries::RotationAngle, &TCircledSeries::SetRotationAngle);
}

// Turns relative to the present angle and wraps with the modulo: from 300, Rotate(90) gives 390 %
// 360 = 30. A negative angle throws, so turning back by 90 is written as Rotate(270). The result
// is at most 359, which SetRotationAngle accepts.
void TCircledSeries::Rotate(int angle) {
  if (angle < 0 || angle > 360) throw EChartException(AnsiString("Rotation angle must be between 0 and 360"));
  SetRotationAngle((rotation_ + angle) % 360);
}

// Sets the absolute angle. Both 0 and 360 are accepted and kept as different values, so going from
// 0 to 360 counts as a change.
void TCircledSeries::SetRotationAngle(int value) {
  if (value < 0 || value > 360) throw EChartException(AnsiString("Rotation angle must be between 0 and 360"));
  // An unchanged angle ends here without Changed(), for example after Rotate(360) from 90, which
  // comes back to 90.
  if (value == rotation_) return;
  rotation_ = value;
  Changed();
}

ZOT_CLASS_INFO(TPieSeries) {
  c.Property("Dark3D", &TPieSeries::Dark3D);
  c.Property("ExplodeBiggest", &TPieSeries::ExplodeBiggest);
  c.Property("PieValues", &TPieSeries::PieValues, &TPieSeries::SetPieValues);
  c.Property("UsePatterns", &TPieSeries::UsePatterns);
}
// Slices keep the order in which they were added, since the x list is not sorted. The slice sizes
// live in the ordinary y list, which is only renamed here and reached through PieValues().
TPieSeries::TPieSeries(TComponent* owner) : TCircledSeries(owner) {
  XValues()->Order = loNone;
  YValues()->Name = "Pie";
  ColorEachPoint = true;
}
TPieSeries::~TPieSeries() = default;

ZOT_CLASS_INFO(TChartShape) {
  c.Property("Font", &TChartShape::Font, &TChartShape::SetFont);
  c.Property("Style", &TChartShape::Style);
  c.Property("Text", &TChartShape::Text, &TChartShape::SetText);
  c.Property("X0", &TChartShape::X0, &TChartShape::SetX0);
  c.Property("X1", &TChartShape::X1, &TChartShape::SetX1);
  c.Property("Y0", &TChartShape::Y0, &TChartShape::SetY0);
  c.Property("Y1", &TChartShape::Y1, &TChartShape::SetY1);
}

// Starts with exactly two points, (0, 0) and (100, 100). The corner getters read indexes 0 and 1,
// so the shape needs both points from the start.
TChartShape::TChartShape(TComponent* owner)
    : TChartSeries(owner), font_(std::make_unique<TFont>()), text_(std::make_unique<TStringList>()) {
  // Without sorting, point 0 stays the first corner even when its x is the larger one. After
  // SetX0(150) the points are (150, 0) and (100, 100); ascending order would swap the corners.
  XValues()->Order = loNone;
  AddXY(0, 0);
  AddXY(100, 100);
}

TChartShape::~TChartShape() = default;

void TChartShape::SetFont(TFont* value) {
  // The check comes before the assignment, so a null font throws and leaves the present font as it
  // was.
  if (!value) throw EConvertError(AnsiString("Cannot assign a nil to a TFont"));
  font_->Assign(value);
  Changed();
}

void TChartShape::SetText(TStrings* value) {
  text_->Assign(value);
  Changed();
}

double TChartShape::X0() const { return XValue(0); }
double TChartShape::Y0() const { return YValue(0); }
double TChartShape::X1() const { return XValue(1); }
double TChartShape::Y1() const { return YValue(1); }

// Changes one coordinate by rebuilding both points. `which` is 0 for the first corner and any
// other value for the second; `x` chooses between the x and the y coordinate.
void TChartShape::SetCorner(int which, bool x, double v) {
  // All four values are copied before Clear() removes the points they come from. The conditional
  // expression below yields a reference to one of these locals, so the assignment changes just
  // that one: SetY1(50) on a new shape leaves 0, 0 and 100 and turns y1 into 50.
  double x0 = X0(), y0 = Y0(), x1 = X1(), y1 = Y1();
  (which == 0 ? (x ? x0 : y0) : (x ? x1 : y1)) = v;
  // The points go back in the same order, first corner first, because the getters tell the corners
  // apart by index alone.
  Clear();
  AddXY(x0, y0);
  AddXY(x1, y1);
}

ZOT_CLASS_INFO(TArrowSeries) {
  c.Property("ArrowHeight", &TArrowSeries::ArrowHeight);
  c.Property("ArrowWidth", &TArrowSeries::ArrowWidth);
  c.Property("EndXValues", &TArrowSeries::EndXValues, &TArrowSeries::SetEndXValues);
  c.Property("EndYValues", &TArrowSeries::EndYValues, &TArrowSeries::SetEndYValues);
}

// The two lists carry the names of the arrow's end coordinates; the start uses the x and y lists
// of the base.
TArrowSeries::TArrowSeries(TComponent* owner)
    : TPointSeries(owner), end_x_(std::make_unique<TChartValueList>()), end_y_(std::make_unique<TChartValueList>()) {
  end_x_->Name = "EndX";
  end_y_->Name = "EndY";
}
TArrowSeries::~TArrowSeries() = default;

// The start becomes the point's x and y, the end its extra1 and extra2. EndXValue and EndYValue
// read the same two slots, so the assignments here and those readers must change together.
int TArrowSeries::AddArrow(double x0, double y0, double x1, double y1, const AnsiString& label, TColor color) {
  Point p;
  p.x = x0;
  p.y = y0;
  p.extra1 = x1;
  p.extra2 = y1;
  p.label = label;
  p.color = color;
  return AddPoint(std::move(p));
}

ZOT_CLASS_INFO(TGanttSeries) {
  c.Property("EndValues", &TGanttSeries::EndValues, &TGanttSeries::SetEndValues);
  c.Property("StartValues", &TGanttSeries::StartValues, &TGanttSeries::SetStartValues);
}

// The start of a bar is the point's x, so the x list is renamed rather than a second list being
// made; only the end gets a list of its own.
TGanttSeries::TGanttSeries(TComponent* owner) : TPointSeries(owner), end_(std::make_unique<TChartValueList>()) {
  XValues()->Name = "Start";
  end_->Name = "End";
}
TGanttSeries::~TGanttSeries() = default;

// A bar from 2 to 5 at height 1 becomes x = 2, y = 1 and extra1 = 5. The colour and extra2 keep
// the defaults of Point.
int TGanttSeries::AddGantt(double start, double end, double y, const AnsiString& label) {
  Point p;
  p.x = start;
  p.y = y;
  p.extra1 = end;
  p.label = label;
  return AddPoint(std::move(p));
}

ZOT_CLASS_INFO(TBubbleSeries) {
  c.Property("RadiusValues", &TBubbleSeries::RadiusValues, &TBubbleSeries::SetRadiusValues);
  c.Property("Squared", &TBubbleSeries::Squared);
}

TBubbleSeries::TBubbleSeries(TComponent* owner) : TPointSeries(owner), radius_(std::make_unique<TChartValueList>()) {
  radius_->Name = "Radius";
}
TBubbleSeries::~TBubbleSeries() = default;

// The radius travels in extra1, where RadiusValue reads it back; extra2 is left at its default.
int TBubbleSeries::AddBubble(double x, double y, double radius, const AnsiString& label, TColor color) {
  Point p;
  p.x = x;
  p.y = y;
  p.extra1 = radius;
  p.label = label;
  p.color = color;
  return AddPoint(std::move(p));
}
