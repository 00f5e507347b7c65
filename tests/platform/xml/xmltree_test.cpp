// The XML tree: byte layout of each save style, reading back, encodings,
// damaged documents and the lookups its callers rely on.
#include "platform/xml/xmltree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/rtl/streams.h"
#include "platform/rtl/stringlist.h"
#include "tests/common/tempdir.h"

namespace {

// Tag and attribute strings are held in the ANSI code page whatever the file's encoding, so
// Cyrillic expectations pass through here, while a bare literal stands for UTF-8 bytes.
AnsiString A(const char* utf8) { return AnsiFromUtf8(utf8); }

// Binary mode keeps CR LF as two bytes on every platform. A file that can't be opened gives an
// empty string, so a failed save shows up as a mismatch in the comparison.
std::string ReadBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A definitions file as the compiler program writes it: tab indent, CR LF,
// " />" for tags without children.
const char kDefinitions[] =
    "<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\r\n"
    "<Config>\r\n"
    "\t<info version=\"600221\" build=\"7.0.1.15\" />\r\n"
    "\t<methods>\r\n"
    "\t\t<method ID=\"0\" Name=\"Abs\" Type=\"5\" ReturnType=\"float\">\r\n"
    "\t\t\t<argument Type=\"float\" SType=\"1\" />\r\n"
    "\t\t\t<argument Type=\"string\" SType=\"2\" />\r\n"
    "\t\t</method>\r\n"
    "\t\t<method ID=\"1\" Name=\"TForm.Show\" Type=\"1\" ReturnType=\"integer\" />\r\n"
    "\t</methods>\r\n"
    "</Config>\r\n";

// Builds in memory the same tree that kDefinitions spells out as text. Attributes are written in
// the order they are added, so the order of the Add calls is part of the expected bytes.
std::unique_ptr<TXMLTree> DefinitionsTree() {
  auto tree = std::make_unique<TXMLTree>("Windows-1251");
  TXMLTag* config = tree->Items()->Add("Config");
  TXMLTag* info = config->Items()->Add("info");
  info->Attr()->Add("version", "600221");
  info->Attr()->Add("build", "7.0.1.15");
  TXMLTag* methods = config->Items()->Add("methods");
  TXMLTag* m0 = methods->Items()->Add("method");
  // Only the first element names its type; the loop's list type is deduced from that pair, and the
  // bare braces after it are converted to it.
  for (auto [n, v] : {std::pair{"ID", "0"}, {"Name", "Abs"}, {"Type", "5"}, {"ReturnType", "float"}})
    m0->Attr()->Add(n, v);
  TXMLTag* a0 = m0->Items()->Add("argument");
  a0->Attr()->Add("Type", "float");
  a0->Attr()->Add("SType", "1");
  TXMLTag* a1 = m0->Items()->Add("argument");
  a1->Attr()->Add("Type", "string");
  a1->Attr()->Add("SType", "2");
  // This tag gets no children, so it covers the " />" form, while the first method needs separate
  // start and end tags.
  TXMLTag* m1 = methods->Items()->Add("method");
  for (auto [n, v] : {std::pair{"ID", "1"}, {"Name", "TForm.Show"}, {"Type", "1"}, {"ReturnType", "integer"}})
    m1->Attr()->Add(n, v);
  return tree;
}

TEST(XMLTree, DefinitionsStyleByteForByte) {
  auto tree = DefinitionsTree();
  EXPECT_EQ(tree->SaveToString(true), kDefinitions);

  zottest::TempDir dir("xmltree");
  // Called without an indent argument, the file save must still give the indented layout, since
  // the bytes are compared with the same constant.
  tree->SaveToFile(dir.File("mdefs600221_2.xml"));
  EXPECT_EQ(ReadBytes(dir / "mdefs600221_2.xml"), kDefinitions);

  // Read back and written again: the same bytes.
  TXMLTree back;
  back.LoadFromFile(dir.File("mdefs600221_2.xml"));
  EXPECT_EQ(back.SaveToString(true), kDefinitions);
  // The names differ in case from the stored "Config" and "methods" on purpose: Find ignores case
  // by default. The pointer belongs to the tree and is valid only while "back" lives unchanged.
  const TXMLTag* method = back.Items()->Find("config")->Items()->Find("METHODS")->Items()->Items(0);
  ASSERT_EQ(method->Attr()->Count(), 4);
  EXPECT_EQ(method->Attr()->Items(1).Name, "Name");
  EXPECT_EQ(method->Attr()->Value("returntype"), "float");
  EXPECT_EQ(method->Items()->Count(), 2);
  // The reader has to set the parent link itself, as these tags were not added by hand.
  EXPECT_EQ(method->Items()->Items(1)->Parent(), method);
}

// A dataset document: no indentation, a text element, Cyrillic text, and the
// document as lines without the declaration.
TEST(XMLTree, FlatStyleAndDocumentLines) {
  TXMLTree tree;
  TXMLTag* data = tree.Items()->Add("xmlData");
  TXMLTag* defs = data->Items()->Add("FieldDefs");
  TXMLTag* fd = defs->Items()->Add("FD");
  fd->Attr()->Add("N", A("ИМЯ"));
  fd->Attr()->Add("T", "1");
  fd->Attr()->Add("S", "20");
  TXMLTag* rows = data->Items()->Add("Rows");
  TXMLTag* f = rows->Items()->Add("R")->Items()->Add("F");
  f->Attr()->Add("N", A("ИМЯ"));
  // One value holds each character that must be escaped in an attribute: "&", "<", ">", the double
  // quote and the tab. The tab goes out as "&#9;" because a plain one would be read back as a
  // blank.
  f->Attr()->Add("V", A("Иванов & Co <1> \"A\"\tB"));
  data->Items()->Add("Note")->Value = A("Текст & <тег>");
  tree.Items()->Add("Second");  // only the first top-level tag is written

  const AnsiString expected =
      A("<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\r\n"
        "<xmlData>\r\n"
        "<FieldDefs>\r\n"
        "<FD N=\"ИМЯ\" T=\"1\" S=\"20\" />\r\n"
        "</FieldDefs>\r\n"
        "<Rows>\r\n"
        "<R>\r\n"
        "<F N=\"ИМЯ\" V=\"Иванов &amp; Co &lt;1&gt; &quot;A&quot;&#9;B\" />\r\n"
        "</R>\r\n"
        "</Rows>\r\n"
        "<Note>Текст &amp; &lt;тег&gt;</Note>\r\n"
        "</xmlData>\r\n");
  EXPECT_EQ(tree.SaveToString(false), expected);

  TMemoryStream stream;
  tree.SaveToStream(&stream, false);
  EXPECT_EQ(stream.DataString(), expected);

  TStringList lines;
  // GetDocument must replace what the list holds. The expected text has 12 lines, 11 without the
  // declaration; were "old" kept, the count would be 12.
  lines.Add("old");
  tree.GetDocument(&lines, false);
  ASSERT_EQ(lines.Count(), 11);
  EXPECT_EQ(lines[0], "<xmlData>");
  EXPECT_EQ(lines[2], A("<FD N=\"ИМЯ\" T=\"1\" S=\"20\" />"));
  tree.GetDocument(&lines, true);
  // FD lies two levels below the top tag, hence two tabs. That it is still at index 2 shows the
  // second call replaced the lines again rather than adding to them.
  EXPECT_EQ(lines[2], A("\t\t<FD N=\"ИМЯ\" T=\"1\" S=\"20\" />"));

  // Values come back exactly, the tab included.
  TXMLTree back;
  back.LoadFromString(expected);
  // The flat style's line breaks between tags must not become text values on reading, or this
  // second save would differ from the first.
  EXPECT_EQ(back.SaveToString(false), expected);
  const TXMLTag* note = back.Items()->Items(0)->Items()->Find("note");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->Value, A("Текст & <тег>"));
  EXPECT_EQ(back.Items()->Items(0)->Items()->Find("Rows")->Items()->Items(0)->Items()->Items(0)->Attr()->Value("V"),
            A("Иванов & Co <1> \"A\"\tB"));
}

