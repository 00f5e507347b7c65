// The DOM document that the XML file component's second parser mode drives
// (in the original system an OLE document object created by class name).
// Nodes are made by the document and attached with appendChild; the member
// names are the DOM's own, since callers reach them by those names. The
// document owns every node it made, attached or not.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/ansistring.h"
#include "platform/rtl/object.h"

// DOM node types used here.
inline constexpr int NODE_ELEMENT = 1;
inline constexpr int NODE_ATTRIBUTE = 2;
inline constexpr int NODE_PROCESSING_INSTRUCTION = 7;

class TXMLDOMNode : public TObject {
  ZOT_CLASS(TXMLDOMNode, TObject)
 public:
  TXMLDOMNode(int type, const AnsiString& name) : nodeType(type), nodeName(name) {}

  const int nodeType;
  const AnsiString nodeName;
  // An element's text, an attribute's value, a processing instruction's data.
  AnsiString text;

  // Attaches a node made by the same document that has no parent yet (an
  // element or a processing instruction); returns it. Raises
  // EInvalidOperation otherwise.
  TXMLDOMNode* appendChild(TXMLDOMNode* child);
  // Attaches an attribute node, replacing an attribute of the same name.
  void setAttributeNode(TXMLDOMNode* attribute);
  // Sets the value of the named attribute, adding it when missing.
  void setAttribute(const AnsiString& name, const AnsiString& value);

  TXMLDOMNode* parentNode() const noexcept { return parent_; }
  const std::vector<TXMLDOMNode*>& childNodes() const noexcept { return children_; }
  const std::vector<TXMLDOMNode*>& attributes() const noexcept { return attributes_; }

 protected:
  TXMLDOMNode* owner_ = nullptr;  // the document that made the node

 private:
  friend class TXMLDOMDocument;
  TXMLDOMNode* parent_ = nullptr;
  std::vector<TXMLDOMNode*> children_;
  std::vector<TXMLDOMNode*> attributes_;
};

class TXMLDOMDocument : public TXMLDOMNode {
  ZOT_CLASS(TXMLDOMDocument, TXMLDOMNode)
 public:
  TXMLDOMDocument();
  ~TXMLDOMDocument() override;

  // Kept for the callers that set it; loading always completes before load
  // returns.
  bool async = true;

  // Replaces the document's content with the file's elements; false when the
  // file cannot be read or is no XML (the content is then empty).
  bool load(const AnsiString& fileName);
  // Writes the processing instructions, then the elements indented by tabs,
  // lines ended by CR LF; UTF-8 unless the "xml" instruction names another
  // encoding, whose bytes are then the cp1251 text as it stands. The file is
  // replaced through a temporary file; EFCreateError when it cannot be.
  void save(const AnsiString& fileName) const;

  TXMLDOMNode* createProcessingInstruction(const AnsiString& target, const AnsiString& data);
  // An element (type 1) or attribute (type 2) node; the namespace is not
  // used. Other types raise EInvalidOperation.
  TXMLDOMNode* createNode(int type, const AnsiString& name, const AnsiString& namespaceURI);

 private:
  TXMLDOMNode* Make(int type, const AnsiString& name);
  std::vector<std::unique_ptr<TXMLDOMNode>> nodes_;
};
