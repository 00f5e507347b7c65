// The data grid with header lines, a totals strip and conditional
// attributes.
#include "comps/controls/zdbgrid.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <algorithm>

#include "comps/controls/gr_utils.h"
#include "comps/tables/calcfields.h"
#include "comps/tables/listtbl.h"
#include "platform/dbctrls/drawutils.h"
#include "platform/qr/qrexpr.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/vclinfo.h"

// --- entries -------------------------------------------------------------------

ZOT_CLASS_INFO(TFieldItemValue) {}

// The key is upper-cased here exactly as in Ensure; a lookup that skipped this would miss entries.
// The list keeps ownership, and the pointer stays good while other entries are added, until Clear.
TFieldItemValue* TFieldItemValueList::Find(const AnsiString& fieldName) const {
  auto it = items_.find(AnsiUpperCase(fieldName));
  return it == items_.end() ? nullptr : it->second.get();
}

TFieldItemValue* TFieldItemValueList::Ensure(const AnsiString& fieldName) {
  // The index operator inserts an empty slot for a new name and the next line fills it, so no null
  // entry stays in the map. "Sum" and "SUM" reach the same entry.
  auto& slot = items_[AnsiUpperCase(fieldName)];
  if (!slot) slot = std::make_unique<TFieldItemValue>();
  return slot.get();
}

// --- attributes ------------------------------------------------------------------

ZOT_CLASS_INFO(TzDBGridAttribute) {}

ZOT_CLASS_INFO(TzDBGridRowAttribute) {
  c.Property("Expression", &TzDBGridRowAttribute::Expression);
  c.Property("ImageIndex", &TzDBGridRowAttribute::ImageIndex);
  c.Property("Color", &TzDBGridRowAttribute::Color).Type("TColor");
  c.Property("Font", &TzDBGridAttribute::Font, &TzDBGridAttribute::SetFont);
  c.Property("HighlightColor", &TzDBGridRowAttribute::HighlightColor).Type("TColor");
  c.Property("HighlightFont", &TzDBGridAttribute::HighlightFont, &TzDBGridAttribute::SetHighlightFont);
}

ZOT_CLASS_INFO(TzDBGridCellAttribute) {
  c.Property("FieldName", &TzDBGridCellAttribute::FieldName);
  c.Property("Expression", &TzDBGridCellAttribute::Expression);
  c.Property("Color", &TzDBGridCellAttribute::Color).Type("TColor");
  c.Property("Font", &TzDBGridAttribute::Font, &TzDBGridAttribute::SetFont);
  c.Property("HighlightColor", &TzDBGridCellAttribute::HighlightColor).Type("TColor");
  c.Property("HighlightFont", &TzDBGridAttribute::HighlightFont, &TzDBGridAttribute::SetHighlightFont);
}

// Each item has an evaluator of its own, so preparing one expression does not disturb another's.
// The highlight font starts in clHighlightText because Apply assigns it even when nobody has set
// it.
TzDBGridAttribute::TzDBGridAttribute(TCollection* collection)
    : TCollectionItem(collection),
      eval_(std::make_unique<TQREvaluator>()),
      font_(std::make_unique<TFont>()),
      highlight_font_(std::make_unique<TFont>()) {
  highlight_font_->SetColor(clHighlightText);
}

TzDBGridAttribute::~TzDBGridAttribute() = default;

// Copies the font's settings; the caller keeps its object. Null and the item's own font are
// ignored.
void TzDBGridAttribute::SetFont(TFont* value) {
  if (value && value != font_.get()) font_->Assign(value);
}

void TzDBGridAttribute::SetHighlightFont(TFont* value) {
  if (value && value != highlight_font_.get()) highlight_font_->Assign(value);
}

TzDBGrid* TzDBGridAttribute::Grid() const {
  // Gives null for an item outside a grid's collection; PrepareEval then has no data sets and
  // leaves the item not ready.
  auto* owner = Collection() ? dynamic_cast<TzDBGridAttributes*>(Collection()) : nullptr;
  return owner ? owner->Grid() : nullptr;
}

