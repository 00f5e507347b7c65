// Printable components: how each turns into display-list items on the
// current page, and their published properties for form files.
#include "platform/qr/qrctrls.h"

#include <QImage>
#include <algorithm>

#include "platform/db/dataset.h"
#include "platform/db/fields.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/qtbridge_graphics.h"

// ---------------------------------------------------------------------------
// TQRPrintable

ZOT_CLASS_INFO(TQRPrintable) {
  c.Property("AlignToBand", &TQRPrintable::AlignToBand);
  c.Property("Frame", &TQRPrintable::Frame, &TQRPrintable::SetFrame);
}

// The frame is created here and lives as long as the component, so Frame() and PrintFrame work
// without a null check.
TQRPrintable::TQRPrintable(TComponent* owner) : TCustomControl(owner), frame_(std::make_unique<TQRFrame>()) {
  SetBounds(0, 0, 65, 17);
}
TQRPrintable::~TQRPrintable() = default;

void TQRPrintable::SetAlignment(TAlignment value) {
  // PrintString casts this value straight to the page item's alignment, so anything outside the
  // enumeration becomes left alignment.
  if (value < taLeftJustify || value > taCenter) value = taLeftJustify;
  if (value == alignment_) return;
  alignment_ = value;
  Invalidate();
}

// The search climbs the whole parent chain, so a component nested in another container still finds
// its nearest band; without one the result is null.
TQRCustomBand* TQRPrintable::ParentBand() const {
  for (TWinControl* p = Parent(); p; p = p->Parent())
    if (auto* b = dynamic_cast<TQRCustomBand*>(p)) return b;
  return nullptr;
}

TCustomQuickRep* TQRPrintable::ParentReport() const {
  for (TWinControl* p = Parent(); p; p = p->Parent())
    if (auto* r = dynamic_cast<TCustomQuickRep*>(p)) return r;
  return nullptr;
}

// The design position is in pixels while the offsets are already in 0.1 mm, so only the control's
// own bounds are converted. The caller must still set the item's kind.
TQRPageItem TQRPrintable::Place(int offsetX, int offsetY) const {
  TQRPageItem it;
  it.X = offsetX + QRPixelsToTenths(Left());
  it.Y = offsetY + QRPixelsToTenths(Top());
  it.W = QRPixelsToTenths(Width());
  it.H = QRPixelsToTenths(Height());
  return it;
}

TQRItemFont TQRPrintable::ItemFont() const {
  TQRItemFont f;
  f.Name = Font()->Name();
  f.Size = Font()->Size();
  f.Style = Font()->Style();
  f.Color = Font()->Color();
  return f;
}

void TQRPrintable::PrintFrame(int offsetX, int offsetY) {
  // With no side switched on nothing is added, so callers can call this unconditionally after
  // their own item.
  if (!frame_->AnyFrame()) return;
  TCustomQuickRep* r = ParentReport();
  TQRPreparedPage* page = r ? r->CurrentPage() : nullptr;
  if (!page) return;
  TQRPageItem f = Place(offsetX, offsetY);
  f.kind = TQRPageItem::kFrame;
  f.Pen = frame_->Color;
  // At least 0.1 mm, so that a thin frame does not round down to a width of zero.
  f.PenWidth = std::max(1, QRPixelsToTenths(frame_->Width));
  // One bit for each side: 1 left, 2 top, 4 right, 8 bottom. Left and bottom together give 9.
  // TQRShape::Print builds its two-sided shapes from the same bits.
  f.Sides = static_cast<unsigned char>((frame_->DrawLeft ? 1 : 0) | (frame_->DrawTop ? 2 : 0) |
                                       (frame_->DrawRight ? 4 : 0) | (frame_->DrawBottom ? 8 : 0));
  page->Items.push_back(std::move(f));
}

void TQRPrintable::Print(int offsetX, int offsetY) { PrintFrame(offsetX, offsetY); }

// ---------------------------------------------------------------------------
// Labels

ZOT_CLASS_INFO(TQRCustomLabel) {}

TQRCustomLabel::TQRCustomLabel(TComponent* owner) : TQRPrintable(owner), lines_(std::make_unique<TStringList>()) {
  // PrintString treats white as no background, so a new label adds no fill until another colour is
  // set.
  SetColor(clWhite);
}
TQRCustomLabel::~TQRCustomLabel() = default;

