// The base list table: list-field texts in and out, the definitions'
// operations, and the constraint layer.
#include <functional>

#include "comps/tables/listtbl.h"
#include "comps/tables/resstrs.h"
#include "platform/rtl/stringlist.h"
#include "tests/comps/tables/tablefixture.h"

// MakeList creates an empty Paradox table and returns a closed TListTable on it, so a test can add
// its list definitions first. Opening checks those definitions against the real fields. After that
// they translate between stored ids and texts in both directions, while defaults and constraints
// are set on the fields themselves.
class ListTableTest : public TablesTest {
 protected:
  TListTable* MakeList(const char* name) {
    TTable t(nullptr);
    t.SetDatabaseName(alias_);
    t.SetTableName(name);
    t.SetTableType(ttParadox);
    t.FieldDefs().Add("ID", ftInteger);
    t.FieldDefs().Add("KIND", ftInteger);
    t.FieldDefs().Add("NAME", ftString, 10);
    t.FieldDefs().Add("D", ftDate);
    t.CreateTable();
    auto* l = new TListTable(owner_.get());
    l->SetDatabaseName(alias_);
    l->SetTableName(name);
    return l;
  }
};

TEST_F(ListTableTest, TextsOfAListField) {
  TListTable* t = MakeList("l.db");
  // Field names match in any letter case, so all four calls fill one definition, the Items(0) used
  // below.
  t->DBListFieldDefs()->AddListFieldDef("kind", 0, "zero");
  t->DBListFieldDefs()->AddListFieldDef("KIND", 1, "one");
  // Ids 1 and 2 share a text on purpose: typing "one" must store 1, the first match.
  t->DBListFieldDefs()->AddListFieldDef("KIND", 2, "one");
  t->DBListFieldDefs()->AddListFieldDef("KIND", -1, "minus");
  t->Open();
  TField* k = t->FieldByName("KIND");
  struct Row {
    const char* name;
    Variant stored;  // Null: blank
    const char* empty;
    const char* shown;
  };
  // An id without a text shows the empty text if there is one, else the number. Id -1 is shown as
  // a number even though "minus" is listed for it.
  for (Row r : {Row{"listed", Variant(1), "", "one"}, Row{"unlisted, no empty text", Variant(7), "", "7"},
                Row{"unlisted, empty text", Variant(7), "?", "?"}, Row{"minus one", Variant(-1), "", "-1"},
                Row{"null reads as 0", Variant::Null(), "", "zero"}}) {
    SCOPED_TRACE(r.name);
    // The empty text is changed while the table is open and applies to the next text read.
    t->DBListFieldDefs()->Items(0)->EmptyString = r.empty;
    t->Append();
    k->SetAsVariant(r.stored);
    t->Post();
    EXPECT_EQ(k->Text(), r.shown);
    EXPECT_EQ(k->DisplayText(), r.shown);
  }
  struct In {
    const char* text;
    int stored;
  };
  // "42" is no list text, so it is taken as the number itself.
  for (In r : {In{"one", 1}, In{"zero", 0}, In{"42", 42}}) {
    SCOPED_TRACE(r.text);
    t->Append();
    k->SetText(r.text);
    EXPECT_EQ(k->AsInteger(), r.stored);
    t->Cancel();
  }
  t->Append();
  EXPECT_THROW(k->SetText("ONE"), EDatabaseError);  // another letter case is no list text
  EXPECT_THROW(k->SetText("minus"), EDatabaseError);  // id -1 is written, then the text itself
  t->Cancel();
  // A mistyped entry into a field with a default raises too.
  TField* d = t->FieldByName("D");
  d->DefaultExpression = "'01/01/2004'";
  t->Append();
  EXPECT_ANY_THROW(d->SetText("not a date"));
  t->Cancel();
}

TEST_F(ListTableTest, DefinitionOperations) {
  TDBListFieldDefs defs;
  TStringList lines;
  lines.Add("a");
  lines.Add("b");
  defs.AddListFieldDef("F", 5, "five");
  // The lines get their positions as ids: "a" becomes 0 and "b" becomes 1, and the former id 5 is
  // gone.
  defs.AddListFieldDef("f", &lines);  // replaces every value
  AnsiString v = "untouched";
  EXPECT_TRUE(defs.FindFieldValue("F", 1, v));
  EXPECT_EQ(v, "b");
  EXPECT_FALSE(defs.FindFieldValue("F", 5, v));
  // A known field without the id clears the result, while an unknown field, checked next, leaves
  // it as it was.
  EXPECT_EQ(v, "");
  v = "untouched";
  EXPECT_FALSE(defs.FindFieldValue("G", 0, v));
  EXPECT_EQ(v, "untouched");
  // Id 0 exists already, so its text is replaced and no entry is added. Together with 1 and 9 that
  // makes three values.
  defs.AddListFieldDef("F", 0, "A");
  defs.AddListFieldDef("F", 9, "nine");
  TDBListFieldDef* d = defs.FindField("f");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->DBListFieldValues()->Count(), 3);
  EXPECT_EQ(d->DBListFieldValues()->Items(2)->FieldID, 9);
  int id = -5;
  // The search for a text respects letter case: "a" no longer matches the new "A", and the id
  // passed in keeps its value.
  EXPECT_FALSE(d->FindFieldID("a", id));
  EXPECT_EQ(id, -5);
  defs.ClearListFieldDef("F");
  // Clearing removes the values but keeps the definition in the list, so d still points to a live
  // object.
  EXPECT_EQ(d->DBListFieldValues()->Count(), 0);
  EXPECT_EQ(defs.Count(), 1);
}

TEST_F(ListTableTest, BadDefinitionsFailTheOpening) {
  struct Row {
    const char* field;
    const char* error;
  };
  int n = 0;
  for (Row r : {Row{"KIND;NAME", "One of fields do not exist (Db)"}, Row{"NOPE", "Field 'NOPE' not found"}}) {
    SCOPED_TRACE(r.field);
    TListTable* t = MakeList(("b" + std::to_string(++n) + ".db").c_str());
    t->DBListFieldDefs()->AddListFieldDef(r.field, 0, "x");
    try {
      t->Open();
      ADD_FAILURE();
    } catch (const EDatabaseError& e) {
      // Only the first line of the message is compared; whatever follows a line break is ignored.
      EXPECT_EQ(e.Message.substr(0, e.Message.find('\n')), r.error);
    }
    EXPECT_FALSE(t->Active());
  }
}

TEST_F(ListTableTest, ConstraintLayer) {
  TListTable* t = MakeList("c.db");
  t->Open();
  t->FieldByName("KIND")->DefaultExpression = "3";
  t->FieldByName("KIND")->CustomConstraint = "KIND < 10";
  t->FieldByName("KIND")->ConstraintErrorMessage = "kind too big";
  EXPECT_TRUE(t->SetupConstraints());
  EXPECT_TRUE(t->ConstraintsInstalled());
  t->Append();
  EXPECT_EQ(t->FieldByName("KIND")->AsInteger(), 3);
  t->FieldByName("KIND")->SetAsInteger(20);
  // The constraint is checked at Post and not when the value is set, so 20 can be assigned first.
  // The refused record is then cancelled.
  EXPECT_THROW(t->Post(), EDatabaseError);
  t->Cancel();
  t->RemoveConstraints();
  EXPECT_FALSE(t->ConstraintsInstalled());
}
