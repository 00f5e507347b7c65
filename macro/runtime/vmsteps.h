// Helpers the instruction loop and its slow paths share: the run errors an
// instruction raises (kept out of line, off the hot path) and the lookup of a
// built-in's getter and setter callbacks.
#pragma once

#include <cstdint>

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

// Whether a Variant of this type may own a shared text or array: one bit
// test, which takes in the two string types and the arrays, and also the few
// simple types whose codes share varOleStr's bit (booleans among them).
// Numbers, dates and empty values pass it at the cost of one instruction;
// OwnsShared then tells the rest apart.
constexpr bool MaybeShared(TVarType t) noexcept { return (t & (varString | varArray | varOleStr)) != 0; }
// Exactly whether a value of this type owns a shared text or array: the two
// string types and the arrays; every other type the machine holds (numbers,
// dates, booleans, empty, null) owns nothing and is copied as its 16 bytes.
// One comparison: t ^ varOleStr is 0 for varOleStr, 0x100 or more for
// varString and the arrays (and the other flagged types, which then take the
// general way), and 1..0xFF for every simple type.
constexpr bool OwnsShared(TVarType t) noexcept {
  return static_cast<std::uint16_t>((t ^ varOleStr) - 1) >= 0xFF;
}
// The two together: numbers leave after the bit test, booleans after both.
constexpr bool Shared(TVarType t) noexcept { return MaybeShared(t) && OwnsShared(t); }

// Stack index i, which must lie inside the value stack.
inline int Slot(int i) {
  if (static_cast<unsigned>(i) >= static_cast<unsigned>(Runner::kStackSlots)) ThrowVarsOverflow();
  return i;
}

// The table's callback or setter at p, read through the module's cache of
// routines. A miss, an index outside the table and a routine the table does
// not have go to the table itself, which raises the errors.
[[gnu::noinline]] inline TFunCallback ResolveRoutine(MModule* m, int p, bool setter) {
  if (!m->FunList) ThrowNoRoutine();
  TFunCallback cb = setter ? m->FunList->GetSetter(p) : m->FunList->GetCallback(p);
  if (!cb) ThrowNoRoutine();
  MModule::RoutineCache& c = m->Routines;
  const int count = m->FunList->Count();
  if (c.Edits != m->FunList->Edits()) {
    c.Count = count;
    c.Edits = m->FunList->Edits();
    c.Getters.assign(static_cast<std::size_t>(count), nullptr);
    c.Setters.assign(static_cast<std::size_t>(count), nullptr);
  }
  (setter ? c.Setters : c.Getters)[static_cast<std::size_t>(p)] = cb;
  return cb;
}

// Count is 0 until the cache is filled, and both vectors hold Count entries
// whenever List is set, so an index below Count is inside them.
inline TFunCallback CachedRoutine(MModule* m, int p, const std::vector<TFunCallback>& cache, bool setter) {
  const MModule::RoutineCache& c = m->Routines;
  if (static_cast<unsigned>(p) < static_cast<unsigned>(c.Count) && m->FunList->Edits() == c.Edits) [[likely]] {
    TFunCallback cb = cache.data()[p];
    if (cb) [[likely]]
      return cb;
  }
  return ResolveRoutine(m, p, setter);
}

inline TFunCallback Getter(MModule* m, int p) { return CachedRoutine(m, p, m->Routines.Getters, false); }

inline TFunCallback Setter(MModule* m, int p) { return CachedRoutine(m, p, m->Routines.Setters, true); }

}  // namespace vmstep