// The published label properties, shared by every label class.
template <class C>
static void DescribeLabel(rtl::ClassBuilder<C>& c) {
  // The casts to base-class members let one template serve all label classes; each ZOT_CLASS_INFO
  // block of a concrete label calls it before adding its own properties.
  c.Property("Alignment", &TQRPrintable::Alignment, &TQRPrintable::SetAlignment);
  c.Property("AutoSize", &TQRCustomLabel::AutoSize);
  c.Property("AutoStretch", &TQRCustomLabel::AutoStretch);
  c.Property("Transparent", &TQRCustomLabel::Transparent);
  c.Property("WordWrap", &TQRCustomLabel::WordWrap);
  c.Event("OnPrint", &TQRCustomLabel::OnPrint);
}

// Takes the text by value because OnPrint may rewrite it. The width is settled first, then the
// height, which depends on it, and the text is moved into the item only after both measurements
// have read it.
void TQRCustomLabel::PrintString(AnsiString text, int offsetX, int offsetY) {
  // The handler runs before font, colour and alignment are read, so changes it makes to them apply
  // to this very print. It also runs when there is no current page.
  if (OnPrint) OnPrint(this, text);
  TCustomQuickRep* r = ParentReport();
  TQRPreparedPage* page = r ? r->CurrentPage() : nullptr;
  if (!page) return;
  TQRPageItem it = Place(offsetX, offsetY);
  it.kind = TQRPageItem::kText;
  it.Font = ItemFont();
  // The cast relies on both enumerations listing their values in the same order.
  it.Align = static_cast<TQRTextAlign>(Alignment());
  // A line break in the text forces wrapping, so the joined lines of a memo stay separate even
  // when WordWrap is off. It also rules out the automatic widening below.
  it.WordWrap = WordWrap || text.find('\n') != AnsiString::npos;
  if (!Transparent && Color() != clWhite && Color() != clNone) it.Back = Color();
  if (AlignToBand && ParentBand() && r) {
    it.X = offsetX;
    // The margins are in millimetres and the paper width in tenths, hence the factor 10, with 0.5
    // added for rounding. Paper of 2100 with margins of 10 and 10 leaves 1900.
    it.W = r->Page()->PaperWidth() - static_cast<int>((r->Page()->LeftMargin + r->Page()->RightMargin) * 10 + 0.5);
  } else if (AutoSize && !it.WordWrap && Alignment() == taLeftJustify) {
    // The item only grows, with 0.2 mm to spare. Right-aligned and centred texts keep the designed
    // width, because their position is worked out from it.
    it.W = std::max(it.W, qr::TextWidth(it.Font, text) + 2);
  }
  if (AutoStretch || it.WordWrap) it.H = std::max(it.H, qr::WrappedHeight(it.Font, text, it.W));
  it.Text = std::move(text);
  page->Items.push_back(std::move(it));
  PrintFrame(offsetX, offsetY);
}

void TQRCustomLabel::Print(int offsetX, int offsetY) { PrintString(PrintText(), offsetX, offsetY); }

// Measures the text at the designed width and returns only what exceeds the designed height: 130
// needed with 45 designed gives 85, and a shorter text gives 0, so a component never shrinks.
int TQRCustomLabel::StretchHeight() {
  if (!AutoStretch) return 0;
  int designed = QRPixelsToTenths(Height());
  int need = qr::WrappedHeight(ItemFont(), PrintText(), QRPixelsToTenths(Width()));
  return std::max(0, need - designed);
}

ZOT_CLASS_INFO(TQRLabel) {
  DescribeLabel(c);
  c.Property("Caption", &TControl::Caption, &TControl::SetCaption);
}

// ---------------------------------------------------------------------------
// TQRDBText

ZOT_CLASS_INFO(TQRDBText) {
  DescribeLabel(c);
  c.Property("DataField", &TQRDBText::DataField);
  c.Property("DataSet", &TQRDBText::DataSet, &TQRDBText::SetDataSet);
  c.Property("Mask", &TQRDBText::Mask);
}

void TQRDBText::SetDataSet(TDataSet* value) {
  if (value == dataset_) return;
  dataset_ = value;
  // The cached field belongs to the previous dataset and must not outlive the switch; PrintText
  // looks the field up again until the next Prepare.
  field_ = nullptr;
  // Asks the dataset to announce its destruction, which Notification uses to drop the pointer.
  if (value) value->FreeNotification(this);
}

void TQRDBText::Notification(TComponent* component, TOperation operation) {
  TQRCustomLabel::Notification(component, operation);
  if (operation == opRemove && component == dataset_) {
    dataset_ = nullptr;
    // The field goes with its dataset, so both pointers are cleared together.
    field_ = nullptr;
  }
}

// Looks the field up once for the run instead of on each record. An inactive dataset or an unknown
// name leaves null, and PrintText then tries again itself.
void TQRDBText::Prepare() { field_ = dataset_ && dataset_->Active() ? dataset_->FindField(DataField) : nullptr; }

