// Focus: the string helpers (trim, Pos/Copy/Delete/Insert, StringReplace,
// quoting) and the integer and boolean text conversions.
#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysconst.h"
#include "platform/rtl/sysutils.h"
#include "tests/platform/rtl/convertmessage.h"

// Checks the string helpers and number conversions mostly through tables of input and expected
// result, so a new case is usually one more row. Text positions count from 1, with 0 for not
// found. The conversion tests run the same text through the Try, plain and Def forms, which must
// agree on what is valid, and ConvertMessage supplies the error text for comparison.
TEST(Trim, RemovesCodesUpToBlank) {
  struct Row { std::string_view in, both, left, right; };
  // Control codes are trimmed like blanks. Code 0xA0 is negative in a signed char, so a signed
  // comparison with the blank would wrongly remove it.
  const Row rows[] = {
      {"  a b  ", "a b", "a b  ", "  a b"},
      {"\t\r\na\x01", "a", "a\x01", "\t\r\na"},
      {"", "", "", ""},
      {" \t ", "", "", ""},
      {"\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0"},  // no-break space is not trimmed
  };
  for (const auto& r : rows) {
    EXPECT_EQ(Trim(r.in), r.both);
    EXPECT_EQ(TrimLeft(r.in), r.left);
    EXPECT_EQ(TrimRight(r.in), r.right);
  }
}

TEST(Substrings, PosCopyDeleteInsert) {
  EXPECT_EQ(Pos("cd", "abcdcd"), 3);
  EXPECT_EQ(Pos("x", "abc"), 0);
  // An empty search text counts as not found, not as a match at 1.
  EXPECT_EQ(Pos("", "abc"), 0);
  EXPECT_EQ(Pos('c', "abc"), 3);
  // One-byte needles, the usual case (a character tested against a set):
  // the first place, either end, none, the empty text and a NUL byte.
  struct PosRow { std::string_view sub, s; int expected; };
  const PosRow oneByte[] = {
      {"c", "abcabc", 3}, {"a", "abc", 1}, {"c", "abc", 3}, {"d", "abc", 0},
      {"a", "", 0},       {std::string_view("\0", 1), std::string_view("a\0b", 3), 2},
  };
  for (const auto& r : oneByte) {
    EXPECT_EQ(Pos(r.sub, r.s), r.expected) << r.sub << " in " << r.s;
    // The character overload must give the same answer; this works because each search text in the
    // table is exactly one byte long.
    EXPECT_EQ(Pos(r.sub[0], r.s), r.expected) << r.sub << " in " << r.s;
  }

  struct CopyRow { int index, count; std::string_view expected; };
  // An index below 1 counts as 1 without shortening the count, so (0, 2) still gives ab. An index
  // past the end or a count below 1 gives an empty string.
  const CopyRow copies[] = {
      {3, 10, "cdef"}, {1, 2, "ab"}, {0, 2, "ab"}, {-5, 1, "a"}, {6, 1, "f"}, {7, 1, ""}, {2, 0, ""}, {2, -1, ""},
  };
  for (const auto& r : copies) EXPECT_EQ(Copy("abcdef", r.index, r.count), r.expected) << r.index << "," << r.count;

  AnsiString s = "abcdef";
  Delete(s, 2, 2);
  EXPECT_EQ(s, "adef");
  Delete(s, 3, 100);
  EXPECT_EQ(s, "ad");
  // Unlike Copy, Delete does not move an index into range: 0 and 5 both leave ad untouched.
  Delete(s, 0, 1);
  Delete(s, 5, 1);
  EXPECT_EQ(s, "ad");
  Insert("XY", s, 2);
  EXPECT_EQ(s, "aXYd");
  // Insert does bring its index into range, so 0 means the front and 100 the end.
  Insert("<", s, 0);
  Insert(">", s, 100);
  EXPECT_EQ(s, "<aXYd>");

  EXPECT_EQ(StringOfChar('-', 3), "---");
  EXPECT_EQ(StringOfChar('-', 0), "");
  // The first argument is a set of characters, not a substring; the last backslash is the seventh
  // character.
  EXPECT_EQ(LastDelimiter("\\:", "c:\\dir\\file.txt"), 7);
  EXPECT_EQ(LastDelimiter(".", "name"), 0);
  EXPECT_TRUE(IsDelimiter(",;", "a;b", 2));
  EXPECT_FALSE(IsDelimiter(",;", "a;b", 4));
}