void TzDBGridAttribute::PrepareEval() {
  TzDBGrid* grid = Grid();
  TList* list = grid ? grid->GetDataSets() : nullptr;
  eval_->SetDataSets(list);
  // Cleared before Prepare runs, so an expression that throws there leaves the item not ready.
  ready_ = false;
  if (list && list->Count() > 0) {
    eval_->Prepare(std::string_view(Expression));
    ready_ = true;
  }
}

bool TzDBGridAttribute::ExecEval() {
  // An empty expression matches every record, so a row attribute without one hides all attributes
  // after it. Otherwise the evaluator runs what PrepareEval last prepared; a changed Expression
  // counts only after the next prepare.
  if (Expression.empty()) return true;
  return getBoolResult(eval_->Value());
}

// With clNone the caller's background stays as it was, but its font is replaced in either case.
void TzDBGridAttribute::Apply(TFont* font, TColor& background, bool highlight) const {
  if (highlight) {
    if (HighlightColor != clNone) background = HighlightColor;
    if (font) font->Assign(highlight_font_.get());
  } else {
    if (Color != clNone) background = Color;
    if (font) font->Assign(font_.get());
  }
}

void TzDBGridAttribute::CopyFrom(const TzDBGridAttribute& source) {
  Expression = source.Expression;
  Color = source.Color;
  HighlightColor = source.HighlightColor;
  font_->Assign(source.font_.get());
  highlight_font_->Assign(source.highlight_font_.get());
  // The evaluator is not copied, and the expression taken over has not been prepared in this item.
  ready_ = false;
}

void TzDBGridRowAttribute::Assign(TPersistent* source) {
  if (auto* s = dynamic_cast<TzDBGridRowAttribute*>(source)) {
    CopyFrom(*s);
    ImageIndex = s->ImageIndex;
    return;
  }
  TzDBGridAttribute::Assign(source);
}

void TzDBGridCellAttribute::PrepareEval() {
  ready_ = false;
  // Without a field name the item stays not ready, and through TzDBGridAttributes::PrepareEval
  // that keeps the whole cell collection from being applied.
  if (FieldName.empty()) return;
  TzDBGridAttribute::PrepareEval();
}

void TzDBGridCellAttribute::Assign(TPersistent* source) {
  if (auto* s = dynamic_cast<TzDBGridCellAttribute*>(source)) {
    CopyFrom(*s);
    FieldName = s->FieldName;
    return;
  }
  TzDBGridAttribute::Assign(source);
}

ZOT_CLASS_INFO(TzDBGridAttributes) {}
ZOT_CLASS_INFO(TzDBGridRowAttributes) {}
ZOT_CLASS_INFO(TzDBGridCellAttributes) {}

TPersistent* TzDBGridAttributes::GetOwner() const { return grid_; }

void TzDBGridAttributes::PrepareEval() {
  TList* list = grid_->GetDataSets();
  // A list that already has entries is used as it stands; the grid's own data set goes in only
  // when it is empty. LinkActive empties it on closing, so the next prepare picks up the data set
  // current then.
  if (list->Count() == 0) {
    TDataSource* source = grid_->DataSource();
    if (source && source->DataSet()) list->Add(source->DataSet());
  }
  if (list->Count() == 0 || Count() == 0) {
    ready_ = false;
    return;
  }
  ready_ = true;
  for (int i = 0; i < Count(); ++i) {
    Attr(i)->PrepareEval();
    if (!Attr(i)->Ready()) {
      ready_ = false;
      return;
    }
  }
}

// Only flags are lowered, which is cheap; the expressions are prepared again when the next cell is
// drawn.
void TzDBGridAttributes::ResetReady() {
  for (int i = 0; i < Count(); ++i) Attr(i)->ResetReady();
  ready_ = false;
}

// --- the grid ---------------------------------------------------------------------

