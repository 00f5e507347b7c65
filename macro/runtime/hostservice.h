// The host-service codes: the numbered requests the macro run time and its
// libraries send to the main window through Runner::CallHost, each with one
// Variant that carries the argument in and the result out. 1 to 5 are the
// run time's own notices about modules; 1001 to 1049 serve the built-in
// functions. The numbers are the host's interface: never renumber them.
#pragma once

#include <cstdint>

enum THostService : std::int32_t {
  // Notices of the run time.
  hsCloseMainWindow = 1,    // close the main window
  hsModuleRunStarts = 2,    // value: module name; status text and busy animation
  hsModuleRunEnded = 3,     // the module's run ended: status text cleared
  hsModuleLoadStarts = 4,   // value: module name; an imported module is being loaded
  hsModuleLoadEnded = 5,    // loading ended: status text cleared

  // Main window and its status bar.
  hsProgressBar = 1001,     // out: the status bar's progress bar (object)
  hsWindowVisible = 1002,   // value: form name; out: whether that user window is visible
  hsFocusWindow = 1003,     // value: form name; focuses that user window, out: whether it did
  hsSetCaption = 1004,      // value: text added to the main window's caption (empty: none)
  hsSetStatusText = 1005,   // value: text of the status bar's message panel

  // Errors kept for the macro.
  hsKeepError = 1006,       // value: the error text a failing built-in reports
  hsLastError = 1007,       // out: the last text kept by hsKeepError

  hsAlignUnderMainDown = 1008,  // out: whether maximised windows align under the main window

  // The calculator.
  hsCalculatorValue = 1009,        // out: the calculator's value (float)
  hsCalculatorClearMemory = 1010,  // clears the calculator's memory
  hsCalculatorAddToMemory = 1011,  // value: float added to the calculator's memory
  hsExecuteCalculator = 1012,      // shows the calculator modally; out: its modal result

  hsHideSplash = 1014,      // hides the splash window

  // Users of the task.
  hsListLocalUsers = 1015,  // value: string list, filled with the task's local user names
  hsLocalUserID = 1016,     // value: user name; out: that user's ID from the users file
  hsListServerUsers = 1019, // value: string list; appends the server's user names (shared task)
  hsServerUserID = 1020,    // value: user name; out: the server user's ID, or -1
  hsServerUserName = 1021,  // value: user ID; out: the server user's name, or empty

  // The task and its shared-mode objects.
  hsTaskShared = 1022,      // out: whether the task is shared (network or file server)
  hsEntriesLoader = 1023,   // out: the entries-table loader of a shared task, else 0
  hsGlossaryLoader = 1024,  // out: the glossary-table loader of a shared task, else 0
  hsNetworkManager = 1025,  // out: the network manager of a shared task, else 0
  hsTaskName = 1026,        // out: the task's name
  hsStartAnimation = 1027,  // starts the busy animation, endless
  hsStopAnimation = 1028,   // stops the busy animation
  hsSettingsManager = 1029, // out: the network manager (shared settings store), else 0

  // Module lists of the launcher (value: string list to fill).
  hsMacroDescriptions = 1030,        // appends every module's description
  hsMacroFileNames = 1031,           // appends every module's file name
  hsRecentMacroDescriptions = 1032,  // as hsMacroDescriptions
  hsRecentMacroFileNames = 1033,     // as hsMacroFileNames

  // The report window.
  hsReportShow = 1034,      // value: template file name; opens it in the report editor
  hsReportCanClose = 1036,  // out: whether the report editor's document may be closed

  // Hypertext links and macro tags (value: string list of the three link texts).
  hsLinkStdCommand = 1037,      // link "std": a standard command
  hsLinkModuleFile = 1038,      // link "run": a module file
  hsLinkNotifyHandler = 1039,   // link "evnt": a notify handler of a module
  hsLinkModuleFunction = 1040,  // any other link: a function of a module
  hsMacroTag = 1041,            // value: array [list of three texts, sender]; runs a page's macro tag

  hsEnvironment = 1042,     // out: the task's definitions tree (datadefs.xml)

  // The page browser.
  hsBrowserShowPage = 1043, // value: page name; shows that page
  hsBrowserRefresh = 1044,  // reloads the current page
  hsBrowserBack = 1045,     // goes back
  hsBrowserForward = 1046,  // goes forward

  // Module lists of the macro pages (value: string list whose first text is the page mask).
  hsPageMacroDescriptions = 1047,  // the descriptions of the modules on those pages
  hsPageMacroFileNames = 1048,     // their file names
  hsMacroPageNames = 1049,         // value: string list; appends the nine macro page names
};
