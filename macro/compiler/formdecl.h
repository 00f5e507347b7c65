// The compiler's side of a module form: the handler-name holders the form
// reader fills, the jump labels of the handlers the form's events name, the
// variables of the form and its components, and the check after parsing that
// every handler the form names exists with its event's type.
#pragma once

#include "platform/rtl/ansistring.h"
#include "platform/rtl/object.h"

class Compiler;
class TComponent;

// One handler name of a form file, in the list of names the form reader
// fills (an event's method code k names entry k-1).
class TMethodNameHolder : public TObject {
  ZOT_CLASS(TMethodNameHolder, TObject)
 public:
  explicit TMethodNameHolder(AnsiString name = {}) : Name(std::move(name)) {}
  AnsiString Name;
};

// The macro event type of an event property: the name of its method type,
// or, when that is empty, the type its parameters describe; "" when the
// event has no macro event type.
AnsiString PropTypeToMacroType(const TEventInfo& event);

// For every published event of `component` whose method code names an entry
// of the compiler's Methods: the handler's jump label "_" + handler + "_lb",
// made and marked used when the label table lacks it.
void AddFormEventLabels(Compiler& compiler, TObject* component);

// The form declaration once the form is read and its style accepted: the
// handler labels of the form and of each component it owns, then the form's
// variable and one variable per component (next slots, class name as type,
// global, form component). Raises var_has_noname for a form or component
// without a name and var_already for a component named like an earlier entry.
void DeclareFormVariables(Compiler& compiler, TComponent* form);

// The link check of a module form, run after parsing when a form was
// declared: every handler a form or component event names must be an event
// handler of the module (linker_error2) of that event's type (wrong_eventtype).
void CheckFormEvents(Compiler& compiler);
void CheckComponentEvents(Compiler& compiler, TObject* component);
