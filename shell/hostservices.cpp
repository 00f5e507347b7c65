// The host services: the numbered requests of the macro run time and its
// libraries to the main window (THostService, macro/runtime/hostservice.h),
// the busy animation several of them drive, and the preparation of the
// components a module's form brings along.
//
// String lists handed to a service belong to the caller in every case: no
// service frees the list it is given (the caller frees it after the call).

#include <vector>

#include "comps/xmldata/xmlflds.h"
#include "macro/runtime/hostservice.h"
#include "macro/runtime/mmodule.h"
#include "macro/runtime/runner.h"
#include "platform/os/clock.h"
#include "platform/os/paths.h"
#include "platform/packs/rx/placemnt.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/forms.h"
#include "platform/xml/xmltree.h"
#include "reports/rp_edit.h"
#include "shell/core/global.h"
#include "shell/core/globalstrings.h"
#include "shell/core/locusers.h"
#include "shell/core/netmn.h"
#include "shell/taskshell.h"
#include "shell/userwindows.h"
#include "shell/xm_brws.h"

namespace GS = GlobalStrings;

namespace {

AnsiString A(std::string_view s) { return AnsiString(s); }

constexpr std::string_view SRunMacroModule = CP1251("Выполняется: ");
constexpr std::string_view SLoadMacroModule = CP1251("Загрузка: ");

// The busy animation clip: frames 0..45.
constexpr int kAnimStartFrame = 0;
constexpr int kAnimStopFrame = 45;

// The argument as a string list, or null when it holds no TStrings.
TStrings* StringListOf(const Variant& value) { return VariantToObjectAs<TStrings>(value); }

// The user window whose component name is `name` (case ignored), or null.
TCustomForm* UserWindowNamed(const AnsiString& name) {
  if (!Screen) return nullptr;
  for (int i = 0; i < Screen->FormCount(); ++i) {
    TCustomForm* form = Screen->Forms(i);
    if (IsUserWindow(form) && SameText(form->Name(), name)) return form;
  }
  return nullptr;
}

}  // namespace

bool TTaskShell::IsSharedTask() const {
  const int type = window_.Task().Type;
  return type == 1 || type == 2;
}

void TTaskShell::FetchServerUsers() {
  if (FServerUsers.IsArray()) return;
  if (TNetworkManager* manager = window_.NetworkManager()) manager->GetUsers(FServerUsers);
}

