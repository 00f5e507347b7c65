// TFmMacro: the marker placed on a macro module's form that carries the
// module's form events. The program stores the one found on a module's form
// with the module (the last one, when there are several); the run time then
// raises its OnClose when that form closes and its OnExit for every loaded
// module when the task closes. Macro code assigns handlers to both as to any
// component event.
#pragma once

#include "macro/runtime/mmodule.h"
#include "platform/rtl/component.h"

class TFmMacro : public TComponent, public MModuleNotifyTarget {
  ZOT_CLASS(TFmMacro, TComponent)
 public:
  explicit TFmMacro(TComponent* owner) : TComponent(owner) {}
  TNotifyEvent OnClose;
  TNotifyEvent OnExit;

  // The module's form closed: OnClose with the form as sender (the form
  // that owns this component when the module has none).
  void ModuleFormClosed(MModule* module) override;
  // The task closes: OnExit with the module's form as sender.
  void ModuleShutdown(MModule* module, TForm* form) override;
};
