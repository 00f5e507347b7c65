// The string methods, the character functions and the number and text
// list functions of the general function library.
#include "bindings/s_utils_p.h"
#include "platform/rtl/ansistring.h"
#include "utils_fixture.h"

namespace {

using utilstest::LibraryCalls;

// Turns a UTF-8 literal of this source into the library's single-byte text. Without it a Cyrillic
// letter would be two bytes, and the checks on positions and character codes below would count
// wrongly.
AnsiString W(const char* utf8) { return AnsiFromUtf8(utf8); }

// Runs each row as one method call on a text object and checks the kind of the result as well as
// its value.
TEST(UtilsStrings, Methods) {
  LibraryCalls lib;
  // text is the object the method is called on and args are its arguments in order. expected also
  // fixes the result's type.
  struct Row {
    const char* method;
    const char* text;
    std::vector<Variant> args;
    Variant expected;
  };
  // Positions count from 1, and 0 means nothing was found. Center pads on the left by width / 2 -
  // length / 2 in whole numbers, which decides the side of an odd space: "ab" in 7 gets 3 - 1 = 2
  // on the left and 3 on the right, "abc" in 8 gets 4 - 1 = 3 and 2. In FindPart the object is the
  // pattern, with "?" for one character, and the argument is the text searched. Runs of delimiters
  // make no empty words, so ",,a,,b," has two, the second at position 6.
  const Row rows[] = {
      {"string.Length", "abc", {}, Variant::FromInteger(3)},
      {"string.SetLength", "abcdef", {Variant::FromInteger(2)}, Variant("ab")},
      {"string.SetLength", "ab", {Variant::FromInteger(0)}, Variant("")},
      {"string.SetLength", "ab", {Variant::FromInteger(-3)}, Variant("")},
      {"string.Pos", "abcabc", {Variant("ca")}, Variant::FromInteger(3)},
      {"string.Pos", "abc", {Variant("")}, Variant::FromInteger(0)},
      {"string.IsEmpty", "", {}, Variant(true)},
      {"string.SubString", "abcdef", {Variant::FromInteger(3), Variant::FromInteger(10)}, Variant("cdef")},
      {"string.SubString", "abcdef", {Variant::FromInteger(0), Variant::FromInteger(2)}, Variant("")},
      {"string.SubString", "abcdef", {Variant::FromInteger(2), Variant::FromInteger(0)}, Variant("")},
      {"string.SubString", "abcdef", {Variant::FromInteger(7), Variant::FromInteger(1)}, Variant("")},
      {"string.SubString", "abcdef", {Variant::FromInteger(2), Variant::FromInteger(-1)}, Variant("")},
      {"string.Trim", " \t\r\nab \n", {}, Variant("ab")},
      {"string.TrimLeft", "  ab ", {}, Variant("ab ")},
      {"string.TrimRight", "  ab ", {}, Variant("  ab")},
      {"string.DelAllSpaces", " a\tb c ", {}, Variant("a\tbc")},
      {"string.DelDoubleSpaces", "a   b  c", {}, Variant("a b c")},
      {"string.Center", "ab", {Variant::FromInteger(7)}, Variant("  ab   ")},
      {"string.Center", "abc", {Variant::FromInteger(8)}, Variant("   abc  ")},
      {"string.Center", "abc", {Variant::FromInteger(3)}, Variant("abc")},
      {"string.FindPart", "b?d", {Variant("abcde")}, Variant::FromInteger(2)},
      {"string.FindPart", "bcd", {Variant("abcde")}, Variant::FromInteger(2)},
      {"string.FindPart", "b?dx", {Variant("abc")}, Variant::FromInteger(0)},
      {"string.FindPart", "?", {Variant("")}, Variant::FromInteger(0)},
      {"string.WordCount", ",,a,,b,", {Variant(",")}, Variant::FromInteger(2)},
      {"string.WordPos", ",,a,,b,", {Variant::FromInteger(2), Variant(",")}, Variant::FromInteger(6)},
      {"string.WordPos", ",,a,,b,", {Variant::FromInteger(0), Variant(",")}, Variant::FromInteger(0)},
      {"string.ExtractWord", ",,a,,b,", {Variant::FromInteger(3), Variant(",")}, Variant("")},
      {"string.ExtractWord", ",,a,,bc,", {Variant::FromInteger(2), Variant(",")}, Variant("bc")},
      {"string.WordExists", "b", {Variant("a b c"), Variant(" ")}, Variant(true)},
      {"string.WordExists", "a b", {Variant("a b c"), Variant(" ")}, Variant(false)},
      {"string.WordExists", "", {Variant("a b"), Variant(" ")}, Variant(false)},
      {"string.WordExists", "B", {Variant("a b"), Variant(" ")}, Variant(false)},
  };
  for (const Row& row : rows) {
    const Variant result = [&] {
      // The argument list is spelled out for each count. A row may hold two arguments at most,
      // because the default branch passes the first two and would drop a third unnoticed.
      switch (row.args.size()) {
        case 0: return lib.Call(row.method, {}, Variant(row.text));
        case 1: return lib.Call(row.method, {row.args[0]}, Variant(row.text));
        default: return lib.Call(row.method, {row.args[0], row.args[1]}, Variant(row.text));
      }
    }();
    // The type is checked on its own, so a text "3" in place of the integer 3 fails the row
    // whatever the comparison of values makes of it.
    EXPECT_EQ(result.Type(), row.expected.Type()) << row.method << " " << row.text;
    EXPECT_TRUE(result == row.expected) << row.method << " on '" << row.text << "' gave '" << VarToStr(result) << "'";
  }
  // Numbers where the texts are expected are read as their texts; a part
  // taken from a text longer than the short form keeps its bytes after the
  // object is let go of.
  EXPECT_EQ(lib.Call("string.Pos", {Variant::FromInteger(5)}, Variant("a5b")).AsInteger(), 2);
  // Here the object itself is a number: 1234 is read as "1234", where "3" is the third character.
  EXPECT_EQ(lib.Call("string.Pos", {Variant("3")}, Variant::FromInteger(1234)).AsInteger(), 3);
  const Variant number = Variant::FromInteger(98765);
  // Two characters from position 2 of "98765" are "87".
  EXPECT_EQ(lib.Call("string.SubString", {Variant::FromInteger(2), Variant::FromInteger(2)}, number).AsString(),
            "87");
  // A string array's element (an OLE string) is read as it stands.
  const Variant element = Variant::FromOleStr("0123456789abcdefghij");
  // Position 3 is the character "2", and fifteen characters from there end at "g": eight digits
  // and seven letters.
  EXPECT_EQ(lib.Call("string.SubString", {Variant::FromInteger(3), Variant::FromInteger(15)}, element).AsString(),
            "23456789abcdefg");
  // Ten digits, "a" and "b" come first, so "cd" starts at 13. Both the object and the argument are
  // OLE strings here.
  EXPECT_EQ(lib.Call("string.Pos", {Variant::FromOleStr("cd")}, element).AsInteger(), 13);
  EXPECT_EQ(lib.Call("StrToInt", {Variant::FromOleStr("-42")}).AsInteger(), -42);
  // At 36 characters the text is long enough for a part of 30. Position 5 of the method matches
  // offset 4 of substr, which counts from 0.
  const AnsiString longText = "0123456789abcdefghijklmnopqrstuvwxyz";
  EXPECT_EQ(lib.Call("string.SubString", {Variant::FromInteger(5), Variant::FromInteger(30)}, Variant(longText))
                .AsString(),
            longText.substr(4, 30));
}

// Covers bytes above 127, where a signed character or an ASCII-only case rule would give other
// results.
TEST(UtilsStrings, CyrillicText) {
  LibraryCalls lib;
  // Case by the cp1251 tables.
  EXPECT_EQ(lib.Call("string.UpperCase", {}, Variant(W("привет, World"))).AsString(), W("ПРИВЕТ, WORLD"));
  // Ё lies outside the run of the other capitals in cp1251: it is 168 and ё is 184, 16 apart,
  // while the letters from А to Я are 32 below their small forms. Adding 32 to every capital would
  // turn Ё into another letter.
  EXPECT_EQ(lib.Call("string.LowerCase", {}, Variant(W("ЁЖ Ab"))).AsString(), W("ёж ab"));
  // Delimiters of codes 128..255 separate nothing.
  EXPECT_EQ(lib.Call("string.WordCount", {Variant(W("ж"))}, Variant(W("ажб"))).AsInteger(), 1);
  // A character's code is unsigned.
  EXPECT_EQ(lib.Call("StringGetChar", {Variant(W("Я")), Variant::FromInteger(1)}).AsInteger(), 223);
  // Valid positions run from 1 to the length. For "ab", 3 is just past the end and 0 lies before
  // the start, and both raise instead of returning a code.
  EXPECT_THROW(lib.Call("StringGetChar", {Variant("ab"), Variant::FromInteger(3)}), ERangeError);
  EXPECT_THROW(lib.Call("StringGetChar", {Variant("ab"), Variant::FromInteger(0)}), ERangeError);
  // A text where an integer is declared raises the conversion error.
  EXPECT_THROW(lib.Call("string.SubString", {Variant("x"), Variant::FromInteger(1)}, Variant("abc")), Exception);
}

// Pins down which texts pass as a number list in each mode, spaces and signs included. Two spaces
// on either side of a number pass, three do not.
TEST(UtilsLists, NumberListSyntax) {
  struct Row {
    const char* text;
    // Chooses the separators: 1 allows the comma, 2 the semicolon, 3 both and 0 neither, so "1,2"
    // fails in mode 0. Mode 5 accepts "1,2" as mode 1 does.
    int mode;
    bool ok;
  } rows[] = {
      {"1,2;3", 3, true}, {"1, 2 ;3", 3, true}, {"1, 2 ;3", 1, false}, {"1,,2", 3, false}, {",1", 3, false},
      {"1,", 3, false},   {"12 34", 3, false},  {"  5  ", 3, true},    {"   5", 3, false}, {"5.0", 3, false},
      {"+5", 3, true},    {"5-", 3, false},     {"", 3, false},        {"- 5", 0, true},   {"- -5", 0, true},
      {"1,2", 0, false},  {"1;2", 2, true},     {"1;2", 1, false},     {"1,2", 5, true},   {"5   ", 3, false},
  };
  for (const Row& r : rows) EXPECT_EQ(sutils::IsNList(r.text, r.mode), r.ok) << "'" << r.text << "' mode " << r.mode;
}

TEST(UtilsLists, MembershipCountsAndItems) {
  // A token without digits is no number: "a,b" does not hold 0.
  EXPECT_TRUE(sutils::IsInNList(7, "5; 7,9"));
  EXPECT_FALSE(sutils::IsInNList(0, "a,b"));
  EXPECT_FALSE(sutils::IsInNList(0, ";;"));
  EXPECT_FALSE(sutils::IsInNList(0, ""));
  // Zero is found here because its token has a digit, unlike the token "a" before it.
  EXPECT_TRUE(sutils::IsInNList(0, "a,0"));
  // Letters after the digits do not spoil a token: "5x" counts as 5.
  EXPECT_TRUE(sutils::IsInNList(5, "5x"));
  EXPECT_TRUE(sutils::IsInNList(-3, "1,-3"));

  // Text items keep their spaces, so the second item is " b" and not "b".
  EXPECT_FALSE(sutils::IsInSList("b", "a; b"));
  // Only the semicolon parts text items, so "a,b" is one item.
  EXPECT_TRUE(sutils::IsInSList("a,b", "a,b;c"));
  EXPECT_TRUE(sutils::IsInSList(";;", ";;"));
  // An empty text is not held even by an empty list.
  EXPECT_FALSE(sutils::IsInSList("", ""));

  // The mode decides where "1,2;3" is cut: both separators give 1, 2 and 3, the comma alone gives
  // "1" and "2;3", the semicolon alone "1,2" and "3".
  EXPECT_EQ(sutils::GetListCount("1,2;3", 3), 3);
  EXPECT_EQ(sutils::GetListCount("1,2;3", 1), 2);
  EXPECT_EQ(sutils::GetListCount("1,2;3", 2), 2);
  // Separators alone count as one item, while the empty text below has none.
  EXPECT_EQ(sutils::GetListCount(";;", 3), 1);
  EXPECT_EQ(sutils::GetListCount("", 3), 0);

  // Items count from 0. The leading separator does not open an item of its own: item 1 is 6, and
  // item 0 reads as 0 instead of 5.
  EXPECT_EQ(sutils::GetNListItem(0, ";5,6"), 0);
  EXPECT_EQ(sutils::GetNListItem(1, ";5,6"), 6);
  EXPECT_EQ(sutils::GetNListItem(0, "5,6"), 5);
  // An index past the end or below 0 gives 0, so the result alone does not tell a missing item
  // from a stored 0.
  EXPECT_EQ(sutils::GetNListItem(2, "5,6"), 0);
  EXPECT_EQ(sutils::GetNListItem(-1, "5,6"), 0);

  EXPECT_EQ(sutils::GetSListItem(1, "a;b;c"), "b");
  // For text items the result past the end is an empty text.
  EXPECT_EQ(sutils::GetSListItem(3, "a;b;c"), "");
  EXPECT_EQ(sutils::GetSListItem(0, ";;"), "");
  EXPECT_EQ(sutils::GetSListItem(1, "a; b ;c"), " b ");

  // Through the callbacks, with their argument order.
  LibraryCalls lib;
  EXPECT_TRUE(lib.Call("IsNList", {Variant("1,2"), Variant::FromInteger(1)}).AsBoolean());
  // The sought value comes before the list here, whereas IsNList above takes the list first and
  // the mode second.
  EXPECT_TRUE(lib.Call("IsInNList", {Variant::FromInteger(9), Variant("5; 7,9")}).AsBoolean());
  EXPECT_EQ(lib.Call("GetSListItem", {Variant::FromInteger(0), Variant("x;y")}).AsString(), "x");
  EXPECT_EQ(lib.Call("GetNListItem", {Variant::FromInteger(1), Variant("4;8")}).AsInteger(), 8);
}

}  // namespace