void TTaskShell::HostService(std::int32_t code, Variant* value) {
  Variant none;
  Variant& v = value ? *value : none;
  switch (code) {
    case hsCloseMainWindow: window_.CloseMainWindow(); break;
    case hsModuleRunStarts:
      window_.SetStatusText(A(SRunMacroModule) + VarToStr(v));
      StartAnimation(1);
      break;
    case hsModuleRunEnded:
    case hsModuleLoadEnded: window_.SetStatusText(""); break;
    case hsModuleLoadStarts:
      window_.SetStatusText(A(SLoadMacroModule) + VarToStr(v));
      StartAnimation(2);
      break;
    case hsProgressBar: v = ObjectToVariant(window_.ProgressBar()); break;
    case hsWindowVisible: {
      TCustomForm* form = UserWindowNamed(VarToStr(v));
      v = Variant(form != nullptr && form->Visible());
      break;
    }
    case hsFocusWindow: {
      TCustomForm* form = UserWindowNamed(VarToStr(v));
      bool focused = false;
      if (form && form->Visible() && form->CanFocus()) {
        form->SetFocus();
        focused = true;
      }
      v = Variant(focused);
      break;
    }
    case hsSetCaption: {
      const AnsiString text = VarToStr(v);
      window_.SetMainCaption(text.empty() ? MakeCaption() : MakeCaption() + " (" + text + ")");
      break;
    }
    case hsSetStatusText: window_.SetStatusText(VarToStr(v)); break;
    case hsKeepError: FLastError = VarToStr(v); break;
    case hsLastError: v = Variant(FLastError); break;
    case hsAlignUnderMainDown: v = Variant(window_.AlignUnderMainDown()); break;
    case hsCalculatorValue: v = Variant(window_.CalculatorValue()); break;
    case hsCalculatorClearMemory: window_.CalculatorClearMemory(); break;
    case hsCalculatorAddToMemory: window_.CalculatorAddToMemory(v.AsDouble()); break;
    case hsExecuteCalculator: v = Variant::FromInteger(window_.ExecuteCalculator()); break;
    case hsHideSplash: window_.HideSplash(); break;
    case hsListLocalUsers:
      if (TStrings* list = StringListOf(v)) ListUserNames(list, window_.Task().Path);
      break;
    case hsLocalUserID: v = Variant(FindUserID(VarToStr(v), window_.Task().Path)); break;
    case hsListServerUsers:
      if (TStrings* list = StringListOf(v); list && IsSharedTask()) {
        FetchServerUsers();
        if (!FServerUsers.IsArray()) break;
        for (int i = VarArrayLowBound(FServerUsers, 1); i <= VarArrayHighBound(FServerUsers, 1); ++i)
          list->Add(VarToStr(VarArrayGet(FServerUsers, {i, 0})));
      }
      break;
    case hsServerUserID: {
      const AnsiString name = VarToStr(v);
      v = Variant::FromInteger(-1);
      if (!IsSharedTask()) break;
      FetchServerUsers();
      if (!FServerUsers.IsArray()) break;
      for (int i = VarArrayLowBound(FServerUsers, 1); i <= VarArrayHighBound(FServerUsers, 1); ++i)
        if (AnsiCompareText(VarToStr(VarArrayGet(FServerUsers, {i, 0})), name) == 0) {
          v = Variant(VarToStr(VarArrayGet(FServerUsers, {i, 1})));
          break;
        }
      break;
    }
    case hsServerUserName: {
      const AnsiString id = VarToStr(v);
      v = Variant::FromOleStr("");
      if (!IsSharedTask()) break;
      FetchServerUsers();
      if (!FServerUsers.IsArray()) break;
      for (int i = VarArrayLowBound(FServerUsers, 1); i <= VarArrayHighBound(FServerUsers, 1); ++i)
        if (AnsiCompareText(VarToStr(VarArrayGet(FServerUsers, {i, 1})), id) == 0) {
          v = Variant(VarToStr(VarArrayGet(FServerUsers, {i, 0})));
          break;
        }
      break;
    }
    case hsTaskShared: v = Variant(IsSharedTask()); break;
    case hsEntriesLoader:
    case hsGlossaryLoader: {
      // The table loaders of a shared task: the manager's mode made them.
      TNetworkManager* m = IsSharedTask() ? window_.NetworkManager() : nullptr;
      v = ObjectToVariant(m ? (code == hsEntriesLoader ? m->EntriesLoader() : m->GlossaryLoader()) : nullptr);
      break;
    }
    case hsNetworkManager:
    case hsSettingsManager: v = ObjectToVariant(IsSharedTask() ? window_.NetworkManager() : nullptr); break;
    case hsTaskName: v = Variant(window_.Task().Name); break;
    case hsStartAnimation: StartAnimation(0); break;
    case hsStopAnimation: StopAnimation(); break;
    case hsLinkStdCommand:
    case hsLinkModuleFile:
    case hsLinkNotifyHandler:
    case hsLinkModuleFunction: {
      TStrings* list = StringListOf(v);
      if (!list || list->Count() != 3) break;
      // The four link codes follow each other in the order of these kinds.
      static_assert(hsLinkModuleFunction - hsLinkStdCommand == 3);
      static constexpr TRunKind kinds[] = {rkStdCommand, rkModuleFile, rkNotifyHandler, rkModuleFunction};
      ExecuteRunRequest(kinds[code - hsLinkStdCommand], list->Strings(0), list->Strings(1), list->Strings(2));
      break;
    }
    case hsMacroTag: {
      if (!v.IsArray() || VarArrayDimCount(v) != 1) break;
      const int low = VarArrayLowBound(v, 1);
      if (VarArrayHighBound(v, 1) < low + 1) break;
      TStrings* list = StringListOf(VarArrayGet(v, {low}));
      TObject* sender = VariantToObjectAs<TObject>(VarArrayGet(v, {low + 1}));
      if (!list || list->Count() != 3 || !sender) break;
      RunMacroTag(list->Strings(0), list->Strings(1), list->Strings(2), sender);
      break;
    }
    case hsEnvironment: v = ObjectToVariant(FEnvironment.get()); break;
    case hsBrowserShowPage:
    case hsBrowserRefresh:
    case hsBrowserBack:
    case hsBrowserForward:
      // The page browser: an error is shown and logged, the macro goes on.
      if (!fmXMBrowser) break;
      try {
        if (code == hsBrowserShowPage) fmXMBrowser->ShowPage(VarToStr(v));
        else if (code == hsBrowserRefresh) fmXMBrowser->Refresh();
        else if (code == hsBrowserBack) fmXMBrowser->Back();
        else fmXMBrowser->Forward();
      } catch (const std::exception& e) {
        window_.ShowExceptionBox(e);
        LogException(e);
      }
      break;
    case hsMacroDescriptions:
    case hsMacroFileNames:
    case hsRecentMacroDescriptions:
    case hsRecentMacroFileNames:
      if (TStrings* list = StringListOf(v))
        window_.ListModules(list, code == hsMacroFileNames || code == hsRecentMacroFileNames, true, 0);
      break;
    case hsPageMacroDescriptions:
    case hsPageMacroFileNames:
      if (TStrings* list = StringListOf(v)) {
        const std::int32_t mask = StrToInt(list->Strings(0));
        list->Clear();
        window_.ListModules(list, code == hsPageMacroFileNames, false, mask);
      }
      break;
    case hsMacroPageNames:
      if (TStrings* list = StringListOf(v))
        for (const AnsiString& name : LocalConfig.MacroPageNames.Names) list->Add(name);
      break;
    case hsReportShow:
      // The report of a build record, shown in the report window.
      ReportEditor()->OpenEditor(VarToStr(v));
      break;
    case hsReportCanClose: v = Variant(ReportEditor()->CanCloseDoc()); break;
    default: break;
  }
}

