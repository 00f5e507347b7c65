// The dataset XML document: the writer's bytes, reading back, the catalogue
// and reading as one unit of work.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "comps/tables/listtbl.h"
#include "platform/db/memtable.h"
#include "platform/os/files.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/sysutils.h"
#include "tests/comps/xmldata/xmlfixture.h"

namespace {

namespace fs = std::filesystem;

std::string Golden(const std::string& name) {
  return XmlDataTest::Slurp(std::string(ZOT_FIXTURES) + "/xmldata/" + name);
}

std::set<std::string> Files(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// Every value of every record as text, field by field.
std::vector<std::string> Values(TDataSet* ds) {
  std::vector<std::string> out;
  ds->First();
  while (!ds->Eof()) {
    std::string line;
    for (int i = 0; i < ds->FieldCount(); ++i) line += ds->Fields()[i]->FieldName() + "=" + ds->Fields()[i]->AsString() + ";";
    out.push_back(line);
    ds->Next();
  }
  return out;
}

std::string Structure(TDataSet* ds) {
  std::string s;
  for (int i = 0; i < ds->FieldCount(); ++i) {
    TField* f = ds->Fields()[i];
    s += f->FieldName() + ":" + std::to_string(f->DataType()) + ":" + std::to_string(f->Size()) + ";";
  }
  return s;
}

// --- writing

TEST_F(XmlDataTest, GoldenDocumentsInBothNameModes) {
  TTable* t = MakeAllTypes("all.dbf");
  FillAllTypes(t);
  const struct {
    int mask;
    const char* golden;
  } cases[] = {
      {1 | 16, "all_long.xml"},              // FieldDefs with Name/Type/Size/Precision, Rows
      {1 | 8 | 16, "all_short.xml"},             // xttLongDefs: the one-letter names
      {1, "defs_only.xml"},                      // no Rows element
      {1 | 2 | 4 | 32 | 16, "all_long.xml"},     // reading options change nothing in writing
  };
  for (const auto& c : cases) {
    const std::string file = Path("out.xml");
    SaveToXMLFile(t, file, XMLToolsOptionsFromMask(c.mask));
    EXPECT_EQ(Slurp(file), Golden(c.golden)) << c.mask;
    AnsiString text;
    SaveToXMLString(t, text, XMLToolsOptionsFromMask(c.mask));
    EXPECT_EQ(text, Golden(c.golden)) << c.mask;
    // The file and string forms write what the tree form builds.
    TXMLTree tree;
    SaveToXML(t, &tree, XMLToolsOptionsFromMask(c.mask));
    EXPECT_EQ(tree.SaveToString(false), text) << c.mask;
  }
  for (int mask : {0, 16, 8}) {
    AnsiString text;
    SaveToXMLString(t, text, XMLToolsOptionsFromMask(mask));
    TXMLTree tree;
    SaveToXML(t, &tree, XMLToolsOptionsFromMask(mask));
    EXPECT_EQ(tree.SaveToString(false), text) << mask;
  }
  // The single-line form: no declaration, no line breaks, appended.
  AnsiString line = "before|";
  SaveToXMLStringNb(t, line, XMLToolsOptionsFromMask(1 | 16));
  std::string expected = Golden("all_long.xml");
  expected = expected.substr(expected.find("\r\n") + 2);
  std::erase(expected, '\r');
  std::erase(expected, '\n');
  EXPECT_EQ(line, "before|" + expected);
}

TEST_F(XmlDataTest, EmptyDatasetAndBookmark) {
  TTable* t = NewTable("e.dbf");
  t->FieldDefs().Add("A", ftInteger);
  t->CreateTable();
  t->Open();
  AnsiString text;
  SaveToXMLStringNb(t, text, XMLToolsOptionsFromMask(1 | 16));
  EXPECT_EQ(text, "<xmlData><FieldDefs><FD Name=\"A\" Type=\"3\" /></FieldDefs><Rows /></xmlData>");
  for (int i = 1; i <= 3; ++i) t->AppendRecord({i});
  t->First();
  t->Next();
  SaveToXMLString(t, text, XMLToolsOptionsFromMask(16));
  EXPECT_EQ(t->FieldByName("A")->AsInteger(), 2);  // the current record is kept
}

// --- reading back

TEST_F(XmlDataTest, ReadsBackEqualInBothNameModes) {
  TTable* t = MakeAllTypes("all.dbf");
  FillAllTypes(t);
  for (int mask : {1 | 16, 1 | 8 | 16}) {
    SaveToXMLFile(t, Path("doc.xml"), XMLToolsOptionsFromMask(mask));
    TTable* copy = NewTable("copy.dbf");
    LoadFromXMLFile(copy, Path("doc.xml"), XMLToolsOptionsFromMask(1 | 16));
    ASSERT_TRUE(copy->Active());
    EXPECT_EQ(Structure(copy), Structure(t));
    std::vector<std::string> got = Values(copy), want = Values(t);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], want[0]);
    // A blank date-time comes back as day 0, 30 December 1899.
    copy->Last();
    EXPECT_FALSE(copy->FieldByName("TS")->IsNull());
    EXPECT_EQ(copy->FieldByName("TS")->AsDateTime(), 0.0);
    EXPECT_TRUE(copy->FieldByName("I")->IsNull());
    copy->Close();
  }
}

