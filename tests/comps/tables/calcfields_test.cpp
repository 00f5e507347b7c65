// Calculated lookup fields: which definition gives a record's text, one and
// two keys, glossaries that are not open, preparation retried until ready,
// texts kept by key only while the glossary reads the same, and the
// failures of a bad definition.
#include <sqlite3.h>

#include <string>
#include <vector>

#include "comps/tables/calcfields.h"
#include "comps/tables/glstable.h"
#include "comps/tables/listtbl.h"
#include "tests/comps/tables/tablefixture.h"

class CalcFieldsTest : public TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    // Glossary: ID integer, SUB integer, NAME; primary index on ID, SUB.
    {
      TTable g(nullptr);
      g.SetDatabaseName(alias_);
      g.SetTableName("acc.db");
      g.SetTableType(ttParadox);
      g.FieldDefs().Add("ID", ftInteger, 0, true);
      g.FieldDefs().Add("SUB", ftInteger, 0, true);
      g.FieldDefs().Add("NAME", ftString, 20);
      g.IndexDefs().Add("", "ID;SUB", {ixPrimary});
      g.CreateTable();
      g.Open();
      for (auto [id, sub, name] : std::vector<std::tuple<int, int, const char*>>{
               {1, 0, "Cash"}, {2, 0, "Bank"}, {2, 5, "Bank/5"}, {3, 0, "Sales"}}) {
        g.Append();
        g.FieldByName("ID")->SetAsInteger(id);
        g.FieldByName("SUB")->SetAsInteger(sub);
        g.FieldByName("NAME")->SetAsString(name);
        g.Post();
      }
    }
    // Second glossary: CODE integer -> TITLE.
    {
      TTable g(nullptr);
      g.SetDatabaseName(alias_);
      g.SetTableName("kinds.db");
      g.SetTableType(ttParadox);
      g.FieldDefs().Add("CODE", ftInteger, 0, true);
      g.FieldDefs().Add("TITLE", ftString, 20);
      g.IndexDefs().Add("", "CODE", {ixPrimary});
      g.CreateTable();
      g.Open();
      for (auto [code, title] : std::vector<std::pair<int, const char*>>{{1, "one"}, {2, "two"}, {4, "four"}}) {
        g.Append();
        g.FieldByName("CODE")->SetAsInteger(code);
        g.FieldByName("TITLE")->SetAsString(title);
        g.Post();
      }
    }
    // Documents: ACC, SUB, KIND ("a"/"b"), NOTE; rows in this order.
    {
      TTable t(nullptr);
      t.SetDatabaseName(alias_);
      t.SetTableName("docs.dbf");
      t.SetTableType(ttDBase);
      t.FieldDefs().Add("ACC", ftInteger);
      t.FieldDefs().Add("SUB", ftInteger);
      t.FieldDefs().Add("KIND", ftString, 4);
      t.FieldDefs().Add("NOTE", ftString, 10);
      t.CreateTable();
      t.Open();
      for (auto [acc, sub, kind] : std::vector<std::tuple<int, int, const char*>>{
               {1, 0, "a"}, {4, 0, "a"}, {2, 5, "b"}, {2, 0, "b"}, {9, 0, "b"}}) {
        t.Append();
        t.FieldByName("ACC")->SetAsInteger(acc);
        t.FieldByName("SUB")->SetAsInteger(sub);
        t.FieldByName("KIND")->SetAsString(kind);
        t.Post();
      }
    }
    acc_ = Open("acc.db");
    kinds_ = Open("kinds.db");
    table_ = new TListTable(owner_.get());
    table_->SetName("Docs");
    table_->SetDatabaseName(alias_);
    table_->SetTableName("docs.dbf");
  }

  TTable* Open(const char* name) {
    auto* t = new TTable(owner_.get());
    t->SetDatabaseName(alias_);
    t->SetTableName(name);
    t->Open();
    return t;
  }

  TDBCalcField* AddField(const char* name, const char* empty = "-") {
    TDBCalcField* f = table_->DBCalcFields()->Add();
    f->FieldName = name;
    f->EmptyString = empty;
    f->Size = 20;
    return f;
  }
  static TCFGlosDef* AddDef(TDBCalcField* f, const char* expr, const char* keys, TDataSet* glossary,
                            const char* lookup, const char* result) {
    TCFGlosDef* d = f->GlosDefs()->Add();
    d->Expression = expr;
    d->KeyFields = keys;
    d->SetLookupDataSet(glossary);
    d->LookupFields = lookup;
    d->LookupResultField = result;
    return d;
  }
  // The field's text for every record, "<null>" for a null field.
  std::vector<std::string> Column(const char* field) {
    std::vector<std::string> out;
    table_->First();
    while (!table_->Eof()) {
      TField* f = table_->FieldByName(field);
      out.push_back(f->IsNull() ? "<null>" : f->AsString());
      table_->Next();
    }
    return out;
  }

  TTable* acc_ = nullptr;
  TTable* kinds_ = nullptr;
  TListTable* table_ = nullptr;
};

