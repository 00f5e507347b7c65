// The balance table's opening checks and the full build.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "comps/tables/resstrs.h"
#include "comps/tables/sldexec.h"
#include "platform/db/dbierrors.h"
#include "tests/comps/tables/balfixture.h"

namespace {

// Checks when a balance table agrees to open, the query text of the two grouping passes, and the
// full build that turns entries into a balance. An entry carries a debit key, a credit key and an
// amount; the build fills the Stand-by table with the entries and sums each side by key into
// debit, credit and saldo. The tests set up tables through the fixture, run FullExecute and
// compare ReadBalance() with rows worked out by hand or by Expected(). ErrorOf() turns a raised
// Exception into its message and gives an empty string when nothing is raised, so success and
// failure are compared alike.
template <class F>
std::string ErrorOf(F f) {
  try {
    f();
  } catch (const Exception& e) {
    return std::string(e.Message);
  }
  return "";
}

}  // namespace

TEST_F(BalTest, BalanceTableOpeningChecks) {
  struct Case {
    const char *stamp, *bal, *db, *kr, *sld, *error;
  } cases[] = {
      {"", "ACC;SUB", "DEB", "CRED", "SALDO", ""},
      {"NOPE", "ACC;SUB", "DEB", "CRED", "SALDO", SStampFieldError},
      {"", "", "DEB", "CRED", "SALDO", SNoBalFields},
      {"", "ACC;NOPE", "DEB", "CRED", "SALDO", SBalFieldError},
      {"", "ACC;SUB", "", "CRED", "SALDO", SNoDbFields},
      {"", "ACC;SUB", "NOPE", "CRED", "SALDO", SDbFieldError},
      {"", "ACC;SUB", "DEB", "", "SALDO", SNoKrFields},
      {"", "ACC;SUB", "DEB", "NOPE", "SALDO", SKrFieldError},
      {"", "ACC;SUB", "DEB", "CRED", "NOPE", ""},
  };
  // The stamp may be left out, but one that is named must exist. The balance, debit and credit
  // lists are required. A missing saldo field alone does not stop the opening.
  for (const Case& c : cases) {
    TBalTable* b = NewBal();
    b->SetStamp(c.stamp);
    b->SetBalFields(c.bal);
    b->SetDbFields(c.db);
    b->SetKrFields(c.kr);
    b->SetSldFields(c.sld);
    EXPECT_EQ(ErrorOf([&] { b->Open(); }), c.error) << c.bal << "/" << c.db << "/" << c.kr;
    // A refused opening must leave the table inactive, not half open.
    EXPECT_EQ(b->Active(), std::string(c.error).empty());
    b->Close();
  }
  // Opened: the lists; no saldo list when it named a missing field.
  TBalTable* b = NewBal();
  b->SetSldFields("NOPE");
  b->Open();
  EXPECT_EQ(b->GetBalFieldCount(), 2);
  EXPECT_EQ(b->GetBalList(1)->FieldName(), "SUB");
  // The missing saldo field yields a null entry instead of an error, so a caller has to test for
  // null before using it.
  EXPECT_EQ(b->GetSldList(0), nullptr);
  EXPECT_EQ(b->GetAggFieldCount(), 1);
  EXPECT_EQ(ErrorOf([&] { b->GetStampField(); }), SStampField);
  EXPECT_THROW(b->GetBalList(2), EListError);
  b->Close();
  b->SetDbFields("DEB;CRED");
  b->Open();
  // Two debit fields against one credit field still open; the mismatch is raised only when the
  // number of summed fields is asked for.
  EXPECT_EQ(ErrorOf([&] { b->GetAggFieldCount(); }), SAggFieldCountError);
  b->Close();
  // Closed: no lists.
  EXPECT_EQ(b->GetBalFieldCount(), 0);
  // On a closed table the saldo list answers null while the balance list raises an error.
  EXPECT_EQ(b->GetSldList(0), nullptr);
  EXPECT_EQ(ErrorOf([&] { b->GetBalList(0); }), SBalFieldArray);
  // BalProp is copied, never shared.
  TBalProp p;
  p.BalFieldsNames = "X;Y";
  b->SetBalProp(&p);
  p.BalFieldsNames = "Z";
  EXPECT_EQ(b->GetBalFields(), "X;Y");
}

