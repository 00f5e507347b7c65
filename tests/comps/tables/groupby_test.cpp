// The group-by engine: the rows it writes for plain and composite group
// fields, records that do not count, ImportantOnly, the grand total, events
// and what a run leaves behind; and the value classes it runs on.
#include <string>
#include <vector>

#include "comps/tables/groupby.h"
#include "comps/tables/resstrs.h"
#include "tests/comps/tables/groupfixture.h"

using Lines = std::vector<std::string>;

// Run groups a source table into grp.db and hands back the result table, which Rows turns into one
// line per record with blanks left empty. In those lines GrpLevel is -1 for a copied source
// record, 0 for the grand total and otherwise the depth of the group field, counted from 1.
// GrpSLevel counts the parts of a composite field from 1 and is blank elsewhere. The last two
// tests check the value classes directly, without a run.
class GroupByTest : public GroupTest {
 protected:
  // Groups `source` into "grp.db" with the group and aggregate fields given.
  TGrpTable* Run(const char* source, const char* groupBy, const char* aggregate,
                 const std::function<void(TGroupBy*, TGrpTable*)>& setup = {}) {
    auto* g = new TGrpTable(owner_.get());
    g->SetDatabaseName(alias_);
    g->SetTableName("grp.db");
    g->SetGroupByFields(groupBy);
    g->SetAggregateFields(aggregate);
    auto* e = new TGroupBy(owner_.get());
    e->SetSrcDataSet(Source(source));
    e->SetDestDataSet(g);
    // The setup comes last before Execute, so it can replace anything set above, the source
    // included, and add composite fields and events.
    if (setup) setup(e, g);
    e->Execute();
    return g;
  }
};

TEST_F(GroupByTest, RowsInFooterOrderWithCopiesAndTotal) {
  MakeSource("s.dbf", {{"G", ftInteger}, {"V", ftInteger}}, {{1, 10}, {1, 5}, {2, 7}});
  TGrpTable* g = Run("s.dbf", "G", "V", [](TGroupBy* e, TGrpTable*) { e->CopyGroupOnly = false; });
  EXPECT_FALSE(g->Active());  // the caller opens the result
  // A group's row comes after its records, when its sums are complete: 10 + 5 gives the 15 of
  // group 1, and the total is 15 + 7 = 22.
  EXPECT_EQ(Rows(g, {"G", "V", "GrpLevel", "GrpSLevel"}),
            (Lines{"1|10|-1|", "1|5|-1|", "1|15|1|", "2|7|-1|", "2|7|1|", "|22|0|"}));

  // CopyGroupOnly (the default): the group and total rows alone.
  g = Run("s.dbf", "G", "V");
  EXPECT_EQ(Rows(g, {"G", "V", "GrpLevel"}), (Lines{"1|15|1", "2|7|1", "|22|0"}));
}

TEST_F(GroupByTest, RecordsWithABlankAggregateDoNotCount) {
  MakeSource("s.dbf", {{"G", ftInteger}, {"V", ftFloat}, {"W", ftFloat}},
             {{Variant::Null(), 3.0, Variant::Null()}, {1, 10.0, 1.0}, {2, Variant::Null(), 1.0}, {1, 5.5, 2.0},
              {3, 1.0, Variant::Null()}});
  // The blank records neither close the group of 1 nor enter a total, and
  // the first one (blank group, blank W) does not start a group.
  TGrpTable* g = Run("s.dbf", "G", "V;W", [](TGroupBy* e, TGrpTable*) { e->CopyGroupOnly = false; });
  // V sums to 10 + 5.5 = 15.5. The 3 and the 1 are left out because W is blank in those records:
  // one blank aggregate drops the whole record, not just that cell. Groups 2 and 3 therefore get
  // no row at all.
  EXPECT_EQ(Rows(g, {"G", "V", "W", "GrpLevel"}),
            (Lines{"1|10|1|-1", "1|5.5|2|-1", "1|15.5|3|1", "|15.5|3|0"}));
}

