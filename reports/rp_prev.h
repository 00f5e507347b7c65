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

// What the report window gives its preview tab. Parent, Edit, Style and
// Settings are required; of the rest, what is null the preview makes
// itself (its own formatted flag, a status bar on StatusParent or Parent,
// an action list, a toolbar with its buttons, and the actions). Actions
// given keep their captions and get the preview's handlers.
struct TReportPreviewHost {
  TWinControl* Parent = nullptr;  // the preview tab
  TRichViewEdit* Edit = nullptr;
  TRVStyle* Style = nullptr;
  TReportPageSettings* Settings = nullptr;
  bool* Formatted = nullptr;
  TStatusBar* StatusBar = nullptr;
  TWinControl* StatusParent = nullptr;
  TActionList* Actions = nullptr;
  TToolBar* ToolBar = nullptr;
  TAction *FirstPage = nullptr, *PrevPage = nullptr, *NextPage = nullptr, *LastPage = nullptr,
          *WholePage = nullptr, *PageWidth = nullptr, *Print = nullptr, *PrinterSetup = nullptr;
  TAction* Zoom[7] = {};  // 20, 35, 50, 75, 100, 150, 200 %
};

class TReportPreview : public TComponent {
  ZOT_CLASS(TReportPreview, TComponent)
 public:
  TReportPreview(TComponent* owner, const TReportPreviewHost& host);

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
  // change of either clears it (the window's flag when it gave one).
  bool Formatted() const noexcept { return *formatted_; }
  void SetFormatted(bool value) noexcept { *formatted_ = value; }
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
  // The editor's own commands on the preview's own toolbar, in their
  // places: page setup after print, then export and close after printer
  // setup (nothing on a toolbar the window gave).
  void SetEditorActions(TBasicAction* pageSetup, TBasicAction* exportAction, TBasicAction* close);

 private:
  void BuildToolBar(TBasicAction* pageSetup, TBasicAction* exportAction, TBasicAction* close);
  std::vector<TToolButton*> buttons_;
  bool own_formatted_ = false;
  bool* formatted_ = &own_formatted_;
  bool own_toolbar_ = false;
  void Prepaint(int pageNo, TCanvas* canvas, const TRect& page, const TRect& area);
  TPrinter* Target() const;
  TRichViewEdit* edit_;
  TRVStyle* style_;
  TReportPageSettings* settings_;
};
