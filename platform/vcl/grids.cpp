// Grids over a QAbstractScrollArea whose viewport the grid paints cell by
// cell through its canvas. Scrolling is by whole columns and rows (the scroll
// bars count the scrollable ones); the in-place editor is a QLineEdit over
// the current cell that hands every change to SetEditText.
#include "platform/vcl/grids.h"

#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "platform/rtl/formatsettings.h"
#include "platform/vcl/qtbridge_controls.h"
#include "platform/vcl/vclinfo.h"

namespace vcl {

// The grid's widget: the viewport paints through the grid; key handling is
// the grid's (no scrolling by arrow keys behind its back).
class GridWidget : public QAbstractScrollArea {
 public:
  // The viewport is not filled by Qt because TCustomGrid::Paint starts by filling its whole
  // rectangle with the grid's colour.
  GridWidget() {
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
  }
  // Null until the TCustomGrid constructor sets it, and null again from its destructor on. The
  // widget can get events outside that span, so the paint, scroll and resize handlers test it
  // first.
  TCustomGrid* grid = nullptr;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!grid) return;
    QPainter painter(viewport());
    Guarded(grid, [&] { grid->Paint(painter); });
  }
  // Replaces Qt's own reaction to a moved scroll bar: no pixels are shifted, the grid works out a
  // new top left cell and repaints. The constructor also connects valueChanged to ScrollBarMoved;
  // whichever call comes second finds top_left_ already up to date and returns.
  void scrollContentsBy(int, int) override {
    if (grid) Guarded(grid, [&] { grid->ScrollBarMoved(); });
  }
  void keyPressEvent(QKeyEvent* e) override { e->ignore(); }
  // The grid recomputes its scroll bars and the editor's place for the new size before the base
  // class sees the event.
  bool viewportEvent(QEvent* e) override {
    if (e->type() == QEvent::Resize && grid) Guarded(grid, [&] { grid->Resized(); });
    return QAbstractScrollArea::viewportEvent(e);
  }
};

// Keys of the in-place editor that belong to the grid.
class EditorKeys : public QObject {
 public:
  // The editor is passed as the parent, so the filter is destroyed together with it; the grid is
  // only referred to.
  EditorKeys(QObject* parent, TCustomGrid* grid) : QObject(parent), grid_(grid) {}

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    // Starts as false so that a key the grid does not claim goes on to the line edit. Returning
    // true stops the event before the editor sees it.
    bool handled = false;
    Guarded(grid_, [&] { grid_->EditorKey(static_cast<QKeyEvent*>(e)->key(), handled); });
    return handled;
  }

 private:
  TCustomGrid* grid_;
};

}  // namespace vcl

namespace {
// The cast holds because the TCustomGrid constructor hands a GridWidget to its base class.
vcl::GridWidget* GW(const TCustomGrid* g) { return static_cast<vcl::GridWidget*>(g->Widget()); }

// The editor's input mask for a mask of the class library ("mask;save
// literals;blank"): the character classes map onto Qt's (whose required and
// optional digits are the other way round), literals that Qt would read as
// classes are escaped, ':' and '/' become the time and date separators.
QString QtInputMask(const AnsiString& editMask) {
  // An empty string means no input mask to QLineEdit. As an example of the rest, with '/' as date
  // separator "!99/99/00;1;_" becomes "00/00/99;_": the '!' is dropped, 9 and 0 change places, and
  // the last field supplies the blank.
  if (editMask.empty()) return QString();
  AnsiString mask, blank = "_";
  std::size_t i = 0;
  // Copies the first field, up to the first semicolon. A backslash is copied together with the
  // character after it, so the switch below can still tell an escaped literal from a character
  // class.
  for (; i < editMask.size() && editMask[i] != ';'; ++i) {
    mask += editMask[i];
    if (editMask[i] == '\\' && i + 1 < editMask.size()) mask += editMask[++i];
  }
  // The middle field, the save-literals flag, is skipped: only the one character after the second
  // semicolon is used. When that field is missing or empty, the blank stays '_'.
  std::size_t second = editMask.find(';', i + 1);
  if (i < editMask.size() && second != AnsiString::npos && second + 1 < editMask.size())
    blank = editMask.substr(second + 1, 1);
  const std::string_view qtSpecial = "AaNnXx90Dd#HhBb><![]{}\\";
  auto literal = [&](char c, AnsiString& out) {
    if (qtSpecial.find(c) != std::string_view::npos) out += '\\';
    out += c;
  };
  AnsiString out;
  for (std::size_t k = 0; k < mask.size(); ++k) {
    char c = mask[k];
    switch (c) {
      case '\\':
        // The escaped character skips the switch and is escaped again only if Qt would read it as
        // special: "\0" stays "\0", while "\-" becomes "-". A backslash at the very end is
        // dropped.
        if (k + 1 < mask.size()) literal(mask[++k], out);
        break;
      case '0': out += '9'; break;
      case '9': out += '0'; break;
      case 'L': out += 'A'; break;
      case 'l': out += 'a'; break;
      case 'A': out += 'N'; break;
      case 'a': out += 'n'; break;
      case 'C': out += 'X'; break;
      case 'c': out += 'x'; break;
      case '#': out += '#'; break;
      case '>': out += '>'; break;
      case '<':
        // The pair "<>" switches case conversion off, which Qt writes as '!'. It has to be
        // recognised before a single '<', and both characters are consumed, or the '>' would then
        // turn on upper case.
        if (k + 1 < mask.size() && mask[k + 1] == '>') {
          out += '!';
          ++k;
        } else {
          out += '<';
        }
        break;
      case '!': break;  // leading blanks: Qt's editor has no such mode
      case '_': out += ' '; break;
      case ':': literal(FormatSettings.TimeSeparator, out); break;
      case '/': literal(FormatSettings.DateSeparator, out); break;
      default: literal(c, out);
    }
  }
  // Qt expects the blank character after a single semicolon, without a field for saving literals.
  out += ';';
  out += blank;
  return QStringFromAnsi(out);
}
}  // namespace

ZOT_CLASS_INFO(TCustomGrid) {}

TCustomGrid::TCustomGrid(TComponent* owner)
    : TWinControl(owner, new vcl::GridWidget), canvas_(std::make_unique<TCanvas>()) {
  // From here on the widget's handlers reach the grid; while the base class was being constructed
  // they did nothing.
  GW(this)->grid = this;
  // Qt delivers the mouse events of a scroll area to its viewport, not to the outer widget, so the
  // filter is given the viewport.
  Filter()->Watch(GW(this)->viewport());
  QObject::connect(GW(this)->verticalScrollBar(), &QScrollBar::valueChanged, Widget(),
                   [this](int) { vcl::Guarded(this, [this] { ScrollBarMoved(); }); });
  QObject::connect(GW(this)->horizontalScrollBar(), &QScrollBar::valueChanged, Widget(),
                   [this](int) { vcl::Guarded(this, [this] { ScrollBarMoved(); }); });
  SetTabStop(true);
  SetColor(clWindow);
  SetParentColor(false);
  // The first free cell, right of the fixed columns and below the fixed rows, is current, is the
  // whole selection and is the first one scrolled to. Cells count from 0, so it has the numbers
  // fixed_cols_ and fixed_rows_.
  cur_ = anchor_ = top_left_ = {fixed_cols_, fixed_rows_};
  SetBounds(0, 0, 320, 120);
  UpdateScrollBars();
}

// The widget may still get events after this body has run; with the pointer cleared, its handlers
// no longer call into a half destroyed grid.
TCustomGrid::~TCustomGrid() { GW(this)->grid = nullptr; }

QWidget* TCustomGrid::Viewport() const { return GW(this)->viewport(); }

