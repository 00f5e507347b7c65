// The window-free slice of the general function library (zrun_plainlib.h).
// The bodies follow the library's routines line for line; only the binding
// kit around them is left out.
#include "tests/tools/zrun_plainlib.h"

#include <cmath>
#include <cstdint>
#include <string_view>

#include "macro/common/looproutines.h"
#include "macro/runtime/hostservice.h"
#include "macro/runtime/runner.h"
#include "platform/rtl/ansistring.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/rounding.h"
#include "platform/rtl/rxstrutils.h"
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
  c.Result() = Variant::FromInteger(FloatToInt(c.Arg(0).AsDouble()));
}

PLAIN(RoundCb, 2)
  c.Result() = Variant(RoundTo(c.Arg(0).AsDouble(), c.Arg(1).AsInteger()));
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

PLAIN(StringGetCharCb, 2)
  const VarTextRef s(c.Arg(0));
  const int index = c.Arg(1).AsInteger();
  VarPutIntegerOver(c.Result(), CharCodeAt(*s, index));
}

PLAIN(StringMakeStrCb, 2)
  const char ch = static_cast<char>(c.Arg(0).AsInteger() & 0xFF);
  c.Result() = Variant(MakeStr(ch, c.Arg(1).AsInteger()));
}

PLAIN(StrExtractWord, 2)
  const int n = c.Arg(0).AsInteger();
  const AnsiString delimiters = c.Arg(1).AsString();
  c.Result() = Variant(ExtractWord(n, *VarTextRef(c.Result()), TCharSet(delimiters)));
}

PLAIN(StrSetLength, 1)
  const int n = c.Arg(0).AsInteger();
  AnsiString s = *VarTextRef(c.Result());
  s.resize(n <= 0 ? 0 : static_cast<std::size_t>(n), ' ');
  c.Result() = Variant(std::move(s));
}

PLAIN(StrCenter, 1)
  const int width = c.Arg(0).AsInteger();
  c.Result() = Variant(CenterStr(*VarTextRef(c.Result()), width));
}

PLAIN(StrWordCount, 1)
  const AnsiString delimiters = c.Arg(0).AsString();
  const int count = WordCount(*VarTextRef(c.Result()), TCharSet(delimiters));
  VarPutIntegerOver(c.Result(), count);
}

#undef PLAIN

// A failed conversion is reported to the host, as the library reports it;
// a run alone has no host, so the full program runs the module.
void IsStrToIntCb(Variant* stack, std::int32_t* sp, TExtraParams* extra) {
  const Args c(stack, sp, 1);
  bool converts = true;
  try {
    StrToInt(c.Arg(0).AsString());
  } catch (const Exception& e) {
    if (extra && extra->pRunner) {
      Variant text(e.Message);
      extra->pRunner->CallHost(hsKeepError, &text);
    }
    converts = false;
  }
  c.Result() = Variant(converts);
}

constexpr PlainEntry kSlice[] = {
    {"AnsiCompareStr", AnsiCompareStrCb},
    {"AnsiCompareText", AnsiCompareTextCb},
    {"FloatToInt", FloatToIntCb},
    {"FloatToStr", FloatToStrCb},
    {"IntToFloat", IntToFloatCb},
    {"IntToStr", IntToStrCb},
    {"IsStrToInt", IsStrToIntCb},
    {"Round", RoundCb},
    {"StrToInt", StrToIntCb},
    {"StringGetChar", StringGetCharCb},
    {"StringMakeStr", StringMakeStrCb},
    {"string.Center", StrCenter},
    {"string.ExtractWord", StrExtractWord},
    {"string.IsEmpty", StrIsEmpty},
    {"string.Length", StrLength},
    {"string.LowerCase", StrLowerCase},
    {"string.Pos", StrPos},
    {"string.SetLength", StrSetLength},
    {"string.SubString", StrSubString},
    {"string.Trim", StrTrim},
    {"string.TrimLeft", StrTrimLeft},
    {"string.TrimRight", StrTrimRight},
    {"string.UpperCase", StrUpperCase},
    {"string.WordCount", StrWordCount},
};

}  // namespace

TFunCallback PlainBuiltin(std::string_view name) {
  for (const PlainEntry& e : kSlice)
    if (e.name == name) return e.routine;
  return nullptr;
}

std::span<const PlainEntry> PlainBuiltins() { return kSlice; }

void MarkLoopRoutines() {
  macro::MarkLoopRoutine(macro::kTextLength, StrLength);
  macro::MarkLoopRoutine(macro::kTextSubString, StrSubString);
  macro::MarkLoopRoutine(macro::kTextPos, StrPos);
  macro::MarkLoopRoutine(macro::kTextCharCode, StringGetCharCb);
  macro::MarkLoopRoutine(macro::kIntToFloat, IntToFloatCb);
  macro::MarkLoopRoutine(macro::kFloatToInt, FloatToIntCb);
  macro::MarkLoopRoutine(macro::kRound, RoundCb);
}

}  // namespace zrun
