// The grouped table: field lists at open and their errors, the level filter
// texts, level stepping, column visibility, and the display of composite
// group texts.
#include <functional>
#include <string>
#include <vector>

#include "comps/tables/groupby.h"
#include "comps/tables/resstrs.h"
#include "tests/comps/tables/groupfixture.h"

using Lines = std::vector<std::string>;

// The fixture builds one small dBASE source per test, groups it with TGroupBy into a TGrpTable,
// and hands that table back closed, owned by owner_. A test opens it when its settings are ready,
// because the field lists, the starting level and the filter are set up at open. gtest makes a new
// fixture object for each test, so source_made_ starts false every time.
class GrpTableTest : public GroupTest {
 protected:
  // A grouped result of "s.dbf" (A, B integers; ACC string 6; N string; V, W
  // integers), closed.
  TGrpTable* Grouped(const char* groupBy, const std::function<void(TGrpTable*)>& setup = {},
                     const char* name = "grp.db") {
    // A test may call Grouped several times, as CompositeTexts does for each display format. The
    // source is then reused and not created a second time.
    if (!source_made_) {
      // The ACC values branch at different digits. 101001 and 101101 share "101" but differ in the
      // fourth digit, while 102001 differs in the third. Cutting two digits therefore leaves three
      // groups (1010, 1011, 1020) and cutting three leaves two (101, 102).
      MakeSource("s.dbf",
                 {{"A", ftInteger}, {"B", ftInteger}, {"ACC", ftString, 6}, {"N", ftString, 8}, {"V", ftInteger},
                  {"W", ftInteger}},
                 {{1, 1, "101001", "x", 1, 0}, {1, 2, "101101", "y", 2, 0}, {2, 1, "102001", "z", 4, 0}});
      source_made_ = true;
    }
    auto* g = new TGrpTable(owner_.get());
    g->SetDatabaseName(alias_);
    g->SetTableName(name);
    g->SetGroupByFields(groupBy);
    g->SetAggregateFields("V;W");
    // The setup runs after the default lists are set and before the engine runs, so it can
    // override them and also shape the table being built.
    if (setup) setup(g);
    TGroupBy e(nullptr);
    e.SetSrcDataSet(Source("s.dbf"));
    e.SetDestDataSet(g);
    // Detail rows are copied along with the group rows. The row counts and text lists in the tests
    // below include them.
    e.CopyGroupOnly = false;
    e.Execute();
    return g;
  }
  // The filter text counts only while Filtered is on, so a text left over from an earlier level
  // does not pass for an active filter.
  static std::string FilterOf(TGrpTable* g) { return g->Filtered() ? g->Filter() : std::string("<none>"); }
  bool source_made_ = false;
};

TEST_F(GrpTableTest, LevelFiltersOfTwoPlainLevels) {
  TGrpTable* g = Grouped("A;B");
  g->Open();
  EXPECT_EQ(g->MaxGrpLevel(), 2);
  EXPECT_EQ(g->GrpLevel(), 2);
  // The steps form one sequence on the same open table. Each starts from the level and
  // ShowGroupOnly that the one before it left, so moving or inserting a step changes what the
  // later ones expect.
  struct Step {
    const char* name;
    std::function<void()> act;
    int level;
    const char* filter;
    // Detail rows carry a negative GrpLevel and the total has level 0. "GrpLevel<=0" thus passes 3
    // details and the total, 4 rows, and adding "GrpLevel>=0" for group only leaves 1. Level 1
    // with group only gives 2 group rows and the total, 3.
    int rows;
  };
  // 3 detail rows, 3 level-2 rows, 2 level-1 rows, the total.
  for (const Step& s : std::vector<Step>{
           {"open", [] {}, 2, "<none>", 9},
           {"increase at the last level", [g] { g->IncreaseGrpLevel(); }, 2, "<none>", 9},
           {"decrease", [g] { g->DecreaseGrpLevel(); }, 1, "GrpLevel<=1", 6},
           {"decrease", [g] { g->DecreaseGrpLevel(); }, 0, "GrpLevel<=0", 4},
           {"decrease at level 0", [g] { g->DecreaseGrpLevel(); }, 0, "GrpLevel<=0", 4},
           {"group only", [g] { g->SetShowGroupOnly(true); }, 0, "GrpLevel<=0 and GrpLevel>=0", 1},
           {"negative level", [g] { g->SetGrpLevel(-1); }, 0, "GrpLevel<=0 and GrpLevel>=0", 1},
           {"level above the last", [g] { g->SetGrpLevel(3); }, 0, "GrpLevel<=0 and GrpLevel>=0", 1},
           {"level 1", [g] { g->SetGrpLevel(1); }, 1, "GrpLevel<=1 and GrpLevel>=0", 3},
           {"last level", [g] { g->IncreaseGrpLevel(); }, 2, "GrpLevel>=0", 6},
           {"details again", [g] { g->SetShowGroupOnly(false); }, 2, "<none>", 9},
       }) {
    SCOPED_TRACE(s.name);
    s.act();
    EXPECT_EQ(g->GrpLevel(), s.level);
    EXPECT_EQ(FilterOf(g), s.filter);
    // Counting goes through Visible and not Rows, because Rows switches the filter off first.
    EXPECT_EQ(Visible(g, {"A"}).size(), static_cast<std::size_t>(s.rows));
  }
  // Reopening clears ShowGroupOnly; setting it while closed is lost.
  g->SetShowGroupOnly(true);
  g->Close();
  g->Open();
  EXPECT_FALSE(g->ShowGroupOnly());
  g->Close();
  g->SetShowGroupOnly(true);
  g->Open();
  EXPECT_FALSE(g->ShowGroupOnly());
  EXPECT_EQ(FilterOf(g), "<none>");
}