// The viewport's size, known before Qt lays the scroll area out: the frame's
// inside less the scroll bars that are switched on.
int TCustomGrid::ClientWidth() const {
  auto* area = GW(this);
  int w = area->contentsRect().width();
  // The policy is asked, not whether the bar is visible: UpdateScrollBars sets it to always on or
  // always off, so it is right even before the layout has run. With an inside width of 318 and a
  // bar of 17 the result is 301.
  if (area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn) w -= area->verticalScrollBar()->sizeHint().width();
  return std::max(w, 0);
}

int TCustomGrid::ClientHeight() const {
  auto* area = GW(this);
  int h = area->contentsRect().height();
  if (area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
    h -= area->horizontalScrollBar()->sizeHint().height();
  return std::max(h, 0);
}

void TCustomGrid::ApplyColor() {
  TWinControl::ApplyColor();
  // The background is painted by the grid itself in Paint, so a new colour shows only after the
  // viewport is repainted.
  Viewport()->update();
}

// --- sizes -----------------------------------------------------------------

void TCustomGrid::SetColCount(int value) {
  // A grid has at least one column, so 0 and negative counts become 1.
  value = std::max(value, 1);
  if (value == col_count_) return;
  // At least one column must stay free. With two fixed columns and a new count of 2, one fixed
  // column remains. This has to come before col_count_ changes, and it also moves the current cell
  // back to the first free one.
  if (value <= fixed_cols_) SetFixedCols(value - 1);
  int old = col_count_;
  col_count_ = value;
  // An empty vector means that all columns have the default width, so it stays empty. Otherwise
  // its length must follow the column count, and new columns get the default width.
  if (!col_widths_.empty()) col_widths_.resize(static_cast<std::size_t>(value), default_col_width_);
  // The hook receives the old counts but runs when the new ones are in place; TStringGrid trims
  // its storage by reading ColCount and RowCount.
  SizeChanged(old, row_count_);
  // The clamp needs fixed_cols_ to be at most col_count_ - 1, which the adjustment of the fixed
  // columns above ensures. The top left cell is clamped before the scroll bars are updated,
  // because their values are taken from it.
  cur_.X = std::clamp(cur_.X, fixed_cols_, col_count_ - 1);
  anchor_.X = std::clamp(anchor_.X, fixed_cols_, col_count_ - 1);
  ClampTopLeft();
  UpdateScrollBars();
  Invalidate();
}

void TCustomGrid::SetRowCount(int value) {
  value = std::max(value, 1);
  if (value == row_count_) return;
  // As with columns, the fixed rows are reduced while row_count_ still has its old value, so that
  // SetFixedRows accepts the number and one row stays free.
  if (value <= fixed_rows_) SetFixedRows(value - 1);
  int old = row_count_;
  row_count_ = value;
  if (!row_heights_.empty()) row_heights_.resize(static_cast<std::size_t>(value), default_row_height_);
  SizeChanged(col_count_, old);
  cur_.Y = std::clamp(cur_.Y, fixed_rows_, row_count_ - 1);
  anchor_.Y = std::clamp(anchor_.Y, fixed_rows_, row_count_ - 1);
  ClampTopLeft();
  UpdateScrollBars();
  Invalidate();
}

void TCustomGrid::SetFixedCols(int value) {
  // The limit is one less than the column count, so there is a free column for the current cell.
  // Much of the grid relies on this: std::clamp with fixed_cols_ and col_count_ - 1 needs the
  // bounds in order.
  if (value < 0 || value >= col_count_) throw EInvalidOperation(AnsiString(rtl::kFixedColTooBig));
  if (value == fixed_cols_) return;
  fixed_cols_ = value;
  // As the class library: the grid starts again at its first free cell.
  top_left_ = {fixed_cols_, fixed_rows_};
  // Selection, current cell and scroll position are all reset, since the old ones may now lie
  // inside the fixed part.
  cur_ = anchor_ = top_left_;
  UpdateScrollBars();
  Invalidate();
}

void TCustomGrid::SetFixedRows(int value) {
  if (value < 0 || value >= row_count_) throw EInvalidOperation(AnsiString(rtl::kFixedRowTooBig));
  if (value == fixed_rows_) return;
  fixed_rows_ = value;
  top_left_ = {fixed_cols_, fixed_rows_};
  cur_ = anchor_ = top_left_;
  UpdateScrollBars();
  Invalidate();
}

void TCustomGrid::SetDefaultColWidth(int value) {
  col_widths_.clear();
  if (value == default_col_width_) return;
  default_col_width_ = value;
  ColWidthsChanged();
  UpdateScrollBars();
  Invalidate();
}

void TCustomGrid::SetDefaultRowHeight(int value) {
  row_heights_.clear();
  if (value == default_row_height_) return;
  default_row_height_ = value;
  RowHeightsChanged();
  UpdateScrollBars();
  Invalidate();
}

int TCustomGrid::ColWidths(int index) const {
  // Reading outside the grid gives the default width instead of an error, unlike SetColWidths,
  // which reports a list index error.
  if (index < 0 || index >= col_count_) return default_col_width_;
  return col_widths_.empty() ? default_col_width_ : col_widths_[static_cast<std::size_t>(index)];
}

void TCustomGrid::SetColWidths(int index, int value) {
  if (index < 0 || index >= col_count_) TList::Error(rtl::kListIndexError, index);
  // Widths for single columns are stored only once one is set. In a grid of four columns of 64,
  // setting column 1 to 100 first fills in 64, 64, 64, 64 and then changes the second entry.
  if (col_widths_.empty()) col_widths_.assign(static_cast<std::size_t>(col_count_), default_col_width_);
  // -1 is the mark of a hidden column, so lower values are brought up to it. A width of 0 is
  // different: such a column has no inside but still takes up its grid line.
  value = std::max(value, -1);
  if (col_widths_[static_cast<std::size_t>(index)] == value) return;
  col_widths_[static_cast<std::size_t>(index)] = value;
  ColWidthsChanged();
  UpdateScrollBars();
  Invalidate();
}

int TCustomGrid::RowHeights(int index) const {
  if (index < 0 || index >= row_count_) return default_row_height_;
  return row_heights_.empty() ? default_row_height_ : row_heights_[static_cast<std::size_t>(index)];
}

void TCustomGrid::SetRowHeights(int index, int value) {
  if (index < 0 || index >= row_count_) TList::Error(rtl::kListIndexError, index);
  if (row_heights_.empty()) row_heights_.assign(static_cast<std::size_t>(row_count_), default_row_height_);
  value = std::max(value, -1);
  if (row_heights_[static_cast<std::size_t>(index)] == value) return;
  row_heights_[static_cast<std::size_t>(index)] = value;
  RowHeightsChanged();
  UpdateScrollBars();
  Invalidate();
}

void TCustomGrid::SetGridLineWidth(int value) {
  value = std::max(value, 0);
  if (value == grid_line_width_) return;
  grid_line_width_ = value;
  UpdateScrollBars();
  Invalidate();
}

void TCustomGrid::SetOptions(TGridOptions value) {
  if (value == options_) return;
  options_ = value;
  // HideEditor does not write the text back. Nothing typed is lost by this, as EditorTextEdited
  // has passed on each change already.
  if (!options_.Contains(goEditing)) HideEditor();
  if (options_.Contains(goRowSelect)) anchor_ = cur_;
  // ShowEditor does its own check, so with goRowSelect the editor stays closed here as well.
  if (options_.Contains(goAlwaysShowEditor) && options_.Contains(goEditing)) ShowEditor();
  Invalidate();
}

void TCustomGrid::SetFixedColor(TColor value) {
  if (value == fixed_color_) return;
  fixed_color_ = value;
  Invalidate();
}

void TCustomGrid::SetScrollBars(TScrollStyle value) {
  if (value == scroll_bars_) return;
  scroll_bars_ = value;
  UpdateScrollBars();
}

void TCustomGrid::SetBorderStyle(TBorderStyle value) {
  if (value == border_style_) return;
  border_style_ = value;
  GW(this)->setFrameShape(value == bsNone ? QFrame::NoFrame : QFrame::StyledPanel);
}

// --- geometry ----------------------------------------------------------------

namespace {
// A width or height of -1 hides the column or row.
int Extent(int size) { return size < 0 ? 0 : size; }
}  // namespace

int TCustomGrid::FixedWidth() const {
  // Each column counts with the line to its right, and a hidden one counts for nothing, not even
  // its line. Two fixed columns, one 64 wide and one hidden, with lines of 1 give 65.
  int w = 0;
  for (int c = 0; c < fixed_cols_; ++c)
    if (ColWidths(c) >= 0) w += ColWidths(c) + grid_line_width_;
  return w;
}

int TCustomGrid::FixedHeight() const {
  int h = 0;
  for (int r = 0; r < fixed_rows_; ++r)
    if (RowHeights(r) >= 0) h += RowHeights(r) + grid_line_width_;
  return h;
}

// Fixed columns are measured from the left edge, the others from the first scrolled one, which
// starts at FixedWidth. With one fixed column, widths of 64, lines of 1 and top_left_.X at 3,
// column 3 is at 65 and column 4 at 130. Column 2, scrolled away, gets 0, a place under the fixed
// column, so callers must leave out such columns themselves.
int TCustomGrid::ColLeft(int col) const {
  auto step = [&](int c) { return ColWidths(c) < 0 ? 0 : ColWidths(c) + grid_line_width_; };
  int x = 0;
  if (col < fixed_cols_) {
    for (int c = 0; c < col; ++c) x += step(c);
    return x;
  }
  x = FixedWidth();
  if (col >= top_left_.X) {
    for (int c = top_left_.X; c < col; ++c) x += step(c);
  } else {
    for (int c = col; c < top_left_.X; ++c) x -= step(c);
  }
  return x;
}

// The vertical counterpart of ColLeft. It accepts row_count_ too and then returns the place just
// below the last row, which GridHeight uses.
int TCustomGrid::RowTop(int row) const {
  auto step = [&](int r) { return RowHeights(r) < 0 ? 0 : RowHeights(r) + grid_line_width_; };
  int y = 0;
  if (row < fixed_rows_) {
    for (int r = 0; r < row; ++r) y += step(r);
    return y;
  }
  y = FixedHeight();
  if (row >= top_left_.Y) {
    for (int r = top_left_.Y; r < row; ++r) y += step(r);
  } else {
    for (int r = row; r < top_left_.Y; ++r) y -= step(r);
  }
  return y;
}

TRect TCustomGrid::CellRect(int col, int row) const {
  // Cells outside the grid, scrolled away, hidden or beyond the client area give an empty
  // rectangle. Callers test its width rather than checking these cases again.
  if (col < 0 || col >= col_count_ || row < 0 || row >= row_count_) return TRect();
  if ((col >= fixed_cols_ && col < top_left_.X) || (row >= fixed_rows_ && row < top_left_.Y)) return TRect();
  if (ColWidths(col) < 0 || RowHeights(row) < 0) return TRect();
  int left = ColLeft(col), top = RowTop(row);
  if (left >= ClientWidth() || top >= ClientHeight()) return TRect();
  // The rectangle leaves out the grid lines and is cut at the client area: a cell of 64 starting
  // at 260 in an area 300 wide ends at 300. Code that needs the full size must use ColWidths and
  // RowHeights.
  return Rect(left, top, std::min(left + Extent(ColWidths(col)), ClientWidth()),
              std::min(top + Extent(RowHeights(row)), ClientHeight()));
}

void TCustomGrid::MouseToCell(int x, int y, int& col, int& row) const {
  TGridCoord c = MouseCoord(x, y);
  col = c.X;
  row = c.Y;
}

TGridCoord TCustomGrid::MouseCoord(int x, int y) const {
  // The result is either a real cell or -1 in both parts, also when only the column or only the
  // row was found.
  TGridCoord out{-1, -1};
  if (x < 0 || y < 0 || x >= ClientWidth() || y >= ClientHeight()) return out;
  for (int c = 0; c < col_count_; ++c) {
    if (c >= fixed_cols_ && c < top_left_.X) continue;
    int l = ColLeft(c);
    // The columns that are not skipped start further and further right, so once one starts beyond
    // x the search can stop.
    if (l > x) break;
    // The line to the right belongs to the cell. With a width of 64 and a line of 1, x = 64 is
    // still in column 0 and x = 65 is the first pixel of column 1.
    if (x < l + Extent(ColWidths(c)) + grid_line_width_) {
      out.X = c;
      break;
    }
  }
  for (int r = 0; r < row_count_; ++r) {
    if (r >= fixed_rows_ && r < top_left_.Y) continue;
    int t = RowTop(r);
    if (t > y) break;
    if (y < t + Extent(RowHeights(r)) + grid_line_width_) {
      out.Y = r;
      break;
    }
  }
  if (out.X < 0 || out.Y < 0) return {-1, -1};
  return out;
}

// This is the place after the last column as scrolled at present, so the value gets smaller when
// the grid is scrolled to the right.
int TCustomGrid::GridWidth() const { return ColLeft(col_count_); }
int TCustomGrid::GridHeight() const { return RowTop(row_count_); }

// Counts the columns that fit whole; the line after the last one need not fit. With a fixed part
// of 65, columns of 64, lines of 1 and a client width of 259, the columns end at 129, 194 and 259,
// so the answer is 3. Hidden columns on the way are counted too.
int TCustomGrid::VisibleColCount() const {
  int n = 0, x = FixedWidth(), w = ClientWidth();
  for (int c = top_left_.X; c < col_count_; ++c) {
    x += Extent(ColWidths(c));
    if (x > w) break;
    x += ColWidths(c) < 0 ? 0 : grid_line_width_;
    ++n;
  }
  return n;
}

int TCustomGrid::VisibleRowCount() const {
  int n = 0, y = FixedHeight(), h = ClientHeight();
  for (int r = top_left_.Y; r < row_count_; ++r) {
    y += Extent(RowHeights(r));
    if (y > h) break;
    y += RowHeights(r) < 0 ? 0 : grid_line_width_;
    ++n;
  }
  return n;
}

// --- current cell, selection, scrolling ------------------------------------

TGridRect TCustomGrid::Selection() const {
  // The anchor is the corner where the selection began and cur_ the one that moves, and either may
  // be the greater. The result is put in order and includes its right column and bottom row.
  TGridRect r{std::min(anchor_.X, cur_.X), std::min(anchor_.Y, cur_.Y), std::max(anchor_.X, cur_.X),
              std::max(anchor_.Y, cur_.Y)};
  if (options_.Contains(goRowSelect)) {
    r.Left = fixed_cols_;
    r.Right = col_count_ - 1;
  }
  return r;
}

void TCustomGrid::SetSelection(const TGridRect& value) {
  TGridRect v = value;
  v.Left = std::clamp(v.Left, fixed_cols_, col_count_ - 1);
  v.Right = std::clamp(v.Right, fixed_cols_, col_count_ - 1);
  v.Top = std::clamp(v.Top, fixed_rows_, row_count_ - 1);
  v.Bottom = std::clamp(v.Bottom, fixed_rows_, row_count_ - 1);
  anchor_ = {v.Left, v.Top};
  FocusCell(v.Right, v.Bottom, false);
  // Without goRangeSelect, FocusCell moves the anchor to the new current cell. Setting it again
  // lets a program select a range even when the user cannot.
  anchor_ = {v.Left, v.Top};
  Invalidate();
}

// Goes through FocusCell, so the number is clamped to the free columns, SelectCell may refuse the
// move, and a selected range shrinks to the new cell.
void TCustomGrid::SetCol(int value) { FocusCell(value, cur_.Y, true); }
void TCustomGrid::SetRow(int value) { FocusCell(cur_.X, value, true); }

void TCustomGrid::FocusCell(int col, int row, bool moveAnchor) {
  col = std::clamp(col, fixed_cols_, col_count_ - 1);
  row = std::clamp(row, fixed_rows_, row_count_ - 1);
  // Staying on the same cell does not ask SelectCell and leaves an open editor alone; at most a
  // selected range shrinks to that cell.
  if (col == cur_.X && row == cur_.Y) {
    if (moveAnchor && !(anchor_ == cur_)) {
      anchor_ = cur_;
      Invalidate();
    }
    return;
  }
  // The question comes before anything is changed, so a refusal leaves cell, selection and editor
  // as they were.
  if (!SelectCell(col, row)) return;
  // Must be read before CommitEditor, which clears editor_shown_. The commit in turn must come
  // before cur_ changes, because it writes the text to the current cell.
  bool editing = editor_shown_;
  if (editing) CommitEditor();
  cur_ = {col, row};
  if (moveAnchor || !options_.Contains(goRangeSelect)) anchor_ = cur_;
  MakeVisible(col, row);
  // An editor that was open moves along to the new cell with that cell's text. It is shown after
  // MakeVisible, since its place is computed from the scrolled position.
  if (editing || (options_.Contains(goAlwaysShowEditor) && options_.Contains(goEditing))) ShowEditor();
  Invalidate();
}

void TCustomGrid::MakeVisible(int col, int row) {
  // Worked out on a copy, so that the scroll bars are updated and TopLeftChanged is called once,
  // and only when the position really differs.
  TGridCoord tl = top_left_;
  if (col < tl.X) tl.X = col;
  if (row < tl.Y) tl.Y = row;
  // Scroll forward until the cell ends inside the client area.
  while (tl.X < col) {
    int right = FixedWidth();
    // With a fixed part of 65, columns of 64, lines of 1 and a client width of 259, going to
    // column 4 from first column 1 ends at 324, which is too far; from column 2 it ends at 259 and
    // fits. A cell wider than the area ends the loop by becoming the first column itself.
    for (int c = tl.X; c <= col; ++c) right += Extent(ColWidths(c)) + (c < col ? grid_line_width_ : 0);
    if (right <= ClientWidth()) break;
    ++tl.X;
  }
  while (tl.Y < row) {
    int bottom = FixedHeight();
    for (int r = tl.Y; r <= row; ++r) bottom += Extent(RowHeights(r)) + (r < row ? grid_line_width_ : 0);
    if (bottom <= ClientHeight()) break;
    ++tl.Y;
  }
  if (!(tl == top_left_)) {
    top_left_ = tl;
    UpdateScrollBars();
    TopLeftChanged();
  }
}

void TCustomGrid::ClampTopLeft() {
  // std::clamp must not get an upper bound below the lower one, which the inner std::max rules
  // out.
  top_left_.X = std::clamp(top_left_.X, fixed_cols_, std::max(fixed_cols_, col_count_ - 1));
  top_left_.Y = std::clamp(top_left_.Y, fixed_rows_, std::max(fixed_rows_, row_count_ - 1));
}

void TCustomGrid::SetTopRow(int value) {
  value = std::clamp(value, fixed_rows_, row_count_ - 1);
  if (value == top_left_.Y) return;
  top_left_.Y = value;
  UpdateScrollBars();
  TopLeftChanged();
}

void TCustomGrid::SetLeftCol(int value) {
  value = std::clamp(value, fixed_cols_, col_count_ - 1);
  if (value == top_left_.X) return;
  top_left_.X = value;
  UpdateScrollBars();
  TopLeftChanged();
}

void TCustomGrid::TopLeftChanged() {
  // With the editor already open, ShowEditor does not reload the text; it only moves the editor,
  // or makes it invisible while the cell is scrolled out of view.
  if (editor_shown_) ShowEditor();  // follows its cell
  Invalidate();
  if (OnTopLeftChanged) OnTopLeftChanged(this);
}

void TCustomGrid::UpdateScrollBars() {
  // Setting range and value makes the bars send valueChanged, which would lead back into
  // ScrollBarMoved with half updated bars. It is a counter, not a flag, because switching a bar on
  // or off can resize the viewport and so call this method again from inside.
  ++updating_scroll_;
  QScrollBar* v = GW(this)->verticalScrollBar();
  QScrollBar* h = GW(this)->horizontalScrollBar();
  // The highest top row that still shows the last row (and likewise columns).
  auto lastStart = [&](int count, int fixed, int avail, auto size) {
    // Adds up sizes from the last row backwards while they fit. For ten rows of 24 with lines of
    // 1, one fixed row and 100 pixels, rows 9 to 6 need 99 and row 5 would make it 124, so 6 is
    // returned. If not even the last row fits, the last row is the answer.
    int used = 0, first = count;
    for (int i = count - 1; i >= fixed; --i) {
      used += Extent(size(i)) + grid_line_width_;
      if (used - grid_line_width_ > avail) break;
      first = i;
    }
    return std::max(fixed, std::min(first, count - 1));
  };
  int maxTop =
      lastStart(row_count_, fixed_rows_, ClientHeight() - FixedHeight(), [&](int r) { return RowHeights(r); });
  int maxLeft = lastStart(col_count_, fixed_cols_, ClientWidth() - FixedWidth(), [&](int c) { return ColWidths(c); });
  // The bar counts from the first free row, so row 6 under one fixed row is value 5. SetTopRow may
  // go beyond maxTop; including top_left_.Y keeps setValue from being cut to a different row than
  // the one shown.
  v->setRange(0, std::max(0, std::max(maxTop, top_left_.Y) - fixed_rows_));
  v->setValue(top_left_.Y - fixed_rows_);
  v->setPageStep(std::max(1, VisibleRowCount()));
  h->setRange(0, std::max(0, std::max(maxLeft, top_left_.X) - fixed_cols_));
  h->setValue(top_left_.X - fixed_cols_);
  h->setPageStep(std::max(1, VisibleColCount()));
  bool vert = scroll_bars_ == ssVertical || scroll_bars_ == ssBoth;
  bool horz = scroll_bars_ == ssHorizontal || scroll_bars_ == ssBoth;
  // A bar appears only when the ScrollBars setting asks for it and there is somewhere to scroll.
  // ClientWidth and ClientHeight read these policies.
  GW(this)->setVerticalScrollBarPolicy(vert && v->maximum() > 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  GW(this)->setHorizontalScrollBarPolicy(horz && h->maximum() > 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  --updating_scroll_;
}

void TCustomGrid::ScrollBarMoved() {
  if (updating_scroll_) return;
  // The reverse of UpdateScrollBars: value 0 stands for the first free column or row.
  TGridCoord tl{fixed_cols_ + GW(this)->horizontalScrollBar()->value(),
                fixed_rows_ + GW(this)->verticalScrollBar()->value()};
  if (tl == top_left_) return;
  top_left_ = tl;
  ClampTopLeft();
  TopLeftChanged();
}

void TCustomGrid::Resized() {
  TWinControl::Resized();
  // How many rows and columns fit depends on the new size, and an open editor may now be cut
  // differently at the edge.
  UpdateScrollBars();
  if (editor_shown_) ShowEditor();
}

void TCustomGrid::InvalidateCell(int col, int row) {
  // A cell that is not in view gives an empty rectangle and causes no repaint. The update is
  // widened by the line width, since the lines lie outside the cell's rectangle.
  TRect r = CellRect(col, row);
  if (r.Width() > 0)
    Viewport()->update(QRect(r.Left, r.Top, r.Width() + grid_line_width_, r.Height() + grid_line_width_));
}

// --- painting ------------------------------------------------------------------

void TCustomGrid::Paint(QPainter& painter) {
  QColor back = vcl::ToQColor(Color());
  // The whole area is filled first, because the space beyond the last row and column, and lines
  // that are switched off, are not painted by any cell.
  painter.fillRect(Viewport()->rect(), back);
  TGridRect sel = Selection();
  bool focused = Focused();
  QColor line = vcl::ToQColor(clSilver), fixedLine = vcl::ToQColor(clBlack);
  auto paintCell = [&](int c, int r) {
    TRect cr = CellRect(c, r);
    if (cr.Width() <= 0 || cr.Height() <= 0) return;
    bool fixed = c < fixed_cols_ || r < fixed_rows_;
    TGridDrawState state;
    if (fixed) state.Include(gdFixed);
    bool isCur = c == cur_.X && r == cur_.Y;
    if (!fixed && isCur) state.Include(gdFocused);
    bool inSel = !fixed && c >= sel.Left && c <= sel.Right && r >= sel.Top && r <= sel.Bottom;
    // The current cell counts as selected only in row selection or when
    // asked to draw it so.
    if (inSel && (!isCur || options_.Contains(goRowSelect) || options_.Contains(goDrawFocusSelected)))
      state.Include(gdSelected);
    // Saving and clipping per cell keeps whatever DrawCell draws or sets on the painter from
    // reaching the neighbouring cells.
    painter.save();
    painter.setClipRect(QRect(cr.Left, cr.Top, cr.Width(), cr.Height()));
    canvas_->SetPainter(&painter, cr);
    // Font, pen and brush are set anew for each cell, since a handler may have changed them on the
    // shared canvas while drawing the previous one.
    canvas_->SetFont(Font());
    canvas_->Pen()->SetColor(clBlack);
    canvas_->Pen()->SetStyle(psSolid);
    canvas_->Brush()->SetStyle(bsSolid);
    if (state.Contains(gdSelected)) {
      canvas_->Brush()->SetColor(clHighlight);
      canvas_->Font()->SetColor(clHighlightText);
    } else {
      canvas_->Brush()->SetColor(fixed ? fixed_color_ : Color());
    }
    try {
      // The background comes before DrawCell so that text and handlers draw over it. With
      // DefaultDrawing off, the cell is left entirely to DrawCell, though the brush and font are
      // already set up for it.
      if (DefaultDrawing) canvas_->FillRect(cr);
      DrawCell(c, r, cr, state);
      if (DefaultDrawing && fixed) {
        // Fixed cells look raised.
        painter.setPen(vcl::ToQColor(clBtnHighlight));
        painter.drawLine(cr.Left, cr.Top, cr.Right - 1, cr.Top);
        painter.drawLine(cr.Left, cr.Top, cr.Left, cr.Bottom - 1);
        painter.setPen(vcl::ToQColor(clBtnShadow));
        painter.drawLine(cr.Left, cr.Bottom - 1, cr.Right - 1, cr.Bottom - 1);
        painter.drawLine(cr.Right - 1, cr.Top, cr.Right - 1, cr.Bottom - 1);
      }
      // The focus frame comes last, on top of what the handler drew. An open editor covers the
      // cell, so no frame is drawn then.
      if (DefaultDrawing && isCur && focused && !fixed && !options_.Contains(goRowSelect) && !editor_shown_)
        canvas_->DrawFocusRect(cr);
    } catch (...) {
      // The painter lives only as long as the paint event, so the canvas must let go of it on
      // failure too, and the saved state has to be restored before the exception goes on.
      canvas_->SetPainter(nullptr, TRect());
      painter.restore();
      throw;
    }
    canvas_->SetPainter(nullptr, TRect());
    painter.restore();
    // Grid lines right of and below the cell.
    if (grid_line_width_ > 0) {
      bool vert = options_.Contains(fixed ? goFixedVertLine : goVertLine);
      bool horz = options_.Contains(fixed ? goFixedHorzLine : goHorzLine);
      QColor lc = fixed ? fixedLine : line;
      // Uses the full size, not the cut rectangle. A cell of 64 starting at 260 has its line at
      // 324; in an area 300 wide a line placed by the cut rectangle would wrongly appear at its
      // edge.
      int full = ColWidths(c) < 0 ? 0 : Extent(ColWidths(c));
      int fullH = RowHeights(r) < 0 ? 0 : Extent(RowHeights(r));
      int left = ColLeft(c), top = RowTop(r);
      if (vert) painter.fillRect(QRect(left + full, top, grid_line_width_, fullH + grid_line_width_), lc);
      if (horz) painter.fillRect(QRect(left, top + fullH, full + grid_line_width_, grid_line_width_), lc);
    }
  };
  int w = ClientWidth(), h = ClientHeight();
  for (int r = 0; r < row_count_; ++r) {
    if (r >= fixed_rows_ && r < top_left_.Y) continue;
    // Rows follow each other downwards, so the first one below the client area ends the work; the
    // same holds for columns to the right. A grid with many rows thus stops soon after the visible
    // ones.
    if (RowTop(r) >= h) break;
    for (int c = 0; c < col_count_; ++c) {
      if (c >= fixed_cols_ && c < top_left_.X) continue;
      if (ColLeft(c) >= w) break;
      paintCell(c, r);
    }
  }
}

// --- mouse and keys -------------------------------------------------------

namespace {
// Pixels on either side of a column's right edge where it can be grabbed: an edge at 64 reacts
// from 61 to 67.
constexpr int kSizingMargin = 3;
}  // namespace

bool TCustomGrid::SizingBorder(int x, int y, int& col) const {
  // Columns are sized only in the fixed rows, so a grid without fixed rows offers no sizing. The
  // column number is written only when the answer is true.
  if (!options_.Contains(goColSizing) || y >= FixedHeight()) return false;
  for (int c = 0; c < col_count_; ++c) {
    if (c >= fixed_cols_ && c < top_left_.X) continue;
    int right = ColLeft(c) + Extent(ColWidths(c));
    if (right > ClientWidth() + kSizingMargin) break;
    if (std::abs(x - right) <= kSizingMargin) {
      col = c;
      return true;
    }
  }
  return false;
}

void TCustomGrid::DoMouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TWinControl::DoMouseDown(button, shift, x, y);
  // The second press of a double click is left to DoDblClick.
  if (button != mbLeft || shift.Contains(ssDouble)) return;
  // The position is relative to the outer widget, whereas the cells are measured from the
  // viewport, which lies inside the frame.
  QPoint vp = Viewport()->mapFrom(Widget(), QPoint(x, y));
  if (CanFocus() && !Focused()) SetFocus();
  int col = -1;
  // Tested before the cells, because the grabbing zone overlaps the cells on both sides of the
  // edge. The column's left side is remembered, and the drag computes the width from it.
  if (SizingBorder(vp.x(), vp.y(), col)) {
    state_ = gsColSizing;
    sizing_index_ = col;
    sizing_start_ = ColLeft(col);
    return;
  }
  TGridCoord cell = MouseCoord(vp.x(), vp.y());
  // Covers both a press on a fixed cell and one outside the cells: MouseCoord then gives -1, which
  // is below any number of fixed columns, even 0.
  if (cell.X < fixed_cols_ || cell.Y < fixed_rows_) return;
  bool extend = shift.Contains(ssShift) && options_.Contains(goRangeSelect);
  // A press on the cell that is already current opens the editor instead of starting a selection,
  // so state_ remains as it was.
  if (cell.X == cur_.X && cell.Y == cur_.Y && options_.Contains(goEditing) && !extend && Focused()) {
    ShowEditor();
    return;
  }
  FocusCell(cell.X, cell.Y, !extend);
  state_ = gsSelecting;
}

void TCustomGrid::DoMouseMove(TShiftState shift, int x, int y) {
  TWinControl::DoMouseMove(shift, x, y);
  QPoint vp = Viewport()->mapFrom(Widget(), QPoint(x, y));
  if (state_ == gsColSizing) {
    // The width is the distance from the column's left side. It stops at 0, since a drag far to
    // the left would otherwise yield -1 and hide the column.
    SetColWidths(sizing_index_, std::max(0, vp.x() - sizing_start_));
    return;
  }
  if (state_ == gsSelecting && options_.Contains(goRangeSelect) && !options_.Contains(goRowSelect)) {
    TGridCoord cell = MouseCoord(vp.x(), vp.y());
    // The anchor stays where the button went down and only the moving corner follows the mouse.
    // Fixed cells and places outside the grid leave the selection as it is.
    if (cell.X >= fixed_cols_ && cell.Y >= fixed_rows_) FocusCell(cell.X, cell.Y, false);
  }
  int col;
  Viewport()->setCursor(state_ == gsNormal && SizingBorder(vp.x(), vp.y(), col) ? Qt::SplitHCursor : Qt::ArrowCursor);
}

void TCustomGrid::DoMouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  state_ = gsNormal;
  sizing_index_ = -1;
  TWinControl::DoMouseUp(button, shift, x, y);
}

void TCustomGrid::DoDblClick() {
  TWinControl::DoDblClick();
  if (options_.Contains(goEditing)) ShowEditor();
}

bool TCustomGrid::DoKeyDown(unsigned short& key, TShiftState shift) {
  if (TWinControl::DoKeyDown(key, shift)) return true;
  bool extend = shift.Contains(ssShift) && options_.Contains(goRangeSelect);
  int page = std::max(1, VisibleRowCount());
  // The target may run outside the grid here; FocusCell clamps it. Page up from row 3 with a page
  // of 10 gives -7 and ends on the first free row.
  TGridCoord to = cur_;
  switch (key) {
    case VK_LEFT: to.X -= 1; break;
    case VK_RIGHT: to.X += 1; break;
    case VK_UP: to.Y -= 1; break;
    case VK_DOWN: to.Y += 1; break;
    case VK_PRIOR: to.Y -= page; break;
    case VK_NEXT: to.Y += page; break;
    case VK_HOME:
      if (shift.Contains(ssCtrl)) to.Y = fixed_rows_;
      to.X = fixed_cols_;
      break;
    case VK_END:
      if (shift.Contains(ssCtrl)) to.Y = row_count_ - 1;
      to.X = col_count_ - 1;
      break;
    case VK_TAB:
      if (!options_.Contains(goTabs)) return false;
      // Shift means backwards with Tab, so it must not extend the selection as it does with the
      // arrow keys.
      extend = false;
      if (shift.Contains(ssShift)) {
        if (to.X > fixed_cols_) --to.X;
        else if (to.Y > fixed_rows_) to = {col_count_ - 1, to.Y - 1};
      } else {
        if (to.X < col_count_ - 1) ++to.X;
        else if (to.Y < row_count_ - 1) to = {fixed_cols_, to.Y + 1};
      }
      break;
    case VK_F2:
      if (!options_.Contains(goEditing)) return false;
      // F2 edits the text as it stands: the caret goes after it.
      {
        const bool opening = !editor_shown_;
        ShowEditor();
        // Only a freshly opened editor gets its caret moved, which also removes the selection of
        // the whole text; a caret the user has already placed is kept. ShowEditor may refuse to
        // open, hence the second test.
        if (opening && editor_shown_) editor_->setCursorPosition(static_cast<int>(editor_->text().size()));
      }
      return true;
    default: return false;
  }
  FocusCell(to.X, to.Y, !extend);
  return true;
}

bool TCustomGrid::DoKeyPress(char& key) {
  if (TWinControl::DoKeyPress(key)) return true;
  // The cast matters where char is signed: characters above 127 would otherwise be negative and be
  // taken for control characters.
  if (!options_.Contains(goEditing) || static_cast<unsigned char>(key) < 32) {
    if (key == 13 && options_.Contains(goEditing)) {
      ShowEditor();
      return true;
    }
    return false;
  }
  // Typing starts the editor: the typed character replaces the cell's text
  // (selected whole when the editor opens), within the cell's edit mask.
  ShowEditor();
  if (editor_shown_) {
    editor_->insert(QStringFromAnsi(AnsiString(1, key)));
    EditorTextEdited();
  }
  return true;
}

// --- editing ---------------------------------------------------------------

bool TCustomGrid::CanEditShow() const {
  // Row selection rules out editing even with goEditing set, and fixed cells are not edited.
  return options_.Contains(goEditing) && !options_.Contains(goRowSelect) && cur_.X >= fixed_cols_ &&
         cur_.Y >= fixed_rows_;
}

bool TCustomGrid::EditorMode() const { return editor_shown_; }

void TCustomGrid::SetEditorMode(bool value) {
  if (value) ShowEditor();
  else if (editor_shown_) {
    CommitEditor();
    HideEditor();
  }
}

void TCustomGrid::ShowEditor() {
  if (!CanEditShow()) return;
  TRect r = CellRect(cur_.X, cur_.Y);
  if (!editor_) {
    // Created at the first use and then kept for all cells. The viewport is its parent, so it is
    // clipped to the viewport and destroyed with it.
    editor_ = new QLineEdit(Viewport());
    editor_->setFrame(false);
    editor_->installEventFilter(new vcl::EditorKeys(editor_, this));
    QObject::connect(editor_, &QLineEdit::textEdited, editor_,
                     [this](const QString&) { vcl::Guarded(this, [this] { EditorTextEdited(); }); });
  }
  if (!editor_shown_) {
    // Reached only on opening, not when an open editor is moved, so typed text is not overwritten.
    // The mask goes in before the text because QLineEdit fits the text to the mask in force.
    editor_->setInputMask(QtInputMask(GetEditMask(cur_.X, cur_.Y)));
    // Kept as the cell's text for Escape, since typing changes the cell at once.
    editor_original_ = GetEditText(cur_.X, cur_.Y);
    editor_->setText(QStringFromAnsi(editor_original_));
    // The whole text selected: what the user types replaces it.
    editor_->selectAll();
  }
  editor_->setFont(vcl::ToQFont(*Font()));
  editor_->setGeometry(r.Left, r.Top, std::max(r.Width(), 1), std::max(r.Height(), 1));
  // A cell scrolled out of view hides the widget, but editor_shown_ stays true: editing goes on,
  // and the editor reappears when its cell comes back.
  editor_->setVisible(r.Width() > 0);
  editor_shown_ = true;
  if (Focused() || Widget()->hasFocus()) editor_->setFocus();
  Invalidate();
}

void TCustomGrid::HideEditor() {
  if (!editor_shown_) return;
  editor_shown_ = false;
  // Must be asked before hide, because a hidden widget loses the focus. Without handing it back,
  // the grid would stop getting keys.
  bool hadFocus = editor_->hasFocus();
  editor_->hide();
  if (hadFocus) Widget()->setFocus();
  Invalidate();
}

void TCustomGrid::CommitEditor() {
  if (!editor_shown_) return;
  AnsiString text = AnsiFromQString(editor_->text());
  // Writes to the current cell, so callers must commit before they change cur_. The focus is not
  // touched; callers such as EditorKey move it to the grid themselves.
  SetEditText(cur_.X, cur_.Y, text);
  editor_shown_ = false;
  editor_->hide();
}

void TCustomGrid::EditorTextEdited() {
  // Runs at each change while typing, so the cell and any OnSetEditText handler follow the editor
  // without waiting for a commit.
  if (editor_shown_) SetEditText(cur_.X, cur_.Y, AnsiFromQString(editor_->text()));
}

void TCustomGrid::EditorKey(int qtKey, bool& handled) {
  handled = true;
  switch (qtKey) {
    case Qt::Key_Escape:
      // The cell gets back the text it had before editing.
      SetEditText(cur_.X, cur_.Y, editor_original_);
      editor_shown_ = false;
      editor_->hide();
      Widget()->setFocus();
      Invalidate();
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      CommitEditor();
      Widget()->setFocus();
      Invalidate();
      break;
    case Qt::Key_Up:
    case Qt::Key_Down: {
      // After the commit editor_shown_ is false, so FocusCell moves on without opening the editor
      // in the next cell, unless goAlwaysShowEditor asks for it.
      CommitEditor();
      Widget()->setFocus();
      FocusCell(cur_.X, cur_.Y + (qtKey == Qt::Key_Up ? -1 : 1), true);
      break;
    }
    case Qt::Key_Tab:
      if (!options_.Contains(goTabs)) {
        // Without goTabs the key goes back to Qt, which can then move the focus to another
        // control.
        handled = false;
        break;
      }
      CommitEditor();
      Widget()->setFocus();
      if (cur_.X < col_count_ - 1) FocusCell(cur_.X + 1, cur_.Y, true);
      else if (cur_.Y < row_count_ - 1) FocusCell(fixed_cols_, cur_.Y + 1, true);
      break;
    default: handled = false;
  }
}

// --- moving columns and rows ---------------------------------------------

void TCustomGrid::MoveColumn(int from, int to) {
  if (from < 0 || from >= col_count_) TList::Error(rtl::kListIndexError, from);
  if (to < 0 || to >= col_count_) TList::Error(rtl::kListIndexError, to);
  if (from == to) return;
  if (!col_widths_.empty()) {
    // The target is the column's index after the move. Widths 10, 20, 30, 40 with a move from 0 to
    // 2 become 20, 30, 40 and then 20, 30, 10, 40. With default widths throughout there is nothing
    // to reorder.
    int w = col_widths_[static_cast<std::size_t>(from)];
    col_widths_.erase(col_widths_.begin() + from);
    col_widths_.insert(col_widths_.begin() + to, w);
  }
  // The base class owns only the sizes; descendants move their cell contents in this hook before
  // the repaint.
  ColumnMoved(from, to);
  Invalidate();
}

void TCustomGrid::MoveRow(int from, int to) {
  if (from < 0 || from >= row_count_) TList::Error(rtl::kListIndexError, from);
  if (to < 0 || to >= row_count_) TList::Error(rtl::kListIndexError, to);
  if (from == to) return;
  if (!row_heights_.empty()) {
    int h = row_heights_[static_cast<std::size_t>(from)];
    row_heights_.erase(row_heights_.begin() + from);
    row_heights_.insert(row_heights_.begin() + to, h);
  }
  RowMoved(from, to);
  Invalidate();
}

void TCustomGrid::ColumnMoved(int, int) {}
void TCustomGrid::RowMoved(int, int) {}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TDrawGrid) {
  c.Property("BorderStyle", &TCustomGrid::BorderStyle, &TCustomGrid::SetBorderStyle);
  c.Property("ColCount", &TCustomGrid::ColCount, &TCustomGrid::SetColCount);
  c.Property("DefaultColWidth", &TCustomGrid::DefaultColWidth, &TCustomGrid::SetDefaultColWidth);
  // A plain field without a setter, so changing it does not repaint the grid.
  c.Property("DefaultDrawing", &TCustomGrid::DefaultDrawing);
  c.Property("DefaultRowHeight", &TCustomGrid::DefaultRowHeight, &TCustomGrid::SetDefaultRowHeight);
  c.Property("FixedColor", &TCustomGrid::FixedColor, &TCustomGrid::SetFixedColor).Type("TColor");
  c.Property("FixedCols", &TCustomGrid::FixedCols, &TCustomGrid::SetFixedCols);
  c.Property("FixedRows", &TCustomGrid::FixedRows, &TCustomGrid::SetFixedRows);
  c.Property("GridLineWidth", &TCustomGrid::GridLineWidth, &TCustomGrid::SetGridLineWidth);
  c.Property("Options", &TCustomGrid::Options, &TCustomGrid::SetOptions);
  c.Property("RowCount", &TCustomGrid::RowCount, &TCustomGrid::SetRowCount);
  c.Property("ScrollBars", &TCustomGrid::ScrollBars, &TCustomGrid::SetScrollBars);
  c.Event("OnColumnMoved", &TDrawGrid::OnColumnMoved);
  c.Event("OnDrawCell", &TDrawGrid::OnDrawCell);
  c.Event("OnGetEditMask", &TDrawGrid::OnGetEditMask);
  c.Event("OnGetEditText", &TDrawGrid::OnGetEditText);
  c.Event("OnRowMoved", &TDrawGrid::OnRowMoved);
  c.Event("OnSelectCell", &TDrawGrid::OnSelectCell);
  c.Event("OnSetEditText", &TDrawGrid::OnSetEditText);
  c.Event("OnTopLeftChanged", &TCustomGrid::OnTopLeftChanged);
}

