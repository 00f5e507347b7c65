// Macro bindings of the image, the mask edit, the check-list box and the
// charts (panels, series, titles and legend).
#include "bindings/s_add.h"

#include <memory>

#include "bindings/bindkit.h"
#include "macro/compiler/funlist.h"
#include "platform/packs/chart/chart.h"
#include "platform/packs/chart/series.h"
#include "platform/packs/chart/teengine.h"
#include "platform/vcl/checklst.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/mask.h"

using namespace bind;

namespace {

// Makes the Font row for a control whose font is the one of TControl; the mask edit and the
// check-list box use it. The chart shape and the chart titles have Font members of their own and
// so write their rows out in the table.
template <class C>
constexpr Row FontRow(const char* name) {
  // The script's value arrives wrapped in OrNil, and the lambda unpacks its Object for SetFont.
  // The lambda captures nothing, which is what allows it to be a template argument.
  return PropRow(name, "TFont", Get<C, &TControl::Font>, Set<C, [](C* c, OrNil<TFont> f) { c->SetFont(f.Object); }>);
}

// Valid indexes run from 0 to Count - 1: with three items 0, 1 and 2 pass, while -1 and 3 do not.
// An empty list refuses every index.
bool InItems(const TCheckListBox* l, int i) { return i >= 0 && i < l->Items()->Count(); }

// Checked[i] and State[i]: an index outside the items reads false / 0 and is
// not written.
void CheckedGet(Variant* stack, std::int32_t*, TExtraParams* x) {
  // Prop gives access to the object, the index and the value of an indexed property. The getters
  // and setters below all start this way and differ only in what they do with the value.
  Prop p(stack, x);
  auto* l = p.Self<TCheckListBox>();
  const int i = p.Index1().AsInteger();
  // The order of the two operands matters: && stops at a bad index, so the control is never asked
  // about an item it does not have.
  p.Value() = Variant(InItems(l, i) && l->Checked(i));
}
// The setter returns nothing to the macro, so a write to a bad index passes silently. A macro that
// needs to know has to compare its index with the item count first.
void CheckedSet(Variant* stack, std::int32_t*, TExtraParams* x) {
  Prop p(stack, x);
  auto* l = p.Self<TCheckListBox>();
  const int i = p.Index1().AsInteger();
  // Leaves before the value is read, so with a bad index the value is not even converted to a
  // boolean.
  if (!InItems(l, i)) return;
  l->SetChecked(i, p.Value().AsBoolean());
}
// Returns the state as a number that matches the constants cbUnchecked 0, cbChecked 1 and cbGrayed
// 2. A bad index also gives 0, so the macro cannot tell it from an unchecked item.
void StateGet(Variant* stack, std::int32_t*, TExtraParams* x) {
  Prop p(stack, x);
  auto* l = p.Self<TCheckListBox>();
  const int i = p.Index1().AsInteger();
  // The conditional guards State in the same way as the && in CheckedGet: the control is asked
  // only after the index has passed.
  p.Value() = Variant::FromInteger(InItems(l, i) ? static_cast<std::int32_t>(l->State(i)) : 0);
}
// A state outside unchecked, checked and grayed is refused (nothing changes).
void StateSet(Variant* stack, std::int32_t*, TExtraParams* x) {
  // Two tests stand before the write, first the index and then the state; failing either one ends
  // the call without an error.
  Prop p(stack, x);
  auto* l = p.Self<TCheckListBox>();
  const int i = p.Index1().AsInteger();
  if (!InItems(l, i)) return;
  // Kept as a plain integer until its range has been checked, because the macro may pass any
  // number.
  const int state = p.Value().AsInteger();
  // The bounds are those of the three check box states: 2 goes through as grayed, while 3 and -1
  // are dropped. The cast below checks nothing by itself, so a new state would need this limit
  // raised.
  if (state < 0 || state > 2) return;
  l->SetState(i, static_cast<TCheckBoxState>(state));
}

// PrinterSetup: the printer set-up dialog on the current printer; true when
// the user confirmed it.
void PrinterSetup(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  // The last argument is the number of parameters, 0 here, and has to agree with the empty
  // parameter list in the method's row.
  Call c(stack, sp, x, 0);
  // The result is not used: the dialog gets nothing from the chart.
  c.Self<TCustomTeePanel>();
  // Created without an owner, so the unique_ptr alone frees the dialog, also when Execute throws.
  auto dialog = std::make_unique<TPrinterSetupDialog>(nullptr);
  // The dialog's own answer goes back to the macro unchanged, so cancelling gives false.
  c.Return(dialog->Execute());
}

// The chart's save operations: false, with the error kept through the host,
// when the file cannot be written.
template <void (TCustomTeePanel::*Save)(const AnsiString&)>
void SaveChart(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  // The save method is a template parameter, so each of the three file formats gets its own
  // function with the plain signature that the row table needs. The single parameter is the file
  // name.
  Call c(stack, sp, x, 1);
  // Fetched outside the guarded part, so an error raised here is not turned into the result false.
  TCustomTeePanel* chart = c.Self<TCustomTeePanel>();
  // Guard runs the lambda and answers with the second argument, false, when it fails. The lambda
  // captures by reference, which is enough because it runs while this call is still active.
  // Reading the file name is inside the guard too.
  c.Guard(
      [&] {
        (chart->*Save)(c.Str(0));
        // Reached only when the save has returned normally, so true means that it raised no error.
        c.Return(true);
      },
      Variant(false));
}

// Each row ties a macro name to its type names and handlers. The type strings are written by hand
// and must fit the C++ side: AddXY takes two numbers, a text and an integer, so its row says
// "float,float,string,integer". A property row without a setter, such as TImage.Picture, gives the
// macro no way to assign it. Plain data members such as Zoomed are read through a lambda and
// written through SetMember, since they have no accessor functions. Rows with Action declare an
// integer result although they are commands. New rows change the order in which the names are
// registered.
const Row kRows[] = {
    // TImage
    PropRow("TImage.Picture", "TPicture", Get<TImage, &TImage::Picture>),
    // TCustomMaskEdit, TMaskEdit
    PropRow("TCustomMaskEdit.EditText", "string", Get<TCustomMaskEdit, &TCustomMaskEdit::EditText>,
            Set<TCustomMaskEdit, &TCustomMaskEdit::SetEditText>),
    PropRow("TCustomMaskEdit.IsMasked", "bool", Get<TCustomMaskEdit, &TCustomMaskEdit::IsMasked>),
    PropRow("TCustomMaskEdit.Text", "string", Get<TCustomMaskEdit, &TControl::Text>,
            Set<TCustomMaskEdit, &TControl::SetText>),
    PropRow("TMaskEdit.EditMask", "string", Get<TMaskEdit, &TCustomMaskEdit::EditMask>,
            Set<TMaskEdit, &TCustomMaskEdit::SetEditMask>),
    PropRow("TMaskEdit.MaxLength", "integer", Get<TMaskEdit, &TCustomEdit::MaxLength>,
            Set<TMaskEdit, &TCustomEdit::SetMaxLength>),
    PropRow("TMaskEdit.ReadOnly", "bool", Get<TMaskEdit, &TCustomEdit::ReadOnly>,
            Set<TMaskEdit, &TCustomEdit::SetReadOnly>),
    FontRow<TMaskEdit>("TMaskEdit.Font"),
    // TCheckListBox
    IdxRow("TCheckListBox.Checked", "bool", "integer", CheckedGet, CheckedSet),
    IdxRow("TCheckListBox.State", "integer", "integer", StateGet, StateSet),
    FontRow<TCheckListBox>("TCheckListBox.Font"),
    // TCustomTeePanel
    PropRow("TCustomTeePanel.View3D", "bool", Get<TCustomTeePanel, &TCustomTeePanel::View3D>,
            Set<TCustomTeePanel, &TCustomTeePanel::SetView3D>),
    PropRow("TCustomTeePanel.PrintResolution", "integer",
            Get<TCustomTeePanel, [](TCustomTeePanel* t) { return t->PrintResolution; }>,
            SetMember<TCustomTeePanel, &TCustomTeePanel::PrintResolution>),
    PropRow("TCustomTeePanel.PrintProportional", "bool",
            Get<TCustomTeePanel, [](TCustomTeePanel* t) { return t->PrintProportional; }>,
            SetMember<TCustomTeePanel, &TCustomTeePanel::PrintProportional>),
    PropRow("TCustomTeePanel.Monochrome", "bool", Get<TCustomTeePanel, &TCustomTeePanel::Monochrome>,
            Set<TCustomTeePanel, &TCustomTeePanel::SetMonochrome>),
    MethRow("TCustomTeePanel.Print", "integer", "", Action<TCustomTeePanel, &TCustomTeePanel::Print>),
    MethRow("TCustomTeePanel.PrinterSetup", "bool", "", PrinterSetup),
    MethRow("TCustomTeePanel.PrintLandscape", "integer", "",
            Action<TCustomTeePanel, &TCustomTeePanel::PrintLandscape>),
    MethRow("TCustomTeePanel.PrintPortrait", "integer", "", Action<TCustomTeePanel, &TCustomTeePanel::PrintPortrait>),
    MethRow("TCustomTeePanel.SaveToBitmapFile", "bool", "string", SaveChart<&TCustomTeePanel::SaveToBitmapFile>),
    MethRow("TCustomTeePanel.SaveToMetafile", "bool", "string", SaveChart<&TCustomTeePanel::SaveToMetafile>),
    MethRow("TCustomTeePanel.SaveToMetafileEnh", "bool", "string", SaveChart<&TCustomTeePanel::SaveToMetafileEnh>),
    // TCustomTeePanelExtended
    PropRow("TCustomTeePanelExtended.Zoomed", "bool",
            Get<TCustomTeePanelExtended, [](TCustomTeePanelExtended* t) { return t->Zoomed; }>,
            SetMember<TCustomTeePanelExtended, &TCustomTeePanelExtended::Zoomed>),
    PropRow("TCustomTeePanelExtended.AllowZoom", "bool",
            Get<TCustomTeePanelExtended, &TCustomTeePanelExtended::AllowZoom>,
            Set<TCustomTeePanelExtended, &TCustomTeePanelExtended::SetAllowZoom>),
    MethRow("TCustomTeePanelExtended.UndoZoom", "integer", "",
            Action<TCustomTeePanelExtended, &TCustomTeePanelExtended::UndoZoom>),
    // TCustomAxisPanel
    PropRow("TCustomAxisPanel.MaxPointsPerPage", "integer",
            Get<TCustomAxisPanel, &TCustomAxisPanel::MaxPointsPerPage>,
            Set<TCustomAxisPanel, &TCustomAxisPanel::SetMaxPointsPerPage>),
    PropRow("TCustomAxisPanel.Page", "integer", Get<TCustomAxisPanel, &TCustomAxisPanel::Page>,
            Set<TCustomAxisPanel, &TCustomAxisPanel::SetPage>),
    MethRow("TCustomAxisPanel.NumPages", "integer", "", Method<TCustomAxisPanel, &TCustomAxisPanel::NumPages>),
    MethRow("TCustomAxisPanel.SeriesCount", "integer", "", Method<TCustomAxisPanel, &TCustomAxisPanel::SeriesCount>),
    IdxRow("TCustomAxisPanel.Series", "TChartSeries", "integer", GetIdx<TCustomAxisPanel, &TCustomAxisPanel::Series>),
    // TCustomChart
    PropRow("TCustomChart.Foot", "TChartTitle", Get<TCustomChart, &TCustomChart::Foot>),
    PropRow("TCustomChart.Title", "TChartTitle", Get<TCustomChart, &TCustomChart::Title>),
    PropRow("TCustomChart.Legend", "TChartLegend", Get<TCustomChart, &TCustomChart::Legend>),
    MethRow("TCustomChart.ZoomPercent", "integer", "float", Method<TCustomChart, &TCustomChart::ZoomPercent>),
    MethRow("TCustomChart.NextPage", "integer", "", Action<TCustomChart, &TCustomChart::NextPage>),
    MethRow("TCustomChart.PreviousPage", "integer", "", Action<TCustomChart, &TCustomChart::PreviousPage>),
    // TChartSeries
    PropRow("TChartSeries.Active", "bool", Get<TChartSeries, &TChartSeries::Active>,
            Set<TChartSeries, &TChartSeries::SetActive>),
    PropRow("TChartSeries.Title", "string", Get<TChartSeries, &TChartSeries::Title>,
            Set<TChartSeries, &TChartSeries::SetTitle>),
    PropRow("TChartSeries.Marks", "TSeriesMarks", Get<TChartSeries, &TChartSeries::Marks>),
    MethRow("TChartSeries.AddNull", "integer", "string", Method<TChartSeries, &TChartSeries::AddNull>),
    MethRow("TChartSeries.AddNullXY", "integer", "float,float,string",
            Method<TChartSeries, &TChartSeries::AddNullXY>),
    MethRow("TChartSeries.Add", "integer", "float,string,integer", Method<TChartSeries, &TChartSeries::Add>),
    MethRow("TChartSeries.AddX", "integer", "float,string,integer", Method<TChartSeries, &TChartSeries::AddX>),
    MethRow("TChartSeries.AddY", "integer", "float,string,integer", Method<TChartSeries, &TChartSeries::AddY>),
    MethRow("TChartSeries.AddXY", "integer", "float,float,string,integer",
            Method<TChartSeries, &TChartSeries::AddXY>),
    MethRow("TChartSeries.Clear", "integer", "", Action<TChartSeries, &TChartSeries::Clear>),
    MethRow("TChartSeries.Count", "integer", "", Method<TChartSeries, &TChartSeries::Count>),
    MethRow("TChartSeries.FillSampleValues", "integer", "integer",
            Method<TChartSeries, [](TChartSeries* s, int n) { s->FillSampleValues(n); }>),
    MethRow("TChartSeries.CheckDataSource", "integer", "", Action<TChartSeries, &TChartSeries::CheckDataSource>),
    MethRow("TCircledSeries.Rotate", "integer", "integer", Method<TCircledSeries, &TCircledSeries::Rotate>),
    PropRow("TChartShape.Font", "TFont", Get<TChartShape, &TChartShape::Font>,
            Set<TChartShape, [](TChartShape* s, OrNil<TFont> f) { s->SetFont(f.Object); }>),
    PropRow("TChartShape.Text", "TStrings", Get<TChartShape, &TChartShape::Text>),
    MethRow("TArrowSeries.AddArrow", "integer", "float,float,float,float,string,integer",
            Method<TArrowSeries, &TArrowSeries::AddArrow>),
    MethRow("TGanttSeries.AddGantt", "integer", "float,float,float,string",
            Method<TGanttSeries, &TGanttSeries::AddGantt>),
    MethRow("TBubbleSeries.AddBubble", "integer", "float,float,float,string,integer",
            Method<TBubbleSeries, &TBubbleSeries::AddBubble>),
    // Titles and legend
    PropRow("TChartFontObject.Font", "TFont", Get<TChartFontObject, &TChartFontObject::Font>,
            Set<TChartFontObject, [](TChartFontObject* o, OrNil<TFont> f) { o->SetFont(f.Object); }>),
    PropRow("TChartTitle.Visible", "bool", Get<TChartTitle, &TChartTitle::Visible>,
            Set<TChartTitle, &TChartTitle::SetVisible>),
    PropRow("TChartTitle.Text", "TStrings", Get<TChartTitle, &TChartTitle::Text>),
    PropRow("TCustomChartLegend.Visible", "bool", Get<TCustomChartLegend, &TCustomChartLegend::Visible>,
            Set<TCustomChartLegend, &TCustomChartLegend::SetVisible>),
};

}  // namespace

// The host-functions flag is ignored: the rows are the same for each setting. RegisterBuiltins
// calls this for the runner and the compiler, so both receive the table in one order, and a name
// already in the list raises the list's error.
void RegisterAdditionalBindings(TFunList* list, bool /*hostFunctions*/) { RegisterRows(list, kRows); }
