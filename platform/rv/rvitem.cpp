// Items, document data and tables of the rich-text document model.
#include "platform/rv/rvitem.h"

#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysconst.h"
#include "platform/rtl/sysutils.h"
#include "platform/rv/rvstyle.h"
#include "platform/vcl/controls.h"

namespace {

// Shared out-of-range exit for items, rows and columns. It raises and does not return, so callers
// index straight after the check without a further branch.
[[noreturn]] void ListIndexError(int index) { TList::Error(SListIndexError, index); }

// Makes an independent picture of the same runtime class: the class reference creates an empty
// instance and Assign fills it. A null source gives null, and so does a created object that turns
// out not to be a graphic, which is deleted first because no smart pointer holds it yet.
std::unique_ptr<TGraphic> CopyGraphic(const TGraphic* g) {
  if (!g) return nullptr;
  TObject* o = g->ClassType()->Create();
  std::unique_ptr<TGraphic> copy(dynamic_cast<TGraphic*>(o));
  if (!copy) {
    delete o;
    return nullptr;
  }
  // Assign takes a non-const pointer, hence the cast.
  copy->Assign(const_cast<TGraphic*>(g));
  return copy;
}

}  // namespace

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TCustomRVItemInfo) {
  // Only these four fields are published as properties. Text, Tag and the checkpoint fields are
  // copied by Assign but are not listed here, so code that walks the properties does not meet
  // them.
  c.Property("StyleNo", &TCustomRVItemInfo::StyleNo);
  c.Property("ParaNo", &TCustomRVItemInfo::ParaNo);
  c.Property("SameAsPrev", &TCustomRVItemInfo::SameAsPrev);
  c.Property("PageBreakBefore", &TCustomRVItemInfo::PageBreakBefore);
}

TCustomRVItemInfo::~TCustomRVItemInfo() = default;

// The pattern used by the item classes: create an object of the item's own class, then let Assign
// copy the fields. A derived class needs its own Clone, since inheriting this one would yield a
// plain TCustomRVItemInfo without the derived fields.
std::unique_ptr<TCustomRVItemInfo> TCustomRVItemInfo::Clone() const {
  auto copy = std::make_unique<TCustomRVItemInfo>(StyleNo);
  copy->Assign(const_cast<TCustomRVItemInfo*>(this));
  return copy;
}

// Copies the fields common to all items. The source may be an item of another kind; derived
// versions call this first and add their own fields only if the source has them too. A source that
// is no item at all goes to TPersistent::Assign.
void TCustomRVItemInfo::Assign(TPersistent* source) {
  if (auto* s = dynamic_cast<TCustomRVItemInfo*>(source)) {
    StyleNo = s->StyleNo;
    ParaNo = s->ParaNo;
    SameAsPrev = s->SameAsPrev;
    PageBreakBefore = s->PageBreakBefore;
    Text = s->Text;
    Tag = s->Tag;
    HasCheckpoint = s->HasCheckpoint;
    CheckpointName = s->CheckpointName;
    return;
  }
  TPersistent::Assign(source);
}

ZOT_CLASS_INFO(TRVTextItemInfo) {}

std::unique_ptr<TCustomRVItemInfo> TRVTextItemInfo::Clone() const {
  auto copy = std::make_unique<TRVTextItemInfo>(StyleNo);
  copy->Assign(const_cast<TRVTextItemInfo*>(this));
  return copy;
}

ZOT_CLASS_INFO(TRVBreakItemInfo) {
  c.Property("LineWidth", &TRVBreakItemInfo::LineWidth);
  c.Property("BreakStyle", &TRVBreakItemInfo::BreakStyle);
  c.Property("Color", &TRVBreakItemInfo::Color).Type("TColor");
}

std::unique_ptr<TCustomRVItemInfo> TRVBreakItemInfo::Clone() const {
  auto copy = std::make_unique<TRVBreakItemInfo>();
  copy->Assign(const_cast<TRVBreakItemInfo*>(this));
  return copy;
}

// From another item kind, such as a text item, only the common fields arrive, and the width, style
// and colour here keep their values.
void TRVBreakItemInfo::Assign(TPersistent* source) {
  TCustomRVItemInfo::Assign(source);
  if (auto* s = dynamic_cast<TRVBreakItemInfo*>(source)) {
    LineWidth = s->LineWidth;
    BreakStyle = s->BreakStyle;
    Color = s->Color;
  }
}

ZOT_CLASS_INFO(TRVGraphicItemInfo) { c.Property("VAlign", &TRVGraphicItemInfo::VAlign); }

TRVGraphicItemInfo::~TRVGraphicItemInfo() = default;

std::unique_ptr<TCustomRVItemInfo> TRVGraphicItemInfo::Clone() const {
  auto copy = std::make_unique<TRVGraphicItemInfo>(StyleNo);
  copy->Assign(const_cast<TRVGraphicItemInfo*>(this));
  return copy;
}

