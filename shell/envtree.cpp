// The environment tree over pugixml; the bytes pass through unchanged, so
// the Windows-1251 text of the file is the text of the tree.

#include "shell/envtree.h"

#include <pugixml.hpp>

#include "platform/os/atomicfile.h"
#include "platform/os/paths.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/sysconst.h"

// Parses an XML file into a pugixml document that stays in memory with the name of its file and
// can be replaced by loading again.
ZOT_CLASS_INFO(TEnvironmentTree) {}

TEnvironmentTree::TEnvironmentTree(const AnsiString& encoding)
    : encoding_(encoding), doc_(std::make_unique<pugi::xml_document>()) {}

TEnvironmentTree::~TEnvironmentTree() = default;

void TEnvironmentTree::LoadFromFile(const AnsiString& fileName) {
  std::string bytes;
  if (!os::ReadNativeFile(os::ResolvePath(fileName), bytes)) throw EFOpenError(Format(SFOpenError, {fileName}));
  auto doc = std::make_unique<pugi::xml_document>();
  // Naming UTF-8 explicitly turns off pugixml's detection of the encoding, which could otherwise
  // convert the bytes while loading.
  const pugi::xml_parse_result parsed =
      doc->load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed)
    throw Exception(Format("XML error at offset %d: %s", {static_cast<int>(parsed.offset), parsed.description()}));
  // Replaced only after a successful parse, so a failed load keeps the previous document and file
  // name. References obtained from Document() before this point are no longer valid.
  doc_ = std::move(doc);
  file_name_ = fileName;
}

std::vector<AnsiString> TEnvironmentTree::TopLevelNames() const {
  std::vector<AnsiString> names;
  for (pugi::xml_node c = doc_->first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) names.emplace_back(c.name());
  return names;
}
