// Runner: the macro virtual machine. It owns the loaded modules, a value stack
// of 1000 Variant slots and 400 call frames, executes the instruction set of
// macro/common/opcodes.h and turns every failure inside a run into an
// ERunError that names the module file and source line.
// Stack and frame limits are checked at every push, so no instruction ever
// writes outside the two arrays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

#include "macro/common/callback.h"
#include "macro/runtime/modulelist.h"
#include "platform/rtl/ansistring.h"
#include "platform/rtl/variant.h"

class MModule;
class TObject;
class TFunList;
class TEventList;
class TResConstList;
class TFuncMapList;
namespace vmref {
struct Ref;
}

namespace rtl {
struct VarStringRep;
}

// A text that "v = v + ...;" let go of before its Assign, so that the
// pieces append in place while some of them may fail or call out
// (vmloop::ReleaseAppendTarget): the operand in stack slot `slot` holds the
// old text, as the first `length` bytes of `rep`, until the Assign at
// `assignAt` in `module`'s code gives `variable` its new text. Where the
// statement fails or halts first, and for a module-level variable where a
// nested run starts inside it, the old text is put back
// (Runner::PutBackAppended).
struct TextLetGoOf {
  Variant* variable = nullptr;  // null: none pending
  const rtl::VarStringRep* rep = nullptr;
  std::size_t length = 0;
  int slot = 0;
  bool global = false;
  // The code from just past the statement's first Add to its Assign.
  const std::uint8_t* from = nullptr;
  const std::uint8_t* assignAt = nullptr;
  const MModule* module = nullptr;
  // The run of the instruction loop (Runner::runs_) the statement is in.
  int run = 0;
  // Where the running module and the run's number are read when a text is
  // let go of (the Runner's CurrentModule and runs_).
  MModule* const* currentModule = nullptr;
  const int* runs = nullptr;
};

class Runner {
 public:
  static constexpr int kStackSlots = 1000;
  static constexpr int kFrameSlots = 400;
  // Highest stack pointer and call depth a run survives.
  static constexpr int kMaxSP = kStackSlots - 2;
  static constexpr int kMaxDepth = kFrameSlots - 2;

  struct TCallFrame {
    std::int32_t ReturnPos = -1;   // code position in the caller's module
    std::int32_t SavedSP = 0;      // frame base of the called function
    std::int32_t ModuleIndex = -1; // module list index of the caller's module
  };

  // Host answer to a service request, the notice of each form, component and
  // class-typed global a module creates, and the error log of failures the
  // run time records and goes on after (errors.log in the main program).
  using THostClosure = std::function<void(std::int32_t code, Variant* value)>;
  using TModuleNotifyClosure = std::function<void(MModule* module, TObject* object)>;
  using TLogExceptionClosure = std::function<void(const std::exception& e)>;

  // Type codes of the argument-building helpers (the default-value opcodes).
  enum TPushType : int {
    ptInteger = 4,
    ptString = 5,
    ptFloat = 6,
    ptDate = 7,
    ptBool = 8,
    ptVariant = 65,
    ptObject = 67,
  };

  Runner(const AnsiString& systemMacroDir, const AnsiString& userMacroDir, const AnsiString& taskMacroDir);
  ~Runner();
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  void Reset();
  // Runs the main program of the module list's current module.
  void Run();
  // Runs from a label of the current module until that call returns.
  void RunFrom(int label);
  // Executes one instruction of the current module.
  void Step();
  int PushFrame();
  void PopFrame(int depth);
  void CheckCodeEnd();
  void CheckStacks();
  [[noreturn]] void RaiseError(const AnsiString& message);
  void SwitchModule(const AnsiString& name);
  // Makes the module at `index` of the list current.
  void SwitchToModuleAt(int index) {
    Modules->CurrentIndex = index;
    CurrentModule = Modules->GetModule(index);
    NoteMove();
  }
  // Makes the module that import i of the current module names current
  // (resolving the import first on a quick load) and returns the import's
  // address in that module's code. Its place in the list and the address
  // are found once and kept with the importer while no module is added or
  // removed. In line in the instruction loop, its only caller; the first
  // call of each import (and every call after a change of the module list)
  // goes to EnterImportFirst.
  std::int32_t EnterImport(int i);
  std::int32_t EnterImportFirst(int i);
  void ResolveImport(int importIndex);
  // Read and write through the reference held in a stack slot (built-in
  // callbacks' by-reference arguments), relative to the current frame.
  Variant GetRefValue(std::int16_t index);
  void SetRefValue(std::int16_t index, const Variant& value);