// The item owns its picture, so the copy gets a duplicate through CopyGraphic. Sharing the pointer
// would leave two items deleting one object. A source without a picture clears the one held here.
void TRVGraphicItemInfo::Assign(TPersistent* source) {
  TCustomRVItemInfo::Assign(source);
  if (auto* s = dynamic_cast<TRVGraphicItemInfo*>(source)) {
    Image = CopyGraphic(s->Image.get());
    VAlign = s->VAlign;
  }
}

ZOT_CLASS_INFO(TRVHotGraphicItemInfo) {}

// There is no separate Assign for this class; the inherited one copies the picture and alignment
// as well.
std::unique_ptr<TCustomRVItemInfo> TRVHotGraphicItemInfo::Clone() const {
  auto copy = std::make_unique<TRVHotGraphicItemInfo>();
  copy->Assign(const_cast<TRVHotGraphicItemInfo*>(this));
  return copy;
}

ZOT_CLASS_INFO(TRVBulletItemInfo) { c.Property("ImageIndex", &TRVBulletItemInfo::ImageIndex); }

std::unique_ptr<TCustomRVItemInfo> TRVBulletItemInfo::Clone() const {
  auto copy = std::make_unique<TRVBulletItemInfo>(StyleNo);
  copy->Assign(const_cast<TRVBulletItemInfo*>(this));
  return copy;
}

// Unlike a graphic item's picture, the image list is not duplicated: the original and the copy
// refer to the same list, and ImageIndex picks the image from it.
void TRVBulletItemInfo::Assign(TPersistent* source) {
  TCustomRVItemInfo::Assign(source);
  if (auto* s = dynamic_cast<TRVBulletItemInfo*>(source)) {
    ImageList = s->ImageList;
    ImageIndex = s->ImageIndex;
  }
}

ZOT_CLASS_INFO(TRVHotspotItemInfo) { c.Property("HotImageIndex", &TRVHotspotItemInfo::HotImageIndex); }

std::unique_ptr<TCustomRVItemInfo> TRVHotspotItemInfo::Clone() const {
  auto copy = std::make_unique<TRVHotspotItemInfo>();
  copy->Assign(const_cast<TRVHotspotItemInfo*>(this));
  return copy;
}

// Goes through the bullet's Assign, which in turn calls the base one, so a plain bullet as source
// still supplies list and index while HotImageIndex stays as it was.
void TRVHotspotItemInfo::Assign(TPersistent* source) {
  TRVBulletItemInfo::Assign(source);
  if (auto* s = dynamic_cast<TRVHotspotItemInfo*>(source)) HotImageIndex = s->HotImageIndex;
}

ZOT_CLASS_INFO(TRVControlItemInfo) { c.Property("VAlign", &TRVControlItemInfo::VAlign); }

TRVControlItemInfo::~TRVControlItemInfo() {
  // The control may already be gone with its owner; only an unowned one is ours.
  if (Control && !Control->Owner()) delete Control;
}

// The control is left out of the copy: if both items held the same unowned control, both
// destructors would delete it. The base Assign is named explicitly, and VAlign is then copied by
// hand.
std::unique_ptr<TCustomRVItemInfo> TRVControlItemInfo::Clone() const {
  auto copy = std::make_unique<TRVControlItemInfo>();
  copy->TCustomRVItemInfo::Assign(const_cast<TRVControlItemInfo*>(this));
  copy->VAlign = VAlign;
  return copy;
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TCustomRVData) {
  c.Property("ItemCount", &TCustomRVData::ItemCount);
}

TCustomRVData::TCustomRVData() = default;
TCustomRVData::~TCustomRVData() = default;

// Bounds-checked access; the list keeps ownership, so the pointer is good only until the item is
// deleted or moved to another document.
TCustomRVItemInfo* TCustomRVData::GetItem(int itemNo) const {
  if (itemNo < 0 || itemNo >= ItemCount()) ListIndexError(itemNo);
  return items_[static_cast<std::size_t>(itemNo)].get();
}

// Searches by object identity, not by content, and only this document's own list: an item inside a
// table cell gives -1 here and must be looked up in that cell.
int TCustomRVData::GetItemNo(const TCustomRVItemInfo* item) const {
  for (int i = 0; i < ItemCount(); ++i)
    if (items_[static_cast<std::size_t>(i)].get() == item) return i;
  return -1;
}

// Tags are stored as text. This reads one as a number, with 0 for an empty or non-numeric tag.
int TCustomRVData::GetItemTag(int itemNo) const { return StrToIntDef(GetItem(itemNo)->Tag, 0); }

// Zero is stored as an empty string, which GetItemTag reads back as 0, so "no tag" and tag 0 are
// the same to callers of this pair.
void TCustomRVData::SetItemTag(int itemNo, int tag) {
  GetItem(itemNo)->Tag = tag ? IntToStr(tag) : AnsiString();
}

TRVTableItemInfo* TCustomRVData::GetItemAsTable(int itemNo) const {
  return dynamic_cast<TRVTableItemInfo*>(GetItem(itemNo));
}

TRVTableItemInfo* TCustomRVData::GetLastItemAsTable() const {
  return dynamic_cast<TRVTableItemInfo*>(GetLastItem());
}

