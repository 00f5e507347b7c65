// TzDBGrid: the data grid of the library, over the RX grid. It adds header
// lines drawn inside the title row (snapshots of records or texts set by
// code), a totals strip below the rows, row and cell attributes chosen by
// report-evaluator expressions on the record drawn, images beside header
// lines and matched rows, and click events for header lines, indicator
// cells and the totals strip.
//
// The choices (line height, header height, which attribute wins, the one-row
// match cache, where a click lands) are plain functions that run without
// painting; the drawing goes through the platform grid's hooks (DrawCell,
// GetCellProps, Paint, ClientHeight).
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/dbctrls/rxdbctrl.h"
#include "platform/rtl/collection.h"

class TQREvaluator;
class TImageList;
class TzDBGrid;

ZOT_EVENT(TZGridHeaderEvent, (int Level));

// One entry of a header line or of the totals: what the grid draws and the
// value behind it.
class TFieldItemValue : public TObject {
  ZOT_CLASS(TFieldItemValue, TObject)
 public:
  AnsiString DisplayText;
  AnsiString Value;
};

// Entries keyed by field name without regard to case (kept upper-cased),
// plus the tag of a header line.
class TFieldItemValueList {
 public:
  int Tag = 0;
  TFieldItemValue* Find(const AnsiString& fieldName) const;
  // The entry of the field, created empty when missing.
  TFieldItemValue* Ensure(const AnsiString& fieldName);
  int Count() const noexcept { return static_cast<int>(items_.size()); }
  void Clear() { items_.clear(); }

 private:
  std::map<AnsiString, std::unique_ptr<TFieldItemValue>> items_;
};

// The header lines, index 0 directly under the captions.
using THeaderStack = std::vector<std::unique_ptr<TFieldItemValueList>>;

// What row and cell attributes have in common: the expression that chooses
// the record, colours and fonts for normal and highlighted cells.
class TzDBGridAttribute : public TCollectionItem {
  ZOT_CLASS(TzDBGridAttribute, TCollectionItem)
 public:
  explicit TzDBGridAttribute(TCollection* collection);
  ~TzDBGridAttribute() override;
  AnsiString Expression;
  TColor Color = clNone;
  TColor HighlightColor = clNone;
  TFont* Font() const noexcept { return font_.get(); }
  void SetFont(TFont* value);
  TFont* HighlightFont() const noexcept { return highlight_font_.get(); }
  void SetHighlightFont(TFont* value);
  void SetExpression(const AnsiString& value) { Expression = value; }

  bool Ready() const noexcept { return ready_; }
  void ResetReady() noexcept { ready_ = false; }
  // Hands the grid's data-set list to the evaluator and prepares the
  // expression when the list is not empty (ready then).
  virtual void PrepareEval();
  // An empty expression holds; otherwise the evaluator's result must be a
  // true boolean.
  bool ExecEval();
  // Colours and font of this attribute for a cell: the background only when
  // the colour is not clNone, the font always.
  void Apply(TFont* font, TColor& background, bool highlight) const;
  TzDBGrid* Grid() const;

 protected:
  void CopyFrom(const TzDBGridAttribute& source);
  bool ready_ = false;
  std::unique_ptr<TQREvaluator> eval_;

 private:
  std::unique_ptr<TFont> font_;
  std::unique_ptr<TFont> highlight_font_;
};

class TzDBGridRowAttribute : public TzDBGridAttribute {
  ZOT_CLASS(TzDBGridRowAttribute, TzDBGridAttribute)
 public:
  explicit TzDBGridRowAttribute(TCollection* collection) : TzDBGridAttribute(collection) {}
  int ImageIndex = -1;
  void Assign(TPersistent* source) override;
};

class TzDBGridCellAttribute : public TzDBGridAttribute {
  ZOT_CLASS(TzDBGridCellAttribute, TzDBGridAttribute)
 public:
  explicit TzDBGridCellAttribute(TCollection* collection) : TzDBGridAttribute(collection) {}
  AnsiString FieldName;
  // Only an item with a field name gets prepared.
  void PrepareEval() override;
  void Assign(TPersistent* source) override;
};