// The module list: a tag with attributes and a text on one line, indented.
TEST(XMLTree, TextTagsIndented) {
  TXMLTree tree;
  TXMLTag* macros = tree.Items()->Add("Config")->Items()->Add("Macros");
  TXMLTag* m = macros->Items()->Add("Macro");
  // The text is set before the attributes but written after them. It stays on the tag's own line,
  // with no break or tab around it that a reader could take as part of the value.
  m->Value = A("Касса");
  m->Attr()->Add("FileName", "KASSA.WZN");
  m->Attr()->Add("ListCode", "255");
  EXPECT_EQ(tree.SaveToString(true), A("<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\r\n"
                                       "<Config>\r\n"
                                       "\t<Macros>\r\n"
                                       "\t\t<Macro FileName=\"KASSA.WZN\" ListCode=\"255\">Касса</Macro>\r\n"
                                       "\t</Macros>\r\n"
                                       "</Config>\r\n"));
}

// Documents the system wrote before escape "&", "<" and ">" only in part;
// the reader takes them as they stand. Line breaks and tabs in an attribute
// become blanks; control characters written as references come back.
TEST(XMLTree, LenientValues) {
  TXMLTree tree;
  // The CR LF pair in "w" counts as one line break and gives one blank, so the value is "1 2 3".
  // The "&#13;" in "c" is a reference, not a line break in the text, and stays a CR.
  tree.LoadFromString("<a v=\"x & y\" w=\"1\r\n2\t3\" c=\"&#1;&#13;\" e=\"&lt;&gt;&apos;&quot;&amp;\">t &amp; u</a>");
  const TXMLTag* a = tree.Items()->Items(0);
  EXPECT_EQ(a->Attr()->Value("v"), "x & y");
  EXPECT_EQ(a->Attr()->Value("w"), "1 2 3");
  EXPECT_EQ(a->Attr()->Value("c"), "\x01\r");
  EXPECT_EQ(a->Attr()->Value("e"), "<>'\"&");
  EXPECT_EQ(a->Value, "t & u");
  // Text with CR and control characters round-trips.
  TXMLTree t2;
  // XML readers normally turn a raw CR LF into a single LF, so getting the CR back depends on the
  // writer and the reader agreeing on how it is stored.
  t2.Items()->Add("a")->Value = "1\r\n2\x01";
  TXMLTree t3;
  t3.LoadFromString(t2.SaveToString());
  EXPECT_EQ(t3.Items()->Items(0)->Value, "1\r\n2\x01");
}

