// Standard-control bindings: the golden vocabulary, a module form whose
// button's click handler fills its list box from its edit, selections with
// indices out of range, enumerations as ordinals, the button tests and
// methods that write no result.
#include <gtest/gtest.h>

#include <algorithm>

#include "bindings/bindkit.h"
#include "bindings/s_std.h"
#include "macro/runtime/rres.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/stdctrls.h"
#include "tests/bindings/macrorun.h"

namespace {

// Each entry spells one binding in the text form that DescribeRegistration gives, with its type
// and its ro or rw access. A member that is added, dropped, retyped or changed from ro to rw makes
// the comparison fail, so the list must be edited together with RegisterStandardBindings.
TEST(StandardBindings, GoldenList) {
  std::vector<std::string> golden = {
      "P TLabel.Caption:string rw",
      "P TLabel.Alignment:integer rw",
      "P TLabel.Color:integer rw",
      "P TLabel.Font:TFont rw",
      "P TButton.Caption:string rw",
      "P TButton.ModalResult:integer rw",
      "P TButton.Font:TFont rw",
      "M TButton.Click():integer",
      "M TBitBtn.Click():integer",
      "P TCustomEdit.CanUndo:bool ro",
      "P TCustomEdit.Modified:bool rw",
      "P TCustomEdit.SelStart:integer rw",
      "P TCustomEdit.SelLength:integer rw",
      "P TCustomEdit.SelText:string rw",
      "M TCustomEdit.Clear():integer",
      "M TCustomEdit.ClearSelection():integer",
      "M TCustomEdit.ClearUndo():integer",
      "M TCustomEdit.CopyToClipboard():integer",
      "M TCustomEdit.CutToClipboard():integer",
      "M TCustomEdit.PasteFromClipboard():integer",
      "M TCustomEdit.SelectAll():integer",
      "M TCustomEdit.Undo():integer",
      "P TEdit.Text:string rw",
      "P TEdit.MaxLength:integer rw",
      "P TEdit.ReadOnly:bool rw",
      "P TEdit.Font:TFont rw",
      "P TMemo.Lines:TStrings ro",
      "P TMemo.MaxLength:integer rw",
      "P TMemo.ReadOnly:bool rw",
      "P TMemo.Font:TFont rw",
      "P TCheckBox.Checked:bool rw",
      "P TCheckBox.Caption:string rw",
      "P TCheckBox.State:integer rw",
      "P TCheckBox.Font:TFont rw",
      "P TRadioButton.Checked:bool rw",
      "P TRadioButton.Caption:string rw",
      "P TRadioButton.Font:TFont rw",
      "P TCustomListBox.Items:TStrings ro",
      "P TCustomListBox.ItemIndex:integer rw",
      "P TCustomListBox.SelCount:integer ro",
      "I TCustomListBox.Selected[integer]:bool rw",
      "M TCustomListBox.Clear():integer",
      "P TListBox.MultiSelect:bool rw",
      "P TListBox.Font:TFont rw",
      "P TCustomComboBox.Items:TStrings ro",
      "P TCustomComboBox.ItemIndex:integer rw",
      "P TCustomComboBox.SelStart:integer rw",
      "P TCustomComboBox.SelLength:integer rw",
      "P TCustomComboBox.SelText:string rw",
      "M TCustomComboBox.Clear():integer",
      "M TCustomComboBox.SelectAll():integer",
      "P TComboBox.Text:string rw",
      "P TComboBox.MaxLength:integer rw",
      "P TComboBox.Font:TFont rw",
      "P TGroupBox.Font:TFont rw",
      "P TRadioGroup.Items:TStrings ro",
      "P TRadioGroup.ItemIndex:integer rw",
      "P TRadioGroup.Caption:string rw",
      "P TRadioGroup.Font:TFont rw",
      "P TCustomAction.Caption:string rw",
      "P TCustomAction.Hint:string rw",
      "P TCustomAction.Checked:bool rw",
      "P TCustomAction.Enabled:bool rw",
      "P TCustomAction.HelpContext:integer rw",
      "P TCustomAction.Visible:bool rw",
      "M TCustomAction.Execute():bool",
      "P TPanel.Font:TFont rw",
      "F ToButton(TObject):TButton",
      "F IsButton(TObject):bool",
  };
  // This checks the hand-kept list itself, so a new golden line needs this number raised too.
  EXPECT_EQ(golden.size(), 69u);
  auto got = bind::DescribeRegistration(RegisterStandardBindings);
  // Both sides are sorted, so the order of registration is free. A line registered twice still
  // fails, because the vectors keep duplicates.
  std::sort(got.begin(), got.end());
  std::sort(golden.begin(), golden.end());
  EXPECT_EQ(got, golden);
}

// The object names and the OnClick value tie this form to kStdSource: the macro reaches Edit1,
// ListBox1, Button1, Label1 and Check1 by name, and FillClick must stay the name of its event.
// MultiSelect is needed for SelCount to count the selected items.
const char* const kStdForm =
    "object FillForm: TForm\n  Caption = 'Fill'\n  ClientWidth = 320\n  ClientHeight = 200\n"
    "  Visible = False\n"
    "  object Edit1: TEdit\n    Left = 8\n    Top = 8\n    Width = 150\n    Height = 21\n  end\n"
    "  object ListBox1: TListBox\n    Left = 8\n    Top = 40\n    Width = 150\n    Height = 120\n"
    "    MultiSelect = True\n  end\n"
    "  object Button1: TButton\n    Left = 170\n    Top = 8\n    Width = 75\n    Height = 25\n"
    "    Caption = 'Add'\n    OnClick = FillClick\n  end\n"
    "  object Label1: TLabel\n    Left = 170\n    Top = 40\n    Caption = 'L'\n  end\n"
    "  object Check1: TCheckBox\n    Left = 170\n    Top = 70\n    Caption = 'C'\n    AllowGrayed = True\n  end\n"
    "end\n";

// The tests call Fill, Controls and BadButton by name, and the values passed to Note and
// NoteObject are read back in call order. Adding, removing or moving a Note therefore shifts the
// positions that the tests check.
const char* const kStdSource = R"(program("Fill", 1)
{
uses form;
var integer clicks;
var variant kept;

event TNotifyEvent FillClick(TObject Sender)
{
  clicks++;
  ListBox1.Items.Add(Edit1.Text);
  Edit1.Clear();
}

extfunc integer Fill(variant ref data)
{
  Edit1.Text = "первая";
  Button1.Click();
  Edit1.Text = "вторая";
  Button1.Click();
  Note(clicks);
  Note(ListBox1.Items.Count);
  Note(ListBox1.Items.Strings[0]);
  Note(ListBox1.Items.Strings[1]);
  Note(Edit1.Text);
  return 0;
}

extfunc integer Controls(variant ref data)
{
  ListBox1.Items.CommaText = "a,b,c";
  ListBox1.Selected[1] = true;
  ListBox1.Selected[-1] = true;
  ListBox1.Selected[3] = true;
  Note(ListBox1.Selected[1]);
  Note(ListBox1.Selected[-1]);
  Note(ListBox1.Selected[3]);
  Note(ListBox1.SelCount);
  Label1.Alignment = 2;
  Note(Label1.Alignment);
  Check1.State = 2;
  Note(Check1.State);
  Note(IsButton(Button1));
  Note(IsButton(Edit1));
  Note(ToButton(Button1).Caption);
  kept = Edit1.Clear();
  Note(kept);
  NoteObject(Edit1);
  NoteObject(ListBox1.Items);
  NoteObject(ListBox1.Items);
  return 0;
}

extfunc integer BadButton(variant ref data)
{
  data = ToButton(Edit1).Caption;
  return 0;
}

main { }
}
)";

