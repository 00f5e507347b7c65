// Focus: the data grid's header lines and title row, the choice of row and
// cell attributes, the one-row match cache, the totals strip and the clicks
// on header lines, indicator cells and totals.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QImage>

#include "comps/controls/gr_utils.h"
#include "comps/controls/zdbgrid.h"
#include "comps/tables/calcfields.h"
#include "comps/tables/listtbl.h"
#include "platform/vcl/imglist.h"
#include "tests/comps/controls/ctrlfixture.h"

namespace {

struct ZGridTest : ControlsTest {
  TTable* FourAccounts() {
    return Accounts({{1, "Cash", 10.5}, {2, "Bank", 200}, {3, "Stock", 3}, {4, "Debtors", 40}});
  }
  // Customized columns: NAME and AMOUNT only (ID has no column).
  void NameAmountColumns(TzDBGrid* g) {
    g->Columns()->Add()->SetFieldName("NAME");
    g->Columns()->Add()->SetFieldName("AMOUNT");
  }
};

}  // namespace

TEST_F(ZGridTest, HeaderLinesSetTheTitleRowHeight) {
  TTable* t = FourAccounts();
  auto* g = Grid<TzDBGrid>();
  NameAmountColumns(g);
  ASSERT_TRUE(g->Options().Contains(dgRowLines));
  int h = g->DefaultRowHeight() + g->GridLineWidth();
  EXPECT_EQ(g->HeaderLineHeight(), h);

  g->AppendHeaderValues(7);
  t->Next();
  g->AppendHeaderValues(8);
  EXPECT_EQ(g->GetHeaderValuesCount(), 2);
  EXPECT_EQ(g->RowHeights(0), 3 * h);

  // Each line is a snapshot of the record it was taken from.
  t->Last();
  AnsiString v = "unchanged", text = "unchanged";
  EXPECT_TRUE(g->GetHeaderDisplayText(0, "name", text));
  EXPECT_EQ(text, "Cash");
  EXPECT_TRUE(g->GetHeaderDisplayText(1, "NAME", text));
  EXPECT_EQ(text, "Bank");
  // A field without a column keeps its value but no display text.
  EXPECT_TRUE(g->GetHeaderValues(1, "Id", v));
  EXPECT_EQ(v, "2");
  EXPECT_TRUE(g->GetHeaderDisplayText(1, "ID", text));
  EXPECT_EQ(text, "");
  // Tags, and levels outside the lines.
  int tag = -1;
  EXPECT_TRUE(g->GetHeaderTag(1, tag));
  EXPECT_EQ(tag, 8);
  g->SetHeaderTag(1, 9);
  g->GetHeaderTag(1, tag);
  EXPECT_EQ(tag, 9);
  v = "keep";
  EXPECT_FALSE(g->GetHeaderValues(2, "NAME", v));
  EXPECT_FALSE(g->GetHeaderValues(-1, "NAME", v));
  EXPECT_FALSE(g->GetHeaderValues(0, "NOSUCH", v));
  EXPECT_EQ(v, "keep");
  EXPECT_FALSE(g->GetHeaderTag(5, tag));
  g->SetHeaderValues(5, "NAME", "x");  // nothing
  g->SetHeaderDisplayText(0, "Extra", "shown");
  EXPECT_TRUE(g->GetHeaderDisplayText(0, "EXTRA", text));
  EXPECT_EQ(text, "shown");
  EXPECT_TRUE(g->GetHeaderValues(0, "EXTRA", v));
  EXPECT_EQ(v, "");

  // Removing from level 0 leaves the captions' line alone.
  g->RemoveHeaderValues(0);
  EXPECT_EQ(g->GetHeaderValuesCount(), 0);
  EXPECT_EQ(g->RowHeights(0), h);
  g->AppendHeader(1);
  g->AppendHeader(2);
  g->AppendHeader(3);
  g->RemoveHeaderValues(-1);  // the last line
  EXPECT_EQ(g->GetHeaderValuesCount(), 2);
  g->RemoveHeaderValues(5);  // past the end: nothing
  EXPECT_EQ(g->GetHeaderValuesCount(), 2);
  g->ClearHeaderValues();
  EXPECT_EQ(g->GetHeaderValuesCount(), 0);
  EXPECT_EQ(g->RowHeights(0), g->DefaultRowHeight());
  g->AppendHeader(1);
  g->RemoveHeaderValues(-5);  // below -1: all
  EXPECT_EQ(g->GetHeaderValuesCount(), 0);

  // Without row lines the line height is one grid line less.
  g->SetOptions(g->Options() - TDBGridOptions{dgRowLines});
  EXPECT_EQ(g->HeaderLineHeight(), g->DefaultRowHeight() - g->GridLineWidth());

  // A closed data set adds no line; the lines stay when it closes.
  g->AppendHeader(4);
  t->Close();
  EXPECT_EQ(g->GetHeaderValuesCount(), 1);
  g->AppendHeaderValues(5);
  g->AppendHeader(5);
  EXPECT_EQ(g->GetHeaderValuesCount(), 1);
}

