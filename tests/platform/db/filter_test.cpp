// Filters: the expression grammar (a case table, with the grouped tables'
// level filters), filter options, OnFilterRecord and the error messages.
#include "platform/db/filterexpr.h"
#include "platform/rtl/formatsettings.h"
#include "tests/platform/db/dbfixture.h"

namespace {

// Runs filter texts against a real six-row table and compares the ids of the records that stay
// visible. SetUp builds that table afresh for each test, with blanks, mixed letter case and
// different levels, so that a wrong rule changes the list of ids. A filter text is stored while
// filtering is off and takes effect when SetFiltered(true) is called, which is also where a bad
// text throws. The tests therefore switch filtering off before they set the next text.
class FilterTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // The settings are global and must be in place before the rows are stored, because the dates
    // go in as text. With day first, "01/02/2024" is 1 February, which is why the filter on month
    // 2 finds ids 1 and 2.
    FormatSettings.ShortDateFormat = "dd/MM/yyyy";
    FormatSettings.DateSeparator = '/';
    FormatSettings.DecimalSeparator = '.';
    t_ = NewTable("grp.db");
    TFieldDefs& d = t_->FieldDefs();
    d.Add("ID", ftInteger);
    d.Add("NAME", ftString, 20);
    d.Add("SUM", ftFloat);
    d.Add("D", ftDate);
    d.Add("GrpLevel", ftSmallint);
    d.Add("GrpSLevel", ftSmallint);
    t_->CreateTable();
    t_->Open();
    struct R {
      int id;
      const char* name;
      const char* sum;
      const char* date;
      int level;
      int sub;  // -9: blank
    };
    // An empty sum or date is stored as a blank: id 3 has no SUM and id 4 has no D, and the NULL
    // and '' cases look for exactly these.
    const R rows[] = {{1, "Petrov", "10.5", "01/02/2024", -1, -9}, {2, "ivanov", "20", "15/02/2024", 0, -9},
                      {3, "Sidorov", "", "01/03/2024", 1, -9},     {4, "Ivanova", "7", "", 2, 1},
                      {5, CP1251("Абрамов").data(), "1", "31/12/2023", 2, 3}, {6, "O'Brien", "3", "10/01/2024", 1, -9}};
    for (const R& r : rows) {
      t_->Append();
      t_->FieldByName("ID")->SetAsInteger(r.id);
      t_->FieldByName("NAME")->SetAsString(AnsiString(r.name, r.id == 5 ? 7 : std::strlen(r.name)));
      t_->FieldByName("SUM")->SetAsString(r.sum);
      t_->FieldByName("D")->SetAsString(r.date);
      t_->FieldByName("GrpLevel")->SetAsInteger(r.level);
      // A field not set after Append stays blank, so only ids 4 and 5 carry a second level. With
      // values 1 and 3 they fall on different sides of grpslevel<=1.
      if (r.sub != -9) t_->FieldByName("GrpSLevel")->SetAsInteger(r.sub);
      t_->Post();
    }
  }
  // Returns the ids in the table's order. Switching off first makes the text and the options take
  // effect together, and the filter is still on when the method returns.
  std::vector<int> Filtered(const AnsiString& text, TFilterOptions options = {}) {
    t_->SetFiltered(false);
    t_->SetFilter(text);
    t_->SetFilterOptions(options);
    t_->SetFiltered(true);
    return Ids(t_);
  }
  TTable* t_ = nullptr;
};

}  // namespace

