// Narrow reads: a walk that reads a few fields reads only those columns into
// incomplete records, and every other way to a record completes it first.
// Each case runs the same steps on a dataset that read narrow and on one
// that read whole rows, and compares what they saw and what the table holds
// afterwards.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/db/bde.h"
#include "platform/db/datasource.h"
#include "tests/platform/db/dbfixture.h"

namespace {

constexpr int kRows = 60;
constexpr int kWalk = 20;  // the walk stops on a record of the second, narrow batch

using Steps = std::function<void(TTable*, std::vector<std::string>&)>;

// Every field of the current record, as text.
std::string Row(TDataSet* t) {
  std::string s;
  for (int i = 0; i < t->FieldCount(); ++i) {
    TField* f = t->Fields()[i];
    s += f->IsNull() ? std::string("<null>") : std::string(f->AsString());
    s += '|';
  }
  return s;
}

class NarrowTest : public DbTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool DBase() const { return GetParam(); }
  std::string Name(const char* base) const { return std::string(base) + (DBase() ? ".dbf" : ".db"); }

  // A table with a field of every kind the walk may skip, filled with kRows rows.
  TTable* MakeWide(const std::string& name) {
    TTable* t = NewTable(name.c_str());
    t->FieldDefs().Add("ID", ftInteger, 0, true);
    t->FieldDefs().Add("S", ftString, 20);
    t->FieldDefs().Add("SI", ftSmallint);
    t->FieldDefs().Add("WD", ftWord);
    t->FieldDefs().Add("BO", ftBoolean);
    t->FieldDefs().Add("F", ftFloat);
    t->FieldDefs().Add("CU", ftCurrency);
    t->FieldDefs().Add("BC", ftBCD, 2);
    t->FieldDefs().Add("D", ftDate);
    t->FieldDefs().Add("TI", ftTime);
    t->FieldDefs().Add("DT", ftDateTime);
    t->FieldDefs().Add("LI", ftLargeint);
    t->FieldDefs().Add("VB", ftVarBytes, 6);
    t->FieldDefs().Add("M", ftMemo);
    t->FieldDefs().Add("BL", ftBlob);
    if (DBase()) t->IndexDefs().Add("BYID", "ID", {ixUnique});
    else t->IndexDefs().Add("", "ID", {ixPrimary});
    t->IndexDefs().Add("BYS", "S", {ixCaseInsensitive});
    t->CreateTable();
    t->Open();
    for (int r = 1; r <= kRows; ++r) {
      t->Append();
      t->FieldByName("ID")->SetAsInteger(r);
      t->FieldByName("S")->SetAsString("name " + IntToStr((r * 37) % kRows));
      t->FieldByName("SI")->SetAsInteger(-r);
      t->FieldByName("WD")->SetAsInteger(r * 2);
      t->FieldByName("BO")->SetAsBoolean(r % 2 == 0);
      t->FieldByName("F")->SetAsFloat(r * 1.5);
      t->FieldByName("CU")->SetAsFloat(r * 0.25);
      t->FieldByName("BC")->SetAsString(IntToStr(r) + ".12");
      t->FieldByName("D")->SetAsDateTime(40000 + r);
      t->FieldByName("TI")->SetAsDateTime(r / 100.0);
      t->FieldByName("DT")->SetAsDateTime(40000 + r + r / 1000.0);
      t->FieldByName("LI")->SetAsString(IntToStr(r) + "0000000000");
      t->FieldByName("VB")->SetAsString("v" + IntToStr(r));
      if (r % 3) t->FieldByName("M")->SetAsString("memo of " + IntToStr(r));
      if (r % 4) t->FieldByName("BL")->SetAsString("blob " + IntToStr(r));
      t->Post();
    }
    t->Close();
    return t;
  }

  // MakeWide's table with fields ID and F and a calculated field TWICE (F * 2).
  TTable* TableWithTwice(const std::string& name) {
    MakeWide(name);
    TTable* t = NewTable(name.c_str());
    for (const char* n : {"ID", "F"}) {
      TField* f = n[0] == 'I' ? static_cast<TField*>(new TIntegerField(owner_.get())) : new TFloatField(owner_.get());
      f->SetFieldName(n);
      f->SetDataSet(t);
    }
    auto* twice = new TFloatField(owner_.get());
    twice->SetFieldName("TWICE");
    twice->SetFieldKind(fkCalculated);
    twice->SetDataSet(t);
    t->OnCalcFields = [](TDataSet* ds) { ds->FieldByName("TWICE")->SetAsFloat(ds->FieldByName("F")->AsFloat() * 2); };
    return t;
  }

