// The control bar: a container whose child controls are bands laid out in
// rows of RowSize pixels, left to right in the order of their Left, each
// after a grabber by which the user drags it to another place or row. A
// band's Top picks its row (rows without bands close up, also when a band
// leaves); bands never overlap. A band added in code starts a new row at
// the bottom. With AutoSize the bar is as high as its rows.
#pragma once

#include <memory>

#include "platform/vcl/controls.h"
#include "platform/vcl/graphics.h"

ZOT_EVENT(TBandMoveEvent, (TObject * Sender, TControl* Control, TRect& ARect));

class TCustomControlBar : public TCustomControl {
  ZOT_CLASS(TCustomControlBar, TCustomControl)
 public:
  ~TCustomControlBar() override;
  static constexpr int kGrabberWidth = 11;  // the grabber left of each band
  static constexpr int kBandMargin = 2;     // above and below a band in its row
  int RowSize() const noexcept { return row_size_; }
  void SetRowSize(int value);
  bool RowSnap() const noexcept { return row_snap_; }
  void SetRowSnap(bool value);
  bool AutoSize() const noexcept { return auto_size_; }
  void SetAutoSize(bool value);
  bool AutoDrag = true;
  bool AutoDock = true;
  // Drawn tiled under the bands.
  TPicture* Picture() const noexcept { return picture_.get(); }
  void SetPicture(TPicture* value) { picture_->Assign(value); }
  // Told where a band is about to go when the user moves it; may change it.
  // (A handler set in code: macro events take no rectangle.)
  TBandMoveEvent OnBandMove;

  // The number of rows holding bands (after the last layout).
  int RowCount() const noexcept { return row_count_; }
  // Moves a band as a drag does: its grabber's top-left corner to (x, y)
  // of the bar's client area, then lays the bands out again.
  void MoveBand(TControl* band, int x, int y);
  // The band whose grabber is under (x, y), or nullptr.
  TControl* BandAtGrabber(int x, int y) const;
  // Lays the bands out again (a band was moved or resized).
  void ArrangeBands();

  void Loaded() override;
  void DoMouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void DoMouseMove(TShiftState shift, int x, int y) override;
  void DoMouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void PaintWidget(QPainter& painter) override;

 protected:
  explicit TCustomControlBar(TComponent* owner);
  void AlignControls(TRect rect) override;
  void AttachChildWidget(TControl* control) override;
  void DetachChildWidget(TControl* control) override;

 private:
  std::unique_ptr<TPicture> picture_;
  int row_size_ = 26;
  bool row_snap_ = true;
  bool auto_size_ = false;
  int row_count_ = 0;
  int rows_height_ = 0;
  bool arranging_ = false;
  TControl* dragging_ = nullptr;
  TPoint drag_offset_{0, 0};
};

class TControlBar : public TCustomControlBar {
  ZOT_CLASS(TControlBar, TCustomControlBar)
 public:
  explicit TControlBar(TComponent* owner) : TCustomControlBar(owner) {}
};
