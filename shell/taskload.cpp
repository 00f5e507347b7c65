// Task loading and winding down: the six loading steps with their splash
// messages and errors, the clean-up of a failed load, the close query, the
// close with its order of steps, and the start of the restart program.

#include <memory>
#include <vector>

#include "bindings/registration.h"
#include "macro/forms/moduleform.h"
#include "macro/runtime/mdefs.h"
#include "macro/runtime/modulelist.h"
#include "macro/runtime/runner.h"
#include "platform/db/dataset.h"
#include "platform/db/dbformats.h"
#include "platform/db/dbierrors.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/os/process.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/stringlist.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/xml/xmltree.h"
#include "shell/core/companylist.h"
#include "shell/core/global.h"
#include "shell/core/globalstrings.h"
#include "shell/core/lors.h"
#include "shell/core/zk_res.h"
#include "shell/dmodule.h"
#include "shell/macromenu.h"
#include "shell/taskshell.h"
#include "shell/utilityenv.h"

namespace GS = GlobalStrings;

namespace {

// Brings a task up in a fixed order and takes it down again. LoadTask runs its steps one after
// another, and the first that answers false goes through Fail, which shows the text and unloads.
// The run time, environment and menu are held by unique pointers, so UnloadTask, CloseTask and the
// destructor can each pass over what another has already freed. On the way out, CloseQuery may
// drop the restart wish, and FormClose then runs CloseTask once and acts on what is left of that
// wish.
AnsiString A(std::string_view s) { return AnsiString(s); }
const _Directories& Dirs() { return LocalConfig.Directories; }

}  // namespace

// Fetches of shared files go to this window's manager, whatever it is at
// the moment of the fetch (none on a local task).
TTaskShell::TTaskShell(TTaskWindow& window) : window_(window) {
  // The lambda keeps `this`, so the destructor withdraws it before anything else goes.
  SetCurrentNetworkManagerSource([this] { return window_.NetworkManager(); });
}

TTaskShell::~TTaskShell() {
  SetCurrentNetworkManagerSource(nullptr);
  // Left to themselves the members would die in reverse order of declaration, menu first and run
  // time last; the explicit resets turn that round.
  FRunner.reset();
  FEnvironment.reset();
  MacroMenu.reset();
}

// --- loading -------------------------------------------------------------------

bool TTaskShell::Fail(std::string_view message) {
  window_.ShowMessageText(A(message));
  UnloadTask();
  return false;
}

bool TTaskShell::LoadTask() {
  // Stays false until the last step is through; CloseTask reads it to decide whether the end
  // module may run.
  FTaskLoaded = false;
  // The logged-in task's directories serve the library and the report
  // window from here on.
  InstallUtilityEnvironment();

  window_.SplashStep(A(Zk_res::SConfigLoading));
  if (!LoadTaskSettings()) return Fail(Zk_res::SConfigLoadingErr);
  window_.LoadRecentLists(Dirs().SystemDir() + A(GS::RecentXmlFile));

  window_.SplashStep(A(Zk_res::SConfigLoading));
  if (!LoadMainMenu()) return Fail(Zk_res::SMenuLoadingErr);
  // The window only borrows the menu, MacroMenu keeps owning it; UnloadTask therefore hands over
  // null before it frees the menu.
  window_.ShowMacroMenu(MacroMenu.get());

  window_.SplashStep(A(Zk_res::SBDELoading));
  if (!SetUpDatabases()) return Fail(Zk_res::SBDELoadingErr);

  window_.SplashStep(A(Zk_res::SEnvLoading));
  if (!LoadEnvironment()) {
    // A task tree without its table definitions: the message names the file.
    const AnsiString defs = Dirs().SystemDir() + A(GS::DataDefsXmlFile);
    // When the file is there, the load failed on its contents, so naming it as missing would
    // mislead.
    if (FileExists(defs)) return Fail(Zk_res::SEnvLoadingErr);
    return Fail(A(Zk_res::SEnvLoadingErr) + "\n" + MissingPageText(Zk_res::SMissingFile, defs));
  }

  window_.SplashStep(A(Zk_res::SMacroLoading));
  if (!CreateRunTime()) return Fail(Zk_res::SMacroLoadingErr);

  window_.SplashStep(A(Zk_res::SAutoRun));
  // Gives no result: an absent start module does not fail the load.
  RunStartModule();

  FTaskLoaded = true;
  window_.SetMainCaption(MakeCaption());
  return true;
}

