// The window-free slice of the general function library (zrun_plainlib.h).
// The bodies follow the library's routines line for line; only the binding
// kit around them is left out.
#include "tests/tools/zrun_plainlib.h"

#include <cmath>
#include <cstdint>
#include <string_view>

#include "macro/common/textroutines.h"
#include "platform/rtl/ansistring.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/variant.h"
#include "platform/rtl/variant_fast.h"

namespace zrun {
namespace {

// A call of `n` arguments: arguments in slots base+1 .., the result (a
// method's object) in slot base.
struct Args {
  Args(Variant* stack, const std::int32_t* sp, int n) : slots(stack + (*sp - n)) {}
  Variant& Result() const { return slots[0]; }
  Variant& Arg(int i) const { return slots[1 + i]; }
  Variant* slots;
};

// A method's string is the object slot's text (VarTextRef: converted when
// the slot holds another type).

#define PLAIN(name, n)                                                  \
  void name(Variant* stack, std::int32_t* sp, TExtraParams*) { \
    const Args c(stack, sp, n);

PLAIN(IntToStrCb, 1)
  c.Result() = Variant(IntToStr(c.Arg(0).AsInteger()));
}

PLAIN(StrToIntCb, 1)
  std::int32_t value = 0;
  try {
    value = StrToIntDef(*VarTextRef(c.Arg(0)), 0);
  } catch (const Exception&) {
    value = 0;
  }
  c.Result() = Variant::FromInteger(value);
}

PLAIN(FloatToStrCb, 1)
  c.Result() = Variant(FloatToStr(c.Arg(0).AsDouble()));
}

PLAIN(IntToFloatCb, 1)
  c.Result() = Variant(static_cast<double>(c.Arg(0).AsInteger()));
}

PLAIN(FloatToIntCb, 1)
  // Out of the 64-bit range the conversion yields the "integer indefinite"
  // value, whose low 32 bits are 0.
  const double value = c.Arg(0).AsDouble();
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  std::int32_t result = 0;
  if (value > -kLimit && value < kLimit)
    result = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(value))));
  c.Result() = Variant::FromInteger(result);
}

PLAIN(AnsiCompareTextCb, 2)
  c.Result() = Variant::FromInteger(AnsiCompareText(c.Arg(0).AsString(), c.Arg(1).AsString()));
}

PLAIN(AnsiCompareStrCb, 2)
  c.Result() = Variant::FromInteger(AnsiCompareStr(c.Arg(0).AsString(), c.Arg(1).AsString()));
}

PLAIN(StrLength, 0)
  const int len = static_cast<int>(VarTextRef(c.Result())->size());
  VarPutIntegerOver(c.Result(), len);
}

PLAIN(StrPos, 1)
  const int pos = Pos(*VarTextRef(c.Arg(0)), *VarTextRef(c.Result()));
  VarPutIntegerOver(c.Result(), pos);
}

PLAIN(StrIsEmpty, 0)
  const bool empty = VarTextRef(c.Result())->empty();
  c.Result() = Variant(empty);
}

PLAIN(StrSubString, 2)
  const std::int32_t from = c.Arg(0).AsInteger();
  const std::int32_t count = c.Arg(1).AsInteger();
  // Made before the object's text is let go of: the part is a view into it.
  Variant sub(SubText(*VarTextRef(c.Result()), from, count));
  VarMoveTextOver(c.Result(), sub);
}

PLAIN(StrUpperCase, 0)
  c.Result() = Variant(AnsiUpperCase(*VarTextRef(c.Result())));
}

PLAIN(StrLowerCase, 0)
  c.Result() = Variant(AnsiLowerCase(*VarTextRef(c.Result())));
}

PLAIN(StrTrim, 0)
  c.Result() = Variant(Trim(*VarTextRef(c.Result())));
}

PLAIN(StrTrimLeft, 0)
  c.Result() = Variant(TrimLeft(*VarTextRef(c.Result())));
}

PLAIN(StrTrimRight, 0)
  c.Result() = Variant(TrimRight(*VarTextRef(c.Result())));
}

#undef PLAIN

constexpr PlainEntry kSlice[] = {
    {"AnsiCompareStr", AnsiCompareStrCb},
    {"AnsiCompareText", AnsiCompareTextCb},
    {"FloatToInt", FloatToIntCb},
    {"FloatToStr", FloatToStrCb},
    {"IntToFloat", IntToFloatCb},
    {"IntToStr", IntToStrCb},
    {"StrToInt", StrToIntCb},
    {"string.IsEmpty", StrIsEmpty},
    {"string.Length", StrLength},
    {"string.LowerCase", StrLowerCase},
    {"string.Pos", StrPos},
    {"string.SubString", StrSubString},
    {"string.Trim", StrTrim},
    {"string.TrimLeft", StrTrimLeft},
    {"string.TrimRight", StrTrimRight},
    {"string.UpperCase", StrUpperCase},
};

}  // namespace

TFunCallback PlainBuiltin(std::string_view name) {
  for (const PlainEntry& e : kSlice)
    if (e.name == name) return e.routine;
  return nullptr;
}

std::span<const PlainEntry> PlainBuiltins() { return kSlice; }

void MarkTextRoutines() {
  macro::MarkTextRoutine(macro::kTextLength, StrLength);
  macro::MarkTextRoutine(macro::kTextSubString, StrSubString);
  macro::MarkTextRoutine(macro::kTextPos, StrPos);
}

}  // namespace zrun
