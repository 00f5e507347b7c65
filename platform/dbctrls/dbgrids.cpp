// The data grid: columns, the data link and the grid's drawing, keys and
// editing over the dataset's window of record buffers.
#include "platform/dbctrls/dbgrids.h"

#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QLineEdit>
#include <algorithm>

#include "platform/rtl/classinfo.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/qtbridge_controls.h"
#include "platform/vcl/qtstring.h"
#include "platform/vcl/vclinfo.h"

namespace {

// Width in pixels of grid column 0 while the indicator is shown; InternalLayout sets it again on
// every layout.
constexpr int kIndicatorWidth = 11;

// The digit 0 stands for an average character. The floor of 1 keeps a font without a usable glyph
// from giving a column no width per character.
int CharWidth(const TFont* font) {
  QFontMetrics fm(vcl::ToQFont(*font));
  return std::max(1, fm.horizontalAdvance(QLatin1Char('0')));
}

int TextWidthOf(const TFont* font, const AnsiString& text) {
  QFontMetrics fm(vcl::ToQFont(*font));
  return fm.horizontalAdvance(QStringFromAnsi(text));
}

}  // namespace

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TColumnTitle) {
  c.Property("Alignment", &TColumnTitle::Alignment, &TColumnTitle::SetAlignment);
  c.Property("Caption", &TColumnTitle::Caption, &TColumnTitle::SetCaption);
  c.Property("Color", &TColumnTitle::Color, &TColumnTitle::SetColor).Type("TColor");
  c.Property("Font", &TColumnTitle::Font, &TColumnTitle::SetFont);
}

TColumnTitle::TColumnTitle(TColumn* column) : column_(column), font_(std::make_unique<TFont>()) {
  // A change made through the pointer that Font() hands out counts as an assignment too, because
  // the font itself reports it.
  font_->OnChange = [this](TObject*) { column_->Touch(cvTitleFont); };
}

TColumnTitle::~TColumnTitle() = default;

// An assigned caption wins, even an empty one; then comes the field's label, and the bare field
// name serves while no field can be resolved, as with a closed dataset.
AnsiString TColumnTitle::Caption() const {
  if (column_->IsAssigned(cvTitleCaption)) return caption_;
  if (TField* f = column_->Field()) return f->DisplayLabel();
  return column_->FieldName();
}

void TColumnTitle::SetCaption(const AnsiString& value) {
  caption_ = value;
  column_->Touch(cvTitleCaption);
}

void TColumnTitle::SetAlignment(TAlignment value) {
  alignment_ = value;
  column_->Touch(cvTitleAlignment);
}

void TColumnTitle::SetColor(TColor value) {
  color_ = value;
  column_->Touch(cvTitleColor);
}

void TColumnTitle::SetFont(TFont* value) { font_->Assign(value); }

// Copies just the values the source column has assigned. Copying the others would freeze the
// source's inherited values in this title and stop it from following its own field and grid.
void TColumnTitle::Assign(TPersistent* source) {
  if (auto* t = dynamic_cast<TColumnTitle*>(source)) {
    if (t->column_->IsAssigned(cvTitleCaption)) SetCaption(t->caption_);
    if (t->column_->IsAssigned(cvTitleAlignment)) SetAlignment(t->alignment_);
    if (t->column_->IsAssigned(cvTitleColor)) SetColor(t->color_);
    if (t->column_->IsAssigned(cvTitleFont)) SetFont(t->font_.get());
    return;
  }
  TPersistent::Assign(source);
}

TPersistent* TColumnTitle::GetOwner() const { return column_; }

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TColumn) {
  c.Property("Alignment", &TColumn::Alignment, &TColumn::SetAlignment);
  c.Property("Color", &TColumn::Color, &TColumn::SetColor).Type("TColor");
  c.Property("FieldName", &TColumn::FieldName, &TColumn::SetFieldName);
  c.Property("Field", &TColumn::Field, &TColumn::SetField);
  c.Property("Font", &TColumn::Font, &TColumn::SetFont);
  c.Property("PickList", &TColumn::PickList, &TColumn::SetPickList);
  c.Property("ReadOnly", &TColumn::ReadOnly, &TColumn::SetReadOnly);
  c.Property("Title", &TColumn::Title, &TColumn::SetTitle);
  c.Property("Visible", &TColumn::Visible, &TColumn::SetVisible);
  c.Property("Width", &TColumn::Width, &TColumn::SetWidth);
}

// The base starts without a collection and the column joins it in the last statement. Until then
// changes made here reach no grid, and clearing the collection below cannot destroy the column
// being built.
TColumn::TColumn(TCollection* collection)
    : TCollectionItem(nullptr),
      title_(std::make_unique<TColumnTitle>(this)),
      font_(std::make_unique<TFont>()),
      pick_list_(std::make_unique<TStringList>()) {
  if (TCustomDBGrid* g = [&]() -> TCustomDBGrid* {
        auto* cols = dynamic_cast<TDBGridColumns*>(collection);
        return cols ? cols->Grid() : nullptr;
      }()) {
    font_->Assign(g->Font());
    title_->Font()->Assign(g->TitleFont());
    color_ = g->Color();
  }
  // Copying the title font above ran its OnChange and marked cvTitleFont. Emptying the set
  // afterwards lets a new column start with nothing assigned; the handler of font_ is installed
  // after its copy for the same reason.
  assigned_ = TColumnValues();
  font_->OnChange = [this](TObject*) { Touch(cvFont); };
  TCustomDBGrid* g = [&]() -> TCustomDBGrid* {
    auto* cols = dynamic_cast<TDBGridColumns*>(collection);
    return cols ? cols->Grid() : nullptr;
  }();
  // With in_layout_ set, the column is being made by InternalLayout itself and must leave its
  // siblings alone.
  if (g && !g->in_layout_ && g->default_columns_) {
    // The first column added by code or a form file replaces the columns
    // the grid made for the fields.
    g->in_layout_ = true;
    collection->Clear();
    g->default_columns_ = false;
    g->in_layout_ = false;
  }
  SetCollection(collection);
}

