// The macro virtual machine: construction, frames, the run loops with their
// error wrapping, module switching, import linking and references. The
// instruction loop itself is in execute.cpp.
#include "macro/runtime/runner.h"

#include "macro/compiler/debuginfolist.h"
#include "macro/compiler/eventlist.h"
#include "macro/compiler/funlist.h"
#include "macro/compiler/impexplist.h"
#include "macro/compiler/resconstlist.h"
#include "macro/runtime/funcmap.h"
#include "macro/runtime/hostservice.h"
#include "macro/runtime/mmodule.h"
#include "macro/runtime/refs.h"
#include "macro/runtime/rres.h"

// Runs macro code in frames around the instruction loop. A run pushes a frame holding the caller's
// module index, code position and stack pointer, jumps to a label, executes, and pops that frame
// on success and failure alike. Frames, SP, CurrentModule and Modules->CurrentIndex are shared by
// these methods and have to change together; NoteMove tells the instruction loop that module or
// frame state has moved. Imports are bound either all at once when a module is linked or, on a
// quick load, when they are first called.
Runner::Runner(const AnsiString& systemMacroDir, const AnsiString& userMacroDir, const AnsiString& taskMacroDir)
    : SystemMacroDir(systemMacroDir),
      UserMacroDir(userMacroDir),
      TaskMacroDir(taskMacroDir),
      FunList(std::make_unique<TFunList>()),
      FuncMaps(std::make_unique<TFuncMapList>()),
      EventTypes(std::make_unique<TEventList>()),
      ResConsts(std::make_unique<TResConstList>()) {
  Modules = std::make_unique<MModuleList>(this);
  // appended_ points at the Runner's own members instead of copying them, so it sees the module
  // and run number current when a text is let go of.
  appended_.currentModule = &CurrentModule;
  appended_.runs = &runs_;
}

Runner::~Runner() {
  // The modules first: they refer to the built-in tables.
  Modules.reset();
  FunList.reset();
  FuncMaps.reset();
  ResConsts.reset();
  EventTypes.reset();
}

void Runner::Reset() {
  NoteMove();
  CallDepth = 0;
  SP = 0;
  // The bottom frame names no module and has base 0, so local references at depth 0 count from the
  // start of the stack, and a first frame pushed without a module copies its -1 return position.
  Frames[0] = {-1, 0, -1};
  Halted = false;
  Finished = false;
  ExtraParams.pRunner = this;
}

void Runner::RaiseError(const AnsiString& message) { throw ERunError(message); }

// ---------------------------------------------------------------------------
// Frames.

int Runner::PushFrame() {
  // Raised before anything changes, so callers have no frame to pop after this error. The deepest
  // frame is number 398 of slots 0 to 399.
  if (CallDepth + 1 > kMaxDepth) RaiseError(AnsiString(Rres::inter_stackcallsoverflow));
  const int index = Modules->CurrentIndex;
  NoteMove();
  if (index != -1 && index < Modules->Count()) {
    CurrentModule = Modules->GetModule(index);
    ++CallDepth;
    // SP is saved both as the value PopFrame restores and as the frame base from which slot
    // numbers in local references are counted.
    Frames[CallDepth] = {CurrentModule->PC, SP, index};
  } else {
    ++CallDepth;
    // CallDepth has already been raised, so CallDepth - 1 is the frame below. Module index -1
    // makes PopFrame restore only SP and leave the current module alone.
    Frames[CallDepth] = {Frames[CallDepth - 1].ReturnPos, SP, -1};
  }
  return CallDepth;
}

// Restores from the frame numbered depth, not from the top one, so deeper frames that a failed or
// halted run left behind are dropped in the same step.
void Runner::PopFrame(int depth) {
  NoteMove();
  const TCallFrame& f = Frames[depth];
  if (f.ModuleIndex == -1) {
    SP = f.SavedSP;
  } else {
    Modules->CurrentIndex = f.ModuleIndex;
    // The module list may have become shorter since the push; an index past its end gives a null
    // current module, not a bad lookup.
    CurrentModule = f.ModuleIndex < Modules->Count() ? Modules->GetModule(f.ModuleIndex) : nullptr;
    if (CurrentModule) CurrentModule->PC = f.ReturnPos;
    SP = f.SavedSP;
  }
  CallDepth = depth - 1;
}