void TTaskShell::UnloadTask() {
  FTaskLoaded = false;
  FreeRunTime();
  FreeEnvironment();
  CloseAllDatabases();
  if (MacroMenu) {
    window_.ShowMacroMenu(nullptr);
    MacroMenu.reset();
  }
}

bool TTaskShell::LoadTaskSettings() {
  if (!ReadTaskSettings(Dirs().SystemDir() + A(GS::ZotIniFile))) return false;
  LocalConfig.LoadProblemEntries();
  return true;
}

bool TTaskShell::LoadMainMenu() {
  MacroMenu.reset();
  MacroMenu = std::make_unique<TMainMenu>(nullptr);
  MacroMenu->SetName("MacroMenu");
  const bool ok = LoadMacroMenu(MacroMenu.get(), Dirs().UserDir() + A(GS::MenuIniFile),
                                [this](TObject* sender) { MacroMenuItemClick(sender); });
  // A partly filled menu is dropped, so after this call a non-null MacroMenu is one that loaded
  // completely.
  if (!ok) MacroMenu.reset();
  return ok;
}

bool TTaskShell::SetUpDatabases() {
  if (!DataModule1) return false;
  try {
    TDatabase* pdoc = DataModule1->PDocDBase;
    SetTaskDatabasePath(pdoc, Dirs().DataDir());
    pdoc->Open();
    // Failure is caught both ways: an EDatabaseError goes to the handler below, and a return
    // without a connection ends the step here.
    if (!pdoc->Connected()) return false;
    TDatabase* temp = DataModule1->TempDBase;
    SetTaskDatabasePath(temp, Dirs().TempDir());
    temp->Open();
    if (!temp->Connected()) return false;
    // The shared database only gets its path; unlike the other two it is not opened in this step.
    SetTaskDatabasePath(DataModule1->SharedDBase,
                        NormalDir(NormalDir(window_.Task().RemotePath) + A(GS::DataFolder)));
    DefaultSession()->SetPrivateDir(Dirs().TempDir());
  } catch (const EDatabaseError& e) {
    LogException(e);
    return false;
  }

  // The engine must read and write dates as the program does: its separator,
  // day first, two-digit years biased into the century window, no leading
  // zeros.
  const FMTDate& date = dbe::EngineDateFormat();
  // The emptiness test must come first, as it guards the access to character 0. Dates are only
  // compared, never set: one mismatch stops the load, whereas number settings are corrected below.
  if (date.szDateSeparator.empty() || date.szDateSeparator[0] != FormatSettings.DateSeparator ||
      date.iDateMode != 1 || date.bFourDigitYear || !date.bYearBiased || date.bMonthLeadingZero ||
      date.bDayLeadingZero) {
    window_.ShowMessageText(A(Zk_res::SBDEDateFormat));
    return false;
  }
  // Numbers follow the program's separators and currency decimals.
  auto differs = [](const FMTNumber& n) {
    return n.cDecimalSeparator != FormatSettings.DecimalSeparator ||
           n.cThousandSeparator != FormatSettings.ThousandSeparator ||
           n.iDecimalDigits != FormatSettings.CurrencyDecimals;
  };
  if (differs(dbe::EngineNumberFormat())) {
    // Starts from the engine's own record so that fields other than these three keep their values.
    // With '.' in the engine and ',' in the program, differs is true, the three fields are
    // overwritten, and the second reading must show ',' or the load stops.
    FMTNumber number = dbe::EngineNumberFormat();
    number.cDecimalSeparator = FormatSettings.DecimalSeparator;
    number.cThousandSeparator = FormatSettings.ThousandSeparator;
    number.iDecimalDigits = FormatSettings.CurrencyDecimals;
    dbe::SetEngineNumberFormat(number);
    if (differs(dbe::EngineNumberFormat())) {
      window_.ShowMessageText(A(Zk_res::SBDENumberFormat));
      return false;
    }
  }
  return true;
}

