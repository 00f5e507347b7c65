// Compiling macro sources in the main program and preparing the demo task.

#include "shell/demotask.h"
#include "shell/demoreport.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bindings/registration.h"
#include "macro/compiler/compilefile.h"
#include "macro/compiler/compiler.h"
#include "macro/runtime/compilerhooks.h"
#include "platform/os/atomicfile.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/os/process.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/filer.h"
#include "platform/xml/xmltree.h"
#include "shell/core/companylist.h"
#include "shell/core/global.h"
#include "shell/core/globalstrings.h"
#include "shell/run_mac2.h"

namespace GS = GlobalStrings;
namespace fs = std::filesystem;

namespace {

AnsiString A(std::string_view s) { return AnsiString(s); }

// The text form of a module's form beside its source: "<name>.txt".
AnsiString TextFormFor(const AnsiString& sourcePath) { return ChangeFileExt(sourcePath, ".txt"); }

void WriteFileOrRaise(const AnsiString& path, std::string_view bytes) {
  if (!os::AtomicWriteFile(path, bytes)) throw EInOutError("Unable to write " + os::ShownPath(path));
}

std::string ReadNativeOrRaise(const fs::path& path) {
  std::string bytes;
  if (!os::ReadNativeFile(path.string(), bytes))
    throw EInOutError("Unable to read " + AnsiFromUtf8(path.string()));
  return bytes;
}

// Adds the task to the user's own task list unless a task of that path is
// listed already (in either list). The demo lives in the user's data
// folder, so it is the user's task even where the machine's list could be
// written.
void RegisterTask(const AnsiString& name, const AnsiString& path) {
  TCompanyList list;
  list.LoadFromRegistry();
  const AnsiString wanted = IncludeTrailingBackslash(path);
  for (int i = 0; i < list.Count(); ++i)
    if (SameText(IncludeTrailingBackslash(list.GetItem(i)->Path), wanted)) return;
  list.AddItem(name, path, 0, AnsiString(), false);
  list.SaveToRegistry();
}

// The pages of the sources' Media folder into the task's Media folder (XML
// pages converted to Windows-1251); with onlyMissing, pages the task has
// stay as they are.
void InstallDemoPages(const AnsiString& root, const fs::path& examples, bool onlyMissing) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(examples / "Media", ec)) {
    if (!entry.is_regular_file()) continue;
    const AnsiString target = root + A(GS::MediaFolder) + "\\" + os::PathFromNative(entry.path().filename().string());
    if (onlyMissing && FileExists(target)) continue;
    const std::string bytes = ReadNativeOrRaise(entry.path());
    WriteFileOrRaise(target, entry.path().extension() == ".xml" ? AnsiFromUtf8(bytes) : AnsiString(bytes));
  }
}

}  // namespace

void WriteModuleList(const AnsiString& taskDir) {
  const AnsiString macroDir = IncludeTrailingBackslash(taskDir) + A(GS::MacroFolder) + "\\";
  std::vector<std::string> files;
  const fs::path native = os::ResolvePath(macroDir);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(native, ec))
    if (entry.is_regular_file() && SameText(os::PathFromNative(entry.path().extension().string()), A(GS::ExtModule)))
      files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  TXMLTree tree("Windows-1251");
  TXMLTag* macros = tree.Items()->Add(A(GS::XmlConfig))->Items()->Add(A(GS::XmlMacros));
  for (const std::string& file : files) {
    const AnsiString name = os::PathFromNative(file);
    AnsiString title;
    int listCode = 0;
    // a module that does not read is left out, as the scan leaves it
    if (!ReadModuleListEntry(macroDir + name, title, listCode) || title.empty()) continue;
    TXMLTag* tag = macros->Items()->Add(A(GS::XmlMacro));
    tag->Value = title;
    tag->Attr()->Add(A(GS::XmlFileName), name);
    tag->Attr()->Add(A(GS::XmlListCode), IntToStr(listCode));
  }
  tree.SaveToFile(macroDir + A(GS::MacrosXmlFile));
}

AnsiString DemoTaskName() { return A(CP1251("Демонстрация")); }

AnsiString DefaultDemoTaskDir() {
  fs::path base;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) base = data;
  else if (const char* home = std::getenv("HOME"); home && *home) base = fs::path(home) / ".local" / "share";
  else base = fs::temp_directory_path();
  return os::PathFromNative((base / "zot" / "demo").string());
}

bool CompileMacroSource(const AnsiString& sourcePath, const AnsiString& modulePath, AnsiString& error) {
  try {
    const AnsiString textForm = TextFormFor(sourcePath);
    if (FileExists(textForm)) {
      // The compiler reads the binary form beside the source; the loader
      // reads it beside the module under the same name.
      TFileStream text(textForm, fmOpenRead);
      TMemoryStream binary;
      ObjectTextToResource(text, binary);
      const std::string bytes(static_cast<const char*>(binary.Memory()), static_cast<std::size_t>(binary.Size()));
      const AnsiString formFile = FormFileFor(sourcePath);
      WriteFileOrRaise(formFile, bytes);
      WriteFileOrRaise(ExtractFilePath(modulePath) + ExtractFileName(formFile), bytes);
    }
    TCompileFileOptions options;
    options.Debug = true;
    options.SystemDir = LocalConfig.Directories.SysMacDir();
    options.UserDir = LocalConfig.Directories.UserMacDir();
    options.Register = [](Compiler& c) {
      RegisterCompilerLibraries(&c, true);
      InstallCompilerHooks(c);
    };
    if (!CompileSourceFile(sourcePath, modulePath, options)) {
      error = "No code: " + sourcePath;
      return false;
    }
    return true;
  } catch (const Exception& e) {
    error = e.Message;
    return false;
  }
}