TEST_F(ZGridTest, AttributeChoiceCellBeatsRowFirstMatchWinsClNoneKeepsBackground) {
  FourAccounts();  // current record: ID 1, Cash, 10.5
  struct RowAttr {
    const char* expr;
    TColor color;
    TColor fontColor = clBlack;
  };
  struct CellAttr {
    const char* field;
    const char* expr;
    TColor color;
    TColor fontColor = clBlack;
  };
  struct Case {
    const char* name;
    std::vector<RowAttr> rows;
    std::vector<CellAttr> cells;
    const char* field;
    bool highlight;
    TColor background;  // expected (start: clWindow)
    TColor font;        // expected font colour (start: clWindowText)
  };
  const Case cases[] = {
      {"no attributes", {}, {}, "NAME", false, clWindow, clWindowText},
      {"row holds", {{"ID = 1", clRed, clBlue}}, {}, "NAME", false, clRed, clBlue},
      {"row does not hold", {{"ID = 2", clRed, clBlue}}, {}, "NAME", false, clWindow, clWindowText},
      {"first match wins", {{"ID = 1", clRed}, {"ID = 1", clGreen}}, {}, "NAME", false, clRed, clBlack},
      {"later match", {{"ID = 3", clRed}, {"AMOUNT > 10", clGreen}}, {}, "NAME", false, clGreen, clBlack},
      {"empty expression holds", {{"", clYellow}}, {}, "NAME", false, clYellow, clBlack},
      {"non-boolean never holds", {{"AMOUNT", clRed}, {"'text'", clRed}}, {}, "NAME", false, clWindow,
       clWindowText},
      {"bad expression never holds", {{"ID = = 1", clRed}}, {}, "NAME", false, clWindow, clWindowText},
      {"clNone keeps background, font replaced", {{"ID = 1", clNone, clMaroon}}, {}, "NAME", false, clWindow,
       clMaroon},
      {"cell beats row", {{"ID = 1", clRed}}, {{"name", "NAME = 'Cash'", clAqua, clNavy}}, "NAME", false, clAqua,
       clNavy},
      {"cell of another field", {{"ID = 1", clRed}}, {{"AMOUNT", "ID = 1", clAqua}}, "NAME", false, clRed, clBlack},
      {"cell not holding", {{"ID = 1", clRed}}, {{"NAME", "ID = 2", clAqua}}, "NAME", false, clRed, clBlack},
      {"cell item without field blocks all cells",
       {{"ID = 1", clRed}},
       {{"NAME", "", clAqua}, {"", "", clLime}},
       "NAME",
       false,
       clRed,
       clBlack},
      {"highlight uses highlight colours", {{"ID = 1", clRed}}, {}, "NAME", true, clFuchsia, clHighlightText},
  };
  auto* g = Grid<TzDBGrid>();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    g->RowAttributes()->Clear();
    g->CellAttributes()->Clear();
    g->RowAttributes()->ResetReady();
    g->CellAttributes()->ResetReady();
    for (const RowAttr& r : k.rows) {
      TzDBGridRowAttribute* a = g->RowAttributes()->Add();
      a->Expression = r.expr;
      a->Color = r.color;
      a->Font()->SetColor(r.fontColor);
      a->HighlightColor = clFuchsia;
    }
    for (const CellAttr& c : k.cells) {
      TzDBGridCellAttribute* a = g->CellAttributes()->Add();
      a->FieldName = c.field;
      a->Expression = c.expr;
      a->Color = c.color;
      a->Font()->SetColor(c.fontColor);
    }
    g->EvaluateRow(1);
    TFont font;
    TColor bg = clWindow;
    g->GetCellProps(source->DataSet()->FieldByName(k.field), &font, bg, k.highlight);
    EXPECT_EQ(bg, k.background);
    EXPECT_EQ(font.Color(), k.font);
  }
}

