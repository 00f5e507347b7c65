// Locate and Lookup (keys, options, misses), bookmarks across edits, and
// calculated and lookup fields.
#include "tests/platform/db/dbfixture.h"

namespace {
const auto kRows = {std::make_tuple(1, "Petrov", "Kiev", 10.0), std::make_tuple(2, "ivanov", "Minsk", 20.0),
                    std::make_tuple(3, "Sidorov", "Omsk", 5.0), std::make_tuple(4, "Ivanova", "Kiev", 1.0),
                    std::make_tuple(5, "Ivanov", "Omsk", 2.0)};
}

TEST_F(DbTest, LocateOptionsAndKeys_CaseTable) {
  TTable* t = MakePeople("loc.db");
  Fill(t, kRows);
  struct Case {
    const char* index;
    const char* fields;
    Variant key;
    TLocateOptions options;
    int id;  // 0: not found
  };
  const Case cases[] = {
      {"", "NAME", Variant("ivanov"), {}, 2},
      {"", "NAME", Variant("IVANOV"), {loCaseInsensitive}, 2},
      {"", "NAME", Variant("Iv"), {loPartialKey}, 4},
      {"", "NAME", Variant("iv"), {loPartialKey, loCaseInsensitive}, 2},
      {"", "NAME", Variant("Ivan"), {}, 0},
      {"", "NAME;CITY", VarArrayOf({Variant("Ivanov"), Variant("Omsk")}), {}, 5},
      {"", "CITY;SUM", VarArrayOf({Variant("Kiev"), Variant(1.0)}), {}, 4},
      {"", "ID", Variant(3), {}, 3},
      // Through the case-insensitive index (a key search).
      {"BYNAME", "NAME", Variant("IVANOVA"), {loCaseInsensitive}, 4},
      {"BYNAME", "NAME", Variant("sid"), {loCaseInsensitive, loPartialKey}, 3},
      {"BYNAME", "NAME", Variant("zz"), {loCaseInsensitive}, 0},
  };
  for (const Case& c : cases) {
    t->Close();
    t->SetIndexName(c.index);
    t->Open();
    t->Last();
    int before = t->FieldByName("ID")->AsInteger();
    bool found = t->Locate(c.fields, c.key, c.options);
    EXPECT_EQ(found, c.id != 0) << c.fields;
    EXPECT_EQ(t->FieldByName("ID")->AsInteger(), found ? c.id : before) << c.fields;
  }
}

// Locate searches through any index that begins with the key fields and
// lands on the first matching record of the current order; indexes added and
// deleted while the table is open are seen by the next search.
TEST_F(DbTest, LocateThroughAnotherIndexKeepsTheCurrentOrder) {
  TTable* t = MakePeople("anyidx.db");
  Fill(t, kRows);
  t->SetExclusive(true);
  t->SetIndexName("BYNAME");
  t->Open();
  t->AddIndex("BYCITY", "CITY", {});
  // Omsk: Sidorov (3) and Ivanov (5); by name Ivanov comes first.
  ASSERT_TRUE(t->Locate("CITY", Variant("Omsk"), {}));
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 5);
  t->Next();
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 4);  // Ivanova follows in name order
  ASSERT_TRUE(t->Locate("ID", Variant(3), {}));
  EXPECT_EQ(t->FieldByName("NAME")->AsString(), "Sidorov");
  EXPECT_FALSE(t->Locate("CITY", Variant("omsk"), {}));
  ASSERT_TRUE(t->Locate("CITY", Variant("omsk"), {loCaseInsensitive}));
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 5);
  // The index under the number BYCITY had is another one now.
  t->DeleteIndex("BYCITY");
  t->AddIndex("BYSUM", "SUM", {});
  ASSERT_TRUE(t->Locate("SUM", Variant(20.0), {}));
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 2);
  ASSERT_TRUE(t->Locate("CITY", Variant("Kiev"), {}));
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 4);  // Ivanova before Petrov
  // Records written after a search are found by the next one.
  t->Append();
  t->FieldByName("ID")->SetAsInteger(6);
  t->FieldByName("NAME")->SetAsString("Abramov");
  t->FieldByName("CITY")->SetAsString("Kiev");
  t->FieldByName("SUM")->SetAsFloat(20.0);
  t->Post();
  t->Last();
  ASSERT_TRUE(t->Locate("SUM", Variant(20.0), {}));
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 6);
  EXPECT_EQ(t->Lookup("ID", 6, "CITY").AsString(), "Kiev");
  // A filter hides records from the search.
  t->SetFilter("CITY = 'Minsk'");
  t->SetFiltered(true);
  EXPECT_FALSE(t->Locate("ID", Variant(6), {}));
  ASSERT_TRUE(t->Locate("SUM", Variant(20.0), {}));
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 2);
}

