// The compiler program's commands without windows.
#include "apps/compiler/compilecore.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "bindings/registration.h"
#include "macro/common/moduleformat.h"
#include "macro/compiler/compiler.h"
#include "macro/runtime/compilerhooks.h"
#include "macro/runtime/modulelist.h"
#include "macro/runtime/rres.h"
#include "platform/os/atomicfile.h"
#include "platform/os/files.h"
#include "platform/os/inifile.h"
#include "platform/os/paths.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/sysconst.h"
#include "platform/rtl/sysutils.h"
#include "platform/xml/xmltree.h"

namespace zotcomp {

// Turns macro sources into module files and handles the settings, lists and definitions file
// around that work. CompileText is the centre: PathsFor derives its paths, RegisterLibraries fills
// a fresh compiler, and the module is built in memory before it goes to disk. CompileAll reads the
// checked entries of a list and hands them to CompileText until one fails. Both report a compile
// error as a TCompileResult filled by FailWith, while file errors travel as exceptions. The
// functions share no changing state, so a call depends on its arguments and on the files it
// touches.
AnsiString TitleFor(const AnsiString& fileName) {
  if (fileName.empty()) return AnsiString(kAppTitle);
  return AnsiString(kAppTitle) + " (" + fileName + ")";
}

bool IsUnnamed(const AnsiString& fileName) { return fileName == kNoName; }

// Empty stays empty because a lone backslash would name the root of the drive instead of the
// current directory. Callers can therefore append a file name to the result without a test of
// their own.
AnsiString NormalDir(const AnsiString& dir) {
  if (dir.empty()) return dir;
  return IncludeTrailingBackslash(dir);
}

int FindFrom(const AnsiString& text, const AnsiString& what, int start, bool matchCase) {
  if (what.empty() || start < 0 || start >= static_cast<int>(text.size())) return -1;
  // Both sides are raised to upper case, one byte per character in cp1251, so an offset found in
  // the copy is valid in the original text. Searching "abcABC" for "abc" from 1 gives 3 here, and
  // -1 with matchCase.
  const AnsiString hay = matchCase ? text : AnsiUpperCase(text);
  const AnsiString needle = matchCase ? what : AnsiUpperCase(what);
  const std::size_t at = hay.find(needle, static_cast<std::size_t>(start));
  return at == AnsiString::npos ? -1 : static_cast<int>(at);
}

// --- Settings ------------------------------------------------------------------

TCompSettings LoadSettings(TIniFile& ini) {
  TCompSettings s;
  s.WorkDir = ini.ReadString("Directories", "WorkDir", "");
  s.SystemDir = ini.ReadString("Directories", "SystemDir", "");
  s.UserDir = ini.ReadString("Directories", "UserDir", "");
  s.ExtraInfo = ini.ReadBool("Options", "ExtraInfo", false);
  return s;
}

// Section and key names must stay equal to those in LoadSettings, or a saved value comes back as
// its default.
void SaveSettings(TIniFile& ini, const TCompSettings& s) {
  ini.WriteString("Directories", "WorkDir", s.WorkDir);
  ini.WriteString("Directories", "SystemDir", s.SystemDir);
  ini.WriteString("Directories", "UserDir", s.UserDir);
  ini.WriteBool("Options", "ExtraInfo", s.ExtraInfo);
}

// The path returned may name a file that does not exist yet: neither a missing installed file nor
// a failed copy is reported, and LoadSettings then falls back on its defaults.
AnsiString SettingsFileFor(const AnsiString& programPath) {
  const AnsiString beside = ChangeFileExt(programPath, ".INI");
  // The test is for write permission, not existence, so a writable program folder wins even before
  // the first save.
  if (os::MayWriteNative(os::ResolvePath(beside))) return beside;
  // An installed program's folder is not the user's: the user keeps the
  // settings in the configuration folder, starting from the installed ones.
  const AnsiString own = IncludeTrailingBackslash(os::PathFromNative(os::ConfigDir())) + ExtractFileName(beside);
  // The settings file is written into an existing folder only.
  ForceDirectories(ExtractFilePath(own));
  // The copy is made only while the user has no file of their own; without the FileExists test
  // each start would overwrite the user's saved settings with the installed ones.
  std::string installed;
  if (!FileExists(own) && os::ReadNativeFile(os::ResolvePath(beside), installed))
    os::AtomicWriteFile(own, installed);  // the user's own copy, writable whatever the installed file's mode
  return own;
}

// --- Compile ---------------------------------------------------------------------

TCompilePaths PathsFor(const AnsiString& fileName, const TCompSettings& settings) {
  // For "C:\M\a.z" with empty settings, WorkDir, SystemDir and UserDir are all "C:\M\", FormFile
  // is "C:\M\a.DFM" and ModuleFile "C:\M\a.WZN". A bare "noname.z" gives empty directories, so its
  // files are relative to the current directory. The WorkDir setting is not consulted; only the
  // source's own folder counts.
  TCompilePaths p;
  p.WorkDir = NormalDir(ExtractFilePath(fileName));
  p.FormFile = p.WorkDir + ChangeFileExt(ExtractFileName(fileName), ".DFM");
  p.ModuleFile = ChangeFileExt(fileName, ".WZN");
  p.SystemDir = settings.SystemDir.empty() ? p.WorkDir : NormalDir(settings.SystemDir);
  p.UserDir = settings.UserDir.empty() ? p.WorkDir : NormalDir(settings.UserDir);
  return p;
}

// Must run before Compile, since the source's calls are resolved against the tables filled here.
// WriteDefinitionsFile fills the tables without the hooks, because it lists functions and compiles
// nothing.
void RegisterLibraries(Compiler& compiler) {
  // The main program registers its run time with the host functions; the
  // numbers written here must be its numbers.
  RegisterCompilerLibraries(&compiler, true);
  InstallCompilerHooks(compiler);
}

namespace {

// Accepts CR LF, a lone CR and a lone LF as line ends. "a\r\n\r\nb" gives "a", "" and "b"; a line
// end at the very end adds no empty item, so "a\n" gives just "a", and empty text gives no items.
std::vector<AnsiString> SplitLines(const AnsiString& text) {
  std::vector<AnsiString> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == AnsiString::npos) {
      if (start < text.size()) lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    // CR LF counts as one line end; without this step the LF would produce an extra empty line.
    if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return lines;
}

// Leaves ModuleFile and the listings as the caller set them. Message keeps the text whole, while
// ErrorLines holds the same text cut up for a list.
void FailWith(TCompileResult& r, const Exception& e, bool loadError, int pos, int line, int column) {
  r.Ok = false;
  r.LoadError = loadError;
  r.Message = e.Message;
  r.ErrorLines = SplitLines(e.Message);
  // Zero and negative positions both become -1, the value that stands for no position.
  r.ErrorPos = pos > 0 ? pos : -1;
  r.Line = line;
  r.Column = column;
}

}  // namespace

// Nothing is written to disk until the compiler has finished, and both error branches return
// before the write. A result with Ok false therefore means the module file was not touched.
TCompileResult CompileText(const TCompileRequest& request) {
  TCompileResult result;
  const TCompilePaths paths = PathsFor(request.FileName, request.Settings);
  // Set before anything can fail, so a failed result names its module file too.
  result.ModuleFile = paths.ModuleFile;
  // Both streams are declared outside the try block because the compiler holds pointers to them
  // and must be destroyed first; the module stream is also still needed for the write after it.
  TMemoryStream source;
  source.Write(request.Text.data(), static_cast<std::int64_t>(request.Text.size()));
  // Writing leaves the position at the end of the stream, so it is rewound for the compiler to
  // read from the first character.
  source.SetPosition(0);
  TMemoryStream module;
  try {
    Compiler compiler(&source, &module, paths.FormFile, paths.SystemDir, paths.UserDir, paths.WorkDir);
    RegisterLibraries(compiler);
    if (request.IgnoreVersions) {
      // The flag lives in the module list, so the list has to exist before Compile starts
      // importing. One that is already there is kept and only gets the flag.
      if (!compiler.UsedModules) compiler.UsedModules = std::make_shared<MModuleList>();
      compiler.UsedModules->IgnoreVersions = true;
    }
    compiler.Compile();
    compiler.WriteModule(true);
    // The listings read the compiler's tables, so they are taken here, before it goes out of scope
    // at the end of the block.
    if (request.Listings) {
      result.OpLines = OpListing(compiler);
      result.VarLines = VarsListing(compiler);
    }
  } catch (const ECompilerError& e) {
    // Only a compile error carries a position, line and column; the load error below passes -1, 0
    // and 0 and is told apart by LoadError.
    FailWith(result, e, false, e.SourcePos, e.Line, e.Column);
    return result;
  } catch (const ELoadError& e) {
    FailWith(result, e, true, -1, 0, 0);
    return result;
  }
  // Temporary file and rename: the old module survives a failed write too.
  if (!os::AtomicWriteFile(paths.ModuleFile,
                           std::string_view(module.Memory(), static_cast<std::size_t>(module.Size()))))
    throw EFCreateError(Format(SFCreateErrorEx, {paths.ModuleFile, AnsiString(std::strerror(errno))}));
  result.Ok = true;
  return result;
}

namespace {

// The index is the opcode number, so opNoOp is 0, opGoto 1 and opAdd 31. Inserting or moving a
// name shifts the meaning of those after it. The array size is fixed at 72: a missing name would
// leave a null pointer at the end, which OpcodeName would turn into a string.
constexpr std::array<const char*, 72> kOpNames = {"opNoOp",
                                                  "opGoto",
                                                  "opReturn",
                                                  "opCall",
                                                  "opInt",
                                                  "opString",
                                                  "opFloat",
                                                  "opDate",
                                                  "opBool",
                                                  "opGoIfTrue",
                                                  "opGoIfFalse",
                                                  "opIntArray",
                                                  "opStringArray",
                                                  "opFloatArray",
                                                  "opDateArray",
                                                  "opBoolArray",
                                                  "opPop",
                                                  "opPush",
                                                  "opLoadConst",
                                                  "opLoadGVar",
                                                  "opLoadLVar",
                                                  "opLValueGVar",
                                                  "opLValueLVar",
                                                  "opLoadGArrayI",
                                                  "opLoadLArrayI",
                                                  "opLValueGArrayI",
                                                  "opLValueLArrayI",
                                                  "opPopMany",
                                                  "opPushMany",
                                                  "opStartFunc-----------",
                                                  "opReturn2",
                                                  "opAdd",
                                                  "opSub",
                                                  "opMul",
                                                  "opDivide",
                                                  "opMod",
                                                  "opDiv",
                                                  "opMinus",
                                                  "opInc",
                                                  "opDec",
                                                  "opEqual",
                                                  "opLess",
                                                  "opGreater",
                                                  "opELess",
                                                  "opEGreater",
                                                  "opNotEqual",
                                                  "opNot",
                                                  "opAnd",
                                                  "opOr",
                                                  "opXor",
                                                  "opShr",
                                                  "opShl",
                                                  "opAssign",
                                                  "opLoadGArray",
                                                  "opLoadLArray",
                                                  "opLoadFromRef",
                                                  "opStoreToRef",
                                                  "opExit",
                                                  "opCallSys",
                                                  "opCallProp",
                                                  "opCallPropSet",
                                                  "opCallMethod",
                                                  "opCallPropLValue",
                                                  "opCallPropSetLValue",
                                                  "opCallExt",
                                                  "opVariant",
                                                  "opVariantArray",
                                                  "opObject",
                                                  "opLoadResConst",
                                                  "opLogAnd",
                                                  "opLogOr",
                                                  "opCaseIncPos"};

// Puts a comma after each type, the last one included: two parameters give "integer,string,", and
// none gives an empty string.
AnsiString ArgList(const TIdentListItem& item) {
  AnsiString s;
  for (int i = 0; i < item.ParamCount; ++i) s += item.Params[static_cast<std::size_t>(i)].TypeName + ",";
  return s;
}

}  // namespace

// The range test covers both ends, so an opcode the table does not know gives an empty name in the
// listing rather than a read outside the array.
AnsiString OpcodeName(int opcode) {
  if (opcode < 0 || opcode >= static_cast<int>(kOpNames.size())) return AnsiString();
  return kOpNames[static_cast<std::size_t>(opcode)];
}

// Produces one line per program item in program order, so a line's index in the list is the item's
// index in the program. A missing program and an empty one give the same single line.
std::vector<AnsiString> OpListing(const Compiler& c) {
  std::vector<AnsiString> out;
  if (!c.Prog || c.Prog->Count() == 0) {
    out.push_back("No Prog");
    return out;
  }
  for (int i = 0; i < c.Prog->Count(); ++i) {
    const TProgItem& p = c.Prog->Items(i);
    const AnsiString name = OpcodeName(p.Opcode);
    // Operands come before the name, the second one first. An item of two parts with opcode 1 and
    // Operand1 5 reads "5 opGoto"; with three parts and Operand2 7 it would read "7 5 opGoto".
    if (p.PartCount == 1) out.push_back(name);
    else if (p.PartCount == 2) out.push_back(IntToStr(p.Operand1) + " " + name);
    else out.push_back(IntToStr(p.Operand2) + " " + IntToStr(p.Operand1) + " " + name);
  }
  return out;
}

// Writes four sections in fixed order, each with its heading and a placeholder line when it is
// empty. The label, identifier and constant tables must exist, as they are used without the null
// test that OpListing makes for the program.
std::vector<AnsiString> VarsListing(const Compiler& c) {
  std::vector<AnsiString> out;
  out.push_back("Labels:");
  if (c.LabelNames->Count() == 0) out.push_back("No labels");
  for (int i = 0; i < c.LabelNames->Count(); ++i) out.push_back(c.LabelNames->Strings(i));
  out.push_back("Vars:");
  if (c.Idents->Count() == 0) out.push_back("No Vars");
  for (int i = 0; i < c.Idents->Count(); ++i) {
    const TIdentListItem* item = c.Idents->Items(i);
    AnsiString kind;
    switch (item->IdKind) {
      case ikVariable: kind = "VAR"; break;
      // ArraySize holds the highest index, not the length: 9 is shown as "ARRAY[10]".
      case ikArray: kind = "ARRAY[" + IntToStr(item->ArraySize + 1) + "]"; break;
      case ikFunction: kind = "FUNC(" + ArgList(*item) + ")"; break;
      case ikEventHandler: kind = "EVENT(" + ArgList(*item) + ")"; break;
      default: kind = "INDEFINED"; break;
    }
    // The leading number is the identifier's own Number, not its place in the list, unlike the two
    // constant sections below. A variable gives a line such as "3:-Total-VAR-integer".
    out.push_back(IntToStr(item->Number) + ":-" + c.Idents->Strings(i) + "-" + kind + "-" + item->TypeDesc.TypeName);
  }
  out.push_back("Consts:");
  if (c.Consts->Count() == 0) out.push_back("No Consts");
  for (int i = 0; i < c.Consts->Count(); ++i)
    out.push_back(IntToStr(i) + ":-" + c.Consts->Items(i).ConstValue.AsString());
  out.push_back("ResConsts:");
  if (c.ResConsts->Count() == 0) out.push_back("No ResConsts");
  for (int i = 0; i < c.ResConsts->Count(); ++i) out.push_back(IntToStr(i) + ":-" + c.ResConsts->Strings(i));
  return out;
}

void WriteLines(const AnsiString& fileName, const std::vector<AnsiString>& lines) {
  TStringList list;
  for (const AnsiString& line : lines) list.Add(line);
  list.SaveToFile(fileName);
}

// --- Definitions file ------------------------------------------------------------

AnsiString DefinitionsFileName(int version, int count) {
  return "mdefs" + IntToStr(version) + "_" + IntToStr(count) + ".xml";
}

// Builds Config with an info element and a methods element, which has one method child per table
// entry and the arguments nested below it in call order. The compiler needs only its function
// table filled; it need not have compiled anything.
void SaveDefinitions(const AnsiString& fileName, const Compiler& compiler, const AnsiString& build) {
  TXMLTree doc("Windows-1251");
  TXMLTag* config = doc.Items()->Add("Config");
  TXMLTag* info = config->Items()->Add("info");
  info->Attr()->Add("version", IntToStr(macro::kModuleVersion));
  if (!build.empty()) info->Attr()->Add("build", build);
  TXMLTag* methods = config->Items()->Add("methods");
  const TFunList& table = *compiler.FunList;
  for (int i = 0; i < table.Count(); ++i) {
    const TFunListItem* item = table.Items(i);
    TXMLTag* m = methods->Items()->Add("method");
    // The ID is the entry's index in the function table, so it changes when the order of
    // registration changes.
    m->Attr()->Add("ID", IntToStr(i));
    m->Attr()->Add("Name", table.Strings(i));
    m->Attr()->Add("Type", IntToStr(item->Kind));
    m->Attr()->Add("ReturnType", item->Result.TypeName);
    for (int a = 0; a < item->ArgCount; ++a) {
      TXMLTag* arg = m->Items()->Add("argument");
      arg->Attr()->Add("Type", item->Args[static_cast<std::size_t>(a)].TypeName);
      arg->Attr()->Add("SType", IntToStr(item->Args[static_cast<std::size_t>(a)].Mode));
    }
  }
  doc.SaveToFile(fileName);
}

AnsiString WriteDefinitionsFile(const AnsiString& dir, const AnsiString& build) {
  const AnsiString base = NormalDir(dir);
  if (FileExists(base + AnsiString(kMetaDefs))) DeleteFile(base + AnsiString(kMetaDefs));
  TMemoryStream source;
  // This compiler serves only as a holder for the function table. It gets an empty source, no
  // module stream and empty paths, because Compile is never called on it.
  Compiler compiler(&source, nullptr, "", "", "", "");
  RegisterCompilerLibraries(&compiler, true);
  // The count is part of the name, so the libraries must be registered first. Version 5 with 1200
  // functions would give "mdefs5_1200.xml".
  const AnsiString path = base + DefinitionsFileName(macro::kModuleVersion, compiler.FunList->Count());
  SaveDefinitions(path, compiler, build);
  return path;
}

// --- Compile-all lists -------------------------------------------------------------

std::vector<TListEntry> ScanDirectory(const AnsiString& dir) {
  std::vector<TListEntry> out;
  TSearchRec found;
  // FindFirst and FindNext return 0 while there is a match. Masking out the archive bit must leave
  // nothing: a file with archive and read-only set still has the read-only bit and is skipped,
  // while one with no attributes passes.
  for (int rc = FindFirst(NormalDir(dir) + "*.Z", faArchive, found); rc == 0; rc = FindNext(found))
    if ((found.Attr & ~faArchive) == 0) out.push_back({found.Name, false});
  FindClose(found);
  return out;
}

// Keys left over from a longer list stay in the file. After two entries are saved over five,
// FileName_3 to FileName_5 remain, but MacroCount is 2 and LoadList stops there.
void SaveList(const AnsiString& fileName, const std::vector<TListEntry>& entries) {
  TIniFile ini(fileName);
  ini.WriteInteger("Macros", "MacroCount", static_cast<int>(entries.size()));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const AnsiString n = IntToStr(static_cast<int>(i + 1));
    ini.WriteString("Macros", "FileName_" + n, entries[i].Name);
    ini.WriteInteger("Macros", "Enabled_" + n, entries[i].Checked ? 1 : 0);
  }
}