void TDrawGrid::DrawCell(int col, int row, const TRect& rect, TGridDrawState state) {
  if (OnDrawCell) OnDrawCell(this, col, row, rect, state);
}

bool TDrawGrid::SelectCell(int col, int row) {
  // Without a handler, every cell may be selected. A handler that sets this to false makes
  // FocusCell leave the current cell unchanged.
  bool can = true;
  if (OnSelectCell) OnSelectCell(this, col, row, can);
  return can;
}

AnsiString TDrawGrid::GetEditText(int col, int row) {
  AnsiString value;
  if (OnGetEditText) OnGetEditText(this, col, row, value);
  return value;
}

AnsiString TDrawGrid::GetEditMask(int col, int row) {
  // Stays empty without a handler, which QtInputMask turns into no mask, so any text can be typed.
  AnsiString value;
  if (OnGetEditMask) OnGetEditMask(this, col, row, value);
  return value;
}

void TDrawGrid::SetEditText(int col, int row, const AnsiString& value) {
  if (OnSetEditText) OnSetEditText(this, col, row, value);
}

void TDrawGrid::ColumnMoved(int from, int to) {
  if (OnColumnMoved) OnColumnMoved(this, from, to);
}

void TDrawGrid::RowMoved(int from, int to) {
  if (OnRowMoved) OnRowMoved(this, from, to);
}

