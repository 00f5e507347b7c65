// TPrinter over QPrinter at 600 dots an inch. The canvas gets a QPainter on
// the printer between BeginDoc and EndDoc; NewPage moves the painter to the
// next page. Without installed printers only PDF output is possible.
#include "platform/vcl/printers.h"

#include <QFontDatabase>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <cstdio>

#include "platform/rtl/classinfo.h"
#include "platform/vcl/qtstring.h"

#if __has_include("platform/os/paths.h")
#include "platform/os/paths.h"
// Runs one print job at a time behind a printing flag that CheckPrinting tests: setup changes are
// refused while a document is open, and NewPage, EndDoc and Abort are refused outside one.
// BeginDoc picks PDF or printer output and opens a painter, which StartPage lends to the canvas;
// EndDoc or Abort takes it back before deleting it. Printer() makes the shared object on first
// use.
#define ZOT_HAVE_OS_PATHS 1
#endif

namespace {

constexpr int kResolution = 600;

QPainter* PainterOf(void* p) { return static_cast<QPainter*>(p); }

// BeginDoc and Abort both convert the output name here, so the file Abort removes is the one
// BeginDoc opened.
std::string NativeName(const AnsiString& name) {
#ifdef ZOT_HAVE_OS_PATHS
  return os::ResolvePath(name);
#else
  return Utf8FromAnsi(name);
#endif
}

}  // namespace

ZOT_CLASS_INFO(TPrinter) {}

TPrinter::TPrinter()
    : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)), canvas_(std::make_unique<TCanvas>()) {
  printer_->setResolution(kResolution);
  printer_->setPageSize(QPageSize(QPageSize::A4));
  printer_->setFullPage(false);
}

// An open job is dropped while printer_ and canvas_ still exist; Abort's own check passes because
// printing_ is true here.
TPrinter::~TPrinter() {
  if (printing_) Abort();
}

// `printing` is the state the caller needs, so the message names the opposite one:
// CheckPrinting(true) outside a document raises kNotPrinting.
void TPrinter::CheckPrinting(bool printing) const {
  if (printing_ != printing) throw EPrinter(AnsiString(printing ? rtl::kNotPrinting : rtl::kPrinting));
}

void TPrinter::BeginDoc() {
  CheckPrinting(false);
  // An output file takes precedence over the printer, so PDF output works with no printer
  // installed.
  if (output_file_.empty()) {
    if (QPrinterInfo::availablePrinterNames().isEmpty()) throw EPrinter(AnsiString(rtl::kNoDefaultPrinter));
    printer_->setOutputFormat(QPrinter::NativeFormat);
  } else {
    printer_->setOutputFormat(QPrinter::PdfFormat);
    printer_->setOutputFileName(QString::fromStdString(NativeName(output_file_)));
  }
  printer_->setDocName(QStringFromAnsi(Title));
  auto* painter = new QPainter;
  // The state fields are set only after begin() succeeds, so a failure leaves printing_ false and
  // BeginDoc can be called again.
  if (!painter->begin(printer_.get())) {
    delete painter;
    throw EPrinter(AnsiString(rtl::kInvalidPrinter));
  }
  painter_ = painter;
  printing_ = true;
  aborted_ = false;
  page_number_ = 1;
  StartPage();
}

void TPrinter::StartPage() {
  // The canvas starts every page with the printer's resolution and a
  // readable default font, as the class library resets its printer canvas.
  TFont* f = canvas_->Font();
  f->SetPixelsPerInch(PixelsPerInchY());
  f->SetName("Arial");
  // Ten points come to about 83 pixels at 600 dots an inch (10 / 72 * 600).
  f->SetSize(10);
  canvas_->Pen()->SetWidth(1);
  canvas_->SetPainter(PainterOf(painter_), Rect(0, 0, PageWidth(), PageHeight()));
}

void TPrinter::NewPage() {
  CheckPrinting(true);
  printer_->newPage();
  ++page_number_;
  canvas_->SetPenPos({0, 0});
}

