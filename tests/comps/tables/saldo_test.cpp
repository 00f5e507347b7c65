// The saldo engine: netting, pairing, unbalanced tables, all-or-nothing.
#include <gtest/gtest.h>

#include "comps/tables/resstrs.h"
#include "comps/tables/sldexec.h"
#include "platform/db/dbierrors.h"
#include "tests/comps/tables/balfixture.h"

// Feeds balances to a TSldExec and checks the entries it posts. SetUp creates the balance table
// and joins it and a keyed entries table to the engine; Saldo writes the balances, Execute turns
// them into postings, and Entries reads those back through a separate plain table. The entries
// table must be open before Execute, while the tests leave the balance table closed.
class SaldoTest : public BalTest {
 protected:
  void SetUp() override {
    BalTest::SetUp();
    TTable t(nullptr);
    t.SetDatabaseName(alias_);
    t.SetTableName("sld.db");
    t.SetTableType(ttParadox);
    t.FieldDefs().Add("STAMP", ftString, 12);
    t.FieldDefs().Add("ACC", ftInteger);
    t.FieldDefs().Add("SUB", ftInteger);
    t.FieldDefs().Add("DEB", ftFloat);
    t.FieldDefs().Add("CRED", ftFloat);
    t.FieldDefs().Add("SALDO", ftFloat);
    t.CreateTable();
    pd_ = NewKeyed("entries.dbf", true);
    sld_ = NewBal("sld.db");
    sld_->SetStamp("STAMP");
    exec_ = new TSldExec(owner_.get());
    exec_->SetPDTable(pd_);
    exec_->SetSldTable(sld_);
  }
  void Saldo(std::initializer_list<std::tuple<int, double, double>> rows) {
    TTable t(nullptr);
    t.SetDatabaseName(alias_);
    t.SetTableName("sld.db");
    t.Open();
    // SALDO is debit less credit, so a row {5, 70, 100} is stored with -30.
    for (auto [acc, d, k] : rows) {
      t.Append();
      t.FieldByName("ACC")->SetAsInteger(acc);
      t.FieldByName("SUB")->SetAsInteger(0);
      t.FieldByName("DEB")->SetAsFloat(d);
      t.FieldByName("CRED")->SetAsFloat(k);
      t.FieldByName("SALDO")->SetAsFloat(d - k);
      t.Post();
    }
    t.Close();
  }
  // The entries as (debit account, credit account, sum), in file order.
  std::vector<std::tuple<int, int, double>> Entries() {
    TTable t(nullptr);
    t.SetDatabaseName(alias_);
    t.SetTableName("entries.dbf");
    t.Open();
    std::vector<std::tuple<int, int, double>> v;
    for (t.First(); !t.Eof(); t.Next())
      v.emplace_back(t.FieldByName("DACC")->AsInteger(), t.FieldByName("KACC")->AsInteger(),
                     t.FieldByName("SUMMA")->AsFloat());
    t.Close();
    return v;
  }
  TBalTable* sld_ = nullptr;
  TSldExec* exec_ = nullptr;
};

TEST_F(SaldoTest, PairsDebitAndCreditBalancesInOrder) {
  // Key 5 nets to a credit of 30, key 6 to a debit of 30.
  Saldo({{1, 100, 0}, {2, 50, 0}, {3, 0, 120}, {4, 0, 30}, {5, 70, 100}, {6, 30, 0}, {7, 8, 8}});
  pd_->Open();
  // No expected posting matches this filter; Execute has to switch it off, and it stays off
  // afterwards.
  pd_->SetFilter("DACC = 99");
  pd_->SetFiltered(true);
  EXPECT_TRUE(exec_->Execute());
  // Debits are 1:100, 2:50, 6:30 and credits 3:120, 4:30, 5:30. Account 1 gives its 100 to 3, 2
  // covers the 20 still open there and gives its other 30 to 4, and 6 meets 5. Key 7 nets to zero
  // and gets no entry.
  std::vector<std::tuple<int, int, double>> want = {{1, 3, 100}, {2, 3, 20}, {2, 4, 30}, {6, 5, 30}};
  EXPECT_EQ(Entries(), want);
  EXPECT_FALSE(pd_->Filtered());
  EXPECT_FALSE(sld_->Active());
  EXPECT_EQ(pd_->NumberChanges(), 4);  // posted through the entries table
}

TEST_F(SaldoTest, UnbalancedEmptyOrSquaredTables) {
  pd_->Open();
  EXPECT_FALSE(exec_->Execute());  // no records
  // The sides differ by only 0.0001, and that is already enough for a refusal.
  Saldo({{1, 1000.0001, 0}, {2, 0, 1000}});
  EXPECT_FALSE(exec_->Execute());
  EXPECT_TRUE(Entries().empty());
  // The file goes first so that SetUp can create it afresh; SetUp also replaces pd_, sld_ and
  // exec_, which is why pd_ is opened again below.
  std::filesystem::remove(Path("sld.db"));
  SetUp();
  // Every row nets to zero: nothing to post, yet a success, unlike the table without records.
  Saldo({{1, 10, 10}, {2, 0.5, 0.5}});
  pd_->Open();
  EXPECT_TRUE(exec_->Execute());
  EXPECT_TRUE(Entries().empty());
}

TEST_F(SaldoTest, ChecksAndFailuresChangeNothing) {
  Saldo({{1, 100, 0}, {2, 50, 0}, {3, 0, 150}});
  // The lambda returns an empty text when nothing is thrown, so a missing exception fails the
  // comparison too.
  EXPECT_EQ(std::string([&] {
              try {
                exec_->Execute();
              } catch (const Exception& e) {
                return std::string(e.Message);
              }
              return std::string();
            }()),
            SPDIsNotOpen);
  pd_->Open();
  // The second posting fails: the first is taken back too.
  int posts = 0;
  pd_->BeforePost = [&](TDataSet*) {
    // These balances need two postings, 1 to 3 for 100 and 2 to 3 for 50, so the throw comes when
    // the first is already made.
    if (++posts == 2) throw Exception("disk full");
  };
  EXPECT_THROW(exec_->Execute(), Exception);
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(pd_->NumberChanges(), 0);
  pd_->BeforePost = nullptr;
  // The same engine and open table must work again after the failure.
  EXPECT_TRUE(exec_->Execute());
  EXPECT_EQ(Entries().size(), 2u);
  exec_->SetSldTable(nullptr);
  EXPECT_THROW(exec_->Execute(), EDatabaseError);
}
