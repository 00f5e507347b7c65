// TCanvas over QPainter. A canvas either borrows the painter of a paint
// event or a printer page, or opens one on its bitmap's pixels for each
// drawing call. Coordinates follow the class library: right and bottom edges
// of rectangles are exclusive, a line leaves out its end point.
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <algorithm>

#include "platform/rtl/classinfo.h"
#include "platform/vcl/qtbridge_controls.h"
#include "platform/vcl/qtbridge_graphics.h"

// A painter for one drawing call: the attached one, or one on the canvas's
// pixels. Pen, brush and font are applied by the caller.
class CanvasSession {
 public:
  // An attached painter takes precedence over the canvas's own pixels. Its state is saved because
  // the caller of the drawing method goes on to change pen, brush, clip and composition mode on a
  // painter that belongs to someone else.
  explicit CanvasSession(const TCanvas* canvas) {
    if (canvas->painter_) {
      painter_ = canvas->painter_;
      painter_->save();
      saved_ = true;
    } else if (QImage* img = canvas->TargetImage()) {
      own_.begin(img);
      painter_ = &own_;
    }
  }
  // Undoes exactly what the constructor did: a borrowed painter gets its state back and stays
  // active, while one opened on the pixels is ended so that the image can be read or painted
  // again.
  ~CanvasSession() {
    if (saved_) painter_->restore();
    if (own_.isActive()) own_.end();
  }
  CanvasSession(const CanvasSession&) = delete;
  CanvasSession& operator=(const CanvasSession&) = delete;
  QPainter* operator->() const { return painter_; }
  // False when the canvas has neither a painter nor an image. Each user of a session tests this
  // before drawing, since operator-> would hand out null.
  explicit operator bool() const { return painter_ != nullptr; }
  QPainter* get() const { return painter_; }

 private:
  QPainter own_;
  QPainter* painter_ = nullptr;
  bool saved_ = false;
};

namespace {

// Rectangle also reads colour, width and style back from the result to paint a solid outline
// itself, so these must stay meaningful on the returned pen.
QPen ToQPen(const TPen& pen) {
  if (pen.Style() == psClear) return QPen(Qt::NoPen);
  QPen p(vcl::ToQColor(pen.Color()));
  // Qt takes a width of 0 as a cosmetic pen that ignores scaling, so 0 and negative widths are
  // raised to 1.
  p.setWidth(std::max(pen.Width(), 1));
  switch (pen.Style()) {
    case psDash: p.setStyle(Qt::DashLine); break;
    case psDot: p.setStyle(Qt::DotLine); break;
    case psDashDot: p.setStyle(Qt::DashDotLine); break;
    case psDashDotDot: p.setStyle(Qt::DashDotDotLine); break;
    default: p.setStyle(Qt::SolidLine); break;
  }
  // One-pixel lines cover both end pixels Qt is given; wider ones end flat.
  p.setCapStyle(p.width() <= 1 ? Qt::SquareCap : Qt::FlatCap);
  p.setJoinStyle(Qt::MiterJoin);
  return p;
}

QBrush ToQBrush(const TBrush& brush) {
  QColor c = vcl::ToQColor(brush.Color());
  switch (brush.Style()) {
    case bsClear: return QBrush(Qt::NoBrush);
    case bsHorizontal: return QBrush(c, Qt::HorPattern);
    case bsVertical: return QBrush(c, Qt::VerPattern);
    case bsFDiagonal: return QBrush(c, Qt::BDiagPattern);
    case bsBDiagonal: return QBrush(c, Qt::FDiagPattern);
    case bsCross: return QBrush(c, Qt::CrossPattern);
    case bsDiagCross: return QBrush(c, Qt::DiagCrossPattern);
    default: return QBrush(c);
  }
}

// Pen modes without a case of their own paint normally over what is there.
QPainter::CompositionMode ModeOf(TPenMode mode) {
  switch (mode) {
    case pmXor: return QPainter::RasterOp_SourceXorDestination;
    case pmNot: return QPainter::RasterOp_NotDestination;
    case pmNotXor: return QPainter::RasterOp_NotSourceXorDestination;
    case pmMask: return QPainter::RasterOp_SourceAndDestination;
    case pmMerge: return QPainter::RasterOp_SourceOrDestination;
    case pmNotCopy: return QPainter::RasterOp_NotSource;
    default: return QPainter::CompositionMode_SourceOver;
  }
}

// QRect is built from a width and height, which keeps the right and bottom edges exclusive: Left 2
// and Right 5 give a width of 3 and cover columns 2, 3 and 4.
QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

}  // namespace

ZOT_CLASS_INFO(TCanvas) {}

TCanvas::TCanvas()
    : font_(std::make_unique<TFont>()), pen_(std::make_unique<TPen>()), brush_(std::make_unique<TBrush>()) {}