void Runner::CheckCodeEnd() {
  if (CurrentModule && CurrentModule->PastCodeEnd()) RaiseError(AnsiString(Rres::inter_binsize));
}

void Runner::CheckStacks() {
  // These limits lie one above those of PushFrame and Push: depth 398 and SP 998 still pass here,
  // 399 and 999 raise.
  if (CallDepth + 1 >= kFrameSlots) RaiseError(AnsiString(Rres::inter_stackcallsoverflow));
  if (SP + 1 >= kStackSlots) RaiseError(AnsiString(Rres::inter_stackvarsoverflow));
}

void Runner::Push(const Variant& value) {
  // The last value accepted goes into slot 998: at SP 997 the push succeeds, at 998 it raises.
  if (SP >= kMaxSP) RaiseError(AnsiString(Rres::inter_stackvarsoverflow));
  Stack[++SP] = value;
}

void Runner::Drop(int count) {
  // A negative count would raise SP, and one above SP would take it below zero; both are refused.
  // Dropped slots keep their Variants until something overwrites them.
  if (count < 0 || count > SP) RaiseError(AnsiString(Rres::inter_stackvarsoverflow));
  SP -= count;
}

// ---------------------------------------------------------------------------
// Run loops.

void Runner::WrapError(const Exception& e) {
  // The position is recorded before throwing, while the failing module is still current, since the
  // callers' PopFrame then moves back. An error passing through nested runs is recorded again by
  // each, so the outermost position remains.
  ErrorModuleIndex = CurrentModule ? Modules->CurrentIndex : -1;
  ErrorPC = CurrentModule ? CurrentModule->PC : -1;
  // An ERunError gets only the prefix, without file and line, and gains another prefix for each
  // enclosing run it passes through. Other exceptions get the module file and line as well.
  if (dynamic_cast<const ERunError*>(&e)) throw ERunError(Rres::Fmt(Rres::runtime_error, {e.Message}));
  if (CurrentModule)
    throw ERunError(Rres::Fmt(Rres::runtime_error2, {e.Message, CurrentModule->GetFileName(),
                                                     std::to_string(CurrentModule->GetCurrentLine())}));
  throw ERunError(Rres::Fmt(Rres::runtime_error, {e.Message}));
}

void Runner::ThrowBudgetSpent() const {
  throw ERunError("Run stopped: its budget of " + std::to_string(RunBudget) + " calls and jumps back is spent");
}

void Runner::RunLoop(int base) {
  // A run that a built-in starts inside a statement whose appends let go of
  // a module-level text first gives it back: the run may read it.
  if (appended_.variable != nullptr && appended_.global) PutBackAppended(Stack + SP, false);
  // A statement of this run that failed or halted after its appends let go
  // of a text.
  const auto ended = [this] {
    // The comparison must come before the decrement. A text let go of in run 1 stays pending when
    // nested run 2 ends, because 1 differs from 2; only its own run puts it back.
    if (appended_.variable != nullptr && appended_.run == runs_) PutBackAppended(Stack + SP, true);
    --runs_;
  };
  ++runs_;
  // Exceptions leave with the position of the failing instruction recorded
  // in the current module, so the wrapper can name its line.
  try {
    // The choice is made once, at the start: a budget set during a run without one takes effect
    // only in runs started later.
    if (RunBudget != 0)
      Execute<false, true>(base);
    else
      Execute<false>(base);
  } catch (const Exception& e) {
    // WrapError does not return, so the cleanup has to come first; it also needs the module's PC
    // still inside the failing statement.
    ended();
    WrapError(e);
  } catch (...) {
    ended();
    throw;
  }
  ended();
}