TEST_F(CalcFieldsTest, TheFirstDefinitionWhoseConditionHoldsGivesTheText) {
  // Kind "a" reads the accounts (also when nothing is found there); every
  // other record falls to the second, unconditional definition.
  TDBCalcField* f = AddField("ACCNAME");
  AddDef(f, "KIND = 'a'", "ACC", acc_, "ID", "NAME");
  AddDef(f, "", "ACC", kinds_, "CODE", "TITLE");
  // A condition of another kind than boolean never holds.
  TDBCalcField* g = AddField("NUMERIC", "none");
  AddDef(g, "ACC + 1", "ACC", kinds_, "CODE", "TITLE");
  // No condition holds: EmptyString.
  TDBCalcField* h = AddField("NEVER", "never");
  AddDef(h, "KIND = 'z'", "ACC", kinds_, "CODE", "TITLE");
  table_->Open();
  ASSERT_NE(table_->FindField("ACCNAME"), nullptr);
  EXPECT_EQ(table_->FieldByName("ACCNAME")->FieldKind(), fkCalculated);
  EXPECT_EQ(table_->FieldByName("ACCNAME")->Name(), "Docs_ACCNAME");
  EXPECT_EQ(table_->FieldByName("ACCNAME")->Size(), 20);
  // ACC 1 "a": Cash. ACC 4 "a": not an account, and the first definition
  // still answers (EmptyString), though the second would find "four".
  // ACC 2 "b": two; ACC 9 "b": not in the kinds either.
  EXPECT_EQ(Column("ACCNAME"), (std::vector<std::string>{"Cash", "-", "two", "two", "-"}));
  EXPECT_EQ(Column("NUMERIC"), (std::vector<std::string>(5, "none")));
  EXPECT_EQ(Column("NEVER"), (std::vector<std::string>(5, "never")));
}

TEST_F(CalcFieldsTest, OneAndTwoKeys) {
  TDBCalcField* one = AddField("ONE");
  AddDef(one, "", "ACC", acc_, "ID", "NAME");  // the first account of that id
  TDBCalcField* two = AddField("TWO");
  AddDef(two, "", "ACC;SUB", acc_, "ID;SUB", "NAME");
  // Two keys searched in one lookup field: never looked up.
  TDBCalcField* odd = AddField("ODD", "odd");
  AddDef(odd, "", "ACC;SUB", acc_, "ID", "NAME");
  table_->Open();
  EXPECT_EQ(Column("ONE"), (std::vector<std::string>{"Cash", "-", "Bank", "Bank", "-"}));
  EXPECT_EQ(Column("TWO"), (std::vector<std::string>{"Cash", "-", "Bank/5", "Bank", "-"}));
  EXPECT_EQ(Column("ODD"), (std::vector<std::string>(5, "odd")));
  TCFGlosDef* d = two->GlosDefs()->Items(0);
  EXPECT_EQ(d->KeyCount(), 2);
  EXPECT_EQ(d->LookupCount(), 2);
}