ZOT_CLASS_INFO(TzDBGrid) {
  c.Event("OnDrawCell", &TzDBGrid::OnDrawCell);
  c.Property("IndicatorWidth", &TzDBGrid::IndicatorWidth, &TzDBGrid::SetIndicatorWidth);
  c.Property("TotalFont", &TzDBGrid::TotalFont, &TzDBGrid::SetTotalFont);
  c.Property("HeaderFont", &TzDBGrid::HeaderFont, &TzDBGrid::SetHeaderFont);
  c.Property("TotalColor", &TzDBGrid::TotalColor, &TzDBGrid::SetTotalColor).Type("TColor");
  c.Event("OnZGridHeaderEvent", &TzDBGrid::OnZGridHeaderEvent);
  c.Event("OnIndicatorClick", &TzDBGrid::OnIndicatorClick);
  c.Event("OnTotalClick", &TzDBGrid::OnTotalClick);
  c.Property("Images", &TzDBGrid::Images, &TzDBGrid::SetImages);
  c.Property("HeaderImageIndex", &TzDBGrid::HeaderImageIndex);
  c.Property("RowAttributes", &TzDBGrid::RowAttributes, &TzDBGrid::SetRowAttributes);
  c.Property("CellAttributes", &TzDBGrid::CellAttributes, &TzDBGrid::SetCellAttributes);
  c.Property("TotalEnabled", &TzDBGrid::TotalEnabled, &TzDBGrid::SetTotalEnabled);
}

TzDBGrid::TzDBGrid(TComponent* owner)
    : TRxDBGrid(owner),
      total_font_(std::make_unique<TFont>()),
      header_font_(std::make_unique<TFont>()),
      row_attributes_(std::make_unique<TzDBGridRowAttributes>(this)),
      cell_attributes_(std::make_unique<TzDBGridCellAttributes>(this)),
      datasets_(std::make_unique<TList>()) {
  // Virtual calls made inside the base constructor cannot reach this class, so the indicator width
  // and title height are applied here, once the members exist.
  SetColumnAttributes();
}

TzDBGrid::~TzDBGrid() = default;

void TzDBGrid::SetIndicatorWidth(int value) {
  if (value == indicator_width_) return;
  BeginLayout();
  indicator_width_ = value;
  EndLayout();
  // The LayoutChanged of this class also resets the attributes, so each real change of a layout
  // property costs a new prepare. The equality test at the top avoids that for an unchanged value.
  LayoutChanged();
}

void TzDBGrid::SetTotalFont(TFont* value) {
  if (!value || value == total_font_.get()) return;
  BeginLayout();
  total_font_->Assign(value);
  EndLayout();
  LayoutChanged();
}

void TzDBGrid::SetHeaderFont(TFont* value) {
  // No new layout is needed: HeaderLineHeight comes from the default row height and not from this
  // font, so a larger font does not make the lines taller.
  if (value && value != header_font_.get()) header_font_->Assign(value);
}

void TzDBGrid::SetTotalColor(TColor value) {
  if (value == total_color_) return;
  BeginLayout();
  total_color_ = value;
  EndLayout();
  LayoutChanged();
}

void TzDBGrid::SetTotalEnabled(bool value) {
  if (value == total_enabled_) return;
  BeginLayout();
  total_enabled_ = value;
  EndLayout();
  // The rows that fit change with the strip.
  LayoutChanged();
}

void TzDBGrid::SetImages(TImageList* value) {
  images_ = value;
  // Asks to be told when the image list is destroyed; Notification then clears images_, which
  // would otherwise dangle.
  if (value) value->FreeNotification(this);
  Invalidate();
}

// --- header lines ---

int TzDBGrid::HeaderLineHeight() const {
  // With a row height of 17 and a grid line of 1 this gives 18 with row lines and 16 without.
  // Title height, drawing and HeaderLineAt all build on this value, so they must keep using the
  // same one.
  return Options().Contains(dgRowLines) ? DefaultRowHeight() + GridLineWidth() : DefaultRowHeight() - GridLineWidth();
}

