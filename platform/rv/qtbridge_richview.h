// The viewer's Qt bridge, for its own files and the report editor above it:
// the Qt text document built from the items (rvrender.cpp), the hot-link
// table and the item prototypes the editor reads its edits back with. Qt
// headers allowed; include from .cpp files only.
#pragma once

#include <QColor>
#include <QTextFormat>
#include <memory>
#include <vector>

#include "platform/rv/richview.h"

class QTextBrowser;
class QTextCursor;
class QTextDocument;
class QPainter;
class QPointF;
class QRectF;
class QTextFrame;
class TRVTableItemInfo;

namespace rv {

// Properties the renderer leaves on formats so that the items can be read
// back from the laid-out document.
enum : int {
  kPropStyle = QTextFormat::UserProperty + 1,  // char: text style number
  kPropTag,                                    // char/block/table: tag bytes
  kPropJump,                                   // char: hot-link number
  kPropRef,                                    // char/block/table: prototype index
  kPropPara,                                   // block: paragraph style
  kPropBreak,                                  // block: a break item
  kPropSeq,                                    // char: item ordinal (keeps items apart)
  kPropCheckpoint,                             // char: check-point name
  kPropCellBestWidth,                          // cell format
  kPropCellBestHeight,
  kPropCellColor,
  kPropCellBorderColor,
  kPropCellBorderLightColor,
  kPropCellBorders,
  kPropCellVAlign,
};

struct JumpRef {
  TCustomRVData* data = nullptr;
  int itemNo = 0;
  int start = 0, end = 0;  // document positions of the link
  QColor normal, hover;
};

struct RenderOptions {
  bool forPrint = false;
};

// Everything a render produces besides the document.
struct RenderState {
  std::vector<JumpRef> jumps;
  // Items whose non-text contents the laid-out document cannot hold
  // (pictures, breaks, table properties, controls), by kPropRef.
  std::vector<std::unique_ptr<TCustomRVItemInfo>> protos;
  int seq = 0;
  // Tables without borders show dotted grid lines (on screen only).
  bool gridLines = false;
};

// Builds `doc` from the items (the document is cleared first).
// Frames of the paragraphs whose style has a border, drawn over the laid-out
// document (the text layout knows no paragraph borders): the document's
// blocks within `visible` (document coordinates), shifted by `offset`. Used
// by the view and by printing and preview alike.
void PaintParagraphBorders(QPainter& painter, QTextDocument& doc, const TRVStyle* style, const QPointF& offset,
                           const QRectF& visible);

void RenderDocument(QTextDocument& doc, const TCustomRVData& data, const TRVStyle* style, RenderState& state,
                    const RenderOptions& options);
// The char format of text style `styleNo` (clamped to the sheet).
QTextCharFormat TextStyleFormat(const TRVStyle* style, int styleNo);
// The block format of paragraph style `paraNo`.
QTextBlockFormat ParaStyleFormat(const TRVStyle* style, int paraNo);
// Puts the paragraphs whose style is a list item into lists (consecutive
// ones of one kind share a list, so numbers count on) and takes the others
// out of theirs.
void SyncLists(QTextDocument& doc, const TRVStyle* style);
// The table frame's format of a table's own properties (borders, spacing,
// width, colour, heading rows); no item reference.
QTextTableFormat TableFrameFormat(const TRVTableItemInfo& t, bool gridLines = false);
// Renders a whole document's items at the cursor, from a paragraph of
// their own (the editor's file inserts).
void RenderDataAt(QTextCursor& cursor, const TCustomRVData& data, const TRVStyle* style, RenderState& state);
// Renders one item at the cursor (the editor's inserts).
void RenderItemAt(QTextCursor& cursor, const TCustomRVItemInfo& item, const TRVStyle* style, RenderState& state);
// Reads the items back from a laid-out document into `data` (replacing).
void ReadBackDocument(const QTextDocument& doc, TCustomRVData& data, RenderState& state);
QColor ToQColor(TColor color);

struct ViewImpl {
  QTextBrowser* widget = nullptr;
  RenderState state;
  int hover = -1;
  bool dirty = false;  // the editor's document has edits not yet in the items
  bool rendering = false;
  void SetHover(int id);
};

}  // namespace rv
