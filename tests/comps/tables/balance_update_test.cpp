// The incremental update of the balance: the case table of cache status,
// Stand-by row and entries record; the worked example; stops that change
// nothing; random edit sequences against a full build.
#include <gtest/gtest.h>

#include <random>

#include "comps/tables/resstrs.h"
#include "platform/db/bde.h"
#include "platform/db/dbierrors.h"
#include "tests/comps/tables/balfixture.h"

namespace {

// None means that no row stamped E1 can be found, Deleted that only a row marked deleted is left,
// and Live that an undeleted one exists.
enum class St { None, Deleted, Live };

}  // namespace

class BalUpdateTest : public BalTest {
 protected:
  // Removes every table and starts again with one entry (10,1)->(20,0) of
  // 100, fully built.
  TBslExec* Fresh() {
    // The old components go before their files are removed. Until NewEngine runs below, pd_,
    // stand_ and bal_ still point to the freed ones.
    owner_ = std::make_unique<TComponent>(nullptr);
    for (auto& f : std::filesystem::directory_iterator(dir_)) {
      std::string n = f.path().filename().string();
      if (n != "registry.txt" && n != "stamps.cnt") std::filesystem::remove_all(f.path());
    }
    MakeKeyed("entries.dbf", ttDBase, ftFloat, true);
    MakeKeyed("stand.dbf", ttDBase, ftFloat, false);
    MakeBalance("bal.db", ftFloat);
    // Restarting the count gives the one entry the stamp E1, which SetStand and StandRow rely on.
    stamp_ = 0;
    AddEntries("entries.dbf", {{10, 1, 20, 0, 100}});
    TBslExec* e = NewEngine();
    e->FullExecute();
    return e;
  }
  // Puts the Stand-by row of stamp E1 into a state.
  void SetStand(St s) {
    // The full build in Fresh has already left a live row for E1, so there is nothing to change.
    if (s == St::Live) return;
    TTable t(nullptr);
    t.SetDatabaseName(alias_);
    t.SetTableName("stand.dbf");
    t.Open();
    t.First();
    if (s == St::None) {
      t.Edit();
      // Renaming the stamp hides the row from a search for E1 while the 100 it stands for stays in
      // the balance.
      t.FieldByName("STAMP")->SetAsString("ZZZ");
      t.Post();
    } else {
      t.Delete();
    }
    t.Close();
  }
  // The state and amount of the Stand-by row of stamp E1.
  std::pair<St, double> StandRow() {
    TTable t(nullptr);
    t.SetDatabaseName(alias_);
    t.SetTableName("stand.dbf");
    // Without this the scan would skip rows marked deleted, and Deleted could not be told from
    // None.
    t.SetShowDeleted(true);
    t.Open();
    std::pair<St, double> r{St::None, 0};
    for (t.First(); !t.Eof(); t.Next()) {
      if (t.FieldByName("STAMP")->AsString() != "E1") continue;
      RECProps p;
      Check(DbiGetRecord(t.Handle(), dbiNOLOCK, nullptr, &p));
      r = {p.bDeleteFlag ? St::Deleted : St::Live, t.FieldByName("SUMMA")->AsFloat()};
      // A live row ends the search, but a deleted one is only remembered, since a live row with
      // the same stamp may follow it.
      if (!p.bDeleteFlag) break;
    }
    t.Close();
    return r;
  }
};