// ---------------------------------------------------------------------------
// A column or a row of a string grid as a string list.
class TStringGridStrings : public TStrings {
  ZOT_CLASS(TStringGridStrings, TStrings)
 public:
  // The list holds no strings of its own; it reads and writes the grid's cells. For a column,
  // index_ is the column and list positions are rows; for a row it is the other way round.
  TStringGridStrings(TStringGrid* grid, bool column, int index) : grid_(grid), column_(column), index_(index) {}
  // Puts the string into the first empty cell; -1 when there is none.
  int Add(const AnsiString& s) override {
    for (int i = 0; i < GetCount(); ++i)
      if (Get(i).empty()) {
        Put(i, s);
        return i;
      }
    return -1;
  }
  void Clear() override {
    // The number of entries is given by the grid, so clearing empties texts and objects but leaves
    // the count as it is.
    for (int i = 0; i < GetCount(); ++i) {
      Put(i, AnsiString());
      PutObject(i, nullptr);
    }
  }
  void Delete(int) override { throw EInvalidOperation("Cannot insert or delete rows from grid"); }
  void Insert(int, const AnsiString&) override { throw EInvalidOperation("Cannot insert or delete rows from grid"); }

 protected:
  AnsiString Get(int i) const override { return column_ ? grid_->Cells(index_, i) : grid_->Cells(i, index_); }
  // Fixed cells are included, so in a grid with one fixed row entry 0 of a column is its heading.
  int GetCount() const override { return column_ ? grid_->RowCount() : grid_->ColCount(); }
  TObject* GetObject(int i) const override { return column_ ? grid_->Objects(index_, i) : grid_->Objects(i, index_); }
  void Put(int i, const AnsiString& s) override {
    if (column_) grid_->SetCells(index_, i, s);
    else grid_->SetCells(i, index_, s);
  }
  void PutObject(int i, TObject* o) override {
    if (column_) grid_->SetObjects(index_, i, o);
    else grid_->SetObjects(i, index_, o);
  }

