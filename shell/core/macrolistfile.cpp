// The module list file.
#include "shell/core/macrolistfile.h"

#include <charconv>
#include <memory>

#include "macro/common/moduleformat.h"
#include "macro/runtime/mmodule.h"
#include "platform/xml/xmltree.h"

namespace {

// Collects module list entries from an XML file and reads title and page mask from a compiled
// module's header. Both readers catch exceptions, so a bad file shows up as missing data and not
// as an error to the caller.
bool ParseListCode(const AnsiString& text, std::int32_t& value) {
  const char* b = text.data();
  const char* e = b + text.size();
  // std::from_chars takes a minus sign but no plus, so "+5" is read from the "5" on.
  if (b != e && *b == '+') ++b;
  auto [ptr, ec] = std::from_chars(b, e, value);
  // The whole text must be used up: "12a" stops at the "a" and fails, and so does a number too
  // large for 32 bits.
  return ec == std::errc() && ptr == e && b != e;
}

}  // namespace

bool ReadModuleListEntry(const AnsiString& filePath, AnsiString& description, int& listCode) {
  try {
    std::unique_ptr<MModule> module = MModule::MModuleForImport(filePath);
    const macro::ModuleHeader& h = module->HeaderFields();
    // A library is refused before the output parameters are touched.
    if (module->IsLibrary || (h.Flags & macro::kFlagLibrary) != 0) return false;
    description = AnsiString(h.ModuleName);
    listCode = h.PageMask;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void ReadMacroListFile(const AnsiString& path, std::vector<_TMacroListItem>& into) {
  try {
    TXMLTree tree("Windows-1251");
    tree.LoadFromFile(path);
    TXMLTag* config = tree.Items()->Find("Config");
    TXMLTag* macros = config ? config->Items()->Find("Macros") : nullptr;
    if (!macros) return;
    for (int i = 0; i < macros->Items()->Count(); ++i) {
      const TXMLTag* tag = macros->Items()->Items(i);
      _TMacroListItem item;
      item.Description = tag->Value;
      item.FileName = tag->Attr()->Value("FileName");
      const AnsiString code = tag->Attr()->Value("ListCode");
      if (item.Description.empty() || item.FileName.empty() || code.empty()) continue;
      // A failed parse can leave a partial number behind, 3 for "3x", so the value is overwritten.
      // 255 has bits 0 to 7 set, which means pages 1 to 8.
      if (!ParseListCode(code, item.ListCode)) item.ListCode = 255;
      into.push_back(std::move(item));
    }
  } catch (...) {
    // An unreadable list is an empty one; the next request tries again.
  }
}
