// The preview control of prepared reports (zoom in percent, whole page or
// page width; page navigation; progress and page-available events) and the
// preview interface through which a program puts its own preview window in
// place of the pack's simple one.
#pragma once

#include <functional>
#include <memory>

#include "platform/qr/qrprntr.h"
#include "platform/vcl/controls.h"

ZOT_ENUM(TQRZoomState, qrZoomToFit, qrZoomToWidth, qrZoomOther);

class TQRPreview : public TCustomControl {
  ZOT_CLASS(TQRPreview, TCustomControl)
 public:
  explicit TQRPreview(TComponent* owner);
  ~TQRPreview() override;

  // The pages shown (not owned; nullptr detaches).
  TQRPrinter* QRPrinter() const noexcept { return printer_; }
  void SetQRPrinter(TQRPrinter* value);
  // Current page, 1-based; kept within 1..page count.
  int PageNumber() const noexcept { return page_number_; }
  void SetPageNumber(int value);
  int Zoom() const noexcept { return zoom_; }
  void SetZoom(int percent);  // 5..800
  TQRZoomState ZoomState() const noexcept { return zoom_state_; }
  void ZoomToFit();
  void ZoomToWidth();
  // Recomputes the zoom of the whole-page and page-width modes for the
  // current size.
  void UpdateZoom();

  TQRPageAvailableEvent OnPageAvailable;
  TQRProgressEvent OnProgressUpdate;
  // The printer shown was destroyed (the control has let it go).
  TNotifyEvent OnPrinterDestroyed;

  void Resized() override;
  // Draws the current page (the page widget's paint).
  void PaintPage(QPainter& painter);

 private:
  void Relayout();
  TQRPrinter* printer_ = nullptr;
  int subscription_progress_ = 0, subscription_page_ = 0, subscription_gone_ = 0;
  int page_number_ = 1;
  int zoom_ = 100;
  TQRZoomState zoom_state_ = qrZoomOther;
  QWidget* page_widget_ = nullptr;
};

// A preview window for prepared pages. Show opens it modelessly, ShowModal
// modally; both answer the window. The window calls the printer's
// ClosePreview when it closes.
class TQRPreviewInterface {
 public:
  virtual ~TQRPreviewInterface() = default;
  virtual TWinControl* Show(TQRPrinter* printer) = 0;
  virtual TWinControl* ShowModal(TQRPrinter* printer) = 0;
};
using TQRPreviewInterfaceFactory = std::function<std::unique_ptr<TQRPreviewInterface>()>;

// Makes every report preview open the program's window (nullptr: the pack's
// own window again).
void RegisterPreviewClass(TQRPreviewInterfaceFactory factory);
// The preview interface for a report or composite report.
std::unique_ptr<TQRPreviewInterface> CreatePreviewInterface(TComponent* report);

namespace qr {
// The pack's own preview window of the last preview (for tests), or nullptr.
TWinControl* StandardPreviewWindow();
}  // namespace qr
