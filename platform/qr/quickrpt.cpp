// The report, its bands and the composite report: page layout of the bands
// over the report's data set (groups with look-ahead so that group footers
// see the last record of their group, sub-details, aggregates, page header
// and footer), preview, printing and export, and the class registrations.
#include "platform/qr/quickrpt.h"

#include <algorithm>

#include "platform/db/dataset.h"
#include "platform/qr/qrctrls.h"
#include "platform/qr/qrexport.h"
#include "platform/qr/qrexpr.h"
#include "platform/qr/qrpreview.h"
#include "platform/qr/qrrichtx.h"
#include "platform/rtl/classinfo.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/printers.h"

namespace {

// The preview of a report and of a composite report: shows the preview
// window for p, fills p's pages with build() (state is qrPreview meanwhile;
// if build throws, the window closes and the error goes on), then keeps the
// window up until it is closed. Once prepared the report is available again
// (printing and export from the window) while previewing stays true; after()
// runs before previewing is cleared and state is set back to qrAvailable.
template <class Build, class After>
void RunPreview(TComponent* report, TQRPrinter* p, TQRState& state, bool& previewing,
                Build build, After after) {
  state = qrPreview;
  struct Done {
    TQRState& state;
    ~Done() { state = qrAvailable; }
  } done{state};
  std::unique_ptr<TQRPreviewInterface> iface = CreatePreviewInterface(report);
  TWinControl* window = iface->Show(p);
  try {
    build();
  } catch (...) {
    p->ClosePreview();
    if (window) window->Hide();
    throw;
  }
  // Print and ExportToFilter start only from qrAvailable, so the window's commands work from here
  // on. The previewing flag takes over the job of refusing a second preview.
  state = qrAvailable;
  previewing = true;
  struct Previewing {
    bool& flag;
    ~Previewing() { flag = false; }
  } previewing_guard{previewing};
  while (!p->PreviewClosed() && window && window->Visible()) Application->HandleMessage();
  // A null window ends the loop at once. Since previewing is still true here, a Preview call from
  // an AfterPreview handler returns without doing anything.
  after();
}

}  // namespace

// ---------------------------------------------------------------------------
// Persistent parts

ZOT_CLASS_INFO(TQRFrame) {
  c.Property("Color", &TQRFrame::Color).Type("TColor");
  c.Property("DrawBottom", &TQRFrame::DrawBottom);
  c.Property("DrawLeft", &TQRFrame::DrawLeft);
  c.Property("DrawRight", &TQRFrame::DrawRight);
  c.Property("DrawTop", &TQRFrame::DrawTop);
  c.Property("Width", &TQRFrame::Width);
}
void TQRFrame::Assign(TPersistent* source) {
  if (auto* f = dynamic_cast<TQRFrame*>(source)) {
    DrawTop = f->DrawTop;
    DrawBottom = f->DrawBottom;
    DrawLeft = f->DrawLeft;
    DrawRight = f->DrawRight;
    Color = f->Color;
    Width = f->Width;
    return;
  }
  TPersistent::Assign(source);
}

ZOT_CLASS_INFO(TQRPage) {
  c.Property("BottomMargin", &TQRPage::BottomMargin);
  c.Property("ColumnSpace", &TQRPage::ColumnSpace);
  c.Property("Columns", &TQRPage::Columns);
  c.Property("LeftMargin", &TQRPage::LeftMargin);
  c.Property("Length", &TQRPage::Length);
  c.Property("Orientation", &TQRPage::Orientation);
  c.Property("RightMargin", &TQRPage::RightMargin);
  c.Property("TopMargin", &TQRPage::TopMargin);
  c.Property("Width", &TQRPage::Width);
}
void TQRPage::Assign(TPersistent* source) {
  if (auto* p = dynamic_cast<TQRPage*>(source)) {
    Orientation = p->Orientation;
    Width = p->Width;
    Length = p->Length;
    TopMargin = p->TopMargin;
    BottomMargin = p->BottomMargin;
    LeftMargin = p->LeftMargin;
    RightMargin = p->RightMargin;
    Columns = p->Columns;
    ColumnSpace = p->ColumnSpace;
    return;
  }
  TPersistent::Assign(source);
}
// Orientation alone decides which side is the width; it does not matter which of Width and Length
// holds the larger number. 210 by 297 gives 2100 upright and 2970 in landscape. Adding 0.5 rounds
// to the nearest tenth.
int TQRPage::PaperWidth() const {
  double w = Orientation == poLandscape ? std::max(Width, Length) : std::min(Width, Length);
  return static_cast<int>(w * 10 + 0.5);
}
int TQRPage::PaperHeight() const {
  double h = Orientation == poLandscape ? std::min(Width, Length) : std::max(Width, Length);
  return static_cast<int>(h * 10 + 0.5);
}

