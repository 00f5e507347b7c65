// The editor: typing happens in the laid-out document; the items are read
// back from it (rvrender.cpp) whenever a caller reads them. Commands that
// change styles work on the selection's char formats and keep the style
// numbers in them, so that what is read back has the numbers the sheet has.
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <algorithm>

#include "platform/rtl/classinfo.h"
#include "platform/rv/qtbridge_richview.h"
#include "platform/rv/richview.h"
#include "platform/rv/rvstyle.h"
#include "platform/vcl/qtbridge_controls.h"

namespace {

// Edits rich text inside a Qt text document and turns it back into items only when they are read.
// Each change raises contentsChanged, which sets impl_->dirty; the next RVData rebuilds the items
// and clears the mark. Commands work on a copy of the widget's cursor and set it back when the
// caret should move. Formats of pictures and tables hold in kPropRef an index into
// impl_->state.protos, where their item properties live. Font commands pass through DeriveStyle
// and ApplyTextStyle, alignment through ApplyParaChange and ApplyParaStyle, so a style is in the
// sheet before text refers to it.
QTextBrowser* W(const TRichViewEdit* e) { return e->Impl().widget; }

// The style number equal to `base` with `change` applied, appended to the
// sheet when it has none.
int DeriveStyle(TRVStyle* sheet, int base, const std::function<void(TFontInfo&)>& change) {
  if (!sheet || sheet->TextStyles()->Count() == 0) return base;
  TFontInfos* list = sheet->TextStyles();
  // A number the sheet does not have falls back to style 0: with 5 styles, base 7 becomes 0.
  if (base < 0 || base >= list->Count()) base = 0;
  // The candidate is built in a separate collection, so the sheet grows only when no equal style
  // is found.
  TFontInfos scratch;
  TFontInfo* want = scratch.Add();
  want->Assign(list->Items(base));
  change(*want);
  for (int i = 0; i < list->Count(); ++i)
    if (list->Items(i)->SameAs(*want)) return i;
  // Appending keeps the existing numbers valid. With styles 0 to 4 the new one is number 5:
  // Count() is then 6 and 5 is returned.
  list->Add()->Assign(want);
  return list->Count() - 1;
}

}  // namespace

ZOT_CLASS_INFO(TRichViewEdit) {
  c.Property("EditorOptions", &TRichViewEdit::EditorOptions);
  c.Property("ReadOnly", &TRichViewEdit::ReadOnly, &TRichViewEdit::SetReadOnly);
  c.Event("OnChange", &TRichViewEdit::OnChange);
}

TRichViewEdit::TRichViewEdit(TComponent* owner) : TCustomRichView(owner) {
  QTextBrowser* w = impl_->widget;
  w->setReadOnly(false);
  w->setTextInteractionFlags(Qt::TextEditorInteraction);
  EditorOptions << rvoCtrlJumps;
  QObject::connect(w->document(), &QTextDocument::contentsChanged, [this] {
    // While the control fills the document from the items the two already agree, so this is no
    // edit and OnChange stays silent.
    if (impl_->rendering) return;
    // Set before OnChange, so a handler that reads the items gets the new text.
    impl_->dirty = true;
    if (OnChange) vcl::Guarded(this, [this] { OnChange(this); });
  });
}

// The lambda captures this and has no context object, so Qt would not drop the connection by
// itself. The document outlives this destructor, and a late signal would reach a half-destroyed
// editor.
TRichViewEdit::~TRichViewEdit() { QObject::disconnect(impl_->widget->document(), nullptr, nullptr, nullptr); }

TRichViewRVData* TRichViewEdit::RVData() const {
  if (impl_->dirty) {
    // Cleared first, so a nested call during the read-back returns the data instead of starting
    // another one.
    impl_->dirty = false;
    rv::ReadBackDocument(*impl_->widget->document(), *data_, impl_->state);
  }
  return data_.get();
}