// Both handlers reach this column, so they are taken off before the members go; a font reporting a
// change during destruction would otherwise call Touch on a dying object.
TColumn::~TColumn() {
  font_->OnChange = nullptr;
  title_->Font()->OnChange = nullptr;
}

TCustomDBGrid* TColumn::Grid() const {
  auto* cols = dynamic_cast<TDBGridColumns*>(Collection());
  return cols ? cols->Grid() : nullptr;
}

// Marks the value as the column's own, so the getters stop deriving it, and reports the change.
// Outside a layout the report ends in TDBGridColumns::Update, which makes the columns customized
// and lays the grid out again.
void TColumn::Touch(TColumnValue value) {
  assigned_.Include(value);
  Changed(false);
}

void TColumn::SetFieldName(const AnsiString& value) {
  field_name_ = value;
  field_ = nullptr;
  Changed(false);
}

// The field found last is reused while it belongs to a dataset; otherwise it is looked up by name
// in the grid's active dataset. The result is null without a grid, without a name or while the
// dataset is closed, so callers have to test it.
TField* TColumn::Field() const {
  if (field_ && field_->DataSet()) return field_;
  field_ = nullptr;
  TCustomDBGrid* g = Grid();
  if (!g || field_name_.empty()) return nullptr;
  TDataSet* ds = g->DataLink()->DataSet();
  if (ds && ds->Active()) field_ = ds->FindField(field_name_);
  return field_;
}

// The name is stored with the pointer because InternalLayout drops the pointer on each layout and
// Field() then finds the field again by name.
void TColumn::SetField(TField* value) {
  field_ = value;
  field_name_ = value ? value->FieldName() : AnsiString();
  Changed(false);
}

// Unless assigned, the width fits the larger of data and title, each with 4 pixels of margin. With
// DisplayWidth 10 and 7 pixels a character the data needs 10 * 7 + 4 = 74; a title 90 pixels wide
// needs 94, so the column gets 94.
int TColumn::Width() const {
  if (IsAssigned(cvWidth)) return width_;
  TCustomDBGrid* g = Grid();
  TField* f = Field();
  if (!g || !f) return g ? g->DefaultColWidth() : width_;
  int w = f->DisplayWidth() * CharWidth(font_.get()) + 4;
  int t = TextWidthOf(title_->Font(), title_->Caption()) + 4;
  return std::max(w, t);
}

void TColumn::SetWidth(int value) {
  width_ = value;
  Touch(cvWidth);
}

TAlignment TColumn::Alignment() const {
  if (IsAssigned(cvAlignment)) return alignment_;
  if (TField* f = Field()) return f->Alignment();
  return taLeftJustify;
}

void TColumn::SetAlignment(TAlignment value) {
  alignment_ = value;
  Touch(cvAlignment);
}

// An unassigned color is read from the grid at each call, so a later change of the grid's color
// shows at once; the copy taken by the constructor serves only a column without a grid.
TColor TColumn::Color() const {
  if (IsAssigned(cvColor)) return color_;
  TCustomDBGrid* g = Grid();
  return g ? g->Color() : color_;
}

void TColumn::SetColor(TColor value) {
  color_ = value;
  Touch(cvColor);
}

void TColumn::SetFont(TFont* value) { font_->Assign(value); }

// The column can tighten the field's rule but not loosen it: SetReadOnly(false) on a read-only
// field still gives true.
bool TColumn::ReadOnly() const {
  if (read_only_) return true;
  TField* f = Field();
  return f && f->ReadOnly();
}

void TColumn::SetReadOnly(bool value) {
  read_only_ = value;
  Touch(cvReadOnly);
}

void TColumn::SetVisible(bool value) {
  if (visible_ == value) return;
  visible_ = value;
  Changed(false);
}

void TColumn::SetPickList(TStrings* value) { pick_list_->Assign(value); }

// Values such as width_ keep their old contents, which no longer count once assigned_ is empty.
// read_only_ has to be reset by hand, because ReadOnly() looks at it without asking assigned_.
void TColumn::RestoreDefaults() {
  assigned_ = TColumnValues();
  read_only_ = false;
  if (TCustomDBGrid* g = Grid()) {
    // The handler is off during the copy; otherwise the grid's font would be marked as assigned
    // again right after the set was emptied.
    font_->OnChange = nullptr;
    font_->Assign(g->Font());
    font_->OnChange = [this](TObject*) { Touch(cvFont); };
  }
  Changed(false);
}

AnsiString TColumn::GetDisplayName() const {
  return field_name_.empty() ? TCollectionItem::GetDisplayName() : field_name_;
}

void TColumn::Assign(TPersistent* source) {
  if (auto* c = dynamic_cast<TColumn*>(source)) {
    field_name_ = c->field_name_;
    // The source may belong to another grid and dataset, so only the name is taken over and
    // Field() resolves it against this column's own grid.
    field_ = nullptr;
    visible_ = c->visible_;
    if (c->IsAssigned(cvWidth)) SetWidth(c->width_);
    if (c->IsAssigned(cvAlignment)) SetAlignment(c->alignment_);
    if (c->IsAssigned(cvColor)) SetColor(c->color_);
    if (c->IsAssigned(cvFont)) SetFont(c->font_.get());
    if (c->IsAssigned(cvReadOnly)) SetReadOnly(c->read_only_);
    title_->Assign(c->title_.get());
    pick_list_->Assign(c->pick_list_.get());
    Changed(false);
    return;
  }
  TCollectionItem::Assign(source);
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TDBGridColumns) {}

TDBGridColumns::TDBGridColumns(TCustomDBGrid* grid) : TCollection(TColumn::StaticClass()), grid_(grid) {}

TPersistent* TDBGridColumns::GetOwner() const { return grid_; }

TDBGridColumnsState TDBGridColumns::State() const { return grid_->default_columns_ ? csDefault : csCustomized; }

// Going to csDefault discards the present columns, since the layout rebuilds them from the
// dataset's fields. Going to csCustomized keeps them as they stand and only stops that rebuilding.
void TDBGridColumns::SetState(TDBGridColumnsState value) {
  if (value == State()) return;
  if (value == csDefault) {
    grid_->default_columns_ = true;
    grid_->LayoutChanged();
  } else {
    grid_->default_columns_ = false;
  }
}

