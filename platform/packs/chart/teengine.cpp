// Series points and the chart's persistent parts.
#include "platform/packs/chart/teengine.h"

#include <algorithm>

#include "platform/packs/chart/chart.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/sysutils.h"

// Keeps the points of a chart series, works out their texts, colours and ranges, and holds the
// settings of the chart's parts. An added point becomes a Point that AddPoint places in the list,
// and single points are read back through the range check in At. Parts, marks and series reach
// their chart through a pointer they do not own, and the changes they announce end in its
// SeriesChanged. Without a chart the same edits are stored and nothing is told. Setters that take
// an object copy its settings into one the part already owns, so the caller keeps its own.
void TChartPersistent::Changed() {
  if (chart_) chart_->SeriesChanged();
}

ZOT_CLASS_INFO(TChartPersistent) {}

// The four properties are bound straight to fields, so writing one stores the value without
// calling Changed.
ZOT_CLASS_INFO(TChartPen) {
  c.Property("Color", &TChartPen::Color).Type("TColor");
  c.Property("Style", &TChartPen::Style);
  c.Property("Visible", &TChartPen::Visible);
  c.Property("Width", &TChartPen::Width);
}

ZOT_CLASS_INFO(TChartFontObject) { c.Property("Font", &TChartFontObject::Font, &TChartFontObject::SetFont); }

// The font is owned and its handler captures this, so the handler must not be handed to anything
// that outlives the part. Edits made directly on the object returned by Font() are announced
// through it too, not just those made by SetFont.
TChartFontObject::TChartFontObject(TCustomAxisPanel* chart) : TChartPersistent(chart), font_(std::make_unique<TFont>()) {
  font_->OnChange = [this](TObject*) { Changed(); };
}

TChartFontObject::~TChartFontObject() = default;

void TChartFontObject::SetFont(TFont* value) {
  // A null is refused before the owned font is touched, so the old font settings survive the
  // error.
  if (!value) throw EConvertError(AnsiString("Cannot assign a nil to a TFont"));
  font_->Assign(value);
}

ZOT_CLASS_INFO(TChartTitle) {
  c.Property("AdjustFrame", &TChartTitle::AdjustFrame);
  c.Property("Alignment", &TChartTitle::Alignment);
  c.Property("Brush", &TChartTitle::Brush, &TChartTitle::SetBrush);
  c.Property("Frame", &TChartTitle::Frame, &TChartTitle::SetFrame);
  c.Property("Text", &TChartTitle::Text, &TChartTitle::SetText);
  c.Property("Visible", &TChartTitle::Visible, &TChartTitle::SetVisible);
}

TChartTitle::TChartTitle(TCustomAxisPanel* chart) : TChartFontObject(chart) {
  auto list = std::make_unique<TStringList>();
  // The handler is set while the pointer still has the string list's own type, as text_ holds it
  // as a plain TStrings from the next line on.
  list->OnChange = [this](TObject*) { Changed(); };
  text_ = std::move(list);
}

TChartTitle::~TChartTitle() = default;

void TChartTitle::SetText(TStrings* value) { text_->Assign(value); }
void TChartTitle::SetBrush(TBrush* value) { brush_->Assign(value); }

// Setting the value it already has returns early and costs the chart no redraw.
void TChartTitle::SetVisible(bool value) {
  if (value == visible_) return;
  visible_ = value;
  Changed();
}

// The break goes before each line but the first, so "A" and "B" give "A\nB" with no break at the
// end, and a title without lines gives an empty text.
AnsiString TChartTitle::Caption() const {
  AnsiString out;
  for (int i = 0; i < text_->Count(); ++i) {
    if (i) out += "\n";
    out += text_->Strings(i);
  }
  return out;
}

