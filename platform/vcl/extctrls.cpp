// Panels, bevels, images and shapes draw themselves with QPainter; the
// splitter resizes its neighbour; radio groups keep QRadioButtons in columns;
// notebooks stack their pages; the timer runs a QTimer.
#include "platform/vcl/extctrls.h"

#include <QGroupBox>
#include <QPainter>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <algorithm>

#include "platform/rtl/classinfo.h"
#include "platform/vcl/qtbridge_controls.h"
#include "platform/vcl/qtbridge_graphics.h"

namespace {

using vcl::Frame3D;

QColor Sys(TColor c) { return vcl::ToQColor(c); }

}  // namespace

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TCustomPanel) {}

// The registered names bind to accessors declared on TCustomPanel and TControl. TCustomPanel
// itself registers nothing, so a class derived straight from it chooses for itself what to
// publish.
ZOT_CLASS_INFO(TPanel) {
  c.Property("Alignment", &TCustomPanel::Alignment, &TCustomPanel::SetAlignment);
  c.Property("BevelInner", &TCustomPanel::BevelInner, &TCustomPanel::SetBevelInner);
  c.Property("BevelOuter", &TCustomPanel::BevelOuter, &TCustomPanel::SetBevelOuter);
  c.Property("BevelWidth", &TCustomPanel::BevelWidth, &TCustomPanel::SetBevelWidth);
  c.Property("BorderStyle", &TCustomPanel::BorderStyle, &TCustomPanel::SetBorderStyle);
  c.Property("BorderWidth", &TCustomPanel::BorderWidth, &TCustomPanel::SetBorderWidth);
  c.Property("Caption", &TControl::Caption, &TControl::SetCaption);
  c.Property("FullRepaint", &TCustomPanel::FullRepaint);
  c.Property("Locked", &TCustomPanel::Locked);
}

TCustomPanel::TCustomPanel(TComponent* owner) : TCustomControl(owner) {
  Widget()->setFocusPolicy(Qt::NoFocus);
  SetColor(clBtnFace);
  SetParentColor(false);
  SetBounds(0, 0, 185, 41);
}

// Shared by the setters whose value feeds AlignRect: the aligned children must be laid out again
// as well as the panel repainted. SetAlignment only invalidates, because moving the caption leaves
// the children's area alone.
void TCustomPanel::Changed() {
  Invalidate();
  Realign();
}

void TCustomPanel::SetAlignment(TAlignment value) {
  if (value == alignment_) return;
  alignment_ = value;
  Invalidate();
}
void TCustomPanel::SetBevelInner(TPanelBevel value) {
  if (value == bevel_inner_) return;
  bevel_inner_ = value;
  Changed();
}
void TCustomPanel::SetBevelOuter(TPanelBevel value) {
  if (value == bevel_outer_) return;
  bevel_outer_ = value;
  Changed();
}
void TCustomPanel::SetBevelWidth(int value) {
  // A width below 1 is ignored rather than clamped, so the old width stays. To have no bevel, set
  // the bevel kinds to bvNone.
  if (value == bevel_width_ || value < 1) return;
  bevel_width_ = value;
  Changed();
}
void TCustomPanel::SetBorderWidth(int value) {
  if (value == border_width_ || value < 0) return;
  border_width_ = value;
  Changed();
}
void TCustomPanel::SetBorderStyle(TBorderStyle value) {
  if (value == border_style_) return;
  border_style_ = value;
  Changed();
}

// The area left for aligned children, inside the border and both bevels. With border width 2,
// bsSingle, a raised outer bevel of width 1 and no inner one, the inset is 2 + 1 + 1 = 4, so a 185
// by 41 panel gives (4, 4, 181, 37). On a panel too small for its inset, std::max keeps right and
// bottom from falling below left and top.
TRect TCustomPanel::AlignRect() const {
  int inset = border_width_ + (border_style_ == bsSingle ? 1 : 0);
  if (bevel_outer_ != bvNone) inset += bevel_width_;
  if (bevel_inner_ != bvNone) inset += bevel_width_;
  return Rect(inset, inset, std::max(inset, Width() - inset), std::max(inset, Height() - inset));
}

