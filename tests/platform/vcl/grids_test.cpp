// Focus: grids: the cells drawn and their draw states, selecting cells by
// code, mouse and keys with OnSelectCell able to refuse, ranges, scrolling,
// cell geometry, column sizing, in-place editing, string grid storage and
// its row and column lists, and the fixed-count errors.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QTest>
#include <map>

#include "platform/vcl/forms.h"
#include "platform/vcl/grids.h"

namespace {

// Exercises a string grid, and once a plain draw grid, inside a real form, and checks results both
// through the grid's getters and through grabbed pixels. The fixture gives its tests a fresh form
// and a grid of 4 columns by 3 rows in a 400 x 300 area. Tests change the grid by calls or by Qt
// input events, then read back cells, rectangles or recorded handler calls. Many expected numbers
// are worked out from these sizes, so changing the fixture shifts them.
struct GridFixture : ::testing::Test {
  void SetUp() override {
    form = new TForm(nullptr);
    form->SetClientWidth(400);
    form->SetClientHeight(300);
    grid = new TStringGrid(form);
    grid->SetParent(form);
    grid->SetBounds(0, 0, 400, 300);
    // Without a border the viewport covers the full 400 x 300, which the visible row count and the
    // hit tests rely on.
    grid->SetBorderStyle(bsNone);
    grid->SetColCount(4);
    grid->SetRowCount(3);
  }
  void TearDown() override { delete form; }
  // The cells are painted on the scroll area's viewport, so grabs and mouse positions must use it
  // and not the outer widget.
  QWidget* Viewport() const { return static_cast<QAbstractScrollArea*>(grid->Widget())->viewport(); }
  // Gives viewport coordinates. A cell scrolled out of view has an empty rectangle and would give
  // (0, 0), so call this for visible cells.
  QPoint CenterOf(int col, int row) const {
    TRect r = grid->CellRect(col, row);
    return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  TForm* form = nullptr;
  TStringGrid* grid = nullptr;
};

using Grids = GridFixture;

struct Drawn {
  TRect rect;
  TGridDrawState state;
};

}  // namespace

TEST_F(Grids, EveryVisibleCellIsDrawnWithItsState) {
  std::map<std::pair<int, int>, Drawn> drawn;
  // The handler refers to locals that are gone before TearDown deletes the form, so the form is
  // hidden at the end of the body and does not paint into them.
  grid->OnDrawCell = [&](TObject* sender, int c, int r, const TRect& rect, TGridDrawState state) {
    EXPECT_EQ(sender, grid);
    drawn[{c, r}] = {rect, state};
    // The canvas draws inside the cell.
    EXPECT_EQ(grid->Canvas()->ClipRect(), rect);
  };
  grid->SetCells(2, 1, "WWWW");
  form->Show();
  QImage img = Viewport()->grab().toImage();
  // All 4 x 3 cells fit: 4 * 65 = 260 of 400 pixels across, 3 * 25 = 75 of 300 down. The map is
  // keyed by cell, so a second paint overwrites and does not add.
  ASSERT_EQ(drawn.size(), 12u);
  struct Row {
    int c, r;
    bool fixed, focused, selected;
  } rows[] = {{0, 0, true, false, false}, {3, 0, true, false, false}, {0, 2, true, false, false},
              {1, 1, false, true, false}, {2, 1, false, false, false}, {3, 2, false, false, false}};
  for (const Row& row : rows) {
    const Drawn& d = drawn[{row.c, row.r}];
    EXPECT_EQ(d.state.Contains(gdFixed), row.fixed) << row.c << "," << row.r;
    EXPECT_EQ(d.state.Contains(gdFocused), row.focused) << row.c << "," << row.r;
    EXPECT_EQ(d.state.Contains(gdSelected), row.selected) << row.c << "," << row.r;
    EXPECT_EQ(d.rect, grid->CellRect(row.c, row.r));
  }
  // Default sizes: 64 x 24 cells with one-pixel lines.
  EXPECT_EQ(grid->CellRect(2, 1), Rect(130, 25, 194, 49));
  // The string grid drew the text of its cell.
  int dark = 0;
  // The loop stays one pixel inside the rectangle. The glyphs depend on the font, so only a lower
  // limit is checked.
  for (int y = 26; y < 48; ++y)
    for (int x = 131; x < 193; ++x) dark += qGray(img.pixel(x, y)) < 100;
  EXPECT_GT(dark, 10);
  // A range selection is drawn selected, the current cell focused.
  grid->SetSelection({1, 1, 2, 2});
  drawn.clear();
  Viewport()->grab();
  auto stateOf = [&](int c, int r) { return drawn[std::make_pair(c, r)].state; };
  EXPECT_TRUE(stateOf(1, 1).Contains(gdSelected));
  EXPECT_TRUE(stateOf(2, 2).Contains(gdFocused));
  EXPECT_FALSE(stateOf(2, 2).Contains(gdSelected));
  form->Hide();
}

TEST_F(Grids, SelectCellCanRefuseMovesByCodeMouseAndKeys) {
  std::vector<std::pair<int, int>> asked;
  // Column 2 is refused in each row. Requests are recorded before the answer, so refused ones are
  // listed too.
  grid->OnSelectCell = [&](TObject*, int c, int r, bool& can) {
    asked.push_back({c, r});
    can = c != 2;
  };
  EXPECT_EQ(grid->Col(), 1);
  EXPECT_EQ(grid->Row(), 1);
  grid->SetCol(2);
  EXPECT_EQ(grid->Col(), 1);
  grid->SetCol(3);
  EXPECT_EQ(grid->Col(), 3);
  // A move by column asks with the current row, 1.
  EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{2, 1}, {3, 1}}));
  form->Show();
  QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, CenterOf(1, 2));
  EXPECT_EQ(grid->Col(), 1);
  EXPECT_EQ(grid->Row(), 2);
  QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, CenterOf(2, 2));
  EXPECT_EQ(grid->Col(), 1);  // refused
  // Fixed cells are not selected.
  QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, CenterOf(0, 0));
  EXPECT_EQ(grid->Row(), 2);
  // Keys move the current cell; the grid's edges stop it.
  grid->SetFocus();
  QTest::keyClick(grid->Widget(), Qt::Key_Up);
  EXPECT_EQ(grid->Row(), 1);
  QTest::keyClick(grid->Widget(), Qt::Key_Up);
  EXPECT_EQ(grid->Row(), 1);
  QTest::keyClick(grid->Widget(), Qt::Key_Right);
  EXPECT_EQ(grid->Col(), 1);  // column 2 refused
  // End asks for column 3 directly; a walk cell by cell would be stopped at the refused column 2.
  QTest::keyClick(grid->Widget(), Qt::Key_End);
  EXPECT_EQ(grid->Col(), 3);
  // Shift extends the selection from its anchor.
  grid->OnSelectCell = nullptr;
  // Home puts the anchor at (1, 1); Shift with Down and Right then carries the current cell to (2,
  // 2).
  QTest::keyClick(grid->Widget(), Qt::Key_Home);
  QTest::keyClick(grid->Widget(), Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyClick(grid->Widget(), Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(grid->Selection(), (TGridRect{1, 1, 2, 2}));
  // Row selection widens the range to the unfixed columns, 1 to 3, and keeps only the current row
  // 2.
  grid->SetOptions(grid->Options() + TGridOptions{goRowSelect});
  EXPECT_EQ(grid->Selection(), (TGridRect{1, 2, 3, 2}));
  form->Hide();
}

TEST_F(Grids, GeometryScrollingAndSizing) {
  grid->SetRowCount(50);
  grid->SetColWidths(1, 100);
  grid->SetRowHeights(2, 40);
  EXPECT_EQ(grid->CellRect(2, 1).Left, 65 + 101);
  // Row 0 takes 25, row 1 takes 25 and the taller row 2 takes 41, so row 3 starts at 91.
  EXPECT_EQ(grid->CellRect(1, 3).Top, 25 + 24 + 1 + 40 + 1);
  // Every cell's centre maps back to it.
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 4; ++c) {
      QPoint p = CenterOf(c, r);
      EXPECT_EQ(grid->MouseCoord(p.x(), p.y()), (TGridCoord{c, r}));
    }
  EXPECT_EQ(grid->MouseCoord(399, 299).X, -1);  // right of the last column
  // Moving far down scrolls; rows above leave the view, fixed rows stay.
  grid->SetRow(40);
  EXPECT_GT(grid->TopRow(), 1);
  EXPECT_GT(grid->CellRect(1, 40).Height(), 0);
  EXPECT_EQ(grid->CellRect(1, 1), TRect());
  EXPECT_EQ(grid->CellRect(1, 0).Top, 0);
  int top = grid->TopRow();
  int changes = 0;
  // Set after the jump to row 40, so that only the one SetTopRow below is counted.
  grid->OnTopLeftChanged = [&](TObject*) { ++changes; };
  grid->SetTopRow(top - 5);
  EXPECT_EQ(changes, 1);
  // The header takes 25 of the 300 pixels; the other 275 hold 11 rows of 25.
  EXPECT_EQ(grid->VisibleRowCount(), (300 - 25) / 25);
  // A default size drops the single sizes.
  grid->SetDefaultColWidth(30);
  EXPECT_EQ(grid->ColWidths(1), 30);
  // Column sizing by dragging the header line.
  grid->SetOptions(grid->Options() + TGridOptions{goColSizing});
  form->Show();
  // The columns are now 30 wide, so column 1 spans 31 to 61 and its line is at x = 61; y = 10 lies
  // in the header row. Dragging 25 pixels right gives 30 + 25 = 55.
  QPoint edge(grid->CellRect(1, 0).Right, 10);
  QTest::mousePress(Viewport(), Qt::LeftButton, Qt::NoModifier, edge);
  QTest::mouseMove(Viewport(), edge + QPoint(25, 0));
  QTest::mouseRelease(Viewport(), Qt::LeftButton, Qt::NoModifier, edge + QPoint(25, 0));
  EXPECT_EQ(grid->ColWidths(1), 55);
  EXPECT_EQ(grid->GridState(), gsNormal);
  form->Hide();
}

