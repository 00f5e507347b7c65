// The viewer over a QTextBrowser: Format renders the items, clicks on links
// raise OnJump, the link under the mouse takes its hover colour.
#include "platform/rv/richview.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <cerrno>
#include <cstring>

#include "platform/os/atomicfile.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"
#include "platform/rv/qtbridge_richview.h"
#include "platform/rv/rvstyle.h"
#include "platform/vcl/qtbridge_controls.h"

namespace rv {

// Every bordered side is a separate line, so a style may show a subset of the four. Nothing is
// stored in the document: the frames are worked out again from the blocks' kPropPara at each call,
// and a caller has to repaint for a style change to show.
void PaintParagraphBorders(QPainter& painter, QTextDocument& doc, const TRVStyle* style, const QPointF& offset,
                           const QRectF& visible) {
  if (!style) return;
  const TParaInfos* paras = style->ParaStyles();
  bool any = false;
  // The scan ends at the first style with a border. A sheet without one returns before the walk
  // over all blocks, which would otherwise run on each paint.
  for (int i = 0; i < paras->Count() && !any; ++i) any = paras->Items(i)->BorderWidth > 0;
  if (!any) return;
  painter.save();
  QAbstractTextDocumentLayout* layout = doc.documentLayout();
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    // A block without the property gives an invalid QVariant, which toInt() turns into 0, so such
    // a block takes paragraph style 0.
    const int n = b.blockFormat().property(kPropPara).toInt();
    if (n < 0 || n >= paras->Count()) continue;
    const TParaInfo* p = paras->Items(n);
    if (p->BorderWidth <= 0 || p->BorderSides == 0) continue;
    const QRectF box = layout->blockBoundingRect(b);
    // The test comes before the shift because `box` and `visible` are both in document
    // coordinates. With an offset of (0, -200) and a viewport 300 high, `visible` spans 200 to
    // 500, and a block at 250 is drawn at 50.
    if (!box.intersects(visible)) continue;
    const QRectF r = box.translated(offset);
    painter.setPen(QPen(ToQColor(p->BorderColor), p->BorderWidth));
    if (p->BorderSides & rvbLeft) painter.drawLine(r.topLeft(), r.bottomLeft());
    if (p->BorderSides & rvbTop) painter.drawLine(r.topLeft(), r.topRight());
    if (p->BorderSides & rvbRight) painter.drawLine(r.topRight(), r.bottomRight());
    if (p->BorderSides & rvbBottom) painter.drawLine(r.bottomLeft(), r.bottomRight());
  }
  painter.restore();
}


namespace {

// The widget inside the view. Links are anchors of the form "rvjump:N", N being an index into
// RenderState::jumps; this class turns Qt's anchor signals into DoJump, SetHover and OnRVMouseMove
// calls on the view.
class Browser : public QTextBrowser {
 public:
  explicit Browser(TCustomRichView* view) : view_(view) {
    // With link opening on, QTextBrowser would try to load the clicked address as a new document
    // in place of the rendered one. anchorClicked is emitted either way.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::StyledPanel);
    setMouseTracking(true);
    QObject::connect(this, &QTextBrowser::anchorClicked, [this](const QUrl& url) {
      if (url.scheme() != QLatin1String("rvjump")) return;
      TCustomRichView* v = view_;
      vcl::Guarded(v, [v, url] { v->DoJump(url.path().toInt()); });
    });
    QObject::connect(this, qOverload<const QUrl&>(&QTextBrowser::highlighted), [this](const QUrl& url) {
      // Qt emits `highlighted` with an empty URL when the mouse leaves a link. That has no rvjump
      // scheme, so the id becomes -1 and SetHover gives the old link its normal colour back.
      int id = url.scheme() == QLatin1String("rvjump") ? url.path().toInt() : -1;
      view_->Impl().SetHover(id);
      if (view_->OnRVMouseMove) {
        TCustomRichView* v = view_;
        vcl::Guarded(v, [v, id] { v->OnRVMouseMove(v, id); });
      }
    });
  }
  TCustomRichView* view_;

