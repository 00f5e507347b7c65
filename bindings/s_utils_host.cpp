// The general function library: the functions that reach the program
// around the macro: settings in the three places, dataset XML, the
// calculator, the main window, errors and problem entries, users, and calls
// into other modules and the report builder.
#include <vector>

#include "bindings/registration.h"
#include "bindings/s_utils_p.h"
#include "comps/tables/st_tools.h"
#include "comps/xmldata/xmltools.h"
#include "macro/compiler/compiler.h"
#include "macro/runtime/compilerhooks.h"
#include "macro/runtime/hostservice.h"
#include "macro/runtime/mmodule.h"
#include "macro/runtime/rres.h"
#include "macro/runtime/runner.h"
#include "platform/db/dataset.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "platform/os/files.h"
#include "platform/os/inifile.h"
#include "platform/os/paths.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/xml/xmltree.h"
#include "reports/dr_utils.h"
#include "reports/rvbuilder.h"
#include "shell/core/netmn.h"

namespace sutils {
namespace {
TMessageBoxHandler g_messageBoxHandler = nullptr;
}  // namespace
}  // namespace sutils

void SetMessageBoxHandler(TMessageBoxHandler handler) { sutils::g_messageBoxHandler = handler; }

namespace sutils {
namespace {


// ---------------------------------------------------------------------------
// Settings. The last letter of a name picks the place: G the task-wide
// settings (the shared store when the task's RemoteSettings is on), N the
// shared store on a shared task (else the task-wide file), L the user's file.

enum TSettingsForm { sfG, sfN, sfL };

// Where one call reads or writes.
struct TPlace {
  TIniFile* File = nullptr;            // a workstation settings file
  TNetworkManager* Manager = nullptr;  // the shared store
  bool Remote = false;                 // the shared store was chosen (with or without a manager)
};

bool HostAnswersShared(const TCall& c) {
  Variant v;
  c.CallHost(hsTaskShared, &v);
  return !v.IsEmpty() && v.AsBoolean();
}

TPlace ChoosePlace(const TCall& c, TSettingsForm form) {
  TPlace place;
  if (form == sfL) {
    place.File = Env().SettingsFile(false);
    return place;
  }
  const bool remote = form == sfG ? Env().RemoteSettings() : HostAnswersShared(c);
  if (!remote) {
    place.File = Env().SettingsFile(true);
    return place;
  }
  place.Remote = true;
  Variant v = ObjectToVariant(nullptr);
  c.CallHost(hsSettingsManager, &v);
  TObject* object = nullptr;
  try {
    object = VariantToObject(v);
  } catch (const Exception&) {
    object = nullptr;
  }
  place.Manager = object ? Env().AsNetworkManager(object) : nullptr;
  return place;
}

// A change that reached no place: the macro learns it from the result -1
// and the last error text (success keeps its 0).
constexpr std::string_view SSettingsNotWritten = CP1251("Настройки не записаны: нет файла настроек (%s)");

void NotWritten(const TCall& c, std::string_view form) {
  ReportFailure(c.Extra(), Rres::Fmt(SSettingsNotWritten, {form}));
  c.Result() = Variant::FromInteger(-1);
}

const char* FormLetter(TSettingsForm form) { return form == sfG ? "G" : form == sfN ? "N" : "L"; }

// A change to a workstation file first creates the file's folder when it is
// missing (a user's Macro.sys folder appears with the first setting written),
// as the program's other settings stores do.
TIniFile* ForWriting(const TPlace& p) {
  if (p.File) {
    const AnsiString dir = ExtractFilePath(p.File->FileName());
    if (!dir.empty() && !DirectoryExists(dir)) ForceDirectories(dir);
  }
  return p.File;
}

template <TSettingsForm form>
void SectionExistsCb(Variant* stack, std::int32_t* sp, TExtraParams* extra) {
  const TCall c(stack, sp, extra, 1);
  const AnsiString section = c.Str(0);
  const TPlace p = ChoosePlace(c, form);
  bool exists = false;
  if (p.File) exists = p.File->SectionExists(section);
  else if (p.Manager) exists = p.Manager->SectionExistsN(section);
  c.Result() = Variant(exists);
}

template <TSettingsForm form>
void ValueExistsCb(Variant* stack, std::int32_t* sp, TExtraParams* extra) {
  const TCall c(stack, sp, extra, 2);
  const AnsiString section = c.Str(0);
  const AnsiString ident = c.Str(1);
  const TPlace p = ChoosePlace(c, form);
  bool exists = false;
  if (p.File) exists = p.File->ValueExists(section, ident);
  else if (p.Manager) exists = p.Manager->ValueExistsN(section, ident);
  c.Result() = Variant(exists);
}

template <TSettingsForm form>
void EraseSectionCb(Variant* stack, std::int32_t* sp, TExtraParams* extra) {
  const TCall c(stack, sp, extra, 1);
  const AnsiString section = c.Str(0);
  const TPlace p = ChoosePlace(c, form);
  if (ForWriting(p)) p.File->EraseSection(section);
  else if (p.Manager) p.Manager->EraseSectionN(section);
  else NotWritten(c, FormLetter(form));
}

template <TSettingsForm form>
void DeleteKeyCb(Variant* stack, std::int32_t* sp, TExtraParams* extra) {
  const TCall c(stack, sp, extra, 2);
  const AnsiString section = c.Str(0);
  const AnsiString ident = c.Str(1);
  const TPlace p = ChoosePlace(c, form);
  if (p.File) p.File->DeleteKey(section, ident);
  else if (p.Manager) p.Manager->DeleteKeyN(section, ident);
  else NotWritten(c, FormLetter(form));
}

// The list is cast before the place is chosen.
template <TSettingsForm form>
void ReadSectionsCb(Variant* stack, std::int32_t* sp, TExtraParams* extra) {
  const TCall c(stack, sp, extra, 1);
  TStrings* list = c.Obj<TStrings>(0);
  const TPlace p = ChoosePlace(c, form);
  if (p.File) p.File->ReadSections(list);
  else if (p.Manager) p.Manager->ReadSectionsN(list);
}

template <TSettingsForm form>
void ReadSectionValuesCb(Variant* stack, std::int32_t* sp, TExtraParams* extra) {
  const TCall c(stack, sp, extra, 2);
  const AnsiString section = c.Str(0);
  TStrings* list = c.Obj<TStrings>(1);
  const TPlace p = ChoosePlace(c, form);
  if (p.File) p.File->ReadSectionValues(section, list);
  else if (p.Manager) p.Manager->ReadSectionValuesN(section, list);
}

// Reads: the file's value or the default; the manager's value; the fixed
// value of the shared store when there is no manager.
template <TSettingsForm form>
void ReadStringCb(Variant* stack, std::int32_t* sp, TExtraParams* extra) {
  const TCall c(stack, sp, extra, 3);
  const AnsiString section = c.Str(0), ident = c.Str(1), def = c.Str(2);
  const TPlace p = ChoosePlace(c, form);
  AnsiString value;
  if (p.File) value = p.File->ReadString(section, ident, def);
  else if (p.Manager) p.Manager->ReadStringN(section, ident, value, def);
  else if (!p.Remote) value = def;
  c.Result() = Variant(std::move(value));
}

template <TSettingsForm form>
void ReadBoolCb(Variant* stack, std::int32_t* sp, TExtraParams* extra) {
  const TCall c(stack, sp, extra, 3);
  const AnsiString section = c.Str(0), ident = c.Str(1);
  const bool def = c.Bool(2);
  const TPlace p = ChoosePlace(c, form);
  bool value = false;
  if (p.File) value = p.File->ReadBool(section, ident, def);
  else if (p.Manager) p.Manager->ReadBoolN(section, ident, value, def);
  else if (!p.Remote) value = def;
  c.Result() = Variant(value);
}

template <TSettingsForm form>
void ReadDateCb(Variant* stack, std::int32_t* sp, TExtraParams* extra) {
  const TCall c(stack, sp, extra, 3);
  const AnsiString section = c.Str(0), ident = c.Str(1);
  const TDateTime def = c.DateArg(2);
  const TPlace p = ChoosePlace(c, form);
  TDateTime value = EncodeDate(1980, 1, 1);
  if (p.File) value = p.File->ReadDate(section, ident, def);
  else if (p.Manager) p.Manager->ReadDateN(section, ident, value, def);
  else if (!p.Remote) value = def;
  c.Result() = Variant::FromDate(value);
}

template <TSettingsForm form>
void ReadFloatCb(Variant* stack, std::int32_t* sp, TExtraParams* extra) {
  const TCall c(stack, sp, extra, 3);
  const AnsiString section = c.Str(0), ident = c.Str(1);
  const double def = c.Float(2);
  const TPlace p = ChoosePlace(c, form);
  double value = 0.0;
  if (p.File) value = p.File->ReadFloat(section, ident, def);
  else if (p.Manager) p.Manager->ReadDoubleN(section, ident, value, def);
  else if (!p.Remote) value = def;
  c.Result() = Variant(value);
}

template <TSettingsForm form>
void ReadIntegerCb(Variant* stack, std::int32_t* sp, TExtraParams* extra) {
  const TCall c(stack, sp, extra, 3);
  const AnsiString section = c.Str(0), ident = c.Str(1);
  const std::int32_t def = c.Int(2);
  const TPlace p = ChoosePlace(c, form);
  long value = 0;
  if (p.File) value = p.File->ReadInteger(section, ident, def);
  else if (p.Manager) p.Manager->ReadIntegerN(section, ident, value, def);
  else if (!p.Remote) value = def;
  c.Result() = Variant::FromInteger(static_cast<std::int32_t>(value));
}

// Writes: the task-wide and user files take every change as a locked
// read-modify-write that replaces the file (TIniFile), so workstations
// sharing the task-wide file lose no change; the shared store follows its
// manager's rules.
// One write: the value (argument 2, read as Value) goes to the chosen file
// through fileWrite or to the shared store through managerWrite.
template <TSettingsForm form, class Value, auto arg, auto fileWrite, auto managerWrite>
void WriteCb(Variant* stack, std::int32_t* sp, TExtraParams* extra) {
  const TCall c(stack, sp, extra, 3);
  const AnsiString section = c.Str(0), ident = c.Str(1);
  const Value value = (c.*arg)(2);
  const TPlace p = ChoosePlace(c, form);
  if (ForWriting(p)) (p.File->*fileWrite)(section, ident, value);
  else if (p.Manager) (p.Manager->*managerWrite)(section, ident, value);
  else NotWritten(c, FormLetter(form));
}

template <TSettingsForm form>
constexpr TFunCallback WriteStringCb =
    WriteCb<form, AnsiString, &TCall::Str, &TIniFile::WriteString, &TNetworkManager::WriteStringN>;
template <TSettingsForm form>
constexpr TFunCallback WriteBoolCb =
    WriteCb<form, bool, &TCall::Bool, &TIniFile::WriteBool, &TNetworkManager::WriteBoolN>;
template <TSettingsForm form>
constexpr TFunCallback WriteDateCb =
    WriteCb<form, TDateTime, &TCall::DateArg, &TIniFile::WriteDate, &TNetworkManager::WriteDateN>;
template <TSettingsForm form>
constexpr TFunCallback WriteFloatCb =
    WriteCb<form, double, &TCall::Float, &TIniFile::WriteFloat, &TNetworkManager::WriteDoubleN>;
template <TSettingsForm form>
constexpr TFunCallback WriteIntegerCb =
    WriteCb<form, std::int32_t, &TCall::Int, &TIniFile::WriteInteger, &TNetworkManager::WriteIntegerN>;

#define SU_SETTINGS(op, result, ...)                                   \
  list->RegisterFunction(#op "G", op##Cb<sfG>, result, {__VA_ARGS__}); \
  list->RegisterFunction(#op "N", op##Cb<sfN>, result, {__VA_ARGS__}); \
  list->RegisterFunction(#op "L", op##Cb<sfL>, result, {__VA_ARGS__})

// ---------------------------------------------------------------------------
// Dataset XML: the data set, the name and the options go to the routines of
// the dataset XML unit with the task's definitions tree (hsEnvironment); a
// failure of the routine becomes false and the last error text. The tables
// these functions read into or create stay inside the task's directories.

// The definitions tree the host answers, null when it is not one.
TXMLTree* DefinitionsTree(const TCall& c) {
  Variant tree = ObjectToVariant(nullptr);
  c.CallHost(hsEnvironment, &tree);
  return VariantToObjectAs<TXMLTree>(tree);
}

// The task's directories and databases: where the documents of a macro may
// create, fill or delete tables. A program without a task sets none.
std::vector<AnsiString> TaskDirectories() {
  std::vector<AnsiString> roots;
  for (int kind = 0; kind <= 12; ++kind) {
    AnsiString dir = Env().Directory(kind);
    if (!dir.empty()) roots.push_back(dir);
  }
  if (roots.empty()) return roots;
  for (const char* name : {"zkTemp", "zkPrimDocs", "zkShared"})
    if (TDatabase* db = DefaultSession()->FindDatabase(name))
      if (!db->Directory().empty()) roots.push_back(db->Directory());
  return roots;
}

// Runs the routine guarded: true when it returned, false and the error text
// when it raised an exception of the class library's family. A closed data
// set without a database name gets the task's temporary database first, as
// the data-set bindings give it when they open one.
template <class F>
void XmlCall(const TCall& c, TDataSet* ds, F&& routine) {
  auto* db = ObjectAs<TDBDataSet>(ds);
  if (db && !db->Active() && db->DatabaseName().empty()) db->SetDatabaseName("zkTemp");
  c.Result() = Variant(false);
  c.Guard(
      [&] {
        TXMLTableRoots roots(TaskDirectories());
        c.Result() = Variant(routine());
      },
      Variant(false));
}

SU_CALLBACK(SaveToXMLFile, 3)
  TDataSet* ds = c.Obj<TDataSet>(0);
  const TXMLToolsOptions options = XMLToolsOptionsFromMask(c.Int(2));
  TXMLTree* defs = DefinitionsTree(c);
  XmlCall(c, ds, [&] {
    SaveToXMLFileEx(ds, c.Str(1), defs, options);
    return true;
  });
SU_END

SU_CALLBACK(SaveToXMLFileEx, 4)
  TDataSet* ds = c.Obj<TDataSet>(0);
  const TXMLToolsOptions options = XMLToolsOptionsFromMask(c.Int(2));
  const bool withDefs = c.Bool(3);
  TXMLTree* defs = DefinitionsTree(c);
  XmlCall(c, ds, [&] {
    if (withDefs) SaveToXMLFileEx(ds, c.Str(1), defs, options);
    else SaveToXMLFile(ds, c.Str(1), options);
    return true;
  });
SU_END

SU_CALLBACK(LoadFromXMLFile, 3)
  TDataSet* ds = c.Obj<TDataSet>(0);
  const TXMLToolsOptions options = XMLToolsOptionsFromMask(c.Int(2));
  TXMLTree* defs = DefinitionsTree(c);
  XmlCall(c, ds, [&] {
    LoadFromXMLFileEx(ds, c.Str(1), defs, options);
    return true;
  });
SU_END

SU_CALLBACK(CreateFromDatadefs, 4)
  TDataSet* ds = c.Obj<TDataSet>(0);
  const TXMLToolsOptions options = XMLToolsOptionsFromMask(c.Int(2));
  const bool deleteFirst = c.Bool(3);
  TXMLTree* defs = DefinitionsTree(c);
  XmlCall(c, ds, [&] {
    CreateFromXMLFileEx(ds, c.Str(1), deleteFirst, defs, options);
    return true;
  });
SU_END

SU_CALLBACK(CheckFromDatadefs, 3)
  TDataSet* ds = c.Obj<TDataSet>(0);
  const TXMLToolsOptions options = XMLToolsOptionsFromMask(c.Int(2));
  TXMLTree* defs = DefinitionsTree(c);
  XmlCall(c, ds, [&] { return CheckFromXMLFileEx(ds, c.Str(1), defs, options); });
SU_END

// ---------------------------------------------------------------------------
// Calculator (the main window's calculator through the hsCalculator* services).

SU_CALLBACK(CalcValue, 0)
  Variant v;
  c.CallHost(hsCalculatorValue, &v);
  c.Result() = Variant(v.IsEmpty() ? 0.0 : v.AsDouble());
SU_END

SU_CALLBACK(CalcClearMem, 0)
  Variant v;
  c.CallHost(hsCalculatorClearMemory, &v);
SU_END

SU_CALLBACK(CalcAddMem, 1)
  Variant v(c.Float(0));
  c.CallHost(hsCalculatorAddToMemory, &v);
SU_END

SU_CALLBACK(CalcExecute, 0)
  Variant v;
  c.CallHost(hsExecuteCalculator, &v);
  c.Result() = Variant::FromInteger(v.IsEmpty() ? 0 : v.AsInteger());
SU_END

// ---------------------------------------------------------------------------
// Main window.

void Service(const TCall& c, THostService code, Variant v) { c.CallHost(code, &v); }

SU_CALLBACK(StartAnimation, 0)
  Service(c, hsStartAnimation, Variant());
SU_END

SU_CALLBACK(StopAnimation, 0)
  Service(c, hsStopAnimation, Variant());
SU_END

SU_CALLBACK(GetProgressBar, 0)
  Variant v = ObjectToVariant(nullptr);
  c.CallHost(hsProgressBar, &v);
  c.Result() = v;
SU_END

SU_CALLBACK(IsAssign, 1)
  c.Result() = Variant(c.Arg(0).AsInteger() != 0);
SU_END

// The service's answer is the result; without a host the argument stands.
void AskWithText(const TCall& c, THostService code) {
  Variant v = c.Arg(0);
  c.CallHost(code, &v);
  c.Result() = v;
}

SU_CALLBACK(IsFormVisible, 1)
  AskWithText(c, hsWindowVisible);
SU_END

SU_CALLBACK(SetFormFocus, 1)
  AskWithText(c, hsFocusWindow);
SU_END

SU_CALLBACK(SetTitle, 1)
  Service(c, hsSetCaption, c.Arg(0));
SU_END

SU_CALLBACK(SetStatusText, 1)
  Service(c, hsSetStatusText, c.Arg(0));
SU_END

void HideSplash(const TCall& c) { Service(c, hsHideSplash, Variant()); }

// Bit n of the mask (n = 0..10) adds the n-th button; 0 means OK alone.
TMsgDlgButtons ButtonsOf(std::int32_t mask) {
  if (mask == 0) return TMsgDlgButtons{mbOK};
  TMsgDlgButtons buttons;
  for (int n = 0; n <= 10; ++n)
    if ((mask >> n) & 1) buttons.Include(static_cast<TMsgDlgBtn>(n));
  return buttons;
}

TMsgDlgType DialogTypeOf(std::int32_t type) {
  return type >= 0 && type <= 4 ? static_cast<TMsgDlgType>(type) : mtCustom;
}

SU_CALLBACK(CbShowMessage, 1)
  const AnsiString text = c.Str(0);
  HideSplash(c);
  if (g_messageBoxHandler) g_messageBoxHandler(text, -1, 0, 0);
  else ShowMessage(text);
SU_END

int ShowDialog(const AnsiString& text, std::int32_t type, std::int32_t buttons, std::int32_t help) {
  if (g_messageBoxHandler) return g_messageBoxHandler(text, type, buttons, help);
  return MessageDlg(text, DialogTypeOf(type), ButtonsOf(buttons), help);
}

SU_CALLBACK(CbMessageDlg, 3)
  const AnsiString text = c.Str(0);
  const std::int32_t type = c.Int(1), buttons = c.Int(2);
  HideSplash(c);
  c.Result() = Variant::FromInteger(ShowDialog(text, type, buttons, 0));
SU_END

SU_CALLBACK(CbMessageDlgHelp, 4)
  const AnsiString text = c.Str(0);
  const std::int32_t type = c.Int(1), buttons = c.Int(2), help = c.Int(3);
  HideSplash(c);
  c.Result() = Variant::FromInteger(ShowDialog(text, type, buttons, help));
SU_END

SU_CALLBACK(BRWExecute, 1)
  Service(c, hsBrowserShowPage, c.Arg(0));
SU_END

SU_CALLBACK(BRWRefresh, 0)
  Service(c, hsBrowserRefresh, Variant(""));
SU_END

SU_CALLBACK(BRWBack, 0)
  Service(c, hsBrowserBack, Variant(""));
SU_END

SU_CALLBACK(BRWForward, 0)
  Service(c, hsBrowserForward, Variant(""));
SU_END

SU_CALLBACK(IsAlignUnderMain, 0)
  Variant v;
  c.CallHost(hsAlignUnderMainDown, &v);
  c.Result() = v;
SU_END

SU_CALLBACK(GetMacroStartPage, 0)
  const MModule* module = c.Extra() ? c.Extra()->Module : nullptr;
  c.Result() = Variant::FromInteger(module ? module->Tag : -1);
SU_END

// ---------------------------------------------------------------------------
// Errors, problem entries, users.

SU_CALLBACK(GetLastError, 0)
  Variant v("");
  c.CallHost(hsLastError, &v);
  c.Result() = Variant(VarToStr(v));
SU_END

SU_CALLBACK(SysGenException, 0)
  (void)c;
  throw Exception(AnsiString(Rres::inter_macroexception));
SU_END

// The routine that redirect tables file under the names of built-ins that
// no longer exist; a module of an older release fails here.
SU_CALLBACK(UknownItem, 0)
  (void)c;
  throw Exception(AnsiString(Rres::inter_cantrunmodule));
SU_END

SU_CALLBACK(AddProblemEntry, 2)
  const AnsiString name = c.Str(0);
  const std::int32_t code = c.Int(1);
  Env().AddProblemEntry(name, code);
SU_END

SU_CALLBACK(ProblemEntryCount, 0)
  c.Result() = Variant::FromInteger(Env().ProblemEntryCount());
SU_END

SU_CALLBACK(HandledProblemEntryCount, 0)
  c.Result() = Variant::FromInteger(Env().HandledProblemEntryCount());
SU_END

// A bad index raises before either variable is written.
SU_CALLBACK(ProblemEntries, 3)
  const std::int32_t index = c.Int(0);
  AnsiString name;
  int code = 0;
  const bool handled = Env().GetProblemEntry(index, name, code);
  c.SetRef(1, Variant(name));
  c.SetRef(2, Variant::FromInteger(code));
  c.Result() = Variant(handled);
SU_END

SU_CALLBACK(HandleProblemEntry, 1)
  Env().HandleProblemEntry(c.Str(0));
SU_END

SU_CALLBACK(GetUserName, 0)
  c.Result() = Variant(Env().UserName());
SU_END

SU_CALLBACK(GetUserID, 0)
  c.Result() = Variant(Env().UserID());
SU_END

// The 8-character time prefix of a fresh record stamp, without a counter.
SU_CALLBACK(GetStampCode, 0)
  char buffer[kStampLength + 1] = {};
  stampToolsInitStampBuffer(buffer);
  c.Result() = Variant(AnsiString(buffer, 8));
SU_END

SU_CALLBACK(GetUserList, 1)
  TStrings* list = c.Obj<TStrings>(0);
  list->Clear();
  Service(c, hsListLocalUsers, ObjectToVariant(list));
  c.Result() = Variant::FromInteger(list->Count());
SU_END

SU_CALLBACK(GetIDByUser, 1)
  Variant v(c.Str(0));
  c.CallHost(hsLocalUserID, &v);
  c.Result() = Variant(VarToStr(v));
SU_END

SU_CALLBACK(GetServerUserList, 1)
  TStrings* list = c.Obj<TStrings>(0);
  list->Clear();
  try {
    Service(c, hsListServerUsers, ObjectToVariant(list));
    c.Result() = Variant::FromInteger(list->Count());
  } catch (const Exception& e) {
    ReportFailure(c.Extra(), e.Message);
    c.Result() = Variant::FromInteger(-1);
  }
SU_END

SU_CALLBACK(GetServerIDByUser, 1)
  Variant v(c.Str(0));
  try {
    c.CallHost(hsServerUserID, &v);
    c.Result() = Variant(VarToStr(v));
  } catch (const Exception& e) {
    ReportFailure(c.Extra(), e.Message);
    c.Result() = Variant("-1");
  }
SU_END

SU_CALLBACK(GetServerUserByID, 1)
  Variant v = Variant::FromInteger(c.Int(0));
  try {
    c.CallHost(hsServerUserName, &v);
    c.Result() = Variant(VarToStr(v));
  } catch (const Exception& e) {
    ReportFailure(c.Extra(), e.Message);
    c.Result() = Variant("-1");
  }
SU_END

SU_CALLBACK(IsNetFunctionality, 0)
  c.Result() = Variant(HostAnswersShared(c));
SU_END

SU_CALLBACK(GetCompanyName, 0)
  Variant v;
  c.CallHost(hsTaskName, &v);
  c.Result() = Variant(VarToStr(v));
SU_END

// ---------------------------------------------------------------------------
// Module calls and report building. The by-reference value is read before
// the call and written back only after a call that returned.

Runner& RunnerOf(const TCall& c) {
  Runner* runner = c.Extra() ? c.Extra()->pRunner : nullptr;
  if (!runner) throw Exception(AnsiString(Rres::inter_cantrunmodule));
  return *runner;
}

SU_CALLBACK(CallExternalFunc, 3)
  const AnsiString module = c.Str(0);
  const AnsiString function = c.Str(1);
  Variant data = c.GetRef(2);
  try {
    const std::int32_t result = RunnerOf(c).CallFunction(module, function, data);
    c.Result() = Variant::FromInteger(result);
    c.SetRef(2, data);
  } catch (const Exception& e) {
    ReportFailure(c.Extra(), e.Message);
    c.Result() = Variant::FromInteger(-1);
  }
SU_END

TObject* SenderOf(const Variant& v) {
  try {
    return VariantToObject(v);
  } catch (const Exception&) {
    return nullptr;
  }
}

SU_CALLBACK(CallExternalFuncEx, 4)
  const AnsiString path = c.Str(0);
  const AnsiString function = c.Str(1);
  TObject* sender = SenderOf(c.Arg(2));
  Variant data = c.GetRef(3);
  try {
    const std::int32_t result = RunnerOf(c).CallFunctionEx(path, function, data, sender);
    c.Result() = Variant::FromInteger(result);
    c.SetRef(3, data);
  } catch (const Exception& e) {
    ReportFailure(c.Extra(), e.Message);
    c.Result() = Variant::FromInteger(-1);
  }
SU_END

// Report building: one builder per call; its own build and run errors
// become the error report and give 0. The directories come from the
// environment, the module is compiled with every library registered.
struct TReportArgs {
  AnsiString templateName, reportName;
  TObject* sender = nullptr;
  Variant data;
  int orientation = 0;
  bool mirror = false, title = true, page = true, date = true;
};

// The arguments are read before the guard: their conversion errors reach
// the macro.
TReportArgs ReadReportArgs(const TCall& c, bool withFlags) {
  TReportArgs a;
  a.templateName = c.Str(0);
  a.reportName = c.Str(1);
  a.sender = SenderOf(c.Arg(2));
  a.data = c.GetRef(3);
  a.orientation = c.Int(4);
  if (withFlags) {
    a.mirror = c.Bool(5);
    a.title = c.Bool(6);
    a.page = c.Bool(7);
    a.date = c.Bool(8);
  }
  return a;
}

int RunReportBuild(const TCall& c, TReportArgs& a) {
  // A report is built and shown in windows: a headless program gets its
  // (offscreen) application here, as a module form does when it loads.
  EnsureApplication();
  SetDirectorySource([](int kind) { return Env().Directory(kind); });
  TRVMacroCodeBuilder builder;
  builder.DeleteSource = Env().DeleteReportSource();
  builder.Services.Register = [](Compiler& compiler) {
    RegisterCompilerLibraries(&compiler, true);
    InstallCompilerHooks(compiler);
  };
  builder.Services.Fetch = [](const AnsiString& path) { (void)Env().Fetch(TLorsPolicy::IfNecessary, path); };
  const int result = builder.BuildReport(c.Extra(), a.templateName, a.reportName, a.sender, &a.data, a.orientation,
                                         a.mirror, a.title, a.page, a.date);
  c.SetRef(3, a.data);
  return result;
}

SU_CALLBACK(BuildReport, 5)
  TReportArgs a = ReadReportArgs(c, false);
  try {
    c.Result() = Variant::FromInteger(RunReportBuild(c, a));
  } catch (const Exception& e) {
    ReportFailure(c.Extra(), e.Message);
    c.Result() = Variant::FromInteger(-1);
  }
SU_END

SU_CALLBACK(BuildReportEx, 9)
  TReportArgs a = ReadReportArgs(c, true);
  try {
    c.Result() = Variant::FromInteger(RunReportBuild(c, a));
  } catch (const Exception& e) {
    ReportFailure(c.Extra(), e.Message);
    c.Result() = Variant::FromInteger(-1);
  }
SU_END


}  // namespace

void RegisterSettingsFunctions(TFunList* list) {
  SU_SETTINGS(SectionExists, tBool, tString);
  SU_SETTINGS(ValueExists, tBool, tString, tString);
  SU_SETTINGS(EraseSection, tInteger, tString);
  SU_SETTINGS(DeleteKey, tInteger, tString, tString);
  SU_SETTINGS(ReadSections, tInteger, tStrings);
  SU_SETTINGS(ReadSectionValues, tInteger, tString, tStrings);
  SU_SETTINGS(ReadString, tString, tString, tString, tString);
  SU_SETTINGS(ReadBool, tBool, tString, tString, tBool);
  SU_SETTINGS(ReadDate, tDate, tString, tString, tDate);
  SU_SETTINGS(ReadFloat, tFloat, tString, tString, tFloat);
  SU_SETTINGS(ReadInteger, tInteger, tString, tString, tInteger);
  SU_SETTINGS(WriteString, tInteger, tString, tString, tString);
  SU_SETTINGS(WriteBool, tInteger, tString, tString, tBool);
  SU_SETTINGS(WriteDate, tInteger, tString, tString, tDate);
  SU_SETTINGS(WriteFloat, tInteger, tString, tString, tFloat);
  SU_SETTINGS(WriteInteger, tInteger, tString, tString, tInteger);
}
#undef SU_SETTINGS

void RegisterXmlFunctions(TFunList* list) {
  list->RegisterFunction("SaveToXMLFile", SaveToXMLFile, tBool, {tDataSet, tString, tInteger});
  list->RegisterFunction("SaveToXMLFileEx", SaveToXMLFileEx, tBool, {tDataSet, tString, tInteger, tBool});
  list->RegisterFunction("LoadFromXMLFile", LoadFromXMLFile, tBool, {tDataSet, tString, tInteger});
  list->RegisterFunction("CreateFromDatadefs", CreateFromDatadefs, tBool, {tDataSet, tString, tInteger, tBool});
  list->RegisterFunction("CheckFromDatadefs", CheckFromDatadefs, tBool, {tDataSet, tString, tInteger});
}

void RegisterCalculatorFunctions(TFunList* list) {
  list->RegisterFunction("CalcValue", CalcValue, tFloat);
  list->RegisterFunction("CalcClearMem", CalcClearMem, tInteger);
  list->RegisterFunction("CalcAddMem", CalcAddMem, tInteger, {tFloat});
  list->RegisterFunction("CalcExecute", CalcExecute, tInteger);
}

void RegisterMainWindowFunctions(TFunList* list) {
  list->RegisterFunction("StartAnimation", StartAnimation, tInteger);
  list->RegisterFunction("StopAnimation", StopAnimation, tInteger);
  list->RegisterFunction("GetProgressBar", GetProgressBar, tProgressBar);
  list->RegisterFunction("IsAssign", IsAssign, tBool, {tObject});
  list->RegisterFunction("IsFormVisible", IsFormVisible, tBool, {tString});
  list->RegisterFunction("SetFormFocus", SetFormFocus, tBool, {tString});
  list->RegisterFunction("SetTitle", SetTitle, tInteger, {tString});
  list->RegisterFunction("SetStatusText", SetStatusText, tInteger, {tString});
  list->RegisterFunction("ShowMessage", CbShowMessage, tInteger, {tString});
  list->RegisterFunction("MessageDlgHelp", CbMessageDlgHelp, tInteger, {tString, tInteger, tInteger, tInteger});
  list->RegisterFunction("MessageDlg", CbMessageDlg, tInteger, {tString, tInteger, tInteger});
  list->RegisterFunction("BRWExecute", BRWExecute, tInteger, {tString});
  list->RegisterFunction("BRWRefresh", BRWRefresh, tInteger);
  list->RegisterFunction("BRWBack", BRWBack, tInteger);
  list->RegisterFunction("BRWForward", BRWForward, tInteger);
  list->RegisterFunction("IsAlignUnderMain", IsAlignUnderMain, tBool);
  list->RegisterFunction("GetMacroStartPage", GetMacroStartPage, tInteger);
}

void RegisterErrorAndUserFunctions(TFunList* list, bool hostFunctions) {
  list->RegisterFunction("GetLastError", GetLastError, tString);
  if (hostFunctions) {
    list->RegisterFunction("SysGenException", SysGenException, tInteger);
    list->RegisterFunction("UknownItem", UknownItem, tInteger);
  }
  list->RegisterFunction("AddProblemEntry", AddProblemEntry, tInteger, {tString, tInteger});
  list->RegisterFunction("ProblemEntryCount", ProblemEntryCount, tInteger);
  list->RegisterFunction("HandledProblemEntryCount", HandledProblemEntryCount, tInteger);
  list->RegisterFunction("ProblemEntries", ProblemEntries, tBool, {tInteger, ByRef(tString), ByRef(tInteger)});
  list->RegisterFunction("HandleProblemEntry", HandleProblemEntry, tInteger, {tString});
  list->RegisterFunction("GetUserName", GetUserName, tString);
  list->RegisterFunction("GetUserID", GetUserID, tString);
  list->RegisterFunction("GetStampCode", GetStampCode, tString);
  list->RegisterFunction("GetUserList", GetUserList, tInteger, {tStrings});
  list->RegisterFunction("GetIDByUser", GetIDByUser, tString, {tString});
  if (hostFunctions) {
    list->RegisterFunction("GetServerUserList", GetServerUserList, tInteger, {tStrings});
    list->RegisterFunction("GetServerIDByUser", GetServerIDByUser, tString, {tString});
    list->RegisterFunction("GetServerUserByID", GetServerUserByID, tString, {tString});
  }
  list->RegisterFunction("IsNetFunctionality", IsNetFunctionality, tBool);
  list->RegisterFunction("GetCompanyName", GetCompanyName, tString);
}

void RegisterModuleCallFunctions(TFunList* list) {
  list->RegisterFunction("CallExternalFunc", CallExternalFunc, tInteger, {tString, tString, ByRef(tVariant)});
  list->RegisterFunction("CallExternalFuncEx", CallExternalFuncEx, tInteger,
                         {tString, tString, tObject, ByRef(tVariant)});
  list->RegisterFunction("BuildReport", BuildReport, tInteger,
                         {tString, tString, tObject, ByRef(tVariant), tInteger});
  list->RegisterFunction("BuildReportEx", BuildReportEx, tInteger,
                         {tString, tString, tObject, ByRef(tVariant), tInteger, tBool, tBool, tBool, tBool});
}

}  // namespace sutils
