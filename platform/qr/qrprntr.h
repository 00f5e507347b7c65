// The prepared-page printer of reports: pages kept as vector display lists
// (text, frames, shapes, pictures) in tenths of a millimetre, drawn at any
// resolution for the preview, printed through the program's printer, written
// as PDF, and replayed into export filters. It also carries the progress
// and page-available notifications of a preparation.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/ansistring.h"
#include "platform/rtl/classes.h"
#include "platform/vcl/graphics.h"

class QPainter;
class QImage;
class QTextDocument;
class TQRExportFilter;

ZOT_ENUM(TQRState, qrAvailable, qrPrepare, qrPreview, qrPrint, qrEdit);

// Text alignment of printed texts (the class library's TAlignment order).
enum TQRTextAlign : int { qtaLeft = 0, qtaRight = 1, qtaCenter = 2 };

// The font of a printed text.
struct TQRItemFont {
  AnsiString Name = "Arial";
  double Size = 10;  // points
  TFontStyles Style;
  TColor Color = clBlack;
};

// One element of a prepared page; coordinates in 0.1 mm from the paper's
// top-left corner.
struct TQRPageItem {
  // kDocument: a laid-out rich-text document (96 pixels per inch) drawn
  // into the rectangle and cut at its bottom; Text holds its plain text,
  // one line a paragraph, for the export filters.
  enum Kind { kText, kFrame, kRectangle, kEllipse, kLine, kPicture, kDocument } kind = kText;
  int X = 0, Y = 0, W = 0, H = 0;
  AnsiString Text;
  TQRItemFont Font;
  TQRTextAlign Align = qtaLeft;
  bool WordWrap = false;
  TColor Back = clNone;     // text background or shape fill (clNone: none)
  TColor Pen = clBlack;
  int PenWidth = 1;         // 0.1 mm
  unsigned char Sides = 15;  // frames: 1 left, 2 top, 4 right, 8 bottom
  std::shared_ptr<const QImage> Image;
  std::shared_ptr<const QTextDocument> Document;
};

struct TQRPreparedPage {
  int Width = 2100, Height = 2970;  // 0.1 mm
  std::vector<TQRPageItem> Items;
};

ZOT_EVENT(TQRProgressEvent, (TObject * Sender, int Progress));
ZOT_EVENT(TQRPageAvailableEvent, (TObject * Sender, int PageNum));

class TQRPrinter : public TObject {
  ZOT_CLASS(TQRPrinter, TObject)
 public:
  TQRPrinter();
  ~TQRPrinter() override;

  // Pages, counted from 1.
  int PageCount() const noexcept { return static_cast<int>(pages_.size()); }
  const TQRPreparedPage& Page(int pageNum) const;
  void Clear();
  // Starts a new page of the given paper size; it becomes the current page.
  TQRPreparedPage& NewPage(int width, int height);
  TQRPreparedPage* CurrentPage() noexcept { return pages_.empty() ? nullptr : &pages_.back(); }
  // Tells the listeners that a page is complete.
  void PageFinished();
  // Progress of a preparation in percent (0 and 100 bracket it).
  void SetProgress(int percent);
  int Progress() const noexcept { return progress_; }

  // Listeners (the preview control and the report's own events). Each
  // subscription answers an id for Unsubscribe.
  int SubscribeProgress(std::function<void(int)> f);
  int SubscribePageAvailable(std::function<void(int)> f);
  // Told when the printer is destroyed (a preview drops its pointer).
  int SubscribeDestroyed(std::function<void()> f);
  void Unsubscribe(int id);

  // Document title (the report's title).
  AnsiString Title;
  // Where the last report laid out on these pages stopped on the last page
  // (0.1 mm from the top); a following report of a composite goes on there.
  int LayoutY = 0;

  // Prints pages fromPage..toPage (0: to the last) on the program's printer
  // (TPrinter, which may itself write a PDF file). Raises EPrinter errors.
  void Print(int fromPage = 1, int toPage = 0);
  // Writes pages fromPage..toPage as a PDF file.
  void PrintToPDF(const AnsiString& fileName, int fromPage = 1, int toPage = 0);
  // Replays the text of every page into an export filter.
  void ExportToFilter(TQRExportFilter* filter);

  // Draws one page onto a painter at `dpi` dots per inch with the page's
  // top-left corner at (left, top).
  void PaintPage(QPainter& painter, int pageNum, double dpi, int left = 0, int top = 0) const;

  // Preview bookkeeping: the preview window says when it closes; while
  // printing the master's state is qrPrint (the master installs the hook).
  void ClosePreview();
  bool PreviewClosed() const noexcept { return preview_closed_; }
  void SetPreviewClosed(bool v) noexcept { preview_closed_ = v; }
  std::function<void(TQRState)> OnMasterState;
  std::function<TQRState()> MasterState;
  // Page setup hook: the master's printer setup dialog.
  std::function<void()> OnPrinterSetup;
  void PrinterSetup() {
    if (OnPrinterSetup) OnPrinterSetup();
  }

 private:
  template <class Device>
  void PrintPages(Device& dev, int fromPage, int toPage);
  std::vector<TQRPreparedPage> pages_;
  struct Listener {
    int id;
    std::function<void(int)> progress, page;
    std::function<void()> destroyed;
  };
  std::vector<Listener> listeners_;
  int next_id_ = 1;
  int progress_ = 0;
  bool preview_closed_ = false;
};

// Draws one display-list item (shared by pages and band previews).
namespace qr {
void PaintItem(QPainter& p, const TQRPageItem& it, double scale, int left, int top);
// Text height of one line of the font in 0.1 mm, and the height of a text
// wrapped to `width` (0.1 mm).
int LineHeight(const TQRItemFont& font);
int TextWidth(const TQRItemFont& font, const AnsiString& text);
int WrappedHeight(const TQRItemFont& font, const AnsiString& text, int width);
}  // namespace qr