ZOT_CLASS_INFO(TQRPrinterSettings) {
  c.Property("Copies", &TQRPrinterSettings::Copies);
  c.Property("FirstPage", &TQRPrinterSettings::FirstPage);
  c.Property("LastPage", &TQRPrinterSettings::LastPage);
}
void TQRPrinterSettings::Assign(TPersistent* source) {
  if (auto* p = dynamic_cast<TQRPrinterSettings*>(source)) {
    Copies = p->Copies;
    FirstPage = p->FirstPage;
    LastPage = p->LastPage;
    PrinterIndex = p->PrinterIndex;
    return;
  }
  TPersistent::Assign(source);
}

// ---------------------------------------------------------------------------
// Bands

ZOT_CLASS_INFO(TQRBasePanel) { c.Property("Frame", &TQRBasePanel::Frame, &TQRBasePanel::SetFrame); }

TQRBasePanel::TQRBasePanel(TComponent* owner) : TCustomPanel(owner), frame_(std::make_unique<TQRFrame>()) {
  SetBevelOuter(bvNone);
  SetColor(clWhite);
}
TQRBasePanel::~TQRBasePanel() = default;

ZOT_CLASS_INFO(TQRCustomBand) {
  c.Property("BandType", &TQRCustomBand::BandType, &TQRCustomBand::SetBandType);
  c.Property("ForceNewPage", &TQRCustomBand::ForceNewPage);
  c.Event("BeforePrint", &TQRCustomBand::BeforePrint);
  c.Event("AfterPrint", &TQRCustomBand::AfterPrint);
}

TQRCustomBand::TQRCustomBand(TComponent* owner) : TQRBasePanel(owner) { SetBounds(0, 0, 600, 40); }
TQRCustomBand::~TQRCustomBand() = default;

TCustomQuickRep* TQRCustomBand::ParentReport() const {
  for (TWinControl* p = Parent(); p; p = p->Parent())
    if (auto* r = dynamic_cast<TCustomQuickRep*>(p)) return r;
  return nullptr;
}

// The link is stored only in the child, so it is found by searching the controls beside this band.
// A child placed in another container is not found, and of several children of one band the first
// in control order wins.
TQRCustomBand* TQRCustomBand::ChildBand() const {
  TWinControl* parent = Parent();
  if (!parent) return nullptr;
  for (int i = 0; i < parent->ControlCount(); ++i)
    if (auto* c = dynamic_cast<TQRChildBand*>(parent->Controls(i)); c && c->ParentBand() == this) return c;
  return nullptr;
}

void TQRCustomBand::Notification(TComponent* component, TOperation operation) {
  TQRBasePanel::Notification(component, operation);
}

ZOT_CLASS_INFO(TQRBand) {}

ZOT_CLASS_INFO(TQRChildBand) {
  c.Property("ParentBand", &TQRChildBand::ParentBand, &TQRChildBand::SetParentBand);
}
// PrepareComponents files no band of type rbChild; such a band prints only when PrintBand follows
// its parent.
TQRChildBand::TQRChildBand(TComponent* owner) : TQRCustomBand(owner) { band_type_ = rbChild; }
void TQRChildBand::SetParentBand(TQRCustomBand* value) {
  if (value == parent_band_) return;
  parent_band_ = value;
  if (value) value->FreeNotification(this);
}
void TQRChildBand::Notification(TComponent* component, TOperation operation) {
  TQRCustomBand::Notification(component, operation);
  if (operation == opRemove && component == parent_band_) parent_band_ = nullptr;
}

ZOT_CLASS_INFO(TQRGroup) {
  c.Property("Expression", &TQRGroup::Expression);
  c.Property("FooterBand", &TQRGroup::FooterBand, &TQRGroup::SetFooterBand);
}
TQRGroup::TQRGroup(TComponent* owner) : TQRCustomBand(owner) { band_type_ = rbGroupHeader; }
// The footer is turned into an rbGroupFooter so that PrepareComponents puts it in no slot of its
// own and it prints only through its group. A band that is replaced or detached keeps that type.
void TQRGroup::SetFooterBand(TQRCustomBand* value) {
  if (value == footer_) return;
  footer_ = value;
  if (value) {
    value->FreeNotification(this);
    value->SetBandType(rbGroupFooter);
  }
}
void TQRGroup::Notification(TComponent* component, TOperation operation) {
  TQRCustomBand::Notification(component, operation);
  if (operation == opRemove && component == footer_) footer_ = nullptr;
}

ZOT_CLASS_INFO(TQRSubDetail) {
  c.Property("DataSet", &TQRSubDetail::DataSet, &TQRSubDetail::SetDataSet);
  c.Property("FooterBand", &TQRSubDetail::FooterBand, &TQRSubDetail::SetFooterBand);
  c.Property("HeaderBand", &TQRSubDetail::HeaderBand, &TQRSubDetail::SetHeaderBand);
  c.Property("Master", &TQRSubDetail::Master, &TQRSubDetail::SetMaster);
  c.Property("PrintIfEmpty", &TQRSubDetail::PrintIfEmpty);
  c.Event("OnNeedData", &TQRSubDetail::OnNeedData);
}
TQRSubDetail::TQRSubDetail(TComponent* owner) : TQRCustomBand(owner) { band_type_ = rbSubDetail; }
void TQRSubDetail::SetDataSet(TDataSet* value) {
  dataset_ = value;
  if (value) value->FreeNotification(this);
}
void TQRSubDetail::SetMaster(TComponent* value) {
  master_ = value;
  if (value) value->FreeNotification(this);
}
// Unlike a group's footer, the band keeps its type. That type must be one PrepareComponents passes
// over, since an rbDetail band, for instance, could be taken as the report's detail band as well.
void TQRSubDetail::SetHeaderBand(TQRCustomBand* value) {
  header_ = value;
  if (value) value->FreeNotification(this);
}
void TQRSubDetail::SetFooterBand(TQRCustomBand* value) {
  footer_ = value;
  if (value) value->FreeNotification(this);
}
void TQRSubDetail::Notification(TComponent* component, TOperation operation) {
  TQRCustomBand::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == dataset_) dataset_ = nullptr;
  if (component == master_) master_ = nullptr;
  if (component == header_) header_ = nullptr;
  if (component == footer_) footer_ = nullptr;
}

