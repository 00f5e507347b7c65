// Focus: the data grid over a dataset: a large table paged by reading only
// the rows in view, editing a cell and posting on leaving the row, Escape,
// appending at the end and dropping the untouched record by moving up, a
// value the field refuses, columns and the drawing events.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QTest>
#include <map>

#include "platform/dbctrls/dbgrids.h"
#include "tests/platform/dbctrls/dbfixture.h"

namespace {

struct DBGridTest : DbCtrlTest {
  TDBGrid* MakeGrid() {
    grid = new TDBGrid(form);
    grid->SetParent(form);
    grid->SetBounds(0, 0, 500, 320);
    grid->SetBorderStyle(bsNone);
    grid->SetDataSource(source);
    form->Show();
    grid->SetFocus();
    return grid;
  }
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* target = grid->EditorMode() ? static_cast<QWidget*>(grid->InplaceEditor()) : grid->Widget();
    QTest::keyClick(target, static_cast<Qt::Key>(key), mods);
  }
  // Typing into the grid opens the editor with the first character; the
  // rest goes to the editor, as the focus moves there.
  void Type(const char* text) {
    for (const char* p = text; *p; ++p)
      QTest::keyClick(grid->EditorMode() ? static_cast<QWidget*>(grid->InplaceEditor()) : grid->Widget(), *p);
  }
  QWidget* Viewport() const { return static_cast<QAbstractScrollArea*>(grid->Widget())->viewport(); }
  TDBGrid* grid = nullptr;
};

}  // namespace

TEST_F(DBGridTest, LargeTableIsPagedReadingOnlyTheRowsInView) {
  CountingTable* t = Big(100000);
  MakeGrid();
  t->Open();
  int rows = grid->RowCount() - 1;
  ASSERT_GT(rows, 5);
  EXPECT_EQ(grid->DataLink()->BufferCount(), rows);
  // Opening reads a window, not the table.
  EXPECT_LE(t->fetched, 2 * rows + 2);
  QImage shot = Viewport()->grab().toImage();  // painting reads nothing more
  EXPECT_LE(t->fetched, 2 * rows + 2);

  // Ctrl+End goes to the last record reading one window backwards.
  int before = t->fetched;
  Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 100000);
  EXPECT_EQ(grid->Row(), grid->RowCount() - 1);
  EXPECT_LE(t->fetched - before, 2 * rows + 2);

  // Page Up and Page Down move by a screen of records.
  Key(Qt::Key_PageUp);
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 100000 - rows);
  before = t->fetched;
  Key(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 1);
  EXPECT_EQ(grid->Row(), 1);
  for (int i = 0; i < 10; ++i) Key(Qt::Key_PageDown);
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 1 + 10 * rows);
  // Each page reads about one screen of new records.
  EXPECT_LE(t->fetched - before, 12 * rows + 4);
  EXPECT_TRUE(errors.empty());
}

TEST_F(DBGridTest, EditingACellPostsWhenTheRowChangesAndEscapeCancels) {
  CountingTable* t = People(5);
  MakeGrid();
  ASSERT_EQ(grid->Columns()->Count(), 4);
  EXPECT_EQ(grid->Columns()->State(), csDefault);
  grid->SetSelectedIndex(1);
  EXPECT_EQ(grid->SelectedField(), t->FieldByName("NAME"));

  Type("Anna");
  ASSERT_TRUE(grid->EditorMode());
  EXPECT_EQ(t->State(), dsEdit);
  EXPECT_EQ(t->FieldByName("NAME")->AsString(), "Name 1");  // not yet written
  Key(Qt::Key_Down);
  EXPECT_EQ(t->State(), dsBrowse);
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 2);
  EXPECT_EQ(grid->Row(), 2);
  t->First();
  EXPECT_EQ(t->FieldByName("NAME")->AsString(), "Anna");

  // Escape drops the change and the edit state.
  Key(Qt::Key_Down);
  Type("Boris");
  EXPECT_EQ(t->State(), dsEdit);
  Key(Qt::Key_Escape);
  EXPECT_EQ(t->State(), dsBrowse);
  EXPECT_FALSE(grid->EditorMode());
  EXPECT_EQ(t->FieldByName("NAME")->AsString(), "Name 2");
  Key(Qt::Key_Up);
  Key(Qt::Key_Down);
  EXPECT_EQ(t->FieldByName("NAME")->AsString(), "Name 2");

  // Moving to another column writes the cell into its field at once.
  Type("Cyril");
  Key(Qt::Key_Right);
  EXPECT_EQ(t->State(), dsEdit);
  EXPECT_EQ(t->FieldByName("NAME")->AsString(), "Cyril");
  t->Post();
  EXPECT_TRUE(errors.empty());
}

TEST_F(DBGridTest, DownOnTheLastRecordAppendsAndUpDropsTheUntouchedRecord) {
  CountingTable* t = People(3);
  MakeGrid();
  Key(Qt::Key_End, Qt::ControlModifier);
  Key(Qt::Key_Down);
  EXPECT_EQ(t->State(), dsInsert);
  EXPECT_EQ(grid->Row(), 4);
  Key(Qt::Key_Down);  // an untouched new record stays where it is
  EXPECT_EQ(t->State(), dsInsert);
  Key(Qt::Key_Up);
  EXPECT_EQ(t->State(), dsBrowse);
  EXPECT_EQ(t->RecordCount(), 3);
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 3);

  // A new record that was typed into is posted by moving up.
  Key(Qt::Key_Down);
  Type("4");
  Key(Qt::Key_Right);
  Type("New");
  Key(Qt::Key_Up);
  EXPECT_EQ(t->State(), dsBrowse);
  EXPECT_EQ(t->RecordCount(), 4);
  EXPECT_EQ(t->Lookup("ID", Variant(4), "NAME").AsString(), "New");
  // Without editing rights Down at the end appends nothing.
  grid->SetReadOnly(true);
  Key(Qt::Key_End, Qt::ControlModifier);
  Key(Qt::Key_Down);
  EXPECT_EQ(t->State(), dsBrowse);
  EXPECT_TRUE(errors.empty());
}

