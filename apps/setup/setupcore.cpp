// Task tree, task list writer, task options, archives and the batch mode.

#include "apps/setup/setupcore.h"

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "apps/setup/macrolist.h"
#include "platform/db/settle.h"
#include "platform/os/atomicfile.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/os/process.h"
#include "platform/packs/compress/compress.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/sysutils.h"
#include "shell/core/companylist.h"
#include "shell/core/global.h"
#include "shell/core/globalstrings.h"
#include "shell/core/locusers.h"

namespace GS = GlobalStrings;

namespace {

AnsiString A(std::string_view s) { return AnsiString(s); }

// The task directories of the configuration record for `path`, computed by
// the main program's own routine; the record is left as it was.
_Directories TaskDirectories(const AnsiString& path, bool* complete) {
  const _Directories saved = LocalConfig.Directories;
  const bool all = SetTaskDirectories(path);
  _Directories dirs = LocalConfig.Directories;
  LocalConfig.Directories = saved;
  if (complete) *complete = all;
  return dirs;
}

}  // namespace

// --- Task tree --------------------------------------------------------------

bool IsFileSystemRoot(const AnsiString& path) {
  namespace fs = std::filesystem;
  const std::string native = os::NativePath(path);
  if (native.empty() || native[0] != '/') return false;
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(fs::path(os::ResolvePath(path)), ec);
  if (ec) resolved = fs::path(native).lexically_normal();
  return resolved == resolved.root_path();
}

AnsiString RootPathMessage(const AnsiString& path) {
  return AnsiString(CP1251("Путь к данным задачи не может быть корневым каталогом файловой системы: ")) +
         ShownPath(path) + AnsiString(CP1251(". Выберите для задачи отдельный каталог."));
}

AnsiString DefaultTaskDataPath() {
  namespace fs = std::filesystem;
  fs::path base;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) base = data;
  else if (const char* home = std::getenv("HOME"); home && *home) base = fs::path(home) / ".local" / "share";
  else base = fs::temp_directory_path();
  base = base / "zot" / "tasks";
  std::error_code ec;
  for (int n = 1;; ++n) {
    const fs::path dir = base / ("task" + std::to_string(n));
    if (!fs::exists(dir, ec)) return os::PathFromNative(dir.string());
  }
}

void CreateTaskTree(const AnsiString& path) {
  if (IsFileSystemRoot(path)) throw ESetupError(RootPathMessage(path));
  const _Directories dirs = TaskDirectories(path, nullptr);
  // Root first, then the folders in the order the main program lists them.
  for (int i = 0; i <= 9; ++i) {
    const AnsiString& dir = dirs.Dirs[static_cast<std::size_t>(i)];
    if (!DirectoryExists(dir) && !ForceDirectories(dir))
      throw ESetupError(AnsiString(CP1251("Не удалось создать каталог ")) + ShownPath(ExcludeTrailingBackslash(dir)));
  }
  // The main program loads the task's table definitions at every start: a
  // new task gets the empty catalogue, a configuration may replace it.
  const AnsiString defs = dirs.SystemDir() + A(GS::DataDefsXmlFile);
  if (!FileExists(defs) &&
      !os::AtomicWriteFile(defs,
                           "<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\r\n<TableDefs>\r\n</TableDefs>\r\n"))
    throw ESetupError(AnsiString(CP1251("Не удалось записать файл ")) + ShownPath(defs));
}

bool CheckTaskTree(const AnsiString& path) {
  bool complete = false;
  TaskDirectories(path, &complete);
  return complete;
}

// --- Task list ----------------------------------------------------------------

void DeleteCompany(TCompanyList& list, int index) { list.Delete(index); }

int FindCompanyByPath(const TCompanyList& list, const AnsiString& path) {
  const AnsiString wanted = IncludeTrailingBackslash(path);
  for (int i = 0; i < list.Count(); ++i)
    if (AnsiCompareText(IncludeTrailingBackslash(list.GetItem(i)->Path), wanted) == 0) return i;
  return -1;
}

void SaveCompanyList(const TCompanyList& list) {
  try {
    list.SaveToRegistry();
  } catch (const ETaskListError& e) {
    throw ESetupError(e.Message);
  }
}

// --- Task options ---------------------------------------------------------------

AnsiString TaskSettingsFile(const AnsiString& taskPath) {
  return NormalDir(taskPath) + A(GS::SystemFolder) + "\\" + A(GS::ZotIniFile);
}

AnsiString PageNameOrDefault(int index, const AnsiString& typed) {
  if (!typed.empty()) return typed;
  if (index == 0) return A(GS::AllPagesName);
  return A(GS::DefaultPageName) + IntToStr(index);
}

