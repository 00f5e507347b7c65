// The program's print preview window: designed components built in code,
// page and zoom panels, progress, printing, printer setup, export through
// the export filter library, and the preview interface.
#include "reports/prn_view.h"

#include "platform/qr/qrexport.h"
#include "platform/qr/quickrpt.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/menus.h"
#include "reports/prn_list.h"

ZOT_CLASS_INFO(TPrnPreview) {}

namespace {
const AnsiString kZoomText = AnsiString(CP1251("Маштаб: "));
const AnsiString kPageText = AnsiString(CP1251("Страница: "));
const AnsiString kCountText = AnsiString(CP1251("Всего: "));
const AnsiString kCaption = AnsiString(CP1251("Просмотр отчета"));
}  // namespace

// Builds an action owned by the form and listed in ActionList1, which therefore must exist before
// the first call. The caption doubles as the hint, and key 0 leaves the action without a shortcut.
TAction* TPrnPreview::NewAction(const char* name, const AnsiString& caption, unsigned short key, TShiftState shift,
                                std::function<void()> execute) {
  auto* a = new TAction(this);
  a->SetName(name);
  a->SetCaption(caption);
  a->SetHint(caption);
  if (key) a->SetShortCut(::ShortCut(key, shift));
  a->SetActionList(ActionList1);
  a->OnExecute = [execute = std::move(execute)](TObject*) { execute(); };
  return a;
}