TEST_F(GroupByTest, EmptySourceGivesTheTotalAlone) {
  MakeSource("s.dbf", {{"G", ftInteger}, {"V", ftFloat}}, {});
  TGrpTable* g = Run("s.dbf", "G", "V");
  EXPECT_EQ(Rows(g, {"G", "V", "GrpLevel", "GrpSLevel"}), (Lines{"|0|0|"}));
  g = Run("s.dbf", "G", "V", [](TGroupBy* e, TGrpTable*) { e->AppendTotal = false; });
  EXPECT_TRUE(Rows(g, {"G"}).empty());
  // A source whose only record does not count is as empty.
  MakeSource("n.dbf", {{"G", ftInteger}, {"V", ftFloat}}, {{4, Variant::Null()}});
  g = Run("n.dbf", "G", "V");
  EXPECT_EQ(Rows(g, {"G", "V", "GrpLevel"}), (Lines{"|0|0"}));
}

TEST_F(GroupByTest, UnsortedSourceRepeatsAGroup) {
  MakeSource("s.dbf", {{"G", ftInteger}, {"V", ftInteger}}, {{1, 1}, {2, 2}, {1, 4}});
  TGrpTable* g = Run("s.dbf", "G", "V");
  // A group is a run of neighbouring records with equal values, and the engine does not sort. A
  // caller who wants one row per group must sort the source first; the total, 1 + 2 + 4, is the
  // same either way.
  EXPECT_EQ(Rows(g, {"G", "V", "GrpLevel"}), (Lines{"1|1|1", "2|2|1", "1|4|1", "|7|0"}));
}

TEST_F(GroupByTest, ThreeLevelsWithImportantOnly) {
  // A: 1 holds B 1 (one C) and B 2 (two Cs); A 2 holds B 1 (one C).
  MakeSource("s.dbf", {{"A", ftInteger}, {"B", ftInteger}, {"C", ftInteger}, {"V", ftInteger}},
             {{1, 1, 1, 1}, {1, 2, 1, 2}, {1, 2, 2, 4}, {2, 1, 1, 8}});
  const std::vector<const char*> cols = {"A", "B", "C", "V", "GrpLevel"};
  TGrpTable* g = Run("s.dbf", "A;B;C", "V");
  // When A changes from 1 to 2 all open levels close, the deepest first: C 2 with 4, then B 2 with
  // 2 + 4 = 6, then A 1 with 1 + 6 = 7. Group fields below the level of a row stay blank.
  EXPECT_EQ(Rows(g, cols), (Lines{"1|1|1|1|3", "1|1||1|2", "1|2|1|2|3", "1|2|2|4|3", "1|2||6|2", "1|||7|1",
                                 "2|1|1|8|3", "2|1||8|2", "2|||8|1", "|||15|0"}));
  // The middle level's groups with a single child repeat its totals and go;
  // the outermost and the deepest level are always written.
  g = Run("s.dbf", "A;B;C", "V", [](TGroupBy* e, TGrpTable*) { e->ImportantOnly = true; });
  // Both B 1 rows are gone, as each has one C. B 2 stays because its 6 comes from two rows, and A
  // 2 stays although it repeats the 8.
  EXPECT_EQ(Rows(g, cols), (Lines{"1|1|1|1|3", "1|2|1|2|3", "1|2|2|4|3", "1|2||6|2", "1|||7|1", "2|1|1|8|3",
                                 "2|||8|1", "|||15|0"}));
}

