// The program's print preview window for prepared reports and composite
// reports: pages with zoom and navigation, printing, printer setup, and the
// export choice over the pack's export filters. TMyPreviewInterface makes
// the report pack open this window for every preview.
#pragma once

#include <functional>

#include "platform/qr/qrpreview.h"
#include "platform/vcl/forms.h"

class TProgressBar;
class TStatusBar;
class TToolBar;
class TToolButton;
class TPopupMenu;
class TSaveDialog;
class TActionList;
class TAction;
class TCustomQuickRep;
class TQRCompositeReport;
class TQRTextFilter;
class TQRExcelFilter;
class TQRRTFFilter;

class TPrnPreview : public TForm {
  ZOT_CLASS(TPrnPreview, TForm)
 public:
  explicit TPrnPreview(TComponent* owner);
  ~TPrnPreview() override;

  void SetReport(TCustomQuickRep* report);
  void SetCompositeReport(TQRCompositeReport* report);
  // Shows the printer's pages and the progress bar (range 0..100 at 0).
  void SetPrinter(TQRPrinter* printer);

  TQRPrinter* Printer() const noexcept { return FPrinter; }
  TCustomQuickRep* Report() const noexcept { return FReport; }
  TQRCompositeReport* CompositeReport() const noexcept { return FCompositeReport; }
  TProgressBar* ProgressBar() const noexcept { return FProgressBar; }

  // Designed components.
  TQRPreview* QRPreview1;
  TStatusBar* StatusBar1;
  TToolBar* ToolBar1;
  TPopupMenu *pmServices, *pmZoom, *pmPrevPage, *pmNextPage;
  TSaveDialog* SaveDialog;
  TQRTextFilter* QRTextFilter1;
  TQRExcelFilter* QRExcelFilter1;
  TQRRTFFilter* QRRTFFilter1;
  TActionList* ActionList1;
  TAction *acFirstPage, *acPrevPage, *acNextPage, *acLastPage, *acWholePage, *acPageWidth, *acZoom20, *acZoom35,
      *acZoom50, *acZoom75, *acZoom100, *acZoom150, *acZoom200, *acPrint, *acPrinterSetup, *acExport, *acClose,
      *acStop;

  // Runs the save dialog (replaceable where no user answers it).
  std::function<bool(TSaveDialog*)> ExecuteSaveDialog;
  // Picks the report of a composite to export (TPrnList by default).
  std::function<int(TList* reports, int& index)> ChooseReport;

  // Event handlers of the designed form.
  void QRPreview1ProgressUpdate(TObject* sender, int progress);
  void QRPreview1PageAvailable(TObject* sender, int pageNum);
  void UpdateZoomPanel();
  void UpdatePagePanels();
  void UpdateCaption();

 private:
  bool Busy() const;
  bool Printing() const;
  void Export();
  TAction* NewAction(const char* name, const AnsiString& caption, unsigned short key, TShiftState shift,
                     std::function<void()> execute);

  TProgressBar* FProgressBar = nullptr;
  TQRPrinter* FPrinter = nullptr;
  TCustomQuickRep* FReport = nullptr;
  TQRCompositeReport* FCompositeReport = nullptr;
  int FLastProgress = 0;
};

// The program's one preview window (made on first use, owned by Application).
TPrnPreview* PrnPreview();

class TMyPreviewInterface : public TQRPreviewInterface {
 public:
  TWinControl* Show(TQRPrinter* printer) override;
  TWinControl* ShowModal(TQRPrinter* printer) override;
};
