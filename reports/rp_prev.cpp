// The report window's preview tab: page settings applied to the printing
// component and the printer, page preparation, tab changes, zoom and page
// moves, the print and printer setup commands, progress texts and the page
// decorations.
#include "reports/rp_prev.h"

#include <algorithm>

#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"
#include "platform/rv/richview.h"
#include "platform/rv/rvfile.h"
#include "platform/rv/rvprint.h"
#include "platform/rv/rvstyle.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/printers.h"

ZOT_CLASS_INFO(TReportPreview) {}

namespace {

// Turns the UTF-8 literals of this source into the AnsiString encoding the controls and the canvas
// are given; a new Russian text here needs it too.
AnsiString Cp(const char* utf8) { return AnsiFromUtf8(utf8); }

// The decorations' font: the style's face at `size` points (the font keeps
// its height in pixels at 96 per inch, the unit of the page canvas on
// screen and on paper).
void SetDecorationFont(TFont* target, const TFont& font, int size) {
  // Assign copies the charset and size along with the face, so both have to be set after it. The
  // cast is there because Assign takes a non-const source.
  target->Assign(const_cast<TFont*>(&font));
  target->SetCharset(RUSSIAN_CHARSET);
  target->SetSize(size);
}

}  // namespace

// Both divisions drop the fraction. With the print area 68 units below the page top and an 18 mm
// margin the result is 3; with no margin, a page 794 units wide on 210 mm paper also gives 3. An
// unknown paper width gives 0, which puts the header and footer lines on the page edges.
int DecorationUnitsPerMM(const TRect& page, const TRect& area, int topMarginMM, double paperWidthMM) {
  if (topMarginMM > 0) return (area.Top - page.Top) / topMarginMM;
  if (paperWidthMM <= 0) return 0;
  return static_cast<int>((page.Right - page.Left) / paperWidthMM);
}

// A switch that is off leaves its text empty, and the drawing skips empty texts, so an empty
// report name drops the title as well. Page 2 of 7 reads "Страница 2 - 7".
TPageDecorationTexts PageDecorationTexts(const TReportPageSettings& s, const AnsiString& reportName, int pageNo,
                                         int pageCount, TDateTime now) {
  TPageDecorationTexts t;
  if (s.Title) t.Title = reportName;
  if (s.PageNumbers) t.PageNumber = Format(Cp("Страница %d - %d"), {pageNo, pageCount});
  if (s.Date) t.Date = DateTimeToStr(now);
  if (s.ProductLine) t.ProductLine = Cp("ЗОТ - Учётная Сводная Платформа");
  return t;
}

// Text is placed by its top left corner, so right-aligned texts subtract their width and footer
// texts their height. With k = 3, a page bottom of 1123 and a 10 mm footer, the footer line is at
// 1093, and a date 16 units high starts at 1077.
void DrawPageDecorations(TCanvas* canvas, const TPageDecorationTexts& texts, const TFont& font, const TRect& page,
                         const TRect& area, int k, const TReportPageSettings& s) {
  const int header = page.Top + k * s.HeaderMM;
  const int footer = page.Bottom - k * s.FooterMM;
  canvas->Brush()->SetStyle(bsClear);
  // The font must be on the canvas before TextWidth and TextHeight are called, as they measure
  // with the current font.
  SetDecorationFont(canvas->Font(), font, font.Size());
  if (!texts.Title.empty()) canvas->TextOut(area.Left, header, texts.Title);
  if (!texts.PageNumber.empty())
    canvas->TextOut(area.Right - canvas->TextWidth(texts.PageNumber), header, texts.PageNumber);
  if (!texts.Date.empty())
    canvas->TextOut(area.Right - canvas->TextWidth(texts.Date), footer - canvas->TextHeight(texts.Date), texts.Date);
  // Drawn last because it switches the canvas to the 4 point font; a text drawn after it would
  // come out in that size.
  if (!texts.ProductLine.empty()) {
    SetDecorationFont(canvas->Font(), font, 4);
    canvas->TextOut(area.Left, footer - canvas->TextHeight(texts.ProductLine), texts.ProductLine);
  }
}

// ---------------------------------------------------------------------------