TEST_F(GroupByTest, CompositeFieldOfThreeParts) {
  // ACC is 6 characters: part 0 the leftmost 3, part 1 one, part 2 the last 2.
  MakeSource("s.dbf", {{"ACC", ftString, 6}, {"V", ftInteger}},
             {{"101001", 1}, {"101002", 2}, {"101101", 4}, {"102001", 8}});
  auto setup = [](bool important) {
    return [important](TGroupBy* e, TGrpTable* g) {
      e->ImportantOnly = important;
      g->GetCompositeFields()->Add("ACC;2;1");
    };
  };
  const std::vector<const char*> cols = {"ACC", "V", "GrpLevel", "GrpSLevel"};
  TGrpTable* g = Run("s.dbf", "ACC", "V", setup(false));
  // The parts below the closing one are filled with zeros. So 101001 and 101002 add up to 101000
  // with 3 at GrpSLevel 2, and the 4 of 101101 brings 101000 to 7 at GrpSLevel 1. ACC alone does
  // not tell these two rows apart; GrpSLevel does.
  EXPECT_EQ(Rows(g, cols), (Lines{"101001|1|1|3", "101002|2|1|3", "101000|3|1|2", "101101|4|1|3", "101100|4|1|2",
                                 "101000|7|1|1", "102001|8|1|3", "102000|8|1|2", "102000|8|1|1", "|15|0|"}));
  // ImportantOnly leaves out a middle part that repeats the part below it.
  g = Run("s.dbf", "ACC", "V", setup(true));
  EXPECT_EQ(Rows(g, cols), (Lines{"101001|1|1|3", "101002|2|1|3", "101000|3|1|2", "101101|4|1|3", "101000|7|1|1",
                                 "102001|8|1|3", "102000|8|1|1", "|15|0|"}));
}

TEST_F(GroupByTest, ImportantOnlyAboveACompositeLevelAlikeInTheMiddleAndAtTheEnd) {
  // Every B group holds a single composite C group at part 0, so every B
  // row repeats the totals below it, the last one as well as the others.
  MakeSource("s.dbf", {{"A", ftInteger}, {"B", ftInteger}, {"C", ftString, 6}, {"V", ftInteger}},
             {{1, 1, "101001", 1}, {1, 2, "201001", 2}, {2, 1, "101001", 4}});
  TGrpTable* g = Run("s.dbf", "A;B;C", "V", [](TGroupBy* e, TGrpTable* t) {
    e->ImportantOnly = true;
    // One width of 3 makes two parts of three characters each. There is no middle part to leave
    // out, so both rows of C stay and ImportantOnly thins out only B.
    t->GetCompositeFields()->Add("C;3");
  });
  EXPECT_EQ(Rows(g, {"A", "B", "C", "V", "GrpLevel", "GrpSLevel"}),
            (Lines{"1|1|101001|1|3|2", "1|1|101000|1|3|1", "1|2|201001|2|3|2", "1|2|201000|2|3|1", "1|||3|1|",
                  "2|1|101001|4|3|2", "2|1|101000|4|3|1", "2|||4|1|", "|||7|0|"}));
}