TEST_F(ZGridTest, RowMatchIsCachedPerGridRowAndClearedByTitles) {
  FourAccounts();
  auto* g = Grid<TzDBGrid>();
  g->RowAttributes()->Add()->Expression = "ID = 1";
  g->RowAttributes()->Add()->Expression = "AMOUNT > 100";
  g->RowAttributes()->Add()->Expression = "";
  g->EvaluateRow(1);
  EXPECT_EQ(g->MatchedRowAttribute(), 0);
  EXPECT_EQ(g->MatchedRow(), 1);
  g->EvaluateRow(2);  // Bank, 200
  EXPECT_EQ(g->MatchedRowAttribute(), 1);
  EXPECT_EQ(g->MatchedRow(), 2);
  g->EvaluateRow(3);
  EXPECT_EQ(g->MatchedRowAttribute(), 2);
  // The current record did not move while the rows were evaluated.
  EXPECT_EQ(source->DataSet()->FieldByName("ID")->AsInteger(), 1);
  g->EvaluateRow(0);  // the title row
  EXPECT_EQ(g->MatchedRowAttribute(), -1);
  EXPECT_EQ(g->MatchedRow(), -1);
  // A change of layout prepares the expressions again.
  EXPECT_TRUE(g->RowAttributes()->Ready());
  g->SetOptions(g->Options() - TDBGridOptions{dgRowLines});
  EXPECT_FALSE(g->RowAttributes()->Ready());
  g->EvaluateRow(2);
  EXPECT_TRUE(g->RowAttributes()->Ready());
  EXPECT_EQ(g->MatchedRowAttribute(), 1);
  // An inactive data set clears the match.
  source->DataSet()->Close();
  g->EvaluateRow(2);
  EXPECT_EQ(g->MatchedRowAttribute(), -1);
  EXPECT_EQ(g->GetDataSets()->Count(), 0);
}

TEST_F(ZGridTest, TotalsOverAFilteredDataSet) {
  TTable* t = FourAccounts();
  auto* g = Grid<TzDBGrid>();
  int fullHeight = g->ClientHeight();
  g->SetTotalEnabled(true);
  EXPECT_EQ(g->ClientHeight(), fullHeight - g->DefaultRowHeight() - g->GridLineWidth());
  TRect strip = g->TotalRect();
  EXPECT_EQ(strip.Bottom - strip.Top, g->DefaultRowHeight() + g->GridLineWidth());

  // Sum the records the filter lets through.
  t->SetFilter("AMOUNT > 10");
  t->SetFiltered(true);
  double sum = 0;
  int n = 0;
  for (t->First(); !t->Eof(); t->Next()) sum += t->FieldByName("AMOUNT")->AsFloat(), ++n;
  EXPECT_EQ(n, 3);
  int repaints = g->TotalRepaintCount();
  g->BeginTotal();
  g->SetItemTotal("amount", FloatToStr(sum));
  g->SetItemTotal("Name", IntToStr(n) + " accounts");
  EXPECT_EQ(g->TotalRepaintCount(), repaints);  // batched
  g->EndTotal();
  EXPECT_EQ(g->TotalRepaintCount(), repaints + 1);
  AnsiString text = "old";
  EXPECT_TRUE(g->GetItemTotal("AMOUNT", text));
  EXPECT_EQ(text, "250.5");
  EXPECT_FALSE(g->GetItemTotal("ID", text));
  EXPECT_EQ(text, "");
  g->EndTotal();  // without BeginTotal: repaints
  EXPECT_EQ(g->TotalRepaintCount(), repaints + 2);

  // The last data row ends above the strip; the strip shows TotalColor.
  g->SetTotalColor(clYellow);
  QApplication::processEvents();
  for (int r = 1; r < g->RowCount(); ++r) EXPECT_LE(g->CellRect(1, r).Bottom, strip.Top);
  QImage shot = static_cast<QAbstractScrollArea*>(g->Widget())->viewport()->grab().toImage();
  EXPECT_EQ(shot.pixelColor(g->CellRect(1, 0).Left + 1, strip.Bottom - 2).rgb() & 0xFFFFFF, 0xFFFF00u);

  // A release in the strip fires OnTotalClick; elsewhere not.
  int clicks = 0;
  g->OnTotalClick = [&](TObject*) { ++clicks; };
  EXPECT_TRUE(g->HandleClick(100, strip.Top + 2));
  EXPECT_TRUE(g->HandleClick(100, strip.Bottom));
  EXPECT_EQ(clicks, 2);
  g->HandleClick(100, strip.Top - 5);
  EXPECT_EQ(clicks, 2);
  g->ClearTotal();
  EXPECT_FALSE(g->GetItemTotal("AMOUNT", text));
}

TEST_F(ZGridTest, ClicksOnHeaderLinesAndIndicatorCells) {
  FourAccounts();
  auto* g = Grid<TzDBGrid>();
  std::vector<int> lines;
  int indicator = 0;
  g->OnZGridHeaderEvent = [&](int level) { lines.push_back(level); };
  g->OnIndicatorClick = [&](TObject*) { ++indicator; };
  int h = g->HeaderLineHeight();
  // No header lines: nothing, and the RX grid's handling is not due.
  EXPECT_FALSE(g->HandleClick(3, 2));
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(indicator, 0);
  g->AppendHeader(0);
  g->AppendHeader(0);
  EXPECT_FALSE(g->HandleClick(3, 2));  // the captions' line
  EXPECT_FALSE(g->HandleClick(3, h + 2));
  EXPECT_FALSE(g->HandleClick(3, 2 * h + 2));
  EXPECT_EQ(lines, (std::vector<int>{0, 1}));
  TRect row2 = g->CellRect(0, 2);
  EXPECT_FALSE(g->HandleClick(3, row2.Top + 2));
  EXPECT_EQ(indicator, 1);
  // Without the handler the RX grid handles the click.
  g->OnIndicatorClick = nullptr;
  EXPECT_TRUE(g->HandleClick(3, row2.Top + 2));
}