 protected:
  // The text is painted first and the frames after it, each with its own painter: the base
  // handler's painter is finished by the time the second one opens on the viewport.
  void paintEvent(QPaintEvent* e) override {
    QTextBrowser::paintEvent(e);
    PaintParagraphBorders();
  }
  // Frames of paragraphs whose style has a border, over the laid-out text.
  void PaintParagraphBorders() {
    QPainter painter(viewport());
    const QPointF offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    // Shifting the viewport rectangle by the negated offset gives the part of the document now on
    // screen, in the document coordinates the drawing function expects.
    rv::PaintParagraphBorders(painter, *document(), view_->Style(), offset,
                              QRectF(viewport()->rect()).translated(-offset));
  }
  // For an editable editor the link is handled here only when all three conditions hold: an rvjump
  // anchor, Ctrl, and the option. Any other release takes the usual QTextBrowser path.
  void mouseReleaseEvent(QMouseEvent* e) override {
    // The editor follows links only with Ctrl held (rvoCtrlJumps).
    auto* editor = dynamic_cast<TRichViewEdit*>(view_);
    if (editor && !isReadOnly()) {
      QString href = anchorAt(e->position().toPoint());
      if (href.startsWith(QLatin1String("rvjump:")) && (e->modifiers() & Qt::ControlModifier) &&
          editor->EditorOptions.Contains(rvoCtrlJumps)) {
        int id = QUrl(href).path().toInt();
        // QTextEdit's handler is called past QTextBrowser's own, so the release still ends a
        // selection but does not also raise anchorClicked, which would jump a second time.
        QTextEdit::mouseReleaseEvent(e);
        vcl::Guarded(editor, [editor, id] { editor->DoJump(id); });
        return;
      }
    }
    QTextBrowser::mouseReleaseEvent(e);
  }
};

}  // namespace

// Moves the hover colour from the link `hover` to the link `id`, -1 standing for none. In an
// editable widget only the number is kept, since recolouring is a change to the document being
// edited.
void ViewImpl::SetHover(int id) {
  if (id == hover) return;
  if (!widget->isReadOnly()) {
    hover = id;
    return;
  }
  auto recolor = [this](int which, bool hot) {
    // Covers -1 as well as a number beyond the present link table, so both calls below can be made
    // without a test.
    if (which < 0 || which >= static_cast<int>(state.jumps.size())) return;
    const JumpRef& j = state.jumps[static_cast<std::size_t>(which)];
    // A link with one colour for both states, or with no text, needs no change, and skipping it
    // spares the document a format edit and a new layout.
    if (j.normal == j.hover || j.end <= j.start) return;
    QTextCursor c(widget->document());
    c.setPosition(j.start);
    c.setPosition(j.end, QTextCursor::KeepAnchor);
    QTextCharFormat f;
    f.setForeground(hot ? j.hover : j.normal);
    // The document emits its change signals while the merge runs, so the flag is up during them,
    // as it is during Format.
    rendering = true;
    c.mergeCharFormat(f);
    rendering = false;
  };
  // Going from link 2 to link 5, link 2 gets its normal colour, `hover` becomes 5, and link 5 gets
  // its hover colour.
  recolor(hover, false);
  hover = id;
  recolor(hover, true);
}

}  // namespace rv

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TRichViewRVData) {}

TRVStyle* TRichViewRVData::GetRVStyle() const { return view_->Style(); }

bool TRichViewRVData::TagsArePChars() const { return view_->Options.Contains(rvoTagsArePChars); }

ZOT_CLASS_INFO(TRichView) {}

ZOT_CLASS_INFO(TCustomRichView) {
  // Style goes through its setter because the free notification has to move with the pointer; the
  // option sets below are bound straight to their fields.
  c.Property("Style", &TCustomRichView::Style, &TCustomRichView::SetStyle);
  c.Property("Options", &TCustomRichView::Options);
  c.Property("RVFOptions", &TCustomRichView::RVFOptions);
  c.Property("RVFTextStylesReadMode", &TCustomRichView::RVFTextStylesReadMode);
  c.Property("RVFParaStylesReadMode", &TCustomRichView::RVFParaStylesReadMode);
  c.Property("RVData", [](TCustomRichView& v) { return static_cast<TCustomRVData*>(v.RVData()); }).ReadOnly();
  c.Event("OnJump", &TCustomRichView::OnJump);
  c.Event("OnRVMouseMove", &TCustomRichView::OnRVMouseMove);
}