TTaskOptions LoadTaskOptions(const AnsiString& taskPath) {
  // A file that cannot be read leaves the record's fields; start from the
  // main program's defaults so one task's options never show for another.
  _LocalConfig& c = LocalConfig;
  for (int i = 0; i < _MacroPageNames::kCount; ++i)
    c.MacroPageNames.Names[static_cast<std::size_t>(i)] = A(GS::DefaultPageName) + IntToStr(i);
  c.QuickLoad = false;
  c.LoadStringResource = false;
  c.DeleteReportSource = true;
  c.LORSMode = 2;
  c.RemoteSettings = false;
  c.LocalRightsAndUsers = false;
  c.ShowDynamicTips = true;
  c.DynamicTipsSpeed = 2;
  c.ShowActivePanel = false;
  ReadTaskSettings(TaskSettingsFile(taskPath));
  TTaskOptions o;
  for (int i = 0; i < _MacroPageNames::kCount; ++i)
    o.PageNames[static_cast<std::size_t>(i)] = c.MacroPageNames.Names[static_cast<std::size_t>(i)];
  o.QuickLoad = c.QuickLoad;
  o.LoadStringResource = c.LoadStringResource;
  o.DeleteReportSource = c.DeleteReportSource;
  o.LORSMode = c.LORSMode;
  o.RemoteSettings = c.RemoteSettings;
  return o;
}

void SaveTaskOptions(const AnsiString& taskPath, const TTaskOptions& o) {
  _LocalConfig& c = LocalConfig;
  for (int i = 0; i < _MacroPageNames::kCount; ++i)
    c.MacroPageNames.Names[static_cast<std::size_t>(i)] =
        PageNameOrDefault(i, o.PageNames[static_cast<std::size_t>(i)]);
  c.QuickLoad = o.QuickLoad;
  c.LoadStringResource = o.LoadStringResource;
  c.DeleteReportSource = o.DeleteReportSource;
  c.LORSMode = (o.LORSMode < 0 || o.LORSMode > 3) ? 2 : o.LORSMode;
  c.RemoteSettings = o.RemoteSettings;
  const AnsiString file = TaskSettingsFile(taskPath);
  if (!DirectoryExists(ExtractFilePath(file)) || !WriteTaskSettings(file))
    throw ESetupError(AnsiString(CP1251("Не удалось записать настройки задачи в файл ")) + ShownPath(file));
}

// --- Archives -------------------------------------------------------------------

AnsiString ArchivePath(const AnsiString& archiveName, const AnsiString& folder) {
  const AnsiString dir = folder.empty() ? os::ProgramDir() : IncludeTrailingBackslash(folder);
  return dir + archiveName;
}

AnsiString MissingArchiveMessage(const AnsiString& archiveName) {
  return AnsiString(CP1251("Не возможно создать базовую кофигурацию, отсутствует файл '")) + archiveName + "'";
}

namespace {

// The expander of configuration archives. File errors raise: an entry that
// would leave the task's tree or a file that cannot be written stops the
// expansion, which then leaves the tree as it was.
void SetUpExpander(TCompress& c, const AnsiString& target, const TSetupProgress& progress) {
  c.MakeDirectories = true;
  c.ExceptionOnFileError = true;
  c.Key = 0;
  c.CheckSpaceBeforeExpand = false;
  c.TargetPath = target;
  // A table file of the task is replaced only while no one has it open (a
  // running main program keeps its tables open).
  c.OnReplaceFile = dbe::ReplaceTableFileHold;
  if (progress.OnPercent) c.OnShowProgress = [&progress](int& percent) { progress.OnPercent(percent); };
  if (progress.OnFile)
    c.OnCheckFile = [&progress](AnsiString& fileName, TCProcessMode) { progress.OnFile(fileName); };
}

// Runs `work` between OnStart and OnStop (OnStop also after an exception).
template <class Work>
void WithProgress(const TSetupProgress& progress, const AnsiString& caption, Work work) {
  if (progress.OnStart) progress.OnStart(caption);
  try {
    work();
  } catch (...) {
    if (progress.OnStop) progress.OnStop();
    throw;
  }
  if (progress.OnStop) progress.OnStop();
}

// Creates the folders Users\User<N>\Macro.sys of the users that the task's
// users file lists: an archive carries files, and the main program refuses
// a user whose folder is missing.
void CreateUserFolders(const AnsiString& taskPath) {
  TLocUserList users;
  users.FolderPath = taskPath;
  if (!FileExists(users.UsersFileName())) return;
  users.LoadFromFile();
  for (int i = 0; i < users.Count(); ++i) {
    const int n = users.GetItem(i)->Directory;
    if (n <= 0 || n > 999) continue;
    const AnsiString dir = NormalDir(taskPath) + A(GS::UserFolderPrefix) + IntToStr(n) + "\\" + A(GS::MacroSysFolder);
    if (!DirectoryExists(dir) && !ForceDirectories(dir))
      throw ESetupError(AnsiString(CP1251("Не удалось создать каталог ")) + ShownPath(dir));
  }
}

}  // namespace

