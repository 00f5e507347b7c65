// Pagination over a Qt text document laid out at 96 pixels per inch on the
// page's printable area; printing scales it to the printer's resolution and
// draws each page's slice of the document.
#include "platform/rv/rvprint.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPrinter>
#include <QTextDocument>

#include "platform/os/paths.h"
#include "platform/rtl/classinfo.h"
#include "platform/rv/qtbridge_richview.h"
#include "platform/rv/richview.h"
#include "platform/rv/rvstyle.h"
#include "platform/vcl/printers.h"
#include "platform/vcl/qtstring.h"

namespace rv {

// Lays a viewer's document out as pages of a Qt document and draws single pages on a printer, in a
// PDF file or in a preview control. FormatPages fills this shared state, and both PrintPages and
// the preview read it, moving the same document up by whole page heights and clipping it to one
// page. All lengths here are pixels at 96 per inch; only the painter's scale differs. Page size
// and count change only in FormatPages, so it must run again after changes to the text, paper or
// margins. The preview shows just its background until pages exist.
struct PrintImpl {
  QTextDocument doc;
  RenderState state;
  double paperW = 210, paperH = 297;
  double pageW = 0, pageH = 0;  // printable area in 96-dpi pixels
  int pages = 0;
};

}  // namespace rv

namespace {
// An inch is 25.4 mm, so A4's 210 mm become about 793.7 pixels and a 20 mm margin about 75.6.
constexpr double kPxPerMM = 96.0 / 25.4;

// Runs OnPagePrepaint with a canvas over the page's painter.
void Prepaint(TRVPrint& print, QPainter& painter, int page, bool preview, double left, double top) {
  rv::PrintImpl& p = print.Impl();
  TRect pageRect{0, 0, static_cast<int>(print.PaperWidthMM() * kPxPerMM),
                 static_cast<int>(print.PaperHeightMM() * kPxPerMM)};
  TRect area{static_cast<int>(left), static_cast<int>(top), static_cast<int>(left + p.pageW),
             static_cast<int>(top + p.pageH)};
  TCanvas canvas;
  // The handler may change pen, clip or transform; saving here and restoring on both ways out
  // keeps that from reaching the page's text.
  painter.save();
  canvas.SetPainter(&painter, pageRect);
  try {
    print.OnPagePrepaint(&print, page, &canvas, preview, pageRect, area);
  } catch (...) {
    // The canvas lets go of the painter before the restore, also when the handler throws, and the
    // exception then goes on to the caller.
    canvas.SetPainter(nullptr, TRect{});
    painter.restore();
    throw;
  }
  canvas.SetPainter(nullptr, TRect{});
  painter.restore();
}
}  // namespace

ZOT_CLASS_INFO(TRVPrint) {
  c.Property("LeftMarginMM", &TRVPrint::LeftMarginMM);
  c.Property("TopMarginMM", &TRVPrint::TopMarginMM);
  c.Property("RightMarginMM", &TRVPrint::RightMarginMM);
  c.Property("BottomMarginMM", &TRVPrint::BottomMarginMM);
  c.Property("HeaderYMM", &TRVPrint::HeaderYMM);
  c.Property("FooterYMM", &TRVPrint::FooterYMM);
  c.Property("MirrorMargins", &TRVPrint::MirrorMargins);
  c.Property("PreviewCorrection", &TRVPrint::PreviewCorrection);
  // OnPagePrepaint passes rectangles, which the class info cannot describe:
  // it is assigned in code.
  c.Event("OnFormatting", &TRVPrint::OnFormatting);
  c.Event("OnSendingToPrinter", &TRVPrint::OnSendingToPrinter);
}

TRVPrint::TRVPrint(TComponent* owner) : TComponent(owner), impl_(std::make_unique<rv::PrintImpl>()) {}

TRVPrint::~TRVPrint() = default;

// Drops the pointer when the viewer is destroyed. Pages already formatted remain, since they live
// in the Qt document, and are then drawn with a null style for the borders.
void TRVPrint::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == source_) source_ = nullptr;
}