// The single entry point through which the Add methods and CopyCellsFrom place items. The document
// takes ownership, and the returned pointer stays valid when the list grows because the items are
// held by pointer. An index equal to ItemCount appends.
TCustomRVItemInfo* TCustomRVData::InsertItem(int index, std::unique_ptr<TCustomRVItemInfo> item) {
  if (index < 0 || index > ItemCount()) ListIndexError(index);
  // A negative ParaNo means "continue the paragraph before". Inserted at 3 behind an item with
  // ParaNo 2, the item gets ParaNo 2 and SameAsPrev; at index 0 there is nothing to continue, so
  // it starts paragraph 0. With ParaNo of 0 or more, SameAsPrev is left as the caller set it.
  if (item->ParaNo < 0) {
    item->SameAsPrev = index > 0;
    item->ParaNo = index > 0 ? items_[static_cast<std::size_t>(index - 1)]->ParaNo : 0;
  }
  // Cells find their root document and style through the table's owner, so it must name the
  // document that now holds the table. A table also starts on its own line; this has to follow the
  // step above, which may just have set SameAsPrev.
  if (auto* t = dynamic_cast<TRVTableItemInfo*>(item.get())) {
    t->SetOwner(this);
    t->SameAsPrev = false;
  }
  // Taken before the move, after which `item` is empty.
  auto* raw = item.get();
  items_.insert(items_.begin() + index, std::move(item));
  return raw;
}

// For non-text items Text holds the item's name, which is what callers pass here.
TCustomRVItemInfo* TCustomRVData::AddItem(const AnsiString& name, std::unique_ptr<TCustomRVItemInfo> item) {
  item->Text = name;
  return InsertItem(ItemCount(), std::move(item));
}

void TCustomRVData::AddNL(const AnsiString& text, int styleNo, int paraNo, const AnsiString& tag) {
  auto item = std::make_unique<TRVTextItemInfo>(styleNo);
  item->ParaNo = paraNo;
  item->Tag = tag;
  AddItem(text, std::move(item));
}

// Adds one text item per line, accepting CR, LF and CRLF as line ends. The first line gets
// firstParaNo and the rest otherParaNo; passing -1 as firstParaNo thus joins the first line to the
// preceding paragraph. Empty text still adds one empty item, and a trailing line end adds an empty
// last one.
void TCustomRVData::AddTextNL(const AnsiString& text, int styleNo, int firstParaNo, int otherParaNo,
                              const AnsiString& tag) {
  std::size_t start = 0;
  bool first = true;
  // The loop runs one step past the last character so that the final line, which has no line end,
  // is added too.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
    AddNL(text.substr(start, i - start), styleNo, first ? firstParaNo : otherParaNo, tag);
    first = false;
    // Skips the LF of a CRLF pair so it does not count as a second line end. For "a\r\nb", "a" is
    // added at i = 1, i moves to 2 and start becomes 3; "b" is added at i = 4.
    if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
}

void TCustomRVData::AddBreakEx(unsigned char width, TRVBreakStyle style, TColor color, const AnsiString& tag) {
  auto item = std::make_unique<TRVBreakItemInfo>();
  item->LineWidth = width;
  item->BreakStyle = style;
  item->Color = color;
  item->Tag = tag;
  AddItem(AnsiString(), std::move(item));
}

// Takes ownership of the picture: it is deleted with the item, so the caller must neither delete
// it nor hand it to a second item.
void TCustomRVData::AddPictureEx(const AnsiString& name, TGraphic* picture, int paraNo, TRVVAlign vAlign,
                                 const AnsiString& tag) {
  auto item = std::make_unique<TRVGraphicItemInfo>();
  item->Image.reset(picture);
  item->ParaNo = paraNo;
  item->VAlign = vAlign;
  item->Tag = tag;
  AddItem(name, std::move(item));
}

void TCustomRVData::AddHotPicture(const AnsiString& name, TGraphic* picture, int paraNo, TRVVAlign vAlign,
                                  const AnsiString& tag) {
  auto item = std::make_unique<TRVHotGraphicItemInfo>();
  item->Image.reset(picture);
  item->ParaNo = paraNo;
  item->VAlign = vAlign;
  item->Tag = tag;
  AddItem(name, std::move(item));
}

// The item stores the list pointer and an index, not an image of its own, so what it shows depends
// on that list.
void TCustomRVData::AddBulletEx(const AnsiString& name, int imageIndex, TCustomImageList* imageList, int paraNo,
                                const AnsiString& tag) {
  auto item = std::make_unique<TRVBulletItemInfo>();
  item->ImageIndex = imageIndex;
  item->ImageList = imageList;
  item->ParaNo = paraNo;
  item->Tag = tag;
  AddItem(name, std::move(item));
}

void TCustomRVData::AddHotspotEx(const AnsiString& name, int imageIndex, int hotImageIndex,
                                 TCustomImageList* imageList, int paraNo, const AnsiString& tag) {
  auto item = std::make_unique<TRVHotspotItemInfo>();
  item->ImageIndex = imageIndex;
  item->HotImageIndex = hotImageIndex;
  item->ImageList = imageList;
  item->ParaNo = paraNo;
  item->Tag = tag;
  AddItem(name, std::move(item));
}

