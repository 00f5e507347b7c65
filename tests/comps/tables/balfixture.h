// Entries, Stand-by and balance tables for the balance engines: entries
// STAMP, DACC, DSUB, KACC, KSUB, SUMMA (+ user fields); Stand-by the same
// keys, amount and stamp; balance (Paradox) ACC, SUB, DEB, CRED, SALDO.
#pragma once

#include <map>
#include <tuple>

#include "comps/tables/baltable.h"
#include "comps/tables/bslexec.h"
#include "tests/comps/tables/tablefixture.h"

// Tests build the files with the Make methods, fill entries with AddEntries, and compare what an
// engine wrote, read by ReadBalance, with what Expected sums up on its own.
class BalTest : public TablesTest {
 protected:
  using Key = std::pair<int, int>;
  struct Row {
    double deb = 0, cred = 0, saldo = 0;
    // Compares the doubles exactly, which suits whole amounts; use Same where fractions have been
    // summed.
    bool operator==(const Row&) const = default;
  };
  using Balance = std::map<Key, Row>;

  void SetUp() override {
    // The base must be set up first, since the table makers below need alias_.
    TablesTest::SetUp();
    MakeKeyed("entries.dbf", ttDBase, ftFloat, true);
    MakeKeyed("stand.dbf", ttDBase, ftFloat, false);
    MakeBalance("bal.db", ftFloat);
  }

  // With user set, the file gets the USERID and OWNER fields that NewKeyed names when backup is
  // on, so entries need it and Stand-by does not.
  void MakeKeyed(const char* name, TTableType type, TFieldType sumType, bool user) {
    TTable t(nullptr);
    t.SetDatabaseName(alias_);
    t.SetTableName(name);
    t.SetTableType(type);
    t.FieldDefs().Add("STAMP", ftString, 12);
    if (user) {
      t.FieldDefs().Add("USERID", ftString, 10);
      t.FieldDefs().Add("OWNER", ftString, 10);
    }
    t.FieldDefs().Add("DACC", ftInteger);
    t.FieldDefs().Add("DSUB", ftInteger);
    t.FieldDefs().Add("KACC", ftInteger);
    t.FieldDefs().Add("KSUB", ftInteger);
    t.FieldDefs().Add("SUMMA", sumType);
    t.CreateTable();
  }
  void MakeBalance(const char* name, TFieldType type) {
    TTable t(nullptr);
    t.SetDatabaseName(alias_);
    t.SetTableName(name);
    t.SetTableType(ttParadox);
    t.FieldDefs().Add("ACC", ftInteger);
    t.FieldDefs().Add("SUB", ftInteger);
    // Only the debit field takes the given type; CRED and SALDO are floats in every balance.
    t.FieldDefs().Add("DEB", type);
    t.FieldDefs().Add("CRED", ftFloat);
    t.FieldDefs().Add("SALDO", ftFloat);
    t.CreateTable();
  }

  // The table is returned closed and belongs to owner_, so callers must not delete it.
  TPDTable* NewKeyed(const char* name, bool backup) {
    auto* t = new TPDTable(owner_.get());
    t->SetDatabaseName(alias_);
    t->SetTableName(name);
    t->SetStampFieldName("STAMP");
    if (backup) {
      t->SetUserFieldName("USERID");
      t->SetOwnerFieldName("OWNER");
    }
    t->SetDbFieldNames("DACC;DSUB");
    t->SetKrFieldNames("KACC;KSUB");
    t->SetSumFieldNames("SUMMA");
    t->SetUserID(7);
    t->SetBackupEnabled(backup);
    return t;
  }
  TBalTable* NewBal(const char* name = "bal.db") {
    auto* b = new TBalTable(owner_.get());
    b->SetDatabaseName(alias_);
    b->SetTableName(name);
    b->SetBalFields("ACC;SUB");
    b->SetDbFields("DEB");
    b->SetKrFields("CRED");
    b->SetSldFields("SALDO");
    return b;
  }
  // An engine over entries.dbf, stand.dbf and bal.db.
  TBslExec* NewEngine(bool backup = true) {
    // Each call points pd_, stand_ and bal_ at new closed tables, and the engine works on these
    // same objects, so a test can open or edit them directly.
    pd_ = NewKeyed("entries.dbf", backup);
    stand_ = NewKeyed("stand.dbf", false);
    bal_ = NewBal();
    auto* e = new TBslExec(owner_.get());
    e->SetPDTable(pd_);
    e->SetStandTable(stand_);
    e->SetBalTable(bal_);
    return e;
  }