void TzDBGrid::SetHeaderHeight(int value) {
  if (value == header_height_) return;
  BeginLayout();
  // The height asked for is stored unchanged, while row 0 never gets less than a default row.
  // Without header lines and row lines, 1 * 16 = 16 is stored and the row gets 17.
  header_height_ = value;
  SetRowHeights(0, std::max(value, DefaultRowHeight()));
  EndLayout();
}

// The added one is the captions' own line: two header lines of 18 make a title row of (2 + 1) * 18
// = 54.
void TzDBGrid::SetHeaderHeightFromLines() { SetHeaderHeight((GetHeaderValuesCount() + 1) * HeaderLineHeight()); }

void TzDBGrid::SetColumnAttributes() {
  // The base goes first because the lines below replace the width and height of the indicator
  // column and title row. A header_height_ of 0 falls back to the default row height.
  TRxDBGrid::SetColumnAttributes();
  if (Options().Contains(dgIndicator) && ColCount() > 0) SetColWidths(0, indicator_width_);
  if (Options().Contains(dgTitles)) SetRowHeights(0, std::max(header_height_, DefaultRowHeight()));
}

void TzDBGrid::AppendHeader(int Tag) {
  TDataSet* ds = DataLink()->DataSet();
  // Without an open data set or columns no line is added, so the number of levels does not change
  // and a caller cannot count on a new one.
  if (!ds || !ds->Active() || Columns()->Count() == 0) return;
  auto line = std::make_unique<TFieldItemValueList>();
  line->Tag = Tag;
  // The new line goes to the bottom with no entries; its texts come later through
  // SetHeaderDisplayText.
  headers_.push_back(std::move(line));
  SetHeaderHeightFromLines();
}

// Takes a snapshot of the record the fields stand on now. Everything is stored as text, so moving
// to another record later does not change the line.
void TzDBGrid::AppendHeaderValues(int Tag) {
  TDataSet* ds = DataLink()->DataSet();
  if (!ds || !ds->Active() || Columns()->Count() == 0) return;
  auto line = std::make_unique<TFieldItemValueList>();
  line->Tag = Tag;
  for (int i = 0; i < Columns()->Count(); ++i) {
    TColumn* column = Columns()->Items(i);
    TField* f = column->Field();
    if (!f) continue;  // a column without a field contributes nothing
    TFieldItemValue* v = line->Ensure(column->FieldName());
    v->DisplayText = f->DisplayText();
    v->Value = f->AsString();
  }
  // The second pass adds the data set's fields that no column shows. They get a Value but no
  // DisplayText, so GetHeaderValues can read them; Find keeps the entries of the first pass
  // untouched.
  for (int i = 0; i < ds->FieldCount(); ++i) {
    TField* f = ds->Fields()[i];
    if (line->Find(f->FieldName())) continue;
    line->Ensure(f->FieldName())->Value = f->AsString();
  }
  headers_.push_back(std::move(line));
  SetHeaderHeightFromLines();
}

void TzDBGrid::RemoveHeaderValues(int Level) {
  int count = GetHeaderValuesCount();
  if (Level == -1) {
    if (count > 0) headers_.pop_back();
  } else {
    // One line off the end for each of Level .. count-1.
    for (int i = Level; i < count && !headers_.empty(); ++i) headers_.pop_back();
  }
  SetHeaderHeightFromLines();
}

void TzDBGrid::ClearHeaderValues() {
  headers_.clear();
  SetHeaderHeight(DefaultRowHeight());
}

bool TzDBGrid::GetHeaderValues(int Level, const AnsiString& FieldName, AnsiString& Value) const {
  // The check must come before the cast to an unsigned index, which would turn a negative level
  // into a huge one. On false Value keeps its old content, unlike GetItemTotal, which clears its
  // text.
  if (Level < 0 || Level >= GetHeaderValuesCount()) return false;
  TFieldItemValue* v = headers_[static_cast<std::size_t>(Level)]->Find(FieldName);
  if (!v) return false;
  Value = v->Value;
  return true;
}