ZOT_CLASS_INFO(TCustomChartLegend) {
  c.Property("Alignment", &TCustomChartLegend::Alignment, &TCustomChartLegend::SetAlignment);
  c.Property("Color", &TCustomChartLegend::Color).Type("TColor");
  c.Property("ColorWidth", &TCustomChartLegend::ColorWidth);
  c.Property("Frame", &TCustomChartLegend::Frame, &TCustomChartLegend::SetFrame);
  c.Property("Inverted", &TCustomChartLegend::Inverted);
  c.Property("LegendStyle", &TCustomChartLegend::LegendStyle);
  c.Property("ResizeChart", &TCustomChartLegend::ResizeChart);
  c.Property("ShadowSize", &TCustomChartLegend::ShadowSize);
  c.Property("TextStyle", &TCustomChartLegend::TextStyle);
  c.Property("TopPos", &TCustomChartLegend::TopPos);
  c.Property("Visible", &TCustomChartLegend::Visible, &TCustomChartLegend::SetVisible);
}

ZOT_CLASS_INFO(TChartLegend) {}

void TCustomChartLegend::SetVisible(bool value) {
  if (value == visible_) return;
  visible_ = value;
  Changed();
}

void TCustomChartLegend::SetAlignment(TLegendAlignment value) {
  if (value == alignment_) return;
  alignment_ = value;
  Changed();
}

ZOT_CLASS_INFO(TChartWall) {
  c.Property("Brush", &TChartWall::Brush, &TChartWall::SetBrush);
  c.Property("Color", &TChartWall::Color).Type("TColor");
  c.Property("Pen", &TChartWall::Pen, &TChartWall::SetPen);
  c.Property("Size", &TChartWall::Size);
}

// The pen is given the chart itself, while the brush knows no chart and reports to the wall, which
// passes the change on.
TChartWall::TChartWall(TCustomAxisPanel* chart)
    : TChartPersistent(chart), brush_(std::make_unique<TBrush>()), pen_(std::make_unique<TChartPen>(chart)) {
  brush_->OnChange = [this](TObject*) { Changed(); };
}

TChartWall::~TChartWall() = default;
void TChartWall::SetBrush(TBrush* value) { brush_->Assign(value); }

ZOT_CLASS_INFO(TChartAxisTitle) {
  c.Property("Angle", &TChartAxisTitle::Angle);
  c.Property("Caption", &TChartAxisTitle::Caption);
}

// The pens, the title and the labels' font go through setters that copy into the axis' own
// objects. The other properties are plain fields, and writing them does not call Changed.
ZOT_CLASS_INFO(TChartAxis) {
  c.Property("Automatic", &TChartAxis::Automatic);
  c.Property("Axis", &TChartAxis::Axis, &TChartAxis::SetAxis);
  c.Property("AxisValuesFormat", &TChartAxis::AxisValuesFormat);
  c.Property("DateTimeFormat", &TChartAxis::DateTimeFormat);
  c.Property("ExactDateTime", &TChartAxis::ExactDateTime);
  c.Property("Labels", &TChartAxis::Labels);
  c.Property("LabelsAngle", &TChartAxis::LabelsAngle);
  c.Property("LabelsSeparation", &TChartAxis::LabelsSeparation);
  c.Property("LabelStyle", &TChartAxis::LabelStyle);
  c.Property("MinorTickCount", &TChartAxis::MinorTickCount);
  c.Property("MinorTickLength", &TChartAxis::MinorTickLength);
  c.Property("MinorTicks", &TChartAxis::MinorTicks, &TChartAxis::SetMinorTicks);
  c.Property("TickInnerLength", &TChartAxis::TickInnerLength);
  c.Property("TickLength", &TChartAxis::TickLength);
  c.Property("Ticks", &TChartAxis::Ticks, &TChartAxis::SetTicks);
  c.Property("AutomaticMaximum", &TChartAxis::AutomaticMaximum);
  c.Property("AutomaticMinimum", &TChartAxis::AutomaticMinimum);
  c.Property("Grid", &TChartAxis::Grid, &TChartAxis::SetGrid);
  c.Property("Increment", &TChartAxis::Increment);
  c.Property("Inverted", &TChartAxis::Inverted);
  c.Property("LabelsFont", &TChartAxis::LabelsFont, &TChartAxis::SetLabelsFont);
  c.Property("Maximum", &TChartAxis::Maximum);
  c.Property("Minimum", &TChartAxis::Minimum);
  c.Property("Title", &TChartAxis::Title, &TChartAxis::SetTitle);
  c.Property("Visible", &TChartAxis::Visible);
}