// Makes one customized column for each field of the open dataset, including fields whose Visible
// is off, which the default columns leave out. With a closed dataset the list ends up empty. The
// layout lock joins the requests raised by the single additions into one layout.
void TDBGridColumns::RebuildColumns() {
  TDataSet* ds = grid_->DataLink()->DataSet();
  grid_->BeginLayout();
  try {
    Clear();
    if (ds && ds->Active())
      for (int i = 0; i < ds->FieldCount(); ++i) Add()->SetFieldName(ds->Fields()[i]->FieldName());
    grid_->default_columns_ = false;
  } catch (...) {
    // The lock is released on failure as well; a count left above zero would hold back every later
    // layout.
    grid_->EndLayout();
    throw;
  }
  grid_->EndLayout();
}

void TDBGridColumns::RestoreDefaults() {
  // Each column reports its own change; the update bracket gathers these reports so that the grid
  // is not laid out once per column.
  BeginUpdate();
  for (int i = 0; i < Count(); ++i) Items(i)->RestoreDefaults();
  EndUpdate();
}

void TDBGridColumns::Update(TCollectionItem*) {
  // These changes come from the layout itself. Going on would mark the default columns as
  // customized and ask for another layout from inside the running one.
  if (grid_->in_layout_) return;
  // Columns added or changed by their owner (code, a form file) are the
  // grid's own from then on.
  if (Count() > 0) grid_->default_columns_ = false;
  grid_->LayoutChanged();
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TGridDataLink) {}

// Drops only the mark of a pending change. The text in the editor and edit_text_ stay until
// InvalidateEditor or GetEditText loads them again.
void TGridDataLink::Reset() { modified_ = false; }
void TGridDataLink::ActiveChanged() { grid_->LinkActive(Active()); }
void TGridDataLink::DataSetChanged() { grid_->DataChanged(); }
void TGridDataLink::DataSetScrolled(int distance) { grid_->Scroll(distance); }
void TGridDataLink::EditingChanged() { grid_->EditingChanged(); }
void TGridDataLink::LayoutChanged() { grid_->LayoutChanged(); }
void TGridDataLink::RecordChanged(TField* field) { grid_->RecordChanged(field); }
void TGridDataLink::UpdateData() { grid_->UpdateData(); }

// Clearing the caller's pointer marks the request as taken. A field that none of the visible
// columns shows leaves it set.
void TGridDataLink::FocusControl(TField** field) {
  if (!field || !*field) return;
  for (int i = 0; i < grid_->FieldCount(); ++i)
    if (grid_->Fields(i) == *field) {
      grid_->ShowField(*field);
      *field = nullptr;
      return;
    }
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TCustomDBGrid) {}

ZOT_CLASS_INFO(TDBGrid) {
  c.Property("BorderStyle", &TCustomGrid::BorderStyle, &TCustomGrid::SetBorderStyle);
  c.Property("Columns", &TCustomDBGrid::Columns, &TCustomDBGrid::SetColumns);
  c.Property("DataSource", &TCustomDBGrid::DataSource, &TCustomDBGrid::SetDataSource);
  c.Property("DefaultDrawing", &TCustomGrid::DefaultDrawing);
  c.Property("FixedColor", &TCustomGrid::FixedColor, &TCustomGrid::SetFixedColor).Type("TColor");
  c.Property("Options", &TCustomDBGrid::Options, &TCustomDBGrid::SetOptions);
  c.Property("ReadOnly", &TCustomDBGrid::ReadOnly, &TCustomDBGrid::SetReadOnly);
  c.Property("TitleFont", &TCustomDBGrid::TitleFont, &TCustomDBGrid::SetTitleFont);
  c.Property("SelectedIndex", &TCustomDBGrid::SelectedIndex, &TCustomDBGrid::SetSelectedIndex);
  c.Event("OnDrawColumnCell", &TCustomDBGrid::OnDrawColumnCell);
  c.Event("OnDrawDataCell", &TCustomDBGrid::OnDrawDataCell);
  c.Event("OnTitleClick", &TCustomDBGrid::OnTitleClick);
  c.Event("OnCellClick", &TCustomDBGrid::OnCellClick);
}

TCustomDBGrid::TCustomDBGrid(TComponent* owner)
    : TCustomGrid(owner),
      data_link_(std::make_unique<TGridDataLink>(this)),
      columns_(std::make_unique<TDBGridColumns>(this)),
      title_font_(std::make_unique<TFont>()) {
  title_font_->OnChange = [this](TObject*) { Invalidate(); };
  SetDefaultRowHeight(18);
  ApplyGridOptions();
  InternalLayout();
}

TCustomDBGrid::~TCustomDBGrid() {
  title_font_->OnChange = nullptr;
  // SetDataSource below and the destruction of the columns both report back to the grid, and
  // InternalLayout and Update return early on this flag.
  in_layout_ = true;  // no layout while the grid goes
  data_link_->SetDataSource(nullptr);
  // Destroyed here and not with the other members, so that the columns go while the grid they
  // refer to is still whole.
  columns_.reset();
}

void TCustomDBGrid::SetDataSource(TDataSource* value) {
  if (value == DataSource()) return;
  if (value) value->FreeNotification(this);
  data_link_->SetDataSource(value);
  // Called even if the active state is the same before and after, because another source can bring
  // other fields and the columns must be laid out for them.
  LinkActive(data_link_->Active());
}

void TCustomDBGrid::Notification(TComponent* component, TOperation operation) {
  TCustomGrid::Notification(component, operation);
  // Lets go of a source that is being destroyed, before the link could use the dead pointer;
  // SetDataSource asked for this notice with FreeNotification.
  if (operation == opRemove && data_link_ && component == DataSource()) data_link_->SetDataSource(nullptr);
}

void TCustomDBGrid::Loaded() {
  TCustomGrid::Loaded();
  LayoutChanged();
}

void TCustomDBGrid::SetOptions(TDBGridOptions value) {
  if (value == options_) return;
  options_ = value;
  ApplyGridOptions();
  LayoutChanged();
}

