// Runner: the macro virtual machine. It owns the loaded modules, a value stack
// of 1000 Variant slots and 400 call frames, executes the instruction set of
// macro/common/opcodes.h and turns every failure inside a run into an
// ERunError that names the module file and source line.
// Stack and frame limits are checked at every push, so no instruction ever
// writes outside the two arrays.
#pragma once

#include <cstdint>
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

  // Host answer to a service request, and the notice of each form, component
  // and class-typed global a module creates.
  using THostClosure = std::function<void(std::int32_t code, Variant* value)>;
  using TModuleNotifyClosure = std::function<void(MModule* module, TObject* object)>;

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
  void ResolveImport(int importIndex);
  // Read and write through the reference held in a stack slot (built-in
  // callbacks' by-reference arguments), relative to the current frame.
  Variant GetRefValue(std::int16_t index);
  void SetRefValue(std::int16_t index, const Variant& value);

  // Loading and linking (module search in the three macro directories).
  int FindOrLoadModule(const AnsiString& name, bool temporary);
  void LinkImports(MModule* module, bool temporary);
  void LoadModule(const AnsiString& path, std::int32_t tag);

  void CallHost(std::int32_t code, Variant* value);
  void CallModuleNotify(MModule* module, TObject* object);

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
  std::unique_ptr<TFunList> FunList;
  std::unique_ptr<TFuncMapList> FuncMaps;
  std::unique_ptr<TEventList> EventTypes;
  std::unique_ptr<TResConstList> ResConsts;
  THostClosure HostClosure;
  TModuleNotifyClosure ModuleNotifyClosure;

 private:
  template <bool kSingleStep>
  void Execute(int base);
  [[noreturn]] void WrapError(const Exception& e);
  void RunLoop(int base);
  // Slow paths of the instruction loop; they work on SP and the current module.
  void AssignSlow();
  void IncDecSlow(int delta);
  void LoadByRefArg(int n);
  void StoreByRefArg(int a, int b);
  void MakePropRef(int kind, int p, int extra);
  void CallGetterAt(MModule* m, int p, int valueSlot, int objectSlot, int index1Slot, int index2Slot);
  void CallSetterAt(MModule* m, int p, int valueSlot, int objectSlot, int index1Slot, int index2Slot);
  template <class Call>
  void WithPropertySlots(const vmref::Ref& r, Call&& call);
};
