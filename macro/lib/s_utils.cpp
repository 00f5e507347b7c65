// The general function library of the macro language: the frame its
// callbacks share (arguments, results, by-reference arguments, host services,
// failure reports, the program's environment) and the registration routine
// that enters its 222 functions and methods into a built-in table. The
// functions themselves live in the s_utils_*.cpp files by subject.
#include "macro/lib/s_utils.h"

#include "macro/lib/s_utils_p.h"
#include "macro/runtime/mmodule.h"
#include "macro/runtime/rres.h"
#include "macro/runtime/runner.h"
#include "platform/rtl/classes.h"

namespace {

// Null until a program installs its environment. The pointer is not owned: nothing here deletes
// it, so the installed object must outlive every callback that reaches it through Env().
TUtilityEnvironment* g_environment = nullptr;

// A program without settings files, problem list, user or shared store.
class TNoEnvironment final : public TUtilityEnvironment {
 public:
  // Callers get null here and have to test for it before reading a setting.
  TIniFile* SettingsFile(bool) override { return nullptr; }
  bool RemoteSettings() override { return false; }
  TNetworkManager* AsNetworkManager(TObject*) override { return nullptr; }
  // The entry is dropped, which is why both counts below stay 0.
  void AddProblemEntry(const AnsiString&, int) override {}
  int ProblemEntryCount() override { return 0; }
  int HandledProblemEntryCount() override { return 0; }
  void HandleProblemEntry(const AnsiString&) override {}
  bool GetProblemEntry(int index, AnsiString&, int&) override {
    // With a count of 0 no index is valid, so each request raises the list index error; the return
    // after it only completes the function.
    TList::Error(rtl::kListIndexError, index);
    return false;
  }
  AnsiString UserName() override { return {}; }
  AnsiString UserID() override { return {}; }
  // Reports success without fetching anything, so the caller carries on with what it already has.
  bool Fetch(TLorsPolicy, const AnsiString&) override { return true; }
  AnsiString Directory(int) override { return {}; }
  bool DeleteReportSource() override { return true; }
};

}  // namespace

// Passing null brings back the built-in environment. The change takes effect at the next Env()
// call, since Env() reads the pointer each time.
void SetUtilityEnvironment(TUtilityEnvironment* environment) { g_environment = environment; }
// May return null, unlike Env().
TUtilityEnvironment* UtilityEnvironment() { return g_environment; }

namespace sutils {

// The extern declaration in the header gives these constants external linkage; a namespace-scope
// const would otherwise be private to this file.
const PropArgType tInteger("integer"), tFloat("float"), tString("string"), tBool("bool"), tDate("date"),
    tVariant("variant"), tStrings("TStrings"), tDataSet("TDataSet"), tObject("TObject"),
    tProgressBar("TProgressBar");

TUtilityEnvironment& Env() {
  // Built on the first call, so it does not depend on the initialisation order of other files.
  static TNoEnvironment none;
  return g_environment ? *g_environment : none;
}

AnsiString TCall::Str(int k) const {
  const Variant& v = Arg(k);
  // A value that is already a string is read directly; other types go through the Variant
  // conversion and may raise its error.
  return v.Type() == varString ? v.VString() : v.AsString();
}

std::int32_t TCall::Int(int k) const {
  const Variant& v = Arg(k);
  return v.Type() == varInteger ? v.VInteger() : v.AsInteger();
}

double TCall::Float(int k) const { return Arg(k).AsDouble(); }
bool TCall::Bool(int k) const { return Arg(k).AsBoolean(); }
double TCall::Date(int k) const { return Arg(k).AsDate(); }

// Makes the static_cast in Obj valid: the object returned is non-null and of class cls or a
// descendant.
TObject* TCall::CastObject(const Variant& value, TClass cls) {
  TObject* object = nullptr;
  try {
    object = VariantToObject(value);
  } catch (const Exception&) {
    // A value that cannot be read as an object is treated like a null reference, so both end in
    // the same EInvalidCast below.
    object = nullptr;
  }
  if (object == nullptr || !object->InheritsFrom(cls)) throw EInvalidCast(AnsiString(Rres::ABadCast));
  return object;
}

Variant TCall::GetRef(int k) const {
  Runner* runner = extra_ ? extra_->pRunner : nullptr;
  // The runner is given the argument's absolute stack index, not k: with n = 2 and sp = 10 the
  // base is 8, so k = 1 gives slot 10. Without a runner the argument itself is returned.
  return runner ? runner->GetRefValue(static_cast<std::int16_t>(Slot(k))) : Arg(k);
}

void TCall::SetRef(int k, const Variant& value) const {
  Runner* runner = extra_ ? extra_->pRunner : nullptr;
  // Without a runner there is no caller's variable to reach, and the value is dropped.
  if (runner) runner->SetRefValue(static_cast<std::int16_t>(Slot(k)), value);
}

void CallHost(TExtraParams* extra, std::int32_t code, Variant& value) {
  if (extra && extra->pRunner) extra->pRunner->CallHost(code, &value);
}

void ReportFailure(TExtraParams* extra, const AnsiString& message) {
  // CallHost needs a modifiable value because the host may answer in it; that answer is discarded
  // here.
  Variant text(message);
  CallHost(extra, 1006, text);
}

AnsiString RunningModulePath(TExtraParams* extra) {
  return extra && extra->Module ? extra->Module->FileName : AnsiString();
}

}  // namespace sutils

// An error from one registrar, such as a duplicate name, leaves this routine at once, and the
// registrars after it do not run.
void RegisterUtilityFunctions(TFunList* list, bool hostFunctions) {
  using namespace sutils;
  RegisterSettingsFunctions(list);
  RegisterXmlFunctions(list);
  RegisterCalculatorFunctions(list);
  RegisterStringMethods(list);
  RegisterVariantFunctions(list);
  RegisterDateMethods(list);
  RegisterMainWindowFunctions(list);
  RegisterListFunctions(list);
  RegisterFileFunctions(list);
  RegisterTableFunctions(list);
  RegisterConversionFunctions(list);
  // The only part that depends on hostFunctions; the others register the same names either way.
  RegisterErrorAndUserFunctions(list, hostFunctions);
  RegisterFetchFunctions(list);
  RegisterModuleCallFunctions(list);
}
