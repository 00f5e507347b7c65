// The base-class and form bindings: the registered vocabulary against its
// golden list, the object tests, the running module's own form for Show and
// ShowModal, the cast error of a wrong object leaving the variable as it
// was, and the guarded picture file calls.
#include <gtest/gtest.h>

#include <algorithm>

#include "bindings/bindkit.h"
#include "bindings/s_base.h"
#include "macro/runtime/rres.h"
#include "platform/vcl/graphics.h"
#include "tests/bindings/macrorun.h"

namespace {

// Checks a set of macro bindings at two levels. A plain test compares sorted descriptor texts, so
// registration order is free while a missing, extra or doubled name fails. The fixture tests
// either compile a macro with its form and call its functions by name, or hand arguments straight
// to a registered routine through CallBuiltin. A macro leaves its results as texts in a shared
// note list, read back by position, and requests to the host are looked up by service number.
// Compile has to come before any call into the macro.
std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(BaseBindings, GoldenList) {
  // The first letter tells a property (P), a method (M) or a free function (F); ro and rw tell
  // whether a property can be assigned. The argument and result types are part of the text, so a
  // changed signature fails as surely as a changed name.
  const std::vector<std::string> golden = {
      "P TPicture.Graphic:TGraphic ro",
      "M TPicture.LoadFromFile(string):bool",
      "M TPicture.SaveToFile(string):bool",
      "P TControl.Hint:string rw",
      "P TControl.Enabled:bool rw",
      "P TControl.Left:integer rw",
      "P TControl.Top:integer rw",
      "P TControl.Width:integer rw",
      "P TControl.Height:integer rw",
      "P TControl.ShowHint:bool rw",
      "P TControl.Visible:bool rw",
      "M TControl.Invalidate():integer",
      "M TControl.Update():integer",
      "M TControl.Refresh():integer",
      "P TCollection.Count:integer ro",
      "M TCollection.Clear():integer",
      "M TCollection.Add():integer",
      "M TCollection.Insert(integer):integer",
      "M TCollection.Delete(integer):integer",
      "P TCollectionItem.ID:integer ro",
      "P TCollectionItem.Index:integer rw",
      "P TWinControl.HelpContext:integer rw",
      "M TWinControl.Focused():bool",
      "M TWinControl.SetFocus():integer",
      "P TComponent.Name:string ro",
      "P TComponent.Tag:integer rw",
      "P TCustomForm.ModalResult:integer rw",
      "P TCustomForm.HelpFile:string rw",
      "P TCustomForm.Caption:string rw",
      "P TCustomForm.Font:TFont rw",
      "P TCustomForm.WindowState:integer rw",
      "M TCustomForm.Close():integer",
      "M TCustomForm.Show():integer",
      "M TCustomForm.ShowModal():integer",
      "M TCustomForm.Hide():integer",
      "M TCustomForm.IsActiveControl(TWinControl):bool",
      "F ToComponent(TObject):TComponent",
      "F IsComponent(TObject):bool",
      "F ToObject(string,TObject):TObject",
      "F IsObject(string,TObject):bool",
      "F IsNullObject(TObject):bool",
  };
  // Guards the list itself: a line lost here and in the registration together would still compare
  // equal below.
  EXPECT_EQ(golden.size(), 41u);
  EXPECT_EQ(Sorted(bind::DescribeRegistration(RegisterBaseBindings)), Sorted(golden));
}

// The macro's expected notes depend on these values: both captions are read back, Button1 starts
// at Left 8 so that reading 20 proves the write, and Edit1 serves as the object that is not a
// TButton. Visible is False so that ShowIt starts from a hidden form.
const char* const kBaseForm =
    "object MainForm: TForm\n"
    "  Left = 100\n  Top = 100\n  ClientWidth = 300\n  ClientHeight = 160\n"
    "  Caption = 'Base'\n  Visible = False\n"
    "  object Edit1: TEdit\n    Left = 8\n    Top = 8\n    Width = 120\n    Height = 21\n  end\n"
    "  object Button1: TButton\n    Left = 8\n    Top = 40\n    Width = 75\n    Height = 25\n"
    "    Caption = 'OK'\n  end\n"
    "end\n";

// The tests compare notes by position, so adding or moving a Note call means changing the expected
// lists too. The variable state belongs to the module and not to BadCast, which lets State read it
// after BadCast has failed.
const char* const kBaseSource = R"(program("Base", 1)
{
uses form;
var variant kept;
var string state;

extfunc integer Tests(variant ref data)
{
  Note(IsObject("TControl", Button1));
  Note(IsObject("tcontrol", Button1));
  Note(IsObject("TButton", Edit1));
  Note(IsComponent(Button1));
  Note(IsNullObject(Edit1));
  Note(ToComponent(Button1).Name);
  Note(ToObject("TButton", Button1).Caption);
  Button1.Left = 20;
  Note(Button1.Left);
  Button1.Hint = "подсказка";
  Note(Button1.Hint);
  Note(MainForm.Caption);
  MainForm.WindowState = 2;
  Note(MainForm.WindowState);
  MainForm.WindowState = 0;
  Note(Edit1.Name);
  kept = Button1.Invalidate();
  Note(kept);
  NoteObject(Button1);
  return 0;
}

extfunc integer ShowIt(variant ref data)
{
  MainForm.Show();
  Note(MainForm.Visible);
  kept = MainForm.ShowModal();
  Note(kept);
  NoteObject(MainForm);
  MainForm.Hide();
  Note(MainForm.Visible);
  return 0;
}

extfunc integer BadCast()
{
  state = "before";
  state = ToObject("TButton", Edit1).Caption;
  return 0;
}

extfunc integer State(variant ref data)
{
  data = state;
  return 0;
}

main { }
}
)";

