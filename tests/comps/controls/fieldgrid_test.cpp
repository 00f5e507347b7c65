// Focus: the field grid's layout (labels above or left of their editors,
// widths from the display width, given widths, combo boxes, missing fields)
// and its rebuild whenever the data link's active state changes.
#include <gtest/gtest.h>

#include "comps/controls/dbfldgrd.h"
#include "platform/dbctrls/dbctrls.h"
#include "platform/vcl/stdctrls.h"
#include "tests/comps/controls/ctrlfixture.h"

namespace {

struct FieldGridTest : ControlsTest {
  TDBFieldGrid* FieldGrid() {
    auto* g = new TDBFieldGrid(form);
    g->SetParent(form);
    g->SetBounds(0, 0, 500, 280);
    return g;
  }
  static TDBFieldGridDef* Def(TDBFieldGrid* g, const char* field, TLabelPosition pos = lpAbove,
                              TControlType type = ctDBEdit, int width = 0, const char* label = "") {
    TDBFieldGridDef* d = g->DBFieldGridDefs()->Add();
    d->FieldName = field;
    d->LabelPosition = pos;
    d->ControlType = type;
    d->Width = width;
    d->LabelName = label;
    return d;
  }
};

}  // namespace

TEST_F(FieldGridTest, RowsStackWithLabelsAboveOrLeft) {
  TTable* t = Accounts({{1, "a", 1}});
  t->FieldByName("NAME")->SetDisplayLabel("Account name");
  TDBFieldGrid* g = FieldGrid();
  Def(g, "NAME");
  Def(g, "MISSING");  // skipped, shifts nothing
  Def(g, "AMOUNT", lpAbove, ctDBEdit, 0, "Sum");
  Def(g, "ID", lpLeft, ctDBComboBox, 100)->Items()->Add("1");
  g->SetDataSource(source);
  ASSERT_EQ(g->RowCount(), 3);

  const auto& r0 = g->Row(0);
  EXPECT_EQ(r0.Label->Caption(), "Account name");
  EXPECT_EQ(r0.Label->Left(), 10);
  EXPECT_EQ(r0.Label->Top(), 5);
  EXPECT_EQ(r0.Editor->Left(), 5);
  EXPECT_EQ(r0.Editor->Top(), 5 + r0.Label->Height() + 2);
  auto* edit = dynamic_cast<TDBEdit*>(r0.Editor);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->DataField(), "NAME");
  EXPECT_EQ(edit->DataSource(), source);
  EXPECT_GE(r0.Editor->Width(), r0.Label->Width() + 10);

  const auto& r1 = g->Row(1);
  EXPECT_EQ(r1.Label->Caption(), "Sum");
  EXPECT_EQ(r1.Label->Top(), r0.Editor->Top() + r0.Editor->Height() + 10);

  // The third: label left of its editor, 2 pixels below the row's top; a
  // given width of 100 on a combo box gives 120.
  const auto& r2 = g->Row(2);
  int rowTop = r1.Editor->Top() + r1.Editor->Height() + 10;
  EXPECT_EQ(r2.Label->Caption(), "ID");
  EXPECT_EQ(r2.Label->Left(), 5);
  EXPECT_EQ(r2.Label->Top(), rowTop + 2);
  EXPECT_EQ(r2.Editor->Top(), rowTop);
  EXPECT_EQ(r2.Editor->Left(), 5 + r2.Label->Width() + 5);
  auto* combo = dynamic_cast<TDBComboBox*>(r2.Editor);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->Width(), 120);
  EXPECT_EQ(combo->Items()->Count(), 1);
}

TEST_F(FieldGridTest, NarrowFieldsGetAtLeastTwentyPixels) {
  TTable* t = Accounts({{1, "a", 1}});
  t->FieldByName("NAME")->SetDisplayWidth(1);
  t->FieldByName("ID")->SetDisplayWidth(1);
  TDBFieldGrid* g = FieldGrid();
  Def(g, "NAME", lpLeft);
  Def(g, "ID", lpLeft, ctDBComboBox);
  g->SetDataSource(source);
  ASSERT_EQ(g->RowCount(), 2);
  EXPECT_EQ(g->Row(0).Editor->Width(), 20);
  EXPECT_EQ(g->Row(1).Editor->Width(), 40);
}

TEST_F(FieldGridTest, RebuiltWhenTheDataLinkActiveStateChanges) {
  TTable* t = Accounts({{1, "a", 1}});
  TDBFieldGrid* g = FieldGrid();
  Def(g, "NAME");
  Def(g, "AMOUNT");
  int before = g->ComponentCount();
  g->SetDataSource(source);  // an open data set: built at once
  EXPECT_EQ(g->RowCount(), 2);
  EXPECT_EQ(g->ComponentCount(), before + 4);
  // Changing the definitions does not rebuild by itself...
  Def(g, "ID");
  EXPECT_EQ(g->RowCount(), 2);
  // ... closing removes every label and editor, reopening builds again.
  t->Close();
  EXPECT_EQ(g->RowCount(), 0);
  EXPECT_EQ(g->ComponentCount(), before);
  t->Open();
  EXPECT_EQ(g->RowCount(), 3);
  EXPECT_EQ(g->ComponentCount(), before + 6);
  // Freeing the data source leaves the grid without one.
  delete source;
  source = nullptr;
  EXPECT_EQ(g->DataSource(), nullptr);
  EXPECT_EQ(g->RowCount(), 0);
}
