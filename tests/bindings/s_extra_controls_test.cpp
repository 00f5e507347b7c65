// The control bindings at work: the data grid's totals, header lines and
// their by-reference reads from a macro form; the grid's fonts and
// attributes; the lookup definitions and the field grid's definitions.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "comps/controls/dbfldgrd.h"
#include "comps/controls/lklabel.h"
#include "comps/controls/qrdblook.h"
#include "comps/controls/zdbgrid.h"
#include "platform/db/datasource.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "platform/rtl/stringlist.h"
#include "platform/vcl/graphics.h"
#include "tests/bindings/macrorun.h"

namespace {

// Drives grid and lookup control bindings in two ways, through compiled macros and through direct
// calls into the function list, and checks what they return or leave behind. The macro tests
// compile a form and a program together, call one function by name, and compare the strings its
// Note calls collected, in order. The direct tests skip the compiler: SetProp fills the runner's
// stack and invokes a registered setter, while CallBuiltin invokes a registered method. The runner
// comes from the base fixture; this class adds a zkTemp database over a Temp folder and must
// release it between the runner and the base.
class ExtraControls : public testmacro::MacroRun {
 protected:
  void SetUp() override {
    MacroRun::SetUp();
    // The folder must exist before the database is opened on it, and dir_ comes from the base
    // fixture, whose set-up has already run.
    std::filesystem::create_directories(dir_ / "Temp");
    temp_ = std::make_unique<TDatabase>(nullptr);
    temp_->SetDatabaseName("zkTemp");
    // The path and the default driver are handed over before Open, so the connection starts with
    // both in place.
    temp_->Params()->Add("PATH=" + (dir_ / "Temp").string());
    temp_->Params()->Add("DEFAULT DRIVER=DBASE");
    temp_->Open();
  }
  void TearDown() override {
    // The order reverses SetUp: the runner goes first, so anything it still holds is released
    // while the database is alive, and the base is torn down last.
    runner_.reset();
    temp_.reset();
    MacroRun::TearDown();
  }
  // Assigns a property without compiling a macro, by finding its setter under the full
  // "Class.Property" name. A missing name fails the assertion, which leaves only this helper; the
  // calling test carries on. Exceptions thrown by the setter pass through, and the tests below
  // rely on that.
  void SetProp(const char* name, TObject* o, const Variant& v) {
    TFunListItem* item = nullptr;
    int index = 0;
    ASSERT_TRUE(runner_->FunList->FindItem(name, item, index)) << name;
    Runner& r = *runner_;
    r.Stack[1] = v;
    r.Stack[2] = ObjectToVariant(o);
    // The slots are indexes into Stack and must match the two lines above: the value in 1, the
    // object in 2.
    r.ExtraParams.ValueSlot = 1;
    r.ExtraParams.ObjectSlot = 2;
    item->Setter(r.Stack, &r.SP, &r.ExtraParams);
  }
  std::unique_ptr<TDatabase> temp_;
};

// Each attribute collection starts with one item, because the macro addresses Items[0] without
// adding any. DS1 is not tied to Grid1 here, so the grid has no data until the macro connects
// them.
const char* const kGridForm = R"(object GridForm: TForm
  Caption = 'Grid'
  ClientWidth = 400
  ClientHeight = 300
  Visible = False
  object Grid1: TzDBGrid
    Left = 0
    Top = 0
    Width = 400
    Height = 300
    CellAttributes = <
      item
        FieldName = 'NAME'
      end>
    RowAttributes = <
      item
      end>
  end
  object DS1: TDataSource
  end
end
)";

