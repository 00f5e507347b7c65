// Report expression functions BETWEEN, IN, APPTITLE, APPCAPTION and their
// one-time registration (at start-up and again from the main program).
#include "comps/tables/qrfuncs.h"

#include <cmath>
#include <cstdio>

#include "platform/vcl/forms.h"

bool RegisteredQRFuncs = false;

namespace {
constexpr std::string_view kVendor = "ZOT accounting functions";
}

// BETWEEN(X, MIN, MAX): MIN <= X <= MAX, bounds included.
TQREvResult TQREvBetweenFunction::Calculate() {
  if (ArgCount() != 3) return TQREvResult::Error(S3ArgsExpected);
  static constexpr std::string_view kBad[] = {SBadTypeBt1, SBadTypeBt2, SBadTypeBt3};
  for (int i = 0; i < 3; ++i)
    if (!Argument(i).IsNumber()) return TQREvResult::Error(kBad[i]);
  const TQREvResult &x = Argument(0), &lo = Argument(1), &hi = Argument(2);
  if (x.Kind == resInt && lo.Kind == resInt && hi.Kind == resInt)
    return TQREvResult::Bool(x.intResult >= lo.intResult && x.intResult <= hi.intResult);
  return TQREvResult::Bool(x.AsDouble() >= lo.AsDouble() && x.AsDouble() <= hi.AsDouble());
}

// IN(X, LIST): X (cut to an integer) written in decimal is one item of LIST,
// whose items are separated by "," or ";" (blanks belong to the items).
TQREvResult TQREvInFunction::Calculate() {
  if (ArgCount() != 2) return TQREvResult::Error(S2ArgsExpected);
  const TQREvResult& x = Argument(0);
  if (!x.IsNumber()) return TQREvResult::Error(SBadTypeIn1);
  if (Argument(1).Kind != resString) return TQREvResult::Error(SBadTypeIn2);
  char buf[64];
  if (x.Kind == resInt)
    std::snprintf(buf, sizeof buf, "%d", x.intResult);
  else if (std::isfinite(x.dblResult) && std::fabs(x.dblResult) < 9.2e18)
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(std::trunc(x.dblResult)));
  else
    return TQREvResult::Bool(false);  // no list item is that large
  const std::string_view item = buf;
  const std::string_view list = Argument(1).strResult;
  auto sep = [](char c) { return c == ',' || c == ';'; };
  for (std::size_t at = list.find(item); at != std::string_view::npos; at = list.find(item, at + 1)) {
    std::size_t end = at + item.size();
    if ((at == 0 || sep(list[at - 1])) && (end == list.size() || sep(list[end]))) return TQREvResult::Bool(true);
  }
  return TQREvResult::Bool(false);
}

TQREvResult TQREvAppTitleFunction::Calculate() {
  if (ArgCount() != 0) return TQREvResult::Error(S0ArgsExpected);
  return TQREvResult::Str(Application ? Application->Title() : AnsiString());
}

// Without a main form (a headless run) the caption is empty.
TQREvResult TQREvAppCaptionFunction::Calculate() {
  if (ArgCount() != 0) return TQREvResult::Error(S0ArgsExpected);
  TCustomForm* main = Application ? Application->MainForm() : nullptr;
  return TQREvResult::Str(main ? main->Caption() : AnsiString());
}

void registerAddQRFunctions() {
  if (RegisteredQRFuncs) return;
  RegisterQRFunction<TQREvBetweenFunction>("BETWEEN", "BETWEEN(<X>, <MIN>, <MAX>)| if X >= MIN and X <= MAX",
                                           kVendor, "5NNN");
  RegisterQRFunction<TQREvInFunction>("IN", "IN(<X>, <LIST>)| if X belongs LIST", kVendor, "5NS");
  RegisterQRFunction<TQREvAppTitleFunction>("APPTITLE", "APPTITLE| Application Title", kVendor, "7");
  RegisterQRFunction<TQREvAppCaptionFunction>("APPCAPTION", "APPCAPTION| Application Caption", kVendor, "7");
  RegisteredQRFuncs = true;
}

namespace {
// The unit's initialisation registers the functions as soon as it is linked.
[[maybe_unused]] const bool kRegistered = (registerAddQRFunctions(), true);
}  // namespace