void RecoverInstalls() {
  TCompanyList list;
  list.LoadFromRegistry();
  for (int i = 0; i < list.Count(); ++i) {
    try {
      TCompress::RecoverExpand(IncludeTrailingBackslash(list.GetItem(i)->Path));
    } catch (...) {
      // A task that cannot be reached now is finished by its next install.
    }
  }
}

void InstallArchive(const AnsiString& taskPath, const AnsiString& archiveName, const AnsiString& archiveFolder,
                    const TSetupProgress& progress) {
  CreateTaskTree(taskPath);
  const AnsiString archive = ArchivePath(archiveName, archiveFolder);
  if (!FileExists(archive)) throw ESetupError(MissingArchiveMessage(archiveName));
  WithProgress(progress, AnsiString(CP1251("Копирование конфигурации или обновления...")), [&] {
    TCompress expander(nullptr);
    SetUpExpander(expander, IncludeTrailingBackslash(taskPath), progress);
    TStringList files;
    try {
      expander.ScanCompressedFile(archive, &files);
      expander.ExpandFiles(archive, &files);
    } catch (...) {
      TCompress::FreeFileList(&files);
      throw;
    }
    TCompress::FreeFileList(&files);
  });
  CreateUserFolders(taskPath);
  RefreshModuleList(taskPath, progress);
}

void RefreshModuleList(const AnsiString& taskPath, const TSetupProgress& progress) {
  WithProgress(progress, AnsiString(CP1251("Обновление списка макро приложений...")), [&] {
    TMacroList list;
    list.TaskPath = taskPath;
    list.OnFile = progress.OnFile;
    list.OnProgress = progress.OnPercent;
    list.ScanModules();
    list.SaveToXml();
  });
}

AnsiString ReadArchiveDescription(const AnsiString& archivePath) {
  AnsiString description = AnsiString(CP1251("Без описания"));
  TCompress reader(nullptr);
  reader.ExceptionOnFileError = false;
  TStringList files;
  reader.ScanCompressedFile(archivePath, &files);
  TCompress::FreeFileList(&files);
  TMemoryStream text;
  if (reader.ExpandStreamFromArchive(archivePath, &text, A(GS::ConfigDescFile)) && !text.DataString().empty())
    description = text.DataString();
  return description;
}

std::vector<TArchiveInfo> ScanArchives(const AnsiString& folder,
                                       const std::function<void(const AnsiString&)>& onError) {
  const AnsiString dir = folder.empty() ? os::ProgramDir() : IncludeTrailingBackslash(folder);
  std::vector<TArchiveInfo> found;
  TSearchRec rec;
  for (int rc = FindFirst(dir + A(GS::ConfigArchiveMask), faReadOnly | faArchive, rec); rc == 0; rc = FindNext(rec)) {
    bool listed = false;
    for (const TArchiveInfo& a : found) listed = listed || a.FileName == rec.Name;
    if (listed) continue;
    TArchiveInfo info;
    info.FileName = rec.Name;
    try {
      info.Description = ReadArchiveDescription(dir + rec.Name);
    } catch (const EInvalidArchive& e) {
      if (onError) onError(e.Message);
      continue;
    } catch (const Exception& e) {
      if (onError) onError(e.Message);
      if (info.Description.empty()) info.Description = AnsiString(CP1251("Без описания"));
    }
    found.push_back(std::move(info));
  }
  FindClose(rec);
  return found;
}

// --- Batch mode -----------------------------------------------------------------

AnsiString BatchTaskName() { return AnsiString(CP1251("Без имени")); }

bool ParseBatchCommandLine(const std::vector<AnsiString>& args, TBatchRequest& request) {
  if (args.size() != 2 && args.size() != 3) return false;
  if (args[0] != "-z" && args[0] != "-Z") return false;
  request.Path = args[1];
  request.Archive = args.size() == 3 ? args[2] : A(GS::XmConfigArchive);
  return true;
}

void CreateTaskFromCommandLine(const AnsiString& name, const AnsiString& path, const AnsiString& archive,
                               const AnsiString& archiveFolder, const TSetupProgress& progress) {
  if (IsFileSystemRoot(path)) throw ESetupError(RootPathMessage(path));
  TCompanyList list;
  list.LoadFromRegistry();
  const bool added = FindCompanyByPath(list, path) < 0;
  if (added) {
    list.AddItem(name, path, ctLocal, AnsiString(), MayWriteMachineTaskList());
    SaveCompanyList(list);
  }
  try {
    InstallArchive(path, archive, archiveFolder, progress);
  } catch (...) {
    // A failed install leaves no task behind: the entry this run added goes
    // again (the folders made stay, as for any install). The entry is made
    // first so that an install killed on the way is still finished at the
    // next start (RecoverInstalls).
    if (added) {
      TCompanyList now;
      now.LoadFromRegistry();
      if (const int at = FindCompanyByPath(now, path); at >= 0) {
        now.Delete(at);
        SaveCompanyList(now);
      }
    }
    throw;
  }
}