// All three functions share t, s and tag, so a value set before a by-reference call shows whether
// that call wrote to it. Every Note adds one entry to the expected lists below, so adding,
// dropping or moving one shifts the entries after it.
const char* const kGrid = R"(program("Grid", 1)
{
uses form;
var TTable t;
var string s;
var integer tag;

extfunc integer Closed(variant ref data)
{
  s = "old";
  Note(Grid1.GetItemTotal("NAME", s));
  Note(s);
  Grid1.AppendHeaderTag(7);
  Note(Grid1.HeaderValuesCount);
  tag = 42;
  Note(Grid1.GetHeaderTag(5, tag));
  Note(tag);
  s = "keep";
  Note(Grid1.GetHeaderValues(-1, "NAME", s));
  Note(s);
  Grid1.HeaderImageIndex = 3;
  Note(Grid1.HeaderImageIndex);
  Grid1.TotalColor = 255;
  Note(Grid1.TotalColor);
  return 0;
}

extfunc integer Colours(variant ref data)
{
  Grid1.CellAttributes.Items[0].Color = 255;
  Note(Grid1.CellAttributes.Items[0].Color);
  Grid1.CellAttributes.Items[0].HighlightColor = 65280;
  Note(Grid1.CellAttributes.Items[0].HighlightColor);
  Grid1.RowAttributes.Items[0].Color = Grid1.CellAttributes.Items[0].Color + 1;
  Note(Grid1.RowAttributes.Items[0].Color);
  Grid1.RowAttributes.Items[0].HighlightColor = clNavy;
  Note(Grid1.RowAttributes.Items[0].HighlightColor);
  Note(Grid1.RowAttributes.Items[0].HighlightColor == clNavy);
  return 0;
}

extfunc integer Headers(variant ref data)
{
  t.TableName = "people.dbf";
  t.AddFieldDef("NAME", ftString, 20);
  t.CreateTable();
  t.Open();
  t.Append();
  t.FieldByName("NAME").AsString = "Иванов";
  t.Post();
  DS1.DataSet = t;
  Grid1.DataSource = DS1;
  Grid1.AppendHeaderValuesTag(3);
  Grid1.AppendHeader();
  Note(Grid1.HeaderValuesCount);
  Note(Grid1.GetHeaderValues(0, "NAME", s));
  Note(s);
  Grid1.SetHeaderDisplayText(1, "NAME", "Итого");
  Note(Grid1.GetHeaderDisplayText(1, "NAME", s));
  Note(s);
  tag = 0;
  Note(Grid1.GetHeaderTag(0, tag));
  Note(tag);
  Grid1.SetHeaderTag(1, 9);
  Note(Grid1.GetHeaderTag(1, tag));
  Note(tag);
  Grid1.SetHeaderValues(7, "NAME", "x");
  Grid1.RemoveHeaderValues(0);
  Note(Grid1.HeaderValuesCount);
  Grid1.ClearHeaderValues();
  Note(Grid1.HeaderValuesCount);
  Grid1.TotalEnabled = true;
  Grid1.BeginTotal();
  Grid1.SetItemTotal("NAME", "1 запись");
  Grid1.EndTotal();
  Note(Grid1.GetItemTotal("NAME", s));
  Note(s);
  Grid1.ClearTotal();
  Note(Grid1.GetItemTotal("NAME", s));
  Note(s);
  t.Active = false;
  return 0;
}

main { }
}
)";

TEST_F(ExtraControls, GridHeadersAndTotalsThroughReferences) {
  Compile("Grid", kGrid, kGridForm);
  // Closed has to run before Headers, which connects the grid to DS1 and leaves it connected.
  Call("Grid", "Closed");
  const std::vector<std::string> closed = {
      "false", "",      // no total: the variable emptied
      "0",              // no header line without data
      "false", "42",    // a level outside keeps the old tag
      "false", "keep",  // and the old text
      "3",     "255",
  };
  EXPECT_EQ(testmacro::Notes(), closed);
  // The notes pile up across calls; without clearing, the second comparison would also see the
  // results of Closed.
  testmacro::Notes().clear();
  Call("Grid", "Headers");
  const std::vector<std::string> headers = {
      "2",    "true",     "Иванов", "true", "Итого", "true", "3", "true", "9", "0", "0",  // level 0 on: all lines go
      "true", "1 запись", "false",  "",
  };
  EXPECT_EQ(testmacro::Notes(), headers);
}

