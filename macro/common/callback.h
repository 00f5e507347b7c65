// The calling convention of built-in functions, methods and properties:
// every library routine receives the value stack's base, the address of the
// stack pointer and the extra-parameters record.
#pragma once

#include <cstdint>

class Variant;
class MModule;
class Runner;

// Stack indices and context handed to a built-in callback. Opcodes set only
// the fields their call needs; the others keep their previous values.
struct TExtraParams {
  std::int32_t ValueSlot = 0;   // property value: written by a getter, read by a setter
  std::int32_t Index1Slot = 0;  // a property's first index
  std::int32_t Index2Slot = 0;  // a property's second index
  std::int32_t ObjectSlot = 0;  // the property's object
  MModule* Module = nullptr;    // module current at the last function or method call
  Runner* pRunner = nullptr;    // the virtual machine itself (host services go through it)
};

// callback(stack base, pointer to sp, extra parameters). Functions and
// methods with k arguments read slots *sp-k+1 .. *sp (a method's object at
// *sp-k), write the result to slot *sp-k and leave *sp unchanged.
using TFunCallback = void (*)(Variant* stack, std::int32_t* sp, TExtraParams* extra);