TEST_F(FilterTest, Grammar_CaseTable) {
  struct Case {
    const char* filter;
    // The empty set compares case-sensitively and lets a trailing * match any rest: 'Iv*' finds id
    // 4 alone. foCaseInsensitive adds id 2, and foNoPartialCompare takes the * literally, so
    // nothing matches.
    TFilterOptions options;
    std::vector<int> ids;
  };
  // Blanks fail an ordering comparison, and "not" applies to the whole comparison after it. For
  // "not SUM > 5" the blank SUM of id 3 makes the inner test false, so id 3 is kept beside ids 5
  // and 6 with sums 1 and 3.
  const std::vector<Case> cases = {
      // The grouped tables' level filters, as their level stepping builds them.
      {"grplevel<=1", {}, {1, 2, 3, 6}},
      {"grplevel<=1 and grplevel>=0", {}, {2, 3, 6}},
      {"grplevel<=0 and grplevel>=0", {}, {2}},
      {"( grplevel<2 or ( grplevel=2 and grpslevel<=1 ) )", {}, {1, 2, 3, 4, 6}},
      {"( GrpLevel<2 or ( GrpLevel=2 and GrpSLevel<=3 ) ) and GrpLevel>=0", {}, {2, 3, 4, 5, 6}},
      {"grplevel>=0", {}, {2, 3, 4, 5, 6}},
      // Strings: case, partial compare with a trailing *, quotes, Cyrillic.
      {"NAME = 'Iv*'", {}, {4}},
      {"NAME = 'iv*'", {foCaseInsensitive}, {2, 4}},
      {"NAME = 'Iv*'", {foNoPartialCompare}, {}},
      {"name = 'ivanov'", {foCaseInsensitive}, {2}},
      {"NAME <> 'Petrov' and NAME < 'J'", {}, {4}},
      {"NAME = 'O''Brien'", {}, {6}},
      {"[NAME] = \"Petrov\"", {}, {1}},
      {"NAME like '%ov'", {}, {1, 2, 3}},
      {"upper(NAME) = 'IVANOV'", {}, {2}},
      {"NAME in ('Petrov', 'Sidorov')", {}, {1, 3}},
      // Positions beyond any integer are clamped, not converted as they are.
      {"substring(NAME, 2, 5e20) = 'etrov'", {}, {1}},
      {"substring(NAME, -5e20, 2) = 'Pe'", {}, {1}},
      // Numbers, arithmetic, blanks, not.
      {"SUM > 5 and not (NAME = 'Petrov')", {}, {2, 4}},
      {"SUM * 2 > 20", {}, {1, 2}},
      {"SUM = NULL", {}, {3}},
      {"SUM is not null and SUM < 4", {}, {5, 6}},
      {"not SUM > 5", {}, {3, 5, 6}},
      {"ID in (1, 3, 5)", {}, {1, 3, 5}},
      {"-ID > -3", {}, {1, 2}},
      // Dates in the program's date format.
      {"D >= '01/02/2024'", {}, {1, 2, 3}},
      {"D < '01/01/2024'", {}, {5}},
      {"year(D) = 2024 and month(D) = 2", {}, {1, 2}},
      {"D = ''", {}, {4}},
  };
  for (const Case& c : cases) EXPECT_EQ(Filtered(c.filter, c.options), c.ids) << c.filter;
  // The Cyrillic literal compares in cp1251.
  EXPECT_EQ(Filtered(AnsiString("NAME = '") + AnsiString(CP1251("Абрамов")) + "'"), std::vector<int>{5});
  // Differs from the stored name in its first letter, so it matches only if case folding covers
  // the Cyrillic letters of the code page too.
  EXPECT_EQ(Filtered(AnsiString("NAME = '") + AnsiString(CP1251("абрамов")) + "'", {foCaseInsensitive}),
            std::vector<int>{5});
}

