// The DOM document of the XML file component's second parser mode: nodes,
// attachment rules, and file load and save through the XML tree's reader and
// writer.

#include "platform/xml/xmldom.h"

#include "platform/os/atomicfile.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysconst.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/stringlist.h"
#include "platform/xml/xmltree.h"

// Holds an XML document as nodes linked by plain pointers, all owned by the document's nodes_
// list. The create methods make detached nodes through Make; appendChild and setAttributeNode then
// attach them and throw when a rule is broken. load fills the nodes from a TXMLTree, and save
// copies elements back into one to have them written. Node pointers stay valid until the document
// is destroyed or load is called.
ZOT_CLASS_INFO(TXMLDOMNode) {}
ZOT_CLASS_INFO(TXMLDOMDocument) {}

// The child must come from the same document and have no parent yet, so a node is never moved from
// one parent to another here. The document has no owner_ itself, which is why it compares with its
// own address.
TXMLDOMNode* TXMLDOMNode::appendChild(TXMLDOMNode* child) {
  if (!child || child->owner_ != (owner_ ? owner_ : this) || child->parent_ || child == this ||
      child->nodeType == NODE_ATTRIBUTE || child->owner_ == child)
    throw EInvalidOperation("The node cannot be appended here");
  // A set owner_ means this node is not the document, the only place where such an instruction may
  // stand.
  if (child->nodeType == NODE_PROCESSING_INSTRUCTION && owner_)
    throw EInvalidOperation("A processing instruction belongs to the document");
  child->parent_ = this;
  children_.push_back(child);
  return child;
}

void TXMLDOMNode::setAttributeNode(TXMLDOMNode* attribute) {
  if (!attribute || attribute->nodeType != NODE_ATTRIBUTE || attribute->owner_ != owner_ || attribute->parent_ ||
      nodeType != NODE_ELEMENT)
    throw EInvalidOperation("The attribute cannot be set here");
  for (TXMLDOMNode*& a : attributes_)
    if (a->nodeName == attribute->nodeName) {
      // The replaced attribute is only detached; it stays alive in nodes_ and could be attached
      // again. The new one takes over its position.
      a->parent_ = nullptr;
      a = attribute;
      attribute->parent_ = this;
      return;
    }
  attribute->parent_ = this;
  attributes_.push_back(attribute);
}

// An existing attribute of that name keeps its node and gets the new text, so names stay unique
// within an element.
void TXMLDOMNode::setAttribute(const AnsiString& name, const AnsiString& value) {
  if (nodeType != NODE_ELEMENT) throw EInvalidOperation("Only an element has attributes");
  for (TXMLDOMNode* a : attributes_)
    if (a->nodeName == name) {
      a->text = value;
      return;
    }
  auto* document = static_cast<TXMLDOMDocument*>(owner_);
  TXMLDOMNode* a = document->createNode(NODE_ATTRIBUTE, name, "");
  a->text = value;
  setAttributeNode(a);
}

TXMLDOMDocument::TXMLDOMDocument() : TXMLDOMNode(9, "#document") {}

TXMLDOMDocument::~TXMLDOMDocument() = default;

// Growing the vector moves the unique_ptr objects, not the nodes, so the returned pointer stays
// good.
TXMLDOMNode* TXMLDOMDocument::Make(int type, const AnsiString& name) {
  nodes_.push_back(std::make_unique<TXMLDOMNode>(type, name));
  nodes_.back()->owner_ = this;
  return nodes_.back().get();
}

TXMLDOMNode* TXMLDOMDocument::createProcessingInstruction(const AnsiString& target, const AnsiString& data) {
  TXMLDOMNode* node = Make(NODE_PROCESSING_INSTRUCTION, target);
  node->text = data;
  return node;
}

// The third argument is not used. Processing instructions have their own create method and are
// refused here.
TXMLDOMNode* TXMLDOMDocument::createNode(int type, const AnsiString& name, const AnsiString&) {
  if (type != NODE_ELEMENT && type != NODE_ATTRIBUTE)
    throw EInvalidOperation(Format("Node type %d is not supported", {type}));
  return Make(type, name);
}

