// The main window TMainForm: a low tool window across the top of the screen
// with the start menu, the toolbar of seven large buttons, the status bar
// with its progress bar, and the actions of the program. Its Start command
// runs the task dialog and the log-in; StartTask then loads the chosen task
// through the task shell, whose main window it is (TTaskWindow). Closing
// winds the task down and may restart the program. The application's
// exception handler lives here too.
#pragma once

#include <functional>
#include <memory>

#include "platform/vcl/forms.h"
#include "shell/core/companylist.h"
#include "shell/core/netmn.h"
#include "shell/taskwindow.h"

class TAction;
class TActionList;
class TAnimate;
class TTaskShell;
class TImageList;
class TMainMenu;
class TMenuItem;
class TNetworkManager;
class TPanel;
class TPopupMenu;
class TProgressBar;
class TRecentLists;
class TfmDynTips;
class TFormsAligner;
class TSpeedButton;
class TStatusBar;
class TToolBar;
class TToolButton;

class TMainForm : public TForm, public TTaskWindow {
  ZOT_CLASS(TMainForm, TForm)
 public:
  explicit TMainForm(TComponent* owner);
  ~TMainForm() override;

  // The task side of the window: loading, menus and macro runs, host
  // services, closing. Created with the window.
  std::unique_ptr<TTaskShell> FTaskShell;

  // --- start of a task ---
  // The menu item "Запуск": the task and the user, then StartTask.
  void Start1Click(TObject* Sender);
  // Task dialog, task directories, the shared task's manager, user dialog and
  // the user's directories; false (with FTask cleared) when any step fails.
  bool SelectTaskAndUser();
  // Loads the task chosen in FTask for the user logged in, on the splash
  // window's six steps; on success the actions are enabled. A failed load
  // leaves nothing behind: the shared task's manager is freed and FTask
  // cleared, so Start can run again.
  virtual void StartTask();
  // The manager of a shared task (type 1 or 2); raises when no factory is
  // installed for shared tasks.
  void SetUpNetworkTask();
  void SetUpFileServerTask();
  void FreeSharedObjects() override;
  // "Платформа ЗОТ - <task> - <user>".
  AnsiString MakeCaption() const;

  // --- first showing, close ---
  void FormShow(TObject* Sender);
  // Other windows may refuse the close (which also cancels a restart) unless
  // the close is forced.
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  // Winds the task down and starts the restart program when asked to.
  void FormClose(TObject* Sender, TCloseAction& Action);
  // Captions of the eight recent-list items: module page names 1..8.
  void SetMacroListCaptions();

  // --- TTaskWindow ---
  const TCompanyItem& Task() const override { return FTask; }
  TNetworkManager* NetworkManager() const override { return FNetworkManager.get(); }
  void SplashStep(const AnsiString& message) override;
  void SplashMessage(const AnsiString& message) override;
  void HideSplash() override;
  void ShowMessageText(const AnsiString& text) override;
  void ShowExceptionBox(const std::exception& e) override;
  int ShowMacroError(const AnsiString& message, bool abortAllowed) override;
  void CloseMainWindow() override;
  void SetMainCaption(const AnsiString& caption) override;
  void ShowMacroMenu(TMainMenu* menu) override;
  void SetStatusText(const AnsiString& text) override;
  TProgressBar* ProgressBar() override { return FProgressBar; }
  // Whether btRAAlignUnderMain is down.
  bool AlignUnderMainDown() const override;
  void ShowAbout() override;
  void PlayAnimation(int repetitions) override;
  void StopAnimationClip() override;
  bool AnimationActive() const override;
  // The page browser (fmXMBrowser): its active-desktop mode and the run time
  // its links and macro tags go to.
  void SetActiveDesktop(bool value) override;
  void RunTimeChanged(Runner* runner) override;
  // The launchers and the recent lists.
  bool ChooseFromModuleList(TRunRequest& request) override;
  bool ChooseFromListLauncher(AnsiString& description, AnsiString& fileName, int& list, int& position) override;
  bool GetMacroFileName(int position, AnsiString& fileName) override;
  void AddRecentModule(const AnsiString& caption, int list, int position) override;
  void AddRecentModuleToLists(const AnsiString& caption, int pageFilter, int listCode, int position) override;
  void LoadRecentLists(const AnsiString& path) override;
  void SaveRecentLists(const AnsiString& path) override;
  void ListModules(TStrings* list, bool fileNames, bool all, std::int32_t mask) override;
  // The calculator.
  double CalculatorValue() override;
  void CalculatorClearMemory() override;
  void CalculatorAddToMemory(double value) override;
  int ExecuteCalculator() override;
  // The eight recent lists (their menus are mnMac1..mnMac8).
  TRecentLists& RecentLists() const { return *FRecentLists; }
  // Click of a recent-list entry: runs the module at that position with the
  // list's page number.
  void MRUManager1Click(int position, int list);