TChartAxis::TChartAxis(TCustomAxisPanel* chart)
    : TChartPersistent(chart), title_(std::make_unique<TChartAxisTitle>(chart)),
      grid_(std::make_unique<TChartPen>(chart)), labels_(std::make_unique<TChartFontObject>(chart)) {
  // A pen starts out black; the grid is made gray here, before a form file can set its own colour.
  grid_->Color = clGray;
}

TChartAxis::~TChartAxis() = default;

// Caption and Angle are plain fields that announce nothing, while the font copy goes through
// SetFont and the handler behind it. The value must not be null, as it is read at once.
void TChartAxis::SetTitle(TChartAxisTitle* value) {
  title_->Caption = value->Caption;
  title_->Angle = value->Angle;
  title_->SetFont(value->Font());
}

TFont* TChartAxis::LabelsFont() const { return labels_->Font(); }
// The labels' font lives in a font part of its own, so a null raises the same conversion error as
// in TChartFontObject::SetFont.
void TChartAxis::SetLabelsFont(TFont* value) { labels_->SetFont(value); }

// All three automatic flags are cleared with the range, since they mean that the range follows the
// values. SetMinMax(0, 50) leaves them false, stores 0 and 50, and announces once, after both ends
// are in place.
void TChartAxis::SetMinMax(double minimum, double maximum) {
  Automatic = AutomaticMinimum = AutomaticMaximum = false;
  Minimum = minimum;
  Maximum = maximum;
  Changed();
}

ZOT_CLASS_INFO(TChartValueList) {
  c.Property("DateTime", &TChartValueList::DateTime);
  c.Property("Multiplier", &TChartValueList::Multiplier);
  c.Property("Name", &TChartValueList::Name);
  c.Property("Order", &TChartValueList::Order);
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TSeriesMarks) {
  c.Property("ArrowLength", &TSeriesMarks::ArrowLength);
  c.Property("BackColor", &TSeriesMarks::BackColor).Type("TColor");
  c.Property("Clip", &TSeriesMarks::Clip);
  c.Property("Font", &TSeriesMarks::Font, &TSeriesMarks::SetFont);
  c.Property("Style", &TSeriesMarks::Style, &TSeriesMarks::SetStyle);
  c.Property("Transparent", &TSeriesMarks::Transparent);
  c.Property("Visible", &TSeriesMarks::Visible, &TSeriesMarks::SetVisible);
}

// The series is a back pointer and not owned. It may be null, and the methods that use it test for
// that.
TSeriesMarks::TSeriesMarks(TChartSeries* series) : series_(series), font_(std::make_unique<TFont>()) {}
TSeriesMarks::~TSeriesMarks() = default;

void TSeriesMarks::SetVisible(bool value) {
  if (value == visible_) return;
  visible_ = value;
  // The chart is looked up through the series at each change and not kept here, so marks follow
  // their series when it moves to another chart.
  if (series_ && series_->ParentChart()) series_->ParentChart()->SeriesChanged();
}

void TSeriesMarks::SetStyle(TSeriesMarksStyle value) {
  if (value == style_) return;
  style_ = value;
  if (series_ && series_->ParentChart()) series_->ParentChart()->SeriesChanged();
}

void TSeriesMarks::SetFont(TFont* value) { font_->Assign(value); }

