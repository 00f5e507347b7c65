// Macro bindings of the RX edit controls: the edit with a button, the date,
// number, calculator and currency edits, the file-name and directory edits.
#include "macro/lib/s_rxctrl.h"

#include "macro/compiler/funlist.h"
#include "macro/lib/bindkit.h"
#include "platform/packs/rx/curredit.h"
#include "platform/packs/rx/tooledit.h"

using namespace bind;

namespace {

// ReadOnly is declared in TCustomEdit, so one template serves the five edit classes that list it;
// C is the class the accessors are instantiated for. The name is separate text that nothing here
// compares with C, so a copied row needs both changed, as in
// ReadOnlyRow<TDateEdit>("TDateEdit.ReadOnly").
template <class C>
constexpr Row ReadOnlyRow(const char* name) {
  return PropRow(name, "bool", Get<C, &TCustomEdit::ReadOnly>, Set<C, &TCustomEdit::SetReadOnly>);
}
// Works like ReadOnlyRow, but the accessors come from TCustomComboEdit, so C has to be a class
// that has that base.
template <class C>
constexpr Row DirectInputRow(const char* name) {
  return PropRow(name, "bool", Get<C, &TCustomComboEdit::DirectInput>, Set<C, &TCustomComboEdit::SetDirectInput>);
}
// Instantiated for TComboEdit and TRxCalcEdit alone; the date, file-name and directory edits get
// no MaxLength row.
template <class C>
constexpr Row MaxLengthRow(const char* name) {
  return PropRow(name, "integer", Get<C, &TCustomEdit::MaxLength>, Set<C, &TCustomEdit::SetMaxLength>);
}

// Each row joins a "Class.Property" name and a macro type name to a getter and a setter. Accessors
// inherited from a base are instantiated for the class in the name, which is why Value has one row
// for TCustomNumEdit and another for TCurrencyEdit. The Date row wraps the control's number in
// Date and unwraps Days on writing, so that macros see a date and not a float. DefaultExt and
// InitialDir are plain data members without accessor methods, hence the reading lambda paired with
// SetMember.
const Row kRows[] = {
    // TComboEdit
    PropRow("TComboEdit.EditMask", "string", Get<TComboEdit, &TCustomMaskEdit::EditMask>,
            Set<TComboEdit, &TCustomMaskEdit::SetEditMask>),
    MaxLengthRow<TComboEdit>("TComboEdit.MaxLength"),
    ReadOnlyRow<TComboEdit>("TComboEdit.ReadOnly"),
    DirectInputRow<TComboEdit>("TComboEdit.DirectInput"),
    // TCustomDateEdit, TDateEdit
    PropRow("TCustomDateEdit.Date", "date",
            Get<TCustomDateEdit, [](TCustomDateEdit* e) { return Date{e->Date()}; }>,
            Set<TCustomDateEdit, [](TCustomDateEdit* e, Date d) { e->SetDate(d.Days); }>),
    ReadOnlyRow<TDateEdit>("TDateEdit.ReadOnly"),
    DirectInputRow<TDateEdit>("TDateEdit.DirectInput"),
    // TCustomNumEdit, TRxCalcEdit, TCurrencyEdit
    PropRow("TCustomNumEdit.AsInteger", "integer", Get<TCustomNumEdit, &TCustomNumEdit::AsInteger>,
            Set<TCustomNumEdit, &TCustomNumEdit::SetAsInteger>),
    PropRow("TCustomNumEdit.Value", "float", Get<TCustomNumEdit, &TCustomNumEdit::Value>,
            Set<TCustomNumEdit, &TCustomNumEdit::SetValue>),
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
    PropRow("TFilenameEdit.DefaultExt", "string",
            Get<TFilenameEdit, [](TFilenameEdit* e) { return e->DefaultExt; }>,
            SetMember<TFilenameEdit, &TFilenameEdit::DefaultExt>),
    PropRow("TFilenameEdit.InitialDir", "string",
            Get<TFilenameEdit, [](TFilenameEdit* e) { return e->InitialDir; }>,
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

// The flag is ignored: the same rows are entered with or without host functions. A property added
// to kRows needs no further change here.
void RegisterRxControlsBindings(TFunList* list, bool /*hostFunctions*/) { RegisterRows(list, kRows); }
