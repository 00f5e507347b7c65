// Running translated local SQL. Table files named by a statement are held
// (Table::Hold) while it runs, so no lock descriptor of theirs closes under
// the connection that reads them; file names reach ATTACH as bound values,
// never as SQL text.
#include "platform/db/sqlexec.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/db/dbformats.h"
#include "platform/db/recordlayout.h"
#include "platform/db/sqlfuncs_p.h"
#include "platform/os/paths.h"

namespace dbe {

namespace {

// Source tables held while a statement runs.
struct Holds {
  std::vector<std::shared_ptr<Table>> tables;
  ~Holds() {
    for (auto& t : tables) t->Release(OpenMode::Shared);
  }
};

DBIResult MapStepError(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_CONSTRAINT: return DBIERR_KEYVIOL;
    case SQLITE_BUSY: case SQLITE_LOCKED: return DBIERR_FILELOCKED;
    case SQLITE_READONLY: return DBIERR_TABLEREADONLY;
    case SQLITE_CORRUPT: return DBIERR_FILECORRUPT;
    case SQLITE_FULL: case SQLITE_IOERR: return DBIERR_WRITEERR;
    default: return DBIERR_QRYSYNTAX;
  }
}

// Raises the error of a failed prepare or step, with the function error a
// SQL function of ours reported when there is one.
[[noreturn]] void Fail(sqlite3* db, int rc, const sql::Translation& t) {
  AnsiString fnContext;
  DBIResult code = TakeSqlFunctionError(fnContext);
  AnsiString ctx = code != DBIERR_NONE ? fnContext : Utf8ToAnsiString(sqlite3_errmsg(db));
  if (code == DBIERR_NONE) code = MapStepError(rc);
  if (!ctx.empty()) ctx += "\n";
  ctx += "SQL: " + AnsiString(t.Source);
  DbiError(code, ctx, rc);
}

void BindText(sqlite3_stmt* st, int i, std::string_view ansi) {
  std::string utf;
  AnsiToUtf8(ansi, utf);
  sqlite3_bind_text(st, i, utf.data(), static_cast<int>(utf.size()), SQLITE_TRANSIENT);
}

[[noreturn]] void BadParam(const sql::ParamSlot& slot, const Variant& v) {
  DbiError(DBIERR_QRYINVALIDDATE, "Parameter: " + slot.Name + "\nValue: " + VarToStr(v));
}

// A parameter value in the storage of the type its place asks for.
void BindParam(sqlite3_stmt* st, int i, const sql::ParamSlot& slot, const Variant& v) {
  if (v.IsNull() || v.IsEmpty()) {
    sqlite3_bind_null(st, i);
    return;
  }
  switch (slot.Expect) {
    case ftDate: {
      std::int32_t days;
      if (v.IsString()) {
        if (!ParseEngineDate(v.AsString(), days)) BadParam(slot, v);
      } else {
        days = DateTimeToDays(v.AsDate());
      }
      sqlite3_bind_int(st, i, days);
      return;
    }
    case ftTime: {
      std::int32_t ms;
      if (v.IsString()) {
        if (!ParseEngineTime(v.AsString(), ms)) BadParam(slot, v);
      } else {
        ms = DateTimeToMSecsOfDay(v.AsDate());
      }
      sqlite3_bind_int(st, i, ms);
      return;
    }
    case ftDateTime: {
      double ms;
      if (v.IsString()) {
        if (!ParseEngineTimestamp(v.AsString(), ms)) BadParam(slot, v);
      } else {
        ms = DateTimeToStampMSecs(v.AsDate());
      }
      sqlite3_bind_double(st, i, ms);
      return;
    }
    case ftString: case ftFixedChar: case ftWideString: case ftMemo: case ftFmtMemo:
      BindText(st, i, v.AsString());
      return;
    default: break;
  }
  if (v.IsString()) {
    BindText(st, i, v.VString());
    return;
  }
  switch (v.Type()) {
    case varBoolean: sqlite3_bind_int(st, i, v.AsBoolean() ? 1 : 0); return;
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
    case varInt64:
      sqlite3_bind_int64(st, i, v.AsInt64());
      return;
    case varDate:
      sqlite3_bind_int(st, i, DateTimeToDays(v.AsDate()));
      return;
    default: sqlite3_bind_double(st, i, v.AsDouble());
  }
}

// The identity of a file: a path names the same file for as long as device
// and inode stay (a table file replaced by a new one has a new inode).
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FileId& o) const { return dev == o.dev && ino == o.ino; }
};

