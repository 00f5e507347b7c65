// The XML tree's tags and attribute lists, and its writer. The writer's byte
// layout is fixed (definitions files are compared byte for byte): see
// docs/xml.md.

#include "platform/xml/xmltree.h"

#include <algorithm>

#include "platform/os/atomicfile.h"
#include "platform/os/paths.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/sysconst.h"
#include "platform/rtl/sysutils.h"

ZOT_CLASS_INFO(TXMLTag) {}
ZOT_CLASS_INFO(TXMLTree) {}

namespace xml {

// Only A to Z are folded. Bytes from 0x80 up come back unchanged, so two cp1251 Cyrillic letters
// that differ only in case make different names.
static char AsciiLower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool SameName(std::string_view a, std::string_view b, bool caseSensitive) noexcept {
  if (caseSensitive) return a == b;
  // Folding maps one byte to one byte, so unequal lengths cannot match; the loop below relies on
  // this when it indexes b by a's size.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

bool IsUtf8Name(std::string_view encoding) noexcept {
  return SameName(encoding, "utf-8", false) || SameName(encoding, "utf8", false);
}

static void AppendCharRef(AnsiString& out, unsigned char c) {
  out += "&#";
  out += std::to_string(c);
  out += ';';
}

AnsiString EscapeAttr(std::string_view value) {
  AnsiString out;
  out.reserve(value.size());
  for (char ch : value) {
    // Where plain char is signed, a cp1251 letter such as 0xC0 would be -64 and pass the c < 32
    // test below; as unsigned it is 192 and is copied as it stands.
    const auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        if (c == 0) break;  // XML holds no NUL: dropped
        // XML readers turn a raw tab or line break inside an attribute into a space, so it goes
        // out as a numeric reference (9 for a tab) and survives being read back.
        if (c < 32) AppendCharRef(out, c);
        else out += ch;
    }
  }
  return out;
}

AnsiString EscapeText(std::string_view value) {
  AnsiString out;
  out.reserve(value.size());
  // A text of white space alone is written as references: readers drop
  // white space between tags.
  const bool blank = value.find_first_not_of(std::string_view(" \t\r\n\0", 5)) == std::string_view::npos;
  for (char ch : value) {
    // A single space becomes a reference with the number 32. An empty value counts as blank too,
    // but the loop never runs for it and the result stays empty.
    if (blank) {
      if (ch != '\0') AppendCharRef(out, static_cast<unsigned char>(ch));
      continue;
    }
    const auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default:
        if (c == 0) break;  // XML holds no NUL: dropped
        // CR must be a reference because XML readers fold a raw CR or CR LF into LF; tab and LF
        // come back unchanged and can go out raw.
        if (c < 32 && ch != '\t' && ch != '\n') AppendCharRef(out, c);
        else out += ch;
    }
  }
  return out;
}

}  // namespace xml

[[noreturn]] static void ListIndexError(int index) {
  throw EListError(Format(SListIndexError, {index}));
}

// ---------------------------------------------------------------------------
// Attributes.

const TXMLAttr& TXMLAttrList::Items(int index) const {
  if (index < 0 || index >= Count()) ListIndexError(index);
  return items_[static_cast<size_t>(index)];
}

// The reference points into the list's own storage, so a later Add or Delete on the list can leave
// it dangling.
TXMLAttr& TXMLAttrList::Items(int index) {
  if (index < 0 || index >= Count()) ListIndexError(index);
  return items_[static_cast<size_t>(index)];
}

// Scans from the front, which is why the earliest of several equal names wins in Find, Value and
// Set.
int TXMLAttrList::IndexOf(std::string_view name, bool caseSensitive) const noexcept {
  for (size_t i = 0; i < items_.size(); ++i)
    if (xml::SameName(items_[i].Name, name, caseSensitive)) return static_cast<int>(i);
  return -1;
}

const TXMLAttr* TXMLAttrList::Find(std::string_view name, bool caseSensitive) const noexcept {
  const int i = IndexOf(name, caseSensitive);
  return i < 0 ? nullptr : &items_[static_cast<size_t>(i)];
}

AnsiString TXMLAttrList::Value(std::string_view name, const AnsiString& def) const {
  const TXMLAttr* a = Find(name);
  return a ? a->Value : def;
}

void TXMLAttrList::Add(const AnsiString& name, const AnsiString& value) { items_.push_back({name, value}); }

// The match ignores ASCII case and only the value changes: the stored spelling of the name, its
// place in the order and later duplicates stay as they were.
void TXMLAttrList::Set(const AnsiString& name, const AnsiString& value) {
  const int i = IndexOf(name);
  if (i >= 0) items_[static_cast<size_t>(i)].Value = value;
  else Add(name, value);
}

