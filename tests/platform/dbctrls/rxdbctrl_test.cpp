// Focus: the RX data-aware classes (the grid's cell hook, lookups, the
// status label, the value combo, date and number edits) and the control
// grid's panels repeated per record.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <map>

#include "platform/dbctrls/dbcgrids.h"
#include "platform/dbctrls/rxdbctrl.h"
#include "platform/rtl/datetime.h"
#include "tests/platform/dbctrls/dbfixture.h"

namespace {

// A grid that colours cells the way derived grids do: through the hook,
// then the inherited behaviour.
class MarkingGrid : public TRxDBGrid {
 public:
  using TRxDBGrid::TRxDBGrid;
  std::vector<AnsiString> asked;
  void GetCellProps(TField* field, TFont* font, TColor& background, bool highlight) override {
    asked.push_back(field->FieldName());
    if (!highlight && field->DataSet()->FieldByName("ID")->AsInteger() == 2) background = clRed;
    TRxDBGrid::GetCellProps(field, font, background, highlight);
  }
};

}  // namespace

TEST_F(DbCtrlTest, RxGridAsksTheCellHookForEveryDataCell) {
  People(3);
  auto* grid = new MarkingGrid(form);
  grid->SetParent(form);
  grid->SetBounds(0, 0, 400, 200);
  grid->SetDataSource(source);
  grid->OnGetCellParams = [&](TObject*, TField* f, TFont* font, TColor& bg, bool) {
    if (f->FieldName() == "NAME") font->SetStyle(TFontStyles{fsBold});
    if (f->DataSet()->FieldByName("ID")->AsInteger() == 3) bg = clLime;
  };
  std::map<std::pair<int, AnsiString>, TColor> colors;
  std::map<int, bool> bold;
  grid->OnDrawColumnCell = [&](TObject*, const TRect&, int, TColumn* c, TGridDrawState) {
    int id = c->Field()->DataSet()->FieldByName("ID")->AsInteger();
    colors[{id, c->FieldName()}] = grid->Canvas()->Brush()->Color();
    if (c->FieldName() == "NAME") bold[id] = grid->Canvas()->Font()->Style().Contains(fsBold);
  };
  form->Show();
  grid->Widget()->grab();
  EXPECT_EQ(grid->asked.size(), 12u);
  EXPECT_EQ(colors[std::make_pair(2, AnsiString("AMOUNT"))], clRed);
  EXPECT_EQ(colors[std::make_pair(3, AnsiString("ID"))], clLime);
  EXPECT_TRUE(bold[2]);
  // Title buttons report their column's field.
  TField* clicked = nullptr;
  grid->TitleButtons = true;
  grid->OnTitleBtnClick = [&](TObject*, int, TField* f) { clicked = f; };
  TRect r = grid->CellRect(2, 0);
  QTest::mouseClick(static_cast<QAbstractScrollArea*>(grid->Widget())->viewport(), Qt::LeftButton, {},
                    QPoint(r.Left + 4, r.Top + 4));
  EXPECT_EQ(clicked, grid->Fields(1));
}

TEST_F(DbCtrlTest, LookupComboShowsAndChoosesTheKey) {
  CountingTable* glos = People(3, "glos.db");
  auto* glosSource = new TDataSource(form);
  glosSource->SetDataSet(glos);
  CountingTable* t = People(3);
  auto* combo = new TRxDBLookupCombo(form);
  combo->SetParent(form);
  combo->SetLookupSource(glosSource);
  combo->SetLookupField("ID");
  combo->SetLookupDisplay("NAME");
  combo->SetDataSource(source);
  combo->SetDataField("ID");
  auto* list = new TRxDBLookupList(form);
  list->SetParent(form);
  list->SetLookupSource(glosSource);
  list->SetLookupField("ID");
  list->SetLookupDisplay("NAME;AMOUNT");
  form->Show();
  EXPECT_EQ(combo->Items()->Count(), 3);
  EXPECT_EQ(combo->DisplayValue(), "Name 1");
  EXPECT_EQ(list->Items()->Strings(1), "Name 2 3");
  t->Next();
  EXPECT_EQ(combo->Value(), "2");
  EXPECT_EQ(combo->ItemIndex(), 1);
  // Choosing an item writes its key into the field.
  auto* w = static_cast<QComboBox*>(combo->Widget());
  w->setCurrentIndex(2);
  emit w->activated(2);
  EXPECT_EQ(t->State(), dsEdit);
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 3);
  t->Cancel();
  EXPECT_EQ(combo->ItemIndex(), 1);
  // Unlinked, the list keeps its own value.
  list->SetValue("3");
  EXPECT_EQ(list->ItemIndex(), 2);
  list->SetValue("9");
  EXPECT_EQ(list->DisplayValue(), "");
  EXPECT_EQ(glos->FieldByName("ID")->AsInteger(), 1);  // the lookup dataset did not move
}