FileId IdOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {};
  return {st.st_dev, st.st_ino};
}

std::string SchemaName(std::size_t k) { return "\"s" + std::to_string(k + 1) + "\""; }

// Attaches the file `path` as the k-th schema; SQLite's result code.
int AttachAt(sqlite3* db, std::size_t k, const std::string& path) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, ("ATTACH ? AS " + SchemaName(k)).c_str(), -1, &st, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_bind_text(st, 1, path.c_str(), -1, SQLITE_TRANSIENT);
    rc = sqlite3_step(st);
  }
  sqlite3_finalize(st);
  return rc;
}

// A query connection and the files attached to it as s1, s2, ... (an empty
// path: nothing at that place).
struct QueryConnection {
  sqlite3* db = nullptr;
  struct File {
    std::string path;
    FileId id;
    // The file's data version (PRAGMA data_version) when it was last seen
    // to hold soft-deleted rows or not; -1: not looked at since attached.
    std::int64_t seen_version = -1;
    bool live_only = false;
  };
  std::vector<File> files;
  std::uint64_t used = 0;  // when it last served, for the pool's choice

  bool Has(std::size_t k, const std::string& path, const FileId& id) const {
    return k < files.size() && files[k].path == path && files[k].id == id && !(id == FileId{});
  }
  bool Holds(const std::vector<std::string>& paths, const std::vector<FileId>& ids) const {
    for (std::size_t k = 0; k < paths.size(); ++k)
      if (!Has(k, paths[k], ids[k])) return false;
    return true;
  }
  // Detaches the file at place k; false when it stayed attached.
  bool DetachAt(std::size_t k) {
    if (k >= files.size() || files[k].path.empty()) return true;
    if (sqlite3_exec(db, ("DETACH " + SchemaName(k)).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    files[k] = File{};
    return true;
  }
  bool DetachAll() {
    bool ok = true;
    for (std::size_t k = 0; k < files.size(); ++k) ok = DetachAt(k) && ok;
    if (ok) files.clear();
    return ok;
  }
  // Attaches `paths` as s1, s2, ... keeping the places that have their file
  // already. Raises DBIERR_FILENOACCESS when a file cannot be attached; the
  // connection is then left with nothing attached (or closed: db is null).
  void Sync(const std::vector<std::string>& paths, const std::vector<FileId>& ids) {
    for (std::size_t k = 0; k < paths.size(); ++k) {
      if (Has(k, paths[k], ids[k])) continue;
      int rc = DetachAt(k) ? SQLITE_OK : sqlite3_errcode(db);
      if (rc == SQLITE_OK) rc = AttachAt(db, k, paths[k]);
      if (rc != SQLITE_DONE && rc != SQLITE_OK) {
        AnsiString msg = Utf8ToAnsiString(sqlite3_errmsg(db));
        if (!DetachAll()) {
          sqlite3_close_v2(db);
          db = nullptr;
        }
        DbiError(DBIERR_FILENOACCESS, "Table: " + os::PathFromNative(paths[k]) + "\n" + msg, rc);
      }
      if (files.size() <= k) files.resize(k + 1);
      files[k] = File{paths[k], ids[k]};
    }
  }
};

// The connections SELECTs run on: an empty in-memory database with our
// collations and functions, to which the statement's tables are attached.
// Each thread keeps the ones it has made (a statement run while another
// runs takes a second one). A connection keeps its files attached after
// the run, with SQLite's cache of their pages and schema: the next
// statement on the same files finds them there (SQLite itself sees whether
// a file changed meanwhile and reads again what did). Between runs an
// attached file carries no lock of any kind; a file replaced under its
// name is attached anew, and one that this thread deletes, renames or
// replaces as a table is detached first (ForgetQueryFile).
class QueryConnections {
 public:
  static constexpr std::size_t kMaxIdle = 4;

  ~QueryConnections() {
    for (QueryConnection& c : idle_) sqlite3_close_v2(c.db);
  }
  // A connection with `paths` attached as s1, s2, ...: an idle one that has
  // them already, else a new one while the pool has room, else the one
  // that served longest ago.
  QueryConnection Take(const std::vector<std::string>& paths) {
    std::vector<FileId> ids;
    ids.reserve(paths.size());
    for (const std::string& p : paths) ids.push_back(IdOf(p));
    QueryConnection c;
    auto hit = std::find_if(idle_.rbegin(), idle_.rend(),
                            [&](const QueryConnection& x) { return x.Holds(paths, ids); });
    if (hit != idle_.rend()) {
      c = std::move(*hit);
      idle_.erase(std::next(hit).base());
      return c;
    }
    if (idle_.size() < kMaxIdle) {
      c.db = Open();
    } else {
      auto oldest = std::min_element(idle_.begin(), idle_.end(), [](const QueryConnection& a,
                                                                     const QueryConnection& b) { return a.used < b.used; });
      c = std::move(*oldest);
      idle_.erase(oldest);
    }
    try {
      c.Sync(paths, ids);
    } catch (...) {
      Give(std::move(c));
      throw;
    }
    return c;
  }
  // Back to the pool when nothing of a run is left on it.
  void Give(QueryConnection c) {
    if (!c.db) return;
    c.used = ++clock_;
    if (sqlite3_get_autocommit(c.db) && idle_.size() < kMaxIdle) idle_.push_back(std::move(c));
    else sqlite3_close_v2(c.db);
  }
  // Detaches the file at `path` (by name or identity) wherever an idle
  // connection has it.
  void Forget(const std::string& path) {
    if (idle_.empty()) return;
    const FileId id = IdOf(path);
    for (auto it = idle_.begin(); it != idle_.end();) {
      bool ok = true;
      for (std::size_t k = 0; k < it->files.size(); ++k) {
        const QueryConnection::File& f = it->files[k];
        if (!f.path.empty() && (f.path == path || (!(id == FileId{}) && f.id == id))) ok = it->DetachAt(k) && ok;
      }
      if (ok) {
        ++it;
      } else {
        sqlite3_close_v2(it->db);
        it = idle_.erase(it);
      }
    }
  }

 private:
  static sqlite3* Open() {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      sqlite3_close(db);
      DbiError(DBIERR_DIRNOACCESS, "Temporary table", rc);
    }
    sqlite3_extended_result_codes(db, 1);
    RegisterCollations(db);
    return db;
  }

  std::vector<QueryConnection> idle_;
  std::uint64_t clock_ = 0;
};

QueryConnections& ThreadQueryConnections() {
  thread_local QueryConnections pool;
  return pool;
}

void Attach(sqlite3* db, const std::vector<std::string>& paths) {
  for (std::size_t k = 0; k < paths.size(); ++k) {
    const int rc = AttachAt(db, k, paths[k]);
    if (rc != SQLITE_DONE && rc != SQLITE_OK) {
      AnsiString msg = Utf8ToAnsiString(sqlite3_errmsg(db));
      for (std::size_t j = 0; j < k; ++j)
        sqlite3_exec(db, ("DETACH " + SchemaName(j)).c_str(), nullptr, nullptr, nullptr);
      DbiError(DBIERR_FILENOACCESS, "Table: " + os::PathFromNative(paths[k]) + "\n" + msg, rc);
    }
  }
}

// Detaches the statement's tables; false when one stayed attached.
bool Detach(sqlite3* db, std::size_t count) {
  bool ok = true;
  for (std::size_t k = 0; k < count; ++k)
    if (sqlite3_exec(db, ("DETACH " + SchemaName(k)).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) ok = false;
  return ok;
}

// A prepared statement, finalized with the guard.
struct Prepared {
  sqlite3_stmt* st = nullptr;
  ~Prepared() { sqlite3_finalize(st); }
};

// Prepares `sql` and binds the statement's parameters.
void PrepareBound(sqlite3* db, const std::string& sql, const sql::Translation& t, const std::vector<Variant>& params,
                  Prepared& p) {
  int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &p.st, nullptr);
  if (rc != SQLITE_OK) Fail(db, rc, t);
  for (std::size_t i = 0; i < t.Params.size(); ++i)
    BindParam(p.st, static_cast<int>(i) + 1, t.Params[i], i < params.size() ? params[i] : Variant::Null());
}

// Prepares, binds and runs the statement; the rows it changed.
std::int64_t Step(sqlite3* db, const sql::Translation& t, const std::vector<Variant>& params) {
  Prepared p;
  PrepareBound(db, t.Sql, t, params, p);
  int rc;
  while ((rc = sqlite3_step(p.st)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) Fail(db, rc, t);
  return sqlite3_changes64(db);
}

std::int64_t Scalar(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  std::int64_t v = 0;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    v = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  return v;
}

void Exec(sqlite3* db, const std::string& sql, const sql::Translation& t) {
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) Fail(db, rc, t);
}

}  // namespace