// A percentage is the point's share of the sum of absolute values. Values 30, 50 and -20 add up to
// 100, so the first reads as 30 and the last as -20 percent. An index outside the points raises
// the list-index error while the value is read.
AnsiString TSeriesMarks::MarkText(int index) const {
  if (!series_) return "";
  // Horizontal series hold their value on X, so the value and the total must both be taken from
  // the axis that YMandatory names.
  double v = series_->YMandatory() ? series_->YValue(index) : series_->XValue(index);
  double total = 0;
  for (int i = 0; i < series_->Count(); ++i)
    total += std::abs(series_->YMandatory() ? series_->YValue(i) : series_->XValue(i));
  AnsiString value = FormatFloat(series_->ValueFormat, v);
  // The total is 0 when all values are 0, and the test keeps that case from dividing by zero.
  AnsiString percent = total == 0 ? AnsiString("0 %") : FormatFloat("##0.## %", v * 100 / total);
  AnsiString label = series_->XLabel(index);
  switch (style_) {
    case smsValue: return value;
    case smsPercent: return percent;
    // A point without a label shows its value, so the mark is not blank.
    case smsLabel: return label.empty() ? value : label;
    case smsLabelPercent: return label.empty() ? percent : label + " " + percent;
    case smsLabelValue: return label.empty() ? value : label + " " + value;
    case smsLegend: return label.empty() ? value : label;
    case smsPercentTotal: return percent + " of " + FormatFloat(series_->ValueFormat, total);
    case smsLabelPercentTotal: return label + " " + percent + " of " + FormatFloat(series_->ValueFormat, total);
    case smsXValue: return FormatFloat(series_->ValueFormat, series_->XValue(index));
  }
  // The switch covers all nine styles; this serves a stored number outside them.
  return value;
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TChartSeries) {
  // The points are not among these properties; they come in through the add operations.
  c.Property("Active", &TChartSeries::Active, &TChartSeries::SetActive);
  c.Property("ColorEachPoint", &TChartSeries::ColorEachPoint);
  c.Property("Marks", &TChartSeries::Marks, &TChartSeries::SetMarks);
  c.Property("ParentChart", &TChartSeries::ParentChart, &TChartSeries::SetParentChart);
  c.Property("SeriesColor", &TChartSeries::SeriesColor, &TChartSeries::SetSeriesColor).Type("TColor");
  c.Property("ShowInLegend", &TChartSeries::ShowInLegend);
  c.Property("Title", &TChartSeries::Title, &TChartSeries::SetTitle);
  c.Property("ValueFormat", &TChartSeries::ValueFormat);
  c.Property("XValues", &TChartSeries::XValues, &TChartSeries::SetXValues);
  c.Property("YValues", &TChartSeries::YValues, &TChartSeries::SetYValues);
}

// The marks receive this before the series is fully built, which works because their constructor
// stores the pointer and calls nothing on it.
TChartSeries::TChartSeries(TComponent* owner)
    : TComponent(owner), marks_(std::make_unique<TSeriesMarks>(this)), x_values_(std::make_unique<TChartValueList>()),
      y_values_(std::make_unique<TChartValueList>()) {
  x_values_->Name = "X";
  // A value list starts as loNone. Ascending X is what makes AddPoint sort by default.
  x_values_->Order = loAscending;
  y_values_->Name = "Y";
}

// The series leaves its chart before its members are destroyed, so that the chart is not left
// pointing at a dead series.
TChartSeries::~TChartSeries() {
  if (chart_) chart_->RemoveSeries(this);
}

// The old chart is left before the new one is joined, so the series is not listed in two at once.
// A null value only detaches.
void TChartSeries::SetParentChart(TCustomAxisPanel* value) {
  if (value == chart_) return;
  if (chart_) chart_->RemoveSeries(this);
  if (value) value->AddSeries(this);  // sets chart_
}

void TChartSeries::SetActive(bool value) {
  if (value == active_) return;
  active_ = value;
  Changed();
}

void TChartSeries::SetTitle(const AnsiString& value) {
  if (value == title_) return;
  title_ = value;
  Changed();
}

void TChartSeries::SetSeriesColor(TColor value) {
  if (value == color_) return;
  color_ = value;
  Changed();
}

// Visible and Style go through their setters, so each is announced only if it differs. The value
// must not be null.
void TChartSeries::SetMarks(TSeriesMarks* value) {
  marks_->SetVisible(value->Visible());
  marks_->SetStyle(value->Style());
  marks_->ArrowLength = value->ArrowLength;
}

// Copying a new Order does not move points already held; it takes effect for points added later.
void TChartSeries::SetXValues(TChartValueList* value) { x_values_->Assign(value); }
void TChartSeries::SetYValues(TChartValueList* value) { y_values_->Assign(value); }

void TChartSeries::Changed() {
  if (chart_) chart_->SeriesChanged();
}