TEST_F(Grids, InPlaceEditingHandsEveryChangeToTheGrid) {
  grid->SetCells(1, 1, "old");
  std::vector<AnsiString> sets;
  grid->OnSetEditText = [&](TObject*, int c, int r, const AnsiString& v) {
    EXPECT_EQ(c, 1);
    EXPECT_EQ(r, 1);
    sets.push_back(v);
  };
  form->Show();
  grid->SetFocus();
  QTest::keyClick(grid->Widget(), Qt::Key_F2);
  EXPECT_FALSE(grid->EditorMode());  // editing is off
  grid->SetOptions(grid->Options() + TGridOptions{goEditing});
  QTest::keyClick(grid->Widget(), Qt::Key_F2);
  ASSERT_TRUE(grid->EditorMode());
  QLineEdit* ed = grid->InplaceEditor();
  EXPECT_EQ(ed->text(), "old");
  EXPECT_EQ(ed->geometry(), QRect(65, 25, 64, 24));
  ed->selectAll();
  // Each key reaches the cell at once, so it holds "new" before Return. Only the last report is
  // checked, as the ones before it hold partial text.
  QTest::keyClicks(ed, "new");
  EXPECT_EQ(grid->Cells(1, 1), "new");
  EXPECT_EQ(sets.back(), "new");
  QTest::keyClick(ed, Qt::Key_Return);
  EXPECT_FALSE(grid->EditorMode());
  EXPECT_EQ(grid->Cells(1, 1), "new");
  // Escape gives the cell its text back; typing starts the editor.
  QTest::keyClick(grid->Widget(), Qt::Key_X);
  ASSERT_TRUE(grid->EditorMode());
  EXPECT_EQ(grid->Cells(1, 1), "x");
  QTest::keyClick(grid->InplaceEditor(), Qt::Key_Escape);
  EXPECT_EQ(grid->Cells(1, 1), "new");
  // Moving to another cell commits the edit.
  QTest::keyClick(grid->Widget(), Qt::Key_F2);
  QTest::keyClicks(grid->InplaceEditor(), "2");
  QTest::keyClick(grid->InplaceEditor(), Qt::Key_Down);
  EXPECT_EQ(grid->Row(), 2);
  EXPECT_EQ(grid->Cells(1, 1), "new2");
  form->Hide();
}