  // Appends entries straight into the file (no cache).
  void AddEntries(const char* name, std::initializer_list<std::tuple<int, int, int, int, double>> rows) {
    TTable t(nullptr);
    t.SetDatabaseName(alias_);
    t.SetTableName(name);
    t.Open();
    for (auto [da, ds, ka, ks, s] : rows) {
      t.Append();
      // The counter runs on across calls, so stamps stay unique within a test: the first entry is
      // E1, the next E2.
      t.FieldByName("STAMP")->SetAsString("E" + std::to_string(++stamp_));
      t.FieldByName("DACC")->SetAsInteger(da);
      t.FieldByName("DSUB")->SetAsInteger(ds);
      t.FieldByName("KACC")->SetAsInteger(ka);
      t.FieldByName("KSUB")->SetAsInteger(ks);
      t.FieldByName("SUMMA")->SetAsFloat(s);
      t.Post();
    }
    t.Close();
  }

  Balance ReadBalance(const char* name = "bal.db") {
    TTable t(nullptr);
    t.SetDatabaseName(alias_);
    t.SetTableName(name);
    t.Open();
    Balance b;
    for (t.First(); !t.Eof(); t.Next()) {
      Key k{t.FieldByName("ACC")->AsInteger(), t.FieldByName("SUB")->AsInteger()};
      // The table is created without an index, so nothing in its definition rules out two rows for
      // one key; the map would hide this by keeping the last.
      EXPECT_EQ(b.count(k), 0u) << "duplicate key " << k.first << "," << k.second;
      b[k] = {t.FieldByName("DEB")->AsFloat(), t.FieldByName("CRED")->AsFloat(), t.FieldByName("SALDO")->AsFloat()};
    }
    t.Close();
    return b;
  }
  // The balance a full build must give for the live records of entries.dbf.
  Balance Expected(const char* name = "entries.dbf") {
    TTable t(nullptr);
    t.SetDatabaseName(alias_);
    t.SetTableName(name);
    t.Open();
    Balance b;
    for (t.First(); !t.Eof(); t.Next()) {
      double s = t.FieldByName("SUMMA")->AsFloat();
      // A key seen for the first time starts as a row of zeros. When both keys are equal, both
      // sides land in one row: an amount of 5 gives 5, 5 and saldo 0.
      Row& d = b[{t.FieldByName("DACC")->AsInteger(), t.FieldByName("DSUB")->AsInteger()}];
      d.deb += s;
      d.saldo += s;
      Row& k = b[{t.FieldByName("KACC")->AsInteger(), t.FieldByName("KSUB")->AsInteger()}];
      k.cred += s;
      k.saldo -= s;
    }
    t.Close();
    return b;
  }
  // Balances equal up to the rounding of summing doubles in another order;
  // rows with all zeros may exist on one side only (the update keeps rows).
  static bool Same(const Balance& a, const Balance& b) {
    auto near = [](double x, double y) { return std::abs(x - y) < 1e-6; };
    auto covered = [&](const Balance& x, const Balance& y) {
      for (auto& [k, r] : x) {
        auto it = y.find(k);
        // A missing row counts as zeros, so {0, 0, 0} on one side matches nothing on the other,
        // while a missing row with an amount fails.
        Row o = it == y.end() ? Row{} : it->second;
        if (!near(r.deb, o.deb) || !near(r.cred, o.cred) || !near(r.saldo, o.saldo)) return false;
      }
      return true;
    };
    // One direction checks only the keys of its first argument; the second call catches rows that
    // exist in b alone.
    return covered(a, b) && covered(b, a);
  }

  // Not owned here: owner_ frees these tables, so the pointers are good only from NewEngine until
  // owner_ is replaced.
  TPDTable *pd_ = nullptr, *stand_ = nullptr;
  TBalTable* bal_ = nullptr;
  int stamp_ = 0;
};