TEST(StringReplace, FlagsRows) {
  struct Row { std::string_view s, from, to; TReplaceFlags flags; std::string_view expected; };
  // The search resumes behind each match, so aaa with aa gives b and the left-over a. An empty
  // search text leaves the input alone. In CP1251 the two cases of Ё lie 16 codes apart, not 32 as
  // for the other Russian letters, so that row needs real case folding.
  const Row rows[] = {
      {"aXbXc", "X", "--", 0, "a--bXc"},
      {"aXbXc", "X", "--", rfReplaceAll, "a--b--c"},
      {"aXbxc", "x", "", rfReplaceAll, "aXbc"},
      {"aXbxc", "x", "", rfReplaceAll | rfIgnoreCase, "abc"},
      {CP1251("Ёлка ёлка"), CP1251("ёЛКА"), "tree", rfReplaceAll | rfIgnoreCase, "tree tree"},
      {"aaa", "aa", "b", rfReplaceAll, "ba"},
      {"abc", "", "x", rfReplaceAll, "abc"},
  };
  for (const auto& r : rows) EXPECT_EQ(StringReplace(r.s, r.from, r.to, r.flags), r.expected) << r.s;
}

TEST(Quoting, QuoteAndExtract) {
  EXPECT_EQ(QuotedStr("it's"), "'it''s'");
  EXPECT_EQ(QuotedStr(""), "''");
  EXPECT_EQ(AnsiQuotedStr("say \"hi\"", '"'), "\"say \"\"hi\"\"\"");

  std::string_view text = "'it''s' rest";
  const char* p = text.data();
  EXPECT_EQ(AnsiExtractQuotedStr(p, text.data() + text.size(), '\''), "it's");
  // The call moves p behind the closing quote, 7 characters on, so a caller can go on parsing
  // there.
  EXPECT_EQ(std::string_view(p), " rest");

  std::string_view open = "'unterminated";
  p = open.data();
  EXPECT_EQ(AnsiExtractQuotedStr(p, open.data() + open.size(), '\''), "unterminated");
  // Without a closing quote the text up to the end is taken and p stops at the end.
  EXPECT_EQ(p, open.data() + open.size());

  std::string_view plain = "plain";
  p = plain.data();
  EXPECT_EQ(AnsiExtractQuotedStr(p, plain.data() + plain.size(), '\''), "");
  // Without an opening quote p stays put, which tells this empty result from that of an empty
  // quoted part.
  EXPECT_EQ(p, plain.data());

  EXPECT_EQ(AnsiDequotedStr("'a''b'", '\''), "a'b");
  EXPECT_EQ(AnsiDequotedStr("ab", '\''), "ab");
  // ExtractQuotedString differs here: it returns an empty string for the same input.
  EXPECT_EQ(AnsiDequotedStr("''", '\''), "''");  // an empty quoted part gives the text back
}

TEST(CStrings, Helpers) {
  EXPECT_EQ(StrPas(nullptr), "");
  EXPECT_EQ(StrPas("abc"), "abc");
  char* copy = StrNew("a b");
  EXPECT_STREQ(copy, "a b");
  StrDispose(copy);
  char buf[4];
  // The limit does not count the terminator, so 3 characters fill the 4-byte buffer exactly.
  EXPECT_STREQ(StrPLCopy(buf, "abcdef", 3), "abc");
  EXPECT_TRUE(IsValidIdent("_a1"));
  EXPECT_FALSE(IsValidIdent("1a"));
  EXPECT_FALSE(IsValidIdent(""));
  EXPECT_FALSE(IsValidIdent("a.b"));
  EXPECT_FALSE(IsValidIdent(CP1251("имя")));
}

