// The configuration every part of the main program shares: the record
// _LocalConfig with its one instance LocalConfig (task settings from zot.ini,
// the task's and user's directories, the current user, page names, the
// problem list, the lazily opened settings.ini files), the registry helpers,
// the logs and MakeRVTag. The compiler and settings programs link it too.
#pragma once

#include <array>
#include <memory>
#include <string_view>

#include "platform/rtl/ansistring.h"
#include "platform/rtl/datetime.h"
#include "shell/core/globalstrings.h"

class TStrings;
class TZSIniFile;
class TProblemEntryList;

// The twelve directories of the open task and the logged-in user, each
// normalised with a trailing backslash; empty until set.
struct _Directories {
  static constexpr int kCount = 12;
  std::array<AnsiString, kCount> Dirs;

  AnsiString& MainPath() { return Dirs[0]; }
  AnsiString& DataDir() { return Dirs[1]; }
  AnsiString& MacroDir() { return Dirs[2]; }
  AnsiString& MediaDir() { return Dirs[3]; }
  AnsiString& ReportDir() { return Dirs[4]; }
  AnsiString& ReportWorkDir() { return Dirs[5]; }
  AnsiString& TempDir() { return Dirs[6]; }
  AnsiString& SystemDir() { return Dirs[7]; }
  AnsiString& SysMacDir() { return Dirs[8]; }
  AnsiString& UsersDir() { return Dirs[9]; }
  AnsiString& UserDir() { return Dirs[10]; }
  AnsiString& UserMacDir() { return Dirs[11]; }
  const AnsiString& MainPath() const { return Dirs[0]; }
  const AnsiString& DataDir() const { return Dirs[1]; }
  const AnsiString& MacroDir() const { return Dirs[2]; }
  const AnsiString& MediaDir() const { return Dirs[3]; }
  const AnsiString& ReportDir() const { return Dirs[4]; }
  const AnsiString& ReportWorkDir() const { return Dirs[5]; }
  const AnsiString& TempDir() const { return Dirs[6]; }
  const AnsiString& SystemDir() const { return Dirs[7]; }
  const AnsiString& SysMacDir() const { return Dirs[8]; }
  const AnsiString& UsersDir() const { return Dirs[9]; }
  const AnsiString& UserDir() const { return Dirs[10]; }
  const AnsiString& UserMacDir() const { return Dirs[11]; }
};

// The logged-in user. The password is never kept: it is checked at log-in
// and dropped.
struct _User {
  AnsiString Name;
  int Directory = 0;  // N of the folder Users\User<N>
  AnsiString ID;      // from the users file or, on a shared task, the manager
};

// Names of the module pages 0..8 (1..8 are the main menu's page items).
struct _MacroPageNames {
  static constexpr int kCount = 9;
  std::array<AnsiString, kCount> Names;
};

class _LocalConfig {
 public:
  _LocalConfig();
  ~_LocalConfig();
  _LocalConfig(const _LocalConfig&) = delete;
  _LocalConfig& operator=(const _LocalConfig&) = delete;

  // Task settings (zot.ini).
  bool QuickLoad = false;
  bool LoadStringResource = false;
  bool RemoteSettings = false;
  bool LocalRightsAndUsers = false;
  bool ShowDynamicTips = false;
  bool DeleteReportSource = true;
  int LORSMode = 2;  // always 0..3
  int DynamicTipsSpeed = 2;
  bool ShowActivePanel = false;

  _Directories Directories;
  _User User;
  _MacroPageNames MacroPageNames;

  // The problem list; loads System\problems.ini on first use (errors pass).
  TProblemEntryList* GetProblemEntries();
  // Load and save wrappers: false when the file could not be read or written.
  bool LoadProblemEntries();
  bool SaveProblemEntries();

  // The task-wide (global) or the user's settings.ini, opened on first use and
  // kept; null when it cannot be opened (the next call tries again).
  TZSIniFile* GetGlobalSettings();
  TZSIniFile* GetUserSettings();

