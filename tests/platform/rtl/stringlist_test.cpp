// TStrings and TStringList: sorted lists with the duplicate modes and Find,
// names and values, comma and delimited text, text and files, change events
// and the class library's errors.
#include "platform/rtl/stringlist.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/rtl/streams.h"
#include "tests/common/tempdir.h"

namespace {

// Exercises the string list by running short edits and comparing the whole content at once. Lines
// joins the strings with a bar, so order, count and empty items show in one literal, and ErrorOf
// turns an expected exception into its message. Sorted lists look strings up and place them by
// comparison, which is why the duplicate mode, case switch and sorted flag are tested together.
// The later tests cover text forms, files, moves and change events.
std::string Lines(const TStrings& list) {
  std::string out;
  // An empty list and a list with one empty string both give an empty result, so tests that must
  // tell them apart check Count.
  for (int i = 0; i < list.Count(); ++i) out += (i ? "|" : "") + list.Strings(i);
  return out;
}

// Only exceptions of type E are caught; another type leaves the function and fails the test. The
// text "no error" lets a table row state that nothing was thrown.
template <class E>
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const E& e) {
    return e.Message;
  }
  return "no error";
}

TEST(StringList, SortedAddKeepsOrderAndDuplicateModes) {
  struct Row {
    TDuplicates mode;
    std::string lines;
    std::string error;
  };
  const Row rows[] = {
      {dupIgnore, "apple|Banana|cherry", "no error"},
      {dupAccept, "apple|banana|Banana|cherry", "no error"},  // before its equals
      {dupError, "apple|Banana|cherry", "String list does not allow duplicates"},
  };
  for (const Row& r : rows) {
    TStringList list;
    list.SetSorted(true);
    list.SetDuplicates(r.mode);
    list.Add("cherry");
    list.Add("Banana");
    list.Add("apple");
    // By default banana equals Banana, so this fourth Add is the duplicate that the three modes
    // treat differently. With dupError the list must also stay as it was.
    std::string error = ErrorOf<EStringListError>([&] { list.Add("banana"); });
    EXPECT_EQ(Lines(list), r.lines) << r.mode;
    EXPECT_EQ(error, r.error) << r.mode;
  }
}

TEST(StringList, FindGivesFirstEqualOrInsertionPoint) {
  TStringList list;
  list.SetDuplicates(dupAccept);
  list.SetSorted(true);
  // The sorted list holds b at 0 to 2, d at 3 and f at 4; the indexes below follow from this.
  for (const char* s : {"b", "b", "b", "d", "f"}) list.Add(s);
  int index = -1;
  EXPECT_TRUE(list.Find("B", index));  // not case-sensitive by default
  EXPECT_EQ(index, 0);                 // dupAccept: the leftmost of the equal strings
  EXPECT_FALSE(list.Find("c", index));
  // A failed Find still sets index, to the place where the string would go: c belongs before d at
  // 3, z after the last at 5, a at 0.
  EXPECT_EQ(index, 3);
  EXPECT_FALSE(list.Find("z", index));
  EXPECT_EQ(index, 5);
  EXPECT_FALSE(list.Find("a", index));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(list.IndexOf("d"), 3);
  EXPECT_EQ(list.IndexOf("e"), -1);

  list.SetDuplicates(dupIgnore);  // stops at the first equal string it meets: the middle one
  EXPECT_TRUE(list.Find("b", index));
  // A halving search over indexes 0 to 4 looks at 2 first, and that is already a b.
  EXPECT_EQ(index, 2);
}

TEST(StringList, AddObjectOnIgnoredDuplicatePutsTheNewObject) {
  TStringList list;
  // No duplicate mode is set here, so the test also relies on the default being to ignore
  // duplicates.
  list.SetSorted(true);
  TObject a, b;
  EXPECT_EQ(list.AddObject("x", &a), 0);
  // The ignored Add returns the index of the string already there, and the object at that index is
  // replaced.
  EXPECT_EQ(list.AddObject("X", &b), 0);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Objects(0), &b);
}