 private:
  // Not owned. The grid itself owns these lists, in col_views_ and row_views_.
  TStringGrid* grid_;
  bool column_;
  int index_;
};

ZOT_CLASS_INFO(TStringGridStrings) {}

ZOT_CLASS_INFO(TStringGrid) {}

TStringGrid::TStringGrid(TComponent* owner) : TDrawGrid(owner) { SizeChanged(0, 0); }

TStringGrid::~TStringGrid() = default;

void TStringGrid::CheckCell(int col, int row) const {
  // Only negative numbers are errors; cells beyond the present size of the grid may be read and
  // written.
  if (col < 0) TList::Error(rtl::kListIndexError, col);
  if (row < 0) TList::Error(rtl::kListIndexError, row);
}

TStringGrid::Cell& TStringGrid::At(int col, int row) {
  CheckCell(col, row);
  // Cells outside the grid are kept, as the class library's sparse storage keeps them.
  if (static_cast<std::size_t>(row) >= cells_.size()) cells_.resize(static_cast<std::size_t>(row) + 1);
  // Storage is by row and grows only as far as it is written, so rows may differ in length. The
  // returned reference is good only until the storage grows or is trimmed.
  auto& line = cells_[static_cast<std::size_t>(row)];
  if (static_cast<std::size_t>(col) >= line.size()) line.resize(static_cast<std::size_t>(col) + 1);
  return line[static_cast<std::size_t>(col)];
}