std::string ProgramHelpPagesDir() {
  return (fs::path(os::NativePath(os::ProgramDir())) / ".." / "share" / "help" / "Media").lexically_normal().string();
}

int InstallHelpPages(const AnsiString& taskDir, const std::string& pagesDir) {
  std::error_code ec;
  if (pagesDir.empty() || !fs::is_directory(pagesDir, ec)) return 0;
  const AnsiString media = IncludeTrailingBackslash(taskDir) + "Media";
  if (!ForceDirectories(media)) throw EInOutError("Unable to create directory " + os::ShownPath(media));
  const fs::path to = os::ResolvePath(media);
  int copied = 0;
  for (const auto& entry : fs::directory_iterator(pagesDir)) {
    if (!entry.is_regular_file()) continue;
    fs::copy_file(entry.path(), to / entry.path().filename(), fs::copy_options::overwrite_existing);
    ++copied;
  }
  return copied;
}

bool PrepareDemoTask(const AnsiString& taskDir, const AnsiString& examplesDir) {
  const AnsiString root = IncludeTrailingBackslash(taskDir);
  const AnsiString usersFile = root + A(GS::UsersFolder) + "\\" + A(GS::UsersIniFile);
  if (FileExists(usersFile)) {
    InstallHelpPages(taskDir, ProgramHelpPagesDir());
    // A demo task of an earlier set-up gets what it lacks: its module list
    // and pages; nothing there is replaced.
    if (!FileExists(root + A(GS::MacroFolder) + "\\" + A(GS::MacrosXmlFile))) WriteModuleList(taskDir);
    ForceDirectories(root + A(GS::MediaFolder));
    InstallDemoPages(root, os::ResolvePath(examplesDir), true);
    RegisterTask(DemoTaskName(), ExcludeTrailingBackslash(taskDir));
    return false;
  }

  for (const char* sub :
       {"Data", "Macro", "Media", "Report\\Work", "Temp", "System\\Macro.sys", "Users\\User1\\Macro.sys"})
    if (!ForceDirectories(root + sub)) throw EInOutError("Unable to create directory " + os::ShownPath(root + sub));

  const fs::path examples = os::ResolvePath(examplesDir);
  auto utf8File = [&](const char* name) { return AnsiFromUtf8(ReadNativeOrRaise(examples / name)); };
  WriteFileOrRaise(root + "System\\" + A(GS::DataDefsXmlFile), utf8File("datadefs.xml"));
  WriteFileOrRaise(root + "Users\\User1\\" + A(GS::MenuIniFile), utf8File("Menu.ini"));

  // Every source of the folder, in name order: modules named ZK_* are the
  // task's system modules (System\Macro.sys), the others go to Macro.
  std::vector<fs::path> sources;
  for (const auto& entry : fs::directory_iterator(examples))
    if (entry.is_regular_file() && entry.path().extension() == ".z") sources.push_back(entry.path());
  std::sort(sources.begin(), sources.end());
  const AnsiString staging = root + "Temp\\";
  for (const fs::path& source : sources) {
    const AnsiString name = os::PathFromNative(source.stem().string());
    const AnsiString stagedSource = staging + name + ".z";
    WriteFileOrRaise(stagedSource, AnsiFromUtf8(ReadNativeOrRaise(source)));
    const fs::path textForm = fs::path(source).replace_extension(".txt");
    if (fs::exists(textForm)) WriteFileOrRaise(staging + name + ".txt", AnsiFromUtf8(ReadNativeOrRaise(textForm)));
    const bool system = name.compare(0, 3, "ZK_") == 0;
    const AnsiString moduleFile = root + (system ? "System\\Macro.sys\\" : "Macro\\") + name + A(GS::ExtModule);
    AnsiString error;
    if (!CompileMacroSource(stagedSource, moduleFile, error)) throw Exception(name + ": " + error);
  }

  WriteDemoReportTemplate(root + "Macro\\PEOPLE.rvf");
  InstallHelpPages(taskDir, ProgramHelpPagesDir());

  // The launchers' module list, as the settings program's scan writes it,
  // and the task's pages.
  WriteModuleList(taskDir);
  InstallDemoPages(root, examples, false);

  // One user without a password, so the log-in is skipped. The users file
  // comes last: it marks the task as complete.
  AnsiString users = "[Users]\r\nUserCount=1\r\n\r\n[User_1]\r\nName=" + A(CP1251("Демо")) +
                     "\r\nPassword=\r\nDirectory=1\r\nID=1\r\n";
  WriteFileOrRaise(usersFile, users);
  RegisterTask(DemoTaskName(), ExcludeTrailingBackslash(taskDir));
  return true;
}
