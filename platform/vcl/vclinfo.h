// Class info of the widget layer's record types: how a TRect or TPoint
// travels in a Variant when an event with such a parameter is bound to a
// dynamic handler (a macro): as an array of its integers (Left, Top, Right,
// Bottom / X, Y). Include from .cpp files that describe such events.
#pragma once

#include "platform/rtl/classinfo.h"
#include "platform/vcl/graphics.h"

namespace rtl {

template <>
struct ValueTraits<TRect> {
  static constexpr TTypeKind Kind = tkRecord;
  static const char* TypeName() { return "TRect"; }
  static Variant ToVariant(const TRect& r) {
    return VarArrayOf({Variant(r.Left), Variant(r.Top), Variant(r.Right), Variant(r.Bottom)});
  }
  static TRect FromVariant(const Variant& v) {
    auto at = [&](int i) { return VarArrayGet(v, {VarArrayLowBound(v, 1) + i}).AsInteger(); };
    return {at(0), at(1), at(2), at(3)};
  }
};

template <>
struct ValueTraits<TPoint> {
  static constexpr TTypeKind Kind = tkRecord;
  static const char* TypeName() { return "TPoint"; }
  static Variant ToVariant(const TPoint& p) { return VarArrayOf({Variant(p.X), Variant(p.Y)}); }
  static TPoint FromVariant(const Variant& v) {
    auto at = [&](int i) { return VarArrayGet(v, {VarArrayLowBound(v, 1) + i}).AsInteger(); };
    return {at(0), at(1)};
  }
};

}  // namespace rtl
