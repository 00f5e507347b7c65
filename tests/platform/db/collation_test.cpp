// Text order in table files: indexes, key searches, ORDER BY and MIN/MAX
// follow the system's word sort (AnsiCompareStr / AnsiCompareText); an
// ordinal index (record stamps) orders by cp1251 bytes, in the cursor and in
// the file alike.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/db/engine.h"
#include "platform/db/query.h"
#include "platform/db/recordlayout.h"
#include "platform/rtl/sysutils.h"
#include "tests/platform/db/dbfixture.h"

namespace {

// A glossary of names: Ё, hyphens, apostrophes, mixed case, Latin, digits.
const char* const kNames[20] = {
    "Жук",    "Ёлка",   "Ель", "ель", "елка",  "Еж",    "д'Артаньян", "Дартс",  "Иван-чай", "Иванов",
    "иванов", "ИВАНОВ", "Ёж",  "ёж",  "Zebra", "zebra", "Apple",      "10 лет", "9 дней",   "Ёлка-2",
};

class CollationTest : public DbTest {
 protected:
  std::vector<AnsiString> Names() const {
    std::vector<AnsiString> v;
    for (const char* n : kNames) v.push_back(AnsiFromUtf8(n));
    return v;
  }
  // The glossary table G(ID, NAME) with a case-sensitive and a
  // case-insensitive index on NAME.
  void MakeGlossary(const char* file) {
    TTable* t = NewTable(file);
    t->FieldDefs().Add("ID", ftInteger);
    t->FieldDefs().Add("NAME", ftString, 20);
    t->IndexDefs().Add("BYNAME", "NAME", {});
    t->IndexDefs().Add("BYNAMECI", "NAME", {ixCaseInsensitive});
    t->CreateTable();
    t->Open();
    std::vector<AnsiString> names = Names();
    for (std::size_t i = 0; i < names.size(); ++i) {
      t->Append();
      t->FieldByName("ID")->SetAsInteger(static_cast<int>(i));
      t->FieldByName("NAME")->SetAsString(names[i]);
      t->Post();
    }
    t->Close();
  }
  std::vector<AnsiString> Walk(TTable* t, const char* field = "NAME") {
    std::vector<AnsiString> v;
    for (t->First(); !t->Eof(); t->Next()) v.push_back(t->FieldByName(field)->AsString());
    return v;
  }
};

}  // namespace

TEST_F(CollationTest, IndexesAndOrderByFollowTheWordSort) {
  MakeGlossary("g.db");
  std::vector<AnsiString> expected = Names();
  std::stable_sort(expected.begin(), expected.end(),
                   [](const AnsiString& a, const AnsiString& b) { return AnsiCompareStr(a, b) < 0; });
  // The points the order must show whatever else it does.
  auto pos = [&](const char* n) {
    return std::find(expected.begin(), expected.end(), AnsiFromUtf8(n)) - expected.begin();
  };
  EXPECT_LT(pos("Ель"), pos("Ёлка"));
  EXPECT_LT(pos("Ёлка"), pos("Жук"));
  EXPECT_LT(pos("ель"), pos("Ель"));           // small letter first on a tie of case
  EXPECT_LT(pos("Иванов"), pos("Иван-чай"));   // the hyphen weighs nothing at first
  EXPECT_LT(pos("Zebra"), pos("Дартс"));       // Latin before Cyrillic
  EXPECT_LT(pos("10 лет"), pos("9 дней"));     // texts, not numbers
  EXPECT_LT(pos("д'Артаньян"), pos("Дартс"));  // nor does the apostrophe

  TTable* t = NewTable("g.db");
  t->SetIndexName("BYNAME");
  t->Open();
  EXPECT_EQ(Walk(t), expected);
  // Key searches on the same order.
  ASSERT_TRUE(t->FindKey({Variant(AnsiFromUtf8("Ёлка"))}));
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 1);
  t->FindNearest({Variant(AnsiFromUtf8("Ёлки"))});
  EXPECT_EQ(t->FieldByName("NAME")->AsString(), AnsiFromUtf8("Жук"));
  EXPECT_FALSE(t->FindKey({Variant(AnsiFromUtf8("ЁЛКА"))}));
  // A range between two names.
  t->SetRange({Variant(AnsiFromUtf8("Ель"))}, {Variant(AnsiFromUtf8("Жук"))});
  std::vector<AnsiString> range(expected.begin() + pos("Ель"), expected.begin() + pos("Жук") + 1);
  EXPECT_EQ(Walk(t), range);
  t->CancelRange();
  // The case-insensitive index ignores case at the first level and keeps the
  // original order among names equal but for case.
  t->SetIndexName("BYNAMECI");
  std::vector<AnsiString> ci = Walk(t);
  ASSERT_EQ(ci.size(), 20u);
  for (std::size_t i = 1; i < ci.size(); ++i) EXPECT_LE(AnsiCompareText(ci[i - 1], ci[i]), 0) << i;
  ASSERT_TRUE(t->FindKey({Variant(AnsiFromUtf8("ИВАНОВ"))}));
  EXPECT_EQ(AnsiCompareText(t->FieldByName("NAME")->AsString(), AnsiFromUtf8("иванов")), 0);
  t->Close();

  // ORDER BY and MIN/MAX in local SQL.
  auto* q = new TQuery(owner_.get());
  q->SetDatabaseName(alias_);
  q->SQL()->SetText("select NAME from 'g.db' order by NAME");
  q->Open();
  std::vector<AnsiString> sql;
  for (q->First(); !q->Eof(); q->Next()) sql.push_back(q->Fields()[0]->AsString());
  EXPECT_EQ(sql, expected);
  q->Close();
  q->SQL()->SetText("select min(NAME), max(NAME) from 'g.db'");
  q->Open();
  EXPECT_EQ(q->Fields()[0]->AsString(), expected.front());
  EXPECT_EQ(q->Fields()[1]->AsString(), expected.back());
}