ZOT_CLASS_INFO(TQRStringsBand) {
  c.Property("Items", &TQRStringsBand::Items, &TQRStringsBand::SetItems);
  c.Property("Master", &TQRStringsBand::Master, &TQRStringsBand::SetMaster);
}
TQRStringsBand::TQRStringsBand(TComponent* owner)
    : TQRCustomBand(owner), items_(std::make_unique<TStringList>()) {
  // The same type as TQRSubDetail, so both kinds share one list and print in order of their
  // position.
  band_type_ = rbSubDetail;
}
TQRStringsBand::~TQRStringsBand() = default;
void TQRStringsBand::SetMaster(TComponent* value) {
  if (value == master_) return;
  master_ = value;
  if (value) value->FreeNotification(this);
}
AnsiString TQRStringsBand::Item() const {
  // The index is -1 outside PrintDetailOf's loop, which gives an empty string.
  return item_index_ >= 0 && item_index_ < items_->Count() ? items_->Strings(item_index_) : AnsiString();
}
void TQRStringsBand::Notification(TComponent* component, TOperation operation) {
  TQRCustomBand::Notification(component, operation);
  if (operation == opRemove && component == master_) master_ = nullptr;
}

// ---------------------------------------------------------------------------
// The report

ZOT_CLASS_INFO(TCustomQuickRep) {}

ZOT_CLASS_INFO(TQuickRep) {
  c.Property("DataSet", &TCustomQuickRep::DataSet, &TCustomQuickRep::SetDataSet);
  c.Property("Description", &TCustomQuickRep::Description, &TCustomQuickRep::SetDescription);
  c.Property("Options", &TCustomQuickRep::Options);
  c.Property("Page", &TCustomQuickRep::Page, &TCustomQuickRep::SetPage);
  c.Property("PrinterSettings", &TCustomQuickRep::PrinterSettings, &TCustomQuickRep::SetPrinterSettings);
  c.Property("ReportTitle", &TCustomQuickRep::ReportTitle, &TCustomQuickRep::SetReportTitle);
  c.Event("AfterPreview", &TCustomQuickRep::AfterPreview);
  c.Event("AfterPrint", &TCustomQuickRep::AfterPrint);
  c.Event("BeforePrint", &TCustomQuickRep::BeforePrint);
  c.Event("OnEndPage", &TCustomQuickRep::OnEndPage);
  c.Event("OnNeedData", &TCustomQuickRep::OnNeedData);
  c.Event("OnStartPage", &TCustomQuickRep::OnStartPage);
}

TCustomQuickRep::TCustomQuickRep(TComponent* owner)
    : TQRBasePanel(owner),
      description_(std::make_unique<TStringList>()),
      page_(std::make_unique<TQRPage>()),
      printer_settings_(std::make_unique<TQRPrinterSettings>()) {
  SetBounds(0, 0, 794, 1123);  // A4 at 96 pixels per inch
}

TCustomQuickRep::~TCustomQuickRep() {
  Destroying();
  DestroyComponents();
}

void TCustomQuickRep::SetDataSet(TDataSet* value) {
  if (value == dataset_) return;
  dataset_ = value;
  if (value) value->FreeNotification(this);
}

void TCustomQuickRep::Notification(TComponent* component, TOperation operation) {
  TQRBasePanel::Notification(component, operation);
  if (operation == opRemove && component == dataset_) dataset_ = nullptr;
}

TQRPrinter* TCustomQuickRep::QRPrinter() {
  if (!printer_) {
    printer_ = std::make_unique<TQRPrinter>();
    // The hooks let the printer read and set this report's state, for example to qrPrint while it
    // prints. They hold a plain pointer to the report, which owns the printer.
    printer_->OnMasterState = [this](TQRState s) { state_ = s; };
    printer_->MasterState = [this] { return state_; };
    printer_->OnPrinterSetup = [this] { PrinterSetup(); };
  }
  printer_->Title = title_;
  return printer_.get();
}