// The browser is made before impl_ and data_ exist. That works because its constructor just stores
// the view pointer; the view's members are first used when a signal or event arrives.
TCustomRichView::TCustomRichView(TComponent* owner)
    : TCustomControl(owner, new rv::Browser(this)),
      impl_(std::make_unique<rv::ViewImpl>()),
      data_(std::make_unique<TRichViewRVData>(this)) {
  impl_->widget = static_cast<QTextBrowser*>(Widget());
  // A QTextBrowser is a scroll area, whose mouse events arrive at the viewport, a child widget,
  // and not at the browser itself.
  Filter()->Watch(impl_->widget->viewport());
  Options << rvoAllowSelection << rvoScrollToEnd;
  RVFOptions << rvfoSavePicturesBody << rvfoSaveControlsBody << rvfoIgnoreUnknownPicFmt << rvfoIgnoreUnknownCtrls
             << rvfoSaveTextStyles << rvfoSaveParaStyles;
  SetBounds(0, 0, 185, 89);
}

TCustomRichView::~TCustomRichView() {
  // The widget may emit while it goes away: nothing reaches the view then.
  QObject::disconnect(impl_->widget, nullptr, nullptr, nullptr);
}

// The view does not own the style. It asks to be told when the style is freed, so that
// Notification can null the pointer. Nothing is rendered here; a later Format shows the new style.
void TCustomRichView::SetStyle(TRVStyle* value) {
  if (value == style_) return;
  if (style_) style_->RemoveFreeNotification(this);
  style_ = value;
  if (style_) style_->FreeNotification(this);
}

void TCustomRichView::Notification(TComponent* component, TOperation operation) {
  TCustomControl::Notification(component, operation);
  if (operation == opRemove && component == style_) style_ = nullptr;
}

TRichViewRVData* TCustomRichView::RVData() const { return data_.get(); }

// The link table goes with the items, because each JumpRef holds a raw data pointer and an item
// number that mean nothing once the items are gone.
void TCustomRichView::Clear() {
  RVData()->Clear();
  impl_->state.jumps.clear();
}

// Rebuilds the document from the items, then sets the background. It reads data_ directly and not
// through RVData(), so edits an editor has not yet taken into its items are replaced; a caller
// that wants them kept calls RVData() first, as SetShowGridLines does.
void TCustomRichView::Format() {
  impl_->rendering = true;
  // The render numbers the links anew, so an old hover number could point at another link.
  impl_->hover = -1;
  QTextDocument* doc = impl_->widget->document();
  rv::RenderDocument(*doc, *data_, style_, impl_->state, rv::RenderOptions());
  TColor back = DocInfo.BackColor != clNone ? DocInfo.BackColor : (style_ ? style_->Color : clWindow);
  QPalette pal = impl_->widget->palette();
  // Base is the palette role a text widget fills its background with; a tile brush set below
  // replaces this colour.
  pal.setColor(QPalette::Base, rv::ToQColor(back));
  if (!DocInfo.BackImage.empty()) {
    // Tiled behind the text; bytes that are no picture leave the colour.
    QPixmap tile;
    if (tile.loadFromData(reinterpret_cast<const uchar*>(DocInfo.BackImage.data()),
                          static_cast<uint>(DocInfo.BackImage.size())))
      pal.setBrush(QPalette::Base, QBrush(tile));
  }
  impl_->widget->setPalette(pal);
  impl_->rendering = false;
  impl_->dirty = false;
}

// `data` and `itemNo` are meaningful only when this returns true. The last test catches an item
// number that no longer fits the container, for instance after items were removed since the
// render.
bool TCustomRichView::GetJumpPointLocation(int id, TCustomRVData*& data, int& itemNo) const {
  RVData();  // the editor takes in its edits first
  if (id < 0 || id >= static_cast<int>(impl_->state.jumps.size())) return false;
  data = impl_->state.jumps[static_cast<std::size_t>(id)].data;
  itemNo = impl_->state.jumps[static_cast<std::size_t>(id)].itemNo;
  return data && itemNo >= 0 && itemNo < data->ItemCount();
}

int TCustomRichView::JumpCount() const { return static_cast<int>(impl_->state.jumps.size()); }

// Takes viewport coordinates, as anchorAt does. An anchor "rvjump:7" gives 7; no anchor, or one of
// another kind, gives -1.
int TCustomRichView::JumpAt(int x, int y) const {
  QString href = impl_->widget->anchorAt(QPoint(x, y));
  if (!href.startsWith(QLatin1String("rvjump:"))) return -1;
  return QUrl(href).path().toInt();
}

void TCustomRichView::DoJump(int id) {
  if (OnJump) OnJump(this, id);
}

