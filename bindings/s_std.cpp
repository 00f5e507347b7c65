// Macro bindings of the standard controls and actions.
#include "bindings/s_std.h"

#include "bindings/bindkit.h"
#include "macro/compiler/funlist.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/stdctrls.h"

using namespace bind;

namespace {

// Caption, Text and Font rows of a control class C.
template <class C>
constexpr Row CaptionRow(const char* name) {
  // C is the class the macro object is taken as, while the accessors are named through TControl,
  // so C has to derive from it. The row text is not checked against C: in
  // CaptionRow<TLabel>("TLabel.Caption") the class in the angle brackets and the prefix in the
  // string must be kept in step by hand.
  return PropRow(name, "string", Get<C, &TControl::Caption>, Set<C, &TControl::SetCaption>);
}
// Used for TEdit and TComboBox; TMemo has no such row and offers its content through the TStrings
// of "TMemo.Lines" instead.
template <class C>
constexpr Row TextRow(const char* name) {
  return PropRow(name, "string", Get<C, &TControl::Text>, Set<C, &TControl::SetText>);
}
// Differs from the two string rows in that the value is an object: the setter needs a small
// adapter rather than the plain member function.
template <class C>
constexpr Row FontRow(const char* name) {
  // The lambda receives the value as OrNil<TFont> and passes on its Object pointer. It must stay
  // free of captures, because it is itself a template argument.
  return PropRow(name, "TFont", Get<C, &TControl::Font>, Set<C, [](C* c, OrNil<TFont> f) { c->SetFont(f.Object); }>);
}

// The valid range is 0 to Count - 1: with three items 0 and 2 pass, -1 and 3 fail, and an empty
// list refuses every index. Both Selected callbacks go through this test, so reading and writing
// agree on which indexes exist.
bool InItems(const TCustomListBox* l, int i) { return i >= 0 && i < l->Items()->Count(); }

// Selected[i]: an index outside the items reads false and is not written.
void SelectedGet(Variant* stack, std::int32_t*, TExtraParams* x) {
  // A property frame is built from the stack and the extra parameters alone, which is why the
  // stack-pointer parameter has no name here, while the function callbacks further down hand
  // theirs to Call.
  Prop p(stack, x);
  auto* l = p.Self<TCustomListBox>();
  const int i = p.Index1().AsInteger();
  // The order of the && matters: Selected is asked only about an index that InItems has accepted.
  // With three items, i = 3 stores false without touching the list box's selection.
  p.Value() = Variant(InItems(l, i) && l->Selected(i));
}

// Counterpart of SelectedGet with the same frame; here Value is the input instead of the slot to
// fill.
void SelectedSet(Variant* stack, std::int32_t*, TExtraParams* x) {
  Prop p(stack, x);
  auto* l = p.Self<TCustomListBox>();
  const int i = p.Index1().AsInteger();
  // The value is converted before the index is tested, so the conversion takes place even when the
  // write is then dropped.
  const bool value = p.Value().AsBoolean();
  // An index outside the items ends the call quietly: the macro gets no error and the selection
  // stays as it was.
  if (InItems(l, i)) l->SetSelected(i, value);
}

// A checked cast for macros: the row declares a TObject parameter and a TButton result, so the
// macro compiler sees the same object under the narrower type.
void ToButton(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  // The 1 is the number of arguments and has to match the single "TObject" in the function's row
  // in kRows.
  Call c(stack, sp, x, 1);
  // The returned pointer is dropped on purpose; the call is here for its check of the argument's
  // class and must stay ahead of the assignment, so that a refused argument does not become the
  // result.
  c.Obj<TButton>(0);
  // The argument's own value is passed on, so no new object is made.
  c.Result() = c.Arg(0);
}

// The test that goes with ToButton: it asks about the same class but answers with a bool, so a
// macro can call it first and cast afterwards.
void IsButton(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 1);
  c.Return(Passes<TButton>(c.Arg(0)));
}

