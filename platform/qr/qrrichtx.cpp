// Rich text on report bands: the document of each print is built (from the
// lines, a viewer's document or a field), laid out through the rich-text
// pack to the component's width, and put on the page as one document item.
#include "platform/qr/qrrichtx.h"

#include <QSizeF>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

#include "platform/db/dataset.h"
#include "platform/db/fields.h"
#include "platform/rtl/classinfo.h"
#include "platform/rv/richview.h"
#include "platform/rv/rvfile.h"
#include "platform/rv/rvprint.h"
#include "platform/rv/rvstyle.h"

namespace {

// `source` with its styles into `data` and `style` (an RVF round trip, so
// pictures and tables come along and nothing is shared).
void CopyDocument(const TCustomRVData& source, const TRVStyle* sourceStyle, TRVDocData& data, TRVStyle& style) {
  TRVFOptions options{rvfoSavePicturesBody};
  if (sourceStyle) {
    options.Include(rvfoSaveTextStyles);
    options.Include(rvfoSaveParaStyles);
  }
  const std::string bytes = RVFWrite(source, sourceStyle, options, TRVFDocumentInfo{});
  RVFRead(bytes, data, &style, rvf_sInsert, rvf_sInsert, TRVFOptions{}, nullptr);
}

}  // namespace

// One finished layout. doc stays null when there is nothing to print; it is shared because the
// page item keeps it after the component has dropped its own copy.
struct TQRCustomRichText::Laid {
  std::shared_ptr<QTextDocument> doc;
  AnsiString text;  // the plain text, for the export filters
  int height = 0;   // 0.1 mm
};

ZOT_CLASS_INFO(TQRCustomRichText) {}

TQRCustomRichText::TQRCustomRichText(TComponent* owner) : TQRPrintable(owner) {
  SetColor(clWhite);
  SetBounds(0, 0, 200, 60);
}
TQRCustomRichText::~TQRCustomRichText() = default;

// The font and alignment are written into text style 0 and paragraph style 0, the two styles the
// text is then added with, so the sheet must already hold one of each.
void TQRCustomRichText::PlainText(const AnsiString& text, TRVDocData& data, TRVStyle& style) const {
  TFontInfo* f = style.TextStyles()->Items(0);
  f->FontName = Font()->Name();
  f->Size = Font()->Size();
  f->Style = Font()->Style();
  f->Color = Font()->Color();
  // TAlignment and the paragraph alignment share their order.
  style.ParaStyles()->Items(0)->Alignment = static_cast<TRVAlignment>(Alignment());
  data.AddTextNL(text, 0, 0, 0);
}

const TQRCustomRichText::Laid& TQRCustomRichText::Layout() {
  if (laid_) return *laid_;
  // Stored before the document is built, so an empty or damaged one is remembered as well, with no
  // document and height 0, and is not read again for the same print.
  laid_ = std::make_unique<Laid>();
  TRVStyle style(nullptr);
  TRVDocData data(&style);
  bool any = false;
  try {
    any = GetDocument(data, style);
  } catch (const Exception&) {  // a damaged document prints nothing
    any = false;
  }
  if (any && data.ItemCount() > 0) {
    // The width is kept at 1 pixel or more. The height comes in 96ths of an inch: 480 of them are
    // 1270 tenths of a millimetre. Rounding up keeps the last line from being cut.
    laid_->doc = RVLayoutForPrint(data, &style, std::max(1, Width()));
    laid_->height = static_cast<int>(std::ceil(laid_->doc->size().height() * 254.0 / 96.0));
    laid_->text = data.GetPlainText();
  }
  return *laid_;
}

int TQRCustomRichText::StretchHeight() {
  if (!AutoStretch) return 0;
  // The layout of an earlier record may still be held, so it is dropped and built again; Print
  // then uses this new one. The result is only the growth beyond the designed height: a layout of
  // 500 in a height of 150 gives 350, and a shorter one gives 0.
  laid_.reset();
  return std::max(0, Layout().height - QRPixelsToTenths(Height()));
}

