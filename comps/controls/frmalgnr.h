// TFormsAligner: a marker placed on the main window; its AlignUnderMain
// tells the form sizer whether maximised forms go below the main window
// (true) or fill the screen's work area (false).
#pragma once

#include "platform/rtl/component.h"

class TFormsAligner : public TComponent {
  ZOT_CLASS(TFormsAligner, TComponent)
 public:
  explicit TFormsAligner(TComponent* owner) : TComponent(owner) {}
  bool AlignUnderMain = false;
};

// The first TFormsAligner among the components of `mainForm` (nullptr when
// there is none or no main window).
TFormsAligner* FindFormsAligner(TComponent* mainForm);

// Where a maximised form goes: true below the main window, false over the
// whole work area. The main window itself, and every form while there is no
// main window, is maximised as usual (false); without an aligner on the main
// window forms go below it.
bool MaximiseUnderMain(TComponent* mainForm, TComponent* form);