TPrnPreview::TPrnPreview(TComponent* owner) : TForm(owner) {
  SetName("PrnPreview");
  SetCaption(AnsiString(CP1251("Предварительный просмотр")));
  Constraints()->MinWidth = 400;
  Constraints()->MinHeight = 400;
  SetBounds(0, 0, 800, 600);
  SetPosition(poScreenCenter);
  SetWindowState(wsMaximized);

  ActionList1 = new TActionList(this);
  ActionList1->SetName("ActionList1");
  const TShiftState none{}, ctrl{ssCtrl}, alt{ssAlt};
  // These helpers go through the QRPreview1 member when they run, not when they are defined, so
  // they may be written before the preview is created further down. The actions capture them by
  // value because the locals end with the constructor.
  auto page = [this](int n) {
    QRPreview1->SetPageNumber(n);
    UpdatePagePanels();
  };
  auto zoom = [this](int z) {
    QRPreview1->SetZoom(z);
    UpdateZoomPanel();
  };
  acFirstPage = NewAction("acFirstPage", AnsiString(CP1251("Первая страница")), VK_PRIOR, ctrl, [page] { page(1); });
  acPrevPage = NewAction("acPrevPage", AnsiString(CP1251("Предыдущая страница")), VK_PRIOR, none, [this, page] {
    if (QRPreview1->PageNumber() > 1) page(QRPreview1->PageNumber() - 1);
  });
  acNextPage = NewAction("acNextPage", AnsiString(CP1251("Следующая страница")), VK_NEXT, none, [this, page] {
    // The preview may have no printer attached, in which case there is no page count to compare
    // with and the key does nothing.
    TQRPrinter* p = QRPreview1->QRPrinter();
    if (p && QRPreview1->PageNumber() < p->PageCount()) page(QRPreview1->PageNumber() + 1);
  });
  acLastPage = NewAction("acLastPage", AnsiString(CP1251("Последняя страница")), VK_NEXT, ctrl, [this, page] {
    TQRPrinter* p = QRPreview1->QRPrinter();
    if (p) page(p->PageCount());
  });
  acWholePage = NewAction("acWholePage", AnsiString(CP1251("Страница целиком")), 'W', ctrl, [this] {
    QRPreview1->ZoomToFit();
    UpdateZoomPanel();
  });
  acPageWidth = NewAction("acPageWidth", AnsiString(CP1251("По ширине")), 'I', ctrl, [this] {
    QRPreview1->ZoomToWidth();
    UpdateZoomPanel();
  });
  // Both arrays run in parallel, and the position also gives the shortcut digit: i = 3 fills
  // acZoom75 with 75 % on Ctrl+4. The member addresses let the loop assign the actions that the
  // menus below use.
  TAction** zooms[] = {&acZoom20, &acZoom35, &acZoom50, &acZoom75, &acZoom100, &acZoom150, &acZoom200};
  const int percents[] = {20, 35, 50, 75, 100, 150, 200};
  for (int i = 0; i < 7; ++i) {
    std::string name = "acZoom" + std::to_string(percents[i]);
    int z = percents[i];
    *zooms[i] = NewAction(name.c_str(), IntToStr(z) + " %", static_cast<unsigned short>('1' + i), ctrl,
                          [zoom, z] { zoom(z); });
  }
  acPrint = NewAction("acPrint", AnsiString(CP1251("Печать")), VK_F4, none, [this] {
    if (FPrinter) FPrinter->Print();
  });
  acPrinterSetup = NewAction("acPrinterSetup", AnsiString(CP1251("Настройка принтера")), VK_F4, ctrl, [this] {
    if (FPrinter && !Busy()) FPrinter->PrinterSetup();
  });
  acExport = NewAction("acExport", AnsiString(CP1251("Экспорт отчета")), VK_F2, ctrl, [this] { Export(); });
  acClose = NewAction("acClose", AnsiString(CP1251("Закрыть")), VK_F3, alt, [this] {
    if (!Printing()) Close();
  });
  // Does the same as acClose, as a separate action because NewAction sets one shortcut each. It is
  // reached by Escape and appears in no menu or on the toolbar.
  acStop = NewAction("acStop", AnsiString(CP1251("Закрыть")), VK_ESCAPE, none, [this] {
    if (!Printing()) Close();
  });

  // A null entry in the list becomes a separator line. The actions are read here, so they must all
  // have been created before.
  auto menu = [this](const char* name, std::initializer_list<TAction*> actions) {
    auto* pm = new TPopupMenu(this);
    pm->SetName(name);
    for (TAction* a : actions) {
      auto* item = new TMenuItem(this);
      if (a)
        item->SetAction(a);
      else
        item->SetCaption("-");
      pm->Items()->Add(item);
    }
    return pm;
  };
  pmZoom = menu("pmZoom", {acZoom20, acZoom35, acZoom50, acZoom75, acZoom100, acZoom150, acZoom200});
  pmPrevPage = menu("pmPrevPage", {acPrevPage, acFirstPage});
  pmNextPage = menu("pmNextPage", {acNextPage, acLastPage});
  pmServices = menu("pmServices", {acFirstPage, acPrevPage, acNextPage, acLastPage, nullptr, acWholePage, acPageWidth,
                                   acZoom20, acZoom35, acZoom50, acZoom75, acZoom100, acZoom150, acZoom200});

  ToolBar1 = new TToolBar(this);
  ToolBar1->SetName("ToolBar1");
  ToolBar1->SetParent(this);
  ToolBar1->SetAlign(alTop);
  ToolBar1->SetFlat(true);
  ToolBar1->SetShowCaptions(true);
  ToolBar1->SetButtonHeight(30);
  // Without the designed pictures the buttons show their captions.
  ToolBar1->SetButtonWidth(130);
  auto button = [this](TAction* a, TPopupMenu* drop) {
    auto* b = new TToolButton(this);
    b->SetParent(ToolBar1);
    b->SetAction(a);
    if (drop) {
      b->SetStyle(tbsDropDown);
      b->SetDropdownMenu(drop);
    }
    return b;
  };
  button(acPageWidth, pmZoom);
  button(acWholePage, pmZoom);
  button(acPrevPage, pmPrevPage);
  button(acNextPage, pmNextPage);
  button(acPrint, nullptr);
  button(acPrinterSetup, nullptr);
  button(acExport, nullptr);
  button(acClose, nullptr);

  StatusBar1 = new TStatusBar(this);
  StatusBar1->SetName("StatusBar1");
  StatusBar1->SetParent(this);
  StatusBar1->SetAlign(alBottom);
  // The order matters: UpdateZoomPanel writes panel 0, UpdatePagePanels writes panels 1 and 2.
  // These texts stand until the first update.
  for (const AnsiString& t : {AnsiString(CP1251("Маштаб:")), AnsiString(CP1251("Страница:")),
                              AnsiString(CP1251("Всего:"))}) {
    TStatusPanel* p = StatusBar1->Panels()->Add();
    p->SetWidth(90);
    p->SetText(t);
  }

  QRPreview1 = new TQRPreview(this);
  QRPreview1->SetName("QRPreview1");
  QRPreview1->SetParent(this);
  QRPreview1->SetAlign(alClient);
  QRPreview1->SetZoom(125);
  QRPreview1->SetPopupMenu(pmServices);
  QRPreview1->OnPageAvailable = [this](TObject* s, int n) { QRPreview1PageAvailable(s, n); };
  QRPreview1->OnProgressUpdate = [this](TObject* s, int p) { QRPreview1ProgressUpdate(s, p); };
  // A report freed while its pages are shown takes its printer along.
  QRPreview1->OnPrinterDestroyed = [this](TObject*) {
    FPrinter = nullptr;
    UpdatePagePanels();
  };

  SaveDialog = new TSaveDialog(this);
  SaveDialog->SetName("SaveDialog");
  SaveDialog->Title = AnsiString(CP1251("Экспорт отчета"));
  SaveDialog->Options = TOpenOptions{ofOverwritePrompt, ofHideReadOnly, ofPathMustExist, ofEnableSizing};
  // Both choices go through replaceable functions, so Export can run with other answers than those
  // of the two dialogs.
  ExecuteSaveDialog = [](TSaveDialog* d) { return d->Execute(); };
  ChooseReport = [](TList* reports, int& index) { return PrnList()->Execute(reports, index); };

  // Their creation registers the text, spreadsheet and RTF filters.
  QRTextFilter1 = new TQRTextFilter(this);
  QRExcelFilter1 = new TQRExcelFilter(this);
  QRRTFFilter1 = new TQRRTFFilter(this);

  FProgressBar = new TProgressBar(this);
  FProgressBar->SetParent(StatusBar1);
  // The bar starts right after the three status panels: 3 * 90 = 270. A change to the panel width
  // has to be repeated here.
  FProgressBar->SetBounds(270, 2, 150, StatusBar1->Height() - 2);
  FProgressBar->SetVisible(false);

  // The caption shows the printer's title, so SetPrinter has to run before the window is shown.
  OnShow = [this](TObject*) {
    UpdateZoomPanel();
    UpdatePagePanels();
    UpdateCaption();
  };
  // The preview works out its zoom again for the new size, and the panel then shows the resulting
  // percentage.
  OnResize = [this](TObject*) {
    QRPreview1->UpdateZoom();
    UpdateZoomPanel();
  };
  // Covers every way of closing that asks this query, such as the window's own close box, besides
  // the checks in the two close actions.
  OnCloseQuery = [this](TObject*, bool& canClose) { canClose = !Printing(); };
  // The page is reset while the printer is still attached. The preview then lets go of the printer
  // before ClosePreview is called on it, and FPrinter is cleared last because that call needs it.
  // The cleared report pointers keep Busy and Printing from reading a report after the window has
  // closed.
  OnClose = [this](TObject*, TCloseAction&) {
    QRPreview1->SetPageNumber(1);
    FReport = nullptr;
    FCompositeReport = nullptr;
    QRPreview1->SetQRPrinter(nullptr);
    if (FPrinter) FPrinter->ClosePreview();
    FPrinter = nullptr;
  };
}