void TPrinter::EndDoc() {
  CheckPrinting(true);
  // The canvas lets go of the painter first, so it is not left with a pointer to a deleted one.
  canvas_->SetPainter(nullptr, TRect());
  QPainter* p = PainterOf(painter_);
  painter_ = nullptr;
  printing_ = false;
  p->end();
  delete p;
  page_number_ = 0;
}

void TPrinter::Abort() {
  CheckPrinting(true);
  canvas_->SetPainter(nullptr, TRect());
  printer_->abort();
  QPainter* p = PainterOf(painter_);
  painter_ = nullptr;
  printing_ = false;
  aborted_ = true;
  if (p->isActive()) p->end();
  delete p;
  page_number_ = 0;
  // The painter has ended by now, so nothing is still drawing into the PDF when it is removed.
  if (!output_file_.empty()) std::remove(NativeName(output_file_).c_str());
}

int TPrinter::PageWidth() const { return printer_->pageLayout().paintRectPixels(printer_->resolution()).width(); }
int TPrinter::PageHeight() const { return printer_->pageLayout().paintRectPixels(printer_->resolution()).height(); }
int TPrinter::PixelsPerInchX() const { return printer_->resolution(); }
int TPrinter::PixelsPerInchY() const { return printer_->resolution(); }

TPrinterOrientation TPrinter::Orientation() const {
  return printer_->pageLayout().orientation() == QPageLayout::Landscape ? poLandscape : poPortrait;
}

void TPrinter::SetOrientation(TPrinterOrientation value) {
  CheckPrinting(false);
  printer_->setPageOrientation(value == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

void TPrinter::SetPaperSizeMM(double width, double height) {
  CheckPrinting(false);
  printer_->setPageSize(QPageSize(QSizeF(width, height), QPageSize::Millimeter));
}

// The full rectangle follows the orientation: A4 gives 210 in portrait and 297 in landscape.
double TPrinter::PaperWidthMM() const {
  return printer_->pageLayout().fullRect(QPageLayout::Millimeter).width();
}

double TPrinter::PaperHeightMM() const {
  return printer_->pageLayout().fullRect(QPageLayout::Millimeter).height();
}

int TPrinter::Copies() const { return printer_->copyCount(); }

void TPrinter::SetCopies(int value) {
  CheckPrinting(false);
  printer_->setCopyCount(std::max(value, 1));
}

TStrings* TPrinter::Printers() {
  if (!printers_) printers_ = std::make_unique<TStringList>();
  // One list object is refilled on each call, so a pointer from an earlier call shows the new
  // names too.
  printers_->Clear();
  for (const QString& name : QPrinterInfo::availablePrinterNames()) printers_->Add(AnsiFromQString(name));
  return printers_.get();
}

void TPrinter::SetPrinterIndex(int value) {
  CheckPrinting(false);
  QStringList names = QPrinterInfo::availablePrinterNames();
  // Indexes follow the order of availablePrinterNames, as in Printers(); -1 selects the system's
  // default printer.
  if (value < -1 || value >= names.size()) throw EPrinter(AnsiString(rtl::kInvalidPrinter));
  printer_index_ = value;
  printer_->setPrinterName(value < 0 ? QPrinterInfo::defaultPrinterName() : names[value]);
}

TStrings* TPrinter::Fonts() {
  if (!fonts_) {
    fonts_ = std::make_unique<TStringList>();
    for (const QString& family : QFontDatabase::families()) fonts_->Add(AnsiFromQString(family));
  }
  return fonts_.get();
}

void TPrinter::SetOutputFileName(const AnsiString& fileName) {
  CheckPrinting(false);
  output_file_ = fileName;
  if (fileName.empty()) printer_->setOutputFileName(QString());
}

namespace {
std::unique_ptr<TPrinter> g_printer;
}  // namespace

TPrinter* Printer() {
  if (!g_printer) g_printer = std::make_unique<TPrinter>();
  return g_printer.get();
}

// g_printer takes ownership of `newPrinter`; after nullptr the next Printer() call makes a fresh
// one.
TPrinter* SetPrinter(TPrinter* newPrinter) {
  TPrinter* old = g_printer.release();
  g_printer.reset(newPrinter);
  return old;
}
