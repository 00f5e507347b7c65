// Helpers the instruction loop and its slow paths share: the run errors an
// instruction raises (kept out of line, off the hot path) and the lookup of a
// built-in's getter and setter callbacks.
#pragma once

#include "macro/compiler/funlist.h"
#include "macro/runtime/mmodule.h"
#include "macro/runtime/rres.h"
#include "macro/runtime/runner.h"
#include "platform/rtl/sysconst.h"
#include "platform/rtl/sysutils.h"

namespace vmstep {

[[noreturn, gnu::cold, gnu::noinline]] inline void ThrowVarsOverflow() {
  throw ERunError(AnsiString(Rres::inter_stackvarsoverflow));
}
[[noreturn, gnu::cold, gnu::noinline]] inline void ThrowCallsOverflow() {
  throw ERunError(AnsiString(Rres::inter_stackcallsoverflow));
}
[[noreturn, gnu::cold, gnu::noinline]] inline void ThrowBinSize() { throw ERunError(AnsiString(Rres::inter_binsize)); }
[[noreturn, gnu::cold, gnu::noinline]] inline void ThrowUnknownOp() { throw ERunError(AnsiString(Rres::inter_op)); }
[[noreturn, gnu::cold, gnu::noinline]] inline void ThrowReturn() { throw ERunError(AnsiString(Rres::inter_return)); }
[[noreturn, gnu::cold, gnu::noinline]] inline void ThrowIndex(int n) { throw EListError(Format(SListIndexError, {n})); }
[[noreturn, gnu::cold, gnu::noinline]] inline void ThrowNoRoutine() {
  throw ERunError(AnsiString(Rres::inter_cantrunmodule));
}
[[noreturn, gnu::cold, gnu::noinline]] inline void ThrowDivByZero() { throw EDivByZero(SDivByZero); }
[[noreturn, gnu::cold, gnu::noinline]] inline void ThrowIntOverflow() { throw EIntOverflow(SIntOverflow); }

// Stack index i, which must lie inside the value stack.
inline int Slot(int i) {
  if (static_cast<unsigned>(i) >= static_cast<unsigned>(Runner::kStackSlots)) ThrowVarsOverflow();
  return i;
}

inline TFunCallback Getter(MModule* m, int p) {
  if (!m->FunList) ThrowNoRoutine();
  TFunCallback cb = m->FunList->GetCallback(p);
  if (!cb) ThrowNoRoutine();
  return cb;
}

inline TFunCallback Setter(MModule* m, int p) {
  if (!m->FunList) ThrowNoRoutine();
  TFunCallback cb = m->FunList->GetSetter(p);
  if (!cb) ThrowNoRoutine();
  return cb;
}

}  // namespace vmstep
