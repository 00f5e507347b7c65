// Private representation of Variant strings and arrays, shared by the
// Variant sources only (and the inline element steps of variant_fast.h).
#pragma once

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/rtl/variant.h"

namespace rtl {

struct VarStringRep {
  explicit VarStringRep(std::string_view s) : text(s) {}
  explicit VarStringRep(AnsiString&& s) : text(std::move(s)) {}
  std::atomic<int> refs{1};
  AnsiString text;
};

struct VarArrayRep {
  VarArrayRep() = default;
  VarArrayRep(const VarArrayRep& other)
      : elementType(other.elementType), bounds(other.bounds), items(other.items) {}
  struct Bound {
    int low;
    int count;
  };
  std::atomic<int> refs{1};
  TVarType elementType = varVariant;
  std::vector<Bound> bounds;   // dimension 1 first
  std::vector<Variant> items;  // the first index varies fastest
};

struct VariantAccess {
  static VarStringRep* NewString(std::string_view s);
  static Variant MakeString(std::string_view s, TVarType type);
  static Variant MakeArray(VarArrayRep* rep);
  // d := s field by field, for a caller that has already found that neither
  // value owns a shared string or array (no reference count to change), so
  // the kind is not tested again.
  static void CopyPlain(Variant& d, const Variant& s) noexcept {
    d.type_ = s.type_;
    d.u_ = s.u_;
  }
};

[[noreturn]] void VarCastError(TVarType from, TVarType to);
[[noreturn]] void VarOverflowError(TVarType from, TVarType to);
[[noreturn]] void VarInvalidOp();
[[noreturn]] void VarBadIndex();
[[noreturn]] void VarNotArray();
[[noreturn]] void VarArrayCreateError();
double RoundHalfEven(double d);

}  // namespace rtl