TEST_F(XmlDataTest, ReaderAcceptsBothNameFormsAndLooseDocuments) {
  TMemoryTable m(nullptr);
  // Long attribute wins when both are present; element names of the
  // children do not matter; a regional date is accepted for a date field.
  LoadFromXMLString(&m,
                    "<xmldata><fielddefs><X Name=\"A\" N=\"ignored\" T=\"1\" S=\"5\" /><FD N=\"D\" T=\"9\" />"
                    "<FD Type=\"3\" /></fielddefs><rows><any><f N=\"a\" V=\"xy\" /><f N=\"D\" V=\"02.01.1900\" />"
                    "<f N=\"nope\" V=\"1\" /><f N=\"A\" /></any></rows></xmldata>",
                    XMLToolsOptionsFromMask(1 | 16));
  ASSERT_TRUE(m.Active());
  EXPECT_EQ(Structure(&m), "A:1:5;D:9:0;");
  EXPECT_EQ(m.FieldByName("A")->AsString(), "xy");
  EXPECT_EQ(m.FieldByName("D")->AsDateTime(), 3.0);

  // Without FieldDefs nothing is read, not even the rows.
  TMemoryTable n(nullptr);
  LoadFromXMLString(&n, "<xmlData><Rows><R><F N=\"A\" V=\"1\" /></R></Rows></xmlData>",
                    XMLToolsOptionsFromMask(63));
  EXPECT_FALSE(n.Active());
  EXPECT_EQ(n.FieldDefs().Count(), 0);
}

TEST_F(XmlDataTest, WithoutFieldDefsRowsAreAppendedToTheExistingTable) {
  TTable* t = NewTable("keep.dbf");
  t->FieldDefs().Add("A", ftInteger);
  t->CreateTable();
  t->Open();
  t->AppendRecord({1});
  t->Close();
  LoadFromXMLString(t, "<xmlData><FieldDefs /><Rows><R><F N=\"A\" V=\"2\" /></R></Rows></xmlData>",
                    XMLToolsOptionsFromMask(16));
  EXPECT_EQ(Values(t), (std::vector<std::string>{"A=1;", "A=2;"}));
}

