// The analytic table and the analytics engine: balance groups and the split
// of their saldo, the field-list checks at open, and the columns.
#include <functional>
#include <string>
#include <vector>

#include "comps/tables/anlexec.h"
#include "comps/tables/resstrs.h"
#include "tests/comps/tables/groupfixture.h"

using Lines = std::vector<std::string>;

// Runs the analytics engine over small source tables and compares the rows of the analytic table
// with expected text, then checks how that table opens, lists its fields and shows its columns.
// Table() supplies a valid set of field lists and Run() executes the engine with it, so a test
// changes only the property it is about. In the expected rows a blank field reads as an empty
// string, and GrpLevel is 1 for a group and 0 for the grand total. The engine and the later open
// use the same field lists, so both depend on what the setup callback sets.
class AnlTest : public GroupTest {
 protected:
  // Source columns: G group, K balance key, S saldo, D and C debit and
  // credit saldo, N a note.
  void Make(const std::vector<std::vector<Variant>>& rows) {
    MakeSource("s.dbf",
               {{"G", ftInteger}, {"K", ftInteger}, {"S", ftFloat}, {"D", ftFloat}, {"C", ftFloat},
                {"N", ftString, 4}},
               rows);
  }
  // The table belongs to owner_, so it outlives the engine, which is local to Run(). The balance
  // list starts with the group field and goes one field further: K separates the keys inside a
  // group of G.
  TAnlTable* Table(const char* name = "anl.db") {
    auto* t = new TAnlTable(owner_.get());
    t->SetDatabaseName(alias_);
    t->SetTableName(name);
    t->SetGroupByFields("G");
    t->SetBalanceFields("G;K");
    t->SetAggregateFields("S;D;C");
    t->SetSaldoFields("S");
    t->SetSaldoDbFields("D");
    t->SetSaldoKrFields("C");
    return t;
  }
  TAnlTable* Run(const std::function<void(TAnlExec*, TAnlTable*)>& setup = {}) {
    TAnlTable* t = Table();
    TAnlExec e(nullptr);
    e.SetSrcDataSet(Source("s.dbf"));
    e.SetDestDataSet(t);
    // The callback comes after both datasets are attached and before Execute, so it can still
    // override the default lists or the engine's options.
    if (setup) setup(&e, t);
    e.Execute();
    return t;
  }
  const std::vector<const char*> cols_ = {"G", "K", "S", "D", "C", "GrpLevel"};
};

TEST_F(AnlTest, SaldoOfEachBalanceGroupIsSplit) {
  // Group 1: key 1 saldo +100, key 2 saldo -40. The debit and credit
  // columns of the source do not survive the split.
  Make({{1, 1, 60.0, 7.0, 7.0, "a"}, {1, 1, 40.0, 0.0, 0.0, "b"}, {1, 2, -40.0, 1.0, 1.0, "c"}});
  TAnlTable* t = Run();
  // The split is made per balance key and then summed: +100 goes to D and -40 to C as 40, while S
  // keeps the net 60. K is blank because a result row covers several keys.
  EXPECT_EQ(Rows(t, cols_), (Lines{"1||60|100|40|1", "||60|100|40|0"}));

  // A saldo within 0.0001 of zero counts as neither; keys that come back
  // later form a balance group of their own.
  Make({{1, 1, 0.00005, 0.0, 0.0, ""},
        {2, 1, 50.0, 0.0, 0.0, ""},
        {2, 2, -10.0, 0.0, 0.0, ""},
        {2, 1, -30.0, 0.0, 0.0, ""}});
  t = Run();
  // Group 2 has three runs of keys: +50, -10 and -30, giving debit 50 and credit 40. Merging the
  // two runs of key 1 would give 20 and 10 instead. The tiny saldo of group 1 still counts in S,
  // hence the total of 10.00005.
  EXPECT_EQ(Rows(t, cols_), (Lines{"1||5E-5|0|0|1", "2||10|50|40|1", "||10.00005|50|40|0"}));
  // Records with a blank aggregate do not count; no detail rows ever.
  Make({{1, 1, 5.0, 0.0, 0.0, ""}, {1, 2, Variant::Null(), 0.0, 0.0, ""}, {1, 1, -1.0, 0.0, 0.0, ""}});
  t = Run();
  // The skipped record does not end the run of key 1 either: 5 and -1 net to 4 on the debit side.
  // Two separate runs would give debit 5 and credit 1.
  EXPECT_EQ(Rows(t, cols_), (Lines{"1||4|4|0|1", "||4|4|0|0"}));
}