TEST_F(GroupByTest, EventsRunAroundEveryRow) {
  MakeSource("s.dbf", {{"ACC", ftString, 4}, {"V", ftInteger}}, {{"1001", 1}, {"1002", 2}});
  std::vector<std::string> log;
  TGrpTable* g = Run("s.dbf", "ACC", "V", [&](TGroupBy* e, TGrpTable* t) {
    t->GetCompositeFields()->Add("ACC;2");
    e->CopyGroupOnly = false;
    auto lv = [&](const char* n) {
      // The handlers run inside Run, while log is still alive, so a reference to it will do. The
      // name is copied because the parameter is gone by then.
      return [&log, n](TGrpTable*, int l, int s) { log.push_back(std::string(n) + std::to_string(l) + std::to_string(s)); };
    };
    e->OnBeforeAppSubGroup = lv("b");
    e->OnAppendSubGroup = [&log](TGrpTable* d, int l, int s) {
      // The filled record, not yet posted.
      log.push_back("a" + std::to_string(l) + std::to_string(s) + "=" + d->FieldByName("V")->AsString() +
                    (d->State() == dsInsert ? "" : "!"));
    };
    e->OnAfterAppSubGroup = lv("z");
    e->OnBeforeSource = [&log](TDataSet*) { log.push_back("bs"); };
    e->OnSource = [&log](TDataSet* d) { log.push_back("s" + d->FieldByName("V")->AsString()); };
    e->OnAfterSource = [&log](TDataSet*) { log.push_back("zs"); };
    e->OnBeforeTotal = [&log](TDataSet*) { log.push_back("bt"); };
    e->OnTotal = [&log](TDataSet* d) { log.push_back("t" + d->FieldByName("V")->AsString()); };
    e->OnAfterTotal = [&log](TDataSet*) { log.push_back("zt"); };
  });
  // The records differ in their last two digits, so part 2 closes after each one, with 1 and then
  // with 2. The leading 10 is the same in both, so part 1 closes once, at the end, with 3, just
  // before the total.
  EXPECT_EQ(log, (std::vector<std::string>{"bs", "s1", "zs", "b12", "a12=1", "z12", "bs", "s2", "zs", "b12",
                                           "a12=2", "z12", "b11", "a11=3", "z11", "bt", "t3", "zt"}));
  EXPECT_EQ(Rows(g, {"ACC", "GrpLevel", "GrpSLevel"}).size(), 6u);
}

TEST_F(GroupByTest, RunKeepsTheSourceAsFoundAndTheResultFile) {
  MakeSource("s.dbf", {{"G", ftInteger}, {"V", ftInteger}}, {{1, 1}, {2, 2}});
  TTable* src = Source("s.dbf");
  auto* g = new TGrpTable(owner_.get());
  // No table name or type is set here, so the run has to supply both, as the checks on temp_grp
  // and ttParadox show.
  g->SetDatabaseName(alias_);
  g->SetGroupByFields("G");
  g->SetAggregateFields("V");
  g->DeleteAfterClose = true;
  TGroupBy e(nullptr);
  e.SetSrcDataSet(src);
  e.SetDestDataSet(g);
  e.Execute();
  EXPECT_FALSE(src->Active());
  EXPECT_EQ(g->TableName(), "temp_grp");
  EXPECT_EQ(g->TableType(), ttParadox);
  // The run's own close keeps the result to be shown; the user's close
  // deletes it.
  ASSERT_TRUE(g->Exists());
  g->Open();
  EXPECT_EQ(g->RecordCount(), 3);
  g->Close();
  EXPECT_FALSE(g->Exists());

  src->Open();
  src->Next();
  e.Execute();
  EXPECT_TRUE(src->Active());
  // A source found open stays open, but its position is not put back: the pass leaves it at the
  // end.
  EXPECT_TRUE(src->Eof());
  // Removing a linked component unlinks it.
  delete src;
  EXPECT_EQ(e.SrcDataSet(), nullptr);
  try {
    e.Execute();
    FAIL();
  } catch (const EDatabaseError& x) {
    EXPECT_STREQ(x.what(), SNoSrcDataSet);
  }
  e.SetSrcDataSet(Source("s.dbf"));
  e.SetDestDataSet(nullptr);
  try {
    e.Execute();
    FAIL();
  } catch (const EDatabaseError& x) {
    EXPECT_STREQ(x.what(), SNoDestDataSet);
  }
}

