// Grids of the class library: TCustomGrid (cells in columns and rows with
// fixed rows and columns at the top and left, per-column widths and per-row
// heights, a current cell and a selected range, scrolling, column sizing by
// the mouse, an in-place editor), TDrawGrid (cells drawn by OnDrawCell) and
// TStringGrid (a text and an object per cell, rows and columns as string
// lists). Descendants (data grids) override the protected virtuals.
#pragma once

#include <memory>
#include <vector>

#include "platform/vcl/controls.h"
#include "platform/vcl/stdctrls.h"

class TCanvas;
class QLineEdit;

namespace vcl {
class GridWidget;  // grids.cpp
}

ZOT_ENUM(TGridOption, goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect,
         goDrawFocusSelected, goRowSizing, goColSizing, goRowMoving, goColMoving, goEditing, goTabs,
         goRowSelect, goAlwaysShowEditor, goThumbTracking);
ZOT_SET(TGridOptions, TGridOption);
ZOT_ENUM(TGridDrawStateItem, gdSelected, gdFocused, gdFixed);
ZOT_SET(TGridDrawState, TGridDrawStateItem);
ZOT_ENUM(TGridState, gsNormal, gsSelecting, gsRowSizing, gsColSizing, gsRowMoving, gsColMoving);

struct TGridCoord {
  int X = 0, Y = 0;
  bool operator==(const TGridCoord&) const = default;
};
// A range of cells, Left..Right and Top..Bottom inclusive.
struct TGridRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TGridRect&) const = default;
};

ZOT_EVENT(TDrawCellEvent, (TObject * Sender, int ACol, int ARow, const TRect& Rect, TGridDrawState State));
ZOT_EVENT(TSelectCellEvent, (TObject * Sender, int ACol, int ARow, bool& CanSelect));
ZOT_EVENT(TGetEditEvent, (TObject * Sender, int ACol, int ARow, AnsiString& Value));
ZOT_EVENT(TSetEditEvent, (TObject * Sender, int ACol, int ARow, const AnsiString& Value));
ZOT_EVENT(TMovedEvent, (TObject * Sender, int FromIndex, int ToIndex));

class TCustomGrid : public TWinControl {
  ZOT_CLASS(TCustomGrid, TWinControl)
 public:
  ~TCustomGrid() override;

  // The canvas cells are drawn on (valid while the grid paints).
  TCanvas* Canvas() const noexcept { return canvas_.get(); }

  int ColCount() const noexcept { return col_count_; }
  void SetColCount(int value);
  int RowCount() const noexcept { return row_count_; }
  void SetRowCount(int value);
  // EInvalidOperation "Fixed column count must be less than column count"
  // ("...row count...") when they would cover the whole grid.
  int FixedCols() const noexcept { return fixed_cols_; }
  void SetFixedCols(int value);
  int FixedRows() const noexcept { return fixed_rows_; }
  void SetFixedRows(int value);
  // Setting a default size drops the sizes given to single columns or rows.
  int DefaultColWidth() const noexcept { return default_col_width_; }
  void SetDefaultColWidth(int value);
  int DefaultRowHeight() const noexcept { return default_row_height_; }
  void SetDefaultRowHeight(int value);
  int ColWidths(int index) const;
  void SetColWidths(int index, int value);
  int RowHeights(int index) const;
  void SetRowHeights(int index, int value);
  int GridLineWidth() const noexcept { return grid_line_width_; }
  void SetGridLineWidth(int value);
  TGridOptions Options() const noexcept { return options_; }
  void SetOptions(TGridOptions value);
  TColor FixedColor() const noexcept { return fixed_color_; }
  void SetFixedColor(TColor value);
  bool DefaultDrawing = true;
  TScrollStyle ScrollBars() const noexcept { return scroll_bars_; }
  void SetScrollBars(TScrollStyle value);
  TBorderStyle BorderStyle() const noexcept { return border_style_; }
  void SetBorderStyle(TBorderStyle value);

