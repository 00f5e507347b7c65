// The data grid of the class library: TCustomDBGrid/TDBGrid over the widget
// layer's TCustomGrid, with its columns (TColumn, TColumnTitle,
// TDBGridColumns) and the data link that makes the grid follow its dataset.
//
// The grid is virtual: its data rows are the data link's window of record
// buffers (BufferCount = the rows that fit), so a table of any size shows
// by reading only the records in view. Row 0 holds the titles (dgTitles),
// column 0 the record indicator (dgIndicator). The current grid row is
// always the dataset's active record; moving to another row moves the
// dataset (which posts or cancels the record being edited first).
#pragma once

#include <memory>
#include <vector>

#include "platform/db/datasource.h"
#include "platform/vcl/grids.h"

class TCustomDBGrid;
class TColumn;

ZOT_ENUM(TDBGridOption, dgEditing, dgAlwaysShowEditor, dgTitles, dgIndicator, dgColumnResize, dgColLines,
         dgRowLines, dgTabs, dgRowSelect, dgAlwaysShowSelection, dgConfirmDelete, dgCancelOnExit, dgMultiSelect);
ZOT_SET(TDBGridOptions, TDBGridOption);
ZOT_ENUM(TDBGridColumnsState, csDefault, csCustomized);
ZOT_ENUM(TColumnValue, cvColor, cvWidth, cvFont, cvAlignment, cvReadOnly, cvTitleColor, cvTitleCaption,
         cvTitleAlignment, cvTitleFont);
ZOT_SET(TColumnValues, TColumnValue);

ZOT_EVENT(TDrawColumnCellEvent,
          (TObject * Sender, const TRect& Rect, int DataCol, TColumn* Column, TGridDrawState State));
ZOT_EVENT(TDrawDataCellEvent, (TObject * Sender, const TRect& Rect, TField* Field, TGridDrawState State));
ZOT_EVENT(TDBGridClickEvent, (TColumn * Column));

// The title of a column: caption (the field's display label unless set),
// alignment, colour and font.
class TColumnTitle : public TPersistent {
  ZOT_CLASS(TColumnTitle, TPersistent)
 public:
  explicit TColumnTitle(TColumn* column);
  ~TColumnTitle() override;
  AnsiString Caption() const;
  void SetCaption(const AnsiString& value);
  TAlignment Alignment() const noexcept { return alignment_; }
  void SetAlignment(TAlignment value);
  TColor Color() const noexcept { return color_; }
  void SetColor(TColor value);
  TFont* Font() const noexcept { return font_.get(); }
  void SetFont(TFont* value);
  TColumn* Column() const noexcept { return column_; }
  void Assign(TPersistent* source) override;
  TPersistent* GetOwner() const override;

 private:
  TColumn* column_;
  AnsiString caption_;
  TAlignment alignment_ = taLeftJustify;
  TColor color_ = clBtnFace;
  std::unique_ptr<TFont> font_;
};

// One column of a data grid: the field it shows and how.
class TColumn : public TCollectionItem {
  ZOT_CLASS(TColumn, TCollectionItem)
 public:
  explicit TColumn(TCollection* collection);
  ~TColumn() override;

  const AnsiString& FieldName() const noexcept { return field_name_; }
  void SetFieldName(const AnsiString& value);
  // The field of the grid's dataset named FieldName (nullptr when the
  // dataset is closed or has no such field).
  TField* Field() const;
  void SetField(TField* value);
  TColumnTitle* Title() const noexcept { return title_.get(); }
  void SetTitle(TColumnTitle* value) { title_->Assign(value); }
  // Width in pixels: the field's display width unless set.
  int Width() const;
  void SetWidth(int value);
  TAlignment Alignment() const;
  void SetAlignment(TAlignment value);
  TColor Color() const;
  void SetColor(TColor value);
  TFont* Font() const noexcept { return font_.get(); }
  void SetFont(TFont* value);
  bool ReadOnly() const;
  void SetReadOnly(bool value);
  bool Visible() const noexcept { return visible_; }
  void SetVisible(bool value);
  TStrings* PickList() const noexcept { return pick_list_.get(); }
  void SetPickList(TStrings* value);
  // The values set on this column (the rest follow the grid and the field).
  bool IsAssigned(TColumnValue value) const { return assigned_.Contains(value); }
  void RestoreDefaults();
  TCustomDBGrid* Grid() const;
  AnsiString GetDisplayName() const override;
  void Assign(TPersistent* source) override;

