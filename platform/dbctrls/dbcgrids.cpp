// The control grid.
#include "platform/dbctrls/dbcgrids.h"

#include <QPainter>
#include <QWidget>

#include "platform/dbctrls/dbctrls.h"
#include "platform/rtl/classinfo.h"
#include "platform/vcl/qtbridge_controls.h"

ZOT_CLASS_INFO(TDBCtrlGridLink) {}

// All three link events end in the same call because a change of state, rows or scroll position
// can each put the current record on another panel. The scroll distance goes unused, as
// DataChanged works out the place afresh from the active record.
void TDBCtrlGridLink::ActiveChanged() { grid_->DataChanged(); }
void TDBCtrlGridLink::DataSetChanged() { grid_->DataChanged(); }
void TDBCtrlGridLink::DataSetScrolled(int) { grid_->DataChanged(); }

ZOT_CLASS_INFO(TDBCtrlGrid) {
  // AllowDelete, AllowInsert and ShowFocus are plain public fields, so setting them runs no code.
  // The properties that name a setter lay out, repaint or reattach the grid when they change.
  c.Property("AllowDelete", &TDBCtrlGrid::AllowDelete);
  c.Property("AllowInsert", &TDBCtrlGrid::AllowInsert);
  c.Property("ColCount", &TDBCtrlGrid::ColCount, &TDBCtrlGrid::SetColCount);
  c.Property("DataSource", &TDBCtrlGrid::DataSource, &TDBCtrlGrid::SetDataSource);
  c.Property("Orientation", &TDBCtrlGrid::Orientation, &TDBCtrlGrid::SetOrientation);
  c.Property("PanelHeight", &TDBCtrlGrid::PanelHeight, &TDBCtrlGrid::SetPanelHeight);
  c.Property("PanelWidth", &TDBCtrlGrid::PanelWidth, &TDBCtrlGrid::SetPanelWidth);
  c.Property("RowCount", &TDBCtrlGrid::RowCount, &TDBCtrlGrid::SetRowCount);
  c.Property("SelectedColor", &TDBCtrlGrid::SelectedColor, &TDBCtrlGrid::SetSelectedColor).Type("TColor");
  c.Property("ShowFocus", &TDBCtrlGrid::ShowFocus);
  c.Event("OnPaintPanel", &TDBCtrlGrid::OnPaintPanel);
}

// The link is built in the initializer list because UpdateLayout uses it. The panel must also
// exist before UpdateLayout runs, since DataChanged returns early without one. The panel is a Qt
// child of the grid's widget, which deletes it.
TDBCtrlGrid::TDBCtrlGrid(TComponent* owner)
    : TWinControl(owner, new vcl::PaintWidget), data_link_(std::make_unique<TDBCtrlGridLink>(this)) {
  panel_ = new QWidget(Widget());
  // An unfilled background lets the selection colour that PaintWidget puts under the live panel
  // show between its controls.
  panel_->setAutoFillBackground(false);
  SetTabStop(true);
  Widget()->setFocusPolicy(Qt::StrongFocus);
  UpdateLayout();
}

// Detaches while the grid's members still exist, because the link calls back into the grid through
// grid_.
TDBCtrlGrid::~TDBCtrlGrid() { data_link_->SetDataSource(nullptr); }

// Giving out the panel as client widget is what makes child controls travel with it to the current
// record's place. Until the constructor has made it, the grid's own widget stands in.
QWidget* TDBCtrlGrid::ClientWidget() const { return panel_ ? panel_ : Widget(); }

void TDBCtrlGrid::SetDataSource(TDataSource* value) {
  if (value) value->FreeNotification(this);
  data_link_->SetDataSource(value);
  DataChanged();
}

void TDBCtrlGrid::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  // data_link_ is tested first because DataSource() dereferences it.
  if (operation == opRemove && data_link_ && component == DataSource()) data_link_->SetDataSource(nullptr);
}

void TDBCtrlGrid::SetColCount(int value) {
  // The lower limit of 1 matters beyond looks: PanelRect divides by the column or row count.
  col_count_ = std::max(1, value);
  UpdateLayout();
}