// A composite level is walked part by part before the level number changes: 2/3, 2/2, 2/1, then
// level 1. Stepping up again lands on the last part, 3. When the last level is composite a filter
// is set even at full depth, unlike a plain last level, which needs none.
TEST_F(GrpTableTest, LevelStepsThroughTheParts) {
  // B plain, then ACC composite of three parts as the last level.
  TGrpTable* g = Grouped("B;ACC", [](TGrpTable* t) { t->GetCompositeFields()->Add("ACC;2;1"); });
  g->Open();
  struct Step {
    std::function<void()> act;
    // A plain level has no parts and reports sub-level -1. The parts of a composite level count
    // from 1, so the requests for 7 and 0 in the steps both end at 3.
    int level, sub;
    const char* filter;
  };
  // The steps have no names, so a running number identifies the failing one in the trace.
  int n = 0;
  for (const Step& s : std::vector<Step>{
           {[] {}, 2, 3, "( GrpLevel<2 or ( GrpLevel=2 and GrpSLevel<=3 ) )"},
           {[g] { g->DecreaseGrpLevel(); }, 2, 2, "( GrpLevel<2 or ( GrpLevel=2 and GrpSLevel<=2 ) )"},
           {[g] { g->DecreaseGrpLevel(); }, 2, 1, "( GrpLevel<2 or ( GrpLevel=2 and GrpSLevel<=1 ) )"},
           {[g] { g->DecreaseGrpLevel(); }, 1, -1, "GrpLevel<=1"},
           {[g] { g->IncreaseGrpLevel(); }, 2, 3, "( GrpLevel<2 or ( GrpLevel=2 and GrpSLevel<=3 ) )"},
           {[g] { g->SetShowGroupOnly(true); }, 2, 3,
            "( GrpLevel<2 or ( GrpLevel=2 and GrpSLevel<=3 ) ) and GrpLevel>=0"},
           {[g] { g->setLevel(2, 7); }, 2, 3, "( GrpLevel<2 or ( GrpLevel=2 and GrpSLevel<=3 ) ) and GrpLevel>=0"},
           {[g] { g->setLevel(2, 0); }, 2, 3, "( GrpLevel<2 or ( GrpLevel=2 and GrpSLevel<=3 ) ) and GrpLevel>=0"},
           {[g] { g->SetGrpLevel(2); }, 2, 3, "( GrpLevel<2 or ( GrpLevel=2 and GrpSLevel<=3 ) ) and GrpLevel>=0"},
       }) {
    SCOPED_TRACE(++n);
    s.act();
    EXPECT_EQ(g->GrpLevel(), s.level);
    EXPECT_EQ(g->GrpSubLevel(), s.sub);
    EXPECT_EQ(FilterOf(g), s.filter);
  }
  // The sub-level filter lets through the group rows down to that part.
  g->SetShowGroupOnly(false);
  g->setLevel(2, 1);
  Lines rows = Visible(g, {"GrpLevel", "GrpSLevel"});
  for (const std::string& r : rows) EXPECT_NE(r, "2|2") << "a part-2 row under sub-level 1";
  // Finding a part-1 row shows that the filter still lets group rows of level 2 through. Without
  // it the loop above would also pass on an empty list.
  EXPECT_NE(std::find(rows.begin(), rows.end(), "2|1"), rows.end());
}