// The balance holds 100 from the build and the entry now says 150. A live Stand-by row has its old
// amount taken out first: 100 - 100 + 150 = 150. With no live row nothing is subtracted, so an
// added entry gives 100 + 150 = 250. A deletion gives 100 - 100 = 0 with a live row and leaves 100
// without one.
TEST_F(BalUpdateTest, CaseTable) {
  struct Case {
    TRecordStatus status;
    St stand;
    bool entryDeleted;
    bool result;
    double turnover;  // debit turnover of (10,1) = credit turnover of (20,0) after the run
    St standAfter;
    // An index into traces below, where only 1 and 8 hold text; a new stopping case needs its text
    // at the index it names.
    int trace;  // trace text expected (0: none)
  } cases[] = {
      {rsModified, St::None, false, false, 100, St::None, 1},
      {rsModified, St::Deleted, false, true, 250, St::Live, 0},
      {rsModified, St::Live, false, true, 150, St::Live, 0},
      {rsInserted, St::None, false, true, 250, St::Live, 0},
      {rsInserted, St::Deleted, false, true, 250, St::Live, 0},
      {rsInserted, St::Live, false, true, 150, St::Live, 0},
      {rsDeleted, St::None, false, true, 100, St::None, 0},
      {rsDeleted, St::Deleted, false, true, 100, St::Deleted, 0},
      {rsDeleted, St::Live, false, true, 0, St::Deleted, 0},
      {rsUnmodified, St::None, false, false, 100, St::None, 8},
      {rsUnmodified, St::None, true, true, 100, St::None, 0},
      {rsUnmodified, St::Deleted, false, true, 250, St::Live, 0},
      {rsUnmodified, St::Live, false, true, 150, St::Live, 0},
      {rsUnmodified, St::Live, true, true, 0, St::Deleted, 0},
      {rsUnmodified, St::Deleted, true, true, 100, St::Deleted, 0},
  };
  const char* traces[] = {
      "", "switch->case(rsModified)->if( result == DBIERR_NONE )->else(emergency), return false", "", "", "", "", "",
      "", "switch->case(rsUnmodified)->if( result == DBIERR_NONE )->if( !rpPD.bDeleteFlag ), return false"};
  int row = 0;
  for (const Case& c : cases) {
    ++row;
    TBslExec* e = Fresh();
    SetStand(c.stand);
    pd_->_LogEnabled = true;
    pd_->_LogFileName = Path("trace.log");
    pd_->Open();
    pd_->First();
    pd_->Edit();
    pd_->FieldByName("SUMMA")->SetAsFloat(150);
    pd_->Post();
    if (c.entryDeleted) pd_->Delete();
    // The edit and the optional deletion of the same record must share one cache entry, because
    // the next line changes only the first.
    ASSERT_EQ(pd_->GetBackupRecords().size(), 1u);
    // The status is forced after the edit, so the table can pair any status with any Stand-by
    // state, including pairs that plain editing would not give.
    pd_->GetBackupRecords().begin()->second.RecordStatus = c.status;
    EXPECT_EQ(e->FastExecute(), c.result) << "row " << row;
    Balance b = ReadBalance();
    // Indexing a missing key adds a row of zeros to b. That does not disturb the later comparison,
    // as Same treats a zero row and a missing row alike.
    Row d = b[Key{10, 1}], k = b[Key{20, 0}];
    EXPECT_EQ(d, (Row{c.turnover, 0, c.turnover})) << "row " << row;
    EXPECT_EQ(k, (Row{0, c.turnover, -c.turnover})) << "row " << row;
    auto [state, amount] = StandRow();
    EXPECT_EQ(state, c.standAfter) << "row " << row;
    // The amount is compared for a live row only; with no row StandRow returns 0, and a deleted
    // row need not hold 150.
    if (state == St::Live) {
      EXPECT_EQ(amount, 150) << "row " << row;
    }
    std::string log = ReadFile(Path("trace.log"));
    if (c.trace) { EXPECT_NE(log.find(traces[c.trace]), std::string::npos) << "row " << row << log; }
    if (c.result) { EXPECT_NE(log.find("FastExecute()->end, return true"), std::string::npos) << "row " << row; }
    // Run again: nothing moves (a stopped run now waits for a full build).
    EXPECT_EQ(e->FastExecute(), c.result) << "row " << row;
    EXPECT_EQ(e->FullRebuildNeeded(), !c.result);
    EXPECT_TRUE(Same(ReadBalance(), b)) << "row " << row;
    // The engine must close the two tables it opened itself and leave the entries table, opened by
    // the test, as it was.
    EXPECT_FALSE(stand_->Active());
    EXPECT_FALSE(bal_->Active());
    EXPECT_TRUE(pd_->Active());
    pd_->Close();
  }
}