TEST_F(CollationTest, StampsSeekOrdinally) {
  // Base-62 stamps: digits, capitals, small letters in byte order.
  const char* stamps[] = {"K3FEParz0001", "K3FEParz000a", "K3FEParz000A", "K3FEParz0010",
                          "a0000000000z", "A0000000000z", "Z00000000000", "000000000000"};
  TTable* t = NewTable("stamps.dbf");
  t->FieldDefs().Add("STAMP", ftString, 12);
  t->IndexDefs().Add("STAMP", "STAMP", {ixOrdinal});
  t->CreateTable();
  t->Open();
  for (const char* s : stamps) {
    t->Append();
    t->FieldByName("STAMP")->SetAsString(s);
    t->Post();
  }
  t->Close();
  std::vector<AnsiString> expected(std::begin(stamps), std::end(stamps));
  std::sort(expected.begin(), expected.end(),
            [](const AnsiString& a, const AnsiString& b) { return CompareStr(a, b) < 0; });
  t->SetIndexName("STAMP");
  t->Open();
  EXPECT_EQ(Walk(t, "STAMP"), expected);
  // The index's order and the code's comparison are one function.
  EXPECT_EQ(t->Handle()->KeyCollation(0), dbe::TextCollation::Ordinal);
  for (std::size_t i = 1; i < expected.size(); ++i)
    EXPECT_LT(dbe::CompareText(expected[i - 1], expected[i], dbe::TextCollation::Ordinal), 0);
  ASSERT_TRUE(t->FindKey({Variant("K3FEParz000A")}));
  EXPECT_EQ(t->FieldByName("STAMP")->AsString(), "K3FEParz000A");
  // The first stamp at or after a given one, in byte order.
  // ('B' < 'a' in bytes; the word sort would put 000a beside 000A, before B.)
  t->FindNearest({Variant("K3FEParz000B")});
  EXPECT_EQ(t->FieldByName("STAMP")->AsString(), "K3FEParz000a");
  t->Close();
  // The option survives a reopen of the file.
  EXPECT_TRUE(dbe::Table::ReadInfo(Path("stamps.dbf")).Indexes[0].Options.Contains(ixOrdinal));
}