// Here the composite field comes first and the last level, B, is plain, so the table opens without
// a filter. Choosing level 1 without naming a part takes all three parts.
TEST_F(GrpTableTest, CompositeFirstLevel) {
  TGrpTable* g = Grouped("ACC;B", [](TGrpTable* t) { t->GetCompositeFields()->Add("ACC;2;1"); });
  g->Open();
  EXPECT_EQ(FilterOf(g), "<none>");
  g->SetGrpLevel(1);
  EXPECT_EQ(FilterOf(g), "( GrpLevel<1 or ( GrpLevel=1 and GrpSLevel<=3 ) )");
  g->setLevel(1, 7);
  EXPECT_EQ(g->GrpSubLevel(), 3);
  // Two steps go from part 3 to part 1 within level 1, and only the next one leaves the level for
  // 0.
  g->DecreaseGrpLevel();
  g->DecreaseGrpLevel();
  EXPECT_EQ(FilterOf(g), "( GrpLevel<1 or ( GrpLevel=1 and GrpSLevel<=1 ) )");
  g->DecreaseGrpLevel();
  EXPECT_EQ(FilterOf(g), "GrpLevel<=0");
  // A composite next level comes back with all its parts.
  g->IncreaseGrpLevel();
  EXPECT_EQ(g->GrpSubLevel(), 3);
}

// At open the table shows the group fields down to the current level, the aggregates and the
// fields named in VisibleFields. ACC is none of these and stays hidden until HideOtherFields is
// switched off.
TEST_F(GrpTableTest, ColumnVisibility) {
  TGrpTable* g = Grouped("A;B", [](TGrpTable* t) { t->SetVisibleFields("N"); });
  g->Open();
  // Collects the names of the visible fields in field order, each followed by a blank, hence the
  // blank at the end of the expected texts.
  auto shown = [g] {
    std::string s;
    for (int i = 0; i < g->FieldCount(); ++i)
      if (g->Fields().Fields(i)->Visible()) s += g->Fields().Fields(i)->FieldName() + " ";
    return s;
  };
  EXPECT_EQ(shown(), "A B N V W ");
  // B belongs to level 2, so it disappears at level 1 while A stays.
  g->SetGrpLevel(1);
  EXPECT_EQ(shown(), "A N V W ");
  g->SetHideGroupByFields(false);
  g->SetHideOtherFields(false);
  g->SetUnVisibleFields("W;N");  // read at open
  g->SetGrpLevel(0);
  // The level change applies the two Hide settings, so even at level 0 both group fields show, and
  // ACC with them. GrpLevel and GrpSLevel are fields of the table too but remain hidden.
  EXPECT_EQ(shown(), "A B ACC N V W ");
  g->Close();
  g->Open();
  EXPECT_EQ(shown(), "A B ACC V ");
  // Paradox: the record number stays across a level change.
  g->SetRecNo(3);
  g->DecreaseGrpLevel();
  EXPECT_EQ(g->RecNo(), 3);
}