TEST_F(CalcFieldsTest, FieldsThatCannotBePreparedStayNullUntilTheyCan) {
  AddField("NONE");  // no definitions: never ready
  TDBCalcField* closed = AddField("CLOSED");
  AddDef(closed, "", "ACC", acc_, "ID", "NAME");
  TDBCalcField* blocked = AddField("BLOCKED");
  AddDef(blocked, "", "ACC", acc_, "", "NAME");  // empty LookupFields blocks the field
  AddDef(blocked, "", "ACC", kinds_, "CODE", "TITLE");
  acc_->Close();
  table_->Open();
  EXPECT_EQ(Column("NONE"), (std::vector<std::string>(5, "<null>")));
  EXPECT_EQ(Column("CLOSED"), (std::vector<std::string>(5, "<null>")));
  EXPECT_EQ(Column("BLOCKED"), (std::vector<std::string>(5, "<null>")));
  EXPECT_FALSE(closed->Ready());
  // The preparation runs again for the next record computed: once the
  // glossary is open, the field is ready without reopening the table.
  acc_->Open();
  EXPECT_EQ(Column("CLOSED"), (std::vector<std::string>{"Cash", "-", "Bank", "Bank", "-"}));
  EXPECT_TRUE(closed->Ready());
  EXPECT_FALSE(blocked->Ready());
  // A ready field whose glossary closes: no definition qualifies any more.
  acc_->Close();
  EXPECT_EQ(Column("CLOSED"), (std::vector<std::string>(5, "-")));
}

TEST_F(CalcFieldsTest, EveryRecordIsLookedUpAfresh) {
  TDBCalcField* f = AddField("ACCNAME");
  AddDef(f, "", "ACC", acc_, "ID", "NAME");
  table_->Open();
  EXPECT_EQ(table_->FieldByName("ACCNAME")->AsString(), "Cash");
  ASSERT_TRUE(acc_->Locate("ID", Variant(1), {}));
  acc_->Edit();
  acc_->FieldByName("NAME")->SetAsString("Petty cash");
  acc_->Post();
  table_->Refresh();
  EXPECT_EQ(table_->FieldByName("ACCNAME")->AsString(), "Petty cash");
  // The record's key changes: recomputed from the edited buffer.
  table_->Edit();
  table_->FieldByName("ACC")->SetAsInteger(3);
  EXPECT_EQ(table_->FieldByName("ACCNAME")->AsString(), "Sales");
  table_->Cancel();
}