TEST_F(BalTest, GroupedPassesReadAsWritten) {
  TBslExec* e = NewEngine();
  stand_->Open();
  bal_->Open();
  // Both tables are open here, as a closed balance table has no field lists to take names from.
  // The first half of the query groups by debit key and the second by credit key, where the amount
  // enters the saldo with a minus sign.
  auto first = TBslExec::FirstPassSql(stand_, bal_, "stand.dbf");
  std::vector<std::string> want = {
      "select DACC as ACC, DSUB as SUB, sum(SUMMA) as DEB, 0 as CRED, sum(SUMMA) as SALDO ",
      "from 'stand.dbf'",
      "group by ACC, SUB ",
      "union all",
      "select KACC as ACC, KSUB as SUB, 0 as DEB, sum(SUMMA) as CRED, -sum(SUMMA) as SALDO ",
      "from 'stand.dbf'",
      "group by ACC, SUB ",
  };
  EXPECT_EQ(first, want);
  // A key used on both sides leaves the first pass as two rows, which this pass folds into one. An
  // entry of 7.25 with equal keys gives 7.25, 0, 7.25 and 0, 7.25, -7.25, and ends as 7.25, 7.25,
  // 0.
  auto second = TBslExec::SecondPassSql(bal_, "tbQuery.dbf");
  std::vector<std::string> want2 = {"select ACC, SUB, sum(DEB) as DEB, sum(CRED) as CRED, sum(SALDO) as SALDO ",
                                    "from 'tbQuery.dbf'", "group by ACC, SUB "};
  EXPECT_EQ(second, want2);
  stand_->Close();
  bal_->Close();
  (void)e;
}

TEST_F(BalTest, FullBuildSumsBothSides) {
  // Same debit key, two credit keys; one entry with equal keys.
  AddEntries("entries.dbf", {{10, 1, 20, 0, 10}, {10, 1, 30, 0, 5}, {40, 0, 40, 0, 7.25}});
  TBslExec* e = NewEngine();
  e->FullExecute();
  Balance b = ReadBalance();
  // The values are debit, credit and saldo. Key 10/1 collects 10+5 on the debit side, while the
  // credit side stays apart as 20/0 and 30/0.
  Balance want = {{{10, 1}, {15, 0, 15}}, {{20, 0}, {0, 10, -10}}, {{30, 0}, {0, 5, -5}}, {{40, 0}, {7.25, 7.25, 0}}};
  EXPECT_EQ(b, want);
  EXPECT_FALSE(pd_->Active());
  EXPECT_FALSE(stand_->Active());
  // The build must not leave the Stand-by table set to exclusive, or the next opening would shut
  // out other users.
  EXPECT_FALSE(stand_->Exclusive());
  // The Stand-by table holds every entry, with the stamp index the update finds;
  // the balance only its primary index; no scratch table is left behind.
  TTable s(nullptr);
  s.SetDatabaseName(alias_);
  s.SetTableName("stand.dbf");
  s.Open();
  EXPECT_EQ(s.RecordCount(), 3);
  s.UpdateIndexDefs();
  ASSERT_EQ(s.IndexDefs().Count(), 1);
  EXPECT_EQ(s.IndexDefs().Items(0)->FieldExpression(), "STAMP");
  s.Close();
  bal_->Open();
  bal_->UpdateIndexDefs();
  ASSERT_EQ(bal_->IndexDefs().Count(), 1);
  EXPECT_TRUE(bal_->IndexDefs().Items(0)->Options.Contains(ixPrimary));
  bal_->Close();
  for (auto& f : std::filesystem::directory_iterator(dir_))
    EXPECT_EQ(f.path().filename().string().rfind("zb", 0), std::string::npos) << f.path();
  // Run again: same rows.
  e->FullExecute();
  EXPECT_EQ(ReadBalance(), want);
}