TEST_F(CollationTest, UnicodeComparatorAgreesWithTheCodePageOne) {
  std::vector<AnsiString> names = Names();
  for (const char* x : {"co-op", "coop", "Co-op",      "COOP",        "a-b",          "ab",          "a'b",
                        "-",     "",     "'",          "abc",         "ab-",          "Item10",      "item9",
                        "_x",    "a",    "ab\xD0\xB6", "ab-\xD0\x96", "S0001234000A", "S0001234000a"})
    names.push_back(AnsiFromUtf8(x));
  for (const AnsiString& a : names)
    for (const AnsiString& b : names) {
      std::string ua, ub;
      dbe::AnsiToUtf8(a, ua);
      dbe::AnsiToUtf8(b, ub);
      for (auto c : {dbe::TextCollation::Word, dbe::TextCollation::WordNoCase, dbe::TextCollation::Ordinal,
                     dbe::TextCollation::OrdinalNoCase}) {
        int x = dbe::CompareText(a, b, c);
        int y =
            dbe::CompareUtf8Text(ua.data(), static_cast<int>(ua.size()), ub.data(), static_cast<int>(ub.size()), c);
        EXPECT_EQ(x, y) << a.c_str() << " " << b.c_str() << " " << static_cast<int>(c);
      }
    }
}

namespace {

// Stored text back into cp1251: a letter outside ASCII at every position
// around the eight-byte steps, and a field width that cuts the text there.
TEST(Utf8ToAnsiTest, LettersAroundWordStepsAndWidthCuts) {
  for (std::size_t len = 1; len <= 20; ++len) {
    for (std::size_t at = 0; at < len; ++at) {
      std::string utf8(len, 'a');
      utf8.replace(at, 1, "Ж");
      AnsiString want(len, 'a');
      want[at] = static_cast<char>(0xC6);
      for (std::size_t cap : {len, len - 1, std::size_t{8}, std::size_t{9}}) {
        char out[32] = {};
        const std::size_t n = dbe::Utf8ToAnsi(utf8.data(), utf8.size(), out, cap);
        const std::size_t expect = std::min(cap, len);
        ASSERT_EQ(n, expect) << "len " << len << " at " << at << " cap " << cap;
        EXPECT_EQ(std::string(out, n), std::string(want.data(), expect)) << "len " << len << " at " << at;
      }
    }
  }
}

// Malformed stored bytes read as the text layer reads them: one '?' for the
// bad byte, and the next byte read on its own (D0 41 was once "Ё").
TEST(Utf8ToAnsiTest, MalformedBytesReadAsTheTextLayerReadsThem) {
  const std::string rows[] = {
      "\xD0\x41", "\xD0",         "x\xE2\x82",        "\x80y",
      "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82\x41\xD0\x96",
  };
  for (const auto& utf8 : rows) EXPECT_EQ(dbe::Utf8ToAnsiString(utf8), AnsiFromUtf8(utf8)) << utf8;
  EXPECT_EQ(dbe::Utf8ToAnsiString("\xD0\x41"), "?A");
}

}  // namespace

// A key can end exactly where readable memory ends (SQLite hands over keys
// inside memory-mapped pages): comparing it with a longer key that it
// begins reads nothing past its end, in every order.
TEST(CompareUtf8Text, ReadsNothingPastAKeyThatEndsAPage) {
  const long page = ::sysconf(_SC_PAGESIZE);
  void* region = ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(region, MAP_FAILED);
  ASSERT_EQ(::mprotect(static_cast<char*>(region) + page, page, PROT_NONE), 0);
  const std::string shorter = "Иван", longer = "Иванов";
  char* a = static_cast<char*>(region) + page - shorter.size();
  std::memcpy(a, shorter.data(), shorter.size());
  using dbe::TextCollation;
  for (TextCollation c : {TextCollation::Binary, TextCollation::NoCase, TextCollation::Word,
                          TextCollation::WordNoCase, TextCollation::Ordinal, TextCollation::OrdinalNoCase}) {
    EXPECT_LT(dbe::CompareUtf8Text(a, static_cast<int>(shorter.size()), longer.data(),
                                   static_cast<int>(longer.size()), c),
              0);
    EXPECT_GT(dbe::CompareUtf8Text(longer.data(), static_cast<int>(longer.size()), a,
                                   static_cast<int>(shorter.size()), c),
              0);
    EXPECT_EQ(dbe::CompareUtf8Text(a, static_cast<int>(shorter.size()), shorter.data(),
                                   static_cast<int>(shorter.size()), c),
              0);
  }
  ::munmap(region, 2 * page);
}