const TStringGrid::Cell& TStringGrid::At(int col, int row) const {
  // Reading must not enlarge the storage, so all cells not stored yet share this one empty cell.
  static const Cell empty;
  CheckCell(col, row);
  if (static_cast<std::size_t>(row) >= cells_.size()) return empty;
  const auto& line = cells_[static_cast<std::size_t>(row)];
  if (static_cast<std::size_t>(col) >= line.size()) return empty;
  return line[static_cast<std::size_t>(col)];
}

AnsiString TStringGrid::Cells(int col, int row) const { return At(col, row).text; }

void TStringGrid::SetCells(int col, int row, const AnsiString& value) {
  Cell& c = At(col, row);
  // An unchanged text causes no repaint. This matters on commit, when the editor's text has
  // usually been stored already while typing.
  if (c.text == value) return;
  c.text = value;
  InvalidateCell(col, row);
}

TObject* TStringGrid::Objects(int col, int row) const { return At(col, row).object; }

void TStringGrid::SetObjects(int col, int row, TObject* value) { At(col, row).object = value; }

TStrings* TStringGrid::Cols(int index) {
  if (index < 0 || index >= ColCount()) TList::Error(rtl::kListIndexError, index);
  // The list for a column is made when first asked for and then reused. Growing the vector moves
  // only the owning pointers, so lists handed out earlier stay valid; they belong to the grid and
  // must not be deleted by the caller.
  if (col_views_.size() <= static_cast<std::size_t>(index)) col_views_.resize(static_cast<std::size_t>(index) + 1);
  auto& v = col_views_[static_cast<std::size_t>(index)];
  if (!v) v = std::make_unique<TStringGridStrings>(this, true, index);
  return v.get();
}