void TRichViewEdit::Format() {
  // Takes pending edits into the items; the base class lays out from the items, and typed text
  // would be lost otherwise.
  RVData();
  // Refilling the document changes Qt's modified flag, so the user's state is kept and put back
  // afterwards.
  bool modified = Modified();
  TCustomRichView::Format();
  W(this)->document()->setModified(modified);
  W(this)->setReadOnly(read_only_);
  W(this)->setTextInteractionFlags(read_only_ ? Qt::TextBrowserInteraction : Qt::TextEditorInteraction);
}

void TRichViewEdit::SetReadOnly(bool value) {
  if (value == read_only_) return;
  read_only_ = value;
  W(this)->setReadOnly(value);
  // setReadOnly chooses interaction flags of its own, so the wanted ones are set after it.
  W(this)->setTextInteractionFlags(value ? Qt::TextBrowserInteraction : Qt::TextEditorInteraction);
}

bool TRichViewEdit::Modified() const { return W(this)->document()->isModified(); }
void TRichViewEdit::SetModified(bool value) { W(this)->document()->setModified(value); }

void TRichViewEdit::InsertText(const AnsiString& text) {
  QTextCursor c = W(this)->textCursor();
  QString s = QStringFromAnsi(text);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // Replaces the selection, if any. Each line feed starts a paragraph, so "a\r\nb" gives two.
  c.insertText(s);
  W(this)->setTextCursor(c);
}

void TRichViewEdit::InsertPicture(const AnsiString& name, TGraphic* picture, TRVVAlign vAlign) {
  TRVGraphicItemInfo item;
  item.Text = name;
  // The item takes ownership of the picture; the caller must not free it.
  item.Image.reset(picture);
  item.VAlign = vAlign;
  QTextCursor c = W(this)->textCursor();
  c.beginEditBlock();
  rv::RenderItemAt(c, item, Style(), impl_->state);
  c.endEditBlock();
  W(this)->setTextCursor(c);
}

void TRichViewEdit::InsertPageBreak() {
  QTextCursor c = W(this)->textCursor();
  c.beginEditBlock();
  QTextBlockFormat bf = c.blockFormat();
  // Splits the paragraph at the caret: text before it stays, text after it moves to the new block,
  // which then starts a page. The edit block makes this one undo step.
  c.insertBlock(bf);
  bf.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
  c.setBlockFormat(bf);
  c.endEditBlock();
  W(this)->setTextCursor(c);
}

void TRichViewEdit::RemoveCurrentPageBreak() {
  QTextCursor c = W(this)->textCursor();
  QTextBlockFormat bf = c.blockFormat();
  // Only the break goes; the paragraphs stay separate.
  bf.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
  c.setBlockFormat(bf);
}

void TRichViewEdit::InsertBreak(unsigned char width, TRVBreakStyle style, TColor color) {
  TRVBreakItemInfo item;
  item.LineWidth = width;
  item.BreakStyle = style;
  item.Color = color;
  QTextCursor c = W(this)->textCursor();
  c.beginEditBlock();
  // A block's length counts its end mark, so 1 means empty and "abc" gives 4. A paragraph with
  // text is left and the break gets one of its own.
  if (c.block().length() > 1) c.insertBlock();
  rv::RenderItemAt(c, item, Style(), impl_->state);
  // Typing goes on in a fresh paragraph of style 0 after the break.
  c.insertBlock(rv::ParaStyleFormat(Style(), 0));
  c.endEditBlock();
  W(this)->setTextCursor(c);
}

void TRichViewEdit::InsertHotlink(const AnsiString& text, int styleNo, const AnsiString& tag) {
  // The style number is not checked here; the caller must pass a jump style for the text to act as
  // a link.
  TRVTextItemInfo item(styleNo);
  item.Text = text;
  item.Tag = tag;
  QTextCursor c = W(this)->textCursor();
  rv::RenderItemAt(c, item, Style(), impl_->state);
  W(this)->setTextCursor(c);
}