// The report's own data set comes first, then those of the sub-details, each once. The same list
// object is cleared and refilled on each call, so a caller must not keep it as a snapshot or free
// it.
TList* TCustomQuickRep::AllDataSets() {
  if (!all_datasets_) all_datasets_ = std::make_unique<TList>();
  all_datasets_->Clear();
  if (dataset_) all_datasets_->Add(dataset_);
  for (int i = 0; i < ControlCount(); ++i)
    if (auto* sd = dynamic_cast<TQRSubDetail*>(Controls(i)); sd && sd->DataSet() &&
                                                             all_datasets_->IndexOf(sd->DataSet()) < 0)
      all_datasets_->Add(sd->DataSet());
  return all_datasets_.get();
}

void TCustomQuickRep::SetupEvaluator(TQREvaluator& evaluator) {
  evaluator.SetDataSets(AllDataSets());
  // A strings band's name acts as a value in expressions. The function returned reads Item() each
  // time it is called, so it follows the string being printed. It holds a plain pointer to the
  // band, which must outlive its use. An unknown name gives an empty function.
  evaluator.SetNameResolver([this](std::string_view name) -> std::function<TQREvResult()> {
    for (int i = 0; i < ControlCount(); ++i)
      if (auto* band = dynamic_cast<TQRStringsBand*>(Controls(i)); band && SameText(band->Name(), name))
        return [band] { return TQREvResult::Str(band->Item()); };
    return {};
  });
}

// The state of one layout run.
struct TCustomQuickRep::Layout {
  TQRPrinter* printer = nullptr;
  int paperW = 0, paperH = 0, left = 0, top = 0, bottom = 0;
  // Top of the next band; PrintBand moves it down by the height printed.
  int y = 0;
  // True until a band other than the title, page header, page footer or column header has printed
  // on the page. PrintBand breaks no page while it holds.
  bool atPageTop = true;
  TQRCustomBand *title = nullptr, *pageHeader = nullptr, *pageFooter = nullptr, *columnHeader = nullptr,
                *detail = nullptr, *summary = nullptr;
  // Outermost group first; groupEval runs parallel to it, index for index.
  std::vector<TQRGroup*> groups;
  std::vector<std::unique_ptr<TQREvaluator>> groupEval;
  // Sub-details and strings bands, in order of their Top.
  std::vector<TQRCustomBand*> subDetails;
  std::vector<TQRPrintable*> printables;
  std::vector<TQRExpr*> aggregates;
  int lastProgress = 0;
};

// The height a band needs for the current record. A stretched component counts with its lower edge
// plus its growth: on a band of 100, one ending at 80 that grows by 50 gives 130, and one that
// grows by 10 leaves it at 100. Measuring also makes stretching rich text lay out the current
// record, so it must come before the components print.
int TCustomQuickRep::BandHeight(TQRCustomBand* band) {
  int h = QRPixelsToTenths(band->Height());
  for (int i = 0; i < band->ControlCount(); ++i)
    if (auto* p = dynamic_cast<TQRPrintable*>(band->Controls(i)); p && p->Enabled()) {
      int extra = p->StretchHeight();
      if (extra > 0) h = std::max(h, QRPixelsToTenths(p->Top() + p->Height()) + extra);
    }
  return h;
}

TQRPreparedPage* TCustomQuickRep::CurrentPage() { return layout_ ? layout_->printer->CurrentPage() : nullptr; }

void TCustomQuickRep::StartPage(Layout& L) {
  ++page_number_;
  L.printer->NewPage(L.paperW, L.paperH);
  L.y = L.top;
  L.atPageTop = true;
  if (OnStartPage) OnStartPage(this);
  // FirstPageHeader matters only for page 1. The title prints once, below the page header, and the
  // column header on each page started here.
  if (L.pageHeader && (page_number_ > 1 || Options.Contains(FirstPageHeader))) PrintBand(L, L.pageHeader);
  if (page_number_ == 1 && L.title) PrintBand(L, L.title);
  if (L.columnHeader) PrintBand(L, L.columnHeader);
}

void TCustomQuickRep::EndPage(Layout& L, bool last) {
  // Saved before the footer moves y, so a following report of a composite starts below the last
  // band rather than below the footer.
  L.printer->LayoutY = L.y;
  if (L.pageFooter && L.pageFooter->Enabled() && (!last || Options.Contains(LastPageFooter))) {
    L.y = L.bottom - BandHeight(L.pageFooter);
    PrintBand(L, L.pageFooter);
  }
  if (OnEndPage) OnEndPage(this);
  // Comes last: listeners are told of a page only after the footer and OnEndPage have added to it.
  L.printer->PageFinished();
}

void TCustomQuickRep::NewPage() {
  if (!layout_) return;
  EndPage(*layout_, false);
  StartPage(*layout_);
}