// Texts found are kept by key, but never outlive what the glossary reads:
// its writes, its filter and order, another connection's commit (seen when
// the list table reads its rows again) and its closing all show.
TEST_F(CalcFieldsTest, KeptTextsFollowTheGlossary) {
  TDBCalcField* f = AddField("TITLE");
  AddDef(f, "", "ACC", kinds_, "CODE", "TITLE");
  table_->Open();
  EXPECT_EQ(Column("TITLE"), (std::vector<std::string>{"one", "four", "two", "two", "-"}));
  // A write of this process.
  ASSERT_TRUE(kinds_->Locate("CODE", Variant(2), {}));
  kinds_->Edit();
  kinds_->FieldByName("TITLE")->SetAsString("TWO");
  kinds_->Post();
  EXPECT_EQ(Column("TITLE"), (std::vector<std::string>{"one", "four", "TWO", "TWO", "-"}));
  // A commit of another connection (another process would do the same).
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Path("kinds.db").c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    EXPECT_EQ(sqlite3_exec(db, "UPDATE data SET TITLE = 'uno' WHERE CODE = 1", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  table_->Refresh();
  EXPECT_EQ(Column("TITLE"), (std::vector<std::string>{"uno", "four", "TWO", "TWO", "-"}));
  // A filter, then none again.
  kinds_->SetFilter("CODE <> 2");
  kinds_->SetFiltered(true);
  EXPECT_EQ(Column("TITLE"), (std::vector<std::string>{"uno", "four", "-", "-", "-"}));
  kinds_->SetFilter("CODE <> 4");
  EXPECT_EQ(Column("TITLE"), (std::vector<std::string>{"uno", "-", "TWO", "TWO", "-"}));
  kinds_->SetFiltered(false);
  EXPECT_EQ(Column("TITLE"), (std::vector<std::string>{"uno", "four", "TWO", "TWO", "-"}));
  // The glossary closed: no text at all.
  kinds_->Close();
  EXPECT_EQ(Column("TITLE"), (std::vector<std::string>(5, "-")));
}

TEST_F(CalcFieldsTest, ReadyFlagsFollowTheTableAndTheSetters) {
  TDBCalcField* f = AddField("ACCNAME");
  TCFGlosDef* d = AddDef(f, "", "ACC", acc_, "ID", "NAME");
  table_->Open();
  EXPECT_TRUE(f->Ready());
  EXPECT_TRUE(d->Ready());
  // A setter clears the definition alone: its lookups answer EmptyString
  // until the field is reset by closing the table.
  d->SetKeyFields("SUB");
  EXPECT_TRUE(f->Ready());
  EXPECT_FALSE(d->Ready());
  EXPECT_EQ(Column("ACCNAME"), (std::vector<std::string>(5, "-")));
  table_->Close();
  EXPECT_FALSE(f->Ready());
  EXPECT_EQ(f->Field(), nullptr);
  table_->Open();
  // SUB 0 is no account id; SUB 5 neither.
  EXPECT_EQ(Column("ACCNAME"), (std::vector<std::string>(5, "-")));
  d->SetKeyFields("ACC");
  table_->Close();
  // Writing the definitions copies them and clears the field's flag.
  TCFGlosDefs copy;
  copy.Assign(f->GlosDefs());
  f->SetGlosDefs(&copy);
  EXPECT_EQ(f->GlosDefs()->Count(), 1);
  EXPECT_EQ(f->GlosDefs()->Items(0)->GlosDataSet(), acc_);
  EXPECT_EQ(f->GlosDefs()->Items(0)->KeyFields, "ACC");
  table_->Open();
  EXPECT_EQ(table_->FieldByName("ACCNAME")->AsString(), "Cash");
}

TEST_F(CalcFieldsTest, DefaultsAndCopies) {
  TDBCalcField* a = table_->DBCalcFields()->Add();
  TDBCalcField* b = table_->DBCalcFields()->Add();
  EXPECT_EQ(a->FieldName, "CalcField" + std::to_string(a->ID()));
  EXPECT_NE(a->FieldName, b->FieldName);
  EXPECT_EQ(a->Size, 10);
  a->EmptyString = "x";
  AddDef(a, "KIND = 'a'", "ACC", acc_, "ID", "NAME");
  b->Assign(a);
  EXPECT_EQ(b->FieldName, a->FieldName);
  EXPECT_EQ(b->EmptyString, "x");
  ASSERT_EQ(b->GlosDefs()->Count(), 1);
  EXPECT_EQ(b->GlosDefs()->Items(0)->Expression, "KIND = 'a'");
  EXPECT_FALSE(b->Ready());
}

TEST_F(CalcFieldsTest, BadDefinitionsFail) {
  // A key name that is no field: the record's calculation raises, so the
  // fetch that needed it fails.
  TDBCalcField* f = AddField("ACCNAME");
  AddDef(f, "", "NOPE", acc_, "ID", "NAME");
  EXPECT_THROW(table_->Open(), EDatabaseError);
  EXPECT_FALSE(table_->Active());
  table_->DBCalcFields()->Clear();
  // A key field holding letters cannot be read as an integer.
  TDBCalcField* g = AddField("BYKIND");
  AddDef(g, "", "KIND", acc_, "ID", "NAME");
  EXPECT_ANY_THROW(table_->Open());
  EXPECT_FALSE(table_->Active());
  table_->DBCalcFields()->Clear();
  // A field name that makes no component name: the table does not open.
  AddField("two words");
  EXPECT_ANY_THROW(table_->Open());
  EXPECT_FALSE(table_->Active());
}

TEST_F(CalcFieldsTest, AFreedGlossaryIsDropped) {
  TDBCalcField* f = AddField("ACCNAME");
  TCFGlosDef* d = AddDef(f, "", "ACC", acc_, "ID", "NAME");
  table_->Open();
  EXPECT_EQ(table_->FieldByName("ACCNAME")->AsString(), "Cash");
  delete acc_;
  acc_ = nullptr;
  EXPECT_EQ(d->GlosDataSet(), nullptr);
  EXPECT_EQ(Column("ACCNAME"), (std::vector<std::string>(5, "<null>")));
}

TEST_F(CalcFieldsTest, WorksOnGlossaryTables) {
  auto* gls = new TGlsTable(owner_.get());
  gls->SetDatabaseName(alias_);
  gls->SetTableName("kinds.db");
  gls->SetKeyFieldNames("CODE");
  gls->SetInfoFieldNames("TITLE");
  gls->Open();
  TDBCalcField* f = AddField("TITLE");
  AddDef(f, "", "ACC", gls, "CODE", "TITLE");
  table_->Open();
  EXPECT_EQ(Column("TITLE"), (std::vector<std::string>{"one", "four", "two", "two", "-"}));
}
