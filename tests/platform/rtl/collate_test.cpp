// Focus: cp1251 case mapping and the Russian word-sort collation that the
// compiler's tables and the run time share (AnsiCompareStr / AnsiCompareText).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/rtl/ansistring.h"
#include "platform/rtl/collatekey.h"
#include "platform/rtl/sysutils.h"

namespace {
int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }
}  // namespace

TEST(AnsiCase, MapsEveryCyrillicLetterOfTheCodePage) {
  const AnsiString lower(CP1251("абвгдеёжзийклмнопрстуфхцчшщъыьэюя ґєіїў ђѓјљњѕћќџ abc z"));
  const AnsiString upper(CP1251("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ ҐЄІЇЎ ЂЃЈЉЊЅЋЌЏ ABC Z"));
  EXPECT_EQ(AnsiUpperCase(lower), upper);
  EXPECT_EQ(AnsiLowerCase(upper), lower);
  // Non-letters stay as they are, µ included (its capital is not in the code page).
  const AnsiString other(CP1251("0-9 №«»µ§"));
  EXPECT_EQ(AnsiUpperCase(other), other);
  EXPECT_EQ(AnsiLowerCase(other), other);
}

TEST(AnsiCase, PlainFormsTouchAsciiOnly) {
  EXPECT_EQ(UpperCase(CP1251("abc абв Zz")), CP1251("ABC абв ZZ"));
  EXPECT_EQ(LowerCase(CP1251("ABC АБВ zZ")), CP1251("abc АБВ zz"));
}

TEST(AnsiCase, LetterTests) {
  EXPECT_TRUE(IsCharAlpha(CP1251("ё")[0]));
  EXPECT_TRUE(IsCharUpper(CP1251("Ї")[0]));
  EXPECT_TRUE(IsCharLower(CP1251("ў")[0]));
  EXPECT_FALSE(IsCharAlpha('1'));
  EXPECT_FALSE(IsCharAlpha(CP1251("№")[0]));
  EXPECT_TRUE(IsCharAlphaNumeric('7'));
  EXPECT_FALSE(IsCharAlpha('_'));
}

// Strings in strictly ascending AnsiCompareStr order.
TEST(Collation, AnsiCompareStrOrder) {
  const std::vector<AnsiString> sorted = {
      "",
      "'",        // ignorables weigh nothing at the first level ...
      "-",        // ... and come before everything else after it
      " ",
      "!",
      ".",
      "_",
      "+",
      "0",
      "10",
      "9",
      "a",
      "A",
      "a-b",      // hyphen ignored first, then weighs below the letter b
      "ab",
      "aB",
      "Ab",
      "AB",
      "abc",
      "co-op",
      "coop",
      "don't",
      "dont",
      "z",
      "Z",
      AnsiString(CP1251("а")),    // Cyrillic after Latin
      AnsiString(CP1251("А")),
      AnsiString(CP1251("б")),
      AnsiString(CP1251("е")),
      AnsiString(CP1251("Е")),
      AnsiString(CP1251("ель")),
      AnsiString(CP1251("еще")),
      AnsiString(CP1251("ё")),    // Ё is its own letter right after Е
      AnsiString(CP1251("Ё")),
      AnsiString(CP1251("ёж")),
      AnsiString(CP1251("Ёж")),
      AnsiString(CP1251("ёлка")),
      AnsiString(CP1251("є")),    // Ukrainian Є after Ё
      AnsiString(CP1251("жук")),
      AnsiString(CP1251("и")),
      AnsiString(CP1251("і")),    // Ukrainian І and Ї after И
      AnsiString(CP1251("ї")),
      AnsiString(CP1251("й")),
      AnsiString(CP1251("у")),
      AnsiString(CP1251("ў")),    // Belarusian Ў after У
      AnsiString(CP1251("я")),
      AnsiString(CP1251("Я")),
  };
  for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
    EXPECT_LT(AnsiCompareStr(sorted[i], sorted[i + 1]), 0) << i << ": " << Utf8FromAnsi(sorted[i]) << " < "
                                                           << Utf8FromAnsi(sorted[i + 1]);
    EXPECT_GT(AnsiCompareStr(sorted[i + 1], sorted[i]), 0) << i;
  }
  for (const auto& s : sorted) EXPECT_EQ(AnsiCompareStr(s, s), 0);

  std::vector<AnsiString> shuffled = sorted;
  std::mt19937 rng(12345);
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  std::sort(shuffled.begin(), shuffled.end(),
            [](const AnsiString& a, const AnsiString& b) { return AnsiCompareStr(a, b) < 0; });
  EXPECT_EQ(shuffled, sorted);
}