// The attributes' colours set from a macro read back at once.
TEST_F(ExtraControls, GridAttributeColoursFromAMacro) {
  Compile("Grid", kGrid, kGridForm);
  Call("Grid", "Colours");
  // The third value is 255 + 1, which shows that a colour just written can be read inside an
  // expression. 8388608 is clNavy, 0x800000, as a plain integer.
  const std::vector<std::string> want = {"255", "65280", "256", "8388608", "true"};
  EXPECT_EQ(testmacro::Notes(), want);
}

// Fonts are copied, never shared; no font fails with the assignment error;
// attribute fields are stored as they are.
TEST_F(ExtraControls, GridFontsAndAttributes) {
  TzDBGrid a(nullptr), b(nullptr);
  b.HeaderFont()->SetSize(17);
  // Equal sizes with different pointers prove a copy: a's font takes the 17 but stays its own
  // object.
  SetProp("TzDBGrid.HeaderFont", &a, ObjectToVariant(b.HeaderFont()));
  EXPECT_EQ(a.HeaderFont()->Size(), 17);
  EXPECT_NE(a.HeaderFont(), b.HeaderFont());
  // Variant(0) carries no object and &b is a grid rather than a font; both end in the same error.
  EXPECT_THROW(SetProp("TzDBGrid.HeaderFont", &a, Variant(0)), EConvertError);
  EXPECT_THROW(SetProp("TzDBGrid.TotalFont", &a, ObjectToVariant(&b)), EConvertError);

  auto* cell = static_cast<TzDBGridCellAttribute*>(a.CellAttributes()->Add());
  SetProp("TzDBGridCellAttribute.Color", cell, Variant(123));
  SetProp("TzDBGridCellAttribute.FieldName", cell, Variant("NAME"));
  EXPECT_EQ(cell->Color, 123);
  EXPECT_EQ(cell->FieldName, "NAME");
  // Setting Color must leave the highlight colour at its default.
  EXPECT_EQ(cell->HighlightColor, clNone);
  TFunListItem* item = nullptr;
  int index = 0;
  ASSERT_TRUE(runner_->FunList->FindItem("TzDBGridRowAttributes.Items", item, index));
  Runner& r = *runner_;
  r.Stack[1] = ObjectToVariant(a.RowAttributes());
  r.Stack[2] = Variant(0);
  // An indexed read takes the object from slot 1 and the index from slot 2, with slot 1 also named
  // for the value. No row attribute was added to this grid, so even index 0 is out of range.
  r.ExtraParams.ValueSlot = r.ExtraParams.ObjectSlot = 1;
  r.ExtraParams.Index1Slot = 2;
  EXPECT_THROW(item->Callback(r.Stack, &r.SP, &r.ExtraParams), EListError);
  // A method called on an object of the wrong class fails with a cast error, unlike the font
  // setters, which raise a conversion error.
  EXPECT_THROW(CallBuiltin("TzDBGrid.ClearTotal", {ObjectToVariant(cell)}), EInvalidCast);
}