  // Every row of a table, read whole by a dataset of its own.
  std::vector<std::string> Dump(const std::string& name) {
    TBDEDataSet::NarrowReads = false;
    TTable* t = NewTable(name.c_str());
    t->Open();
    std::vector<std::string> rows;
    for (t->First(); !t->Eof(); t->Next()) rows.push_back(Row(t));
    t->Close();
    TBDEDataSet::NarrowReads = true;
    return rows;
  }

  // Walks kWalk records reading F only, then runs `steps`; what the steps
  // saw, then the table's rows.
  std::vector<std::string> Run(bool narrow, const Steps& steps) {
    const std::string name = Name(narrow ? "narrow" : "whole");
    TTable* t = MakeWide(name);
    TBDEDataSet::NarrowReads = narrow;
    t->SetExclusive(exclusive_);
    t->Open();
    double sum = 0;
    t->First();
    for (int k = 0; k < kWalk; ++k, t->Next()) sum += t->FieldByName("F")->AsFloat();
    EXPECT_EQ(sum, 1.5 * kWalk * (kWalk + 1) / 2);
    EXPECT_EQ(t->ActiveRecordIncomplete(), narrow);
    std::vector<std::string> seen;
    steps(t, seen);
    t->Close();
    TBDEDataSet::NarrowReads = true;
    for (const std::string& r : Dump(name)) seen.push_back(r);
    return seen;
  }

  bool exclusive_ = false;  // Run opens the table exclusively

  void TearDown() override {
    TBDEDataSet::NarrowReads = true;
    DbTest::TearDown();
  }
};

// A link of a data-aware grid of five rows.
class GridLink : public TDataLink {};

