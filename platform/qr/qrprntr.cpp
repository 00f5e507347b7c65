// Prepared pages: drawing display lists with Qt at a given resolution,
// printing through the program's printer, PDF output through QPdfWriter,
// and the replay of page texts into export filters.
#include "platform/qr/qrprntr.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

#include "platform/qr/qrexport.h"
#include "platform/rtl/classinfo.h"
#include "platform/vcl/printers.h"
#include "platform/vcl/qtstring.h"

// Keeps a report's finished pages as item lists in units of 0.1 mm and plays them back to the
// screen, a printer, a PDF file or an export filter. All drawing goes through PaintPage, which
// turns a resolution into a scale and hands each item to qr::PaintItem. The measuring helpers
// build their fonts with the same conversion as the drawing code, in page units. NewPage adds a
// page to be filled, and PageFinished then announces it to the listeners, which are held by
// number.
ZOT_CLASS_INFO(TQRPrinter) {}

namespace qr {

static QColor ToQColor(TColor c) {
  std::int32_t rgb = ColorToRGB(c);
  // The lowest byte is red and the third is blue, so 0x0000FF gives pure red.
  return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

// The Qt font of an item at `pixelsPerPoint` device pixels per point.
static QFont ToQFont(const TQRItemFont& f, double pixelsPerPoint) {
  QFont q(QStringFromAnsi(f.Name));
  // A pixel size keeps the font independent of the device's own resolution. 10 points at 254 dpi
  // are 35.28, rounded to 35; the lower bound is there because Qt refuses sizes below 1.
  q.setPixelSize(std::max(1, static_cast<int>(std::lround(f.Size * pixelsPerPoint))));
  q.setBold(f.Style.Contains(fsBold));
  q.setItalic(f.Style.Contains(fsItalic));
  q.setUnderline(f.Style.Contains(fsUnderline));
  q.setStrikeOut(f.Style.Contains(fsStrikeOut));
  return q;
}

// Measuring happens at 254 dpi, where one pixel is 0.1 mm.
static QFontMetricsF Metrics(const TQRItemFont& f) { return QFontMetricsF(ToQFont(f, 254.0 / 72.0)); }

// Rounded up so that a row of this height does not cut the font's fractional part.
int LineHeight(const TQRItemFont& font) { return static_cast<int>(std::ceil(Metrics(font).height())); }

int TextWidth(const TQRItemFont& font, const AnsiString& text) {
  return static_cast<int>(std::ceil(Metrics(font).horizontalAdvance(QStringFromAnsi(text))));
}

int WrappedHeight(const TQRItemFont& font, const AnsiString& text, int width) {
  // The box is practically endless downwards, so only the width, at least 1, makes the text wrap.
  QRectF r = Metrics(font).boundingRect(QRectF(0, 0, std::max(1, width), 1e6), Qt::TextWordWrap,
                                        QStringFromAnsi(text));
  return static_cast<int>(std::ceil(r.height()));
}

// Scale is device pixels per 0.1 mm, while left and top are already device pixels. At 96 dpi the
// scale is about 0.378, so X = 100 lands 37.8 pixels right of left.
void PaintItem(QPainter& p, const TQRPageItem& it, double scale, int left, int top) {
  auto X = [&](double v) { return left + v * scale; };
  auto Y = [&](double v) { return top + v * scale; };
  QRectF r(X(it.X), Y(it.Y), it.W * scale, it.H * scale);
  QPen pen(ToQColor(it.Pen));
  // Thin lines stay at least one pixel wide: width 1 is 0.378 pixels at 96 dpi and becomes 1, but
  // at 600 dpi it is 2.36.
  pen.setWidthF(std::max(1.0, it.PenWidth * scale));
  switch (it.kind) {
    case TQRPageItem::kText: {
      if (it.Back != clNone) p.fillRect(r, ToQColor(it.Back));
      // The factor reduces to dpi / 72, the device pixels per point.
      p.setFont(ToQFont(it.Font, scale * 254.0 / 72.0));
      p.setPen(ToQColor(it.Font.Color));
      int flags = it.Align == qtaRight ? Qt::AlignRight : it.Align == qtaCenter ? Qt::AlignHCenter : Qt::AlignLeft;
      flags |= Qt::AlignTop;
      if (it.WordWrap) flags |= Qt::TextWordWrap;
      // The clip must end with this item, or it would cut off the items drawn after it. One extra
      // pixel on each side spares antialiased edges.
      p.save();
      p.setClipRect(r.adjusted(-1, -1, 1, 1));
      p.drawText(r, flags, QStringFromAnsi(it.Text));
      p.restore();
      break;
    }
    case TQRPageItem::kFrame:
      p.setPen(pen);
      // Sides is a bit set: 1 left, 2 top, 4 right, 8 bottom. A value of 10 draws top and bottom,
      // 15 the full frame.
      if (it.Sides & 1) p.drawLine(r.topLeft(), r.bottomLeft());
      if (it.Sides & 2) p.drawLine(r.topLeft(), r.topRight());
      if (it.Sides & 4) p.drawLine(r.topRight(), r.bottomRight());
      if (it.Sides & 8) p.drawLine(r.bottomLeft(), r.bottomRight());
      break;
    case TQRPageItem::kRectangle:
    case TQRPageItem::kEllipse:
      // Width 0 means no outline here, although the pen prepared above has been raised to one
      // pixel.
      p.setPen(it.PenWidth > 0 ? pen : QPen(Qt::NoPen));
      p.setBrush(it.Back == clNone ? QBrush(Qt::NoBrush) : QBrush(ToQColor(it.Back)));
      if (it.kind == TQRPageItem::kRectangle)
        p.drawRect(r);
      else
        p.drawEllipse(r);
      // PaintPage saves the painter once per page, not per item, so the brush is cleared here to
      // keep it from carrying over.
      p.setBrush(Qt::NoBrush);
      break;
    case TQRPageItem::kLine:
      p.setPen(pen);
      // W and H are the offsets to the end point; W = 0 gives a vertical line, H = 0 a horizontal
      // one.
      p.drawLine(QPointF(X(it.X), Y(it.Y)), QPointF(X(it.X + it.W), Y(it.Y + it.H)));
      break;
    case TQRPageItem::kPicture:
      if (it.Image && !it.Image->isNull()) p.drawImage(r, *it.Image);
      break;
    case TQRPageItem::kDocument: {
      if (it.Back != clNone) p.fillRect(r, ToQColor(it.Back));
      if (!it.Document) break;
      // The document's pixels are 1/96 inch; the item's units 0.1 mm.
      const double px = 96.0 / 254.0;
      QRectF clip(0, 0, it.W * px, it.H * px);
      p.save();
      p.translate(r.topLeft());
      // One document pixel becomes dpi / 96 device pixels, 6.25 at 600 dpi. The clip is in
      // document pixels and so has to be set after this.
      p.scale(scale / px, scale / px);
      p.setClipRect(clip.adjusted(-1, -1, 1, 1));
      QAbstractTextDocumentLayout::PaintContext ctx;
      ctx.clip = clip;
      // Text without a colour of its own would otherwise follow the application's palette, which
      // may be light and hard to see on white paper.
      ctx.palette.setColor(QPalette::Text, Qt::black);
      it.Document->documentLayout()->draw(&p, ctx);
      p.restore();
      break;
    }
  }
}

}  // namespace qr

TQRPrinter::TQRPrinter() = default;
TQRPrinter::~TQRPrinter() {
  // The list is moved out first, so a callback that changes the subscriptions does not disturb
  // this loop.
  std::vector<Listener> listeners = std::move(listeners_);
  listeners_.clear();
  for (Listener& l : listeners)
    if (l.destroyed) l.destroyed();
}

const TQRPreparedPage& TQRPrinter::Page(int pageNum) const {
  if (pageNum < 1 || pageNum > PageCount()) TList::Error("List index out of bounds (%d)", pageNum);
  return pages_[static_cast<std::size_t>(pageNum - 1)];
}

// Listeners stay subscribed and are not told about the change.
void TQRPrinter::Clear() {
  pages_.clear();
  progress_ = 0;
}

// The page counts in PageCount at once, before it has any items.
TQRPreparedPage& TQRPrinter::NewPage(int width, int height) {
  TQRPreparedPage& p = pages_.emplace_back();
  p.Width = width;
  p.Height = height;
  return p;
}

void TQRPrinter::PageFinished() {
  // The count serves as the number of the page just finished, so this must be called before the
  // next NewPage.
  int n = PageCount();
  for (std::size_t i = 0; i < listeners_.size(); ++i)
    if (listeners_[i].page) listeners_[i].page(n);
}

void TQRPrinter::SetProgress(int percent) {
  progress_ = std::clamp(percent, 0, 100);
  for (std::size_t i = 0; i < listeners_.size(); ++i)
    if (listeners_[i].progress) listeners_[i].progress(progress_);
}

int TQRPrinter::SubscribeProgress(std::function<void(int)> f) {
  // Each subscription fills one of the three callback slots, and the notifying loops skip the
  // empty ones. The stored number is the one returned, as the counter moves on only afterwards.
  listeners_.push_back({next_id_, std::move(f), nullptr, nullptr});
  return next_id_++;
}
int TQRPrinter::SubscribePageAvailable(std::function<void(int)> f) {
  listeners_.push_back({next_id_, nullptr, std::move(f), nullptr});
  return next_id_++;
}
int TQRPrinter::SubscribeDestroyed(std::function<void()> f) {
  listeners_.push_back({next_id_, nullptr, nullptr, std::move(f)});
  return next_id_++;
}
void TQRPrinter::Unsubscribe(int id) {
  std::erase_if(listeners_, [id](const Listener& l) { return l.id == id; });
}

void TQRPrinter::PaintPage(QPainter& painter, int pageNum, double dpi, int left, int top) const {
  const TQRPreparedPage& page = Page(pageNum);
  double scale = dpi / 254.0;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  // Items are painted in list order, so later ones cover earlier ones.
  for (const TQRPageItem& it : page.Items) qr::PaintItem(painter, it, scale, left, top);
  painter.restore();
}

void TQRPrinter::ClosePreview() {
  preview_closed_ = true;
  // Only the preview state is ended; a master in another state, such as printing, keeps it.
  if (OnMasterState && MasterState && MasterState() == qrPreview) OnMasterState(qrAvailable);
}

static void CheckRange(int count, int& fromPage, int& toPage) {
  // With 5 pages, 0..0 becomes 1..5 and 4..99 becomes 4..5. 7..0 becomes 7..5, an empty range on
  // which the callers return, as they do for 1..0 without pages.
  if (toPage <= 0 || toPage > count) toPage = count;
  if (fromPage < 1) fromPage = 1;
}

void TQRPrinter::Print(int fromPage, int toPage) {
  CheckRange(PageCount(), fromPage, toPage);
  if (fromPage > toPage) return;
  TPrinter* prn = ::Printer();
  TQRState old = MasterState ? MasterState() : qrAvailable;
  if (OnMasterState) OnMasterState(qrPrint);
  // A destructor puts the former state back on every way out, including an exception from the
  // print job.
  struct Restore {
    TQRPrinter* self;
    TQRState state;
    ~Restore() {
      if (self->OnMasterState) self->OnMasterState(state);
    }
  } restore{this, old};
  const TQRPreparedPage& first = Page(fromPage);
  prn->Title = Title;
  prn->SetOrientation(first.Width > first.Height ? poLandscape : poPortrait);
  // The paper is given with its short side first and the orientation turns it: a 2970 x 2100 page
  // is landscape on 210 x 297 mm. The first page of the range decides for the whole job.
  prn->SetPaperSizeMM(std::min(first.Width, first.Height) / 10.0, std::max(first.Width, first.Height) / 10.0);
  // Puts the origin at the paper's corner instead of the printable area's, matching item positions
  // that count from the sheet's edge.
  prn->Handle()->setFullPage(true);
  prn->BeginDoc();
  try {
    for (int n = fromPage; n <= toPage; ++n) {
      // BeginDoc has already opened the first page.
      if (n > fromPage) prn->NewPage();
      QPainter* p = prn->Canvas()->Painter();
      if (p) PaintPage(*p, n, prn->PixelsPerInchX());
    }
  } catch (...) {
    prn->Abort();
    throw;
  }
  prn->EndDoc();
}

void TQRPrinter::PrintToPDF(const AnsiString& fileName, int fromPage, int toPage) {
  CheckRange(PageCount(), fromPage, toPage);
  if (fromPage > toPage) return;
  QPdfWriter writer(QStringFromAnsi(fileName));
  writer.setResolution(600);
  writer.setTitle(QStringFromAnsi(Title));
  writer.setCreator(QStringLiteral("ZOT"));
  auto sizeOf = [](const TQRPreparedPage& pg) {
    return QPageSize(QSizeF(pg.Width / 10.0, pg.Height / 10.0), QPageSize::Millimeter);
  };
  writer.setPageSize(sizeOf(Page(fromPage)));
  // Without margins the painter's origin is the sheet's corner, where the item coordinates start.
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  // Declared after the writer so that it is destroyed first, also when a page throws.
  QPainter painter;
  if (!painter.begin(&writer)) throw EPrinter("Cannot write " + fileName);
  for (int n = fromPage; n <= toPage; ++n) {
    if (n > fromPage) {
      // Set before newPage because it applies to the page started next; pages of different sizes
      // can thus share one file.
      writer.setPageSize(sizeOf(Page(n)));
      writer.newPage();
    }
    PaintPage(painter, n, writer.resolution());
  }
  painter.end();
}

void TQRPrinter::ExportToFilter(TQRExportFilter* filter) {
  if (!filter) return;
  const TQRPreparedPage* first = PageCount() ? &Page(1) : nullptr;
  // A printer without pages still gives the filter a Start, with the A4 size, and a Finish.
  filter->Start(first ? first->Width : 2100, first ? first->Height : 2970);
  for (int n = 1; n <= PageCount(); ++n) {
    const TQRPreparedPage& page = Page(n);
    filter->NewPage();
    // Texts in reading order: top to bottom, then left to right.
    std::vector<const TQRPageItem*> texts;
    // A document's paragraphs go out as lines of its font, one under another.
    std::vector<TQRPageItem> lines;
    for (const TQRPageItem& it : page.Items) {
      if (it.kind != TQRPageItem::kDocument) continue;
      int y = it.Y;
      std::size_t start = 0;
      // Runs one step past the end so that a last line without a line break is sent too.
      for (std::size_t i = 0; i <= it.Text.size(); ++i) {
        if (i < it.Text.size() && it.Text[i] != '\n') continue;
        AnsiString line = it.Text.substr(start, i - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        start = i + 1;
        // Lines starting at or below the item's bottom are dropped. With Y = 100, H = 120 and a
        // line height of 40, the text A, blank, B, C puts A at 100 and B at 180; C would start at
        // 220 and is left out.
        if (y >= it.Y + it.H) break;
        if (!line.empty()) {
          TQRPageItem& t = lines.emplace_back();
          t.X = it.X;
          t.Y = y;
          t.W = it.W;
          t.H = qr::LineHeight(it.Font);
          t.Font = it.Font;
          t.Text = std::move(line);
        }
        // Blank lines send nothing but still take up their height.
        y += qr::LineHeight(it.Font);
      }
    }
    // Pointers are taken only once the vector is complete, since growing it could move its
    // elements.
    for (const TQRPageItem& it : lines) texts.push_back(&it);
    for (const TQRPageItem& it : page.Items)
      if (it.kind == TQRPageItem::kText && !it.Text.empty()) texts.push_back(&it);
    // Texts at the same position keep their order, with document lines ahead of plain texts.
    std::stable_sort(texts.begin(), texts.end(), [](const TQRPageItem* a, const TQRPageItem* b) {
      return a->Y != b->Y ? a->Y < b->Y : a->X < b->X;
    });
    for (const TQRPageItem* it : texts) filter->TextOut(*it);
    filter->EndPage();
  }
  filter->Finish();
}
