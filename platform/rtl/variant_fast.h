// Fast paths of the virtual machine for one-dimensional arrays and strings
// (variant.cpp).
// Each gives null when the checked VarArray functions of variant.h must do
// the work: not an array, more than one dimension, an index outside the
// bounds.
#pragma once

#include "platform/rtl/variant.h"

// The element to read at `index`.
const Variant* VarArrayElementToRead(const Variant& a, int index) noexcept;
// The element to overwrite with a value of type `valueType`: only when the
// array is held by `a` alone (nothing to copy first) and the value needs no
// conversion to the element type.
Variant* VarArrayElementToWrite(Variant& a, int index, TVarType valueType) noexcept;

// Appends `tail` to the varString `s` in place when its text is held by `s`
// alone (nothing to copy first): the buffer grows geometrically, so a text
// built piece by piece costs linear time. False, and `s` untouched, otherwise
// (another type, the empty string, a shared text).
bool VarStringAppendAlone(Variant& s, std::string_view tail);
// How many values hold the text of the string `s` (0 for the empty string and
// for values that are no string).
int VarStringHolders(const Variant& s) noexcept;