TEST_F(XmlDataTest, IndexesPropertiesAndConstraints) {
  auto* t = new TListTable(owner_.get());
  t->SetDatabaseName(alias_);
  t->SetTableName("lt.dbf");
  const AnsiString doc =
      "<xmlData><FieldDefs>"
      "<FD Name=\"CODE\" Type=\"1\" Size=\"8\" DisplayLabel=\"Code\" DisplayWidth=\"4\" Visible=\"0\" />"
      "<FD Name=\"QTY\" Type=\"3\" MinValue=\"1\" MaxValue=\"1000\" DisplayFormat=\"0000\" "
      "CustomConstraint=\"QTY &lt; 100\" ConstraintErrorMessage=\"too many\" />"
      "<FD Name=\"PRICE\" Type=\"6\" Currency=\"1\" MinValue=\"abc\" MaxValue=\"2.5\" />"
      "</FieldDefs><IndexDefs>"
      "<I Name=\"BYCODE\" Fields=\"CODE\" Unique=\"1\" CaseInsensitive=\"0\" />"
      "<I N=\"BYQTY\" F=\"QTY\" Descending=\"yes\" />"
      "<I Fields=\"QTY\" />"
      "</IndexDefs><Rows><R><F N=\"CODE\" V=\"a\" /><F N=\"QTY\" V=\"5\" /></R></Rows></xmlData>";
  LoadFromXMLString(t, doc, XMLToolsOptionsFromMask(63));
  ASSERT_TRUE(t->Active());
  TField* code = t->FieldByName("CODE");
  EXPECT_FALSE(code->Visible());
  EXPECT_EQ(code->DisplayLabel(), "Code");
  EXPECT_EQ(code->DisplayWidth(), 4);
  auto* qty = static_cast<TIntegerField*>(t->FieldByName("QTY"));
  EXPECT_EQ(qty->MinValue(), 1);
  EXPECT_EQ(qty->MaxValue(), 1000);
  EXPECT_EQ(qty->DisplayFormat, "0000");
  auto* price = static_cast<TFloatField*>(t->FieldByName("PRICE"));
  EXPECT_TRUE(price->GetCurrency());
  EXPECT_EQ(price->MaxValue, 2.5);
  EXPECT_EQ(price->MinValue, 0.0);  // "abc" is no number: left as it was
  t->UpdateIndexDefs();
  ASSERT_EQ(t->IndexDefs().Count(), 2);
  EXPECT_EQ(t->IndexDefs()[0]->Name, "BYCODE");
  EXPECT_TRUE(t->IndexDefs()[0]->Options.Contains(ixUnique));
  EXPECT_FALSE(t->IndexDefs()[1]->Options.Contains(ixDescending));  // "yes" is not a number
  EXPECT_EQ(Values(t), (std::vector<std::string>{"CODE=a;QTY=5;PRICE=;"}));
  EXPECT_FALSE(t->Exclusive());  // put back
  // The constraint is in force.
  t->Append();
  t->FieldByName("CODE")->SetAsString("b");
  t->FieldByName("QTY")->SetAsInteger(500);
  try {
    t->Post();
    ADD_FAILURE() << "constraint not in force";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message.find("too many"), std::string::npos) << e.Message;
  }
  t->Cancel();

  // A dataset that is no list table takes no constraints.
  TMemoryTable m(nullptr);
  LoadFromXMLString(&m, doc, XMLToolsOptionsFromMask(63));
  m.Append();
  m.FieldByName("QTY")->SetAsInteger(500);
  m.Post();
  EXPECT_EQ(m.FieldByName("QTY")->CustomConstraint, "");
}

// --- the catalogue

const char kCatalogue[] =
    "<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\r\n"
    "<xmlData><TableDefs>"
    "<Table Name=\"Other\"><FieldDefs><FD N=\"ID\" T=\"6\" /><FD N=\"NOTE\" T=\"1\" /></FieldDefs></Table>"
    "<Table TableName=\"Nameless\"><FieldDefs><FD N=\"ID\" T=\"3\" /></FieldDefs></Table>"
    "<Table><FieldDefs><FD N=\"id\" /><FD N=\"note\" /></FieldDefs></Table>"
    "<Table N=\"Acc\"><FieldDefs><FD N=\"id\" T=\"3\" /><FD N=\"NOTE\" T=\"1\" S=\"20\" /></FieldDefs>"
    "<IndexDefs><IX N=\"BYID\" F=\"ID\" Unique=\"1\" /></IndexDefs></Table>"
    "<Table Name=\"Acc2\"><FieldDefs><FD Name=\"ID\" Type=\"3\" /><FD Name=\"NOTE\" Type=\"1\" Size=\"20\" />"
    "</FieldDefs></Table>"
    "</TableDefs></xmlData>";