bool TzDBGrid::GetHeaderDisplayText(int Level, const AnsiString& FieldName, AnsiString& Text) const {
  if (Level < 0 || Level >= GetHeaderValuesCount()) return false;
  TFieldItemValue* v = headers_[static_cast<std::size_t>(Level)]->Find(FieldName);
  if (!v) return false;
  Text = v->DisplayText;
  return true;
}

void TzDBGrid::SetHeaderValues(int Level, const AnsiString& FieldName, const AnsiString& Value) {
  if (Level < 0 || Level >= GetHeaderValuesCount()) return;
  // Creates the entry when the line lacks it. A name that belongs to no column is stored and can
  // be read back, but is not drawn.
  headers_[static_cast<std::size_t>(Level)]->Ensure(FieldName)->Value = Value;
}

void TzDBGrid::SetHeaderDisplayText(int Level, const AnsiString& FieldName, const AnsiString& Text) {
  if (Level < 0 || Level >= GetHeaderValuesCount()) return;
  headers_[static_cast<std::size_t>(Level)]->Ensure(FieldName)->DisplayText = Text;
}

void TzDBGrid::SetHeaderTag(int Level, int Tag) {
  if (Level < 0 || Level >= GetHeaderValuesCount()) return;
  headers_[static_cast<std::size_t>(Level)]->Tag = Tag;
}

bool TzDBGrid::GetHeaderTag(int Level, int& Tag) const {
  if (Level < 0 || Level >= GetHeaderValuesCount()) return false;
  Tag = headers_[static_cast<std::size_t>(Level)]->Tag;
  return true;
}

int TzDBGrid::HeaderLineAt(int y) const {
  // The floor of 1 prevents a division by zero. With lines of 18, y = 10 gives 0 - 1 = -1
  // (captions), y = 20 gives 0 and y = 40 gives 1. The result is not limited to the number of
  // lines.
  int h = std::max(1, HeaderLineHeight());
  return y / h - 1;
}

// --- totals ---

void TzDBGrid::SetItemTotal(const AnsiString& FieldName, const AnsiString& Text) {
  totals_.Ensure(FieldName)->DisplayText = Text;
  // Between BeginTotal and EndTotal only the text is stored, so a batch of totals causes one
  // repaint at the end instead of one for each.
  if (total_depth_ == 0) PaintTotal();
}

bool TzDBGrid::GetItemTotal(const AnsiString& FieldName, AnsiString& Text) const {
  Text.clear();
  TFieldItemValue* v = totals_.Find(FieldName);
  if (!v) return false;
  Text = v->DisplayText;
  return true;
}

void TzDBGrid::ClearTotal() {
  totals_.Clear();
  if (total_depth_ == 0) PaintTotal();
}

void TzDBGrid::EndTotal() {
  // Calls nest: after two BeginTotal calls the first EndTotal goes from 2 to 1 and paints nothing,
  // the second reaches 0 and paints. An EndTotal without a BeginTotal leaves the depth at 0 and
  // just repaints.
  if (total_depth_ > 0) --total_depth_;
  if (total_depth_ == 0) PaintTotal();
}

int TzDBGrid::ClientHeight() const {
  int h = TRxDBGrid::ClientHeight();
  // Reporting less height keeps the rows clear of the strip. With 200 pixels, a row height of 17
  // and a grid line of 1, the rows get 182 and TotalRect covers 182 to 200.
  if (total_enabled_) h -= DefaultRowHeight() + GridLineWidth();
  return std::max(h, 0);
}

TRect TzDBGrid::TotalRect() const {
  if (!total_enabled_) return TRect();
  // The base height is needed here; this class's ClientHeight has already taken the strip off and
  // would place it one strip too high.
  int bottom = TRxDBGrid::ClientHeight();
  return TRect{0, bottom - DefaultRowHeight() - GridLineWidth(), ClientWidth(), bottom};
}

