// Focus: the data controls as form files hold them: components created by
// class name, linked by name, grid columns as a collection, sets and
// strings, and written back.
#include <gtest/gtest.h>

#include "platform/dbctrls/dbactns.h"
#include "platform/dbctrls/dbctrls.h"
#include "platform/dbctrls/dbgrids.h"
#include "platform/rtl/object.h"
#include "platform/vcl/filer.h"
#include "tests/platform/dbctrls/dbfixture.h"

// Reads a form from its text form with ReadFormData and checks that the components it names exist,
// are linked and follow one table. The fixture's People(3) supplies the records, and the table
// named in the text opens them. Column settings are checked before the table opens and field data
// after it. One action then moves to the second record, and the root is written back as text.
TEST_F(DbCtrlTest, FormFilesCreateAndLinkTheDataControls) {
  People(3);
  // The database layer's classes a form holds beside the controls.
  RegisterClasses({TTable::StaticClass(), TDataSource::StaticClass()});
  std::string text =
      "object F: TForm\r\n"
      "  object Table1: TTable\r\n"
      "    DatabaseName = '" + alias_ + "'\r\n"
      "    TableName = 'people.db'\r\n"
      "  end\r\n"
      "  object DS: TDataSource\r\n    DataSet = Table1\r\n  end\r\n"
      "  object Grid: TDBGrid\r\n"
      "    Left = 0\r\n    Top = 0\r\n    Width = 400\r\n    Height = 150\r\n"
      "    DataSource = DS\r\n"
      "    Options = [dgTitles, dgIndicator, dgEditing, dgColLines, dgRowLines]\r\n"
      "    Columns = <\r\n"
      "      item\r\n        FieldName = 'NAME'\r\n        Title.Caption = 'Person'\r\n        Width = 100\r\n      end\r\n"
      "      item\r\n        FieldName = 'ID'\r\n        ReadOnly = True\r\n      end>\r\n"
      "  end\r\n"
      "  object Ed: TDBEdit\r\n    Top = 160\r\n    DataSource = DS\r\n    DataField = 'NAME'\r\n  end\r\n"
      "  object Chk: TDBCheckBox\r\n    Top = 190\r\n    Caption = 'Big'\r\n    DataSource = DS\r\n"
      "    DataField = 'AMOUNT'\r\n    ValueChecked = '3'\r\n    ValueUnchecked = '1.5'\r\n  end\r\n"
      "  object Nav: TDBNavigator\r\n    Top = 220\r\n    DataSource = DS\r\n    VisibleButtons = [nbFirst, nbLast]\r\n"
      "    Hints.Strings = (\r\n      'Go to start')\r\n  end\r\n"
      "  object AL: TActionList\r\n"
      "    object NextAct: TDataSetNext\r\n      DataSource = DS\r\n    end\r\n"
      "  end\r\n"
      "end\r\n";
  auto* root = new TForm(nullptr);
  ReadFormData(text, root);
  auto* table = ObjectAs<TTable>(root->FindComponent("Table1"));
  auto* grid = ObjectAs<TDBGrid>(root->FindComponent("Grid"));
  auto* edit = ObjectAs<TDBEdit>(root->FindComponent("Ed"));
  auto* check = ObjectAs<TDBCheckBox>(root->FindComponent("Chk"));
  auto* nav = ObjectAs<TDBNavigator>(root->FindComponent("Nav"));
  // NextAct is nested inside AL in the text, yet it is found by name from the root like the other
  // components.
  auto* next = ObjectAs<TDataSetNext>(root->FindComponent("NextAct"));
  ASSERT_TRUE(table && grid && edit && check && nav && next);
  EXPECT_EQ(grid->Columns()->Count(), 2);
  // The text lists its own columns, so the state is csCustomized.
  EXPECT_EQ(grid->Columns()->State(), csCustomized);
  // A set read from text holds just the listed members, and the Options line leaves dgTabs out.
  EXPECT_FALSE(grid->Options().Contains(dgTabs));
  table->Open();
  EXPECT_EQ(grid->Fields(0), table->FieldByName("NAME"));
  EXPECT_EQ(grid->Columns()->Items(0)->Title()->Caption(), "Person");
  // With dgIndicator set, grid column 0 is the indicator, so the item with Width = 100 is grid
  // column 1.
  EXPECT_EQ(grid->ColWidths(1), 100);
  EXPECT_TRUE(grid->Columns()->Items(1)->ReadOnly());
  EXPECT_EQ(edit->Text(), "Name 1");
  // The first record's AMOUNT matches ValueUnchecked, '1.5'.
  EXPECT_EQ(check->State(), cbUnchecked);
  EXPECT_FALSE(nav->Buttons(nbNext)->Visible());
  EXPECT_EQ(nav->Buttons(nbFirst)->Hint(), "Go to start");
  EXPECT_TRUE(next->Execute());
  // The action moved the table through DS, and the second record's AMOUNT matches ValueChecked,
  // '3'.
  EXPECT_EQ(check->State(), cbChecked);
  std::string out = ComponentToText(root);
  EXPECT_NE(out.find("FieldName = 'NAME'"), std::string::npos) << out;
  EXPECT_NE(out.find("DataField = 'AMOUNT'"), std::string::npos) << out;
  // The root has no owner, so it is deleted here; the component pointers above are dead
  // afterwards.
  delete root;
}