// The entry (10,1)->(20,0) of 100 becomes (10,1)->(30,0) of 120, so the old amount must leave the
// old credit key and the new one must go to another. Debit of (10,1) is 100 - 100 + 120 = 120,
// credit of (20,0) is 100 - 100 = 0, and (30,0) gets a credit of 120.
TEST_F(BalUpdateTest, WorkedExampleAndEqualKeys) {
  TBslExec* e = Fresh();
  pd_->Open();
  pd_->First();
  pd_->Edit();
  pd_->FieldByName("KACC")->SetAsInteger(30);
  pd_->FieldByName("SUMMA")->SetAsFloat(120);
  pd_->Post();
  // An inserted entry whose debit and credit keys are equal.
  pd_->Append();
  for (const char* f : {"DACC", "KACC"}) pd_->FieldByName(f)->SetAsInteger(40);
  for (const char* f : {"DSUB", "KSUB"}) pd_->FieldByName(f)->SetAsInteger(0);
  pd_->FieldByName("SUMMA")->SetAsFloat(5);
  pd_->Post();
  EXPECT_TRUE(e->FastExecute());
  // The emptied row (20,0) must stay with zeros, because this comparison is exact and does not go
  // through Same. For (40,0) both sides add 5 to one row, so the saldo is 5 - 5 = 0.
  Balance want = {{{10, 1}, {120, 0, 120}}, {{20, 0}, {0, 0, 0}}, {{30, 0}, {0, 120, -120}}, {{40, 0}, {5, 5, 0}}};
  EXPECT_EQ(ReadBalance(), want);
  // The cache has not been cleared by the test, so the same changes are offered again and must not
  // be counted twice.
  EXPECT_TRUE(e->FastExecute());
  EXPECT_EQ(ReadBalance(), want);
  // An empty cache after saving: the tables are opened and closed, true.
  pd_->GetBackupRecords().clear();
  EXPECT_TRUE(e->FastExecute());
}

TEST_F(BalUpdateTest, MissingBalanceRowStopsWithoutHalfUpdate) {
  TBslExec* e = Fresh();
  {
    TTable t(nullptr);
    t.SetDatabaseName(alias_);
    t.SetTableName("bal.db");
    t.Open();
    // With the credit row of the entry gone, the update can find the debit row (10,1) but not its
    // partner (20,0), and must stop between the two.
    ASSERT_TRUE(t.Locate("ACC", Variant(20), {}));
    t.Delete();
    t.Close();
  }
  Balance before = ReadBalance();
  pd_->_LogEnabled = true;
  pd_->_LogFileName = Path("trace.log");
  pd_->Open();
  pd_->Edit();
  pd_->FieldByName("SUMMA")->SetAsFloat(120);
  pd_->Post();
  EXPECT_FALSE(e->FastExecute());
  // The debit side was not left subtracted.
  EXPECT_EQ(ReadBalance(), before);
  EXPECT_NE(ReadFile(Path("trace.log"))
                .find("switch->case(rsModified)->if( rpSt.bDeleteFlag )->else->if( result == DBIERR_NONE )(kr)->else, "
                      "return false"),
            std::string::npos);
  // The failure is remembered until a full build.
  EXPECT_TRUE(e->FullRebuildNeeded());
  pd_->Close();
  // The full build makes the missing row again from the saved entries, now at 120, and clears the
  // remembered failure.
  e->FullExecute();
  EXPECT_FALSE(e->FullRebuildNeeded());
  EXPECT_TRUE(Same(ReadBalance(), Expected()));
}

TEST_F(BalUpdateTest, EarlyReturnsAndOpenStandBy) {
  TBslExec* e = Fresh();
  EXPECT_FALSE(e->FastExecute());  // entries closed
  pd_->Open();
  stand_->Open();
  // An open Stand-by table raises an error instead of returning false, and the engine must not
  // close a table that it did not open.
  EXPECT_THROW(e->FastExecute(), EDatabaseError);
  EXPECT_TRUE(stand_->Active());
  stand_->Close();
  // The entries are still open here, so the false below comes from the missing balance table.
  e->SetBalTable(nullptr);
  EXPECT_FALSE(e->FastExecute());
}

