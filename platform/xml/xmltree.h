// The XML tree of the program's XML files (table-definition catalogues,
// dataset documents, module lists, build records, definitions files): tags
// with attributes in insertion order, a text and child tags. Texts are cp1251
// bytes; a document's declared encoding is honoured when it is read, and the
// writer gives the byte layout described in docs/xml.md.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/rtl/ansistring.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/object.h"

class TStream;
class TStrings;
class TXMLTag;

// A document that is not XML. The message names the byte offset at which the
// reader gave up.
ZOT_DECLARE_EXCEPTION(EXMLError, Exception);

// One attribute: a name and its value.
struct TXMLAttr {
  AnsiString Name;
  AnsiString Value;
};

// The attributes of a tag, in the order in which they were added. Names are
// found without regard to the case of ASCII letters unless asked otherwise;
// the first match counts.
class TXMLAttrList {
 public:
  int Count() const noexcept { return static_cast<int>(items_.size()); }
  // Raises EListError for an index outside 0..Count-1.
  const TXMLAttr& Items(int index) const;
  TXMLAttr& Items(int index);
  int IndexOf(std::string_view name, bool caseSensitive = false) const noexcept;
  const TXMLAttr* Find(std::string_view name, bool caseSensitive = false) const noexcept;
  bool Has(std::string_view name) const noexcept { return IndexOf(name) >= 0; }
  // The value of the first attribute of that name, `def` when there is none.
  AnsiString Value(std::string_view name, const AnsiString& def = AnsiString()) const;
  // Adds a pair at the end (a name already present is added again).
  void Add(const AnsiString& name, const AnsiString& value);
  // Replaces the value of the first attribute of that name, or adds the pair.
  void Set(const AnsiString& name, const AnsiString& value);
  void Delete(int index);
  void Clear() noexcept { items_.clear(); }

 private:
  std::vector<TXMLAttr> items_;
};

// The tags of one level: a tag's children, or a tree's top-level tags. The
// list owns its tags.
class TXMLTagList {
 public:
  explicit TXMLTagList(TXMLTag* owner) noexcept : owner_(owner) {}
  TXMLTagList(const TXMLTagList&) = delete;
  TXMLTagList& operator=(const TXMLTagList&) = delete;
  ~TXMLTagList();

  int Count() const noexcept { return static_cast<int>(items_.size()); }
  // Raises EListError for an index outside 0..Count-1.
  TXMLTag* Items(int index) const;
  TXMLTag* operator[](int index) const { return Items(index); }
  // Appends a new tag of that name and returns it.
  TXMLTag* Add(const AnsiString& name);
  // The first tag of that name (ASCII case ignored unless asked), or null.
  TXMLTag* Find(std::string_view name, bool caseSensitive = false) const noexcept;
  int IndexOf(std::string_view name, bool caseSensitive = false) const noexcept;
  int IndexOf(const TXMLTag* tag) const noexcept;
  // Frees the tag at that index.
  void Delete(int index);
  void Clear() noexcept;

  // Takes over the tags of another list, leaving it empty.
  void TakeFrom(TXMLTagList& other) noexcept;

 private:
  TXMLTag* owner_;
  std::vector<std::unique_ptr<TXMLTag>> items_;
};

class TXMLTag : public TObject {
  ZOT_CLASS(TXMLTag, TObject)
 public:
  explicit TXMLTag(const AnsiString& name, TXMLTag* parent = nullptr);
  ~TXMLTag() override;

  AnsiString Name;
  // The tag's text (its character data; markup of the children excluded).
  AnsiString Value;

  TXMLTag* Parent() const noexcept { return parent_; }
  TXMLAttrList* Attr() noexcept { return &attrs_; }
  const TXMLAttrList* Attr() const noexcept { return &attrs_; }
  TXMLTagList* Items() noexcept { return &items_; }
  const TXMLTagList* Items() const noexcept { return &items_; }

 private:
  friend class TXMLTagList;
  TXMLTag* parent_;
  TXMLAttrList attrs_;
  TXMLTagList items_;
};

class TXMLTree : public TObject {
  ZOT_CLASS(TXMLTree, TObject)
 public:
  // An empty tree; `encoding` is the name its declaration will carry and the
  // encoding of documents that declare none.
  explicit TXMLTree(const AnsiString& encoding = "Windows-1251");
  ~TXMLTree() override;

  // The encoding name given at creation; loading does not change it. A name
  // that means UTF-8 makes the writer convert the cp1251 text to UTF-8; any
  // other name gets the cp1251 bytes as they are.
  AnsiString Encoding;

  // The top-level tags. Only the first one is written.
  TXMLTagList* Items() noexcept { return &items_; }
  const TXMLTagList* Items() const noexcept { return &items_; }
  void Clear() noexcept { items_.Clear(); }

  // Reading replaces the content only when the whole document parsed; on
  // failure the tree keeps what it held. A file that cannot be read raises
  // EFOpenError; a text that is no XML raises EXMLError with the offset. A
  // text that holds only white space gives an empty tree.
  void LoadFromFile(const AnsiString& fileName);
  // Reads from the stream's position to its end.
  void LoadFromStream(TStream* stream);
  void LoadFromString(std::string_view text);

  // Writing: the XML declaration, CR LF, then the first top-level tag, one
  // tag a line, each line ended by CR LF; with `indent` every line starts
  // with one tab per nesting level (at most kMaxXmlIndent). The file is replaced through a temporary
  // file (EFCreateError when it cannot be written; the old file stays).
  void SaveToFile(const AnsiString& fileName, bool indent = true) const;
  void SaveToStream(TStream* stream, bool indent = true) const;
  AnsiString SaveToString(bool indent = true) const;
  // The document's lines without the declaration and without line ends;
  // `lines` is cleared first.
  void GetDocument(TStrings* lines, bool indent = true) const;

 private:
  TXMLTagList items_;
};

namespace xml {

// True for the encoding names that mean UTF-8 ("UTF-8", "utf8", any case).
bool IsUtf8Name(std::string_view encoding) noexcept;

// The name compare of the tree: exact, or ignoring the case of ASCII letters.
bool SameName(std::string_view a, std::string_view b, bool caseSensitive) noexcept;

// Escapes a value for an attribute in double quotes ("&amp;", "&lt;",
// "&gt;", "&quot;", characters below 32 as "&#N;") and a tag's text ("&amp;",
// "&lt;", "&gt;", CR and characters below 32 other than tab and LF as "&#N;";
// a text of white space alone entirely as "&#N;").
AnsiString EscapeAttr(std::string_view value);
AnsiString EscapeText(std::string_view value);

// The deepest nesting of elements a document may have when read (deeper
// documents raise EXMLError), and the deepest that the writer indents:
// tags nested deeper start at this indent, so that a file's size grows
// with its depth and not with the square of it.
inline constexpr int kMaxXmlDepth = 1000;
inline constexpr int kMaxXmlIndent = 64;

// Parses `bytes` as a document whose encoding, when it declares none and has
// no byte-order mark, is `defaultEncoding`; the tags go into `into`, which
// must be empty. Raises EXMLError, also for elements nested deeper than
// kMaxXmlDepth.
void ParseDocument(std::string_view bytes, std::string_view defaultEncoding, TXMLTagList& into);

}  // namespace xml
