// The report window's preview tab: the document formatted into pages with
// the page settings, zoom and page moves, printing with the print dialog,
// printer setup, the status bar's page panels, and the four decorations
// drawn on every page (title, page number, date, product line).
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/component.h"
#include "platform/rtl/datetime.h"
#include "platform/vcl/graphics.h"
#include "reports/rp_pgset.h"

class TWinControl;
class TRichViewEdit;
class TRVStyle;
class TRVPrint;
class TRVPrintPreview;
class TToolBar;
class TPopupMenu;
class TStatusBar;
class TPrintDialog;
class TPrinterSetupDialog;
class TPrinter;
class TActionList;
class TAction;
class TBasicAction;
class TToolButton;

// Device units per millimetre of a page: the distance of the print area
// from the page top divided by the top margin, in whole numbers. With a top
// margin of 0 mm the margin gives no scale; the page's width over the
// paper's width in millimetres gives it then.
int DecorationUnitsPerMM(const TRect& page, const TRect& area, int topMarginMM, double paperWidthMM);

// What the decorations of one page show, for drawing and for tests.
struct TPageDecorationTexts {
  AnsiString Title, PageNumber, Date, ProductLine;  // empty: not drawn
};
TPageDecorationTexts PageDecorationTexts(const TReportPageSettings& s, const AnsiString& reportName, int pageNo,
                                         int pageCount, TDateTime now);

// Draws the decorations of one page: the title at the print area's left and
// the page number at its right on the header line (page top + k × header
// position); the date at the right and the product line (4 pt) at the left
// on the footer line (bottom at page bottom − k × footer position). `font`
// is the "Normal text" font; text is written with a clear brush.
void DrawPageDecorations(TCanvas* canvas, const TPageDecorationTexts& texts, const TFont& font, const TRect& page,
                         const TRect& area, int unitsPerMM, const TReportPageSettings& s);

class TReportPreview : public TComponent {
  ZOT_CLASS(TReportPreview, TComponent)
 public:
  // Puts its toolbar and preview on `parent` (the preview tab), uses the
  // form's status bar when given (else makes one on `statusParent`), and
  // adds its actions to `actions` (its own list when null).
  TReportPreview(TComponent* owner, TWinControl* parent, TRichViewEdit* edit, TRVStyle* style,
                 TReportPageSettings* settings, TStatusBar* statusBar = nullptr, TActionList* actions = nullptr,
                 TWinControl* statusParent = nullptr);

  TRVPrint* RVPrint1;
  TRVPrintPreview* RVPrintPreview1;
  TToolBar* ToolBar1;
  TPopupMenu *pmZoom, *pmPrevPage, *pmNextPage, *pmServices;
  TStatusBar* StatusBar1;
  TPrintDialog* PrintDialog1;
  TPrinterSetupDialog* PrinterSetupDialog1;
  TActionList* ActionList1;
  TAction *acFirstPage, *acPrevPage, *acNextPage, *acLastPage, *acWholePage, *acPageWidth, *acZoom20, *acZoom35,
      *acZoom50, *acZoom75, *acZoom100, *acZoom150, *acZoom200, *acPrint, *acPrinterSetup;

  // The pages are up to date with the document and the page settings; any
  // change of either clears it.
  bool Formatted = false;
  // Index of the text style "Normal text" (found at each formatting).
  int NormalStyleNo = 0;
  // The report's name (the title decoration) and the print job's title.
  std::function<AnsiString()> ReportName;
  std::function<AnsiString()> JobTitle;
  // Whether the preview tab is the active one.
  std::function<bool()> PreviewActive;
  // Clock of the date decoration, the dialogs, the printer (replaceable
  // where no user or printer is there).
  std::function<TDateTime()> Clock = [] { return Now(); };
  std::function<bool(TPrintDialog*)> ExecutePrintDialog;
  std::function<bool(TPrinterSetupDialog*)> ExecutePrinterSetup;
  TPrinter* TargetPrinter = nullptr;  // the program's printer when null

  // The page settings go to the printing component and the printer.
  void ApplyPageSettings();
  // Formats the document into pages and shows the first in full page.
  void PreparePages();
  // The tab changed (0 editing, 1 preview): the preview's page moves, the
  // document's read-only state, the pages prepared or kept on their page.
  void TabChanged(int tabIndex);
  // After a printer or page setup: prepares the pages when shown and stale.
  void RefreshAfterSetup();
  void UpdateStatusBar();
  void Print();
  void PrinterSetup();
  int PageCount() const;
  // The editor's own commands on the preview toolbar, in their places:
  // page setup after print, then export and close after printer setup.
  void SetEditorActions(TBasicAction* pageSetup, TBasicAction* exportAction, TBasicAction* close);

 private:
  void BuildToolBar(TBasicAction* pageSetup, TBasicAction* exportAction, TBasicAction* close);
  std::vector<TToolButton*> buttons_;
  void Prepaint(int pageNo, TCanvas* canvas, const TRect& page, const TRect& area);
  TPrinter* Target() const;
  TRichViewEdit* edit_;
  TRVStyle* style_;
  TReportPageSettings* settings_;
};