void TCustomPanel::PaintWidget(QPainter& p) {
  QRect r = Widget()->rect();
  p.fillRect(r, Sys(Color()));
  if (border_style_ == bsSingle) Frame3D(p, r, Sys(clWindowFrame), Sys(clWindowFrame), 1);
  auto bevel = [&](TPanelBevel b) {
    if (b == bvNone) return;
    // bvSpace draws nothing but still takes up the bevel width, as AlignRect counts it for every
    // kind except bvNone. Keep the two in step, or children and painted edges will disagree.
    if (b == bvSpace) {
      r.adjust(bevel_width_, bevel_width_, -bevel_width_, -bevel_width_);
      return;
    }
    QColor hi = Sys(clBtnHighlight), sh = Sys(clBtnShadow);
    Frame3D(p, r, b == bvRaised ? hi : sh, b == bvRaised ? sh : hi, bevel_width_);
  };
  bevel(bevel_outer_);
  r.adjust(border_width_, border_width_, -border_width_, -border_width_);
  bevel(bevel_inner_);
  AnsiString caption = Caption();
  if (!caption.empty()) {
    p.setFont(Widget()->font());
    p.setPen(Sys(Font()->Color()));
    Qt::Alignment h = alignment_ == taLeftJustify    ? Qt::AlignLeft
                      : alignment_ == taRightJustify ? Qt::AlignRight
                                                     : Qt::AlignHCenter;
    // TextShowMnemonic makes Qt treat "&" as a prefix that underlines the next character, so a
    // literal ampersand in a caption has to be written "&&".
    p.drawText(r, static_cast<int>(h | Qt::AlignVCenter | Qt::TextShowMnemonic), QStringFromAnsi(caption));
  }
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TBevel) {
  c.Property("Shape", &TBevel::Shape, &TBevel::SetShape);
  c.Property("Style", &TBevel::Style, &TBevel::SetStyle);
}

TBevel::TBevel(TComponent* owner) : TGraphicControl(owner) { SetBounds(0, 0, 50, 50); }

void TBevel::SetShape(TBevelShape value) {
  if (value == shape_) return;
  shape_ = value;
  Invalidate();
}

void TBevel::SetStyle(TBevelStyle value) {
  if (value == style_) return;
  style_ = value;
  Invalidate();
}

// Two tones make the relief: c1 is used for the upper or left line and c2 for the one beside it,
// and bsLowered swaps highlight and shadow. w and h are the last pixel column and row, not the
// size.
void TBevel::PaintWidget(QPainter& p) {
  QColor c1 = Sys(style_ == bsLowered ? clBtnShadow : clBtnHighlight);
  QColor c2 = Sys(style_ == bsLowered ? clBtnHighlight : clBtnShadow);
  int w = Width() - 1, h = Height() - 1;
  switch (shape_) {
    case bsBox: {
      QRect r(0, 0, Width(), Height());
      Frame3D(p, r, c1, c2, 1);
      break;
    }
    // Two one-pixel frames of a single colour each, shifted by one pixel, give an etched groove.
    // At 50 by 50 the first covers pixels 0 to 48 and the second 1 to 49. The second is drawn
    // last, so it wins where they cross.
    case bsFrame: {
      QRect r(0, 0, Width() - 1, Height() - 1);
      Frame3D(p, r, c1, c1, 1);
      QRect r2(1, 1, Width() - 1, Height() - 1);
      Frame3D(p, r2, c2, c2, 1);
      break;
    }
    case bsTopLine:
      p.setPen(c1);
      p.drawLine(0, 0, w, 0);
      p.setPen(c2);
      p.drawLine(0, 1, w, 1);
      break;
    case bsBottomLine:
      // The pair occupies the last two rows: with a height of 50, h is 49 and the lines fall on
      // rows 48 and 49.
      p.setPen(c1);
      p.drawLine(0, h - 1, w, h - 1);
      p.setPen(c2);
      p.drawLine(0, h, w, h);
      break;
    case bsLeftLine:
      p.setPen(c1);
      p.drawLine(0, 0, 0, h);
      p.setPen(c2);
      p.drawLine(1, 0, 1, h);
      break;
    case bsRightLine:
      p.setPen(c1);
      p.drawLine(w - 1, 0, w - 1, h);
      p.setPen(c2);
      p.drawLine(w, 0, w, h);
      break;
    case bsSpacer: break;
  }
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TPaintBox) {
  c.Property("Caption", &TControl::Caption, &TControl::SetCaption);
  c.Event("OnPaint", &TPaintBox::OnPaint);
}