// Replaces the items without rendering them; Format has to follow before they show. RVFRead works
// on a copy of DocInfo, so if it throws, the view's own DocInfo is as before.
bool TCustomRichView::LoadRVFFromStream(TStream* stream) {
  AnsiString bytes = stream->ReadAll();
  TRVFDocumentInfo info = DocInfo;
  RVFRead(bytes, *RVData(), style_, RVFTextStylesReadMode, RVFParaStylesReadMode, RVFOptions, &info);
  DocInfo = info;
  // The links still point at the items of the previous content.
  impl_->state.jumps.clear();
  return true;
}

bool TCustomRichView::SaveRVFToStream(TStream* stream, bool /*selectionOnly*/) {
  stream->WriteBytes(RVFWrite(*RVData(), style_, RVFOptions, DocInfo));
  return true;
}

bool TCustomRichView::LoadRVF(const AnsiString& fileName) {
  std::string bytes;
  if (!os::ReadNativeFile(os::NativePath(fileName), bytes))
    throw EFOpenError("Cannot open file \"" + fileName + "\". " + AnsiString(std::strerror(errno)));
  TStringStream ss(bytes);
  return LoadRVFFromStream(&ss);
}

// The whole content is built in memory before the file is touched, so an exception while writing
// the items leaves an existing file as it was. A failed write throws, so the result is never
// false.
bool TCustomRichView::SaveRVF(const AnsiString& fileName, bool selectionOnly) {
  TStringStream ss;
  SaveRVFToStream(&ss, selectionOnly);
  if (!os::AtomicWriteFile(fileName, ss.DataString()))
    throw EFCreateError("Cannot create file \"" + fileName + "\". " + AnsiString(std::strerror(errno)));
  return true;
}

bool TCustomRichView::SaveText(const AnsiString& fileName, int /*lineWidth*/) {
  if (!os::AtomicWriteFile(fileName, GetPlainText()))
    throw EFCreateError("Cannot create file \"" + fileName + "\". " + AnsiString(std::strerror(errno)));
  return true;
}

namespace {

// Escapes text byte by byte for RTF. Backslash and braces get a backslash, bytes from 0x80 up
// become hex escapes read in the code page GetRTF declares, and control characters other than tab
// are dropped, line breaks included.
void RtfText(AnsiString& out, const AnsiString& text) {
  for (char ch : text) {
    // Where char is signed, a byte such as 0xE9 would be negative, failing the 0x80 test and
    // spoiling the table index. As unsigned it gives 14 and 9, hence \'e9.
    auto u = static_cast<unsigned char>(ch);
    if (ch == '\\' || ch == '{' || ch == '}') {
      out += '\\';
      out += ch;
    } else if (u >= 0x80) {
      static const char hex[] = "0123456789abcdef";
      out += "\\'";
      out += hex[u >> 4];
      out += hex[u & 15];
    } else if (ch == '\t') {
      // The space ends the control word and is swallowed by the reader; without it, following
      // letters would be read as part of the word.
      out += "\\tab ";
    } else if (u >= 32) {
      out += ch;
    }
  }
}

// Writes the items of one container and calls itself for each table cell. Items of negative style
// number other than tables add no content of their own.
void RtfData(AnsiString& out, const TCustomRVData& data, const TRVStyle* style, bool inCell) {
  for (int i = 0; i < data.ItemCount(); ++i) {
    const TCustomRVItemInfo* item = data.GetItem(i);
    // The first item starts a paragraph even if it is marked as continuing one. Separators are
    // written before a paragraph and not after it, so the caller closes the last one.
    bool start = i == 0 || !item->SameAsPrev;
    if (start && i > 0) out += inCell ? "\\line " : "\\par\r\n";
    if (start && style && item->ParaNo >= 0 && item->ParaNo < style->ParaStyles()->Count()) {
      switch (style->ParaStyles()->Items(item->ParaNo)->Alignment) {
        case rvaCenter: out += "\\qc "; break;
        case rvaRight: out += "\\qr "; break;
        case rvaJustify: out += "\\qj "; break;
        default: out += "\\ql "; break;
      }
    }
    if (item->StyleNo >= 0) {
      // A style number past the end of the sheet falls back to style 0.
      int n = style && item->StyleNo < style->TextStyles()->Count() ? item->StyleNo : 0;
      // The braces make a group, so bold, italic, underline and size end with this item and do not
      // run on into the next.
      out += "{\\f0";
      if (style && style->TextStyles()->Count()) {
        const TFontInfo* f = style->TextStyles()->Items(n);
        // RTF gives font sizes in half points: size 10 is written as \fs20.
        out += "\\fs" + IntToStr(f->Size * 2);
        if (f->Style.Contains(fsBold)) out += "\\b";
        if (f->Style.Contains(fsItalic)) out += "\\i";
        if (f->Style.Contains(fsUnderline)) out += "\\ul";
      }
      out += ' ';
      RtfText(out, item->Text);
      out += '}';
    } else if (auto* t = dynamic_cast<const TRVTableItemInfo*>(item)) {
      out += "\\par\r\n";
      for (int r = 0; r < t->RowCount(); ++r) {
        out += "\\trowd";
        // \cellx takes the right edge of a cell measured from the row's start, not its width, so
        // the values grow: 1500, 3000, 4500 for three columns.
        for (int c = 0; c < t->ColCount(); ++c) out += "\\cellx" + IntToStr((c + 1) * 1500);
        out += "\r\n";
        for (int c = 0; c < t->ColCount(); ++c) {
          out += "\\intbl ";
          // Where there is no cell object the \cell mark is still written, because a row needs as
          // many of them as it has \cellx edges.
          if (const TRVTableCellData* cell = t->Cells(r, c)) RtfData(out, *cell, style, true);
          out += "\\cell ";
        }
        out += "\\row\r\n";
      }
    }
  }
}

}  // namespace