TEST(Collation, CaseAndIgnorableRows) {
  struct Row {
    std::string_view a, b;
    int str, text;  // signs of AnsiCompareStr and AnsiCompareText
  };
  const Row rows[] = {
      {"abc", "ABC", -1, 0},
      {"Abc", "abd", -1, -1},  // a letter difference outranks case
      {"aBc", "Abc", -1, 0},   // the first case difference decides
      {CP1251("ёж"), CP1251("ЁЖ"), -1, 0},
      {CP1251("ёж"), CP1251("еж"), 1, 1},
      {CP1251("Привет"), CP1251("ПРИВЕТ"), -1, 0},
      {"a-b", "ab", -1, -1},
      {"ab", "a-b", 1, 1},
      {"abc", "ab", 1, 1},
      {"x", "x", 0, 0},
      {"", "", 0, 0},
      {"-", "", 1, 1},
      {"Item10", "item9", -1, -1},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(Sign(AnsiCompareStr(r.a, r.b)), r.str) << Utf8FromAnsi(r.a) << " vs " << Utf8FromAnsi(r.b);
    EXPECT_EQ(Sign(AnsiCompareText(r.a, r.b)), r.text) << Utf8FromAnsi(r.a) << " vs " << Utf8FromAnsi(r.b);
    EXPECT_EQ(AnsiSameText(r.a, r.b), r.text == 0);
  }
}

// The complete order of single characters, as docs/collation.md lists it.
// Equal-weight pairs (a letter's small and capital form) are listed small
// first; every byte occurs exactly once.
TEST(Collation, SingleCharacterOrderIsPinned) {
  const unsigned char expected[] = {
      // apostrophe, hyphen, soft hyphen: no first-level weight, so alone they
      // come before every other character
      0x27, 0x2D, 0xAD,
      // control characters
      0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15,
      0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x7F, 0x98,
      // blanks
      0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0xA0,
      // punctuation and symbols
      '!', '"', '#', '$', '%', '&', '(', ')', '*', ',', '.', '/', ':', ';', '?', '@', '[', '\\', ']', '^', '_',
      '`', '{', '|', '}', '~', 0x91, 0x92, 0x82, 0x93, 0x94, 0x84, 0x8B, 0x9B, 0xAB, 0xBB, 0x96, 0x97, 0x85,
      0x86, 0x87, 0x95, 0xB7, 0xA6, 0xA7, 0xB6, 0xA9, 0xAE, 0x99, 0xB0, 0x89, 0xB9, '+', 0xB1, '<', '=', '>',
      0xAC, 0xA4, 0x88, 0xB5,
      // digits
      '0', '1', '2', '3', '4', '5', '6', '7', '8', '9',
      // Latin, small before capital
      'a', 'A', 'b', 'B', 'c', 'C', 'd', 'D', 'e', 'E', 'f', 'F', 'g', 'G', 'h', 'H', 'i', 'I', 'j', 'J', 'k',
      'K', 'l', 'L', 'm', 'M', 'n', 'N', 'o', 'O', 'p', 'P', 'q', 'Q', 'r', 'R', 's', 'S', 't', 'T', 'u', 'U',
      'v', 'V', 'w', 'W', 'x', 'X', 'y', 'Y', 'z', 'Z',
      // Cyrillic: а б в г ґ ѓ д ђ е ё є ж з ѕ и і ї й ј к ќ л љ м н њ о п р с т ћ у ў ф х ц ч џ ш щ ъ ы ь э ю я
      0xE0, 0xC0, 0xE1, 0xC1, 0xE2, 0xC2, 0xE3, 0xC3, 0xB4, 0xA5, 0x83, 0x81, 0xE4, 0xC4, 0x90, 0x80, 0xE5,
      0xC5, 0xB8, 0xA8, 0xBA, 0xAA, 0xE6, 0xC6, 0xE7, 0xC7, 0xBE, 0xBD, 0xE8, 0xC8, 0xB3, 0xB2, 0xBF, 0xAF,
      0xE9, 0xC9, 0xBC, 0xA3, 0xEA, 0xCA, 0x9D, 0x8D, 0xEB, 0xCB, 0x9A, 0x8A, 0xEC, 0xCC, 0xED, 0xCD, 0x9C,
      0x8C, 0xEE, 0xCE, 0xEF, 0xCF, 0xF0, 0xD0, 0xF1, 0xD1, 0xF2, 0xD2, 0x9E, 0x8E, 0xF3, 0xD3, 0xA2, 0xA1,
      0xF4, 0xD4, 0xF5, 0xD5, 0xF6, 0xD6, 0xF7, 0xD7, 0x9F, 0x8F, 0xF8, 0xD8, 0xF9, 0xD9, 0xFA, 0xDA, 0xFB,
      0xDB, 0xFC, 0xDC, 0xFD, 0xDD, 0xFE, 0xDE, 0xFF, 0xDF,
  };
  static_assert(sizeof(expected) == 256);
  std::vector<AnsiString> chars;
  for (int b = 0; b < 256; ++b) chars.emplace_back(1, static_cast<char>(b));
  std::sort(chars.begin(), chars.end(),
            [](const AnsiString& a, const AnsiString& b) { return AnsiCompareStr(a, b) < 0; });
  for (int i = 0; i < 256; ++i)
    EXPECT_EQ(static_cast<unsigned char>(chars[i][0]), expected[i]) << "position " << i;
  // Distinct texts never compare equal with case.
  for (int i = 0; i + 1 < 256; ++i) EXPECT_NE(AnsiCompareStr(chars[i], chars[i + 1]), 0);
}