TPaintBox::TPaintBox(TComponent* owner) : TGraphicControl(owner), canvas_(std::make_unique<TCanvas>()) {
  SetBounds(0, 0, 105, 105);
}

TPaintBox::~TPaintBox() = default;

// The canvas borrows Qt's painter just for the length of OnPaint. Font and brush colour are set
// again on each paint, so what a handler changed there last time does not carry over.
void TPaintBox::PaintWidget(QPainter& painter) {
  canvas_->SetFont(Font());
  canvas_->Brush()->SetColor(Color());
  canvas_->SetPainter(&painter, Rect(0, 0, Width(), Height()));
  // The painter must be detached on both ways out. It is gone once painting ends, and a canvas
  // still holding it after an exception would point at a dead object.
  try {
    if (OnPaint) OnPaint(this);
  } catch (...) {
    canvas_->SetPainter(nullptr, TRect());
    throw;
  }
  canvas_->SetPainter(nullptr, TRect());
}

ZOT_CLASS_INFO(TImage) {
  c.Property("AutoSize", &TImage::AutoSize, &TImage::SetAutoSize);
  c.Property("Center", &TImage::Center, &TImage::SetCenter);
  c.Property("Picture", &TImage::Picture, &TImage::SetPicture);
  c.Property("Proportional", &TImage::Proportional, &TImage::SetProportional);
  c.Property("Stretch", &TImage::Stretch, &TImage::SetStretch);
  c.Property("Transparent", &TImage::Transparent, &TImage::SetTransparent);
}

TImage::TImage(TComponent* owner) : TGraphicControl(owner), picture_(std::make_unique<TPicture>()) {
  picture_->OnChange = [this](TObject*) { PictureChanged(); };
  SetBounds(0, 0, 105, 105);
}

TImage::~TImage() = default;

// Runs when the picture reports a change and when AutoSize is switched. A picture without a size
// leaves the bounds alone, so clearing it does not collapse the control to nothing.
void TImage::PictureChanged() {
  if (auto_size_ && picture_->Width() > 0 && picture_->Height() > 0)
    SetBounds(Left(), Top(), picture_->Width(), picture_->Height());
  Invalidate();
}

void TImage::SetStretch(bool value) {
  if (value != stretch_) {
    stretch_ = value;
    Invalidate();
  }
}
void TImage::SetCenter(bool value) {
  if (value != center_) {
    center_ = value;
    Invalidate();
  }
}
void TImage::SetProportional(bool value) {
  if (value != proportional_) {
    proportional_ = value;
    Invalidate();
  }
}
void TImage::SetTransparent(bool value) {
  if (value != transparent_) {
    transparent_ = value;
    Invalidate();
  }
}
void TImage::SetAutoSize(bool value) {
  if (value == auto_size_) return;
  auto_size_ = value;
  PictureChanged();
}

// Picks a target rectangle, then lets Qt scale the image into it. Stretch fills the control, and
// with Proportional it keeps the aspect ratio: a 200 by 100 image in a 105 by 105 control becomes
// 105 by 52. Proportional without Stretch only shrinks images that do not fit and never enlarges
// small ones.
void TImage::PaintWidget(QPainter& p) {
  TGraphic* g = picture_->Graphic();
  if (!g || g->Empty()) return;
  const QImage& img = g->Image().image;
  QRect dest(0, 0, img.width(), img.height());
  if (stretch_) {
    dest = QRect(0, 0, Width(), Height());
    if (proportional_) {
      QSize s = img.size().scaled(Width(), Height(), Qt::KeepAspectRatio);
      dest = QRect(0, 0, s.width(), s.height());
    }
  } else if (proportional_ && (img.width() > Width() || img.height() > Height())) {
    QSize s = img.size().scaled(Width(), Height(), Qt::KeepAspectRatio);
    dest = QRect(0, 0, s.width(), s.height());
  }
  // The 105 by 52 image above would start at y = (105 - 52) / 2 = 26. An image larger than the
  // control gets a negative offset, which shows its middle part.
  if (center_) dest.moveTo((Width() - dest.width()) / 2, (Height() - dest.height()) / 2);
  p.drawImage(dest, img);
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TShape) {
  c.Property("Brush", &TShape::Brush, &TShape::SetBrush);
  c.Property("Pen", &TShape::Pen, &TShape::SetPen);
  c.Property("Shape", &TShape::Shape, &TShape::SetShape);
}

