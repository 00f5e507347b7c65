// Storage engine: table files, cursors over indexes, ranges, key search,
// soft delete and pack, key violations, locks and damaged files.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "platform/db/engine.h"
#include "tests/common/tempdirtest.h"

using namespace dbe;

namespace {

TableInfo People(TableKind kind) {
  TableInfo info;
  info.Kind = kind;
  info.Level = 7;
  info.Fields = {{0, "ID", ftInteger}, {0, "NAME", ftString, 20}, {0, "CITY", ftString, 20},
                 {0, "SUM", ftFloat}, {0, "D", ftDate}};
  return info;
}

IndexDesc Ix(const char* name, const char* fields, TIndexOptions options = {}) {
  IndexDesc ix;
  ix.Name = name;
  ix.Fields = fields;
  ix.Options = options;
  return ix;
}

struct Row {
  int id;
  const char* name;
  const char* city;
  double sum;
};

void Put(const RecordLayout& l, std::vector<std::uint8_t>& rec, const Row& r) {
  l.InitRecord(rec.data());
  l.PutInt(rec.data(), 0, r.id);
  l.PutString(rec.data(), 1, r.name);
  if (r.city) l.PutString(rec.data(), 2, r.city);
  l.PutFloat(rec.data(), 3, r.sum);
}

std::vector<int> Walk(Cursor& c, int dir = 1) {
  std::vector<int> ids;
  std::vector<std::uint8_t> rec(c.Layout().RecordSize());
  if (dir > 0) c.SetToBegin(); else c.SetToEnd();
  while ((dir > 0 ? c.Next(rec.data()) : c.Prior(rec.data())) == DBIERR_NONE)
    ids.push_back(static_cast<int>(c.Layout().GetInt(rec.data(), 0)));
  return ids;
}

class EngineTest : public TempDirTest {
 protected:
  std::shared_ptr<Table> Make(TableKind kind, const char* name, std::vector<Row> rows,
                              std::vector<IndexDesc> indexes = {}) {
    TableInfo info = People(kind);
    info.Indexes = std::move(indexes);
    Table::Create(Path(name), info);
    Cursor c(Table::Open(Path(name), OpenMode::Shared, false), OpenMode::Shared);
    std::shared_ptr<Table> t = c.GetTable().shared_from_this();
    std::vector<std::uint8_t> rec(t->Layout().RecordSize());
    for (const Row& r : rows) {
      Put(t->Layout(), rec, r);
      c.Insert(rec.data());
    }
    return t;
  }
};

const std::vector<Row> kRows = {{1, "Petrov", "Kiev", 10}, {2, "ivanov", "Minsk", 20}, {3, "Sidorov", nullptr, 5},
                                {4, "Ivanov", "Omsk", 7},   {5, "abramov", "Kiev", 1}};

}  // namespace

TEST_F(EngineTest, WalksInIndexOrderBothWaysAcrossBatches) {
  IndexDesc byName = Ix("BYNAME", "NAME", {ixCaseInsensitive});
  IndexDesc byCity = Ix("BYCITY", "CITY;ID");
  IndexDesc bySumDesc = Ix("BYSUM", "SUM", {ixDescending});
  auto t = Make(TableKind::DBase, "p.dbf", kRows, {byName, byCity, bySumDesc});
  Cursor c(Table::Open(Path("p.dbf"), OpenMode::Shared, false), OpenMode::Shared);
  EXPECT_EQ(Walk(c), (std::vector<int>{1, 2, 3, 4, 5}));
  c.SetOrder(t->FindIndex("byname"));
  // Case-insensitive: abramov, ivanov (2), Ivanov (4) by record number, Petrov, Sidorov.
  EXPECT_EQ(Walk(c), (std::vector<int>{5, 2, 4, 1, 3}));
  EXPECT_EQ(Walk(c, -1), (std::vector<int>{3, 1, 4, 2, 5}));
  c.SetOrder(t->FindIndex("BYCITY"));  // blank city first
  EXPECT_EQ(Walk(c), (std::vector<int>{3, 1, 5, 2, 4}));
  EXPECT_EQ(Walk(c, -1), (std::vector<int>{4, 2, 5, 1, 3}));
  c.SetOrder(t->FindIndex("BYSUM"));
  EXPECT_EQ(Walk(c), (std::vector<int>{2, 1, 4, 3, 5}));
  // Direction changes inside a batch.
  std::vector<std::uint8_t> rec(c.Layout().RecordSize());
  c.SetToBegin();
  ASSERT_EQ(c.Next(rec.data()), DBIERR_NONE);
  ASSERT_EQ(c.Next(rec.data()), DBIERR_NONE);
  ASSERT_EQ(c.Prior(rec.data()), DBIERR_NONE);
  EXPECT_EQ(c.Layout().GetInt(rec.data(), 0), 2);
  EXPECT_EQ(c.Prior(rec.data()), DBIERR_BOF);
  EXPECT_EQ(c.Next(rec.data()), DBIERR_NONE);
  EXPECT_EQ(c.Layout().GetInt(rec.data(), 0), 2);
}

