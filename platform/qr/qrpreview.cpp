// The preview control over a QScrollArea whose inner widget paints the
// current page at the zoom, the pack's own simple preview window, and the
// preview class registration.
#include "platform/qr/qrpreview.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "platform/rtl/classinfo.h"
#include "platform/vcl/forms.h"

// Shows one page of a TQRPrinter at a time inside a scroll area. Changes of printer, page or zoom
// end in Relayout, which sizes the inner widget; that widget's paint event calls back into
// PaintPage, which draws the sheet and lets the printer draw the items. While a printer is
// attached, three subscriptions bring its progress, finished pages and destruction here. The
// second half keeps a single preview window that is built on first use, hidden on close and filled
// again for the next printer, unless a registered factory supplies another one.
ZOT_CLASS_INFO(TQRPreview) {
  c.Property("PageNumber", &TQRPreview::PageNumber, &TQRPreview::SetPageNumber);
  c.Property("Zoom", &TQRPreview::Zoom, &TQRPreview::SetZoom);
  c.Event("OnPageAvailable", &TQRPreview::OnPageAvailable);
  c.Event("OnProgressUpdate", &TQRPreview::OnProgressUpdate);
}

namespace {

// Grey border around the page on the screen, in pixels.
constexpr int kBorder = 10;

class PageWidget : public QWidget {
 public:
  explicit PageWidget(TQRPreview* owner) : owner_(owner) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    owner_->PaintPage(p);
  }

 private:
  TQRPreview* owner_;
};

}  // namespace

TQRPreview::TQRPreview(TComponent* owner) : TCustomControl(owner, new QScrollArea) {
  auto* area = static_cast<QScrollArea*>(Widget());
  area->setBackgroundRole(QPalette::Dark);
  area->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  page_widget_ = new PageWidget(this);
  area->setWidget(page_widget_);
  // The widget keeps the size Relayout gives it; a resizable one would be stretched to the
  // viewport and no longer match the zoom.
  area->setWidgetResizable(false);
  SetBounds(0, 0, 300, 300);
  Relayout();
}

// Detaching removes the callbacks that captured this from the printer, which may live longer than
// the control.
TQRPreview::~TQRPreview() { SetQRPrinter(nullptr); }

void TQRPreview::SetQRPrinter(TQRPrinter* value) {
  if (printer_) {
    printer_->Unsubscribe(subscription_progress_);
    printer_->Unsubscribe(subscription_page_);
    printer_->Unsubscribe(subscription_gone_);
  }
  printer_ = value;
  if (printer_) {
    subscription_progress_ = printer_->SubscribeProgress([this](int p) {
      if (OnProgressUpdate) OnProgressUpdate(this, p);
    });
    subscription_page_ = printer_->SubscribePageAvailable([this](int n) {
      // Page 1 counts even when another page is current. Other pages change nothing on screen, so
      // finishing page 7 while page 2 is shown only fires the event.
      if (n == page_number_ || n == 1) Relayout();
      if (OnPageAvailable) OnPageAvailable(this, n);
    });
    subscription_gone_ = printer_->SubscribeDestroyed([this] {
      // Cleared directly, not through SetQRPrinter, which would call Unsubscribe on a printer
      // already being destroyed. It precedes Relayout and the handler, so both find the control
      // detached.
      printer_ = nullptr;
      page_number_ = 1;
      Relayout();
      if (OnPrinterDestroyed) OnPrinterDestroyed(this);
    });
  }
  page_number_ = 1;
  Relayout();
}

void TQRPreview::SetPageNumber(int value) {
  int count = printer_ ? printer_->PageCount() : 0;
  // The inner max keeps the range valid with no pages: page 5 of 3 becomes 3, and without a
  // printer it becomes 1.
  value = std::clamp(value, 1, std::max(1, count));
  if (value == page_number_) return;
  page_number_ = value;
  Relayout();
}

void TQRPreview::SetZoom(int percent) {
  percent = std::clamp(percent, 5, 800);
  // Set before the early return, so choosing the percentage already shown still ends the fit modes
  // and later resizes leave it alone.
  zoom_state_ = qrZoomOther;
  if (percent == zoom_) return;
  zoom_ = percent;
  Relayout();
}

// The page size in 0.1 mm of the current page (A4 before any page exists).
static void PageSize(TQRPrinter* p, int page, int& w, int& h) {
  w = 2100;
  h = 2970;
  // The range test keeps Page() from raising its bounds error, for instance when the printer was
  // cleared while a later page was current.
  if (p && page >= 1 && page <= p->PageCount()) {
    w = p->Page(page).Width;
    h = p->Page(page).Height;
  }
}

void TQRPreview::ZoomToFit() {
  zoom_state_ = qrZoomToFit;
  UpdateZoom();
}

void TQRPreview::ZoomToWidth() {
  zoom_state_ = qrZoomToWidth;
  UpdateZoom();
}