  // --- actions ---
  // Disables every action but acHelp and acExit; EnableActions enables all.
  void DisableActions();
  void EnableActions();
  void NextButtonClick(TObject* Sender);  // acTwoWin: forward through the user windows
  void PrevButtonClick(TObject* Sender);  // acNextWin: backward
  void acWinListExecute(TObject* Sender);
  // Ctrl+F9 and the run button: the module list launcher.
  void acRunMacro2Execute(TObject* Sender);
  // The list-page launcher.
  void RunButtonClick(TObject* Sender);
  // The report template editor, when the program has one; otherwise a
  // message says that it is not installed.
  void acEditorExecute(TObject* Sender);
  // Task information; its log-off result logs off.
  void acCompanyInfoExecute(TObject* Sender);
  // Dynamic tips: on/off, speeds 1 fast (30 ms), 2 normal (80), 3 slow
  // (130), scroll again.
  void acShowDynamicTipsExecute(TObject* Sender);
  void acFastDynamicTipsExecute(TObject* Sender);
  void acNormalDynamicTipsExecute(TObject* Sender);
  void acSlowDynamicTipsExecute(TObject* Sender);
  void acShowDynTipsAgainExecute(TObject* Sender);
  // Tips on: the tips of the window the user works in, the window shown when
  // there are any; off: the window hidden.
  void SetShowDynamicTips(bool value);
  // Makes `tips` the tips window: its context menu gets the tip actions and
  // its close button switches the tips off.
  void BindDynTips(TfmDynTips* tips);
  // Fills the tips window with the shortcuts of a form's actions and menu
  // items (hint, or caption without one; texts of more than 3 characters);
  // the window is on screen only while it has tips.
  void FillDynamicTips(TCustomForm* form);
  // Keeps the tips window over the empty right part of the toolbar.
  void FormResize(TObject* Sender);
  // Caption buttons: main window to the top of the screen; maximised user
  // windows below the main window or over the whole work area.
  void btRATopScreenClick(TObject* Sender);
  void btRAAlignUnderMainClick(TObject* Sender);
  void btRAAlignFullScreenClick(TObject* Sender);
  // A maximised window of the program starts below the tips window while
  // that is shown (the program's maximised-bounds hook).
  void KeepTipsUncovered(const TCustomForm* form, TRect& frame) const;
  // The tips window has come up: maximised windows it covers move below it.
  void PlaceMaximisedBelowTips();
  // Maximises a user window as the forms aligner says: below the main
  // window (AlignUnderMain) or over the whole work area.
  void MaximizeAligned(TCustomForm* form);
  void WinListMenuPopup(TObject* Sender);
  void acHelpExecute(TObject* Sender);
  void IndexHelpExecute(TObject* Sender);
  void TutorialExecute(TObject* Sender);
  void acExitExecute(TObject* Sender);
  void AboutExecute(TObject* Sender);
  // "Моя.ЗОТ": the desktop module, then the page browser brought up.
  void acMultimediaMacroExecute(TObject* Sender);
  // Toggles the active desktop (the task setting ShowActivePanel).
  void acActivePanelExecute(TObject* Sender);
  // Active desktop on: mode, check mark, setting, then "Моя.ЗОТ"; off: the
  // page browser is closed.
  void SetActivePanel(bool value);
  // The page browser on its default page; an exception is shown and logged.
  void ShowDesktopPage();
  void AppEvents1ActiveFormChange(TObject* Sender);

