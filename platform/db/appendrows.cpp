#include "platform/db/engine.h"

#include <sqlite3.h>

#include <algorithm>

#include "platform/db/engine_p.h"

namespace dbe {

// ---------------------------------------------------------------------------
// Bulk append of another table's rows (batch moves between table files)

std::int64_t TablePrivate::AppendRowsOf(Cursor& source, const std::vector<int>& from, bool sourceStill) {
  TablePrivate& src = *source.GetTable().d();
  if (&src == this || source.HasFilter() || source.HasRange()) DbiError(DBIERR_NA, Ctx(path_));
  // Each value as reading it into a record and writing that record gives it.
  auto expr = [&](const FieldDesc& f, const std::string& col) -> std::string {
    switch (f.Type) {
      case ftString: case ftFixedChar: case ftWideString:
        return "nullif(substr(" + col + ", 1, " + std::to_string(f.Size) + "), '')";
      case ftBoolean: return "(CAST(" + col + " AS INTEGER) <> 0)";
      case ftSmallint: case ftWord: case ftInteger: case ftLargeint: case ftDate: case ftTime:
        return "CAST(" + col + " AS INTEGER)";
      case ftFloat: case ftCurrency: case ftDateTime: return "CAST(" + col + " AS REAL)";
      default: return {};
    }
  };
  std::string cols, params, select;
  int n = 0;
  for (int i = 0; i < layout_.FieldCount(); ++i) {
    int j = static_cast<std::size_t>(i) < from.size() ? from[i] : -1;
    if (j < 0) continue;
    const FieldDesc& d = info_.Fields[i];
    if (j >= src.layout_.FieldCount()) DbiError(DBIERR_OUTOFRANGE, "Field: " + d.Name);
    const FieldDesc& s = src.info_.Fields[j];
    std::string e = expr(d, src.ColumnName(j));
    if (s.Type != d.Type || s.Size != d.Size || e.empty()) DbiError(DBIERR_NA, Ctx(path_) + "\nField: " + d.Name);
    const char* sep = n ? ", " : "";
    cols += sep + ColumnName(i);
    params += sep + std::string("?");
    select += sep + e;
    ++n;
  }
  if (n == 0) DbiError(DBIERR_NA, Ctx(path_));
  // The source's order, as its cursor walks it.
  std::string order;
  if (source.Order() >= 0) {
    const IndexDesc& ix = src.Indexes().at(source.Order());
    for (int k = 0; k < source.KeyFieldCount(); ++k)
      order += source.KeyTerm(k) +
               (static_cast<std::size_t>(k) < ix.Desc.size() && ix.Desc[k] ? " DESC, " : ", ");
    bool all = std::all_of(ix.Desc.begin(), ix.Desc.end(), [](bool x) { return x; });
    order += std::string("\"zot$rec\"") + (all ? " DESC" : "");
  } else {
    order = "\"zot$rec\"";
  }
  std::string where = HasSoftDelete(src.Kind()) && !source.ShowDeleted() ? " WHERE \"zot$del\" = 0" : "";
  DetachSources();
  // The source's file is read by this connection when it holds every row
  // the source's cursor sees (an exclusive opener's pending writes are
  // committed first, as for a query) and the read lock that takes ends with
  // this write, or the caller keeps the source still until the transaction
  // ends. No record passes through the process then.
  bool attach = false;
  // (Attachments that wait for a transaction's end are few: SQLite allows ten.)
  if (!src.temporary_ && !src.answer_ && src.db_ && (tx_depth_ == 0 || sourceStill) && attached_.size() < 8) {
    src.Flush();
    // Inside a transaction the source must have written nothing yet.
    attach = src.tx_depth_ > 0 ? sqlite3_total_changes64(src.db_) == src.tx_changes_
                               : sqlite3_txn_state(src.db_, "main") != SQLITE_TXN_WRITE;
  }
  std::string alias;
  if (attach) {
    alias = "zot_src" + std::to_string(++attach_seq_);
    Stmt att(db_, "ATTACH ? AS \"" + alias + "\"");
    sqlite3_bind_text(att.get(), 1, src.path_.c_str(), -1, SQLITE_TRANSIENT);
    int rc = sqlite3_step(att.get());
    if (rc != SQLITE_DONE) Fail(rc, DBIERR_READERR);
    attached_.push_back(alias);
  }
  // The rows of an answer still held in memory go in from their record
  // images (writing them into the answer's own file first would be one copy
  // more), each value as the answer's file would give it back.
  const bool memory = !attach && src.answer_ && !src.answer_open_ && source.Order() < 0;
  Stmt sel;
  if (!attach && !memory) sel = Stmt(src.Db(), "SELECT " + select + " FROM data" + where + " ORDER BY " + order);
  std::int64_t count = 0;
  // A large page cache for the write: with the default one a large append
  // spills pages into the file before the commit (syncing the journal
  // first) and an index's sorter writes sorted runs to a temporary file and
  // merges them. The size is put back after it.
  struct CacheSize {
    sqlite3* db;
    int old = 0;
    explicit CacheSize(sqlite3* d) : db(d) {
      sqlite3_stmt* get = nullptr;
      if (sqlite3_prepare_v2(db, "PRAGMA main.cache_size", -1, &get, nullptr) == SQLITE_OK &&
          sqlite3_step(get) == SQLITE_ROW)
        old = sqlite3_column_int(get, 0);
      sqlite3_finalize(get);
      if (old != 0) sqlite3_exec(db, "PRAGMA main.cache_size = -65536", nullptr, nullptr, nullptr);
    }
    ~CacheSize() {
      if (old != 0) sqlite3_exec(db, ("PRAGMA main.cache_size = " + std::to_string(old)).c_str(), nullptr, nullptr, nullptr);
    }
  } cacheSize(db_);
  RunWrite([&] {
    // Rows inserted one by one into an index land at random places of it
    // (a stamp index in the word sort costs more than the rows): into an
    // empty table the indexes go first and are made again over the rows,
    // inside the same savepoint, so a failure leaves them as they were.
    bool rebuild = false;
    if (!sql_names_.empty()) {
      Stmt any(db_, "SELECT 1 FROM data LIMIT 1");
      int rc = sqlite3_step(any.get());
      if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail(rc, DBIERR_READERR);
      rebuild = rc == SQLITE_DONE;
    }
    if (rebuild)
      for (const std::string& name : sql_names_) Exec("DROP INDEX IF EXISTS \"" + name + "\"");
    if (attach) {
      Stmt ins(db_, "INSERT INTO main.data(" + cols + ") SELECT " + select + " FROM \"" + alias + "\".data" +
                        where + " ORDER BY " + order);
      int w = sqlite3_step(ins.get());
      if (w != SQLITE_DONE) Fail(w, DBIERR_WRITEERR);
      count = sqlite3_changes64(db_);
    } else if (memory) {
      std::vector<int> fields;  // the source field of each parameter
      for (int i = 0; i < layout_.FieldCount(); ++i)
        if (static_cast<std::size_t>(i) < from.size() && from[i] >= 0) fields.push_back(from[i]);
      const RecordLayout& sl = src.layout_;
      const auto size = static_cast<std::size_t>(sl.RecordSize());
      const bool live = HasSoftDelete(src.Kind()) && !source.ShowDeleted();
      Stmt ins(db_, "INSERT INTO data(" + cols + ") VALUES(" + params + ")");
      std::string text;
      for (std::int64_t r = 0; r < src.answer_->count; ++r) {
        const std::uint8_t* rec = src.answer_->recs.data() + static_cast<std::size_t>(r) * size;
        if (live && rec[0] == '*') continue;
        for (int k = 0; k < n; ++k) {
          int j = fields[static_cast<std::size_t>(k)];
          if (sl.IsBlank(rec, j)) {
            sqlite3_bind_null(ins.get(), k + 1);
            continue;
          }
          switch (sl.Field(j).Type) {
            case ftString: case ftFixedChar: case ftWideString: {
              std::string_view v = sl.GetString(rec, j);
              if (v.empty()) {
                sqlite3_bind_null(ins.get(), k + 1);
              } else {
                AnsiToUtf8(v, text);
                sqlite3_bind_text(ins.get(), k + 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
              }
              break;
            }
            case ftBoolean: sqlite3_bind_int(ins.get(), k + 1, sl.GetInt(rec, j) != 0); break;
            case ftFloat: case ftCurrency: case ftDateTime: sqlite3_bind_double(ins.get(), k + 1, sl.GetFloat(rec, j)); break;
            default: sqlite3_bind_int64(ins.get(), k + 1, sl.GetInt(rec, j));
          }
        }
        int w = sqlite3_step(ins.get());
        sqlite3_reset(ins.get());
        if (w != SQLITE_DONE) Fail(w, DBIERR_WRITEERR);
        ++count;
      }
    } else {
      Stmt ins(db_, "INSERT INTO data(" + cols + ") VALUES(" + params + ")");
      int rc;
      while ((rc = sqlite3_step(sel.get())) == SQLITE_ROW) {
        for (int k = 0; k < n; ++k) sqlite3_bind_value(ins.get(), k + 1, sqlite3_column_value(sel.get(), k));
        int w = sqlite3_step(ins.get());
        sqlite3_reset(ins.get());
        if (w != SQLITE_DONE) Fail(w, DBIERR_WRITEERR);
        ++count;
      }
      if (rc != SQLITE_DONE) src.Fail(rc, DBIERR_READERR);
      sqlite3_reset(sel.get());
    }
    if (rebuild)
      for (std::size_t i = 0; i < sql_names_.size(); ++i) CreateSqlIndex(info_.Indexes[i], sql_names_[i]);
  });
  // Outside a transaction the source's read lock goes now (an exclusive
  // table commits the write it keeps open).
  if (attach && tx_depth_ == 0) {
    Flush();
    DetachSources();
  }
  return count;
}

void TablePrivate::DetachSources() {
  if (attached_.empty() || !db_ || !sqlite3_get_autocommit(db_)) return;
  std::vector<std::string> left;
  for (const std::string& a : attached_)
    if (sqlite3_exec(db_, ("DETACH \"" + a + "\"").c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) left.push_back(a);
  attached_ = std::move(left);
}

}  // namespace dbe