void TzDBGrid::PaintTotal() {
  if (!total_enabled_) return;
  // Counts requests, not paintings: Qt may merge several update calls into one paint event.
  ++total_repaints_;
  // Only the strip is drawn again, not the grid's rows.
  TRect r = TotalRect();
  auto* area = static_cast<QAbstractScrollArea*>(Widget());
  area->viewport()->update(QRect(r.Left, r.Top, r.Width(), r.Height()));
}

void TzDBGrid::Paint(QPainter& painter) {
  TRxDBGrid::Paint(painter);
  // Drawn after the grid so that the strip lies on top of whatever the base painted there.
  if (total_enabled_) PaintTotalStrip(painter);
}

void TzDBGrid::PaintTotalStrip(QPainter& painter) {
  TRect strip = TotalRect();
  TCanvas* cv = Canvas();
  painter.save();
  // The canvas only borrows the painter. It is detached again on both the normal and the exception
  // path, since the painter does not outlive this paint; save and restore pair up in the same way.
  cv->SetPainter(&painter, strip);
  try {
    cv->SetFont(total_font_.get());
    cv->Brush()->SetStyle(bsSolid);
    cv->Brush()->SetColor(total_color_);
    cv->FillRect(strip);
    if (totals_.Count() > 0) {
      // Starts after the indicator column. The totals are looked up by column, so one set for a
      // field without a column is kept but not drawn.
      for (int col = IndicatorOffset(); col < ColCount(); ++col) {
        TColumn* column = ColumnAt(col);
        if (!column) continue;
        if (TFieldItemValue* v = totals_.Find(column->FieldName())) WriteTotal(cv, strip, col, v->DisplayText);
      }
    }
  } catch (...) {
    cv->SetPainter(nullptr, TRect());
    painter.restore();
    throw;
  }
  cv->SetPainter(nullptr, TRect());
  painter.restore();
}

void TzDBGrid::WriteTotal(TCanvas* canvas, const TRect& rect, int col, const AnsiString& text) {
  // The left and right edges come from the column's cell in row 0 and the top and bottom from the
  // strip, so a total stays under its column when widths change or the grid scrolls sideways.
  TRect cell = CellRect(col, 0);
  if (cell.Bottom == 0) return;  // scrolled out of view
  TColumn* column = ColumnAt(col);
  TRect r{cell.Left + 2, rect.Top, cell.Right, rect.Bottom};
  WriteText(canvas, r, 0, 2, text, column ? column->Alignment() : taLeftJustify, false);
}

// --- attributes and drawing ---

TzDBGridRowAttribute* TzDBGrid::MatchedAttribute() const {
  // The match is remembered as an index, and attributes may have been removed since; the range
  // check turns such a stale index into no match.
  if (matched_index_ < 0 || matched_row_ < 0 || matched_index_ >= row_attributes_->Count()) return nullptr;
  return row_attributes_->Items(matched_index_);
}

void TzDBGrid::EvaluateRow(int row) {
  TDataSource* source = DataSource();
  TDataSet* ds = source ? source->DataSet() : nullptr;
  // A title row has no record behind it, and without an open data set nothing can be evaluated, so
  // a match from an earlier row must not colour these cells.
  if ((row < 1 && Options().Contains(dgTitles)) || !ds || !ds->Active()) {
    ClearMatch();
    return;
  }
  if (row_attributes_->Count() == 0) return;
  if (!row_attributes_->Ready()) {
    row_attributes_->PrepareEval();
    // The old match came from expressions prepared before the reset and may no longer hold.
    ClearMatch();
  }
  if (!row_attributes_->Ready()) return;
  // The match of this row stands, except a match on the first attribute,
  // which is evaluated again.
  if (matched_row_ == row && matched_index_ >= 1 && matched_index_ < row_attributes_->Count()) return;
  ClearMatch();
  TGridDataLink* link = DataLink();
  int old = link->ActiveRecord();
  // With titles, grid row 1 shows record 0 of the link; without them, row 0 does.
  int rec = Options().Contains(dgTitles) ? row - 1 : row;
  try {
    // Makes the fields read the record of the row being drawn. The old record is put back on both
    // paths, because drawing must not move the link's position.
    link->SetActiveRecord(rec);
    for (int i = 0; i < row_attributes_->Count(); ++i) {
      // The first attribute that holds wins, so the order of the collection is its priority.
      if (row_attributes_->Items(i)->ExecEval()) {
        matched_index_ = i;
        matched_row_ = row;
        break;
      }
    }
  } catch (...) {
    link->SetActiveRecord(old);
    throw;
  }
  link->SetActiveRecord(old);
}