// --- the busy animation ------------------------------------------------------------

void TTaskShell::RestartClip() {
  window_.PlayAnimation(anim_repetitions_);
  anim_started_ = GetTickCount();
}

void TTaskShell::StartAnimation(int repetitions) {
  try {
    if (!window_.AnimationActive()) {
      anim_repetitions_ = repetitions;
      RestartClip();
      return;
    }
    const std::uint32_t elapsed = GetTickCount() - anim_started_;
    const std::uint32_t span =
        static_cast<std::uint32_t>((anim_repetitions_ + 2) * (kAnimStopFrame - kAnimStartFrame) / 12);
    if (elapsed > 0 && span < elapsed / 1000) {
      RestartClip();
      return;
    }
    if ((anim_repetitions_ != 0 && repetitions == 0) || repetitions > anim_repetitions_) {
      anim_repetitions_ = repetitions;
      RestartClip();
    }
  } catch (...) {
    // The animation is only a hint to the user.
  }
}

void TTaskShell::StopAnimation() {
  try {
    // The clip shows work going on: it stops when that work ends, a clip
    // that plays once included (left to itself it turned on for seconds
    // after a task had loaded).
    window_.StopAnimationClip();
  } catch (...) {
  }
}

// --- components of module forms ----------------------------------------------------

void TTaskShell::PrepareModuleComponent(MModule* module, TObject* component) {
  if (!module || !component) return;
  // The module's form-events component: it hears of the form's close and of
  // the program's end; a later one replaces an earlier one.
  if (auto* target = dynamic_cast<MModuleNotifyTarget*>(component)) {
    module->NotifyTarget = target;
    return;
  }
  // A form's XML detail tables define themselves from the task's definitions
  // tree (the tree stays the shell's).
  if (auto* xmlFields = ObjectAs<TXMLFields>(component)) {
    xmlFields->SetFieldDefs(FEnvironment.get());
    return;
  }
  // A form placement keeps the window's position beside the module file,
  // and only when the task asks for stored window positions.
  if (auto* placement = ObjectAs<TFormPlacement>(component)) {
    const AnsiString defaultIni =
        ChangeFileExt(ExtractFileName(Application ? Application->ExeName() : AnsiString()), ".INI");
    placement->SetIniFileName(PlacementIniFileName(placement->IniFileName(), defaultIni, module->FileName));
    if (module->Form) {
      // A placement without a section answers its form's name: that counts
      // as no section.
      AnsiString section = placement->IniSection();
      if (placement->Form() == module->Form && section == module->Form->Name()) section.clear();
      placement->SetIniSection(PlacementSection(section, module->Form->ClassName(), module->FileName));
    }
    placement->Active = FRunner && FRunner->LoadStringResource;
  }
}

AnsiString PlacementIniFileName(const AnsiString& iniFileName, const AnsiString& defaultIniName,
                                const AnsiString& moduleFile) {
  if (iniFileName.empty() || SameText(iniFileName, defaultIniName))
    return ChangeFileExt(moduleFile, A(GS::ExtPlacement));
  return ExtractFilePath(moduleFile) + ExtractFileName(iniFileName);
}

AnsiString PlacementSection(const AnsiString& section, const AnsiString& formClassName,
                            const AnsiString& moduleFile) {
  if (section.empty() || SameText(section, formClassName)) return ChangeFileExt(ExtractFileName(moduleFile), "");
  return section;
}
