// The instruction loop's slow paths: assignment and increment through
// references in array form, properties reached through references, and the
// copy-in and copy-out of by-reference arguments. Each runs with pc and sp
// handed to the members (SP, the current module's PC) and leaves them there.
#include "macro/common/opcodes.h"
#include "macro/runtime/loopvalues.h"
#include "macro/runtime/mmodule.h"
#include "macro/runtime/refs.h"
#include "macro/runtime/runner.h"
#include "macro/runtime/vmops.h"
#include "macro/runtime/vmsteps.h"

using namespace macro;
using vmloop::CopyTo;
using vmloop::LoadElement;
using vmloop::StoreElement;
using vmstep::Getter;
using vmstep::Setter;
using vmstep::Slot;
using vmstep::ThrowVarsOverflow;

void Runner::CallGetterAt(MModule* m, int p, int valueSlot, int objectSlot, int index1Slot, int index2Slot) {
  TFunCallback cb = Getter(m, p);
  ExtraParams.ValueSlot = valueSlot;
  ExtraParams.ObjectSlot = objectSlot;
  if (index1Slot >= 0) ExtraParams.Index1Slot = index1Slot;
  if (index2Slot >= 0) ExtraParams.Index2Slot = index2Slot;
  cb(Stack, &SP, &ExtraParams);
}

void Runner::CallSetterAt(MModule* m, int p, int valueSlot, int objectSlot, int index1Slot, int index2Slot) {
  TFunCallback cb = Setter(m, p);
  ExtraParams.ValueSlot = valueSlot;
  ExtraParams.ObjectSlot = objectSlot;
  if (index1Slot >= 0) ExtraParams.Index1Slot = index1Slot;
  if (index2Slot >= 0) ExtraParams.Index2Slot = index2Slot;
  cb(Stack, &SP, &ExtraParams);
}

// Pushes the object and indices of a property reference above `SP` (checked
// against the physical stack), runs `call` with the slots, and pops them.
template <class Call>
void Runner::WithPropertySlots(const vmref::Ref& r, Call&& call) {
  const int extra = r.Kind == vmref::kProp ? 1 : (r.Kind == vmref::kIndexedProp ? 2 : 3);
  if (SP + extra >= kStackSlots) ThrowVarsOverflow();
  const int top = SP;
  const int obj = top + 1;
  Stack[obj] = r.Obj;
  if (extra >= 2) Stack[obj + 1] = r.I1;
  if (extra == 3) Stack[obj + 2] = r.I2;
  SP = top + extra;
  struct PopBack {
    Runner* self;
    int top;
    ~PopBack() { self->SP = top; }
  } popBack{this, top};
  call(obj, extra >= 2 ? obj + 1 : -1, extra == 3 ? obj + 2 : -1);
}

void Runner::AssignSlow() {
  const vmref::Ref r = vmref::Decode(Stack[SP - 1]);
  MModule* m = CurrentModule;
  const int fb = Frames[CallDepth].SavedSP;
  const Variant& value = Stack[SP];
  switch (r.Kind) {
    case vmref::kGlobal:
      vmref::GlobalAt(m, r.N) = value;
      break;
    case vmref::kLocal:
      Stack[vmref::SlotAt(fb, r.N)] = value;
      break;
    case vmref::kGlobalElem:
      VarArrayPut(vmref::GlobalAt(m, r.N), value, {r.E});
      break;
    case vmref::kLocalElem:
      VarArrayPut(Stack[vmref::SlotAt(fb, r.N)], value, {r.E});
      break;
    case vmref::kProp:
    case vmref::kIndexedProp:
    case vmref::kIndexedProp2: {
      const int valueSlot = SP;
      WithPropertySlots(r, [&](int obj, int i1, int i2) { CallSetterAt(m, r.P, valueSlot, obj, i1, i2); });
      break;
    }
    default:
      --SP;  // an unknown kind keeps the reference and drops the value
      return;
  }
  Stack[SP - 1] = Stack[SP];
  --SP;
}

void Runner::IncDecSlow(int delta) {
  const vmref::Ref r = vmref::Decode(Stack[SP]);
  MModule* m = CurrentModule;
  const int fb = Frames[CallDepth].SavedSP;
  const Variant one = Variant::FromInteger(1);
  auto change = [&](Variant& v) {
    if (delta > 0)
      vm::Add(v, one);
    else
      vm::Sub(v, one);
  };
  switch (r.Kind) {
    case vmref::kGlobal: {
      Variant& g = vmref::GlobalAt(m, r.N);
      change(g);
      Stack[SP] = g;
      break;
    }
    case vmref::kLocal: {
      Variant& s = Stack[vmref::SlotAt(fb, r.N)];
      change(s);
      Stack[SP] = s;
      break;
    }
    case vmref::kGlobalElem:
    case vmref::kLocalElem: {
      Variant& a = r.Kind == vmref::kGlobalElem ? vmref::GlobalAt(m, r.N) : Stack[vmref::SlotAt(fb, r.N)];
      Variant v = VarArrayGet(a, {r.E});
      change(v);
      VarArrayPut(a, v, {r.E});
      Stack[SP] = VarArrayGet(a, {r.E});
      break;
    }
    default:
      break;  // other kinds: nothing happens
  }
}