void TRVPrint::AssignSource(TCustomRichView* source) {
  if (source_ == source) return;
  if (source_) source_->RemoveFreeNotification(this);
  source_ = source;
  // Asks the viewer to report its destruction, which Notification relies on; the old viewer's
  // request was withdrawn above.
  if (source_) source_->FreeNotification(this);
}

// The stored size is the unturned paper; landscape swaps the sides on reading, so 210 x 297
// answers 297 wide and 210 high.
double TRVPrint::PaperWidthMM() const { return Landscape ? impl_->paperH : impl_->paperW; }
double TRVPrint::PaperHeightMM() const { return Landscape ? impl_->paperW : impl_->paperH; }

void TRVPrint::SetPaperSizeMM(double width, double height) {
  impl_->paperW = width;
  impl_->paperH = height;
}

int TRVPrint::FormatPages() {
  rv::PrintImpl& p = *impl_;
  // Cleared first, so that without a source the old pages no longer count.
  p.pages = 0;
  if (!source_) return 0;
  // Margins loaded with the document replace the ones set on this object, at each formatting.
  if (source_->DocInfo.Layout.Loaded) {
    LeftMarginMM = source_->DocInfo.Layout.LeftMarginMM;
    TopMarginMM = source_->DocInfo.Layout.TopMarginMM;
    RightMarginMM = source_->DocInfo.Layout.RightMarginMM;
    BottomMarginMM = source_->DocInfo.Layout.BottomMarginMM;
  }
  rv::RenderOptions options;
  options.forPrint = true;
  rv::RenderDocument(p.doc, *source_->RVData(), source_->Style(), p.state, options);
  // The floor of 10 pixels keeps the page size positive when the margins eat up the paper. A4 with
  // 20 mm margins gives 170 mm, about 642.5 pixels.
  p.pageW = std::max(10.0, (PaperWidthMM() - LeftMarginMM - RightMarginMM) * kPxPerMM);
  p.pageH = std::max(10.0, (PaperHeightMM() - TopMarginMM - BottomMarginMM) * kPxPerMM);
  // Qt's own document margin would come on top of ours, which are applied by moving the painter
  // when a page is drawn.
  p.doc.setDocumentMargin(0);
  p.doc.setPageSize(QSizeF(p.pageW, p.pageH));
  if (OnFormatting) OnFormatting(this, 0, rvpsStarting);
  // The count needs the finished layout, so the per-page events below all come after the work, one
  // right after the other.
  p.pages = p.doc.pageCount();
  if (OnFormatting) {
    for (int page = 1; page <= p.pages; ++page) OnFormatting(this, page, rvpsProceeding);
    OnFormatting(this, p.pages, rvpsFinished);
  }
  return p.pages;
}

int TRVPrint::PagesCount() const { return impl_->pages; }