// Places the point by the X order and returns its index, which need not be the last. The binary
// search needs points already sorted the same way, so the order should be settled before the first
// point is added.
int TChartSeries::AddPoint(Point p) {
  // Ascending X order keeps the points sorted, as a line is drawn by X.
  auto at = points_.end();
  // Equal X values keep the order in which they were added: with X at 1, 3, 3, 5, another 3 gets
  // index 3. Horizontal series skip the sort, as X is their value there, and append.
  if (x_values_->Order == loAscending && YMandatory())
    at = std::upper_bound(points_.begin(), points_.end(), p.x, [](double x, const Point& q) { return x < q.x; });
  else if (x_values_->Order == loDescending && YMandatory())
    at = std::upper_bound(points_.begin(), points_.end(), p.x, [](double x, const Point& q) { return x > q.x; });
  // The index is taken before the insert, which may move the storage and leave the iterator
  // invalid.
  int index = static_cast<int>(at - points_.begin());
  points_.insert(at, std::move(p));
  Changed();
  return index;
}

int TChartSeries::Add(double value, const AnsiString& label, TColor color) {
  return YMandatory() ? AddY(value, label, color) : AddX(value, label, color);
}

// The value goes on X and the current count becomes Y, so the fourth point of a series gets Y = 3.
int TChartSeries::AddX(double x, const AnsiString& label, TColor color) {
  return AddXY(x, static_cast<double>(Count()), label, color);
}

// X is the count of points, not the largest X plus one. After AddXY(10, 5) on an empty series,
// AddY(7) gets X = 1 and, in ascending order, lands at index 0.
int TChartSeries::AddY(double y, const AnsiString& label, TColor color) {
  return AddXY(static_cast<double>(Count()), y, label, color);
}

int TChartSeries::AddXY(double x, double y, const AnsiString& label, TColor color) {
  Point p;
  p.x = x;
  p.y = y;
  p.label = label;
  p.color = color;
  return AddPoint(std::move(p));
}

// A null point still takes a place and counts in Count(), so the next AddY gets the X after it.
// Its Y stays 0.
int TChartSeries::AddNull(const AnsiString& label) {
  Point p;
  p.x = static_cast<double>(Count());
  p.label = label;
  p.null = true;
  return AddPoint(std::move(p));
}

// The given Y is kept beside the null mark, and YValue still returns it.
int TChartSeries::AddNullXY(double x, double y, const AnsiString& label) {
  Point p;
  p.x = x;
  p.y = y;
  p.label = label;
  p.null = true;
  return AddPoint(std::move(p));
}

// An already empty series announces nothing.
void TChartSeries::Clear() {
  if (points_.empty()) return;
  points_.clear();
  Changed();
}

void TChartSeries::Delete(int index) {
  // Called only for its range check, which raises before erase could be given a bad position.
  // Later points move down one index but keep their X.
  At(index);
  points_.erase(points_.begin() + index);
  Changed();
}

// Replaces the points with a random walk: it starts between 100 and 199, and each step adds -20 to
// 19 but never goes below 1. With this seed the start is 136. A count of 0 or less leaves the
// series empty.
void TChartSeries::FillSampleValues(int numValues) {
  Clear();
  // A small linear congruential sequence: the same samples every time.
  unsigned seed = 12345;
  auto next = [&seed](int range) {
    seed = seed * 1103515245u + 12345u;
    // The upper bits are used because the low bits of such a sequence repeat after very few steps.
    // The unsigned arithmetic wraps by definition, and range must be above 0.
    return static_cast<int>((seed >> 16) % static_cast<unsigned>(range));
  };
  double value = 100 + next(100);
  for (int i = 0; i < numValues; ++i) {
    value = std::max(1.0, value + next(40) - 20);
    // Add puts the sample on the axis that carries the value, so horizontal series work too. Each
    // call announces a change.
    Add(value);
  }
}

void TChartSeries::CheckDataSource() { Changed(); }