// A control without an Owner is deleted together with the item; one with an Owner is left to that
// owner.
void TCustomRVData::AddControlEx(const AnsiString& name, TControl* control, int paraNo, TRVVAlign vAlign,
                                 const AnsiString& tag) {
  auto item = std::make_unique<TRVControlItemInfo>();
  item->Control = control;
  item->ParaNo = paraNo;
  item->VAlign = vAlign;
  item->Tag = tag;
  AddItem(name, std::move(item));
}

// The cast back is sound because AddItem returns the very object passed in. InsertItem then sets
// the table's owner to this document, replacing the root passed to the constructor; the two differ
// when the table is added to a cell.
TRVTableItemInfo* TCustomRVData::AddTable(int rows, int cols) {
  auto table = std::make_unique<TRVTableItemInfo>(rows, cols, GetRVData());
  return static_cast<TRVTableItemInfo*>(AddItem(AnsiString(), std::move(table)));
}

// Removes up to `count` items, stopping at the end of the list: with 5 items, first 3 and count 10
// removes items 3 and 4. A count of zero or less does nothing, even with a bad index.
void TCustomRVData::DeleteItems(int first, int count) {
  if (count <= 0) return;
  if (first < 0 || first >= ItemCount()) ListIndexError(first);
  int last = std::min(ItemCount(), first + count);
  // Must be read before the erase. If the removed run began a paragraph, the item that moves up
  // may have been its continuation and would otherwise join the paragraph above.
  bool startedPara = !items_[static_cast<std::size_t>(first)]->SameAsPrev;
  items_.erase(items_.begin() + first, items_.begin() + last);
  // The item that now stands first keeps a paragraph start.
  if (startedPara && first < ItemCount()) items_[static_cast<std::size_t>(first)]->SameAsPrev = false;
  // The first item has nothing before it to continue, whatever its flag said.
  if (!items_.empty()) items_.front()->SameAsPrev = false;
}

void TCustomRVData::Clear() { items_.clear(); }

// Moves all items to the end of this document without cloning them, leaving the source empty.
// Tables get this document as owner, since their old one may be about to go, as in MergeCells.
// Paragraph numbers and SameAsPrev are kept as they are.
void TCustomRVData::AppendFrom(TCustomRVData& source) {
  for (auto& item : source.items_) {
    if (auto* t = dynamic_cast<TRVTableItemInfo*>(item.get())) t->SetOwner(this);
    items_.push_back(std::move(item));
  }
  // The moved-from entries are null pointers by now and must not stay in the list.
  source.items_.clear();
}

// HasCheckpoint is kept apart from the name, so a checkpoint with an empty name is still one.
void TCustomRVData::SetCheckpoint(int itemNo, const AnsiString& name) {
  TCustomRVItemInfo* item = GetItem(itemNo);
  item->HasCheckpoint = true;
  item->CheckpointName = name;
}

// Returns the first match in document order, or -1. Checkpoints inside table cells are not
// searched.
int TCustomRVData::FindCheckpointItemNo(const AnsiString& name) const {
  for (int i = 0; i < ItemCount(); ++i)
    if (items_[static_cast<std::size_t>(i)]->HasCheckpoint && items_[static_cast<std::size_t>(i)]->CheckpointName == name)
      return i;
  return -1;
}

// Text items give their text, and a table gives its cells' text, recursively for nested tables.
// Other items add nothing themselves, but one that starts a paragraph still adds a line break.
AnsiString TCustomRVData::GetPlainText() const {
  AnsiString out;
  for (int i = 0; i < ItemCount(); ++i) {
    const TCustomRVItemInfo* item = items_[static_cast<std::size_t>(i)].get();
    if (i > 0 && !item->SameAsPrev) out += "\r\n";
    if (item->StyleNo >= 0) {
      out += item->Text;
    } else if (auto* t = dynamic_cast<const TRVTableItemInfo*>(item)) {
      for (int r = 0; r < t->RowCount(); ++r) {
        for (int c = 0; c < t->ColCount(); ++c) {
          // Tabs separate columns and line breaks separate rows, so a 2 x 2 table reads
          // "a\tb\r\nc\td". A slot covered by a merged cell has no cell but keeps its tab, so
          // later columns stay in place.
          if (c) out += '\t';
          if (TRVTableCellData* cell = t->Cells(r, c)) out += cell->GetPlainText();
        }
        if (r + 1 < t->RowCount()) out += "\r\n";
      }
    }
  }
  return out;
}

ZOT_CLASS_INFO(TRVDocData) {}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TRVBooleanRect) {
  c.Property("Left", &TRVBooleanRect::Left);
  c.Property("Top", &TRVBooleanRect::Top);
  c.Property("Right", &TRVBooleanRect::Right);
  c.Property("Bottom", &TRVBooleanRect::Bottom);
}

void TRVBooleanRect::Assign(TPersistent* source) {
  if (auto* s = dynamic_cast<TRVBooleanRect*>(source)) {
    Left = s->Left;
    Top = s->Top;
    Right = s->Right;
    Bottom = s->Bottom;
    return;
  }
  TPersistent::Assign(source);
}