TStrings* TStringGrid::Rows(int index) {
  if (index < 0 || index >= RowCount()) TList::Error(rtl::kListIndexError, index);
  if (row_views_.size() <= static_cast<std::size_t>(index)) row_views_.resize(static_cast<std::size_t>(index) + 1);
  auto& v = row_views_[static_cast<std::size_t>(index)];
  if (!v) v = std::make_unique<TStringGridStrings>(this, false, index);
  return v.get();
}

void TStringGrid::DrawCell(int col, int row, const TRect& rect, TGridDrawState state) {
  // Uses the font and brush that Paint has set for the cell's state. The text is drawn before
  // OnDrawCell, so a handler can paint over it.
  if (DefaultDrawing) Canvas()->TextRect(rect, rect.Left + 2, rect.Top + 2, Cells(col, row));
  TDrawGrid::DrawCell(col, row, rect, state);
}

AnsiString TStringGrid::GetEditText(int col, int row) {
  // The handler starts from the cell's own text and may change it, whereas the inherited method
  // would start from an empty string.
  AnsiString value = Cells(col, row);
  if (OnGetEditText) OnGetEditText(this, col, row, value);
  return value;
}

void TStringGrid::SetEditText(int col, int row, const AnsiString& value) {
  // Stored before the event, so a handler that reads Cells finds the new text.
  SetCells(col, row, value);
  TDrawGrid::SetEditText(col, row, value);
}