void TQRCustomRichText::Print(int offsetX, int offsetY) {
  const Laid& laid = Layout();
  TCustomQuickRep* r = ParentReport();
  TQRPreparedPage* page = r ? r->CurrentPage() : nullptr;
  if (page && laid.doc) {
    TQRPageItem it = Place(offsetX, offsetY);
    it.kind = TQRPageItem::kDocument;
    // Without AutoStretch the rectangle keeps its designed height and a longer document is cut
    // there.
    if (AutoStretch) it.H = std::max(it.H, laid.height);
    if (Color() != clWhite && Color() != clNone) it.Back = Color();
    it.Font = ItemFont();
    it.Text = laid.text;
    it.Document = laid.doc;
    page->Items.push_back(std::move(it));
  }
  // Outside the condition above, so the frame prints around an empty field too, and after the
  // document.
  PrintFrame(offsetX, offsetY);
  // The next print is of another record.
  laid_.reset();
}

// A layout can be left over when the band was measured but not printed, as a page footer is while
// room is kept for it.
void TQRCustomRichText::Unprepare() { laid_.reset(); }

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TQRRichText) {
  c.Property("Alignment", &TQRPrintable::Alignment, &TQRPrintable::SetAlignment);
  c.Property("AutoStretch", &TQRCustomRichText::AutoStretch);
  c.Property("Lines", &TQRRichText::Lines, &TQRRichText::SetLines);
  c.Property("ParentRichView", &TQRRichText::ParentRichView, &TQRRichText::SetParentRichView);
}

TQRRichText::TQRRichText(TComponent* owner) : TQRCustomRichText(owner), lines_(std::make_unique<TStringList>()) {}
TQRRichText::~TQRRichText() = default;

void TQRRichText::SetParentRichView(TCustomRichView* value) {
  if (value == parent_view_) return;
  if (parent_view_) parent_view_->RemoveFreeNotification(this);
  parent_view_ = value;
  if (value) value->FreeNotification(this);
}

void TQRRichText::Notification(TComponent* component, TOperation operation) {
  TQRCustomRichText::Notification(component, operation);
  // The viewer can be destroyed before the report; the pointer is cleared so that GetDocument
  // falls back to the lines.
  if (operation == opRemove && component == parent_view_) parent_view_ = nullptr;
}

bool TQRRichText::GetDocument(TRVDocData& data, TRVStyle& style) {
  // The viewer wins over the lines, even when its document is empty; Layout then finds no items
  // and prints none.
  if (parent_view_) {
    CopyDocument(*parent_view_->RVData(), parent_view_->Style(), data, style);
    return true;
  }
  if (lines_->Count() == 0) return false;
  AnsiString text;
  for (int i = 0; i < lines_->Count(); ++i) {
    if (i) text += "\r\n";
    text += lines_->Strings(i);
  }
  PlainText(text, data, style);
  return true;
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TQRDBRichText) {
  c.Property("Alignment", &TQRPrintable::Alignment, &TQRPrintable::SetAlignment);
  c.Property("AutoStretch", &TQRCustomRichText::AutoStretch);
  c.Property("DataField", &TQRDBRichText::DataField);
  c.Property("DataSet", &TQRDBRichText::DataSet, &TQRDBRichText::SetDataSet);
}

void TQRDBRichText::SetDataSet(TDataSet* value) {
  if (value == dataset_) return;
  dataset_ = value;
  if (value) value->FreeNotification(this);
}

void TQRDBRichText::Notification(TComponent* component, TOperation operation) {
  TQRCustomRichText::Notification(component, operation);
  if (operation == opRemove && component == dataset_) dataset_ = nullptr;
}

// The field holds an RVF document (its own styles) or plain text.
bool TQRDBRichText::GetDocument(TRVDocData& data, TRVStyle& style) {
  TField* f = dataset_ && dataset_->Active() ? dataset_->FindField(DataField) : nullptr;
  if (!f || f->IsNull()) return false;
  const AnsiString bytes = f->AsString();
  // The length leaves out the terminating zero of the marker. A value shorter than the marker does
  // not match and is taken as plain text.
  if (bytes.compare(0, sizeof kRVFMagic - 1, kRVFMagic) == 0) {
    RVFRead(bytes, data, &style, rvf_sInsert, rvf_sInsert, TRVFOptions{}, nullptr);
    return true;
  }
  if (bytes.empty()) return false;
  PlainText(bytes, data, style);
  return true;
}