TShape::TShape(TComponent* owner)
    : TGraphicControl(owner), brush_(std::make_unique<TBrush>()), pen_(std::make_unique<TPen>()) {
  // The brush and pen can be edited in place through their own setters, without passing through
  // the shape, so their change events are what triggers the repaint.
  brush_->OnChange = [this](TObject*) { Invalidate(); };
  pen_->OnChange = [this](TObject*) { Invalidate(); };
  SetBounds(0, 0, 65, 65);
}

TShape::~TShape() = default;

void TShape::SetShape(TShapeType value) {
  if (value == shape_) return;
  shape_ = value;
  Invalidate();
}

void TShape::PaintWidget(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing, shape_ == stEllipse || shape_ == stCircle);
  if (pen_->Style() == psClear) p.setPen(Qt::NoPen);
  else {
    QPen pen(Sys(pen_->Color()));
    pen.setWidth(pen_->Width());
    // Indexed by the numeric value of the pen style, so the order must follow that enumeration.
    // The brush table below works the same way.
    static const Qt::PenStyle styles[] = {Qt::SolidLine,      Qt::DashLine, Qt::DotLine,  Qt::DashDotLine,
                                          Qt::DashDotDotLine, Qt::NoPen,    Qt::SolidLine};
    pen.setStyle(styles[pen_->Style()]);
    p.setPen(pen);
  }
  if (brush_->Style() == bsClear) p.setBrush(Qt::NoBrush);
  else {
    static const Qt::BrushStyle styles[] = {Qt::SolidPattern, Qt::NoBrush,         Qt::HorPattern,
                                            Qt::VerPattern,   Qt::FDiagPattern,    Qt::BDiagPattern,
                                            Qt::CrossPattern, Qt::DiagCrossPattern};
    p.setBrush(QBrush(Sys(brush_->Color()), styles[brush_->Style()]));
  }
  // Qt centres an outline on the rectangle's edge, so the rectangle is pulled in by the pen width
  // to keep the whole stroke inside. At width 65 with a pen of 3, x is 1 and w is 62: the left
  // stroke covers pixels 0 to 2 and the right one 62 to 64.
  int pw = pen_->Style() == psClear ? 0 : pen_->Width();
  int x = pw / 2, y = pw / 2, w = Width() - pw, h = Height() - pw;
  // The equal-sided shapes use the largest square that fits, centred along the longer side. At 100
  // by 60 with a pen of 1, w is 99 and h is 59, so the side is 59 and x moves to 20.
  if (shape_ == stSquare || shape_ == stRoundSquare || shape_ == stCircle) {
    int m = std::min(w, h);
    x += (w - m) / 2;
    y += (h - m) / 2;
    w = h = m;
  }
  QRect r(x, y, std::max(w, 0), std::max(h, 0));
  switch (shape_) {
    case stRectangle:
    case stSquare: p.drawRect(r); break;
    case stRoundRect:
    case stRoundSquare: {
      int radius = std::min(w, h) / 4;
      p.drawRoundedRect(r, radius, radius);
      break;
    }
    default: p.drawEllipse(r); break;
  }
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TSplitter) {
  c.Property("AutoSnap", &TSplitter::AutoSnap);
  c.Property("Beveled", &TSplitter::Beveled);
  c.Property("MinSize", &TSplitter::MinSize);
  c.Property("ResizeStyle", &TSplitter::ResizeStyle);
  c.Event("OnCanResize", &TSplitter::OnCanResize);
  c.Event("OnMoved", &TSplitter::OnMoved);
}

TSplitter::TSplitter(TComponent* owner) : TGraphicControl(owner) {
  SetAlign(alLeft);
  SetBounds(0, 0, 3, 100);
  SetCursor(crHSplit);
}

