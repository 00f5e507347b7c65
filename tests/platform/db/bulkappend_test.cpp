// Bulk appends: the rows a BulkAppender writes are the rows Cursor::Insert
// writes (same stored values, types and order, every field type), with the
// record check, key violations and the records only Insert can write.
#include <sqlite3.h>

#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/db/bulkappend.h"
#include "platform/db/engine.h"
#include "platform/rtl/bcd.h"
#include "tests/common/tempdirtest.h"

using namespace dbe;

namespace {

TableInfo AllTypes(TableKind kind) {
  TableInfo info;
  info.Kind = kind;
  info.Level = 7;
  info.Fields = {{0, "ID", ftInteger},     {0, "NAME", ftString, 20}, {0, "S", ftSmallint},  {0, "W", ftWord},
                 {0, "B", ftBoolean},      {0, "F", ftFloat},         {0, "C", ftCurrency},  {0, "N", ftBCD, 12, 2},
                 {0, "D", ftDate},         {0, "T", ftTime},          {0, "DT", ftDateTime}, {0, "BY", ftBytes, 6},
                 {0, "VB", ftVarBytes, 8}, {0, "L", ftLargeint},      {0, "M", ftMemo}};
  IndexDesc byName;
  byName.Name = "BYNAME";
  byName.Fields = "NAME";
  info.Indexes = {byName};
  return info;
}

// Row i of the test data: blanks, cp1251 letters and deleted rows spread
// over the rows; names repeat so the index has equal keys.
void Fill(const RecordLayout& l, std::uint8_t* rec, int i) {
  l.InitRecord(rec);
  auto put = [&](int f, auto&& set) {
    if ((i + f) % 7 != 0) set();
  };
  l.PutInt(rec, 0, i);
  put(1, [&] {
    l.PutString(rec, 1,
                i % 3 ? "name " + std::to_string(i % 40) : "\xCF\xF0\xE8\xE2\xE5\xF2 " + std::to_string(i % 5));
  });
  put(2, [&] { l.PutInt(rec, 2, -i); });
  put(3, [&] { l.PutInt(rec, 3, i * 3); });
  put(4, [&] { l.PutInt(rec, 4, i % 2); });
  put(5, [&] { l.PutFloat(rec, 5, i * 1.25); });
  put(6, [&] { l.PutFloat(rec, 6, i * 0.01); });
  put(7, [&] { l.PutBcd(rec, 7, StrToBCD(std::to_string(i) + ".37")); });
  put(8, [&] { l.PutInt(rec, 8, 693594 + i); });
  put(9, [&] { l.PutInt(rec, 9, i * 1000); });
  put(10, [&] { l.PutFloat(rec, 10, (693594.0 + i) * 86400000.0 + i); });
  put(11, [&] {
    std::memset(l.Data(rec, 11), 'a' + i % 26, 6);
    l.SetBlank(rec, 11, false);
  });
  put(12, [&] {
    std::uint8_t* p = l.Data(rec, 12);
    std::uint16_t n = static_cast<std::uint16_t>(i % 9);
    std::memcpy(p, &n, 2);
    for (int k = 0; k < n; ++k) p[2 + k] = static_cast<std::uint8_t>(i + k);
    l.SetBlank(rec, 12, false);
  });
  put(13, [&] { l.PutInt(rec, 13, static_cast<std::int64_t>(i) << 40); });
  l.SetDeleted(rec, i % 11 == 0);
}

// Every stored cell of a table file, with its storage type, in row order.
std::vector<std::string> Dump(Table& t) {
  std::vector<std::string> out;
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(t.Db(), "SELECT * FROM data ORDER BY \"zot$rec\"", -1, &st, nullptr), SQLITE_OK);
  while (sqlite3_step(st) == SQLITE_ROW)
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
      auto* p = static_cast<const char*>(sqlite3_column_blob(st, c));
      out.push_back(std::to_string(sqlite3_column_type(st, c)) + ":" +
                    std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st, c))));
    }
  sqlite3_finalize(st);
  return out;
}