// Lookup definitions go last, with or without a glossary; the field grid's
// definitions keep the low byte of the label position; a list that is no
// string list fails after the definition was added.
TEST_F(ExtraControls, LookupAndFieldGridDefinitions) {
  TLookupLabel label(nullptr);
  TTable glossary(nullptr);
  TDataSource source(nullptr);
  const Variant l = ObjectToVariant(&label);
  CallBuiltin("TLookupLabel.AddGlosDef",
              {l, Variant("K = 1"), Variant("ID"), ObjectToVariant(&glossary), Variant("CODE"), Variant("NAME")});
  // A data source stands where a data set is expected. The definition is still added, only with a
  // null data set, and its place after the first one shows the order of adding.
  CallBuiltin("TLookupLabel.AddGlosDef",
              {l, Variant(""), Variant("ID"), ObjectToVariant(&source), Variant("CODE"), Variant("TITLE")});
  ASSERT_EQ(label.GlosDefs()->Count(), 2);
  auto* first = static_cast<TGlosDef*>(label.GlosDefs()->Items(0));
  auto* second = static_cast<TGlosDef*>(label.GlosDefs()->Items(1));
  EXPECT_EQ(first->Expression, "K = 1");
  EXPECT_EQ(first->GlosDataSet(), &glossary);
  EXPECT_EQ(second->GlosDataSet(), nullptr);
  EXPECT_EQ(second->LookupResultField, "TITLE");
  CallBuiltin("TLookupLabel.ClearGlosDefs", {l});
  EXPECT_EQ(label.GlosDefs()->Count(), 0);
  // A table is not a data source, so the property ends up null and nothing is thrown, in contrast
  // to the font setters.
  SetProp("TLookupLabel.DataSource", &label, ObjectToVariant(&glossary));
  EXPECT_EQ(label.DataSource(), nullptr);

  TQRDBLookupText text(nullptr);
  // Variant(0) means no glossary here, and the definition is added all the same.
  CallBuiltin("TQRDBLookupText.AddGlosDef",
              {ObjectToVariant(&text), Variant(""), Variant("ID"), Variant(0), Variant("CODE"), Variant("NAME")});
  ASSERT_EQ(text.QRGlosDefs()->Count(), 1);

  TDBFieldGrid grid(nullptr);
  const Variant g = ObjectToVariant(&grid);
  // 257 is 0x101, so its low byte is 1, which reads as lpLeft. This short form takes no control
  // type and yields ctDBEdit.
  CallBuiltin("TDBFieldGrid.AddDBFieldGridDefs", {g, Variant("Имя"), Variant("NAME"), Variant(80), Variant(257)});
  ASSERT_EQ(grid.DBFieldGridDefs()->Count(), 1);
  EXPECT_EQ(grid.DBFieldGridDefs()->Items(0)->LabelPosition, lpLeft);
  EXPECT_EQ(grid.DBFieldGridDefs()->Items(0)->ControlType, ctDBEdit);
  TStringList items;
  items.Add("a");
  items.Add("b");
  // The fifth value is the label position and the sixth the control type, where 1 gives a combo
  // box. The two list entries must arrive in the definition's own Items.
  CallBuiltin("TDBFieldGrid.AddDBFieldGridDefsEx",
              {g, Variant("Вид"), Variant("KIND"), Variant(40), Variant(0), Variant(1), ObjectToVariant(&items)});
  ASSERT_EQ(grid.DBFieldGridDefs()->Count(), 2);
  EXPECT_EQ(grid.DBFieldGridDefs()->Items(1)->ControlType, ctDBComboBox);
  EXPECT_EQ(grid.DBFieldGridDefs()->Items(1)->Items()->Count(), 2);
  // The last argument holds no list, so the call throws, yet the count still rises to 3 and the
  // new definition keeps an empty list. Callers that catch the error are left with that extra
  // definition.
  EXPECT_THROW(CallBuiltin("TDBFieldGrid.AddDBFieldGridDefsEx",
                           {g, Variant("X"), Variant("X"), Variant(1), Variant(0), Variant(1), Variant(0)}),
               EConvertError);
  ASSERT_EQ(grid.DBFieldGridDefs()->Count(), 3);
  EXPECT_EQ(grid.DBFieldGridDefs()->Items(2)->Items()->Count(), 0);
  CallBuiltin("TDBFieldGrid.ClearDBFieldGridDefs", {g});
  EXPECT_EQ(grid.DBFieldGridDefs()->Count(), 0);
}

}  // namespace
