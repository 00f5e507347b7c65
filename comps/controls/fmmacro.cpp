// The macro form's event component.
#include "comps/controls/fmmacro.h"

#include "platform/rtl/classinfo.h"
#include "platform/vcl/forms.h"

ZOT_CLASS_INFO(TFmMacro) {
  c.Event("OnClose", &TFmMacro::OnClose);
  c.Event("OnExit", &TFmMacro::OnExit);
}

void TFmMacro::ModuleFormClosed(MModule* module) {
  TObject* sender = module && module->Form ? static_cast<TObject*>(module->Form) : Owner();
  if (OnClose) OnClose(sender);
}

void TFmMacro::ModuleShutdown(MModule* module, TForm* form) {
  // The form passed in comes first, then the module's own form, then this component's owner. The
  // module is tested before its Form is read, so it may be null.
  TObject* sender = form ? static_cast<TObject*>(form) : module && module->Form ? module->Form : Owner();
  if (OnExit) OnExit(sender);
}