bool TRichViewEdit::GetCurrentTableProperties(TRVTableItemInfo& props) const {
  QTextTable* t = W(this)->textCursor().currentTable();
  if (!t) return false;
  const int ref = t->format().property(rv::kPropRef).toInt();
  // The hasProperty test matters because a missing property reads as 0, which is a valid index.
  // Without an entry, props keeps the caller's values apart from the heading rows.
  if (t->format().hasProperty(rv::kPropRef) && ref >= 0 && ref < static_cast<int>(impl_->state.protos.size()))
    props.Assign(impl_->state.protos[static_cast<std::size_t>(ref)].get());
  // Taken from the live table and capped, since rows may have been deleted since it was drawn.
  props.HeadingRowCount = std::min(t->format().headerRowCount(), t->rows());
  return true;
}

bool TRichViewEdit::SetCurrentTableProperties(const TRVTableItemInfo& props) {
  QTextTable* t = W(this)->textCursor().currentTable();
  if (!t) return false;
  auto proto = std::make_unique<TRVTableItemInfo>(0, 0, nullptr);
  proto->Assign(const_cast<TRVTableItemInfo*>(&props));
  proto->HeadingRowCount = std::min(props.HeadingRowCount, t->rows());
  QTextTableFormat tf = rv::TableFrameFormat(*proto, impl_->state.gridLines);
  const QTextTableFormat old = t->format();
  // Column widths, page break and tag are carried over from the table in place, not taken from
  // props.
  tf.setColumnWidthConstraints(old.columnWidthConstraints());
  tf.setPageBreakPolicy(old.pageBreakPolicy());
  tf.setProperty(rv::kPropTag, old.property(rv::kPropTag));
  // A new entry is appended and the old one left alone, because undo can bring back a format with
  // the old index. The new index is the size after the push minus one.
  impl_->state.protos.push_back(std::move(proto));
  tf.setProperty(rv::kPropRef, static_cast<int>(impl_->state.protos.size()) - 1);
  t->setFormat(tf);
  SetModified(true);
  return true;
}

namespace {
// The picture's char format next to the caret and its position; false when none.
bool PictureAt(QTextBrowser* w, const rv::RenderState& state, QTextImageFormat& format, int& pos) {
  QTextCursor c = w->textCursor();
  // The character after the caret is tried first, then the one before it: with the caret at 5,
  // characters 5 and 4.
  for (int p : {c.position(), c.position() - 1}) {
    if (p < 0) continue;
    QTextCursor probe(w->document());
    probe.setPosition(p);
    // charFormat describes the character before the cursor, so the probe steps over character p to
    // read it. At the document's end the step fails and p is skipped.
    if (!probe.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor)) continue;
    const QTextCharFormat f = probe.charFormat();
    if (!f.isImageFormat() || !f.hasProperty(rv::kPropRef)) continue;
    const int ref = f.property(rv::kPropRef).toInt();
    if (ref < 0 || ref >= static_cast<int>(state.protos.size())) continue;
    // The list holds tables and other items too, so the entry's type must be checked as well as
    // its index.
    if (!dynamic_cast<TRVGraphicItemInfo*>(state.protos[static_cast<std::size_t>(ref)].get())) continue;
    format = f.toImageFormat();
    pos = p;
    return true;
  }
  return false;
}
}  // namespace

bool TRichViewEdit::GetCurrentPictureVAlign(TRVVAlign& value) const {
  QTextImageFormat f;
  int pos = 0;
  if (!PictureAt(W(this), impl_->state, f, pos)) return false;
  // PictureAt has already checked the index and the type, so neither is tested again.
  value = static_cast<TRVGraphicItemInfo*>(
              impl_->state.protos[static_cast<std::size_t>(f.property(rv::kPropRef).toInt())].get())
              ->VAlign;
  return true;
}

