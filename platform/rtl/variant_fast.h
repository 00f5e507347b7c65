// Fast paths of the virtual machine for one-dimensional arrays (variant.cpp).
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