TEST_F(BalUpdateTest, RandomEditsMatchAFullBuild) {
  TBslExec* e = Fresh();
  AddEntries("entries.dbf", {{1, 0, 2, 0, 3}, {2, 0, 3, 1, 4.5}, {3, 1, 1, 0, 0.25}});
  // AddEntries writes past the cache, so only a full build can bring these three entries into the
  // balance before the updates start.
  e->FullExecute();
  pd_->Open();
  // A fixed seed repeats the same edits in each run, so a failing round can be reproduced.
  std::mt19937 rng(12345);
  auto pick = [&](int n) { return static_cast<int>(rng() % n); };
  for (int round = 0; round < 200; ++round) {
    int ops = 1 + pick(4);
    for (int i = 0; i < ops; ++i) {
      int count = pd_->RecordCount();
      // An empty table forces an append, as pick(0) would divide by zero. Otherwise 0 appends, 1
      // edits and 2 deletes.
      int what = count == 0 ? 0 : pick(3);
      if (what == 0) {
        pd_->Append();
      } else {
        pd_->First();
        pd_->MoveBy(pick(count));
        if (what == 2) {
          pd_->Delete();
          continue;
        }
        pd_->Edit();
      }
      // Five accounts by two subs give only ten keys, so entries often share rows and debit and
      // credit keys sometimes coincide.
      pd_->FieldByName("DACC")->SetAsInteger(pick(5));
      pd_->FieldByName("DSUB")->SetAsInteger(pick(2));
      pd_->FieldByName("KACC")->SetAsInteger(pick(5));
      pd_->FieldByName("KSUB")->SetAsInteger(pick(2));
      pd_->FieldByName("SUMMA")->SetAsFloat(pick(10000) / 100.0);
      pd_->Post();
    }
    // ASSERT stops at the first bad round; later rounds would only build on a balance that is
    // already wrong.
    ASSERT_TRUE(e->FastExecute()) << "round " << round;
    ASSERT_TRUE(Same(ReadBalance(), Expected())) << "round " << round;
  }
}

// Wide keys: the runs look up enough balance keys that the update reads the
// whole balance at some point, with rows it already changed and rows it
// appended in memory; each run still equals a full build.
TEST_F(BalUpdateTest, RandomEditsOverManyKeysMatchAFullBuild) {
  TBslExec* e = Fresh();
  std::mt19937 rng(777);
  auto pick = [&](int n) { return static_cast<int>(rng() % n); };
  // The braces evaluate the picks from left to right, so the seed fixes which number goes to which
  // field. Amounts are eighths, which doubles hold exactly.
  for (int i = 0; i < 80; ++i) AddEntries("entries.dbf", {{pick(60), pick(2), pick(60), pick(2), pick(1000) / 8.0}});
  e->FullExecute();
  pd_->Open();
  for (int round = 0; round < 25; ++round) {
    for (int i = 0; i < 10; ++i) {
      int what = pick(4);
      if (what == 0) {
        pd_->Append();
      } else {
        pd_->First();
        pd_->MoveBy(pick(pd_->RecordCount()));
        if (what == 1) {
          pd_->Delete();
          continue;
        }
        pd_->Edit();
      }
      // New keys beyond the built ones make appended rows.
      pd_->FieldByName("DACC")->SetAsInteger(pick(70));
      pd_->FieldByName("DSUB")->SetAsInteger(pick(2));
      pd_->FieldByName("KACC")->SetAsInteger(pick(70));
      pd_->FieldByName("KSUB")->SetAsInteger(pick(2));
      pd_->FieldByName("SUMMA")->SetAsFloat(pick(1000) / 8.0);
      pd_->Post();
    }
    ASSERT_TRUE(e->FastExecute()) << "round " << round;
    ASSERT_TRUE(Same(ReadBalance(), Expected())) << "round " << round;
  }
}