TEST(StringList, CaseSensitiveAndSortSwitches) {
  TStringList list;
  list.SetDuplicates(dupAccept);
  for (const char* s : {"b", "B", "a", "A"}) list.Add(s);
  // The strings went in unsorted, so switching the flag on has to sort them before Find can work.
  list.SetSorted(true);
  EXPECT_EQ(list.IndexOf("a") >= 0, true);
  int index;
  EXPECT_TRUE(list.Find("A", index));
  list.SetCaseSensitive(true);  // re-sorts in the case-sensitive order
  // Neighbours are compared with AnsiCompareStr, so the test does not fix whether upper or lower
  // case comes first.
  for (int i = 1; i < list.Count(); ++i)
    EXPECT_LE(AnsiCompareStr(list.Strings(i - 1), list.Strings(i)), 0) << Lines(list);
  EXPECT_TRUE(list.Find("A", index));
  EXPECT_EQ(list.Strings(index), "A");

  // A sorted list refuses Insert, so the flag must be off before z can be put at the front. Sort
  // then orders the list on request, without the flag.
  list.SetSorted(false);
  list.Insert(0, "z");
  EXPECT_EQ(list.Strings(0), "z");
  list.Sort();
  EXPECT_EQ(list.Strings(list.Count() - 1), "z");
}

TEST(StringList, ErrorsOfTheClassLibrary) {
  TStringList list;
  list.Add("a");
  EXPECT_EQ(ErrorOf<EStringListError>([&] { list.Strings(1); }), "List index out of bounds (1)");
  EXPECT_EQ(ErrorOf<EStringListError>([&] { list.Delete(-1); }), "List index out of bounds (-1)");
  EXPECT_EQ(ErrorOf<EStringListError>([&] { list.Insert(2, "x"); }), "List index out of bounds (2)");
  // Index 0 is valid, so the message has to name the second argument, 5.
  EXPECT_EQ(ErrorOf<EStringListError>([&] { list.Exchange(0, 5); }), "List index out of bounds (5)");
  EXPECT_EQ(ErrorOf<EStringListError>([&] { list.Objects(3); }), "List index out of bounds (3)");
  // From here on index 0 is valid, so the errors come from the sorted state and not from the
  // range.
  list.SetSorted(true);
  EXPECT_EQ(ErrorOf<EStringListError>([&] { list.Insert(0, "x"); }), "Operation not allowed on sorted list");
  EXPECT_EQ(ErrorOf<EStringListError>([&] { list.SetStrings(0, "x"); }), "Operation not allowed on sorted list");
  EXPECT_EQ(ErrorOf<EConvertError>([&] { list.Assign(nullptr); }), "Cannot assign a nil to a TStringList");
}

TEST(StringList, NamesAndValues) {
  TStringList list;
  list.SetText("Key=Value\r\nother=1=2\r\nplain\r\n");
  EXPECT_EQ(list.Names(0), "Key");
  EXPECT_EQ(list.Names(2), "");
  EXPECT_EQ(list.Values("key"), "Value");
  // The line is split at its first equals sign, so the value of other=1=2 is 1=2.
  EXPECT_EQ(list.Values("OTHER"), "1=2");
  EXPECT_EQ(list.Values("missing"), "");
  EXPECT_EQ(list.IndexOfName("other"), 1);
  EXPECT_EQ(list.ValueFromIndex(1), "1=2");
  // A line without an equals sign has neither a name nor a value, and both calls return an empty
  // string.
  EXPECT_EQ(list.ValueFromIndex(2), "");
  list.SetValues("key", "New");
  // The whole line is rewritten, so the name takes the caller's spelling: Key becomes key.
  EXPECT_EQ(list.Strings(0), "key=New");
  list.SetValues("added", "x");
  EXPECT_EQ(list.Strings(3), "added=x");
  list.SetValues("added", "");  // an empty value deletes the line
  EXPECT_EQ(list.Count(), 3);
  list.SetValueFromIndex(1, "3");
  EXPECT_EQ(list.Strings(1), "other=3");
}

TEST(StringList, CommaAndDelimitedText) {
  struct Row {
    std::string text;
    std::string lines;
  };
  // Two commas in a row and a comma at the end each give an empty item, blanks around an item are
  // dropped, and a doubled quote inside quotes stands for one.
  const Row reads[] = {
      {"a,b,c", "a|b|c"}, {"\"a b\",c", "a b|c"}, {"a b,c", "a|b|c"},  // a blank ends an unquoted item
      {"a,,b", "a||b"},   {"a,", "a|"},           {"  a , b ", "a|b"}, {"\"say \"\"hi\"\"\",x", "say \"hi\"|x"},
      {"", ""},
  };
  for (const Row& r : reads) {
    TStringList list;
    list.SetCommaText(r.text);
    EXPECT_EQ(Lines(list), r.lines) << r.text;
  }

  TStringList list;
  for (const char* s : {"plain", "with space", "q\"uote", "", "comma,here"}) list.Add(s);
  // Items with a blank, a quote or a comma are quoted; an empty item among others is written as
  // nothing between two commas.
  EXPECT_EQ(list.CommaText(), "plain,\"with space\",\"q\"\"uote\",,\"comma,here\"");
  TStringList back;
  back.SetCommaText(list.CommaText());
  EXPECT_TRUE(back.Equals(&list));

  TStringList single;
  single.Add("");
  // As the only item, the empty string is written as a pair of quotes, so the text is not empty.
  EXPECT_EQ(single.CommaText(), "\"\"");

  TStringList semi;
  semi.SetDelimiter(';');
  semi.SetQuoteChar('\'');
  semi.SetDelimitedText("1;'2;3';4");
  // The semicolon between the quotes belongs to the item, which gives three items and not four.
  EXPECT_EQ(Lines(semi), "1|2;3|4");
  EXPECT_EQ(semi.DelimitedText(), "1;'2;3';4");
}