ZOT_CLASS_INFO(TRVTableCellData) {
  c.Property("BestWidth", &TRVTableCellData::BestWidth);
  c.Property("BestHeight", &TRVTableCellData::BestHeight);
  c.Property("Color", &TRVTableCellData::Color).Type("TColor");
  c.Property("BorderColor", &TRVTableCellData::BorderColor).Type("TColor");
  c.Property("BorderLightColor", &TRVTableCellData::BorderLightColor).Type("TColor");
  c.Property("VAlign", &TRVTableCellData::VAlign);
  c.Property("VisibleBorders", [](TRVTableCellData& d) { return d.VisibleBorders(); });
}

// Climbs from the cell to the document holding its table. If that is itself a cell of an outer
// table, the call repeats from there until the outermost document answers. A cell whose table has
// no owner is its own root.
TCustomRVData* TRVTableCellData::GetRVData() {
  TCustomRVData* owner = table_ ? table_->Owner() : nullptr;
  return owner ? owner->GetRVData() : this;
}

// The style sheet is not stored in the cell but asked of the owning document, so a cell in an
// unowned table has none and callers must expect null.
TRVStyle* TRVTableCellData::GetRVStyle() const {
  TCustomRVData* owner = table_ ? table_->Owner() : nullptr;
  return owner ? owner->GetRVStyle() : nullptr;
}

bool TRVTableCellData::TagsArePChars() const {
  TCustomRVData* owner = table_ ? table_->Owner() : nullptr;
  return owner ? owner->TagsArePChars() : true;
}

// Copies looks and preferred sizes only. Items and spans are left out on purpose of the callers:
// InsertRows wants plain 1 x 1 cells, while DeleteRows, DeleteCols and CopyCellsFrom set the spans
// themselves.
void TRVTableCellData::AssignProperties(const TRVTableCellData& s) {
  BestWidth = s.BestWidth;
  BestHeight = s.BestHeight;
  Color = s.Color;
  BorderColor = s.BorderColor;
  BorderLightColor = s.BorderLightColor;
  VAlign = s.VAlign;
  borders_.Assign(const_cast<TRVBooleanRect*>(&s.borders_));
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TRVTableItemInfo) {
  c.Property("BestWidth", &TRVTableItemInfo::BestWidth);
  c.Property("BorderWidth", &TRVTableItemInfo::BorderWidth);
  c.Property("BorderStyle", &TRVTableItemInfo::BorderStyle);
  c.Property("BorderColor", &TRVTableItemInfo::BorderColor).Type("TColor");
  c.Property("BorderLightColor", &TRVTableItemInfo::BorderLightColor).Type("TColor");
  c.Property("BorderHSpacing", &TRVTableItemInfo::BorderHSpacing);
  c.Property("BorderVSpacing", &TRVTableItemInfo::BorderVSpacing);
  c.Property("CellBorderWidth", &TRVTableItemInfo::CellBorderWidth);
  c.Property("CellBorderStyle", &TRVTableItemInfo::CellBorderStyle);
  c.Property("CellBorderColor", &TRVTableItemInfo::CellBorderColor).Type("TColor");
  c.Property("CellBorderLightColor", &TRVTableItemInfo::CellBorderLightColor).Type("TColor");
  c.Property("CellHSpacing", &TRVTableItemInfo::CellHSpacing);
  c.Property("CellVSpacing", &TRVTableItemInfo::CellVSpacing);
  c.Property("CellPadding", &TRVTableItemInfo::CellPadding);
  c.Property("Color", &TRVTableItemInfo::Color).Type("TColor");
  c.Property("HeadingRowCount", &TRVTableItemInfo::HeadingRowCount);
}

// The initializer clamps cols, but a negative count is still refused in the body, before any row
// is allocated. Zero is allowed, and Clone uses it. Each cell gets a pointer back to this table,
// so cells cannot simply be handed to another table.
TRVTableItemInfo::TRVTableItemInfo(int rows, int cols, TCustomRVData* owner)
    : TCustomRVItemInfo(rvsTable), cols_(std::max(0, cols)), owner_(owner) {
  if (rows < 0 || cols < 0) throw ERichViewError("Invalid table size");
  rows_.resize(static_cast<std::size_t>(rows));
  for (auto& row : rows_) {
    row.resize(static_cast<std::size_t>(cols_));
    for (auto& cell : row) cell = std::make_unique<TRVTableCellData>(this);
  }
}

TRVTableItemInfo::~TRVTableItemInfo() = default;

void TRVTableItemInfo::CheckRow(int row) const {
  if (row < 0 || row >= RowCount()) ListIndexError(row);
}

void TRVTableItemInfo::CheckCol(int col) const {
  if (col < 0 || col >= ColCount()) ListIndexError(col);
}

// Returns null for a slot covered by a merged cell whose top left corner lies elsewhere; GetCellAt
// finds that cell.
TRVTableCellData* TRVTableItemInfo::Cells(int row, int col) const {
  CheckRow(row);
  CheckCol(col);
  return rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)].get();
}