void TXMLAttrList::Delete(int index) {
  if (index < 0 || index >= Count()) ListIndexError(index);
  items_.erase(items_.begin() + index);
}

// ---------------------------------------------------------------------------
// Tag lists.

TXMLTagList::~TXMLTagList() { Clear(); }

TXMLTag* TXMLTagList::Items(int index) const {
  if (index < 0 || index >= Count()) ListIndexError(index);
  return items_[static_cast<size_t>(index)].get();
}

// The new tag's parent is the list's owner, null at a tree's top level. Each tag is its own heap
// object, so the returned pointer stays valid while the vector grows; the parser counts on that
// when it keeps child lists pending and adds siblings.
TXMLTag* TXMLTagList::Add(const AnsiString& name) {
  items_.push_back(std::make_unique<TXMLTag>(name, owner_));
  return items_.back().get();
}

int TXMLTagList::IndexOf(std::string_view name, bool caseSensitive) const noexcept {
  for (size_t i = 0; i < items_.size(); ++i)
    if (xml::SameName(items_[i]->Name, name, caseSensitive)) return static_cast<int>(i);
  return -1;
}

// Compares identity, not names, and looks at this level only: a deeper descendant gives -1.
int TXMLTagList::IndexOf(const TXMLTag* tag) const noexcept {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == tag) return static_cast<int>(i);
  return -1;
}

TXMLTag* TXMLTagList::Find(std::string_view name, bool caseSensitive) const noexcept {
  const int i = IndexOf(name, caseSensitive);
  return i < 0 ? nullptr : items_[static_cast<size_t>(i)].get();
}

// The tag's child list is cleared by its destructor, so the whole subtree goes and pointers into
// it become invalid.
void TXMLTagList::Delete(int index) {
  if (index < 0 || index >= Count()) ListIndexError(index);
  items_.erase(items_.begin() + index);
}

void TXMLTagList::Clear() noexcept {
  // Deep documents (tens of thousands of levels from outside input) would
  // overflow the stack through recursive destructors: unlink the children
  // level by level first.
  std::vector<std::unique_ptr<TXMLTag>> pending = std::move(items_);
  items_.clear();
  while (!pending.empty()) {
    std::unique_ptr<TXMLTag> tag = std::move(pending.back());
    pending.pop_back();
    // With its children moved to pending, the tag dies at the end of this pass holding an empty
    // list, so its destructor goes no deeper. In a chain of three tags each pass frees one and
    // queues the next.
    for (auto& child : tag->items_.items_) pending.push_back(std::move(child));
    tag->items_.items_.clear();
  }
}

void TXMLTagList::TakeFrom(TXMLTagList& other) noexcept {
  Clear();
  items_ = std::move(other.items_);
  other.items_.clear();
  // The moved tags still name the other list's owner as parent. Deeper levels need no change,
  // because the tags themselves did not move in memory.
  for (auto& tag : items_) tag->parent_ = owner_;
}

// The child list gets this tag as its owner, so tags added to it report this one as Parent.
TXMLTag::TXMLTag(const AnsiString& name, TXMLTag* parent) : Name(name), parent_(parent), items_(this) {}

TXMLTag::~TXMLTag() = default;

// ---------------------------------------------------------------------------
// The tree and its writer.

TXMLTree::TXMLTree(const AnsiString& encoding) : Encoding(encoding), items_(nullptr) {}

TXMLTree::~TXMLTree() = default;