TEST(XMLTree, Encodings) {
  const std::string cyr = "Склад";  // UTF-8 in this source
  struct Row {
    const char* what;
    std::string bytes;
    const char* treeEncoding;
  };
  // Where a row has a declaration or a byte-order mark, the tree is created with the other
  // encoding, which shows that the document's own mark wins. The tree's encoding decides only in
  // the last two rows.
  const Row rows[] = {
      {"declared UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a n=\"" + cyr + "\">" + cyr + "</a>",
       "Windows-1251"},
      {"declared utf8, single quotes", "<?xml version='1.0' encoding = 'utf8' ?><a n=\"" + cyr + "\">" + cyr + "</a>",
       "Windows-1251"},
      {"declared windows-1251",
       "<?xml version=\"1.0\" encoding=\"windows-1251\"?><a n=\"" + A(cyr.c_str()) + "\">" + A(cyr.c_str()) + "</a>",
       "UTF-8"},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF<a n=\"" + cyr + "\">" + cyr + "</a>", "Windows-1251"},
      {"no declaration: the tree's cp1251", "<a n=\"" + A(cyr.c_str()) + "\">" + A(cyr.c_str()) + "</a>",
       "Windows-1251"},
      {"no declaration: the tree's UTF-8", "<a n=\"" + cyr + "\">" + cyr + "</a>", "UTF-8"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TXMLTree tree(row.treeEncoding);
    tree.LoadFromString(row.bytes);
    ASSERT_EQ(tree.Items()->Count(), 1);
    EXPECT_EQ(tree.Items()->Items(0)->Value, A(cyr.c_str()));
    EXPECT_EQ(tree.Items()->Items(0)->Attr()->Value("n"), A(cyr.c_str()));
  }
  // UTF-16 with its mark.
  std::u16string u16 = u"\uFEFF<a>Склад</a>";
  TXMLTree t16;
  // The length is passed in bytes: 13 units, the mark included, make 26. It can't be left to a
  // terminator, because each ASCII character in UTF-16 contains a zero byte. The view borrows the
  // buffer of u16, which outlives the call.
  t16.LoadFromString(std::string_view(reinterpret_cast<const char*>(u16.data()), u16.size() * 2));
  EXPECT_EQ(t16.Items()->Items(0)->Value, A(cyr.c_str()));

  // A tree created for UTF-8 writes UTF-8.
  TXMLTree utf("UTF-8");
  // The value is given in the ANSI code page even for a UTF-8 tree; conversion happens on saving.
  utf.Items()->Add("a")->Value = A(cyr.c_str());
  EXPECT_EQ(utf.SaveToString(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a>" + cyr + "</a>\r\n");
}

// Damaged documents raise EXMLError with the offset; the tree keeps what it
// held before.
TEST(XMLTree, DamagedDocumentsLeaveTheTree) {
  struct Row {
    const char* text;
    const char* message;
  };
  // Offsets count from zero. In "<a><b></a>" the end tag starts at 6 and its name, the part that
  // doesn't match, is at 8. Text without any element is reported at its end, so "hello" gives 5.
  const Row rows[] = {
      {"<a><b></a>", "XML error at offset 8: Start-end tags mismatch"},
      {"<a", "XML error at offset 1: Error parsing start element tag"},
      {"<a x=\"1></a>", "XML error at offset 6: Error parsing element attribute"},
      {"<a></a><", "XML error at offset 7: Could not determine tag type"},
      {"hello", "XML error at offset 5: No document element found"},
      {"<!-- open", "XML error at offset 8: Error parsing comment"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    TXMLTree tree;
    tree.Items()->Add("Kept");
    try {
      tree.LoadFromString(row.text);
      // This records the failure without leaving the loop body, so the check of the kept tree
      // below still runs.
      ADD_FAILURE() << "no error";
    } catch (const EXMLError& e) {
      EXPECT_EQ(e.Message, row.message);
    }
    ASSERT_EQ(tree.Items()->Count(), 1);
    EXPECT_EQ(tree.Items()->Items(0)->Name, "Kept");
  }

  zottest::TempDir dir("xmltree");
  // The temporary stream is closed at the end of this statement, so the file is complete before it
  // is loaded.
  std::ofstream(dir / "bad.xml", std::ios::binary) << "<Config><Macros></Config>";
  TXMLTree tree;
  tree.Items()->Add("Kept");
  try {
    tree.LoadFromFile(dir.File("bad.xml"));
    ADD_FAILURE() << "no error";
  } catch (const EXMLError& e) {
    // Loading from a file puts the path before the same message. The two start tags take 8
    // characters each and "</" two more, which puts the wrong name at 18.
    EXPECT_EQ(e.Message, dir.File("bad.xml") + ": XML error at offset 18: Start-end tags mismatch");
  }
  // A file that can't be opened raises its own error class, not EXMLError, and must leave the tree
  // alone as well.
  EXPECT_THROW(tree.LoadFromFile(dir.File("missing.xml")), EFOpenError);
  EXPECT_EQ(tree.Items()->Count(), 1);

  // Blank texts and a lone declaration are empty documents, not errors.
  for (const char* blank : {"", " \r\n", "<?xml version=\"1.0\"?>\r\n", "<!-- c --> "}) {
    // The first pass finds "Kept" still in the tree, so it also proves that a successful load of
    // an empty document clears the old contents.
    tree.LoadFromString(blank);
    EXPECT_EQ(tree.Items()->Count(), 0) << blank;
  }
  EXPECT_THROW(tree.SaveToFile(dir.File("no/such/dir/x.xml")), EFCreateError);
}

// Very deep documents (outside input) are read, written and freed without
// recursion.
// Reading stops at its nesting limit with its own message, the tree kept;
// a tree nested deeper (built in memory) is written with the indent capped,
// so the text grows with the depth, not with its square.
TEST(XMLTree, DeepNesting) {
  auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<a>";
    for (int i = 0; i < depth; ++i) text += "</a>";
    return text;
  };
  TXMLTree tree;
  // Exactly the limit must still be accepted; the loop below starts one level above it.
  tree.LoadFromString(nested(xml::kMaxXmlDepth));
  const TXMLTag* t = tree.Items()->Items(0);
  // Starts at 1 because the top tag is itself a level.
  int levels = 1;
  while (t->Items()->Count()) {
    t = t->Items()->Items(0);
    ++levels;
  }
  EXPECT_EQ(levels, xml::kMaxXmlDepth);
  for (int depth : {xml::kMaxXmlDepth + 1, 10000, 200000}) {
    try {
      tree.LoadFromString(nested(depth));
      ADD_FAILURE() << depth << " levels read";
    } catch (const EXMLError& e) {
      EXPECT_EQ(e.Message, "XML nested too deeply: more than 1000 levels of elements");
    }
    // The one tag left is the top of the document read at the limit, which each refused load must
    // keep.
    EXPECT_EQ(tree.Items()->Count(), 1);
  }

  const int depth = 10000;
  TXMLTree deep;
  TXMLTag* tag = deep.Items()->Add("a");
  // Counts from 1 since the top tag exists already, giving "depth" tags in all, the innermost
  // without children.
  for (int i = 1; i < depth; ++i) tag = tag->Items()->Add("a");
  const AnsiString flat = deep.SaveToString(false);
  // Each of the 9999 outer tags writes "<a>" and "</a>" with CR LF, 5 + 6 = 11 bytes, and the
  // innermost "<a />" with CR LF takes 7, so 109996 bytes follow the declaration.
  EXPECT_EQ(flat.size(),
            std::string("<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\r\n").size() + (depth - 1) * 11 + 7);
  const AnsiString indented = deep.SaveToString(true);
  std::size_t tabs = std::min(depth - 1, xml::kMaxXmlIndent);  // the innermost "<a />"
  // An outer tag is indented twice, before its start and its end tag. A level below the cap adds
  // twice its number, so level 3 adds 6 tabs; deeper levels add a constant amount.
  for (int level = 0; level < depth - 1; ++level) tabs += 2 * std::min(level, xml::kMaxXmlIndent);
  EXPECT_EQ(indented.size(), flat.size() + tabs);
  // The leading line break makes this match a line with exactly the capped number of tabs; the
  // next check rules out any longer run.
  EXPECT_NE(indented.find("\n" + std::string(xml::kMaxXmlIndent, '\t') + "<a>"), std::string::npos);
  EXPECT_EQ(indented.find(std::string(xml::kMaxXmlIndent + 1, '\t')), std::string::npos);
}

TEST(XMLTree, ListOperations) {
  TXMLTree tree;
  TXMLTag* root = tree.Items()->Add("Config");
  for (const char* n : {"Menu1", "menu2", "MENU1"}) root->Items()->Add(n);
  // All three names but "menu2" match without regard to case, and the first match wins; the exact
  // search on the next line has to pass over "Menu1" to reach index 2.
  EXPECT_EQ(root->Items()->IndexOf("menu1"), 0);
  EXPECT_EQ(root->Items()->IndexOf("MENU1", true), 2);
  EXPECT_EQ(root->Items()->Find("Menu3"), nullptr);
  root->Items()->Delete(0);
  EXPECT_EQ(root->Items()->Items(0)->Name, "menu2");
  EXPECT_THROW(root->Items()->Items(5), EListError);
  root->Attr()->Add("a", "1");
  // Set looks the name up without regard to case, so it replaces the value of "a" and adds
  // nothing. The exact lookups below show that the stored name keeps its first spelling.
  root->Attr()->Set("A", "2");
  root->Attr()->Set("b", "3");
  ASSERT_EQ(root->Attr()->Count(), 2);
  EXPECT_EQ(root->Attr()->Items(0).Value, "2");
  EXPECT_EQ(root->Attr()->Find("a", true)->Value, "2");
  EXPECT_EQ(root->Attr()->Find("A", true), nullptr);
  EXPECT_EQ(root->Attr()->Value("missing", "def"), "def");
  root->Attr()->Clear();
  root->Items()->Clear();
  // With its lists cleared, the tag is written in the short form, as if it had never had children.
  EXPECT_EQ(tree.SaveToString(), "<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\r\n<Config />\r\n");
  EXPECT_TRUE(tree.InheritsFromName("TObject"));
  EXPECT_EQ(tree.ClassName(), "TXMLTree");
  EXPECT_EQ(root->ClassName(), "TXMLTag");
}

}  // namespace