// With three points, 0 to 2 are valid, and both -1 and 3 raise. The reference points into the
// vector and must not be kept across an add, delete or clear.
const TChartSeries::Point& TChartSeries::At(int index) const {
  if (index < 0 || index >= Count()) throw EListError(Format(rtl::kListIndexError, {index}));
  return points_[static_cast<std::size_t>(index)];
}

double TChartSeries::XValue(int index) const { return At(index).x; }
double TChartSeries::YValue(int index) const { return At(index).y; }
AnsiString TChartSeries::XLabel(int index) const { return At(index).label; }
bool TChartSeries::IsNull(int index) const { return At(index).null; }
// The add operations here leave both extras at 0; a derived series can fill them in the Point it
// passes to AddPoint.
double TChartSeries::Extra1(int index) const { return At(index).extra1; }
double TChartSeries::Extra2(int index) const { return At(index).extra2; }

// Three marker colours stand for the series' own colour; another colour is returned as it is. In a
// clBlue series a clTeeColor point gives clBlue and a clRed point clRed. The result can still be
// clTeeColor when the series has no colour set, and the caller must resolve that.
TColor TChartSeries::ValueColor(int index) const {
  TColor c = At(index).color;
  return c == clTeeColor || c == clDefault || c == static_cast<TColor>(0x80000000) ? color_ : c;
}

// Scans all points, since the first is the smallest only in ascending order and horizontal series
// are not sorted. The first point replaces the starting 0, so X values 5 and 8 give 5.
double TChartSeries::MinXValue() const {
  double r = 0;
  for (std::size_t i = 0; i < points_.size(); ++i) r = i == 0 ? points_[i].x : std::min(r, points_[i].x);
  return r;
}
double TChartSeries::MaxXValue() const {
  double r = 0;
  for (std::size_t i = 0; i < points_.size(); ++i) r = i == 0 ? points_[i].x : std::max(r, points_[i].x);
  return r;
}
double TChartSeries::MinYValue() const {
  double r = 0;
  for (std::size_t i = 0; i < points_.size(); ++i) r = i == 0 ? points_[i].y : std::min(r, points_[i].y);
  return r;
}
// Starting from the first point matters for negative values: -8 and -5 give -5, where a start at 0
// would give 0.
double TChartSeries::MaxYValue() const {
  double r = 0;
  for (std::size_t i = 0; i < points_.size(); ++i) r = i == 0 ? points_[i].y : std::max(r, points_[i].y);
  return r;
}

void TChartSeries::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // When the chart goes away first, the pointer is cleared so that the destructor and Changed do
  // not call into it. Only the addresses are compared.
  if (operation == opRemove && static_cast<TComponent*>(chart_) == component) chart_ = nullptr;
}

// These are plain fields and the class has no link to its series, so a write is not announced.
ZOT_CLASS_INFO(TSeriesPointer) {
  c.Property("HorizSize", &TSeriesPointer::HorizSize);
  c.Property("InflateMargins", &TSeriesPointer::InflateMargins);
  c.Property("Style", &TSeriesPointer::Style);
  c.Property("VertSize", &TSeriesPointer::VertSize);
  c.Property("Visible", &TSeriesPointer::Visible);
}

ZOT_CLASS_INFO(TChartGradient) {
  c.Property("Direction", &TChartGradient::Direction);
  c.Property("EndColor", &TChartGradient::EndColor).Type("TColor");
  c.Property("StartColor", &TChartGradient::StartColor).Type("TColor");
  c.Property("Visible", &TChartGradient::Visible);
}

// Like the gradient, the view settings know no chart, and changing one asks for no redraw.
ZOT_CLASS_INFO(TView3DOptions) {
  c.Property("Elevation", &TView3DOptions::Elevation);
  c.Property("HorizOffset", &TView3DOptions::HorizOffset);
  c.Property("Orthogonal", &TView3DOptions::Orthogonal);
  c.Property("Perspective", &TView3DOptions::Perspective);
  c.Property("Rotation", &TView3DOptions::Rotation);
  c.Property("Tilt", &TView3DOptions::Tilt);
  c.Property("VertOffset", &TView3DOptions::VertOffset);
  c.Property("Zoom", &TView3DOptions::Zoom);
  c.Property("ZoomText", &TView3DOptions::ZoomText);
}