TEST_F(EngineTest, ManyRowsWithDuplicateKeysWalkExactly) {
  TableInfo info = People(TableKind::Paradox);
  info.Indexes = {Ix("BYCITY", "CITY", {})};
  Table::Create(Path("big.db"), info);
  Cursor c(Table::Open(Path("big.db"), OpenMode::Shared, false), OpenMode::Shared);
  std::vector<std::uint8_t> rec(c.Layout().RecordSize());
  const char* cities[] = {"A", "B", nullptr};
  c.GetTable().StartTransaction();
  for (int i = 1; i <= 3000; ++i) {
    Put(c.Layout(), rec, {i, "x", cities[i % 3], 0});
    c.Insert(rec.data());
  }
  c.GetTable().Commit();
  c.SetOrder(0);
  std::vector<int> fwd = Walk(c), back = Walk(c, -1);
  ASSERT_EQ(fwd.size(), 3000u);
  std::reverse(back.begin(), back.end());
  EXPECT_EQ(fwd, back);
  EXPECT_EQ(fwd[0] % 3, 2);     // blanks first
  EXPECT_EQ(fwd[999] % 3, 2);
  EXPECT_EQ(fwd[1000] % 3, 0);  // then "A"
  EXPECT_EQ(c.ExactRecordCount(), 3000);
}

TEST_F(EngineTest, SeekExactNearestAndRanges) {
  auto t = Make(TableKind::Paradox, "s.db", kRows, {Ix("", "ID", {ixPrimary}), Ix("BYNAME", "NAME", {ixCaseInsensitive})});
  Cursor c(Table::Open(Path("s.db"), OpenMode::Shared, false), OpenMode::Shared);
  const RecordLayout& l = c.Layout();
  std::vector<std::uint8_t> key(l.RecordSize()), rec(l.RecordSize());
  c.SetOrder(t->FindIndex("BYNAME"));
  l.InitRecord(key.data());
  l.PutString(key.data(), 1, "IVANOV");
  ASSERT_EQ(c.Seek(key.data(), 1, 0, Cursor::SeekMode::Exact, rec.data()), DBIERR_NONE);
  EXPECT_EQ(l.GetInt(rec.data(), 0), 2);
  l.PutString(key.data(), 1, "j");
  EXPECT_EQ(c.Seek(key.data(), 1, 0, Cursor::SeekMode::Exact, rec.data()), DBIERR_RECNOTFOUND);
  ASSERT_EQ(c.Seek(key.data(), 1, 0, Cursor::SeekMode::Nearest, rec.data()), DBIERR_NONE);
  EXPECT_EQ(l.GetString(rec.data(), 1), "Petrov");
  EXPECT_EQ(c.Next(rec.data()), DBIERR_NONE);
  EXPECT_EQ(l.GetString(rec.data(), 1), "Sidorov");
  l.PutString(key.data(), 1, "zzz");
  EXPECT_EQ(c.Seek(key.data(), 1, 0, Cursor::SeekMode::Nearest, rec.data()), DBIERR_EOF);
  // Range ivanov..petrov inclusive, then exclusive.
  std::vector<std::uint8_t> lo(l.RecordSize()), hi(l.RecordSize());
  l.InitRecord(lo.data());
  l.InitRecord(hi.data());
  l.PutString(lo.data(), 1, "ivanov");
  l.PutString(hi.data(), 1, "petrov");
  c.SetRange(lo.data(), 1, false, hi.data(), 1, false);
  EXPECT_EQ(Walk(c), (std::vector<int>{2, 4, 1}));
  EXPECT_EQ(Walk(c, -1), (std::vector<int>{1, 4, 2}));
  EXPECT_EQ(c.ExactRecordCount(), 3);
  c.SetRange(lo.data(), 1, true, hi.data(), 1, true);
  EXPECT_EQ(Walk(c), (std::vector<int>{}));
  c.ClearRange();
  // Primary index by number: key violation on a duplicate.
  c.SetOrder(t->FindIndex(""));
  Put(l, rec, {3, "dup", "x", 0});
  try {
    c.Insert(rec.data());
    FAIL() << "duplicate key accepted";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.Errors[0].ErrorCode, DBIERR_KEYVIOL);
    EXPECT_EQ(e.Errors[0].Category(), ERRCAT_INTEGRITY);
  }
  EXPECT_EQ(c.ExactRecordCount(), 5);
}