bool TRichViewEdit::SetCurrentPictureVAlign(TRVVAlign value) {
  QTextImageFormat f;
  int pos = 0;
  if (!PictureAt(W(this), impl_->state, f, pos)) return false;
  // Cloned, not changed in place: undo steps and copies of the picture may still carry the old
  // index.
  auto copy = impl_->state.protos[static_cast<std::size_t>(f.property(rv::kPropRef).toInt())]->Clone();
  static_cast<TRVGraphicItemInfo*>(copy.get())->VAlign = value;
  impl_->state.protos.push_back(std::move(copy));
  f.setProperty(rv::kPropRef, static_cast<int>(impl_->state.protos.size()) - 1);
  // On screen only the middle alignment differs; the exact value is kept in the cloned item.
  f.setVerticalAlignment(value == rvvaMiddle ? QTextCharFormat::AlignMiddle : QTextCharFormat::AlignNormal);
  QTextCursor c(W(this)->document());
  c.setPosition(pos);
  c.setPosition(pos + 1, QTextCursor::KeepAnchor);
  c.setCharFormat(f);
  SetModified(true);
  return true;
}

void TRichViewEdit::InsertDocument(const TCustomRVData& data) {
  if (data.ItemCount() == 0) return;
  QTextCursor c = W(this)->textCursor();
  c.beginEditBlock();
  rv::RenderDataAt(c, data, Style(), impl_->state);
  c.endEditBlock();
  W(this)->setTextCursor(c);
}

bool TRichViewEdit::InsertTable(int rows, int cols, const TRVTableItemInfo* prototype) {
  if (rows < 1 || cols < 1) return false;
  TRVTableItemInfo table(rows, cols, nullptr);
  if (prototype) table.Assign(const_cast<TRVTableItemInfo*>(prototype));
  // A blank grid gives the table the requested size whatever size the prototype had. A 0 x 0
  // prototype with a 2 x 2 request yields four blank cells.
  table.CopyCellsFrom(TRVTableItemInfo(rows, cols, nullptr));
  if (prototype && prototype->RowCount() == rows && prototype->ColCount() == cols) table.CopyCellsFrom(*prototype);
  // Every cell that exists gets at least an empty text in style 0; null cells are passed over.
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      if (TRVTableCellData* cell = table.Cells(r, c); cell && cell->ItemCount() == 0) cell->AddNL("", 0, 0);
  QTextCursor c = W(this)->textCursor();
  // Rendering moves the cursor, so the old position is kept as the starting point of the search
  // for the new table.
  int start = c.position();
  c.beginEditBlock();
  rv::RenderItemAt(c, table, Style(), impl_->state);
  c.endEditBlock();
  // The caret goes into the new table's first cell.
  QTextCursor probe(W(this)->document());
  probe.setPosition(start);
  while (!probe.currentTable() && probe.movePosition(QTextCursor::NextBlock)) {
  }
  if (QTextTable* t = probe.currentTable()) c = t->cellAt(0, 0).firstCursorPosition();
  W(this)->setTextCursor(c);
  return true;
}

namespace {
QTextTable* CurrentTable(QTextBrowser* w) { return w->textCursor().currentTable(); }
}  // namespace

bool TRichViewEdit::TableInsertRows(bool below, int count) {
  QTextTable* t = CurrentTable(W(this));
  if (!t) return false;
  QTextTableCell cell = t->cellAt(W(this)->textCursor());
  // Inserting below goes past the whole merged cell: a cell in row 1 spanning 2 rows gives row 3.
  t->insertRows(below ? cell.row() + cell.rowSpan() : cell.row(), count);
  return true;
}

bool TRichViewEdit::TableInsertCols(bool right, int count) {
  QTextTable* t = CurrentTable(W(this));
  if (!t) return false;
  QTextTableCell cell = t->cellAt(W(this)->textCursor());
  t->insertColumns(right ? cell.column() + cell.columnSpan() : cell.column(), count);
  return true;
}

