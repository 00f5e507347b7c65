// Macro bindings of the RX edit controls: the edit with a button, the date,
// number, calculator and currency edits, the file-name and directory edits.
#include "bindings/s_rxctrl.h"

#include "bindings/bindkit.h"
#include "macro/compiler/funlist.h"
#include "platform/dbctrls/rxdbctrl.h"
#include "platform/packs/rx/curredit.h"
#include "platform/packs/rx/tooledit.h"

using namespace bind;

namespace {

// The date and number names serve the data-aware date and calculator edits
// too, which the class library builds on its data edit instead: the object
// passes as either kind.
void DateGet(Variant* stack, std::int32_t*, TExtraParams* x) {
  Prop p(stack, x);
  // The first cast gives null for an object of another class, which leads to the data-aware
  // branch. Wrapping the result in Date marks it as a date for the Variant, to match the row's
  // "date" type, where ValueGet stores a plain number.
  if (auto* e = CastOrNil<TCustomDateEdit>(p.Object())) p.Value() = To(Date{e->Date()});
  else p.Value() = To(Date{p.Self<TDBDateEdit>()->Date()});
}
void DateSet(Variant* stack, std::int32_t*, TExtraParams* x) {
  Prop p(stack, x);
  // The setter must accept the same two kinds of object as DateGet, or a date could be read from
  // an edit but not written back.
  if (auto* e = CastOrNil<TCustomDateEdit>(p.Object())) {
    e->SetDate(p.Value().AsDate());
  } else {
    // Reached when the object is no TCustomDateEdit; Self then takes it as the data-aware edit.
    auto* d = p.Self<TDBDateEdit>();
    d->SetDate(p.Value().AsDate());
  }
}
void ValueGet(Variant* stack, std::int32_t*, TExtraParams* x) {
  Prop p(stack, x);
  // TRxCalcEdit and TCurrencyEdit take the first branch, being number edits, and TRxDBCalcEdit
  // takes the second.
  if (auto* e = CastOrNil<TCustomNumEdit>(p.Object())) p.Value() = Variant(e->Value());
  else p.Value() = Variant(p.Self<TRxDBCalcEdit>()->Value());
}
void ValueSet(Variant* stack, std::int32_t*, TExtraParams* x) {
  Prop p(stack, x);
  if (auto* e = CastOrNil<TCustomNumEdit>(p.Object())) {
    // The value is converted to a double here, so an integer 3 from the macro reaches the edit as
    // 3.0.
    e->SetValue(p.Value().AsDouble());
  } else {
    auto* d = p.Self<TRxDBCalcEdit>();
    d->SetValue(p.Value().AsDouble());
  }
}
void AsIntegerGet(Variant* stack, std::int32_t*, TExtraParams* x) {
  Prop p(stack, x);
  // FromInteger makes the Variant an integer, as the row declares, where ValueGet lets the
  // constructor choose from the edit's own type.
  if (auto* e = CastOrNil<TCustomNumEdit>(p.Object())) p.Value() = Variant::FromInteger(e->AsInteger());
  else p.Value() = Variant::FromInteger(p.Self<TRxDBCalcEdit>()->AsInteger());
}
void AsIntegerSet(Variant* stack, std::int32_t*, TExtraParams* x) {
  Prop p(stack, x);
  if (auto* e = CastOrNil<TCustomNumEdit>(p.Object())) {
    // The conversion to an integer happens before the edit sees the value, in both branches alike.
    e->SetAsInteger(p.Value().AsInteger());
  } else {
    auto* d = p.Self<TRxDBCalcEdit>();
    d->SetAsInteger(p.Value().AsInteger());
  }
}

// Serves every edit of this file that has a ReadOnly row; C only selects the class the object is
// taken as.
template <class C>
constexpr Row ReadOnlyRow(const char* name) {
  return PropRow(name, "bool", Get<C, &TCustomEdit::ReadOnly>, Set<C, &TCustomEdit::SetReadOnly>);
}
// Unlike the data-aware edits in s_rxawar.cpp, where the member is written directly, these
// controls are set through SetDirectInput.
template <class C>
constexpr Row DirectInputRow(const char* name) {
  return PropRow(name, "bool", Get<C, &TCustomComboEdit::DirectInput>, Set<C, &TCustomComboEdit::SetDirectInput>);
}
// Used for the button edit and the calculator edit only; the other classes here have no MaxLength
// row.
template <class C>
constexpr Row MaxLengthRow(const char* name) {
  return PropRow(name, "integer", Get<C, &TCustomEdit::MaxLength>, Set<C, &TCustomEdit::SetMaxLength>);
}

// Names registered on a base class cover its descendants, so TDateEdit has no Date row of its own
// and TRxCalcEdit no Value row. "TCurrencyEdit.Value" is separate: it goes straight to
// TCustomNumEdit's accessors and takes no data-aware edit, while "TCustomNumEdit.Value" takes both
// kinds. DefaultExt and InitialDir are plain members, hence the lambdas and SetMember.
const Row kRows[] = {
    // TComboEdit
    PropRow("TComboEdit.EditMask", "string", Get<TComboEdit, &TCustomMaskEdit::EditMask>,
            Set<TComboEdit, &TCustomMaskEdit::SetEditMask>),
    MaxLengthRow<TComboEdit>("TComboEdit.MaxLength"),
    ReadOnlyRow<TComboEdit>("TComboEdit.ReadOnly"),
    DirectInputRow<TComboEdit>("TComboEdit.DirectInput"),
    // TCustomDateEdit, TDateEdit
    PropRow("TCustomDateEdit.Date", "date", DateGet, DateSet),
    ReadOnlyRow<TDateEdit>("TDateEdit.ReadOnly"),
    DirectInputRow<TDateEdit>("TDateEdit.DirectInput"),
    // TCustomNumEdit, TRxCalcEdit, TCurrencyEdit
    PropRow("TCustomNumEdit.AsInteger", "integer", AsIntegerGet, AsIntegerSet),
    PropRow("TCustomNumEdit.Value", "float", ValueGet, ValueSet),
    PropRow("TRxCalcEdit.MinValue", "float", Get<TRxCalcEdit, &TCustomNumEdit::MinValue>,
            Set<TRxCalcEdit, &TCustomNumEdit::SetMinValue>),
    PropRow("TRxCalcEdit.MaxValue", "float", Get<TRxCalcEdit, &TCustomNumEdit::MaxValue>,
            Set<TRxCalcEdit, &TCustomNumEdit::SetMaxValue>),
    MaxLengthRow<TRxCalcEdit>("TRxCalcEdit.MaxLength"),
    ReadOnlyRow<TRxCalcEdit>("TRxCalcEdit.ReadOnly"),
    DirectInputRow<TRxCalcEdit>("TRxCalcEdit.DirectInput"),
    PropRow("TCurrencyEdit.Value", "float", Get<TCurrencyEdit, &TCustomNumEdit::Value>,
            Set<TCurrencyEdit, &TCustomNumEdit::SetValue>),
    // TFilenameEdit
    PropRow("TFilenameEdit.FileName", "string", Get<TFilenameEdit, &TFilenameEdit::FileName>,
            Set<TFilenameEdit, &TFilenameEdit::SetFileName>),
    PropRow("TFilenameEdit.DefaultExt", "string", Get<TFilenameEdit, [](TFilenameEdit* e) { return e->DefaultExt; }>,
            SetMember<TFilenameEdit, &TFilenameEdit::DefaultExt>),
    PropRow("TFilenameEdit.InitialDir", "string", Get<TFilenameEdit, [](TFilenameEdit* e) { return e->InitialDir; }>,
            SetMember<TFilenameEdit, &TFilenameEdit::InitialDir>),
    ReadOnlyRow<TFilenameEdit>("TFilenameEdit.ReadOnly"),
    DirectInputRow<TFilenameEdit>("TFilenameEdit.DirectInput"),
    // TDirectoryEdit
    PropRow("TDirectoryEdit.InitialDir", "string",
            Get<TDirectoryEdit, [](TDirectoryEdit* e) { return e->InitialDir; }>,
            SetMember<TDirectoryEdit, &TDirectoryEdit::InitialDir>),
    ReadOnlyRow<TDirectoryEdit>("TDirectoryEdit.ReadOnly"),
    DirectInputRow<TDirectoryEdit>("TDirectoryEdit.DirectInput"),
};

}  // namespace

// Passes all rows on at once. A name added to kRows must not already be in the list, whichever
// library put it there.
void RegisterRxControlsBindings(TFunList* list, bool /*hostFunctions*/) { RegisterRows(list, kRows); }
