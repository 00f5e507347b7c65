// The forms aligner and the sizer's choice built on it.
#include "comps/controls/frmalgnr.h"

#include "platform/rtl/classinfo.h"

ZOT_CLASS_INFO(TFormsAligner) { c.Property("AlignUnderMain", &TFormsAligner::AlignUnderMain); }

TFormsAligner* FindFormsAligner(TComponent* mainForm) {
  if (!mainForm) return nullptr;
  // Looks only at components owned directly by the main form, in their stored order.
  for (int i = 0; i < mainForm->ComponentCount(); ++i)
    if (auto* a = dynamic_cast<TFormsAligner*>(mainForm->Components(i))) return a;
  return nullptr;
}

bool MaximiseUnderMain(TComponent* mainForm, TComponent* form) {
  if (!mainForm || form == mainForm) return false;
  TFormsAligner* a = FindFormsAligner(mainForm);
  // Having no aligner differs from having one with its default setting: the first gives true, the
  // second false.
  return !a || a->AlignUnderMain;
}