void Runner::RunFrom(int label) {
  if (Modules->Count() == 0) return;
  Halted = false;
  Finished = false;
  NoteMove();
  // Pushed outside the try block because a failed PushFrame leaves no frame to pop.
  const int base = PushFrame();
  try {
    if (!CurrentModule) RaiseError(AnsiString(Rres::inter_binsize));
    // A failing jump happens outside RunLoop and is wrapped here to get the same message form.
    // RunLoop stays out of this inner try, as it wraps its own errors and would otherwise be
    // wrapped twice.
    try {
      CurrentModule->JumpToLabel(label);
    } catch (const Exception& e) {
      WrapError(e);
    }
    RunLoop(base);
  } catch (...) {
    PopFrame(base);
    throw;
  }
  PopFrame(base);
}

void Runner::Run() {
  if (Modules->Count() == 0) return;
  Halted = false;
  Finished = false;
  NoteMove();
  CurrentModule = Modules->CurrentModule();
  // Tested before the frame is pushed, so this error needs no unwinding.
  if (CurrentModule->IsLibrary) RaiseError(AnsiString(Rres::run_module));
  const int base = PushFrame();
  try {
    try {
      CurrentModule->JumpToLabel(0);
    } catch (const Exception& e) {
      WrapError(e);
    }
    RunLoop(0);  // no depth test: the main program ends with opHalt
  } catch (...) {
    PopFrame(base);
    throw;
  }
  PopFrame(base);
}

void Runner::Step() {
  if (!CurrentModule) RaiseError(AnsiString(Rres::inter_binsize));
  // Bypasses RunLoop: no frame is pushed, the run number stays the same and exceptions leave
  // unwrapped.
  Execute<true>(0);
}

// ---------------------------------------------------------------------------
// Modules and imports.

void Runner::SwitchModule(const AnsiString& name) {
  const int index = Modules->IndexOfModule(name);
  // An unknown name raises before the current module changes. No frame is pushed here, so a caller
  // that wants to come back must have saved its position first.
  if (index < 0) RaiseError(Rres::Fmt(Rres::inval_modulename, {name}));
  SwitchToModuleAt(index);
}

std::int32_t Runner::EnterImportFirst(int i) {
  // SwitchModule replaces CurrentModule with the exporter, while the kept targets belong to the
  // importer, so the importer is held here.
  MModule* const m = CurrentModule;
  if (QuickLoad) ResolveImport(i);
  const TImpExpItem* const imp = m->Imports->Items(i);
  SwitchModule(imp->ModuleName);
  if (m->importTargets_.size() != static_cast<std::size_t>(m->Imports->Count()))
    m->importTargets_.assign(static_cast<std::size_t>(m->Imports->Count()), MModule::ImportTarget{});
  // A quick load resolves again, at the next call, an import that has no
  // address yet: its place is not kept.
  if (!QuickLoad || imp->Address >= 0)
    m->importTargets_[static_cast<std::size_t>(i)] = {Modules->Generation(), m->Serial, Modules->CurrentIndex,
                                                      imp->Address};
  return imp->Address;
}

namespace {

// The import and the export name the same function with the same signature.
bool SameSignature(const TImpExpItem& imp, const TImpExpItem& exp) {
  // The counts are compared first because the loop indexes both parameter lists by the import's
  // count. Equal type names are not enough: a parameter whose Mode differs also rejects the match.
  if (imp.ParamCount != exp.ParamCount) return false;
  if (imp.ResultDesc.TypeName != exp.ResultDesc.TypeName) return false;
  for (int a = 0; a < imp.ParamCount; ++a) {
    if (imp.Params[a].TypeName != exp.Params[a].TypeName) return false;
    if (imp.Params[a].Mode != exp.Params[a].Mode) return false;
  }
  return true;
}

// Binds one import to the export of `exporter`; false when it cannot.
bool BindImport(TImpExpItem& imp, MModule* exporter) {
  if (!exporter || !exporter->Exports) return false;
  TImpExpItem* exp = nullptr;
  if (exporter->Exports->Find(imp.FuncName, exp) < 0 || !exp) return false;
  if (!SameSignature(imp, *exp)) return false;
  // Written only after the name and signature have matched, so a failed bind leaves the earlier
  // address in place.
  imp.Address = exp->Address;
  return true;
}

}  // namespace

