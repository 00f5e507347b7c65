// The compiler program's work without its windows: the title rule, search,
// the compile command with its result listings, compile-all lists, the
// definitions file of the built-in functions and the settings file. The
// windows (mainwindow.h) call these and show what they return.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "apps/compiler/sourcefile.h"
#include "platform/rtl/ansistring.h"

class Compiler;
class TIniFile;

namespace zotcomp {

// Texts of the program (cp1251).
inline constexpr std::string_view kAppTitle = CP1251("Компилятор.ЗОТ");
inline constexpr std::string_view kNoName = "noname.z";
inline constexpr std::string_view kSaveChanges = CP1251("Сохранить изменения?");
inline constexpr std::string_view kTextNotFound = CP1251("Текст не найден");
inline constexpr std::string_view kCompiled = CP1251("Компиляция успешна");
inline constexpr std::string_view kAllCompiled = CP1251("Компиляция завершена");
inline constexpr std::string_view kDataSaved = CP1251("Данные сохранены");
inline constexpr std::string_view kLoadFirst = "Load macro file at first";
inline constexpr std::string_view kMetaDefs = "metadefs.xml";

// "Компилятор.ЗОТ" for an empty name, else "Компилятор.ЗОТ (<name>)".
AnsiString TitleFor(const AnsiString& fileName);
// A file is unnamed exactly when its whole name is "noname.z".
bool IsUnnamed(const AnsiString& fileName);
// A directory with a trailing backslash; empty stays empty.
AnsiString NormalDir(const AnsiString& dir);

// The first occurrence of `what` in `text` at or after `start`, letter case
// ignored (cp1251 rules) unless matchCase; -1 when none, when `what` is empty
// or when `start` is at or past the end.
int FindFrom(const AnsiString& text, const AnsiString& what, int start, bool matchCase);

// The four settings of the program.
struct TCompSettings {
  AnsiString WorkDir;
  AnsiString SystemDir;
  AnsiString UserDir;
  bool ExtraInfo = false;
};

// Reads "Directories" / "WorkDir", "SystemDir", "UserDir" and "Options" /
// "ExtraInfo" (defaults: empty, false).
TCompSettings LoadSettings(TIniFile& ini);
// Writes the same keys, empty values and ExtraInfo 0 included.
void SaveSettings(TIniFile& ini, const TCompSettings& settings);
// The settings file: the program file's name with ".INI", beside it when
// this user may write there, else in the user's configuration folder
// (seeded from the file beside the program when there is one).
AnsiString SettingsFileFor(const AnsiString& programPath);

// Paths of one compile, from the current file name.
struct TCompilePaths {
  AnsiString WorkDir;     // the source's own directory (with backslash), empty for "noname.z"
  AnsiString FormFile;
  AnsiString ModuleFile;
  AnsiString SystemDir;   // setting, or WorkDir when the setting is empty
  AnsiString UserDir;
};
TCompilePaths PathsFor(const AnsiString& fileName, const TCompSettings& settings);

// Outcome of one compile.
struct TCompileResult {
  bool Ok = false;
  bool LoadError = false;          // the module reader's error rather than a compile error
  AnsiString Message;              // the error's text
  std::vector<AnsiString> ErrorLines;  // the text, one item per line
  int ErrorPos = -1;               // source offset of a compile error; -1 none
  int Line = 0, Column = 0;        // the compiler's own line and column of the error
  AnsiString ModuleFile;
  // The result dialog's lists, filled on success when asked for.
  std::vector<AnsiString> OpLines, VarLines;
};

struct TCompileRequest {
  AnsiString Text;       // the editor's text (lines joined by CR LF)
  AnsiString FileName;   // the current file name: where the module and form go
  TCompSettings Settings;
  bool IgnoreVersions = false;  // imported modules of other versions are accepted
  bool Listings = false;        // fill OpLines and VarLines
};

// Compiles the text into the module file beside FileName with the debug
// section. The module reaches its file through a temporary file and a
// rename, so a failed compile leaves an existing module as it was. Compile
// and load errors come back in the result; a module that cannot be written
// raises the file error.
TCompileResult CompileText(const TCompileRequest& request);

// Fills every table of a compiler from all macro libraries, as the main
// program fills its run time (the same hub, every function included), and
// installs the module import hooks.
void RegisterLibraries(Compiler& compiler);

// The listings of the result dialog, from a compiler that compiled.
std::vector<AnsiString> OpListing(const Compiler& compiler);
std::vector<AnsiString> VarsListing(const Compiler& compiler);
// Name of an opcode in the listing; empty beyond the 72 names.
AnsiString OpcodeName(int opcode);
// Writes lines (CR LF) to a file, overwriting it.
void WriteLines(const AnsiString& fileName, const std::vector<AnsiString>& lines);

// --- Definitions file ------------------------------------------------------

// "mdefs" + version + "_" + count + ".xml".
AnsiString DefinitionsFileName(int version, int count);
// Writes the definitions file of a compiler's filled table. `build` is the
// program's version text; the attribute is left out when it is empty.
void SaveDefinitions(const AnsiString& fileName, const Compiler& compiler, const AnsiString& build);
// The menu command's work in directory `dir` ("" = current directory):
// deletes "metadefs.xml" there, fills a fresh compiler from all libraries
// and writes its definitions file; returns the file's path.
AnsiString WriteDefinitionsFile(const AnsiString& dir, const AnsiString& build);

// --- Compile-all lists -------------------------------------------------------

struct TListEntry {
  AnsiString Name;
  bool Checked = false;
};

// The "*.Z" files of a directory (plain files: read-only, hidden and system
// files and directories left out), unchecked, in the order found.
std::vector<TListEntry> ScanDirectory(const AnsiString& dir);
// ".zml" list files: "Macros" / "MacroCount", "FileName_<i>", "Enabled_<i>"
// (i from 1), written key by key without erasing the file first.
void SaveList(const AnsiString& fileName, const std::vector<TListEntry>& entries);
std::vector<TListEntry> LoadList(const AnsiString& fileName);

// Compiles the checked entries of a directory in list order, stopping at the
// first compile or load error. Each file is read as the editor reads it
// (sourcefile.h); `before` runs before its compile with its full path, its
// text and format (the window shows the file). A file whose encoding the
// compiler refuses ends the run with that error, its path in front, without
// `before`. Returns the failed result, or an Ok result when every checked
// file compiled. A file that cannot be read raises the file error.
TCompileResult CompileAll(
    const AnsiString& dir, const std::vector<TListEntry>& entries, const TCompSettings& settings,
    bool ignoreVersions,
    const std::function<void(const AnsiString& path, const AnsiString& text, const TSourceFormat& format)>& before);

// Reads a text file whole (cp1251).
AnsiString ReadTextFile(const AnsiString& fileName);

}  // namespace zotcomp