// Finds the cell that covers a position by walking up and left until a cell's spans reach it. With
// a 2 x 2 cell at (0,0), a query for (1,1) passes the empty slots (1,1), (1,0) and (0,1), then
// stops at (0,0), as 0 + 2 > 1 both ways. The output positions are written only when a cell is
// found.
TRVTableCellData* TRVTableItemInfo::GetCellAt(int row, int col, int* topRow, int* leftCol) const {
  CheckRow(row);
  CheckCol(col);
  for (int r = row; r >= 0; --r)
    for (int c = col; c >= 0; --c) {
      TRVTableCellData* cell = rows_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)].get();
      if (cell && r + cell->row_span_ > row && c + cell->col_span_ > col) {
        if (topRow) *topRow = r;
        if (leftCol) *leftCol = c;
        return cell;
      }
    }
  return nullptr;
}

// Merges a rectangle into its top left cell. All checks come before the first change, so a false
// result leaves the table as it was.
bool TRVTableItemInfo::MergeCells(int topRow, int leftCol, int colSpan, int rowSpan) {
  if (colSpan < 1 || rowSpan < 1 || topRow < 0 || leftCol < 0 || topRow + rowSpan > RowCount() ||
      leftCol + colSpan > ColCount())
    return false;
  // Every cell inside must lie wholly inside the rectangle.
  for (int r = topRow; r < topRow + rowSpan; ++r)
    for (int c = leftCol; c < leftCol + colSpan; ++c) {
      int tr = 0, lc = 0;
      TRVTableCellData* cell = GetCellAt(r, c, &tr, &lc);
      // A cell that sticks out of the rectangle cannot be cut, so the merge is refused. Example:
      // merging columns 0 and 1 fails if a cell at column 1 spans two columns, since 1 + 2 > 0 +
      // 2.
      if (!cell || tr < topRow || lc < leftCol || tr + cell->row_span_ > topRow + rowSpan ||
          lc + cell->col_span_ > leftCol + colSpan)
        return false;
    }
  // Not null: the check above found a cell covering this corner that starts neither above nor left
  // of it, so it starts exactly here.
  TRVTableCellData* master = Cells(topRow, leftCol);
  for (int r = topRow; r < topRow + rowSpan; ++r)
    for (int c = leftCol; c < leftCol + colSpan; ++c) {
      if (r == topRow && c == leftCol) continue;
      auto& slot = rows_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
      if (slot) {
        // The contents are gathered row by row, left to right, behind the master's own. They must
        // be moved before the slot is emptied, which destroys the cell.
        master->AppendFrom(*slot);
        slot.reset();
      }
    }
  master->col_span_ = colSpan;
  master->row_span_ = rowSpan;
  return true;
}

// Splits a merged cell back into single ones. The content stays in the top left cell; the others
// come back empty, with default properties. A covered position is ignored, so callers must pass
// the corner.
void TRVTableItemInfo::UnmergeCell(int row, int col) {
  TRVTableCellData* cell = Cells(row, col);
  if (!cell) return;
  for (int r = row; r < row + cell->row_span_; ++r)
    for (int c = col; c < col + cell->col_span_; ++c) {
      auto& slot = rows_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
      if (!slot) slot = std::make_unique<TRVTableCellData>(this);
    }
  // Reset only now, because the loops above still need the old spans.
  cell->col_span_ = 1;
  cell->row_span_ = 1;
}

