// The Runner's entry points for the host, forms and libraries: running an
// exported function of a module, notify handlers, calls with a by-reference
// data value, the module notification at task close and the helpers that
// push an entry's arguments. Every entry restores call depth and sp.
#include <exception>

#include "macro/common/moduleformat.h"
#include "macro/compiler/eventlist.h"
#include "macro/compiler/impexplist.h"
#include "macro/runtime/mmodule.h"
#include "macro/runtime/refs.h"
#include "macro/runtime/rres.h"
#include "macro/runtime/runner.h"
#include "platform/rtl/object.h"
#include "platform/rtl/sysutils.h"

namespace {

constexpr std::string_view kInteger = "integer";
constexpr std::string_view kVariant = "variant";
constexpr std::string_view kTObject = "TObject";

// The export of that name, or null.
TImpExpItem* FindExport(MModule* m, const AnsiString& name) {
  TImpExpItem* item = nullptr;
  if (!m->Exports || m->Exports->Find(name, item) < 0) return nullptr;
  return item;
}

bool IsByRefVariant(const ArgType& a) { return a.TypeName == kVariant && a.Mode == macro::kByRef; }

}  // namespace

// ---------------------------------------------------------------------------
// Module search of the entry points: the loaded modules, then (for
// CallFunctionEx) the directory of the given path, then the task, user and
// system macro directories. A file that exists but fails to load raises its
// ELoadError; a missing one is passed over.
//
// A call with a path means the module file there: a loaded module is taken
// when it came from that file, and the file is loaded even when a module of
// the same name from elsewhere is loaded (a report module named like the
// macro that builds the report). Only when the path has no such file does
// the name decide.

namespace {

bool SameModuleFile(AnsiString a, AnsiString b) {
  for (char& c : a)
    if (c == '\\') c = '/';
  for (char& c : b)
    if (c == '\\') c = '/';
  return AnsiCompareText(a, b) == 0;
}

}  // namespace

int Runner::FindModuleForCall(const AnsiString& moduleName, const AnsiString& firstDir, bool temporary) {
  int index = -1;
  if (!firstDir.empty()) {
    const AnsiString file = ModuleFileIn(firstDir, moduleName);
    for (int i = 0; i < Modules->Count(); ++i)
      if (SameModuleFile(Modules->GetModule(i)->FileName, file)) return i;
    index = Modules->LoadModule(file, temporary);
    if (index >= 0) return index;
  }
  index = Modules->IndexOfModule(ModuleNameOfPath(moduleName));
  if (index >= 0) return index;
  index = Modules->LoadModule(ModuleFileIn(TaskMacroDir, moduleName), temporary);
  if (index < 0) index = Modules->LoadModule(ModuleFileIn(UserMacroDir, moduleName), temporary);
  if (index < 0) index = Modules->LoadModule(ModuleFileIn(SystemMacroDir, moduleName), temporary);
  return index;
}

// Finds or loads the module and makes it the current one.
MModule* Runner::EnterModule(const AnsiString& moduleName, const AnsiString& firstDir, bool temporary) {
  const int index = FindModuleForCall(moduleName, firstDir, temporary);
  if (index < 0) RaiseError(Rres::Fmt(Rres::inval_findmodulename, {moduleName}));
  Modules->CurrentIndex = index;
  CurrentModule = Modules->GetModule(index);
  NoteMove();
  return CurrentModule;
}

void Runner::RunModule(const AnsiString& moduleName, const AnsiString& functionName) {
  MModule* m = EnterModule(moduleName, AnsiString(), false);
  const TImpExpItem* exp = FindExport(m, functionName);
  if (!exp || exp->ParamCount != 0 || exp->ResultDesc.TypeName != kInteger)
    RaiseError(Rres::Fmt(Rres::inter_func, {functionName}));
  if (!QuickLoad) LinkImports(m, false);
  const int sp0 = SP;
  PushDefault(ptInteger);
  try {
    RunFrom(exp->Address);
  } catch (...) {
    SP = sp0;
    throw;
  }
  SP = sp0;
}

namespace {

// True when any loaded module is temporary: an outer call owns them.
bool AnyTemporary(const MModuleList& list) {
  for (int i = 0; i < list.Count(); ++i)
    if (list.GetModule(i)->Temporary) return true;
  return false;
}

// Removes the temporary modules; the current module follows the list's
// current index, so that it never names a module that has gone.
void UnloadTemporaries(Runner& r) {
  r.Modules->UnloadTemporary();
  const int i = r.Modules->CurrentIndex;
  r.CurrentModule = i >= 0 && i < r.Modules->Count() ? r.Modules->GetModule(i) : nullptr;
  r.NoteMove();
}

}  // namespace