// Each row copies the working settings of one grouped table to a new table on the same file,
// spoils a single setting and expects the opening to fail with exactly one message. A failed
// opening must leave the table inactive and its field lists empty.
TEST_F(GrpTableTest, OpenErrors) {
  TGrpTable* g = Grouped("A");
  struct Row {
    const char* name;
    std::function<void(TGrpTable*)> set;
    // The whole text is compared. Only the errors for UnVisibleFields and for the level field
    // start with the component's name, which is why the table is named tbGrp.
    std::string message;
  };
  for (const Row& r : std::vector<Row>{
           {"no group fields", [](TGrpTable* t) { t->SetGroupByFields(""); }, SNoGrpByFields},
           {"group field missing", [](TGrpTable* t) { t->SetGroupByFields("A;Q"); }, SGrpFieldError},
           {"composite not grouped", [](TGrpTable* t) { t->GetCompositeFields()->Add("ACC;2"); }, SGrpFieldError},
           {"composite width", [](TGrpTable* t) { t->GetCompositeFields()->Add("A;x"); }, SGrpFieldError},
           {"composite line", [](TGrpTable* t) { t->GetCompositeFields()->Add("A"); }, SGrpFieldError},
           {"not-composite missing", [](TGrpTable* t) { t->SetNotCompositeGroupFields("Q"); }, SGrpFieldError},
           {"no aggregates", [](TGrpTable* t) { t->SetAggregateFields(""); }, SNoAggFields},
           {"aggregate missing", [](TGrpTable* t) { t->SetAggregateFields("V;Q"); }, SAggFieldError},
           {"visible missing", [](TGrpTable* t) { t->SetVisibleFields("Q"); }, SVisibleFieldError},
           {"unvisible missing", [](TGrpTable* t) { t->SetUnVisibleFields("Q;"); },
            std::string("tbGrp: ") + SUnVisibleFieldError},
           {"level field missing", [](TGrpTable* t) { t->SetGrpSubLevelField("SUB"); }, "tbGrp: Field 'SUB' not found"},
       }) {
    SCOPED_TRACE(r.name);
    auto* t = new TGrpTable(owner_.get());
    t->SetName("tbGrp");
    t->SetDatabaseName(alias_);
    t->SetTableName("grp.db");
    // The settings are copied before the row's change is made. In the reverse order the copy would
    // overwrite the fault being tested.
    t->SetGrpTableProps(g->GrpTableProps());
    r.set(t);
    try {
      t->Open();
      // Records the failure without ending the test, so the remaining rows still run.
      ADD_FAILURE() << "opened";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(std::string(e.what()), r.message);
    }
    EXPECT_FALSE(t->Active());
    EXPECT_EQ(t->GetGrpFieldCount(), 0);
    delete t;
  }
  // A trailing ";" and blanks around names add nothing.
  g->SetGroupByFields(" A ;");
  g->SetAggregateFields("V ; W;");
  g->Open();
  EXPECT_EQ(g->GetGrpFieldCount(), 1);
  // "V ; W;" yields exactly V and W: the blanks are trimmed and the last semicolon adds no empty
  // third name.
  EXPECT_EQ(g->GetAggFieldList(1)->FieldName(), "W");
  g->Close();
  // The lists exist only while open.
  EXPECT_EQ(g->GetAggFieldCount(), 0);
  EXPECT_THROW(
      {
        try {
          g->GetGrpFieldList(0);
        } catch (const EDatabaseError& e) {
          // The inner handler checks the message and rethrows, so that EXPECT_THROW can check the
          // type of the same exception.
          EXPECT_STREQ(e.what(), SGrpFieldArray);
          throw;
        }
      },
      EDatabaseError);
  EXPECT_THROW(g->GetEntryList(0), EDatabaseError);
  EXPECT_THROW(g->GetAggFieldList(0), EDatabaseError);
  // Levels of a closed table change nothing or raise.
  EXPECT_THROW(g->setLevel(1, 0), EDatabaseError);
  // On a closed table SetGrpLevel is ignored without an error, whereas setLevel just above raises.
  g->SetGrpLevel(5);
  // An empty level field name refuses the structure.
  g->SetGrpLevelField("");
  TGroupBy e(nullptr);
  e.SetSrcDataSet(Source("s.dbf"));
  e.SetDestDataSet(g);
  try {
    // The error must come out of Execute, as the engine needs the level field's name to lay out
    // the destination table.
    e.Execute();
    FAIL();
  } catch (const EDatabaseError& x) {
    EXPECT_STREQ(x.what(), SNoGrpFieldName);
  }
}