TEST_F(GroupByTest, FailureInThePassLeavesTheRowsPostedAndTheTablesClosed) {
  MakeSource("s.dbf", {{"G", ftInteger}, {"V", ftInteger}}, {{1, 1}, {2, 2}, {3, 3}});
  TTable* src = Source("s.dbf");
  TGrpTable* g = nullptr;
  // Run throws before it returns, so the assignment here never happens; g gets its value inside
  // the setup. The setup also links a source the test holds, so that its state can be checked
  // afterwards.
  EXPECT_THROW(g = Run("s.dbf", "G", "V",
                       [&](TGroupBy* e, TGrpTable* t) {
                         g = t;
                         e->SetSrcDataSet(src);
                         // This event comes after the group's row is posted, so the throw at the
                         // second group still leaves that row in the table. Group 3 and the total
                         // are not reached.
                         e->OnAfterAppGroup = [](TGrpTable*, int) {
                           static int n = 0;
                           if (++n % 2 == 0) throw EDatabaseError("stop");
                         };
                       }),
               EDatabaseError);
  ASSERT_NE(g, nullptr);
  EXPECT_FALSE(g->Active());
  EXPECT_FALSE(src->Active());
  EXPECT_EQ(Rows(g, {"G", "V"}), (Lines{"1|1", "2|2"}));
}

// ---------------------------------------------------------------------------
// Value classes

namespace {
TGroupFieldEntry Composite(TField* f, std::initializer_list<TGroupFieldPart> parts) {
  TGroupFieldEntry e(f);
  e.SetPartCount(static_cast<int>(parts.size()));
  int i = 0;
  for (const TGroupFieldPart& p : parts) e.SetPart(i++, p.Width, p.Start, p.End);
  return e;
}
}  // namespace

TEST_F(GroupByTest, PartValuesAndTexts) {
  MakeSource("s.dbf", {{"ACC", ftString, 8}}, {});
  TTable* t = Source("s.dbf");
  t->Open();
  // Start and End count characters from the right end. Part 0 takes those from 2 to 5, which is
  // 123 in 12345, and part 1 those from 0 to 2, which is 45.
  TGroupFieldEntry e = Composite(t->FieldByName("ACC"), {{3, 2, 5}, {2, 0, 2}});
  TGroupField f(&e);
  struct Row {
    const char* value;
    const char* part0;
    const char* part1;
    int value0;
    int value1;
  };
  // Short values run out in the left part first: 345 has only 3 for part 0, and 5 has nothing
  // there, which reads as 0. A part's text also holds the parts before it. In 9912345 the leading
  // 99 lies outside both parts and is dropped.
  for (Row r : {Row{"12345", "12300", "12345", 123, 45}, Row{"345", "300", "345", 3, 45},
                Row{"5", "0", "5", 0, 5}, Row{"9912345", "12300", "12345", 123, 45}}) {
    SCOPED_TRACE(r.value);
    f.SetValue(r.value);
    EXPECT_EQ(f.GetPartText(0), r.part0);
    EXPECT_EQ(f.GetPartText(1), r.part1);
    EXPECT_EQ(f.GetPartValue(0), r.value0);
    EXPECT_EQ(f.GetPartValue(1), r.value1);
  }
  EXPECT_THROW(f.GetPartText(2), EGroupTableError);
  f.SetValue("12a45");
  EXPECT_THROW(f.GetPartValue(0), EConvertError);

  // 0123 and 123 differ as values, not in any part: changed at part 0.
  TGroupFieldEntry e2 = Composite(t->FieldByName("ACC"), {{2, 2, 4}, {2, 0, 2}});
  TGroupField a(&e2), b(&e2);
  a.SetValue("0123");
  b.SetValue("123");
  int sub = 7;
  EXPECT_TRUE(a.Compare(b, sub));
  EXPECT_EQ(sub, -1);
  b.SetValue("0124");
  EXPECT_TRUE(a.Compare(b, sub));
  // The number is that of the last part still equal, one before the changed one: 01 agrees and 23
  // differs from 24, so it is 0. A change in part 0 gives -1.
  EXPECT_EQ(sub, 0);
  b.SetValue("0123");
  EXPECT_FALSE(a.Compare(b, sub));

  std::vector<TGroupFieldEntry*> entries = {&e2, &e2};
  TGroupFields x(entries), y(entries);
  for (int i = 0; i < 2; ++i) {
    x.GetItem(i).SetValue("0123");
    y.GetItem(i).SetValue("0123");
  }
  // Whole rows count the same way: 1 is the last of two equal fields, and a difference in the
  // first field, 0923 against 0123 below, gives -1.
  EXPECT_EQ(x.Compare(y, sub), 1);
  EXPECT_EQ(sub, -1);
  x.GetItem(0).SetValue("0923");
  EXPECT_EQ(x.Compare(y, sub), -1);
  EXPECT_THROW(x.GetItem(2), EGroupTableError);
  TGroupFields shorter(std::vector<TGroupFieldEntry*>{&e2});
  EXPECT_THROW(x.AssignValues(shorter), EGroupTableError);
}

