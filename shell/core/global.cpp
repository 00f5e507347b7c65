// The program-wide configuration: LocalConfig, the task's directories,
// zot.ini, the macro settings files, the registry helpers and the logs.

#include "shell/core/global.h"

#include <cassert>

#include "platform/os/atomicfile.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/sysutils.h"
#include "shell/core/bigini.h"
#include "shell/core/p_entry.h"

namespace GS = GlobalStrings;

// Holds the one shared configuration object and the functions that fill and use it.
// SetTaskDirectories turns a task path into folder paths, and SetUserDirectories adds the two that
// depend on User.Directory, so that number must be set before it runs. The problem list, the
// settings.ini files and the error log take their location from those paths, so the directories
// come first. zot.ini is copied into plain fields and back by a matching pair of functions, while
// the registry helpers work apart from the object. File and registry errors mostly end here as a
// false result, a default or a dropped log entry; GetProblemEntries lets them through.
_LocalConfig LocalConfig;

namespace {

// The name constants and the registry arguments are string views, while the run-time library calls
// here take AnsiString. This makes the owned copy, and also lets names be joined with +.
AnsiString A(std::string_view s) { return AnsiString(s); }

}  // namespace

// --- Construction and the problem list --------------------------------------

_LocalConfig::_LocalConfig() : FProblemEntries(std::make_unique<TProblemEntryList>()) {}

// Defined here and not in the header, because the unique_ptr members hold types that the header
// only forward-declares; deleting them needs the complete types.
_LocalConfig::~_LocalConfig() = default;

// The list object exists from construction on and is filled at the first call, so SystemDir must
// be set by then. An exception from the load reaches the caller; LoadProblemEntries is the variant
// that turns it into false.
TProblemEntryList* _LocalConfig::GetProblemEntries() {
  assert(FProblemEntries != nullptr && "FProblemEntries!=0");
  if (!FProblemEntries->Loaded()) FProblemEntries->LoadFromIni(Directories.SystemDir() + A(GS::ProblemsIniFile));
  return FProblemEntries.get();
}