class StdMacro : public testmacro::MacroRun {};

// Button1.Click runs FillClick synchronously, which adds the edit's text to the list and then
// clears the edit. Two rounds give clicks 2 and Count 2, then the two lines in order. The last
// note is empty because the second click cleared Edit1.
TEST_F(StdMacro, ButtonClickHandlerFillsTheList) {
  Compile("Fill", kStdSource, kStdForm);
  Call("Fill", "Fill");
  const std::vector<std::string> want = {"2", "2", "первая", "вторая", ""};
  EXPECT_EQ(testmacro::Notes(), want);
}

TEST_F(StdMacro, SelectionsOrdinalsAndButtonTests) {
  Compile("Fill", kStdSource, kStdForm);
  Call("Fill", "Controls");
  const auto& n = testmacro::Notes();
  // This must stop the test on a mismatch, since the lines below index up to n[12]. The 13 notes
  // are nine values, the kept result and three object references.
  ASSERT_EQ(n.size(), 13u);
  const std::vector<std::string> head(n.begin(), n.begin() + 9);
  // The list "a,b,c" has indices 0 to 2, so -1 and 3 lie just outside it. Writing them raises
  // nothing, they read back false, and SelCount stays 1, so no other item was selected instead.
  // The two 2s are Alignment and State read back as plain ordinals.
  const std::vector<std::string> want = {"true", "false", "false", "1", "2", "2", "true", "false", "Add"};
  EXPECT_EQ(head, want);
  EXPECT_EQ(n[9], n[10]);   // Clear writes nothing: the edit's reference
  EXPECT_EQ(n[11], n[12]);  // Items read twice: the same list
  // The message is searched for as a part of the error, so text around it does not matter. The
  // resource string is converted to UTF-8 first to match the error text.
  EXPECT_EQ(CallError("Fill", "BadButton").find(Utf8FromAnsi(AnsiString(Rres::ABadCast))) != std::string::npos, true);
}

// The builtins are called directly, without a compiled macro. A TBitBtn passes as a TButton, and
// ToButton hands back the same reference, which is compared by its integer value. A zero reference
// is simply false for IsButton, but ToButton raises on it.
TEST_F(StdMacro, ButtonTestsOnADescendantAndNull) {
  // There is no owner to free the button, so the test deletes it at the end.
  TBitBtn* bit = new TBitBtn(nullptr);
  EXPECT_TRUE(CallBuiltin("IsButton", {ObjectToVariant(bit)}).AsBoolean());
  EXPECT_EQ(CallBuiltin("ToButton", {ObjectToVariant(bit)}).AsInteger(), ObjectToVariant(bit).AsInteger());
  EXPECT_FALSE(CallBuiltin("IsButton", {Variant(0)}).AsBoolean());
  EXPECT_THROW(CallBuiltin("ToButton", {Variant(0)}), EInvalidCast);
  delete bit;
}

}  // namespace
