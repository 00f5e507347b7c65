// The XML tree's reader over pugixml: finds the document's encoding (byte
// order mark, else the declaration, else the tree's own), parses the bytes,
// and copies the elements into tags as cp1251 text. Nothing reaches the
// caller's list unless the whole document parsed.

#include <pugixml.hpp>

#include <algorithm>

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

bool IsLineBreakOrTab(char c) noexcept { return c == '\t' || c == '\r' || c == '\n'; }

// The text of an element: its character data children joined. Beside child
// elements the line breaks and tabs at the ends of each piece are layout
// (the writer puts the children on lines of their own) and are dropped.
std::string ElementText(const pugi::xml_node& node) {
  bool hasElements = false;
  for (pugi::xml_node c = node.first_child(); c && !hasElements; c = c.next_sibling())
    hasElements = c.type() == pugi::node_element;
  std::string text;
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_pcdata && c.type() != pugi::node_cdata) continue;
    std::string_view piece = c.value();
    if (hasElements && c.type() == pugi::node_pcdata) {
      while (!piece.empty() && IsLineBreakOrTab(piece.front())) piece.remove_prefix(1);
      while (!piece.empty() && IsLineBreakOrTab(piece.back())) piece.remove_suffix(1);
    }
    text += piece;
  }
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

  auto convert = [utf8](const char* s) -> AnsiString { return utf8 ? AnsiFromUtf8(s) : AnsiString(s); };
  // XML holds no NUL; a malformed UTF-8 sequence that would convert to one
  // is dropped.
  auto text = [&convert](const char* s) {
    AnsiString t = convert(s);
    t.erase(std::remove(t.begin(), t.end(), '\0'), t.end());
    return t;
  };
  // Converting a UTF-8 name can give characters no name may hold ("?" for
  // one that cp1251 lacks, controls from malformed sequences): they become
  // "_" so that the tree stays writable.
  auto name = [&convert](const char* s) {
    AnsiString n = convert(s);
    for (size_t i = 0; i < n.size(); ++i) {
      const auto c = static_cast<unsigned char>(n[i]);
      const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
      const bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
      if (!letter && !(other && i > 0)) n[i] = '_';
    }
    if (n.empty()) n.push_back('_');
    return n;
  };
  // Copy element by element without recursion: outside input may nest deeply.
  struct Pending {
    pugi::xml_node node;
    TXMLTagList* list;
    int depth;
  };
  std::vector<Pending> stack;
  for (pugi::xml_node c = doc.last_child(); c; c = c.previous_sibling())
    if (c.type() == pugi::node_element) stack.push_back({c, &into, 1});
  // Tags are appended in document order: siblings are pushed last first.
  while (!stack.empty()) {
    const Pending p = stack.back();
    stack.pop_back();
    if (p.depth > kMaxXmlDepth)
      throw EXMLError(Format("XML nested too deeply: more than %d levels of elements", {kMaxXmlDepth}));
    TXMLTag* tag = p.list->Add(name(p.node.name()));
    for (pugi::xml_attribute a = p.node.first_attribute(); a; a = a.next_attribute())
      tag->Attr()->Add(name(a.name()), text(a.value()));
    tag->Value = text(ElementText(p.node).c_str());
    for (pugi::xml_node c = p.node.last_child(); c; c = c.previous_sibling())
      if (c.type() == pugi::node_element) stack.push_back({c, tag->Items(), p.depth + 1});
  }
}

}  // namespace xml