void TDBCtrlGrid::SetRowCount(int value) {
  row_count_ = std::max(1, value);
  UpdateLayout();
}

void TDBCtrlGrid::SetPanelWidth(int value) {
  panel_width_ = std::max(1, value);
  UpdateLayout();
}

void TDBCtrlGrid::SetPanelHeight(int value) {
  panel_height_ = std::max(1, value);
  UpdateLayout();
}

void TDBCtrlGrid::SetOrientation(TDBCtrlGridOrientation value) {
  orientation_ = value;
  UpdateLayout();
}

void TDBCtrlGrid::SetSelectedColor(TColor value) {
  selected_color_ = value;
  Invalidate();
}

// With 2 columns, 3 rows and the default 200 by 72 panels, index 3 lies at column 1, row 1 when
// vertical, so at (200, 72). When horizontal it lies at column 1, row 0, so at (200, 0).
TRect TDBCtrlGrid::PanelRect(int index) const {
  // Vertical: records run along a row, then down; horizontal: down a
  // column, then across.
  int col = orientation_ == goVertical ? index % col_count_ : index / row_count_;
  int row = orientation_ == goVertical ? index / col_count_ : index % row_count_;
  return Bounds(col * panel_width_, row * panel_height_, panel_width_, panel_height_);
}

int TDBCtrlGrid::PanelIndex() const { return data_link_->Active() ? data_link_->ActiveRecord() : 0; }

void TDBCtrlGrid::SetPanelIndex(int value) {
  // Panels past the last buffered record have nothing to select, so a click on an empty panel
  // changes nothing.
  if (!data_link_->Active() || value < 0 || value >= data_link_->RecordCount()) return;
  // The move is relative: from panel 1 to panel 2 is MoveBy(1).
  data_link_->DataSet()->MoveBy(value - PanelIndex());
}

void TDBCtrlGrid::UpdateLayout() {
  SetBounds(Left(), Top(), col_count_ * panel_width_, row_count_ * panel_height_);
  // The link buffers one record per panel, so the count has to follow each change of columns or
  // rows. The defaults of 1 by 3 give a buffer of 3 and a grid of 200 by 216.
  data_link_->SetBufferCount(PanelCount());
  DataChanged();
}

void TDBCtrlGrid::DataChanged() {
  // PaintWidget moves the active record from panel to panel. Reacting to that here would drag the
  // live panel along and ask for another repaint in the middle of painting.
  if (!panel_ || painting_) return;
  TRect r = PanelRect(PanelIndex());
  panel_->setGeometry(r.Left, r.Top, r.Width(), r.Height());
  panel_->setVisible(data_link_->Active() && data_link_->RecordCount() > 0);
  Invalidate();
}

namespace {
// The link of a data control placed on the panel.
TDataLink* LinkOf(TControl* control) {
  // A data control class missing from this list is not refreshed between panels. TDBText derives
  // from a label, so the parameter is a TControl and not a TWinControl.
  if (auto* c = dynamic_cast<TDBText*>(control)) return c->DataLink();
  if (auto* c = dynamic_cast<TDBEdit*>(control)) return c->DataLink();
  if (auto* c = dynamic_cast<TDBMemo*>(control)) return c->DataLink();
  if (auto* c = dynamic_cast<TDBListBox*>(control)) return c->DataLink();
  if (auto* c = dynamic_cast<TDBComboBox*>(control)) return c->DataLink();
  if (auto* c = dynamic_cast<TDBCheckBox*>(control)) return c->DataLink();
  if (auto* c = dynamic_cast<TDBRadioGroup*>(control)) return c->DataLink();
  return nullptr;
}

// Recurses into windowed children, so controls nested inside containers on the panel are refreshed
// too.
void RefreshAll(TWinControl* parent) {
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* c = parent->Controls(i);
    if (TDataLink* link = LinkOf(c)) link->DataEvent(deRecordChange, 0);
    if (auto* w = dynamic_cast<TWinControl*>(c)) RefreshAll(w);
  }
}
}  // namespace