TCanvas::~TCanvas() = default;

void TCanvas::Changing() {
  if (OnChanging) OnChanging(this);
}

void TCanvas::Changed() {
  if (OnChange) OnChange(this);
}

// The canvas only keeps the pointer and never deletes the painter, so whoever attaches one must
// attach null before it is destroyed. The clip is merely what ClipRect reports while a painter is
// attached; it is not set on the painter here.
void TCanvas::SetPainter(QPainter* painter, const TRect& clip) {
  painter_ = painter;
  clip_ = clip;
}

// True in the same two cases in which a CanvasSession finds something to draw on.
bool TCanvas::HandleAllocated() const { return painter_ != nullptr || TargetImage() != nullptr; }

TRect TCanvas::ClipRect() const { return painter_ ? clip_ : DefaultClipRect(); }

void TCanvas::MoveTo(int x, int y) { pen_pos_ = {x, y}; }

// The pen position moves even when there is nothing to draw on, so a chain of LineTo calls keeps
// its course.
void TCanvas::LineTo(int x, int y) {
  TPoint from = pen_pos_;
  pen_pos_ = {x, y};
  CanvasSession p(this);
  if (!p) return;
  Changing();
  p->setRenderHint(QPainter::Antialiasing, false);
  p->setPen(ToQPen(*pen_));
  p->setCompositionMode(ModeOf(pen_->Mode()));
  // The end point is left out: a straight line stops one pixel short.
  int ex = x, ey = y;
  // From (0,5) to (10,5) ex becomes 9 and columns 0 to 9 are painted; going back from 10 to 0 it
  // becomes 1. The next LineTo starts at the pixel left out here, so joined lines do not paint it
  // twice, which matters for the inverting pen modes.
  if (from.Y == y && x != from.X) ex += x > from.X ? -1 : 1;
  else if (from.X == x && y != from.Y) ey += y > from.Y ? -1 : 1;
  if (x == from.X && y == from.Y) return;
  p->drawLine(from.X, from.Y, ex, ey);
  Changed();
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  CanvasSession p(this);
  if (!p) return;
  Changing();
  // Corners may come in any order; the widths and heights computed below must not be negative.
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  // Filled before the composition mode is set, so the pen's mode affects the outline alone.
  if (brush_->Style() != bsClear) p->fillRect(QRect(x1, y1, x2 - x1, y2 - y1), ToQBrush(*brush_));
  if (pen_->Style() != psClear && x2 > x1 && y2 > y1) {
    QPen pen = ToQPen(*pen_);
    int w = pen.width();
    p->setCompositionMode(ModeOf(pen_->Mode()));
    p->setPen(Qt::NoPen);
    p->setBrush(QBrush(pen.color()));
    if (pen.style() == Qt::SolidLine) {
      // The outline lies inside the rectangle, `w` pixels thick.
      QRegion outer(x1, y1, x2 - x1, y2 - y1);
      // For a 10 by 10 rectangle and a pen of 2 the inner part is 6 by 6, offset by 2, and 64
      // pixels are outline. From a pen of 5 upwards the inner part is empty and the whole
      // rectangle is painted in the pen colour. The rectangles of the remaining region do not
      // overlap, so an xor pen touches each pixel once.
      QRegion inner(x1 + w, y1 + w, std::max(x2 - x1 - 2 * w, 0), std::max(y2 - y1 - 2 * w, 0));
      for (const QRect& r : outer.subtracted(inner)) p->fillRect(r, pen.color());
    } else {
      p->setBrush(Qt::NoBrush);
      p->setPen(pen);
      // A one-pixel pen paints one column and row beyond the size given to drawRect, hence the 1
      // taken off: x1 0 and x2 10 give a width of 9 and an outline in columns 0 to 9.
      p->drawRect(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
    }
  }
  Changed();
}

void TCanvas::RoundRect(int x1, int y1, int x2, int y2, int x3, int y3) {
  CanvasSession p(this);
  if (!p) return;
  Changing();
  p->setPen(ToQPen(*pen_));
  p->setBrush(ToQBrush(*brush_));
  // x3 and y3 are the full width and height of the corner ellipse, whereas Qt wants radii: 10
  // becomes 5.0, and dividing by 2.0 keeps the half of an odd value.
  p->drawRoundedRect(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1), x3 / 2.0, y3 / 2.0);
  Changed();
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  CanvasSession p(this);
  if (!p) return;
  Changing();
  p->setPen(ToQPen(*pen_));
  p->setBrush(ToQBrush(*brush_));
  p->drawEllipse(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
  Changed();
}

// The outline is closed by Qt from the last point back to the first, so callers need not repeat
// the first one. Where edges cross, Qt's default odd-even rule decides what is filled.
void TCanvas::Polygon(const std::vector<TPoint>& points) {
  CanvasSession p(this);
  if (!p || points.empty()) return;
  Changing();
  QPolygon poly;
  for (const TPoint& pt : points) poly << QPoint(pt.X, pt.Y);
  p->setPen(ToQPen(*pen_));
  p->setBrush(ToQBrush(*brush_));
  p->drawPolygon(poly);
  Changed();
}

void TCanvas::Polyline(const std::vector<TPoint>& points) {
  CanvasSession p(this);
  if (!p || points.empty()) return;
  Changing();
  QPolygon poly;
  for (const TPoint& pt : points) poly << QPoint(pt.X, pt.Y);
  p->setPen(ToQPen(*pen_));
  // An open line has no inside, so the brush is neither set nor used.
  p->drawPolyline(poly);
  Changed();
}

// With a clear brush nothing is painted, yet OnChanging and OnChange are still raised.
void TCanvas::FillRect(const TRect& r) {
  CanvasSession p(this);
  if (!p) return;
  Changing();
  if (brush_->Style() != bsClear) p->fillRect(ToQRect(r), ToQBrush(*brush_));
  Changed();
}

// The frame takes the brush's colour and ignores the pen and the brush's style. It is one pixel
// thick and lies inside the rectangle: with Bottom 20 its lower edge is row 19.
void TCanvas::FrameRect(const TRect& r) {
  CanvasSession p(this);
  if (!p || r.Width() <= 0 || r.Height() <= 0) return;
  Changing();
  QColor c = vcl::ToQColor(brush_->Color());
  p->fillRect(QRect(r.Left, r.Top, r.Width(), 1), c);
  p->fillRect(QRect(r.Left, r.Bottom - 1, r.Width(), 1), c);
  p->fillRect(QRect(r.Left, r.Top, 1, r.Height()), c);
  p->fillRect(QRect(r.Right - 1, r.Top, 1, r.Height()), c);
  Changed();
}

void TCanvas::DrawFocusRect(const TRect& r) {
  CanvasSession p(this);
  if (!p || r.Width() <= 0 || r.Height() <= 0) return;
  Changing();
  // Every other pixel of the frame is inverted, so a second call restores it.
  p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  p->setPen(Qt::NoPen);
  QColor white(255, 255, 255);
  auto dot = [&](int x, int y) { p->fillRect(QRect(x, y, 1, 1), white); };
  for (int x = r.Left; x < r.Right; x += 2) {
    dot(x, r.Top);
    // In a rectangle one row high, top and bottom are the same row; inverting a pixel twice would
    // wipe it out again. The sides have the same test for a width of one column.
    if (r.Bottom - 1 != r.Top) dot(x, r.Bottom - 1);
  }
  // The sides start two below the top and stop before the last row, because the loop above has
  // already handled both of those rows, corners included.
  for (int y = r.Top + 2; y < r.Bottom - 1; y += 2) {
    dot(r.Left, y);
    if (r.Right - 1 != r.Left) dot(r.Right - 1, y);
  }
  Changed();
}

namespace {

QFont CanvasFont(const TFont& font) { return vcl::ToQFont(font); }

// The y given is the top of the text, while Qt draws from the baseline, so the ascent is added: y
// 10 with an ascent of 12 puts the baseline at 22. The changes to font, pen and clip are left on
// the painter for the session to undo.
void DrawText(QPainter* p, const TFont& font, const TBrush& brush, int x, int y, const QString& text,
              const QRect* clip, bool opaqueRect) {
  QFont f = CanvasFont(font);
  p->setFont(f);
  // Measured for the painter's own device, because a printer page has another resolution than the
  // screen.
  QFontMetrics fm(f, p->device());
  QRect extent(x, y, fm.horizontalAdvance(text), fm.height());
  // Intersected with the clip already in force, so text cannot leave the area the painter was
  // limited to.
  if (clip) p->setClipRect(*clip, Qt::IntersectClip);
  if (brush.Style() != bsClear) {
    // TextRect colours its whole rectangle, TextOut just the box of the text. A clear brush leaves
    // the background showing in both.
    if (opaqueRect && clip) p->fillRect(*clip, vcl::ToQColor(brush.Color()));
    else p->fillRect(extent, vcl::ToQColor(brush.Color()));
  }
  p->setPen(vcl::ToQColor(font.Color()));
  p->drawText(QPoint(x, y + fm.ascent()), text);
}

}  // namespace

void TCanvas::TextOut(int x, int y, const AnsiString& text) {
  {
    // The session has a block of its own so that a painter opened on the pixels has ended before
    // the pen moves and OnChange runs.
    CanvasSession p(this);
    if (p) {
      Changing();
      DrawText(p.get(), *font_, *brush_, x, y, QStringFromAnsi(text), nullptr, false);
    }
  }
  // The pen ends up right behind the text, so a following TextOut at that position continues the
  // line. This happens without a drawing surface too.
  pen_pos_ = {x + TextWidth(text), y};
  if (HandleAllocated()) Changed();
}

void TCanvas::TextRect(const TRect& r, int x, int y, const AnsiString& text) {
  CanvasSession p(this);
  if (!p) return;
  Changing();
  QRect clip = ToQRect(r);
  DrawText(p.get(), *font_, *brush_, x, y, QStringFromAnsi(text), &clip, true);
  Changed();
}

// Works without a drawing surface, in which case Qt's default metrics are used. With a painter
// attached, its device is measured, as DrawText does, so that measured and drawn widths agree. An
// empty text has width 0 but still the height of the font.
TSize TCanvas::TextExtent(const AnsiString& text) const {
  QFont f = CanvasFont(*font_);
  QPaintDevice* device = painter_ ? painter_->device() : nullptr;
  QFontMetrics fm = device ? QFontMetrics(f, device) : QFontMetrics(f);
  return {fm.horizontalAdvance(QStringFromAnsi(text)), fm.height()};
}

int TCanvas::TextWidth(const AnsiString& text) const { return TextExtent(text).cx; }
int TCanvas::TextHeight(const AnsiString& text) const { return TextExtent(text).cy; }

void TCanvas::Draw(int x, int y, TGraphic* graphic) {
  if (!graphic || graphic->Empty()) return;
  CanvasSession p(this);
  if (!p) return;
  Changing();
  p->drawImage(x, y, vcl::DrawImageOf(*graphic));
  Changed();
}

void TCanvas::StretchDraw(const TRect& r, TGraphic* graphic) {
  if (!graphic || graphic->Empty()) return;
  CanvasSession p(this);
  if (!p) return;
  Changing();
  // The picture is scaled to fill the rectangle, without keeping its proportions.
  p->drawImage(ToQRect(r), vcl::DrawImageOf(*graphic));
  Changed();
}

void TCanvas::CopyRect(const TRect& dest, TCanvas* canvas, const TRect& source) {
  if (!canvas) return;
  QImage src;
  // QImage shares its pixels until one side is written to, so src keeps the picture as it was even
  // when a canvas is copied onto itself.
  if (QImage* img = canvas->TargetImage()) src = *img;
  else if (canvas->painter_ && canvas->painter_->device() &&
           canvas->painter_->device()->devType() == QInternal::Image)
    src = *static_cast<QImage*>(canvas->painter_->device());
  if (src.isNull()) return;
  CanvasSession p(this);
  if (!p) return;
  Changing();
  p->drawImage(ToQRect(dest), src, ToQRect(source));
  Changed();
}

// Yields -1 for a point outside the image and for a canvas whose pixels cannot be read, such as
// one painting on a device that is not a QImage.
TColor TCanvas::Pixels(int x, int y) const {
  const QImage* img = TargetImage();
  if (!img && painter_ && painter_->device() && painter_->device()->devType() == QInternal::Image)
    img = static_cast<const QImage*>(painter_->device());
  if (!img || x < 0 || y < 0 || x >= img->width() || y >= img->height()) return -1;
  return vcl::ColorOfRgb(img->pixel(x, y));
}

void TCanvas::SetPixel(int x, int y, TColor color) {
  QImage* img = TargetImage();
  if (!img) {
    CanvasSession p(this);
    if (!p) return;
    p->fillRect(QRect(x, y, 1, 1), vcl::ToQColor(color));
    return;
  }
  // Points outside the image are dropped before OnChanging, so they raise no events.
  if (x < 0 || y < 0 || x >= img->width() || y >= img->height()) return;
  Changing();
  img->setPixel(x, y, vcl::ToQColor(color).rgb());
  Changed();
}

// ---------------------------------------------------------------------------
QImage vcl::DrawImageOf(const TGraphic& graphic) {
  const QImage& img = graphic.Image().image;
  const auto* bmp = ObjectAs<TBitmap>(const_cast<TGraphic*>(&graphic));
  if (!bmp || !graphic.Transparent()) return img;
  // One bit of the colour is cleared before the conversion, and the low 24 bits of the result are
  // the key.
  std::int32_t rgb = ColorToRGB(bmp->TransparentColor() & ~0x02000000) & 0xFFFFFF;
  // qRgb sets the alpha byte, which the mask takes off again because pixels are compared by colour
  // alone: red 255, green 0, blue 255 gives the key 0xFF00FF.
  QRgb key = qRgb(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)) & 0xFFFFFF;
  // The conversion gives four bytes per pixel with an alpha channel, which the QRgb access below
  // depends on. It also leaves the graphic's own image untouched. Only exact matches of the key
  // become transparent.
  QImage out = img.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x)
      if ((line[x] & 0xFFFFFF) == key) line[x] = 0;
  }
  return out;
}
