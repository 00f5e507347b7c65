// The definitions-file reader: XML elements "Config" / "info" (version) and
// "Config" / "methods" (one child per built-in, one grandchild per argument)
// turned into a redirect table by the rule of AddRedirect.
#include "macro/runtime/mdefs.h"

#include <pugixml.hpp>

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

void WriteLogEntry(const AnsiString& fileName, std::string_view text, bool truncate) {
  try {
    os::AppendToFile(fileName, "\n> " + DateTimeToStr(Now()) + "\n" + AnsiString(text), truncate);
  } catch (const std::exception&) {
  }
}

namespace {

[[noreturn]] void Corrupted(std::string_view text) { throw Exception(AnsiString(text)); }

// The attribute's text; raises `missing` when the element has none.
AnsiString Required(const pugi::xml_node& node, const char* name, std::string_view missing) {
  const pugi::xml_attribute a = node.attribute(name);
  if (!a) Corrupted(missing);
  return AnsiString(a.value());
}

std::vector<pugi::xml_node> ChildElements(const pugi::xml_node& node) {
  std::vector<pugi::xml_node> out;
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) out.push_back(c);
  return out;
}

pugi::xml_node ChildElement(const pugi::xml_node& node, const char* name) {
  for (const pugi::xml_node& c : ChildElements(node))
    if (AnsiString(c.name()) == name) return c;
  return {};
}

}  // namespace

void LoadDefinitionsFile(Runner& runner, const AnsiString& path, const AnsiString& loadingLog) {
  std::string bytes;
  if (!os::ReadNativeFile(os::ResolvePath(path), bytes)) throw EFOpenError(Format(SFOpenError, {path}));
  pugi::xml_document doc;
  // The text is Windows-1251; read as UTF-8 the bytes pass through unchanged.
  const pugi::xml_parse_result parsed =
      doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed)
    throw Exception(Format("XML error at offset %d: %s", {static_cast<int>(parsed.offset), parsed.description()}));

  const pugi::xml_node config = ChildElement(doc, "Config");
  const pugi::xml_node info = config ? ChildElement(config, "info") : pugi::xml_node();
  const pugi::xml_node methods = config ? ChildElement(config, "methods") : pugi::xml_node();
  if (!config || !info || !methods) Corrupted(MDefs::SMetaFileCorrupted5);
  const std::int32_t version = StrToInt(Required(info, "version", MDefs::SMetaFileCorrupted4));

  TFunList& current = *runner.FunList;
  const std::vector<pugi::xml_node> entries = ChildElements(methods);
  if (version == macro::kModuleVersion && static_cast<int>(entries.size()) == current.Count()) return;

  auto table = std::make_unique<TFunList>();
  for (const pugi::xml_node& entry : entries) {
    const AnsiString id = Required(entry, "ID", MDefs::SMetaFileCorrupted1);
    TOldBuiltin old;
    old.Name = Required(entry, "Name", MDefs::SMetaFileCorrupted1);
    const AnsiString kind = Required(entry, "Type", MDefs::SMetaFileCorrupted1);
    old.ResultType = Required(entry, "ReturnType", MDefs::SMetaFileCorrupted1);
    int ignored;
    (void)TryStrToInt(id, ignored);  // the number is not used; a non-number is tolerated
    const pugi::xml_attribute name2 = entry.attribute("Name2");
    if (name2) old.Name2 = name2.value();
    old.Kind = StrToInt(kind);
    const std::vector<pugi::xml_node> args = ChildElements(entry);
    old.ArgCount = static_cast<std::int32_t>(args.size());
    old.Arg = [&args](int i) {
      const pugi::xml_node& a = args[static_cast<std::size_t>(i)];
      PropArgType t;
      t.TypeName = Required(a, "type", MDefs::SMetaFileCorrupted3);
      t.Mode = static_cast<std::uint8_t>(StrToInt(Required(a, "stype", MDefs::SMetaFileCorrupted3)));
      return t;
    };
    bool nameFound = false;
    if (!AddRedirect(*table, current, old, nameFound)) {
      WriteLogEntry(loadingLog, AnsiString(MDefs::kMissing) + old.Name, false);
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
      if (runner.LogExceptionClosure) {
        try {
          runner.LogExceptionClosure(e);
        } catch (...) {
        }
      }
      WriteLogEntry(ChangeFileExt(path, ".log"), e.what(), false);
    }
  }
}