// Picks the look in a fixed order: a cell attribute for this field, then the row attribute matched
// by EvaluateRow, then the base grid. The first hit decides alone; colours and fonts of several
// attributes are not mixed.
void TzDBGrid::GetCellProps(TField* field, TFont* font, TColor& background, bool highlight) {
  if (cell_attributes_->Count() > 0) {
    if (!cell_attributes_->Ready()) cell_attributes_->PrepareEval();
    if (cell_attributes_->Ready() && field) {
      for (int i = 0; i < cell_attributes_->Count(); ++i) {
        TzDBGridCellAttribute* a = cell_attributes_->Items(i);
        // Several items may name the same field with different expressions; the first whose
        // expression holds is taken. The names are compared without regard to case.
        if (AnsiCompareText(a->FieldName, field->FieldName()) == 0 && a->ExecEval()) {
          a->Apply(font, background, highlight);
          return;
        }
      }
    }
  }
  if (TzDBGridRowAttribute* a = MatchedAttribute()) {
    a->Apply(font, background, highlight);
    return;
  }
  TRxDBGrid::GetCellProps(field, font, background, highlight);
}

void TzDBGrid::DrawCell(int col, int row, const TRect& rect, TGridDrawState state) {
  // Must run before the base draws, because GetCellProps and DrawIndicatorImages read the match it
  // leaves.
  EvaluateRow(row);
  TRxDBGrid::DrawCell(col, row, rect, state);
  bool titles = Options().Contains(dgTitles);
  // Row 0 is a title only with dgTitles; otherwise it is a data row and gets the image of its
  // matched attribute.
  if (Options().Contains(dgIndicator) && col == 0) {
    if (row > 0) DrawIndicatorImages(rect);
    else if (titles) DrawHeaderImages(rect);
    else DrawIndicatorImages(rect);
  }
  if (row == 0 && titles && state.Contains(gdFixed) && !headers_.empty()) {
    TCanvas* cv = Canvas();
    cv->SetFont(header_font_.get());
    int h = HeaderLineHeight();
    // Null for the indicator column: it gets the separating edges, so the lines run across the
    // whole title, but no text.
    TColumn* column = col >= IndicatorOffset() ? ColumnAt(col) : nullptr;
    for (std::size_t i = 0; i < headers_.size(); ++i) {
      int top = rect.Top + static_cast<int>(i + 1) * h;
      TRect line{rect.Left + 1, top, rect.Right - 1, top + h};
      DrawEdge(cv, line, EDGE_ETCHED, BF_TOP);
      if (!column) continue;
      TFieldItemValue* v = headers_[i]->Find(column->FieldName());
      if (!v) continue;
      TRect text{rect.Left + 2, top + 2, rect.Right - 2, top + h - 2};
      WriteText(cv, text, 0, 1, v->DisplayText, column->Alignment(), false);
    }
  }
  // Called last, so a handler can paint over everything the grid has drawn in the cell.
  if (OnDrawCell) OnDrawCell(this, col, row, rect, state);
}

