// Focus: the lookup label over glossaries (integer keys, definitions chosen
// by expression, the cache, inactive glossaries, refresh on record moves and
// posts) and the lookup digit's offset/width pairs.
#include <gtest/gtest.h>

#include "comps/controls/lkdigit.h"
#include "comps/controls/lklabel.h"
#include "comps/tables/glstable.h"
#include "platform/db/dbierrors.h"
#include "tests/comps/controls/ctrlfixture.h"

namespace {

// A glossary table that counts the lookups made in it.
class CountingGlossary : public TGlsTable {
 public:
  using TGlsTable::TGlsTable;
  int lookups = 0;
  Variant Lookup(std::string_view keyFields, const Variant& keyValues, std::string_view resultFields) override {
    ++lookups;
    return TGlsTable::Lookup(keyFields, keyValues, resultFields);
  }
};

struct LookupTest : ControlsTest {
  // A glossary file CODE integer, NAME, USERID, OWNER, SYNC with the pairs
  // given, opened as a glossary table.
  CountingGlossary* Glossary(const char* file, std::initializer_list<std::pair<int, const char*>> rows) {
    {
      TTable t(nullptr);
      t.SetDatabaseName(alias_);
      t.SetTableName(file);
      t.SetTableType(ttDBase);
      t.FieldDefs().Add("CODE", ftInteger);
      t.FieldDefs().Add("NAME", ftString, 30);
      t.FieldDefs().Add("USERID", ftString, 10);
      t.FieldDefs().Add("OWNER", ftString, 10);
      t.FieldDefs().Add("SYNC", ftSmallint);
      t.CreateTable();
      t.Open();
      for (auto& [code, name] : rows) {
        t.Append();
        t.FieldByName("CODE")->SetAsInteger(code);
        t.FieldByName("NAME")->SetAsString(name);
        t.Post();
      }
      t.Close();
    }
    auto* g = new CountingGlossary(form);
    g->SetDatabaseName(alias_);
    g->SetTableName(file);
    g->SetKeyFieldNames("CODE");
    g->SetInfoFieldNames("NAME");
    g->SetUserFieldName("USERID");
    g->SetOwnerFieldName("OWNER");
    g->SetSyncFieldName("SYNC");
    g->Open();
    return g;
  }
  TLookupLabel* Label(CountingGlossary* gls, const char* keys = "SUB", const char* expr = "") {
    auto* l = new TLookupLabel(form);
    l->SetParent(form);
    l->EmptyString = "-";
    TGlosDef* d = l->GlosDefs()->Add();
    d->SetLookupDataSet(gls);
    d->SetKeyFields(keys);
    d->SetLookupFields("CODE");
    d->SetLookupResultField("NAME");
    d->Expression = expr;
    l->SetDataSource(source);
    return l;
  }
};

}  // namespace

TEST_F(LookupTest, LabelFollowsTheRecordAndTheCacheSavesLookups) {
  CountingGlossary* gls = Glossary("gls.dbf", {{5, "Five"}, {6, "Six"}});
  TTable* t = Accounts({{1, "a", 1, 0, 5}, {2, "b", 2, 0, 5}, {3, "c", 3, 0, 6}, {4, "d", 4, 0, 9}});
  TLookupLabel* l = Label(gls);
  EXPECT_EQ(l->Caption(), "");
  l->SetActive(true);
  EXPECT_EQ(l->Caption(), "Five");
  int before = gls->lookups;
  t->Next();
  EXPECT_EQ(l->Caption(), "Five");
  EXPECT_EQ(gls->lookups, before + 1);  // no cache: every move looks up
  t->Next();
  EXPECT_EQ(l->Caption(), "Six");
  t->Next();
  EXPECT_EQ(l->Caption(), "-");  // key absent from the glossary

  // With Cache, the same key twice makes one lookup.
  l->Cache = true;
  t->First();
  before = gls->lookups;
  t->Next();
  EXPECT_EQ(l->Caption(), "Five");
  EXPECT_EQ(gls->lookups, before);
  t->Prior();
  EXPECT_EQ(l->Caption(), "Five");
  EXPECT_EQ(gls->lookups, before);
  t->MoveBy(2);
  EXPECT_EQ(l->Caption(), "Six");
  EXPECT_EQ(gls->lookups, before + 1);

  // A changed field does not refresh the label; posting it does.
  l->Cache = false;
  t->Edit();
  t->FieldByName("SUB")->SetAsInteger(5);
  EXPECT_EQ(l->Caption(), "Six");
  t->Post();
  EXPECT_EQ(l->Caption(), "Five");

  // Events around each refresh the data source causes.
  std::vector<std::string> log;
  l->BeforeLookup = [&](TObject*) { log.push_back("before"); };
  l->AfterLookup = [&](TObject*) { log.push_back("after " + l->Caption()); };
  t->First();
  EXPECT_EQ(log, (std::vector<std::string>{"before", "after Five"}));

  // Inactive: EmptyString, record moves ignored.
  l->SetActive(false);
  EXPECT_EQ(l->Caption(), "-");
  before = gls->lookups;
  t->Last();
  EXPECT_EQ(l->Caption(), "-");
  EXPECT_EQ(gls->lookups, before);
}

