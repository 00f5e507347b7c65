// The calculator dialog: TCalculatorForm (the money calculator's window:
// displays, keypad, memory keys, precision, help panel) over TCalcEngine,
// and TRxCalculator, the non-visual component that runs it modally and
// keeps its value, memory and precision between runs.
#pragma once

#include <memory>

#include "platform/packs/rx/calcengine.h"
#include "platform/vcl/forms.h"

class TEdit;
class TLabel;
class TButton;
class TPanel;
class TRadioGroup;
class TRAhtLabel;

// The display formats of FormatFloat for a precision: 2 gives ",0.00##",
// 3 ",0.000#", 4 and more ",0.0000", 0 and 1 ",0.####" and ",0.0###".
AnsiString CalcDisplayFormat(int precision);

class TCalculatorForm : public TForm {
  ZOT_CLASS(TCalculatorForm, TForm)
 public:
  explicit TCalculatorForm(TComponent* owner);
  ~TCalculatorForm() override;

  TCalcEngine& Engine() noexcept { return engine_; }
  // Clear, then shows the window modally: 1 when closed with insert
  // (Ctrl+Ins), 2 when closed (Esc, Alt+F3, the close button).
  int Execute();
  // The operand, the memory register (cleared with its count), an addition
  // to the memory (counted).
  double GetValue() const { return engine_.Value(); }
  void ClearMemory();
  void AddToMemory(double value);

  // Runs a keypad key and refreshes the displays (beeps when refused).
  void PressKey(TCalcEngine::TCalcKey key);
  // The keyboard: in the error state only the Clear letters pass; the other
  // mapped characters press their key and are consumed (key set to 0).
  void KeyPress(char& key);
  // Display precision: 2 and 3 are the radio group's items; other values
  // leave the group empty and format with CalcDisplayFormat.
  int Precision() const noexcept { return precision_; }
  void SetPrecision(int value);
  // Shows the engine's state in the displays.
  void UpdateDisplays();
  // "?": shows or hides the help panel, growing or shrinking the window.
  void ToggleHelp();
  // "<<" / ">>": hides or shows the keypad.
  void ToggleKeypad();
  bool HelpShown() const;
  bool KeypadShown() const;

  TPanel* pnDisplay;
  TPanel* pnKeypad;
  TPanel* pnHelp;
  TEdit* edDisplay1;
  TEdit* edDisplay3;
  TEdit* edMemDisplay;
  TLabel* lbOperDisplay;
  TLabel* lbError;
  TButton* btHideCalc;
  TButton* bt[10];
  TButton *btPoint, *btSign, *btDiv, *btMul, *btMinus, *btPlus, *btPerc, *btEqual, *btBack, *btClear;
  TButton *btMemClear, *btMemStore, *btMemAdd, *btMemMove, *btMemRecall, *btMemCount, *btHelp;
  // Insert ("Вст", modal result 1) and close ("Вх", 2).
  TButton* btOk;
  TButton* btCancel;
  TRadioGroup* rgPrec;

 private:
  TButton* Key(const char* caption, TCalcEngine::TCalcKey key, int col, int row);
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