TEST_F(GrpTableTest, SettingsObject) {
  TGrpTableProps a, b;
  a.UnVisibleFields = "X";
  a.GroupDisplayFormat = gfLeftAndCut;
  a.CompositeFields()->Add("ACC;2");
  // Assign carries over plain values and the lines of the composite list alike. The list is
  // compared by its text.
  b.Assign(&a);
  EXPECT_EQ(b.UnVisibleFields, "X");
  EXPECT_EQ(b.GroupDisplayFormat, gfLeftAndCut);
  EXPECT_EQ(b.CompositeFields()->Text(), a.CompositeFields()->Text());
  try {
    b.Assign(nullptr);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a nil to a TGrpTableProps");
  }
}

// One grouped table is built for each display format, and the text shown is compared for every
// row, details and total included. Only group rows above the last part change their look; details
// and complete codes appear unaltered.
TEST_F(GrpTableTest, CompositeTexts) {
  auto make = [this](_GrpDisplayFormat f, const char* fill, const char* notComposite) {
    // The counter gives each table a file of its own (g1.db, g2.db and so on), since the tables
    // made earlier in the test still belong to owner_.
    static int n = 0;
    std::string name = "g" + std::to_string(++n) + ".db";
    TGrpTable* g = Grouped(
        "ACC",
        [&](TGrpTable* t) {
          // The widths count from the right end of the text: part 2 drops the last 2 characters
          // and part 1 drops 2+1=3. For 101001 that gives "1010" and "101".
          t->GetCompositeFields()->Add("ACC;2;1");
          t->SetGroupDisplayFormat(f);
          t->SetFillSymbol(fill);
          t->SetNotCompositeGroupFields(notComposite);
        },
        name.c_str());
    g->Open();
    return g;
  };
  auto texts = [](TGrpTable* g) {
    Lines out;
    for (g->First(); !g->Eof(); g->Next()) out.push_back(g->FieldByName("ACC")->DisplayText());
    return out;
  };
  // Rows: details 101001, group 101001 (sub 3), 101000 (sub 2), detail
  // 101101, groups 101101, 101100, 101000 (sub 1), and so on.
  struct Row {
    _GrpDisplayFormat format;
    // Only the first character of the fill text is used: "*#" turns 1010 into "1010**".
    const char* fill;
    const char* notComposite;
    Lines shown;
    TAlignment align;
    // Tells whether the table supplies the display text of the field itself. It does for the
    // cutting and filling formats, but not for gfShowAsIs or a field listed in
    // NotCompositeGroupFields.
    bool owner;
  };
  for (const Row& r : std::vector<Row>{
           {gfShowAsIs, "", "",
            {"101001", "101001", "101000", "101101", "101101", "101100", "101000", "102001", "102001", "102000",
             "102000", ""},
            taLeftJustify, false},
           {gfRightAndCut, "", "",
            {"101001", "101001", "1010", "101101", "101101", "1011", "101", "102001", "102001", "1020", "102", ""},
            taRightJustify, true},
           {gfLeftAndCut, "", "",
            {"101001", "101001", "1010", "101101", "101101", "1011", "101", "102001", "102001", "1020", "102", ""},
            taLeftJustify, true},
           {gfRightAndFill, "*#", "",
            {"101001", "101001", "1010**", "101101", "101101", "1011**", "101***", "102001", "102001", "1020**",
             "102***", ""},
            taRightJustify, true},
           {gfRightAndFill, "", "ACC",
            {"101001", "101001", "101000", "101101", "101101", "101100", "101000", "102001", "102001", "102000",
             "102000", ""},
            taLeftJustify, false},
       }) {
    SCOPED_TRACE(static_cast<int>(r.format));
    TGrpTable* g = make(r.format, r.fill, r.notComposite);
    EXPECT_EQ(texts(g), r.shown);
    TField* acc = g->FieldByName("ACC");
    EXPECT_EQ(acc->Alignment(), r.align);
    EXPECT_EQ(g->IsOwnerDisplay(acc), r.owner);
    EXPECT_FALSE(g->IsOwnerDisplay(g->FieldByName("V")));
    // Edit text is never cut.
    g->Last();
    // The last row is the total, whose ACC is blank. One row back is the part-1 group of 102,
    // displayed as "102" or "102***" in the cut and filled formats, while Text still gives the
    // stored value.
    g->Prior();
    EXPECT_EQ(acc->Text(), "102000");
    g->Close();
    EXPECT_THROW(g->IsOwnerDisplay(acc), EDatabaseError);
  }
  // A text not longer than the part cut away shows EmptyGroupStr.
  TGrpTable* g = make(gfRightAndFill, "", "");
  g->SetEmptyGroupStr("-");
  // Stops on a part-1 group row, because GetTextForGroup takes the number of characters to cut
  // from the current record, here 3.
  for (g->First(); !g->Eof(); g->Next())
    if (g->GetRecordGrpLevel() == 1 && g->GetRecordGrpSubLevel() == 1) break;
  AnsiString text = "ABC";
  g->GetTextForGroup(g->FieldByName("ACC"), text);
  // "ABC" has just the 3 characters that are cut, so "-" takes the place of the empty rest and 3
  // blanks follow as fill. "ABCD" keeps its "A" ahead of the same fill.
  EXPECT_EQ(text, "-   ");
  text = "ABCD";
  g->GetTextForGroup(g->FieldByName("ACC"), text);
  EXPECT_EQ(text, "A   ");
}

