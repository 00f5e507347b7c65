// The rich-text document model: items (text, break, picture, hot picture,
// bullet, hotspot, control, table) in a TCustomRVData, and tables whose
// cells are documents of their own. An item that starts a paragraph has
// SameAsPrev false; an item on the same line as the one before has it true.
// Items are numbered from 0 in their data; numbers are what callers keep.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/classes.h"
#include "platform/rtl/streams.h"
#include "platform/vcl/graphics.h"

class TControl;
class TCustomImageList;
class TRVStyle;
class TCustomRVData;
class TRVTableItemInfo;

// Item kinds as style numbers: a text item's style number is its text
// style (0 and up); other kinds have these negative numbers.
inline constexpr int rvsBreak = -1;
inline constexpr int rvsCheckpoint = -2;
inline constexpr int rvsPicture = -3;
inline constexpr int rvsHotspot = -4;
inline constexpr int rvsComponent = -5;
inline constexpr int rvsBullet = -6;
inline constexpr int rvsBack = -7;
inline constexpr int rvsHotPicture = -10;
inline constexpr int rvsListMarker = -11;
inline constexpr int rvsTable = -60;

ZOT_ENUM(TRVBreakStyle, rvbsLine, rvbsRectangle, rvbs3d);
ZOT_ENUM(TRVVAlign, rvvaBaseline, rvvaMiddle);
ZOT_ENUM(TRVTableBorderStyle, rvtbRaised, rvtbLowered, rvtbColor, rvtbRaisedColor, rvtbLoweredColor);

ZOT_DECLARE_EXCEPTION(ERichViewError, Exception);

class TCustomRVItemInfo : public TPersistent {
  ZOT_CLASS(TCustomRVItemInfo, TPersistent)
 public:
  explicit TCustomRVItemInfo(int styleNo) : StyleNo(styleNo) {}
  ~TCustomRVItemInfo() override;
  // A text item's text style, else the kind (rvsBreak ...).
  int StyleNo;
  int ParaNo = 0;
  bool SameAsPrev = false;
  bool PageBreakBefore = false;
  // A text item's text; the name of any other item.
  AnsiString Text;
  // The tag: a text (documents with text tags) or an integer in decimal.
  AnsiString Tag;
  // A named check point before the item (empty: none).
  bool HasCheckpoint = false;
  AnsiString CheckpointName;

  // A new item of the same class with the same contents.
  virtual std::unique_ptr<TCustomRVItemInfo> Clone() const;
  // Whether a click on the item is a hyperlink click (hot pictures and
  // hotspots; text items answer through their style).
  virtual bool IsHot() const { return false; }
  void Assign(TPersistent* source) override;
};

class TRVTextItemInfo : public TCustomRVItemInfo {
  ZOT_CLASS(TRVTextItemInfo, TCustomRVItemInfo)
 public:
  explicit TRVTextItemInfo(int styleNo = 0) : TCustomRVItemInfo(styleNo) {}
  std::unique_ptr<TCustomRVItemInfo> Clone() const override;
};

// A horizontal line as a paragraph of its own.
class TRVBreakItemInfo : public TCustomRVItemInfo {
  ZOT_CLASS(TRVBreakItemInfo, TCustomRVItemInfo)
 public:
  TRVBreakItemInfo() : TCustomRVItemInfo(rvsBreak) {}
  unsigned char LineWidth = 1;
  TRVBreakStyle BreakStyle = rvbsLine;
  TColor Color = clNone;
  std::unique_ptr<TCustomRVItemInfo> Clone() const override;
  void Assign(TPersistent* source) override;
};

// A picture the item owns.
class TRVGraphicItemInfo : public TCustomRVItemInfo {
  ZOT_CLASS(TRVGraphicItemInfo, TCustomRVItemInfo)
 public:
  explicit TRVGraphicItemInfo(int styleNo = rvsPicture) : TCustomRVItemInfo(styleNo) {}
  ~TRVGraphicItemInfo() override;
  std::unique_ptr<TGraphic> Image;
  TRVVAlign VAlign = rvvaBaseline;
  std::unique_ptr<TCustomRVItemInfo> Clone() const override;
  void Assign(TPersistent* source) override;
};

class TRVHotGraphicItemInfo : public TRVGraphicItemInfo {
  ZOT_CLASS(TRVHotGraphicItemInfo, TRVGraphicItemInfo)
 public:
  TRVHotGraphicItemInfo() : TRVGraphicItemInfo(rvsHotPicture) {}
  bool IsHot() const override { return true; }
  std::unique_ptr<TCustomRVItemInfo> Clone() const override;
};