TReportPreview::TReportPreview(TComponent* owner, const TReportPreviewHost& host)
    : TComponent(owner), edit_(host.Edit), style_(host.Style), settings_(host.Settings) {
  // With a flag from the host, both sides share one variable: the window can mark the pages stale
  // without a call here. The flag, like the settings, is held by pointer and has to outlive the
  // preview.
  if (host.Formatted) formatted_ = host.Formatted;
  TWinControl* parent = host.Parent;
  ActionList1 = host.Actions ? host.Actions : new TActionList(owner);
  if (!host.Actions) ActionList1->SetName("PreviewActions");
  // The dialogs run through these two functions so that a caller can replace them and answer
  // without a user.
  ExecutePrintDialog = [](TPrintDialog* d) { return d->Execute(); };
  ExecutePrinterSetup = [](TPrinterSetupDialog* d) { return d->Execute(); };

  RVPrint1 = new TRVPrint(owner);
  RVPrint1->SetName("RVPrint1");
  RVPrint1->PreviewCorrection = true;
  // The handlers reach the status bar and the preview through this, and neither exists yet.
  // Nothing may start formatting or printing before the constructor has created them.
  RVPrint1->OnPagePrepaint = [this](TObject*, int pageNo, TCanvas* canvas, bool, TRect page, TRect area) {
    Prepaint(pageNo, canvas, page, area);
  };
  RVPrint1->OnFormatting = [this](TObject*, int page, TRVPrintingStep step) {
    if (step == rvpsStarting) StatusBar1->SetSimpleText(Cp("Подготовка к форматированию..."));
    else if (step == rvpsProceeding) StatusBar1->SetSimpleText(Format(Cp("Форматирование %d стр."), {page}));
    else StatusBar1->SetSimpleText(AnsiString());
  };
  RVPrint1->OnSendingToPrinter = [this](TObject*, int page, TRVPrintingStep step) {
    if (step == rvpsStarting) StatusBar1->SetSimpleText(Cp("Подготовка к печати..."));
    else if (step == rvpsProceeding) StatusBar1->SetSimpleText(Format(Cp("Печать %d стр."), {page}));
    else StatusBar1->SetSimpleText(AnsiString());
  };

  auto action = [this, owner](TAction* given, const char* name, const char* caption, unsigned short key,
                              TShiftState shift, std::function<void()> execute) {
    // A given action also keeps its name, hint, shortcut and action list; its former OnExecute is
    // replaced.
    if (given) {
      given->OnExecute = [execute = std::move(execute)](TObject*) { execute(); };
      return given;
    }
    auto* a = new TAction(owner);
    a->SetName(name);
    a->SetCaption(Cp(caption));
    a->SetHint(Cp(caption));
    if (key) a->SetShortCut(::ShortCut(key, shift));
    a->SetActionList(ActionList1);
    a->OnExecute = [execute = std::move(execute)](TObject*) { execute(); };
    return a;
  };
  const TShiftState none{}, ctrl{ssCtrl};
  // Wraps a page move so that the page number in the status bar follows it. The preview is looked
  // up when the action runs, since it is created further down. Zoom actions need no such wrapper
  // because OnZoomChanged updates the bar.
  auto moved = [this](void (*move)(TRVPrintPreview*)) {
    return [this, move] {
      move(RVPrintPreview1);
      UpdateStatusBar();
    };
  };
  acFirstPage = action(host.FirstPage, "acFirstPage", "Первая страница", VK_PRIOR, ctrl, moved([](TRVPrintPreview* p) { p->First(); }));
  acPrevPage = action(host.PrevPage, "acPrevPage", "Предыдущая страница", VK_PRIOR, none, moved([](TRVPrintPreview* p) { p->Prev(); }));
  acNextPage = action(host.NextPage, "acNextPage", "Следующая страница", VK_NEXT, none, moved([](TRVPrintPreview* p) { p->Next(); }));
  acLastPage = action(host.LastPage, "acLastPage", "Последняя страница", VK_NEXT, ctrl, moved([](TRVPrintPreview* p) { p->Last(); }));
  acWholePage = action(host.WholePage, "acWholePage", "Страница целиком", 'W', ctrl,
                       [this] { RVPrintPreview1->SetZoomMode(rvzmFullPage); });
  acPageWidth = action(host.PageWidth, "acPageWidth", "По ширине", 'I', ctrl, [this] { RVPrintPreview1->SetZoomMode(rvzmPageWidth); });
  // These arrays and host.Zoom run in parallel, so a new zoom step has to be added at the same
  // place in each, and to the loop bound. Index 4 is acZoom100, 100 percent and Ctrl+5.
  TAction** zooms[] = {&acZoom20, &acZoom35, &acZoom50, &acZoom75, &acZoom100, &acZoom150, &acZoom200};
  static const char* const zoomNames[] = {"acZoom20", "acZoom35", "acZoom50", "acZoom75",
                                          "acZoom100", "acZoom150", "acZoom200"};
  static const char* const zoomCaptions[] = {"20 %", "35 %", "50 %", "75 %", "100 %", "150 %", "200 %"};
  const int percents[] = {20, 35, 50, 75, 100, 150, 200};
  for (int i = 0; i < 7; ++i) {
    const int z = percents[i];
    *zooms[i] = action(host.Zoom[i], zoomNames[i], zoomCaptions[i], static_cast<unsigned short>('1' + i), ctrl,
                       [this, z] { RVPrintPreview1->SetZoomPercent(z); });
  }
  acPrint = action(host.Print, "acPrint", "Печать...", VK_F4, none, [this] { Print(); });
  if (!host.Print) acPrint->SetHint(Cp("Печать"));
  acPrinterSetup = action(host.PrinterSetup, "acPrinterSetup", "Настройка принтера", VK_F4, ctrl, [this] { PrinterSetup(); });
  // Page moves belong to the preview tab; the editing tab starts active.
  acNextPage->SetEnabled(false);
  acPrevPage->SetEnabled(false);

  // A null entry in the list becomes a separator line. The items are bound to the actions, so
  // captions and enabled states are kept in one place.
  auto menu = [owner](const char* name, std::initializer_list<TAction*> list) {
    auto* pm = new TPopupMenu(owner);
    pm->SetName(name);
    for (TAction* a : list) {
      auto* item = new TMenuItem(owner);
      if (a) item->SetAction(a);
      else item->SetCaption("-");
      pm->Items()->Add(item);
    }
    return pm;
  };
  pmZoom = menu("pmZoom", {acZoom20, acZoom35, acZoom50, acZoom75, acZoom100, acZoom150, acZoom200});
  pmPrevPage = menu("pmPrevPage", {acPrevPage, acFirstPage});
  pmNextPage = menu("pmNextPage", {acNextPage, acLastPage});
  pmServices = menu("pmServices", {acFirstPage, acPrevPage, acNextPage, acLastPage, nullptr, acWholePage, acPageWidth,
                                   acZoom20, acZoom35, acZoom50, acZoom75, acZoom100, acZoom150, acZoom200});

  // Three cases: a toolbar that already has buttons is left alone, an empty one is filled, and a
  // missing one is created. The last two count as own, which lets SetEditorActions rebuild them
  // later. This has to follow the creation of the actions and menus the buttons use.
  ToolBar1 = host.ToolBar;
  // A window's toolbar without buttons is filled here, as the own one is.
  if (ToolBar1 && ToolBar1->ButtonCount() == 0) {
    own_toolbar_ = true;
    BuildToolBar(nullptr, nullptr, nullptr);
  }
  if (!ToolBar1) {
    own_toolbar_ = true;
    ToolBar1 = new TToolBar(owner);
    ToolBar1->SetName("ToolBar1");
    ToolBar1->SetParent(parent);
    ToolBar1->SetAlign(alTop);
    ToolBar1->SetFlat(true);
    ToolBar1->SetShowCaptions(true);
    ToolBar1->SetButtonHeight(30);
    // Without the designed pictures the buttons show their captions.
    ToolBar1->SetButtonWidth(130);
    BuildToolBar(nullptr, nullptr, nullptr);
  }

  RVPrintPreview1 = new TRVPrintPreview(owner);
  RVPrintPreview1->SetName("RVPrintPreview1");
  RVPrintPreview1->SetParent(parent);
  RVPrintPreview1->SetAlign(alClient);
  RVPrintPreview1->SetRVPrint(RVPrint1);
  RVPrintPreview1->MouseWheelStep = 5;
  RVPrintPreview1->SetPopupMenu(pmServices);
  RVPrintPreview1->OnZoomChanged = [this](TObject*) { UpdateStatusBar(); };

  // A given bar keeps its panels and is topped up to three, because UpdateStatusBar writes to
  // indexes 0 to 2; a bar with one panel gets two more.
  StatusBar1 = host.StatusBar;
  if (!StatusBar1) {
    StatusBar1 = new TStatusBar(owner);
    StatusBar1->SetName("StatusBar1");
    StatusBar1->SetParent(host.StatusParent ? host.StatusParent : parent);
    StatusBar1->SetAlign(alBottom);
  }
  while (StatusBar1->Panels()->Count() < 3) StatusBar1->Panels()->Add()->SetWidth(90);

  PrintDialog1 = new TPrintDialog(owner);
  PrintDialog1->SetName("PrintDialog1");
  PrintDialog1->Collate = true;
  PrintDialog1->Copies = 1;
  // Lets the user choose a page range, which Print then finds in PrintRange.
  PrintDialog1->Options = TPrintDialogOptions{poPageNums};
  PrinterSetupDialog1 = new TPrinterSetupDialog(owner);
  PrinterSetupDialog1->SetName("PrinterSetupDialog1");
}