struct Case {
  const char* name;
  Steps steps;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"edit one field and post",
       [](TTable* t, std::vector<std::string>& seen) {
         t->Edit();
         t->FieldByName("F")->SetAsFloat(1000.5);
         t->Post();
         seen.push_back(Row(t));
       }},
      {"edit a memo and post",
       [](TTable* t, std::vector<std::string>& seen) {
         t->Edit();
         t->FieldByName("M")->SetAsString("changed");
         t->Post();
         seen.push_back(Row(t));
       }},
      {"edit and cancel",
       [](TTable* t, std::vector<std::string>& seen) {
         t->Edit();
         t->FieldByName("S")->SetAsString("not kept");
         t->Cancel();
         seen.push_back(Row(t));
       }},
      {"delete",
       [](TTable* t, std::vector<std::string>& seen) {
         t->Delete();
         seen.push_back(Row(t));
       }},
      {"append, insert and cancel",
       [](TTable* t, std::vector<std::string>& seen) {
         t->Append();
         t->FieldByName("ID")->SetAsInteger(1000);
         t->FieldByName("S")->SetAsString("appended");
         t->Post();
         seen.push_back(Row(t));
         t->Prior();
         t->Insert();
         t->Cancel();
         seen.push_back(Row(t));
       }},
      {"copy every value into another record",
       [](TTable* t, std::vector<std::string>& seen) {
         std::vector<Variant> values;
         for (int i = 0; i < t->FieldCount(); ++i) values.push_back(t->Fields()[i]->AsVariant());
         t->Append();
         for (int i = 0; i < t->FieldCount(); ++i)
           if (t->Fields()[i]->FieldName() != "ID") t->Fields()[i]->SetAsVariant(values[i]);
         t->FieldByName("ID")->SetAsInteger(2000);
         t->Post();
         seen.push_back(Row(t));
       }},
      {"copy the record image (as a macro's CopyRecord)",
       [](TTable* t, std::vector<std::string>& seen) {
         std::vector<std::uint8_t> image(static_cast<std::size_t>(t->RecordSize()));
         std::memcpy(image.data(), t->ActiveBuffer(), image.size());
         std::string memo;
         const bool hasMemo = t->GetBlobData(t->FieldByName("M"), memo);
         t->Append();
         std::memcpy(t->ActiveBuffer(), image.data(), image.size());
         if (hasMemo) t->SetBlobData(t->FieldByName("M"), memo);
         t->FieldByName("ID")->SetAsInteger(3000);
         t->Post();
         seen.push_back(Row(t));
       }},
      {"records read through the engine handle",
       [](TTable* t, std::vector<std::string>& seen) {
         std::vector<std::uint8_t> buf(static_cast<std::size_t>(t->RecordSize()));
         auto bytes = [&](DBIResult r) {
           return r == DBIERR_NONE ? std::string(buf.begin(), buf.end()) : "result " + std::to_string(r);
         };
         seen.push_back(bytes(DbiGetRecord(t->Handle(), dbiNOLOCK, buf.data(), nullptr)));
         seen.push_back(bytes(DbiGetNextRecord(t->Handle(), dbiNOLOCK, buf.data(), nullptr)));
         seen.push_back(bytes(DbiGetPriorRecord(t->Handle(), dbiNOLOCK, buf.data(), nullptr)));
         seen.push_back(bytes(DbiGetPriorRecord(t->Handle(), dbiNOLOCK, buf.data(), nullptr)));
         t->Resync({});
         seen.push_back(Row(t));
       }},
      {"bookmark",
       [](TTable* t, std::vector<std::string>& seen) {
         TBookmarkStr bm = t->Bookmark();
         for (int k = 0; k < 3; ++k) t->Next();
         t->GotoBookmark(bm);
         seen.push_back(Row(t));
       }},
      {"locate and find key",
       [](TTable* t, std::vector<std::string>& seen) {
         seen.push_back(t->Locate("ID", 5, {}) ? Row(t) : "none");
         seen.push_back(t->Locate("ID", 40, {}) ? Row(t) : "none");
         t->SetIndexName(t->Kind() == dbe::TableKind::DBase ? "BYID" : "");
         seen.push_back(t->FindKey({Variant(33)}) ? Row(t) : "none");
         t->Next();
         seen.push_back(Row(t));
       }},
      {"filter set mid-walk",
       [](TTable* t, std::vector<std::string>& seen) {
         t->SetFilter("ID > 40");
         t->SetFiltered(true);
         seen.push_back(Row(t));
         t->Next();
         seen.push_back(Row(t));
       }},
      {"grid attached mid-walk",
       [](TTable* t, std::vector<std::string>& seen) {
         TDataSource source(nullptr);
         source.SetDataSet(t);
         GridLink grid;
         grid.SetDataSource(&source);
         grid.SetBufferCount(5);
         for (int k = 0; k < grid.RecordCount(); ++k) {
           grid.SetActiveRecord(k);
           seen.push_back(Row(t));
         }
         grid.SetDataSource(nullptr);
       }},
      {"prior, last and move by",
       [](TTable* t, std::vector<std::string>& seen) {
         t->Prior();
         seen.push_back(Row(t));
         t->MoveBy(-3);
         seen.push_back(Row(t));
         t->Last();
         seen.push_back(Row(t));
         t->MoveBy(-2);
         seen.push_back(Row(t));
       }},
      {"close and reopen",
       [](TTable* t, std::vector<std::string>& seen) {
         t->Close();
         t->Open();
         seen.push_back(Row(t));
         for (int k = 0; k < 30; ++k) t->Next();
         seen.push_back(Row(t));
       }},
      {"another index order",
       [](TTable* t, std::vector<std::string>& seen) {
         t->SetIndexName("BYS");
         seen.push_back(Row(t));
         double sum = 0;
         for (int k = 0; k < 30 && !t->Eof(); ++k, t->Next()) sum += t->FieldByName("F")->AsFloat();
         seen.push_back(std::to_string(sum));
         seen.push_back(Row(t));
         t->Edit();
         t->FieldByName("SI")->SetAsInteger(7);
         t->Post();
       }},
      {"walk on reading other fields",
       [](TTable* t, std::vector<std::string>& seen) {
         for (int k = 0; k < 30; ++k, t->Next()) seen.push_back(std::string(t->FieldByName("S")->AsString()));
         t->Edit();
         t->FieldByName("S")->SetAsString("edited");
         t->Post();
         seen.push_back(Row(t));
       }},
      {"record number and refresh",
       [](TTable* t, std::vector<std::string>& seen) {
         seen.push_back(std::to_string(t->RecNo()));
         t->Refresh();
         seen.push_back(Row(t));
       }},
  };
  return cases;
}

TEST_P(NarrowTest, EveryWayToARecordSeesItWhole) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run(true, c.steps), Run(false, c.steps));
    std::filesystem::remove(dir_ + "/" + Name("narrow"));
    std::filesystem::remove(dir_ + "/" + Name("whole"));
  }
}

// An exclusive table writes a record whose indexed fields stay as they were
// by its other fields only: never from an incomplete image.
TEST_P(NarrowTest, ExclusiveTablesToo) {
  exclusive_ = true;
  for (const Case& c : Cases()) {
    const std::string n = c.name;
    if (n.rfind("edit", 0) != 0 && n.rfind("delete", 0) != 0 && n.rfind("copy", 0) != 0) continue;
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run(true, c.steps), Run(false, c.steps));
    std::filesystem::remove(dir_ + "/" + Name("narrow"));
    std::filesystem::remove(dir_ + "/" + Name("whole"));
  }
}

