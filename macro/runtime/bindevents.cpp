// Binding a module form's events to the module's macro event handlers: each
// published event the form file named a handler for gets a TCompEvent that
// forwards the event to the Runner.
#include <memory>

#include "macro/compiler/eventlist.h"
#include "macro/runtime/comp_ev.h"
#include "macro/runtime/mmodule.h"
#include "macro/runtime/rres.h"
#include "macro/runtime/runner.h"
#include "platform/rtl/component.h"

void MModule::BindFormEvents(TObject* persistent, TComponent* owner) {
  if (!persistent || !runner) return;
  for (const TEventInfo* info : persistent->ClassType()->AllEvents()) {
    const int code = info->GetCode(persistent);
    if (code < 1 || static_cast<std::size_t>(code) > Methods.size()) continue;
    const AnsiString& handlerName = Methods[static_cast<std::size_t>(code) - 1];
    const AnsiString eventType = info->Type ? info->Type->Name : AnsiString();

    TEventListItem* type = nullptr;
    if (!runner->EventTypes || !runner->EventTypes->FindEvent(eventType, type) || !type->AdapterClass ||
        !type->Adapter)
      RaiseLoadError(Rres::Fmt(Rres::inval_eventtype, {eventType}));

    std::unique_ptr<TObject> adapter(type->AdapterClass->Create(nullptr));
    TCompEvent* event = ObjectAs<TCompEvent>(adapter.get());
    if (!event) RaiseLoadError(Rres::Fmt(Rres::inval_eventtype, {eventType}));
    event->runner = runner;
    event->ModuleName = ModuleNameOfPath(FileName);

    TEventListItem* handler = nullptr;
    if (!Handlers || !Handlers->FindEvent(handlerName, handler))
      RaiseLoadError(Rres::Fmt(Rres::inval_eventhandler, {handlerName}));
    if (handler->HandlerEventType != eventType) RaiseLoadError(Rres::Fmt(Rres::wrong_eventtype, {handlerName}));

    event->EntryLabel = handler->HandlerLabel;
    if (owner) {
      owner->InsertComponent(event);
      adapter.release();
    }
    info->SetHandler(persistent, type->Adapter(event));
    // Without an owner the adapter lives as long as the module's form would.
    if (adapter) ownedObjects_.push_back(std::move(adapter));
  }
}