// Can be called again: it first deletes the buttons it made before and does not touch others on
// the toolbar. A null action yields no button, so the constructor can use the same list before the
// editor's commands are known.
void TReportPreview::BuildToolBar(TBasicAction* pageSetup, TBasicAction* exportAction, TBasicAction* close) {
  for (TToolButton* b : buttons_) delete b;
  buttons_.clear();
  auto button = [this](TBasicAction* a, TPopupMenu* drop) {
    if (!a) return;
    auto* b = new TToolButton(Owner());
    b->SetParent(ToolBar1);
    b->SetAction(a);
    if (drop) {
      b->SetStyle(tbsDropDown);
      b->SetDropdownMenu(drop);
    }
    buttons_.push_back(b);
  };
  button(acPageWidth, pmZoom);
  button(acWholePage, pmZoom);
  button(acPrevPage, pmPrevPage);
  button(acNextPage, pmNextPage);
  button(acPrint, nullptr);
  button(pageSetup, nullptr);
  button(acPrinterSetup, nullptr);
  button(exportAction, nullptr);
  button(close, nullptr);
}

void TReportPreview::SetEditorActions(TBasicAction* pageSetup, TBasicAction* exportAction, TBasicAction* close) {
  if (own_toolbar_) BuildToolBar(pageSetup, exportAction, close);
}