void TzDBGrid::DrawHeaderImages(const TRect& rect) {
  if (!images_ || HeaderImageIndex < 0 || HeaderImageIndex >= images_->Count()) return;
  int h = HeaderLineHeight();
  // A step of zero or less would keep the loop below from ending.
  if (h <= 0) return;
  // Begins one line down to leave the captions free: with a height of 54 and lines of 18 it draws
  // at 18 and 36, one image for each of the two header lines.
  for (int y = h; y < header_height_; y += h)
    images_->Draw(Canvas(), rect.Left + 1, rect.Top + y, HeaderImageIndex, true);
}

void TzDBGrid::DrawIndicatorImages(const TRect& rect) {
  TzDBGridRowAttribute* a = MatchedAttribute();
  // An ImageIndex of -1, the default, or one past the end of the list means no image.
  if (!a || !images_ || a->ImageIndex < 0 || a->ImageIndex >= images_->Count()) return;
  images_->Draw(Canvas(), rect.Left + 4, rect.Top + 1, a->ImageIndex, true);
}

void TzDBGrid::ResetAttributes() {
  // The remembered match is left alone here; EvaluateRow clears it when it prepares the row
  // attributes again.
  if (row_attributes_) row_attributes_->ResetReady();
  if (cell_attributes_) cell_attributes_->ResetReady();
}

void TzDBGrid::LayoutChanged() {
  TRxDBGrid::LayoutChanged();
  ResetAttributes();
  // A list table's calculated lookups prepare again at their next use: the
  // change may have opened, closed or rebuilt the fields they read.
  if (auto* table = dynamic_cast<TListTable*>(DataSource() ? DataSource()->DataSet() : nullptr))
    if (TDBCalcFields* calc = table->DBCalcFields()) calc->ResetReady();
}

void TzDBGrid::LinkActive(bool value) {
  TRxDBGrid::LinkActive(value);
  if (!value) {
    // The list holds plain data set pointers for the evaluators, so it is emptied on closing and
    // filled again by the next prepare.
    if (datasets_) datasets_->Clear();
    ResetAttributes();
  }
}

void TzDBGrid::Notification(TComponent* component, TOperation operation) {
  TRxDBGrid::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == images_) images_ = nullptr;
  if (component == DataSource() && datasets_) datasets_->Clear();
  // Any component's removal lowers the flags, whether or not an expression uses it; the only cost
  // is one more prepare.
  ResetAttributes();
}

// --- mouse ---

bool TzDBGrid::HandleClick(int x, int y) {
  TGridCoord cell = MouseCoord(x, y);
  if (cell.X == 0 && Options().Contains(dgIndicator)) {
    if (cell.Y > 0) {
      // True hands the click on to the RX grid, so without a handler the indicator behaves as
      // usual; with one the click ends here.
      if (!OnIndicatorClick) return true;
      OnIndicatorClick(this);
      return false;
    }
    if (!OnZGridHeaderEvent) return true;
    if (!headers_.empty()) {
      int line = HeaderLineAt(y);
      // A click on the captions' line gives -1 and raises no event, yet it still counts as
      // handled.
      if (line >= 0) OnZGridHeaderEvent(line);
    }
    return false;
  }
  if (total_enabled_ && OnTotalClick) {
    TRect r = TotalRect();
    // Does not end the handling: the method still returns true, and the RX grid's own mouse code
    // runs after the event.
    if (x >= r.Left && x <= r.Right && y >= r.Top && y <= r.Bottom) OnTotalClick(this);
  }
  return true;
}

void TzDBGrid::DoMouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (button != mbLeft) {
    TRxDBGrid::DoMouseUp(button, shift, x, y);
    return;
  }
  // The point arrives relative to the widget, while cells and the totals strip are measured in the
  // viewport, which a frame can shift. The base call still gets the original point.
  QPoint vp = static_cast<QAbstractScrollArea*>(Widget())->viewport()->mapFrom(Widget(), QPoint(x, y));
  if (HandleClick(vp.x(), vp.y())) TRxDBGrid::DoMouseUp(button, shift, x, y);
}