bool TRichViewEdit::TableDeleteRows() {
  QTextTable* t = CurrentTable(W(this));
  if (!t) return false;
  int row = 0, rows = 0, col = 0, cols = 0;
  QTextCursor c = W(this)->textCursor();
  // With a block of cells selected all its rows go, otherwise just the caret's row.
  if (c.hasComplexSelection()) c.selectedTableCells(&row, &rows, &col, &cols);
  else {
    row = t->cellAt(c).row();
    rows = 1;
  }
  if (rows >= t->rows()) {
    // When every row would go, the table itself is removed: the range is widened by one position
    // at each end to take in the frame's own marks.
    c.setPosition(t->firstPosition() - 1);
    c.setPosition(t->lastPosition() + 1, QTextCursor::KeepAnchor);
    c.removeSelectedText();
  } else {
    t->removeRows(row, rows);
  }
  return true;
}

bool TRichViewEdit::TableDeleteCols() {
  QTextTable* t = CurrentTable(W(this));
  if (!t) return false;
  int row = 0, rows = 0, col = 0, cols = 0;
  QTextCursor c = W(this)->textCursor();
  if (c.hasComplexSelection()) c.selectedTableCells(&row, &rows, &col, &cols);
  else {
    col = t->cellAt(c).column();
    cols = 1;
  }
  // Removing all columns is declined and the table stays. True only says that the caret was in a
  // table.
  if (cols < t->columns()) t->removeColumns(col, cols);
  return true;
}

bool TRichViewEdit::TableMergeSelectedCells() {
  QTextTable* t = CurrentTable(W(this));
  // Merging needs a block of selected cells; a caret or a text selection inside one cell gives
  // false.
  if (!t || !W(this)->textCursor().hasComplexSelection()) return false;
  t->mergeCells(W(this)->textCursor());
  return true;
}

bool TRichViewEdit::TableSplitCell() {
  QTextTable* t = CurrentTable(W(this));
  if (!t) return false;
  QTextTableCell cell = t->cellAt(W(this)->textCursor());
  // Qt splits only cells that were merged before; on a plain cell nothing changes and the result
  // is still true.
  t->splitCell(cell.row(), cell.column(), 1, 1);
  return true;
}

void TRichViewEdit::ApplyTextStyle(int styleNo) {
  QTextCharFormat f = rv::TextStyleFormat(Style(), styleNo);
  // Merging cannot take a property away, so the tag is overwritten with an empty one.
  if (EditorOptions.Contains(rvoClearTagOnStyleApp)) f.setProperty(rv::kPropTag, QByteArray());
  QTextCursor c = W(this)->textCursor();
  if (c.hasSelection()) c.mergeCharFormat(f);
  // Without a selection this sets the format of the text typed next.
  W(this)->mergeCurrentCharFormat(f);
}

void TRichViewEdit::ApplyParaStyle(int paraNo) {
  QTextCursor c = W(this)->textCursor();
  QTextBlockFormat f = rv::ParaStyleFormat(Style(), paraNo);
  c.mergeBlockFormat(f);
  rv::SyncLists(*W(this)->document(), Style());
}

int TRichViewEdit::CurTextStyleNo() const {
  QTextCharFormat f = W(this)->textCursor().charFormat();
  // Text that carries no style number counts as style 0.
  return f.hasProperty(rv::kPropStyle) ? f.property(rv::kPropStyle).toInt() : 0;
}

int TRichViewEdit::CurParaStyleNo() const {
  return W(this)->textCursor().blockFormat().property(rv::kPropPara).toInt();
}

void TRichViewEdit::ApplyFontStyle(TFontStyle style, bool on) {
  // One style is derived, from the text at the caret, and goes over the whole selection.
  // Attributes outside the change stay, so bold text made italic is both.
  int n = DeriveStyle(Style(), CurTextStyleNo(), [&](TFontInfo& f) {
    if (on) f.Style.Include(style);
    else f.Style.Exclude(style);
  });
  ApplyTextStyle(n);
}