// A walk in an index order reads narrow too, and the key it seeks by is
// always there.
TEST_P(NarrowTest, AWalkInAnIndexOrderReadsNarrow) {
  MakeWide(Name("w"));
  TTable* t = NewTable(Name("w").c_str());
  t->SetIndexName("BYS");
  t->Open();
  std::vector<int> ids;
  int incomplete = 0;
  for (t->First(); !t->Eof(); t->Next()) {
    ids.push_back(static_cast<int>(t->FieldByName("F")->AsFloat() / 1.5));
    incomplete += t->ActiveRecordIncomplete() ? 1 : 0;
  }
  EXPECT_EQ(static_cast<int>(ids.size()), kRows);
  EXPECT_GT(incomplete, kRows / 2);
  std::vector<int> back;
  for (t->Last(); !t->Bof(); t->Prior()) back.push_back(static_cast<int>(t->FieldByName("F")->AsFloat() / 1.5));
  std::reverse(back.begin(), back.end());
  EXPECT_EQ(back, ids);
}

// A dataset with a calculated field never reads narrow.
TEST_P(NarrowTest, CalculatedFieldsReadWholeRecords) {
  TTable* t = TableWithTwice(Name("c"));
  t->Open();
  double sum = 0;
  for (t->First(); !t->Eof(); t->Next()) {
    sum += t->FieldByName("TWICE")->AsFloat();
    EXPECT_FALSE(t->ActiveRecordIncomplete());
  }
  EXPECT_EQ(sum, 3.0 * kRows * (kRows + 1) / 2);
}

// Rows another connection changes: those of a later batch read as they are
// then; a field the record lacks reads the row again whole, so the record
// shows one moment of the row.
TEST_P(NarrowTest, RowsChangedByAnotherConnection) {
  MakeWide(Name("x"));
  TTable* t = NewTable(Name("x").c_str());
  t->Open();
  t->First();
  for (int k = 0; k < kWalk; ++k, t->Next()) {
    t->FieldByName("F")->AsFloat();
    t->FieldByName("ID")->AsInteger();
  }
  ASSERT_TRUE(t->ActiveRecordIncomplete());
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ + "/" + Name("x")).c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other,
                         "UPDATE data SET \"SI\" = 500, \"F\" = -1 WHERE \"ID\" = 50;"
                         "UPDATE data SET \"SI\" = 230, \"F\" = -2 WHERE \"ID\" = 23",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(other);
  while (t->FieldByName("ID")->AsInteger() != 23) t->Next();
  EXPECT_EQ(t->FieldByName("F")->AsFloat(), 23 * 1.5);  // read with its batch
  EXPECT_EQ(t->FieldByName("SI")->AsInteger(), 230);
  EXPECT_EQ(t->FieldByName("F")->AsFloat(), -2);  // the row of that moment, whole
  while (t->FieldByName("ID")->AsInteger() != 50) t->Next();
  EXPECT_EQ(t->FieldByName("F")->AsFloat(), -1);
  EXPECT_EQ(t->FieldByName("SI")->AsInteger(), 500);
  // A row deleted under an incomplete record: a field it lacks cannot be
  // read (a field it holds still reads as it was read).
  t->Next();
  ASSERT_TRUE(t->ActiveRecordIncomplete());
  const int id = t->FieldByName("ID")->AsInteger();
  TTable* del = NewTable(Name("x").c_str());
  del->Open();
  ASSERT_TRUE(del->Locate("ID", id, {}));
  del->Delete();
  EXPECT_EQ(t->FieldByName("F")->AsFloat(), id * 1.5);
  if (DBase()) EXPECT_EQ(t->FieldByName("WD")->AsInteger(), id * 2);  // deleted rows stay in the file
  else EXPECT_THROW(t->FieldByName("WD")->AsInteger(), EDBEngineError);
  t->Next();
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), id + 1);
}