  // Loading and linking (module search in the three macro directories).
  int FindOrLoadModule(const AnsiString& name, bool temporary);
  void LinkImports(MModule* module, bool temporary);
  void LoadModule(const AnsiString& path, std::int32_t tag);

  // --- Entry points for the host, forms and libraries (calls.cpp) ---------
  // Each leaves the call depth and sp as it found them. A module name is a
  // file name without directory and extension; a module not yet loaded is
  // looked for in the task, user and system macro directories.
  //
  // Runs an exported function without parameters and with an integer result
  // of a module loaded permanently; the result is discarded.
  void RunModule(const AnsiString& moduleName, const AnsiString& functionName);
  // Runs a "TNotifyEvent" handler of a module with a null Sender.
  void CallNotifyHandler(const AnsiString& moduleName, const AnsiString& handlerName);
  // Runs an exported function "integer f(ref variant data)"; `data` comes
  // back as the function left it (also when the run fails). Modules loaded
  // for the call are temporary and leave when the outermost call ends.
  std::int32_t CallFunction(const AnsiString& moduleName, const AnsiString& functionName, Variant& data);
  // As CallFunction for "integer f(TObject sender, ref variant data)" of the
  // module file at `modulePath`; the path's directory is searched first.
  std::int32_t CallFunctionEx(const AnsiString& modulePath, const AnsiString& functionName, Variant& data,
                              TObject* sender);
  void CallHost(std::int32_t code, Variant* value);  // code: a THostService (hostservice.h)
  void CallModuleNotify(MModule* module, TObject* object);
  // Tells every loaded module that the task closes; a module's failure is
  // logged and the others are still told.
  void NotifyModules();
  // Argument building: push the default value of a type, a value converted to
  // it, or a reference {22, offset} to a slot of the entry's frame. Any other
  // type code only raises sp (the slot keeps what it held).
  void PushDefault(int typeCode);
  void PushValue(int typeCode, const Variant& value);
  void PushLocalRef(int typeCode, int offset);

  // --- Form event dispatchers (formevents.cpp) ------------------------------
  // Run the handler at `label` of the named module with the event's arguments.
  // A by-reference boolean is written back from its slot, also when the
  // handler fails; the handler's result is ignored.
  void FireNotifyEvent(const AnsiString& moduleName, std::int32_t label, TObject* sender);
  void FireCloseQueryEvent(const AnsiString& moduleName, std::int32_t label, TObject* sender, bool& canClose);
  void FireDataSetNotifyEvent(const AnsiString& moduleName, std::int32_t label, TObject* dataSet);
  void FireDBEditShowEvent(const AnsiString& moduleName, std::int32_t label, TObject* sender, TObject* field,
                           bool& allowEdit);
  void FireFlashFSCommand(const AnsiString& moduleName, std::int32_t label, TObject* sender,
                          const AnsiString& command, const AnsiString& args);
  void FireBGridHeaderEvent(const AnsiString& moduleName, std::int32_t label, std::int32_t header);

  // Pushes for entry points and tests (checked like every push).
  void Push(const Variant& value);
  void Drop(int count);