TEST_F(LookupTest, DefinitionsAreChosenByExpressionAndClosedGlossariesAreSkipped) {
  CountingGlossary* first = Glossary("g1.dbf", {{5, "first five"}});
  CountingGlossary* second = Glossary("g2.dbf", {{5, "second five"}, {1, "second one"}});
  Accounts({{1, "a", 1, 0, 5}, {2, "b", 2, 0, 5}});
  TLookupLabel* l = Label(first, "SUB", "ID > 100");
  TGlosDef* d2 = l->GlosDefs()->Add();
  d2->SetLookupDataSet(second);
  d2->SetKeyFields("SUB");
  d2->SetLookupFields("CODE");
  d2->SetLookupResultField("NAME");
  d2->Expression = "ID = 1";
  l->SetActive(true);
  EXPECT_EQ(l->Caption(), "second five");
  // An empty expression in the first definition always holds.
  l->GlosDefs()->Items(0)->Expression = "";
  l->SetActive(true);
  EXPECT_EQ(l->Caption(), "first five");
  // A non-boolean expression never holds; no definition: EmptyString.
  l->GlosDefs()->Items(0)->Expression = "ID";
  source->DataSet()->Next();  // ID 2: the second does not hold either
  EXPECT_EQ(l->Caption(), "-");
  // Several key fields look up an array of values.
  d2->SetKeyFields("SUB;ID");
  d2->SetLookupFields("CODE;CODE");
  d2->Expression = "";
  l->SetActive(true);
  EXPECT_EQ(d2->KeyCount(), 2);
  EXPECT_EQ(l->Caption(), "-");  // no glossary record has CODE 5 and 2
  // A closed glossary leaves its definition not ready: EmptyString.
  d2->SetKeyFields("SUB");
  d2->SetLookupFields("CODE");
  second->Close();
  l->SetActive(true);
  EXPECT_EQ(l->Caption(), "-");
  EXPECT_FALSE(l->Ready());
  // Freeing a glossary takes it out of its definition.
  delete second;
  EXPECT_EQ(d2->GlosDataSet(), nullptr);
}

TEST_F(LookupTest, LookupDigitCutsDigitsByOffsetAndWidth) {
  struct {
    int value, offset, width;
    bool ok;
    const char* digits;
  } cuts[] = {
      {12345, 3, 2, true, "34"}, {12345, 1, 1, true, "5"}, {12345, 5, 5, true, "12345"}, {12345, 2, 5, true, "45"},
      {45, 3, 2, false, ""},     {7, 1, 1, true, "7"},
  };
  for (auto& c : cuts) {
    AnsiString d;
    EXPECT_EQ(CutDigits(c.value, c.offset, c.width, d), c.ok) << c.value;
    if (c.ok) { EXPECT_EQ(d, c.digits) << c.value; }
  }
  EXPECT_EQ(ParseOffsetList("3; 2;1;1"), (std::vector<int>{3, 2, 1, 1}));
  EXPECT_EQ(ParseOffsetList("3;2;"), (std::vector<int>{3, 2}));
  EXPECT_THROW(ParseOffsetList("3;x"), EConvertError);
  try {
    ParseOffsetList("3");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message, "Offset list not properly specified");
  }

  CountingGlossary* gls = Glossary("grp.dbf", {{34, "group 34"}, {5, "last five"}, {4, "last four"}});
  TTable* t = Accounts({{12345, "a", 1}, {45, "b", 2}, {12344, "c", 3}});
  auto* l = new TLookupDigit(form);
  l->EmptyString = "-";
  l->SetKeyFields("ID");
  l->SetLookupDataSet(gls);
  l->SetLookupFields("CODE");
  l->SetLookupResultField("NAME");
  l->SetOffsetWidth("3;2");
  l->SetDataSource(source);
  l->SetActive(true);
  EXPECT_EQ(l->Caption(), "group 34");
  t->Next();
  EXPECT_EQ(l->Caption(), "-");  // 45 is shorter than the offset
  l->SetOffsetWidth("1;1");
  l->SetActive(true);
  EXPECT_EQ(l->Caption(), "last five");
  t->Next();
  EXPECT_EQ(l->Caption(), "last four");
  // A single number raises at the first lookup.
  l->SetOffsetWidth("1");
  try {
    l->SetActive(true);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message, "Offset list not properly specified");
  }
}