namespace {

// Writes the lines of one tag and its children, iteratively (outside input
// may nest deeply). `eol` ends every line; "" gives the lines to `sink`
// one by one instead.
template <class Sink>
void WriteTag(const TXMLTag* root, bool indent, Sink&& sink) {
  struct Frame {
    const TXMLTag* tag;
    int next;  // next child to write; -1 before the opening line
  };
  std::vector<Frame> stack{{root, -1}};
  AnsiString line;
  while (!stack.empty()) {
    Frame& f = stack.back();
    // The stack holds the path from the root to the current tag, so its size less one is the
    // nesting level: 0 for the root, 1 for its children, held at 64 from there on.
    const int depth = std::min(static_cast<int>(stack.size()) - 1, xml::kMaxXmlIndent);
    const TXMLTag* tag = f.tag;
    const int count = tag->Items()->Count();
    // A tag is on top first with -1, for its opening line, and again after each child, until next
    // reaches count and the closing line is written.
    if (f.next < 0) {
      line.assign(indent ? static_cast<size_t>(depth) : 0, '\t');
      line += '<';
      line += tag->Name;
      const TXMLAttrList* attrs = tag->Attr();
      for (int i = 0; i < attrs->Count(); ++i) {
        const TXMLAttr& a = attrs->Items(i);
        line += ' ';
        line += a.Name;
        line += "=\"";
        line += xml::EscapeAttr(a.Value);
        line += '"';
      }
      AnsiString text;
      if (count == 0) {
        text = xml::EscapeText(tag->Value);
      } else {
        // Beside children, line breaks and tabs at the text's ends would read
        // back as layout: they are not written.
        std::string_view value = tag->Value;
        // Spaces stay, as they do in the reader: CR, LF, space, a, space, tab is cut to space, a,
        // space.
        while (!value.empty() && (value.front() == '\t' || value.front() == '\r' || value.front() == '\n'))
          value.remove_prefix(1);
        while (!value.empty() && (value.back() == '\t' || value.back() == '\r' || value.back() == '\n'))
          value.remove_suffix(1);
        text = xml::EscapeText(value);
      }
      // A value made only of NULs ends here too, since escaping drops them.
      if (count == 0 && text.empty()) {
        line += " />";
        sink(line);
        stack.pop_back();
        continue;
      }
      line += '>';
      line += text;
      if (count == 0) {
        line += "</";
        line += tag->Name;
        line += '>';
        sink(line);
        stack.pop_back();
        continue;
      }
      sink(line);
      f.next = 0;
    }
    if (f.next < count) {
      // next must be advanced before the push: push_back may move the frames and leave f dangling.
      // The continue then fetches a fresh reference.
      const TXMLTag* child = tag->Items()->Items(f.next++);
      stack.push_back({child, -1});
      continue;
    }
    line.assign(indent ? static_cast<size_t>(depth) : 0, '\t');
    line += "</";
    line += tag->Name;
    line += '>';
    sink(line);
    stack.pop_back();
  }
}

}  // namespace

AnsiString TXMLTree::SaveToString(bool indent) const {
  AnsiString out = "<?xml version=\"1.0\"";
  if (!Encoding.empty()) {
    out += " encoding=\"";
    out += xml::EscapeAttr(Encoding);
    out += '"';
  }
  out += "?>\r\n";
  // An empty tree gives the declaration line alone.
  if (items_.Count() > 0)
    WriteTag(items_.Items(0), indent, [&out](const AnsiString& line) {
      out += line;
      out += "\r\n";
    });
  // Up to here everything is cp1251, the declaration included, so the conversion comes last and
  // covers the whole text once.
  if (xml::IsUtf8Name(Encoding)) return Utf8FromAnsi(out);
  return out;
}

void TXMLTree::SaveToStream(TStream* stream, bool indent) const {
  const AnsiString text = SaveToString(indent);
  stream->WriteBuffer(text.data(), static_cast<int>(text.size()));
}

void TXMLTree::SaveToFile(const AnsiString& fileName, bool indent) const {
  // The full text is built before the write starts, so an exception while building it leaves the
  // old file untouched.
  if (!os::AtomicWriteFile(fileName, SaveToString(indent)))
    throw EFCreateError(Format(SFCreateError, {fileName}));
}

// The lines stay cp1251 even when Encoding names UTF-8, because only SaveToString converts.
void TXMLTree::GetDocument(TStrings* lines, bool indent) const {
  lines->BeginUpdate();
  lines->Clear();
  if (items_.Count() > 0) WriteTag(items_.Items(0), indent, [lines](const AnsiString& line) { lines->Add(line); });
  lines->EndUpdate();
}

void TXMLTree::LoadFromString(std::string_view text) {
  TXMLTagList parsed(nullptr);
  xml::ParseDocument(text, Encoding, parsed);
  // Reached only when the parse did not throw. It frees the old tags, so pointers taken from the
  // tree before the load no longer hold.
  items_.TakeFrom(parsed);
}

void TXMLTree::LoadFromStream(TStream* stream) { LoadFromString(stream->ReadAll()); }

void TXMLTree::LoadFromFile(const AnsiString& fileName) {
  std::string bytes;
  // The resolved path serves for reading only; error messages carry the name as the caller gave
  // it.
  if (!os::ReadNativeFile(os::ResolvePath(fileName), bytes)) throw EFOpenError(Format(SFOpenError, {fileName}));
  TXMLTagList parsed(nullptr);
  try {
    xml::ParseDocument(bytes, Encoding, parsed);
  } catch (const EXMLError& e) {
    // The parser sees only bytes, so the file name is put before its message here. Exceptions of
    // unrelated types pass through unchanged.
    throw EXMLError(fileName + ": " + e.Message);
  }
  items_.TakeFrom(parsed);
}