std::vector<std::int64_t> IndexWalk(Cursor& c) {
  std::vector<std::int64_t> ids;
  std::vector<std::uint8_t> rec(c.Layout().RecordSize());
  c.SetOrder(c.GetTable().FindIndex("BYNAME"));
  c.SetShowDeleted(true);
  c.SetToBegin();
  while (c.Next(rec.data()) == DBIERR_NONE) ids.push_back(c.Layout().GetInt(rec.data(), 0));
  return ids;
}

class BulkAppendTest : public TempDirTest {
 protected:
  std::shared_ptr<Table> Create(const char* name, const TableInfo& info) {
    Table::Create(Path(name), info);
    return Table::Open(Path(name), OpenMode::Shared, false);
  }
  static std::vector<std::uint8_t> Records(const RecordLayout& l, int n) {
    std::vector<std::uint8_t> recs(static_cast<std::size_t>(l.RecordSize()) * n);
    for (int i = 0; i < n; ++i) Fill(l, recs.data() + static_cast<std::size_t>(i) * l.RecordSize(), i);
    return recs;
  }
};

}  // namespace

TEST_F(BulkAppendTest, StoresWhatInsertStoresForEveryFieldType) {
  // Counts around the rows of one statement, inside the table's transaction
  // (the multi-row path) and outside it (record by record).
  for (TableKind kind : {TableKind::Paradox, TableKind::DBase})
    for (int n : {1, 127, 128, 129, 300, 1000})
      for (bool inTx : {true, false}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(kind)) + " n=" + std::to_string(n) + (inTx ? " tx" : ""));
        const std::string tag = std::to_string(static_cast<int>(kind)) + "_" + std::to_string(n) + (inTx ? "t" : "");
        auto ref = Create(("ref" + tag).c_str(), AllTypes(kind));
        auto bulk = Create(("bulk" + tag).c_str(), AllTypes(kind));
        const RecordLayout& l = ref->Layout();
        std::vector<std::uint8_t> recs = Records(l, n);
        const std::vector<std::uint8_t> before = recs;
        Cursor rc(ref, OpenMode::Shared);
        std::vector<std::uint8_t> one(l.RecordSize());
        ref->StartTransaction();
        for (int i = 0; i < n; ++i) {
          std::memcpy(one.data(), recs.data() + static_cast<std::size_t>(i) * l.RecordSize(), one.size());
          rc.Insert(one.data());
        }
        ref->Commit();
        Cursor bc(bulk, OpenMode::Shared);
        {
          BulkAppender out(bc);
          if (inTx) bulk->StartTransaction();
          // Two calls: a block boundary inside the data.
          out.Append(recs.data(), static_cast<std::size_t>(n / 2));
          out.Append(recs.data() + static_cast<std::size_t>(n / 2) * l.RecordSize(),
                     static_cast<std::size_t>(n - n / 2));
          if (inTx) bulk->Commit();
        }
        EXPECT_EQ(recs, before);  // the caller's records are left as they were
        EXPECT_EQ(bc.ExactRecordCount(), rc.ExactRecordCount());
        EXPECT_EQ(Dump(*bulk), Dump(*ref));
        EXPECT_EQ(IndexWalk(bc), IndexWalk(rc));
      }
}

TEST_F(BulkAppendTest, ChecksEveryRecordAndStopsAtTheFirstRefused) {
  auto t = Create("checked", AllTypes(TableKind::Paradox));
  Cursor c(t, OpenMode::Shared);
  int checked = 0;
  auto hooks = std::make_shared<RecordHooks>();
  hooks->CheckRecord = [&](const std::uint8_t* rec) {
    ++checked;
    if (c.Layout().GetInt(rec, 0) == 150) throw std::runtime_error("refused");
  };
  c.SetHooks(hooks);
  std::vector<std::uint8_t> recs = Records(c.Layout(), 200);
  BulkAppender out(c);
  t->StartTransaction();
  out.Append(recs.data(), 100);
  EXPECT_EQ(checked, 100);
  EXPECT_THROW(out.Append(recs.data() + 100 * static_cast<std::size_t>(c.Layout().RecordSize()), 100),
               std::runtime_error);
  EXPECT_EQ(checked, 151);
  t->Rollback();
  EXPECT_EQ(c.ExactRecordCount(), 0);
}