// All bands print through here. A disabled band is skipped together with its children. BeforePrint
// can refuse the band itself, but AfterPrint and the child bands still follow. The handler runs
// before the height is measured, so it may change what the band shows or how tall it is.
void TCustomQuickRep::PrintBand(Layout& L, TQRCustomBand* band) {
  if (!band || !band->Enabled()) return;
  bool print = true;
  if (band->BeforePrint) band->BeforePrint(band, print);
  if (print) {
    int h = BandHeight(band);
    // StartPage and EndPage print these bands; letting them break the page would call those two
    // again from within.
    const bool decoration = band == L.pageHeader || band == L.pageFooter || band == L.columnHeader;
    if (!decoration) {
      // Room for the footer is kept free. With bottom at 2870 and a footer of 100, a band of 200
      // at y 2600 would end at 2800, past 2770, and goes to a new page. At the page top no break
      // is made: a band taller than the page, or one with ForceNewPage, would only leave an empty
      // page behind.
      int footer = L.pageFooter && L.pageFooter->Enabled() ? BandHeight(L.pageFooter) : 0;
      if (!L.atPageTop && (band->ForceNewPage || L.y + h > L.bottom - footer)) {
        EndPage(L, false);
        StartPage(L);
      }
    }
    // Taken after the possible break, when the current page may be a new one.
    TQRPreparedPage* page = L.printer->CurrentPage();
    int width = L.paperW - L.left - QRPixelsToTenths(0) -
                static_cast<int>(Page()->RightMargin * 10 + 0.5);
    // White counts as the paper's own colour and needs no rectangle. The background goes into the
    // list before the components, so that it lies under them.
    if (band->Color() != clWhite && band->Color() != clNone) {
      TQRPageItem bg;
      bg.kind = TQRPageItem::kRectangle;
      bg.X = L.left;
      bg.Y = L.y;
      bg.W = width;
      bg.H = h;
      bg.Back = band->Color();
      bg.PenWidth = 0;
      page->Items.push_back(std::move(bg));
    }
    for (int i = 0; i < band->ControlCount(); ++i)
      if (auto* p = dynamic_cast<TQRPrintable*>(band->Controls(i)); p && p->Enabled()) p->Print(L.left, L.y);
    if (band->Frame()->AnyFrame()) {
      TQRPageItem f;
      f.kind = TQRPageItem::kFrame;
      f.X = L.left;
      f.Y = L.y;
      f.W = width;
      f.H = h;
      f.Pen = band->Frame()->Color;
      f.PenWidth = std::max(1, QRPixelsToTenths(band->Frame()->Width));
      // One bit for each side as in TQRPageItem::Sides: left and bottom alone give 1 + 8 = 9.
      f.Sides = static_cast<unsigned char>((band->Frame()->DrawLeft ? 1 : 0) | (band->Frame()->DrawTop ? 2 : 0) |
                                           (band->Frame()->DrawRight ? 4 : 0) | (band->Frame()->DrawBottom ? 8 : 0));
      L.printer->CurrentPage()->Items.push_back(std::move(f));
    }
    L.y += h;
    // The title leaves the flag set, so a ForceNewPage band right after it stays on the title's
    // page.
    if (!decoration && band != L.title) L.atPageTop = false;
  }
  if (band->AfterPrint) band->AfterPrint(band, print);
  if (TQRCustomBand* child = band->ChildBand()) PrintBand(L, child);
}

// Runs once for each record of the report itself, before its bands print, so a running total on
// the detail band includes the current record. Sub-detail records do not come here.
void TCustomQuickRep::Aggregate(Layout& L, TComponent* /*master*/) {
  for (TQRExpr* e : L.aggregates) e->Evaluator()->DoAggregate();
}

// Every record of the sub-details, and every string of the strings bands,
// whose master is `master`.
void TCustomQuickRep::PrintDetailOf(Layout& L, TComponent* master) {
  // Calls itself with the band just printed as the master, so sub-details nest to any depth. A
  // band without a Master belongs to the report.
  for (TQRCustomBand* band : L.subDetails) {
    if (auto* sb = dynamic_cast<TQRStringsBand*>(band)) {
      if ((sb->Master() ? sb->Master() : this) != master || !sb->Enabled()) continue;
      struct Reset {
        int& index;
        ~Reset() { index = -1; }
      } reset{sb->item_index_};
      for (sb->item_index_ = 0; sb->item_index_ < sb->Items()->Count(); ++sb->item_index_) {
        PrintBand(L, sb);
        PrintDetailOf(L, sb);
      }
      continue;
    }
    // PrepareComponents lets only strings bands and sub-details into this list, which makes the
    // cast valid.
    auto* sd = static_cast<TQRSubDetail*>(band);
    TComponent* m = sd->Master() ? sd->Master() : this;
    if (m != master || !sd->Enabled()) continue;
    TDataSet* ds = sd->DataSet();
    if (ds) {
      // Rewound for each master record. An empty set prints nothing at all unless PrintIfEmpty is
      // set; then the header and footer print with no record between them. A missing header or
      // footer is passed as null, which PrintBand ignores.
      ds->First();
      if (ds->Eof() && !sd->PrintIfEmpty) continue;
      PrintBand(L, sd->HeaderBand());
      for (; !ds->Eof(); ds->Next()) {
        PrintBand(L, sd);
        PrintDetailOf(L, sd);
      }
      PrintBand(L, sd->FooterBand());
    } else if (sd->OnNeedData) {
      PrintBand(L, sd->HeaderBand());
      for (int guard = 0;; ++guard) {
        bool more = false;
        // Asked before each record; more starts as false, so a handler that leaves it alone ends
        // the loop.
        sd->OnNeedData(sd, more);
        if (!more) break;
        PrintBand(L, sd);
        PrintDetailOf(L, sd);
      }
      PrintBand(L, sd->FooterBand());
    }
  }
}

