// The definitions-file reader: XML elements "Config" / "info" (version) and
// "Config" / "methods" (one child per built-in, one grandchild per argument)
// turned into a redirect table by the rule of AddRedirect.
#include "macro/runtime/mdefs.h"

#include <memory>
#include <vector>

#include "macro/common/moduleformat.h"
#include "macro/compiler/funlist.h"
#include "macro/runtime/funcmap.h"
#include "macro/runtime/runner.h"
#include "platform/os/atomicfile.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/sysconst.h"
#include "platform/rtl/sysutils.h"
#include "platform/xml/xmltree.h"

// Turns the definitions files of a directory into redirect tables for a Runner. LoadDefinitions
// collects the file names first, then hands them one by one to LoadDefinitionsFile, which checks
// the XML skeleton, fills a new table from the listed built-ins and gives it to the Runner only
// when it is complete. An error in one file is caught and logged in LoadDefinitions, so the files
// after it are still read. WriteLogEntry swallows its own errors because it also runs inside that
// handler, where a second exception would end the loop.
void WriteLogEntry(const AnsiString& fileName, std::string_view text, bool truncate) {
  try {
    os::AppendToFile(fileName, "\n> " + DateTimeToStr(Now()) + "\n" + AnsiString(text), truncate);
  } catch (const std::exception&) {
  }
}

namespace {

[[noreturn]] void Corrupted(std::string_view text) { throw Exception(AnsiString(text)); }

// The attribute's text (name matched without regard to case); raises
// `missing` when the element has none.
AnsiString Required(const TXMLTag* tag, const char* name, std::string_view missing) {
  const TXMLAttr* a = tag->Attr()->Find(name);
  if (!a) Corrupted(missing);
  return a->Value;
}

}  // namespace

void LoadDefinitionsFile(Runner& runner, const AnsiString& path, const AnsiString& loadingLog) {
  // Element and attribute names are matched without regard to case.
  TXMLTree doc("Windows-1251");
  doc.LoadFromFile(path);
  const TXMLTag* config = doc.Items()->Find("Config");
  const TXMLTag* info = config ? config->Items()->Find("info") : nullptr;
  const TXMLTag* methods = config ? config->Items()->Find("methods") : nullptr;
  if (!config || !info || !methods) Corrupted(MDefs::SMetaFileCorrupted5);
  const std::int32_t version = StrToInt(Required(info, "version", MDefs::SMetaFileCorrupted4));

  TFunList& current = *runner.FunList;
  const TXMLTagList* entries = methods->Items();
  // Both must match: a file of the current version listing 300 built-ins against 310 in the
  // program is still loaded, and MModule::ReadHeader can then look it up by version and count.
  if (version == macro::kModuleVersion && entries->Count() == current.Count()) return;

  // Stays local until AddMap, so an error in a later entry discards the entries already filed.
  auto table = std::make_unique<TFunList>();
  for (int e = 0; e < entries->Count(); ++e) {
    const TXMLTag* entry = entries->Items(e);
    const AnsiString id = Required(entry, "ID", MDefs::SMetaFileCorrupted1);
    TOldBuiltin old;
    old.Name = Required(entry, "Name", MDefs::SMetaFileCorrupted1);
    const AnsiString kind = Required(entry, "Type", MDefs::SMetaFileCorrupted1);
    old.ResultType = Required(entry, "ReturnType", MDefs::SMetaFileCorrupted1);
    int ignored;
    (void)TryStrToInt(id, ignored);  // the number is not used; a non-number is tolerated
    const TXMLAttr* name2 = entry->Attr()->Find("Name2");
    if (name2) old.Name2 = name2->Value;
    old.Kind = StrToInt(kind);
    const TXMLTagList* args = entry->Items();
    old.ArgCount = static_cast<std::int32_t>(args->Count());
    // Borrows `args` from `doc`, so it may be called only while this function runs. An argument's
    // attributes are checked when it is asked for, not before.
    old.Arg = [args](int i) {
      const TXMLTag* a = args->Items(i);
      PropArgType t;
      t.TypeName = Required(a, "type", MDefs::SMetaFileCorrupted3);
      t.Mode = static_cast<std::uint8_t>(StrToInt(Required(a, "stype", MDefs::SMetaFileCorrupted3)));
      return t;
    };
    bool nameFound = false;
    if (!AddRedirect(*table, current, old, nameFound)) {
      WriteLogEntry(loadingLog, AnsiString(MDefs::kMissing) + old.Name, false);
      // The second name is reported only if the entry has one and AddRedirect did not set
      // nameFound.
      if (!nameFound && name2) WriteLogEntry(loadingLog, AnsiString(MDefs::kMissing) + old.Name2, false);
    }
  }
  runner.FuncMaps->AddMap(version, std::move(table));
}

void LoadDefinitions(Runner& runner, const AnsiString& systemDir) {
  const AnsiString dir = IncludeTrailingPathDelimiter(systemDir);
  const AnsiString loadingLog = dir + AnsiString(MDefs::kLoadingLog);
  std::vector<AnsiString> files;
  TSearchRec found;
  for (int rc = FindFirst(dir + AnsiString(MDefs::kMask), faArchive, found); rc == 0; rc = FindNext(found))
    if ((found.Attr & ~faArchive) == 0) files.push_back(found.Name);
  FindClose(found);

  for (const AnsiString& name : files) {
    const AnsiString path = dir + name;
    WriteLogEntry(loadingLog, AnsiString(MDefs::kLoading) + name, true);
    try {
      LoadDefinitionsFile(runner, path, loadingLog);
    } catch (const std::exception& e) {
      // The closure gets a handler of its own: if it raises, the file's log is still written and
      // the loop goes on.
      if (runner.LogExceptionClosure) {
        try {
          runner.LogExceptionClosure(e);
        } catch (...) {
        }
      }
      // "mdefs7.xml" logs to "mdefs7.log". For "mdefs.xml" this is the loading log itself, so the
      // entry must be appended to keep the heading.
      WriteLogEntry(ChangeFileExt(path, ".log"), e.what(), false);
    }
  }
}
