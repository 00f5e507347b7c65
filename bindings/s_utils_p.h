// Private to the general function library: the environment its callbacks
// reach, the type descriptors of its registrations and the
// registrars of its parts.
#pragma once

#include <cstdint>
#include <string_view>

#include "bindings/bindkit.h"
#include "bindings/s_utils.h"
#include "bindings/s_utils_env.h"
#include "macro/common/callback.h"
#include "macro/compiler/funlist.h"
#include "platform/rtl/ansistring.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/object.h"
#include "platform/rtl/rxstrutils.h"
#include "platform/rtl/variant.h"

class TFunList;

namespace sutils {

// One call of a built-in: the binding kit's view of the stack.
using TCall = bind::Call;
using bind::ReportFailure;

// A callback of `n` declared arguments whose body sees the call as `c`:
//   SU_CALLBACK(IntToStrCb, 1) c.Result() = ...; SU_END
#define SU_CALLBACK(name, n)                                         \
  void name(Variant* stack, std::int32_t* sp, TExtraParams* extra) { \
    const TCall c(stack, sp, extra, n);
#define SU_END }

// The environment, or the built-in one of a program without settings,
// problem list or user.
TUtilityEnvironment& Env();

// The running module's file path ("" outside a module).
AnsiString RunningModulePath(TExtraParams* extra);

// Type descriptors of the library's registrations.
extern const PropArgType tInteger, tFloat, tString, tBool, tDate, tVariant, tStrings, tDataSet, tObject, tProgressBar;
inline PropArgType ByRef(const PropArgType& t) { return PropArgType(t.TypeName, 2); }

// The registrars of the library's parts are declared in s_utils.h.

// ---------------------------------------------------------------------------
// Pure routines behind the callbacks, open to the library's tests.

// Text utilities of the RX string library.
AnsiString QuotedString(std::string_view s, std::string_view quote);         // empty quote: ERangeError
AnsiString ExtractQuotedString(std::string_view s, std::string_view quote);  // empty quote: ERangeError
AnsiString NormalDir(std::string_view dir);
AnsiString ExtractShortPathName(std::string_view path);

// Number and text lists.
bool IsNList(std::string_view text, int mode);
bool IsInNList(int number, std::string_view list);
bool IsInSList(std::string_view text, std::string_view list);
int GetListCount(std::string_view list, int mode);
int GetNListItem(int index, std::string_view list);
AnsiString GetSListItem(int index, std::string_view list);

std::int32_t RandomBelow(std::int32_t n);

}  // namespace sutils