// The header declares code page 1251 and the one font \f0 that every text run names; RtfText's hex
// escapes depend on that code page, so the two must change together.
AnsiString TCustomRichView::GetRTF() const {
  AnsiString out = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset204 Arial;}}\r\n";
  RtfData(out, *RVData(), style_, false);
  out += "\\par\r\n}";
  return out;
}

bool TCustomRichView::SaveRTF(const AnsiString& fileName, bool /*selectionOnly*/) {
  if (!os::AtomicWriteFile(fileName, GetRTF()))
    throw EFCreateError("Cannot create file \"" + fileName + "\". " + AnsiString(std::strerror(errno)));
  return true;
}

void TCustomRichView::SelectAll() { impl_->widget->selectAll(); }

void TCustomRichView::Deselect() {
  QTextCursor c = impl_->widget->textCursor();
  c.clearSelection();
  // textCursor() returns a copy, so the cleared selection takes effect only when the cursor is set
  // back.
  impl_->widget->setTextCursor(c);
}

AnsiString TCustomRichView::GetSelText() const {
  QString s = impl_->widget->textCursor().selectedText();
  // Qt marks paragraph ends with U+2029 and line breaks with U+2028 in selected text, and puts
  // U+FFFC where an embedded object stands; the first two become CR LF and the last is dropped.
  s.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
  s.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
  s.remove(QChar::ObjectReplacementCharacter);
  return AnsiFromQString(s);
}

void TCustomRichView::CopyDef() {
  if (impl_->widget->textCursor().hasSelection()) impl_->widget->copy();
}

int TCustomRichView::VScrollPos() const { return impl_->widget->verticalScrollBar()->value(); }

void TCustomRichView::SetVScrollPos(int value) { impl_->widget->verticalScrollBar()->setValue(value); }

int TCustomRichView::DocumentHeight() const {
  QTextDocument* doc = impl_->widget->document();
  // The height depends on where lines wrap, so the text is laid out at the viewport's present
  // width first. The result is cut to a whole number: 812.7 gives 812.
  doc->setTextWidth(impl_->widget->viewport()->width());
  return static_cast<int>(doc->size().height());
}

// Finds positions through the link table of the last render, so only items that are links can be
// reached; for any other the view stays where it is. Moving the cursor also drops the selection.
void TCustomRichView::ScrollToItem(TCustomRVData* data, int itemNo) {
  for (const rv::JumpRef& j : impl_->state.jumps)
    if (j.data == data && j.itemNo == itemNo) {
      QTextCursor c(impl_->widget->document());
      c.setPosition(j.start);
      impl_->widget->setTextCursor(c);
      impl_->widget->ensureCursorVisible();
      return;
    }
}

bool TCustomRichView::ShowGridLines() const { return impl_->state.gridLines; }

// Grid lines are part of the table formats made during a render, so a change needs the whole
// document rebuilt; an unchanged value returns before that cost.
void TCustomRichView::SetShowGridLines(bool value) {
  if (value == impl_->state.gridLines) return;
  RVData();  // the editor's edits into the items first
  impl_->state.gridLines = value;
  Format();
}

// Follows the same order of choice as Format: the document's own colour, then the style's, then
// the window colour. A background picture is not reflected here.
TColor TCustomRichView::BackgroundColor() const {
  return DocInfo.BackColor != clNone ? DocInfo.BackColor : (style_ ? style_->Color : clWindow);
}