// The caller's global or global element a compact reference names, copied
// in place: no Ref is built and an element is read through the array's
// head. References to the caller's locals the instruction loop copies
// itself; other kinds (properties, references in array form) answer false
// and take LoadByRefArg / StoreByRefArg, which report the errors.
inline Variant* Runner::CallerGlobalRef(const Variant& ref, bool& element, std::int32_t& e) {
  int kind, n;
  if (!vmref::Fast(ref, kind, n, e) || (kind != vmref::kGlobal && kind != vmref::kGlobalElem)) return nullptr;
  element = kind == vmref::kGlobalElem;
  return &vmref::GlobalAt(Modules->GetModule(Frames[CallDepth].ModuleIndex), n);
}

bool Runner::CopyInQuick(const Variant& ref, Variant& copy) {
  bool element;
  std::int32_t e;
  const Variant* const global = CallerGlobalRef(ref, element, e);
  if (global == nullptr) return false;
  if (element)
    LoadElement(copy, *global, e);
  else
    CopyTo(copy, *global);
  return true;
}

bool Runner::CopyOutQuick(const Variant& ref, const Variant& value) {
  bool element;
  std::int32_t e;
  Variant* const global = CallerGlobalRef(ref, element, e);
  if (global == nullptr) return false;
  if (element)
    StoreElement(*global, value, e);
  else
    CopyTo(*global, value);
  return true;
}

void Runner::LoadByRefArg(int n) {
  const int a = Slot(static_cast<std::int16_t>(n + Frames[CallDepth].SavedSP));
  const int fbc = Frames[CallDepth - 1].SavedSP;
  const int callerIndex = Frames[CallDepth].ModuleIndex;
  // Push the copy's slot; it keeps its old value for kinds not listed.
  ++SP;
  const int copy = SP;
  const vmref::Ref r = vmref::Decode(Stack[a]);
  auto caller = [&]() -> MModule* { return Modules->GetModule(callerIndex); };
  switch (r.Kind) {
    case vmref::kGlobal:
      Stack[copy] = vmref::GlobalAt(caller(), r.N);
      break;
    case vmref::kLocal:
      Stack[copy] = Stack[vmref::SlotAt(fbc, r.N)];
      break;
    case vmref::kGlobalElem:
      Stack[copy] = VarArrayGet(vmref::GlobalAt(caller(), r.N), {r.E});
      break;
    case vmref::kLocalElem:
      Stack[copy] = VarArrayGet(Stack[vmref::SlotAt(fbc, r.N)], {r.E});
      break;
    case vmref::kProp:
    case vmref::kIndexedProp:
    case vmref::kIndexedProp2: {
      MModule* mc = caller();
      WithPropertySlots(r, [&](int obj, int i1, int i2) { CallGetterAt(mc, r.P, copy, obj, i1, i2); });
      break;
    }
    default:
      break;
  }
}

void Runner::StoreByRefArg(int a, int b) {
  const int fb = Frames[CallDepth].SavedSP;
  const int source = Slot(static_cast<std::int16_t>(fb + a));
  const int arg = Slot(static_cast<std::int16_t>(fb + b));
  const int fbc = Frames[CallDepth - 1].SavedSP;
  const int callerIndex = Frames[CallDepth].ModuleIndex;
  const vmref::Ref r = vmref::Decode(Stack[arg]);
  auto caller = [&]() -> MModule* { return Modules->GetModule(callerIndex); };
  switch (r.Kind) {
    case vmref::kGlobal:
      vmref::GlobalAt(caller(), r.N) = Stack[source];
      break;
    case vmref::kLocal:
      Stack[vmref::SlotAt(fbc, r.N)] = Stack[source];
      break;
    case vmref::kGlobalElem:
      VarArrayPut(vmref::GlobalAt(caller(), r.N), Stack[source], {r.E});
      break;
    case vmref::kLocalElem:
      VarArrayPut(Stack[vmref::SlotAt(fbc, r.N)], Stack[source], {r.E});
      break;
    case vmref::kProp:
    case vmref::kIndexedProp:
    case vmref::kIndexedProp2: {
      MModule* mc = caller();
      WithPropertySlots(r, [&](int obj, int i1, int i2) { CallSetterAt(mc, r.P, source, obj, i1, i2); });
      break;
    }
    default:
      break;
  }
}

void Runner::MakePropRef(int kind, int p, int extra) {
  // The object (and indices) were at SP .. SP + extra; the reference replaces
  // the object, the spare Variants hold the parts while it is built.
  const int obj = SP;
  Spare[0] = Stack[obj];
  Spare[1] = extra >= 1 ? Stack[obj + 1] : Variant();
  Spare[2] = extra == 2 ? Stack[obj + 2] : Variant();
  Variant ref;
  switch (kind) {
    case opRefProp:
      ref = VarArrayOf({Variant::FromSmallint(vmref::kProp), Spare[0], Variant::FromSmallint(p)});
      break;
    case opRefIndexedProp:
      ref = VarArrayOf({Variant::FromSmallint(vmref::kIndexedProp), Spare[0], Spare[1], Variant::FromSmallint(p)});
      break;
    default:
      ref = VarArrayOf(
          {Variant::FromSmallint(vmref::kIndexedProp2), Spare[0], Spare[1], Spare[2], Variant::FromSmallint(p)});
      break;
  }
  Stack[obj] = std::move(ref);
}
