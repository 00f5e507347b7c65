// BCD keys of every length: index walks both ways, seeks and ranges in
// numeric order with each record once, the unique check of dBASE tables,
// and files whose indexes hold the column as stored.
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "platform/db/engine.h"
#include "platform/db/sqlfuncs_p.h"
#include "platform/rtl/bcd.h"
#include "tests/common/tempdirtest.h"

using namespace dbe;

namespace {

// ID integer, N BCD(32, 4), indexed by N.
TableInfo Amounts(TableKind kind, TIndexOptions options = {}) {
  TableInfo info;
  info.Kind = kind;
  info.Fields = {{0, "ID", ftInteger}, {0, "N", ftBCD, 32, 4}};
  IndexDesc ix;
  ix.Name = "BYN";
  ix.Fields = "N";
  ix.Options = options;
  info.Indexes = {ix};
  return info;
}

// Short values (stored as reals) and long ones (more than 15 digits, stored
// as text) mixed, negatives included, with two pairs of equal long values
// and long values that share their nearest double.
std::vector<std::string> MixedValues() {
  std::vector<std::string> v = {"-12345678901234567.8901", "-12345678901234567.8902", "-5", "0",
                                "1.5", "99999999999999999", "100000000000000000", "100000000000000001",
                                "12345678901234567.8901", "12345678901234567.8901", "-99999999999999999999.9999",
                                "0.0001", "-0.0001", "123456789012345678901234.5678", "-100000000000000001",
                                "-100000000000000001", "7"};
  // Enough more to reach past the first batches of a walk.
  for (int i = 0; i < 600; ++i) {
    const int base = i - 300;
    if (i % 3 == 0) v.push_back(std::to_string(base) + "000000000000000." + std::to_string(1000 + i % 9000));
    else v.push_back(std::to_string(base) + "." + std::to_string(i % 10));
  }
  return v;
}

class BcdKeyTest : public TempDirTest {
 protected:
  void Fill(TableKind kind, TIndexOptions options = {}) {
    values_ = MixedValues();
    Table::Create(Path("amounts.db"), Amounts(kind, options));
    Cursor c(Table::Open(Path("amounts.db"), OpenMode::Shared, false), OpenMode::Shared);
    table_ = c.GetTable().shared_from_this();
    std::vector<std::uint8_t> rec(table_->Layout().RecordSize());
    // Inserted out of order: every fifth value first.
    std::vector<int> order(values_.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_partition(order.begin(), order.end(), [](int i) { return i % 5 == 0; });
    for (int i : order) {
      table_->Layout().InitRecord(rec.data());
      table_->Layout().PutInt(rec.data(), 0, i);
      table_->Layout().PutBcd(rec.data(), 1, StrToBCD(values_[static_cast<std::size_t>(i)]));
      c.Insert(rec.data());
    }
  }
  // The ids in numeric order of their values, ties by id (the record number
  // order here only where equal values were inserted in id order).
  std::vector<int> Expected() const {
    std::vector<int> ids(values_.size());
    std::iota(ids.begin(), ids.end(), 0);
    std::stable_sort(ids.begin(), ids.end(), [&](int a, int b) {
      return BcdCompare(StrToBCD(values_[static_cast<std::size_t>(a)]), StrToBCD(values_[static_cast<std::size_t>(b)])) < 0;
    });
    return ids;
  }
  std::vector<int> Walk(Cursor& c, int dir) {
    std::vector<int> ids;
    std::vector<std::uint8_t> rec(c.Layout().RecordSize());
    if (dir > 0) c.SetToBegin();
    else c.SetToEnd();
    while ((dir > 0 ? c.Next(rec.data()) : c.Prior(rec.data())) == DBIERR_NONE)
      ids.push_back(static_cast<int>(c.Layout().GetInt(rec.data(), 0)));
    return ids;
  }
  // Sorts runs of equal values by id: the walk breaks their ties by record
  // number, which the out-of-order inserts do not keep in id order.
  std::vector<int> TiesById(std::vector<int> ids) const {
    auto same = [&](int a, int b) {
      return BcdCompare(StrToBCD(values_[static_cast<std::size_t>(a)]), StrToBCD(values_[static_cast<std::size_t>(b)])) == 0;
    };
    for (std::size_t i = 0; i < ids.size();) {
      std::size_t j = i + 1;
      while (j < ids.size() && same(ids[i], ids[j])) ++j;
      std::sort(ids.begin() + static_cast<std::ptrdiff_t>(i), ids.begin() + static_cast<std::ptrdiff_t>(j));
      i = j;
    }
    return ids;
  }
  std::vector<std::uint8_t> Key(const char* value) const {
    std::vector<std::uint8_t> key(table_->Layout().RecordSize());
    table_->Layout().InitRecord(key.data());
    table_->Layout().PutBcd(key.data(), 1, StrToBCD(value));
    return key;
  }
  int IdAt(const Cursor& c, const std::vector<std::uint8_t>& rec) const {
    return static_cast<int>(c.Layout().GetInt(rec.data(), 0));
  }

  std::vector<std::string> values_;
  std::shared_ptr<Table> table_;
};

TEST_F(BcdKeyTest, WalksEveryLengthInNumericOrderOnceBothWays) {
  for (TableKind kind : {TableKind::Paradox, TableKind::DBase}) {
    SCOPED_TRACE(static_cast<int>(kind));
    Fill(kind);
    {
      Cursor c(Table::Open(Path("amounts.db"), OpenMode::Shared, false), OpenMode::Shared);
      c.SetOrder(0);
      const std::vector<int> expected = Expected();
      EXPECT_EQ(TiesById(Walk(c, 1)), expected);
      std::vector<int> back = Walk(c, -1);
      std::reverse(back.begin(), back.end());
      EXPECT_EQ(TiesById(back), expected);
    }
    table_.reset();
    std::filesystem::remove(Path("amounts.db"));
  }
}

TEST_F(BcdKeyTest, SeeksAndRangesFindLongKeysAmongShortOnes) {
  Fill(TableKind::Paradox);
  Cursor c(Table::Open(Path("amounts.db"), OpenMode::Shared, false), OpenMode::Shared);
  c.SetOrder(0);
  std::vector<std::uint8_t> rec(c.Layout().RecordSize());
  // Exact: a long value sought finds its record, a near one does not.
  auto key = Key("12345678901234567.8901");
  ASSERT_EQ(c.Seek(key.data(), 1, 0, Cursor::SeekMode::Exact, rec.data()), DBIERR_NONE);
  EXPECT_EQ(BCDToStr(c.Layout().GetBcd(rec.data(), 1)), "12345678901234567.8901");
  key = Key("12345678901234567.8903");
  EXPECT_EQ(c.Seek(key.data(), 1, 0, Cursor::SeekMode::Exact, rec.data()), DBIERR_RECNOTFOUND);
  // After a long negative value comes the next one up, short or long; the
  // next records follow in order.
  key = Key("-100000000000000001");
  ASSERT_EQ(c.Seek(key.data(), 1, 0, Cursor::SeekMode::After, rec.data()), DBIERR_NONE);
  std::vector<int> after;
  after.push_back(IdAt(c, rec));
  while (c.Next(rec.data()) == DBIERR_NONE) after.push_back(IdAt(c, rec));
  const std::vector<int> all = Expected();
  std::vector<int> tail;
  for (int id : all)
    if (BcdCompare(StrToBCD(values_[static_cast<std::size_t>(id)]), StrToBCD("-100000000000000001")) > 0)
      tail.push_back(id);
  EXPECT_EQ(TiesById(after), tail);
  // A range from a short value to a long one holds exactly the values between.
  auto low = Key("-5");
  auto high = Key("100000000000000001");
  c.SetRange(low.data(), 1, false, high.data(), 1, false);
  std::vector<int> inRange = Walk(c, 1);
  std::vector<int> between;
  for (int id : all) {
    const TBcd v = StrToBCD(values_[static_cast<std::size_t>(id)]);
    if (BcdCompare(v, StrToBCD("-5")) >= 0 && BcdCompare(v, StrToBCD("100000000000000001")) <= 0) between.push_back(id);
  }
  EXPECT_EQ(TiesById(inRange), between);
}

TEST_F(BcdKeyTest, UniqueDBaseKeysCompareLongValuesExactly) {
  TableInfo info = Amounts(TableKind::DBase, {ixUnique});
  Table::Create(Path("u.dbf"), info);
  Cursor c(Table::Open(Path("u.dbf"), OpenMode::Shared, false), OpenMode::Shared);
  table_ = c.GetTable().shared_from_this();
  std::vector<std::uint8_t> rec(table_->Layout().RecordSize());
  auto put = [&](int id, const char* value) {
    table_->Layout().InitRecord(rec.data());
    table_->Layout().PutInt(rec.data(), 0, id);
    table_->Layout().PutBcd(rec.data(), 1, StrToBCD(value));
    c.Insert(rec.data());
  };
  put(1, "12345678901234567.8901");
  put(2, "12345678901234567.8902");  // the same double, another value
  try {
    put(3, "12345678901234567.8901");
    ADD_FAILURE() << "a duplicate long key was stored";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.Errors[0].ErrorCode, DBIERR_KEYVIOL);
  }
}

// A file whose index holds the BCD column as stored (as files made before
// the exact order have it) reads every value and walks; rebuilding its
// indexes, or packing a table that keeps its deleted rows (which makes its
// indexes anew), gives it the exact order.
TEST_F(BcdKeyTest, IndexOnTheStoredColumnReadsAndIsRebuiltInExactOrder) {
  for (const bool pack : {false, true}) {
    SCOPED_TRACE(pack ? "pack" : "regen");
    const TableKind kind = pack ? TableKind::DBase : TableKind::Paradox;
    const std::string file = Path("amounts.db");
    std::filesystem::remove(file);
    Fill(kind);
    table_.reset();
    {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(db, "DROP INDEX zx1; CREATE INDEX zx1 ON data(\"N\")", nullptr, nullptr, nullptr),
                SQLITE_OK);
      sqlite3_close(db);
    }
    {
      Cursor c(Table::Open(file, OpenMode::Exclusive, false), OpenMode::Exclusive);
      table_ = c.GetTable().shared_from_this();
      c.SetOrder(0);
      EXPECT_FALSE(table_->Indexes()[0].BcdExact);
      // Each record once, each value as written.
      std::vector<int> ids = Walk(c, 1);
      std::vector<int> sorted = ids;
      std::sort(sorted.begin(), sorted.end());
      std::vector<int> all(values_.size());
      std::iota(all.begin(), all.end(), 0);
      EXPECT_EQ(sorted, all);
      std::vector<std::uint8_t> rec(c.Layout().RecordSize());
      c.SetToBegin();
      while (c.Next(rec.data()) == DBIERR_NONE)
        EXPECT_EQ(BcdCompare(c.Layout().GetBcd(rec.data(), 1), StrToBCD(values_[static_cast<std::size_t>(IdAt(c, rec))])),
                  0);
      if (pack) table_->Pack();
      else table_->RegenIndexes();
      table_.reset();
    }
    Cursor c(Table::Open(file, OpenMode::Shared, false), OpenMode::Shared);
    table_ = c.GetTable().shared_from_this();
    EXPECT_TRUE(table_->Indexes()[0].BcdExact);
    c.SetOrder(0);
    EXPECT_EQ(TiesById(Walk(c, 1)), Expected());
    table_.reset();
  }
}

TEST(BcdKeyBytes, OrderIsTheNumericOrder) {
  const char* ascending[] = {"-1000000000000000000000", "-12345678901234567.8902", "-12345678901234567.8901",
                             "-1.23", "-1.2", "-0.0001", "0", "0.0001", "1.2", "1.23", "1.5",
                             "99999999999999999", "100000000000000000", "100000000000000001",
                             "12345678901234567890123456789012"};
  std::string prev, key;
  for (std::size_t i = 0; i < std::size(ascending); ++i) {
    BcdKeyBytes(StrToBCD(ascending[i]), key);
    if (i > 0) {
      EXPECT_LT(prev, key) << ascending[i - 1] << " < " << ascending[i];
    }
    prev = key;
  }
  // Equal values, equal keys, whatever the scale.
  std::string a, b;
  BcdKeyBytes(StrToBCD("1.5"), a);
  BcdKeyBytes(StrToBCD("1.5000"), b);
  EXPECT_EQ(a, b);
}

}  // namespace