// An image of an image list (the list is not owned).
class TRVBulletItemInfo : public TCustomRVItemInfo {
  ZOT_CLASS(TRVBulletItemInfo, TCustomRVItemInfo)
 public:
  explicit TRVBulletItemInfo(int styleNo = rvsBullet) : TCustomRVItemInfo(styleNo) {}
  TCustomImageList* ImageList = nullptr;
  int ImageIndex = 0;
  std::unique_ptr<TCustomRVItemInfo> Clone() const override;
  void Assign(TPersistent* source) override;
};

// A bullet that is a link, with another image under the mouse.
class TRVHotspotItemInfo : public TRVBulletItemInfo {
  ZOT_CLASS(TRVHotspotItemInfo, TRVBulletItemInfo)
 public:
  TRVHotspotItemInfo() : TRVBulletItemInfo(rvsHotspot) {}
  int HotImageIndex = 0;
  bool IsHot() const override { return true; }
  std::unique_ptr<TCustomRVItemInfo> Clone() const override;
  void Assign(TPersistent* source) override;
};

// A control placed in the text; the item owns it.
class TRVControlItemInfo : public TCustomRVItemInfo {
  ZOT_CLASS(TRVControlItemInfo, TCustomRVItemInfo)
 public:
  TRVControlItemInfo() : TCustomRVItemInfo(rvsComponent) {}
  ~TRVControlItemInfo() override;
  TControl* Control = nullptr;
  TRVVAlign VAlign = rvvaBaseline;
  // Controls are not copied: a clone holds no control.
  std::unique_ptr<TCustomRVItemInfo> Clone() const override;
};

// A document: an ordered list of owned items. Index errors raise EListError
// "List index out of bounds (%d)".
class TCustomRVData : public TPersistent {
  ZOT_CLASS(TCustomRVData, TPersistent)
 public:
  TCustomRVData();
  ~TCustomRVData() override;
  TCustomRVData(const TCustomRVData&) = delete;
  TCustomRVData& operator=(const TCustomRVData&) = delete;

  int ItemCount() const noexcept { return static_cast<int>(items_.size()); }
  TCustomRVItemInfo* GetItem(int itemNo) const;
  TCustomRVItemInfo* GetLastItem() const { return ItemCount() ? items_.back().get() : nullptr; }
  int GetItemNo(const TCustomRVItemInfo* item) const;
  int GetItemStyle(int itemNo) const { return GetItem(itemNo)->StyleNo; }
  AnsiString GetItemText(int itemNo) const { return GetItem(itemNo)->Text; }
  void SetItemText(int itemNo, const AnsiString& text) { GetItem(itemNo)->Text = text; }
  int GetItemPara(int itemNo) const { return GetItem(itemNo)->ParaNo; }
  bool IsParaStart(int itemNo) const { return !GetItem(itemNo)->SameAsPrev; }
  // Integer tags: the tag text read as a decimal number (0 when it is not
  // one). Text tags: the text itself; no tag is an empty text.
  int GetItemTag(int itemNo) const;
  AnsiString GetItemTagStr(int itemNo) const { return GetItem(itemNo)->Tag; }
  void SetItemTag(int itemNo, int tag);
  void SetItemTagStr(int itemNo, const AnsiString& tag) { GetItem(itemNo)->Tag = tag; }
  TRVTableItemInfo* GetItemAsTable(int itemNo) const;
  TRVTableItemInfo* GetLastItemAsTable() const;