TEST(Collation, OrdinalComparisons) {
  struct Row {
    std::string_view a, b;
    int str, text;
  };
  const Row rows[] = {
      {"abc", "ABC", 1, 0},
      {"a", "b", -1, -1},
      {"ab", "a", 1, 1},
      {"_", "a", -1, 1},  // '_' (0x5F) is below 'a' (0x61) but above the folded 'A' (0x41)
      {CP1251("я"), "z", 1, 1},  // bytes above 0x7F after ASCII
      {CP1251("а"), CP1251("А"), 1, 1},  // CompareText folds ASCII only
  };
  for (const auto& r : rows) {
    EXPECT_EQ(Sign(CompareStr(r.a, r.b)), r.str) << r.a << " vs " << r.b;
    EXPECT_EQ(Sign(CompareText(r.a, r.b)), r.text) << r.a << " vs " << r.b;
  }
  EXPECT_TRUE(SameText("Hello", "hELLO"));
  EXPECT_FALSE(SameText(CP1251("Ёж"), CP1251("ёж")));
}

TEST(CollationKey, OrdersAsTheCollation) {
  // Texts over an alphabet that meets every level: ignorables ("'", "-"),
  // case pairs, Cyrillic, digits, punctuation, and prefixes of each other;
  // every pair, then random texts of every byte.
  const char* const words[] = {"", "a", "A", "ab", "aB", "Ab", "a-b", "ab-", "-ab", "a'b", "a_b", "a1", "a10", "a9",
                               "b", "B", "ba", "z", "_", "__a", "x_vr", "_x_vr", "_f_x_vr", "co-op", "coop", "Co-op"};
  std::vector<AnsiString> texts(std::begin(words), std::end(words));
  for (std::string_view w : {CP1251("ёж"), CP1251("Ёж"), CP1251("еж"), CP1251("Еж"), CP1251("жук"), CP1251("Жук"),
                               CP1251("ґ"), CP1251("г")})
    texts.emplace_back(w);
  std::mt19937 random(7);
  for (int i = 0; i < 300; ++i) {
    AnsiString s(random() % 5, ' ');
    for (char& c : s) c = static_cast<char>(random() % 256);
    texts.push_back(s);
  }
  for (const AnsiString& a : texts)
    for (const AnsiString& b : texts)
      ASSERT_EQ(Sign(CollationKey(a).compare(CollationKey(b))), Sign(AnsiCompareStr(a, b)))
          << "'" << a << "' / '" << b << "'";
}
