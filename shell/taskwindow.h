// What a loaded task needs of the main window: the chosen task and its
// manager, the splash window, message boxes, the status bar, the caption,
// the menu bar, the busy animation clip and the program's other windows.
// The main window implements it; tests implement it with a small fake.
#pragma once

#include <cstdint>
#include <exception>

#include "platform/rtl/ansistring.h"
#include "shell/core/companylist.h"

class TMainMenu;
class TNetworkManager;
class TProgressBar;
class TStrings;
class Runner;

// What a launcher choice or a hypertext link asks the main window to run.
enum TRunKind {
  rkNone = 0,
  rkModuleFile = 1,
  rkModuleFunction = 2,
  rkStdCommand = 3,
  rkNotifyHandler = 4,
  rkMacroTag = 5
};

struct TRunRequest {
  TRunKind Kind = rkNone;
  AnsiString Text1, Text2, Text3;
  // For rkModuleFile from the module list launcher: the page filter (-1 all
  // modules, 0..7 lists 1..8), the entry's list code and its position.
  int PageFilter = -1;
  int ListCode = 0;
  int ModulePosition = -1;
};

class TTaskWindow {
 public:
  virtual ~TTaskWindow() = default;

  // The task chosen by the user and, on a shared task, its manager (null on
  // a local task).
  virtual const TCompanyItem& Task() const = 0;
  virtual TNetworkManager* NetworkManager() const = 0;
  // Frees the shared task's manager and loaders.
  virtual void FreeSharedObjects() = 0;

  // Splash window: one more step with its message; a message alone; hide
  // it (when it exists).
  virtual void SplashStep(const AnsiString& message) = 0;
  virtual void SplashMessage(const AnsiString& message) = 0;
  virtual void HideSplash() = 0;

  // A plain message box; the application's error box for an exception; the
  // macro error dialog (its modal result).
  virtual void ShowMessageText(const AnsiString& text) = 0;
  virtual void ShowExceptionBox(const std::exception& e) = 0;
  virtual int ShowMacroError(const AnsiString& message, bool abortAllowed) = 0;

  // The main window: close it (the program ends once the close is handled),
  // its caption, its menu bar (the user's menu once loaded, null for the
  // start menu again), the message panel of the status bar (repainted at
  // once), the progress bar, the caption button that aligns maximised
  // windows under the main window, the about box.
  virtual void CloseMainWindow() = 0;
  virtual void SetMainCaption(const AnsiString& caption) = 0;
  virtual void ShowMacroMenu(TMainMenu* menu) = 0;
  virtual void SetStatusText(const AnsiString& text) = 0;
  virtual TProgressBar* ProgressBar() = 0;
  virtual bool AlignUnderMainDown() const = 0;
  virtual void ShowAbout() = 0;

  // The busy animation clip: play it from its first to its last frame
  // `repetitions` times (0 endless), stop it, and whether it plays.
  virtual void PlayAnimation(int repetitions) = 0;
  virtual void StopAnimationClip() = 0;
  virtual bool AnimationActive() const = 0;

  // The launchers, recent lists and the page browser. A window without them
  // answers false / does nothing.
  // The module list launcher: replaces the request by the user's choice;
  // false when cancelled.
  virtual bool ChooseFromModuleList(TRunRequest& request) {
    (void)request;
    return false;
  }
  // The list-page launcher: description, file name, list 0..7, position.
  virtual bool ChooseFromListLauncher(AnsiString& description, AnsiString& fileName, int& list, int& position) {
    (void)description;
    (void)fileName;
    (void)list;
    (void)position;
    return false;
  }
  // The module list's file name at a position; false when out of range.
  virtual bool GetMacroFileName(int position, AnsiString& fileName) {
    (void)position;
    (void)fileName;
    return false;
  }
  virtual void AddRecentModule(const AnsiString& caption, int list, int position) {
    (void)caption;
    (void)list;
    (void)position;
  }
  virtual void AddRecentModuleToLists(const AnsiString& caption, int pageFilter, int listCode, int position) {
    (void)caption;
    (void)pageFilter;
    (void)listCode;
    (void)position;
  }
  virtual void LoadRecentLists(const AnsiString& path) { (void)path; }
  virtual void SaveRecentLists(const AnsiString& path) { (void)path; }
  // The calculator (the hsCalculator* host services): its operand, its memory
  // cleared, a value added to its memory (counted), and a modal run that
  // answers 1 (insert) or 2 (close). Without one: 0 and nothing.
  virtual double CalculatorValue() { return 0; }
  virtual void CalculatorClearMemory() {}
  virtual void CalculatorAddToMemory(double value) { (void)value; }
  virtual int ExecuteCalculator() { return 0; }
  // Appends the descriptions (or the file names) of the module list's
  // entries, in list order: every entry when `all`, else those whose list
  // code shares a bit with `mask` (host services hsMacroDescriptions to
  // hsRecentMacroFileNames, hsPageMacroDescriptions, hsPageMacroFileNames).
  virtual void ListModules(TStrings* list, bool fileNames, bool all, std::int32_t mask) {
    (void)list;
    (void)fileNames;
    (void)all;
    (void)mask;
  }
  // The page browser's active desktop mode.
  virtual void SetActiveDesktop(bool value) { (void)value; }
  // The run time is handed to the launchers, the page browser and the
  // report editor once created (null when it goes).
  virtual void RunTimeChanged(Runner* runner) { (void)runner; }
};
