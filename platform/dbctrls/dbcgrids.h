// TDBCtrlGrid: a panel of data controls repeated once per record. The
// controls placed on the grid live on the panel of the current record; the
// other records' panels are drawn from the same controls with the dataset's
// active buffer moved to their record, so only the records in view are read.
#pragma once

#include <memory>

#include "platform/db/datasource.h"
#include "platform/vcl/controls.h"

class TDBCtrlGrid;
class QWidget;

ZOT_ENUM(TDBCtrlGridOrientation, goVertical, goHorizontal);
ZOT_EVENT(TPaintPanelEvent, (TDBCtrlGrid * DBCtrlGrid, int Index));

class TDBCtrlGridLink : public TDataLink {
  ZOT_CLASS(TDBCtrlGridLink, TDataLink)
 public:
  explicit TDBCtrlGridLink(TDBCtrlGrid* grid) : grid_(grid) { VisualControl = true; }

 protected:
  void ActiveChanged() override;
  void DataSetChanged() override;
  void DataSetScrolled(int distance) override;

 private:
  TDBCtrlGrid* grid_;
};

class TDBCtrlGrid : public TWinControl {
  ZOT_CLASS(TDBCtrlGrid, TWinControl)
 public:
  explicit TDBCtrlGrid(TComponent* owner);
  ~TDBCtrlGrid() override;

  TDataSource* DataSource() const { return data_link_->DataSource(); }
  void SetDataSource(TDataSource* value);
  TDBCtrlGridLink* DataLink() const noexcept { return data_link_.get(); }
  // Panels across and down; the grid is ColCount x PanelWidth wide and
  // RowCount x PanelHeight high.
  int ColCount() const noexcept { return col_count_; }
  void SetColCount(int value);
  int RowCount() const noexcept { return row_count_; }
  void SetRowCount(int value);
  int PanelWidth() const noexcept { return panel_width_; }
  void SetPanelWidth(int value);
  int PanelHeight() const noexcept { return panel_height_; }
  void SetPanelHeight(int value);
  TDBCtrlGridOrientation Orientation() const noexcept { return orientation_; }
  void SetOrientation(TDBCtrlGridOrientation value);
  int PanelCount() const { return col_count_ * row_count_; }
  // The panel of the current record (its place among the panels shown).
  int PanelIndex() const;
  void SetPanelIndex(int value);
  // The rectangle of a panel in the grid's client area.
  TRect PanelRect(int index) const;
  bool AllowInsert = true;
  bool AllowDelete = true;
  bool ShowFocus = true;
  TColor SelectedColor() const noexcept { return selected_color_; }
  void SetSelectedColor(TColor value);

  // Called for every panel drawn, with the dataset's active record on it.
  TPaintPanelEvent OnPaintPanel;

  QWidget* ClientWidget() const override;
  void PaintWidget(QPainter& painter) override;
  void DoMouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  bool DoKeyDown(unsigned short& key, TShiftState shift) override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TDBCtrlGridLink;
  void DataChanged();
  void UpdateLayout();
  void RefreshControls();
  std::unique_ptr<TDBCtrlGridLink> data_link_;
  QWidget* panel_ = nullptr;
  int col_count_ = 1;
  int row_count_ = 3;
  int panel_width_ = 200;
  int panel_height_ = 72;
  TDBCtrlGridOrientation orientation_ = goVertical;
  TColor selected_color_ = clHighlight;
  bool painting_ = false;
};
