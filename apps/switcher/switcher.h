// The restart program's only window TfmSwitcher: a picture with a growing
// progress line. Once a second it probes whether the main program still
// holds its single-instance guard "WZOT" (without taking it); as soon as the
// guard is free it starts the main program from this program's directory
// and closes. After the eleventh probe it closes without starting anything.
#pragma once

#include <functional>

#include "platform/vcl/forms.h"

class TImage;
class TLabel;
class TBevel;
class TTimer;

class TfmSwitcher : public TForm {
  ZOT_CLASS(TfmSwitcher, TForm)
 public:
  // Width of the progress line when it is full, and its growth per probe.
  static constexpr int kLineWidth = 360;
  static constexpr int kLineStep = 36;

  explicit TfmSwitcher(TComponent* owner);
  ~TfmSwitcher() override;

  // Fills Copyrights from the program's version block.
  void FormShow(TObject* Sender);
  // One probe (the timer's tick).
  void Timer1Timer(TObject* Sender);

  // Whether the main program still runs: the guard "WZOT" is held.
  std::function<bool()> MainProgramRunning;
  // Starts the main program: <this program's directory>ZOT, no arguments.
  std::function<void()> StartMainProgram;
  // Number of probes made and whether the main program was started.
  int Probes = 0;
  bool Started = false;

  TImage* Image1;
  TLabel* Copyrights;
  TLabel* MsgLabel;
  TBevel* Bevel1;
  TTimer* Timer1;
};

extern TfmSwitcher* fmSwitcher;

// The main program's file: the directory of the running program + "ZOT".
AnsiString MainProgramFile();