TEST_F(XmlDataTest, CatalogueMatchingAndReferenceForm) {
  TXMLTree defs;
  defs.LoadFromString(kCatalogue);
  TTable* t = NewTable("acc.dbf");
  t->FieldDefs().Add("ID", ftInteger);
  t->FieldDefs().Add("NOTE", ftString, 20);
  t->CreateTable();
  t->Open();
  t->AppendRecord({7, "seven"});
  // "Other" has a wrong type, the third definition has no name: "Acc" is the
  // first named match (names compared without regard to case).
  EXPECT_EQ(FindXMLFieldDefsName(t, &defs), "Acc");
  EXPECT_EQ(FindXMLFieldDefsName(t, nullptr), "");
  EXPECT_NE(FindXMLFieldDefsTag(&defs, "Acc"), nullptr);
  EXPECT_EQ(FindXMLFieldDefsTag(&defs, "acc"), nullptr);  // exact case
  EXPECT_EQ(FindXMLFieldDefsTag(&defs, ""), nullptr);
  EXPECT_EQ(FindXMLIndexDefsTag(&defs, "Acc2"), nullptr);

  AnsiString text;
  SaveToXMLStringNbEx(t, text, &defs, XMLToolsOptionsFromMask(63));
  EXPECT_EQ(text,
            "<xmlData><FieldDefs Name=\"Acc\" /><Rows><R><F N=\"ID\" V=\"7\" /><F N=\"NOTE\" V=\"seven\" />"
            "</R></Rows></xmlData>");
  for (int mask : {63, 16, 1, 0}) {
    AnsiString nb;
    SaveToXMLStringNbEx(t, nb, &defs, XMLToolsOptionsFromMask(mask));
    TXMLTree tree;
    SaveToXMLEx(t, &tree, &defs, XMLToolsOptionsFromMask(mask));
    TStringList lines;
    tree.GetDocument(&lines, false);
    AnsiString joined;
    for (int i = 0; i < lines.Count(); ++i) joined += lines[i];
    EXPECT_EQ(nb, joined) << mask;
  }
  // Without a match the full form is written.
  AnsiString full;
  TXMLTree none;
  SaveToXMLStringNbEx(t, full, &none, XMLToolsOptionsFromMask(1 | 16));
  EXPECT_NE(full.find("<FD Name=\"ID\" Type=\"3\" />"), std::string::npos);

  // The reference form reads with the catalogue's definitions and indexes.
  TTable* copy = NewTable("copy.dbf");
  LoadFromXMLStringEx(copy, text, &defs, XMLToolsOptionsFromMask(63));
  ASSERT_TRUE(copy->Active());
  // The fields are the catalogue's: named as it names them.
  EXPECT_EQ(Values(copy), (std::vector<std::string>{"id=7;NOTE=seven;"}));
  copy->UpdateIndexDefs();
  ASSERT_EQ(copy->IndexDefs().Count(), 1);
  EXPECT_EQ(copy->IndexDefs()[0]->Name, "BYID");
  // Without the catalogue the reference form has no field definitions.
  TTable* bare = NewTable("bare.dbf");
  LoadFromXMLString(bare, text, XMLToolsOptionsFromMask(63));
  EXPECT_FALSE(bare->Exists());
}