// The child components are destroyed here, while this class's members still exist. Their handlers
// captured this, and would otherwise meet a partly destroyed form if one ran during the teardown.
TPrnPreview::~TPrnPreview() {
  Destroying();
  DestroyComponents();
}

// A report and a composite exclude each other: setting one clears the other, and Export relies on
// that to choose its path.
void TPrnPreview::SetReport(TCustomQuickRep* report) {
  FReport = report;
  FCompositeReport = nullptr;
}

void TPrnPreview::SetCompositeReport(TQRCompositeReport* report) {
  FCompositeReport = report;
  FReport = nullptr;
}

void TPrnPreview::SetPrinter(TQRPrinter* printer) {
  FPrinter = printer;
  QRPreview1->SetQRPrinter(printer);
  // Progress starts over with each printer. A value left at 95 from the previous run would hold
  // the bar still until the new run reached 100.
  FLastProgress = 0;
  FProgressBar->SetMin(0);
  FProgressBar->SetMax(100);
  FProgressBar->SetPosition(0);
  FProgressBar->SetVisible(true);
}

// True in any state other than qrAvailable, so it includes printing; a pointer that is null does
// not count. Printing below is the narrower test, and closing is refused only for that one.
bool TPrnPreview::Busy() const {
  return (FReport && FReport->State() != qrAvailable) || (FCompositeReport && FCompositeReport->State() != qrAvailable);
}

bool TPrnPreview::Printing() const {
  return (FReport && FReport->State() == qrPrint) || (FCompositeReport && FCompositeReport->State() == qrPrint);
}

