// The event types of the macro language: the component library's event
// property types a macro event handler may be bound to, with the TCompEvent
// adapter that carries each into the Runner.
#pragma once

class TEventList;

// Registers the six event types, in this order: "TNotifyEvent",
// "TCloseQueryEvent", "TDataSetNotifyEvent", "TDBEditShowEvent",
// "TFlashFSCommand", "TZGridHeaderEvent". A name already present raises the
// list's duplicate error.
void RegisterEventTypes(TEventList* list);
