// Focus: the library's controls as form files hold them: grids with
// attribute collections and colour sets, lookup definitions, field grid
// definitions, return edits and the macro form's event component, read by
// class name and written back.
#include <gtest/gtest.h>

#include "comps/controls/dbfldgrd.h"
#include "comps/controls/fmmacro.h"
#include "comps/controls/lklabel.h"
#include "comps/controls/pddbgrid.h"
#include "comps/controls/rtnedit.h"
#include "platform/rtl/object.h"
#include "platform/vcl/filer.h"
#include "platform/vcl/forms.h"

// Reads one form text into an empty form, looks the created components up by name and compares
// their properties with the text, then writes the form out again and searches the result. The
// reading half covers nested objects, references between components, sets inside sets and
// collections; the writing half samples one property from each of three collections.
TEST(ControlsFormFile, ControlsReadAndWriteTheirCollectionsAndSets) {
  // The reader creates objects from the class names in the text, so TDataSource has to be
  // registered before ReadFormData runs.
  RegisterClasses({TDataSource::StaticClass()});
  // Dotted names reach into nested objects: GridFontsColors.ModifiedFont.Color sets the colour of
  // a font inside the grid's colour set. A collection stands between angle brackets, one item to
  // end block per element, with the closing bracket right after the last end.
  std::string text =
      "object F: TForm\r\n"
      "  object DS: TDataSource\r\n  end\r\n"
      "  object Grid: TPdDBGrid\r\n"
      "    DataSource = DS\r\n"
      "    TotalEnabled = True\r\n"
      "    TotalColor = clYellow\r\n"
      "    IndicatorWidth = 24\r\n"
      "    AllowAppend = False\r\n"
      "    GridFontsColors.ModifiedColor = clAqua\r\n"
      "    GridFontsColors.ModifiedFont.Color = clRed\r\n"
      "    RowAttributes = <\r\n"
      "      item\r\n        Expression = 'ID = 1'\r\n        Color = clLime\r\n        ImageIndex = 2\r\n      end>\r\n"
      "    CellAttributes = <\r\n"
      "      item\r\n        FieldName = 'NAME'\r\n        Expression = 'ID > 1'\r\n        Color = clRed\r\n      end>\r\n"
      "  end\r\n"
      "  object Lbl: TLookupLabel\r\n"
      "    EmptyString = 'none'\r\n"
      "    Cache = True\r\n"
      "    DataSource = DS\r\n"
      "    GlosDefs = <\r\n"
      "      item\r\n        KeyFields = 'ACC'\r\n        LookupFields = 'CODE'\r\n"
      "        LookupResultField = 'TITLE'\r\n      end>\r\n"
      "  end\r\n"
      "  object FG: TDBFieldGrid\r\n"
      "    DataSource = DS\r\n"
      "    DBFieldGridDefs = <\r\n"
      "      item\r\n        FieldName = 'NAME'\r\n        LabelPosition = lpLeft\r\n"
      "        ControlType = ctDBComboBox\r\n        Width = 80\r\n"
      "        Items.Strings = (\r\n          'one'\r\n          'two')\r\n      end>\r\n"
      "  end\r\n"
      "  object Next: TEdit\r\n  end\r\n"
      "  object Ret: TReturnEdit\r\n    FocusControl = Next\r\n  end\r\n"
      "  object Events: TFmMacro\r\n  end\r\n"
      "end\r\n";
  auto* root = new TForm(nullptr);
  ReadFormData(text, root);
  auto* grid = ObjectAs<TPdDBGrid>(root->FindComponent("Grid"));
  auto* label = ObjectAs<TLookupLabel>(root->FindComponent("Lbl"));
  auto* fg = ObjectAs<TDBFieldGrid>(root->FindComponent("FG"));
  auto* ret = ObjectAs<TReturnEdit>(root->FindComponent("Ret"));
  // Stops the test here if a component is absent or of another class, since the lines below
  // dereference all four.
  ASSERT_TRUE(grid && label && fg && ret);
  EXPECT_NE(ObjectAs<TFmMacro>(root->FindComponent("Events")), nullptr);
  EXPECT_TRUE(grid->TotalEnabled());
  EXPECT_EQ(grid->TotalColor(), clYellow);
  EXPECT_EQ(grid->IndicatorWidth(), 24);
  EXPECT_FALSE(grid->AllowAppend);
  // Index 1 is the entry the form text calls Modified, for the colour and the font alike.
  EXPECT_EQ(grid->GridFontsColors()->Colors(1), clAqua);
  EXPECT_EQ(grid->GridFontsColors()->Fonts(1)->Color(), clRed);
  // Counts are asserted, not just expected, because Items(0) is used straight after.
  ASSERT_EQ(grid->RowAttributes()->Count(), 1);
  EXPECT_EQ(grid->RowAttributes()->Items(0)->Expression, "ID = 1");
  EXPECT_EQ(grid->RowAttributes()->Items(0)->ImageIndex, 2);
  EXPECT_EQ(grid->RowAttributes()->Items(0)->Color, clLime);
  EXPECT_EQ(grid->RowAttributes()->GetOwner(), grid);
  ASSERT_EQ(grid->CellAttributes()->Count(), 1);
  EXPECT_EQ(grid->CellAttributes()->Items(0)->FieldName, "NAME");
  EXPECT_EQ(label->EmptyString, "none");
  EXPECT_TRUE(label->Cache);
  ASSERT_EQ(label->GlosDefs()->Count(), 1);
  EXPECT_EQ(label->GlosDefs()->Items(0)->LookupResultField, "TITLE");
  ASSERT_EQ(fg->DBFieldGridDefs()->Count(), 1);
  TDBFieldGridDef* d = fg->DBFieldGridDefs()->Items(0);
  EXPECT_EQ(d->LabelPosition, lpLeft);
  EXPECT_EQ(d->ControlType, ctDBComboBox);
  // This is the width stored in the definition. The 20 pixels a combo box gains, as when 100 gives
  // 120, belong to the editor built in the layout.
  EXPECT_EQ(d->Width, 80);
  EXPECT_EQ(d->Items()->Count(), 2);
  // The text holds only the name Next; after reading, the property must point to that very
  // component.
  EXPECT_EQ(ret->FocusControl(), root->FindComponent("Next"));
  std::string out = ComponentToText(root);
  // Searching for fragments leaves indentation and property order free. Strings must come back
  // quoted and enumerations by name; a failure prints the whole text.
  EXPECT_NE(out.find("Expression = 'ID = 1'"), std::string::npos) << out;
  EXPECT_NE(out.find("LabelPosition = lpLeft"), std::string::npos) << out;
  EXPECT_NE(out.find("LookupResultField = 'TITLE'"), std::string::npos) << out;
  // Frees the components read into the form too, so grid, label, fg, ret and d are invalid from
  // here on.
  delete root;
}
