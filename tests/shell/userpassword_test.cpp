// Stored passwords of the users file: salted hashes, and the older scrambled
// form that existing files still hold.

#include "shell/core/userpassword.h"

#include <gtest/gtest.h>

namespace {

constexpr std::string_view kKey = "kWzoTaRnQe";

TEST(UserPassword, ScrambleMatchesTheOlderFileForm) {
  struct Row {
    std::string_view plain;
    std::string_view stored;
  };
  // 'a' ^ 'k' = 0x0a, 'b' ^ 'W' = 0x35, 'c' ^ 'z' = 0x19; the 11th byte wraps
  // to the key's first letter again.
  const Row rows[] = {
      {"", ""},
      {"a", "0a"},
      {"abc", "0a3519"},
      {"aaaaaaaaaaa", "0a361b0e3500330f30040a"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ScramblePassword(row.plain, kKey), row.stored) << row.plain;
    EXPECT_EQ(UnscramblePassword(row.stored, kKey), row.plain) << row.stored;
  }
}

TEST(UserPassword, UnscrambleToleratesDamagedText) {
  // An odd last character is ignored; a pair that is not hex counts as 32.
  EXPECT_EQ(UnscramblePassword("0a3", kKey), "a");
  std::string expected(1, static_cast<char>(32 ^ 'k'));
  EXPECT_EQ(UnscramblePassword("zz", kKey), expected);
  // Upper-case hex is read as well.
  EXPECT_EQ(UnscramblePassword("0A3519", kKey), "abc");
}

TEST(UserPassword, CyrillicPasswordSurvivesScrambling) {
  AnsiString plain(CP1251("Пароль1"));
  EXPECT_EQ(UnscramblePassword(ScramblePassword(plain, kKey), kKey), plain);
}

TEST(UserPassword, HashIsSaltedAndVerifies) {
  AnsiString a = HashUserPassword("secret");
  AnsiString b = HashUserPassword("secret");
  EXPECT_TRUE(IsPasswordHash(a));
  EXPECT_NE(a, b);  // a fresh salt each time
  EXPECT_EQ(a.find("secret"), AnsiString::npos);
  EXPECT_TRUE(CheckUserPassword(a, "secret", kKey));
  EXPECT_TRUE(CheckUserPassword(b, "secret", kKey));
  EXPECT_FALSE(CheckUserPassword(a, "Secret", kKey));
  EXPECT_FALSE(CheckUserPassword(a, "", kKey));
  EXPECT_EQ(HashUserPassword(""), "");
}

TEST(UserPassword, CheckTable) {
  AnsiString legacy = ScramblePassword("Qwerty", kKey);
  struct Row {
    AnsiString stored;
    std::string_view typed;
    std::string_view key;
    bool ok;
  };
  const Row rows[] = {
      {"", "", kKey, true},  // no password
      {"", "x", kKey, false},
      {legacy, "Qwerty", kKey, true},   // older scrambled form
      {legacy, "qwerty", kKey, false},  // case matters
      {legacy, "Qwert", kKey, false},
      {legacy, "Qwerty", "OtherKeyAa", false},  // read with another key
  };
  for (const Row& row : rows)
    EXPECT_EQ(CheckUserPassword(row.stored, row.typed, row.key), row.ok) << row.stored << " / " << row.typed;
}

TEST(UserPassword, WipeEmptiesTheText) {
  AnsiString s = "secret-password-longer-than-sso";
  WipePassword(s);
  EXPECT_TRUE(s.empty());
}

}  // namespace
