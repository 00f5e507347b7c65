// TfmDynTips: a small always-on-top tool window that scrolls tips (the
// keyboard shortcuts of the active user window). The main window fills and
// drives it; closing the window only hides it and switches the tips off.
#pragma once

#include <functional>
#include <memory>

#include "platform/vcl/forms.h"

class TPopupMenu;
class TStringList;
class TTimer;

// The scrolling lines of the tips window: lines move upwards one pixel per
// tick over the info-tip colours and begin again when all have passed.
class TTipsPanel : public TCustomControl {
  ZOT_CLASS(TTipsPanel, TCustomControl)
 public:
  explicit TTipsPanel(TComponent* owner);
  ~TTipsPanel() override;
  TStringList* Lines() const noexcept { return lines_.get(); }
  bool Active() const noexcept { return active_; }
  void SetActive(bool value);
  int Interval() const;
  void SetInterval(int ms);
  int Offset() const noexcept { return offset_; }
  void PaintWidget(QPainter& painter) override;

 private:
  std::unique_ptr<TStringList> lines_;
  TTimer* timer_;
  bool active_ = false;
  int offset_ = 0;
};

class TfmDynTips : public TForm {
  ZOT_CLASS(TfmDynTips, TForm)
 public:
  explicit TfmDynTips(TComponent* owner);
  ~TfmDynTips() override;

  // Stops the scrolling and appends a line.
  void AddTip(const AnsiString& text);
  // Stops the scrolling and removes every line.
  void ClearTips();
  // Starts the scrolling, only while the window is visible.
  void StartTips();
  // Shows the window above the others without taking the focus from the
  // window the user works in (its shortcuts are what the tips tell).
  void ShowInactive();
  void StopTips();
  // Sorts the lines (locale order, case ignored).
  void SortTips();
  void SetSpeed(int intervalMs);
  bool IsRunning() const;
  int TipCount() const;
  AnsiString Tip(int index) const;

  // Called when the user closes the window (the main window switches the
  // tips off).
  std::function<void()> OnTipsClosed;

  TTipsPanel* TipsPanel;
  // The context menu (the main window puts its tip actions in it).
  TPopupMenu* PopupMenu1;
};

extern TfmDynTips* fmDynTips;