TEST_F(FilterTest, CountsLocateAndEventsHonourTheFilter) {
  // Leaves out id 1, whose level is -1, and keeps the other five. The filter stays on for the
  // checks below.
  Filtered("grplevel>=0");
  EXPECT_EQ(t_->RecordCount(), 5);
  EXPECT_FALSE(t_->Locate("ID", 1, {}));  // filtered out
  EXPECT_TRUE(t_->Locate("ID", 6, {}));
  t_->OnFilterRecord = [](TDataSet* ds, bool& accept) { accept = ds->FieldByName("ID")->AsInteger() % 2 == 0; };
  // Switching off and on again applies the filter anew, now with the handler in place.
  t_->SetFiltered(false);
  t_->SetFiltered(true);
  EXPECT_EQ(Ids(t_), (std::vector<int>{2, 4, 6}));
  EXPECT_EQ(t_->RecordCount(), 3);
  // Clearing the text while filtering is on must leave the handler in force, so the same even ids
  // remain.
  t_->SetFilter("");
  EXPECT_EQ(Ids(t_), (std::vector<int>{2, 4, 6}));
  // The handler is still assigned here, but has no say once filtering is off.
  t_->SetFiltered(false);
  EXPECT_EQ(t_->RecordCount(), 6);
}

TEST_F(FilterTest, BadExpressionsGiveTheirMessages) {
  struct Case {
    const char* filter;
    const char* message;
  };
  const Case cases[] = {
      {"ID = ", "Expression expected but nothing found"},
      {"NOPE = 1", "Field 'NOPE' not found"},
      {"ID = 'abc'", "Type mismatch in expression"},
      {"(ID = 1", "')' expected but nothing found"},
      {"ID = 1 2", "Filter expression incorrectly terminated"},
      {"NAME = 'x", "Unterminated string constant"},
      {"ID > NULL", "NULL only allowed with '=' and '<>'"},
      {"ID # 1", "Invalid filter expression character: '#'"},
  };
  for (const Case& c : cases) {
    t_->SetFiltered(false);
    t_->SetFilter(c.filter);
    try {
      t_->SetFiltered(true);
      // Reached only when a bad text was accepted without an exception.
      ADD_FAILURE() << c.filter;
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message, c.message) << c.filter;
    }
  }
  // Nesting of any depth ends in its own message, never in a stack overflow.
  const std::string deep[] = {
      std::string(100000, '(') + "ID = 1" + std::string(100000, ')'),
      std::string(1000, '(') + "ID = 1" + std::string(1000, ')'),
      [] { std::string s; for (int i = 0; i < 100000; ++i) s += "not "; return s + "ID = 1"; }(),
      "ID = " + std::string(100000, '-') + "1",
  };
  for (const std::string& f : deep) {
    t_->SetFiltered(false);
    t_->SetFilter(f);
    try {
      t_->SetFiltered(true);
      // Only the start is printed, since these texts run to hundreds of thousands of characters.
      ADD_FAILURE() << f.substr(0, 20);
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message, "Filter expression nested too deeply");
    }
  }
  // A chain of operators is as deep as it is long: long chains are refused
  // the same way, chains of a thousand terms still filter.
  auto chain = [](int terms) {
    std::string f = "ID = 1";
    // The added terms alternate between ID = 2 and ID = 1, so a chain of any length from two terms
    // up matches just two records.
    for (int i = 1; i < terms; ++i) f += " or ID = " + std::to_string(i % 2 + 1);
    return f;
  };
  t_->SetFiltered(false);
  t_->SetFilter(chain(100000));
  try {
    t_->SetFiltered(true);
    ADD_FAILURE() << "long chain";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message, "Filter expression nested too deeply");
  }
  t_->SetFiltered(false);
  t_->SetFilter(chain(1000));
  t_->SetFiltered(true);
  EXPECT_EQ(t_->RecordCount(), 2);
  // A depth inside the limit still filters.
  t_->SetFiltered(false);
  // Built from the constant, so the case moves along when the limit is changed.
  t_->SetFilter(std::string(dbe::kMaxFilterNesting - 1, '(') + "ID = 1" + std::string(dbe::kMaxFilterNesting - 1, ')'));
  t_->SetFiltered(true);
  EXPECT_EQ(t_->RecordCount(), 1);
  // A failed filter leaves the dataset usable and unfiltered.
  t_->SetFiltered(false);
  t_->SetFilter("");
  EXPECT_EQ(t_->RecordCount(), 6);
}