  // Adding. A paragraph style of -1 puts the item on the line of the one
  // before (in an empty document it starts paragraph 0).
  void AddNL(const AnsiString& text, int styleNo, int paraNo, const AnsiString& tag = AnsiString());
  // Text with line breaks (CR LF, LF or CR) as paragraphs: the first in
  // firstParaNo, the others in otherParaNo.
  void AddTextNL(const AnsiString& text, int styleNo, int firstParaNo, int otherParaNo,
                 const AnsiString& tag = AnsiString());
  void AddBreakEx(unsigned char width, TRVBreakStyle style, TColor color, const AnsiString& tag = AnsiString());
  void AddBreak() { AddBreakEx(1, rvbsLine, clNone); }
  // The item takes the picture.
  void AddPictureEx(const AnsiString& name, TGraphic* picture, int paraNo, TRVVAlign vAlign,
                    const AnsiString& tag = AnsiString());
  void AddHotPicture(const AnsiString& name, TGraphic* picture, int paraNo, TRVVAlign vAlign,
                     const AnsiString& tag = AnsiString());
  void AddBulletEx(const AnsiString& name, int imageIndex, TCustomImageList* imageList, int paraNo,
                   const AnsiString& tag = AnsiString());
  void AddHotspotEx(const AnsiString& name, int imageIndex, int hotImageIndex, TCustomImageList* imageList,
                    int paraNo, const AnsiString& tag = AnsiString());
  // The item takes the control.
  void AddControlEx(const AnsiString& name, TControl* control, int paraNo, TRVVAlign vAlign,
                    const AnsiString& tag = AnsiString());
  // Appends an item made elsewhere under the name (the data takes it);
  // its ParaNo of -1 continues the line.
  TCustomRVItemInfo* AddItem(const AnsiString& name, std::unique_ptr<TCustomRVItemInfo> item);
  TCustomRVItemInfo* InsertItem(int index, std::unique_ptr<TCustomRVItemInfo> item);
  // A new table of rows x cols appended as its own paragraph.
  TRVTableItemInfo* AddTable(int rows, int cols);
  void DeleteItems(int first, int count);
  void Clear();
  // Takes every item of `source` (which ends empty) after this data's.
  void AppendFrom(TCustomRVData& source);

  // Page break before the paragraph that the item starts.
  bool PageBreaksBeforeItems(int itemNo) const { return GetItem(itemNo)->PageBreakBefore; }
  void SetPageBreaksBeforeItems(int itemNo, bool value) { GetItem(itemNo)->PageBreakBefore = value; }
  // Check points: a name before an item; -1 when no item has it.
  void SetCheckpoint(int itemNo, const AnsiString& name);
  int FindCheckpointItemNo(const AnsiString& name) const;

  // The main document data this data belongs to (cells answer their
  // table's owner's, up to the top).
  virtual TCustomRVData* GetRVData() { return this; }
  // The style sheet of the document (nullptr when none is attached).
  virtual TRVStyle* GetRVStyle() const { return nullptr; }
  // Whether tags are texts (the viewer's rvoTagsArePChars).
  virtual bool TagsArePChars() const { return true; }

  // The whole text: paragraphs end with CR LF, table cells with a tab
  // and rows with CR LF.
  AnsiString GetPlainText() const;

 private:
  friend class TRVTableItemInfo;
  std::vector<std::unique_ptr<TCustomRVItemInfo>> items_;
};

// A document with its own style sheet reference (documents made outside a
// viewer, the reader's scratch data).
class TRVDocData : public TCustomRVData {
  ZOT_CLASS(TRVDocData, TCustomRVData)
 public:
  explicit TRVDocData(TRVStyle* style = nullptr) : style_(style) {}
  TRVStyle* GetRVStyle() const override { return style_; }
  void SetRVStyle(TRVStyle* style) { style_ = style; }
  bool TagsArePChars() const override { return tags_are_text_; }
  void SetTagsArePChars(bool value) { tags_are_text_ = value; }

 private:
  TRVStyle* style_;
  bool tags_are_text_ = true;
};

class TRVBooleanRect : public TPersistent {
  ZOT_CLASS(TRVBooleanRect, TPersistent)
 public:
  TRVBooleanRect() = default;
  bool Left = true, Top = true, Right = true, Bottom = true;
  void Assign(TPersistent* source) override;
};

ZOT_ENUM(TRVCellVAlign, rvcVDefault, rvcTop, rvcMiddle, rvcBottom);

class TRVTableCellData : public TCustomRVData {
  ZOT_CLASS(TRVTableCellData, TCustomRVData)
 public:
  explicit TRVTableCellData(TRVTableItemInfo* table) : table_(table) {}
  TRVTableItemInfo* Table() const noexcept { return table_; }
  int ColSpan() const noexcept { return col_span_; }
  int RowSpan() const noexcept { return row_span_; }
  // Widths: positive in pixels, negative in percent of the table's width;
  // 0 is automatic.
  int BestWidth = 0;
  int BestHeight = 0;
  TColor Color = clNone;
  TColor BorderColor = clNone;
  TColor BorderLightColor = clNone;
  TRVCellVAlign VAlign = rvcVDefault;
  TRVBooleanRect* VisibleBorders() noexcept { return &borders_; }
  const TRVBooleanRect* VisibleBorders() const noexcept { return &borders_; }
  TCustomRVData* GetRVData() override;
  TRVStyle* GetRVStyle() const override;
  bool TagsArePChars() const override;
  // Copies the cell's properties (not its items).
  void AssignProperties(const TRVTableCellData& source);