void TCustomQuickRep::PrepareComponents(Layout& L) {
  std::vector<TQRCustomBand*> bands;
  for (int i = 0; i < ControlCount(); ++i)
    if (auto* b = dynamic_cast<TQRCustomBand*>(Controls(i))) bands.push_back(b);
  // Position on the form decides the order: the higher of two group headers is the outer group,
  // and the first band of a type gets the slot. The sort is stable, so bands at the same height
  // keep their control order.
  std::stable_sort(bands.begin(), bands.end(), [](TQRCustomBand* a, TQRCustomBand* b) { return a->Top() < b->Top(); });
  for (TQRCustomBand* b : bands) {
    switch (b->BandType()) {
      case rbTitle: if (!L.title) L.title = b; break;
      case rbPageHeader: if (!L.pageHeader) L.pageHeader = b; break;
      case rbPageFooter: if (!L.pageFooter) L.pageFooter = b; break;
      case rbColumnHeader: if (!L.columnHeader) L.columnHeader = b; break;
      case rbDetail: if (!L.detail) L.detail = b; break;
      case rbSummary: if (!L.summary) L.summary = b; break;
      case rbGroupHeader:
        if (auto* g = dynamic_cast<TQRGroup*>(b)) L.groups.push_back(g);
        break;
      case rbSubDetail:
        if (dynamic_cast<TQRSubDetail*>(b) || dynamic_cast<TQRStringsBand*>(b)) L.subDetails.push_back(b);
        break;
      // Group footers and child bands are reached through the band they belong to.
      default: break;
    }
    for (int i = 0; i < b->ControlCount(); ++i)
      if (auto* p = dynamic_cast<TQRPrintable*>(b->Controls(i))) L.printables.push_back(p);
  }
  for (TQRGroup* g : L.groups) {
    auto ev = std::make_unique<TQREvaluator>();
    SetupEvaluator(*ev);
    ev->Prepare(g->Expression);
    L.groupEval.push_back(std::move(ev));
  }
  for (TQRPrintable* p : L.printables) {
    p->Prepare();
    if (auto* e = dynamic_cast<TQRExpr*>(p); e && e->Evaluator()->IsAggreg()) L.aggregates.push_back(e);
  }
}

void TCustomQuickRep::UnprepareComponents(Layout& L) {
  // This runs after a failed PrepareComponents too, so Unprepare must cope with components that
  // were never prepared.
  for (TQRPrintable* p : L.printables) p->Unprepare();
}