TEST_F(XmlDataTest, CheckAndCreateFromTheCatalogue) {
  TXMLTree defs;
  defs.LoadFromString(kCatalogue);
  TTable* t = NewTable("made.dbf");
  CreateFromXMLFileEx(t, "Acc2", true, &defs, XMLToolsOptionsFromMask(63));
  ASSERT_TRUE(t->Active());
  EXPECT_EQ(Structure(t), "ID:3:0;NOTE:1:20;");
  t->AppendRecord({1, "x"});
  const struct {
    const char* name;
    int mask;
    bool expected;
  } checks[] = {
      {"Acc", 1, true},     // the first match is "Acc": its fields are the same
      {"acc", 1, true},     // compared without regard to case
      {"Acc2", 1, false},   // matches too, but is not the first match
      {"Acc", 0, true},     // nothing asked
      {"Acc", 32, false},   // the table has no indexes, "Acc" has one
      {"Acc2", 32, true},   // neither has indexes
      {"Other", 1, false},
  };
  for (const auto& c : checks)
    EXPECT_EQ(CheckFromXMLFileEx(t, c.name, &defs, XMLToolsOptionsFromMask(c.mask)), c.expected) << c.name << c.mask;
  EXPECT_FALSE(CheckFromXMLEx(t, "Acc", nullptr, {}));
  TMemoryTable m(nullptr);
  EXPECT_FALSE(CheckFromXMLEx(&m, "Acc", &defs, XMLToolsOptionsFromMask(32)));

  // Deleting first: the old table with its record is gone; without the
  // flag and without xttFieldDefs the table is kept and opened.
  CreateFromXMLFileEx(t, "Acc2", false, &defs, XMLToolsOptionsFromMask(2));
  EXPECT_EQ(Values(t).size(), 1u);
  CreateFromXMLFileEx(t, "Acc", true, &defs, XMLToolsOptionsFromMask(63));
  EXPECT_EQ(Values(t).size(), 0u);
  t->UpdateIndexDefs();
  EXPECT_EQ(t->IndexDefs().Count(), 1);
  // An unknown name leaves the dataset closed; the table was deleted as asked.
  CreateFromXMLFileEx(t, "Unknown", false, &defs, XMLToolsOptionsFromMask(63));
  EXPECT_FALSE(t->Active());
  EXPECT_TRUE(t->Exists());
  CreateFromXMLFileEx(t, "Unknown", true, &defs, XMLToolsOptionsFromMask(63));
  EXPECT_FALSE(t->Exists());
}

// --- one unit of work

class XmlDataAtomicTest : public XmlDataTest {
 protected:
  // An existing table with two records, whose file and records must survive
  // every failed read.
  TTable* Existing() {
    TTable* t = NewTable("t.dbf");
    t->FieldDefs().Add("A", ftInteger);
    t->FieldDefs().Add("B", ftString, 10);
    t->CreateTable();
    t->Open();
    t->AppendRecord({1, "one"});
    t->AppendRecord({2, "two"});
    t->Close();
    return t;
  }
};

TEST_F(XmlDataAtomicTest, ADamagedDocumentAtEachStageLeavesNothingBehind) {
  const std::string head = "<xmlData><FieldDefs><FD Name=\"X\" Type=\"3\" /><FD Name=\"Y\" Type=\"1\" Size=\"5\" />";
  const std::string rows = "<Rows><R><F N=\"X\" V=\"1\" /></R><R><F N=\"X\" V=\"2\" /></R>";
  const struct {
    const char* stage;
    std::string doc;
    int mask;
  } cases[] = {
      {"parse", head + "<FD", 63},
      {"field type", "<xmlData><FieldDefs><FD Name=\"X\" Type=\"30\" /></FieldDefs></xmlData>", 63},
      {"duplicate field", "<xmlData><FieldDefs><FD Name=\"X\" Type=\"3\" /><FD N=\"x\" T=\"3\" /></FieldDefs></xmlData>", 63},
      {"index", head + "</FieldDefs><IndexDefs><I Name=\"OK\" Fields=\"X\" /><I Name=\"BAD\" Fields=\"NONE\" />"
                       "</IndexDefs></xmlData>", 63},
      {"unique rows", head + "</FieldDefs><IndexDefs><I Name=\"U\" Fields=\"X\" Primary=\"1\" /></IndexDefs>" + rows +
                          "<R><F N=\"X\" V=\"1\" /></R></Rows></xmlData>", 63},
      {"value", head + "</FieldDefs>" + rows + "<R><F N=\"X\" V=\"abc\" /></R></Rows></xmlData>", 63},
  };
  for (const auto& c : cases) {
    // Into the existing table: it comes back with its records.
    TTable* t = Existing();
    const std::set<std::string> before = Files(dir_);
    EXPECT_ANY_THROW(LoadFromXMLString(t, c.doc, XMLToolsOptionsFromMask(c.mask))) << c.stage;
    EXPECT_EQ(Files(dir_), before) << c.stage;
    t->FieldDefs().Clear();
    t->Open();
    EXPECT_EQ(Values(t), (std::vector<std::string>{"A=1;B=one;", "A=2;B=two;"})) << c.stage;
    t->Close();
    // Into a new table: none is left.
    TTable* fresh = NewTable("fresh.dbf");
    EXPECT_ANY_THROW(LoadFromXMLString(fresh, c.doc, XMLToolsOptionsFromMask(c.mask))) << c.stage;
    EXPECT_FALSE(fresh->Exists()) << c.stage;
    EXPECT_EQ(Files(dir_), before) << c.stage;
    // Into a memory table (which takes no indexes from documents): it is
    // left closed, showing nothing half read.
    if (c.doc.find("IndexDefs") != std::string::npos) continue;
    TMemoryTable m(nullptr);
    EXPECT_ANY_THROW(LoadFromXMLString(&m, c.doc, XMLToolsOptionsFromMask(c.mask))) << c.stage;
    EXPECT_FALSE(m.Active()) << c.stage;
  }
}