TEST(WriteText, AlignmentKeepsTheBeginningOfAWideText) {
  TRect r{10, 0, 60, 20};
  EXPECT_EQ(WriteTextStartX(r, 2, 30, taLeftJustify), 12);
  EXPECT_EQ(WriteTextStartX(r, 0, 30, taRightJustify), 60 - 30 - 3);
  EXPECT_EQ(WriteTextStartX(r, 0, 30, taCenter), 10 + 25 - 15);
  EXPECT_EQ(WriteTextStartX(r, 0, 200, taRightJustify), 10);
  EXPECT_EQ(WriteTextStartX(r, 0, 200, taCenter), 10);
}

TEST_F(ZGridTest, HeaderAndRowImagesInTheIndicatorColumn) {
  FourAccounts();
  auto* g = Grid<TzDBGrid>();
  auto* images = new TImageList(form);
  images->SetWidth(8);
  images->SetHeight(8);
  for (TColor c : {clRed, clBlue}) {
    TBitmap b;
    b.SetSize(8, 8);
    b.Canvas()->Brush()->SetColor(c);
    b.Canvas()->FillRect(TRect{0, 0, 8, 8});
    images->Add(&b, nullptr);
  }
  g->SetImages(images);
  g->HeaderImageIndex = 0;
  g->AppendHeader(0);
  g->AppendHeader(0);
  TzDBGridRowAttribute* a = g->RowAttributes()->Add();
  a->Expression = "ID = 2";
  a->ImageIndex = 1;
  auto shot = [&] { return static_cast<QAbstractScrollArea*>(g->Widget())->viewport()->grab().toImage(); };
  auto rgb = [](const QImage& im, int x, int y) { return im.pixelColor(x, y).rgb() & 0xFFFFFF; };
  QImage im = shot();
  int h = g->HeaderLineHeight();
  // The header image beside each header line, not beside the captions.
  EXPECT_EQ(rgb(im, 3, h + 3), 0xFF0000u);
  EXPECT_EQ(rgb(im, 3, 2 * h + 3), 0xFF0000u);
  EXPECT_NE(rgb(im, 3, 3), 0xFF0000u);
  // The matched row attribute's image in its row's indicator cell only.
  TRect row2 = g->CellRect(0, 2), row3 = g->CellRect(0, 3);
  EXPECT_EQ(rgb(im, row2.Left + 6, row2.Top + 3), 0x0000FFu);
  EXPECT_NE(rgb(im, row3.Left + 6, row3.Top + 3), 0x0000FFu);
  // An index outside the list draws nothing.
  g->HeaderImageIndex = 5;
  im = shot();
  EXPECT_NE(rgb(im, 3, h + 3), 0xFF0000u);
  // Freeing the list leaves the grid without images.
  delete images;
  EXPECT_EQ(g->Images(), nullptr);
  shot();
}

// A layout change makes the calculated lookups of a list table shown in the
// grid prepare again (their glossaries may have been opened or rebuilt).
TEST_F(ZGridTest, LayoutChangeResetsTheListTablesCalculatedLookups) {
  TTable* glossary = Accounts({{1, "Cash", 10.5}, {2, "Bank", 200}});
  auto* table = new TListTable(form);
  table->SetDatabaseName(alias_);
  table->SetTableName("acc.dbf");
  TDBCalcField* field = table->DBCalcFields()->Add();
  field->FieldName = "TITLE";
  field->Size = 20;
  TCFGlosDef* def = field->GlosDefs()->Add();
  def->KeyFields = "ID";
  def->SetLookupDataSet(glossary);
  def->LookupFields = "ID";
  def->LookupResultField = "NAME";
  table->Open();
  source->SetDataSet(table);
  auto* g = Grid<TzDBGrid>();
  EXPECT_EQ(table->FieldByName("TITLE")->AsString(), "Cash");
  ASSERT_TRUE(def->Ready());
  g->SetTotalColor(clRed);
  EXPECT_FALSE(def->Ready());
  // The next record's text prepares the lookup again.
  table->Next();
  EXPECT_EQ(table->FieldByName("TITLE")->AsString(), "Bank");
}
