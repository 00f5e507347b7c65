// The settings program's work without windows: the task tree, the task list
// written to the registry, the task options of zot.ini, configuration
// archives and the batch mode of the command line. Everything written here
// is read by the main program's own readers (shell/), so the two programs
// cannot drift apart. Failures raise ESetupError (or the layer's exception)
// with a message for the user; nothing is swallowed.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "platform/rtl/ansistring.h"
#include "platform/rtl/exceptions.h"

class TCompanyList;

ZOT_DECLARE_EXCEPTION(ESetupError, Exception);

// --- Task tree --------------------------------------------------------------

// Creates the folders the main program requires of a task (the list that
// SetTaskDirectories tests: the root, Data, Macro, Temp, Media, Report,
// Report\Work, System, System\Macro.sys and Users), with missing parents,
// and an empty table-definitions catalogue System\datadefs.xml when the task
// has none (the main program's task loading reads it). Raises ESetupError
// naming the first folder or file that could not be made, and for a path
// that is the root of the file system (RootPathMessage).
void CreateTaskTree(const AnsiString& path);
// True when the data path names the root of the file system ("c:\", "\",
// "/", "\tmp\.."): a task there would scatter its folders over the root.
bool IsFileSystemRoot(const AnsiString& path);
// The message that refuses such a data path.
AnsiString RootPathMessage(const AnsiString& path);
// The data path a new task is offered: a folder "task<N>" (the lowest N
// whose folder does not exist yet) under "zot/tasks" of the user's data
// folder ($XDG_DATA_HOME, else ~/.local/share), in the system's form.
AnsiString DefaultTaskDataPath();
// True when every folder of that list exists.
bool CheckTaskTree(const AnsiString& path);

// --- Task list ----------------------------------------------------------------

// Removes the task at `index` from the list.
void DeleteCompany(TCompanyList& list, int index);
// Index of the task whose data path equals `path`, both with a trailing
// backslash, compared without regard to case; -1 when none.
int FindCompanyByPath(const TCompanyList& list, const AnsiString& path);
// Writes the list: the tasks for all users to the machine's list, the
// others to the user's own (TCompanyList::SaveToRegistry). Raises
// ESetupError when a change of the machine's list is not the user's to make
// or a store cannot be written; a store not written keeps its list.
void SaveCompanyList(const TCompanyList& list);

// --- Task options (System\zot.ini) -------------------------------------------

// What the task settings dialog edits; the other keys of the file are kept.
struct TTaskOptions {
  std::array<AnsiString, 9> PageNames;
  bool QuickLoad = false;
  bool LoadStringResource = false;
  bool DeleteReportSource = true;
  int LORSMode = 2;  // 0..3
  bool RemoteSettings = false;
};

// The task's settings file: NormalDir(taskPath) + "System\zot.ini".
AnsiString TaskSettingsFile(const AnsiString& taskPath);
// Reads the file with the main program's reader (missing keys give its
// defaults) into the configuration record and returns the edited part.
TTaskOptions LoadTaskOptions(const AnsiString& taskPath);
// Puts `options` into the configuration record over what LoadTaskOptions
// read and writes every key with the main program's writer. An empty page
// name becomes "Все" for page 0 and "Закладка <n>" for the others; a mode
// outside 0..3 becomes 2. Raises ESetupError when the file cannot be written.
void SaveTaskOptions(const AnsiString& taskPath, const TTaskOptions& options);
// The page name stored for a typed one (the empty-name rule above).
AnsiString PageNameOrDefault(int index, const AnsiString& typed);

// --- Configuration archives ---------------------------------------------------

// Progress of a long operation: the caption of the step, the file being
// handled, the percentage. Any of them may be empty.
struct TSetupProgress {
  std::function<void(const AnsiString& caption)> OnStart;
  std::function<void()> OnStop;
  std::function<void(const AnsiString& fileName)> OnFile;
  std::function<void(int percent)> OnPercent;
};

// The archive file: `folder` (the program's own directory when empty) with a
// trailing backslash, then `archiveName` as given.
AnsiString ArchivePath(const AnsiString& archiveName, const AnsiString& folder);
// The message of a missing archive.
AnsiString MissingArchiveMessage(const AnsiString& archiveName);
// Installs a configuration archive into a task: creates the task tree,
// expands every entry under the task's root by its stored relative path
// (replacing files there), then rebuilds the task's module list from the
// module files now present. A kill on the way is finished or undone by
// RecoverInstalls at the next start or by the next install. An entry that would leave the task's tree, or a
// file that cannot be written, fails the whole expansion and leaves the
// tree's files as they were. Raises ESetupError for a missing archive (the
// tree stays created) and the archive layer's errors otherwise.
// Finishes or undoes the installs of archives into the listed tasks that a
// kill stopped on the way (the program calls it at start).
void RecoverInstalls();
void InstallArchive(const AnsiString& taskPath, const AnsiString& archiveName, const AnsiString& archiveFolder,
                    const TSetupProgress& progress = {});
// Rebuilds and writes the task's module list (Macro\Macros.xml) from its
// module files.
void RefreshModuleList(const AnsiString& taskPath, const TSetupProgress& progress = {});

// The archive's description: the text of its entry "zcfg.txt", "Без описания"
// when the entry is missing or empty. Raises EInvalidArchive for a file that
// is no archive, and the layer's errors for others.
AnsiString ReadArchiveDescription(const AnsiString& archivePath);

struct TArchiveInfo {
  AnsiString FileName;     // name only, as found
  AnsiString Description;  // zcfg.txt or "Без описания"
};
// The archives "zot*.zcf" of `folder` (the program's directory when empty)
// with their descriptions, in the order the directory gives them. A file
// that is not an archive is left out; its error goes to `onError`.
std::vector<TArchiveInfo> ScanArchives(const AnsiString& folder,
                                       const std::function<void(const AnsiString&)>& onError = {});

// --- Batch mode -----------------------------------------------------------------

// The command line's request: "-z" or "-Z" (case as typed), the task's data
// path and, optionally, the archive's name (default "zotxm.zcf").
struct TBatchRequest {
  AnsiString Path;
  AnsiString Archive;
};
// True when the arguments (without the program name) ask for the batch
// mode: exactly 2 or 3 of them, the first "-z" or "-Z".
bool ParseBatchCommandLine(const std::vector<AnsiString>& args, TBatchRequest& request);
// The work of the batch mode: finds the task of that data path in the task
// list or adds it (type local, the name given; to the machine's list when
// this user may write it, else to the user's own) and writes the list, then
// installs the archive from `archiveFolder` (the program's directory when
// empty). When the install fails, a task this call added is taken off the
// list again before the error goes on.
void CreateTaskFromCommandLine(const AnsiString& name, const AnsiString& path, const AnsiString& archive,
                               const AnsiString& archiveFolder = AnsiString(), const TSetupProgress& progress = {});
// The name of a task made by the batch mode.
AnsiString BatchTaskName();
