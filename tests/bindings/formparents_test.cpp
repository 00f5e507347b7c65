// A macro form whose file writes a chart's series inside the chart and a
// table's persistent field inside the table, as the class library's designer
// writes them: the macro finds each in its parent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/bindings/macrorun.h"

namespace {

const char* const kParentsForm =
    "object ParentsForm: TForm\n  Caption = 'Parents'\n  ClientWidth = 320\n  ClientHeight = 240\n"
    "  Visible = False\n"
    "  object Chart1: TChart\n    Left = 0\n    Top = 0\n    Width = 300\n    Height = 200\n"
    "    object Series1: TBarSeries\n      Title = 'Bars'\n    end\n"
    "  end\n"
    "  object Table1: TTable\n"
    "    object Table1NAME: TStringField\n      FieldName = 'NAME'\n      Size = 20\n    end\n"
    "  end\n"
    "end\n";

const char* const kParentsSource = R"(program("Parents", 1)
{
uses form;

extfunc integer Run(variant ref data)
{
  Note(Chart1.SeriesCount());
  Note(Chart1.Series[0].Title);
  Note(Table1.FieldCount);
  Note(Table1.Fields[0].FieldName);
  return 0;
}

main { }
}
)";

class FormParents : public testmacro::MacroRun {};

TEST_F(FormParents, SeriesAndFieldsReadInsideTheirParentsBelongToThem) {
  Compile("Parents", kParentsSource, kParentsForm);
  Call("Parents", "Run");
  const std::vector<std::string> want = {"1", "Bars", "1", "NAME"};
  EXPECT_EQ(testmacro::Notes(), want);
}

}  // namespace