TEST_F(XmlDataAtomicTest, FailedAppendToAnExistingTableRollsTheRecordsBack) {
  TTable* t = Existing();
  const std::string doc =
      "<xmlData><FieldDefs /><IndexDefs><I Name=\"BYB\" Fields=\"B\" /></IndexDefs><Rows>"
      "<R><F N=\"A\" V=\"3\" /></R><R><F N=\"A\" V=\"4\" /></R><R><F N=\"A\" V=\"x\" /></R></Rows></xmlData>";
  EXPECT_ANY_THROW(LoadFromXMLString(t, doc, XMLToolsOptionsFromMask(16 | 32)));
  t->FieldDefs().Clear();
  t->Open();
  EXPECT_EQ(Values(t), (std::vector<std::string>{"A=1;B=one;", "A=2;B=two;"}));
  t->UpdateIndexDefs();
  EXPECT_EQ(t->IndexDefs().Count(), 0);  // the index it added is gone too
}

TEST_F(XmlDataAtomicTest, CreateWithDeleteFirstRestoresTheTableOnFailure) {
  TTable* t = Existing();
  TXMLTree defs;
  defs.LoadFromString(
      "<xmlData><TableDefs><T Name=\"Bad\"><FieldDefs><FD N=\"Q\" T=\"3\" /></FieldDefs>"
      "<IndexDefs><I N=\"X\" F=\"MISSING\" /></IndexDefs></T></TableDefs></xmlData>");
  EXPECT_ANY_THROW(CreateFromXMLFileEx(t, "Bad", true, &defs, XMLToolsOptionsFromMask(63)));
  t->FieldDefs().Clear();
  t->Open();
  EXPECT_EQ(Values(t).size(), 2u);
}

TEST_F(XmlDataAtomicTest, TablesOutsideTheTaskDirectoriesAreRefused) {
  fs::create_directories(Path("task/Temp"));
  TTable* t = Existing();  // in dir_, outside "task"
  const std::string doc = "<xmlData><FieldDefs><FD Name=\"X\" Type=\"3\" /></FieldDefs></xmlData>";
  TXMLTableRoots roots({AnsiString(Path("task"))});
  EXPECT_THROW(LoadFromXMLString(t, doc, XMLToolsOptionsFromMask(63)), EDatabaseError);
  t->FieldDefs().Clear();
  t->Open();
  EXPECT_EQ(Values(t).size(), 2u);
  t->Close();
  TTable* escape = NewTable("task/Temp/../../../x.dbf");
  EXPECT_THROW(LoadFromXMLString(escape, doc, XMLToolsOptionsFromMask(63)), EDatabaseError);
  TXMLTree defs;
  defs.LoadFromString("<xmlData><TableDefs><T Name=\"D\"><FieldDefs><FD N=\"X\" T=\"3\" /></FieldDefs></T></TableDefs></xmlData>");
  EXPECT_THROW(CreateFromXMLFileEx(t, "D", true, &defs, XMLToolsOptionsFromMask(63)), EDatabaseError);
  EXPECT_TRUE(t->Exists());
  // Inside the task's directories the same document is read.
  TTable* inside = NewTable("task/Temp/x.dbf");
  LoadFromXMLString(inside, doc, XMLToolsOptionsFromMask(63));
  EXPECT_TRUE(inside->Active());
}

}  // namespace
