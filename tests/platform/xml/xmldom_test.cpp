// The DOM document of the XML file component's second parser mode: building
// nodes as the component's save does, the bytes it writes, loading a file
// into its own nodes, and the attachment rules.
#include "platform/xml/xmldom.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/xml/xmltree.h"
#include "tests/common/tempdir.h"

namespace {

// The component's saveTags: every child of a tag becomes an element node with
// its text and its attributes, recursively.
void SaveTags(TXMLDOMDocument& doc, TXMLDOMNode* parent, const TXMLTag* element) {
  for (int i = 0; i < element->Items()->Count(); ++i) {
    const TXMLTag* child = element->Items()->Items(i);
    TXMLDOMNode* node = parent->appendChild(doc.createNode(NODE_ELEMENT, child->Name, ""));
    if (!child->Value.empty()) node->text = child->Value;
    for (int a = 0; a < child->Attr()->Count(); ++a) {
      const TXMLAttr& attr = child->Attr()->Items(a);
      node->setAttributeNode(doc.createNode(NODE_ATTRIBUTE, attr.Name, ""));
      node->setAttribute(attr.Name, attr.Value);
    }
    SaveTags(doc, node, child);
  }
}

TEST(XMLDOM, SaveAsTheFileComponentDoes) {
  TXMLTag root("#root");
  TXMLTag* config = root.Items()->Add("Config");
  TXMLTag* item = config->Items()->Add("Item");
  item->Attr()->Add("Name", AnsiFromUtf8("Касса"));
  item->Value = "1 & 2";
  zottest::TempDir dir("xmldom");
  for (const char* encoding : {"Windows-1251", "UTF-8"}) {
    SCOPED_TRACE(encoding);
    TXMLDOMDocument doc;
    doc.async = false;
    doc.appendChild(doc.createProcessingInstruction("xml", AnsiString(" version='1.0' encoding='") + encoding + "'"));
    SaveTags(doc, &doc, &root);
    doc.save(dir.File("out.xml"));
    const std::string name = std::string(encoding) == "UTF-8" ? "Касса" : AnsiFromUtf8("Касса");
    EXPECT_EQ(dir.Read("out.xml"), "<?xml  version='1.0' encoding='" + std::string(encoding) +
                                       "'?>\r\n<Config>\r\n\t<Item Name=\"" + name +
                                       "\">1 &amp; 2</Item>\r\n"
                                       "</Config>\r\n");
    // The tree reads it back whatever the encoding.
    TXMLTree tree;
    tree.LoadFromFile(dir.File("out.xml"));
    EXPECT_EQ(tree.Items()->Items(0)->Items()->Items(0)->Attr()->Value("Name"), AnsiFromUtf8("Касса"));
  }
}

TEST(XMLDOM, LoadAndAttachmentRules) {
  zottest::TempDir dir("xmldom");
  std::ofstream(dir / "in.xml", std::ios::binary) << "<a x=\"1\"><b>t</b></a>";
  std::ofstream(dir / "bad.xml", std::ios::binary) << "<a><b></a>";
  TXMLDOMDocument doc;
  ASSERT_TRUE(doc.load(dir.File("in.xml")));
  ASSERT_EQ(doc.childNodes().size(), 1u);
  const TXMLDOMNode* a = doc.childNodes()[0];
  EXPECT_EQ(a->nodeName, "a");
  ASSERT_EQ(a->attributes().size(), 1u);
  EXPECT_EQ(a->attributes()[0]->text, "1");
  EXPECT_EQ(a->childNodes()[0]->text, "t");
  EXPECT_FALSE(doc.load(dir.File("bad.xml")));
  EXPECT_FALSE(doc.load(dir.File("missing.xml")));
  EXPECT_TRUE(doc.childNodes().empty());

  TXMLDOMDocument other;
  TXMLDOMNode* e = doc.createNode(NODE_ELEMENT, "e", "");
  EXPECT_THROW(other.appendChild(e), EInvalidOperation);  // another document's node
  doc.appendChild(e);
  EXPECT_THROW(doc.appendChild(e), EInvalidOperation);  // attached already
  EXPECT_THROW(e->appendChild(doc.createNode(NODE_ATTRIBUTE, "x", "")), EInvalidOperation);
  EXPECT_THROW(doc.createNode(3, "t", ""), EInvalidOperation);
  e->setAttribute("k", "1");
  e->setAttribute("k", "2");
  ASSERT_EQ(e->attributes().size(), 1u);
  EXPECT_EQ(e->attributes()[0]->text, "2");
}

}  // namespace