// Finds the control a drag will resize: a visible sibling with the splitter's own alignment whose
// edge meets the splitter exactly. For alLeft, a neighbour at 0 with width 120 matches a splitter
// at 120, while a gap of one pixel does not. If several touch, the last in the parent's order
// wins. Other alignments, or no parent, give nullptr.
TControl* TSplitter::FindResizeControl() const {
  TWinControl* parent = Parent();
  if (!parent) return nullptr;
  TAlign a = Align();
  TControl* best = nullptr;
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* c = parent->Controls(i);
    if (c == this || !c->Visible() || c->Align() != a) continue;
    bool touches = false;
    switch (a) {
      case alLeft: touches = c->Left() + c->Width() == Left(); break;
      case alRight: touches = c->Left() == Left() + Width(); break;
      case alTop: touches = c->Top() + c->Height() == Top(); break;
      case alBottom: touches = c->Top() == Top() + Height(); break;
      default: break;
    }
    if (touches) best = c;
  }
  return best;
}

void TSplitter::DoMouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TGraphicControl::DoMouseDown(button, shift, x, y);
  if (button != mbLeft) return;
  sizing_ = FindResizeControl();
  bool horizontal = Align() == alLeft || Align() == alRight;
  // Positions are kept in screen coordinates because the splitter can itself move as its neighbour
  // is resized, which would shift client coordinates during the drag.
  TPoint g = ClientToScreen({x, y});
  down_pos_ = horizontal ? g.X : g.Y;
  if (sizing_) start_size_ = horizontal ? sizing_->Width() : sizing_->Height();
}

void TSplitter::DoMouseMove(TShiftState shift, int x, int y) {
  TGraphicControl::DoMouseMove(shift, x, y);
  if (!sizing_ || !shift.Contains(ssLeft)) return;
  bool horizontal = Align() == alLeft || Align() == alRight;
  TPoint g = ClientToScreen({x, y});
  int delta = (horizontal ? g.X : g.Y) - down_pos_;
  // A neighbour on the right or bottom grows when the mouse moves left or up. Starting from 100, a
  // drag of 30 to the left gives -30, turned into 30, so the new size is 130.
  if (Align() == alRight || Align() == alBottom) delta = -delta;
  // The size is worked out from the start of the drag, not from the previous move, so clamped or
  // refused steps do not add up to an error. When OnCanResize refuses, the neighbour keeps its
  // current size and the next move asks again.
  int size = std::max(start_size_ + delta, MinSize);
  bool accept = true;
  if (OnCanResize) OnCanResize(this, size, accept);
  if (!accept) return;
  if (horizontal) sizing_->SetWidth(size);
  else sizing_->SetHeight(size);
}

void TSplitter::DoMouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TGraphicControl::DoMouseUp(button, shift, x, y);
  if (sizing_ && button == mbLeft) {
    // Cleared before the event, so that mouse moves arriving while the handler runs no longer
    // resize anything. OnMoved follows a left-button release whenever a neighbour was found, even
    // if its size did not change.
    sizing_ = nullptr;
    if (OnMoved) OnMoved(this);
  }
}

void TSplitter::PaintWidget(QPainter& p) {
  p.fillRect(Widget()->rect(), Sys(Color()));
  if (Beveled) {
    QRect r = Widget()->rect();
    Frame3D(p, r, Sys(clBtnHighlight), Sys(clBtnShadow), 1);
  }
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TCustomRadioGroup) {}

ZOT_CLASS_INFO(TRadioGroup) {
  c.Property("Caption", &TControl::Caption, &TControl::SetCaption);
  c.Property("Columns", &TCustomRadioGroup::Columns, &TCustomRadioGroup::SetColumns);
  c.Property("ItemIndex", &TCustomRadioGroup::ItemIndex, &TCustomRadioGroup::SetItemIndex);
  c.Property("Items", &TCustomRadioGroup::Items, &TCustomRadioGroup::SetItems);
}

TCustomRadioGroup::TCustomRadioGroup(TComponent* owner)
    : TCustomGroupBox(owner), items_(std::make_unique<TStringList>()) {
  // Keeps the buttons in step with the list. While loading, the index may have been read before
  // the items, so nothing is corrected until Loaded. Afterwards an index past the end moves to the
  // last item without raising Click: removing one of three items with index 2 selected leaves 1,
  // and an empty list leaves -1.
  items_->OnChange = [this](TObject*) {
    if (ComponentState().Contains(csLoading)) return;
    if (item_index_ >= items_->Count()) item_index_ = items_->Count() - 1;
    UpdateButtons();
  };
}

// The handler captures this, so it is removed before the members are destroyed. Otherwise a change
// reported by the dying list would reach a group that is partly gone.
TCustomRadioGroup::~TCustomRadioGroup() { items_->OnChange = nullptr; }