TEST_F(DBGridTest, AValueTheFieldRefusesKeepsTheRecordInEditState) {
  CountingTable* t = People(3);
  MakeGrid();
  grid->SetSelectedIndex(0);  // ID, an integer field
  Type("abc");
  Key(Qt::Key_Down);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("abc"), std::string::npos) << errors[0];
  EXPECT_EQ(t->State(), dsEdit);
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 1);
  EXPECT_TRUE(grid->EditorMode());
  EXPECT_EQ(grid->Row(), 1);
  // Leaving the column by Tab fails the same way.
  Key(Qt::Key_Tab);
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_EQ(grid->SelectedIndex(), 0);
  Key(Qt::Key_Escape);
  EXPECT_EQ(t->State(), dsBrowse);
  std::vector<int> ids;
  for (t->First(); !t->Eof(); t->Next()) ids.push_back(t->FieldByName("ID")->AsInteger());
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3}));
}

TEST_F(DBGridTest, ColumnsAndDrawingEvents) {
  CountingTable* t = People(4);
  TColumn* name = nullptr;
  MakeGrid();
  // Columns set by code replace the default ones and stay as set.
  grid->Columns()->Clear();
  name = grid->Columns()->Add();
  name->SetFieldName("NAME");
  name->Title()->SetCaption("Person");
  name->SetWidth(120);
  name->SetColor(clYellow);
  TColumn* amount = grid->Columns()->Add();
  amount->SetFieldName("amount");
  amount->SetReadOnly(true);
  EXPECT_EQ(grid->Columns()->State(), csCustomized);
  EXPECT_EQ(grid->FieldCount(), 2);
  EXPECT_EQ(grid->Fields(0), t->FieldByName("NAME"));
  EXPECT_EQ(grid->Fields(1), t->FieldByName("AMOUNT"));
  EXPECT_EQ(grid->Fields(2), nullptr);
  EXPECT_EQ(grid->ColWidths(1), 120);
  EXPECT_EQ(amount->Alignment(), taRightJustify);  // from the field
  t->Close();
  t->Open();
  EXPECT_EQ(grid->Columns()->Count(), 2);

  std::map<std::pair<int, int>, AnsiString> drawn;
  std::map<int, TColor> nameColors;
  {
    TDBGridOptions o = grid->Options();
    o.Include(dgAlwaysShowSelection);
    grid->SetOptions(o);
  }
  grid->OnDrawColumnCell = [&](TObject*, const TRect& r, int dataCol, TColumn* column, TGridDrawState) {
    EXPECT_EQ(grid->Canvas()->ClipRect(), r);
    drawn[{dataCol, r.Top}] = column->Field()->DisplayText();
    if (column == name) nameColors[r.Top] = grid->Canvas()->Brush()->Color();
  };
  Viewport()->grab();
  // Each row drew its own record, the dataset's position unchanged.
  EXPECT_EQ(drawn.size(), 8u);
  EXPECT_EQ(drawn[std::make_pair(0, grid->CellRect(1, 3).Top)], "Name 3");
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 1);
  // The column's colour, the current cell highlighted.
  EXPECT_EQ(nameColors[grid->CellRect(1, 2).Top], clYellow);
  EXPECT_EQ(nameColors[grid->CellRect(1, 1).Top], clHighlight);

  // Read-only columns take no edits.
  grid->SetSelectedIndex(1);
  Type("5");
  EXPECT_FALSE(grid->EditorMode());
  EXPECT_EQ(t->State(), dsBrowse);
  grid->SetSelectedField(t->FieldByName("NAME"));
  EXPECT_EQ(grid->SelectedIndex(), 0);

  // A click on a title reports its column.
  TColumn* clicked = nullptr;
  grid->OnTitleClick = [&](TColumn* c) { clicked = c; };
  TRect r = grid->CellRect(2, 0);
  QTest::mouseClick(Viewport(), Qt::LeftButton, {}, QPoint(r.Left + 5, r.Top + 5));
  EXPECT_EQ(clicked, amount);
  // Invisible columns are not shown.
  amount->SetVisible(false);
  EXPECT_EQ(grid->FieldCount(), 1);
  EXPECT_EQ(grid->ColCount(), 2);
}

TEST_F(DBGridTest, FollowsTheDatasetAndClosing) {
  CountingTable* t = People(6);
  MakeGrid();
  t->MoveBy(3);
  EXPECT_EQ(grid->Row(), 4);
  t->Insert();
  EXPECT_EQ(t->State(), dsInsert);
  t->Cancel();
  t->Close();
  EXPECT_EQ(grid->Columns()->Count(), 0);
  EXPECT_EQ(grid->RowCount(), 2);
  Viewport()->grab();
  t->Open();
  EXPECT_EQ(grid->Columns()->Count(), 4);
  grid->SetDataSource(nullptr);
  EXPECT_EQ(grid->Columns()->Count(), 0);
}