// The file is parsed into a separate tree before the old content is dropped. A failed read still
// empties the document and returns false, so earlier node pointers are invalid either way.
bool TXMLDOMDocument::load(const AnsiString& fileName) {
  TXMLTree tree("UTF-8");
  try {
    tree.LoadFromFile(fileName);
  } catch (const Exception&) {
    children_.clear();
    nodes_.clear();
    return false;
  }
  children_.clear();
  nodes_.clear();
  struct Pending {
    const TXMLTag* tag;
    TXMLDOMNode* parent;
  };
  std::vector<Pending> stack;
  // An explicit stack replaces recursion, so deep nesting does not use up the call stack. Pushing
  // in reverse keeps file order: for roots A and B, B goes in first and A comes out first,
  // followed by A's children.
  for (int i = tree.Items()->Count() - 1; i >= 0; --i) stack.push_back({tree.Items()->Items(i), this});
  while (!stack.empty()) {
    // Copied, because pop_back ends the element's life and the pushes below may reallocate the
    // stack.
    const Pending p = stack.back();
    stack.pop_back();
    TXMLDOMNode* node = p.parent->appendChild(createNode(NODE_ELEMENT, p.tag->Name, ""));
    node->text = p.tag->Value;
    for (int i = 0; i < p.tag->Attr()->Count(); ++i)
      node->setAttribute(p.tag->Attr()->Items(i).Name, p.tag->Attr()->Items(i).Value);
    for (int i = p.tag->Items()->Count() - 1; i >= 0; --i) stack.push_back({p.tag->Items()->Items(i), node});
  }
  return true;
}

// Builds the whole text in memory first and touches the file only in the last step.
void TXMLDOMDocument::save(const AnsiString& fileName) const {
  AnsiString out;
  AnsiString encoding = "UTF-8";
  TXMLTree tree;
  for (const TXMLDOMNode* node : children_) {
    if (node->nodeType == NODE_PROCESSING_INSTRUCTION) {
      out += "<?" + node->nodeName + (node->text.empty() ? "" : " ") + node->text + "?>\r\n";
      if (node->nodeName == "xml") {
        // encoding='...' or encoding="..."
        const size_t at = node->text.find("encoding");
        // For encoding='UTF-8' the opening quote is at 9 and the closing one at 15, so five
        // characters from 10 are taken. The search ends at the same kind of quote, and a missing
        // part passes npos on, leaving the encoding unchanged.
        const size_t q = at == AnsiString::npos ? at : node->text.find_first_of("'\"", at);
        const size_t e = q == AnsiString::npos ? q : node->text.find(node->text[q], q + 1);
        if (e != AnsiString::npos) encoding = node->text.substr(q + 1, e - q - 1);
      }
      continue;
    }
    // Elements: copied into an XML tree and written by its writer.
    tree.Clear();
    struct Pending {
      const TXMLDOMNode* node;
      TXMLTagList* into;
    };
    std::vector<Pending> stack{{node, tree.Items()}};
    while (!stack.empty()) {
      const Pending p = stack.back();
      stack.pop_back();
      TXMLTag* tag = p.into->Add(p.node->nodeName);
      tag->Value = p.node->text;
      for (const TXMLDOMNode* a : p.node->attributes_) tag->Attr()->Add(a->nodeName, a->text);
      // Children are pushed last to first, so they are popped and added in document order.
      for (auto it = p.node->children_.rbegin(); it != p.node->children_.rend(); ++it)
        stack.push_back({*it, tag->Items()});
    }
    TStringList lines;
    tree.GetDocument(&lines, true);
    for (int i = 0; i < lines.Count(); ++i) out += lines[i] + "\r\n";
  }
  // The text is converted only for a UTF-8 name; with any other name the bytes go out as they are.
  const std::string bytes = xml::IsUtf8Name(encoding) ? Utf8FromAnsi(out) : out;
  if (!os::AtomicWriteFile(fileName, bytes)) throw EFCreateError(Format(SFCreateError, {fileName}));
}
