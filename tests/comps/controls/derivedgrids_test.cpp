// Focus: the derived grids: record-status colours of the entries grid over
// an entries table, level colours of the grouped grid, the colour grid's
// field, colour-set assignment, and the keyboard and editor rules (Enter
// moves right, Down at the end, no editor on an empty data set).
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "comps/controls/clrdbgrd.h"
#include "comps/controls/grdbgrid.h"
#include "comps/controls/gridrules.h"
#include "comps/controls/pddbgrid.h"
#include "platform/rtl/exceptions.h"
#include "tests/comps/controls/ctrlfixture.h"

namespace {

struct DerivedGridTest : ControlsTest {
  // The background and font colour a data cell of `field` gets now.
  template <class G>
  std::pair<TColor, TColor> Cell(G* g, const char* field, bool highlight = false) {
    TFont font;
    font.SetColor(clWindowText);
    TColor bg = clWindow;
    g->GetCellProps(source->DataSet()->FieldByName(field), &font, bg, highlight);
    return {bg, font.Color()};
  }
  void Key(TCustomDBGrid* g, int key) {
    QWidget* target = g->EditorMode() ? static_cast<QWidget*>(g->InplaceEditor()) : g->Widget();
    QTest::keyClick(target, static_cast<Qt::Key>(key));
  }
};

// A grouped table for the tests: LVL and SUB of the accounts table are the
// record's level and sub-level when the table's name starts with "grp".
bool TestLevels(TDataSet* ds, int& level, int& sub) {
  auto* t = dynamic_cast<TTable*>(ds);
  if (!t || t->TableName().substr(0, 3) != "grp") return false;
  level = ds->FieldByName("LVL")->AsInteger();
  sub = ds->FieldByName("SUB")->AsInteger();
  return true;
}

}  // namespace

TEST_F(DerivedGridTest, EntriesGridColoursRecordsByChangeCacheStatus) {
  MakeEntriesFile("entries.dbf");
  FillEntries("entries.dbf", {"one", "two", "three"});
  TPDTable* t = NewEntries("entries.dbf", false, false);
  t->Open();
  source->SetDataSet(t);
  auto* g = Grid<TPdDBGrid>();
  TPdDBGridFontsColors* c = g->GridFontsColors();
  c->SetColors(0, clWhite);   // unmodified
  c->SetColors(1, clYellow);  // modified
  c->SetColors(2, clGray);    // deleted
  c->SetColors(3, clLime);    // inserted
  c->Fonts(1)->SetColor(clBlue);

  // Without BackupEnabled: no status colours.
  EXPECT_EQ(Cell(g, "NOTE").first, clWindow);
  t->Close();
  t->SetBackupEnabled(true);
  t->Open();
  EXPECT_EQ(Cell(g, "NOTE"), std::make_pair(clWhite, clWindowText));
  // An edited and posted record shows ModifiedColor and ModifiedFont.
  t->Edit();
  t->FieldByName("NOTE")->SetAsString("ONE");
  t->Post();
  EXPECT_EQ(Cell(g, "NOTE"), std::make_pair(clYellow, clBlue));
  // The highlighted cell takes the selected colours.
  EXPECT_EQ(Cell(g, "NOTE", true), std::make_pair(clHighlight, clHighlightText));
  // A record being appended and not posted yet shows InsertedColor.
  t->Append();
  EXPECT_EQ(Cell(g, "NOTE").first, clLime);
  t->Cancel();
  // A row attribute that holds still changes the status colours.
  TzDBGridRowAttribute* a = g->RowAttributes()->Add();
  a->Expression = "NOTE = 'ONE'";
  a->Color = clRed;
  t->First();
  g->EvaluateRow(1);
  EXPECT_EQ(Cell(g, "NOTE").first, clRed);
  t->Close();
}

TEST(DerivedGridColours, StatusAndLevelIndexes) {
  // Status: 0 unmodified, 1 modified, 2 inserted, 3 deleted, 4 not stored.
  const int status[][2] = {{0, 0}, {1, 1}, {2, 3}, {3, 2}, {4, 3}, {7, 0}, {-1, 0}};
  for (auto& s : status) EXPECT_EQ(PdDBGridColourIndex(s[0], false), s[1]) << s[0];
  EXPECT_EQ(PdDBGridColourIndex(1, true), 4);

  TGrpDBGridFontsColors c;
  c.SetComposite(2, true);
  struct {
    int level, sub, index;
  } levels[] = {
      {-1, 0, TGrpDBGridFontsColors::kSource}, {0, 0, 2},  {1, 3, 3},  {2, 3, 11}, {2, 1, 9}, {2, 0, 4},
      {2, 5, 4},                               {5, 0, 7},  {6, 0, 8},  {7, 0, 8},  {-2, 0, 8},
  };
  for (auto& l : levels) EXPECT_EQ(GrpDBGridColourIndex(c, l.level, l.sub), l.index) << l.level << "/" << l.sub;
  c.SetComposite(2, false);
  EXPECT_EQ(GrpDBGridColourIndex(c, 2, 3), 4);  // Group2Color with the flag clear
}