// Inserts rows before `index`; RowCount appends. With copyIndex of 0 or more the new cells take
// the properties, not the content, of that row's cells; a negative value gives default cells. The
// new rows are built apart and put in last, so indexes refer to the old layout until then.
void TRVTableItemInfo::InsertRows(int index, int count, int copyIndex) {
  if (index < 0 || index > RowCount()) ListIndexError(index);
  if (copyIndex >= 0) CheckRow(copyIndex);
  if (count <= 0) return;
  std::vector<std::vector<std::unique_ptr<TRVTableCellData>>> fresh(static_cast<std::size_t>(count));
  for (auto& row : fresh) {
    row.resize(static_cast<std::size_t>(cols_));
    for (int c = 0; c < cols_; ++c) {
      auto cell = std::make_unique<TRVTableCellData>(this);
      if (copyIndex >= 0) {
        // GetCellAt rather than Cells, so a column covered by a merged cell still supplies that
        // cell's properties.
        if (TRVTableCellData* src = GetCellAt(copyIndex, c)) cell->AssignProperties(*src);
      }
      row[static_cast<std::size_t>(c)] = std::move(cell);
    }
  }
  // A merged cell that crosses the insertion point grows over the new rows.
  if (index > 0 && index < RowCount()) {
    for (int c = 0; c < cols_; ++c) {
      int tr = 0, lc = 0;
      TRVTableCellData* cell = GetCellAt(index, c, &tr, &lc);
      // The cell starts above the insertion point yet covers the row at it, so it crosses. Testing
      // lc == c handles a wide cell once, at its left column. For a cell at row 0 spanning 2 rows,
      // inserting 3 at index 1 makes the span 5 and empties its slots in the new rows.
      if (cell && tr < index && lc == c) {
        cell->row_span_ += count;
        for (auto& row : fresh)
          for (int k = c; k < c + cell->col_span_; ++k) row[static_cast<std::size_t>(k)].reset();
      }
    }
  }
  rows_.insert(rows_.begin() + index, std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
}

// Deletes rows, stopping at the last one, and repairs the spans crossing either edge before the
// rows go.
void TRVTableItemInfo::DeleteRows(int index, int count, bool /*decreaseHeight*/) {
  CheckRow(index);
  if (count <= 0) return;
  int last = std::min(RowCount(), index + count);  // one past
  for (int c = 0; c < cols_; ++c) {
    // Cells from above reaching into the deleted rows shrink.
    for (int r = 0; r < index; ++r) {
      TRVTableCellData* cell = rows_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)].get();
      // Takes off only the part of the span inside the deleted range. A cell at row 0 spanning 4
      // rows loses min(4, 3) - 1 = 2 when rows 1 and 2 go, leaving 2.
      if (cell && r + cell->row_span_ > index) cell->row_span_ -= std::min(r + cell->row_span_, last) - index;
    }
    // Cells inside reaching below hand their rest to a new cell below.
    for (int r = index; r < last; ++r) {
      TRVTableCellData* cell = rows_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)].get();
      if (cell && r + cell->row_span_ > last) {
        // The rest keeps the properties and width but not the items, which go with the deleted
        // row. For a cell at row 1 spanning 3 rows, deleting rows 1 and 2 puts a cell of span 1 at
        // row 3, whose slot was empty because the old cell covered it.
        auto rest = std::make_unique<TRVTableCellData>(this);
        rest->AssignProperties(*cell);
        rest->col_span_ = cell->col_span_;
        rest->row_span_ = r + cell->row_span_ - last;
        rows_[static_cast<std::size_t>(last)][static_cast<std::size_t>(c)] = std::move(rest);
      }
    }
  }
  rows_.erase(rows_.begin() + index, rows_.begin() + last);
}

// Inserts columns before `index`; ColCount appends. The first pass widens merged cells that cross
// the insertion point and notes the rows they cover, and the second adds the slots.
void TRVTableItemInfo::InsertCols(int index, int count) {
  if (index < 0 || index > ColCount()) ListIndexError(index);
  if (count <= 0) return;
  std::vector<bool> covered(rows_.size(), false);
  if (index > 0 && index < ColCount()) {
    for (int r = 0; r < RowCount(); ++r) {
      int tr = 0, lc = 0;
      TRVTableCellData* cell = GetCellAt(r, index, &tr, &lc);
      if (cell && lc < index) {
        covered[static_cast<std::size_t>(r)] = true;
        // A cell several rows high is met once per row but must grow only once, so it grows at its
        // top row. The other rows are just marked, so their new slots stay empty.
        if (tr == r) cell->col_span_ += count;
      }
    }
  }
  for (int r = 0; r < RowCount(); ++r) {
    auto& row = rows_[static_cast<std::size_t>(r)];
    for (int k = 0; k < count; ++k)
      row.insert(row.begin() + index,
                 covered[static_cast<std::size_t>(r)] ? nullptr : std::make_unique<TRVTableCellData>(this));
  }
  // cols_ must match the length of every row, since the index checks rely on it.
  cols_ += count;
}

// The column counterpart of DeleteRows: cells from the left shrink, and cells reaching past the
// right edge leave an empty remainder there. A cell at column 1 spanning 3 leaves one spanning 2
// at column 2 when columns 0 and 1 go.
void TRVTableItemInfo::DeleteCols(int index, int count) {
  CheckCol(index);
  if (count <= 0) return;
  int last = std::min(ColCount(), index + count);
  for (int r = 0; r < RowCount(); ++r) {
    auto& row = rows_[static_cast<std::size_t>(r)];
    for (int c = 0; c < index; ++c) {
      TRVTableCellData* cell = row[static_cast<std::size_t>(c)].get();
      if (cell && c + cell->col_span_ > index) cell->col_span_ -= std::min(c + cell->col_span_, last) - index;
    }
    for (int c = index; c < last; ++c) {
      TRVTableCellData* cell = row[static_cast<std::size_t>(c)].get();
      if (cell && c + cell->col_span_ > last) {
        auto rest = std::make_unique<TRVTableCellData>(this);
        rest->AssignProperties(*cell);
        rest->col_span_ = c + cell->col_span_ - last;
        rest->row_span_ = cell->row_span_;
        row[static_cast<std::size_t>(last)] = std::move(rest);
      }
    }
  }
  for (auto& row : rows_) row.erase(row.begin() + index, row.begin() + last);
  cols_ -= last - index;
}

// Sets the numbers only, without checking them or emptying the slots they cover. A caller building
// a table this way also has to mark covered slots absent with SetCellPresent, and can test the
// result with CheckSpans. An absent cell is skipped.
void TRVTableItemInfo::SetSpans(int row, int col, int colSpan, int rowSpan) {
  TRVTableCellData* cell = Cells(row, col);
  if (!cell) return;
  cell->col_span_ = colSpan;
  cell->row_span_ = rowSpan;
}