TEST_F(AnlTest, EmptySourceAndNoSaldoLists) {
  Make({});
  TAnlTable* t = Run();
  // With no source records the total row is still appended, with zeros and a blank group; only
  // AppendTotal set to false leaves the table empty.
  EXPECT_EQ(Rows(t, cols_), (Lines{"||0|0|0|0"}));
  t = Run([](TAnlExec* e, TAnlTable*) { e->AppendTotal = false; });
  EXPECT_TRUE(Rows(t, cols_).empty());
  // Without saldo lists the sums pass unsplit.
  Make({{1, 1, 5.0, 1.0, 2.0, ""}, {1, 2, -3.0, 1.0, 2.0, ""}});
  t = Run([](TAnlExec*, TAnlTable* a) {
    a->SetSaldoFields("");
    a->SetSaldoDbFields("");
    a->SetSaldoKrFields("");
  });
  // D and C are now plain sums of the source columns, 1+1 and 2+2, where the split would have
  // given 5 and 3.
  EXPECT_EQ(Rows(t, cols_), (Lines{"1||2|2|4|1", "||2|2|4|0"}));
  t->Open();
  EXPECT_EQ(t->GetSaldoFieldCount(), 0);
  EXPECT_THROW(t->GetSaldoFieldList(0), EDatabaseError);
}

TEST_F(AnlTest, CompositeGroupWithBalanceKeys) {
  MakeSource("s.dbf", {{"ACC", ftString, 4}, {"K", ftInteger}, {"S", ftFloat}, {"D", ftFloat}, {"C", ftFloat}},
             {{"1001", 1, 100.0, 0.0, 0.0}, {"1001", 2, -40.0, 0.0, 0.0}, {"1002", 1, 5.0, 0.0, 0.0},
              {"2001", 1, -7.0, 0.0, 0.0}});
  TAnlTable* t = Run([](TAnlExec*, TAnlTable* a) {
    a->SetGroupByFields("ACC");
    a->SetBalanceFields("ACC;K");
    a->GetCompositeFields()->Add("ACC;2");
  });
  // The composite level takes the first two characters of ACC and pads them with zeros, so 1001
  // and 1002 roll up into 1000 with GrpSLevel 1. Its debit and credit add up the splits already
  // made, 100+5 and 40+0; splitting its net saldo of 65 afresh would lose the credit. The total
  // adds 1000 and 2000 in the same way: 65-7, 105+0 and 40+7.
  EXPECT_EQ(Rows(t, {"ACC", "S", "D", "C", "GrpLevel", "GrpSLevel"}),
            (Lines{"1001|60|100|40|1|2", "1002|5|5|0|1|2", "1000|65|105|40|1|1", "2001|-7|0|7|1|2",
                   "2000|-7|0|7|1|1", "|58|105|47|0|"}));
}

TEST_F(AnlTest, OpenChecksTheFieldLists) {
  Make({{1, 1, 1.0, 0.0, 0.0, ""}});
  TAnlTable* base = Run();
  struct Row {
    const char* name;
    std::function<void(TAnlTable*)> set;
    std::string message;
  };
  // An empty message means that the table must open. Each row changes the valid setup copied from
  // base, so the error can be traced to that change.
  for (const Row& r : std::vector<Row>{
           {"longer balance list", [](TAnlTable* t) { t->SetBalanceFields("G;K;N"); }, ""},
           {"no balance fields", [](TAnlTable* t) { t->SetBalanceFields(""); }, SNoBalanceFields},
           {"balance shorter", [](TAnlTable* t) {
              // The balance list may be longer than the group list but not shorter: here it has
              // one field against two.
              t->SetGroupByFields("G;K");
              t->SetBalanceFields("G");
            }, SBalanceNumber},
           {"balance order", [](TAnlTable* t) {
              // Length is not enough: the balance list must begin with the group fields in their
              // order, and K;G does not begin with G;K.
              t->SetGroupByFields("G;K");
              t->SetBalanceFields("K;G;N");
            }, SBalanceMissmatch},
           {"balance missing", [](TAnlTable* t) { t->SetBalanceFields("G;Q"); }, SBalanceFieldError},
           {"composite not a balance field", [](TAnlTable* t) { t->GetCompositeFields()->Add("N;2"); },
            SGrpFieldError},
           {"no saldo lists", [](TAnlTable* t) {
              t->SetSaldoFields("");
              t->SetSaldoDbFields("");
              t->SetSaldoKrFields("");
            }, ""},
           {"credit saldo alone", [](TAnlTable* t) {
              // Leaving out all three saldo lists is allowed, but a credit list without a saldo
              // list is reported as a difference in number.
              t->SetSaldoFields("");
              t->SetSaldoDbFields("");
            }, SSaldoNumber},
           {"saldo lengths", [](TAnlTable* t) {
              // Saldo and credit have two fields each, debit still one; all three lists must pair
              // up item by item.
              t->SetSaldoFields("S;S");
              t->SetSaldoKrFields("C;D");
            }, SSaldoNumber},
           {"saldo missing", [](TAnlTable* t) { t->SetSaldoFields("Q"); }, SSaldoFieldError},
           {"no debit saldo", [](TAnlTable* t) { t->SetSaldoDbFields(""); }, SNoSaldoDbFields},
           {"debit saldo missing", [](TAnlTable* t) { t->SetSaldoDbFields("Q"); }, SSaldoDbFieldError},
           {"no credit saldo", [](TAnlTable* t) { t->SetSaldoKrFields(""); }, SNoSaldoKrFields},
           {"credit saldo missing", [](TAnlTable* t) { t->SetSaldoKrFields("Q"); }, SSaldoKrFieldError},
           {"saldo not aggregated", [](TAnlTable* t) { t->SetAggregateFields("S;D"); }, SSaldoMissmatch},
           {"visible missing", [](TAnlTable* t) { t->SetVisibleFields("Q"); }, "Field 'Q' not found"},
           {"no group fields", [](TAnlTable* t) { t->SetGroupByFields(""); }, SNoGrpByFields},
       }) {
    SCOPED_TRACE(r.name);
    // The same error is raised with and without a component name; a named table puts its name in
    // front of the message.
    for (const char* component : {"", "tbAnl"}) {
      auto* t = new TAnlTable(owner_.get());
      t->SetName(component);
      t->SetDatabaseName(alias_);
      t->SetTableName("anl.db");
      t->SetAnlTableProps(base->AnlTableProps());
      r.set(t);
      std::string prefix = *component ? std::string(component) + ": " : "";
      try {
        t->Open();
        EXPECT_EQ(r.message, "") << "opened";
      } catch (const EDatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), prefix + r.message);
      }
      // Deleted within the loop, so the name tbAnl is free again under owner_ for the next row.
      delete t;
    }
  }
}