TEST_F(DerivedGridTest, GroupedGridColoursByLevelAndEmptyCells) {
  const TGroupLevelProbe grouped = GroupLevelProbe();
  SetGroupLevelProbe(TestLevels);
  Accounts({{1, "source", 1, -1, 0}, {2, "total", 2, 0, 0}, {3, "group2", 3, 2, 3}, {4, "deep", 4, 7, 0},
            {5, "", 5, 2, 3}},
           "grp.dbf");
  TTable* t = static_cast<TTable*>(source->DataSet());
  t->Edit();
  t->FieldByName("NAME")->Clear();
  t->Post();
  t->First();
  auto* g = Grid<TGrpDBGrid>();
  TGrpDBGridFontsColors* c = g->GridFontsColors();
  EXPECT_EQ(c->Colors(TGrpDBGridFontsColors::kEmpty), clGray);
  c->SetColors(TGrpDBGridFontsColors::kSource, clWhite);
  c->SetColors(TGrpDBGridFontsColors::kGroup0, clYellow);
  c->SetColors(4, clAqua);   // Group2
  c->SetColors(8, clRed);    // Group6
  c->SetColors(11, clLime);  // SubGroup3
  c->Fonts(11)->SetColor(clNavy);

  // Record 1 (source) has a null NAME now: EmptyColor, font left as it was.
  EXPECT_EQ(Cell(g, "NAME"), std::make_pair(clGray, clWindowText));
  EXPECT_EQ(Cell(g, "ID").first, clWhite);
  t->Next();
  EXPECT_EQ(Cell(g, "ID").first, clYellow);
  t->Next();
  EXPECT_EQ(Cell(g, "ID").first, clAqua);  // composite flag clear
  c->SetComposite(2, true);
  EXPECT_EQ(Cell(g, "ID"), std::make_pair(clLime, clNavy));
  t->Next();
  EXPECT_EQ(Cell(g, "ID").first, clRed);  // level 7: Group6Color
  EXPECT_EQ(Cell(g, "ID", true).first, clHighlight);
  // Not a grouped table (the tables library's probe: a plain table is
  // none): nothing of the grouped grid's own.
  SetGroupLevelProbe(grouped);
  EXPECT_EQ(Cell(g, "ID").first, clWindow);
  int level = 0, sub = 0;
  EXPECT_FALSE(grouped(t, level, sub));
}

TEST_F(DerivedGridTest, ColourGridPicksColoursByField) {
  Accounts({{1, "a", 1, 0, 0, 3}, {2, "b", 2, 0, 0, 0}, {3, "c", 3, 0, 0, 7}, {4, "d", 4, 0, 0, -1}});
  auto* g = Grid<TColorDBGrid>();
  TColorDBGridFontsColors* c = g->GridFontsColors();
  c->SetColors(0, clSilver);
  c->SetColors(3, clLime);
  c->Fonts(3)->SetColor(clMaroon);
  c->ColorField = "clr";
  TDataSet* t = source->DataSet();
  EXPECT_EQ(Cell(g, "NAME"), std::make_pair(clLime, clMaroon));
  EXPECT_EQ(Cell(g, "NAME", true).first, clWindow);  // highlight keeps the grid's
  for (int i = 0; i < 3; ++i) {
    t->Next();
    EXPECT_EQ(Cell(g, "NAME").first, clSilver) << t->FieldByName("CLR")->AsInteger();
  }
  c->ColorField = "CLRX";  // misspelt
  t->First();
  EXPECT_EQ(Cell(g, "NAME").first, clSilver);
}

