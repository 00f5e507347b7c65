// Macro bindings of the RX data-aware classes: the query with macros and the
// data-aware date, calculator and button edits.
#include "bindings/s_rxawar.h"

#include "bindings/bindkit.h"
#include "macro/compiler/funlist.h"
#include "platform/db/datasource.h"
#include "platform/db/fields.h"
#include "platform/db/query.h"
#include "platform/db/rxquery.h"
#include "platform/dbctrls/rxdbctrl.h"

using namespace bind;

namespace {

// MacroCount travels as an unsigned 16-bit value.
void MacroCountGet(Variant* stack, std::int32_t*, TExtraParams* x) {
  Prop p(stack, x);
  // The cast decides which type the Variant takes on; counts up to 65535 keep their value.
  p.Value() = Variant(static_cast<unsigned short>(p.Self<TRxQuery>()->MacroCount()));
}

// ExpandMacros: the query runs its text with every macro replaced by its
// value; the expansion is made here so that a bad macro fails at this call.
// Nothing is written.
void ExpandMacros(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  // The 0 matches the empty parameter list of the row. The expanded text is dropped with the void
  // cast, since the call is made only for the check.
  Call c(stack, sp, x, 0);
  (void)c.Self<TRxQuery>()->ExpandMacros();
}

// Builds the row for one edit class. C is the class the macro name stands for, while the getter
// belongs to TDBEdit, so the three edits share one builder. The setter unwraps the OrNil value and
// hands its Object to SetDataSource.
template <class C>
constexpr Row DataSourceRow(const char* name) {
  return PropRow(name, "TDataSource", Get<C, &TDBEdit::DataSource>,
                 Set<C, [](C* c, OrNil<TDataSource> d) { c->SetDataSource(d.Object); }>);
}
// The field is bound by name, as a string; the object it leads to is read through FieldRow.
template <class C>
constexpr Row DataFieldRow(const char* name) {
  return PropRow(name, "string", Get<C, &TDBEdit::DataField>, Set<C, &TDBEdit::SetDataField>);
}
// There is no setter, as the field object follows from DataSource and DataField. A macro changes
// those two instead.
template <class C>
constexpr Row FieldRow(const char* name) {
  return PropRow(name, "TField", Get<C, &TDBEdit::Field>);
}
template <class C>
constexpr Row ReadOnlyRow(const char* name) {
  return PropRow(name, "bool", Get<C, &TDBEdit::ReadOnly>, Set<C, &TDBEdit::SetReadOnly>);
}
// DirectInput is a plain data member in these classes, so the getter is a lambda and the setter
// writes the member without calling any method.
template <class C>
constexpr Row DirectInputRow(const char* name) {
  return PropRow(name, "bool", Get<C, [](C* e) { return e->DirectInput; }>,
                 SetMember<C, &TRxDBComboEdit::DirectInput>);
}
// The accessors come from TCustomEdit, further up than TDBEdit; only the calculator and button
// edits get this row.
template <class C>
constexpr Row MaxLengthRow(const char* name) {
  return PropRow(name, "integer", Get<C, &TCustomEdit::MaxLength>, Set<C, &TCustomEdit::SetMaxLength>);
}

// The class in angle brackets and the class in the name are not tied together by the builders, so
// both must be changed when a row is copied. The date of TDBDateEdit and the number of
// TRxDBCalcEdit have no rows here: they are reached through "TCustomDateEdit.Date",
// "TCustomNumEdit.Value" and "TCustomNumEdit.AsInteger" in s_rxctrl.cpp.
const Row kRows[] = {
    // TRxQuery
    PropRow("TRxQuery.MacroCount", "integer", MacroCountGet),
    IdxRow("TRxQuery.Macros", "TParam", "integer",
           GetIdx<TRxQuery, [](TRxQuery* q, int i) { return q->Macros()->Items(i); }>),
    MethRow("TRxQuery.MacroByName", "TParam", "string",
            Method<TRxQuery, [](TRxQuery* q, AnsiString name) { return q->MacroByName(name); }>),
    MethRow("TRxQuery.ExpandMacros", "integer", "", ExpandMacros),
    // TDBDateEdit
    ReadOnlyRow<TDBDateEdit>("TDBDateEdit.ReadOnly"),
    DirectInputRow<TDBDateEdit>("TDBDateEdit.DirectInput"),
    DataSourceRow<TDBDateEdit>("TDBDateEdit.DataSource"),
    DataFieldRow<TDBDateEdit>("TDBDateEdit.DataField"),
    FieldRow<TDBDateEdit>("TDBDateEdit.Field"),
    // TRxDBCalcEdit
    PropRow("TRxDBCalcEdit.MinValue", "float", Get<TRxDBCalcEdit, [](TRxDBCalcEdit* e) { return e->MinValue; }>,
            SetMember<TRxDBCalcEdit, &TRxDBCalcEdit::MinValue>),
    PropRow("TRxDBCalcEdit.MaxValue", "float", Get<TRxDBCalcEdit, [](TRxDBCalcEdit* e) { return e->MaxValue; }>,
            SetMember<TRxDBCalcEdit, &TRxDBCalcEdit::MaxValue>),
    MaxLengthRow<TRxDBCalcEdit>("TRxDBCalcEdit.MaxLength"),
    ReadOnlyRow<TRxDBCalcEdit>("TRxDBCalcEdit.ReadOnly"),
    DirectInputRow<TRxDBCalcEdit>("TRxDBCalcEdit.DirectInput"),
    DataSourceRow<TRxDBCalcEdit>("TRxDBCalcEdit.DataSource"),
    DataFieldRow<TRxDBCalcEdit>("TRxDBCalcEdit.DataField"),
    FieldRow<TRxDBCalcEdit>("TRxDBCalcEdit.Field"),
    // TRxDBComboEdit
    MaxLengthRow<TRxDBComboEdit>("TRxDBComboEdit.MaxLength"),
    ReadOnlyRow<TRxDBComboEdit>("TRxDBComboEdit.ReadOnly"),
    DirectInputRow<TRxDBComboEdit>("TRxDBComboEdit.DirectInput"),
    DataSourceRow<TRxDBComboEdit>("TRxDBComboEdit.DataSource"),
    DataFieldRow<TRxDBComboEdit>("TRxDBComboEdit.DataField"),
    FieldRow<TRxDBComboEdit>("TRxDBComboEdit.Field"),
};

}  // namespace

// Enters the whole table in one call; the unnamed flag changes nothing about which rows are
// registered.
void RegisterRxDBAwareBindings(TFunList* list, bool /*hostFunctions*/) { RegisterRows(list, kRows); }
