// The pack bindings' own rules, called through the run time's table: index
// guards and their fixed values, object setters that clear links, value
// widths, the stored values of a form storage and the query's macros.
#include <gtest/gtest.h>

#include <memory>

#include "macro/compiler/funlist.h"
#include "macro/runtime/runner.h"
#include "platform/db/datasource.h"
#include "platform/db/rxquery.h"
#include "platform/dbctrls/dbctrls.h"
#include "platform/dbctrls/dbgrids.h"
#include "platform/dbctrls/rxdbctrl.h"
#include "platform/packs/rx/curredit.h"
#include "platform/packs/rx/placemnt.h"
#include "platform/packs/rx/rxcalc.h"
#include "platform/qr/qrctrls.h"
#include "platform/qr/quickrpt.h"
#include "platform/rtl/component.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/graphics.h"
#include "tests/bindings/macrorun.h"

namespace {

class PackProps : public testmacro::MacroRun {
 protected:
  TFunListItem* Item(const char* name) {
    TFunListItem* item = nullptr;
    int index = 0;
    EXPECT_TRUE(runner_->FunList->FindItem(name, item, index)) << name;
    return item;
  }
  // A property read as the run time makes it: object, indices, value slot.
  Variant Get(const char* name, const TObject* o, Variant i = Variant(), Variant j = Variant()) {
    Runner& r = *runner_;
    r.Stack[1] = ObjectToVariant(o);
    r.Stack[2] = i;
    r.Stack[3] = j;
    r.ExtraParams.ObjectSlot = r.ExtraParams.ValueSlot = 1;
    r.ExtraParams.Index1Slot = 2;
    r.ExtraParams.Index2Slot = 3;
    Item(name)->Callback(r.Stack, &r.SP, &r.ExtraParams);
    return r.Stack[1];
  }
  // An assignment: the value, then the object and the indices.
  void Set(const char* name, const TObject* o, const Variant& value, Variant i = Variant()) {
    Runner& r = *runner_;
    r.Stack[1] = value;
    r.Stack[2] = ObjectToVariant(o);
    r.Stack[3] = i;
    r.ExtraParams.ValueSlot = 1;
    r.ExtraParams.ObjectSlot = 2;
    r.ExtraParams.Index1Slot = 3;
    Item(name)->Setter(r.Stack, &r.SP, &r.ExtraParams);
  }
  TComponent owner{nullptr};
};

TEST_F(PackProps, DataGridGuardsAndLinks) {
  auto* grid = new TDBGrid(&owner);
  auto* source = new TDataSource(&owner);
  // No data link: no fields; the count travels as an integer value.
  const Variant count = Get("TCustomDBGrid.FieldCount", grid);
  EXPECT_EQ(count.Type(), varInteger);
  EXPECT_EQ(count.AsInteger(), 0);
  EXPECT_EQ(Get("TCustomDBGrid.Fields", grid, Variant(-1)).AsInteger(), 0);
  EXPECT_EQ(Get("TCustomDBGrid.Fields", grid, Variant(0)).AsInteger(), 0);
  EXPECT_EQ(Get("TCustomDBGrid.SelectedField", grid).AsInteger(), 0);
  // The column collection's own index error.
  const Variant columns = Get("TDBGrid.Columns", grid);
  EXPECT_THROW(Get("TDBGridColumns.Items", VariantToObject(columns), Variant(0)), EListError);
  // A data source, then no object and an object of another class: cleared.
  Set("TDBGrid.DataSource", grid, ObjectToVariant(source));
  EXPECT_EQ(grid->DataSource(), source);
  Set("TDBGrid.DataSource", grid, ObjectToVariant(grid->Font()));
  EXPECT_EQ(grid->DataSource(), nullptr);
  Set("TDBGrid.DataSource", grid, ObjectToVariant(source));
  Set("TDBGrid.DataSource", grid, Variant(0));
  EXPECT_EQ(grid->DataSource(), nullptr);
  // A font cannot be assigned from nothing; the grid keeps its own.
  TFont* own = grid->Font();
  EXPECT_THROW(Set("TDBGrid.Font", grid, Variant(0)), Exception);
  EXPECT_EQ(Get("TDBGrid.Font", grid).AsInteger(), ObjectToVariant(own).AsInteger());
  // Another class's name on this object: the cast error.
  auto* text = new TDBText(&owner);
  EXPECT_THROW(Get("TDBEdit.DataField", text), EInvalidCast);
}

TEST_F(PackProps, UpDownValuesAreSixteenBits) {
  auto* ud = new TUpDown(&owner);
  Set("TUpDown.Max", ud, Variant(32767));
  const Variant max = Get("TUpDown.Max", ud);
  EXPECT_EQ(max.Type(), varSmallint);
  EXPECT_EQ(max.AsInteger(), 32767);
  EXPECT_THROW(Set("TUpDown.Max", ud, Variant(40000)), Exception);
  EXPECT_EQ(ud->Max(), 32767);
  Set("TUpDown.Increment", ud, Variant(100000));
  EXPECT_EQ(Get("TUpDown.Increment", ud).AsInteger(), 100000);
}

TEST_F(PackProps, PageControlWithoutPages) {
  auto* pc = new TPageControl(&owner);
  EXPECT_EQ(Get("TPageControl.PageIndex", pc).AsInteger(), 0);
  EXPECT_EQ(Get("TPageControl.Pages", pc, Variant(0)).AsInteger(), 0);
  Set("TPageControl.PageIndex", pc, Variant(0));
  EXPECT_EQ(pc->ActivePage(), nullptr);
}

TEST_F(PackProps, NotebookPagesByNameAndNumber) {
  auto* nb = new TNotebook(&owner);
  nb->Pages()->Clear();
  for (const char* page : {"one", "two", "three"}) nb->Pages()->Add(page);
  Set("TNotebook.ActivePage", nb, Variant(AnsiString("three")));
  EXPECT_EQ(Get("TNotebook.PageIndex", nb).AsInteger(), 2);
  Set("TNotebook.PageIndex", nb, Variant(3));
  Set("TNotebook.ActivePage", nb, Variant(AnsiString("none")));
  EXPECT_EQ(Get("TNotebook.PageIndex", nb).AsInteger(), 2);
  Set("TNotebook.PageIndex", nb, Variant(0));
  EXPECT_EQ(Get("TNotebook.ActivePage", nb).AsString(), "one");
}

TEST_F(PackProps, FormStorageStoredValues) {
  auto* storage = new TFormStorage(&owner);
  auto* total = static_cast<TStoredValue*>(storage->StoredValues()->Add());
  total->Name = "Total";
  total->Value = Variant(AnsiString("10"));
  EXPECT_EQ(Get("TFormStorage.StoredCount", storage).AsInteger(), 1);
  EXPECT_EQ(Get("TFormStorage.StoredValuesNames", storage, Variant(0)).AsString(), "Total");
  EXPECT_EQ(Get("TFormStorage.StoredValuesNames", storage, Variant(-1)).AsString(), "Out of bounds");
  EXPECT_EQ(Get("TFormStorage.StoredValuesNames", storage, Variant(1)).AsString(), "Out of bounds");
  EXPECT_EQ(Get("TFormStorage.StoredValues", storage, Variant(AnsiString("TOTAL"))).AsString(), "10");
  EXPECT_EQ(Get("TFormStorage.StoredValues", storage, Variant(AnsiString("none"))).AsString(), "Out of bounds");
  // An existing name takes the value as it is; an unknown one adds nothing.
  Set("TFormStorage.StoredValues", storage, Variant(5), Variant(AnsiString("total")));
  EXPECT_EQ(total->Value.Type(), varInteger);
  EXPECT_EQ(Get("TFormStorage.StoredValues", storage, Variant(AnsiString("Total"))).AsString(), "5");
  Set("TFormStorage.StoredValues", storage, Variant(1), Variant(AnsiString("none")));
  EXPECT_EQ(storage->StoredValues()->Count(), 1);
  // The placement names work on the storage.
  Set("TFormPlacement.IniSection", storage, Variant(AnsiString("Main")));
  EXPECT_EQ(Get("TFormPlacement.IniSection", storage).AsString(), "Main");
}

TEST_F(PackProps, CalculatorPrecisionIsAByte) {
  auto* calc = new TRxCalculator(&owner);
  Set("TRxCalculator.Precision", calc, Variant(3));
  const Variant p = Get("TRxCalculator.Precision", calc);
  EXPECT_EQ(p.Type(), varByte);
  EXPECT_EQ(p.AsInteger(), 3);
  EXPECT_THROW(Set("TRxCalculator.Precision", calc, Variant(300)), Exception);
  EXPECT_EQ(calc->Precision, 3);
  Set("TRxCalculator.Value", calc, Variant(2));
  EXPECT_EQ(Get("TRxCalculator.Value", calc).Type(), varDouble);
}

TEST_F(PackProps, QueryMacros) {
  auto* q = new TRxQuery(&owner);
  const Variant none = Get("TRxQuery.MacroCount", q);
  EXPECT_EQ(none.Type(), varWord);
  EXPECT_EQ(none.AsInteger(), 0);
  EXPECT_THROW(Get("TRxQuery.Macros", q, Variant(0)), EListError);
  q->SQL()->SetText("select * from t where %cond");
  EXPECT_EQ(Get("TRxQuery.MacroCount", q).AsInteger(), 1);
  const Variant byName = CallBuiltin("TRxQuery.MacroByName", {ObjectToVariant(q), Variant(AnsiString("cond"))});
  EXPECT_EQ(byName.AsInteger(), Get("TRxQuery.Macros", q, Variant(0)).AsInteger());
  EXPECT_THROW(CallBuiltin("TRxQuery.MacroByName", {ObjectToVariant(q), Variant(AnsiString("x"))}), Exception);
  // ExpandMacros writes nothing: the slot keeps the query.
  EXPECT_EQ(CallBuiltin("TRxQuery.ExpandMacros", {ObjectToVariant(q)}).AsInteger(), ObjectToVariant(q).AsInteger());
}

TEST_F(PackProps, NumberEdits) {
  auto* calc = new TRxCalcEdit(&owner);
  Set("TCustomNumEdit.AsInteger", calc, Variant(5));
  const Variant value = Get("TCustomNumEdit.Value", calc);
  EXPECT_EQ(value.Type(), varDouble);
  EXPECT_DOUBLE_EQ(value.AsDouble(), 5.0);
  EXPECT_THROW(Get("TCurrencyEdit.Value", calc), EInvalidCast);
  // The data-aware calculator and date edits answer to the same names.
  auto* dbcalc = new TRxDBCalcEdit(&owner);
  Set("TCustomNumEdit.Value", dbcalc, Variant(7.25));
  EXPECT_DOUBLE_EQ(Get("TCustomNumEdit.Value", dbcalc).AsDouble(), 7.25);
  EXPECT_EQ(Get("TCustomNumEdit.AsInteger", dbcalc).AsInteger(), 7);
  auto* dbdate = new TDBDateEdit(&owner);
  EXPECT_EQ(Get("TCustomDateEdit.Date", dbdate).Type(), varDate);
  EXPECT_THROW(Get("TCustomDateEdit.Date", calc), EInvalidCast);
  auto* money = new TCurrencyEdit(&owner);
  Set("TCurrencyEdit.Value", money, Variant(12.5));
  EXPECT_DOUBLE_EQ(Get("TCustomNumEdit.Value", money).AsDouble(), 12.5);
}

TEST_F(PackProps, ReportLinksAndFonts) {
  auto* report = new TQuickRep(&owner);
  auto* text = new TQRDBText(&owner);
  auto* source = new TDataSource(&owner);
  Set("TQRDBText.DataSet", text, ObjectToVariant(source));  // no data set: cleared
  EXPECT_EQ(Get("TQRDBText.DataSet", text).AsInteger(), 0);
  Set("TQuickRep.DataSet", report, Variant(0));
  EXPECT_EQ(Get("TQuickRep.DataSet", report).AsInteger(), 0);
  // The report's own font, the same object at every read.
  const Variant font = Get("TQuickRep.Font", report);
  EXPECT_EQ(font.AsInteger(), Get("TQuickRep.Font", report).AsInteger());
  static_cast<TFont*>(VariantToObject(font))->SetSize(17);
  EXPECT_EQ(report->Font()->Size(), 17);
  // A label of the data kind is a label; a label is no report.
  Set("TQRCustomLabel.Caption", text, Variant(AnsiString("x")));
  EXPECT_EQ(Get("TQRCustomLabel.Caption", text).AsString(), "x");
  auto* label = new TQRLabel(&owner);
  EXPECT_THROW(CallBuiltin("TCustomQuickRep.Preview", {ObjectToVariant(label)}), EInvalidCast);
}

}  // namespace