TEST_F(BulkAppendTest, UniqueKeysHoldInEveryPath) {
  // A Paradox primary key is kept by the file, a dBASE unique index by the
  // engine's check: a duplicate raises a key violation either way.
  for (TableKind kind : {TableKind::Paradox, TableKind::DBase}) {
    SCOPED_TRACE(static_cast<int>(kind));
    TableInfo info = AllTypes(kind);
    IndexDesc key;
    key.Name = kind == TableKind::Paradox ? "" : "BYID";
    key.Fields = "ID";
    key.Options = {kind == TableKind::Paradox ? ixPrimary : ixUnique};
    info.Indexes.push_back(key);
    auto t = Create(kind == TableKind::Paradox ? "uniq.db" : "uniq.dbf", info);
    Cursor c(t, OpenMode::Shared);
    const RecordLayout& l = c.Layout();
    std::vector<std::uint8_t> recs = Records(l, 100);
    for (int i = 0; i < 100; ++i) l.SetDeleted(recs.data() + static_cast<std::size_t>(i) * l.RecordSize(), false);
    l.PutInt(recs.data() + 90 * static_cast<std::size_t>(l.RecordSize()), 0, 7);  // row 90 repeats id 7
    BulkAppender out(c);
    t->StartTransaction();
    try {
      out.Append(recs.data(), 100);
      ADD_FAILURE() << "duplicate key accepted";
    } catch (const EDBEngineError& e) {
      EXPECT_EQ(e.Errors[0].ErrorCode, DBIERR_KEYVIOL);
    }
    t->Rollback();
  }
}

TEST_F(BulkAppendTest, RecordsOnlyInsertCanWriteKeepTheirPlace) {
  // Blank auto-increment values are numbered and blob values written, in
  // the order of the records around them.
  TableInfo info;
  info.Kind = TableKind::Paradox;
  info.Fields = {{0, "NO", ftAutoInc}, {0, "NAME", ftString, 10}, {0, "M", ftMemo}};
  auto src = Create("src", info);
  auto t = Create("auto", info);
  Cursor sc(src, OpenMode::Shared);
  const RecordLayout& l = sc.Layout();
  const auto size = static_cast<std::size_t>(l.RecordSize());
  std::vector<std::uint8_t> recs(size * 100);
  for (int i = 0; i < 100; ++i) {
    std::uint8_t* rec = recs.data() + i * size;
    l.InitRecord(rec);
    if (i % 10 != 3) l.PutInt(rec, 0, 1000 + i);  // every tenth one blank
    l.PutString(rec, 1, "n" + std::to_string(i));
  }
  // Row 50 carries a memo value, as an image captured from another table.
  {
    std::vector<std::uint8_t> m(size);
    l.InitRecord(m.data());
    l.PutInt(m.data(), 0, 1);
    sc.Insert(m.data(), nullptr);
    std::vector<std::optional<std::string>> blobs(3);
    blobs[2] = std::string("memo text");
    sc.Modify(m.data(), &blobs);
    sc.Current(m.data());
    sc.CaptureBlobs(m.data());
    std::memcpy(recs.data() + 50 * size + l.Field(2).Offset, m.data() + l.Field(2).Offset, 8);
    l.SetBlank(recs.data() + 50 * size, 2, false);
  }
  Cursor c(t, OpenMode::Shared);
  BulkAppender out(c);
  t->StartTransaction();
  out.Append(recs.data(), 100);
  t->Commit();
  std::vector<std::uint8_t> rec(size);
  std::vector<std::int64_t> nos;
  c.SetToBegin();
  std::int64_t memoRow = -1;
  while (c.Next(rec.data()) == DBIERR_NONE) {
    nos.push_back(l.GetInt(rec.data(), 0));
    if (!l.IsBlank(rec.data(), 2)) memoRow = static_cast<std::int64_t>(nos.size()) - 1;
  }
  ASSERT_EQ(nos.size(), 100u);
  // A blank one takes the next number after those stored before it, so
  // only when every record before it is in: 1000 + i again.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(nos[i], 1000 + i) << i;
  EXPECT_EQ(memoRow, 50);
  c.SetToRowId(51);
  std::string memo;
  ASSERT_TRUE(c.ReadBlob(c.RowId(), 2, memo));
  EXPECT_EQ(memo, "memo text");
}
