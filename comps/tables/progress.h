// The progress bar steps shared by the tables' long operations (load from
// and refresh from the server, balance and saldo runs): each is a no-op when
// no bar is attached. For .cpp files only (pulls in the widget layer).
#pragma once

#include "platform/vcl/comctrls.h"

namespace tables_progress {

// Range 0..steps, position 0, one step per call of Step.
inline void Setup(TProgressBar* bar, int steps) {
  if (!bar) return;
  bar->SetMin(0);
  bar->SetMax(steps);
  bar->SetPosition(0);
  bar->SetStep(1);
}

inline void Step(TProgressBar* bar) {
  if (bar) bar->SetPosition(bar->Position() + bar->Step());
}

// Back to the start of the range.
inline void Reset(TProgressBar* bar) {
  if (bar) bar->SetPosition(bar->Min());
}

}  // namespace tables_progress
