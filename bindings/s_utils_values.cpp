// The general function library: conversions between the macro language's
// types, rounding, random numbers and BDE date texts; the methods of the
// built-in type date; the variant functions.
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "bindings/s_utils_p.h"
#include "comps/tables/st_tools.h"
#include "macro/common/looproutines.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/rounding.h"
#include "platform/rtl/sysutils.h"

namespace sutils {

std::int32_t RandomBelow(std::int32_t n) {
  // Guards the remainder below against a division by zero.
  if (n == 0) return 0;
  const auto value = static_cast<std::int64_t>(std::rand());  // 0 .. 2147483647 with glibc
  // A C++ remainder takes the sign of the dividend, which is never negative here. So n = 5 gives 0
  // to 4, and n = -5 also gives 0 to 4: 17 % -5 is 2. The result is smaller in size than n, so the
  // cast back to 32 bits loses nothing.
  return static_cast<std::int32_t>(value % n);
}

namespace {


// Runs a conversion inside the reporting guard of the "Is" functions: true
// when it went through, else the failure becomes the last error text.
template <class F>
bool Converts(const TCall& c, F&& convert) {
  // The converted value is thrown away, as only success matters. Fetching the argument happens
  // inside `convert`, so a failure there is reported too. Exceptions of types not derived from
  // Exception pass through.
  try {
    convert();
    return true;
  } catch (const Exception& e) {
    ReportFailure(c.Extra(), e.Message);
    return false;
  }
}

// --- conversions ---

SU_CALLBACK(CbIntToStr, 1)
  c.Result() = Variant(IntToStr(c.Int(0)));
SU_END

SU_CALLBACK(CbStrToInt, 1)
  std::int32_t value = 0;
  // The default covers a text that is no number, and the catch covers an exception raised while
  // the argument is fetched or converted. Both end in 0, so only IsStrToInt tells a bad text from
  // "0".
  try {
    value = StrToIntDef(*c.Text(0), 0);
  } catch (const Exception&) {
    value = 0;
  }
  c.Result() = Variant::FromInteger(value);
SU_END

SU_CALLBACK(CbIsStrToInt, 1)
  c.Result() = Variant(Converts(c, [&] { StrToInt(c.Str(0)); }));
SU_END

SU_CALLBACK(CbFloatToStr, 1)
  c.Result() = Variant(FloatToStr(c.Float(0)));
SU_END

SU_CALLBACK(CbFloatToStrF, 4)
  const double value = c.Float(0);
  const int format = c.Int(1);
  const int precision = c.Int(2);
  const int digits = c.Int(3);
  // The format number comes from the macro and may be anything. Numbers outside the enumeration
  // fall back to ffGeneral, so FloatToStrF never gets a cast value without an enumerator.
  const TFloatFormat ff = format >= ffGeneral && format <= ffCurrency ? static_cast<TFloatFormat>(format) : ffGeneral;
  c.Result() = Variant(FloatToStrF(value, ff, precision, digits));
SU_END

SU_CALLBACK(CbFormatFloat, 2)
  const AnsiString format = c.Str(0);
  c.Result() = Variant(FormatFloat(format, c.Float(1)));
SU_END

SU_CALLBACK(CbFormatStr, 2)
  const AnsiString format = c.Str(0);
  const AnsiString text = c.Str(1);
  // The format gets exactly one argument, and it is a text, so it suits a format with a single %s.
  c.Result() = Variant(Format(format, {FormatArg(text)}));
SU_END

SU_CALLBACK(CbStrToFloat, 1)
  double value = 0.0;
  // StrToFloat has no default value to fall back on, so the catch alone turns a bad text into 0.0.
  // IsStrToFloat tells such a text from a real zero.
  try {
    value = StrToFloat(c.Str(0));
  } catch (const Exception&) {
    value = 0.0;
  }
  c.Result() = Variant(value);
SU_END

SU_CALLBACK(CbIsStrToFloat, 1)
  c.Result() = Variant(Converts(c, [&] { StrToFloat(c.Str(0)); }));
SU_END

SU_CALLBACK(CbFloatToInt, 1)
  c.Result() = Variant::FromInteger(FloatToInt(c.Float(0)));
SU_END

SU_CALLBACK(CbIntToFloat, 1)
  c.Result() = Variant(static_cast<double>(c.Int(0)));
SU_END

SU_CALLBACK(CbStrToDate, 1)
  c.Result() = Variant::FromDate(StrToDate(c.Str(0)));
SU_END

SU_CALLBACK(CbIsStrToDate, 1)
  c.Result() = Variant(Converts(c, [&] { StrToDate(c.Str(0)); }));
SU_END

SU_CALLBACK(CbVariantToStr, 1)
  c.Result() = Variant(c.Arg(0).AsString());
SU_END

SU_CALLBACK(CbIsVariantToStr, 1)
  c.Result() = Variant(Converts(c, [&] { (void)c.Arg(0).AsString(); }));
SU_END

SU_CALLBACK(CbVariantToDate, 1)
  c.Result() = Variant::FromDate(c.Arg(0).AsDate());
SU_END

SU_CALLBACK(CbIsVariantToDate, 1)
  c.Result() = Variant(Converts(c, [&] { (void)c.Arg(0).AsDate(); }));
SU_END

SU_CALLBACK(CbVariantToInt, 1)
  c.Result() = Variant::FromInteger(c.Arg(0).AsInteger());
SU_END

SU_CALLBACK(CbIsVariantToInt, 1)
  c.Result() = Variant(Converts(c, [&] { (void)c.Arg(0).AsInteger(); }));
SU_END

SU_CALLBACK(CbVariantToBool, 1)
  c.Result() = Variant(c.Arg(0).AsBoolean());
SU_END

SU_CALLBACK(CbIsVariantToBool, 1)
  c.Result() = Variant(Converts(c, [&] { (void)c.Arg(0).AsBoolean(); }));
SU_END

SU_CALLBACK(CbVariantToFloat, 1)
  c.Result() = Variant(c.Arg(0).AsDouble());
SU_END

SU_CALLBACK(CbIsVariantToFloat, 1)
  c.Result() = Variant(Converts(c, [&] { (void)c.Arg(0).AsDouble(); }));
SU_END

SU_CALLBACK(CbEncodeDate, 3)
  const auto year = static_cast<std::uint16_t>(c.Int(0));
  // The casts keep the low 16 bits, the width in which EncodeDate takes its parts. A negative
  // argument thus arrives as a large number: -1 becomes 65535.
  const auto month = static_cast<std::uint16_t>(c.Int(1));
  const auto day = static_cast<std::uint16_t>(c.Int(2));
  c.Result() = Variant::FromDate(EncodeDate(year, month, day));
SU_END

// Year, month and day as signed 16-bit numbers, year first.
SU_CALLBACK(CbEncodeDateBdeString, 3)
  c.Result() = Variant(::EncodeDateBdeString(static_cast<short>(c.Int(0)), static_cast<short>(c.Int(1)),
                                             static_cast<short>(c.Int(2))));
SU_END

SU_CALLBACK(CbEncodeDateBdeStringQuote, 3)
  c.Result() = Variant(::EncodeDateBdeStringQuote(static_cast<short>(c.Int(0)), static_cast<short>(c.Int(1)),
                                                  static_cast<short>(c.Int(2))));
SU_END

SU_CALLBACK(CbStringMakeStr, 2)
  const char ch = static_cast<char>(c.Int(0) & 0xFF);
  // Only the low byte of the code is used, as in StringPutChar: 65 and 321 both give the character
  // 65.
  c.Result() = Variant(MakeStr(ch, c.Int(1)));
SU_END

SU_CALLBACK(CbAnsiCompareText, 2)
  c.Result() = Variant::FromInteger(AnsiCompareText(c.Str(0), c.Str(1)));
SU_END

SU_CALLBACK(CbAnsiCompareStr, 2)
  c.Result() = Variant::FromInteger(AnsiCompareStr(c.Str(0), c.Str(1)));
SU_END

SU_CALLBACK(CbQuotedString, 2)
  c.Result() = Variant(QuotedString(c.Str(0), c.Str(1)));
SU_END

SU_CALLBACK(CbExtractQuotedString, 2)
  c.Result() = Variant(ExtractQuotedString(c.Str(0), c.Str(1)));
SU_END

SU_CALLBACK(CbExtractShortPathName, 1)
  c.Result() = Variant(ExtractShortPathName(c.Str(0)));
SU_END

SU_CALLBACK(CbRound, 2)
  c.Result() = Variant(RoundTo(c.Float(0), c.Int(1)));
SU_END

SU_CALLBACK(CbRoundDown, 2)
  c.Result() = Variant(RoundDownTo(c.Float(0), c.Int(1)));
SU_END

SU_CALLBACK(CbRoundUp, 2)
  c.Result() = Variant(RoundUpTo(c.Float(0), c.Int(1)));
SU_END

SU_CALLBACK(CbRandomize, 0)
  (void)c;
  // Seeds the generator of the whole process, which RandomBelow draws from. The clock is read in
  // whole seconds, so two calls within one second start the same sequence again.
  std::srand(static_cast<unsigned>(std::time(nullptr)));
SU_END

SU_CALLBACK(CbRandom, 1)
  c.Result() = Variant::FromInteger(RandomBelow(c.Int(0)));
SU_END

// --- date methods: the object slot holds the date ---

double ObjectDate(const TCall& c) { return c.Result().AsDate(); }

// In the date methods the slot read by ObjectDate is also the one the result goes to. The text is
// complete before the assignment replaces the date.
SU_CALLBACK(DateString, 0)
  c.Result() = Variant(DateToStr(ObjectDate(c)));
SU_END

SU_CALLBACK(DateStringUS4, 0)
  c.Result() = Variant(FormatDateTime("mm/dd/yyyy", ObjectDate(c)));
SU_END

SU_CALLBACK(DateTimeString, 0)
  c.Result() = Variant(DateTimeToStr(ObjectDate(c)));
SU_END

SU_CALLBACK(TimeString, 0)
  c.Result() = Variant(TimeToStr(ObjectDate(c)));
SU_END

SU_CALLBACK(CurrentDate, 0)
  (void)ObjectDate(c);
  // The object's own date plays no part in the result. It is still converted above, so an object
  // that cannot be read as a date fails here as it does in the other date methods.
  c.Result() = Variant::FromDate(Date());
SU_END

SU_CALLBACK(CurrentDateTime, 0)
  (void)ObjectDate(c);
  // Now carries the day and the time of day, where Date gives the day alone.
  c.Result() = Variant::FromDate(Now());
SU_END

SU_CALLBACK(CurrentTime, 0)
  (void)ObjectDate(c);
  // Time gives only the time of day, the fraction of a date value.
  c.Result() = Variant::FromDate(Time());
SU_END

SU_CALLBACK(DateDayOfWeek, 0)
  c.Result() = Variant::FromInteger(DayOfWeek(ObjectDate(c)));
SU_END

SU_CALLBACK(DateFormatString, 1)
  const double date = ObjectDate(c);
  // The date was read into a local first, so a bad object fails before the format argument is
  // looked at.
  c.Result() = Variant(FormatDateTime(c.Str(0), date));
SU_END

enum TDatePart { dpYear, dpMonth, dpDay, dpHour, dpMinute, dpSecond };

// One callback body for the six parts of a date, with the part fixed at compile time so that each
// instance can be registered under its own name. The order of TDatePart matters: the parts up to
// dpDay come from DecodeDate, those after it from DecodeTime. A new enumerator must go on the
// proper side of dpDay.
template <TDatePart part>
void DatePartOf(Variant* stack, std::int32_t* sp, TExtraParams* extra) {
  // Builds the call object by hand with 0 arguments, since these methods use only the object slot.
  const TCall c(stack, sp, extra, 0);
  const double date = ObjectDate(c);
  // The three variables serve both branches: year, month and day, or hour, minute and second.
  // DecodeTime also needs `ms`, which is then dropped.
  std::uint16_t a, b, d, ms;
  int value;
  if constexpr (part <= dpDay) {
    DecodeDate(date, a, b, d);
    value = part == dpYear ? a : part == dpMonth ? b : d;
  } else {
    DecodeTime(date, a, b, d, ms);
    // For a time of 14:35:20 the variables hold 14, 35 and 20, so dpMinute picks b = 35.
    value = part == dpHour ? a : part == dpMinute ? b : d;
  }
  c.Result() = Variant::FromInteger(value);
}

// --- variants ---

SU_CALLBACK(VarIsArrayM, 0)
  c.Result() = Variant(c.Result().IsArray());
SU_END

SU_CALLBACK(VarIsEmptyM, 0)
  const Variant& v = c.Result();
  // A variant that holds an interface counts as empty when its pointer is nil, tested here through
  // the raw 64-bit value. Null is a different state and has its own method, IsNull.
  const bool empty = v.IsEmpty() || ((v.Type() == varUnknown || v.Type() == varDispatch) && v.VInt64() == 0);
  // `v` refers to the slot being written, so the answer had to be worked out before this
  // assignment.
  c.Result() = Variant(empty);
SU_END

SU_CALLBACK(VarIsNullM, 0)
  c.Result() = Variant(c.Result().IsNull());
SU_END

SU_CALLBACK(VarLowBoundM, 0)
  c.Result() = Variant::FromInteger(VarArrayLowBound(c.Result(), 1));
SU_END

SU_CALLBACK(VarHighBoundM, 0)
  c.Result() = Variant::FromInteger(VarArrayHighBound(c.Result(), 1));
SU_END

// Element access needs an array of exactly one dimension.
void CheckOneDimension(const Variant& a) {
  // The array test comes first, so that a plain value gets the "not an array" error and not the
  // one about bounds.
  if (!a.IsArray()) throw EVariantNotAnArrayError(AnsiString("Variant is not an array"));
  // The callers below pass a single index, which can address an element only in an array of one
  // dimension.
  if (VarArrayDimCount(a) != 1) throw EVariantBadIndexError(AnsiString("Variant or safe array index out of bounds"));
}

// Reads one element. The index is used as given, so it counts from the array's own low bound and
// not always from 0.
SU_CALLBACK(VariantGetElement, 2)
  const Variant& a = c.Arg(0);
  CheckOneDimension(a);
  c.Result() = VarArrayGet(a, {c.Int(1)});
SU_END

// The caller's array changes only when the element was stored.
SU_CALLBACK(VariantPutElement, 3)
  Variant a = c.GetRef(0);
  const Variant element = c.Arg(1);
  const int index = c.Int(2);
  // Checked on the local variant, before anything is stored or handed back to the caller.
  CheckOneDimension(a);
  VarArrayPut(a, element, {index});
  // The changed array goes back to the caller's variable only here. An exception in the check or
  // in VarArrayPut leaves the function before this line.
  c.SetRef(0, a);
  // The result is the stored element, so the call can be used as a value, much like StringPutChar.
  c.Result() = element;
SU_END

Variant NewArray(int low, int high) {
  // high == low - 1 is let through as an array without elements: bounds 0 and -1 pass, bounds 0
  // and -2 raise the error.
  if (high < low - 1) throw EVariantArrayCreateError(AnsiString("Error creating variant or safe array"));
  return VarArrayCreate({low, high}, varVariant);
}

// The argument is the highest index, not the count: 4 gives five elements, 0 to 4, and -1 gives
// none.
SU_CALLBACK(ArrayVariants0, 1)
  c.Result() = NewArray(0, c.Int(0));
SU_END

SU_CALLBACK(ArrayVariants, 2)
  c.Result() = NewArray(c.Int(0), c.Int(1));
SU_END

template <int k>
void VariantsN(Variant* stack, std::int32_t* sp, TExtraParams* extra) {
  // `k` is both the number of arguments and the number of elements, so it must equal the number of
  // types in the registration.
  const TCall c(stack, sp, extra, k);
  Variant a = VarArrayCreate({0, k - 1}, varVariant);
  // Argument i becomes element i: a call with three values fills an array with bounds 0 and 2.
  for (int i = 0; i < k; ++i) VarArrayPut(a, c.Arg(i), {i});
  // The array is built in a local and moved into the result slot only when it is complete.
  c.Result() = std::move(a);
}


}  // namespace

// Binds the conversion callbacks to their names in the macro language. Each entry gives the result
// type and the argument types in the order in which the callback fetches them by position, so a
// change on one side needs the same change on the other.
void RegisterConversionFunctions(TFunList* list) {
  // The instruction loop runs these itself for arguments of their own kinds.
  macro::MarkLoopRoutine(macro::kIntToFloat, CbIntToFloat);
  macro::MarkLoopRoutine(macro::kFloatToInt, CbFloatToInt);
  macro::MarkLoopRoutine(macro::kRound, CbRound);
  list->RegisterFunction("IntToStr", CbIntToStr, tString, {tInteger});
  list->RegisterFunction("StrToInt", CbStrToInt, tInteger, {tString});
  list->RegisterFunction("IsStrToInt", CbIsStrToInt, tBool, {tString});
  list->RegisterFunction("FloatToStr", CbFloatToStr, tString, {tFloat});
  list->RegisterFunction("FloatToStrF", CbFloatToStrF, tString, {tFloat, tInteger, tInteger, tInteger});
  list->RegisterFunction("FormatFloat", CbFormatFloat, tString, {tString, tFloat});
  list->RegisterFunction("FormatStr", CbFormatStr, tString, {tString, tString});
  list->RegisterFunction("StrToFloat", CbStrToFloat, tFloat, {tString});
  list->RegisterFunction("IsStrToFloat", CbIsStrToFloat, tBool, {tString});
  list->RegisterFunction("FloatToInt", CbFloatToInt, tInteger, {tFloat});
  list->RegisterFunction("IntToFloat", CbIntToFloat, tFloat, {tInteger});
  // A failed conversion raises here, whereas StrToInt and StrToFloat above swallow it and give 0.
  // A macro can call IsStrToDate first to avoid the exception.
  list->RegisterFunction("StrToDate", CbStrToDate, tDate, {tString});
  list->RegisterFunction("IsStrToDate", CbIsStrToDate, tBool, {tString});
  // The variant conversions also let a failure raise. Each has an "Is" partner that attempts the
  // same conversion, returns false on failure and keeps the error text.
  list->RegisterFunction("VariantToStr", CbVariantToStr, tString, {tVariant});
  list->RegisterFunction("IsVariantToStr", CbIsVariantToStr, tBool, {tVariant});
  list->RegisterFunction("VariantToDate", CbVariantToDate, tDate, {tVariant});
  list->RegisterFunction("IsVariantToDate", CbIsVariantToDate, tBool, {tVariant});
  list->RegisterFunction("VariantToInt", CbVariantToInt, tInteger, {tVariant});
  list->RegisterFunction("IsVariantToInt", CbIsVariantToInt, tBool, {tVariant});
  list->RegisterFunction("VariantToBool", CbVariantToBool, tBool, {tVariant});
  list->RegisterFunction("IsVariantToBool", CbIsVariantToBool, tBool, {tVariant});
  list->RegisterFunction("VariantToFloat", CbVariantToFloat, tFloat, {tVariant});
  list->RegisterFunction("IsVariantToFloat", CbIsVariantToFloat, tBool, {tVariant});
  // The three encode functions take year, month and day in this order. The first returns a date,
  // the other two return texts.
  list->RegisterFunction("EncodeDate", CbEncodeDate, tDate, {tInteger, tInteger, tInteger});
  list->RegisterFunction("EncodeDateBdeString", CbEncodeDateBdeString, tString, {tInteger, tInteger, tInteger});
  list->RegisterFunction("EncodeDateBdeStringQuote", CbEncodeDateBdeStringQuote, tString,
                         {tInteger, tInteger, tInteger});
  list->RegisterFunction("StringMakeStr", CbStringMakeStr, tString, {tInteger, tInteger});
  // AnsiCompareText ignores case and AnsiCompareStr heeds it. For both, the sign of the result
  // gives the order and 0 means equal.
  list->RegisterFunction("AnsiCompareText", CbAnsiCompareText, tInteger, {tString, tString});
  list->RegisterFunction("AnsiCompareStr", CbAnsiCompareStr, tInteger, {tString, tString});
  // For this pair the second argument is the quote text. It must not be empty, or the call raises
  // a range error.
  list->RegisterFunction("QuotedString", CbQuotedString, tString, {tString, tString});
  list->RegisterFunction("ExtractQuotedString", CbExtractQuotedString, tString, {tString, tString});
  list->RegisterFunction("ExtractShortPathName", CbExtractShortPathName, tString, {tString});
  list->RegisterFunction("Round", CbRound, tFloat, {tFloat, tInteger});
  list->RegisterFunction("RoundDown", CbRoundDown, tFloat, {tFloat, tInteger});
  list->RegisterFunction("RoundUp", CbRoundUp, tFloat, {tFloat, tInteger});
  list->RegisterFunction("Randomize", CbRandomize, tInteger);
  list->RegisterFunction("Random", CbRandom, tInteger, {tInteger});
}

// The types name only what follows the object, so FormatString is the one method here with an
// argument.
void RegisterDateMethods(TFunList* list) {
  list->RegisterMethod("date.DateString", DateString, tString);
  list->RegisterMethod("date.DateStringUS4", DateStringUS4, tString);
  list->RegisterMethod("date.DateTimeString", DateTimeString, tString);
  list->RegisterMethod("date.TimeString", TimeString, tString);
  list->RegisterMethod("date.CurrentDate", CurrentDate, tDate);
  list->RegisterMethod("date.CurrentDateTime", CurrentDateTime, tDate);
  list->RegisterMethod("date.CurrentTime", CurrentTime, tDate);
  list->RegisterMethod("date.DayOfWeek", DateDayOfWeek, tInteger);
  list->RegisterMethod("date.FormatString", DateFormatString, tString, {tString});
  // These six share one template, and the template argument alone decides which part is returned.
  list->RegisterMethod("date.Year", DatePartOf<dpYear>, tInteger);
  list->RegisterMethod("date.Month", DatePartOf<dpMonth>, tInteger);
  list->RegisterMethod("date.Day", DatePartOf<dpDay>, tInteger);
  list->RegisterMethod("date.Hour", DatePartOf<dpHour>, tInteger);
  list->RegisterMethod("date.Minute", DatePartOf<dpMinute>, tInteger);
  list->RegisterMethod("date.Second", DatePartOf<dpSecond>, tInteger);
}

void RegisterVariantFunctions(TFunList* list) {
  list->RegisterMethod("variant.IsArray", VarIsArrayM, tBool);
  list->RegisterMethod("variant.IsEmpty", VarIsEmptyM, tBool);
  list->RegisterMethod("variant.IsNull", VarIsNullM, tBool);
  // Both bound methods report on the first dimension only, the one that VariantGetElement and
  // VariantPutElement index.
  list->RegisterMethod("variant.ArrayLowBound", VarLowBoundM, tInteger);
  list->RegisterMethod("variant.ArrayHighBound", VarHighBoundM, tInteger);
  list->RegisterFunction("VariantGetElement", VariantGetElement, tVariant, {tVariant, tInteger});
  // The array is passed by reference because the callback writes it back with SetRef(0).
  // VariantGetElement only reads its array and takes it by value.
  list->RegisterFunction("VariantPutElement", VariantPutElement, tVariant, {ByRef(tVariant), tVariant, tInteger});
  list->RegisterFunction("ArrayVariants0", ArrayVariants0, tVariant, {tInteger});
  list->RegisterFunction("ArrayVariants", ArrayVariants, tVariant, {tInteger, tInteger});
  // The template argument must equal the number of tVariant entries, because VariantsN reads that
  // many arguments from the stack.
  list->RegisterFunction("Variants2", VariantsN<2>, tVariant, {tVariant, tVariant});
  list->RegisterFunction("Variants3", VariantsN<3>, tVariant, {tVariant, tVariant, tVariant});
  list->RegisterFunction("Variants4", VariantsN<4>, tVariant, {tVariant, tVariant, tVariant, tVariant});
  list->RegisterFunction("Variants5", VariantsN<5>, tVariant, {tVariant, tVariant, tVariant, tVariant, tVariant});
  list->RegisterFunction("Variants6", VariantsN<6>, tVariant,
                         {tVariant, tVariant, tVariant, tVariant, tVariant, tVariant});
  list->RegisterFunction("Variants7", VariantsN<7>, tVariant,
                         {tVariant, tVariant, tVariant, tVariant, tVariant, tVariant, tVariant});
  list->RegisterFunction("Variants8", VariantsN<8>, tVariant,
                         {tVariant, tVariant, tVariant, tVariant, tVariant, tVariant, tVariant, tVariant});
  list->RegisterFunction("Variants9", VariantsN<9>, tVariant,
                         {tVariant, tVariant, tVariant, tVariant, tVariant, tVariant, tVariant, tVariant, tVariant});
}

}  // namespace sutils
