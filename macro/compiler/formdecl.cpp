// The form half of a module's uses clause on the compiler's side: handler
// labels, form and component variables, and the form event check.
#include "macro/compiler/formdecl.h"

#include <cassert>

#include "macro/compiler/compiler.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/component.h"

// Ties a form's events and components to the compiler's tables in two phases. DeclareFormVariables
// first enters the handler labels and then the variables, and CheckFormEvents later looks up the
// same events among the identifiers. Both phases read handler names through HandlerOf, so an event
// that it gives null for is skipped in both. Methods, the label tables and NextSlot belong to the
// Compiler passed in; no state is kept here.
ZOT_CLASS_INFO(TMethodNameHolder) {}

namespace {

// The handler name an event's method code stands for, or null when the code
// names no entry of Methods (no handler, or a code a binder already set).
const AnsiString* HandlerOf(const Compiler& compiler, const TEventInfo& event, TObject* component) {
  if (!compiler.Methods || !event.GetCode) return nullptr;
  const int code = event.GetCode(component);
  // Codes count from 1: with three entries, codes 1 to 3 read Items(0) to Items(2), while 0 and 4
  // give null.
  if (code < 1 || code > compiler.Methods->Count()) return nullptr;
  const auto* holder = ObjectAs<TMethodNameHolder>(compiler.Methods->Items(code - 1));
  // The result points into the holder, so it is good only while that holder stays in Methods.
  return holder ? &holder->Name : nullptr;
}

bool IsObjectParam(const TParamInfo& p, std::string_view type) {
  return p.Flags.Contains(pfAddress) && p.TypeName == type;
}
bool IsVarParam(const TParamInfo& p, std::string_view type) {
  return p.Flags.Contains(pfVar) && p.TypeName == type;
}
bool IsPlainParam(const TParamInfo& p, std::string_view type) {
  // Stricter than the two tests above, which accept further flags beside the one they need: a
  // single flag of any kind fails here.
  return p.Flags.Empty() && p.TypeName == type;
}

}  // namespace

AnsiString PropTypeToMacroType(const TEventInfo& event) {
  if (!event.Type) return {};
  const TMethodTypeInfo& type = *event.Type;
  // A named type is taken as it is; its parameters and result are not looked at.
  if (!type.Name.empty()) return type.Name;
  // A method type without a name: its parameters tell which event it is.
  if (!type.ResultType.empty()) return {};
  const auto& p = type.Params;
  switch (p.size()) {
    case 1:
      if (IsObjectParam(p[0], "TObject")) return "TNotifyEvent";
      if (IsObjectParam(p[0], "TDataSet")) return "TDataSetNotifyEvent";
      if (IsPlainParam(p[0], "int")) return "TZGridHeaderEvent";
      return {};
    case 2:
      if (IsObjectParam(p[0], "TObject") && IsVarParam(p[1], "Boolean")) return "TCloseQueryEvent";
      return {};
    case 3:
      if (IsObjectParam(p[0], "TObject") && IsObjectParam(p[1], "TField") && IsVarParam(p[2], "Boolean"))
        return "TDBEditShowEvent";
      if (IsObjectParam(p[0], "TObject") && IsPlainParam(p[1], "BSTR") && IsPlainParam(p[2], "BSTR"))
        return "TFlashFSCommand";
      return {};
    default:
      return {};
  }
}

void AddFormEventLabels(Compiler& compiler, TObject* component) {
  for (const TEventInfo* event : component->ClassType()->AllEvents()) {
    const AnsiString* handler = HandlerOf(compiler, *event, component);
    if (!handler) continue;
    const AnsiString labelName = compiler.MakeInternalName(*handler, nkLabel);
    std::int32_t label;
    // Two events that share a handler share one label: the second finds the name the first entered
    // and leaves that label as it is.
    if (compiler.LabelNames->FindPosition(labelName, label)) continue;
    label = compiler.JumpLabels->NewLabel();
    compiler.LabelNames->Add(labelName, label);
    compiler.JumpLabels->MarkUsed(label);
  }
}

void DeclareFormVariables(Compiler& compiler, TComponent* form) {
  AddFormEventLabels(compiler, form);
  for (int i = 0; i < form->ComponentCount(); ++i) AddFormEventLabels(compiler, form->Components(i));

  if (form->Name().empty()) compiler.SyntaxError(Mres::Fmt(Mres::var_has_noname, {form->ClassName()}));
  // Unlike a component's, the form's variable is not tested against an
  // earlier entry of its name.
  compiler.AddVariable(form->Name(), compiler.NextSlot++, true, true, form->ClassName());
  for (int i = 0; i < form->ComponentCount(); ++i) {
    TComponent* component = form->Components(i);
    if (component->Name().empty())
      compiler.SyntaxError(Mres::Fmt(Mres::var_has_noname, {component->ClassName()}));
    // Runs after the form and the preceding components are entered, so a clash with any of them
    // counts too.
    if (compiler.FindIdent(component->Name()) != nullptr)
      compiler.SyntaxError(Mres::Fmt(Mres::var_already, {component->Name()}));
    compiler.AddVariable(component->Name(), compiler.NextSlot++, true, true, component->ClassName());
  }
}

void CheckComponentEvents(Compiler& compiler, TObject* component) {
  // HandlerOf answers null for a null Methods, which would otherwise look like a component without
  // handlers.
  assert(compiler.Methods != nullptr && "Methods!=0");
  for (const TEventInfo* event : component->ClassType()->AllEvents()) {
    const AnsiString* handler = HandlerOf(compiler, *event, component);
    if (!handler) continue;
    const AnsiString type = PropTypeToMacroType(*event);
    // Handler "Click" is looked up as "_Click_ev", a different key from its jump label's.
    AnsiString key(1, '_');
    key += *handler;
    key += "_ev";
    const TIdentListItem* item = compiler.FindIdent(key);
    // BuildError must not return here, since the next test reads item.
    if (!item) compiler.BuildError(Mres::Fmt(Mres::linker_error2, {*handler}));
    if (item->EventTypeName != type) compiler.BuildError(Mres::Fmt(Mres::wrong_eventtype, {*handler}));
  }
}

void CheckFormEvents(Compiler& compiler) {
  if (!compiler.Form) return;
  // Sets the scope before any look-up, so handler keys are not resolved in whichever scope was
  // current on entry.
  compiler.EnterScope({});
  TComponent* form = compiler.Form.get();
  CheckComponentEvents(compiler, form);
  for (int i = 0; i < form->ComponentCount(); ++i) CheckComponentEvents(compiler, form->Components(i));
}