// The parts are worked out from the field's width, which depends on the table type: the same
// 6-character string counts 6 in dBASE and 100 in Paradox. The leftmost part takes whatever the
// listed widths leave over, so "S6;4;2" gives 100-4-2=94. If nothing is left, as with "I;9", no
// extra part is made.
TEST_F(GrpTableTest, FieldWidthsGiveTheParts) {
  MakeSource("w.dbf",
             {{"N9", ftInteger, 9}, {"S6", ftString, 6}, {"V", ftInteger}, {"GrpLevel", ftSmallint},
              {"GrpSLevel", ftSmallint}},
             {});
  TTable p(nullptr);
  p.SetDatabaseName(alias_);
  p.SetTableName("w.db");
  p.SetTableType(ttParadox);
  p.FieldDefs().Add("S6", ftString, 6);
  p.FieldDefs().Add("I", ftInteger);
  p.FieldDefs().Add("SM", ftSmallint);
  p.FieldDefs().Add("F", ftFloat);
  p.FieldDefs().Add("V", ftInteger);
  p.FieldDefs().Add("GrpLevel", ftSmallint);
  p.FieldDefs().Add("GrpSLevel", ftSmallint);
  p.CreateTable();
  struct Row {
    const char* table;
    const char* field;
    int width;
    const char* line;
    // Start and End are counted from the right end of the field, and the leftmost part comes
    // first.
    std::vector<std::vector<int>> parts;  // width, start, end
  };
  for (const Row& r : std::vector<Row>{
           {"w.dbf", "N9", 9, "N9;3", {{6, 3, 9}, {3, 0, 3}}},
           {"w.dbf", "S6", 6, "S6;2;1", {{3, 3, 6}, {1, 2, 3}, {2, 0, 2}}},
           {"w.dbf", "S6", 6, "S6;4;2", {{2, 4, 6}, {4, 0, 4}}},
           {"w.db", "S6", 100, "S6;4;2", {{94, 6, 100}, {2, 4, 6}, {4, 0, 4}}},
           {"w.db", "I", 9, "I;9", {{9, 0, 9}}},
           {"w.db", "SM", 4, "SM;2", {{2, 2, 4}, {2, 0, 2}}},
           {"w.db", "F", 19, "F;10", {{9, 10, 19}, {10, 0, 10}}},
       }) {
    SCOPED_TRACE(r.line);
    TGrpTable t(nullptr);
    t.SetDatabaseName(alias_);
    t.SetTableName(r.table);
    t.SetGroupByFields(r.field);
    t.SetAggregateFields("V");
    t.GetCompositeFields()->Add(r.line);
    // No rows are needed, as the parts come from the field definitions alone. Both files still
    // need the GrpLevel and GrpSLevel columns, which opening looks up.
    t.Open();
    EXPECT_EQ(t.GetFieldWidth(t.FieldByName(r.field)), r.width);
    TGroupFieldEntry* e = t.GetEntryList(0);
    // Stops here on a wrong count, so the loop never indexes past the expected parts.
    ASSERT_EQ(e->PartCount(), static_cast<int>(r.parts.size()));
    for (int i = 0; i < e->PartCount(); ++i) {
      const TGroupFieldPart& p = e->GetPart(i);
      EXPECT_EQ((std::vector<int>{p.Width, p.Start, p.End}), r.parts[static_cast<std::size_t>(i)]);
    }
  }
}