void TCustomDBGrid::SetReadOnly(bool value) {
  if (value == read_only_) return;
  read_only_ = value;
  // An open editor is closed first, since taking goEditing away only governs whether the grid
  // allows editing from then on.
  if (value && EditorMode()) HideEditor();
  ApplyGridOptions();
}

void TCustomDBGrid::SetTitleFont(TFont* value) { title_font_->Assign(value); }

// Translates the data grid's options into those of the base grid. goEditing depends on dgEditing
// and on read_only_ together, so this has to run after a change of either: dgEditing on a
// read-only grid yields no goEditing.
void TCustomDBGrid::ApplyGridOptions() {
  TGridOptions o{goFixedVertLine, goFixedHorzLine};
  if (options_.Contains(dgColLines)) o.Include(goVertLine);
  if (options_.Contains(dgRowLines)) o.Include(goHorzLine);
  if (options_.Contains(dgColumnResize)) o.Include(goColSizing);
  if (options_.Contains(dgEditing) && !read_only_) o.Include(goEditing);
  if (options_.Contains(dgTabs)) o.Include(goTabs);
  if (options_.Contains(dgRowSelect)) o.Include(goRowSelect);
  if (options_.Contains(dgAlwaysShowEditor)) o.Include(goAlwaysShowEditor);
  // Called with the base's name because SetOptions of this class takes the data grid's own option
  // set.
  TCustomGrid::SetOptions(o);
}

// --- layout ------------------------------------------------------------------

void TCustomDBGrid::BeginLayout() { ++layout_lock_; }

void TCustomDBGrid::EndLayout() {
  // Locks nest: only the release that brings the count to 0 lays out, and only if a request came
  // in meanwhile. A surplus call at count 0 does nothing.
  if (layout_lock_ > 0 && --layout_lock_ == 0 && layout_pending_) LayoutChanged();
}

// The gate for all layout requests. Under a lock any number of them shrink to one pending mark,
// which EndLayout redeems.
void TCustomDBGrid::LayoutChanged() {
  if (layout_lock_ > 0) {
    layout_pending_ = true;
    return;
  }
  layout_pending_ = false;
  InternalLayout();
}

void TCustomDBGrid::InternalLayout() {
  // Filling the columns and setting widths reports back through Update and ColWidthsChanged; the
  // flag keeps those reports from starting a nested layout.
  if (in_layout_ || !columns_) return;
  in_layout_ = true;
  try {
    TDataSet* ds = data_link_->Active() ? data_link_->DataSet() : nullptr;
    if (default_columns_) {
      // Default columns are made anew on each layout, so they follow fields that were added,
      // removed or hidden; a closed dataset leaves none.
      columns_->Clear();
      if (ds)
        for (int i = 0; i < ds->FieldCount(); ++i) {
          TField* f = ds->Fields()[i];
          if (f->Visible()) columns_->Add()->SetField(f);
        }
    }
    // visible_ maps the grid's data columns to indexes in columns_. Of four columns with the
    // second hidden it holds 0, 2, 3; with an indicator, grid column 2 is then entry 1 and shows
    // columns_ item 2. ColumnAt, Fields and ColWidthsChanged rely on it.
    visible_.clear();
    for (int i = 0; i < columns_->Count(); ++i) {
      TColumn* c = columns_->Items(i);
      c->field_ = nullptr;  // resolved again against the current fields
      if (c->Visible()) visible_.push_back(i);
    }
    int ind = IndicatorOffset();
    // At least one data column remains even if nothing is visible: with an indicator cols is then
    // 1 + max(1, 0) = 2.
    int cols = ind + std::max<int>(1, static_cast<int>(visible_.size()));
    // The fixed count is lowered before the column count changes and raised after it, so there are
    // more columns than fixed ones at each step.
    if (FixedCols() > ind) SetFixedCols(ind);
    SetColCount(cols);
    SetFixedCols(ind);
    if (ind) SetColWidths(0, kIndicatorWidth);
    for (std::size_t i = 0; i < visible_.size(); ++i)
      SetColWidths(ind + static_cast<int>(i), columns_->Items(visible_[i])->Width());
    SetColumnAttributes();
    UpdateRowCount();
  } catch (...) {
    in_layout_ = false;
    throw;
  }
  in_layout_ = false;
  Invalidate();
}

void TCustomDBGrid::SetColumnAttributes() {}

void TCustomDBGrid::ColWidthsChanged() {
  if (in_layout_ || !columns_) return;
  // A column sized by the mouse keeps its new width.
  int ind = IndicatorOffset();
  // The width is stored directly and not through SetWidth, whose Touch would start a layout and
  // turn default columns into customized ones. Columns whose width did not change are left
  // unassigned and go on following their field and title.
  for (std::size_t i = 0; i < visible_.size(); ++i) {
    TColumn* c = columns_->Items(visible_[i]);
    int w = ColWidths(ind + static_cast<int>(i));
    if (w != c->Width()) {
      c->width_ = w;
      c->assigned_.Include(cvWidth);
    }
  }
}

// Counts whole rows only. A client height of 200 with 18-pixel rows and 1-pixel lines leaves 200 -
// 19 = 181 below the title, and 181 / 19 gives 9 rows. The result is never below 1, however small
// the grid.
int TCustomDBGrid::DataRowCount() const {
  int h = ClientHeight();
  if (TitleOffset()) h -= RowHeights(0) + GridLineWidth();
  int per = DefaultRowHeight() + GridLineWidth();
  return std::max(1, h / std::max(1, per));
}

void TCustomDBGrid::UpdateRowCount() {
  // A notification that arrives while the rows are being set returns here instead of changing the
  // counts halfway.
  if (updating_rows_) return;
  updating_rows_ = true;
  try {
    int data = 1;
    if (data_link_->Active()) {
      // The link is told how many records fit before it is asked how many it holds, since the
      // number of buffers limits that answer.
      data_link_->SetBufferCount(DataRowCount());
      // An empty dataset still gets one row, which DrawCell leaves blank because its index is not
      // below RecordCount.
      data = std::max(1, data_link_->RecordCount());
    }
    int title = TitleOffset();
    // Same order as for the columns: fixed rows go down before the row count changes and up after
    // it.
    if (FixedRows() > title) SetFixedRows(title);
    SetRowCount(title + data);
    SetFixedRows(title);
    SyncRow();
  } catch (...) {
    updating_rows_ = false;
    throw;
  }
  updating_rows_ = false;
}