void TCustomQuickRep::CreatePages(TQRPrinter* printer, bool startNewPage) {
  Layout L;
  L.printer = printer;
  L.paperW = page_->PaperWidth();
  L.paperH = page_->PaperHeight();
  L.left = static_cast<int>(page_->LeftMargin * 10 + 0.5);
  L.top = static_cast<int>(page_->TopMargin * 10 + 0.5);
  L.bottom = L.paperH - static_cast<int>(page_->BottomMargin * 10 + 0.5);
  // Points at a local variable: CurrentPage and NewPage work only until Cleanup clears it.
  layout_ = &L;
  page_number_ = 0;
  record_number_ = 0;
  record_count_ = 0;
  // Declared before PrepareComponents is called, so an error there still releases the components
  // and clears layout_.
  struct Cleanup {
    TCustomQuickRep* self;
    Layout& L;
    ~Cleanup() {
      self->UnprepareComponents(L);
      self->layout_ = nullptr;
    }
  } cleanup{this, L};
  PrepareComponents(L);

  if (startNewPage || printer->PageCount() == 0) {
    StartPage(L);
  } else {
    // A composite's next report goes on below the previous one.
    page_number_ = 1;
    // No page header here. The page number is already 1, so a break while the title prints makes
    // page 2, and StartPage does not print the title a second time.
    L.y = printer->LayoutY;
    L.atPageTop = false;
    if (L.title) PrintBand(L, L.title);
    if (L.columnHeader) PrintBand(L, L.columnHeader);
  }

  // The current value of each group expression as a comparable string. The kind goes in front, so
  // a number 5 and a text 5 differ: kinds 1 and 2 would give 15 and 25.
  auto groupValues = [&L]() {
    std::vector<AnsiString> v;
    for (auto& ev : L.groupEval) {
      TQREvResult r = ev->Value();
      v.push_back(AnsiString(1, static_cast<char>('0' + r.Kind)) + r.AsText());
    }
    return v;
  };
  // Headers open from the outer group inwards, footers close from the inner group outwards. With
  // three groups, footers(1) prints the footers of groups 2 and 1 and leaves group 0 open.
  auto headers = [&](std::size_t from) {
    for (std::size_t i = from; i < L.groups.size(); ++i) PrintBand(L, L.groups[i]);
  };
  auto footers = [&](std::size_t downTo) {
    for (std::size_t i = L.groups.size(); i-- > downTo;) PrintBand(L, L.groups[i]->FooterBand());
  };
  auto detailRecord = [&]() {
    ++record_number_;
    Aggregate(L, this);
    PrintBand(L, L.detail);
    PrintDetailOf(L, this);
    if (record_count_ > 0) {
      // The wide type keeps the product from overflowing: 30 million records times 100 no longer
      // fits an int. With 400 records, record 4 sends 1, records 5 to 7 send nothing and record 8
      // sends 2. The value 100 is left for the end of the run.
      int pct = static_cast<int>(static_cast<long long>(record_number_) * 100 / record_count_);
      if (pct > L.lastProgress && pct < 100) {
        L.lastProgress = pct;
        printer->SetProgress(pct);
        if (state_ == qrPreview && Application) Application->ProcessMessages();
      }
    }
  };

  if (dataset_ && dataset_->Active()) {
    record_count_ = dataset_->RecordCount();
    dataset_->DisableControls();
    struct Enable {
      TDataSet* ds;
      ~Enable() { ds->EnableControls(); }
    } enable{dataset_};
    dataset_->First();
    // An empty data set prints no group, detail or sub-detail bands, but the page and the summary
    // still come out.
    if (!dataset_->Eof()) {
      std::vector<AnsiString> values = groupValues();
      headers(0);
      for (;;) {
        detailRecord();
        dataset_->Next();
        if (dataset_->Eof()) break;
        std::vector<AnsiString> next = groupValues();
        // Finds the outermost group whose value changed. Inner groups restart with it even if
        // their own value is the same: from (A, 1) to (B, 1) gives 0 and closes both, from (A, 1)
        // to (A, 2) gives 1 and closes only the inner one.
        std::size_t changed = 0;
        while (changed < next.size() && next[changed] == values[changed]) ++changed;
        if (changed < next.size()) {
          // Footers see the last record of their group.
          dataset_->Prior();
          // The step back and the step forward must stay paired around the footers, and the data
          // set must be able to move backwards. No aggregate runs in between, so the last record
          // is not counted twice.
          footers(changed);
          dataset_->Next();
          headers(changed);
          values = std::move(next);
        }
      }
      // Past the end the data set still stands on its last record, so the closing footers need no
      // step back.
      footers(0);
    }
  } else if (OnNeedData) {
    bool first = true;
    for (;;) {
      bool more = false;
      OnNeedData(this, more);
      if (!more) break;
      // Headers wait for the first record, so they can show its values and do not print when there
      // is none.
      if (first) headers(0);
      first = false;
      detailRecord();
    }
    if (!first) footers(0);
  } else if (!dataset_) {
    // Without data the detail band prints once.
    headers(0);
    detailRecord();
    footers(0);
  }
  PrintBand(L, L.summary);
  EndPage(L, true);
  printer->SetProgress(100);
}

void TCustomQuickRep::Prepare() {
  // Allowed from a preview or a print as well; only a run already preparing, or editing, is
  // refused.
  if (state_ != qrAvailable && state_ != qrPreview && state_ != qrPrint) throw EInvalidOperation(AnsiString(qr::kReportBusy));
  TQRState old = state_;
  TQRPrinter* p = QRPrinter();
  p->Clear();
  state_ = qrPrepare;
  try {
    CreatePages(p, true);
  } catch (...) {
    state_ = old;
    throw;
  }
  state_ = old;
}

void TCustomQuickRep::Preview() {
  // The state is available again while the window is up, hence the second test.
  if (state_ != qrAvailable || previewing_) return;
  bool go = true;
  if (BeforePrint) BeforePrint(this, go);
  if (!go) return;
  TQRPrinter* p = QRPrinter();
  p->Clear();
  p->SetPreviewClosed(false);
  // CreatePages is called directly, since Prepare would set qrPrepare and detailRecord processes
  // messages only in qrPreview.
  RunPreview(this, p, state_, previewing_, [&] { CreatePages(p, true); },
             [&] { if (AfterPreview) AfterPreview(this); });
}

void TCustomQuickRep::Print() {
  if (state_ != qrAvailable) return;
  bool go = true;
  if (BeforePrint) BeforePrint(this, go);
  if (!go) return;
  Prepare();
  TPrinter* prn = ::Printer();
  prn->SetCopies(std::max(1, printer_settings_->Copies));
  // A first page of 0 becomes 1; a last page of 0 goes through and means up to the last page.
  QRPrinter()->Print(printer_settings_->FirstPage > 0 ? printer_settings_->FirstPage : 1,
                     printer_settings_->LastPage);
  if (AfterPrint) AfterPrint(this);
}

void TCustomQuickRep::PrinterSetup() {
  TPrintDialog dlg(nullptr);
  dlg.Copies = printer_settings_->Copies;
  dlg.MinPage = 1;
  dlg.MaxPage = std::max(1, QRPrinter()->PageCount());
  dlg.FromPage = printer_settings_->FirstPage;
  dlg.ToPage = printer_settings_->LastPage;
  if (!dlg.Execute()) return;
  printer_settings_->Copies = dlg.Copies;
  // All pages is stored as 0 and 0, which Print turns back into the full range.
  printer_settings_->FirstPage = dlg.PrintRange == prAllPages ? 0 : dlg.FromPage;
  printer_settings_->LastPage = dlg.PrintRange == prAllPages ? 0 : dlg.ToPage;
}