 private:
  friend class TColumnTitle;
  friend class TCustomDBGrid;
  void Touch(TColumnValue value);
  AnsiString field_name_;
  mutable TField* field_ = nullptr;
  std::unique_ptr<TColumnTitle> title_;
  std::unique_ptr<TFont> font_;
  std::unique_ptr<TStringList> pick_list_;
  int width_ = 64;
  TAlignment alignment_ = taLeftJustify;
  TColor color_ = clWindow;
  bool read_only_ = false;
  bool visible_ = true;
  TColumnValues assigned_;
};

class TDBGridColumns : public TCollection {
  ZOT_CLASS(TDBGridColumns, TCollection)
 public:
  explicit TDBGridColumns(TCustomDBGrid* grid);
  TColumn* Add() { return static_cast<TColumn*>(TCollection::Add()); }
  TColumn* Items(int index) const { return static_cast<TColumn*>(TCollection::Items(index)); }
  TColumn* operator[](int index) const { return Items(index); }
  TCustomDBGrid* Grid() const noexcept { return grid_; }
  TPersistent* GetOwner() const override;
  // Default: the grid builds one column per visible field and rebuilds them
  // when the dataset's fields change; customized columns stay as set.
  TDBGridColumnsState State() const;
  void SetState(TDBGridColumnsState value);
  // Columns for every field of the dataset (customized from then on).
  void RebuildColumns();
  void RestoreDefaults();

 protected:
  void Update(TCollectionItem* item) override;

 private:
  TCustomDBGrid* grid_;
};

// The grid's link to its dataset.
class TGridDataLink : public TDataLink {
  ZOT_CLASS(TGridDataLink, TDataLink)
 public:
  explicit TGridDataLink(TCustomDBGrid* grid) : grid_(grid) { VisualControl = true; }
  TCustomDBGrid* Grid() const noexcept { return grid_; }
  // Whether a cell edit waits to be written into its field.
  bool Modified() const noexcept { return modified_; }
  void SetModified() { modified_ = true; }
  void Reset();

 protected:
  void ActiveChanged() override;
  void DataSetChanged() override;
  void DataSetScrolled(int distance) override;
  void EditingChanged() override;
  void FocusControl(TField** field) override;
  void LayoutChanged() override;
  void RecordChanged(TField* field) override;
  void UpdateData() override;

 private:
  friend class TCustomDBGrid;
  TCustomDBGrid* grid_;
  bool modified_ = false;
};

class TCustomDBGrid : public TCustomGrid {
  ZOT_CLASS(TCustomDBGrid, TCustomGrid)
 public:
  ~TCustomDBGrid() override;

  TDataSource* DataSource() const { return data_link_->DataSource(); }
  void SetDataSource(TDataSource* value);
  TGridDataLink* DataLink() const noexcept { return data_link_.get(); }
  TDBGridColumns* Columns() const noexcept { return columns_.get(); }
  void SetColumns(TDBGridColumns* value) { columns_->Assign(value); }
  TDBGridOptions Options() const noexcept { return options_; }
  void SetOptions(TDBGridOptions value);
  bool ReadOnly() const noexcept { return read_only_; }
  void SetReadOnly(bool value);
  TFont* TitleFont() const noexcept { return title_font_.get(); }
  void SetTitleFont(TFont* value);

  // The selected column (index among the visible columns) and its field.
  int SelectedIndex() const;
  void SetSelectedIndex(int value);
  TField* SelectedField() const;
  void SetSelectedField(TField* value);
  // Fields shown, in column order (nullptr for a column without a field).
  int FieldCount() const { return static_cast<int>(visible_.size()); }
  TField* Fields(int index) const;
  // 1 with the indicator column, else 0 (grid column of data column 0).
  int IndicatorOffset() const { return options_.Contains(dgIndicator) ? 1 : 0; }
  int TitleOffset() const { return options_.Contains(dgTitles) ? 1 : 0; }
  // The column shown in a grid column (nullptr for the indicator).
  TColumn* ColumnAt(int gridCol) const;