void Runner::ResolveImport(int importIndex) {
  MModule* m = CurrentModule;
  TImpExpItem* imp = m->Imports->Items(importIndex);
  MModule* exporter = Modules->FindModule(imp->ModuleName);
  // Both tests are needed: an address can remain from an exporter that has since left the list,
  // and then the module has to be found or loaded again.
  if (exporter && imp->Address >= 0) return;
  // Bind every import of this module that names the same module.
  const AnsiString moduleName = imp->ModuleName;
  for (int i = 0; i < m->Imports->Count(); ++i) {
    TImpExpItem* other = m->Imports->Items(i);
    if (AnsiCompareText(other->ModuleName, moduleName) != 0) continue;
    // An exporter loaded here takes over the importer's temporary or permanent status. Later
    // imports of the same name find it already in the list.
    const int index = FindOrLoadModule(other->ModuleName, m->Temporary);
    if (!BindImport(*other, Modules->GetModule(index))) RaiseError(AnsiString(Rres::inter_links));
  }
}

int Runner::FindOrLoadModule(const AnsiString& name, bool temporary) {
  int index = Modules->IndexOfModule(name);
  // A module already in the list is returned whichever way it was loaded, and the host gets no
  // notices.
  if (index >= 0) return index;
  Variant notice(ModuleNameOfPath(name));
  CallHost(hsModuleLoadStarts, &notice);
  // The end notice goes out on success and failure alike. Exceptions from the host are swallowed
  // because one leaving a destructor would end the program.
  struct ClearNotice {
    Runner* r;
    ~ClearNotice() {
      Variant none;
      try {
        r->CallHost(hsModuleLoadEnded, &none);
      } catch (...) {
      }
    }
  } clearNotice{this};

  // A permanent load does not look into the task's macro directory.
  if (temporary) index = Modules->LoadModule(ModuleFileIn(TaskMacroDir, name), temporary);
  // A negative index means trying the next directory, so a user module hides a system module of
  // the same name.
  if (index < 0) index = Modules->LoadModule(ModuleFileIn(UserMacroDir, name), temporary);
  if (index < 0) index = Modules->LoadModule(ModuleFileIn(SystemMacroDir, name), temporary);
  if (index < 0) RaiseError(Rres::Fmt(Rres::inval_findmodulename, {name}));
  return index;
}

void Runner::LinkImports(MModule* module, bool temporary) {
  // If A imports B and B imports A, the second visit to A returns at once. B can still bind to A,
  // since binding needs only A's export table, and the outer loop finishes A's imports.
  if (module->Linking) return;  // an import cycle
  module->Linking = true;
  struct ClearLinking {
    MModule* m;
    ~ClearLinking() { m->Linking = false; }
  } clearLinking{module};
  if (!module->Imports) return;
  for (int i = 0; i < module->Imports->Count(); ++i) {
    TImpExpItem* imp = module->Imports->Items(i);
    if (!imp) RaiseError(AnsiString(Rres::inter_links));
    const int index = FindOrLoadModule(imp->ModuleName, temporary);
    MModule* exporter = Modules->GetModule(index);
    if (!BindImport(*imp, exporter)) RaiseError(AnsiString(Rres::inter_links));
    LinkImports(exporter, temporary);
  }
}

