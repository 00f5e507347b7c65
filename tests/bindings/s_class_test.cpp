// String-list and font bindings: the golden vocabulary, index checks that
// never raise, Find through a by-reference variable, font styles as bit
// masks and the character set as a byte, guarded file calls.
#include <gtest/gtest.h>

#include <algorithm>

#include "bindings/bindkit.h"
#include "bindings/s_class.h"
#include "platform/rtl/stringlist.h"
#include "platform/vcl/graphics.h"
#include "tests/bindings/macrorun.h"

namespace {

// Checks list and font bindings first as a sorted vocabulary and then by running them. Each macro
// test compiles the same module and form, calls one function and compares the notes it left,
// position by position. The lists come from two owners, a memo on the form and the mappings of a
// batch move, so the same bindings run against both. The last test skips the macro and calls the
// routines with objects of the wrong class.
TEST(ClassBindings, GoldenList) {
  std::vector<std::string> golden = {
      "P TStrings.Count:integer ro",
      "P TStrings.CommaText:string rw",
      "P TStrings.Text:string rw",
      "I TStrings.Strings[integer]:string rw",
      "I TStrings.Names[integer]:string ro",
      "I TStrings.Values[string]:string rw",
      "M TStrings.Clear():integer",
      "M TStrings.Add(string):integer",
      "M TStrings.Delete(integer):integer",
      "M TStrings.Insert(integer,string):integer",
      "M TStrings.Exchange(integer,integer):integer",
      "M TStrings.AddStrings(TStrings):integer",
      "M TStrings.SaveToFile(string):bool",
      "M TStrings.LoadFromFile(string):bool",
      "M TStrings.IndexOf(string):integer",
      "M TStrings.Equals(TStrings):bool",
      "P TStringList.Sorted:bool rw",
      "P TStringList.Duplicates:integer rw",
      "M TStringList.Find(string,ref integer):bool",
      "P TFont.Charset:integer rw",
      "P TFont.Color:integer rw",
      "P TFont.Size:integer rw",
      "P TFont.Name:string rw",
      "P TFont.Pitch:integer rw",
      "P TFont.Style:integer rw",
  };
  // Keeps the expected list from shrinking unnoticed along with the registration.
  EXPECT_EQ(golden.size(), 25u);
  auto got = bind::DescribeRegistration(RegisterClassesBindings);
  std::sort(got.begin(), got.end());
  std::sort(golden.begin(), golden.end());
  EXPECT_EQ(got, golden);
}

// Memo1 supplies the list that is edited by index and loaded from a file, Label1 the font. The
// form stays hidden, as nothing here needs it shown.
const char* const kClassForm =
    "object ListForm: TForm\n  Caption = 'Lists'\n  Visible = False\n"
    "  object Memo1: TMemo\n    Left = 8\n    Top = 8\n    Width = 200\n    Height = 80\n  end\n"
    "  object Label1: TLabel\n    Left = 8\n    Top = 100\n    Caption = 'L'\n  end\n"
    "end\n";

// Indexes tries the borders of a three-line list: 3 is one past the end and is refused even for
// Insert, where a plain string list would append. Find starts n at 77 so that a position written
// on a miss can be told from one left alone. The variables are shared by the whole module, so a
// function's notes hold only if it starts from fresh lists.
const char* const kClassSource = R"(program("Lists", 1)
{
uses form;
var TBatchMove bm;
var integer n;
var variant r;

extfunc integer Indexes(variant ref data)
{
  Memo1.Lines.CommaText = "a,b,c";
  Note(Memo1.Lines.Count);
  Note(Memo1.Lines.Strings[3]);
  Note(Memo1.Lines.Strings[-1]);
  Memo1.Lines.Strings[3] = "x";
  Memo1.Lines.Insert(3, "y");
  Note(Memo1.Lines.CommaText);
  Memo1.Lines.Insert(2, "before c");
  Memo1.Lines.Strings[0] = "A";
  Memo1.Lines.Exchange(0, 9);
  Memo1.Lines.Delete(7);
  Note(Memo1.Lines.CommaText);
  r = Memo1.Lines.Delete(0);
  Note(r);
  NoteObject(Memo1.Lines);
  Memo1.Lines.Text = "key=value";
  Note(Memo1.Lines.Names[0]);
  Note(Memo1.Lines.Names[1]);
  Note(Memo1.Lines.Values["key"]);
  bm.Mappings.Text = "key=value";
  bm.Mappings.Values["other"] = "2";
  Note(bm.Mappings.CommaText);
  Note(bm.Mappings.IndexOf("other=2"));
  return 0;
}

extfunc integer Find(variant ref data)
{
  bm.Mappings.Add("b");
  bm.Mappings.Add("d");
  ToObject("TStringList", bm.Mappings).Sorted = true;
  n = 77;
  Note(ToObject("TStringList", bm.Mappings).Find("c", n));
  Note(n);
  Note(ToObject("TStringList", bm.Mappings).Find("d", n));
  Note(n);
  ToObject("TStringList", bm.Mappings).Duplicates = 7;
  Note(ToObject("TStringList", bm.Mappings).Duplicates);
  Memo1.Lines.Clear();
  Memo1.Lines.AddStrings(bm.Mappings);
  Note(Memo1.Lines.Equals(bm.Mappings));
  return 0;
}

extfunc integer Fonts(variant ref data)
{
  Label1.Font.Style = 5;
  Note(Label1.Font.Style);
  Label1.Font.Style = 16;
  Note(Label1.Font.Style);
  Label1.Font.Charset = 204;
  data = Label1.Font.Charset;
  Label1.Font.Pitch = 2;
  Note(Label1.Font.Pitch);
  Label1.Font.Name = "Arial";
  Label1.Font.Size = 12;
  Note(Label1.Font.Name);
  Note(Label1.Font.Size);
  return 0;
}

extfunc integer Files(variant ref data)
{
  Memo1.Lines.Text = "kept";
  Note(Memo1.Lines.LoadFromFile("missing.txt"));
  Note(Memo1.Lines.Count);
  Note(Memo1.Lines.Strings[0]);
  return 0;
}

main { }
}
)";