QRadioButton* TCustomRadioGroup::ButtonWidget(int index) const {
  return index >= 0 && index < static_cast<int>(buttons_.size()) ? buttons_[static_cast<std::size_t>(index)]
                                                                 : nullptr;
}

// Buttons are added and removed only at the end and then relabelled, so the index each click
// handler captured stays right whichever item was inserted or deleted.
void TCustomRadioGroup::UpdateButtons() {
  updating_ = true;
  while (buttons_.size() > static_cast<std::size_t>(items_->Count())) {
    delete buttons_.back();
    buttons_.pop_back();
  }
  while (buttons_.size() < static_cast<std::size_t>(items_->Count())) {
    auto* b = new QRadioButton(Widget());
    int index = static_cast<int>(buttons_.size());
    QObject::connect(b, &QRadioButton::clicked, b, [this, index] { ButtonClicked(index); });
    b->setFocusPolicy(Qt::StrongFocus);
    b->show();
    buttons_.push_back(b);
  }
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    buttons_[i]->setText(QStringFromAnsi(items_->Strings(static_cast<int>(i))));
    buttons_[i]->setFont(Widget()->font());
    // Qt will not let the checked button of an exclusive group be unchecked directly, so
    // exclusiveness is lifted while the state is set. Without this, ItemIndex -1 would leave the
    // old button checked.
    buttons_[i]->setAutoExclusive(false);
    buttons_[i]->setChecked(static_cast<int>(i) == item_index_);
    buttons_[i]->setAutoExclusive(true);
  }
  updating_ = false;
  ArrangeButtons();
}

// Fills column by column, with the row count rounded up. Five items in two columns give (5 + 2 -
// 1) / 2 = 3 rows, so item 3 lands in column 1, row 0. Each button is at most as high as its size
// hint and is centred in its row.
void TCustomRadioGroup::ArrangeButtons() {
  if (buttons_.empty()) return;
  int cols = std::max(1, columns_);
  int rows = (static_cast<int>(buttons_.size()) + cols - 1) / cols;
  TRect area = AlignRect();
  int colWidth = (area.Width() - 8) / cols;
  int rowHeight = std::max(1, (area.Height() - 4) / rows);
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    int col = static_cast<int>(i) / rows, row = static_cast<int>(i) % rows;
    int h = std::min(rowHeight, buttons_[i]->sizeHint().height());
    buttons_[i]->setGeometry(area.Left + 6 + col * colWidth, area.Top + 2 + row * rowHeight + (rowHeight - h) / 2,
                             colWidth, h);
  }
}

// Handles clicks by the user. The index is stored before Click so that handlers read the new
// selection, and a click on the button already selected raises nothing.
void TCustomRadioGroup::ButtonClicked(int index) {
  if (updating_) return;
  vcl::Guarded(this, [&] {
    if (index == item_index_) return;
    item_index_ = index;
    Click();
  });
}

// While loading the value is stored unchecked, since the items may not be there yet; Loaded checks
// it. Later an index out of range becomes -1. A real change raises Click even when it comes from
// code, so a handler that sets ItemIndex to a different value re-enters itself.
void TCustomRadioGroup::SetItemIndex(int value) {
  if (ComponentState().Contains(csLoading)) {
    item_index_ = value;
    return;
  }
  if (value < -1 || value >= items_->Count()) value = -1;
  if (value == item_index_) return;
  item_index_ = value;
  updating_ = true;
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    buttons_[i]->setAutoExclusive(false);
    buttons_[i]->setChecked(static_cast<int>(i) == value);
    buttons_[i]->setAutoExclusive(true);
  }
  updating_ = false;
  Click();
}

void TCustomRadioGroup::SetColumns(int value) {
  value = std::clamp(value, 1, 16);
  if (value == columns_) return;
  columns_ = value;
  ArrangeButtons();
}

void TCustomRadioGroup::Loaded() {
  TCustomGroupBox::Loaded();
  // Here an index past the end is dropped to -1, unlike the list's change handler, which falls
  // back to the last item.
  if (item_index_ >= items_->Count()) item_index_ = -1;
  UpdateButtons();
}

void TCustomRadioGroup::Resized() {
  TCustomGroupBox::Resized();
  ArrangeButtons();
}

