// TXMLFile: the tree read and written with its own parser and writer or
// through the DOM document.
#include <gtest/gtest.h>

#include "comps/xmldata/xmlfile.h"
#include "comps/xmldata/xmlregister.h"
#include "tests/comps/xmldata/xmlfixture.h"

namespace {

class XmlFileTest : public XmlDataTest {
 protected:
  void Fill(TXMLFile& f) {
    TXMLTag* root = f.XMLTree()->Items()->Add("Config");
    root->Attr()->Add("v", "1");
    TXMLTag* item = root->Items()->Add("item");
    item->Attr()->Add("name", "a&b");
    item->Items()->Add("leaf")->Value = "text";
  }
};

TEST_F(XmlFileTest, BuiltinSaveIndentsWithOrWithoutTheDeclaration) {
  TXMLFile f(nullptr);
  Fill(f);
  f.Encoding = "UTF-8";  // only the DOM writer uses it
  f.SaveToFile(Path("a.xml"));
  const std::string body =
      "<Config v=\"1\">\r\n\t<item name=\"a&amp;b\">\r\n\t\t<leaf>text</leaf>\r\n\t</item>\r\n</Config>\r\n";
  EXPECT_EQ(Slurp(Path("a.xml")), body);
  f.SaveProcessingInstruction = true;
  f.SaveToFile(Path("b.xml"));
  EXPECT_EQ(Slurp(Path("b.xml")), "<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\r\n" + body);

  TXMLFile g(nullptr);
  g.LoadFromFile(Path("b.xml"));
  ASSERT_EQ(g.XMLTree()->Items()->Count(), 1);
  EXPECT_EQ(g.XMLTree()->Items()->Items(0)->Items()->Items(0)->Attr()->Value("name"), "a&b");
}

TEST_F(XmlFileTest, DomModeAndOtherParserValues) {
  TXMLFile f(nullptr);
  Fill(f);
  f.Parser = xptMSXml;
  f.SaveProcessingInstruction = true;
  f.Encoding = "Windows-1251";
  f.SaveToFile(Path("dom.xml"));
  // The instruction's data is written as given, after the blank that ends the target.
  EXPECT_EQ(Slurp(Path("dom.xml")),
            "<?xml  version='1.0' encoding='Windows-1251'?>\r\n<Config v=\"1\">\r\n\t<item name=\"a&amp;b\">\r\n"
            "\t\t<leaf>text</leaf>\r\n\t</item>\r\n</Config>\r\n");
  // Loading through the DOM leaves the tree as it was.
  TXMLFile g(nullptr);
  g.Parser = xptMSXml;
  g.LoadFromFile(Path("dom.xml"));
  EXPECT_EQ(g.XMLTree()->Items()->Count(), 0);
  // A parser value other than the two does nothing.
  g.Parser = static_cast<xmlParserType>(7);
  g.SaveToFile(Path("none.xml"));
  EXPECT_FALSE(std::filesystem::exists(Path("none.xml")));
  g.Parser = xptBuiltin;
  EXPECT_ANY_THROW(g.LoadFromFile(Path("missing.xml")));
}

TEST(XmlDataClasses, FormFilesCanNameTheComponents) {
  RegisterXMLDataClasses();
  for (const char* name : {"TXMLFields", "TXMLFile"}) {
    TClass c = FindClass(name);
    ASSERT_NE(c, nullptr) << name;
    EXPECT_TRUE(c->InheritsFromName("TComponent"));
  }
}

}  // namespace