namespace {

// What every live-rows filter of a translation reads like.
constexpr std::string_view kLiveFilterHead = "(SELECT * FROM \"s1\".data";
constexpr std::string_view kLiveFilterTail = " WHERE \"zot$del\" = 0)";

// `sql` without the live-rows filter of its one table reference: the
// filter's text found once outside quoted strings and names ("" when it is
// not found exactly once).
std::string WithoutLiveFilter(const std::string& sql) {
  const std::string filter = std::string(kLiveFilterHead) + std::string(kLiveFilterTail);
  std::size_t at = std::string::npos;
  int found = 0;
  char quote = 0;
  for (std::size_t i = 0; i < sql.size(); ++i) {
    char ch = sql[i];
    if (quote) {
      if (ch == quote) quote = 0;  // a doubled quote closes and opens again
      continue;
    }
    if (sql.compare(i, filter.size(), filter) == 0) {
      at = i;
      ++found;
    }
    if (ch == '\'' || ch == '"') quote = ch;
  }
  if (found != 1) return {};
  return sql.substr(0, at + kLiveFilterHead.size()) + ")" + sql.substr(at + filter.size());
}

std::int64_t ScalarOn(sqlite3* db, const char* sql, bool& ok) {
  sqlite3_stmt* st = nullptr;
  std::int64_t v = 0;
  ok = sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW;
  if (ok) v = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  return v;
}

// A SELECT over one dBASE table without indexes need not filter out
// soft-deleted rows when the file holds none: the rows are the same, and
// with a full scan the only way to read the table the plan is the same
// too. Whether the file holds such rows is looked at once per version of
// its data, inside the transaction the statement then reads in (`inTx`:
// one was begun on the connection). Returns the statement to run.
const std::string& LiveRowsSql(QueryConnection& c, const sql::Translation& t, const Table* source,
                               std::string& scratch, bool& inTx) {
  inTx = false;
  if (t.Attach.size() != 1 || t.TableRefs != 1 || t.LiveRowFilters != 1 || !source || !source->Indexes().empty() ||
      c.files.empty())
    return t.SelectSql;
  scratch = WithoutLiveFilter(t.SelectSql);
  if (scratch.empty()) return t.SelectSql;
  if (sqlite3_exec(c.db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return t.SelectSql;
  inTx = true;
  QueryConnection::File& f = c.files[0];
  bool ok = false;
  std::int64_t version = ScalarOn(c.db, "PRAGMA \"s1\".data_version", ok);
  if (!ok) return t.SelectSql;
  if (version != f.seen_version) {
    std::int64_t deleted = ScalarOn(c.db, "SELECT EXISTS (SELECT 1 FROM \"s1\".data WHERE \"zot$del\" IS NOT 0)", ok);
    if (!ok) return t.SelectSql;
    f.seen_version = version;
    f.live_only = deleted == 0;
  }
  return f.live_only ? scratch : t.SelectSql;
}

}  // namespace

std::shared_ptr<Table> RunQuery(const sql::Translation& t, const std::vector<Variant>& params, TableKind kind) {
  Holds holds;
  for (const std::string& p : t.Attach) holds.tables.push_back(Table::Hold(p));
  TableInfo info;
  info.Kind = kind;
  info.Fields = t.Output;
  std::shared_ptr<Table> answer = Table::CreateAnswer(info);
  QueryConnections& pool = ThreadQueryConnections();
  QueryConnection c = pool.Take(t.Attach);
  bool inTx = false;
  try {
    std::string scratch;
    const std::string& sql = LiveRowsSql(c, t, holds.tables.empty() ? nullptr : holds.tables[0].get(), scratch, inTx);
    // The rows stay in memory until something needs them in the answer's
    // own file.
    {
      Prepared p;
      PrepareBound(c.db, sql, t, params, p);
      int rc;
      while ((rc = sqlite3_step(p.st)) == SQLITE_ROW) answer->AppendAnswerRow(p.st);
      if (rc != SQLITE_DONE) Fail(c.db, rc, t);
    }
    if (inTx) {
      inTx = false;
      sqlite3_exec(c.db, "COMMIT", nullptr, nullptr, nullptr);
    }
    answer->FinishAnswer();
  } catch (...) {
    if (inTx) sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
    pool.Give(std::move(c));
    throw;
  }
  pool.Give(std::move(c));
  return answer;
}

void ForgetQueryFile(const std::string& path) { ThreadQueryConnections().Forget(path); }

std::int64_t RunStatement(const sql::Translation& t, const std::vector<Variant>& params,
                          const std::function<void(const std::shared_ptr<Table>&)>& beforeWrite) {
  switch (t.Kind) {
    case sql::StmtKind::Select: {
      std::shared_ptr<Table> answer = RunQuery(t, params, TableKind::Paradox);
      std::int64_t n = answer->PhysicalCount();
      answer->Release(OpenMode::Shared);
      return n;
    }
    case sql::StmtKind::CreateTable:
      if (Table::Exists(t.Target)) DbiError(DBIERR_TABLEEXISTS, "Table: " + os::PathFromNative(t.Target));
      Table::Create(t.Target, t.Create);
      return 0;
    case sql::StmtKind::DropTable:
      Table::Delete(t.Target);
      return 0;
    case sql::StmtKind::CreateIndex:
    case sql::StmtKind::DropIndex: {
      Holds h;
      h.tables.push_back(Table::Hold(t.Target));
      if (t.Kind == sql::StmtKind::CreateIndex) h.tables[0]->AddIndex(t.Index);
      else h.tables[0]->DeleteIndex(t.Index.Name);
      return 0;
    }
    default: break;
  }
  Holds holds;
  holds.tables.push_back(Table::Hold(t.Target));
  Table& target = *holds.tables[0];
  for (const std::string& p : t.Attach) holds.tables.push_back(Table::Hold(p));
  if (beforeWrite) beforeWrite(holds.tables[0]);
  sqlite3* db = target.Db();
  if (!t.Attach.empty()) {
    // ATTACH needs the connection outside a transaction.
    target.Flush();
    if (!sqlite3_get_autocommit(db))
      DbiError(DBIERR_NA, "Table: " + os::PathFromNative(t.Target) +
                              "\nOther tables cannot be read while this table is in a transaction");
    Attach(db, t.Attach);
  }
  std::int64_t changed = 0;
  try {
    target.RunWrite([&] {
      const RecordLayout& l = target.Layout();
      std::int64_t last = 0;
      std::vector<std::int64_t> bases;
      if (!t.AutoIncFields.empty()) {
        last = Scalar(db, "SELECT coalesce(max(\"zot$rec\"), 0) FROM main.data");
        for (int f : t.AutoIncFields)
          bases.push_back(Scalar(db, "SELECT coalesce(max(" + QuoteId(l.Field(f).Name) + "), 0) FROM main.data"));
      }
      changed = Step(db, t, params);
      // New rows get the next numbers of their auto-increment fields, in
      // the order they came in.
      for (std::size_t k = 0; k < t.AutoIncFields.size(); ++k) {
        std::string col = QuoteId(l.Field(t.AutoIncFields[k]).Name);
        // Row numbers of new rows follow on from the last one without gaps.
        Exec(db,
             "UPDATE main.data SET " + col + " = " + std::to_string(bases[k] - last) + " + \"zot$rec\" WHERE \"zot$rec\" > " +
                 std::to_string(last) + " AND " + col + " IS NULL",
             t);
      }
      if (t.CheckUnique) target.CheckUniqueKeys();
    });
  } catch (...) {
    Detach(db, t.Attach.size());
    throw;
  }
  Detach(db, t.Attach.size());
  return changed;
}

}  // namespace dbe