AnsiString TQRDBText::PrintText() {
  TField* f = field_;
  if (!f && dataset_ && dataset_->Active()) f = dataset_->FindField(DataField);
  // An empty result still passes through PrintString, so OnPrint can supply a text for a missing
  // or null field.
  if (!f) return AnsiString();
  if (f->IsNull()) return AnsiString();
  if (!Mask.empty()) {
    // The mask applies to number and date types only, and numbers are formatted through a double.
    // Other types fall out of the switch and print as if no mask were set.
    switch (f->DataType()) {
      case ftSmallint:
      case ftInteger:
      case ftWord:
      case ftAutoInc:
      case ftLargeint:
      case ftFloat:
      case ftCurrency:
      case ftBCD: return FormatFloat(Mask, f->AsFloat());
      case ftDate:
      case ftTime:
      case ftDateTime: return FormatDateTime(Mask, f->AsDateTime());
      default: break;
    }
  }
  // Blob fields print their content rather than their display text.
  if (f->IsBlob()) return f->AsString();
  return f->DisplayText();
}

// ---------------------------------------------------------------------------
// TQRExpr

ZOT_CLASS_INFO(TQRExpr) {
  DescribeLabel(c);
  c.Property("Expression", &TQRExpr::Expression);
  c.Property("Mask", &TQRExpr::Mask);
  c.Property("ResetAfterPrint", &TQRExpr::ResetAfterPrint);
}

TQRExpr::TQRExpr(TComponent* owner) : TQRCustomLabel(owner), evaluator_(std::make_unique<TQREvaluator>()) {}
TQRExpr::~TQRExpr() = default;

// The evaluator needs its datasets before the expression is prepared. The final Reset makes
// aggregates start afresh, so nothing carries over from an earlier run.
void TQRExpr::Prepare() {
  TCustomQuickRep* r = ParentReport();
  if (r) r->SetupEvaluator(*evaluator_);
  else evaluator_->SetDataSets(nullptr);
  evaluator_->Prepare(Expression);
  evaluator_->Reset();
}

void TQRExpr::Unprepare() { evaluator_->UnPrepare(); }

TQREvResult TQRExpr::Value() {
  // Outside a run nothing is prepared, so the expression is evaluated directly from its text.
  // During a run the prepared evaluator is asked instead, which keeps its aggregates.
  if (!evaluator_->Prepared()) {
    TCustomQuickRep* r = ParentReport();
    if (r) r->SetupEvaluator(*evaluator_);
    else evaluator_->SetDataSets(nullptr);
    return evaluator_->Calculate(Expression);
  }
  return evaluator_->Value();
}

AnsiString TQRExpr::PrintText() {
  TQREvResult v = Value();
  if (!Mask.empty() && v.IsNumber()) {
    // A mask that FormatFloat rejects must not stop the report; the value then prints as plain
    // text.
    try {
      return FormatFloat(Mask, v.AsDouble());
    } catch (const Exception&) {
    }
  }
  return v.AsText();
}

void TQRExpr::Print(int offsetX, int offsetY) {
  TQRCustomLabel::Print(offsetX, offsetY);
  // The reset belongs here and not in PrintText, because StretchHeight also calls PrintText to
  // measure and would otherwise clear the aggregate before it is printed.
  if (ResetAfterPrint) evaluator_->Reset();
}

// ---------------------------------------------------------------------------
// TQRSysData

ZOT_CLASS_INFO(TQRSysData) {
  DescribeLabel(c);
  c.Property("Data", &TQRSysData::Data);
  c.Property("Text", &TQRSysData::Text);
}

AnsiString TQRSysData::PrintText() {
  TCustomQuickRep* r = ParentReport();
  AnsiString value;
  // Without a report, page and record numbers come out as 0 and the title as empty. The clock is
  // read anew at each call.
  switch (Data) {
    case qrsTime: value = TimeToStr(Time()); break;
    case qrsDate: value = DateToStr(Date()); break;
    case qrsDateTime: value = DateTimeToStr(Now()); break;
    case qrsPageNumber: value = IntToStr(r ? r->PageNumber() : 0); break;
    case qrsReportTitle: value = r ? r->ReportTitle() : AnsiString(); break;
    case qrsDetailCount: value = IntToStr(r ? r->RecordCount() : 0); break;
    case qrsDetailNo: value = IntToStr(r ? r->RecordNumber() : 0); break;
  }
  return Text + value;
}

// ---------------------------------------------------------------------------
// TQRMemo

