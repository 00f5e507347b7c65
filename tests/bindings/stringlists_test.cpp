// The string-list members behave the same on every kind of list a macro
// reaches: memo lines, list, combo and radio group items, a query's SQL and a
// plain string list. One macro exercises the members on the list it is
// handed; every kind must give the same notes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/bindings/macrorun.h"

namespace {

const char* const kListsForm =
    "object ListsForm: TForm\n  Caption = 'Lists'\n  ClientWidth = 320\n  ClientHeight = 240\n"
    "  Visible = False\n"
    "  object Memo1: TMemo\n    Left = 8\n    Top = 8\n    Width = 150\n    Height = 60\n  end\n"
    "  object ListBox1: TListBox\n    Left = 8\n    Top = 80\n    Width = 150\n    Height = 60\n  end\n"
    "  object ComboBox1: TComboBox\n    Left = 170\n    Top = 8\n    Width = 120\n    Height = 21\n  end\n"
    "  object RadioGroup1: TRadioGroup\n    Left = 170\n    Top = 40\n    Width = 120\n    Height = 90\n  end\n"
    "  object Query1: TQuery\n  end\n"
    "end\n";

const char* const kListsSource = R"(program("Lists", 1)
{
uses form;

func integer Exercise(TStrings L)
{
  L.Clear();
  Note(L.Add("a"));
  Note(L.Add(""));
  Note(L.Count);
  Note(L.Strings[1]);
  L.Values["k"] = "v";
  Note(L.Count);
  Note(L.Values["k"]);
  Note(L.Names[2]);
  L.Values["k"] = "w";
  Note(L.Strings[2]);
  Note(L.CommaText);
  Note(L.Text);
  L.Strings[2] = "";
  Note(L.Count);
  L.Delete(2);
  Note(L.Count);
  L.Delete(1);
  Note(L.Count);
  L.Insert(0, "");
  Note(L.Count);
  Note(L.IndexOf(""));
  L.Delete(1);
  Note(L.Count);
  L.Delete(0);
  Note(L.Count);
  L.Add("");
  Note(L.Count);
  L.Text = "x\r\ny\r\n";
  Note(L.Count);
  L.CommaText = "p,,q";
  Note(L.Count);
  Note(L.Strings[1]);
  return 0;
}

extfunc integer Run(variant ref data)
{
  var string kind;
  kind = VariantToStr(data);
  if (kind == "memo") Exercise(Memo1.Lines);
  if (kind == "listbox") Exercise(ListBox1.Items);
  if (kind == "combobox") Exercise(ComboBox1.Items);
  if (kind == "radiogroup") Exercise(RadioGroup1.Items);
  if (kind == "sql") Exercise(Query1.SQL);
  return 0;
}

main { }
}
)";

class StringLists : public testmacro::MacroRun {};

TEST_F(StringLists, EveryKindKeepsEmptyLinesAndNameValuePairs) {
  Compile("Lists", kListsSource, kListsForm);
  const std::vector<std::string> want = {
      "0",      "1",
      "2",      "",  // Add("") grows the list and keeps the empty line
      "3",      "v",
      "k",      "k=w",               // Values adds, reads and replaces the pair
      "a,,k=w", "a\r\n\r\nk=w\r\n",  // comma and line texts keep the empty line
      "3",      "2",
      "1",  // an emptied last line stays a line; deletes shrink
      "2",      "0",
      "1",      "0",
      "1",  // inserted and added empty lines count
      "2",      "3",
      "",  // Text and CommaText set the lines
  };
  for (const char* kind : {"memo", "listbox", "combobox", "radiogroup", "sql"}) {
    SCOPED_TRACE(kind);
    testmacro::Notes().clear();
    Call("Lists", "Run", Variant(AnsiString(kind)));
    EXPECT_EQ(testmacro::Notes(), want);
  }
}

}  // namespace