void TPrnPreview::QRPreview1ProgressUpdate(TObject*, int progress) {
  // The bar moves in steps of at least 5 to limit repainting: after 10, a report of 14 is ignored
  // and 15 is drawn. A value lower than the last one never moves it back.
  if (progress >= FLastProgress + 5) {
    FLastProgress = progress;
    FProgressBar->SetPosition(progress);
  }
  // Tested apart from the step above, so a jump from 97 to 100 still hides the bar although it is
  // not drawn.
  if (progress == 0 || progress == 100) FProgressBar->SetVisible(false);
}

// The page number passed in is ignored; the panels read the current count from the printer again.
void TPrnPreview::QRPreview1PageAvailable(TObject*, int) { UpdatePagePanels(); }

void TPrnPreview::UpdateZoomPanel() {
  StatusBar1->Panels()->Items(0)->SetText(kZoomText + IntToStr(QRPreview1->Zoom()) + " %");
}

void TPrnPreview::UpdatePagePanels() {
  StatusBar1->Panels()->Items(1)->SetText(kPageText + IntToStr(QRPreview1->PageNumber()));
  TQRPrinter* p = QRPreview1->QRPrinter();
  StatusBar1->Panels()->Items(2)->SetText(kCountText + IntToStr(p ? p->PageCount() : 0));
}

void TPrnPreview::UpdateCaption() {
  if (!FPrinter || FPrinter->Title.empty())
    SetCaption(kCaption);
  else
    SetCaption(kCaption + " (" + FPrinter->Title + ")");
}

// Picks what to export, then the file and format, and runs the matching filter. Each refusal or
// cancelled dialog returns before a filter is created.
void TPrnPreview::Export() {
  if (Busy()) return;
  if (!FReport && !FCompositeReport) return;
  TCustomQuickRep* chosen = nullptr;
  if (FCompositeReport) {
    int index = -1;
    // The list dialog can answer OK with nothing selected, which leaves -1 in the index. The upper
    // bound is checked as well because ChooseReport can be replaced.
    if (ChooseReport(FCompositeReport->Reports(), index) != mrOk || index < 0) return;
    if (index >= FCompositeReport->Reports()->Count()) return;
    chosen = static_cast<TCustomQuickRep*>(FCompositeReport->Reports()->Items(index));
    if (!chosen) return;
  }
  const TQRExportFilterLibrary& lib = QRExportFilterLibrary();
  if (lib.Count() == 0) return;
  SaveDialog->Filter = lib.SaveDialogFilter();
  SaveDialog->DefaultExt = lib.Entry(0).Extension;
  // The dialog object is reused, so the name from an earlier export is removed before it opens.
  SaveDialog->FileName.clear();
  SaveDialog->FilterIndex = 1;
  if (!ExecuteSaveDialog(SaveDialog)) return;
  // FilterIndex counts from 1 and library entries from 0, so the second filter in the dialog is
  // Entry(1).
  int entry = SaveDialog->FilterIndex - 1;
  if (entry < 0 || entry >= lib.Count()) return;
  // The filter is owned here and freed on return; the export calls only receive a plain pointer to
  // it. A report chosen from a composite exports itself, while a single report goes out through
  // the printer on show.
  std::unique_ptr<TQRExportFilter> filter = lib.Entry(entry).Create(SaveDialog->FileName);
  if (chosen)
    chosen->ExportToFilter(filter.get());
  else if (FPrinter)
    FPrinter->ExportToFilter(filter.get());
}

TPrnPreview* PrnPreview() {
  static TPrnPreview* instance = nullptr;
  if (!instance) {
    instance = new TPrnPreview(Application);
    // Resets the pointer when the window is destroyed, so the next preview builds a new window.
    instance->OnDestroy = [](TObject*) { instance = nullptr; };
  }
  return instance;
}

// Returns while the window stays open. The printer is set first because showing the window reads
// its title and pages.
TWinControl* TMyPreviewInterface::Show(TQRPrinter* printer) {
  TPrnPreview* w = PrnPreview();
  w->SetPrinter(printer);
  w->Show();
  return w;
}

TWinControl* TMyPreviewInterface::ShowModal(TQRPrinter* printer) {
  TPrnPreview* w = PrnPreview();
  w->SetPrinter(printer);
  // Returns after the window has closed; if OnClose ran, the window returned no longer holds the
  // printer.
  w->ShowModal();
  return w;
}