TEST(StringList, TextSplitsOnEveryLineBreak) {
  TStringList list;
  list.SetText("a\r\nb\nc\rd");
  EXPECT_EQ(Lines(list), "a|b|c|d");
  // Whatever break was read, Text writes CR LF, and also after the last line.
  EXPECT_EQ(list.Text(), "a\r\nb\r\nc\r\nd\r\n");
  list.SetText("");
  EXPECT_EQ(list.Count(), 0);
  list.SetText("\r\n\r\n");
  // A break ends a line and does not start another, so two breaks give two empty lines, not three.
  EXPECT_EQ(list.Count(), 2);
}

TEST(StringList, FilesRoundTripAndMissingFileFails) {
  const zottest::TempDir scratch("strlist");
  const std::filesystem::path& dir = scratch.path();
  AnsiString path = AnsiFromUtf8((dir / "список.txt").string());
  TStringList list;
  list.Add(AnsiString(CP1251("Привет")));
  list.Add("second");
  list.SaveToFile(path);
  TStringList back;
  back.LoadFromFile(path);
  EXPECT_TRUE(back.Equals(&list));
  {
    std::ifstream raw(dir / "список.txt", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(raw)), {});
    // The file is read without the list class to pin its bytes: the CP1251 codes unchanged, no
    // byte order mark in front, and CR LF after the last line.
    EXPECT_EQ(bytes, std::string(CP1251("Привет")) + "\r\nsecond\r\n");
  }
  AnsiString missing = AnsiFromUtf8((dir / "missing.txt").string());
  EXPECT_EQ(ErrorOf<EFOpenError>([&] { back.LoadFromFile(missing); }), "Cannot open file " + missing);
  EXPECT_EQ(back.Count(), 2);  // kept its lines
}

TEST(StringList, ListOperations) {
  TStringList list;
  for (const char* s : {"a", "b", "c", "d"}) list.Add(s);
  list.Move(0, 2);
  // The target index counts after the removal: without a the list is b, c, d, and a lands at 2.
  EXPECT_EQ(Lines(list), "b|c|a|d");
  list.Exchange(0, 3);
  EXPECT_EQ(Lines(list), "d|c|a|b");
  list.Delete(1);
  EXPECT_EQ(Lines(list), "d|a|b");
  TStringList more;
  more.Add("x");
  list.AddStrings(&more);
  EXPECT_EQ(Lines(list), "d|a|b|x");
  TStringList copy;
  copy.Assign(&list);
  EXPECT_TRUE(copy.Equals(&list));
  copy.SetStrings(0, "D");
  EXPECT_FALSE(copy.Equals(&list));  // Equals compares exactly
  EXPECT_EQ(list.IndexOf("A"), 1);   // IndexOf does not
  TObject o;
  list.SetObjects(2, &o);
  EXPECT_EQ(list.IndexOfObject(&o), 2);
}

TEST(StringList, ChangeEventsRespectUpdates) {
  TStringList list;
  int changes = 0, changing = 0;
  list.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &list);
    ++changes;
  };
  list.OnChanging = [&](TObject*) { ++changing; };
  list.Add("a");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(changing, 1);
  list.BeginUpdate();
  list.Add("b");
  list.Add("c");
  list.Delete(0);
  // Three edits inside the update leave the count at 1; EndUpdate reports them together.
  EXPECT_EQ(changes, 1);
  list.EndUpdate();
  EXPECT_EQ(changes, 2);  // one notification for the whole update
  list.SetText("x\r\ny");
  // Replacing the whole text counts as one change, although two lines are added.
  EXPECT_EQ(changes, 3);
}

}  // namespace