TEST_F(DbTest, LookupLeavesTheCursorAlone) {
  TTable* t = MakePeople("look.db");
  Fill(t, kRows);
  t->Open();
  t->Next();
  EXPECT_EQ(t->Lookup("ID", 3, "NAME").AsString(), "Sidorov");
  EXPECT_TRUE(t->Lookup("ID", 99, "NAME").IsNull());
  Variant v = t->Lookup("NAME;CITY", VarArrayOf({Variant("Ivanova"), Variant("Kiev")}), "ID;SUM");
  ASSERT_TRUE(v.IsArray());
  EXPECT_EQ(VarArrayGet(v, {0}).AsInteger(), 4);
  EXPECT_EQ(VarArrayGet(v, {1}).AsDouble(), 1.0);
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 2);
  EXPECT_EQ(t->FieldValues("NAME;CITY").IsArray(), true);
}

TEST_F(DbTest, BookmarksSurviveEditsAndDeletes) {
  TTable* t = MakePeople("bm.db");
  Fill(t, kRows);
  t->SetIndexName("BYNAME");
  t->Open();
  ASSERT_TRUE(t->Locate("ID", 3, {}));
  TBookmarkStr mark = t->Bookmark();
  t->First();
  // Moving the marked record in the index and deleting another one.
  ASSERT_TRUE(t->Locate("ID", 3, {}));
  t->Edit();
  t->FieldByName("NAME")->SetAsString("Aaronov");
  t->Post();
  ASSERT_TRUE(t->Locate("ID", 1, {}));
  TBookmarkStr gone = t->Bookmark();
  t->Delete();
  t->Last();
  t->SetBookmark(mark);
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 3);
  EXPECT_EQ(t->FieldByName("NAME")->AsString(), "Aaronov");
  EXPECT_TRUE(t->BookmarkValid(mark));
  EXPECT_FALSE(t->BookmarkValid(gone));
  EXPECT_THROW(t->SetBookmark(gone), EDBEngineError);
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 3);
  t->Prior();
  EXPECT_TRUE(t->Bof());
}

TEST_F(DbTest, CalculatedAndLookupFields) {
  TTable* cities = NewTable("cities.db");
  cities->FieldDefs().Add("CODE", ftString, 10);
  cities->FieldDefs().Add("TITLE", ftString, 30);
  cities->IndexDefs().Add("", "CODE", {ixPrimary});
  cities->CreateTable();
  cities->Open();
  cities->AppendRecord({Variant("Kiev"), Variant("Kyiv city")});
  cities->AppendRecord({Variant("Omsk"), Variant("Omsk city")});
  TTable* t = MakePeople("calc.db");
  Fill(t, kRows);
  // Persistent fields: the data fields, a calculated and a lookup field.
  for (const char* n : {"ID", "NAME", "CITY"}) {
    TField* f = n[0] == 'I' ? static_cast<TField*>(new TIntegerField(owner_.get())) : new TStringField(owner_.get());
    f->SetFieldName(n);
    f->SetSize(20);
    f->SetDataSet(t);
  }
  auto* full = new TStringField(owner_.get());
  full->SetFieldName("FULL");
  full->SetSize(40);
  full->SetFieldKind(fkCalculated);
  full->SetDataSet(t);
  auto* title = new TStringField(owner_.get());
  title->SetFieldName("TITLE");
  title->SetSize(30);
  title->SetFieldKind(fkLookup);
  title->KeyFields = "CITY";
  title->SetLookupDataSet(cities);
  title->LookupKeyFields = "CODE";
  title->LookupResultField = "TITLE";
  title->SetDataSet(t);
  int calls = 0;
  t->OnCalcFields = [&](TDataSet* ds) {
    ++calls;
    ds->FieldByName("FULL")->SetAsString(ds->FieldByName("NAME")->AsString() + "/" + ds->FieldByName("CITY")->AsString());
  };
  t->Open();
  EXPECT_EQ(t->FieldCount(), 5);
  EXPECT_EQ(t->FindField("SUM"), nullptr);
  EXPECT_EQ(t->FieldByName("FULL")->AsString(), "Petrov/Kiev");
  EXPECT_EQ(t->FieldByName("TITLE")->AsString(), "Kyiv city");
  t->Next();
  EXPECT_EQ(t->FieldByName("FULL")->AsString(), "ivanov/Minsk");
  EXPECT_TRUE(t->FieldByName("TITLE")->IsNull());
  t->Edit();
  t->FieldByName("CITY")->SetAsString("Omsk");  // recalculated on the change
  EXPECT_EQ(t->FieldByName("FULL")->AsString(), "ivanov/Omsk");
  EXPECT_EQ(t->FieldByName("TITLE")->AsString(), "Omsk city");
  t->Post();
  EXPECT_THROW(t->FieldByName("FULL")->SetAsString("x"), EDatabaseError);  // browse state
  // Filters see calculated fields.
  t->SetFilter("FULL = 'Sid*'");
  t->SetFiltered(true);
  EXPECT_EQ(t->RecordCount(), 1);
  EXPECT_GT(calls, 0);
  t->Close();
  // A lookup field without its lookup information cannot open.
  title->LookupResultField = "";
  try {
    t->Open();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message, "Lookup information for field 'TITLE' is incomplete");
  }
}
