// Fuzz target for the XML tree's reader: any bytes either parse or raise
// EXMLError, and a failed read leaves the tree as it was. Once read, the
// tree's text reads back into a tree that writes the same text, in both
// layouts and under both default encodings.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/xml/xmltree.h"

static void RoundTrip(std::string_view bytes, const char* encoding, bool indent) {
  TXMLTree tree(encoding);
  tree.Items()->Add("Kept");
  try {
    tree.LoadFromString(bytes);
  } catch (const EXMLError&) {
    if (tree.Items()->Count() != 1 || tree.Items()->Items(0)->Name != "Kept") __builtin_trap();
    return;
  }
  const AnsiString once = tree.SaveToString(indent);
  TXMLTree again(encoding);
  try {
    again.LoadFromString(once);
  } catch (const EXMLError&) {
    __builtin_trap();  // the writer wrote what its reader refuses
  }
  if (again.SaveToString(indent) != once) __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  RoundTrip(bytes, "Windows-1251", true);
  RoundTrip(bytes, "UTF-8", false);
  return 0;
}
