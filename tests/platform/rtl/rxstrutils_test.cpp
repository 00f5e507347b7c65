// The word, padding, quoting and wildcard routines.
#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/rxstrutils.h"

// Pins down word splitting, padding, quoting, wildcard search and XOR coding by literal inputs and
// results. Positions count from 1, and 0 means nothing was found. The tests share no state, so
// each can run alone; a TCharSet built on the spot supplies the delimiters.
TEST(RxStrUtils, SpacesPaddingAndRepeats) {
  EXPECT_EQ(DelSpace("  a b  c "), "abc");
  EXPECT_EQ(DelSpace1("  a b   c "), " a b c ");
  EXPECT_EQ(MakeStr('*', 3), "***");
  EXPECT_EQ(MakeStr('*', 0), "");
  EXPECT_EQ(MakeStr('*', -2), "");
  EXPECT_EQ(CenterStr("ab", 6), "  ab  ");
  // Three blanks are needed for width 6: the odd one goes to the left, giving two before and one
  // after.
  EXPECT_EQ(CenterStr("abc", 6), "  abc ");
  EXPECT_EQ(CenterStr("abcdef", 4), "abcdef");
}

TEST(RxStrUtils, Words) {
  TCharSet delims(" ,;");
  const char* s = " one, two;;three ";
  EXPECT_EQ(WordCount(s, delims), 3);
  EXPECT_EQ(WordPosition(1, s, delims), 2);
  EXPECT_EQ(WordPosition(3, s, delims), 12);
  EXPECT_EQ(WordPosition(4, s, delims), 0);
  EXPECT_EQ(ExtractWord(2, s, delims), "two");
  EXPECT_EQ(ExtractWord(0, s, delims), "");
  EXPECT_EQ(ExtractWord(9, s, delims), "");
  EXPECT_TRUE(IsWordPresent("three", s, delims));
  EXPECT_FALSE(IsWordPresent("Three", s, delims));
  EXPECT_FALSE(IsWordPresent("thr", s, delims));
  EXPECT_EQ(WordCount("", delims), 0);
  EXPECT_EQ(WordCount(";;", delims), 0);
  // Bytes 128-255 are never delimiters, even when listed.
  TCharSet high(std::string_view("\xB9 "));
  EXPECT_FALSE(high.Contains('\xB9'));
  // The literal is split because a hex escape would take the following b as another digit.
  EXPECT_EQ(WordCount("a\xB9" "b c", high), 2);
  EXPECT_TRUE(TCharSet().IncludeRange('0', '9').Contains('5'));
}

// One delimiter takes a way of its own (a search for the byte); it must
// find what the same delimiter finds beside a second one that never occurs.
TEST(RxStrUtils, OneDelimiterFindsWhatASetFinds) {
  const TCharSet one(";"), two(std::string_view(";\x01"));
  // These two checks guard the comparison below: Single gives the byte of a one-member set and -1
  // otherwise, so the two sets really differ in kind.
  ASSERT_EQ(one.Single(), ';');
  ASSERT_EQ(two.Single(), -1);
  for (const char* s : {"", ";", ";;", "a", "a;b", ";a;;b;", "ab;;cd;e;", "nord;sued;west;ost"})
    for (int n = -1; n <= 6; ++n) {
      SCOPED_TRACE(std::string(s) + " word " + std::to_string(n));
      EXPECT_EQ(WordPosition(n, s, one), WordPosition(n, s, two));
      EXPECT_EQ(ExtractWord(n, s, one), ExtractWord(n, s, two));
    }
  EXPECT_EQ(ExtractWord(3, "nord;sued;west;ost", one), "west");
  EXPECT_EQ(TCharSet().Single(), -1);
  EXPECT_EQ(TCharSet(";;").Single(), ';');
}

TEST(RxStrUtils, QuotingAndWildcards) {
  EXPECT_EQ(QuotedString("it's", '\''), "'it''s'");
  EXPECT_EQ(ExtractQuotedString("'it''s'", '\''), "it's");
  // Two quotes in a row survive the round trip.
  EXPECT_EQ(ExtractQuotedString(QuotedString("a''b", '\''), '\''), "a''b");
  EXPECT_EQ(ExtractQuotedString("plain", '\''), "plain");
  // A lone quote has no partner, so it comes back unchanged.
  EXPECT_EQ(ExtractQuotedString("'", '\''), "'");
  EXPECT_EQ(ExtractQuotedString("''", '\''), "");
  EXPECT_EQ(FindPart("b?d", "abcde"), 2);
  EXPECT_EQ(FindPart("cd", "abcde"), 3);
  EXPECT_EQ(FindPart("x?", "abcde"), 0);
  EXPECT_EQ(FindPart("?????", "abcde"), 1);
  // Each ? needs one character, and six do not fit into five.
  EXPECT_EQ(FindPart("??????", "abcde"), 0);
  EXPECT_EQ(FindPart("", "abc"), 0);
}

TEST(RxStrUtils, XorEncodeAndDecode) {
  EXPECT_EQ(XorEncode("", "AB"), "4142");
  EXPECT_EQ(XorEncode("k", "A"), "2a");  // 0x41 ^ 0x6B
  const char* texts[] = {"secret", "", "\xCF\xE0\xF0\xEE\xEB\xFC"};
  for (const char* t : texts) EXPECT_EQ(XorDecode("key", XorEncode("key", t)), t);
  // 41 and 42 decode to A and B; the malformed tail zz4 yields a single blank.
  EXPECT_EQ(XorDecode("", "4142zz4"), "AB ");
  EXPECT_EQ(XorDecode("", "4A4a"), "JJ");
}
