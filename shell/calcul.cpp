// The main program's calculator window.
#include "shell/calcul.h"

#include "platform/rtl/classinfo.h"
#include "shell/userwindows.h"

// Gives the calculator form its program name and window class, and clears the global pointer when
// the form it holds is destroyed.
TfmCalculator* fmCalculator = nullptr;

ZOT_CLASS_INFO(TfmCalculator) {}

TfmCalculator::TfmCalculator(TComponent* owner) : TCalculatorForm(owner) {
  RegisterProgramWindowClass(StaticClass());
  SetName("fmCalculator");
}

TfmCalculator::~TfmCalculator() {
  if (fmCalculator == this) fmCalculator = nullptr;
}
