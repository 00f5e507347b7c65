// The control bar: bands (the bar's child controls) laid out in rows, each
// after its grabber; dragging a grabber moves the band to another place or
// row. The layout runs whenever a band is added, moved or resized (the
// control layer tells the bar), when the bar is resized and after the bar
// is read from a form file.
#include "platform/vcl/controlbar.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <map>
#include <vector>

#include "platform/rtl/classinfo.h"
#include "platform/vcl/qtbridge_controls.h"
#include "platform/vcl/qtbridge_graphics.h"

ZOT_CLASS_INFO(TCustomControlBar) {}

ZOT_CLASS_INFO(TControlBar) {
  c.Property("AutoDock", &TCustomControlBar::AutoDock);
  c.Property("AutoDrag", &TCustomControlBar::AutoDrag);
  c.Property("AutoSize", &TCustomControlBar::AutoSize, &TCustomControlBar::SetAutoSize);
  c.Property("Picture", &TCustomControlBar::Picture, &TCustomControlBar::SetPicture);
  c.Property("RowSize", &TCustomControlBar::RowSize, &TCustomControlBar::SetRowSize);
  c.Property("RowSnap", &TCustomControlBar::RowSnap, &TCustomControlBar::SetRowSnap);
}

TCustomControlBar::TCustomControlBar(TComponent* owner)
    : TCustomControl(owner), picture_(std::make_unique<TPicture>()) {
  picture_->OnChange = [this](TObject*) { Invalidate(); };
  Widget()->setFocusPolicy(Qt::NoFocus);
  SetColor(clBtnFace);
  SetParentColor(false);
  SetBounds(0, 0, 100, 50);
}

TCustomControlBar::~TCustomControlBar() { Destroying(); }

void TCustomControlBar::SetRowSize(int value) {
  value = std::max(value, 1);
  if (value == row_size_) return;
  row_size_ = value;
  ArrangeBands();
}

void TCustomControlBar::SetRowSnap(bool value) {
  if (value == row_snap_) return;
  row_snap_ = value;
  ArrangeBands();
}

void TCustomControlBar::SetAutoSize(bool value) {
  if (value == auto_size_) return;
  auto_size_ = value;
  ArrangeBands();
}

void TCustomControlBar::Loaded() {
  TCustomControl::Loaded();
  ArrangeBands();
}

void TCustomControlBar::AlignControls(TRect rect) {
  TCustomControl::AlignControls(rect);
  ArrangeBands();
}

// A band added in code starts a row of its own below the others (its
// bounds, set next, then place it); bands read from a form file keep theirs.
void TCustomControlBar::AttachChildWidget(TControl* control) {
  TCustomControl::AttachChildWidget(control);
  if (!ComponentState().Contains(csLoading) && !control->ComponentState().Contains(csLoading) &&
      control->Align() == alNone) {
    arranging_ = true;
    control->SetBounds(control->Left(), rows_height_ + kBandMargin, control->Width(), control->Height());
    arranging_ = false;
  }
  ArrangeBands();
}

void TCustomControlBar::DetachChildWidget(TControl* control) {
  TCustomControl::DetachChildWidget(control);
  if (dragging_ == control) dragging_ = nullptr;
  ArrangeBands();
}

// Rows are taken from the bands' Top (a row is RowSize high; a band belongs
// to the row its top half starts in), in order of Top; empty rows close up.
// Within a row bands keep the order of their Left and move right as far as
// needed not to overlap the band before and its grabber. A row is as high as
// its tallest band needs (with RowSnap a whole number of RowSize).
void TCustomControlBar::ArrangeBands() {
  if (arranging_ || ComponentState().Contains(csLoading) || ComponentState().Contains(csDestroying)) return;
  arranging_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{arranging_};

  std::map<int, std::vector<TControl*>> rows;
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (!c->Visible() || c->Align() != alNone) continue;
    int row = std::max(0, (c->Top() - kBandMargin + row_size_ / 2) / row_size_);
    rows[row].push_back(c);
  }
  int y = 0;
  row_count_ = 0;
  for (auto& [index, bands] : rows) {
    std::stable_sort(bands.begin(), bands.end(), [](TControl* a, TControl* b) { return a->Left() < b->Left(); });
    int tallest = 0;
    for (TControl* c : bands) tallest = std::max(tallest, c->Height());
    int height = tallest + 2 * kBandMargin;
    if (row_snap_) height = std::max(1, (height + row_size_ - 1) / row_size_) * row_size_;
    int x = 0;
    for (TControl* c : bands) {
      int left = std::max(c->Left(), x + kGrabberWidth);
      c->SetBounds(left, y + kBandMargin, c->Width(), c->Height());
      x = left + c->Width() + kBandMargin;
    }
    y += height;
    ++row_count_;
  }
  rows_height_ = y;
  if (auto_size_ && Align() != alClient && Align() != alLeft && Align() != alRight) {
    int h = (row_count_ > 0 ? y : row_size_) + (Height() - ClientHeight());
    if (h != Height()) SetHeight(h);
  }
  Invalidate();
}

TControl* TCustomControlBar::BandAtGrabber(int x, int y) const {
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (!c->Visible() || c->Align() != alNone) continue;
    if (x >= c->Left() - kGrabberWidth && x < c->Left() && y >= c->Top() - kBandMargin &&
        y < c->Top() + c->Height() + kBandMargin)
      return c;
  }
  return nullptr;
}

void TCustomControlBar::MoveBand(TControl* band, int x, int y) {
  if (!band || band->Parent() != this) return;
  TRect r = Bounds(std::max(0, x) + kGrabberWidth, std::max(0, y) + kBandMargin, band->Width(), band->Height());
  if (OnBandMove) OnBandMove(this, band, r);
  // The layout then puts it in the row of its Top, in the order of Left.
  band->SetBounds(r.Left, r.Top, r.Width(), r.Height());
  ArrangeBands();
}

void TCustomControlBar::DoMouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::DoMouseDown(button, shift, x, y);
  if (button != mbLeft || !AutoDrag) return;
  dragging_ = BandAtGrabber(x, y);
  if (dragging_) drag_offset_ = {x - (dragging_->Left() - kGrabberWidth), y - (dragging_->Top() - kBandMargin)};
}

void TCustomControlBar::DoMouseMove(TShiftState shift, int x, int y) {
  TCustomControl::DoMouseMove(shift, x, y);
  if (dragging_ && shift.Contains(ssLeft)) MoveBand(dragging_, x - drag_offset_.X, y - drag_offset_.Y);
}

void TCustomControlBar::DoMouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::DoMouseUp(button, shift, x, y);
  if (button == mbLeft) dragging_ = nullptr;
}

void TCustomControlBar::PaintWidget(QPainter& p) {
  const QRect all = Widget()->rect();
  p.fillRect(all, vcl::ToQColor(Color()));
  if (TGraphic* g = picture_->Graphic(); g && !g->Empty()) {
    QImage image = vcl::DrawImageOf(*g);
    if (!image.isNull()) p.drawTiledPixmap(all, QPixmap::fromImage(image));
  }
  const QColor light = vcl::ToQColor(clBtnHighlight), dark = vcl::ToQColor(clBtnShadow);
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (!c->Visible() || c->Align() != alNone) continue;
    // Two raised ridges in the grabber.
    for (int k = 0; k < 2; ++k) {
      QRect ridge(c->Left() - kGrabberWidth + 2 + k * 4, c->Top() + 1, 3, std::max(1, c->Height() - 2));
      vcl::Frame3D(p, ridge, light, dark, 1);
    }
  }
}