ZOT_CLASS_INFO(TQRMemo) {
  DescribeLabel(c);
  c.Property("Lines", &TQRCustomLabel::Lines, &TQRCustomLabel::SetLines);
}

TQRMemo::TQRMemo(TComponent* owner) : TQRCustomLabel(owner) { AutoSize = false; }

AnsiString TQRMemo::PrintText() {
  AnsiString s;
  for (int i = 0; i < Lines()->Count(); ++i) {
    // The break goes before each line but the first, so there is no trailing break, and a memo of
    // one line wraps only when WordWrap asks for it.
    if (i) s += '\n';
    s += Lines()->Strings(i);
  }
  return s;
}

// ---------------------------------------------------------------------------
// TQRExprMemo

ZOT_CLASS_INFO(TQRExprMemo) {
  DescribeLabel(c);
  c.Property("Lines", &TQRCustomLabel::Lines, &TQRCustomLabel::SetLines);
  c.Property("RemoveBlankLines", &TQRExprMemo::RemoveBlankLines);
}

TQRExprMemo::TQRExprMemo(TComponent* owner) : TQRCustomLabel(owner) { AutoSize = false; }

// An unclosed brace is printed as written.
AnsiString TQRExprMemo::PrintText() {
  TCustomQuickRep* r = ParentReport();
  TQREvaluator ev;
  if (r) r->SetupEvaluator(ev);
  AnsiString out;
  bool first = true;
  for (int i = 0; i < Lines()->Count(); ++i) {
    const AnsiString line = Lines()->Strings(i);
    AnsiString text;
    std::size_t pos = 0;
    // Copies plain text and replaces each braced part. In "Total: {1+2} pcs" the braces are at 7
    // and 11: "Total: " is copied, "1+2" is evaluated, and the scan goes on at 12 with " pcs".
    for (;;) {
      std::size_t open = line.find('{', pos);
      // Without an opening brace the result is also "not found", so the one test below covers both
      // a missing and an unclosed brace. An expression ends at the first closing brace.
      std::size_t close = open == AnsiString::npos ? open : line.find('}', open);
      if (close == AnsiString::npos) {
        text += line.substr(pos);
        break;
      }
      text += line.substr(pos, open - pos);
      text += ev.Calculate(std::string_view(line).substr(open + 1, close - open - 1)).AsText();
      pos = close + 1;
    }
    // Tested after the replacement, so a line whose expressions all come out empty disappears too.
    // The flag stays set until a line is kept, so skipped lines at the top leave no leading break.
    if (RemoveBlankLines && Trim(text).empty()) continue;
    if (!first) out += '\n';
    out += text;
    first = false;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Pictures and shapes

ZOT_CLASS_INFO(TQRImage) {
  c.Property("AutoSize", &TQRImage::AutoSize);
  c.Property("Center", &TQRImage::Center);
  c.Property("Picture", &TQRImage::Picture, &TQRImage::SetPicture);
  c.Property("Stretch", &TQRImage::Stretch);
}

TQRImage::TQRImage(TComponent* owner) : TQRPrintable(owner), picture_(std::make_unique<TPicture>()) {
  SetBounds(0, 0, 105, 105);
}
TQRImage::~TQRImage() = default;

// A null or empty graphic adds no picture, but the frame is still printed.
void TQRImage::PrintGraphic(TGraphic* graphic, int offsetX, int offsetY) {
  TCustomQuickRep* r = ParentReport();
  TQRPreparedPage* page = r ? r->CurrentPage() : nullptr;
  if (page && graphic && !graphic->Empty()) {
    // The page item needs an image of its own, because TQRDBImage::Print destroys its graphic as
    // soon as it returns.
    auto image = std::make_shared<QImage>(vcl::DrawImageOf(*graphic));
    TQRPageItem it = Place(offsetX, offsetY);
    it.kind = TQRPageItem::kPicture;
    // When stretching, the item keeps the component's rectangle and the whole image is fitted into
    // it.
    if (!Stretch) {
      int w = QRPixelsToTenths(graphic->Width()), h = QRPixelsToTenths(graphic->Height());
      // With AutoSize the picture keeps its full size even beyond the component. Otherwise it is
      // limited to the component, and the image is cropped to match by converting back at 96
      // pixels to 254 tenths: 500 tenths give 188 pixels.
      if (!AutoSize) {
        w = std::min(w, it.W);
        h = std::min(h, it.H);
      }
      // Must run before the item's size is replaced, since it needs the component's size: a width
      // of 278 and a picture of 100 move X by 89.
      if (Center) {
        it.X += (it.W - w) / 2;
        it.Y += (it.H - h) / 2;
      }
      // Without stretching the picture keeps its size; the part outside the
      // component is cut off.
      if (w < QRPixelsToTenths(graphic->Width()) || h < QRPixelsToTenths(graphic->Height()))
        *image = image->copy(0, 0, std::max(1, w * 96 / 254), std::max(1, h * 96 / 254));
      it.W = w;
      it.H = h;
    }
    it.Image = std::move(image);
    page->Items.push_back(std::move(it));
  }
  PrintFrame(offsetX, offsetY);
}

void TQRImage::Print(int offsetX, int offsetY) { PrintGraphic(picture_->Graphic(), offsetX, offsetY); }

ZOT_CLASS_INFO(TQRDBImage) {
  c.Property("DataField", &TQRDBImage::DataField);
  c.Property("DataSet", &TQRDBImage::DataSet, &TQRDBImage::SetDataSet);
}

void TQRDBImage::SetDataSet(TDataSet* value) {
  dataset_ = value;
  if (value) value->FreeNotification(this);
}

void TQRDBImage::Notification(TComponent* component, TOperation operation) {
  TQRImage::Notification(component, operation);
  if (operation == opRemove && component == dataset_) dataset_ = nullptr;
}

// The field's bytes as a BMP or JPEG picture; anything else prints nothing.
void TQRDBImage::Print(int offsetX, int offsetY) {
  // The field is looked up at each print, so this class needs no Prepare.
  TField* f = dataset_ && dataset_->Active() ? dataset_->FindField(DataField) : nullptr;
  std::unique_ptr<TGraphic> g;
  if (f && !f->IsNull()) {
    AnsiString bytes = f->AsString();
    // The leading bytes choose the decoder: "BM" for a bitmap, FF D8 for a JPEG.
    if (bytes.size() > 2 && bytes[0] == 'B' && bytes[1] == 'M') g = std::make_unique<TBitmap>();
    else if (bytes.size() > 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
             static_cast<unsigned char>(bytes[1]) == 0xD8)
      g = std::make_unique<TJPEGImage>();
    if (g) {
      try {
        TStringStream s(bytes);
        g->LoadFromStream(&s);
      } catch (const Exception&) {
        // Damaged picture data is treated like an empty field: PrintGraphic gets null and the
        // report goes on.
        g.reset();
      }
    }
  }
  PrintGraphic(g.get(), offsetX, offsetY);
}

ZOT_CLASS_INFO(TQRShape) {
  c.Property("Brush", &TQRShape::Brush, &TQRShape::SetBrush);
  c.Property("Pen", &TQRShape::Pen, &TQRShape::SetPen);
  c.Property("Shape", &TQRShape::Shape);
}

TQRShape::TQRShape(TComponent* owner)
    : TQRPrintable(owner), pen_(std::make_unique<TPen>()), brush_(std::make_unique<TBrush>()) {
  SetBounds(0, 0, 65, 65);
}
TQRShape::~TQRShape() = default;

void TQRShape::Print(int offsetX, int offsetY) {
  TCustomQuickRep* r = ParentReport();
  TQRPreparedPage* page = r ? r->CurrentPage() : nullptr;
  if (!page) return;
  TQRPageItem it = Place(offsetX, offsetY);
  it.Pen = pen_->Color();
  // Width 0 stands for no outline and clNone for no fill; a visible pen is at least 0.1 mm wide.
  it.PenWidth = pen_->Style() == psClear ? 0 : std::max(1, QRPixelsToTenths(pen_->Width()));
  it.Back = brush_->Style() == bsClear ? clNone : brush_->Color();
  switch (Shape) {
    case qrsRectangle: it.kind = TQRPageItem::kRectangle; break;
    case qrsCircle: it.kind = TQRPageItem::kEllipse; break;
    // A line is an item with one side of zero, placed through the middle of the component: Y 100
    // with H 170 becomes Y 185 with H 0.
    case qrsHorLine:
      it.kind = TQRPageItem::kLine;
      it.Y += it.H / 2;
      it.H = 0;
      break;
    case qrsVertLine:
      it.kind = TQRPageItem::kLine;
      it.X += it.W / 2;
      it.W = 0;
      break;
    // These two are drawn as a frame with only two sides: 2 and 8 for top and bottom, 1 and 4 for
    // left and right.
    case qrsTopAndBottom:
    case qrsRightAndLeft:
      it.kind = TQRPageItem::kFrame;
      it.Sides = Shape == qrsTopAndBottom ? (2 | 8) : (1 | 4);
      break;
  }
  page->Items.push_back(std::move(it));
}