  bool QuickLoad = false;
  bool LoadStringResource = false;
  TExtraParams ExtraParams;
  AnsiString SystemMacroDir;
  AnsiString UserMacroDir;
  AnsiString TaskMacroDir;
  std::unique_ptr<MModuleList> Modules;
  MModule* CurrentModule = nullptr;
  std::int32_t CallDepth = 0;
  std::int32_t SP = 0;
  TCallFrame Frames[kFrameSlots];
  Variant Stack[kStackSlots];
  Variant Spare[3];
  bool Halted = false;
  bool Finished = false;
  // Counts every move of the machine the instruction loop does not make
  // itself: each entry into the loop (every run, nested run and single
  // step), and each change of the current module, the call depth and the
  // frames, a module's position (PC) or its data (Serial) made by the
  // Runner's and the modules' own methods (Reset, PushFrame, PopFrame,
  // SwitchModule, the entry points, LoadModule, MModule::JumpToLabel, a
  // module's load and freeing). Halted and Finished become true only inside
  // the loop. A built-in call after which it is unchanged ran no macro code
  // and left the loop's state as it was, so the loop compares this alone.
  // Code that writes those members directly while a built-in runs must
  // count the move here too (NoteMove).
  std::uint32_t Moves = 0;
  void NoteMove() noexcept { ++Moves; }
  // A bound on the work of runs of code from outside (a tool running a task
  // folder's module, the fuzz targets): while RunBudget is nonzero, every
  // call (Call, CallImport) and every jump taken back to its own instruction
  // or before it spends one unit, counted in BudgetSpent, and the one that
  // would spend more than RunBudget raises a run error before it moves pc.
  // Between two units a run only goes forward or returns from a call, so
  // the budget bounds every run. BudgetSpent goes on across runs until the
  // host sets it back. Runs with a budget take a copy of the instruction loop that has
  // the tests; runs without one take a copy that has none.
  std::uint64_t RunBudget = 0;
  std::uint64_t BudgetSpent = 0;
  // Where the last run error arose: the current module's list index and its
  // code position as the failing instruction left pc (-1 for no module).
  std::int32_t ErrorModuleIndex = -1;
  std::int32_t ErrorPC = -1;
  std::unique_ptr<TFunList> FunList;
  std::unique_ptr<TFuncMapList> FuncMaps;
  std::unique_ptr<TEventList> EventTypes;
  std::unique_ptr<TResConstList> ResConsts;
  THostClosure HostClosure;
  TModuleNotifyClosure ModuleNotifyClosure;
  TLogExceptionClosure LogExceptionClosure;

 private:
  // kBudgeted: the copy that spends RunBudget (single steps always do).
  template <bool kSingleStep, bool kBudgeted = false>
  void Execute(int base);
  // The text a statement's appends let go of, while it is pending, and the
  // runs of the instruction loop under way (nested runs count one each).
  TextLetGoOf appended_;
  int runs_ = 0;
  // Gives appended_'s variable its old text back where it has had no value
  // since it let go, the operand below `top` still holds the text and, with
  // `atPC`, its module's PC lies inside the statement; nothing is pending
  // after it.
  [[gnu::cold, gnu::noinline]] void PutBackAppended(const Variant* top, bool atPC) noexcept;
  [[noreturn]] void WrapError(const Exception& e);
  // The error of a run that has spent its budget (RunBudget).
  [[noreturn, gnu::cold, gnu::noinline]] void ThrowBudgetSpent() const;
  void RunLoop(int base);
  // Slow paths of the instruction loop; they work on SP and the current module.
  void AssignSlow();
  void IncDecSlow(int delta);
  void LoadByRefArg(int n);
  void StoreByRefArg(int a, int b);
  // A by-reference argument's copy-in and copy-out for references to the
  // caller's globals and their elements; false for the other kinds.
  bool CopyInQuick(const Variant& ref, Variant& copy);
  bool CopyOutQuick(const Variant& ref, const Variant& value);
  // The caller's global (or the array of the element, `element` set and its
  // index in `e`) that a compact reference names; null for the other kinds.
  Variant* CallerGlobalRef(const Variant& ref, bool& element, std::int32_t& e);
  void MakePropRef(int kind, int p, int extra);
  void CallGetterAt(MModule* m, int p, int valueSlot, int objectSlot, int index1Slot, int index2Slot);
  void CallSetterAt(MModule* m, int p, int valueSlot, int objectSlot, int index1Slot, int index2Slot);
  template <class Call>
  void WithPropertySlots(const vmref::Ref& r, Call&& call);
  // Entry points' module search; -1 when no candidate file exists.
  int FindModuleForCall(const AnsiString& moduleName, const AnsiString& firstDir, bool temporary);
  MModule* EnterModule(const AnsiString& moduleName, const AnsiString& firstDir, bool temporary);
  std::int32_t CallExported(const AnsiString& moduleName, const AnsiString& firstDir,
                            const AnsiString& functionName, Variant& data, TObject* sender, bool withSender);
  void RaiseSlot();
  // The steps every form event dispatcher shares; `byRefBool` is the event's
  // by-reference boolean or null.
  void FireEvent(const AnsiString& moduleName, std::int32_t label, bool* byRefBool,
                 const std::function<void()>& pushArgs);
};