TEST(IntToStr, DecimalAndHex) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-2147483648LL), "-2147483648");
  EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  // The second argument is a minimum width: it pads 255 to 00FF but does not cut FF to one digit.
  EXPECT_EQ(IntToHex(255, 1), "FF");
  EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFF");
  // The argument's type picks the width of a negative number: 8 digits for int, 16 for a 64-bit
  // value.
  EXPECT_EQ(IntToHex(static_cast<std::int64_t>(-1), 2), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(IntToHex(0, 0), "0");
}

TEST(StrToInt, ClassLibrarySyntax) {
  struct Row { std::string_view text; bool ok; int value; };
  // Blanks may lead but not follow. Hex digits may fill all 32 bits, so $FFFFFFFF is -1, while
  // decimal 2147483648 is out of range. Any 18-digit decimal fits into 64 bits but 20 nines do
  // not, so the long rows cover both a plain range failure and an overflow; leading zeros must not
  // count towards either.
  const Row rows[] = {
      {"123", true, 123},         {" 42", true, 42},          {"  -7", true, -7},
      {"+7", true, 7},            {"$FF", true, 255},         {"$ff", true, 255},
      {"-$10", true, -16},        {"0x1F", true, 31},         {"$FFFFFFFF", true, -1},
      {"2147483647", true, 2147483647}, {"-2147483648", true, INT32_MIN}, {"007", true, 7},
      {"42 ", false, 0},          {"12a", false, 0},          {"", false, 0},
      {"-", false, 0},            {"$", false, 0},            {"2147483648", false, 0},
      {"-2147483649", false, 0},  {"$100000000", false, 0},   {"1.0", false, 0},
      {"\t1", false, 0},          {"- 1", false, 0},
      {"x1E", true, 30},          {"-x1E", true, -30},        {"X1e", true, 30},
      {"x", false, 0},            {"0x", false, 0},           {"xx1", false, 0},
      // Digit runs on both sides of 18 digits, leading zeros included.
      {"000000000000000000000000042", true, 42}, {"000000000000002147483647", true, 2147483647},
      {"999999999999999999", false, 0},           {"99999999999999999999", false, 0},
      {"12\x80", false, 0},
  };
  for (const auto& r : rows) {
    int v = -99;
    EXPECT_EQ(TryStrToInt(r.text, v), r.ok) << "'" << r.text << "'";
    // The value is compared only on success; after a failure the test expects nothing of v.
    if (r.ok) {
      EXPECT_EQ(v, r.value) << r.text;
      EXPECT_EQ(StrToInt(r.text), r.value);
    } else {
      EXPECT_EQ(StrToIntDef(r.text, -5), -5);
      EXPECT_EQ(ConvertMessage([&] { StrToInt(r.text); }), "'" + std::string(r.text) + "' is not a valid integer value");
    }
  }
  EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(StrToInt64("$FFFFFFFFFFFFFFFF"), -1);
  EXPECT_EQ(StrToInt64Def("9223372036854775808", 3), 3);
  EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(StrToInt64("999999999999999999"), 999999999999999999LL);
  // This is 2 to the power 64, which would wrap to 0 in 64 bits if the overflow went unnoticed.
  EXPECT_EQ(StrToInt64Def("18446744073709551616", 3), 3);
  EXPECT_EQ(StrToInt64Def("-9223372036854775809", 3), 3);
}

TEST(StrToBool, WordsAndNumbers) {
  EXPECT_TRUE(StrToBool("True"));
  EXPECT_TRUE(StrToBool("TRUE"));
  EXPECT_FALSE(StrToBool("false"));
  EXPECT_TRUE(StrToBool("-1"));
  EXPECT_FALSE(StrToBool("0"));
  EXPECT_EQ(ConvertMessage([] { StrToBool("yes"); }), "'yes' is not a valid boolean value");
  // True is written as -1, which StrToBool reads back as true; the second argument asks for the
  // word instead.
  EXPECT_EQ(BoolToStr(true), "-1");
  EXPECT_EQ(BoolToStr(false, true), "False");
}
