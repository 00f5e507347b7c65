// TTaskShell: the task side of the main window. It loads a task in six
// steps (settings, the user's menu, databases, environment, macro run time,
// start module), runs macros from the menu, launchers and links inside the
// two error frames, answers the run time's host services and component
// notices, and winds the task down when the program closes. A failed load
// frees everything it made, so Start can run again from a clean state.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

#include "platform/rtl/ansistring.h"
#include "platform/rtl/variant.h"
#include "shell/taskwindow.h"

class MModule;
class Runner;
class TComponent;
class TXMLTree;
class TMacroMenuItem;
class TMainMenu;
class TObject;
class TIniFile;

class TTaskShell {
 public:
  explicit TTaskShell(TTaskWindow& window);
  // Frees the run time, the environment and the menu; closes nothing else.
  ~TTaskShell();
  TTaskShell(const TTaskShell&) = delete;
  TTaskShell& operator=(const TTaskShell&) = delete;

  // --- loading --------------------------------------------------------------
  // The six steps with their splash messages; a failing step shows its
  // message, frees what loading made (run time, environment, databases,
  // menu) and answers false. On success the caption is MakeCaption().
  bool LoadTask();
  bool LoadTaskSettings();
  // The user's Menu.ini into MacroMenu.
  bool LoadMainMenu();
  // Opens zkPrimDocs and zkTemp, points zkShared at the shared data, checks
  // the engine's date format and sets its number format.
  bool SetUpDatabases();
  // The task's datadefs.xml into FEnvironment.
  bool LoadEnvironment();
  // The Runner with every library, the closures and the definitions files.
  bool CreateRunTime();
  // Runs System\Macro.sys\ZK_START.WZN when it exists.
  void RunStartModule();
  // "Платформа ЗОТ - <task> - <user>".
  AnsiString MakeCaption() const;
  // Frees what loading made: run time, environment, menu; closes databases.
  void UnloadTask();

  // --- menu and macro runs -----------------------------------------------
  // Click of a leaf of the user's menu.
  void MacroMenuItemClick(TObject* Sender);
  // "stdLogoff", "stdExit", "stdAbout", "stdRunMacro", "stdXEMacro" in any
  // letter case; other names do nothing.
  void ExecuteStdCommand(const AnsiString& name);
  // The task's desktop and launcher system modules, when present.
  void RunXMModule();
  void RunXMBModule();
  void ExecuteRunRequest(TRunRequest request);
  void ExecuteRunRequest(TRunKind kind, const AnsiString& text1, const AnsiString& text2, const AnsiString& text3);
  // A macro tag met while a page loads: errors are logged and raised again.
  void RunMacroTag(const AnsiString& module, const AnsiString& function, const AnsiString& argument,
                   TObject* sender);
  void RunFromListLauncher();
  // Main program of a module file (start and end modules), application frame.
  void RunModuleFile(const AnsiString& path);
  void RunRecentModule(int modulePosition, int list);
  // Resets progress bar, status text, busy animation and data-aware controls.
  void EndMacroRun();

  // The error frames: the run, then EndMacroRun; a load error is shown and
  // logged; any other error of the class library's family also offers the
  // macro error dialog (system frame: with abort, whose result 3 sets the
  // forced close; application frame: without abort).
  void RunInSystemFrame(const std::function<void()>& run);
  void RunInApplicationFrame(const std::function<void()>& run);

  // --- host services and component notices ------------------------------
  void HostService(std::int32_t code, Variant* value);
  void StartAnimation(int repetitions);
  void StopAnimation();
  void PrepareModuleComponent(MModule* module, TObject* component);

  // --- close ------------------------------------------------------------------
  // The main window's close query: with the forced close it may close;
  // otherwise every other form of the screen is asked. A refusal clears the
  // restart flag.
  bool CloseQuery(const TComponent* mainWindow);
  // The close: winds the task down and, when a restart was asked for,
  // starts the restart program.
  void FormClose();
  // Notifies the modules, runs the end module (after a complete load),
  // saves the problem list, settings and recent lists (when the run time
  // exists), frees run time and environment, closes the databases, frees
  // the managers.
  void CloseTask();
  void RunEndModule();
  void FreeRunTime();
  void FreeEnvironment();
  void CloseAllDatabases();
  void EnableDataSetControls();

  // --- state ------------------------------------------------------------------
  Runner* GetRunner() const noexcept { return FRunner.get(); }
  TXMLTree* Environment() const noexcept { return FEnvironment.get(); }
  TMainMenu* GetMacroMenu() const noexcept { return MacroMenu.get(); }

  std::unique_ptr<Runner> FRunner;
  std::unique_ptr<TXMLTree> FEnvironment;
  std::unique_ptr<TMainMenu> MacroMenu;
  bool FTaskLoaded = false;
  bool FForceClose = false;
  bool FRestart = false;
  AnsiString FLastError;
  Variant FServerUsers;

 private:
  bool Fail(std::string_view message);
  void RunInFrame(const std::function<void()>& run, bool system);
  void AfterRun();
  bool IsSharedTask() const;
  void FetchServerUsers();
  // Busy animation: repetitions of the running clip and its last (re)start.
  void RestartClip();
  bool closed_ = false;
  int anim_repetitions_ = 0;
  std::uint32_t anim_started_ = 0;

  TTaskWindow& window_;
};

// Starts the restart program "zotswitch" from the running program's
// directory; only when it started, "QuickLogin" becomes 1. True when started.
bool StartRestartProgram();

// The settings file of a form placement in a module's form: an empty name,
// or the application's default ini name, becomes the module file with the
// extension ".SR"; any other name keeps its file part, moved beside the
// module file.
AnsiString PlacementIniFileName(const AnsiString& iniFileName, const AnsiString& defaultIniName,
                                const AnsiString& moduleFile);
// The placement's section: an empty one, or the module form's class name
// (case ignored), becomes the module's file name without directory and
// extension; any other stays.
AnsiString PlacementSection(const AnsiString& section, const AnsiString& formClassName, const AnsiString& moduleFile);
