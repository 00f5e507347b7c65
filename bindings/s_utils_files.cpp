// The general function library: file and directory functions, the task's
// module lists, table functions and the on-demand fetch of shared files.
// File names are the system's Windows-style paths; the OS layer maps them.
#include <sys/stat.h>

#include <memory>
#include <optional>

#include "bindings/s_utils_p.h"
#include "macro/runtime/hostservice.h"
#include "platform/db/dataset.h"
#include "platform/db/dbierrors.h"
#include "platform/db/fields.h"
#include "platform/db/session.h"
#include "platform/db/settle.h"
#include "platform/db/table.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/sysutils.h"

namespace sutils {

AnsiString NormalDir(std::string_view dir) {
  if (dir.empty()) return {};
  const char last = dir.back();
  // A "/" ends a directory too: module paths of this system may use it.
  if (last == ':' || last == '\\' || last == '/') return AnsiString(dir);
  if (dir.size() == 1) return AnsiString(dir) + ":\\";
  return AnsiString(dir) + "\\";
}

// This file system has no 8.3 short forms: the short name of an existing
// path is the path itself; a path that does not exist has none ("").
AnsiString ExtractShortPathName(std::string_view path) {
  if (path.empty()) return {};
  return FileExists(path) || DirectoryExists(path) ? AnsiString(path) : AnsiString();
}

namespace {


constexpr int kSearchAttributes = faReadOnly | faArchive;

// Adds the names the mask finds: the first unconditionally, every later one
// when the list does not hold it yet. Returns the number added.
int AddFileNames(const AnsiString& mask, TStrings* list) {
  int added = 0;
  TSearchRec rec;
  if (FindFirst(mask, kSearchAttributes, rec) != 0) return 0;
  list->Add(rec.Name);
  ++added;
  while (FindNext(rec) == 0) {
    if (list->IndexOf(rec.Name) >= 0) continue;
    list->Add(rec.Name);
    ++added;
  }
  FindClose(rec);
  return added;
}

// --- files ---

SU_CALLBACK(CbFileExists, 1)
  c.Result() = Variant(FileExists(c.Str(0)));
SU_END

// A table file open anywhere, in this process or another, stays as it is:
// its openers would go on writing the old file and its log, and what they
// wrote after the move would be lost to the moved table. Such a call gives
// false and reports why through the host's error (as a failed copy does).
void ReportTableOpen(const TCall& c, const AnsiString& name, const char* refused) {
  ReportFailure(c.Extra(), AnsiString(DbiErrorText(DBIERR_FILEBUSY)) + "\n" + name +
                               ": the table is open, here or in another program, and cannot be " + refused + ".");
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat x {}, y {};
  return stat(a.c_str(), &x) == 0 && stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// A table file open on a local disk keeps its latest commits in its log
// beside it: they go into the file before it is deleted, renamed or copied.
// The guards keep openers out until the file is gone or in its place.
SU_CALLBACK(CbDeleteFile, 1)
  const AnsiString name = c.Str(0);
  const std::string path = os::ResolvePath(name);
  dbe::SettleTableFile(path);
  dbe::TableFileReplace guard(path);
  if (!guard.Allowed()) ReportTableOpen(c, name, "deleted");
  c.Result() = Variant(guard.Allowed() && DeleteFile(name));
SU_END

SU_CALLBACK(CbRenameFile, 2)
  const AnsiString oldName = c.Str(0);
  const AnsiString newName = c.Str(1);
  const std::string from = os::ResolvePath(oldName), to = os::ResolvePath(newName);
  dbe::SettleTableFile(from);
  dbe::TableFileReplace source(from);
  // (A rename that changes only the case names the same file twice.)
  std::optional<dbe::TableFileReplace> target;
  if (source.Allowed() && !SameFile(from, to)) target.emplace(to);
  if (!source.Allowed()) ReportTableOpen(c, oldName, "renamed");
  else if (target && !target->Allowed()) ReportTableOpen(c, newName, "replaced");
  c.Result() = Variant(source.Allowed() && (!target || target->Allowed()) && RenameFile(oldName, newName));
SU_END

SU_CALLBACK(CbCopyFile, 2)
  bool copied = false;
  try {
    const AnsiString source = c.Str(0);
    const AnsiString target = c.Str(1);
    dbe::SettleTableFile(os::ResolvePath(source));
    dbe::TableFileReplace replace(os::ResolvePath(target));
    if (!replace.Allowed()) ReportTableOpen(c, target, "replaced");
    copied = replace.Allowed() && CopyFile(source, target, false);
  } catch (const Exception& e) {
    ReportFailure(c.Extra(), e.Message);
    copied = false;
  }
  c.Result() = Variant(copied);
SU_END

SU_CALLBACK(CbDirectoryExists, 1)
  c.Result() = Variant(DirectoryExists(c.Str(0)));
SU_END

SU_CALLBACK(CbForceDirectories, 1)
  c.Result() = Variant(ForceDirectories(c.Str(0)));
SU_END

SU_CALLBACK(CbFileList, 2)
  const AnsiString mask = c.Str(0);
  TStrings* list = c.Obj<TStrings>(1);
  c.Result() = Variant::FromInteger(AddFileNames(mask, list));
SU_END

SU_CALLBACK(CbFileGetAttr, 1)
  c.Result() = Variant::FromInteger(FileGetAttr(c.Str(0)));
SU_END

SU_CALLBACK(CbFileSetAttr, 2)
  const AnsiString name = c.Str(0);
  c.Result() = Variant(FileSetAttr(name, c.Int(1)) == 0);
SU_END

SU_CALLBACK(CbExtractFileName, 1)
  c.Result() = Variant(ExtractFileName(c.Str(0)));
SU_END

SU_CALLBACK(CbExtractFileExt, 1)
  c.Result() = Variant(ExtractFileExt(c.Str(0)));
SU_END

SU_CALLBACK(CbChangeFileExt, 2)
  const AnsiString name = c.Str(0);
  c.Result() = Variant(ChangeFileExt(name, c.Str(1)));
SU_END

SU_CALLBACK(CbNormalDir, 1)
  c.Result() = Variant(NormalDir(c.Str(0)));
SU_END

// --- module lists (the launcher answers through host services) ---

void ListService(const TCall& c, THostService code, TStrings* list) {
  Variant v = ObjectToVariant(list);
  c.CallHost(code, &v);
}

// Both lists are checked before anything is done.
void TwoListCall(Variant* stack, std::int32_t* sp, TExtraParams* extra, THostService first, THostService second) {
  const TCall c(stack, sp, extra, 2);
  TStrings* descriptions = c.Obj<TStrings>(0);
  TStrings* files = c.Obj<TStrings>(1);
  descriptions->Clear();
  files->Clear();
  ListService(c, first, descriptions);
  ListService(c, second, files);
  c.Result() = Variant::FromInteger(descriptions->Count());
}

void CbMacroList(Variant* stack, std::int32_t* sp, TExtraParams* extra) {
  TwoListCall(stack, sp, extra, hsMacroDescriptions, hsMacroFileNames);
}
void CbRecentMacroList(Variant* stack, std::int32_t* sp, TExtraParams* extra) {
  TwoListCall(stack, sp, extra, hsRecentMacroDescriptions, hsRecentMacroFileNames);
}

SU_CALLBACK(CbFilterMacroList, 3)
  const int mask = c.Int(0);
  TStrings* descriptions = c.Obj<TStrings>(1);
  TStrings* files = c.Obj<TStrings>(2);
  descriptions->Clear();
  files->Clear();
  descriptions->Add(IntToStr(mask));
  files->Add(IntToStr(mask));
  ListService(c, hsPageMacroDescriptions, descriptions);
  ListService(c, hsPageMacroFileNames, files);
  c.Result() = Variant::FromInteger(descriptions->Count());
SU_END

SU_CALLBACK(CbMacroFilterNameList, 1)
  TStrings* names = c.Obj<TStrings>(0);
  names->Clear();
  ListService(c, hsMacroPageNames, names);
  c.Result() = Variant::FromInteger(names->Count());
SU_END

// --- directories ---

// The directory of a kind (dcMainPath 0 .. dcUserMacDir 10, dcReportWorkDir
// 12), ending in a backslash; the running module's own directory for
// dcModuleDir (11), for any other number and when the program has no
// directory of that kind.
SU_CALLBACK(CbGetDir, 1)
  const int kind = c.Int(0);
  AnsiString dir;
  if ((kind >= 0 && kind <= 10) || kind == 12) dir = Env().Directory(kind);
  if (dir.empty()) dir = ExtractFilePath(RunningModulePath(c.Extra()));
  else dir = NormalDir(dir);
  c.Result() = Variant(dir);
SU_END

AnsiString DatabaseNameOr(const AnsiString& name) { return name.empty() ? AnsiString("zkTemp") : name; }

// The directory of a database name: a database component of the session
// (the task databases "zkPrimDocs", "zkTemp" and "zkShared" are such, not
// aliases) gives its path, else the alias lookup; "" for neither.
AnsiString DatabaseDirectory(const AnsiString& name) {
  if (TDatabase* db = DefaultSession()->FindDatabase(name)) {
    const AnsiString path = db->Params()->Values("PATH");
    if (!path.empty()) return path;
    return db->Directory();
  }
  return GetAliasPath(name);
}

SU_CALLBACK(CbGetDatabaseDir, 1)
  c.Result() = Variant(DatabaseDirectory(DatabaseNameOr(c.Str(0))));
SU_END

// --- tables ---

std::unique_ptr<TTable> TableFor(const AnsiString& database, const AnsiString& table) {
  auto t = std::make_unique<TTable>(nullptr);
  t->SetDatabaseName(DatabaseNameOr(database));
  t->SetTableName(table);
  return t;
}

SU_CALLBACK(CbTableExists, 2)
  const AnsiString database = c.Str(0);
  const AnsiString table = c.Str(1);
  bool exists = false;
  try {
    exists = TableFor(database, table)->Exists();
  } catch (...) {
    exists = false;
  }
  c.Result() = Variant(exists);
SU_END

SU_CALLBACK(CbDeleteTable, 2)
  const AnsiString database = c.Str(0);
  const AnsiString table = c.Str(1);
  bool deleted = false;
  try {
    auto t = TableFor(database, table);
    if (t->Exists()) {
      t->DeleteTable();
      deleted = true;
    }
  } catch (const Exception& e) {
    ReportFailure(c.Extra(), e.Message);
    deleted = false;
  }
  c.Result() = Variant(deleted);
SU_END

SU_CALLBACK(CbRenameTable, 3)
  const AnsiString database = c.Str(0);
  const AnsiString table = c.Str(1);
  const AnsiString newName = c.Str(2);
  bool renamed = false;
  try {
    auto t = TableFor(database, table);
    if (t->Exists()) {
      t->RenameTable(newName);
      renamed = true;
    }
  } catch (const Exception& e) {
    ReportFailure(c.Extra(), e.Message);
    renamed = false;
  }
  c.Result() = Variant(renamed);
SU_END

SU_CALLBACK(CbTableList, 3)
  const AnsiString database = c.Str(0);
  const AnsiString mask = c.Str(1);
  TStrings* list = c.Obj<TStrings>(2);
  const AnsiString dir = NormalDir(DatabaseDirectory(DatabaseNameOr(database)));
  c.Result() = Variant::FromInteger(AddFileNames(dir + mask, list));
SU_END

SU_CALLBACK(CbCommonFieldList, 3)
  TDataSet* first = c.Obj<TDataSet>(0);
  TDataSet* second = c.Obj<TDataSet>(1);
  TStrings* list = c.Obj<TStrings>(2);
  int added = 0;
  if (first->Active() && second->Active()) {
    for (int i = 0; i < first->FieldCount(); ++i) {
      const AnsiString& name = first->Fields()[i]->FieldName();
      if (second->FindField(name) != nullptr) {
        list->Add(name);
        ++added;
      }
    }
  }
  c.Result() = Variant::FromInteger(added);
SU_END

SU_CALLBACK(CbCompareDataSets, 2)
  TDataSet* first = c.Obj<TDataSet>(0);
  TDataSet* second = c.Obj<TDataSet>(1);
  bool same = first->Active() && second->Active() && first->FieldCount() == second->FieldCount();
  for (int i = 0; same && i < first->FieldCount(); ++i) {
    const TField* a = first->Fields()[i];
    const TField* b = second->Fields()[i];
    same = a->FieldName() == b->FieldName() && a->DataType() == b->DataType();
  }
  c.Result() = Variant(same);
SU_END

// --- shared-file fetch ---

// A bare file name lives in the running module's directory.
AnsiString FetchPath(const TCall& c) {
  const AnsiString path = c.Str(0);
  if (!ExtractFilePath(path).empty()) return path;
  return NormalDir(ExtractFilePath(RunningModulePath(c.Extra()))) + path;
}

template <TLorsPolicy policy>
void CbFetch(Variant* stack, std::int32_t* sp, TExtraParams* extra) {
  const TCall c(stack, sp, extra, 1);
  const AnsiString path = FetchPath(c);
  c.Result() = Variant(Env().Fetch(policy, path));
}


}  // namespace

void RegisterFileFunctions(TFunList* list) {
  list->RegisterFunction("FileExists", CbFileExists, tBool, {tString});
  list->RegisterFunction("DeleteFile", CbDeleteFile, tBool, {tString});
  list->RegisterFunction("RenameFile", CbRenameFile, tBool, {tString, tString});
  list->RegisterFunction("CopyFile", CbCopyFile, tBool, {tString, tString});
  list->RegisterFunction("DirectoryExists", CbDirectoryExists, tBool, {tString});
  list->RegisterFunction("ForceDirectories", CbForceDirectories, tBool, {tString});
  list->RegisterFunction("FileList", CbFileList, tInteger, {tString, tStrings});
  list->RegisterFunction("FileGetAttr", CbFileGetAttr, tInteger, {tString});
  list->RegisterFunction("FileSetAttr", CbFileSetAttr, tBool, {tString, tInteger});
  list->RegisterFunction("ExtractFileName", CbExtractFileName, tString, {tString});
  list->RegisterFunction("ExtractFileExt", CbExtractFileExt, tString, {tString});
  list->RegisterFunction("ChangeFileExt", CbChangeFileExt, tString, {tString, tString});
  list->RegisterFunction("MacroList", CbMacroList, tInteger, {tStrings, tStrings});
  list->RegisterFunction("FilterMacroList", CbFilterMacroList, tInteger, {tInteger, tStrings, tStrings});
  list->RegisterFunction("MacroFilterNameList", CbMacroFilterNameList, tInteger, {tStrings});
  list->RegisterFunction("RecentMacroList", CbRecentMacroList, tInteger, {tStrings, tStrings});
  list->RegisterFunction("GetDir", CbGetDir, tString, {tInteger});
  // Bound to the same routine as GetDir: a numeric text gives that kind's
  // directory.
  list->RegisterFunction("GetDirConst", CbGetDir, tInteger, {tString});
  list->RegisterFunction("GetDatabaseDir", CbGetDatabaseDir, tString, {tString});
  list->RegisterFunction("NormalDir", CbNormalDir, tString, {tString});
}

void RegisterTableFunctions(TFunList* list) {
  list->RegisterFunction("TableExists", CbTableExists, tBool, {tString, tString});
  list->RegisterFunction("DeleteTable", CbDeleteTable, tBool, {tString, tString});
  list->RegisterFunction("RenameTable", CbRenameTable, tBool, {tString, tString, tString});
  list->RegisterFunction("TableList", CbTableList, tInteger, {tString, tString, tStrings});
  list->RegisterFunction("CommonFieldList", CbCommonFieldList, tInteger, {tDataSet, tDataSet, tStrings});
  list->RegisterFunction("CompareDataSets", CbCompareDataSets, tBool, {tDataSet, tDataSet});
}

void RegisterFetchFunctions(TFunList* list) {
  list->RegisterFunction("lorsLoadAlways", CbFetch<TLorsPolicy::Always>, tBool, {tString});
  list->RegisterFunction("lorsLoadIfNotExist", CbFetch<TLorsPolicy::IfNotExist>, tBool, {tString});
  list->RegisterFunction("lorsLoadIfUpdated", CbFetch<TLorsPolicy::IfUpdated>, tBool, {tString});
  list->RegisterFunction("lorsLoadOnceIfUpdated", CbFetch<TLorsPolicy::OnceIfUpdated>, tBool, {tString});
  list->RegisterFunction("lorsLoadIfNecessary", CbFetch<TLorsPolicy::IfNecessary>, tBool, {tString});
}

}  // namespace sutils