void TQRPreview::UpdateZoom() {
  if (zoom_state_ == qrZoomOther) return;
  auto* area = static_cast<QScrollArea*>(Widget());
  int w, h;
  PageSize(printer_, page_number_, w, h);
  // Pixels of the page at 100 %: 96 per inch.
  double pw = w * 96.0 / 254.0, ph = h * 96.0 / 254.0;
  // Room for the vertical scroll bar is set aside even when it is hidden, so its appearance does
  // not force a horizontal one. With a 700 pixel viewport and a 16 pixel bar, 664 remain; A4 is
  // 793.7 wide, giving 83 %.
  double availW = area->viewport()->width() - 2 * kBorder - area->verticalScrollBar()->sizeHint().width();
  double availH = area->viewport()->height() - 2 * kBorder;
  double z = availW / pw;
  if (zoom_state_ == qrZoomToFit) z = std::min(z, availH / ph);
  // Written directly because SetZoom would switch the mode to qrZoomOther. Rounding down keeps the
  // page inside the space, and a tiny viewport with negative room ends at 5.
  zoom_ = std::clamp(static_cast<int>(std::floor(z * 100)), 5, 800);
  Relayout();
}

void TQRPreview::Resized() {
  TCustomControl::Resized();
  UpdateZoom();
}

void TQRPreview::Relayout() {
  int w, h;
  PageSize(printer_, page_number_, w, h);
  double dpi = 96.0 * zoom_ / 100.0;
  page_widget_->resize(static_cast<int>(w * dpi / 254.0) + 2 * kBorder, static_cast<int>(h * dpi / 254.0) + 2 * kBorder);
  // Needed when the size stays the same, as between two A4 pages, where resize alone causes no
  // repaint.
  page_widget_->update();
}

void TQRPreview::PaintPage(QPainter& p) {
  QRect all = page_widget_->rect();
  p.fillRect(all, QColor(128, 128, 128));
  QRect paper = all.adjusted(kBorder, kBorder, -kBorder, -kBorder);
  // The shadow is drawn first, so the paper leaves only its right and bottom edges visible; its 3
  // pixels fit in the border.
  p.fillRect(paper.translated(3, 3), QColor(64, 64, 64));
  p.fillRect(paper, Qt::white);
  if (printer_ && page_number_ <= printer_->PageCount())
    printer_->PaintPage(p, page_number_, 96.0 * zoom_ / 100.0, paper.left(), paper.top());
}

// ---------------------------------------------------------------------------
// The pack's own preview window and the registration

namespace {

// The static is built at the first call, so a factory can be registered even during another file's
// static initialisation.
TQRPreviewInterfaceFactory& Registered() {
  static TQRPreviewInterfaceFactory f;
  return f;
}

TForm* g_standard = nullptr;

// Holds no state: every instance works on the one shared window, so a second preview replaces the
// pages of the first.
class StandardPreview : public TQRPreviewInterface {
 public:
  TWinControl* Show(TQRPrinter* printer) override {
    TForm* form = Window(printer);
    form->Show();
    return form;
  }
  TWinControl* ShowModal(TQRPrinter* printer) override {
    TForm* form = Window(printer);
    form->ShowModal();
    return form;
  }

 private:
  static TForm* Window(TQRPrinter* printer) {
    if (!g_standard) {
      g_standard = new TForm(Application);
      g_standard->SetCaption("Print Preview");
      g_standard->SetBounds(0, 0, 700, 800);
      auto* preview = new TQRPreview(g_standard);
      preview->SetName("QRPreview");
      preview->SetParent(g_standard);
      preview->SetAlign(alClient);
      g_standard->OnClose = [preview](TObject*, TCloseAction& action) {
        // The printer is told before it is detached, since QRPrinter() answers nullptr afterwards.
        if (TQRPrinter* p = preview->QRPrinter()) p->ClosePreview();
        preview->SetQRPrinter(nullptr);
        // Hiding keeps the form and its preview control for the next call.
        action = caHide;
      };
      g_standard->OnDestroy = [](TObject*) { g_standard = nullptr; };
    }
    auto* preview = static_cast<TQRPreview*>(g_standard->FindComponent("QRPreview"));
    preview->SetQRPrinter(printer);
    // Follows SetQRPrinter so that the width comes from the new first page; it also drops a zoom
    // left from the previous preview.
    preview->ZoomToWidth();
    g_standard->SetCaption(printer && !printer->Title.empty() ? "Print Preview - " + printer->Title
                                                                : AnsiString("Print Preview"));
    return g_standard;
  }
};

}  // namespace

void RegisterPreviewClass(TQRPreviewInterfaceFactory factory) { Registered() = std::move(factory); }

std::unique_ptr<TQRPreviewInterface> CreatePreviewInterface(TComponent*) {
  // The first call fetches the stored factory, the second runs it.
  if (Registered()) return Registered()();
  return std::make_unique<StandardPreview>();
}

// Still answers the hidden form after a close; it is nullptr only before the first preview or once
// the form is destroyed.
TWinControl* qr::StandardPreviewWindow() { return g_standard; }