TEST(DerivedGridColours, AssignFromAnotherClassRaises) {
  TColorDBGridFontsColors a, b;
  a.SetColors(2, clRed);
  a.Fonts(2)->SetColor(clBlue);
  a.ColorField = "A";
  b.ColorField = "B";
  b.Assign(&a);
  EXPECT_EQ(b.Colors(2), clRed);
  EXPECT_EQ(b.Fonts(2)->Color(), clBlue);
  EXPECT_EQ(b.ColorField, "B");

  TPdDBGridFontsColors pd;
  TGrpDBGridFontsColors grp;
  grp.SetComposite(1, true);
  TGrpDBGridFontsColors grp2;
  grp2.Assign(&grp);
  EXPECT_FALSE(grp2.Composite(1));  // flags are not copied
  auto message = [](auto&& f) {
    try {
      f();
    } catch (const EConvertError& e) {
      return AnsiString(e.Message);
    }
    return AnsiString("no error");
  };
  EXPECT_EQ(message([&] { b.Assign(&pd); }), "Cannot assign a TPdDBGridFontsColors to a TColorDBGridFontsColors");
  EXPECT_EQ(message([&] { pd.Assign(nullptr); }), "Cannot assign a nil to a TPdDBGridFontsColors");
  EXPECT_EQ(b.Colors(2), clRed);  // unchanged
}

TEST(DerivedGridRules, KeyAndEditorRules) {
  EXPECT_TRUE(EnterMovesRight(true, false, 13));
  EXPECT_FALSE(EnterMovesRight(false, false, 13));
  EXPECT_FALSE(EnterMovesRight(true, true, 13));
  EXPECT_FALSE(EnterMovesRight(true, false, 9));
  EXPECT_TRUE(CancelsAppendedRecord(VK_DOWN, {}, true, true, true, false));
  EXPECT_FALSE(CancelsAppendedRecord(VK_DOWN, {}, true, true, true, true));
  EXPECT_FALSE(CancelsAppendedRecord(VK_DOWN, {ssCtrl}, true, true, true, false));
  EXPECT_FALSE(CancelsAppendedRecord(VK_UP, {}, true, true, true, false));
  EXPECT_FALSE(CancelsAppendedRecord(VK_DOWN, {}, true, true, false, false));
  EXPECT_FALSE(CancelsAppendedRecord(VK_DOWN, {}, false, true, true, false));
  EXPECT_FALSE(EditorAllowed(true, false, true, true));
  EXPECT_TRUE(EditorAllowed(true, true, true, true));
  EXPECT_TRUE(EditorAllowed(true, false, false, true));
  EXPECT_FALSE(EditorAllowed(true, true, false, false));
}

TEST_F(DerivedGridTest, DownAtTheEndAppendsOnlyWhenAllowed) {
  TTable* t = Accounts({{1, "a", 1}, {2, "b", 2}});
  auto* g = Grid<TPdDBGrid>();
  g->SetFocus();
  g->AllowAppend = false;
  t->Last();
  Key(g, Qt::Key_Down);
  EXPECT_EQ(t->State(), dsBrowse);
  EXPECT_EQ(t->RecordCount(), 2);
  g->AllowAppend = true;
  Key(g, Qt::Key_Down);
  EXPECT_EQ(t->State(), dsInsert);
  t->Cancel();
  // A filtered data set refuses the new record in the entries grid...
  t->SetFilter("ID > 0");
  t->SetFiltered(true);
  t->Last();
  Key(g, Qt::Key_Down);
  EXPECT_EQ(t->State(), dsBrowse);
  // ... but not in the colour grid.
  g->SetDataSource(nullptr);
  auto* cg = Grid<TColorDBGrid>();
  cg->SetFocus();
  t->Last();
  Key(cg, Qt::Key_Down);
  EXPECT_EQ(t->State(), dsInsert);
  t->Cancel();
  EXPECT_EQ(t->RecordCount(), 2);
}

TEST_F(DerivedGridTest, EnterThatPostsAnEditedCellMovesToTheNextColumn) {
  TTable* t = Accounts({{1, "a", 1}, {2, "b", 2}});
  auto* g = Grid<TColorDBGrid>();
  g->SetFocus();
  int col = g->Col();
  Key(g, Qt::Key_Return);  // outside editing: opens the editor
  ASSERT_TRUE(g->EditorMode());
  EXPECT_EQ(g->Col(), col);
  g->InplaceEditor()->selectAll();
  QTest::keyClicks(g->InplaceEditor(), "7");
  Key(g, Qt::Key_Return);
  EXPECT_FALSE(g->EditorMode());
  EXPECT_EQ(g->Col(), col + 1);
  t->Post();
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 7);
}

TEST_F(DerivedGridTest, NoEditorOnAnEmptyDataSetWithoutAppending) {
  Accounts({});
  auto* g = Grid<TPdDBGrid>();
  g->SetFocus();
  g->AllowAppend = false;
  Key(g, Qt::Key_F2);
  EXPECT_FALSE(g->EditorMode());
  g->AllowAppend = true;
  Key(g, Qt::Key_F2);
  EXPECT_TRUE(g->EditorMode());
}