bool TTaskShell::LoadEnvironment() {
  try {
    auto tree = std::make_unique<TXMLTree>("Windows-1251");
    tree->LoadFromFile(Dirs().SystemDir() + A(GS::DataDefsXmlFile));
    // The tree is moved in only after a complete read, so FEnvironment never holds a half-read
    // one; the handler also drops any earlier tree.
    FEnvironment = std::move(tree);
    return true;
  } catch (const std::exception&) {
    FEnvironment.reset();
    return false;
  }
}

bool TTaskShell::CreateRunTime() {
  try {
    // Module forms are read by the run time's form loader; the classes a
    // form file may name are registered once.
    InstallModuleFormLoader();
    RegisterStreamableClasses();
    MModuleList::FetchIfNecessary = [](const AnsiString& path) { return LorsFetchIfNecessary(path); };

    FRunner = std::make_unique<Runner>(Dirs().SysMacDir(), Dirs().UserMacDir(), Dirs().MacroDir());
    FRunner->QuickLoad = LocalConfig.QuickLoad;
    FRunner->LoadStringResource = LocalConfig.LoadStringResource;
    FRunner->Reset();
    InstallUtilityEnvironment();
    RegisterRunnerLibraries(FRunner.get(), true);
    // These closures capture `this`; they cannot outlast it through FRunner, which this object
    // owns and frees in its destructor.
    FRunner->HostClosure = [this](std::int32_t code, Variant* value) { HostService(code, value); };
    FRunner->ModuleNotifyClosure = [this](MModule* module, TObject* object) {
      PrepareModuleComponent(module, object);
    };
    FRunner->LogExceptionClosure = [](const std::exception& e) { LogException(e); };
    // From here the window knows the run time, even though the definitions are still to come. If
    // loading them throws, FRunner stays set, and UnloadTask, reached through Fail, withdraws and
    // frees it.
    window_.RunTimeChanged(FRunner.get());
    window_.SplashMessage(A(Zk_res::SMetaLoading));
    LoadDefinitions(*FRunner, Dirs().SystemDir());
    return true;
  } catch (const std::exception& e) {
    LogException(e);
    return false;
  }
}

void TTaskShell::RunStartModule() {
  const AnsiString path = Dirs().SysMacDir() + A(GS::StartModule);
  // Fetch before the test: on a shared task the file may only appear through the fetch.
  LorsFetchIfNecessary(path);
  if (FileExists(path)) RunModuleFile(path);
}

AnsiString TTaskShell::MakeCaption() const {
  return A(GS::AppTitle) + " - " + window_.Task().Name + " - " + LocalConfig.User.Name;
}

// --- close ---------------------------------------------------------------------

bool TTaskShell::CloseQuery(const TComponent* mainWindow) {
  if (FForceClose) return true;
  bool canClose = true;
  if (Screen) {
    // Copy first: a close query may open or free forms.
    std::vector<TCustomForm*> forms;
    for (int i = 0; i < Screen->FormCount(); ++i) forms.push_back(Screen->Forms(i));
    for (TCustomForm* form : forms) {
      if (form == mainWindow || (Application && form == Application->MainForm())) continue;
      bool stillThere = false;
      // Compares pointers only; the form is not touched until it is found in the current list,
      // because an earlier form's query may have freed it.
      for (int i = 0; i < Screen->FormCount() && !stillThere; ++i) stillThere = Screen->Forms(i) == form;
      if (!stillThere) continue;
      if (!form->CloseQuery()) {
        canClose = false;
        break;
      }
    }
  }
  if (!canClose) FRestart = false;
  return canClose;
}