// Each row ties a macro name and its type texts to callbacks generated from the class members. A
// PropRow without a Set, such as CanUndo, SelCount or Items, has no write callback; the TStrings
// ones are changed through the object they return. The class given to Get and Set must match the
// name's prefix, though the member may come from an ancestor, as TEdit.MaxLength does from
// TCustomEdit. Parameterless commands use Action and declare "integer"; Execute goes through
// Method because its own bool is the result.
const Row kRows[] = {
    // TLabel
    CaptionRow<TLabel>("TLabel.Caption"),
    PropRow("TLabel.Alignment", "integer", Get<TLabel, &TCustomLabel::Alignment>,
            Set<TLabel, &TCustomLabel::SetAlignment>),
    PropRow("TLabel.Color", "integer", Get<TLabel, &TControl::Color>, Set<TLabel, &TControl::SetColor>),
    FontRow<TLabel>("TLabel.Font"),
    // TButton, TBitBtn
    CaptionRow<TButton>("TButton.Caption"),
    PropRow("TButton.ModalResult", "integer", Get<TButton, &TButton::ModalResult>,
            Set<TButton, &TButton::SetModalResult>),
    FontRow<TButton>("TButton.Font"),
    MethRow("TButton.Click", "integer", "", Action<TButton, &TButton::Click>),
    MethRow("TBitBtn.Click", "integer", "", Action<TBitBtn, &TBitBtn::Click>),
    // TCustomEdit
    PropRow("TCustomEdit.CanUndo", "bool", Get<TCustomEdit, &TCustomEdit::CanUndo>),
    PropRow("TCustomEdit.Modified", "bool", Get<TCustomEdit, &TCustomEdit::Modified>,
            Set<TCustomEdit, &TCustomEdit::SetModified>),
    PropRow("TCustomEdit.SelStart", "integer", Get<TCustomEdit, &TCustomEdit::SelStart>,
            Set<TCustomEdit, &TCustomEdit::SetSelStart>),
    PropRow("TCustomEdit.SelLength", "integer", Get<TCustomEdit, &TCustomEdit::SelLength>,
            Set<TCustomEdit, &TCustomEdit::SetSelLength>),
    PropRow("TCustomEdit.SelText", "string", Get<TCustomEdit, &TCustomEdit::SelText>,
            Set<TCustomEdit, &TCustomEdit::SetSelText>),
    MethRow("TCustomEdit.Clear", "integer", "", Action<TCustomEdit, &TCustomEdit::Clear>),
    MethRow("TCustomEdit.ClearSelection", "integer", "", Action<TCustomEdit, &TCustomEdit::ClearSelection>),
    MethRow("TCustomEdit.ClearUndo", "integer", "", Action<TCustomEdit, &TCustomEdit::ClearUndo>),
    MethRow("TCustomEdit.CopyToClipboard", "integer", "", Action<TCustomEdit, &TCustomEdit::CopyToClipboard>),
    MethRow("TCustomEdit.CutToClipboard", "integer", "", Action<TCustomEdit, &TCustomEdit::CutToClipboard>),
    MethRow("TCustomEdit.PasteFromClipboard", "integer", "", Action<TCustomEdit, &TCustomEdit::PasteFromClipboard>),
    MethRow("TCustomEdit.SelectAll", "integer", "", Action<TCustomEdit, &TCustomEdit::SelectAll>),
    MethRow("TCustomEdit.Undo", "integer", "", Action<TCustomEdit, &TCustomEdit::Undo>),
    // TEdit
    TextRow<TEdit>("TEdit.Text"),
    PropRow("TEdit.MaxLength", "integer", Get<TEdit, &TCustomEdit::MaxLength>,
            Set<TEdit, &TCustomEdit::SetMaxLength>),
    PropRow("TEdit.ReadOnly", "bool", Get<TEdit, &TCustomEdit::ReadOnly>, Set<TEdit, &TCustomEdit::SetReadOnly>),
    FontRow<TEdit>("TEdit.Font"),
    // TMemo
    PropRow("TMemo.Lines", "TStrings", Get<TMemo, &TCustomMemo::Lines>),
    PropRow("TMemo.MaxLength", "integer", Get<TMemo, &TCustomEdit::MaxLength>,
            Set<TMemo, &TCustomEdit::SetMaxLength>),
    PropRow("TMemo.ReadOnly", "bool", Get<TMemo, &TCustomEdit::ReadOnly>, Set<TMemo, &TCustomEdit::SetReadOnly>),
    FontRow<TMemo>("TMemo.Font"),
    // TCheckBox
    PropRow("TCheckBox.Checked", "bool", Get<TCheckBox, &TCustomCheckBox::Checked>,
            Set<TCheckBox, &TCustomCheckBox::SetChecked>),
    CaptionRow<TCheckBox>("TCheckBox.Caption"),
    PropRow("TCheckBox.State", "integer", Get<TCheckBox, &TCustomCheckBox::State>,
            Set<TCheckBox, &TCustomCheckBox::SetState>),
    FontRow<TCheckBox>("TCheckBox.Font"),
    // TRadioButton
    PropRow("TRadioButton.Checked", "bool", Get<TRadioButton, &TRadioButton::Checked>,
            Set<TRadioButton, &TRadioButton::SetChecked>),
    CaptionRow<TRadioButton>("TRadioButton.Caption"),
    FontRow<TRadioButton>("TRadioButton.Font"),
    // TCustomListBox, TListBox
    PropRow("TCustomListBox.Items", "TStrings", Get<TCustomListBox, &TCustomListBox::Items>),
    PropRow("TCustomListBox.ItemIndex", "integer", Get<TCustomListBox, &TCustomListBox::ItemIndex>,
            Set<TCustomListBox, &TCustomListBox::SetItemIndex>),
    PropRow("TCustomListBox.SelCount", "integer", Get<TCustomListBox, &TCustomListBox::SelCount>),
    IdxRow("TCustomListBox.Selected", "bool", "integer", SelectedGet, SelectedSet),
    MethRow("TCustomListBox.Clear", "integer", "", Action<TCustomListBox, &TCustomListBox::Clear>),
    PropRow("TListBox.MultiSelect", "bool", Get<TListBox, &TCustomListBox::MultiSelect>,
            Set<TListBox, &TCustomListBox::SetMultiSelect>),
    FontRow<TListBox>("TListBox.Font"),
    // TCustomComboBox, TComboBox
    PropRow("TCustomComboBox.Items", "TStrings", Get<TCustomComboBox, &TCustomComboBox::Items>),
    PropRow("TCustomComboBox.ItemIndex", "integer", Get<TCustomComboBox, &TCustomComboBox::ItemIndex>,
            Set<TCustomComboBox, &TCustomComboBox::SetItemIndex>),
    PropRow("TCustomComboBox.SelStart", "integer", Get<TCustomComboBox, &TCustomComboBox::SelStart>,
            Set<TCustomComboBox, &TCustomComboBox::SetSelStart>),
    PropRow("TCustomComboBox.SelLength", "integer", Get<TCustomComboBox, &TCustomComboBox::SelLength>,
            Set<TCustomComboBox, &TCustomComboBox::SetSelLength>),
    PropRow("TCustomComboBox.SelText", "string", Get<TCustomComboBox, &TCustomComboBox::SelText>,
            Set<TCustomComboBox, &TCustomComboBox::SetSelText>),
    MethRow("TCustomComboBox.Clear", "integer", "", Action<TCustomComboBox, &TCustomComboBox::Clear>),
    MethRow("TCustomComboBox.SelectAll", "integer", "", Action<TCustomComboBox, &TCustomComboBox::SelectAll>),
    TextRow<TComboBox>("TComboBox.Text"),
    PropRow("TComboBox.MaxLength", "integer", Get<TComboBox, &TCustomComboBox::MaxLength>,
            Set<TComboBox, &TCustomComboBox::SetMaxLength>),
    FontRow<TComboBox>("TComboBox.Font"),
    // TGroupBox, TRadioGroup, TPanel
    FontRow<TGroupBox>("TGroupBox.Font"),
    PropRow("TRadioGroup.Items", "TStrings", Get<TRadioGroup, &TCustomRadioGroup::Items>),
    PropRow("TRadioGroup.ItemIndex", "integer", Get<TRadioGroup, &TCustomRadioGroup::ItemIndex>,
            Set<TRadioGroup, &TCustomRadioGroup::SetItemIndex>),
    CaptionRow<TRadioGroup>("TRadioGroup.Caption"),
    FontRow<TRadioGroup>("TRadioGroup.Font"),
    FontRow<TPanel>("TPanel.Font"),
    // TCustomAction
    PropRow("TCustomAction.Caption", "string", Get<TCustomAction, &TCustomAction::Caption>,
            Set<TCustomAction, &TCustomAction::SetCaption>),
    PropRow("TCustomAction.Hint", "string", Get<TCustomAction, &TCustomAction::Hint>,
            Set<TCustomAction, &TCustomAction::SetHint>),
    PropRow("TCustomAction.Checked", "bool", Get<TCustomAction, &TCustomAction::Checked>,
            Set<TCustomAction, &TCustomAction::SetChecked>),
    PropRow("TCustomAction.Enabled", "bool", Get<TCustomAction, &TCustomAction::Enabled>,
            Set<TCustomAction, &TCustomAction::SetEnabled>),
    PropRow("TCustomAction.HelpContext", "integer", Get<TCustomAction, &TCustomAction::HelpContext>,
            Set<TCustomAction, &TCustomAction::SetHelpContext>),
    PropRow("TCustomAction.Visible", "bool", Get<TCustomAction, &TCustomAction::Visible>,
            Set<TCustomAction, &TCustomAction::SetVisible>),
    MethRow("TCustomAction.Execute", "bool", "",
            Method<TCustomAction, [](TCustomAction* a) { return a->Execute(); }>),
    // Button tests
    FuncRow("ToButton", "TButton", "TObject", ToButton),
    FuncRow("IsButton", "bool", "TObject", IsButton),
};

}  // namespace

// The flag is ignored, so the same rows are entered whether or not the host's functions are
// wanted. The array is passed whole: a new binding needs only its row in kRows, with no count to
// adjust.
void RegisterStandardBindings(TFunList* list, bool /*hostFunctions*/) { RegisterRows(list, kRows); }
