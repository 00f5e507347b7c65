// The about box TAboutBox: the program's version information, and on a
// double click a scrolling credits text (a double click on it stops it).
#pragma once

#include "platform/vcl/forms.h"

class TButton;
class TDescView;
class TStringList;
class TTimer;

// A panel that shows its child controls until it is activated; then it hides
// them and scrolls its lines upwards over a white field.
class TCreditsPanel : public TCustomControl {
  ZOT_CLASS(TCreditsPanel, TCustomControl)
 public:
  explicit TCreditsPanel(TComponent* owner);
  ~TCreditsPanel() override;
  TStringList* Lines() const noexcept { return lines_.get(); }
  bool Active() const noexcept { return active_; }
  void SetActive(bool value);
  int Interval() const;
  void SetInterval(int ms);
  // The scrolled distance in pixels since the panel was activated.
  int Offset() const noexcept { return offset_; }
  void PaintWidget(QPainter& painter) override;
  void DoDblClick() override;

 private:
  std::unique_ptr<TStringList> lines_;
  TTimer* timer_;
  bool active_ = false;
  int offset_ = 0;
};

class TAboutBox : public TForm {
  ZOT_CLASS(TAboutBox, TForm)
 public:
  explicit TAboutBox(TComponent* owner);
  ~TAboutBox() override;

  // Rebuilds the information and shows the box modally; the credits stop
  // when it returns.
  void Execute();
  void FillInformation();

  TCreditsPanel* SecretPanel1;
  TDescView* rv2;
  TButton* btOk;
};

extern TAboutBox* AboutBox;
