// Running translated local SQL. Table files named by a statement are held
// (Table::Hold) for as long as they are attached, so no lock descriptor of
// theirs closes under the connection that reads them; file names reach
// ATTACH as bound values, never as SQL text.
#include "platform/db/sqlexec.h"

#include <sqlite3.h>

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

void Attach(sqlite3* db, const std::vector<std::string>& paths) {
  for (std::size_t k = 0; k < paths.size(); ++k) {
    std::string sql = "ATTACH ? AS \"s" + std::to_string(k + 1) + "\"";
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_bind_text(st, 1, paths[k].c_str(), -1, SQLITE_TRANSIENT);
      rc = sqlite3_step(st);
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE && rc != SQLITE_OK) {
      AnsiString msg = Utf8ToAnsiString(sqlite3_errmsg(db));
      for (std::size_t j = 0; j < k; ++j)
        sqlite3_exec(db, ("DETACH \"s" + std::to_string(j + 1) + "\"").c_str(), nullptr, nullptr, nullptr);
      DbiError(DBIERR_FILENOACCESS, "Table: " + os::PathFromNative(paths[k]) + "\n" + msg, rc);
    }
  }
}

// Detaches the statement's tables; false when one stayed attached.
bool Detach(sqlite3* db, std::size_t count) {
  bool ok = true;
  for (std::size_t k = 0; k < count; ++k)
    if (sqlite3_exec(db, ("DETACH \"s" + std::to_string(k + 1) + "\"").c_str(), nullptr, nullptr, nullptr) !=
        SQLITE_OK)
      ok = false;
  return ok;
}

// The connections SELECTs run on: an empty in-memory database with our
// collations and functions, to which the statement's tables are attached
// for the run. Each thread keeps the ones it has made (a statement run
// while another runs takes a second one).
class QueryConnections {
 public:
  ~QueryConnections() {
    for (sqlite3* db : idle_) sqlite3_close_v2(db);
  }
  sqlite3* Take() {
    if (!idle_.empty()) {
      sqlite3* db = idle_.back();
      idle_.pop_back();
      return db;
    }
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
  // Back to the pool when nothing of a run is left on it.
  void Give(sqlite3* db, bool clean) {
    if (clean && sqlite3_get_autocommit(db) && idle_.size() < 4) idle_.push_back(db);
    else sqlite3_close_v2(db);
  }

 private:
  std::vector<sqlite3*> idle_;
};

QueryConnections& ThreadQueryConnections() {
  thread_local QueryConnections pool;
  return pool;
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

std::shared_ptr<Table> RunQuery(const sql::Translation& t, const std::vector<Variant>& params, TableKind kind) {
  Holds holds;
  for (const std::string& p : t.Attach) holds.tables.push_back(Table::Hold(p));
  TableInfo info;
  info.Kind = kind;
  info.Fields = t.Output;
  std::shared_ptr<Table> answer = Table::CreateAnswer(info);
  QueryConnections& pool = ThreadQueryConnections();
  sqlite3* db = pool.Take();
  try {
    Attach(db, t.Attach);
  } catch (...) {
    pool.Give(db, true);
    throw;
  }
  try {
    // The rows stay in memory until something needs them in the answer's
    // own file.
    {
      Prepared p;
      PrepareBound(db, t.SelectSql, t, params, p);
      int rc;
      while ((rc = sqlite3_step(p.st)) == SQLITE_ROW) answer->AppendAnswerRow(p.st);
      if (rc != SQLITE_DONE) Fail(db, rc, t);
    }
    answer->FinishAnswer();
  } catch (...) {
    pool.Give(db, Detach(db, t.Attach.size()));
    throw;
  }
  pool.Give(db, Detach(db, t.Attach.size()));
  return answer;
}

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