TEST_F(Grids, StringGridStorageRowsAndColumns) {
  grid->SetCells(3, 2, "corner");
  TObject marker;
  // The grid holds the bare pointer. The marker dies before TearDown frees the grid, so the grid
  // must not own or follow it.
  grid->SetObjects(1, 1, &marker);
  EXPECT_EQ(grid->Cells(3, 2), "corner");
  EXPECT_EQ(grid->Objects(1, 1), &marker);
  EXPECT_EQ(grid->Cells(3, 9), "");  // outside: empty
  // A negative index throws, while an index past the end reads as empty.
  EXPECT_THROW(grid->Cells(-1, 0), EListError);
  TStringList names;
  names.Add("a");
  names.Add("b");
  // The row list writes through to the grid: entry i goes to column i of row 1, the fixed column 0
  // included.
  grid->Rows(1)->Assign(&names);
  EXPECT_EQ(grid->Cells(0, 1), "a");
  EXPECT_EQ(grid->Cells(1, 1), "b");
  EXPECT_EQ(grid->Cols(3)->Count(), 3);
  EXPECT_EQ(grid->Cols(3)->Strings(2), "corner");
  try {
    grid->Rows(0)->Insert(0, "x");
    ADD_FAILURE();
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message, "Cannot insert or delete rows from grid");
  }
  // Shrinking drops cells; growing again shows them empty.
  grid->SetColCount(2);
  grid->SetColCount(4);
  EXPECT_EQ(grid->Cells(3, 2), "");
  // Moving a row takes its cells along.
  grid->SetCells(0, 2, "last");
  std::vector<int> moved;
  grid->OnRowMoved = [&](TObject*, int from, int to) { moved = {from, to}; };
  grid->MoveRow(2, 0);
  EXPECT_EQ(grid->Cells(0, 0), "last");
  EXPECT_EQ(moved, (std::vector<int>{2, 0}));
}