// A new font changes the buttons' size hints, on which their height depends, so they are arranged
// again.
void TCustomRadioGroup::FontChanged() {
  TCustomGroupBox::FontChanged();
  for (QRadioButton* b : buttons_) b->setFont(Widget()->font());
  ArrangeButtons();
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TPage) { c.Property("Caption", &TControl::Caption, &TControl::SetCaption); }

TPage::TPage(TComponent* owner) : TCustomControl(owner) {
  Widget()->setFocusPolicy(Qt::NoFocus);
  SetAlign(alClient);
}

void TPage::SetTextValue(const AnsiString& value) { TCustomControl::SetTextValue(value); }

// The page captions of a notebook, one TPage per line.
class TNotebookPages : public TStrings {
 public:
  explicit TNotebookPages(TNotebook* nb) : nb_(nb) {}
  // Ends only because deleting a page detaches it from the notebook, and DetachChildWidget erases
  // it from page_list_. Delete relies on the same path and does not touch the list itself.
  void Clear() override {
    while (!nb_->page_list_.empty()) delete nb_->page_list_.back();
  }
  void Delete(int index) override {
    Check(index);
    delete nb_->page_list_[static_cast<std::size_t>(index)];
  }
  // SetParent leads to AttachChildWidget, which appends the page to both the list and the widget
  // stack. Both are then reordered alike, as page_list_ and the stack must agree on positions. An
  // index equal to the count appends.
  void Insert(int index, const AnsiString& s) override {
    if (index < 0 || index > GetCount()) Error(rtl::kListIndexError, index);
    auto* page = new TPage(nb_);
    page->SetCaption(s);
    page->SetParent(nb_);
    // New pages go to the end of the notebook's list; move into place.
    auto& list = nb_->page_list_;
    list.erase(std::find(list.begin(), list.end(), page));
    list.insert(list.begin() + index, page);
    auto* stack = static_cast<QStackedWidget*>(nb_->Widget());
    // removeWidget only takes the page out of the stack without deleting it, so the same widget
    // can be inserted again at its place.
    stack->removeWidget(page->Widget());
    stack->insertWidget(index, page->Widget());
    // Reordering can change which widget the stack shows, so the page at the current index is
    // brought forward again. OnPageChanged stays quiet if the number is the same.
    nb_->SetPageIndex(nb_->page_index_);
  }

 protected:
  AnsiString Get(int index) const override {
    Check(index);
    return nb_->page_list_[static_cast<std::size_t>(index)]->Caption();
  }
  int GetCount() const override { return static_cast<int>(nb_->page_list_.size()); }
  void Put(int index, const AnsiString& s) override {
    Check(index);
    nb_->page_list_[static_cast<std::size_t>(index)]->SetCaption(s);
  }

 private:
  void Check(int index) const {
    if (index < 0 || index >= GetCount()) Error(rtl::kListIndexError, index);
  }
  TNotebook* nb_;
};

ZOT_CLASS_INFO(TNotebook) {
  c.Property("ActivePage", &TNotebook::ActivePage, &TNotebook::SetActivePage);
  c.Property("PageIndex", &TNotebook::PageIndex, &TNotebook::SetPageIndex);
  c.Event("OnPageChanged", &TNotebook::OnPageChanged);
}

TNotebook::TNotebook(TComponent* owner)
    : TCustomControl(owner, new QStackedWidget), pages_(std::make_unique<TNotebookPages>(this)) {
  // Form files name the pages' class.
  RegisterClass(TPage::StaticClass());
  Widget()->setFocusPolicy(Qt::NoFocus);
  SetBounds(0, 0, 150, 150);
}

TNotebook::~TNotebook() {
  // Must come before the pages are deleted: the destroying state stops DetachChildWidget from
  // choosing another page and raising OnPageChanged during teardown. The pages go here, while
  // page_list_ still exists for them to be erased from.
  Destroying();
  while (!page_list_.empty()) delete page_list_.back();
}

// Pages go to the list and the widget stack, other controls to the base class. During loading the
// index is not applied, as the page it names may not have arrived; Loaded does it.
void TNotebook::AttachChildWidget(TControl* control) {
  auto* page = ObjectAs<TPage>(control);
  if (!page) {
    TCustomControl::AttachChildWidget(control);
    return;
  }
  page_list_.push_back(page);
  static_cast<QStackedWidget*>(Widget())->addWidget(page->Widget());
  page->Widget()->show();
  if (!ComponentState().Contains(csLoading)) SetPageIndex(page_index_);
}