  // The current cell. Moving it asks SelectCell (OnSelectCell) first; a
  // refused move leaves everything as it was.
  int Col() const noexcept { return cur_.X; }
  void SetCol(int value);
  int Row() const noexcept { return cur_.Y; }
  void SetRow(int value);
  // The selected range (the current cell alone without goRangeSelect).
  TGridRect Selection() const;
  void SetSelection(const TGridRect& value);
  int TopRow() const noexcept { return top_left_.Y; }
  void SetTopRow(int value);
  int LeftCol() const noexcept { return top_left_.X; }
  void SetLeftCol(int value);
  // Scrollable columns/rows fully in view.
  int VisibleColCount() const;
  int VisibleRowCount() const;
  int GridWidth() const;
  int GridHeight() const;

  // The rectangle of a cell in client coordinates; empty when not in view.
  TRect CellRect(int col, int row) const;
  // The cell under a client point; -1, -1 outside the cells.
  void MouseToCell(int x, int y, int& col, int& row) const;
  TGridCoord MouseCoord(int x, int y) const;

  bool EditorMode() const;
  void SetEditorMode(bool value);
  // The in-place editor (nullptr until first shown).
  QLineEdit* InplaceEditor() const noexcept { return editor_; }

  TGridState GridState() const noexcept { return state_; }

  // --- widget layer entry points ---
  virtual void Paint(QPainter& painter);
  void DoMouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void DoMouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void DoMouseMove(TShiftState shift, int x, int y) override;
  void DoDblClick() override;
  bool DoKeyDown(unsigned short& key, TShiftState shift) override;
  bool DoKeyPress(char& key) override;
  void Resized() override;
  int ClientWidth() const override;
  int ClientHeight() const override;
  void ScrollBarMoved();
  // Keys typed into the in-place editor that the grid may take (data grids
  // move between records and cancel edits here).
  virtual void EditorKey(int qtKey, bool& handled);
  void EditorTextEdited();

 protected:
  explicit TCustomGrid(TComponent* owner);
  // Draws one cell; the canvas is set up and clipped to `rect`.
  virtual void DrawCell(int col, int row, const TRect& rect, TGridDrawState state) = 0;
  // Whether the current cell may move to (col, row).
  virtual bool SelectCell(int col, int row) { (void)col, (void)row; return true; }
  virtual AnsiString GetEditText(int col, int row) { (void)col, (void)row; return AnsiString(); }
  // The edit mask of a cell's editor in the class library's mask syntax
  // ("" for none).
  virtual AnsiString GetEditMask(int col, int row) { (void)col, (void)row; return AnsiString(); }
  virtual void SetEditText(int col, int row, const AnsiString& value) { (void)col, (void)row, (void)value; }
  virtual bool CanEditShow() const;
  // The grid changed size (columns or rows added or removed).
  virtual void SizeChanged(int oldColCount, int oldRowCount) { (void)oldColCount, (void)oldRowCount; }
  virtual void ColWidthsChanged() {}
  virtual void RowHeightsChanged() {}
  virtual void TopLeftChanged();
  virtual void ColumnMoved(int from, int to);
  virtual void RowMoved(int from, int to);
  // Moves a column or row with its data and size (OnColumnMoved/OnRowMoved).
  void MoveColumn(int from, int to);
  void MoveRow(int from, int to);
  void InvalidateCell(int col, int row);
  void InvalidateGrid() { Invalidate(); }
  void ShowEditor();
  void HideEditor();
  void ApplyColor() override;

 public:
  TNotifyEvent OnTopLeftChanged;

 private:
  friend class vcl::GridWidget;
  QWidget* Viewport() const;
  void FocusCell(int col, int row, bool moveAnchor);
  void ClampTopLeft();
  void MakeVisible(int col, int row);
  void UpdateScrollBars();
  int ColLeft(int col) const;   // client x of a column's left edge (any column)
  int RowTop(int row) const;
  int FixedWidth() const;
  int FixedHeight() const;
  void CommitEditor();
  bool SizingBorder(int x, int y, int& col) const;