void Runner::CallNotifyHandler(const AnsiString& moduleName, const AnsiString& handlerName) {
  const bool outerTemporaries = AnyTemporary(*Modules);
  const int base = PushFrame();
  const int sp0 = SP;
  auto finish = [&] {
    SP = sp0;
    PopFrame(base);
    if (!outerTemporaries) UnloadTemporaries(*this);
  };
  try {
    PushDefault(ptInteger);
    PushValue(ptObject, ObjectToVariant(nullptr));
    MModule* m = EnterModule(moduleName, AnsiString(), true);
    TEventListItem* handler = nullptr;
    if (!m->Handlers || !m->Handlers->FindEvent(handlerName, handler) ||
        handler->HandlerEventType != "TNotifyEvent")
      RaiseError(Rres::Fmt(Rres::inter_func, {handlerName}));
    if (!QuickLoad) LinkImports(m, true);
    SwitchModule(ModuleNameOfPath(moduleName));
    RunFrom(handler->HandlerLabel);
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

// The calling entries with a data value: CallFunction (no sender) and
// CallFunctionEx (a sender before the data reference).
std::int32_t Runner::CallExported(const AnsiString& moduleName, const AnsiString& firstDir,
                                  const AnsiString& functionName, Variant& data, TObject* sender,
                                  bool withSender) {
  const bool outerTemporaries = AnyTemporary(*Modules);
  const int base = PushFrame();
  const int sp0 = SP;
  const int dataSlot = sp0 + 1;
  const int resultSlot = sp0 + 2;
  // Data comes back from its slot whatever happened, once it was pushed.
  auto finish = [&] {
    if (SP >= dataSlot) data = Stack[dataSlot];
    SP = sp0;
    PopFrame(base);
    if (!outerTemporaries) UnloadTemporaries(*this);
  };
  std::int32_t result = 0;
  try {
    PushValue(ptVariant, data);
    PushDefault(ptInteger);
    if (withSender) PushValue(ptObject, ObjectToVariant(sender));
    PushLocalRef(ptVariant, 1);
    MModule* m = EnterModule(moduleName, firstDir, true);
    const TImpExpItem* exp = FindExport(m, functionName);
    const bool fits =
        exp && exp->ResultDesc.TypeName == kInteger &&
        (withSender ? exp->ParamCount == 2 && exp->Params[0].TypeName == kTObject && IsByRefVariant(exp->Params[1])
                    : exp->ParamCount == 1 && IsByRefVariant(exp->Params[0]));
    if (!fits) RaiseError(Rres::Fmt(Rres::inter_func, {functionName}));
    if (!QuickLoad) LinkImports(m, true);
    RunFrom(exp->Address);
    result = Stack[resultSlot].AsInteger();
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return result;
}

std::int32_t Runner::CallFunction(const AnsiString& moduleName, const AnsiString& functionName, Variant& data) {
  return CallExported(moduleName, AnsiString(), functionName, data, nullptr, false);
}

std::int32_t Runner::CallFunctionEx(const AnsiString& modulePath, const AnsiString& functionName, Variant& data,
                                    TObject* sender) {
  const auto slash = modulePath.find_last_of("/\\");
  const AnsiString fileName = slash == AnsiString::npos ? modulePath : modulePath.substr(slash + 1);
  return CallExported(fileName, ModuleDirOfPath(modulePath), functionName, data, sender, true);
}

// ---------------------------------------------------------------------------

void Runner::NotifyModules() {
  for (int i = 0; i < Modules->Count(); ++i) {
    try {
      Modules->GetModule(i)->NotifyShutdown();
    } catch (const std::exception& e) {
      if (LogExceptionClosure) LogExceptionClosure(e);
    }
  }
}

// ---------------------------------------------------------------------------
// Argument building.

void Runner::RaiseSlot() {
  if (SP >= kMaxSP) RaiseError(AnsiString(Rres::inter_stackvarsoverflow));
  ++SP;
}

void Runner::PushDefault(int typeCode) {
  switch (typeCode) {
    case ptInteger: Push(Variant::FromInteger(0)); break;
    case ptString: Push(Variant(AnsiString())); break;
    case ptFloat: Push(Variant::FromDouble(0.0)); break;
    case ptDate: Push(Variant::FromDate(0.0)); break;
    case ptBool: Push(Variant(false)); break;
    case ptVariant: Push(Variant()); break;
    case ptObject: Push(ObjectToVariant(nullptr)); break;
    default: RaiseSlot(); break;
  }
}

void Runner::PushValue(int typeCode, const Variant& value) {
  switch (typeCode) {
    case ptInteger: Push(Variant::FromInteger(value.AsInteger())); break;
    case ptString: Push(Variant(value.AsString())); break;
    case ptFloat: Push(Variant::FromDouble(value.AsDouble())); break;
    case ptDate: Push(Variant::FromDate(value.AsDate())); break;
    case ptBool: Push(Variant(value.AsBoolean())); break;
    case ptVariant:
    case ptObject: Push(value); break;
    default: RaiseSlot(); break;
  }
}

void Runner::PushLocalRef(int typeCode, int offset) {
  switch (typeCode) {
    case ptInteger:
    case ptString:
    case ptFloat:
    case ptDate:
    case ptBool:
    case ptVariant: Push(vmref::Make(vmref::kLocal, offset)); break;
    default: RaiseSlot(); break;
  }
}