// MacroCount alone decides how many entries come back. A missing count gives an empty list, and a
// missing FileName key gives an unchecked or checked entry with an empty name rather than a
// shorter list.
std::vector<TListEntry> LoadList(const AnsiString& fileName) {
  TIniFile ini(fileName);
  std::vector<TListEntry> out;
  const int n = ini.ReadInteger("Macros", "MacroCount", 0);
  for (int i = 1; i <= n; ++i) {
    TListEntry e;
    e.Name = ini.ReadString("Macros", "FileName_" + IntToStr(i), "");
    e.Checked = ini.ReadInteger("Macros", "Enabled_" + IntToStr(i), 0) != 0;
    out.push_back(e);
  }
  return out;
}

AnsiString ReadTextFile(const AnsiString& fileName) {
  TMemoryStream s;
  s.LoadFromFile(fileName);
  return AnsiString(s.Memory(), static_cast<std::size_t>(s.Size()));
}

// Modules written before a failure stay on disk, since each file is compiled and stored before the
// next is read. With no checked entry the result is Ok.
TCompileResult CompileAll(
    const AnsiString& dir, const std::vector<TListEntry>& entries, const TCompSettings& settings,
    bool ignoreVersions,
    const std::function<void(const AnsiString&, const AnsiString&, const TSourceFormat&)>& before) {
  const AnsiString base = NormalDir(dir);
  for (const TListEntry& e : entries) {
    if (!e.Checked) continue;
    TCompileRequest req;
    req.FileName = base + e.Name;
    TSourceText source;
    try {
      source = ReadSourceFile(req.FileName);
    } catch (const ECompilerError& error) {
      TCompileResult r;
      // The error is rebuilt so that the path stands on a line of its own above the message. Line
      // and column are taken from the first error, as the new one is made from text alone.
      FailWith(r, ECompilerError(AnsiFromUtf8(os::NativePath(req.FileName)) + ":\r\n" + error.Message), false, -1, error.Line,
               error.Column);
      return r;
    }
    req.Text = SourceForCompiler(source.Text, source.Format);
    req.Settings = settings;
    req.IgnoreVersions = ignoreVersions;
    // The callback gets the text as read, not the form prepared for the compiler in req.Text. It
    // runs before the compile, so a window already shows the file when an error in it is reported,
    // and it may be empty.
    if (before) before(req.FileName, source.Text, source.Format);
    TCompileResult r = CompileText(req);
    if (!r.Ok) return r;
  }
  TCompileResult ok;
  ok.Ok = true;
  return ok;
}

}  // namespace zotcomp