// The two attribute collections; the grid owns them.
class TzDBGridAttributes : public TCollection {
  ZOT_CLASS(TzDBGridAttributes, TCollection)
 public:
  TzDBGridAttributes(TzDBGrid* grid, TClass itemClass) : TCollection(itemClass), grid_(grid) {}
  TzDBGridAttribute* Attr(int index) const { return static_cast<TzDBGridAttribute*>(Items(index)); }
  TPersistent* GetOwner() const override;
  TzDBGrid* Grid() const noexcept { return grid_; }
  bool Ready() const noexcept { return ready_; }
  // Puts the grid's data set into its list when empty, then prepares every
  // item; the first item left not ready leaves the collection not ready.
  void PrepareEval();
  void ResetReady();

 private:
  TzDBGrid* grid_;
  bool ready_ = false;
};

class TzDBGridRowAttributes : public TzDBGridAttributes {
  ZOT_CLASS(TzDBGridRowAttributes, TzDBGridAttributes)
 public:
  explicit TzDBGridRowAttributes(TzDBGrid* grid) : TzDBGridAttributes(grid, TzDBGridRowAttribute::StaticClass()) {}
  TzDBGridRowAttribute* Add() { return static_cast<TzDBGridRowAttribute*>(TCollection::Add()); }
  TzDBGridRowAttribute* Items(int index) const {
    return static_cast<TzDBGridRowAttribute*>(TCollection::Items(index));
  }
};

class TzDBGridCellAttributes : public TzDBGridAttributes {
  ZOT_CLASS(TzDBGridCellAttributes, TzDBGridAttributes)
 public:
  explicit TzDBGridCellAttributes(TzDBGrid* grid)
      : TzDBGridAttributes(grid, TzDBGridCellAttribute::StaticClass()) {}
  TzDBGridCellAttribute* Add() { return static_cast<TzDBGridCellAttribute*>(TCollection::Add()); }
  TzDBGridCellAttribute* Items(int index) const {
    return static_cast<TzDBGridCellAttribute*>(TCollection::Items(index));
  }
};

class TzDBGrid : public TRxDBGrid {
  ZOT_CLASS(TzDBGrid, TRxDBGrid)
 public:
  explicit TzDBGrid(TComponent* owner);
  ~TzDBGrid() override;

  // --- properties ---
  TDrawCellEvent OnDrawCell;
  TZGridHeaderEvent OnZGridHeaderEvent;
  TNotifyEvent OnIndicatorClick;
  TNotifyEvent OnTotalClick;
  int IndicatorWidth() const noexcept { return indicator_width_; }
  void SetIndicatorWidth(int value);
  TFont* TotalFont() const noexcept { return total_font_.get(); }
  void SetTotalFont(TFont* value);
  TFont* HeaderFont() const noexcept { return header_font_.get(); }
  void SetHeaderFont(TFont* value);
  TColor TotalColor() const noexcept { return total_color_; }
  void SetTotalColor(TColor value);
  bool TotalEnabled() const noexcept { return total_enabled_; }
  void SetTotalEnabled(bool value);
  TImageList* Images() const noexcept { return images_; }
  void SetImages(TImageList* value);
  int HeaderImageIndex = -1;
  TzDBGridRowAttributes* RowAttributes() const noexcept { return row_attributes_.get(); }
  void SetRowAttributes(TzDBGridRowAttributes* value) { row_attributes_->Assign(value); }
  TzDBGridCellAttributes* CellAttributes() const noexcept { return cell_attributes_.get(); }
  void SetCellAttributes(TzDBGridCellAttributes* value) { cell_attributes_->Assign(value); }