// Brings the grid's row to the link's active record; with a title row, record 3 of the window is
// grid row 4. The dataset leads and the grid follows.
void TCustomDBGrid::SyncRow() {
  if (!data_link_->Active()) return;
  int target = TitleOffset() + std::max(0, data_link_->ActiveRecord());
  if (target >= RowCount()) return;
  if (Row() == target) return;
  if (EditorMode()) HideEditor();
  // While this is set SelectCell accepts the new row as it is. Without it the move would be passed
  // on to the dataset, which has already moved.
  syncing_ = true;
  try {
    SetRow(target);
  } catch (...) {
    syncing_ = false;
    throw;
  }
  syncing_ = false;
}

void TCustomDBGrid::Resized() {
  TCustomGrid::Resized();
  UpdateRowCount();
}

// --- the data link's notifications ------------------------------------------

void TCustomDBGrid::LinkActive(bool value) {
  if (!value && EditorMode()) HideEditor();
  // A change still pending belongs to the link's former state, so its mark is dropped before the
  // columns are laid out for the new one.
  data_link_->Reset();
  LayoutChanged();
}

void TCustomDBGrid::DataChanged() {
  UpdateRowCount();
  InvalidateEditor();
  Invalidate();
}

// The distance is not needed: the row is taken from the link's active record and the whole grid is
// repainted.
void TCustomDBGrid::Scroll(int) {
  UpdateRowCount();
  // UpdateRowCount does this too, except when it returns early because it is already running.
  SyncRow();
  InvalidateEditor();
  Invalidate();
}

void TCustomDBGrid::EditingChanged() {
  if (!data_link_->Editing()) {
    // When the edit state ends, the mark has to go first, because InvalidateEditor leaves the
    // editor alone as long as the link is modified.
    data_link_->Reset();
    InvalidateEditor();
  }
  Invalidate();
}

void TCustomDBGrid::RecordChanged(TField* field) {
  // No field means the whole record changed. The change of another column's field does not concern
  // the editor, only the painted cells.
  if (!field || field == SelectedField()) InvalidateEditor();
  Invalidate();
}

// Loads the field's text into an open editor, but never over text the user has typed and not yet
// written.
void TCustomDBGrid::InvalidateEditor() {
  if (!EditorMode() || data_link_->Modified() || !InplaceEditor()) return;
  TField* f = SelectedField();
  // Stored before the editor is set, so that a SetEditText call with this same text counts as no
  // change.
  edit_text_ = f ? f->Text() : AnsiString();
  InplaceEditor()->setText(QStringFromAnsi(edit_text_));
}

void TCustomDBGrid::UpdateData() {
  if (!data_link_->Modified()) return;
  TField* f = SelectedField();
  // A text the field cannot take raises here; the record stays in edit
  // state with the text still waiting in the editor.
  if (f) f->SetText(edit_text_);
  // Reached only if the field took the text. After an error the link stays modified, and a later
  // post or move tries the same text again.
  data_link_->Reset();
}

// --- columns and fields --------------------------------------------------------

TColumn* TCustomDBGrid::ColumnAt(int gridCol) const {
  // Gives null for the indicator, for columns past the end and for the blank column that stands in
  // when nothing is visible.
  int i = gridCol - IndicatorOffset();
  if (i < 0 || i >= static_cast<int>(visible_.size())) return nullptr;
  return columns_->Items(visible_[static_cast<std::size_t>(i)]);
}

// The index counts visible columns from 0, without the indicator; it is neither an index into
// Columns nor the field's place in the dataset.
TField* TCustomDBGrid::Fields(int index) const {
  if (index < 0 || index >= FieldCount()) return nullptr;
  return columns_->Items(visible_[static_cast<std::size_t>(index)])->Field();
}

int TCustomDBGrid::SelectedIndex() const { return std::max(0, Col() - IndicatorOffset()); }

void TCustomDBGrid::SetSelectedIndex(int value) { SetCol(value + IndicatorOffset()); }

TColumn* TCustomDBGrid::SelectedColumn() const { return ColumnAt(Col()); }

TField* TCustomDBGrid::SelectedField() const {
  TColumn* c = SelectedColumn();
  return c ? c->Field() : nullptr;
}

void TCustomDBGrid::SetSelectedField(TField* value) {
  // Neither a null value nor a field without a visible column moves the selection. If several
  // columns show the field, the first is taken.
  if (!value) return;
  for (int i = 0; i < FieldCount(); ++i)
    if (Fields(i) == value) {
      SetSelectedIndex(i);
      return;
    }
}

void TCustomDBGrid::ShowField(TField* field) {
  SetSelectedField(field);
  if (CanFocus()) SetFocus();
  // The editor opens only if the dataset is already being edited; showing a field does not by
  // itself start an edit.
  if (options_.Contains(dgEditing) && data_link_->Editing()) ShowEditor();
}

// --- drawing -------------------------------------------------------------------

