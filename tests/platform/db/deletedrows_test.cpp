// The deleted rows of dBASE tables: the index of deleted rows a file is made
// with, and walks that test the deleted flag only while the file holds a
// deleted row, also when another connection deletes and undeletes rows
// between the walk's batches.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/db/engine.h"
#include "tests/common/tempdirtest.h"

using namespace dbe;

namespace {

constexpr int kRows = 700;  // batches of 8, 16, ... 256 and more
constexpr const char* kIndexSql = "CREATE INDEX zot_deleted ON data(\"zot$del\") WHERE \"zot$del\" IS NOT 0";

TableInfo Ledger(TableKind kind) {
  TableInfo info;
  info.Kind = kind;
  info.Fields = {{0, "ID", ftInteger}, {0, "NAME", ftString, 20}, {0, "AMOUNT", ftFloat}};
  IndexDesc byId;
  byId.Name = "BYID";
  byId.Fields = "ID";
  info.Indexes = {byId};
  return info;
}

class DeletedRowsTest : public TempDirTest {
 protected:
  void Make(const std::string& name, TableKind kind = TableKind::DBase) {
    Table::Create(Path(name), Ledger(kind));
    Cursor c(Table::Open(Path(name), OpenMode::Shared, false), OpenMode::Shared);
    std::vector<std::uint8_t> rec(c.Layout().RecordSize());
    c.GetTable().StartTransaction();
    for (int i = 1; i <= kRows; ++i) {
      c.InitRecord(rec.data());
      c.Layout().PutInt(rec.data(), 0, i);
      c.Layout().PutString(rec.data(), 1, "n" + std::to_string(i));
      c.Layout().PutFloat(rec.data(), 2, i * 0.5);
      c.Insert(rec.data());
    }
    c.GetTable().Commit();
  }

  // Runs SQL on the file through a connection of its own (another program).
  void Other(const std::string& name, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Path(name).c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
  }

  // The SQL of the file's index of deleted rows ("" when it has none).
  std::string IndexSql(const std::string& name) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(Path(name).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE name = 'zot_deleted'", -1, &st, nullptr);
    std::string sql = sqlite3_step(st) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) : "";
    sqlite3_finalize(st);
    sqlite3_close(db);
    return sql;
  }
};

// Walks the whole view with Step, calling `at(id)` after each record; the
// IDs seen, checked against the AMOUNT read with them.
std::vector<int> Walk(Cursor& c, int dir, const std::function<void(int)>& at = {}) {
  std::vector<int> ids;
  std::vector<std::uint8_t> rec(c.Layout().RecordSize());
  if (dir > 0) c.SetToBegin();
  else c.SetToEnd();
  std::uint32_t plan = 0;
  while (c.Step(dir, rec.data(), plan) == DBIERR_NONE) {
    // An incomplete record may lack ID: its row number is its ID then (the
    // rows were added in ID order and not packed).
    const int id = static_cast<int>(plan ? c.RowId() : c.Layout().GetInt(rec.data(), 0));
    EXPECT_EQ(c.Layout().GetFloat(rec.data(), 2), id * 0.5);
    EXPECT_FALSE(c.Layout().IsDeleted(rec.data()));
    ids.push_back(id);
    if (at) at(id);
  }
  return ids;
}

}  // namespace

