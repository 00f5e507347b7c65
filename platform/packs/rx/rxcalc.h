// The calculator dialog: TCalculatorForm (the window: displays, keypad,
// memory keys, precision) over TCalcEngine, and TRxCalculator, the
// non-visual component that runs it modally and keeps its value, memory and
// precision between runs.
#pragma once

#include <memory>

#include "platform/packs/rx/calcengine.h"
#include "platform/vcl/forms.h"

class TEdit;
class TLabel;
class TButton;
class TPanel;
class TRadioGroup;

// The display formats of FormatFloat for a precision: 2 gives ",0.00##"
// (operand ",0.####"), 3 gives ",0.000#"; 4 and more ",0.0000"; 0 and 1
// ",0.#" with the missing places as "#".
AnsiString CalcDisplayFormat(int precision);

class TCalculatorForm : public TForm {
  ZOT_CLASS(TCalculatorForm, TForm)
 public:
  explicit TCalculatorForm(TComponent* owner);
  ~TCalculatorForm() override;

  TCalcEngine& Engine() noexcept { return engine_; }
  // Runs a keypad key and refreshes the displays (beeps when refused).
  void PressKey(TCalcEngine::TCalcKey key);
  // The keyboard: in the error state only the Clear letters pass; the other
  // mapped characters press their key and are consumed (key set to 0).
  void KeyPress(char& key);
  // Display precision (2 or 3 on the radio group; any other value keeps the
  // group empty and formats with CalcDisplayFormat).
  int Precision() const noexcept { return precision_; }
  void SetPrecision(int value);
  // Shows the engine's state in the displays.
  void UpdateDisplays();

  TEdit* edDisplay1;
  TEdit* edDisplay3;
  TEdit* edMemDisplay;
  TLabel* lbOperDisplay;
  TLabel* lbError;
  TRadioGroup* rgPrec;
  TButton* btOk;
  TButton* btCancel;

 private:
  TCalcEngine engine_;
  int precision_ = 2;
};

class TRxCalculator : public TComponent {
  ZOT_CLASS(TRxCalculator, TComponent)
 public:
  explicit TRxCalculator(TComponent* owner);
  ~TRxCalculator() override;

  // Shows the dialog modally, starting from Value (memory and precision
  // kept); true when the user confirmed, Value then holds the result.
  bool Execute();

  double Value = 0;
  double Memory() const noexcept { return memory_; }
  unsigned char Precision = 15;
  AnsiString Title;
  int HelpContext = 0;
  TNotifyEvent OnChange;
  // The dialog while Execute runs (for keyboard-less drivers such as tests).
  TCalculatorForm* Form() const noexcept { return form_; }

 private:
  double memory_ = 0;
  double memory_count_ = 0;
  TCalculatorForm* form_ = nullptr;
};
