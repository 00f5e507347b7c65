// The general function library of the macro language: the frame its
// callbacks share (arguments, results, by-reference arguments, host services,
// failure reports, the program's environment) and the registration routine
// that enters its 222 functions and methods into a built-in table. The
// functions themselves live in the s_utils_*.cpp files by subject.
#include "bindings/s_utils.h"

#include "bindings/s_utils_p.h"
#include "macro/runtime/mmodule.h"
#include "macro/runtime/rres.h"
#include "macro/runtime/runner.h"
#include "platform/rtl/classes.h"

namespace {

TUtilityEnvironment* g_environment = nullptr;

// A program without settings files, problem list, user or shared store.
class TNoEnvironment final : public TUtilityEnvironment {
 public:
  TIniFile* SettingsFile(bool) override { return nullptr; }
  bool RemoteSettings() override { return false; }
  TNetworkManager* AsNetworkManager(TObject*) override { return nullptr; }
  void AddProblemEntry(const AnsiString&, int) override {}
  int ProblemEntryCount() override { return 0; }
  int HandledProblemEntryCount() override { return 0; }
  void HandleProblemEntry(const AnsiString&) override {}
  bool GetProblemEntry(int index, AnsiString&, int&) override {
    TList::Error(rtl::kListIndexError, index);
    return false;
  }
  AnsiString UserName() override { return {}; }
  AnsiString UserID() override { return {}; }
  bool Fetch(TLorsPolicy, const AnsiString&) override { return true; }
  AnsiString Directory(int) override { return {}; }
  bool DeleteReportSource() override { return true; }
};

}  // namespace

void SetUtilityEnvironment(TUtilityEnvironment* environment) { g_environment = environment; }
TUtilityEnvironment* UtilityEnvironment() { return g_environment; }

namespace sutils {

const PropArgType tInteger("integer"), tFloat("float"), tString("string"), tBool("bool"), tDate("date"),
    tVariant("variant"), tStrings("TStrings"), tDataSet("TDataSet"), tObject("TObject"), tProgressBar("TProgressBar");

TUtilityEnvironment& Env() {
  static TNoEnvironment none;
  return g_environment ? *g_environment : none;
}

AnsiString RunningModulePath(TExtraParams* extra) {
  return extra && extra->Module ? extra->Module->FileName : AnsiString();
}

}  // namespace sutils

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
  RegisterErrorAndUserFunctions(list, hostFunctions);
  RegisterFetchFunctions(list);
  RegisterModuleCallFunctions(list);
}