TEST_F(EngineTest, SoftDeleteShowDeletedCountsAndPack) {
  Make(TableKind::DBase, "d.dbf", kRows, {Ix("BYNAME", "NAME", {ixUnique})});
  {
    Cursor c(Table::Open(Path("d.dbf"), OpenMode::Shared, false), OpenMode::Shared);
    std::vector<std::uint8_t> rec(c.Layout().RecordSize());
    ASSERT_EQ(c.SetToRowId(2), DBIERR_NONE);
    c.Delete();
    ASSERT_EQ(c.Next(rec.data()), DBIERR_NONE);  // continues after the deleted row
    EXPECT_EQ(c.Layout().GetInt(rec.data(), 0), 3);
    EXPECT_EQ(Walk(c), (std::vector<int>{1, 3, 4, 5}));
    EXPECT_EQ(c.RecordCount(), 5);
    EXPECT_EQ(c.ExactRecordCount(), 4);
    c.SetShowDeleted(true);
    EXPECT_EQ(Walk(c), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(c.ExactRecordCount(), 5);
    ASSERT_EQ(c.SetToRowId(2), DBIERR_NONE);
    ASSERT_EQ(c.Current(rec.data()), DBIERR_NONE);
    EXPECT_TRUE(c.Layout().IsDeleted(rec.data()));
    c.Undelete();
    c.SetShowDeleted(false);
    EXPECT_EQ(c.ExactRecordCount(), 5);
    ASSERT_EQ(c.SetToRowId(4), DBIERR_NONE);
    c.Delete();
    // A deleted key does not block a new row with the same unique key.
    Put(c.Layout(), rec, {6, "Ivanov", "Tver", 1});
    EXPECT_EQ(c.Insert(rec.data()), 6);
    Put(c.Layout(), rec, {7, "Ivanov", "Tver", 1});
    EXPECT_THROW(c.Insert(rec.data()), EDBEngineError);
    EXPECT_THROW(c.GetTable().Pack(), EDBEngineError);  // needs exclusive use
  }
  {
    Cursor c(Table::Open(Path("d.dbf"), OpenMode::Exclusive, false), OpenMode::Exclusive);
    c.GetTable().Pack();
    EXPECT_EQ(c.RecordCount(), 5);
    std::vector<std::uint8_t> rec(c.Layout().RecordSize());
    ASSERT_EQ(c.SetToRowId(5), DBIERR_NONE);  // record 6 became 5
    ASSERT_EQ(c.Current(rec.data()), DBIERR_NONE);
    EXPECT_EQ(c.Layout().GetInt(rec.data(), 0), 6);
    EXPECT_EQ(c.SetToRowId(6), DBIERR_RECNOTFOUND);
  }
}

TEST_F(EngineTest, ExclusiveOpenAndRecordLocksConflict) {
  Make(TableKind::Paradox, "x.db", kRows);
  {
    auto t = Table::Open(Path("x.db"), OpenMode::Shared, false);
    Cursor a(t, OpenMode::Shared);
    try {
      Table::Open(Path("x.db"), OpenMode::Exclusive, false);
      FAIL() << "exclusive open beside a shared one";
    } catch (const EDBEngineError& e) {
      EXPECT_EQ(e.Errors[0].Category(), 40);
    }
    Cursor b(Table::Open(Path("x.db"), OpenMode::Shared, false), OpenMode::Shared);
    a.SetToRowId(1);
    b.SetToRowId(1);
    a.LockCurrent();
    try {
      b.LockCurrent();
      FAIL() << "second record lock";
    } catch (const EDBEngineError& e) {
      EXPECT_EQ(e.Errors[0].ErrorCode, DBIERR_LOCKED);
      EXPECT_EQ(e.Errors[0].Category(), 40);
    }
    a.UnlockCurrent();
    EXPECT_NO_THROW(b.LockCurrent());
  }
  Cursor x(Table::Open(Path("x.db"), OpenMode::Exclusive, false), OpenMode::Exclusive);
  EXPECT_THROW(Table::Open(Path("x.db"), OpenMode::Shared, false), EDBEngineError);
  EXPECT_THROW(Table::Delete(Path("x.db")), EDBEngineError);
}

TEST_F(EngineTest, ForeignAndDamagedFilesGiveEngineErrors) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string dbfHeader("\x03\x7d\x01\x01\x05\x00\x00\x00\x41\x00\x15\x00", 12);
  dbfHeader.resize(600, ' ');
  std::vector<Case> cases = {{"empty.dbf", ""}, {"text.db", "hello, not a table"}, {"real.dbf", dbfHeader}};
  for (const Case& c : cases) {
    std::ofstream(Path(c.name), std::ios::binary) << c.bytes;
    EXPECT_THROW(Table::Open(Path(c.name), OpenMode::Shared, false), EDBEngineError) << c.name;
  }
  // A table file whose pages were overwritten in the middle.
  Make(TableKind::DBase, "hurt.dbf", kRows);
  {
    int fd = open(Path("hurt.dbf").c_str(), O_WRONLY);
    std::string junk(4096, '\x5A');
    ASSERT_EQ(pwrite(fd, junk.data(), junk.size(), 4096), 4096);
    close(fd);
  }
  try {
    Cursor c(Table::Open(Path("hurt.dbf"), OpenMode::Shared, false), OpenMode::Shared);
    Walk(c);
    FAIL() << "damage not noticed";
  } catch (const EDBEngineError& e) {
    EXPECT_TRUE(e.Errors[0].Category() == ERRCAT_DATACORRUPT) << e.Message;
  }
  EXPECT_THROW(Table::Open(Path("missing.db"), OpenMode::Shared, false), EDBEngineError);
}