TEST_F(GroupByTest, TotalsAndTheSaldoSplit) {
  MakeSource("s.dbf", {{"S", ftFloat}, {"D", ftFloat}, {"K", ftFloat}}, {});
  TTable* t = Source("s.dbf");
  t->Open();
  std::vector<TField*> fields = {t->FieldByName("S"), t->FieldByName("D"), t->FieldByName("K")};
  TAggFields a(fields);
  EXPECT_EQ(a.GetItem(0).Value.Type(), varInteger);  // integer 0, not float
  TAggFields b(fields);
  b.GetItem(0).Value = 1.5;
  b.GetItem(1).Value = Variant::Null();
  EXPECT_TRUE(b.HasNull());
  // A sum begins as integer 0 and takes its type from what is added, so the first becomes a double
  // while the skipped Null leaves the second an integer.
  a.Add(b);
  EXPECT_EQ(a.GetItem(0).Value.Type(), varDouble);
  EXPECT_EQ(a.GetItem(0).Value.AsDouble(), 1.5);
  EXPECT_EQ(a.GetItem(1).Value.Type(), varInteger);  // the Null was skipped
  EXPECT_FALSE(a.Equals(b));
  b.NullsToZero();
  EXPECT_TRUE(a.Equals(b));
  TAggFields one(std::vector<TField*>{fields[0]});
  EXPECT_THROW(a.Add(one), EGroupTableError);
  // The object was built without the saldo, debit and credit lists, so even index 0 is out of
  // range.
  EXPECT_THROW(a.GetSaldo(0), EGroupTableError);

  std::vector<TField*> s = {fields[0]}, d = {fields[1]}, k = {fields[2]};
  TAggFields saldo(fields, &s, &d, &k);
  struct Row {
    double x;
    double debit;
    double credit;
    bool debitInteger;
    bool creditInteger;
  };
  // Up to 0.0001 either way counts as nothing and gives integer 0 on both sides, while 0.00011 is
  // already a debit. A negative saldo goes to the credit side without its sign, -5 as 5. One
  // object serves all rows, so 60 after -5 also shows that the old credit is cleared.
  for (Row r : {Row{0.0001, 0, 0, true, true}, Row{-0.0001, 0, 0, true, true}, Row{0.00005, 0, 0, true, true},
                Row{0.00011, 0.00011, 0, false, true}, Row{-5, 0, 5, true, false}, Row{60, 60, 0, false, true}}) {
    SCOPED_TRACE(r.x);
    saldo.GetSaldo(0).Value = r.x;
    saldo.SplitSaldo();
    EXPECT_EQ(saldo.GetSaldoDb(0).Value.AsDouble(), r.debit);
    EXPECT_EQ(saldo.GetSaldoKr(0).Value.AsDouble(), r.credit);
    EXPECT_EQ(saldo.GetSaldoDb(0).Value.Type() == varInteger, r.debitInteger);
    EXPECT_EQ(saldo.GetSaldoKr(0).Value.Type() == varInteger, r.creditInteger);
    EXPECT_EQ(saldo.GetSaldo(0).Value.AsDouble(), r.x);
  }
  EXPECT_THROW(saldo.GetSaldoKr(1), EGroupTableError);
}