class BaseMacro : public testmacro::MacroRun {};

TEST_F(BaseMacro, ObjectTestsAndForwardingMembers) {
  Compile("Base", kBaseSource, kBaseForm);
  Call("Base", "Tests");
  // The second entry is false because IsObject compares class names with case: "TControl" matches
  // Button1 and "tcontrol" does not. The final "true" is no note of the macro; it stands for the
  // reference comparison made below.
  const std::vector<std::string> want = {"true", "false",     "false", "true", "false", "Button1", "OK",
                                         "20",   "подсказка", "Base",  "2",    "Edit1", "true"};
  // A copy, because the list is trimmed below.
  auto notes = testmacro::Notes();
  // Thirteen expected entries against fourteen notes: the last two notes are a pair of references
  // that count as one entry.
  ASSERT_EQ(notes.size(), want.size() + 1);
  // x = obj.Invalidate() gives x the object's reference.
  EXPECT_EQ(notes[notes.size() - 2], notes.back());
  // A reference differs from run to run and can't be listed, so the pair, already compared, gives
  // way to one "true": 14 notes become 12, then 13.
  notes.resize(notes.size() - 2);
  notes.push_back("true");
  EXPECT_EQ(notes, want);
}

TEST_F(BaseMacro, ShowActsOnTheModulesOwnFormAfterService1014) {
  Compile("Base", kBaseSource, kBaseForm);
  Call("Base", "ShowIt");
  // Shown; ShowModal on the visible form did nothing and wrote nothing; hidden.
  const auto& notes = testmacro::Notes();
  ASSERT_EQ(notes.size(), 4u);
  EXPECT_EQ(notes[0], "true");
  // ShowModal left kept holding the form's own reference, the same text that NoteObject writes
  // next.
  EXPECT_EQ(notes[1], notes[2]);
  EXPECT_EQ(notes[3], "false");
  // One request for Show, ShowModal and Hide together, so a second one from the modal call would
  // fail here.
  EXPECT_EQ(HostTexts(1014).size(), 1u);
}

TEST_F(BaseMacro, WrongObjectRaisesTheCastErrorAndLeavesTheVariable) {
  Compile("Base", kBaseSource, kBaseForm);
  try {
    runner_->RunModule("Base", "BadCast");
    // Does not end the test, so the variable is still checked after the try block.
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    // The message is held in the ANSI code page and the literal is UTF-8, hence the conversion.
    // Searching for the part leaves room for other text around it.
    EXPECT_NE(Utf8FromAnsi(e.Message).find(
                  "Ошибка преобразования типов (невозможно преобразовать <TEdit> в <TButton>)"),
              std::string::npos)
        << Utf8FromAnsi(e.Message);
  }
  // The cast fails while the right side is being evaluated, before the assignment, so the first
  // value "before" survives.
  EXPECT_EQ(Call("Base", "State"), "before");
}

TEST_F(BaseMacro, NullObjectInTheObjectTests) {
  // The compiler lets no null literal through a class-typed argument; the
  // routines see the integer 0 when a variable holds no object.
  EXPECT_FALSE(CallBuiltin("IsComponent", {Variant(0)}).AsBoolean());
  EXPECT_TRUE(CallBuiltin("IsNullObject", {Variant(0)}).AsBoolean());
  EXPECT_FALSE(CallBuiltin("IsObject", {Variant("TObject"), Variant(0)}).AsBoolean());
  for (const char* name : {"ToComponent", "ToObject"}) {
    try {
      // ToObject takes the class name ahead of the object, ToComponent the object alone. TObject
      // is the widest class to ask for, so the error comes from the null object and not from a
      // class mismatch.
      if (std::string(name) == "ToObject") CallBuiltin(name, {Variant("TObject"), Variant(0)});
      else CallBuiltin(name, {Variant(0)});
      ADD_FAILURE() << name;
    } catch (const EInvalidCast& e) {
      EXPECT_EQ(e.Message, AnsiString(Rres::ABadCast));
    }
  }
}

TEST_F(BaseMacro, PictureFileErrorsAreReportedThrough1006) {
  TPicture picture;
  const Variant result =
      CallBuiltin("TPicture.LoadFromFile", {ObjectToVariant(&picture), Variant((dir_ / "missing.bmp").string())});
  // The type is checked as well as the value, since a result that was never written could also
  // read as false.
  EXPECT_EQ(result.Type(), varBoolean);
  EXPECT_FALSE(result.AsBoolean());
  // Has to stop the test on failure, because the next line indexes the first text.
  ASSERT_EQ(HostTexts(1006).size(), 1u);
  EXPECT_FALSE(HostTexts(1006)[0].empty());
}

}  // namespace