TEST_F(DbCtrlTest, StatusLabelValueComboAndEdits) {
  CountingTable* t = People(3);
  auto* status = new TDBStatusLabel(form);
  status->SetParent(form);
  status->SetDataSource(source);
  EXPECT_EQ(status->Caption(), "Browse");
  t->Edit();
  EXPECT_EQ(status->Caption(), "Edit");
  t->Cancel();
  status->SetStyle(lsRecordNo);
  status->SetCalcRecCount(true);
  t->Next();
  EXPECT_EQ(status->Caption(), "2:3");

  auto* combo = new TRxDBComboBox(form);
  combo->SetParent(form);
  combo->SetStyle(csDropDownList);
  combo->Items()->Add("one and a half");
  combo->Items()->Add("three");
  combo->Values()->Add("1.5");
  combo->Values()->Add("3");
  combo->EnableValues = true;
  combo->SetDataSource(source);
  combo->SetDataField("AMOUNT");
  EXPECT_EQ(combo->ItemIndex(), 1);

  auto* calc = new TRxDBCalcEdit(form);
  calc->SetParent(form);
  calc->MinValue = 0;
  calc->MaxValue = 10;
  calc->SetDataSource(source);
  calc->SetDataField("AMOUNT");
  auto* date = new TDBDateEdit(form);
  date->SetParent(form);
  date->SetDataSource(source);
  date->SetDataField("D");
  form->Show();
  EXPECT_EQ(calc->Value(), 3.0);
  calc->SetFocus();
  calc->SelectAll();
  QTest::keyClicks(calc->Widget(), "2x5");  // letters are refused
  EXPECT_EQ(calc->Text(), "25");
  date->SetDate(EncodeDate(2021, 5, 4));
  EXPECT_EQ(date->Text(), "04.05.2021");
  t->Post();
  // Beyond MaxValue the value is brought to the limit.
  EXPECT_EQ(t->FieldByName("AMOUNT")->AsFloat(), 10.0);
  EXPECT_EQ(t->FieldByName("D")->AsDateTime(), EncodeDate(2021, 5, 4));
  EXPECT_EQ(date->Date(), EncodeDate(2021, 5, 4));
  EXPECT_EQ(combo->ItemIndex(), -1);
  // Without direct input only the button chooses.
  int buttons = 0;
  calc->DirectInput = false;
  calc->OnButtonClick = [&](TObject*) { ++buttons; };
  QTest::keyClicks(calc->Widget(), "7");
  EXPECT_EQ(t->State(), dsBrowse);
  QTest::keyClick(calc->Widget(), Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(buttons, 1);
  EXPECT_TRUE(errors.empty());
}

TEST_F(DbCtrlTest, ControlGridRepeatsItsPanelPerRecord) {
  CountingTable* t = People(5);
  auto* grid = new TDBCtrlGrid(form);
  grid->SetParent(form);
  grid->SetRowCount(3);
  grid->SetPanelHeight(40);
  grid->SetDataSource(source);
  auto* text = new TDBText(form);
  text->SetParent(grid);
  text->SetBounds(4, 4, 150, 20);
  text->SetDataSource(source);
  text->SetDataField("NAME");
  EXPECT_EQ(text->Widget()->parentWidget()->parentWidget(), grid->Widget());  // on the panel
  EXPECT_EQ(grid->Height(), 120);
  form->Show();

  std::map<int, AnsiString> shown;
  grid->OnPaintPanel = [&](TDBCtrlGrid*, int i) { shown[i] = text->Caption(); };
  grid->Widget()->grab();
  EXPECT_EQ(shown, (std::map<int, AnsiString>{{0, "Name 1"}, {1, "Name 2"}, {2, "Name 3"}}));
  EXPECT_EQ(text->Caption(), "Name 1");  // the live panel shows the current record again
  EXPECT_LE(t->fetched, 3);

  // Moving past the last panel scrolls the panels with the records.
  t->MoveBy(3);
  EXPECT_EQ(grid->PanelIndex(), 2);
  shown.clear();
  grid->Widget()->grab();
  EXPECT_EQ(shown, (std::map<int, AnsiString>{{0, "Name 2"}, {1, "Name 3"}, {2, "Name 4"}}));
  // A click on a panel goes to its record; keys move record by record.
  QTest::mouseClick(grid->Widget(), Qt::LeftButton, {}, QPoint(10, 50));
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 3);
  EXPECT_EQ(grid->PanelIndex(), 1);
  QTest::keyClick(grid->Widget(), Qt::Key_Up);
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 2);
  EXPECT_EQ(text->Caption(), "Name 2");
}

// A focused grid deleted from a shown form, then the form: the screen and
// the form forget the grid as their active control, and nothing reaches it.
TEST_F(DbCtrlTest, DeletingAFocusedGridThenItsForm) {
  People(3);
  auto* own = new TForm(nullptr);
  auto* grid = new TRxDBGrid(own);
  grid->SetParent(own);
  grid->SetBounds(0, 0, 300, 200);
  grid->SetDataSource(source);
  own->Show();
  grid->SetFocus();
  QApplication::processEvents();
  ASSERT_EQ(own->ActiveControl(), grid);
  ASSERT_EQ(Screen->ActiveControl(), grid);
  delete grid;
  EXPECT_EQ(own->ActiveControl(), nullptr);
  EXPECT_EQ(Screen->ActiveControl(), nullptr);
  QApplication::processEvents();
  delete own;
  QApplication::processEvents();
  EXPECT_EQ(Screen->ActiveControl(), nullptr);
}