void TCustomDBGrid::DrawCell(int col, int row, const TRect& rect, TGridDrawState state) {
  int title = TitleOffset(), ind = IndicatorOffset();
  if (row < title) {
    if (col >= ind) DrawTitleCell(rect, ColumnAt(col), state);
    return;
  }
  if (col < ind) {
    DrawIndicatorCell(rect, row);
    return;
  }
  TColumn* column = ColumnAt(col);
  if (!column || !data_link_->Active()) return;
  int rec = row - title;
  if (rec >= data_link_->RecordCount()) return;
  // Fields read from the link's active record, so it is pointed at the row being painted and put
  // back on both ways out. If it stayed moved, later reads and writes would go to another row's
  // record.
  int old = data_link_->ActiveRecord();
  data_link_->SetActiveRecord(rec);
  try {
    // With dgRowSelect the whole current row is marked, found by comparing with old because
    // ActiveRecord now names the painted row. Without the focus, the focused cell and that row are
    // marked only under dgAlwaysShowSelection.
    bool highlight =
        state.Contains(gdSelected) ||
        (state.Contains(gdFocused) && (Focused() || options_.Contains(dgAlwaysShowSelection))) ||
        (options_.Contains(dgRowSelect) && rec == old && (Focused() || options_.Contains(dgAlwaysShowSelection)));
    // The cell under the open editor is painted plainly, so no highlight shows around the edit
    // box.
    if (EditorMode() && state.Contains(gdFocused)) highlight = false;
    TCanvas* cv = Canvas();
    // The canvas holds the grid's font already (set once per cell by the
    // grid): only a column font of its own is assigned.
    if (column->IsAssigned(cvFont)) cv->SetFont(column->Font());
    if (highlight) {
      cv->Brush()->SetColor(clHighlight);
      cv->Font()->SetColor(clHighlightText);
    } else {
      cv->Brush()->SetColor(column->Color());
    }
    // Font and brush are set by now and nothing is painted yet, so an override can still change
    // the cell's look. The draw events come after the default text and paint over it.
    SetupDataCell(column, state, highlight);
    if (DefaultDrawing) DefaultDrawColumnCell(rect, col - ind, column, state);
    if (default_columns_ && OnDrawDataCell) OnDrawDataCell(this, rect, column->Field(), state);
    DrawColumnCell(rect, col - ind, column, state);
  } catch (...) {
    data_link_->SetActiveRecord(old);
    throw;
  }
  data_link_->SetActiveRecord(old);
}

void TCustomDBGrid::SetupDataCell(TColumn*, TGridDrawState, bool) {}

void TCustomDBGrid::DrawColumnCell(const TRect& rect, int dataCol, TColumn* column, TGridDrawState state) {
  if (OnDrawColumnCell) OnDrawColumnCell(this, rect, dataCol, column, state);
}

namespace {
// `lineHeight` 0: measured here (the data cells pass the height measured
// once per paint).
void WriteCellText(TCanvas* cv, const TRect& rect, const AnsiString& text, TAlignment alignment, int lineHeight = 0) {
  // In a cell from 0 to 100 a text 40 wide starts at 2 when left aligned, at 100 - 3 - 40 = 57
  // when right aligned and at 30 when centered. A text wider than the cell starts at 2 in all
  // three cases, so its beginning stays visible.
  int x = rect.Left + 2;
  if (alignment != taLeftJustify) {
    int w = cv->TextWidth(text);
    if (alignment == taRightJustify) x = std::max(rect.Left + 2, rect.Right - 3 - w);
    else x = std::max(rect.Left + 2, rect.Left + (rect.Width() - w) / 2);
  }
  // A fixed sample with a capital and a descender is measured, not the text itself, so cells with
  // the same font keep a common baseline.
  if (lineHeight <= 0) lineHeight = cv->TextHeight("Wg");
  int y = rect.Top + std::max(0, (rect.Height() - lineHeight) / 2);
  cv->TextRect(rect, x, y, text);
}
}  // namespace

void TCustomDBGrid::Paint(QPainter& painter) {
  // Measured once per paint for all cells in the grid's font; measuring text for each cell would
  // slow down painting.
  line_height_ = QFontMetrics(vcl::ToQFont(*Font())).height();
  TCustomGrid::Paint(painter);
}

void TCustomDBGrid::DefaultDrawColumnCell(const TRect& rect, int, TColumn* column, TGridDrawState) {
  TField* f = column ? column->Field() : nullptr;
  bool ownFont = column && column->IsAssigned(cvFont);
  // The height measured in Paint fits the grid's font alone. A column with its own font passes 0
  // and has its height measured for the cell.
  WriteCellText(Canvas(), rect, f ? f->DisplayText() : AnsiString(), column ? column->Alignment() : taLeftJustify,
                ownFont ? 0 : line_height_);
}

void TCustomDBGrid::DefaultDrawDataCell(const TRect& rect, TField* field, TGridDrawState) {
  // No column is known here, so the alignment comes from the field and the line height is
  // measured.
  WriteCellText(Canvas(), rect, field ? field->DisplayText() : AnsiString(),
                field ? field->Alignment() : taLeftJustify);
}

void TCustomDBGrid::DrawTitleCell(const TRect& rect, TColumn* column, TGridDrawState) {
  if (!column) return;
  TCanvas* cv = Canvas();
  cv->SetFont(column->Title()->Font());
  // The title's font object holds a copy taken when the column was made; unless it was assigned,
  // the grid's present title font replaces it.
  if (!column->IsAssigned(cvTitleFont)) cv->SetFont(title_font_.get());
  if (column->IsAssigned(cvTitleColor)) cv->Brush()->SetColor(column->Title()->Color());
  else cv->Brush()->SetColor(FixedColor());
  TRect r = rect;
  r.Right -= 1;
  // The filled part is no taller than a default row: with a default of 18, a title row 30 pixels
  // high is filled for its upper 18.
  r.Bottom = r.Top + std::min(rect.Height(), DefaultRowHeight());
  cv->FillRect(r);
  WriteCellText(cv, r, column->Title()->Caption(), column->Title()->Alignment());
}

void TCustomDBGrid::DrawIndicatorCell(const TRect& rect, int row) {
  // DrawCell gets here before it redirects the active record for painting, so ActiveRecord still
  // names the current one and a single row carries the mark.
  if (!data_link_->Active() || row - TitleOffset() != data_link_->ActiveRecord()) return;
  TCanvas* cv = Canvas();
  cv->Pen()->SetColor(clBlack);
  cv->Brush()->SetColor(clBlack);
  int cx = rect.Left + rect.Width() / 2, cy = rect.Top + rect.Height() / 2;
  TDataSetState s = data_link_->DataSet()->State();
  if (s == dsEdit || s == dsInsert) {
    // The edit mark: an I-beam; an inserted record adds a star above it.
    cv->MoveTo(cx, cy - 4);
    cv->LineTo(cx, cy + 5);
    cv->MoveTo(cx - 2, cy - 4);
    cv->LineTo(cx + 3, cy - 4);
    cv->MoveTo(cx - 2, cy + 4);
    cv->LineTo(cx + 3, cy + 4);
    if (s == dsInsert) {
      cv->MoveTo(cx - 3, cy - 1);
      cv->LineTo(cx + 4, cy - 1);
    }
  } else {
    cv->Polygon({TPoint{cx - 2, cy - 4}, TPoint{cx + 2, cy}, TPoint{cx - 2, cy + 4}});
  }
}

