// Macro bindings of the data-aware controls: the data grid with its columns,
// the navigator, the single-field controls and the control grid.
#include "bindings/s_dctrl.h"

#include "bindings/bindkit.h"
#include "macro/compiler/funlist.h"
#include "platform/db/datasource.h"
#include "platform/db/fields.h"
#include "platform/dbctrls/dbcgrids.h"
#include "platform/dbctrls/dbctrls.h"
#include "platform/dbctrls/dbgrids.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/stdctrls.h"

using namespace bind;

namespace {

// The data source link of a control class C: a value that is no data source
// clears the link without an error.
template <class C>
constexpr Row DataSourceRow(const char* name) {
  // SetDataSource is called with the pointer held in the wrapper, so the row needs a lambda where
  // a plain member pointer serves elsewhere. OrNil gives a null Object for a value of another
  // class, and that null is what reaches the control and clears its link.
  return PropRow(name, "TDataSource", Get<C, &C::DataSource>,
                 Set<C, [](C* c, OrNil<TDataSource> d) { c->SetDataSource(d.Object); }>);
}
// The column name a single-field control is bound to, as text. C must offer both DataField and
// SetDataField, or the row does not compile.
template <class C>
constexpr Row DataFieldRow(const char* name) {
  // The setter is the control's own member, so a name is handed on unchecked here; whatever the
  // control does with an unknown field name is what the macro sees.
  return PropRow(name, "string", Get<C, &C::DataField>, Set<C, &C::SetDataField>);
}
// The field object behind a control. No setter is passed: a macro changes the field through the
// control's DataField or DataSource row instead.
template <class C>
constexpr Row FieldRow(const char* name) {
  return PropRow(name, "TField", Get<C, &C::Field>);
}
// Used for the editing controls; TDBText has no such row. C must offer both ReadOnly and
// SetReadOnly.
template <class C>
constexpr Row ReadOnlyRow(const char* name) {
  return PropRow(name, "bool", Get<C, &C::ReadOnly>, Set<C, &C::SetReadOnly>);
}
// The control's own font; the setter copies the given font into it (no font
// at all fails with the assignment error).
template <class C>
constexpr Row FontRow(const char* name) {
  // The getter names the TControl member, so C has to derive from TControl, while the setter goes
  // through C. A null font is passed on deliberately: testing for it here would silence the
  // assignment error.
  return PropRow(name, "TFont", Get<C, &TControl::Font>, Set<C, [](C* c, OrNil<TFont> f) { c->SetFont(f.Object); }>);
}

// The field count travels as an integer value under the registered type string.
void FieldCountGet(Variant* stack, std::int32_t*, TExtraParams* x) {
  // Prop needs only the stack and the extra parameters, so the stack pointer argument stays
  // unnamed.
  Prop p(stack, x);
  // A grid with three fields yields the integer 3, not the text "3", although the row for this
  // getter declares "string".
  p.Value() = Variant::FromInteger(p.Self<TCustomDBGrid>()->FieldCount());
}

// Each row ties a macro name and its type strings to the accessors. The strings and the template
// arguments are separate, so a change to one has to be made in the other by hand; the C++ compiler
// does not compare them. Rows without a Set argument give the macro no way to assign. Where a
// member is declared in a base class, the first template argument still names the registered
// class, as in TDBGrid.Columns, which reads TCustomDBGrid::Columns through a TDBGrid.
const Row kRows[] = {
    // TCustomDBGrid
    PropRow("TCustomDBGrid.SelectedField", "TField", Get<TCustomDBGrid, &TCustomDBGrid::SelectedField>,
            Set<TCustomDBGrid, [](TCustomDBGrid* g, OrNil<TField> f) { g->SetSelectedField(f.Object); }>),
    PropRow("TCustomDBGrid.FieldCount", "string", FieldCountGet),
    IdxRow("TCustomDBGrid.Fields", "TField", "integer", GetIdx<TCustomDBGrid, &TCustomDBGrid::Fields>),
    // TDBGridColumns, TColumn
    IdxRow("TDBGridColumns.Items", "TColumn", "integer", GetIdx<TDBGridColumns, &TDBGridColumns::Items>),
    PropRow("TColumn.FieldName", "string", Get<TColumn, &TColumn::FieldName>, Set<TColumn, &TColumn::SetFieldName>),
    PropRow("TColumn.Field", "TField", Get<TColumn, &TColumn::Field>),
    PropRow("TColumn.ReadOnly", "bool", Get<TColumn, &TColumn::ReadOnly>, Set<TColumn, &TColumn::SetReadOnly>),
    PropRow("TColumn.Visible", "bool", Get<TColumn, &TColumn::Visible>, Set<TColumn, &TColumn::SetVisible>),
    PropRow("TColumn.Width", "integer", Get<TColumn, &TColumn::Width>, Set<TColumn, &TColumn::SetWidth>),
    // TDBGrid
    PropRow("TDBGrid.Columns", "TDBGridColumns", Get<TDBGrid, &TCustomDBGrid::Columns>),
    PropRow("TDBGrid.DataSource", "TDataSource", Get<TDBGrid, &TCustomDBGrid::DataSource>,
            Set<TDBGrid, [](TDBGrid* g, OrNil<TDataSource> d) { g->SetDataSource(d.Object); }>),
    PropRow("TDBGrid.ReadOnly", "bool", Get<TDBGrid, &TCustomDBGrid::ReadOnly>,
            Set<TDBGrid, &TCustomDBGrid::SetReadOnly>),
    FontRow<TDBGrid>("TDBGrid.Font"),
    // TDBNavigator
    DataSourceRow<TDBNavigator>("TDBNavigator.DataSource"),
    // TDBText
    DataSourceRow<TDBText>("TDBText.DataSource"),
    DataFieldRow<TDBText>("TDBText.DataField"),
    FieldRow<TDBText>("TDBText.Field"),
    FontRow<TDBText>("TDBText.Font"),
    // TDBEdit
    DataSourceRow<TDBEdit>("TDBEdit.DataSource"),
    DataFieldRow<TDBEdit>("TDBEdit.DataField"),
    FieldRow<TDBEdit>("TDBEdit.Field"),
    ReadOnlyRow<TDBEdit>("TDBEdit.ReadOnly"),
    FontRow<TDBEdit>("TDBEdit.Font"),
    // TDBListBox
    DataSourceRow<TDBListBox>("TDBListBox.DataSource"),
    DataFieldRow<TDBListBox>("TDBListBox.DataField"),
    FieldRow<TDBListBox>("TDBListBox.Field"),
    ReadOnlyRow<TDBListBox>("TDBListBox.ReadOnly"),
    PropRow("TDBListBox.Items", "TStrings", Get<TDBListBox, &TCustomListBox::Items>),
    FontRow<TDBListBox>("TDBListBox.Font"),
    // TDBComboBox
    DataSourceRow<TDBComboBox>("TDBComboBox.DataSource"),
    DataFieldRow<TDBComboBox>("TDBComboBox.DataField"),
    FieldRow<TDBComboBox>("TDBComboBox.Field"),
    ReadOnlyRow<TDBComboBox>("TDBComboBox.ReadOnly"),
    PropRow("TDBComboBox.Items", "TStrings", Get<TDBComboBox, &TCustomComboBox::Items>),
    FontRow<TDBComboBox>("TDBComboBox.Font"),
    // TDBCheckBox
    DataSourceRow<TDBCheckBox>("TDBCheckBox.DataSource"),
    DataFieldRow<TDBCheckBox>("TDBCheckBox.DataField"),
    FieldRow<TDBCheckBox>("TDBCheckBox.Field"),
    ReadOnlyRow<TDBCheckBox>("TDBCheckBox.ReadOnly"),
    FontRow<TDBCheckBox>("TDBCheckBox.Font"),
    PropRow("TDBCheckBox.Checked", "bool", Get<TDBCheckBox, &TCustomCheckBox::Checked>,
            Set<TDBCheckBox, &TCustomCheckBox::SetChecked>),
    PropRow("TDBCheckBox.State", "integer", Get<TDBCheckBox, &TCustomCheckBox::State>,
            Set<TDBCheckBox, &TCustomCheckBox::SetState>),
    // TDBRadioGroup
    DataSourceRow<TDBRadioGroup>("TDBRadioGroup.DataSource"),
    DataFieldRow<TDBRadioGroup>("TDBRadioGroup.DataField"),
    FieldRow<TDBRadioGroup>("TDBRadioGroup.Field"),
    ReadOnlyRow<TDBRadioGroup>("TDBRadioGroup.ReadOnly"),
    PropRow("TDBRadioGroup.Items", "TStrings", Get<TDBRadioGroup, &TCustomRadioGroup::Items>),
    PropRow("TDBRadioGroup.Values", "TStrings", Get<TDBRadioGroup, &TDBRadioGroup::Values>),
    FontRow<TDBRadioGroup>("TDBRadioGroup.Font"),
    // TDBCtrlGrid
    DataSourceRow<TDBCtrlGrid>("TDBCtrlGrid.DataSource"),
    FontRow<TDBCtrlGrid>("TDBCtrlGrid.Font"),
};

}  // namespace

// The whole table goes in whatever the flag says, so a row added to kRows is registered without a
// change here.
void RegisterDataControlsBindings(TFunList* list, bool /*hostFunctions*/) { RegisterRows(list, kRows); }
