// TfmCalculator: the main program's desk calculator for money amounts (the
// calculator window over its fixed-point engine). Macros reach it through
// hsCalculator* host services; its memory, memory count and precision last for
// the program's run, the rest is cleared at every opening.
#pragma once

#include "platform/packs/rx/rxcalc.h"

class TfmCalculator : public TCalculatorForm {
  ZOT_CLASS(TfmCalculator, TCalculatorForm)
 public:
  explicit TfmCalculator(TComponent* owner);
  ~TfmCalculator() override;
};

extern TfmCalculator* fmCalculator;
