// The splash window TSpWinForm: the program's picture and version while the
// program starts and while a task loads, with a progress line and a message;
// it hides itself after a delay once the main window is up.
#pragma once

#include "platform/vcl/forms.h"

class TImage;
class TLabel;
class TBevel;
class TTimer;

class TSpWinForm : public TForm {
  ZOT_CLASS(TSpWinForm, TForm)
 public:
  // Width of the progress line when it is full.
  static constexpr int kLineWidth = 360;

  explicit TSpWinForm(TComponent* owner);
  ~TSpWinForm() override;

  // Fills the version labels from the program's version block and shows
  // the window, painted at once.
  void ShowSplash();
  // Progress of `n` steps: the line starts empty.
  void SetSteps(int n);
  // One more step done (nothing once all are done): the line grows to
  // (kLineWidth div steps) x done.
  void Step();
  // The full line.
  void Finish();
  void SetMessage(const AnsiString& text);
  // Hides the window `ms` milliseconds from now.
  void HideAfter(int ms);

  int Steps() const noexcept { return steps_; }
  int StepsDone() const noexcept { return done_; }

  TImage* Image1;
  TLabel* Version;
  TLabel* Comments;
  TLabel* Copyrights;
  TLabel* TradeMarks;
  TBevel* Bevel1;
  TLabel* MsgLabel;
  TTimer* Timer1;

 private:
  void RepaintNow();
  void LoadPicture();
  int steps_ = 0;
  int done_ = 0;
};

extern TSpWinForm* SpWinForm;