// A walk sees each batch as the file was when the batch was read: rows
// another connection deleted ahead of it are skipped, rows it undeleted are
// shown, whether the file held no deleted row (no test per row) or some.
// The same with narrow and whole rows, in physical and index order, both
// ways, and for a file without the index of deleted rows (made before it).
TEST_F(DeletedRowsTest, WalksSeeDeletesAndUndeletesOfAnotherConnection) {
  for (bool withIndex : {true, false})
    for (bool narrow : {false, true})
      for (int order : {-1, 0})
        for (int dir : {1, -1}) {
          SCOPED_TRACE(std::string(withIndex ? "index" : "no index") + (narrow ? " narrow" : " whole") +
                       (order < 0 ? " physical" : " BYID") + (dir > 0 ? " forward" : " backward"));
          const std::string name = "w" + std::to_string(withIndex) + std::to_string(narrow) +
                                   std::to_string(order + 1) + std::to_string(dir + 1) + ".dbf";
          Make(name);
          if (!withIndex) Other(name, "DROP INDEX zot_deleted");
          Cursor c(Table::Open(Path(name), OpenMode::Shared, false), OpenMode::Shared);
          c.SetOrder(order);
          std::vector<std::uint8_t> wanted = {0, 0, 1};
          if (narrow) c.SetWanted(&wanted);
          // Rows by their place in the walk; each change is made while the
          // walk is a batch or more away from them (batches of 8, 16, ...
          // 256, then 512 rows).
          auto at = [&](int place) { return dir > 0 ? place : kRows + 1 - place; };
          const int gone = at(200), back = at(260), late = at(600);
          int steps = 0;
          auto mark = [&](int id, int flag) {
            Other(name, "UPDATE data SET \"zot$del\" = " + std::to_string(flag) + " WHERE \"ID\" = " +
                            std::to_string(id));
          };
          std::vector<int> ids = Walk(c, dir, [&](int) {
            ++steps;
            if (steps == 20) {
              mark(gone, 1);
              mark(back, 1);
            }
            if (steps == 130) mark(back, 0);
            if (steps == 300) mark(gone, 0);  // passed by then
            if (steps == 320) mark(late, 1);
          });
          std::vector<int> want;
          for (int place = 1; place <= kRows; ++place)
            if (at(place) != gone && at(place) != late) want.push_back(at(place));
          EXPECT_EQ(ids, want);
          // Deleted rows shown: every row, the deleted ones marked.
          c.SetShowDeleted(true);
          std::vector<std::uint8_t> rec(c.Layout().RecordSize());
          c.SetToBegin();
          int all = 0, marked = 0;
          while (c.Next(rec.data()) == DBIERR_NONE) {
            ++all;
            if (c.Layout().IsDeleted(rec.data())) {
              ++marked;
              EXPECT_EQ(c.Layout().GetInt(rec.data(), 0), late);
            }
          }
          EXPECT_EQ(all, kRows);
          EXPECT_EQ(marked, 1);
        }
}

// New dBASE and FoxPro files carry the index of deleted rows, which is no
// table index; Paradox files have none. A pack makes it again, also in a
// file that had none, and a walk stays right when another program drops it
// while the table is open.
TEST_F(DeletedRowsTest, TheIndexOfDeletedRowsComesWithNewAndPackedFiles) {
  Make("d.dbf");
  Make("f.dbf", TableKind::FoxPro);
  Make("p.db", TableKind::Paradox);
  EXPECT_EQ(IndexSql("d.dbf"), kIndexSql);
  EXPECT_EQ(IndexSql("f.dbf"), kIndexSql);
  EXPECT_EQ(IndexSql("p.db"), "");
  Other("d.dbf", "DROP INDEX zot_deleted");
  {
    Cursor c(Table::Open(Path("d.dbf"), OpenMode::Exclusive, false), OpenMode::Exclusive);
    ASSERT_EQ(c.GetTable().Indexes().size(), 1u);
    EXPECT_EQ(c.GetTable().Indexes()[0].Name, "BYID");
    ASSERT_EQ(c.SetToRowId(5), DBIERR_NONE);
    c.Delete();
    EXPECT_EQ(Walk(c, 1).size(), static_cast<std::size_t>(kRows - 1));
    c.GetTable().Pack();
    EXPECT_EQ(IndexSql("d.dbf"), kIndexSql);
    EXPECT_EQ(Walk(c, 1).size(), static_cast<std::size_t>(kRows - 1));
    ASSERT_EQ(c.SetToRowId(7), DBIERR_NONE);
    c.Delete();
    std::vector<int> ids = Walk(c, 1);
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kRows - 2));
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 8), 0);  // record 8 was 7 before the pack
  }
  EXPECT_EQ(Table::ReadInfo(Path("d.dbf")).Indexes.size(), 1u);
  {
    Cursor c(Table::Open(Path("f.dbf"), OpenMode::Shared, false), OpenMode::Shared);
    ASSERT_EQ(c.SetToRowId(3), DBIERR_NONE);
    c.Delete();
    EXPECT_EQ(Walk(c, 1).size(), static_cast<std::size_t>(kRows - 1));
    Other("f.dbf", "DROP INDEX zot_deleted; UPDATE data SET \"zot$del\" = 1 WHERE \"ID\" = 600");
    std::vector<int> ids = Walk(c, 1);
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kRows - 2));
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 600), 0);
  }
}