TPrinter* TReportPreview::Target() const { return TargetPrinter ? TargetPrinter : ::Printer(); }

int TReportPreview::PageCount() const { return RVPrint1->PagesCount(); }

// Copies the settings and marks the pages stale without formatting them; that happens in
// RefreshAfterSetup, TabChanged or Print. Call it after changing the settings, or the pages keep
// the old margins.
void TReportPreview::ApplyPageSettings() {
  const TReportPageSettings& s = *settings_;
  RVPrint1->LeftMarginMM = s.LeftMM;
  RVPrint1->RightMarginMM = s.RightMM;
  RVPrint1->BottomMarginMM = s.BottomMM;
  RVPrint1->TopMarginMM = s.TopMM;
  RVPrint1->HeaderYMM = s.HeaderMM;
  RVPrint1->FooterYMM = s.FooterMM;
  TPrinter* printer = Target();
  // The printer's orientation cannot be changed during a job, so it is skipped then. Values other
  // than 1 count as portrait.
  if (!printer->Printing()) printer->SetOrientation(s.Orientation == 1 ? poLandscape : poPortrait);
  RVPrint1->Landscape = s.Orientation == 1;
  RVPrint1->MirrorMargins = s.Mirror;
  SetFormatted(false);
}

// Formats regardless of the Formatted flag; callers that want to spare the work test it first. The
// zoom and the current page are reset too, so a caller wanting to stay on its page must remember
// it.
void TReportPreview::PreparePages() {
  const TCursor saved = Screen->Cursor();
  Screen->SetCursor(crHourGlass);
  try {
    // The search gives -1 for a missing name, which becomes 0, the first style.
    NormalStyleNo = std::max(0, style_->TextStyles()->FindStyleWithName("Normal text"));
    // The paper of the chosen printer, in portrait terms (the printing
    // component turns it for landscape).
    TPrinter* printer = Target();
    // A printer set to landscape A4 may report 297 x 210, which is swapped to 210 x 297. If either
    // size is not positive, the component keeps the paper it had.
    double w = printer->PaperWidthMM(), h = printer->PaperHeightMM();
    if (w > h) std::swap(w, h);
    if (w > 0 && h > 0) RVPrint1->SetPaperSizeMM(w, h);
    RVPrint1->AssignSource(edit_);
    // The page settings hold the margins; a layout saved with the document
    // does not replace them.
    TRVLayoutInfo& layout = edit_->DocInfo.Layout;
    // The flag belongs to the document, so it is switched off just for the formatting and put back
    // whether that succeeds or throws.
    const bool loaded = layout.Loaded;
    layout.Loaded = false;
    try {
      RVPrint1->FormatPages();
    } catch (...) {
      layout.Loaded = loaded;
      throw;
    }
    layout.Loaded = loaded;
    RVPrintPreview1->SetZoomMode(rvzmFullPage);
    RVPrintPreview1->First();
    RVPrintPreview1->Invalidate();
  } catch (...) {
    Screen->SetCursor(saved);
    SetFormatted(true);
    throw;
  }
  Screen->SetCursor(saved);
  SetFormatted(true);
}