class ClassMacro : public testmacro::MacroRun {};

TEST_F(ClassMacro, IndexChecksNeverRaise) {
  Compile("Lists", kClassSource, kClassForm);
  Call("Lists", "Indexes");
  const auto& n = testmacro::Notes();
  // Stops before the indexed reads below if the macro left fewer notes.
  ASSERT_EQ(n.size(), 12u);
  EXPECT_EQ(n[0], "3");
  // Reading past either end gives this text as the value instead of an error, so a macro can't
  // tell it from a line with the same words.
  EXPECT_EQ(n[1], "Out of index");
  EXPECT_EQ(n[2], "Out of index");
  EXPECT_EQ(n[3], "a,b,c");               // writing [3] and inserting at Count change nothing
  EXPECT_EQ(n[4], "A,b,\"before c\",c");  // bad exchange and delete change nothing
  // The valid Delete(0) did remove "A", yet r receives the list's reference, which is what
  // NoteObject writes next.
  EXPECT_EQ(n[5], n[6]);                  // Delete wrote nothing: the list's reference
  EXPECT_EQ(n[7], "key");
  // The list has one line, so Names[1] gets the same answer as Strings does out of range.
  EXPECT_EQ(n[8], "Out of index");
  EXPECT_EQ(n[9], "value");
  // Assigning Values for a key that is not there adds a line, which then sits at index 1.
  EXPECT_EQ(n[10], "key=value,other=2");
  EXPECT_EQ(n[11], "1");
}

TEST_F(ClassMacro, FindWritesThePositionBack) {
  Compile("Lists", kClassSource, kClassForm);
  Call("Lists", "Find");
  // With "b" at 0 and "d" at 1, the missing "c" gives false and 1, the place where it would be
  // inserted; "d" gives true and the same 1. Duplicates reads back 7 though the type has three
  // named values, so the number is stored unchecked.
  const std::vector<std::string> want = {"false", "1", "true", "1", "7", "true"};
  EXPECT_EQ(testmacro::Notes(), want);
}

TEST_F(ClassMacro, FontStyleMaskAndByteCharset) {
  Compile("Lists", kClassSource, kClassForm);
  Variant data;
  // Passes its own Variant, because the type of the result matters here and a note would keep only
  // the text.
  runner_->CallFunction("Lists", "Fonts", data);
  // 204 fits an unsigned byte but not a signed one, so the type and the value are checked
  // together.
  EXPECT_EQ(data.Type(), varByte);
  EXPECT_EQ(data.AsInteger(), 204);
  // Style 5 is bits 0 and 2 and comes back whole. Style 16 is bit 4, beyond the four font styles,
  // so it is dropped and 0 is read.
  const std::vector<std::string> want = {"5", "0", "2", "Arial", "12"};
  EXPECT_EQ(testmacro::Notes(), want);
}

TEST_F(ClassMacro, LoadFromMissingFileKeepsTheLines) {
  Compile("Lists", kClassSource, kClassForm);
  Call("Lists", "Files");
  // The failed load neither clears the list nor adds to it: one line, still "kept".
  const std::vector<std::string> want = {"false", "1", "kept"};
  EXPECT_EQ(testmacro::Notes(), want);
  ASSERT_EQ(HostTexts(1006).size(), 1u);
  // The text sent to the host has to name the file, so that the user can tell which load failed.
  EXPECT_NE(HostTexts(1006)[0].find("missing.txt"), std::string::npos) << HostTexts(1006)[0];
}

TEST_F(ClassMacro, WrongListClassRaisesBeforeAnything) {
  TStringList list;
  TFont font;
  // The target is right and the argument wrong, so this call is the one that could have changed
  // the list; the count below shows that the check came first.
  EXPECT_THROW(CallBuiltin("TStrings.AddStrings", {ObjectToVariant(&list), ObjectToVariant(&font)}), EInvalidCast);
  // Here the font stands in the target's place, so the object a method is called on is checked as
  // its arguments are.
  EXPECT_THROW(CallBuiltin("TStrings.Add", {ObjectToVariant(&font), Variant("x")}), EInvalidCast);
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