// Records written through an exclusive cursor: where the indexed fields keep
// their values only the others are written. The stored rows and the index
// order are those a write of the whole record gives, also when a rollback
// left the cursor's record behind the file.
TEST_F(EngineTest, ModifyStoresWhatTheRecordSays) {
  auto t = Make(TableKind::DBase, "m.dbf", kRows, {Ix("BYNAME", "NAME", {ixCaseInsensitive})});
  t.reset();
  Cursor c(Table::Open(Path("m.dbf"), OpenMode::Exclusive, false), OpenMode::Exclusive);
  const RecordLayout& l = c.Layout();
  std::vector<std::uint8_t> rec(l.RecordSize()), back(l.RecordSize());
  auto stored = [&](int id) {
    EXPECT_EQ(c.SetToRowId(id), DBIERR_NONE);
    c.Current(back.data());
    return std::string(l.GetString(back.data(), 1)) + "/" + std::to_string(static_cast<int>(l.GetFloat(back.data(), 3)));
  };
  auto modify = [&](int id, const char* name, double sum) {
    ASSERT_EQ(c.SetToRowId(id), DBIERR_NONE);
    c.Current(rec.data());
    if (name) l.PutString(rec.data(), 1, name);
    l.PutFloat(rec.data(), 3, sum);
    c.Modify(rec.data());
  };
  modify(2, nullptr, 99);  // the amount alone
  EXPECT_EQ(stored(2), "ivanov/99");
  modify(2, "Zhukov", 98);  // the key too
  EXPECT_EQ(stored(2), "Zhukov/98");
  c.SetOrder(c.GetTable().FindIndex("BYNAME"));
  EXPECT_EQ(Walk(c), (std::vector<int>{5, 4, 1, 3, 2}));
  c.SetOrder(-1);
  // A key written inside a transaction that rolls back stays in the
  // cursor's record; writing that record again writes the key as well.
  c.GetTable().StartTransaction();
  modify(1, "Aaron", 1);
  c.GetTable().Rollback();
  l.PutFloat(rec.data(), 3, 42);
  c.Modify(rec.data());
  EXPECT_EQ(stored(1), "Aaron/42");
  c.SetOrder(c.GetTable().FindIndex("BYNAME"));
  EXPECT_EQ(Walk(c), (std::vector<int>{1, 5, 4, 3, 2}));
}
