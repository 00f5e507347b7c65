// zotmkcfg, a build tool: writes the standard configuration archive
// "zotxm.zcf" that the settings program installs (batch mode, task wizard).
//   zotmkcfg ARCHIVE SOURCES [EXTRA[=FOLDER] ...]
// SOURCES is the demo task's source folder (examples/demo): its modules are
// compiled, its forms, menu, table definitions and report template written
// into a task tree exactly as the main program's demo set-up does, and the
// task's module list is written by the settings program's own module scan.
// Each EXTRA is a folder whose files are merged into the tree: under the
// task folder FOLDER (a relative path such as "Media") or at the task's
// root when "=FOLDER" is left out; later folders replace earlier files.
// The tree's files go into ARCHIVE with their paths relative to the task,
// together with the description "zcfg.txt". The staging folder's temporary
// files (the task's Temp folder) are left out. Exit code 0 on success.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/setup/setupcore.h"
#include "bindings/registration.h"
#include "platform/os/atomicfile.h"
#include "platform/os/paths.h"
#include "platform/packs/compress/compress.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stringlist.h"
#include "platform/vcl/forms.h"
#include "shell/core/globalstrings.h"
#include "shell/demotask.h"

namespace fs = std::filesystem;
namespace GS = GlobalStrings;

namespace {

// The text the configuration wizard shows for the archive (Windows-1251).
constexpr const char* kDescription =
    "Стандартная конфигурация ЗОТ\r\n"
    "Демонстрационная задача: стартовый модуль, модули с формами \"Пример\", таблица примера, "
    "отчет примера с шаблоном, меню пользователя \"Демо\" (без пароля), список Модулей.ЗОТ и "
    "пустой каталог описаний таблиц.\r\n"
    "Подходит для новой задачи; установка в существующую задачу заменяет ее модули, меню и "
    "список пользователей.";

[[noreturn]] void Fail(const std::string& text) { throw std::runtime_error(text); }

// Copies the files under `from` into `to`, replacing files there.
void MergeFolder(const fs::path& from, const fs::path& to) {
  if (!fs::is_directory(from)) Fail("not a folder: " + from.string());
  for (const auto& e : fs::recursive_directory_iterator(from)) {
    const fs::path target = to / fs::relative(e.path(), from);
    if (e.is_directory()) fs::create_directories(target);
    else if (e.is_regular_file()) {
      fs::create_directories(target.parent_path());
      fs::copy_file(e.path(), target, fs::copy_options::overwrite_existing);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: zotmkcfg ARCHIVE SOURCES [EXTRA[=FOLDER] ...]\n", stderr);
    return 2;
  }
  const fs::path archive = fs::absolute(argv[1]);
  const fs::path staging = archive.parent_path() / (archive.filename().string() + ".tree");
  std::error_code ec;
  fs::remove_all(staging, ec);
  fs::create_directories(staging);
  // The demo set-up lists its task in the registry: a store of the staging
  // folder's own keeps the build away from the user's and the machine's.
  const std::string store = (staging.parent_path() / (archive.filename().string() + ".registry")).string();
  fs::remove(store, ec);
  setenv("ZOT_REGISTRY", store.c_str(), 1);
  setenv("ZOT_MACHINE_REGISTRY", store.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  InitApplication(argc, argv);
  os::InstallFileNameMapper();
  RegisterVclClasses();
  RegisterStreamableClasses();
  int rc = 0;
  try {
    const AnsiString task = os::PathFromNative(staging.string());
    CreateTaskTree(task);
    PrepareDemoTask(task, os::PathFromNative(fs::absolute(argv[2]).string()));
    for (int i = 3; i < argc; ++i) {
      std::string extra = argv[i];
      if (extra.empty()) continue;
      std::string folder;
      if (const auto eq = extra.find('='); eq != std::string::npos) {
        folder = extra.substr(eq + 1);
        extra.resize(eq);
      }
      const fs::path into = (staging / fs::path(folder)).lexically_normal();
      if (folder.find("..") != std::string::npos || fs::path(folder).is_absolute())
        Fail("the folder must lie inside the task: " + folder);
      MergeFolder(extra, into);
    }
    // The staged sources and form files of the compile are no part of a task.
    for (const auto& e : fs::directory_iterator(staging / "Temp")) fs::remove_all(e.path());
    RefreshModuleList(task);
    if (!os::AtomicWriteFile(task + "\\" + AnsiString(GS::ConfigDescFile), AnsiFromUtf8(kDescription)))
      Fail("cannot write the description");

    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(staging))
      if (e.is_regular_file()) names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    TStringList files;
    for (const std::string& n : names) files.Add(os::PathFromNative(n));
    const fs::path partial = archive.string() + ".part";
    fs::remove(partial, ec);
    TCompress writer(nullptr);
    writer.TargetPath = IncludeTrailingBackslash(task);
    writer.CompressFiles(os::PathFromNative(partial.string()), &files, coLZH5);
    fs::rename(partial, archive);
    std::printf("%s: %d files\n", archive.string().c_str(), files.Count());
  } catch (const std::exception& e) {
    const auto* ex = dynamic_cast<const Exception*>(&e);
    std::fprintf(stderr, "zotmkcfg: %s\n", Utf8FromAnsi(ex ? ex->Message : AnsiString(e.what())).c_str());
    rc = 1;
  }
  DoneApplication();
  fs::remove_all(staging, ec);
  fs::remove(store, ec);
  return rc;
}