void Runner::LoadModule(const AnsiString& path, std::int32_t tag) {
  NoteMove();
  CurrentModule = nullptr;
  const AnsiString name = ModuleNameOfPath(path);
  if (Modules->IndexOfModule(name) >= 0) RaiseError(Rres::Fmt(Rres::inval_moduleexist, {path}));
  const int remembered = Modules->CurrentIndex;
  struct Restore {
    Runner* r;
    int index;
    ~Restore() {
      // Unloading comes first, so the module pointer is looked up in the list as it stands
      // afterwards and not kept from before.
      r->Modules->UnloadTemporary();
      r->Modules->CurrentIndex = index;
      r->CurrentModule = index >= 0 && index < r->Modules->Count() ? r->Modules->GetModule(index) : nullptr;
      r->NoteMove();
    }
  } restore{this, remembered};

  const int index = Modules->LoadModule(path, true);
  if (index < 0) RaiseError(Rres::Fmt(Rres::inval_findmodulename, {path}));
  Modules->CurrentIndex = index;
  CurrentModule = Modules->GetModule(index);
  NoteMove();
  // On a quick load the imports stay unbound until EnterImportFirst resolves them at the first
  // call.
  if (!QuickLoad) LinkImports(CurrentModule, true);
  Variant moduleName(name);
  CallHost(hsModuleRunStarts, &moduleName);
  CurrentModule->Tag = tag;
  // This slot lies below the frame Run pushes. Run restores SP to just above it on both exits, so
  // one Drop balances it.
  Push(Variant::FromInteger(0));
  try {
    Run();
  } catch (...) {
    Drop(1);
    Variant done(name);
    // The host hears of the end while the module is still loaded; the guard unloads it only as the
    // exception leaves this method.
    CallHost(hsModuleRunEnded, &done);
    throw;
  }
  Drop(1);
  Variant done(name);
  CallHost(hsModuleRunEnded, &done);
}

// ---------------------------------------------------------------------------
// Host closures.

void Runner::CallHost(std::int32_t code, Variant* value) {
  // Without a host closure the request does nothing and value keeps what the caller put in it.
  if (HostClosure) HostClosure(code, value);
}

void Runner::CallModuleNotify(MModule* module, TObject* object) {
  if (ModuleNotifyClosure) ModuleNotifyClosure(module, object);
}

// ---------------------------------------------------------------------------
// References read and written by built-in callbacks.

Variant Runner::GetRefValue(std::int16_t index) {
  if (index < 0 || index >= kStackSlots) RaiseError(AnsiString(Rres::inter_stackvarsoverflow));
  // index is an absolute stack slot, but a local's number inside the reference counts from the
  // frame base: with base 10, number 3 means slot 13 and -2 means slot 8.
  const vmref::Ref r = vmref::Decode(Stack[index]);
  MModule* m = CurrentModule;
  const int fb = Frames[CallDepth].SavedSP;
  switch (r.Kind) {
    case vmref::kGlobal: return vmref::GlobalAt(m, r.N);
    case vmref::kLocal: return Stack[vmref::SlotAt(fb, r.N)];
    case vmref::kGlobalElem: return VarArrayGet(vmref::GlobalAt(m, r.N), {r.E});
    case vmref::kLocalElem: return VarArrayGet(Stack[vmref::SlotAt(fb, r.N)], {r.E});
    // Property references are not followed here; they give an empty Variant.
    default: return Variant();
  }
}

void Runner::SetRefValue(std::int16_t index, const Variant& value) {
  if (index < 0 || index >= kStackSlots) RaiseError(AnsiString(Rres::inter_stackvarsoverflow));
  // Decode returns its own copy, so the write below may even replace the slot that held the
  // reference.
  const vmref::Ref r = vmref::Decode(Stack[index]);
  MModule* m = CurrentModule;
  const int fb = Frames[CallDepth].SavedSP;
  switch (r.Kind) {
    case vmref::kGlobal: vmref::GlobalAt(m, r.N) = value; break;
    case vmref::kLocal: Stack[vmref::SlotAt(fb, r.N)] = value; break;
    // GlobalAt returns the module's own Variant by reference, so the element is stored in the
    // variable's array itself.
    case vmref::kGlobalElem: VarArrayPut(vmref::GlobalAt(m, r.N), value, {r.E}); break;
    case vmref::kLocalElem: VarArrayPut(Stack[vmref::SlotAt(fb, r.N)], value, {r.E}); break;
    // Property references and unknown kinds leave everything unchanged, without an error.
    default: break;
  }
}