TEST_F(AnlTest, ListsAndColumns) {
  MakeSource("s.dbf",
             {{"G", ftInteger}, {"K", ftInteger}, {"S", ftFloat}, {"D", ftFloat}, {"C", ftFloat}, {"N", ftString, 4},
              {"X", ftInteger}},
             {{1, 1, 1.0, 0.0, 0.0, "", 0}});
  TAnlTable* t = Run([](TAnlExec*, TAnlTable* a) {
    a->SetAggregateFields("S;D;C;X");
    a->SetUnVisibleFields("X");
  });
  t->Open();
  EXPECT_EQ(t->GetBalFieldCount(), 2);
  EXPECT_EQ(t->GetBalFieldList(1)->FieldName(), "K");
  EXPECT_EQ(t->GetBalEntryList(1)->Field, t->FieldByName("K"));
  EXPECT_EQ(t->GetGrpEntryList(0)->Field, t->FieldByName("G"));
  EXPECT_EQ(t->GetSaldoKrFieldList(0)->FieldName(), "C");
  // While the table is open an index past the end is a list error; once it is closed the same
  // getter raises a database error, because there is no list at all.
  EXPECT_THROW(t->GetBalFieldList(2), EListError);
  auto shown = [t] {
    std::string s;
    for (int i = 0; i < t->FieldCount(); ++i)
      if (t->Fields().Fields(i)->Visible()) s += t->Fields().Fields(i)->FieldName() + " ";
    return s;
  };
  // The balance field beyond the group fields is hidden; the saldo fields
  // keep their own visibility; an aggregate named unvisible is hidden.
  EXPECT_EQ(shown(), "G S D C ");
  t->FieldByName("D")->SetVisible(false);
  t->SetGrpLevel(0);
  // At level 0 the group field G is hidden as well, since only totals remain. D stays hidden:
  // changing the level does not reset what the caller chose for a saldo field.
  EXPECT_EQ(shown(), "S C ");
  t->SetShowGroupOnly(true);
  // The upper bound comes from the level, and showing the group only adds the lower one, so just
  // rows of exactly that level pass.
  EXPECT_EQ(t->Filter(), "GrpLevel<=0 and GrpLevel>=0");
  t->Close();
  EXPECT_EQ(t->GetBalFieldCount(), 0);
  try {
    t->GetBalFieldList(0);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), SBalFieldArray);
  }
  EXPECT_THROW(t->GetBalEntryList(0), EDatabaseError);
  EXPECT_THROW(t->GetGrpEntryList(0), EDatabaseError);
  TAnlTableProps p;
  p.BalanceFields = "A;B";
  p.SaldoKrFields = "K";
  t->SetAnlTableProps(&p);
  EXPECT_EQ(t->GetBalanceFields(), "A;B");
  EXPECT_EQ(t->GetSaldoKrFields(), "K");
  // Assigning properties replaces the whole set: the group list that p leaves empty clears the one
  // set before.
  EXPECT_EQ(t->GetGroupByFields(), "");
}
