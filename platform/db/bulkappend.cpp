// Bulk appends (bulkappend.h): the rows are bound as Table::BindRecord binds
// them for Cursor::Insert (blank fields NULL, texts in UTF-8, BCD through
// BindBcd, blobs NULL), a whole batch of rows per statement. Rows that come
// in the order of an index (a load in stamp order) then go onto the end of
// that index: the statement's index cursor stays on its last page, so each
// row costs one comparison there instead of a search from the root.
#include "platform/db/bulkappend.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/engine.h"
#include "platform/db/sqlfuncs_p.h"
#include "platform/os/paths.h"

namespace dbe {

namespace {

// Rows per statement: enough to spread the statement's own cost, few enough
// that the statement stays small.
constexpr int kMaxBatchRows = 128;

}  // namespace

struct BulkAppender::Impl {
  Cursor& cursor;
  Table& table;
  const RecordLayout& layout;
  sqlite3* db = nullptr;
  bool fast = false;  // the table allows multi-row statements
  bool soft = false;
  bool prepared = false;
  int fields = 0;
  int batch = 1;                // rows of a full statement
  std::string head, marks;      // "INSERT INTO data(...) VALUES", one row's "?, ?"
  std::vector<Stmt> stmts;      // by number of rows
  std::vector<int> blobFields, autoIncFields;
  std::vector<std::string> scratch;  // converted texts, batch x fields
  std::vector<std::uint8_t> copy;

  Impl(Cursor& c) : cursor(c), table(c.GetTable()), layout(c.Layout()) {}

  [[noreturn]] void Fail(int rc) {
    DbiError(MapRc(rc, DBIERR_WRITEERR), "Table: " + os::PathFromNative(table.Path()) + "\n" + sqlite3_errmsg(db), rc);
  }

  // Whether Cursor::Insert must write this record itself.
  bool NeedsInsert(const std::uint8_t* rec) const {
    for (int i : autoIncFields)
      if (layout.IsBlank(rec, i)) return true;
    for (int i : blobFields) {
      std::uint64_t ref = 0;
      std::memcpy(&ref, layout.Data(rec, i), sizeof ref);
      if (ref != 0 && ref != Table::kBlobBlankRef) return true;
    }
    return false;
  }

  void InsertOne(const std::uint8_t* rec) {
    copy.assign(rec, rec + layout.RecordSize());
    cursor.Insert(copy.data());
  }

  int BindRow(sqlite3_stmt* st, int p, const std::uint8_t* rec, int row) {
    if (soft) sqlite3_bind_int(st, p++, layout.IsDeleted(rec) ? 1 : 0);
    for (int i = 0; i < fields; ++i) {
      const FieldDesc& f = layout.Field(i);
      if (IsBlobType(f.Type) || layout.IsBlank(rec, i)) {
        sqlite3_bind_null(st, p++);
        continue;
      }
      // The record stays in place until the statement has run.
      BindFieldValue(st, p++, layout, rec, i, scratch[static_cast<std::size_t>(row) * fields + i], true);
    }
    return p;
  }

  void Prepare() {
    db = table.Db();
    std::string cols;
    if (soft) {
      cols = "\"zot$del\"";
      marks = "?";
    }
    for (int i = 0; i < fields; ++i) {
      if (!cols.empty()) {
        cols += ", ";
        marks += ", ";
      }
      cols += QuoteId(layout.Field(i).Name);
      marks += "?";
    }
    const int perRow = fields + (soft ? 1 : 0);
    const int limit = sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, -1);
    batch = std::clamp(limit / std::max(1, perRow), 1, kMaxBatchRows);
    head = "INSERT INTO data(" + cols + ") VALUES";
    stmts.resize(static_cast<std::size_t>(batch) + 1);
    scratch.resize(static_cast<std::size_t>(batch) * static_cast<std::size_t>(fields));
    prepared = true;
  }

  // The statement for `rows` rows, made at its first use (the full batch
  // and the few sizes of the rest of a block).
  sqlite3_stmt* Statement(int rows) {
    Stmt& st = stmts[static_cast<std::size_t>(rows)];
    if (!st) {
      std::string sql = head;
      for (int r = 0; r < rows; ++r) sql += (r ? ", (" : "(") + marks + ")";
      st = Stmt(db, sql);
    }
    return st.get();
  }

  void Run(sqlite3_stmt* st) {
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) Fail(rc);
  }

  // Writes `n` records that need no Cursor::Insert, already checked: whole
  // batches, then the rest in one statement of its own size.
  void Write(const std::uint8_t* const* recs, int n) {
    for (int k = 0; k < n;) {
      const int rows = std::min(batch, n - k);
      sqlite3_stmt* st = Statement(rows);
      int p = 1;
      for (int r = 0; r < rows; ++r) p = BindRow(st, p, recs[k + r], r);
      Run(st);
      k += rows;
    }
  }
};

BulkAppender::BulkAppender(Cursor& cursor) : d_(std::make_unique<Impl>(cursor)) {
  Impl& d = *d_;
  Table& t = d.table;
  d.soft = HasSoftDelete(t.Kind());
  d.fields = d.layout.FieldCount();
  bool engineUnique = d.soft && std::any_of(t.Indexes().begin(), t.Indexes().end(),
                                            [](const IndexDesc& ix) { return ix.Unique(); });
  d.fast = !engineUnique;
  if (!d.fast) return;
  for (int i = 0; i < d.fields; ++i) {
    TFieldType type = d.layout.Field(i).Type;
    if (IsBlobType(type)) d.blobFields.push_back(i);
    if (type == ftAutoInc) d.autoIncFields.push_back(i);
  }
}

BulkAppender::~BulkAppender() = default;

void BulkAppender::Append(const std::uint8_t* recs, std::size_t count) {
  Impl& d = *d_;
  const auto size = static_cast<std::size_t>(d.layout.RecordSize());
  if (!d.fast || !d.table.InTransaction() || d.table.HoldsAnswerInMemory()) {
    // As a block write: one transaction for the records unless the table
    // keeps one open (an exclusive table); what went in before a failure
    // stays.
    Table& t = d.table;
    const bool own = !t.OpenedExclusive() && !t.InTransaction();
    if (own) t.StartTransaction();
    try {
      for (std::size_t i = 0; i < count; ++i) d.InsertOne(recs + i * size);
    } catch (...) {
      if (own) t.Commit();
      throw;
    }
    if (own) t.Commit();
    return;
  }
  if (!d.prepared) d.Prepare();
  // Rows written so far are new to the table's cursors, also on a failure
  // (after which the caller rolls the transaction back).
  struct Touch {
    Table& t;
    ~Touch() { t.Touch(); }
  } touch{d.table};
  const RecordHooks* hooks = d.cursor.Hooks();
  std::vector<const std::uint8_t*> run;
  run.reserve(static_cast<std::size_t>(d.batch));
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* rec = recs + i * size;
    if (d.NeedsInsert(rec)) {
      d.Write(run.data(), static_cast<int>(run.size()));
      run.clear();
      d.InsertOne(rec);
      continue;
    }
    if (hooks && hooks->CheckRecord) hooks->CheckRecord(rec);
    run.push_back(rec);
    if (static_cast<int>(run.size()) == d.batch) {
      d.Write(run.data(), d.batch);
      run.clear();
    }
  }
  d.Write(run.data(), static_cast<int>(run.size()));
}

}  // namespace dbe
