// By-reference values of the virtual machine: what an assignment, an
// increment or a by-reference argument writes through.
// A reference to a global, a local or an element of either is carried in one
// Variant without touching the heap: a varInt64 whose top byte is kRefMark,
// then the kind, the 16-bit slot and the 32-bit element number. References to
// properties keep their object and indices in a Variant array
// {kind, object, [index, [index,]] property}, as do references built in the
// array form {kind, slot[, element]}; both forms are read everywhere.
#pragma once

#include <cstdint>

#include "macro/common/opcodes.h"
#include "macro/runtime/mmodule.h"
#include "macro/runtime/rres.h"
#include "platform/rtl/sysconst.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/variant.h"

namespace vmref {

inline constexpr int kGlobal = macro::rkGlobal;
inline constexpr int kLocal = macro::rkLocal;
inline constexpr int kGlobalElem = macro::rkGlobalElem;
inline constexpr int kLocalElem = macro::rkLocalElem;
inline constexpr int kProp = macro::rkProp;
inline constexpr int kIndexedProp = macro::rkIndexedProp;
inline constexpr int kIndexedProp2 = macro::rkIndexedProp2;

inline constexpr std::uint64_t kRefMark = 0x5A;

// The compact reference as the int64 a Variant carries (long long: varInt64).
inline long long Bits(int kind, int n, std::int32_t e = 0) noexcept {
  const std::uint64_t u = kRefMark << 56 | std::uint64_t(std::uint8_t(kind)) << 48 |
                          std::uint64_t(std::uint16_t(n)) << 32 | std::uint32_t(e);
  return static_cast<long long>(u);
}
inline Variant Make(int kind, int n, std::int32_t e = 0) noexcept { return Variant(Bits(kind, n, e)); }

// Decodes the compact form; false for anything else.
inline bool Fast(const Variant& v, int& kind, int& n, std::int32_t& e) noexcept {
  if (v.Type() != varInt64) return false;
  const auto u = static_cast<std::uint64_t>(v.VInt64());
  if (u >> 56 != kRefMark) return false;
  kind = static_cast<int>(u >> 48 & 0xFF);
  n = static_cast<std::int16_t>(u >> 32 & 0xFFFF);
  e = static_cast<std::int32_t>(u & 0xFFFFFFFFu);
  return true;
}

struct Ref {
  int Kind = 0;
  int N = 0;           // slot of kinds 21, 22, 25, 26
  std::int32_t E = 0;  // element of kinds 25, 26
  int P = 0;           // property of kinds 62, 63, 73
  Variant Obj, I1, I2;
};

// Any reference, compact or array form. A value that is neither raises the
// Variant library's "not an array" error, as reading element 0 would.
inline Ref Decode(const Variant& v) {
  Ref r;
  if (Fast(v, r.Kind, r.N, r.E)) return r;
  auto at = [&](int i) { return VarArrayGet(v, {i}); };
  r.Kind = at(0).AsSmallint();
  switch (r.Kind) {
    case kGlobal:
    case kLocal: r.N = at(1).AsSmallint(); break;
    case kGlobalElem:
    case kLocalElem:
      r.N = at(1).AsSmallint();
      r.E = at(2).AsInteger();
      break;
    case kProp:
      r.Obj = at(1);
      r.P = at(2).AsSmallint();
      break;
    case kIndexedProp:
      r.Obj = at(1);
      r.I1 = at(2);
      r.P = at(3).AsSmallint();
      break;
    case kIndexedProp2:
      r.Obj = at(1);
      r.I1 = at(2);
      r.I2 = at(3);
      r.P = at(4).AsSmallint();
      break;
    default: break;
  }
  return r;
}

// Global n of a module, checked against the module's table.
inline Variant& GlobalAt(MModule* m, int n) {
  if (!m || n < 0 || static_cast<std::size_t>(n) >= m->Globals.size())
    throw EListError(Format(SListIndexError, {n}));
  return m->Globals[static_cast<std::size_t>(n)];
}

// Stack index fb + n, which must lie inside the value stack.
inline int SlotAt(int fb, int n) {
  const int i = fb + n;
  if (static_cast<unsigned>(i) >= 1000u) throw ERunError(AnsiString(Rres::inter_stackvarsoverflow));
  return i;
}

}  // namespace vmref
