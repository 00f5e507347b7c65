// Storage engine: table files, cursors over indexes, ranges, key search,
// soft delete and pack, key violations, locks and damaged files.
#include <fcntl.h>
#include <sys/wait.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/db/engine.h"
#include "tests/common/tempdirtest.h"

using namespace dbe;

namespace {

TableInfo People(TableKind kind) {
  TableInfo info;
  info.Kind = kind;
  info.Level = 7;
  info.Fields = {{0, "ID", ftInteger},
                 {0, "NAME", ftString, 20},
                 {0, "CITY", ftString, 20},
                 {0, "SUM", ftFloat},
                 {0, "D", ftDate}};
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
  if (dir > 0) c.SetToBegin();
  else c.SetToEnd();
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

const std::vector<Row> kRows = {{1, "Petrov", "Kiev", 10},
                                {2, "ivanov", "Minsk", 20},
                                {3, "Sidorov", nullptr, 5},
                                {4, "Ivanov", "Omsk", 7},
                                {5, "abramov", "Kiev", 1}};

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
  EXPECT_EQ(fwd[0] % 3, 2);  // blanks first
  EXPECT_EQ(fwd[999] % 3, 2);
  EXPECT_EQ(fwd[1000] % 3, 0);  // then "A"
  EXPECT_EQ(c.ExactRecordCount(), 3000);
}

// Walks with and without a filter hand out whole records of their own (the
// name and the sum go with the id), both ways, across batch edges and turns
// inside a batch.
TEST_F(EngineTest, WalksHandOutWholeRecordsAcrossBatches) {
  TableInfo info = People(TableKind::DBase);
  info.Indexes = {Ix("BYCITY", "CITY;ID", {})};
  Table::Create(Path("f.dbf"), info);
  Cursor c(Table::Open(Path("f.dbf"), OpenMode::Shared, false), OpenMode::Shared);
  std::vector<std::uint8_t> rec(c.Layout().RecordSize());
  const char* cities[] = {"A", "B", nullptr};
  c.GetTable().StartTransaction();
  for (int i = 1; i <= 3000; ++i) {
    const std::string name = "n" + std::to_string(i);
    Put(c.Layout(), rec, {i, name.c_str(), cities[i % 3], i * 0.5});
    c.Insert(rec.data());
  }
  c.GetTable().Commit();
  const RecordLayout& l = c.Layout();
  auto whole = [&l](const std::vector<std::uint8_t>& r) {
    const auto id = l.GetInt(r.data(), 0);
    return l.GetString(r.data(), 1) == "n" + std::to_string(id) && l.GetFloat(r.data(), 3) == id * 0.5;
  };
  for (int pass = 0; pass < 4; ++pass) {
    const bool filtered = pass >= 2;
    if (filtered) c.SetFilter([&l](const std::uint8_t* r) { return l.GetInt(r, 0) % 3 != 1; });
    c.SetOrder(pass % 2 == 0 ? -1 : 0);
    for (int dir : {1, -1}) {
      int n = 0, bad = 0;
      if (dir > 0) c.SetToBegin();
      else c.SetToEnd();
      while ((dir > 0 ? c.Next(rec.data()) : c.Prior(rec.data())) == DBIERR_NONE) {
        ++n;
        if (!whole(rec) || (filtered && l.GetInt(rec.data(), 0) % 3 == 1)) ++bad;
        if (c.RowId() != l.GetInt(rec.data(), 0)) ++bad;  // rows were added in the order of their IDs
      }
      EXPECT_EQ(n, filtered ? 2000 : 3000) << pass << " " << dir;
      EXPECT_EQ(bad, 0) << pass << " " << dir;
    }
    // Turns: forward into the third batch, back over two batch edges.
    c.SetToBegin();
    for (int i = 0; i < 40; ++i) ASSERT_EQ(c.Next(rec.data()), DBIERR_NONE);
    const auto at40 = l.GetInt(rec.data(), 0);
    for (int i = 0; i < 30; ++i) ASSERT_EQ(c.Prior(rec.data()), DBIERR_NONE);
    EXPECT_TRUE(whole(rec));
    for (int i = 0; i < 30; ++i) ASSERT_EQ(c.Next(rec.data()), DBIERR_NONE);
    EXPECT_EQ(l.GetInt(rec.data(), 0), at40);
    EXPECT_TRUE(whole(rec));
  }
}

// A walk reads its rows with a reader of its own; every value, in its
// field's storage class or another one (a file written elsewhere), must come
// out as a read of the row by its number gives it.
TEST_F(EngineTest, WalkReadsEveryValueAsARowReadDoes) {
  for (TableKind kind : {TableKind::Paradox, TableKind::DBase}) {
    TableInfo info;
    info.Kind = kind;
    info.Fields = {{0, "S", ftString, 6},   {0, "L", ftString, 20},  {0, "SI", ftSmallint}, {0, "W", ftWord},
                   {0, "I", ftInteger},     {0, "LI", ftLargeint},   {0, "F", ftFloat},     {0, "B", ftBoolean},
                   {0, "D", ftDate},        {0, "DT", ftDateTime},   {0, "N", ftBCD, 10},   {0, "BY", ftBytes, 4},
                   {0, "M", ftMemo}};
    info.Fields[10].Units2 = 2;
    const std::string path = Path(kind == TableKind::DBase ? "v.dbf" : "v.db");
    Table::Create(path, info);
    const char* rows[] = {
        // in their own classes
        "'abc', 'plain ascii text', 5, 7, 100, 1000000000000, 1.5, 1, 700000, 1.5e10, 1.25, x'01020304', 'memo'",
        // blanks
        "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL",
        // texts at and past the field's length, empty, Cyrillic, malformed,
        // non-ASCII only in a long text's last bytes; numbers that overflow
        "'abcdef', 'abcdefghijklmnopqrstuvwxyz', 70000, -1, 5000000000, -3, -0.0, 2, -5, 0, -1.5, x'0102', ''",
        "'abcdefg', 'abcdefghijkЖ', -70000, 65536, -5000000000, 9, 1e300, -1, 0, -1.0, 0, x'0102030405', NULL",
        "'', 'Жук и пчела', 1, 1, 1, 1, 1, 0, 1, 1, 1, x'', 'ёж'",
        "'Жук', CAST(x'D041C0' AS TEXT), 0, 0, 0, 0, 0, 0, 0, 0, 0, NULL, 'x'",
        // other storage classes: reals and texts in integer columns,
        // integers in real ones, blobs and texts where they do not belong
        "x'414243', x'D0B6', 2.7, 3.9, -2.5, 7.5, 3, 0.5, 1.9, 4, 'x', 'abcd', x'00'",
        "'12345678', '12345678', 'x', 'y', '12abc', 'z', 'w', 'v', 'u', 't', 's', 12, 5",
        // blank reals after integers in their class
        "'a', 'b', 1, 2, 3, 4, NULL, 1, 5, NULL, 1, NULL, NULL",
    };
    {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
      for (const char* r : rows) {
        const std::string sql = "INSERT INTO data(\"S\", \"L\", \"SI\", \"W\", \"I\", \"LI\", \"F\", \"B\", \"D\", \"DT\", "
                                "\"N\", \"BY\", \"M\") VALUES(" + std::string(r) + ")";
        char* err = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "") << r;
        sqlite3_free(err);
      }
      sqlite3_close(db);
    }
    Cursor c(Table::Open(path, OpenMode::Shared, false), OpenMode::Shared);
    const int size = c.Layout().RecordSize();
    for (bool filtered : {false, true}) {
      // A filter makes the walk read through the cursor's scratch record.
      if (filtered) c.SetFilter([](const std::uint8_t*) { return true; });
      std::vector<std::vector<std::uint8_t>> walked;
      std::vector<std::int64_t> ids;
      std::vector<std::uint8_t> rec(size);
      c.SetToBegin();
      while (c.Next(rec.data()) == DBIERR_NONE) {
        walked.push_back(rec);
        ids.push_back(c.RowId());
      }
      ASSERT_EQ(walked.size(), std::size(rows));
      for (std::size_t n = 0; n < walked.size(); ++n) {
        ASSERT_EQ(c.SetToRowId(ids[n]), DBIERR_NONE);
        ASSERT_EQ(c.Current(rec.data()), DBIERR_NONE);
        for (int i = 0; i < c.Layout().FieldCount(); ++i)
          EXPECT_TRUE(c.Layout().IsBlank(rec.data(), i) == c.Layout().IsBlank(walked[n].data(), i) &&
                      std::memcmp(c.Layout().Data(rec.data(), i), c.Layout().Data(walked[n].data(), i),
                                  c.Layout().Field(i).Length) == 0)
              << "kind " << static_cast<int>(kind) << " row " << n << " field " << c.Layout().Field(i).Name
              << (filtered ? " filtered" : "");
        EXPECT_EQ(std::memcmp(rec.data(), walked[n].data(), size), 0) << "row " << n;
      }
    }
    // A narrow walk of numbers only (read in their own class apart, any
    // other class and blanks as the whole row reads them): the rows again
    // three times.
    c.SetFilter(nullptr);
    {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(sqlite3_exec(db, ("INSERT INTO data(\"S\", \"L\", \"SI\", \"W\", \"I\", \"LI\", \"F\", \"B\", "
                                   "\"D\", \"DT\", \"N\", \"BY\", \"M\") SELECT \"S\", \"L\", \"SI\", \"W\", \"I\", "
                                   "\"LI\", \"F\", \"B\", \"D\", \"DT\", \"N\", \"BY\", \"M\" FROM data "
                                   "WHERE \"zot$rec\" <= " + std::to_string(std::size(rows)) +
                                   " ORDER BY \"zot$rec\"").c_str(),
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
      sqlite3_close(db);
    }
    std::vector<std::uint8_t> wanted(c.Layout().FieldCount(), 0);
    for (int i : {2, 3, 4, 5, 6, 7, 8, 9}) wanted[i] = 1;  // SI, W, I, LI, F, B, D, DT
    c.SetWanted(&wanted);
    std::vector<std::uint8_t> rec(size), whole(size);
    std::uint32_t plan = 0;
    int narrowRows = 0, seen = 0;
    c.SetToBegin();
    while (c.Step(1, rec.data(), plan) == DBIERR_NONE) {
      ++seen;
      ASSERT_TRUE(c.ReadWhole(c.RowId(), whole.data()));
      if (plan) ++narrowRows;
      for (int i = 0; i < c.Layout().FieldCount(); ++i)
        if (!plan || wanted[i])
          EXPECT_TRUE(c.Layout().IsBlank(rec.data(), i) == c.Layout().IsBlank(whole.data(), i) &&
                      std::memcmp(c.Layout().Data(rec.data(), i), c.Layout().Data(whole.data(), i),
                                  c.Layout().Field(i).Length) == 0)
              << "kind " << static_cast<int>(kind) << " row " << c.RowId() << " field " << c.Layout().Field(i).Name
              << " narrow";
    }
    EXPECT_EQ(seen, 4 * static_cast<int>(std::size(rows)));
    EXPECT_GT(narrowRows, 0);
  }
}

TEST_F(EngineTest, SeekExactNearestAndRanges) {
  auto t =
      Make(TableKind::Paradox, "s.db", kRows, {Ix("", "ID", {ixPrimary}), Ix("BYNAME", "NAME", {ixCaseInsensitive})});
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
    return std::string(l.GetString(back.data(), 1)) + "/" +
           std::to_string(static_cast<int>(l.GetFloat(back.data(), 3)));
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

namespace {

bool Exists(const std::string& p) { return access(p.c_str(), F_OK) == 0; }

// A child process opens the table, adds record `id` and dies without
// closing it: its commit is left in the write-ahead log beside the file.
void KilledWriterAdds(const std::string& path, int id) {
  pid_t pid = fork();
  if (pid == 0) {
    Cursor c(Table::Open(path, OpenMode::Shared, false), OpenMode::Shared);
    std::vector<std::uint8_t> rec(c.Layout().RecordSize());
    Put(c.Layout(), rec, {id, "Killed", nullptr, 0});
    c.Insert(rec.data());
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
}

std::vector<int> WalkFile(const std::string& path) {
  Cursor c(Table::Open(path, OpenMode::Shared, false), OpenMode::Shared);
  return Walk(c);
}

}  // namespace

// Open tables of a local disk write through the log beside the file; the
// last close puts every record into the file and removes the log. A log a
// killed writer left holds records of that file only: another file renamed
// over it (by a program that knows nothing of logs) opens with its own rows.
TEST_F(EngineTest, WriteAheadLogBelongsToItsOwnFile) {
  const std::string path = Path("t.dbf");
  Make(TableKind::DBase, "t.dbf", kRows);
  EXPECT_FALSE(Exists(path + "-wal"));
  KilledWriterAdds(path, 6);
  ASSERT_TRUE(Exists(path + "-wal"));
  EXPECT_EQ(WalkFile(path), (std::vector<int>{1, 2, 3, 4, 5, 6}));  // the killed writer's post is kept
  EXPECT_FALSE(Exists(path + "-wal"));

  KilledWriterAdds(path, 7);
  ASSERT_TRUE(Exists(path + "-wal"));
  Make(TableKind::DBase, "new.dbf", {kRows[0], kRows[1]});
  ASSERT_EQ(std::rename(Path("new.dbf").c_str(), path.c_str()), 0);
  EXPECT_EQ(WalkFile(path), (std::vector<int>{1, 2}));
}

// A table file replaced while a connection still has the old one open: the
// old connection's close leaves the log of the file now under the name
// alone, so a kill of the new file's writer still finds its commits.
// TableFileReplace refuses while the file is open and clears the leftovers
// when it is not.
TEST_F(EngineTest, ReplacedTableLeavesTheNewFilesLogAlone) {
  const std::string path = Path("t.dbf");
  std::shared_ptr<Table> old = Make(TableKind::DBase, "t.dbf", kRows);
  {
    TableFileReplace replace(path);
    EXPECT_FALSE(replace.Allowed());
  }
  Make(TableKind::DBase, "new.dbf", {kRows[2]});
  ASSERT_EQ(std::rename(Path("new.dbf").c_str(), path.c_str()), 0);
  {
    Cursor c(Table::Open(path, OpenMode::Shared, false), OpenMode::Shared);
    std::vector<std::uint8_t> rec(c.Layout().RecordSize());
    Put(c.Layout(), rec, {8, "New", nullptr, 0});
    c.Insert(rec.data());
    old.reset();
    EXPECT_TRUE(Exists(path + "-wal"));
    EXPECT_TRUE(Exists(path + "-shm"));
    EXPECT_EQ(Walk(c), (std::vector<int>{3, 8}));
  }
  EXPECT_EQ(WalkFile(path), (std::vector<int>{3, 8}));

  KilledWriterAdds(path, 9);
  ASSERT_TRUE(Exists(path + "-wal"));
  {
    TableFileReplace replace(path);
    EXPECT_TRUE(replace.Allowed());
    EXPECT_FALSE(Exists(path + "-wal"));
    EXPECT_FALSE(Exists(path + "-shm"));
  }
}

// A copy of a table file taken after SettleTableFile holds every committed
// record, whether the table is open (the log is emptied into the file) or
// was left by a killed writer (the file is one rollback-journal file again).
TEST_F(EngineTest, SettledCopyHoldsEveryCommit) {
  namespace fs = std::filesystem;
  const std::string path = Path("t.dbf");
  std::shared_ptr<Table> open = Make(TableKind::DBase, "t.dbf", kRows);
  ASSERT_TRUE(Exists(path + "-wal"));
  EXPECT_TRUE(SettleTableFile(path));
  fs::copy_file(path, Path("copy1.dbf"));
  open.reset();
  KilledWriterAdds(path, 6);
  ASSERT_TRUE(Exists(path + "-wal"));
  EXPECT_TRUE(SettleTableFile(path));
  EXPECT_FALSE(Exists(path + "-wal"));
  fs::copy_file(path, Path("copy2.dbf"));
  EXPECT_EQ(WalkFile(Path("copy1.dbf")), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(WalkFile(Path("copy2.dbf")), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_FALSE(SettleTableFile(Path("missing.dbf")));
}

namespace {

// A child process opens the table, adds records from..to (each its own
// commit), and dies without closing it. `midway`, when given, runs in the
// child after each record (a hand copy taken while the table is open).
void KilledWriterAddsRange(const std::string& path, int from, int to,
                           const std::function<void(int)>& midway = nullptr) {
  pid_t pid = fork();
  if (pid == 0) {
    Cursor c(Table::Open(path, OpenMode::Shared, false), OpenMode::Shared);
    std::vector<std::uint8_t> rec(c.Layout().RecordSize());
    for (int id = from; id <= to; ++id) {
      Put(c.Layout(), rec, {id, "Killed", nullptr, 0});
      c.Insert(rec.data());
      if (midway) midway(id);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
}

std::vector<int> Range(int from, int to) {
  std::vector<int> v;
  for (int i = from; i <= to; ++i) v.push_back(i);
  return v;
}

std::vector<std::string> FilesStartingWith(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path().filename().string());
  return out;
}

}  // namespace

// A log is applied only to the file it was written for. Another table's
// file copied over a table a killed writer left with its log, and a hand
// copy of the table taken while it was open put back later, open with
// their own rows: the log is set aside and reported, not read into them.
// The table's own log, also after it started anew, and a copy of file and
// log taken together are read as before.
TEST_F(EngineTest, LogIsReadOnlyWithTheFileItWasWrittenFor) {
  namespace fs = std::filesystem;
  std::vector<std::string> reports;
  SetRecoveryReport([&](const std::string& what) { reports.push_back(what); });

  // Another table of the same layout, copied by hand (its file alone, taken
  // while it was open, so its header says it writes ahead).
  const std::string t = Path("t.dbf");
  Make(TableKind::DBase, "t.dbf", {kRows[0], kRows[1]}).reset();
  KilledWriterAddsRange(t, 100, 129);
  ASSERT_TRUE(Exists(t + "-wal"));
  {
    std::shared_ptr<Table> other = Make(TableKind::DBase, "o.dbf", {kRows[2], kRows[3], kRows[4]});
    ASSERT_TRUE(SettleTableFile(Path("o.dbf")));
    fs::copy_file(Path("o.dbf"), t, fs::copy_options::overwrite_existing);
  }
  EXPECT_EQ(WalkFile(t), (std::vector<int>{3, 4, 5}));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("t.dbf"), std::string::npos) << reports[0];
  EXPECT_EQ(FilesStartingWith(dir_, "t.dbf-wal.foreign-").size(), 1u);

  // Yesterday's hand copy of the same table (1..20), put back after the
  // table went on writing (21..60, its log started anew twice meanwhile).
  const std::string y = Path("y.dbf");
  Make(TableKind::DBase, "y.dbf", {}).reset();
  KilledWriterAddsRange(y, 1, 60, [&](int id) {
    if (id == 20 || id == 40) {
      ASSERT_TRUE(SettleTableFile(y));
    }
    if (id == 20) fs::copy_file(y, Path("yesterday.dbf"));
  });
  ASSERT_TRUE(Exists(y + "-wal"));
  fs::copy_file(y, Path("y2.dbf"));
  fs::copy_file(y + "-wal", Path("y2.dbf-wal"));
  fs::copy_file(Path("yesterday.dbf"), y, fs::copy_options::overwrite_existing);
  EXPECT_EQ(WalkFile(y), Range(1, 20));
  EXPECT_EQ(reports.size(), 2u);

  // File and log copied together, and a table's own log after it started
  // anew: every record.
  EXPECT_EQ(WalkFile(Path("y2.dbf")), Range(1, 60));
  const std::string z = Path("z.dbf");
  Make(TableKind::DBase, "z.dbf", {}).reset();
  KilledWriterAddsRange(z, 1, 30, [&](int id) {
    if (id == 10) {
      ASSERT_TRUE(SettleTableFile(z));
    }
  });
  EXPECT_EQ(WalkFile(z), Range(1, 30));
  EXPECT_EQ(reports.size(), 2u);
  SetRecoveryReport(nullptr);
}

// Whether a table file is open anywhere: in this process, in another, or
// nowhere (asked without keeping openers out).
TEST_F(EngineTest, TableFileOpenAnywhereSeesEveryOpener) {
  const std::string path = Path("t.dbf");
  Make(TableKind::DBase, "t.dbf", kRows).reset();
  EXPECT_FALSE(TableFileOpenAnywhere(path));
  EXPECT_FALSE(TableFileOpenAnywhere(Path("missing.dbf")));
  {
    std::shared_ptr<Table> t = Table::Open(path, OpenMode::Shared, false);
    EXPECT_TRUE(TableFileOpenAnywhere(path));
  }
  int toParent[2], toChild[2];
  ASSERT_EQ(pipe(toParent), 0);
  ASSERT_EQ(pipe(toChild), 0);
  pid_t pid = fork();
  if (pid == 0) {
    std::shared_ptr<Table> t = Table::Open(path, OpenMode::Shared, false);
    char c = 1;
    (void)!write(toParent[1], &c, 1);
    (void)!read(toChild[0], &c, 1);
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(toParent[0], &c, 1), 1);
  EXPECT_TRUE(TableFileOpenAnywhere(path));
  EXPECT_NO_THROW(Table::Open(path, OpenMode::Shared, false));  // asking kept no one out
  (void)!write(toChild[1], &c, 1);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_FALSE(TableFileOpenAnywhere(path));
  for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(fd);
}