// Making a present cell present again keeps its content; making it absent destroys the cell and
// its items.
void TRVTableItemInfo::SetCellPresent(int row, int col, bool present) {
  CheckRow(row);
  CheckCol(col);
  auto& slot = rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
  if (present && !slot) slot = std::make_unique<TRVTableCellData>(this);
  if (!present) slot.reset();
}

// Tells whether the cells tile the grid: every position must be covered exactly once. A count of 0
// is a hole, and 2 is an overlap, as when a cell at (0,0) spans two columns while (0,1) still
// holds a cell.
bool TRVTableItemInfo::CheckSpans() const {
  std::vector<int> cover(static_cast<std::size_t>(RowCount()) * static_cast<std::size_t>(cols_), 0);
  for (int r = 0; r < RowCount(); ++r)
    for (int c = 0; c < cols_; ++c) {
      const TRVTableCellData* cell = rows_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)].get();
      if (!cell) continue;
      // The bounds are tested before counting, since the loops below index `cover` by these spans.
      if (cell->row_span_ < 1 || cell->col_span_ < 1 || r + cell->row_span_ > RowCount() ||
          c + cell->col_span_ > cols_)
        return false;
      for (int rr = r; rr < r + cell->row_span_; ++rr)
        for (int cc = c; cc < c + cell->col_span_; ++cc)
          ++cover[static_cast<std::size_t>(rr) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(cc)];
    }
  for (int v : cover)
    if (v != 1) return false;
  return true;
}

// Replaces all cells with deep copies. Slots absent in the source stay absent, which keeps the
// copied spans valid. Items are cloned, and InsertItem makes the new cell the owner of any nested
// table.
void TRVTableItemInfo::CopyCellsFrom(const TRVTableItemInfo& s) {
  cols_ = s.cols_;
  rows_.clear();
  rows_.resize(s.rows_.size());
  for (std::size_t r = 0; r < s.rows_.size(); ++r) {
    rows_[r].resize(static_cast<std::size_t>(cols_));
    for (std::size_t c = 0; c < static_cast<std::size_t>(cols_); ++c) {
      const TRVTableCellData* src = s.rows_[r][c].get();
      if (!src) continue;
      auto cell = std::make_unique<TRVTableCellData>(this);
      cell->AssignProperties(*src);
      cell->col_span_ = src->col_span_;
      cell->row_span_ = src->row_span_;
      for (int i = 0; i < src->ItemCount(); ++i) cell->InsertItem(cell->ItemCount(), src->GetItem(i)->Clone());
      rows_[r][c] = std::move(cell);
    }
  }
}

// Starts from an empty 0 x 0 table because Assign copies only the table's settings; CopyCellsFrom
// then supplies the grid. The copy names the same owner until InsertItem sets another.
std::unique_ptr<TCustomRVItemInfo> TRVTableItemInfo::Clone() const {
  auto copy = std::make_unique<TRVTableItemInfo>(0, 0, owner_);
  copy->Assign(const_cast<TRVTableItemInfo*>(this));
  copy->CopyCellsFrom(*this);
  return copy;
}

// Leaves rows, columns and cells as they are, so assigning one table to another changes its looks
// but not its content.
void TRVTableItemInfo::Assign(TPersistent* source) {
  TCustomRVItemInfo::Assign(source);
  if (auto* s = dynamic_cast<TRVTableItemInfo*>(source)) {
    BestWidth = s->BestWidth;
    BorderWidth = s->BorderWidth;
    BorderStyle = s->BorderStyle;
    BorderColor = s->BorderColor;
    BorderLightColor = s->BorderLightColor;
    BorderHSpacing = s->BorderHSpacing;
    BorderVSpacing = s->BorderVSpacing;
    CellBorderWidth = s->CellBorderWidth;
    CellBorderStyle = s->CellBorderStyle;
    CellBorderColor = s->CellBorderColor;
    CellBorderLightColor = s->CellBorderLightColor;
    CellHSpacing = s->CellHSpacing;
    CellVSpacing = s->CellVSpacing;
    CellPadding = s->CellPadding;
    Color = s->Color;
    HeadingRowCount = s->HeadingRowCount;
  }
}

// Registers the classes so they can be found by name at run time. It has to run before such a
// lookup, and a new item class should be added to this list.
void RegisterRVItemClasses() {
  RegisterClasses({TCustomRVItemInfo::StaticClass(), TRVTextItemInfo::StaticClass(), TRVBreakItemInfo::StaticClass(),
                   TRVGraphicItemInfo::StaticClass(), TRVHotGraphicItemInfo::StaticClass(),
                   TRVBulletItemInfo::StaticClass(), TRVHotspotItemInfo::StaticClass(),
                   TRVControlItemInfo::StaticClass(), TCustomRVData::StaticClass(), TRVDocData::StaticClass(),
                   TRVBooleanRect::StaticClass(), TRVTableCellData::StaticClass(),
                   TRVTableItemInfo::StaticClass()});
}