TEST_F(BalTest, FullBuildMergesPreviousBalance) {
  AddEntries("entries.dbf", {{10, 1, 20, 0, 10}});
  MakeBalance("prev.db", ftFloat);
  {
    TTable p(nullptr);
    p.SetDatabaseName(alias_);
    p.SetTableName("prev.db");
    p.Open();
    // One key that the new entries also use and one that occurs only in the previous balance, to
    // cover both adding up and carrying over.
    for (auto [a, s, d, c] : {std::tuple{10, 1, 100.0, 40.0}, std::tuple{50, 0, 3.0, 0.0}}) {
      p.Append();
      p.FieldByName("ACC")->SetAsInteger(a);
      p.FieldByName("SUB")->SetAsInteger(s);
      p.FieldByName("DEB")->SetAsFloat(d);
      p.FieldByName("CRED")->SetAsFloat(c);
      p.FieldByName("SALDO")->SetAsFloat(d - c);
      p.Post();
    }
    p.Close();
  }
  TBslExec* e = NewEngine();
  TTable prev(owner_.get());
  prev.SetDatabaseName(alias_);
  prev.SetTableName("prev.db");
  e->SetBalPrev(&prev);
  e->FullExecute();  // closed: ignored
  // Only 10/1 and 20/0 from the single entry; with the previous balance merged, 50/0 would make
  // three.
  EXPECT_EQ(ReadBalance().size(), 2u);
  prev.Open();
  e->FullExecute();
  // Key 10/1 adds the new debit to the old, 100+10, keeps credit 40 and so has saldo 70. Key 50/0
  // has no entries and passes through unchanged.
  Balance want = {{{10, 1}, {110, 40, 70}}, {{20, 0}, {0, 10, -10}}, {{50, 0}, {3, 0, 3}}};
  EXPECT_EQ(ReadBalance(), want);
}

TEST_F(BalTest, FullBuildChecksBeforeChangingAnything) {
  AddEntries("entries.dbf", {{10, 1, 20, 0, 10}});
  TBslExec* e = NewEngine();
  e->FullExecute();
  Balance before = ReadBalance();
  // This entry is not in the balance yet, so a build that went ahead despite an error would show
  // up as a difference from before.
  AddEntries("entries.dbf", {{11, 1, 20, 0, 10}});

  // A currency amount in the Stand-by table: refused, balance untouched.
  std::filesystem::remove(Path("stand.dbf"));
  MakeKeyed("stand.dbf", ttDBase, ftCurrency, false);
  EXPECT_EQ(ErrorOf([&] { e->FullExecute(); }), SAggFieldTypesError);
  EXPECT_EQ(ReadBalance(), before);
  EXPECT_FALSE(stand_->Active());
  EXPECT_FALSE(bal_->Active());
  std::filesystem::remove(Path("stand.dbf"));
  MakeKeyed("stand.dbf", ttDBase, ftFloat, false);

  // Order of the checks.
  stand_->Open();
  EXPECT_EQ(ErrorOf([&] { e->FullExecute(); }), SStandIsOpen);
  // The refusal leaves the table as the caller had it: open, not closed as part of a clean-up.
  EXPECT_TRUE(stand_->Active());
  stand_->Close();
  bal_->Open();
  EXPECT_EQ(ErrorOf([&] { e->FullExecute(); }), SBalIsOpen);
  bal_->Close();
  // Two credit fields against one debit field cannot be paired.
  bal_->SetKrFields("CRED;SALDO");
  EXPECT_EQ(ErrorOf([&] { e->FullExecute(); }), SAggFieldCountError);
  bal_->SetKrFields("CRED");
  // The saldo field may be missing when the table is merely opened, but the build refuses to run
  // without it.
  bal_->SetSldFields("");
  EXPECT_EQ(ErrorOf([&] { e->FullExecute(); }), SAggFieldTypesError);
  bal_->SetSldFields("SALDO");
  // One key field on each side of the entries cannot fill the two balance fields ACC and SUB.
  stand_->SetDbFieldNames("DACC");
  stand_->SetKrFieldNames("KACC");
  EXPECT_EQ(ErrorOf([&] { e->FullExecute(); }), SBalPDFieldCountError);
  stand_->SetDbFieldNames("DACC;DSUB");
  stand_->SetKrFieldNames("KACC;KSUB");
  EXPECT_EQ(ReadBalance(), before);
  e->SetStandTable(nullptr);
  // Without a Stand-by table the build raises an error of its own instead of failing on the null
  // pointer.
  EXPECT_EQ(ErrorOf([&] { e->FullExecute(); }), SNoPropTableError);
  e->SetStandTable(stand_);
  e->FullExecute();
  EXPECT_EQ(ReadBalance(), Expected());
}