void TNotebook::DetachChildWidget(TControl* control) {
  // By pointer: a page being destroyed no longer knows its own class.
  auto it = std::find(page_list_.begin(), page_list_.end(), control);
  if (it != page_list_.end()) {
    page_list_.erase(it);
    static_cast<QStackedWidget*>(Widget())->removeWidget(control->Widget());
  }
  TCustomControl::DetachChildWidget(control);
  // Only an index that fell off the end is moved. With three pages and index 2, removing one
  // selects index 1 and raises OnPageChanged. Removing the last remaining page passes -1, which
  // SetPageIndex turns into 0.
  if (!ComponentState().Contains(csDestroying) && page_index_ >= PageCount()) SetPageIndex(PageCount() - 1);
}

int TNotebook::PageCount() const { return static_cast<int>(page_list_.size()); }

TPage* TNotebook::Page(int index) const {
  if (index < 0 || index >= PageCount()) TList::Error(rtl::kListIndexError, index);
  return page_list_[static_cast<std::size_t>(index)];
}

int TNotebook::PageIndex() const { return page_index_; }

// Out-of-range values are clamped rather than refused: with three pages 5 becomes 2 and -1 becomes
// 0, and with no pages the index is 0. The widget is brought forward even if the index is
// unchanged, which Insert, AttachChildWidget and Loaded depend on. OnPageChanged is raised only
// for a new number.
void TNotebook::SetPageIndex(int value) {
  if (ComponentState().Contains(csLoading)) {
    page_index_ = value;
    return;
  }
  if (value < 0 || value >= PageCount()) value = PageCount() > 0 ? std::clamp(value, 0, PageCount() - 1) : 0;
  bool changed = value != page_index_;
  page_index_ = value;
  if (PageCount() > 0)
    static_cast<QStackedWidget*>(Widget())->setCurrentWidget(page_list_[static_cast<std::size_t>(value)]->Widget());
  if (changed && OnPageChanged) OnPageChanged(this);
}

AnsiString TNotebook::ActivePage() const {
  return page_index_ >= 0 && page_index_ < PageCount() ? page_list_[static_cast<std::size_t>(page_index_)]->Caption()
                                                       : AnsiString();
}

// Looks the page up by caption. A caption no page has leaves the current page showing.
void TNotebook::SetActivePage(const AnsiString& value) {
  int i = pages_->IndexOf(value);
  if (i >= 0) SetPageIndex(i);
}

void TNotebook::Loaded() {
  TCustomControl::Loaded();
  SetPageIndex(page_index_);
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TTimer) {
  c.Property("Enabled", &TTimer::Enabled, &TTimer::SetEnabled);
  c.Property("Interval", &TTimer::Interval, &TTimer::SetInterval);
  c.Event("OnTimer", &TTimer::OnTimer);
}

// The QTimer has no Qt parent, so the destructor deletes it, which also ends the connection.
// OnTimer is looked up at each tick, so it may be assigned or cleared while the timer runs.
TTimer::TTimer(TComponent* owner) : TComponent(owner), timer_(new QTimer) {
  QObject::connect(timer_, &QTimer::timeout, timer_, [this] {
    if (OnTimer) vcl::Guarded(this, [this] { OnTimer(this); });
  });
  UpdateTimer();
}

TTimer::~TTimer() { delete timer_; }

// Stopping first means each change of Enabled or Interval begins a full new period: going from
// 1000 to 500 ticks 500 ms after the change. An interval of 0 or less keeps the timer off, whereas
// a QTimer started with 0 would fire continuously from the event loop.
void TTimer::UpdateTimer() {
  timer_->stop();
  if (enabled_ && interval_ > 0 && !ComponentState().Contains(csLoading)) timer_->start(interval_);
}

void TTimer::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  UpdateTimer();
}

void TTimer::SetInterval(int value) {
  if (value == interval_) return;
  interval_ = value;
  UpdateTimer();
}

void TTimer::Loaded() {
  // The base call comes first because it ends the loading state. UpdateTimer would otherwise still
  // see csLoading and leave the timer stopped.
  TComponent::Loaded();
  UpdateTimer();
}