  // --- header lines (Level 0 is the line under the captions) ---
  void AppendHeader(int Tag);
  void AppendHeaderValues(int Tag);
  void RemoveHeaderValues(int Level);
  void ClearHeaderValues();
  int GetHeaderValuesCount() const noexcept { return static_cast<int>(headers_.size()); }
  bool GetHeaderValues(int Level, const AnsiString& FieldName, AnsiString& Value) const;
  bool GetHeaderDisplayText(int Level, const AnsiString& FieldName, AnsiString& Text) const;
  void SetHeaderValues(int Level, const AnsiString& FieldName, const AnsiString& Value);
  void SetHeaderDisplayText(int Level, const AnsiString& FieldName, const AnsiString& Text);
  void SetHeaderTag(int Level, int Tag);
  bool GetHeaderTag(int Level, int& Tag) const;
  int HeaderHeight() const noexcept { return header_height_; }
  // The height of one header line: DefaultRowHeight plus the grid line
  // with dgRowLines, minus it without.
  int HeaderLineHeight() const;
  // The header line under a point of the title row (client y), or -1 on
  // the captions' line.
  int HeaderLineAt(int y) const;

  // --- totals ---
  void SetItemTotal(const AnsiString& FieldName, const AnsiString& Text);
  bool GetItemTotal(const AnsiString& FieldName, AnsiString& Text) const;
  void ClearTotal();
  void BeginTotal() { ++total_depth_; }
  void EndTotal();
  // The strip of the totals in client coordinates (empty without totals).
  TRect TotalRect() const;
  // How often the totals strip was asked to repaint.
  int TotalRepaintCount() const noexcept { return total_repaints_; }

  // --- attributes ---
  TList* GetDataSets() const noexcept { return datasets_.get(); }
  // The row attribute matched for the row last evaluated (-1 none) and
  // that row's grid row number.
  int MatchedRowAttribute() const noexcept { return matched_index_; }
  int MatchedRow() const noexcept { return matched_row_; }
  // Evaluates the row attributes for grid row `row` as drawing does,
  // through the one-row match cache (the match is cleared for the title
  // row and without an active data set).
  void EvaluateRow(int row);

  // --- the platform grid's hooks ---
  void GetCellProps(TField* field, TFont* font, TColor& background, bool highlight) override;
  int ClientHeight() const override;
  void Paint(QPainter& painter) override;
  void DoMouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void Notification(TComponent* component, TOperation operation) override;
  // A left click released at client (x, y) as the grid handles it; true
  // when the RX grid's own mouse handling is due afterwards.
  bool HandleClick(int x, int y);

 protected:
  void DrawCell(int col, int row, const TRect& rect, TGridDrawState state) override;
  void LayoutChanged() override;
  void LinkActive(bool value) override;
  void SetColumnAttributes() override;
  virtual void PaintTotal();
  virtual void DrawHeaderImages(const TRect& rect);
  virtual void DrawIndicatorImages(const TRect& rect);
  void SetHeaderHeight(int value);
  void WriteTotal(TCanvas* canvas, const TRect& rect, int col, const AnsiString& text);

 private:
  void SetHeaderHeightFromLines();
  void PaintTotalStrip(QPainter& painter);
  TzDBGridRowAttribute* MatchedAttribute() const;
  void ClearMatch() { matched_index_ = matched_row_ = -1; }
  void ResetAttributes();

  int indicator_width_ = 30;
  std::unique_ptr<TFont> total_font_;
  std::unique_ptr<TFont> header_font_;
  TColor total_color_ = clBtnFace;
  bool total_enabled_ = false;
  TImageList* images_ = nullptr;
  std::unique_ptr<TzDBGridRowAttributes> row_attributes_;
  std::unique_ptr<TzDBGridCellAttributes> cell_attributes_;
  THeaderStack headers_;
  TFieldItemValueList totals_;
  int header_height_ = 0;
  int total_depth_ = 0;
  int total_repaints_ = 0;
  std::unique_ptr<TList> datasets_;
  int matched_index_ = -1;
  int matched_row_ = -1;
};
