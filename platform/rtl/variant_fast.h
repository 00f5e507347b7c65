// Fast paths of the virtual machine for one-dimensional arrays and strings
// (variant.cpp).
// Each gives null when the checked VarArray functions of variant.h must do
// the work: not an array, more than one dimension, an index outside the
// bounds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/rtl/variant.h"
#include "platform/rtl/variant_p.h"  // inline: the instruction loop's element steps

// The element to read at `index`.
inline const Variant* VarArrayElementToRead(const Variant& a, int index) noexcept {
  const rtl::VarArrayRep* rep = a.ArrayRep();
  if (rep == nullptr || rep->bounds.size() != 1) return nullptr;
  const std::int64_t i = static_cast<std::int64_t>(index) - rep->bounds[0].low;
  if (i < 0 || i >= rep->bounds[0].count) return nullptr;
  return &rep->items[static_cast<std::size_t>(i)];
}
// The element at `index` of a one-dimensional array held by `a` alone
// (nothing to copy first), and the array's element type.
inline Variant* VarArrayLoneElement(Variant& a, int index, TVarType& elementType) noexcept {
  const rtl::VarArrayRep* shared = a.ArrayRep();
  if (shared == nullptr || shared->bounds.size() != 1 || shared->refs.load(std::memory_order_acquire) != 1)
    return nullptr;
  const std::int64_t i = static_cast<std::int64_t>(index) - shared->bounds[0].low;
  if (i < 0 || i >= shared->bounds[0].count) return nullptr;
  elementType = shared->elementType;
  // Held alone: the representation is the one MutableArrayRep would return.
  return &const_cast<rtl::VarArrayRep*>(shared)->items[static_cast<std::size_t>(i)];
}
// The element to overwrite with a value of type `valueType`: only when the
// array is held by `a` alone and the value needs no conversion to the
// element type.
// `ofValueType` tells whether the element type is `valueType` itself (no
// variant): every element of such an array holds a value of that type, so a
// caller may overwrite the element without looking at it first.
inline Variant* VarArrayElementToWrite(Variant& a, int index, TVarType valueType, bool& ofValueType) noexcept {
  TVarType elementType;
  Variant* e = VarArrayLoneElement(a, index, elementType);
  if (e == nullptr || (elementType != valueType && elementType != varVariant)) return nullptr;
  ofValueType = elementType == valueType;
  return e;
}
// a[index] := value for a value that owns nothing (no text, no array: the
// caller has tested it), on the same conditions as VarArrayElementToWrite;
// false, and nothing written, otherwise. An element of the value's own type
// owns nothing either, so it is overwritten without being read; the element
// type is read once and no element pointer is handed back to be tested.
inline bool VarArrayPutPlain(Variant& a, int index, const Variant& value) noexcept {
  TVarType elementType;
  Variant* e = VarArrayLoneElement(a, index, elementType);
  if (e == nullptr) return false;
  if (elementType == value.Type())
    rtl::VariantAccess::CopyPlain(*e, value);
  else if (elementType == varVariant)
    *e = value;
  else
    return false;
  return true;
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
// How many values hold the text of the string `s` (0 for the empty string and
// for values that are no string).
int VarStringHolders(const Variant& s) noexcept;