  // --- exceptions that reach the message loop ---
  void AppEvents1Exception(TObject* Sender, Exception* E);
  // Progress bar 0 of 0..10, message panel empty, busy animation stopped,
  // data-aware controls of the task's databases enabled again.
  void EndMacroRunOnException();
  // The macro error dialog (text, abort allowed) -> its modal result; the
  // exception handler offers it when set, and macro runs use it (the
  // program's own dialog when unset).
  std::function<int(const AnsiString&, bool)> OnShowMacroError;

  // The factory of shared tasks' managers (see TNetworkManagerFactory).
  static void SetNetworkManagerFactory(TNetworkManagerFactory factory);

  // Controls and components (the form's fields).
  TMainMenu* MainMenu1;
  TMenuItem* Actions1;
  TPanel* Panel2;
  TToolBar* ToolBar2;
  TToolButton* PrevButton;
  TToolButton* NextButton;
  TToolButton* RunButton;
  TToolButton* EditButton;
  TToolButton* MyZOTButton;
  TToolButton* HelpButton;
  TToolButton* ToolButton5;
  TToolButton* ToolButton7;
  TToolButton* ToolButton4;
  TPanel* Panel1;
  TAnimate* Animate1;  // the busy animation
  TStatusBar* StatusBar1;
  TActionList* ActionList1;
  TAction* acTwoWin;
  TAction* acNextWin;
  TAction* acWinList;
  TAction* acRunMacro;
  TAction* acRunMacro2;
  TAction* acEditor;
  TAction* acMultimediaMacro;
  TAction* acHelp;
  TAction* acExit;
  TAction* acCompanyInfo;
  TAction* acShowDynamicTips;
  TAction* acFastDynamicTips;
  TAction* acNormalDynamicTips;
  TAction* acSlowDynamicTips;
  TAction* acShowDynTipsAgain;
  TAction* acActivePanel;
  TPopupMenu* MacListMenu;
  TMenuItem* mnMac[8];
  TPopupMenu* EditorMenu;
  TPopupMenu* HelpMenu;
  TPopupMenu* WinListMenu;
  TImageList* ImageList1;  // built-in toolbar images
  TImageList* ImageList2;  // built-in hot images
  TImageList* ImageList3;  // skin images
  TImageList* ImageList4;  // skin hot images
  // The caption buttons (a window manager owns the title bar, so they sit
  // at the right end of the toolbar, beside the busy animation).
  TSpeedButton* btRATopScreen;
  TSpeedButton* btRAAlignUnderMain;
  TSpeedButton* btRAAlignFullScreen;
  TMenuItem* mnOpenAgain;

  // The window's state.
  TProgressBar* FProgressBar = nullptr;
  TCompanyItem FTask;
  // The task shell's flags: close without asking the other windows, task
  // loaded, restart after closing; and the last error text of the macros.
  bool& FForceClose;
  bool& FTaskLoaded;
  bool& FRestart;
  AnsiString& FLastError;
  // The forms aligner: whether maximised user windows go below the main
  // window (set by the caption buttons; the form size hook of user windows
  // reads it).
  TFormsAligner* FormsAligner1;
  TCustomForm* FLastActiveForm = nullptr;
  std::unique_ptr<TNetworkManager> FNetworkManager;
  // True when the toolbar shows the skin's images.
  bool SkinLoaded = false;

 private:
  void CreateActions();
  void CreateMenus();
  void CreateToolBar();
  void CreateStatusBar();
  void FillBuiltInImages();
  void WalkUserWindows(bool forward);
  void CreateCaptionButtons();
  void SetTipsSpeed(int speed);
  // The user window the user works in: the active form when it is one, else
  // the last active one while it is shown; nullptr when there is none.
  TCustomForm* CurrentUserWindow() const;
  // The tips window is on screen while the tips are on and it has tips: an
  // empty strip over the toolbar tells nothing.
  void UpdateDynTipsWindow();
  // The help pages of the task in the page browser: the macro library
  // reference's page `referencePage` (contents "zref.xml", index
  // "zrefidx.xml") when the task's Media folder holds it, else the task's own
  // Media\index.xml, else a message that no help is installed.
  void ShowHelpPages(const AnsiString& referencePage);
  bool PageAvailable(const AnsiString& page, std::string_view text);
  std::unique_ptr<TRecentLists> FRecentLists;
  bool first_shown_ = false;
};

extern TMainForm* MainForm;