void TRVPrint::PrintPages(int firstPage, int lastPage, const AnsiString& title, int copies, TPrinter* printer) {
  rv::PrintImpl& p = *impl_;
  if (!printer) printer = Printer();
  if (p.pages == 0) FormatPages();
  // With 3 pages, a request for 0 to 9 prints 1 to 3, while 5 to 9 leaves an empty range and
  // returns before the printer is set up.
  firstPage = std::max(1, firstPage);
  lastPage = std::min(lastPage, p.pages);
  if (firstPage > lastPage) return;
  QPrinter* qp = printer->Handle();
  if (!printer->OutputFileName().empty()) {
    qp->setOutputFormat(QPrinter::PdfFormat);
    qp->setOutputFileName(QString::fromStdString(os::NativePath(printer->OutputFileName())));
  } else {
    // Set back explicitly, because the same printer object may have written a PDF before.
    qp->setOutputFormat(QPrinter::NativeFormat);
  }
  qp->setDocName(QStringFromAnsi(title));
  qp->setCopyCount(std::max(1, copies));
  qp->setPageOrientation(Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  // Puts the painter's origin at the paper's corner, so the printer's own margins are not added to
  // ours.
  qp->setFullPage(true);
  QPainter painter;
  if (!painter.begin(qp)) throw EPrinter("Printing failed: the printer cannot be opened");
  // At 600 dots per inch the scale is 6.25.
  const double scale = qp->resolution() / 96.0;
  if (OnSendingToPrinter) OnSendingToPrinter(this, 0, rvpsStarting);
  bool first = true;
  for (int page = firstPage; page <= lastPage; ++page) {
    // Beginning the painter has already opened the first page; a call there would put out a blank
    // sheet.
    if (!first) qp->newPage();
    first = false;
    // Even pages swap the side margins: with 30 mm left and 20 mm right, page 2 starts 20 mm from
    // the edge.
    bool mirror = MirrorMargins && page % 2 == 0;
    double left = (mirror ? RightMarginMM : LeftMarginMM) * kPxPerMM;
    double top = TopMarginMM * kPxPerMM;
    painter.save();
    painter.scale(scale, scale);
    if (OnPagePrepaint) Prepaint(*this, painter, page, false, left, top);
    painter.translate(left, top - (page - 1) * p.pageH);
    QRectF clip(0, (page - 1) * p.pageH, p.pageW, p.pageH);
    QAbstractTextDocumentLayout::PaintContext ctx;
    // Lines that start on the next page's edge are that page's: the layout
    // must not even draw them clipped (a PDF would keep their text).
    ctx.clip = clip.adjusted(0, 0.5, 0, -1);
    // Set after the move, so the rectangle is in document coordinates like the slice.
    painter.setClipRect(clip);
    p.doc.documentLayout()->draw(&painter, ctx);
    rv::PaintParagraphBorders(painter, p.doc, source_ ? source_->Style() : nullptr, QPointF(), clip);
    painter.restore();
    if (OnSendingToPrinter) OnSendingToPrinter(this, page, rvpsProceeding);
  }
  painter.end();
  if (OnSendingToPrinter) OnSendingToPrinter(this, lastPage, rvpsFinished);
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TRVPrintPreview) {
  c.Property("RVPrint", &TRVPrintPreview::RVPrint, &TRVPrintPreview::SetRVPrint);
  c.Property("ZoomPercent", &TRVPrintPreview::ZoomPercent, &TRVPrintPreview::SetZoomPercent);
  c.Property("ZoomMode", &TRVPrintPreview::ZoomMode, &TRVPrintPreview::SetZoomMode);
  c.Property("MouseWheelStep", &TRVPrintPreview::MouseWheelStep);
  c.Event("OnZoomChanged", &TRVPrintPreview::OnZoomChanged);
}

TRVPrintPreview::TRVPrintPreview(TComponent* owner) : TCustomControl(owner) {
  SetColor(clBtnShadow);
  SetParentColor(false);
}

TRVPrintPreview::~TRVPrintPreview() = default;

// A new print object starts at page 1 and may have other paper, so the zoom is fitted again.
void TRVPrintPreview::SetRVPrint(TRVPrint* value) {
  if (value == print_) return;
  if (print_) print_->RemoveFreeNotification(this);
  print_ = value;
  if (print_) print_->FreeNotification(this);
  page_ = 1;
  FitZoom();
  Invalidate();
}

void TRVPrintPreview::Notification(TComponent* component, TOperation operation) {
  TCustomControl::Notification(component, operation);
  if (operation == opRemove && component == print_) print_ = nullptr;
}

void TRVPrintPreview::SetPageNo(int value) {
  int pages = print_ ? print_->PagesCount() : 0;
  // The upper bound is at least 1, since clamp needs a valid range even with no pages; Next and
  // Prev rely on this to stop at the ends.
  value = std::clamp(value, 1, std::max(1, pages));
  if (value == page_) return;
  page_ = value;
  Invalidate();
}

void TRVPrintPreview::Last() { SetPageNo(print_ ? print_->PagesCount() : 1); }

void TRVPrintPreview::SetZoomPercent(int value) {
  // Leaves the fitting modes first, or the next resize would overwrite the percent.
  zoom_mode_ = rvzmCustom;
  ApplyZoom(value);
}

void TRVPrintPreview::ApplyZoom(int value) {
  value = std::clamp(value, 10, 500);
  // An unchanged percent neither repaints nor fires the event, so repeated fitting during resizes
  // stays quiet.
  if (value == zoom_) return;
  zoom_ = value;
  Invalidate();
  if (OnZoomChanged) OnZoomChanged(this);
}

void TRVPrintPreview::SetZoomMode(TRVZoomMode value) {
  zoom_mode_ = value;
  FitZoom();
}

// The percent at which the paper (with the 8-pixel border the painting
// keeps around it) fills the control's width, or the whole control.
void TRVPrintPreview::FitZoom() {
  // The 16 is the border on both sides; a smaller control would give a zero or negative zoom.
  if (zoom_mode_ == rvzmCustom || !print_ || Width() <= 16 || Height() <= 16) return;
  const double w = print_->PaperWidthMM() * kPxPerMM, h = print_->PaperHeightMM() * kPxPerMM;
  double z = (Width() - 16) / w;
  if (zoom_mode_ == rvzmFullPage) z = std::min(z, (Height() - 16) / h);
  // Cutting off the fraction keeps the page inside the control. On A4, 810 x 600 pixels give 100
  // percent for page width and 52 for the full page.
  ApplyZoom(static_cast<int>(z * 100));
}

void TRVPrintPreview::Resized() {
  TCustomControl::Resized();
  FitZoom();
}

void TRVPrintPreview::PaintWidget(QPainter& painter) {
  painter.fillRect(QRect(0, 0, Width(), Height()), QColor(128, 128, 128));
  if (!print_ || print_->PagesCount() == 0) return;
  rv::PrintImpl& p = print_->Impl();
  double z = zoom_ / 100.0;
  double w = print_->PaperWidthMM() * kPxPerMM, h = print_->PaperHeightMM() * kPxPerMM;
  painter.save();
  // Centres the paper, but never closer than 8 pixels to the left edge when it is wider than the
  // control.
  painter.translate(std::max(8.0, (Width() - w * z) / 2), 8);
  painter.scale(z, z);
  painter.fillRect(QRectF(0, 0, w, h), Qt::white);
  const bool mirror = print_->MirrorMargins && page_ % 2 == 0;
  double left = (mirror ? print_->RightMarginMM : print_->LeftMarginMM) * kPxPerMM;
  double top = print_->TopMarginMM * kPxPerMM;
  if (print_->OnPagePrepaint) Prepaint(*print_, painter, page_, true, left, top);
  // A pen of width 0 stays one pixel wide at every zoom.
  painter.setPen(QPen(Qt::gray, 0, Qt::DotLine));
  painter.drawRect(QRectF(left, top, p.pageW, p.pageH));
  // Slice and clip must match those in PrintPages, or the preview would show other lines than the
  // printed page.
  painter.translate(left, top - (page_ - 1) * p.pageH);
  QRectF clip(0, (page_ - 1) * p.pageH, p.pageW, p.pageH);
  QAbstractTextDocumentLayout::PaintContext ctx;
  ctx.clip = clip.adjusted(0, 0.5, 0, -1);
  painter.setClipRect(clip);
  p.doc.documentLayout()->draw(&painter, ctx);
  rv::PaintParagraphBorders(painter, p.doc, print_->Source() ? print_->Source()->Style() : nullptr, QPointF(), clip);
  painter.restore();
}

std::shared_ptr<QTextDocument> RVLayoutForPrint(const TCustomRVData& data, const TRVStyle* style, double widthPx) {
  auto doc = std::make_shared<QTextDocument>();
  rv::RenderState state;
  rv::RenderOptions options;
  options.forPrint = true;
  rv::RenderDocument(*doc, data, style, state, options);
  doc->setDocumentMargin(0);
  // Only a width is set, not a page size, so the text is one unbroken column. The floor of 1
  // matters because Qt takes a width of -1 as no wrapping.
  doc->setTextWidth(std::max(1.0, widthPx));
  return doc;
}