// Entering the preview formats in both branches; the difference is the page shown afterwards. The
// document is read-only while the preview is active and editable again on the other tab.
void TReportPreview::TabChanged(int tabIndex) {
  const bool preview = tabIndex == 1;
  edit_->SetReadOnly(preview);
  acNextPage->SetEnabled(preview);
  acPrevPage->SetEnabled(preview);
  if (preview) {
    if (Formatted()) {
      // Read before PreparePages, which moves to the first page. From page 5, a result of 7 pages
      // returns to 5, while a result of 3 stays on page 1.
      const int page = RVPrintPreview1->PageNo();
      PreparePages();
      if (PageCount() >= page) RVPrintPreview1->SetPageNo(page);
    } else {
      PreparePages();
    }
  }
  UpdateStatusBar();
}

// Without a PreviewActive callback the preview counts as shown. While the editing tab is active,
// stale pages are left for the next TabChanged or Print.
void TReportPreview::RefreshAfterSetup() {
  if ((!PreviewActive || PreviewActive()) && !Formatted()) PreparePages();
  UpdateStatusBar();
}

// On the editing tab the page panels are blanked, as zoom and page numbers apply to the preview
// alone.
void TReportPreview::UpdateStatusBar() {
  TStatusPanels* panels = StatusBar1->Panels();
  if (PreviewActive && !PreviewActive()) {
    for (int i = 0; i < 3; ++i) panels->Items(i)->SetText(AnsiString());
    return;
  }
  panels->Items(0)->SetText(Cp("Маштаб: ") + IntToStr(RVPrintPreview1->ZoomPercent()) + " %");
  panels->Items(1)->SetText(Cp("Страница: ") + IntToStr(RVPrintPreview1->PageNo()));
  panels->Items(2)->SetText(Cp("Всего: ") + IntToStr(PageCount()));
}

// Formats up to twice: first, if stale, because the dialog needs the page count for its range,
// then again after the dialog is accepted. A document without items ends before the dialog, and
// cancelling sends nothing to the printer.
void TReportPreview::Print() {
  if (!Formatted()) PreparePages();
  if (edit_->ItemCount() == 0) return;
  PrintDialog1->MinPage = 1;
  PrintDialog1->MaxPage = PageCount();
  PrintDialog1->FromPage = 1;
  PrintDialog1->ToPage = PageCount();
  if (!ExecutePrintDialog(PrintDialog1)) return;
  // The dialog may have chosen another printer or paper.
  PreparePages();
  const AnsiString title = JobTitle ? JobTitle() : AnsiString();
  // A count below 1 from the dialog still prints one copy.
  const int copies = std::max(1, PrintDialog1->Copies);
  if (PrintDialog1->PrintRange == prPageNums)
    RVPrint1->PrintPages(PrintDialog1->FromPage, PrintDialog1->ToPage, title, copies, Target());
  else
    RVPrint1->Print(title, copies, Target());
}

// A changed printer or paper makes the pages stale even though the page settings are the same;
// cancelling leaves the flag alone.
void TReportPreview::PrinterSetup() {
  if (!ExecutePrinterSetup(PrinterSetupDialog1)) return;
  SetFormatted(false);
  RefreshAfterSetup();
}

// Runs for a page as it is painted and reads the settings at that moment, not those of the last
// formatting. The clock is read each time too, so the pages of a long job can carry different
// times.
void TReportPreview::Prepaint(int pageNo, TCanvas* canvas, const TRect& page, const TRect& area) {
  const TReportPageSettings& s = *settings_;
  const int k = DecorationUnitsPerMM(page, area, s.TopMM, RVPrint1->PaperWidthMM());
  const AnsiString name = ReportName ? ReportName() : AnsiString();
  const TPageDecorationTexts texts = PageDecorationTexts(s, name, pageNo, PageCount(), Clock());
  TFont font;
  TFontInfos* infos = style_->TextStyles();
  // The index dates from the last formatting and the style list may have shrunk since; out of
  // range, the default font is used.
  if (NormalStyleNo >= 0 && NormalStyleNo < infos->Count()) {
    const TFontInfo* fi = infos->Items(NormalStyleNo);
    font.SetName(fi->FontName);
    font.SetSize(fi->Size);
    font.SetStyle(fi->Style);
    font.SetColor(fi->Color);
  }
  DrawPageDecorations(canvas, texts, font, page, area, k, s);
}