void TDBCtrlGrid::RefreshControls() { RefreshAll(this); }

// Steps the link's active record through the buffer, reloads the one set of controls for each
// record and renders them at that record's panel. The dataset itself is not moved; the active
// record is put back at the end.
void TDBCtrlGrid::PaintWidget(QPainter& painter) {
  painter.fillRect(Widget()->rect(), vcl::ToQColor(Color()));
  if (!data_link_->Active()) return;
  int current = data_link_->ActiveRecord();
  int count = data_link_->RecordCount();
  // Raised before the first SetActiveRecord so that DataChanged stays quiet until the real record
  // is active again.
  painting_ = true;
  try {
    for (int i = 0; i < count; ++i) {
      TRect r = PanelRect(i);
      QRect qr(r.Left, r.Top, r.Width(), r.Height());
      data_link_->SetActiveRecord(i);
      RefreshControls();
      if (i == current) {
        // The live panel draws itself; its background marks the selection.
        painter.fillRect(qr, vcl::ToQColor(selected_color_));
        if (OnPaintPanel) OnPaintPanel(this, i);
        continue;
      }
      if (OnPaintPanel) OnPaintPanel(this, i);
      // DrawChildren alone leaves out the panel's own background, so what OnPaintPanel has just
      // drawn stays visible behind the controls.
      panel_->render(&painter, qr.topLeft(), QRegion(), QWidget::DrawChildren);
    }
    painter.setPen(vcl::ToQColor(clBtnShadow));
    for (int i = 0; i < PanelCount(); ++i) {
      TRect r = PanelRect(i);
      // Qt's one-pixel outline reaches one pixel beyond the given width and height, hence the -1
      // to keep the frame inside its panel. Panels without a record get a frame too.
      painter.drawRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1);
    }
  } catch (...) {
    data_link_->SetActiveRecord(current);
    RefreshControls();
    painting_ = false;
    throw;
  }
  // The order counts: the record goes back first, then the live controls reload from it, and only
  // then may DataChanged act again.
  data_link_->SetActiveRecord(current);
  RefreshControls();
  painting_ = false;
}

void TDBCtrlGrid::DoMouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TWinControl::DoMouseDown(button, shift, x, y);
  if (button != mbLeft) return;
  for (int i = 0; i < PanelCount(); ++i) {
    TRect r = PanelRect(i);
    // Right and Bottom are exclusive, so a point on a shared edge hits one panel only: with a
    // width of 200, x = 200 belongs to the second column.
    if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) {
      SetPanelIndex(i);
      return;
    }
  }
}

bool TDBCtrlGrid::DoKeyDown(unsigned short& key, TShiftState shift) {
  if (TWinControl::DoKeyDown(key, shift)) return true;
  if (!data_link_->Active()) return false;
  TDataSet* ds = data_link_->DataSet();
  // The panel below is a whole row of records further on when vertical, and the next record when
  // horizontal. With 3 columns, Down moves by 3 or by 1.
  int step = orientation_ == goVertical ? col_count_ : 1;
  switch (key) {
    case VK_UP: ds->MoveBy(-step); return true;
    case VK_DOWN: ds->MoveBy(step); return true;
    case VK_LEFT: ds->MoveBy(-1); return true;
    case VK_RIGHT: ds->MoveBy(1); return true;
    case VK_PRIOR: ds->MoveBy(-PanelCount()); return true;
    case VK_NEXT: ds->MoveBy(PanelCount()); return true;
    case VK_HOME: ds->First(); return true;
    case VK_END: ds->Last(); return true;
    case VK_INSERT:
      // Insert and Delete count as handled even when nothing happens, so a refused key goes no
      // further. Delete acts only together with Ctrl.
      if (AllowInsert && ds->CanModify()) ds->Insert();
      return true;
    case VK_DELETE:
      if (AllowDelete && ds->CanModify() && !ds->IsEmpty() && shift.Contains(ssCtrl)) ds->Delete();
      return true;
    default: return false;
  }
}