  std::unique_ptr<TCanvas> canvas_;
  int col_count_ = 5;
  int row_count_ = 5;
  int fixed_cols_ = 1;
  int fixed_rows_ = 1;
  int default_col_width_ = 64;
  int default_row_height_ = 24;
  std::vector<int> col_widths_;   // empty: all default
  std::vector<int> row_heights_;
  int grid_line_width_ = 1;
  TGridOptions options_{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect};
  TColor fixed_color_ = clBtnFace;
  TScrollStyle scroll_bars_ = ssBoth;
  TBorderStyle border_style_ = bsSingle;
  TGridCoord cur_;
  TGridCoord anchor_;
  TGridCoord top_left_;
  TGridState state_ = gsNormal;
  int sizing_index_ = -1;
  int sizing_start_ = 0;
  QLineEdit* editor_ = nullptr;
  bool editor_shown_ = false;
  AnsiString editor_original_;
  int updating_scroll_ = 0;
};

class TDrawGrid : public TCustomGrid {
  ZOT_CLASS(TDrawGrid, TCustomGrid)
 public:
  explicit TDrawGrid(TComponent* owner) : TCustomGrid(owner) {}
  TDrawCellEvent OnDrawCell;
  TSelectCellEvent OnSelectCell;
  TGetEditEvent OnGetEditText;
  TGetEditEvent OnGetEditMask;
  TSetEditEvent OnSetEditText;
  TMovedEvent OnColumnMoved;
  TMovedEvent OnRowMoved;
  using TCustomGrid::MoveColumn;
  using TCustomGrid::MoveRow;

 protected:
  void DrawCell(int col, int row, const TRect& rect, TGridDrawState state) override;
  bool SelectCell(int col, int row) override;
  AnsiString GetEditText(int col, int row) override;
  AnsiString GetEditMask(int col, int row) override;
  void SetEditText(int col, int row, const AnsiString& value) override;
  void ColumnMoved(int from, int to) override;
  void RowMoved(int from, int to) override;
};

class TStringGrid : public TDrawGrid {
  ZOT_CLASS(TStringGrid, TDrawGrid)
 public:
  explicit TStringGrid(TComponent* owner);
  ~TStringGrid() override;
  // Cells outside the grid raise EListError "List index out of bounds (%d)"
  // (the column or row index).
  AnsiString Cells(int col, int row) const;
  void SetCells(int col, int row, const AnsiString& value);
  TObject* Objects(int col, int row) const;
  void SetObjects(int col, int row, TObject* value);
  // One column's / row's cells as a string list (a live view).
  TStrings* Cols(int index);
  TStrings* Rows(int index);

 protected:
  void DrawCell(int col, int row, const TRect& rect, TGridDrawState state) override;
  AnsiString GetEditText(int col, int row) override;
  void SetEditText(int col, int row, const AnsiString& value) override;
  void SizeChanged(int oldColCount, int oldRowCount) override;
  void ColumnMoved(int from, int to) override;
  void RowMoved(int from, int to) override;

 private:
  friend class TStringGridStrings;
  struct Cell {
    AnsiString text;
    TObject* object = nullptr;
  };
  Cell& At(int col, int row);
  const Cell& At(int col, int row) const;
  void CheckCell(int col, int row) const;
  std::vector<std::vector<Cell>> cells_;  // [row][col]
  std::vector<std::unique_ptr<TStrings>> col_views_, row_views_;
};

namespace rtl {
inline constexpr std::string_view kFixedColTooBig = "Fixed column count must be less than column count";
inline constexpr std::string_view kFixedRowTooBig = "Fixed row count must be less than row count";
}  // namespace rtl