void TCustomQuickRep::ExportToFilter(TQRExportFilter* filter) {
  if (state_ != qrAvailable) return;
  Prepare();
  QRPrinter()->ExportToFilter(filter);
}

// ---------------------------------------------------------------------------
// Composite report

ZOT_CLASS_INFO(TQRCompositeReport) {
  c.Property("Options", &TQRCompositeReport::Options);
  c.Property("PrinterSettings", &TQRCompositeReport::PrinterSettings, &TQRCompositeReport::SetPrinterSettings);
  c.Property("ReportTitle", &TQRCompositeReport::ReportTitle, &TQRCompositeReport::SetReportTitle);
  c.Event("OnAddReports", &TQRCompositeReport::OnAddReports);
  c.Event("OnFinished", &TQRCompositeReport::OnFinished);
}

TQRCompositeReport::TQRCompositeReport(TComponent* owner)
    : TComponent(owner), reports_(std::make_unique<TList>()), printer_settings_(std::make_unique<TQRPrinterSettings>()) {}
TQRCompositeReport::~TQRCompositeReport() = default;

TQRPrinter* TQRCompositeReport::QRPrinter() {
  if (!printer_) {
    printer_ = std::make_unique<TQRPrinter>();
    printer_->OnMasterState = [this](TQRState s) { state_ = s; };
    printer_->MasterState = [this] { return state_; };
    printer_->OnPrinterSetup = [this] { PrinterSetup(); };
  }
  printer_->Title = title_;
  return printer_.get();
}

void TQRCompositeReport::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // A report destroyed meanwhile leaves the list, so Prepare does not meet a dead pointer.
  if (operation == opRemove) reports_->Remove(component);
}

void TQRCompositeReport::CollectReports() {
  // The list is built afresh before each run by the handler. Its items are untyped and cast back,
  // so only reports may be added.
  reports_->Clear();
  if (OnAddReports) OnAddReports(this);
  for (int i = 0; i < reports_->Count(); ++i)
    if (auto* r = static_cast<TCustomQuickRep*>(reports_->Items(i))) r->FreeNotification(this);
}

void TQRCompositeReport::Prepare() {
  CollectReports();
  TQRPrinter* p = QRPrinter();
  p->Clear();
  TQRState old = state_;
  if (state_ == qrAvailable) state_ = qrPrepare;
  struct Restore {
    TQRCompositeReport* self;
    TQRState s;
    ~Restore() { self->state_ = s; }
  } restore{this, old};
  for (int i = 0; i < reports_->Count(); ++i) {
    auto* r = static_cast<TCustomQuickRep*>(reports_->Items(i));
    if (!r) continue;
    r->SetState(qrPrepare);
    try {
      // A null entry at index 0 does no harm: the next report may ask to go on below, but with no
      // page yet CreatePages starts one.
      r->CreatePages(p, i == 0 || NewPageForEachReport);
    } catch (...) {
      r->SetState(qrAvailable);
      throw;
    }
    r->SetState(qrAvailable);
  }
  // Runs before the state is restored, so a Print call from the handler does nothing.
  if (OnFinished) OnFinished(this);
}

void TQRCompositeReport::Preview() {
  if (state_ != qrAvailable || previewing_) return;
  TQRPrinter* p = QRPrinter();
  p->SetPreviewClosed(false);
  RunPreview(this, p, state_, previewing_, [&] { Prepare(); }, [] {});
}

void TQRCompositeReport::Print() {
  if (state_ != qrAvailable) return;
  Prepare();
  ::Printer()->SetCopies(std::max(1, printer_settings_->Copies));
  QRPrinter()->Print(printer_settings_->FirstPage > 0 ? printer_settings_->FirstPage : 1,
                     printer_settings_->LastPage);
}

void TQRCompositeReport::PrinterSetup() {
  TPrintDialog dlg(nullptr);
  dlg.Copies = printer_settings_->Copies;
  if (!dlg.Execute()) return;
  printer_settings_->Copies = dlg.Copies;
}

// ---------------------------------------------------------------------------

void RegisterQRClasses() {
  // Form loading creates components by class name, so a new report component has to be added here.
  RegisterClasses({TQuickRep::StaticClass(), TQRBand::StaticClass(), TQRChildBand::StaticClass(),
                   TQRGroup::StaticClass(), TQRSubDetail::StaticClass(), TQRStringsBand::StaticClass(),
                   TQRLabel::StaticClass(),
                   TQRDBText::StaticClass(), TQRExpr::StaticClass(), TQRSysData::StaticClass(),
                   TQRMemo::StaticClass(), TQRExprMemo::StaticClass(), TQRImage::StaticClass(), TQRDBImage::StaticClass(),
                   TQRShape::StaticClass(), TQRRichText::StaticClass(), TQRDBRichText::StaticClass(),
                   TQRCompositeReport::StaticClass(), TQRTextFilter::StaticClass(),
                   TQRExcelFilter::StaticClass(), TQRRTFFilter::StaticClass()});
}