// Runs after the counts have changed and therefore ignores the old ones. It only shrinks; At adds
// storage when it is needed. Text cut off here does not come back when the grid grows again, and
// lists from Cols or Rows for removed indexes are destroyed, so pointers to them must not be kept.
void TStringGrid::SizeChanged(int, int) {
  // Cells of removed rows and columns go.
  if (cells_.size() > static_cast<std::size_t>(RowCount())) cells_.resize(static_cast<std::size_t>(RowCount()));
  for (auto& line : cells_)
    if (line.size() > static_cast<std::size_t>(ColCount())) line.resize(static_cast<std::size_t>(ColCount()));
  if (col_views_.size() > static_cast<std::size_t>(ColCount()))
    col_views_.resize(static_cast<std::size_t>(ColCount()));
  if (row_views_.size() > static_cast<std::size_t>(RowCount()))
    row_views_.resize(static_cast<std::size_t>(RowCount()));
}

void TStringGrid::ColumnMoved(int from, int to) {
  for (auto& line : cells_) {
    // Rows may be stored shorter than the grid is wide, so they are filled up first; otherwise the
    // positions from and to could lie past the end. Rows with no storage at all are empty and need
    // no move.
    if (line.size() < static_cast<std::size_t>(ColCount())) line.resize(static_cast<std::size_t>(ColCount()));
    Cell c = line[static_cast<std::size_t>(from)];
    line.erase(line.begin() + from);
    line.insert(line.begin() + to, c);
  }
  TDrawGrid::ColumnMoved(from, to);
}

void TStringGrid::RowMoved(int from, int to) {
  // As with columns, the storage is brought to full length so that both positions exist. The row
  // is copied before erase, which would destroy it.
  if (cells_.size() < static_cast<std::size_t>(RowCount())) cells_.resize(static_cast<std::size_t>(RowCount()));
  auto line = cells_[static_cast<std::size_t>(from)];
  cells_.erase(cells_.begin() + from);
  cells_.insert(cells_.begin() + to, line);
  TDrawGrid::RowMoved(from, to);
}