TEST_F(BalTest, FullBuildEmptyEntriesAndOpenEntriesKeepPosition) {
  TBslExec* e = NewEngine();
  e->FullExecute();
  // No entries is a valid input and gives a balance without rows, not an error.
  EXPECT_TRUE(ReadBalance().empty());
  AddEntries("entries.dbf", {{1, 0, 2, 0, 1}, {3, 0, 4, 0, 2}});
  pd_->Open();
  // Moves off the first record, so that a build which reopened or rewound the table would be
  // noticed: DACC would read 1 instead of 3.
  pd_->Last();
  e->FullExecute();
  EXPECT_TRUE(pd_->Active());
  EXPECT_EQ(pd_->FieldByName("DACC")->AsInteger(), 3);
  EXPECT_EQ(ReadBalance(), Expected());
}

// The entries file is summed where it lies when the Stand-by table is in
// its directory, else through a copy beside the Stand-by table: the same
// balance and Stand-by rows either way, soft-deleted entries left out.
TEST_F(BalTest, FullBuildFromTheEntriesFileOrACopyAlike) {
  std::filesystem::create_directories(std::string(dir_) + "/sub");
  MakeKeyed("sub/entries.dbf", ttDBase, ftFloat, true);
  std::map<std::string, std::pair<Balance, int>> got;
  for (const char* name : {"entries.dbf", "sub/entries.dbf"}) {
    AddEntries(name, {{10, 1, 20, 0, 10}, {10, 1, 30, 0, 5}, {40, 0, 40, 0, 7.25}, {20, 0, 10, 1, 1.5}});
    TTable t(nullptr);
    t.SetDatabaseName(alias_);
    t.SetTableName(name);
    t.Open();
    // Opening stands on the first record, so this step selects the second one, the 5 from 10/1 to
    // 30/0. Key 30/0 must therefore be absent from the balance, and 10/1 keeps debit 10 and credit
    // 1.5.
    t.Next();
    t.Delete();
    t.Close();
    TBslExec* e = NewEngine(false);
    pd_->SetTableName(name);
    e->FullExecute();
    EXPECT_EQ(ReadBalance(), Expected(name)) << name;
    TTable s(nullptr);
    s.SetDatabaseName(alias_);
    s.SetTableName("stand.dbf");
    s.Open();
    // The row count is kept next to the balance because a deleted entry could reach the Stand-by
    // table without showing in the sums.
    got[name] = {ReadBalance(), s.RecordCount()};
  }
  EXPECT_EQ(got["entries.dbf"], got["sub/entries.dbf"]);
  // Four entries less the deleted one. The second round reuses the same Stand-by table, so equal
  // counts also show that its rows were replaced: adding them would give 6.
  EXPECT_EQ(got["entries.dbf"].second, 3);
  // No scratch table is left behind.
  for (const auto& f : std::filesystem::directory_iterator(std::string(dir_)))
    EXPECT_NE(f.path().filename().string().rfind("zb", 0), 0u) << f.path();
}
