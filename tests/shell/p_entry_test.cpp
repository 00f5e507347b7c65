// The problem list: the rules for adding codes, and problems.ini save/load.

#include "shell/core/p_entry.h"

#include "platform/rtl/exceptions.h"
#include "shelltest.h"

namespace {

using ProblemEntries = ShellTest;

// Checks the problem list through its public calls: entries are added and handled by name, read
// back by index, and carried through an ini file. Entries() turns a list into plain structs, so
// one comparison covers order, names, codes and handled marks together. The two operators let the
// test framework compare those structs and print them on failure. The save and load tests work
// inside the temporary directory that the fixture makes for each test.
struct Entry {
  std::string name;
  int code;
  bool handled;
};

std::vector<Entry> Entries(const TProblemEntryList& list) {
  std::vector<Entry> out;
  for (int i = 0; i < list.ProblemEntryCount(); ++i) {
    AnsiString name;
    // No test adds the code -99, so a code the list failed to fill in would show up in the
    // comparison.
    int code = -99;
    bool handled = list.GetProblemEntry(i, name, code);
    out.push_back({Utf8FromAnsi(name), code, handled});
  }
  return out;
}

bool operator==(const Entry& a, const Entry& b) {
  return a.name == b.name && a.code == b.code && a.handled == b.handled;
}
std::ostream& operator<<(std::ostream& os, const Entry& e) {
  return os << "{" << e.name << "," << e.code << "," << e.handled << "}";
}

TEST_F(ProblemEntries, LowerCodeWinsAndHandledEntriesReopen) {
  TProblemEntryList list;
  list.AddProblemEntry("StAnD", 5);
  list.AddProblemEntry("STAND", 3);
  // The two spellings fold into one lower-case entry, and the later code 3 replaces 5 because it
  // is lower.
  EXPECT_EQ(Entries(list), (std::vector<Entry>{{"stand", 3, false}}));
  list.AddProblemEntry("stand", 7);  // higher: no change
  list.AddProblemEntry("stand", 0);  // not a problem code: no change
  EXPECT_EQ(Entries(list), (std::vector<Entry>{{"stand", 3, false}}));
  list.HandleProblemEntry("Stand");
  EXPECT_EQ(list.HandledProblemEntryCount(), 1);
  list.AddProblemEntry("stand", 7);  // a handled entry takes any new code
  EXPECT_EQ(Entries(list), (std::vector<Entry>{{"stand", 7, false}}));
  EXPECT_EQ(list.HandledProblemEntryCount(), 0);
  list.HandleProblemEntry("nothing");  // unknown name: nothing happens
  EXPECT_EQ(list.HandledProblemEntryCount(), 0);
}

TEST_F(ProblemEntries, EntriesStaySortedAndNamesFoldCyrillic) {
  TProblemEntryList list;
  list.AddProblemEntry("zeta", 1);
  list.AddProblemEntry(CP1251("ПРОВОДКИ"), 2);
  list.AddProblemEntry("Alpha", 3);
  // The order is by folded name, not by code or time of adding: the codes come out as 3, 1, 2.
  EXPECT_EQ(Entries(list), (std::vector<Entry>{{"alpha", 3, false}, {"zeta", 1, false}, {"проводки", 2, false}}));
  AnsiString name;
  int code = 0;
  // Three entries have the indexes 0 to 2, so 3 is the first one past the end. Both ends must
  // raise, not hand back a default.
  EXPECT_THROW(list.GetProblemEntry(3, name, code), EStringListError);
  EXPECT_THROW(list.GetProblemEntry(-1, name, code), EStringListError);
}

TEST_F(ProblemEntries, SaveKeepsOnlyOpenProblemsAndLoadReadsThemBack) {
  TProblemEntryList list;
  list.AddProblemEntry("stand", 4);
  list.AddProblemEntry("zero", 0);       // counts, but is no problem to keep
  list.AddProblemEntry("negative", -2);  // the same rule: not kept
  list.AddProblemEntry("done", 1);
  list.HandleProblemEntry("done");
  EXPECT_EQ(list.ProblemEntryCount(), 4);

  AnsiString path = Sys("problems.ini");
  list.SaveToIni(path);
  TProblemEntryList back;
  EXPECT_FALSE(back.Loaded());
  back.LoadFromIni(path);
  EXPECT_TRUE(back.Loaded());
  // One of the four entries survives: "zero" and "negative" have codes below 1, and "done" was
  // handled before the save.
  EXPECT_EQ(Entries(back), (std::vector<Entry>{{"stand", 4, false}}));

  // Nothing left to keep: the file goes.
  back.HandleProblemEntry("stand");
  back.SaveToIni(path);
  EXPECT_FALSE(Exists("problems.ini"));
}

TEST_F(ProblemEntries, LoadSkipsForeignSectionsAndKeepsTheLowestCode) {
  WriteText("problems.ini",
            "[stand]\nDBaseName=STAND\nProblemCode=6\n"
            "[Stand]\nDBaseName=stand\nProblemCode=2\n"     // the first section of a name decides
            "[glossary]\nDBaseName=other\nProblemCode=3\n"  // names another database
            "[zero]\nDBaseName=zero\nProblemCode=0\n"
            "[neg]\nDBaseName=neg\nProblemCode=-4\n"
            "[проводки]\nDBaseName=ПРОВОДКИ\nProblemCode=9\n");
  TProblemEntryList list;
  list.AddProblemEntry("stale", 1);  // replaced by the load
  list.LoadFromIni(Sys("problems.ini"));
  // "stand" keeps 6 although a later section offers 2. "glossary" is dropped because its DBaseName
  // differs from the section name, "zero" and "neg" because their codes are not above 0.
  EXPECT_EQ(Entries(list), (std::vector<Entry>{{"stand", 6, false}, {"проводки", 9, false}}));
}

TEST_F(ProblemEntries, MissingFileIsAnEmptyList) {
  TProblemEntryList list;
  list.LoadFromIni(Sys("none/problems.ini"));
  // An absent file still counts as a finished load.
  EXPECT_TRUE(list.Loaded());
  EXPECT_EQ(list.ProblemEntryCount(), 0);
}

TEST_F(ProblemEntries, SaveReplacesTheOldFileOrRaises) {
  // WriteText also creates the directory sys, which SaveToIni needs: the last check shows that it
  // raises when the directory is missing.
  WriteText("sys/problems.ini", "[old]\nDBaseName=old\nProblemCode=1\n");
  TProblemEntryList list;
  list.AddProblemEntry("new", 2);
  list.SaveToIni(Sys("sys/problems.ini"));
  TProblemEntryList back;
  back.LoadFromIni(Sys("sys/problems.ini"));
  EXPECT_EQ(Entries(back), (std::vector<Entry>{{"new", 2, false}}));
  EXPECT_THROW(list.SaveToIni(Sys("missing/problems.ini")), EIniFileException);
}

}  // namespace
