// Reads the input as a dataset XML document (with a small catalogue, every
// option) into a table of a scratch directory. A document that fails must
// leave no table and no stray file behind; one that reads must give a table
// that can be walked.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "comps/xmldata/xmltools.h"
#include "platform/db/table.h"
#include "platform/rtl/exceptions.h"
#include "platform/xml/xmltree.h"
#include "tests/common/tempdir.h"

namespace {

const char kCatalogue[] =
    "<xmlData><TableDefs><T Name=\"Acc\"><FieldDefs><FD N=\"ID\" T=\"3\" /><FD N=\"NOTE\" T=\"1\" S=\"20\" "
    "DefaultExpression=\"'x'\" /></FieldDefs><IndexDefs><I N=\"BYID\" F=\"ID\" Unique=\"1\" /></IndexDefs></T>"
    "</TableDefs></xmlData>";

// Made once, removed when the process ends.
std::string ScratchDir() {
  static const zottest::TempDir dir("zotxmlfuzz");
  return dir.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TXMLTree* defs = [] {
    auto* tree = new TXMLTree;
    tree->LoadFromString(kCatalogue);
    return tree;
  }();
  const std::string dir = ScratchDir();
  const AnsiString text(reinterpret_cast<const char*>(data), size);
  TXMLTableRoots roots({AnsiString(dir)});
  TTable table(nullptr);
  table.SetDatabaseName(dir);
  table.SetTableName("t.dbf");
  bool read = false;
  try {
    LoadFromXMLStringEx(&table, text, defs, AllXMLToolsOptions());
    read = true;
    if (table.Active())
      for (table.First(); !table.Eof(); table.Next())
        for (int i = 0; i < table.FieldCount(); ++i) (void)table.Fields()[i]->AsString();
  } catch (const Exception&) {
  }
  table.Close();
  if (!read && table.Exists()) std::abort();  // a failed read left its table
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    if (name != "t.dbf") std::abort();  // a stray journal or moved-aside copy
  }
  std::filesystem::remove(std::filesystem::path(dir) / "t.dbf", ec);
  return 0;
}
