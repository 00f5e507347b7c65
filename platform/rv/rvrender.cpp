// Building the Qt text document from the items, and reading items back from
// it (the editor). Paragraph styles become block formats, text styles char
// formats, tables QTextTables with merged cells, pictures image resources.
#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include "platform/rtl/sysutils.h"
#include "platform/rv/qtbridge_richview.h"
#include "platform/rv/rvstyle.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/qtbridge_controls.h"
#include "platform/vcl/qtbridge_graphics.h"

namespace rv {

namespace {

// The length is passed explicitly, so a tag with zero bytes in it goes in whole. FromBytes does
// the same on the way back.
QByteArray Bytes(const AnsiString& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }
AnsiString FromBytes(const QVariant& v) {
  QByteArray b = v.toByteArray();
  return AnsiString(b.constData(), static_cast<std::size_t>(b.size()));
}
// Points to pixels at 96 dpi: a spacing of 12 points becomes 16 pixels.
constexpr double kPx = 96.0 / 72.0;

}  // namespace

QColor ToQColor(TColor color) { return vcl::ToQColor(color); }

// A number outside the sheet takes the look of style 0, and a missing or empty sheet gives Arial
// 10. In each case kPropStyle keeps the number as it was asked for, so ReadBlock returns the item
// with its own style number and not with the fallback's.
QTextCharFormat TextStyleFormat(const TRVStyle* style, int styleNo) {
  QTextCharFormat f;
  const TFontInfo* fi = nullptr;
  if (style && style->TextStyles()->Count() > 0) {
    int n = styleNo >= 0 && styleNo < style->TextStyles()->Count() ? styleNo : 0;
    fi = style->TextStyles()->Items(n);
  }
  if (!fi) {
    f.setFontFamilies({QStringLiteral("Arial")});
    f.setFontPointSize(10);
    f.setProperty(kPropStyle, styleNo);
    return f;
  }
  f.setFontFamilies({QStringFromAnsi(fi->FontName)});
  f.setFontPointSize(fi->Size);
  f.setFontWeight(fi->Style.Contains(fsBold) ? QFont::Bold : QFont::Normal);
  f.setFontItalic(fi->Style.Contains(fsItalic));
  f.setFontUnderline(fi->Style.Contains(fsUnderline));
  f.setFontStrikeOut(fi->Style.Contains(fsStrikeOut));
  f.setFontOverline(fi->Overline);
  if (fi->AllCaps) f.setFontCapitalization(QFont::AllUppercase);
  f.setForeground(ToQColor(fi->Color));
  // clNone means no background. The brush is left unset then, so that the paragraph or cell colour
  // shows through.
  if (fi->BackColor != clNone) f.setBackground(ToQColor(fi->BackColor));
  f.setProperty(kPropStyle, styleNo);
  return f;
}

// The block format carries paraNo in kPropPara even when the sheet has no such style. ReadBlock
// and SyncLists take the paragraph style from this property, and a block without it counts as
// filler when it is empty.
QTextBlockFormat ParaStyleFormat(const TRVStyle* style, int paraNo) {
  QTextBlockFormat f;
  f.setProperty(kPropPara, paraNo);
  if (!style || style->ParaStyles()->Count() == 0) return f;
  int n = paraNo >= 0 && paraNo < style->ParaStyles()->Count() ? paraNo : 0;
  const TParaInfo* p = style->ParaStyles()->Items(n);
  switch (p->Alignment) {
    case rvaLeft: f.setAlignment(Qt::AlignLeft); break;
    case rvaRight: f.setAlignment(Qt::AlignRight); break;
    case rvaCenter: f.setAlignment(Qt::AlignHCenter); break;
    case rvaJustify: f.setAlignment(Qt::AlignJustify); break;
  }
  // Only the spacing is scaled: SpaceBefore and SpaceAfter are in points, while the indents below
  // are pixels already.
  f.setTopMargin(p->SpaceBefore * kPx);
  f.setBottomMargin(p->SpaceAfter * kPx);
  f.setLeftMargin(p->LeftIndent);
  f.setRightMargin(p->RightIndent);
  f.setTextIndent(p->FirstIndent);
  // The percentage goes over unchanged, 150 giving one and a half lines. Single spacing leaves the
  // line height unset.
  if (p->LineSpacing != 100) f.setLineHeight(p->LineSpacing, QTextBlockFormat::ProportionalHeight);
  if (p->BackColor != clNone) f.setBackground(ToQColor(p->BackColor));
  f.setNonBreakableLines(p->NoWrap);
  return f;
}

namespace {

// What the render functions share during one call. It refers to the caller's document and state,
// so it must not outlive them; the options are a copy.
struct Ctx {
  QTextDocument& doc;
  const TRVStyle* style;
  RenderState& state;
  RenderOptions options;
};

// Stores a copy of the item in state.protos and returns its index, which the caller puts into the
// format as kPropRef. ProtoClone uses that index to bring back what a Qt format cannot hold, so
// entries must not be removed or reordered while the document lives.
int AddProto(RenderState& state, const TCustomRVItemInfo& item) {
  std::unique_ptr<TCustomRVItemInfo> copy;
  if (auto* t = dynamic_cast<const TRVTableItemInfo*>(&item)) {
    // Only the table's own properties: its cells live in the document.
    auto p = std::make_unique<TRVTableItemInfo>(0, 0, nullptr);
    // Assign takes a non-const source, hence the cast.
    p->Assign(const_cast<TRVTableItemInfo*>(t));
    copy = std::move(p);
  } else {
    copy = item.Clone();
  }
  state.protos.push_back(std::move(copy));
  return static_cast<int>(state.protos.size()) - 1;
}

// A style number outside the sheet is no link, although TextStyleFormat still draws such text in
// style 0.
bool IsJumpText(const TRVStyle* style, int styleNo) {
  return style && styleNo >= 0 && styleNo < style->TextStyles()->Count() && style->TextStyles()->Items(styleNo)->Jump;
}

// Returns a null image when the item has no picture, the picture is empty or the image index lies
// outside the list. RenderOne then puts a transparent pixel in its place.
QImage ItemImage(const TCustomRVItemInfo& item) {
  if (auto* g = dynamic_cast<const TRVGraphicItemInfo*>(&item)) {
    if (g->Image && !g->Image->Empty()) return vcl::DrawImageOf(*g->Image);
    return QImage();
  }
  if (auto* b = dynamic_cast<const TRVBulletItemInfo*>(&item)) {
    if (!b->ImageList || b->ImageIndex < 0 || b->ImageIndex >= b->ImageList->Count()) return QImage();
    TBitmap bmp;
    b->ImageList->GetBitmap(b->ImageIndex, &bmp);
    return vcl::DrawImageOf(bmp);
  }
  return QImage();
}

// Enters a link in state.jumps and marks the format with its index, both as a property and in the
// href. The entry's end is not known yet: RenderOne fills it in after inserting, through
// jumps.back(), so no other link may be added in between.
void AddJump(Ctx& ctx, QTextCharFormat& f, const TCustomRVData& data, int itemNo, int start, int styleNo) {
  int id = static_cast<int>(ctx.state.jumps.size());
  JumpRef j;
  j.data = const_cast<TCustomRVData*>(&data);
  j.itemNo = itemNo;
  j.start = start;
  // Read from the format, so the style's colour must have been set on it before this call.
  j.normal = f.foreground().color();
  TColor hover = clNone;
  if (ctx.style && styleNo >= 0 && styleNo < ctx.style->TextStyles()->Count())
    hover = ctx.style->TextStyles()->Items(styleNo)->HoverColor;
  // The hover colour is the style's own, else the sheet's, else the normal colour, which means no
  // change. Pictures pass style -1 and so start at the sheet's colour.
  if (hover == clNone && ctx.style) hover = ctx.style->HoverColor;
  j.hover = hover == clNone ? j.normal : ToQColor(hover);
  ctx.state.jumps.push_back(j);
  f.setAnchor(true);
  f.setAnchorHref(QStringLiteral("rvjump:%1").arg(id));
  f.setProperty(kPropJump, id);
}

void RenderData(QTextCursor& cur, const TCustomRVData& data, Ctx& ctx, bool blockFree);

}  // namespace

// Translates the table's own properties; the cells' follow in RenderTable. With gridLines set, a
// table without borders gets dotted light grey lines so that its cells can be seen.
QTextTableFormat TableFrameFormat(const TRVTableItemInfo& t, bool gridLines) {
  QTextTableFormat tf;
  // The format has one border width for the table and its cells, so the wider wins: a table border
  // of 0 with a cell border of 1 gives 1.
  int border = std::max(t.BorderWidth, t.CellBorderWidth);
  tf.setBorder(border);
  tf.setBorderStyle(border ? QTextFrameFormat::BorderStyle_Solid : QTextFrameFormat::BorderStyle_None);
  tf.setBorderBrush(ToQColor(t.BorderStyle == rvtbColor ? t.BorderColor : clGray));
  tf.setCellSpacing(t.CellBorderWidth ? std::max(0, t.CellHSpacing) : 0);
  // One pixel more than the item asks for, and at least 1: a padding of 2 gives 3, and a negative
  // one gives 1.
  tf.setCellPadding(std::max(1, t.CellPadding + 1));
  // A negative BestWidth is a percentage, capped at 100: -50 is half the width, -150 the full
  // width. A positive one is in pixels, and 0 leaves the width to the layout.
  if (t.BestWidth < 0) tf.setWidth(QTextLength(QTextLength::PercentageLength, std::min(100, -t.BestWidth)));
  else if (t.BestWidth > 0) tf.setWidth(QTextLength(QTextLength::FixedLength, t.BestWidth));
  if (t.Color != clNone) tf.setBackground(ToQColor(t.Color));
  tf.setHeaderRowCount(t.HeadingRowCount);
  tf.setAlignment(Qt::AlignLeft);
  if (gridLines && border == 0) {
    tf.setBorder(1);
    tf.setBorderStyle(QTextFrameFormat::BorderStyle_Dotted);
    tf.setBorderBrush(QColor(Qt::lightGray));
  }
  return tf;
}

namespace {

// Inserts the table at the cursor in three passes: column widths, then merges, then cell formats
// and contents. On return the cursor stands in the block after the table, which the next item may
// use. A table without rows or columns inserts nothing and leaves the cursor where it was.
void RenderTable(QTextCursor& cur, const TRVTableItemInfo& t, Ctx& ctx) {
  QTextTableFormat tf = TableFrameFormat(t, ctx.state.gridLines && !ctx.options.forPrint);
  tf.setProperty(kPropRef, AddProto(ctx.state, t));
  tf.setProperty(kPropTag, Bytes(t.Tag));
  if (t.PageBreakBefore) tf.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
  // Column widths from the first cell of each column that has one.
  QList<QTextLength> widths;
  bool anyWidth = false;
  for (int c = 0; c < t.ColCount(); ++c) {
    QTextLength w;
    for (int r = 0; r < t.RowCount(); ++r) {
      const TRVTableCellData* cell = t.Cells(r, c);
      // A cell spanning several columns says nothing about the width of one, so it is passed over.
      // Negative widths are percentages here too: -30 is 30%, 120 is 120 pixels.
      if (cell && cell->ColSpan() == 1 && cell->BestWidth != 0) {
        w = cell->BestWidth < 0 ? QTextLength(QTextLength::PercentageLength, -cell->BestWidth)
                                : QTextLength(QTextLength::FixedLength, cell->BestWidth);
        anyWidth = true;
        break;
      }
    }
    // A column without a width still gets an entry, a variable length, because the constraints are
    // matched to columns by position.
    widths.append(w);
  }
  if (anyWidth) tf.setColumnWidthConstraints(widths);
  if (t.RowCount() == 0 || t.ColCount() == 0) return;
  QTextTable* table = cur.insertTable(t.RowCount(), t.ColCount(), tf);
  // All merges come before any cell is filled, so the cells still are empty and the second pass
  // sees the final grid.
  for (int r = 0; r < t.RowCount(); ++r)
    for (int c = 0; c < t.ColCount(); ++c) {
      const TRVTableCellData* cell = t.Cells(r, c);
      if (cell && (cell->RowSpan() > 1 || cell->ColSpan() > 1))
        table->mergeCells(r, c, cell->RowSpan(), cell->ColSpan());
    }
  for (int r = 0; r < t.RowCount(); ++r)
    for (int c = 0; c < t.ColCount(); ++c) {
      const TRVTableCellData* cell = t.Cells(r, c);
      // A position covered by a neighbour's span has no cell of its own.
      if (!cell) continue;
      QTextTableCell qc = table->cellAt(r, c);
      QTextTableCellFormat cf = qc.format().toTableCellFormat();
      if (cell->Color != clNone) cf.setBackground(ToQColor(cell->Color));
      switch (cell->VAlign) {
        case rvcMiddle: cf.setVerticalAlignment(QTextCharFormat::AlignMiddle); break;
        case rvcBottom: cf.setVerticalAlignment(QTextCharFormat::AlignBottom); break;
        default: break;
      }
      const TRVBooleanRect* b = cell->VisibleBorders();
      // The source values are stored beside the visible format, since ReadTable restores the cell
      // from these properties and not from its brushes and alignment.
      cf.setProperty(kPropCellBestWidth, cell->BestWidth);
      cf.setProperty(kPropCellBestHeight, cell->BestHeight);
      cf.setProperty(kPropCellColor, cell->Color);
      cf.setProperty(kPropCellBorderColor, cell->BorderColor);
      cf.setProperty(kPropCellBorderLightColor, cell->BorderLightColor);
      // One bit a side: left and bottom alone give 1 + 8 = 9, all four sides 15.
      cf.setProperty(kPropCellBorders,
                     (b->Left ? 1 : 0) | (b->Top ? 2 : 0) | (b->Right ? 4 : 0) | (b->Bottom ? 8 : 0));
      cf.setProperty(kPropCellVAlign, static_cast<int>(cell->VAlign));
      qc.setFormat(cf);
      QTextCursor cc = qc.firstCursorPosition();
      // A fresh cell holds one empty block, so its first paragraph can take that over instead of
      // adding another.
      RenderData(cc, *cell, ctx, true);
    }
  // Qt keeps a block behind each table. Stepping on from the last position inside the table lands
  // in it.
  cur = table->lastCursorPosition();
  cur.movePosition(QTextCursor::NextBlock);
}

// Inserts one item inline at the cursor without starting a paragraph. Style numbers from 0 up are
// text; negative ones are objects, each inserted as an image with its own entry in state.protos.
void RenderOne(QTextCursor& cur, const TCustomRVData& data, int itemNo, const TCustomRVItemInfo& item, Ctx& ctx) {
  if (item.StyleNo >= 0) {
    QTextCharFormat f = TextStyleFormat(ctx.style, item.StyleNo);
    f.setProperty(kPropTag, Bytes(item.Tag));
    // The running number makes each item's format unique. Without it, two neighbouring texts of
    // equal style and tag would share a format, come back from Qt as one fragment and be read as a
    // single item.
    f.setProperty(kPropSeq, ctx.state.seq++);
    if (item.HasCheckpoint) f.setProperty(kPropCheckpoint, Bytes(item.CheckpointName));
    int start = cur.position();
    if (IsJumpText(ctx.style, item.StyleNo)) AddJump(ctx, f, data, itemNo, start, item.StyleNo);
    cur.insertText(QStringFromAnsi(item.Text), f);
    // The entry AddJump has just added is still the last one, and the cursor now stands behind the
    // text.
    if (f.hasProperty(kPropJump)) ctx.state.jumps.back().end = cur.position();
    if (item.Text.empty()) cur.setCharFormat(f);
    return;
  }
  QTextImageFormat f;
  f.setProperty(kPropRef, AddProto(ctx.state, item));
  f.setProperty(kPropTag, Bytes(item.Tag));
  f.setProperty(kPropSeq, ctx.state.seq++);
  QImage image = ItemImage(item);
  if (item.StyleNo == rvsComponent) {
    auto& c = static_cast<const TRVControlItemInfo&>(item);
    // A control is represented by a transparent image of its size, which keeps its place in the
    // line. Each side is at least 1 because a QImage with a zero side is null: a control of 0 by
    // 20 gets 1 by 20. Without a control the space is 16 by 16.
    QImage blank(c.Control ? std::max(1, c.Control->Width()) : 16, c.Control ? std::max(1, c.Control->Height()) : 16,
                 QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    image = blank;
  }
  if (image.isNull()) {
    image = QImage(1, 1, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
  }
  // The resource name is built from the prototype index, so two pictures in the document do not
  // share a name.
  QString url = QStringLiteral("rvimg:%1").arg(f.property(kPropRef).toInt());
  ctx.doc.addResource(QTextDocument::ImageResource, QUrl(url), image);
  f.setName(url);
  f.setWidth(image.width());
  f.setHeight(image.height());
  if (auto* g = dynamic_cast<const TRVGraphicItemInfo*>(&item); g && g->VAlign == rvvaMiddle)
    f.setVerticalAlignment(QTextCharFormat::AlignMiddle);
  int start = cur.position();
  if (item.StyleNo == rvsHotPicture || item.StyleNo == rvsHotspot) AddJump(ctx, f, data, itemNo, start, -1);
  cur.insertImage(f);
  // An image takes one character position, so end is start + 1.
  if (f.hasProperty(kPropJump)) ctx.state.jumps.back().end = cur.position();
}

// Turns the items into blocks and runs. blockFree says that the cursor's block is empty and may be
// reformatted; otherwise a new paragraph inserts its own block. Items A, B with SameAsPrev, and C
// give two blocks: A and B together, then C. Table cells come back here through RenderTable.
void RenderData(QTextCursor& cur, const TCustomRVData& data, Ctx& ctx, bool blockFree) {
  bool forceNewBlock = false;
  for (int i = 0; i < data.ItemCount(); ++i) {
    const TCustomRVItemInfo& item = *data.GetItem(i);
    bool startPara =
        i == 0 || !item.SameAsPrev || forceNewBlock || item.StyleNo == rvsBreak || item.StyleNo == rvsTable;
    forceNewBlock = false;
    if (startPara) {
      QTextBlockFormat bf = ParaStyleFormat(ctx.style, item.ParaNo);
      if (item.PageBreakBefore) bf.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
      if (item.StyleNo == rvsBreak) {
        auto& b = static_cast<const TRVBreakItemInfo&>(item);
        bf.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                       QTextLength(QTextLength::PercentageLength, 100));
        // ReadBlock recognises a break by this property alone and then ignores the block's text.
        bf.setProperty(kPropBreak, true);
        bf.setTopMargin(4);
        bf.setBottomMargin(4);
        bf.setProperty(kPropRef, AddProto(ctx.state, b));
        bf.setProperty(kPropTag, Bytes(b.Tag));
        if (b.Color != clNone) bf.setForeground(ToQColor(b.Color));
      }
      if (item.StyleNo == rvsTable) {
        // A table stands in its own frame after the current block.
        if (!blockFree) cur.insertBlock(QTextBlockFormat());
        RenderTable(cur, static_cast<const TRVTableItemInfo&>(item), ctx);
        // RenderTable left the cursor in the empty block behind the table, so the next paragraph
        // uses that one.
        blockFree = true;
        continue;
      }
      // Reusing the free block avoids an empty line at the start of the document or cell and after
      // a table.
      if (blockFree) cur.setBlockFormat(bf);
      else cur.insertBlock(bf);
      blockFree = false;
      if (item.StyleNo == rvsBreak) {
        // The block needs a line of its own for the ruler to sit in.
        cur.insertText(QString(QChar(0x200B)));
        // An item after the break needs a new block even when it has SameAsPrev set, or it would
        // land on the ruler's line.
        forceNewBlock = true;
        continue;
      }
    }
    RenderOne(cur, data, i, item, ctx);
  }
}

}  // namespace

// Replaces the whole document. RenderData fills it from the items and SyncLists then makes the
// lists. The links in state point into `data`, so `data` must stay alive and unchanged in its item
// order as long as they are used.
void RenderDocument(QTextDocument& doc, const TCustomRVData& data, const TRVStyle* style, RenderState& state,
                    const RenderOptions& options) {
  doc.clear();
  // Undo is off while building, so the user cannot undo the document back to an empty one.
  doc.setUndoRedoEnabled(false);
  // The old formats that held indexes into these lists went with doc.clear(), so numbering can
  // restart at 0.
  state.jumps.clear();
  state.protos.clear();
  state.seq = 0;
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(10);
  doc.setDefaultFont(font);
  Ctx ctx{doc, style, state, options};
  QTextCursor cur(&doc);
  cur.beginEditBlock();
  // A cleared document still has one empty block, which the first paragraph takes over.
  RenderData(cur, data, ctx, true);
  SyncLists(doc, style);
  cur.endEditBlock();
  doc.setUndoRedoEnabled(true);
}

// Brings Qt's list membership in line with the paragraph styles and changes only blocks that
// differ, so it can run again after edits. Needs kPropPara on the blocks; one without it counts as
// paragraph style 0. Kinds number, number, none, number show as 1., 2., plain, 1., because the
// plain paragraph ends the list.
void SyncLists(QTextDocument& doc, const TRVStyle* style) {
  auto kindOf = [style](const QTextBlock& b) {
    if (!style || style->ParaStyles()->Count() == 0) return rvlNone;
    int n = b.blockFormat().property(kPropPara).toInt();
    if (n < 0 || n >= style->ParaStyles()->Count()) n = 0;
    return style->ParaStyles()->Items(n)->ListKind;
  };
  auto listStyle = [](TRVListKind k) {
    return k == rvlBullet ? QTextListFormat::ListDisc : QTextListFormat::ListDecimal;
  };
  QTextBlock prev;
  for (QTextBlock b = doc.begin(); b.isValid(); prev = b, b = b.next()) {
    const TRVListKind kind = kindOf(b);
    QTextList* now = b.textList();
    if (kind == rvlNone) {
      if (now) {
        now->remove(b);
        QTextCursor c(b);
        QTextBlockFormat f = c.blockFormat();
        // Qt adds the list's indent to a block it removes from a list; without this reset the
        // paragraph would stay shifted to the right.
        f.setIndent(0);
        c.setBlockFormat(f);
      }
      continue;
    }
    if (now && now->format().style() == listStyle(kind)) continue;
    if (now) now->remove(b);
    // Joins the list of the paragraph before when it is of the same kind.
    QTextList* before = prev.isValid() ? prev.textList() : nullptr;
    if (before && before->format().style() == listStyle(kind) && kindOf(prev) == kind) {
      before->add(b);
    } else {
      // No fitting list before this paragraph, so a new one starts and numbering begins at 1
      // again.
      QTextListFormat lf;
      lf.setStyle(listStyle(kind));
      QTextCursor(b).createList(lf);
    }
  }
}

// Inserts into a document that is already rendered. The state is extended, not cleared, because
// formats in the document still hold indexes into its lists.
void RenderDataAt(QTextCursor& cursor, const TCustomRVData& data, const TRVStyle* style, RenderState& state) {
  Ctx ctx{*cursor.document(), style, state, RenderOptions()};
  // A block's length counts its separator, so 1 means an empty block, which can be taken over.
  RenderData(cursor, data, ctx, cursor.block().length() <= 1);
  SyncLists(*cursor.document(), style);
}

void RenderItemAt(QTextCursor& cursor, const TCustomRVItemInfo& item, const TRVStyle* style, RenderState& state) {
  QTextDocument* doc = cursor.document();
  Ctx ctx{*doc, style, state, RenderOptions()};
  // The render functions expect an item inside a data object, so a clone is wrapped in one.
  TRVDocData one;
  one.InsertItem(0, item.Clone());
  // Tables and breaks need blocks of their own and go through RenderData. Anything else is
  // inserted into the cursor's paragraph.
  if (item.StyleNo == rvsTable || item.StyleNo == rvsBreak) {
    RenderData(cursor, one, ctx, cursor.block().length() <= 1);
  } else {
    RenderOne(cursor, one, 0, *one.GetItem(0), ctx);
  }
}

// ---------------------------------------------------------------------------
namespace {

void ReadFrame(QTextFrame::iterator it, QTextFrame::iterator end, TCustomRVData& out, const RenderState& state);

// Link locations found while reading back (by link number).
thread_local std::vector<JumpRef>* g_jumps = nullptr;

// Records where link `id` now lies. It must be called right after the item was added to `out`,
// since it takes the last item there as the link's.
void NoteJump(const QTextCharFormat& cf, TCustomRVData& out, int start, int end) {
  if (!g_jumps || !cf.hasProperty(kPropJump)) return;
  int id = cf.property(kPropJump).toInt();
  // The bound comes before the resize below, which would otherwise allocate a table as large as
  // the number found in the format.
  if (id < 0 || id > 1000000) return;
  // Links keep their numbers: id 5 with a table of 2 entries grows it to 6, and numbers not met in
  // the document stay as default entries.
  if (static_cast<int>(g_jumps->size()) <= id) g_jumps->resize(static_cast<std::size_t>(id) + 1);
  JumpRef& j = (*g_jumps)[static_cast<std::size_t>(id)];
  j.data = &out;
  j.itemNo = out.ItemCount() - 1;
  j.start = start;
  j.end = end;
}

// Returns a fresh copy of the stored item, or null when the format has no valid index. It must be
// a copy, as several places in the document can carry the same index.
std::unique_ptr<TCustomRVItemInfo> ProtoClone(const RenderState& state, const QTextFormat& f) {
  int ref = f.property(kPropRef).toInt();
  // A missing property reads as 0, which is a valid index, so its presence is tested as well.
  if (!f.hasProperty(kPropRef) || ref < 0 || ref >= static_cast<int>(state.protos.size())) return nullptr;
  return state.protos[static_cast<std::size_t>(ref)]->Clone();
}

// Rebuilds the table item from its prototype, then overwrites what the document knows better: tag,
// page break, heading rows, spans and cells. Assign must therefore come first.
void ReadTable(QTextTable* qt, TCustomRVData& out, const RenderState& state) {
  auto table = std::make_unique<TRVTableItemInfo>(qt->rows(), qt->columns(), &out);
  if (auto proto = ProtoClone(state, qt->format())) table->Assign(proto.get());
  table->Tag = FromBytes(qt->format().property(kPropTag));
  table->PageBreakBefore = qt->format().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore;
  table->ParaNo = 0;
  table->SameAsPrev = false;
  table->HeadingRowCount = std::min(qt->format().headerRowCount(), qt->rows());
  for (int r = 0; r < qt->rows(); ++r)
    for (int c = 0; c < qt->columns(); ++c) {
      QTextTableCell qc = qt->cellAt(r, c);
      // For a covered position Qt returns the merged cell, which reports its own origin. With a
      // cell spanning columns 0 and 1, asking for (0, 1) gives column 0, so (0, 1) is marked as
      // absent.
      if (qc.row() != r || qc.column() != c) {
        table->SetCellPresent(r, c, false);
        continue;
      }
      // Columns come before rows here, the reverse of mergeCells in RenderTable.
      table->SetSpans(r, c, qc.columnSpan(), qc.rowSpan());
      TRVTableCellData* cell = table->Cells(r, c);
      QTextTableCellFormat cf = qc.format().toTableCellFormat();
      cell->BestWidth = cf.property(kPropCellBestWidth).toInt();
      cell->BestHeight = cf.property(kPropCellBestHeight).toInt();
      // A missing property would read as 0, which is a colour too (black), so cells without it get
      // clNone explicitly.
      cell->Color = cf.hasProperty(kPropCellColor) ? cf.property(kPropCellColor).toInt() : clNone;
      cell->BorderColor = cf.hasProperty(kPropCellBorderColor) ? cf.property(kPropCellBorderColor).toInt() : clNone;
      cell->BorderLightColor =
          cf.hasProperty(kPropCellBorderLightColor) ? cf.property(kPropCellBorderLightColor).toInt() : clNone;
      int b = cf.hasProperty(kPropCellBorders) ? cf.property(kPropCellBorders).toInt() : 15;
      cell->VisibleBorders()->Left = b & 1;
      cell->VisibleBorders()->Top = b & 2;
      cell->VisibleBorders()->Right = b & 4;
      cell->VisibleBorders()->Bottom = b & 8;
      // The number is cast to an enum, so it is kept within 0 to 3 first.
      cell->VAlign = static_cast<TRVCellVAlign>(std::clamp(cf.property(kPropCellVAlign).toInt(), 0, 3));
      ReadFrame(qc.begin(), qc.end(), *cell, state);
    }
  out.InsertItem(out.ItemCount(), std::move(table));
}

// Reads one paragraph into items, one for each text fragment and one for each image character.
// Breaks return early with a single item, and an empty paragraph still yields an empty text item
// so that the line is not lost.
void ReadBlock(const QTextBlock& block, TCustomRVData& out, const RenderState& state) {
  QTextBlockFormat bf = block.blockFormat();
  bool pageBreak = bf.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore;
  if (bf.hasProperty(kPropBreak)) {
    std::unique_ptr<TCustomRVItemInfo> item = ProtoClone(state, bf);
    if (!item) item = std::make_unique<TRVBreakItemInfo>();
    item->SameAsPrev = false;
    item->PageBreakBefore = pageBreak;
    out.InsertItem(out.ItemCount(), std::move(item));
    return;
  }
  if (block.length() <= 1 && !bf.hasProperty(kPropPara)) return;  // filler block around a table
  int para = bf.property(kPropPara).toInt();
  bool first = true;
  // The first item placed starts the paragraph and alone carries its page break; those after it
  // are joined to it by SameAsPrev.
  auto place = [&](std::unique_ptr<TCustomRVItemInfo> item) {
    item->ParaNo = para;
    item->SameAsPrev = !first;
    item->PageBreakBefore = first && pageBreak;
    first = false;
    out.InsertItem(out.ItemCount(), std::move(item));
  };
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    QTextFragment frag = it.fragment();
    if (!frag.isValid()) continue;
    QTextCharFormat cf = frag.charFormat();
    if (cf.isImageFormat()) {
      // Neighbouring images of equal format form one fragment, each taking one character, so every
      // character gives an item of its own.
      for (int k = 0; k < frag.length(); ++k) {
        std::unique_ptr<TCustomRVItemInfo> item = ProtoClone(state, cf);
        // An image without a stored item cannot be turned back into one and is left out.
        if (!item) continue;
        item->Tag = FromBytes(cf.property(kPropTag));
        place(std::move(item));
        NoteJump(cf, out, frag.position() + k, frag.position() + k + 1);
      }
      continue;
    }
    auto item = std::make_unique<TRVTextItemInfo>(cf.hasProperty(kPropStyle) ? cf.property(kPropStyle).toInt() : 0);
    QString text = frag.text();
    // A soft line break inside the paragraph becomes a space.
    text.replace(QChar::LineSeparator, QLatin1Char(' '));
    text.remove(QChar::ObjectReplacementCharacter);
    item->Text = AnsiFromQString(text);
    item->Tag = FromBytes(cf.property(kPropTag));
    if (cf.hasProperty(kPropCheckpoint)) {
      item->HasCheckpoint = true;
      item->CheckpointName = FromBytes(cf.property(kPropCheckpoint));
    }
    place(std::move(item));
    // Link positions come from the fragment and not from the text, which may have become shorter
    // above.
    NoteJump(cf, out, frag.position(), frag.position() + frag.length());
  }
  // Still true when the block held nothing that became an item.
  if (first) {
    // An empty paragraph: an empty text item in the block's style.
    QTextCharFormat cf = block.charFormat();
    auto item = std::make_unique<TRVTextItemInfo>(cf.hasProperty(kPropStyle) ? cf.property(kPropStyle).toInt() : 0);
    place(std::move(item));
  }
}

// Walks blocks and child frames in document order. Tables become table items, whose cells are read
// through here again; the contents of other frames are added to `out` as if the frame were not
// there.
void ReadFrame(QTextFrame::iterator it, QTextFrame::iterator end, TCustomRVData& out, const RenderState& state) {
  for (; it != end; ++it) {
    if (QTextFrame* child = it.currentFrame()) {
      if (auto* table = qobject_cast<QTextTable*>(child)) ReadTable(table, out, state);
      else ReadFrame(child->begin(), child->end(), out, state);
    } else {
      ReadBlock(it.currentBlock(), out, state);
    }
  }
}

}  // namespace

// The reverse of RenderDocument: needs the state the document was rendered with, for its
// prototypes and link colours. The prototypes are kept, since the document goes on referring to
// them, while the links are replaced by ones pointing into `data`.
void ReadBackDocument(const QTextDocument& doc, TCustomRVData& data, RenderState& state) {
  // Items are read straight into `data` (cleared first) so that the link
  // table can point at them.
  data.Clear();
  std::vector<JumpRef> jumps;
  g_jumps = &jumps;
  QTextFrame* root = doc.rootFrame();
  try {
    ReadFrame(root->begin(), root->end(), data, state);
  } catch (...) {
    // The pointer refers to a local vector, so it must be reset before the exception leaves this
    // function.
    g_jumps = nullptr;
    throw;
  }
  g_jumps = nullptr;
  // The walk finds only places, not colours, so these are carried over by link number. Both tables
  // are indexed alike, which is why NoteJump keeps the numbers.
  for (std::size_t i = 0; i < jumps.size() && i < state.jumps.size(); ++i) {
    jumps[i].normal = state.jumps[i].normal;
    jumps[i].hover = state.jumps[i].hover;
  }
  state.jumps = std::move(jumps);
}

}  // namespace rv
