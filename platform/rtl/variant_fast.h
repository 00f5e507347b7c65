// Fast paths of the virtual machine for one-dimensional arrays and strings
// (variant.cpp).
// Each gives null when the checked VarArray functions of variant.h must do
// the work: not an array, more than one dimension, an index outside the
// bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/rtl/variant.h"
#include "platform/rtl/variant_p.h"  // inline: the instruction loop's element steps

// Frees a text whose last holder has let go of it, out of the caller's way.
void VarFreeText(rtl::VarStringRep* rep) noexcept;
// A text's holder let go of, the text freed out of line by its last one.
inline void VarLetGoOfText(const rtl::VarStringRep* rep) noexcept {
  auto* const text = const_cast<rtl::VarStringRep*>(rep);
  if (text != nullptr && rtl::CountHolderDown(text->refs)) VarFreeText(text);
}
// d := s for a text s (of either kind) over a slot d that owns nothing or
// holds a text (a value pushed over the slot above sp, where an earlier push
// may have left one; a string array's element read into a text local): the
// text's holder counted up here, the 16 bytes copied, and d's old text let
// go of after the copy, so that a copy onto itself keeps its text.
inline void VarCopyTextOver(Variant& d, const Variant& s) noexcept {
  const rtl::VarStringRep* const old = d.IsString() ? rtl::VariantAccess::Text(d) : nullptr;
  if (const rtl::VarStringRep* const t = rtl::VariantAccess::Text(s))
    rtl::CountHolderUp(const_cast<rtl::VarStringRep*>(t)->refs);
  rtl::VariantAccess::CopyPlain(d, s);
  VarLetGoOfText(old);
}
// d := s for two texts (the system's or OLE strings) where nothing reads s
// again (a value above sp): s's holder moves to d and s is left empty; d's
// old text is let go of, and freed out of line where d held it last. No
// call on the usual way: the general move let go of the old text through
// one.
inline void VarTextMovedOverText(Variant& d, Variant& s) noexcept {
  const rtl::VarStringRep* const old = rtl::VariantAccess::Text(d);
  rtl::VariantAccess::CopyPlain(d, s);
  std::construct_at(&s);
  VarLetGoOfText(old);
}
// d := the integer v, over a value that may hold a text (a method's result
// written over its object, "s.Length()"): the text's holder is let go of
// inline, and the text freed out of line where d held it last. Any other
// value that owns something is let go of as the assignment does.
inline void VarPutIntegerOver(Variant& d, int v) noexcept {
  if (d.IsString()) {
    VarLetGoOfText(rtl::VariantAccess::Text(d));
    std::construct_at(&d, v);
    return;
  }
  d = Variant(v);
}
// d := the text s where nothing reads s again, over a value that may hold a
// text (a method's text result written over its object, "s.SubString(i,
// 1)"): as VarTextMovedOverText where d holds a text; any other value that
// owns something is let go of as the move does.
inline void VarMoveTextOver(Variant& d, Variant& s) noexcept {
  if (d.IsString()) {
    VarTextMovedOverText(d, s);
    return;
  }
  d = std::move(s);
}
// The position of `index` in the items of the array `rep` when the array has
// one dimension and the index lies inside its bounds; false otherwise (an
// array of other shape has a count1 of 0). One unsigned comparison in 32
// bits: an index below low1 wraps past every count, and one above the high
// bound cannot wrap back below it, the high bound (low1 + count1 - 1) being
// an int itself.
inline bool VarArrayIndexOf(const rtl::VarArrayRep& rep, int index, std::size_t& at) noexcept {
  const std::uint32_t i = static_cast<std::uint32_t>(index) - static_cast<std::uint32_t>(rep.low1);
  at = i;
  return i < static_cast<std::uint32_t>(rep.count1);
}
// The element to read at `index`, in `e`; false, and `e` not set, where the
// checked VarArrayGet must read it.
inline bool VarArrayReadAt(const Variant& a, int index, const Variant*& e) noexcept {
  if (!a.IsArray()) return false;
  const rtl::VarArrayRep& rep = rtl::VariantAccess::Array(a);
  std::size_t at;
  if (!VarArrayIndexOf(rep, index, at)) return false;
  e = &rep.items[at];
  return true;
}
// The element at `index` of a one-dimensional array held by `a` alone
// (nothing to copy first), by the array's head; null otherwise.
inline Variant* VarArrayLoneAt(Variant& a, int index) noexcept {
  if (!a.IsArray()) return nullptr;
  rtl::VarArrayRep& rep = rtl::VariantAccess::Array(a);
  std::size_t at;
  if (rep.refs.load(std::memory_order_acquire) != 1 || !VarArrayIndexOf(rep, index, at)) return nullptr;
  return &rep.items[at];
}
// The same as a pointer, null where VarArrayGet must read it, by the
// bounds vector.
inline const Variant* VarArrayElementToRead(const Variant& a, int index) noexcept {
  const rtl::VarArrayRep* rep = a.ArrayRep();
  if (rep == nullptr || rep->bounds.size() != 1) return nullptr;
  const std::int64_t i = static_cast<std::int64_t>(index) - rep->bounds[0].low;
  if (i < 0 || i >= rep->bounds[0].count) return nullptr;
  return &rep->items[static_cast<std::size_t>(i)];
}
// The element at `index` of a one-dimensional array held by `a` alone
// (nothing to copy first), and the array's element type, by the array's
// head (the increment's plain instruction).
inline Variant* VarArrayLoneElement(Variant& a, int index, TVarType& elementType) noexcept {
  Variant* const e = VarArrayLoneAt(a, index);
  if (e != nullptr) elementType = rtl::VariantAccess::Array(a).elementType;
  return e;
}
// The element to overwrite with a value of type `valueType`: only when the
// array is held by `a` alone and the value needs no conversion to the
// element type.
// `ofValueType` tells whether the element type is `valueType` itself (no
// variant): every element of such an array holds a value of that type, so a
// caller may overwrite the element without looking at it first.
// An array value is never written this way. The element type is told by
// the array's own type (varArray | its element type, as every array value
// is made); the element is found by the array's head.
inline Variant* VarArrayElementToWrite(Variant& a, int index, TVarType valueType, bool& ofValueType) noexcept {
  if ((valueType & varArray) != 0) return nullptr;
  const TVarType arrayType = a.Type();
  ofValueType = arrayType == static_cast<TVarType>(varArray | valueType);
  if (!ofValueType && arrayType != static_cast<TVarType>(varArray | varVariant)) return nullptr;
  return VarArrayLoneAt(a, index);
}
// a[index] := value for a value that owns nothing (no text, no array), on
// the same conditions as VarArrayElementToWrite; false, and nothing written,
// otherwise (a text, an array, a conversion, a shared array, an index
// outside). An element of the value's own type owns nothing either and
// already has that type, so only its payload is overwritten, without being
// read. The element type is told by the array's own type (varArray | its
// element type, as every array value is made), so the representation is
// read for its count of holders, the bounds and the items only. Of the types
// an array's elements can have, only the OLE string owns something; a
// boolean's code shares the string bits, so it is let through by name.
inline bool VarArrayPutPlain(Variant& a, int index, const Variant& value) noexcept {
  const TVarType arrayType = a.Type(), valueType = value.Type();
  constexpr TVarType kOwning = varString | varArray | varOleStr;
  std::size_t at;
  if (arrayType == static_cast<TVarType>(varArray | valueType) &&
      ((valueType & kOwning) == 0 || valueType == varBoolean)) {
    rtl::VarArrayRep& rep = rtl::VariantAccess::Array(a);
    if (rep.refs.load(std::memory_order_acquire) != 1 || !VarArrayIndexOf(rep, index, at)) return false;
    rtl::VariantAccess::CopyPayload(rep.items[at], value);
    return true;
  }
  if (arrayType == static_cast<TVarType>(varArray | varVariant) &&
      ((valueType & kOwning) == 0 || valueType == varBoolean)) {
    rtl::VarArrayRep& rep = rtl::VariantAccess::Array(a);
    if (rep.refs.load(std::memory_order_acquire) != 1 || !VarArrayIndexOf(rep, index, at)) return false;
    rep.items[at] = value;
    return true;
  }
  return false;
}
inline Variant* VarArrayElementToWrite(Variant& a, int index, TVarType valueType) noexcept {
  bool ofValueType;
  return VarArrayElementToWrite(a, index, valueType, ofValueType);
}

// Appends `tail` to the varString `s` in place when its text is held by `s`
// alone (nothing to copy first): the buffer grows geometrically, so a text
// built piece by piece costs linear time. False, and `s` untouched, otherwise
// (another type, the empty string, a shared text).
bool VarStringAppendAlone(Variant& s, std::string_view tail);
// The text of `head` followed by `tail`, made once at its full length.
Variant VarJoinTexts(std::string_view head, std::string_view tail);
// d := s as the assignment makes it, in one call for the two holder counts
// it changes (the inline assignment calls out for each): for values of
// which one may own a text or an array.
void VarAssignShared(Variant& d, const Variant& s) noexcept;
// How many values hold the text of the string `s` (0 for the empty string and
// for values that are no string).
int VarStringHolders(const Variant& s) noexcept;