 private:
  friend class TRVTableItemInfo;
  TRVTableItemInfo* table_;
  int col_span_ = 1;
  int row_span_ = 1;
  TRVBooleanRect borders_;
};

// A table: rows of cells; a cell covered by a merged cell is nullptr.
// Row and column errors raise EListError.
class TRVTableItemInfo : public TCustomRVItemInfo {
  ZOT_CLASS(TRVTableItemInfo, TCustomRVItemInfo)
 public:
  TRVTableItemInfo(int rows, int cols, TCustomRVData* owner);
  ~TRVTableItemInfo() override;

  int RowCount() const noexcept { return static_cast<int>(rows_.size()); }
  int ColCount() const noexcept { return cols_; }
  // The cell at row, col, or nullptr when a merged cell covers the place.
  TRVTableCellData* Cells(int row, int col) const;
  // The cell whose area holds the place (the merged cell for a covered one).
  TRVTableCellData* GetCellAt(int row, int col, int* topRow = nullptr, int* leftCol = nullptr) const;
  // Merges the rectangle into the cell at its top left; the items of the
  // other cells are appended to it. False (nothing changed) when the
  // rectangle leaves the table or cuts a merged cell.
  bool MergeCells(int topRow, int leftCol, int colSpan, int rowSpan);
  // Splits a merged cell back into single cells.
  void UnmergeCell(int row, int col);
  // New rows before `index` (index = RowCount appends); with copyIndex >= 0
  // their cells take that row's cell properties and spans stay whole.
  void InsertRows(int index, int count, int copyIndex = -1);
  void DeleteRows(int index, int count, bool decreaseHeight = true);
  void InsertCols(int index, int count);
  void DeleteCols(int index, int count);

  // The owner data (where the table stands).
  TCustomRVData* Owner() const noexcept { return owner_; }
  void SetOwner(TCustomRVData* owner) noexcept { owner_ = owner; }

  int BestWidth = 0;  // negative: percent of the available width
  int BorderWidth = 0;
  TRVTableBorderStyle BorderStyle = rvtbRaised;
  TColor BorderColor = clWindowText;
  TColor BorderLightColor = clBtnHighlight;
  int BorderHSpacing = 2;
  int BorderVSpacing = 2;
  int CellBorderWidth = 0;
  TRVTableBorderStyle CellBorderStyle = rvtbLowered;
  TColor CellBorderColor = clWindowText;
  TColor CellBorderLightColor = clBtnHighlight;
  int CellHSpacing = 2;
  int CellVSpacing = 2;
  int CellPadding = 1;
  TColor Color = clNone;
  int HeadingRowCount = 0;

  std::unique_ptr<TCustomRVItemInfo> Clone() const override;
  void Assign(TPersistent* source) override;
  // Replaces the rows by a copy of `source`'s (cells with their items).
  void CopyCellsFrom(const TRVTableItemInfo& source);
  // Internal: sets a cell's spans without checks (the file reader, which
  // checks the result with CheckSpans).
  void SetSpans(int row, int col, int colSpan, int rowSpan);
  void SetCellPresent(int row, int col, bool present);
  // True when every place is covered by exactly one cell.
  bool CheckSpans() const;
  // The table alone in RVF item layout (docs/rv-format.md), with its cells
  // and their items; loading replaces this table's properties and cells and
  // raises ERVFError for damaged data.
  void SaveToStream(TStream* stream) const;
  void LoadFromStream(TStream* stream);

 private:
  void CheckRow(int row) const;
  void CheckCol(int col) const;
  std::vector<std::vector<std::unique_ptr<TRVTableCellData>>> rows_;
  int cols_;
  TCustomRVData* owner_;
};

// A new, empty item of the kind a style number names (text styles give
// text items); ERichViewError for a number no kind has.
std::unique_ptr<TCustomRVItemInfo> CreateRichViewItem(int styleNo, TCustomRVData* owner = nullptr);

// Registers the model's classes (called by RegisterRichViewClasses).
void RegisterRVItemClasses();
