// The XML tree's reader over pugixml: finds the document's encoding (byte
// order mark, else the declaration, else the tree's own), parses the bytes,
// and copies the elements into tags as cp1251 text. Nothing reaches the
// caller's list unless the whole document parsed.

#include <pugixml.hpp>

#include "platform/rtl/sysutils.h"
#include "platform/xml/xmltree.h"

namespace xml {
namespace {

bool IsSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The value of the declaration's encoding pseudo-attribute, "" when the text
// does not start with a declaration that names one.
std::string_view DeclaredEncoding(std::string_view text) {
  if (text.substr(0, 5) != "<?xml" || text.size() < 6 || !IsSpace(text[5])) return {};
  const size_t end = text.find("?>");
  if (end == std::string_view::npos) return {};
  const std::string_view decl = text.substr(5, end - 5);
  size_t pos = decl.find("encoding");
  if (pos == std::string_view::npos) return {};
  pos += 8;
  while (pos < decl.size() && IsSpace(decl[pos])) ++pos;
  if (pos >= decl.size() || decl[pos] != '=') return {};
  ++pos;
  while (pos < decl.size() && IsSpace(decl[pos])) ++pos;
  if (pos >= decl.size() || (decl[pos] != '"' && decl[pos] != '\'')) return {};
  const char quote = decl[pos++];
  const size_t close = decl.find(quote, pos);
  if (close == std::string_view::npos) return {};
  return decl.substr(pos, close - pos);
}

// True when the text holds nothing but white space, processing instructions
// (the declaration) and comments: a document without elements, read as an
// empty tree.
bool HoldsNoMarkup(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    if (IsSpace(text[i])) {
      ++i;
    } else if (text.substr(i, 2) == "<?") {
      const size_t end = text.find("?>", i + 2);
      if (end == std::string_view::npos) return false;
      i = end + 2;
    } else if (text.substr(i, 4) == "<!--") {
      const size_t end = text.find("-->", i + 4);
      if (end == std::string_view::npos) return false;
      i = end + 3;
    } else {
      return false;
    }
  }
  return true;
}

// The text of an element: its character data children joined.
std::string ElementText(const pugi::xml_node& node) {
  std::string text;
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) text += c.value();
  return text;
}

}  // namespace

void ParseDocument(std::string_view bytes, std::string_view defaultEncoding, TXMLTagList& into) {
  pugi::xml_encoding encoding = pugi::encoding_utf8;
  bool utf8 = false;
  std::string_view body = bytes;
  if (body.substr(0, 3) == "\xEF\xBB\xBF") {
    utf8 = true;
    body.remove_prefix(3);
  } else if (body.substr(0, 2) == "\xFF\xFE" || body.substr(0, 2) == "\xFE\xFF") {
    // UTF-16 by its mark: pugixml converts it to UTF-8.
    encoding = pugi::encoding_auto;
    utf8 = true;
  } else {
    const std::string_view declared = DeclaredEncoding(body);
    utf8 = IsUtf8Name(declared.empty() ? defaultEncoding : declared);
  }

  pugi::xml_document doc;
  const pugi::xml_parse_result result = doc.load_buffer(body.data(), body.size(), pugi::parse_default, encoding);
  if (!result) {
    if (result.status == pugi::status_no_document_element && encoding == pugi::encoding_utf8 && HoldsNoMarkup(body))
      return;
    const std::ptrdiff_t offset = result.offset + static_cast<std::ptrdiff_t>(bytes.size() - body.size());
    throw EXMLError(Format("XML error at offset %d: %s", {static_cast<int>(offset), result.description()}));
  }

  auto text = [utf8](const char* s) -> AnsiString { return utf8 ? AnsiFromUtf8(s) : AnsiString(s); };
  // Copy element by element without recursion: outside input may nest deeply.
  struct Pending {
    pugi::xml_node node;
    TXMLTagList* list;
  };
  std::vector<Pending> stack;
  for (pugi::xml_node c = doc.last_child(); c; c = c.previous_sibling())
    if (c.type() == pugi::node_element) stack.push_back({c, &into});
  // Tags are appended in document order: siblings are pushed last first.
  while (!stack.empty()) {
    const Pending p = stack.back();
    stack.pop_back();
    TXMLTag* tag = p.list->Add(text(p.node.name()));
    for (pugi::xml_attribute a = p.node.first_attribute(); a; a = a.next_attribute())
      tag->Attr()->Add(text(a.name()), text(a.value()));
    tag->Value = text(ElementText(p.node).c_str());
    for (pugi::xml_node c = p.node.last_child(); c; c = c.previous_sibling())
      if (c.type() == pugi::node_element) stack.push_back({c, tag->Items()});
  }
}

}  // namespace xml