  // Draws a data cell the grid's way: the field's display text in the
  // column's alignment on the canvas as set up for the cell.
  void DefaultDrawColumnCell(const TRect& rect, int dataCol, TColumn* column, TGridDrawState state);
  void DefaultDrawDataCell(const TRect& rect, TField* field, TGridDrawState state);
  // Batches changes of the layout: one rebuild at the last EndLayout.
  void BeginLayout();
  void EndLayout();
  // Whether the grid takes keys for moving and editing now.
  bool CanGridAcceptKey(unsigned short key, TShiftState shift) const;
  // Shows a field's column and, when editing, its editor.
  void ShowField(TField* field);

  TDrawColumnCellEvent OnDrawColumnCell;
  TDrawDataCellEvent OnDrawDataCell;
  TDBGridClickEvent OnTitleClick;
  TDBGridClickEvent OnCellClick;

  // --- widget layer entry points ---
  bool DoKeyDown(unsigned short& key, TShiftState shift) override;
  bool DoKeyPress(char& key) override;
  void DoMouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void DoExit() override;
  void Resized() override;
  void EditorKey(int qtKey, bool& handled) override;
  void Notification(TComponent* component, TOperation operation) override;
  void Loaded() override;
  void Paint(QPainter& painter) override;

 protected:
  explicit TCustomDBGrid(TComponent* owner);
  void DrawCell(int col, int row, const TRect& rect, TGridDrawState state) override;
  bool SelectCell(int col, int row) override;
  AnsiString GetEditText(int col, int row) override;
  void SetEditText(int col, int row, const AnsiString& value) override;
  bool CanEditShow() const override;
  void ColWidthsChanged() override;

  // Draws the cells of the data columns: sets the canvas up (colour and
  // font of the column or the selection), then asks for the cell's look
  // (SetupDataCell), then DefaultDrawColumnCell when DefaultDrawing, then
  // OnDrawDataCell (default columns) and DrawColumnCell.
  virtual void SetupDataCell(TColumn* column, TGridDrawState state, bool highlight);
  virtual void DrawColumnCell(const TRect& rect, int dataCol, TColumn* column, TGridDrawState state);
  virtual void DrawTitleCell(const TRect& rect, TColumn* column, TGridDrawState state);
  virtual void DrawIndicatorCell(const TRect& rect, int row);
  // Notifications of the data link.
  virtual void LinkActive(bool value);
  virtual void LayoutChanged();
  virtual void SetColumnAttributes();
  virtual void DataChanged();
  virtual void Scroll(int distance);
  virtual void EditingChanged();
  virtual void RecordChanged(TField* field);
  virtual void UpdateData();
  virtual void TitleClick(TColumn* column);
  virtual void CellClick(TColumn* column);
  // Whether the user may change the current cell now (puts the dataset
  // into edit state); false leaves the editor read-only.
  virtual bool CanEditModify();
  // Whether the dataset grows a record when Down is pressed on the last.
  virtual bool CanAppend() const;
  // Asks before deleting the current record (dgConfirmDelete).
  virtual bool ConfirmDelete();
  TColumn* SelectedColumn() const;
  int DataRowCount() const;  // data rows that fit the client area

 private:
  friend class TGridDataLink;
  friend class TDBGridColumns;
  friend class TColumn;
  void InternalLayout();
  void UpdateRowCount();
  void SyncRow();
  void MoveRecord(int distance);
  void ApplyGridOptions();
  void InvalidateEditor();
  void CancelEdit();

  std::unique_ptr<TGridDataLink> data_link_;
  std::unique_ptr<TDBGridColumns> columns_;
  std::unique_ptr<TFont> title_font_;
  TDBGridOptions options_{dgEditing,    dgTitles,   dgIndicator,     dgColumnResize,
                          dgColLines,   dgRowLines, dgTabs,          dgConfirmDelete,
                          dgCancelOnExit};
  bool read_only_ = false;
  bool default_columns_ = true;
  std::vector<int> visible_;  // visible column indexes
  int layout_lock_ = 0;
  bool layout_pending_ = false;
  bool syncing_ = false;
  bool in_layout_ = false;
  AnsiString edit_text_;
  bool updating_rows_ = false;
  int line_height_ = 0;  // of the grid's font, measured once per paint
};

class TDBGrid : public TCustomDBGrid {
  ZOT_CLASS(TDBGrid, TCustomDBGrid)
 public:
  explicit TDBGrid(TComponent* owner) : TCustomDBGrid(owner) {}
};

namespace rtl {
// The grid's confirmation of Ctrl+Delete, in the system's language.
inline constexpr std::string_view kDeleteRecordQuestion = CP1251("Удалить запись?");
}  // namespace rtl
