// Printing of rich-text documents: TRVPrint formats a viewer's document into
// pages of the printer's paper less the margins (millimetres) and prints a
// range of them through Qt printing (a printer or a PDF file);
// TRVPrintPreview shows the formatted pages.
#pragma once

#include <memory>

#include "platform/rtl/component.h"
#include "platform/vcl/controls.h"

class TCustomRichView;
class TCustomRVData;
class TRVStyle;
class TPrinter;
class TCanvas;
class QTextDocument;

namespace rv {
struct PrintImpl;
}

// Before a page's text is drawn (decorations: titles, page numbers). The
// canvas draws in pixels at 96 per inch from the paper's top left corner;
// PageRect is the paper, PrintAreaRect the area inside the margins; Preview
// tells the preview from the printer.
ZOT_EVENT(TRVPagePrepaintEvent, (TObject * Sender, int PageNo, TCanvas* Canvas, bool Preview, TRect PageRect,
                                 TRect PrintAreaRect));
// Progress of formatting and printing: rvpsStarting before the first page,
// rvpsProceeding after each page (PageCompleted its number), rvpsFinished
// at the end.
ZOT_ENUM(TRVPrintingStep, rvpsStarting, rvpsProceeding, rvpsFinished);
ZOT_EVENT(TRVPrintingEvent, (TObject * Sender, int PageCompleted, TRVPrintingStep Step));
// How the preview sizes its page: a set percent, the page's width in the
// control, or the whole page in the control (kept across resizes).
ZOT_ENUM(TRVZoomMode, rvzmCustom, rvzmPageWidth, rvzmFullPage);

class TRVPrint : public TComponent {
  ZOT_CLASS(TRVPrint, TComponent)
 public:
  explicit TRVPrint(TComponent* owner);
  ~TRVPrint() override;

  // Margins and header/footer offsets in millimetres.
  double LeftMarginMM = 20, TopMarginMM = 20, RightMarginMM = 20, BottomMarginMM = 20;
  double HeaderYMM = 10, FooterYMM = 10;
  bool MirrorMargins = false;
  bool PreviewCorrection = true;
  TRVPagePrepaintEvent OnPagePrepaint;
  TRVPrintingEvent OnFormatting;
  TRVPrintingEvent OnSendingToPrinter;

  // The document to print (its items are copied at FormatPages).
  void AssignSource(TCustomRichView* source);
  TCustomRichView* Source() const noexcept { return source_; }
  // Lays the document out into pages of the printer's paper; returns the
  // page count.
  int FormatPages();
  int PagesCount() const;
  // Prints pages first..last (1-based, inclusive) on `printer` (the
  // program's printer when null). Pages outside the document are skipped.
  void PrintPages(int firstPage, int lastPage, const AnsiString& title, int copies = 1, TPrinter* printer = nullptr);
  void Print(const AnsiString& title, int copies = 1, TPrinter* printer = nullptr) {
    PrintPages(1, PagesCount(), title, copies, printer);
  }
  // Paper size used for formatting (from the printer at FormatPages).
  double PaperWidthMM() const;
  double PaperHeightMM() const;
  void SetPaperSizeMM(double width, double height);
  bool Landscape = false;

  rv::PrintImpl& Impl() const noexcept { return *impl_; }

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  std::unique_ptr<rv::PrintImpl> impl_;
  TCustomRichView* source_ = nullptr;
};

class TRVPrintPreview : public TCustomControl {
  ZOT_CLASS(TRVPrintPreview, TCustomControl)
 public:
  explicit TRVPrintPreview(TComponent* owner);
  ~TRVPrintPreview() override;
  TRVPrint* RVPrint() const noexcept { return print_; }
  void SetRVPrint(TRVPrint* value);
  int PageNo() const noexcept { return page_; }
  void SetPageNo(int value);
  void First() { SetPageNo(1); }
  void Last();
  void Next() { SetPageNo(page_ + 1); }
  void Prev() { SetPageNo(page_ - 1); }
  int ZoomPercent() const noexcept { return zoom_; }
  // Sets the percent and the custom zoom mode.
  void SetZoomPercent(int value);
  TRVZoomMode ZoomMode() const noexcept { return zoom_mode_; }
  void SetZoomMode(TRVZoomMode value);
  int MouseWheelStep = 5;
  TNotifyEvent OnZoomChanged;
  void PaintWidget(QPainter& painter) override;

 protected:
  void Notification(TComponent* component, TOperation operation) override;
  void Resized() override;

 private:
  void ApplyZoom(int value);
  void FitZoom();
  TRVPrint* print_ = nullptr;
  int page_ = 1;
  int zoom_ = 100;
  TRVZoomMode zoom_mode_ = rvzmCustom;
};

// A document laid out for printing in a column `widthPx` pixels wide at 96
// pixels per inch, without margins (the report pack prints rich text on
// bands through it). The result no longer refers to `data` or `style`.
std::shared_ptr<QTextDocument> RVLayoutForPrint(const TCustomRVData& data, const TRVStyle* style, double widthPx);