// --- moving and editing ----------------------------------------------------------

bool TCustomDBGrid::SelectCell(int col, int row) {
  if (syncing_ || !data_link_->Active()) return true;
  // A change of row is refused and handed to the dataset instead. Going from row 3 to row 5 asks
  // it to move by 2, and the grid's row follows through SyncRow once the dataset has really moved.
  if (row != Row()) {
    MoveRecord(row - Row());
    return false;
  }
  if (col != Col() && data_link_->Modified()) {
    // Leaving a changed cell writes it into its field first.
    data_link_->UpdateRecord();
  }
  return true;
}

void TCustomDBGrid::MoveRecord(int distance) {
  if (!data_link_->Active() || distance == 0) return;
  // MoveBy posts (or cancels) the record being edited first; a value that
  // does not fit its field stops the move with the field's error.
  data_link_->DataSet()->MoveBy(distance);
}

// Only answers whether an editor may open on the selected cell. It changes nothing, unlike
// CanEditModify, so a cell can be opened for looking without putting the dataset into edit state.
bool TCustomDBGrid::CanEditShow() const {
  if (!options_.Contains(dgEditing) || options_.Contains(dgRowSelect) || read_only_) return false;
  if (!data_link_->Active() || Col() < IndicatorOffset() || Row() < TitleOffset()) return false;
  TColumn* c = SelectedColumn();
  return c && c->Field() && !c->ReadOnly();
}

// Asking has an effect: when all tests pass, the link puts the dataset into edit state, and the
// answer is whether that worked. The tests come first so that a refused cell leaves the dataset
// alone.
bool TCustomDBGrid::CanEditModify() {
  if (read_only_ || !data_link_->Active() || data_link_->ReadOnly()) return false;
  TColumn* c = SelectedColumn();
  TField* f = c ? c->Field() : nullptr;
  if (!f || c->ReadOnly() || !f->CanModify()) return false;
  return data_link_->Edit();
}

// The text returned is also kept in edit_text_ as the baseline against which SetEditText tells a
// real change. It is the field's Text, not the DisplayText the cells are painted with.
AnsiString TCustomDBGrid::GetEditText(int, int) {
  data_link_->Reset();
  TField* f = SelectedField();
  edit_text_ = f ? f->Text() : AnsiString();
  return edit_text_;
}

void TCustomDBGrid::SetEditText(int, int, const AnsiString& value) {
  if (!data_link_->Active() || !SelectedField()) return;
  // Text equal to the baseline starts no edit. Once modified, it is stored all the same: typing
  // abcd over abc and then going back to abc must leave abc in edit_text_, not abcd.
  if (value == edit_text_ && !data_link_->Modified()) return;
  if (!data_link_->Modified()) {
    // The first change puts the dataset into edit state; the text typed
    // stays in the editor meanwhile (the link counts as modified).
    AnsiString original = edit_text_;
    // Marked before the edit starts, because the notifications of entering edit state run
    // InvalidateEditor, which would otherwise replace the typed text with the field's.
    data_link_->SetModified();
    bool editable = false;
    try {
      editable = CanEditModify();
    } catch (...) {
      // The edit could not be started, so the mark is taken back; left on, it would let UpdateData
      // try to write a change that was never accepted.
      data_link_->Reset();
      throw;
    }
    if (!editable) {
      // Not editable: the editor shows the field's text again.
      data_link_->Reset();
      // The baseline is restored before the editor is set, so a SetEditText call caused by that
      // finds equal text and does not try to edit again.
      edit_text_ = original;
      if (InplaceEditor()) InplaceEditor()->setText(QStringFromAnsi(edit_text_));
      return;
    }
  }
  edit_text_ = value;
}

void TCustomDBGrid::CancelEdit() {
  // The editor and the pending mark go before the dataset cancels, so the abandoned text is
  // neither written nor kept when the record is restored.
  if (EditorMode()) HideEditor();
  data_link_->Reset();
  TDataSet* ds = data_link_->DataSet();
  // Cancel is called only in the two states that have something to cancel.
  if (data_link_->Active() && ds && (ds->State() == dsEdit || ds->State() == dsInsert)) ds->Cancel();
  Invalidate();
}

// Translates the keys that move between cells from Qt codes to virtual key codes and runs them
// through DoKeyDown, so they act as they do without an editor. The shift state is passed on empty.
void TCustomDBGrid::EditorKey(int qtKey, bool& handled) {
  unsigned short key = 0;
  switch (qtKey) {
    case Qt::Key_Escape: key = VK_ESCAPE; break;
    case Qt::Key_Up: key = VK_UP; break;
    case Qt::Key_Down: key = VK_DOWN; break;
    case Qt::Key_PageUp: key = VK_PRIOR; break;
    case Qt::Key_PageDown: key = VK_NEXT; break;
    case Qt::Key_Left:
    case Qt::Key_Right: {
      // At the edge of the text the arrows leave the cell.
      QLineEdit* ed = InplaceEditor();
      // In the text abc, Left leaves the cell only with the cursor at 0 and Right only at 3. With
      // a selection the key stays in the editor, where it removes the selection.
      bool atEdge = ed && !ed->hasSelectedText() &&
                    (qtKey == Qt::Key_Left ? ed->cursorPosition() == 0 : ed->cursorPosition() == ed->text().size());
      if (!atEdge) {
        handled = false;
        return;
      }
      key = qtKey == Qt::Key_Left ? VK_LEFT : VK_RIGHT;
      break;
    }
    default: TCustomGrid::EditorKey(qtKey, handled); return;
  }
  handled = true;
  DoKeyDown(key, TShiftState());
}

// Also asked for the Insert and Ctrl+Delete keys in DoKeyDown, so turning dgEditing off blocks
// adding and deleting records by keyboard as well.
bool TCustomDBGrid::CanAppend() const {
  TDataSet* ds = data_link_->DataSet();
  return ds && ds->CanModify() && !read_only_ && !data_link_->ReadOnly() && options_.Contains(dgEditing);
}