void TRichViewEdit::ApplyFontColor(TColor color) {
  ApplyTextStyle(DeriveStyle(Style(), CurTextStyleNo(), [&](TFontInfo& f) { f.Color = color; }));
}

void TRichViewEdit::ApplyFontSize(int size) {
  if (size < 1) return;
  ApplyTextStyle(DeriveStyle(Style(), CurTextStyleNo(), [&](TFontInfo& f) { f.Size = size; }));
}

void TRichViewEdit::ApplyFontName(const AnsiString& name) {
  ApplyTextStyle(DeriveStyle(Style(), CurTextStyleNo(), [&](TFontInfo& f) { f.FontName = name; }));
}

void TRichViewEdit::ApplyAlignment(TRVAlignment alignment) {
  ApplyParaChange([alignment](TParaInfo& p) { p.Alignment = alignment; });
}

void TRichViewEdit::ApplyParaChange(const std::function<void(TParaInfo&)>& change) {
  TRVStyle* sheet = Style();
  if (!sheet || sheet->ParaStyles()->Count() == 0) return;
  TParaInfos* list = sheet->ParaStyles();
  int base = CurParaStyleNo();
  if (base < 0 || base >= list->Count()) base = 0;
  TParaInfos scratch;
  TParaInfo* want = scratch.Add();
  want->Assign(list->Items(base));
  change(*want);
  // Looking for an equal style first keeps the sheet from growing: centring twice finds the style
  // added the first time.
  for (int i = 0; i < list->Count(); ++i)
    if (list->Items(i)->SameAs(*want)) return ApplyParaStyle(i);
  list->Add()->Assign(want);
  ApplyParaStyle(list->Count() - 1);
}

void TRichViewEdit::MoveCaretToEnd() { W(this)->moveCursor(QTextCursor::End); }

void TRichViewEdit::SetSelection(int start, int length) {
  QTextCursor c(W(this)->document());
  // The anchor is at start and the caret at the end: start 5, length 3 selects characters 5 to 7
  // with the caret at 8. Length 0 just places the caret.
  c.setPosition(start);
  c.setPosition(start + length, QTextCursor::KeepAnchor);
  W(this)->setTextCursor(c);
}

bool TRichViewEdit::SearchText(const AnsiString& text, bool matchCase, bool down) {
  QTextDocument::FindFlags flags;
  if (matchCase) flags |= QTextDocument::FindCaseSensitively;
  if (!down) flags |= QTextDocument::FindBackward;
  if (W(this)->find(QStringFromAnsi(text), flags)) return true;
  // Not found to the end: once more from the other end of the document.
  QTextCursor keep = W(this)->textCursor();
  // With the caret at 40 and the only match at 10, the first search down fails and this second
  // one, from the start, finds it.
  W(this)->moveCursor(down ? QTextCursor::Start : QTextCursor::End);
  if (W(this)->find(QStringFromAnsi(text), flags)) return true;
  // Puts back the caret and selection that the jump to the other end lost.
  W(this)->setTextCursor(keep);
  return false;
}

// Undo changes the document like any edit, so the items are marked for reading back too.
void TRichViewEdit::Undo() { W(this)->undo(); }
void TRichViewEdit::Redo() { W(this)->redo(); }
bool TRichViewEdit::CanUndo() const { return W(this)->document()->isUndoAvailable(); }
bool TRichViewEdit::CanRedo() const { return W(this)->document()->isRedoAvailable(); }
void TRichViewEdit::CutDef() { W(this)->cut(); }
void TRichViewEdit::PasteText() { W(this)->paste(); }
// A copy of the cursor is enough here, since Qt adjusts the widget's own cursor to the removal.
void TRichViewEdit::DeleteSelection() { W(this)->textCursor().removeSelectedText(); }