void TTaskShell::FormClose() {
  // The wind-down and the restart happen once, however often the window is
  // asked to close.
  if (closed_) return;
  // Set before the wind-down, so a close that arrives while the end module runs returns at once.
  closed_ = true;
  CloseTask();
  if (FRestart) StartRestartProgram();
}

void TTaskShell::CloseTask() {
  window_.SetActiveDesktop(false);
  // After a failed load the run time is already gone, so neither settings nor lists are written
  // over the files. Otherwise modules are notified and the end module runs first, while databases
  // are still open, and changes it makes to LocalConfig are still saved.
  if (FRunner) {
    FRunner->NotifyModules();
    if (FTaskLoaded) RunEndModule();
    LocalConfig.SaveProblemEntries();
    WriteTaskSettings(Dirs().SystemDir() + A(GS::ZotIniFile));
    window_.SaveRecentLists(Dirs().SystemDir() + A(GS::RecentXmlFile));
  }
  FreeRunTime();
  FreeEnvironment();
  CloseAllDatabases();
  // Has to follow RunEndModule, whose fetch may still need the manager.
  window_.FreeSharedObjects();
  FTaskLoaded = false;
}

void TTaskShell::RunEndModule() {
  const AnsiString path = Dirs().SysMacDir() + A(GS::EndModule);
  LorsFetchIfNecessary(path);
  if (FileExists(path)) RunModuleFile(path);
}

void TTaskShell::FreeRunTime() {
  if (!FRunner) return;
  // The window must let go of its pointer before the run time is destroyed.
  window_.RunTimeChanged(nullptr);
  FRunner.reset();
}

void TTaskShell::FreeEnvironment() { FEnvironment.reset(); }

void TTaskShell::CloseAllDatabases() {
  // Collects everything before closing anything, because closing may change the session's list.
  // The data module's three come first, then the session's others without duplicates.
  std::vector<TDatabase*> databases;
  if (DataModule1) databases = {DataModule1->PDocDBase, DataModule1->TempDBase, DataModule1->SharedDBase};
  TSession* session = DefaultSession();
  for (int i = 0; i < session->DatabaseCount(); ++i) {
    TDatabase* db = session->Databases(i);
    bool listed = false;
    for (TDatabase* d : databases) listed = listed || d == db;
    if (!listed) databases.push_back(db);
  }
  for (TDatabase* db : databases) {
    // A temporary database may go away when another one closes its data sets.
    bool alive = false;
    for (int i = 0; i < session->DatabaseCount() && !alive; ++i) alive = session->Databases(i) == db;
    // The alive test stands first so that Connected is not called on a database that has gone.
    if (!alive || !db->Connected()) continue;
    db->CloseDataSets();
    db->Close();
  }
}

void TTaskShell::EnableDataSetControls() {
  if (!DataModule1) return;
  for (TDatabase* db : {DataModule1->PDocDBase, DataModule1->TempDBase}) {
    if (!db->Connected()) continue;
    for (int i = 0; i < db->DataSetCount(); ++i) {
      // Disabling nests, so one call may not be enough: a data set disabled three times takes
      // three turns of the loop.
      TDataSet* ds = db->DataSets(i);
      while (ds->ControlsDisabled()) ds->EnableControls();
    }
  }
}

bool StartRestartProgram() {
  const AnsiString program = os::ProgramDir() + A(GS::SwitcherProgram);
  // FormClose ignores this answer; a failed start does not hold up the close.
  if (os::StartProcess(program) == 0) return false;
  RegWriteInteger(GS::RegCompanies, GS::RegQuickLogin, 1);
  return true;
}