bool _LocalConfig::LoadProblemEntries() {
  // A list already in memory counts as success and is not read again, so entries changed since the
  // load are kept.
  if (FProblemEntries->Loaded()) return true;
  try {
    FProblemEntries->LoadFromIni(Directories.SystemDir() + A(GS::ProblemsIniFile));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool _LocalConfig::SaveProblemEntries() {
  try {
    // Going through GetProblemEntries loads the file first if that has not happened yet. A failed
    // load therefore ends in false before SaveToIni runs, and an unread list does not replace the
    // file.
    GetProblemEntries()->SaveToIni(Directories.SystemDir() + A(GS::ProblemsIniFile));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// --- Settings files of the macro language -----------------------------------

TZSIniFile* _LocalConfig::GetGlobalSettings() {
  // The path is taken from SysMacDir at the moment of opening and the object is then kept.
  // Changing the directories afterwards does not reopen it, so they must be set before the first
  // access.
  if (!FGlobalSettings) {
    try {
      FGlobalSettings = std::make_unique<TZSIniFile>(Directories.SysMacDir() + A(GS::SettingsIniFile));
    } catch (const std::exception&) {
      // Leaves the pointer null, which is what makes the next call try again and what the wrappers
      // below test for.
      FGlobalSettings.reset();
    }
  }
  return FGlobalSettings.get();
}

// Works like GetGlobalSettings but on UserMacDir, so it also depends on SetUserDirectories having
// run for the current user.
TZSIniFile* _LocalConfig::GetUserSettings() {
  if (!FUserSettings) {
    try {
      FUserSettings = std::make_unique<TZSIniFile>(Directories.UserMacDir() + A(GS::SettingsIniFile));
    } catch (const std::exception&) {
      FUserSettings.reset();
    }
  }
  return FUserSettings.get();
}

bool _LocalConfig::SectionExists(const AnsiString& section, bool global) {
  TZSIniFile* ini = Settings(global);
  // The null test comes first, so an unopenable file gives false without a call through the
  // pointer.
  return ini && ini->SectionExists(section);
}

bool _LocalConfig::ValueExists(const AnsiString& section, const AnsiString& ident, bool global) {
  TZSIniFile* ini = Settings(global);
  return ini && ini->ValueExists(section, ident);
}

void _LocalConfig::ReadSections(TStrings* list, bool global) {
  if (TZSIniFile* ini = Settings(global)) ini->ReadSections(list);
}

void _LocalConfig::ReadSectionValues(const AnsiString& section, TStrings* list, bool global) {
  if (TZSIniFile* ini = Settings(global)) ini->ReadSectionValues(section, list);
}

AnsiString _LocalConfig::ReadString(const AnsiString& section, const AnsiString& ident, bool global,
                                    const AnsiString& def) {
  TZSIniFile* ini = Settings(global);
  // The default serves twice: it is passed on for a key the file lacks, and returned directly when
  // there is no file. The other typed reads follow the same pattern.
  return ini ? ini->ReadString(section, ident, def) : def;
}

bool _LocalConfig::ReadBool(const AnsiString& section, const AnsiString& ident, bool global, bool def) {
  TZSIniFile* ini = Settings(global);
  return ini ? ini->ReadBool(section, ident, def) : def;
}

int _LocalConfig::ReadInteger(const AnsiString& section, const AnsiString& ident, bool global, int def) {
  TZSIniFile* ini = Settings(global);
  return ini ? ini->ReadInteger(section, ident, def) : def;
}

double _LocalConfig::ReadFloat(const AnsiString& section, const AnsiString& ident, bool global, double def) {
  TZSIniFile* ini = Settings(global);
  return ini ? ini->ReadFloat(section, ident, def) : def;
}

TDateTime _LocalConfig::ReadDate(const AnsiString& section, const AnsiString& ident, bool global, TDateTime def) {
  TZSIniFile* ini = Settings(global);
  return ini ? ini->ReadDate(section, ident, def) : def;
}

void _LocalConfig::EraseSection(const AnsiString& section, bool global) {
  // With no file the change is dropped silently; a caller that must know can test
  // GetGlobalSettings or GetUserSettings for null. The same holds for the other changing methods
  // below.
  if (TZSIniFile* ini = Settings(global)) ini->EraseSection(section);
}

void _LocalConfig::DeleteKey(const AnsiString& section, const AnsiString& ident, bool global) {
  if (TZSIniFile* ini = Settings(global)) ini->DeleteKey(section, ident);
}

void _LocalConfig::WriteString(const AnsiString& section, const AnsiString& ident, bool global,
                               const AnsiString& value) {
  if (TZSIniFile* ini = Settings(global)) ini->WriteString(section, ident, value);
}

void _LocalConfig::WriteBool(const AnsiString& section, const AnsiString& ident, bool global, bool value) {
  if (TZSIniFile* ini = Settings(global)) ini->WriteBool(section, ident, value);
}

void _LocalConfig::WriteInteger(const AnsiString& section, const AnsiString& ident, bool global, int value) {
  if (TZSIniFile* ini = Settings(global)) ini->WriteInteger(section, ident, value);
}

void _LocalConfig::WriteFloat(const AnsiString& section, const AnsiString& ident, bool global, double value) {
  if (TZSIniFile* ini = Settings(global)) ini->WriteFloat(section, ident, value);
}

void _LocalConfig::WriteDate(const AnsiString& section, const AnsiString& ident, bool global, TDateTime value) {
  if (TZSIniFile* ini = Settings(global)) ini->WriteDate(section, ident, value);
}

// --- Directories -------------------------------------------------------------

bool SetTaskDirectories(const AnsiString& taskPath) {
  _Directories& d = LocalConfig.Directories;
  // NormalDir supplies the trailing backslash, so folder names can be appended directly. For
  // "C:\Task" the root is "C:\Task\", DataDir becomes "C:\Task\Data\" and ReportWorkDir
  // "C:\Task\Report\Work\".
  AnsiString root = NormalDir(taskPath);
  d.MainPath() = root;
  d.DataDir() = NormalDir(root + A(GS::DataFolder));
  d.MacroDir() = NormalDir(root + A(GS::MacroFolder));
  d.MediaDir() = NormalDir(root + A(GS::MediaFolder));
  d.ReportDir() = NormalDir(root + A(GS::ReportFolder));
  d.ReportWorkDir() = NormalDir(root + A(GS::ReportFolder) + "\\" + A(GS::WorkFolder));
  d.TempDir() = NormalDir(root + A(GS::TempFolder));
  d.SystemDir() = NormalDir(root + A(GS::SystemFolder));
  d.SysMacDir() = NormalDir(root + A(GS::SystemFolder) + "\\" + A(GS::MacroSysFolder));
  d.UsersDir() = NormalDir(root + A(GS::UsersFolder));
  // Tested in this order, every one even after a failure.
  const AnsiString* order[] = {&d.MainPath(),  &d.DataDir(),       &d.MacroDir(),  &d.TempDir(),   &d.MediaDir(),
                               &d.ReportDir(), &d.ReportWorkDir(), &d.SystemDir(), &d.SysMacDir(), &d.UsersDir()};
  // The paths are already stored at this point and stay stored when the result is false, which
  // lets MissingTaskDirectory look for the absent one afterwards.
  bool all = true;
  for (const AnsiString* dir : order)
    if (!DirectoryExists(*dir)) all = false;
  return all;
}

bool SetUserDirectories(const AnsiString& taskPath) {
  _Directories& d = LocalConfig.Directories;
  // The prefix already contains the Users folder. With task path "C:\Task" and directory number 5,
  // UserDir becomes "C:\Task\Users\User5\" and UserMacDir "C:\Task\Users\User5\Macro.sys\".
  AnsiString userDir = NormalDir(taskPath) + A(GS::UserFolderPrefix) + IntToStr(LocalConfig.User.Directory);
  d.UserDir() = NormalDir(userDir);
  d.UserMacDir() = NormalDir(userDir + "\\" + A(GS::MacroSysFolder));
  // Both tests are stored before they are combined; written directly inside the && the second
  // would be skipped after a failure of the first.
  bool first = DirectoryExists(d.UserDir());
  bool second = DirectoryExists(d.UserMacDir());
  return first && second;
}

AnsiString MissingTaskDirectory() {
  _Directories& d = LocalConfig.Directories;
  // Keep this list in step with the one in SetTaskDirectories: a directory tested there but absent
  // here would make the task fail with an empty name. The disk is tested again, so the answer
  // reflects the present state.
  for (const AnsiString* dir : {&d.MainPath(), &d.DataDir(), &d.MacroDir(), &d.TempDir(), &d.MediaDir(),
                                &d.ReportDir(), &d.ReportWorkDir(), &d.SystemDir(), &d.SysMacDir(), &d.UsersDir()})
    if (!DirectoryExists(*dir)) return *dir;
  return AnsiString();
}

AnsiString MissingUserDirectory() {
  _Directories& d = LocalConfig.Directories;
  for (const AnsiString* dir : {&d.UserDir(), &d.UserMacDir()})
    if (!DirectoryExists(*dir)) return *dir;
  return AnsiString();
}

// --- zot.ini -------------------------------------------------------------------

bool ReadTaskSettings(const AnsiString& fileName) {
  _LocalConfig& c = LocalConfig;
  try {
    TZSIniFile ini(fileName);
    // Keys run from PageName_0 to PageName_8, and a missing one gets the default name followed by
    // its own number.
    for (int i = 0; i < _MacroPageNames::kCount; ++i)
      c.MacroPageNames.Names[static_cast<std::size_t>(i)] =
          ini.ReadString(A(GS::MacroPagesSection), A(GS::PageNameKey) + IntToStr(i),
                         A(GS::DefaultPageName) + IntToStr(i));
    // Fields are assigned as they are read, so after an exception the earlier ones hold new values
    // and the later ones keep their old ones.
    c.QuickLoad = ini.ReadBool(A(GS::MacroEngineSection), A(GS::QuickLoadKey), false);
    c.LoadStringResource = ini.ReadBool(A(GS::MacroEngineSection), A(GS::LoadStringResourceKey), false);
    c.DeleteReportSource = ini.ReadBool(A(GS::MacroEngineSection), A(GS::DeleteReportSourceKey), true);
    int mode = ini.ReadInteger(A(GS::MacroEngineSection), A(GS::LORSModeKey), 2);
    // Keeps the 0..3 range promised in the header: a stored 3 stays 3, while -1 or 4 becomes 2,
    // the same value a missing key gives.
    c.LORSMode = (mode < 0 || mode > 3) ? 2 : mode;
    c.RemoteSettings = ini.ReadBool(A(GS::NetworkSettingsSection), A(GS::RemoteSettingsKey), false);
    c.LocalRightsAndUsers = ini.ReadBool(A(GS::NetworkSettingsSection), A(GS::LocalRightsAndUsersKey), false);
    c.ShowDynamicTips = ini.ReadBool(A(GS::DynamicTipsSection), A(GS::ShowDynamicTipsKey), true);
    c.DynamicTipsSpeed = ini.ReadInteger(A(GS::DynamicTipsSection), A(GS::DynamicTipsSpeedKey), 2);
    c.ShowActivePanel = ini.ReadBool(A(GS::MiscSection), A(GS::ShowActivePanelKey), false);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Uses the same sections and keys as ReadTaskSettings; a new setting has to be added to both or it
// will not survive a restart.
bool WriteTaskSettings(const AnsiString& fileName) {
  const _LocalConfig& c = LocalConfig;
  try {
    TZSIniFile ini(fileName);
    for (int i = 0; i < _MacroPageNames::kCount; ++i)
      ini.WriteString(A(GS::MacroPagesSection), A(GS::PageNameKey) + IntToStr(i),
                      c.MacroPageNames.Names[static_cast<std::size_t>(i)]);
    ini.WriteBool(A(GS::MacroEngineSection), A(GS::QuickLoadKey), c.QuickLoad);
    ini.WriteBool(A(GS::MacroEngineSection), A(GS::LoadStringResourceKey), c.LoadStringResource);
    ini.WriteBool(A(GS::MacroEngineSection), A(GS::DeleteReportSourceKey), c.DeleteReportSource);
    ini.WriteInteger(A(GS::MacroEngineSection), A(GS::LORSModeKey), c.LORSMode);
    ini.WriteBool(A(GS::NetworkSettingsSection), A(GS::RemoteSettingsKey), c.RemoteSettings);
    ini.WriteBool(A(GS::NetworkSettingsSection), A(GS::LocalRightsAndUsersKey), c.LocalRightsAndUsers);
    ini.WriteBool(A(GS::DynamicTipsSection), A(GS::ShowDynamicTipsKey), c.ShowDynamicTips);
    ini.WriteInteger(A(GS::DynamicTipsSection), A(GS::DynamicTipsSpeedKey), c.DynamicTipsSpeed);
    ini.WriteBool(A(GS::MiscSection), A(GS::ShowActivePanelKey), c.ShowActivePanel);
    // Called inside the try, so an exception while the file is being updated is also reported as
    // false.
    ini.UpdateFile();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TaskUsersAreLocal(const AnsiString& taskPath) {
  try {
    // The path is built from the argument, not from LocalConfig.Directories, and the answer is
    // returned without touching LocalConfig, so this works before SetTaskDirectories has run.
    TZSIniFile ini(NormalDir(taskPath) + A(GS::SystemFolder) + "\\" + A(GS::ZotIniFile));
    return ini.ReadBool(A(GS::NetworkSettingsSection), A(GS::LocalRightsAndUsersKey), false);
  } catch (const std::exception&) {
    return false;
  }
}

// --- Registry ------------------------------------------------------------------

int RegReadInteger(std::string_view keyPath, std::string_view valueName, int def) {
  try {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    // The second argument allows the key to be created, so even a read can add an empty key to the
    // registry.
    if (!reg.OpenKey(A(keyPath), true)) return def;
    int result = -1;
    try {
      result = reg.ReadInteger(A(valueName));
    } catch (const std::exception&) {
      result = -1;  // missing or not an integer
    }
    // -1 stands for "no usable value". With default 30, a missing value writes 30 and returns 30,
    // and a later read finds it; a stored 5 is returned unchanged. A real -1 cannot be told apart
    // from a missing value.
    if (result == -1) {
      try {
        // The write-back has its own try so that a refused write still returns the default.
        reg.WriteInteger(A(valueName), def);
      } catch (const std::exception&) {
      }
      return def;
    }
    return result;
  } catch (const std::exception&) {
    return def;
  }
}

// Failures are swallowed and nothing is returned, so the caller cannot tell whether the value was
// stored.
void RegWriteInteger(std::string_view keyPath, std::string_view valueName, int value) {
  try {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (reg.OpenKey(A(keyPath), true)) reg.WriteInteger(A(valueName), value);
  } catch (const std::exception&) {
  }
}

AnsiString RegReadString(std::string_view keyPath, std::string_view valueName, std::string_view def) {
  try {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(A(keyPath), true)) return A(def);
    AnsiString result;
    try {
      result = reg.ReadString(A(valueName));
    } catch (const std::exception&) {
      result.clear();
    }
    // A missing value, a failed read and a stored empty string all arrive here as empty and are
    // treated alike.
    if (result.empty()) {
      if (!def.empty()) {
        try {
          reg.WriteString(A(valueName), A(def));
        } catch (const std::exception&) {
        }
      }
      return A(def);
    }
    return result;
  } catch (const std::exception&) {
    return A(def);
  }
}

void RegWriteString(std::string_view keyPath, std::string_view valueName, std::string_view value) {
  try {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (reg.OpenKey(A(keyPath), true)) reg.WriteString(A(valueName), A(value));
  } catch (const std::exception&) {
  }
}

AnsiString UserPasswordKey() {
  try {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    reg.SetUserLayer(false);  // the machine's key, the same for every user's programs
    // Opened read-only, unlike the helpers above, so looking up the key neither creates it nor
    // needs write access.
    if (reg.OpenKeyReadOnly(A(GS::RegProduct)) && reg.ValueExists(A(GS::RegPasswordKey))) {
      AnsiString key = reg.ReadString(A(GS::RegPasswordKey));
      // An empty value falls through to the built-in default, as do a missing key, a missing value
      // and an exception.
      if (!key.empty()) return key;
    }
  } catch (const std::exception&) {
  }
  return A(GS::DefaultPasswordKey);
}

// --- Logs -------------------------------------------------------------------------

namespace {

// The shared writer behind the three log functions. Exceptions stop here because logging often
// happens while another error is being handled, and a second one would hide the first.
void WriteLogEntry(const AnsiString& fileName, std::string_view text, bool truncate) {
  try {
    os::AppendToFile(fileName, "\n> " + DateTimeToStr(Now()) + "\n" + AnsiString(text), truncate);
  } catch (const std::exception&) {
  }
}

}  // namespace

void LogException(const std::exception& e) {
  // A copy, so that replacing it with the fallback folder below leaves the configured SystemDir
  // empty.
  AnsiString dir = LocalConfig.Directories.SystemDir();
  if (dir.empty()) {
    // No task open yet: the user's configuration folder, not whatever the
    // current directory happens to be.
    std::string config = os::ConfigDir();
    // With no configuration folder either, there is nowhere to write and the entry is dropped.
    if (config.empty()) return;
    dir = os::PathFromNative(config);
    // The configuration folder may not exist yet on a first run; it is created before the log file
    // is opened in it.
    ForceDirectories(dir);
  }
  // SystemDir already ends in a backslash but the fallback folder may not, so NormalDir is applied
  // to both before the file name is joined on.
  WriteLogEntry(NormalDir(dir) + A(GS::ErrorsLogFile), e.what(), false);
}

void LogExceptionTo(const AnsiString& fileName, const std::exception& e, bool truncate) {
  WriteLogEntry(fileName, e.what(), truncate);
}

void LogMessageTo(const AnsiString& fileName, std::string_view text, bool truncate) {
  WriteLogEntry(fileName, text, truncate);
}

char* MakeRVTag(std::string_view text) {
  AnsiString tag(text);
  // Works on a copy, so the caller's text is untouched. "go to 12" becomes "go", "to" and "12"
  // separated by code 1, with the length unchanged; tabs and other white space stay as they are.
  for (char& c : tag)
    if (c == ' ') c = '\1';
  // The copy is made from a C string, so it ends at the first zero byte in the text. Ownership
  // passes to the caller.
  return StrNew(tag.c_str());
}