TEST_F(Grids, FixedCountsAndSmallGrids) {
  try {
    grid->SetFixedCols(4);
    ADD_FAILURE();
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message, "Fixed column count must be less than column count");
  }
  try {
    grid->SetFixedRows(3);
    ADD_FAILURE();
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message, "Fixed row count must be less than row count");
  }
  // Fewer rows than fixed ones lowers the fixed count; the current cell follows.
  grid->SetRow(2);
  // One row with one fixed would break the rule above, so the fixed count drops to 0, and the
  // current row goes from 2 to 0.
  grid->SetRowCount(1);
  EXPECT_EQ(grid->FixedRows(), 0);
  EXPECT_EQ(grid->Row(), 0);
  grid->SetFixedCols(0);
  EXPECT_EQ(grid->CellRect(0, 0).Left, 0);
}

TEST(DrawGrid, FormFilePropertiesAndOwnerDrawing) {
  TForm form(nullptr);
  auto* g = new TDrawGrid(&form);
  g->SetParent(&form);
  g->SetBounds(0, 0, 300, 100);
  g->SetColCount(3);
  g->SetRowCount(2);
  g->SetFixedCols(0);
  g->SetDefaultRowHeight(19);
  g->SetColWidths(0, 88);
  g->SetOptions({goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect, goColSizing});
  g->OnDrawCell = [&](TObject*, int c, int r, const TRect& rect, TGridDrawState) {
    g->Canvas()->Brush()->SetColor(c == 1 && r == 1 ? clRed : clWhite);
    g->Canvas()->FillRect(rect);
  };
  form.Show();
  QImage img = static_cast<QAbstractScrollArea*>(g->Widget())->viewport()->grab().toImage();
  TRect r = g->CellRect(1, 1);
  // Column 0 takes 88 + 1, so column 1 spans 89 to 153; row 0 takes 19 + 1, so row 1 spans 20 to
  // 39.
  EXPECT_EQ(r, Rect(89, 20, 153, 39));
  EXPECT_EQ(img.pixelColor(r.Left + 5, r.Top + 5), QColor(255, 0, 0));
  EXPECT_EQ(img.pixelColor(r.Left + 5, 5), QColor(255, 255, 255));
  form.Hide();
}

TEST_F(Grids, CellEditMasksLimitWhatIsTyped) {
  grid->SetRowCount(4);
  grid->SetOptions(grid->Options() + TGridOptions{goEditing});
  // Up to four digits in row 1, up to two in row 2, free text elsewhere.
  grid->OnGetEditMask = [](TObject*, int, int row, AnsiString& mask) {
    if (row == 1) mask = "9990;0; ";
    if (row == 2) mask = "90;0; ";
  };
  form->Show();
  grid->SetFocus();
  // In row 1 the fifth digit finds no slot. In row 2 the x is refused, 7 and 3 fill the slots and
  // 1 is left over. A lone refused letter leaves the cell empty.
  struct Case {
    int row;
    const char* typed;
    const char* cell;
  } cases[] = {{1, "12345", "1234"}, {2, "7x31", "73"}, {3, "ab1", "ab1"}, {1, "x", ""}};
  for (const Case& c : cases) {
    grid->SetRow(c.row);
    // Row 1 is used twice; clearing keeps "1234" from the first case out of the last one.
    grid->SetCells(1, c.row, "");
    QTest::keyClick(grid->Widget(), Qt::Key_F2);
    ASSERT_TRUE(grid->EditorMode());
    QTest::keyClicks(grid->InplaceEditor(), c.typed);
    QTest::keyClick(grid->InplaceEditor(), Qt::Key_Return);
    EXPECT_EQ(grid->Cells(1, c.row), c.cell) << c.row << " " << c.typed;
  }
}