  // The macro settings functions' operations on one of the two files. Without
  // a file a query answers false, the default or leaves the list alone, and a
  // change does nothing.
  bool SectionExists(const AnsiString& section, bool global);
  bool ValueExists(const AnsiString& section, const AnsiString& ident, bool global);
  void ReadSections(TStrings* list, bool global);
  void ReadSectionValues(const AnsiString& section, TStrings* list, bool global);
  AnsiString ReadString(const AnsiString& section, const AnsiString& ident, bool global, const AnsiString& def);
  bool ReadBool(const AnsiString& section, const AnsiString& ident, bool global, bool def);
  int ReadInteger(const AnsiString& section, const AnsiString& ident, bool global, int def);
  double ReadFloat(const AnsiString& section, const AnsiString& ident, bool global, double def);
  TDateTime ReadDate(const AnsiString& section, const AnsiString& ident, bool global, TDateTime def);
  void EraseSection(const AnsiString& section, bool global);
  void DeleteKey(const AnsiString& section, const AnsiString& ident, bool global);
  void WriteString(const AnsiString& section, const AnsiString& ident, bool global, const AnsiString& value);
  void WriteBool(const AnsiString& section, const AnsiString& ident, bool global, bool value);
  void WriteInteger(const AnsiString& section, const AnsiString& ident, bool global, int value);
  void WriteFloat(const AnsiString& section, const AnsiString& ident, bool global, double value);
  void WriteDate(const AnsiString& section, const AnsiString& ident, bool global, TDateTime value);

 private:
  TZSIniFile* Settings(bool global) { return global ? GetGlobalSettings() : GetUserSettings(); }

  std::unique_ptr<TProblemEntryList> FProblemEntries;
  std::unique_ptr<TZSIniFile> FGlobalSettings;
  std::unique_ptr<TZSIniFile> FUserSettings;
};

// The program's one configuration record, alive for the whole run.
extern _LocalConfig LocalConfig;

// Fills directories 0..9 from the task's data path and tests every one of
// them (all ten, even after a failure); true when all exist.
bool SetTaskDirectories(const AnsiString& taskPath);
// Fills directories 10 and 11 from the data path and the user's directory
// number; true when both exist.
bool SetUserDirectories(const AnsiString& taskPath);
// After those tests: the first task (or user) directory that is missing,
// "" when all exist; the refusing messages name it.
AnsiString MissingTaskDirectory();
AnsiString MissingUserDirectory();

// zot.ini (the caller passes SystemDir + "zot.ini"). A missing file gives the
// defaults; false only when reading or writing raised.
bool ReadTaskSettings(const AnsiString& fileName);
bool WriteTaskSettings(const AnsiString& fileName);

// True when the task's zot.ini (under `taskPath`\System) says that users and
// rights are kept on the workstation ("LocalRightsAndUsers"); read before the
// task's settings are loaded, by the log-in.
bool TaskUsersAreLocal(const AnsiString& taskPath);

// Values under the program's registry keys (local-machine root), never
// raising. A read of a missing value, or of an integer stored as -1, answers
// the default and writes it back; an empty string answers the default and
// writes it back when the default is not empty. Without a key: the default,
// nothing written.
int RegReadInteger(std::string_view keyPath, std::string_view valueName, int def);
void RegWriteInteger(std::string_view keyPath, std::string_view valueName, int value);
AnsiString RegReadString(std::string_view keyPath, std::string_view valueName, std::string_view def);
void RegWriteString(std::string_view keyPath, std::string_view valueName, std::string_view value);

// The legacy password-scrambling key of the users file: the registry value
// "PasswordKey" under the product key of the machine store (never a value of
// the user's layer), else the built-in default. Not written
// back.
AnsiString UserPasswordKey();

// Logs. Each entry: a line break, "> ", the date and time, a line break, the
// text (no line break after it). Never raising; an unopenable file loses it.
// SystemDir + "errors.log", appended; while no task is open (SystemDir
// empty), "errors.log" in the user's configuration folder (os::ConfigDir).
void LogException(const std::exception& e);
void LogExceptionTo(const AnsiString& fileName, const std::exception& e, bool truncate);
void LogMessageTo(const AnsiString& fileName, std::string_view text, bool truncate);

// The text with every blank replaced by the character of code 1 (hypertext
// tags hold no blanks); a new C string freed with StrDispose.
char* MakeRVTag(std::string_view text);
