// Private to the general function library: the view of one built-in call
// on the value stack, the host-service and failure-report helpers its
// callbacks share, the type descriptors of its registrations and the
// registrars of its parts.
#pragma once

#include <cstdint>
#include <string_view>

#include "macro/common/callback.h"
#include "macro/compiler/funlist.h"
#include "macro/lib/s_utils_env.h"
#include "platform/rtl/ansistring.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/object.h"
#include "platform/rtl/variant.h"

class TFunList;

namespace sutils {

// One call of a built-in with `n` declared arguments: the arguments stand in
// slots sp-n+1 .. sp (the first lowest), the result or the method's object in
// slot sp-n. The callback never moves sp.
class TCall {
 public:
  TCall(Variant* stack, const std::int32_t* sp, TExtraParams* extra, int n)
      : stack_(stack), base_(*sp - n), extra_(extra) {}

  Variant& Arg(int k) const { return stack_[base_ + 1 + k]; }
  // The result slot of a function; the object (and result) of a method.
  Variant& Result() const { return stack_[base_]; }
  // Absolute stack index of argument k (by-reference reads and writes).
  std::int32_t Slot(int k) const { return base_ + 1 + k; }
  TExtraParams* Extra() const { return extra_; }

  // Arguments converted to the declared types (the Variant conversions and
  // their errors).
  AnsiString Str(int k) const;
  std::int32_t Int(int k) const;
  double Float(int k) const;
  bool Bool(int k) const;
  double Date(int k) const;
  // An object argument cast to T: a null reference or an object of another
  // class raises EInvalidCast with the run time's "type conversion" message.
  template <class T>
  T* Obj(int k) const {
    return static_cast<T*>(CastObject(Arg(k), T::StaticClass()));
  }

  // Reads and writes the caller's variable named by by-reference argument k.
  Variant GetRef(int k) const;
  void SetRef(int k, const Variant& value) const;

 private:
  static TObject* CastObject(const Variant& value, TClass cls);

  Variant* stack_;
  std::int32_t base_;
  TExtraParams* extra_;
};

// Host service `code` with `value`: the host's answer comes back in it. No
// running program or no host installed: the value stays as it was.
void CallHost(TExtraParams* extra, std::int32_t code, Variant& value);
// The message of a caught failure as the main window's last error text
// (service 1006).
void ReportFailure(TExtraParams* extra, const AnsiString& message);
// The environment, or the built-in one of a program without settings,
// problem list or user.
TUtilityEnvironment& Env();

// The running module's file path ("" outside a module).
AnsiString RunningModulePath(TExtraParams* extra);

// Type descriptors of the library's registrations.
extern const PropArgType tInteger, tFloat, tString, tBool, tDate, tVariant, tStrings, tDataSet, tObject,
    tProgressBar;
inline PropArgType ByRef(const PropArgType& t) { return PropArgType(t.TypeName, 2); }

// The registrars of the library's parts (one call each from
// RegisterUtilityFunctions).
void RegisterSettingsFunctions(TFunList* list);
void RegisterXmlFunctions(TFunList* list);
void RegisterCalculatorFunctions(TFunList* list);
void RegisterStringMethods(TFunList* list);
void RegisterVariantFunctions(TFunList* list);
void RegisterDateMethods(TFunList* list);
void RegisterMainWindowFunctions(TFunList* list);
void RegisterListFunctions(TFunList* list);
void RegisterFileFunctions(TFunList* list);
void RegisterTableFunctions(TFunList* list);
void RegisterConversionFunctions(TFunList* list);
void RegisterErrorAndUserFunctions(TFunList* list, bool hostFunctions);
void RegisterFetchFunctions(TFunList* list);
void RegisterModuleCallFunctions(TFunList* list);

// ---------------------------------------------------------------------------
// Pure routines behind the callbacks, open to the library's tests.

// Text utilities of the RX string library.
AnsiString DelSpace(std::string_view s);      // every space removed
AnsiString DelSpace1(std::string_view s);     // each run of spaces made one
AnsiString CenterStr(std::string_view s, int width);
int FindPart(std::string_view pattern, std::string_view s);
int WordCount(std::string_view s, std::string_view delimiters);
int WordPosition(int n, std::string_view s, std::string_view delimiters);
AnsiString ExtractWord(int n, std::string_view s, std::string_view delimiters);
bool IsWordPresent(std::string_view word, std::string_view s, std::string_view delimiters);
AnsiString MakeStr(char c, int count);
AnsiString QuotedString(std::string_view s, std::string_view quote);         // empty quote: ERangeError
AnsiString ExtractQuotedString(std::string_view s, std::string_view quote);  // empty quote: ERangeError
AnsiString NormalDir(std::string_view dir);
AnsiString ExtractShortPathName(std::string_view path);

// Substring as the string methods take it: empty for from < 1, past the end
// or a negative count.
AnsiString SubString(std::string_view s, int from, int count);

// Number and text lists.
bool IsNList(std::string_view text, int mode);
bool IsInNList(int number, std::string_view list);
bool IsInSList(std::string_view text, std::string_view list);
int GetListCount(std::string_view list, int mode);
int GetNListItem(int index, std::string_view list);
AnsiString GetSListItem(int index, std::string_view list);

// Rounding to `decimals` (clamped to -6..6).
double RoundTo(double value, int decimals);
double RoundDownTo(double value, int decimals);
double RoundUpTo(double value, int decimals);
// Truncation toward zero through 64 bits, low 32 bits kept.
std::int32_t FloatToInt(double value);
std::int32_t RandomBelow(std::int32_t n);

// The BDE date literal of a date ("mm/dd/yyyy"), bare or in double quotes.
AnsiString EncodeDateBdeString(std::int16_t year, std::int16_t month, std::int16_t day, bool quote);
// The 8-character time prefix of a record stamp.
AnsiString StampTimePrefix();

}  // namespace sutils