// A record whose row another connection deleted, completed for a use other
// than a field read: the fields it lacks are blank, also where its batch
// slot held a whole record of another row before (the first batch is read
// whole; the second reuses its slots), and after a walk back and forth.
TEST_P(NarrowTest, ACompletedRecordOfAGoneRowLacksNoFieldOfAnother) {
  if (DBase()) GTEST_SKIP() << "deleted rows stay in the file";
  MakeWide(Name("g"));
  TTable* t = NewTable(Name("g").c_str());
  t->Open();
  t->First();
  for (int k = 0; k < kWalk; ++k) {  // into the second batch, then back onto its first slots
    t->FieldByName("F")->AsFloat();
    t->Next();
  }
  for (int k = 0; k < 8; ++k) {
    t->Prior();
    t->FieldByName("F")->AsFloat();
  }
  for (int k = 0; k < 2; ++k) t->Next();
  ASSERT_TRUE(t->ActiveRecordIncomplete());
  const int id = t->FieldByName("ID")->AsInteger();
  const std::string f = std::string(t->FieldByName("F")->AsString());
  TTable* del = NewTable(Name("g").c_str());
  del->Open();
  ASSERT_TRUE(del->Locate("ID", id, {}));
  del->Delete();
  (void)t->ActiveBuffer();  // completes: the row is gone
  ASSERT_FALSE(t->ActiveRecordIncomplete());
  std::string expect = IntToStr(id) + "|";
  for (int i = 1; i < t->FieldCount(); ++i)
    expect += t->Fields()[i]->FieldName() == "F" ? f + "|" : "<null>|";
  EXPECT_EQ(Row(t), expect);
}

// Reads in other states than browsing see the record of that state: a
// calculated field's handler the record being fetched, a filter's handler
// the record it judges, an edit the value written, and no record none.
TEST_P(NarrowTest, FloatReadsOfOtherStatesSeeTheirRecord) {
  TTable* t = TableWithTwice(Name("s"));
  auto* twice = t->FieldByName("TWICE");
  t->Open();
  TField* f = t->FieldByName("F");
  int rows = 0;
  for (t->First(); !t->Eof(); t->Next(), ++rows) EXPECT_EQ(twice->AsFloat(), 2 * f->AsFloat());
  EXPECT_EQ(rows, kRows);
  std::vector<double> accepted;
  t->OnFilterRecord = [&accepted](TDataSet* ds, bool& accept) {
    accept = ds->FieldByName("F")->AsFloat() > 45;
    if (accept) accepted.push_back(ds->FieldByName("F")->AsFloat());
  };
  t->SetFiltered(true);
  std::vector<double> seen;
  for (t->First(); !t->Eof(); t->Next()) seen.push_back(f->AsFloat());
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kRows - 30));
  EXPECT_EQ(seen, accepted);
  t->SetFiltered(false);
  t->Last();
  t->Edit();
  f->SetAsFloat(-3);
  EXPECT_EQ(f->AsFloat(), -3);
  t->Post();
  EXPECT_EQ(f->AsFloat(), -3);
  t->Edit();
  f->Clear();
  EXPECT_EQ(f->AsFloat(), 0);
  t->Post();
  EXPECT_EQ(f->AsFloat(), 0);
  EXPECT_TRUE(f->IsNull());
  t->Prior();
  EXPECT_EQ(f->AsFloat(), 1.5 * (kRows - 1));
  t->OnFilterRecord = [](TDataSet*, bool& accept) { accept = false; };
  t->SetFiltered(true);
  ASSERT_TRUE(t->IsEmpty());
  EXPECT_EQ(f->AsFloat(), 0);
}

// A field kept over a close reads its column where the table opened next
// has it.
TEST_P(NarrowTest, AFieldKeptOverACloseReadsTheNextLayout) {
  TTable* a = NewTable(Name("la").c_str());
  a->FieldDefs().Add("F", ftFloat);
  a->CreateTable();
  TTable* b = NewTable(Name("lb").c_str());
  b->FieldDefs().Add("S", ftString, 30);
  b->FieldDefs().Add("G", ftFloat);
  b->FieldDefs().Add("F", ftFloat);
  b->CreateTable();
  for (TTable* x : {a, b}) {
    x->Open();
    x->Append();
    if (x == b) b->FieldByName("S")->SetAsString("text");
    if (x == b) b->FieldByName("G")->SetAsFloat(7);
    x->FieldByName("F")->SetAsFloat(x == a ? 1.25 : 2.5);
    x->Post();
    x->Close();
  }
  TTable* t = NewTable(Name("la").c_str());
  auto* f = new TFloatField(owner_.get());
  f->SetFieldName("F");
  f->SetDataSet(t);
  t->Open();
  EXPECT_EQ(f->AsFloat(), 1.25);
  t->Close();
  t->SetTableName(Name("lb"));
  t->Open();
  EXPECT_EQ(f->AsFloat(), 2.5);
}

INSTANTIATE_TEST_SUITE_P(Kinds, NarrowTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "DBase" : "Paradox"; });

}  // namespace