bool TCustomDBGrid::ConfirmDelete() {
  return MessageDlg(AnsiString(rtl::kDeleteRecordQuestion), mtConfirmation, TMsgDlgButtons{mbOK, mbCancel}, 0) ==
         mrOk;
}

bool TCustomDBGrid::CanGridAcceptKey(unsigned short key, TShiftState) const {
  if (!data_link_->Active()) return false;
  TDataSet* ds = data_link_->DataSet();
  if (key == VK_INSERT || key == VK_DELETE) return ds->CanModify() && !read_only_;
  return true;
}

bool TCustomDBGrid::DoKeyDown(unsigned short& key, TShiftState shift) {
  // A key already handled at the control level goes no further; returning true means the key is
  // used up.
  if (TWinControl::DoKeyDown(key, shift)) return true;
  bool ctrl = shift.Contains(ssCtrl);
  int ind = IndicatorOffset();
  int lastCol = ColCount() - 1;
  // Without an active dataset there is no record to move to, so only the column keys work, kept
  // between the first data column and the last.
  if (!data_link_->Active()) {
    switch (key) {
      case VK_LEFT: SetCol(std::max(ind, Col() - 1)); return true;
      case VK_RIGHT: SetCol(std::min(lastCol, Col() + 1)); return true;
      default: return false;
    }
  }
  TDataSet* ds = data_link_->DataSet();
  auto nextRow = [&] {
    if (ds->State() == dsInsert && !ds->Modified() && !data_link_->Modified()) {
      // An untouched new record: Down at the end stays on it.
      if (data_link_->Eof()) return;
      ds->Cancel();
    } else {
      MoveRecord(1);
    }
    // Down on the last record finds nothing to move to, which sets Eof, and a new record is
    // appended. The early return above keeps repeated Down keys from stacking up blank records.
    if (data_link_->Eof() && CanAppend()) ds->Append();
  };
  auto priorRow = [&] {
    // Cancelling an untouched record at the end already returns to the one before it; moving back
    // as well would skip a record.
    if (ds->State() == dsInsert && !ds->Modified() && data_link_->Eof() && !data_link_->Modified()) ds->Cancel();
    else MoveRecord(-1);
  };
  switch (key) {
    case VK_UP: priorRow(); return true;
    case VK_DOWN: nextRow(); return true;
    case VK_PRIOR: MoveRecord(-DataRowCount()); return true;
    case VK_NEXT: MoveRecord(DataRowCount()); return true;
    case VK_HOME:
      if (ctrl) ds->First();
      else SetCol(ind);
      return true;
    case VK_END:
      if (ctrl) ds->Last();
      else SetCol(lastCol);
      return true;
    case VK_LEFT:
      if (Col() > ind) SetCol(Col() - 1);
      return true;
    case VK_RIGHT:
      if (Col() < lastCol) SetCol(Col() + 1);
      return true;
    case VK_TAB:
      // Without dgTabs the key is left unhandled, so Tab can move the focus between controls.
      if (!options_.Contains(dgTabs)) return false;
      if (shift.Contains(ssShift)) {
        if (Col() > ind) SetCol(Col() - 1);
        else if (!data_link_->Bof()) {
          priorRow();
          SetCol(lastCol);
        }
      } else {
        if (Col() < lastCol) SetCol(Col() + 1);
        else {
          // From the last column Tab goes to the first column of the next record, and on the last
          // record nextRow may append one.
          nextRow();
          SetCol(ind);
        }
      }
      return true;
    case VK_INSERT:
      if (!CanAppend()) return false;
      ds->Insert();
      return true;
    case VK_DELETE:
      // Plain Delete is left unhandled and only Ctrl+Delete removes a record. With Ctrl the key is
      // used up even when nothing can be deleted.
      if (!ctrl) return false;
      if (!CanAppend() || ds->IsEmpty()) return true;
      // The question is asked only under dgConfirmDelete; without that option the record goes at
      // once.
      if (!options_.Contains(dgConfirmDelete) || ConfirmDelete()) ds->Delete();
      return true;
    case VK_ESCAPE: CancelEdit(); return true;
    case VK_F2:
      if (!options_.Contains(dgEditing)) return false;
      if (EditorMode()) SetEditorMode(false);
      else ShowEditor();
      return true;
    default: return false;
  }
}

bool TCustomDBGrid::DoKeyPress(char& key) {
  if (key == 27) return true;  // handled as a key down
  return TCustomGrid::DoKeyPress(key);
}

void TCustomDBGrid::DoMouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  // Read before the base method, which ends the mouse action and its state. Afterwards the end of
  // a column resize could not be told from a click.
  bool wasNormal = GridState() == gsSelecting || GridState() == gsNormal;
  TCustomGrid::DoMouseUp(button, shift, x, y);
  if (button != mbLeft || !wasNormal) return;
  // The position is relative to the whole widget, while MouseCoord works in the viewport, so the
  // frame's offset has to come off first.
  QPoint vp = static_cast<QAbstractScrollArea*>(Widget())->viewport()->mapFrom(Widget(), QPoint(x, y));
  TGridCoord cell = MouseCoord(vp.x(), vp.y());
  TColumn* column = ColumnAt(cell.X);
  if (!column) return;
  // A negative row, for a point outside the cells, raises neither event.
  if (cell.Y >= 0 && cell.Y < TitleOffset()) TitleClick(column);
  else if (cell.Y >= TitleOffset()) CellClick(column);
}

void TCustomDBGrid::TitleClick(TColumn* column) {
  if (OnTitleClick) OnTitleClick(column);
}

void TCustomDBGrid::CellClick(TColumn* column) {
  if (OnCellClick) OnCellClick(column);
}

void TCustomDBGrid::DoExit() {
  TCustomGrid::DoExit();
  if (!options_.Contains(dgCancelOnExit) || !data_link_->Active()) return;
  TDataSet* ds = data_link_->DataSet();
  // Only a new record nobody has typed into is dropped. One with values, or with text still
  // pending in the editor, remains in insert state.
  if (ds->State() == dsInsert && !ds->Modified() && !data_link_->Modified()) ds->Cancel();
}
