// What the general function library needs of the program it runs in beyond
// the numbered host services: the workstation's two settings files, the
// switch that sends the task-wide settings to the shared store, the cast of
// the host's network manager, the problem list, the current user, the
// on-demand fetch of shared files and the report-source switch.
//
// The main program installs its implementation (over its configuration
// record) before it creates the macro engine; zrun installs the same one;
// tests install fakes. Without an environment the functions that need one
// behave as on a workstation without settings files, problem list or user:
// reads give their defaults, writes report that nothing was written.
#pragma once

#include <cstdint>

#include "platform/rtl/ansistring.h"

class TIniFile;
class TObject;
class TNetworkManager;

// The five fetch policies of shared files.
enum class TLorsPolicy : std::uint8_t { Always, IfNotExist, IfUpdated, OnceIfUpdated, IfNecessary };

class TUtilityEnvironment {
 public:
  virtual ~TUtilityEnvironment() = default;

  // The task-wide (global true) or the current user's settings file, opened
  // on first use and kept by its owner; null when it cannot be opened.
  virtual TIniFile* SettingsFile(bool global) = 0;
  // The task setting that sends the task-wide ("G") settings to the shared store.
  virtual bool RemoteSettings() = 0;
  // The object the host answered for its network manager, when it is one.
  virtual TNetworkManager* AsNetworkManager(TObject* object) = 0;

  // The task's problem list, loaded on first use.
  virtual void AddProblemEntry(const AnsiString& dbaseName, int code) = 0;
  virtual int ProblemEntryCount() = 0;
  virtual int HandledProblemEntryCount() = 0;
  virtual void HandleProblemEntry(const AnsiString& dbaseName) = 0;
  // Name and code of entry `index`; returns its handled flag. An index
  // outside the list raises the list's index error.
  virtual bool GetProblemEntry(int index, AnsiString& dbaseName, int& code) = 0;

  // The logged-in user.
  virtual AnsiString UserName() = 0;
  virtual AnsiString UserID() = 0;

  // Fetches a task file from the shared store by the policy; true when the
  // local file is there for use afterwards (always true without a manager).
  virtual bool Fetch(TLorsPolicy policy, const AnsiString& localPath) = 0;

  // The task's or user's directory of a kind (the macro language's dc
  // constants: 0 task root .. 10 user macros, 12 report work directory);
  // "" when the program has none.
  virtual AnsiString Directory(int kind) = 0;

  // Whether report builds delete their generated source.
  virtual bool DeleteReportSource() = 0;
};

// The message boxes of ShowMessage, MessageDlg and MessageDlgHelp. The
// library shows the class library's dialogs unless a program without
// windows installs its own answer: `buttons` is the macro's button mask as
// given (0 for ShowMessage), `type` the dialog type (-1 for ShowMessage);
// the answer is the modal result.
using TMessageBoxHandler = int (*)(const AnsiString& text, int type, int buttons, int helpContext);
void SetMessageBoxHandler(TMessageBoxHandler handler);

// The environment the library's callbacks use; null until one is installed.
// The installer keeps ownership and removes it (null) before destroying it.
void SetUtilityEnvironment(TUtilityEnvironment* environment);
TUtilityEnvironment* UtilityEnvironment();
