// Table files and cursors over SQLite. A table file holds the rows in the
// table "data" (rowid "zot$rec" is the physical record number, "zot$del" the
// soft-delete flag of dBASE tables), its definitions in "zot_table",
// "zot_fields" and "zot_indexes", and one SQLite index per table index
// (docs/db-storage.md). Cursors read rows in batches through prepared
// statements that seek on the index; nothing is compiled per record.
#include "platform/db/engine.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/db/sqlexec.h"
#include "platform/db/sqlfuncs_p.h"
#include "platform/db/writequeue_p.h"
#include "platform/os/paths.h"

namespace dbe {

namespace {

constexpr int kAppId = 0x5A4F5444;  // "ZOTD"
constexpr int kFormatVersion = 1;
// Byte ranges of the open-file-description locks on the table file, far
// above the bytes SQLite locks (1 GiB and the 510 bytes after it).
constexpr off_t kTableLockByte = off_t{1} << 50;
constexpr off_t kRecordLockBase = off_t{1} << 51;
constexpr int kMaxBatch = 256;
// Query answers larger than this go on into their temporary file.
std::size_t g_answer_memory = std::size_t{64} << 20;
// An exclusive table commits its open write transaction after this many
// writes (and at Flush and close): bulk loads commit seldom, and a crash
// loses at most this much of an exclusive run.
constexpr int kLazyCommitWrites = 100000;

// The registry of open tables, its mutex and the shared blob store are made
// once and never destroyed: a table may still be open under a static owner
// (a form, a data module) when the program exits, and its cursor and table
// are then released after every function-local static of this file would be
// gone. Leaving them alive gives the shutdown a defined order: tables first,
// the process's memory last.
std::recursive_mutex& g_registry_mutex = *new std::recursive_mutex;
std::map<std::string, std::weak_ptr<Table>>& Registry() {
  static auto* r = new std::map<std::string, std::weak_ptr<Table>>;
  return *r;
}

std::string Quote(std::string_view ansiName) {
  std::string utf;
  AnsiToUtf8(ansiName, utf);
  std::string q = "\"";
  for (char c : utf) {
    if (c == '"') q += '"';
    q += c;
  }
  q += '"';
  return q;
}

AnsiString Ctx(const std::string& path) { return "Table: " + os::PathFromNative(path); }

}  // namespace

namespace {
template <TextCollation C>
int CollateUtf8(void*, int n1, const void* p1, int n2, const void* p2) {
  return CompareUtf8Text(static_cast<const char*>(p1), n1, static_cast<const char*>(p2), n2, C);
}
}  // namespace

void RegisterCollations(sqlite3* db) {
  sqlite3_create_collation_v2(db, "ZOTNOCASE", SQLITE_UTF8, nullptr, CollateUtf8<TextCollation::NoCase>, nullptr);
  sqlite3_create_collation_v2(db, "ZOTWORD", SQLITE_UTF8, nullptr, CollateUtf8<TextCollation::Word>, nullptr);
  sqlite3_create_collation_v2(db, "ZOTWORDCI", SQLITE_UTF8, nullptr, CollateUtf8<TextCollation::WordNoCase>, nullptr);
  sqlite3_create_collation_v2(db, "ZOTORD", SQLITE_UTF8, nullptr, CollateUtf8<TextCollation::Ordinal>, nullptr);
  sqlite3_create_collation_v2(db, "ZOTORDCI", SQLITE_UTF8, nullptr, CollateUtf8<TextCollation::OrdinalNoCase>, nullptr);
  RegisterSqlFunctions(db);
}

namespace {

// Blob values that record images refer to (Cursor::CaptureBlobs), with the
// tables that captured each; a value goes when its last table closes.
struct BlobEntry {
  std::string value;
  std::vector<const Table*> owners;
};
std::unordered_map<std::uint64_t, BlobEntry>& BlobStore() {
  static auto* s = new std::unordered_map<std::uint64_t, BlobEntry>;  // never destroyed: see Registry
  return *s;
}

void DropBlobOwner(const Table* t) {
  auto& store = BlobStore();
  for (auto it = store.begin(); it != store.end();) {
    auto& o = it->second.owners;
    o.erase(std::remove(o.begin(), o.end(), t), o.end());
    it = o.empty() ? store.erase(it) : std::next(it);
  }
}

}  // namespace

// BCD columns: a value of at most 15 significant digits is stored as a REAL
// (the nearest double gives the same 15 digits back, so it is exact, and
// SQL compares it as a number); a longer one as a BLOB with its decimal text
// (docs/db-storage.md).
void BindBcd(sqlite3_stmt* st, int p, const TBcd& b, std::string& scratch) {
  BcdValue v = BcdToValue(b);
  __int128 c = v.Coeff < 0 ? -v.Coeff : v.Coeff;
  int digits = 0;
  while (c != 0 && v.Scale > 0 && c % 10 == 0) {
    c /= 10;
    --v.Scale;
  }
  for (__int128 x = c; x != 0; x /= 10) ++digits;
  scratch = BCDToStr(b);
  if (digits <= 15) sqlite3_bind_double(st, p, std::strtod(scratch.c_str(), nullptr));
  else sqlite3_bind_blob(st, p, scratch.data(), static_cast<int>(scratch.size()), SQLITE_STATIC);
}

TBcd ColumnBcd(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return IntegerToBCD(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return DoubleToBCD(sqlite3_value_double(v));
    default: {
      auto p = static_cast<const char*>(sqlite3_value_blob(v));
      TBcd b;
      if (!p || !TryStrToBCD(std::string_view(p, sqlite3_value_bytes(v)), b)) return TBcd{};
      return b;
    }
  }
}

DBIResult MapRc(int rc, DBIResult fallback) {
  switch (rc & 0xFF) {
    case SQLITE_CONSTRAINT: return DBIERR_KEYVIOL;
    case SQLITE_BUSY: case SQLITE_LOCKED: return DBIERR_FILELOCKED;
    case SQLITE_READONLY: return DBIERR_TABLEREADONLY;
    case SQLITE_CORRUPT: return DBIERR_FILECORRUPT;
    case SQLITE_NOTADB: return DBIERR_HEADERCORRUPT;
    case SQLITE_FULL: case SQLITE_IOERR: return DBIERR_WRITEERR;
    case SQLITE_CANTOPEN: case SQLITE_PERM: return DBIERR_FILENOACCESS;
    default: return fallback;
  }
}

namespace {

MissingIndexHandler& MissingIndexHook() {
  static MissingIndexHandler h;
  return h;
}

bool OfdLock(int fd, off_t start, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

std::string FileKey(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {};
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

const char* DeclType(const FieldDesc& f) {
  switch (f.Type) {
    case ftString: case ftFixedChar: case ftWideString: return "VARCHAR";
    case ftSmallint: return "SMALLINT";
    case ftInteger: return "INTEGER";
    case ftWord: return "WORD";
    case ftBoolean: return "BOOLEAN";
    case ftFloat: return "FLOAT";
    case ftCurrency: return "CURRENCY";
    case ftBCD: return "BCD";
    case ftDate: return "DATE";
    case ftTime: return "TIME";
    case ftDateTime: return "TIMESTAMP";
    case ftAutoInc: return "AUTOINC";
    case ftLargeint: return "LARGEINT";
    case ftMemo: case ftFmtMemo: return "CLOB";
    default: return "BLOB";
  }
}

std::string DataDdl(const char* name, const TableInfo& info) {
  std::string sql = std::string("CREATE TABLE ") + name + "(\"zot$rec\" INTEGER PRIMARY KEY";
  if (HasSoftDelete(info.Kind)) sql += ", \"zot$del\" INTEGER NOT NULL DEFAULT 0";
  for (const FieldDesc& f : info.Fields) {
    sql += ", ";
    sql += Quote(f.Name);
    sql += ' ';
    sql += DeclType(f);
  }
  sql += ")";
  return sql;
}

void ExecOn(sqlite3* db, const std::string& sql, const std::string& path) {
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
  sqlite3_free(err);
  if (rc != SQLITE_OK) DbiError(MapRc(rc, DBIERR_WRITEERR), Ctx(path), rc);
}

void ValidateInfo(const TableInfo& info) {
  if (info.Fields.empty()) DbiError(DBIERR_INVALIDFLDTYPE, "No fields");
  for (std::size_t i = 0; i < info.Fields.size(); ++i) {
    const FieldDesc& f = info.Fields[i];
    if (f.Name.empty() || f.Name.find('\0') != AnsiString::npos || f.Name.rfind("zot$", 0) == 0)
      DbiError(DBIERR_INVALIDFIELDNAME, "Field: " + f.Name);
    if (!IsStorableType(f.Type)) DbiError(DBIERR_INVALIDFLDTYPE, "Field: " + f.Name);
    if ((IsStringType(f.Type) || f.Type == ftBytes || f.Type == ftVarBytes) && (f.Size < 1 || f.Size > 8192))
      DbiError(DBIERR_INVALIDFLDTYPE, "Field: " + f.Name);
    for (std::size_t j = 0; j < i; ++j)
      if (CompareAnsi(info.Fields[j].Name, f.Name, true) == 0)
        DbiError(DBIERR_NAMENOTUNIQUE, "Field: " + f.Name);
  }
}

// Resets a statement when it leaves scope, so no read transaction stays open.
struct ResetGuard {
  sqlite3_stmt* s;
  ~ResetGuard() {
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  }
};

// Holds the open-file-description lock that proves no one has a file open.
struct ClosedFileGuard {
  int fd = -1;
  ~ClosedFileGuard() {
    if (fd >= 0) close(fd);
  }
};

// Refuses with DBIERR_FILEBUSY when the table file is open anywhere.
void RequireClosed(const std::string& path, ClosedFileGuard& guard) {
  std::string key = FileKey(path);
  if (key.empty()) return;
  {
    std::lock_guard<std::recursive_mutex> lock(g_registry_mutex);
    auto it = Registry().find(key);
    if (it != Registry().end() && !it->second.expired()) DbiError(DBIERR_FILEBUSY, Ctx(path));
  }
  ForgetQueryFile(path);  // a query connection of this thread may keep it attached
  guard.fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (guard.fd < 0) guard.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (guard.fd < 0) DbiError(DBIERR_FILENOACCESS, Ctx(path), errno);
  if (!OfdLock(guard.fd, kTableLockByte, F_WRLCK)) DbiError(DBIERR_FILEBUSY, Ctx(path));
}

}  // namespace

// ---------------------------------------------------------------------------
Stmt::Stmt(sqlite3* db, const std::string& sql) {
  int rc = sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                              &s_, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(s_);
    s_ = nullptr;
    DbiError(MapRc(rc, DBIERR_FILECORRUPT), sqlite3_errmsg(db), rc);
  }
}

Stmt::~Stmt() { sqlite3_finalize(s_); }

Stmt& Stmt::operator=(Stmt&& o) noexcept {
  if (this != &o) {
    sqlite3_finalize(s_);
    s_ = o.s_;
    o.s_ = nullptr;
  }
  return *this;
}


// ---------------------------------------------------------------------------
// Table

Table::~Table() {
  ReleaseSnapshot();
  if (db_) {
    if (lazy_tx_ || tx_depth_ > 0) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    insert_ = Stmt(); update_ = Stmt(); delete_ = Stmt(); softdel_ = Stmt(); undelete_ = Stmt();
    update_rest_ = Stmt();
    by_rowid_ = Stmt(); count_all_ = Stmt(); count_live_ = Stmt();
    blob_read_.clear();
    blob_write_.clear();
    cached_.clear();
    sqlite3_stmt* s = nullptr;
    while ((s = sqlite3_next_stmt(db_, nullptr)) != nullptr) sqlite3_finalize(s);
    sqlite3_close_v2(db_);
  }
  queue_.reset();  // its locks sit on lock_fd_
  if (lock_fd_ >= 0) close(lock_fd_);
  std::lock_guard<std::recursive_mutex> lock(g_registry_mutex);
  if (captured_blobs_) DropBlobOwner(this);
  auto it = Registry().find(key_);
  if (it != Registry().end() && it->second.expired()) Registry().erase(it);
}

bool Table::Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::shared_ptr<Table> Table::Open(const std::string& path, OpenMode mode, bool readOnly) {
  if (!Exists(path)) DbiError(DBIERR_NOSUCHTABLE, Ctx(path));
  std::string key = FileKey(path);
  std::lock_guard<std::recursive_mutex> lock(g_registry_mutex);
  auto& reg = Registry();
  auto it = reg.find(key);
  if (it != reg.end()) {
    if (auto t = it->second.lock()) {
      if (t->exclusive_count_ > 0 || (mode == OpenMode::Exclusive && t->shared_count_ > 0))
        DbiError(DBIERR_FILEBUSY, Ctx(path));
      if (mode == OpenMode::Exclusive) {
        if (!OfdLock(t->lock_fd_, kTableLockByte, F_WRLCK)) DbiError(DBIERR_FILEBUSY, Ctx(path));
        ++t->exclusive_count_;
      } else {
        ++t->shared_count_;
      }
      return t;
    }
  }
  std::shared_ptr<Table> t(new Table());
  t->path_ = path;
  t->key_ = key;
  // One connection serves every opener of the process, so it is opened for
  // writing whenever the file allows; read-only openers are refused writes
  // by their datasets.
  (void)readOnly;
  t->lock_fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (t->lock_fd_ < 0) {
    t->lock_fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    t->read_only_ = true;
  }
  if (t->lock_fd_ < 0) DbiError(DBIERR_FILENOACCESS, Ctx(path), errno);
  if (!OfdLock(t->lock_fd_, kTableLockByte, mode == OpenMode::Exclusive ? F_WRLCK : F_RDLCK))
    DbiError(DBIERR_FILEBUSY, Ctx(path));
  int flags = t->read_only_ ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  int rc = sqlite3_open_v2(path.c_str(), &t->db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) DbiError(MapRc(rc, DBIERR_FILENOACCESS), Ctx(path), rc);
  sqlite3_busy_handler(t->db_, &Table::BusyWait, t.get());
  sqlite3_extended_result_codes(t->db_, 1);
  RegisterCollations(t->db_);
  if (!t->read_only_) t->RecoverGroupCommits();
  t->Load(true);
  t->Prepare();
  (mode == OpenMode::Exclusive ? t->exclusive_count_ : t->shared_count_) = 1;
  reg[key] = t;
  return t;
}

void Table::Release(OpenMode mode) {
  if (mode == OpenMode::Exclusive) {
    if (--exclusive_count_ == 0) {
      Flush();
      if (shared_count_ > 0) OfdLock(lock_fd_, kTableLockByte, F_RDLCK);
    }
  } else {
    --shared_count_;
  }
}

void Table::Fail(int rc, DBIResult fallback) const {
  DbiError(MapRc(rc, fallback), Ctx(path_) + "\n" + sqlite3_errmsg(db_), rc);
}

void Table::Exec(const std::string& sql) { ExecOn(db_, sql, path_); }

sqlite3_stmt* Table::Cached(const std::string& sql) {
  Store();
  auto it = cached_.find(sql);
  if (it == cached_.end()) it = cached_.emplace(sql, Stmt(db_, sql)).first;
  return it->second.get();
}

void Table::Load(bool checkIndexes) {
  auto corrupt = [&](DBIResult code) { DbiError(code, Ctx(path_)); };
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db_, "PRAGMA application_id", -1, &st, nullptr);
  int app = 0;
  if (rc == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) app = sqlite3_column_int(st, 0);
  else rc = sqlite3_errcode(db_);
  sqlite3_finalize(st);
  if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) corrupt(MapRc(rc, DBIERR_HEADERCORRUPT));
  if (app != kAppId) corrupt(DBIERR_HEADERCORRUPT);
  try {
    Stmt v(db_, "PRAGMA user_version");
    if (sqlite3_step(v.get()) != SQLITE_ROW || sqlite3_column_int(v.get(), 0) > kFormatVersion)
      corrupt(DBIERR_HEADERCORRUPT);
    Stmt t(db_, "SELECT kind, level FROM zot_table");
    if (sqlite3_step(t.get()) != SQLITE_ROW) corrupt(DBIERR_HEADERCORRUPT);
    int kind = sqlite3_column_int(t.get(), 0);
    if (kind < 1 || kind > 4) corrupt(DBIERR_HEADERCORRUPT);
    info_.Kind = static_cast<TableKind>(kind);
    info_.Level = sqlite3_column_int(t.get(), 1);
    Stmt f(db_, "SELECT fieldno, name, type, size, units2, required FROM zot_fields ORDER BY fieldno");
    while ((rc = sqlite3_step(f.get())) == SQLITE_ROW) {
      FieldDesc d;
      d.FieldNo = sqlite3_column_int(f.get(), 0);
      auto name = reinterpret_cast<const char*>(sqlite3_column_text(f.get(), 1));
      d.Name = Utf8ToAnsiString(name ? name : "");
      int type = sqlite3_column_int(f.get(), 2);
      if (type <= ftUnknown || type > ftLargeint) corrupt(DBIERR_HEADERCORRUPT);
      d.Type = static_cast<TFieldType>(type);
      d.Size = sqlite3_column_int(f.get(), 3);
      d.Units2 = sqlite3_column_int(f.get(), 4);
      d.Required = sqlite3_column_int(f.get(), 5) != 0;
      if (d.FieldNo != static_cast<int>(info_.Fields.size()) + 1) corrupt(DBIERR_HEADERCORRUPT);
      info_.Fields.push_back(std::move(d));
    }
    if (rc != SQLITE_DONE) Fail(rc, DBIERR_HEADERCORRUPT);
    ValidateInfo(info_);
    layout_ = RecordLayout(info_.Fields, HasSoftDelete(info_.Kind));
    info_.Fields = layout_.Fields();
    Stmt x(db_, "SELECT name, fields, descfields, options, expression, sqlname FROM zot_indexes ORDER BY rowid");
    while ((rc = sqlite3_step(x.get())) == SQLITE_ROW) {
      IndexDesc ix;
      auto text = [&](int c) {
        auto p = reinterpret_cast<const char*>(sqlite3_column_text(x.get(), c));
        return Utf8ToAnsiString(p ? p : "");
      };
      ix.Name = text(0);
      ix.Fields = text(1);
      ix.DescFields = text(2);
      ix.Options = TIndexOptions::FromMask(static_cast<std::uint64_t>(sqlite3_column_int(x.get(), 3)) & 0x7F);
      ix.Expression = text(4);
      ResolveIndex(ix);
      // The order the SQLite index was made with: the word sort or cp1251
      // bytes name their collation; indexes made before have neither.
      {
        Stmt q(db_, "SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?");
        auto sn = reinterpret_cast<const char*>(sqlite3_column_text(x.get(), 5));
        sqlite3_bind_text(q.get(), 1, sn ? sn : "", -1, SQLITE_TRANSIENT);
        bool hasText = std::any_of(ix.FieldNos.begin(), ix.FieldNos.end(),
                                   [&](int f) { return IsStringType(layout_.Field(f - 1).Type); });
        if (hasText && sqlite3_step(q.get()) == SQLITE_ROW) {
          auto sql = reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 0));
          std::string_view v = sql ? sql : "";
          ix.Order = v.find("ZOTWORD") != v.npos ? TextOrder::Word
                     : v.find("ZOTORD") != v.npos ? TextOrder::Ordinal
                                                  : TextOrder::Legacy;
        }
      }
      info_.Indexes.push_back(std::move(ix));
      auto sn = reinterpret_cast<const char*>(sqlite3_column_text(x.get(), 5));
      sql_names_.push_back(sn ? sn : "");
    }
    if (rc != SQLITE_DONE) Fail(rc, DBIERR_HEADERCORRUPT);
  } catch (const EDBEngineError& e) {
    DBIResult code = e.Errors.empty() ? DBIERR_HEADERCORRUPT : e.Errors[0].ErrorCode;
    if (code == DBIERR_FILELOCKED) throw;
    if (code != DBIERR_FILECORRUPT) code = DBIERR_HEADERCORRUPT;
    DbiError(code, Ctx(path_));
  }
  if (checkIndexes) CheckIndexFiles();
}

void Table::CheckIndexFiles() {
  std::vector<std::size_t> missing;
  {
    Stmt q(db_, "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?");
    for (std::size_t i = 0; i < sql_names_.size(); ++i) {
      sqlite3_bind_text(q.get(), 1, sql_names_[i].c_str(), -1, SQLITE_STATIC);
      int rc = sqlite3_step(q.get());
      if (rc == SQLITE_DONE) missing.push_back(i);
      else if (rc != SQLITE_ROW) Fail(rc, DBIERR_HEADERCORRUPT);
      sqlite3_reset(q.get());
    }
  }
  if (missing.empty()) return;
  std::vector<AnsiString> names;
  for (std::size_t i : missing) names.push_back(info_.Indexes[i].Name);
  MissingIndexAnswer a = MissingIndexHook() ? MissingIndexHook()(path_, names) : MissingIndexAnswer::Fail;
  if (a == MissingIndexAnswer::Detach && read_only_) a = MissingIndexAnswer::ReadOnly;
  if (a == MissingIndexAnswer::Fail)
    DbiError(DBIERR_NOSUCHINDEX, Ctx(path_) + "\nIndex: " + (names[0].empty() ? AnsiString("(primary)") : names[0]));
  if (a == MissingIndexAnswer::Detach) {
    Exec("BEGIN IMMEDIATE");
    try {
      Stmt del(db_, "DELETE FROM zot_indexes WHERE sqlname = ?");
      for (std::size_t i : missing) {
        sqlite3_bind_text(del.get(), 1, sql_names_[i].c_str(), -1, SQLITE_STATIC);
        if (sqlite3_step(del.get()) != SQLITE_DONE) Fail(sqlite3_errcode(db_), DBIERR_WRITEERR);
        sqlite3_reset(del.get());
      }
      Exec("COMMIT");
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  } else {
    read_only_ = true;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    info_.Indexes.erase(info_.Indexes.begin() + static_cast<std::ptrdiff_t>(*it));
    sql_names_.erase(sql_names_.begin() + static_cast<std::ptrdiff_t>(*it));
  }
}

std::string Table::ColumnName(int field) const { return Quote(info_.Fields[field].Name); }

std::string Table::SelectList() const {
  std::string s = "\"zot$rec\"";
  if (HasSoftDelete(info_.Kind)) s += ", \"zot$del\"";
  for (int i = 0; i < layout_.FieldCount(); ++i) {
    s += ", ";
    if (IsBlobType(info_.Fields[i].Type)) s += "(" + ColumnName(i) + " IS NULL)";
    else s += ColumnName(i);
  }
  return s;
}

void Table::Prepare() {
  try {
    bool soft = HasSoftDelete(info_.Kind);
    std::string cols, marks, sets;
    if (soft) { cols = "\"zot$del\""; marks = "?"; }
    for (int i = 0; i < layout_.FieldCount(); ++i) {
      if (!cols.empty()) { cols += ", "; marks += ", "; }
      cols += ColumnName(i);
      marks += "?";
      if (!IsBlobType(info_.Fields[i].Type)) {
        if (!sets.empty()) sets += ", ";
        sets += ColumnName(i) + " = ?";
      }
    }
    insert_ = Stmt(db_, "INSERT INTO data(" + cols + ") VALUES(" + marks + ")");
    if (!sets.empty()) update_ = Stmt(db_, "UPDATE data SET " + sets + " WHERE \"zot$rec\" = ?");
    delete_ = Stmt(db_, "DELETE FROM data WHERE \"zot$rec\" = ?");
    if (soft) {
      softdel_ = Stmt(db_, "UPDATE data SET \"zot$del\" = 1 WHERE \"zot$rec\" = ?");
      undelete_ = Stmt(db_, "UPDATE data SET \"zot$del\" = 0 WHERE \"zot$rec\" = ?");
      count_live_ = Stmt(db_, "SELECT count(*) FROM data WHERE \"zot$del\" = 0");
    }
    update_rest_ = Stmt();
    rest_ready_ = false;
    by_rowid_ = Stmt(db_, "SELECT " + SelectList() + " FROM data WHERE \"zot$rec\" = ?");
    count_all_ = Stmt(db_, "SELECT count(*) FROM data");
    blob_read_.resize(info_.Fields.size());
    blob_write_.resize(info_.Fields.size());
    scratch_.resize(info_.Fields.size());
  } catch (const EDBEngineError&) {
    DbiError(DBIERR_FILECORRUPT, Ctx(path_));
  }
}

int Table::FindIndex(std::string_view name) const {
  for (std::size_t i = 0; i < info_.Indexes.size(); ++i) {
    const AnsiString& n = info_.Indexes[i].Name;
    if (n.size() == name.size() && CompareAnsi(n, name, true) == 0) return static_cast<int>(i);
  }
  return -1;
}

namespace {
std::vector<AnsiString> SplitNames(std::string_view list, char sep) {
  std::vector<AnsiString> out;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t p = list.find(sep, start);
    if (p == std::string_view::npos) p = list.size();
    std::string_view item = list.substr(start, p - start);
    while (!item.empty() && static_cast<unsigned char>(item.front()) <= ' ') item.remove_prefix(1);
    while (!item.empty() && static_cast<unsigned char>(item.back()) <= ' ') item.remove_suffix(1);
    if (!item.empty()) out.emplace_back(item);
    start = p + 1;
  }
  return out;
}
}  // namespace

void Table::ResolveIndex(IndexDesc& ix) const {
  ix.Order = ix.Options.Contains(ixOrdinal) ? TextOrder::Ordinal : TextOrder::Word;
  ix.FieldNos.clear();
  ix.Desc.clear();
  bool ci = false;
  std::vector<AnsiString> names;
  if (ix.Options.Contains(ixExpression)) {
    // dBASE key expressions: fields joined by '+', optionally in UPPER() or DTOS().
    for (AnsiString term : SplitNames(ix.Expression.empty() ? ix.Fields : ix.Expression, '+')) {
      AnsiString up;
      for (char c : term) up += static_cast<char>(FoldUpper(static_cast<unsigned char>(c)));
      auto inner = [&](std::string_view fn) -> bool {
        if (up.rfind(fn, 0) == 0 && up.size() > fn.size() + 1 && up[fn.size()] == '(' && up.back() == ')') {
          term = term.substr(fn.size() + 1, term.size() - fn.size() - 2);
          return true;
        }
        return false;
      };
      if (inner("UPPER")) ci = true;
      else inner("DTOS");
      names.push_back(term);
    }
    if (ci) ix.Options.Include(ixCaseInsensitive);
  } else {
    names = SplitNames(ix.Fields, ';');
  }
  if (names.empty()) DbiError(DBIERR_INVALIDINDEXDESC, "Index: " + ix.Name);
  std::vector<AnsiString> desc = SplitNames(ix.DescFields, ';');
  for (const AnsiString& n : names) {
    int i = layout_.IndexOf(n);
    if (i < 0) DbiError(DBIERR_INVALIDFIELDNAME, "Field: " + n);
    if (IsBlobType(info_.Fields[i].Type)) DbiError(DBIERR_INVALIDINDEXDESC, "Field: " + n);
    ix.FieldNos.push_back(i + 1);
    bool d = ix.Options.Contains(ixDescending);
    for (const AnsiString& dn : desc)
      if (CompareAnsi(dn, n, true) == 0 && dn.size() == n.size()) d = true;
    ix.Desc.push_back(d);
  }
}

std::string Table::IndexColumn(const IndexDesc& ix, int k, bool withDir) const {
  std::string c = ColumnName(ix.FieldNos[k] - 1);
  if (IsStringType(info_.Fields[ix.FieldNos[k] - 1].Type)) c += CollationClause(CollationOf(ix.Order, ix.CaseInsensitive()));
  // A wholly descending index is stored ascending and walked backwards.
  bool all = std::all_of(ix.Desc.begin(), ix.Desc.end(), [](bool d) { return d; });
  if (withDir && ix.Desc[k] && !all) c += " DESC";
  return c;
}

void Table::CreateSqlIndex(const IndexDesc& ix, const std::string& sqlName) {
  bool unique = ix.Unique() && !HasSoftDelete(info_.Kind);
  std::string sql = std::string("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX \"" + sqlName + "\" ON data(";
  for (std::size_t k = 0; k < ix.FieldNos.size(); ++k) {
    if (k) sql += ", ";
    sql += IndexColumn(ix, static_cast<int>(k), true);
  }
  sql += ")";
  Exec(sql);
}

void Table::BuildSchema(const TableInfo& info) {
  info_.Kind = info.Kind;
  info_.Level = info.Level;
  info_.Fields = info.Fields;
  info_.Indexes.clear();
  sql_names_.clear();
  layout_ = RecordLayout(info.Fields, HasSoftDelete(info.Kind));
  info_.Fields = layout_.Fields();
  Exec("PRAGMA application_id = " + std::to_string(kAppId) + "; PRAGMA user_version = " +
       std::to_string(kFormatVersion));
  Exec("BEGIN");
  Exec("CREATE TABLE zot_table(kind INTEGER NOT NULL, level INTEGER NOT NULL)");
  Exec("CREATE TABLE zot_fields(fieldno INTEGER PRIMARY KEY, name TEXT NOT NULL, type INTEGER NOT NULL,"
       " size INTEGER NOT NULL, units2 INTEGER NOT NULL, required INTEGER NOT NULL)");
  Exec("CREATE TABLE zot_indexes(name TEXT NOT NULL, fields TEXT NOT NULL, descfields TEXT NOT NULL,"
       " options INTEGER NOT NULL, expression TEXT NOT NULL, sqlname TEXT NOT NULL)");
  Exec("INSERT INTO zot_table VALUES(" + std::to_string(static_cast<int>(info.Kind)) + ", " +
       std::to_string(info.Level) + ")");
  {
    Stmt f(db_, "INSERT INTO zot_fields VALUES(?, ?, ?, ?, ?, ?)");
    for (std::size_t i = 0; i < info.Fields.size(); ++i) {
      const FieldDesc& d = info.Fields[i];
      std::string name;
      AnsiToUtf8(d.Name, name);
      sqlite3_bind_int(f.get(), 1, static_cast<int>(i) + 1);
      sqlite3_bind_text(f.get(), 2, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(f.get(), 3, d.Type);
      sqlite3_bind_int(f.get(), 4, d.Size);
      sqlite3_bind_int(f.get(), 5, d.Units2);
      sqlite3_bind_int(f.get(), 6, d.Required ? 1 : 0);
      if (sqlite3_step(f.get()) != SQLITE_DONE) Fail(sqlite3_errcode(db_), DBIERR_WRITEERR);
      sqlite3_reset(f.get());
    }
  }
  Exec(DataDdl("data", info));
  for (IndexDesc ix : info.Indexes) AddIndex(ix);
  Exec("COMMIT");
}

void Table::Create(const std::string& path, const TableInfo& infoIn) {
  TableInfo info = infoIn;
  ValidateInfo(info);
  ClosedFileGuard guard;
  RequireClosed(path, guard);
  std::string tmp = path + ".zot-new-" + std::to_string(getpid());
  std::remove(tmp.c_str());
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(tmp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_close(db);
    DbiError(DBIERR_DIRNOACCESS, Ctx(path), rc);
  }
  RegisterCollations(db);
  try {
    // Build the definitions on a scratch table object (which owns and closes
    // the connection) to resolve the indexes.
    Table probe;
    probe.path_ = path;
    probe.db_ = db;
    probe.Exec("PRAGMA page_size = 4096; PRAGMA journal_mode = DELETE");
    probe.BuildSchema(info);
  } catch (...) {
    std::remove(tmp.c_str());
    throw;
  }
  std::remove((path + "-journal").c_str());  // a stale journal must not meet the new file
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    DbiError(DBIERR_WRITEERR, Ctx(path), errno);
  }
}

void Table::Delete(const std::string& path) {
  if (!Exists(path)) DbiError(DBIERR_NOSUCHTABLE, Ctx(path));
  ClosedFileGuard guard;
  RequireClosed(path, guard);
  if (std::remove(path.c_str()) != 0) DbiError(DBIERR_FILEDELETEFAIL, Ctx(path), errno);
  std::remove((path + "-journal").c_str());
  std::remove(WriteQueue::QueueFileName(path).c_str());
}

void Table::Rename(const std::string& path, const std::string& newPath) {
  if (!Exists(path)) DbiError(DBIERR_NOSUCHTABLE, Ctx(path));
  if (Exists(newPath)) DbiError(DBIERR_TABLEEXISTS, Ctx(newPath));
  ClosedFileGuard guard;
  RequireClosed(path, guard);
  if (std::rename(path.c_str(), newPath.c_str()) != 0) DbiError(DBIERR_WRITEERR, Ctx(path), errno);
  std::remove(WriteQueue::QueueFileName(path).c_str());
}

TableInfo Table::ReadInfo(const std::string& path) {
  if (!Exists(path)) DbiError(DBIERR_NOSUCHTABLE, Ctx(path));
  std::string key = FileKey(path);
  {
    std::lock_guard<std::recursive_mutex> lock(g_registry_mutex);
    auto it = Registry().find(key);
    if (it != Registry().end())
      if (auto t = it->second.lock()) return t->info_;
  }
  Table t;
  t.path_ = path;
  int rc = sqlite3_open_v2(path.c_str(), &t.db_, SQLITE_OPEN_READONLY, nullptr);
  if (rc != SQLITE_OK) DbiError(MapRc(rc, DBIERR_FILENOACCESS), Ctx(path), rc);
  sqlite3_busy_timeout(t.db_, 10000);
  t.Load(false);
  return t.info_;
}

void SetAnswerMemoryLimit(std::size_t bytes) { g_answer_memory = bytes; }

void SetMissingIndexHandler(MissingIndexHandler handler) { MissingIndexHook() = std::move(handler); }

std::shared_ptr<Table> Table::CreateTemporary(const TableInfo& infoIn, bool inMemory) {
  TableInfo info = infoIn;
  ValidateInfo(info);
  std::shared_ptr<Table> t(new Table());
  t->temporary_ = true;
  t->path_ = inMemory ? ":memory:" : "";
  // An empty name is SQLite's private temporary file: pages stay in memory
  // until the cache fills, nothing is synced, and the file goes with the
  // connection.
  int rc = sqlite3_open_v2(t->path_.c_str(), &t->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) DbiError(MapRc(rc, DBIERR_DIRNOACCESS), "Temporary table", rc);
  sqlite3_extended_result_codes(t->db_, 1);
  RegisterCollations(t->db_);
  t->BuildSchema(info);
  t->Prepare();
  t->shared_count_ = 1;
  return t;
}

std::shared_ptr<Table> Table::CreateAnswer(const TableInfo& infoIn) {
  std::shared_ptr<Table> t(new Table());
  t->temporary_ = true;
  t->info_ = infoIn;
  ValidateInfo(t->info_);
  t->info_.Indexes.clear();
  t->layout_ = RecordLayout(t->info_.Fields, HasSoftDelete(t->info_.Kind));
  t->info_.Fields = t->layout_.Fields();
  t->blob_read_.resize(t->info_.Fields.size());
  t->blob_write_.resize(t->info_.Fields.size());
  t->scratch_.resize(t->info_.Fields.size());
  t->shared_count_ = 1;
  return t;
}

void Table::OpenAnswerFile() {
  // An empty name is SQLite's private temporary file (see CreateTemporary).
  int rc = sqlite3_open_v2("", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_close(db_);
    db_ = nullptr;
    DbiError(MapRc(rc, DBIERR_DIRNOACCESS), "Temporary table", rc);
  }
  try {
    sqlite3_extended_result_codes(db_, 1);
    RegisterCollations(db_);
    TableInfo info = info_;
    BuildSchema(info);
    // The answer is written once, from memory: it needs no journal.
    Exec("PRAGMA main.journal_mode = OFF");
    Prepare();
  } catch (...) {
    insert_ = Stmt(); update_ = Stmt(); delete_ = Stmt(); softdel_ = Stmt(); undelete_ = Stmt();
    by_rowid_ = Stmt(); count_all_ = Stmt(); count_live_ = Stmt();
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw;
  }
}

std::shared_ptr<Table> Table::Hold(const std::string& path) {
  if (!Exists(path)) DbiError(DBIERR_NOSUCHTABLE, Ctx(path));
  {
    std::lock_guard<std::recursive_mutex> lock(g_registry_mutex);
    auto it = Registry().find(FileKey(path));
    if (it != Registry().end())
      if (auto t = it->second.lock()) {
        t->Flush();
        t->Retain(OpenMode::Shared);
        return t;
      }
  }
  return Open(path, OpenMode::Shared, true);
}

void Table::RunWrite(const std::function<void()>& body) {
  BeginWrite();
  try {
    Exec("SAVEPOINT zot_stmt");
  } catch (...) {
    EndWrite(false);
    throw;
  }
  try {
    body();
    Exec("RELEASE zot_stmt");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK TO zot_stmt; RELEASE zot_stmt", nullptr, nullptr, nullptr);
    EndWrite(false);
    throw;
  }
  EndWrite(true);
}

void Table::SaveAs(const std::string& path, TableKind kind, bool overwrite) {
  if (!overwrite && Exists(path)) DbiError(DBIERR_TABLEEXISTS, Ctx(path));
  Flush();
  if (tx_depth_ > 0 || (db_ && !sqlite3_get_autocommit(db_))) DbiError(DBIERR_NA, Ctx(path));
  TableInfo info = info_;
  info.Kind = kind;
  // A dBASE table has no primary index; the other indexes come along.
  if (HasSoftDelete(kind) || kind == TableKind::Ascii)
    info.Indexes.erase(std::remove_if(info.Indexes.begin(), info.Indexes.end(),
                                      [&](const IndexDesc& x) {
                                        return kind == TableKind::Ascii || x.Options.Contains(ixPrimary);
                                      }),
                       info.Indexes.end());
  Create(path, info);
  std::string cols;
  for (int i = 0; i < layout_.FieldCount(); ++i) cols += (i ? ", " : "") + ColumnName(i);
  std::string where = HasSoftDelete(info_.Kind) ? " WHERE \"zot$del\" = 0" : "";
  try {
    if (answer_) {
      // An answer in memory goes straight into the new file.
      SaveAnswerTo(cols, path);
      return;
    }
    {
      Stmt att(db_, "ATTACH ? AS zot_save");
      sqlite3_bind_text(att.get(), 1, path.c_str(), -1, SQLITE_TRANSIENT);
      int rc = sqlite3_step(att.get());
      if (rc != SQLITE_DONE) Fail(rc, DBIERR_WRITEERR);
    }
    int rc = sqlite3_exec(db_,
                          ("INSERT INTO zot_save.data(" + cols + ") SELECT " + cols + " FROM main.data" + where +
                           " ORDER BY \"zot$rec\"").c_str(),
                          nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      std::string msg = sqlite3_errmsg(db_);
      sqlite3_exec(db_, "DETACH zot_save", nullptr, nullptr, nullptr);
      DbiError(MapRc(rc, DBIERR_WRITEERR), Ctx(path) + "\n" + msg, rc);
    }
    sqlite3_exec(db_, "DETACH zot_save", nullptr, nullptr, nullptr);
  } catch (...) {
    std::remove(path.c_str());
    throw;
  }
}

void Table::SaveAnswerTo(const std::string& cols, const std::string& path) {
  std::string marks;
  for (int i = 0; i < layout_.FieldCount(); ++i) marks += i ? ", ?" : "?";
  const auto size = static_cast<std::size_t>(layout_.RecordSize());
  static const std::vector<std::optional<std::string>> kNoBlobs;
  // Its own connection to the new file (the answer may have none).
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  struct Closer {
    sqlite3* db;
    ~Closer() { sqlite3_close_v2(db); }
  } closer{db};
  auto fail = [&](int code) {
    std::string msg = db ? sqlite3_errmsg(db) : "";
    if (db) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    DbiError(MapRc(code, DBIERR_WRITEERR), Ctx(path) + "\n" + msg, code);
  };
  if (rc != SQLITE_OK) fail(rc);
  sqlite3_extended_result_codes(db, 1);
  RegisterCollations(db);  // the new file's indexes may order by our collations
  Stmt ins(db, "INSERT INTO data(" + cols + ") VALUES(" + marks + ")");
  rc = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  for (std::int64_t r = 0; r < answer_->count && rc == SQLITE_OK; ++r) {
    BindAnswerRow(ins.get(), 1, answer_->recs.data() + static_cast<std::size_t>(r) * size,
                  has_blobs_ ? answer_->blobs[static_cast<std::size_t>(r)] : kNoBlobs);
    int step = sqlite3_step(ins.get());
    sqlite3_reset(ins.get());
    if (step != SQLITE_DONE) rc = step;
  }
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) fail(rc);
}

void Table::AddIndex(const IndexDesc& in) {
  Store();
  IndexDesc ix = in;
  if (info_.Kind == TableKind::Ascii) DbiError(DBIERR_NOTSUPPORTED, Ctx(path_));
  if (ix.Options.Contains(ixPrimary)) {
    if (info_.Kind != TableKind::Paradox) DbiError(DBIERR_INVALIDINDEXDESC, Ctx(path_));
    ix.Name.clear();
  } else if (ix.Name.empty()) {
    DbiError(DBIERR_INVALIDINDEXDESC, Ctx(path_));
  }
  if (FindIndex(ix.Name) >= 0) DbiError(DBIERR_NAMENOTUNIQUE, "Index: " + ix.Name);
  ResolveIndex(ix);
  int n = 0;
  std::string sqlName;
  do {
    sqlName = "zx" + std::to_string(++n);
  } while (std::find(sql_names_.begin(), sql_names_.end(), sqlName) != sql_names_.end());
  bool own = !InTransaction() && !lazy_tx_ && db_ && sqlite3_get_autocommit(db_);
  if (own) Exec("BEGIN IMMEDIATE");
  try {
    CreateSqlIndex(ix, sqlName);
    // dBASE unique keys are checked by the engine; existing rows must comply.
    if (HasSoftDelete(info_.Kind) && ix.Unique()) CheckLiveDuplicates(ix);
    Stmt ins(db_, "INSERT INTO zot_indexes VALUES(?, ?, ?, ?, ?, ?)");
    std::string t[5];
    AnsiToUtf8(ix.Name, t[0]);
    AnsiToUtf8(ix.Fields, t[1]);
    AnsiToUtf8(ix.DescFields, t[2]);
    AnsiToUtf8(ix.Expression, t[3]);
    sqlite3_bind_text(ins.get(), 1, t[0].c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(ins.get(), 2, t[1].c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(ins.get(), 3, t[2].c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int(ins.get(), 4, static_cast<int>(ix.Options.Mask()));
    sqlite3_bind_text(ins.get(), 5, t[3].c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(ins.get(), 6, sqlName.c_str(), -1, SQLITE_STATIC);
    if (sqlite3_step(ins.get()) != SQLITE_DONE) Fail(sqlite3_errcode(db_), DBIERR_WRITEERR);
    if (own) Exec("COMMIT");
  } catch (...) {
    if (own) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  info_.Indexes.push_back(std::move(ix));
  sql_names_.push_back(sqlName);
  update_rest_ = Stmt();
  rest_ready_ = false;
  ++generation_;
}

void Table::CheckLiveDuplicates(const IndexDesc& ix) {
  Store();
  std::string cols;
  for (std::size_t k = 0; k < ix.FieldNos.size(); ++k)
    cols += (k ? ", " : "") + IndexColumn(ix, static_cast<int>(k), false);
  Stmt dup(db_, "SELECT 1 FROM data WHERE \"zot$del\" = 0 GROUP BY " + cols + " HAVING count(*) > 1 LIMIT 1");
  int rc = sqlite3_step(dup.get());
  if (rc == SQLITE_ROW) DbiError(DBIERR_KEYVIOL, Ctx(path_));
  if (rc != SQLITE_DONE) Fail(rc, DBIERR_READERR);
}

void Table::CheckUniqueKeys() {
  if (!HasSoftDelete(info_.Kind)) return;
  for (const IndexDesc& ix : info_.Indexes)
    if (ix.Unique()) CheckLiveDuplicates(ix);
}

void Table::DeleteIndex(std::string_view name) {
  Store();
  int i = FindIndex(name);
  if (i < 0) DbiError(DBIERR_NOSUCHINDEX, "Index: " + AnsiString(name));
  bool own = !InTransaction() && !lazy_tx_ && sqlite3_get_autocommit(db_);
  if (own) Exec("BEGIN IMMEDIATE");
  try {
    Exec("DROP INDEX IF EXISTS \"" + sql_names_[i] + "\"");
    Stmt del(db_, "DELETE FROM zot_indexes WHERE sqlname = ?");
    sqlite3_bind_text(del.get(), 1, sql_names_[i].c_str(), -1, SQLITE_STATIC);
    if (sqlite3_step(del.get()) != SQLITE_DONE) Fail(sqlite3_errcode(db_), DBIERR_WRITEERR);
    if (own) Exec("COMMIT");
  } catch (...) {
    if (own) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  info_.Indexes.erase(info_.Indexes.begin() + i);
  sql_names_.erase(sql_names_.begin() + i);
  update_rest_ = Stmt();
  rest_ready_ = false;
  ++generation_;
}

int Table::BusyWait(void* self, int count) {
  auto* t = static_cast<Table*>(self);
  if (t->busy_no_wait_) return 0;
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  if (count == 0) t->busy_since_ns_ = now;
  if (now - t->busy_since_ns_ >= std::int64_t{10} * 1000000000) return 0;
  // Short sleeps: the lock is taken soon after it is free, whoever waits.
  std::this_thread::sleep_for(std::chrono::microseconds(count < 4 ? 100 : count < 20 ? 500 : 2000));
  return 1;
}

void Table::BeginImmediate() {
  if (exclusive_count_ > 0 || temporary_ || lock_fd_ < 0) {
    Exec("BEGIN IMMEDIATE");
    return;
  }
  if (!queue_) queue_ = std::make_unique<WriteQueue>(path_, lock_fd_);
  // Nobody queued: take the lock when it is free now, else queue up.
  if (!queue_->Contended()) {
    busy_no_wait_ = true;
    int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    busy_no_wait_ = false;
    if (rc == SQLITE_OK) return;
    if ((rc & 0xff) != SQLITE_BUSY) Fail(rc, DBIERR_WRITEERR);
  }
  if (!queue_->Acquire(WriteQueue::Clock::now() + std::chrono::seconds(10))) DbiError(DBIERR_FILELOCKED, Ctx(path_));
  try {
    Exec("BEGIN IMMEDIATE");
  } catch (...) {
    queue_->Release();
    throw;
  }
}

void Table::EndTurn() {
  if (queue_) queue_->Release();
}

void Table::BeginWrite() {
  Store();
  if (read_only_) DbiError(DBIERR_TABLEREADONLY, Ctx(path_));
  if (tx_depth_ > 0 || lazy_tx_) return;
  BeginImmediate();
  if (exclusive_count_ > 0) {
    // Nobody else can see this table: keep the transaction open and commit
    // in bulk (at Flush, close, or every few thousand writes).
    lazy_tx_ = true;
    lazy_writes_ = 0;
  }
}

void Table::EndWrite(bool ok) {
  ++generation_;
  if (tx_depth_ > 0) return;
  if (lazy_tx_) {
    if (++lazy_writes_ >= kLazyCommitWrites) Flush();
    return;
  }
  if (ok) {
    try {
      Exec("COMMIT");
    } catch (...) {
      EndTurn();
      throw;
    }
  } else {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  EndTurn();
}

void Table::Flush() {
  if (lazy_tx_ && tx_depth_ == 0) {
    lazy_tx_ = false;
    Exec("COMMIT");
  }
}

void Table::StartTransaction() {
  Store();
  if (read_only_) DbiError(DBIERR_TABLEREADONLY, Ctx(path_));
  // The pending writes of an exclusive opener are its committed work: they
  // must not become part of (and be rolled back with) this transaction.
  if (tx_depth_ == 0) {
    Flush();
    BeginImmediate();
    tx_changes_ = sqlite3_total_changes64(db_);
    // Records read before now may differ from the file; from now on only
    // this process writes it (Cursor::Modify relies on that).
    ++generation_;
  }
  ++tx_depth_;
}

void Table::Commit() {
  if (tx_depth_ == 0) return;
  if (--tx_depth_ == 0) {
    lazy_tx_ = false;
    // A transaction that changed no page (its rollback journal was never
    // opened) ends without the file's write lock: a commit would wait for
    // every reader of the file, among them a connection of this process
    // that read it inside the same group of files and commits later.
    sqlite3_file* journal = nullptr;
    bool untouched = sqlite3_file_control(db_, "main", SQLITE_FCNTL_JOURNAL_POINTER, &journal) == SQLITE_OK &&
                     journal && !journal->pMethods;
    Exec(untouched ? "ROLLBACK" : "COMMIT");
    EndTurn();
  }
}

void Table::Rollback() {
  if (!db_) return;  // an answer still in memory has nothing to undo
  if (tx_depth_ == 0 && !lazy_tx_ && sqlite3_get_autocommit(db_)) return;
  tx_depth_ = 0;
  lazy_tx_ = false;
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  EndTurn();
  ++generation_;
}

std::int64_t Table::PhysicalCount() {
  if (answer_) return answer_->count;
  ResetGuard g{count_all_.get()};
  int rc = sqlite3_step(count_all_.get());
  if (rc != SQLITE_ROW) Fail(rc, DBIERR_READERR);
  return sqlite3_column_int64(count_all_.get(), 0);
}

void Table::Empty() {
  BeginWrite();
  try {
    Exec("DELETE FROM data");
  } catch (...) {
    EndWrite(false);
    throw;
  }
  EndWrite(true);
}

void Table::Pack() {
  Store();
  if (exclusive_count_ == 0) DbiError(DBIERR_NEEDEXCLACCESS, Ctx(path_));
  Flush();
  if (tx_depth_ > 0) DbiError(DBIERR_NA, Ctx(path_));
  Exec("BEGIN IMMEDIATE");
  try {
    if (HasSoftDelete(info_.Kind)) {
      Exec("DELETE FROM data WHERE \"zot$del\" <> 0");
      // Renumber the remaining rows 1..n in their physical order.
      std::string cols = "\"zot$del\"";
      for (int i = 0; i < layout_.FieldCount(); ++i) cols += ", " + ColumnName(i);
      Exec("DROP TABLE IF EXISTS \"zot$pack\"");
      Exec(DataDdl("\"zot$pack\"", info_));
      Exec("INSERT INTO \"zot$pack\"(" + cols + ") SELECT " + cols + " FROM data ORDER BY \"zot$rec\"");
      Exec("DROP TABLE data");
      Exec("ALTER TABLE \"zot$pack\" RENAME TO data");
      for (std::size_t i = 0; i < info_.Indexes.size(); ++i) CreateSqlIndex(info_.Indexes[i], sql_names_[i]);
    }
    Exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  // Statements compiled against the old table re-prepare themselves.
  Exec("VACUUM");
  ++generation_;
}

void Table::RegenIndexes() {
  BeginWrite();
  try {
    for (std::size_t i = 0; i < sql_names_.size(); ++i) {
      IndexDesc& ix = info_.Indexes[i];
      if (ix.Order == TextOrder::Legacy) {
        // An index made before the word sort is made again in it.
        Exec("DROP INDEX IF EXISTS \"" + sql_names_[i] + "\"");
        ix.Order = ix.Options.Contains(ixOrdinal) ? TextOrder::Ordinal : TextOrder::Word;
        CreateSqlIndex(ix, sql_names_[i]);
      } else {
        Exec("REINDEX \"" + sql_names_[i] + "\"");
      }
    }
  } catch (...) {
    EndWrite(false);
    throw;
  }
  EndWrite(true);
}

sqlite3_stmt* Table::RestUpdate() {
  if (!rest_ready_) {
    rest_ready_ = true;
    rest_fields_.clear();
    indexed_fields_.clear();
    std::vector<bool> indexed(static_cast<std::size_t>(layout_.FieldCount()), false);
    for (const IndexDesc& ix : info_.Indexes)
      for (int f : ix.FieldNos)
        if (f >= 1 && f <= layout_.FieldCount()) indexed[static_cast<std::size_t>(f - 1)] = true;
    std::string sets;
    for (int i = 0; i < layout_.FieldCount(); ++i) {
      if (indexed[static_cast<std::size_t>(i)]) {
        indexed_fields_.push_back(i);
      } else if (!IsBlobType(info_.Fields[i].Type)) {
        rest_fields_.push_back(i);
        sets += (sets.empty() ? "" : ", ") + ColumnName(i) + " = ?";
      }
    }
    if (!indexed_fields_.empty() && !sets.empty())
      update_rest_ = Stmt(db_, "UPDATE data SET " + sets + " WHERE \"zot$rec\" = ?");
  }
  return update_rest_.get();
}

namespace {
bool Ascii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}
}  // namespace

void BindFieldValue(sqlite3_stmt* st, int p, const RecordLayout& layout, const std::uint8_t* rec, int i,
                    std::string& scratch, bool asciiInPlace) {
  const FieldDesc& f = layout.Field(i);
  switch (f.Type) {
    case ftString: case ftFixedChar: case ftWideString: {
      std::string_view s = layout.GetString(rec, i);
      if (asciiInPlace && Ascii(s)) {
        sqlite3_bind_text(st, p, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
      } else {
        AnsiToUtf8(s, scratch);
        sqlite3_bind_text(st, p, scratch.data(), static_cast<int>(scratch.size()), SQLITE_STATIC);
      }
      break;
    }
    case ftFloat: case ftCurrency: case ftDateTime:
      sqlite3_bind_double(st, p, layout.GetFloat(rec, i));
      break;
    case ftBCD: BindBcd(st, p, layout.GetBcd(rec, i), scratch); break;
    case ftBytes:
      sqlite3_bind_blob(st, p, layout.Data(rec, i), f.Length, SQLITE_STATIC);
      break;
    case ftVarBytes: {
      std::uint16_t n;
      std::memcpy(&n, layout.Data(rec, i), 2);
      n = std::min<std::uint16_t>(n, static_cast<std::uint16_t>(f.Size));
      sqlite3_bind_blob(st, p, layout.Data(rec, i) + 2, n, SQLITE_STATIC);
      break;
    }
    default:
      sqlite3_bind_int64(st, p, layout.GetInt(rec, i));
  }
}

void Table::BindRecord(sqlite3_stmt* st, int p, const std::uint8_t* rec,
                       const std::vector<std::optional<std::string>>* blobs, bool withBlobs,
                       const std::vector<int>* only) {
  int count = only ? static_cast<int>(only->size()) : layout_.FieldCount();
  for (int n = 0; n < count; ++n) {
    int i = only ? (*only)[static_cast<std::size_t>(n)] : n;
    const FieldDesc& f = info_.Fields[i];
    if (IsBlobType(f.Type)) {
      if (!withBlobs) continue;
      const std::optional<std::string>* b =
          blobs && static_cast<std::size_t>(i) < blobs->size() ? &(*blobs)[i] : nullptr;
      if (b && b->has_value() && !(*b)->empty()) {
        if (f.Type == ftMemo || f.Type == ftFmtMemo) {
          AnsiToUtf8(**b, scratch_[i]);
          sqlite3_bind_text(st, p++, scratch_[i].data(), static_cast<int>(scratch_[i].size()), SQLITE_STATIC);
        } else {
          sqlite3_bind_blob(st, p++, (*b)->data(), static_cast<int>((*b)->size()), SQLITE_STATIC);
        }
      } else {
        sqlite3_bind_null(st, p++);
      }
      continue;
    }
    if (layout_.IsBlank(rec, i)) {
      sqlite3_bind_null(st, p++);
      continue;
    }
    BindFieldValue(st, p++, layout_, rec, i, scratch_[i], false);
  }
}

void Table::ReadRow(sqlite3_stmt* st, std::uint8_t* rec, std::int64_t& rowid) const {
  rowid = sqlite3_column_int64(st, 0);
  int c = 1;
  if (HasSoftDelete(info_.Kind)) rec[0] = sqlite3_column_int(st, c++) ? '*' : ' ';
  ReadFields(st, c, rec, nullptr);
}

namespace {

// Field types whose column has numeric affinity (DeclType): a text value
// stored there is turned into a number when it reads as one.
bool NumericColumn(TFieldType t) {
  switch (t) {
    case ftSmallint: case ftInteger: case ftWord: case ftBoolean: case ftFloat: case ftCurrency: case ftBCD:
    case ftDate: case ftTime: case ftDateTime: case ftAutoInc: case ftLargeint:
      return true;
    default:
      return false;
  }
}

}  // namespace

void Table::ReadFields(sqlite3_stmt* st, int c, std::uint8_t* rec,
                       std::vector<std::optional<std::string>>* blobs) const {
  // One column value object per column: its type and value are read from it
  // (a connection is used by one thread at a time).
  const int n = layout_.FieldCount();
  std::uint8_t* blanks = rec + layout_.RecordSize() - n;
  for (int i = 0; i < n; ++i, ++c) {
    const FieldDesc& f = info_.Fields[i];
    sqlite3_value* v = sqlite3_column_value(st, c);
    if (IsBlobType(f.Type)) {
      std::memset(rec + f.Offset, 0, 8);
      if (!blobs) {
        blanks[i] = sqlite3_value_int(v) ? 1 : 0;
        continue;
      }
      std::optional<std::string>& b = (*blobs)[i];
      if (sqlite3_value_type(v) == SQLITE_NULL) {
        blanks[i] = 1;
        b.reset();
      } else if (f.Type == ftMemo || f.Type == ftFmtMemo) {
        blanks[i] = 0;
        auto s = reinterpret_cast<const char*>(sqlite3_value_text(v));
        b = Utf8ToAnsiString(std::string_view(s ? s : "", sqlite3_value_bytes(v)));
      } else {
        blanks[i] = 0;
        auto p = static_cast<const char*>(sqlite3_value_blob(v));
        b.emplace(p ? p : "", sqlite3_value_bytes(v));
      }
      continue;
    }
    ReadField(v, i, rec, blobs != nullptr);
  }
}

void Table::ReadField(sqlite3_value* v, int i, std::uint8_t* rec, bool asStored) const {
  const FieldDesc& f = info_.Fields[i];
  std::uint8_t* data = rec + f.Offset;
  std::uint8_t& blank = rec[layout_.RecordSize() - layout_.FieldCount() + i];
  if (sqlite3_value_type(v) == SQLITE_NULL) {
    std::memset(data, 0, f.Length);
    blank = 1;
    return;
  }
  if (asStored && NumericColumn(f.Type) && sqlite3_value_type(v) == SQLITE_TEXT) sqlite3_value_numeric_type(v);
  blank = 0;
  switch (f.Type) {
    case ftString: case ftFixedChar: case ftWideString: {
      auto s = reinterpret_cast<const char*>(sqlite3_value_text(v));
      int len = sqlite3_value_bytes(v);
      std::size_t w = Utf8ToAnsi(s, len, reinterpret_cast<char*>(data), f.Length - 1);
      std::memset(data + w, 0, f.Length - w);
      if (w == 0) blank = 1;
      break;
    }
    case ftSmallint: case ftBoolean: { auto x = static_cast<std::int16_t>(sqlite3_value_int(v)); std::memcpy(data, &x, 2); break; }
    case ftWord: { auto x = static_cast<std::uint16_t>(sqlite3_value_int(v)); std::memcpy(data, &x, 2); break; }
    case ftInteger: case ftAutoInc: case ftDate: case ftTime: { std::int32_t x = sqlite3_value_int(v); std::memcpy(data, &x, 4); break; }
    case ftLargeint: { std::int64_t x = sqlite3_value_int64(v); std::memcpy(data, &x, 8); break; }
    case ftFloat: case ftCurrency: case ftDateTime: { double x = sqlite3_value_double(v); std::memcpy(data, &x, 8); break; }
    case ftBCD: layout_.PutBcd(rec, i, ColumnBcd(v)); break;
    case ftBytes: {
      const void* b = sqlite3_value_blob(v);
      int len = std::min(sqlite3_value_bytes(v), f.Length);
      std::memset(data, 0, f.Length);
      if (b) std::memcpy(data, b, len);
      break;
    }
    case ftVarBytes: {
      const void* b = sqlite3_value_blob(v);
      auto len = static_cast<std::uint16_t>(std::min(sqlite3_value_bytes(v), f.Size));
      std::memset(data, 0, f.Length);
      std::memcpy(data, &len, 2);
      if (b) std::memcpy(data + 2, b, len);
      break;
    }
    default: break;
  }
}

// ---------------------------------------------------------------------------
// Query answers held in memory

void Table::AppendAnswerRow(sqlite3_stmt* st) {
  const auto size = static_cast<std::size_t>(layout_.RecordSize());
  const auto fields = static_cast<std::size_t>(layout_.FieldCount());
  if (!answer_open_) {
    answer_open_ = true;
    answer_ = std::make_unique<Answer>();
    has_blobs_ = std::any_of(info_.Fields.begin(), info_.Fields.end(),
                             [](const FieldDesc& f) { return IsBlobType(f.Type); });
    answer_rec_.resize(size);
    answer_row_blobs_.resize(fields);
  }
  if (!answer_) {
    // Past the memory limit: straight into the file.
    std::memset(answer_rec_.data(), 0, size);
    if (HasSoftDelete(info_.Kind)) answer_rec_[0] = ' ';
    ReadFields(st, 0, answer_rec_.data(), &answer_row_blobs_);
    InsertAnswerRow(answer_rec_.data(), answer_row_blobs_);
    return;
  }
  Answer& a = *answer_;
  a.recs.resize(a.recs.size() + size);
  std::uint8_t* rec = a.recs.data() + static_cast<std::size_t>(a.count) * size;
  if (HasSoftDelete(info_.Kind)) rec[0] = ' ';
  if (has_blobs_) {
    a.blobs.emplace_back(fields);
    ReadFields(st, 0, rec, &a.blobs.back());
    for (const auto& b : a.blobs.back())
      if (b) a.bytes += b->size();
  } else {
    ReadAnswerFields(st, rec);
  }
  ++a.count;
  a.bytes += size;
  if (a.bytes > g_answer_memory) {
    if (!db_) OpenAnswerFile();
    Exec("BEGIN");
    answer_spilled_ = true;
    Store();
  }
}

void Table::ReadAnswerFields(sqlite3_stmt* st, std::uint8_t* rec) const {
  // ReadFields for a row without blob fields, with fewer calls per column.
  const int n = layout_.FieldCount();
  std::uint8_t* blanks = rec + layout_.RecordSize() - n;
  for (int i = 0; i < n; ++i) {
    const FieldDesc& f = info_.Fields[i];
    std::uint8_t* data = rec + f.Offset;
    sqlite3_value* v = sqlite3_column_value(st, i);
    int type = sqlite3_value_type(v);
    if (type == SQLITE_NULL) {
      std::memset(data, 0, f.Length);
      blanks[i] = 1;
      continue;
    }
    blanks[i] = 0;
    switch (f.Type) {
      case ftInteger: case ftAutoInc: case ftDate: case ftTime:
        if (type == SQLITE_INTEGER) {
          auto x = static_cast<std::int32_t>(sqlite3_value_int64(v));
          std::memcpy(data, &x, 4);
          continue;
        }
        break;
      case ftFloat: case ftCurrency: case ftDateTime:
        if (type == SQLITE_FLOAT || type == SQLITE_INTEGER) {
          double x = sqlite3_value_double(v);
          std::memcpy(data, &x, 8);
          continue;
        }
        break;
      default: break;
    }
    // Everything else as ReadFields reads it.
    ReadField(v, i, rec, true);
  }
}

void Table::FinishAnswer() {
  // An answer without rows is an empty one in memory.
  if (!answer_open_ && !db_) answer_ = std::make_unique<Answer>();
  answer_open_ = false;
  if (answer_spilled_) {
    answer_spilled_ = false;
    Exec("COMMIT");
  }
}

void Table::BindAnswerRow(sqlite3_stmt* st, int first, const std::uint8_t* rec,
                          const std::vector<std::optional<std::string>>& blobs) {
  BindRecord(st, first, rec, &blobs, true);
  // An empty blob value is a value, not a blank one.
  for (std::size_t i = 0; i < blobs.size(); ++i)
    if (blobs[i] && blobs[i]->empty()) {
      int at = first + static_cast<int>(i);
      if (info_.Fields[i].Type == ftMemo || info_.Fields[i].Type == ftFmtMemo) sqlite3_bind_text(st, at, "", 0, SQLITE_STATIC);
      else sqlite3_bind_zeroblob(st, at, 0);
    }
}

void Table::InsertAnswerRow(const std::uint8_t* rec, const std::vector<std::optional<std::string>>& blobs) {
  sqlite3_stmt* st = insert_.get();
  ResetGuard g{st};
  int p = 1;
  if (HasSoftDelete(info_.Kind)) sqlite3_bind_int(st, p++, 0);
  BindAnswerRow(st, p, rec, blobs);
  int rc = sqlite3_step(st);
  if (rc != SQLITE_DONE) Fail(rc, DBIERR_WRITEERR);
}

void Table::Store() {
  if (!db_) OpenAnswerFile();
  if (!answer_) return;
  std::unique_ptr<Answer> a = std::move(answer_);
  const auto size = static_cast<std::size_t>(layout_.RecordSize());
  const bool own = sqlite3_get_autocommit(db_) != 0;
  static const std::vector<std::optional<std::string>> kNoBlobs;
  try {
    if (own) Exec("BEGIN");
    for (std::int64_t i = 0; i < a->count; ++i)
      InsertAnswerRow(a->recs.data() + static_cast<std::size_t>(i) * size,
                      has_blobs_ ? a->blobs[static_cast<std::size_t>(i)] : kNoBlobs);
    if (own) Exec("COMMIT");
  } catch (...) {
    // Keep the rows in memory; the file gets none of them.
    if (own) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_exec(db_, "DELETE FROM data", nullptr, nullptr, nullptr);
    answer_ = std::move(a);
    throw;
  }
}

std::int64_t Table::NextAutoInc(int field) {
  sqlite3_stmt* st = Cached("SELECT coalesce(max(" + ColumnName(field) + "), 0) + 1 FROM data");
  ResetGuard g{st};
  if (sqlite3_step(st) != SQLITE_ROW) Fail(sqlite3_errcode(db_), DBIERR_READERR);
  return sqlite3_column_int64(st, 0);
}

void Table::CheckDBaseUnique(const std::uint8_t* rec, std::int64_t rowid) {
  if (!HasSoftDelete(info_.Kind) || layout_.IsDeleted(rec)) return;
  for (const IndexDesc& ix : info_.Indexes) {
    if (!ix.Unique()) continue;
    std::string sql = "SELECT 1 FROM data WHERE \"zot$del\" = 0 AND \"zot$rec\" <> ?";
    for (std::size_t k = 0; k < ix.FieldNos.size(); ++k) {
      sql += " AND " + IndexColumn(ix, static_cast<int>(k), false);
      sql += layout_.IsBlank(rec, ix.FieldNos[k] - 1) ? " IS NULL" : " = ?";
    }
    sql += " LIMIT 1";
    // Variants are few (one per blank pattern); each compiles once.
    sqlite3_stmt* st = Cached(sql);
    ResetGuard g{st};
    int p = 1;
    sqlite3_bind_int64(st, p++, rowid);
    std::string tmp[16];
    for (std::size_t k = 0; k < ix.FieldNos.size(); ++k) {
      int i = ix.FieldNos[k] - 1;
      if (layout_.IsBlank(rec, i)) continue;
      TFieldType t = info_.Fields[i].Type;
      if (IsStringType(t)) {
        AnsiToUtf8(layout_.GetString(rec, i), tmp[k % 16]);
        sqlite3_bind_text(st, p++, tmp[k % 16].data(), static_cast<int>(tmp[k % 16].size()), SQLITE_STATIC);
      } else if (t == ftFloat || t == ftCurrency || t == ftBCD || t == ftDateTime) {
        sqlite3_bind_double(st, p++, layout_.GetFloat(rec, i));
      } else {
        sqlite3_bind_int64(st, p++, layout_.GetInt(rec, i));
      }
    }
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) DbiError(DBIERR_KEYVIOL, Ctx(path_));
    if (rc != SQLITE_DONE) Fail(rc, DBIERR_READERR);
  }
}

void Table::LockRecord(std::int64_t rowid, const Cursor* owner) {
  auto it = record_locks_.find(rowid);
  if (it != record_locks_.end()) {
    if (it->second == owner) return;
    DbiError(DBIERR_LOCKED, Ctx(path_));
  }
  if (lock_fd_ >= 0 && !OfdLock(lock_fd_, kRecordLockBase + rowid, F_WRLCK)) DbiError(DBIERR_LOCKED, Ctx(path_));
  record_locks_[rowid] = owner;
}

void Table::UnlockRecord(std::int64_t rowid, const Cursor* owner) {
  auto it = record_locks_.find(rowid);
  if (it == record_locks_.end() || it->second != owner) return;
  if (lock_fd_ >= 0) OfdLock(lock_fd_, kRecordLockBase + rowid, F_UNLCK);
  record_locks_.erase(it);
}

void Table::UnlockAll(const Cursor* owner) {
  for (auto it = record_locks_.begin(); it != record_locks_.end();) {
    if (it->second == owner) {
      if (lock_fd_ >= 0) OfdLock(lock_fd_, kRecordLockBase + it->first, F_UNLCK);
      it = record_locks_.erase(it);
    } else {
      ++it;
    }
  }
}

// ---------------------------------------------------------------------------
// Cursor

Cursor::Cursor(std::shared_ptr<Table> table, OpenMode mode) : table_(std::move(table)), mode_(mode) {
  rec_size_ = table_->Layout().RecordSize();
  anchor_.resize(rec_size_);
  scratch_.resize(rec_size_);
  binds_.resize(table_->Layout().FieldCount() + 2);
}

Cursor::~Cursor() {
  stmts_.clear();
  stage_stmts_.clear();
  table_->UnlockAll(this);
  table_->Release(mode_);
}

void Cursor::SetOrder(int index) {
  key_.clear();
  rowid_dir_ = 1;
  order_ = index;
  if (index >= 0) {
    const IndexDesc& ix = table_->Indexes().at(index);
    bool all = std::all_of(ix.Desc.begin(), ix.Desc.end(), [](bool d) { return d; });
    for (std::size_t k = 0; k < ix.FieldNos.size(); ++k) {
      int f = ix.FieldNos[k] - 1;
      bool text = IsStringType(Layout().Field(f).Type);
      key_.push_back({f, ix.CaseInsensitive() && text, ix.Desc[k] ? -1 : 1,
                      text ? CollationOf(ix.Order, ix.CaseInsensitive()) : TextCollation::Binary});
    }
    if (all) rowid_dir_ = -1;
  }
  ClearRange();
  stmts_.clear();
  stage_stmts_.clear();
  Invalidate();
}

void Cursor::SetShowDeleted(bool show) {
  if (show_deleted_ == show) return;
  show_deleted_ = show;
  stmts_.clear();
  stage_stmts_.clear();
  Invalidate();
}

void Cursor::SetFilter(std::function<bool(const std::uint8_t*)> filter) {
  filter_ = std::move(filter);
  Invalidate();
}

void Cursor::SetRange(const std::uint8_t* start, int startFields, bool startExclusive, const std::uint8_t* end,
                      int endFields, bool endExclusive) {
  range_on_ = true;
  range_start_.assign(start ? start : anchor_.data(), (start ? start : anchor_.data()) + rec_size_);
  range_end_.assign(end ? end : anchor_.data(), (end ? end : anchor_.data()) + rec_size_);
  range_start_fields_ = start ? std::min(startFields, KeyFieldCount()) : 0;
  range_end_fields_ = end ? std::min(endFields, KeyFieldCount()) : 0;
  range_start_excl_ = startExclusive;
  range_end_excl_ = endExclusive;
  Invalidate();
  state_ = State::Bof;
}

void Cursor::ClearRange() {
  range_on_ = false;
  range_start_fields_ = range_end_fields_ = 0;
  Invalidate();
}

int Cursor::OrderCompare(const std::uint8_t* a, const std::uint8_t* b, int fields, int partialLen) const {
  for (int k = 0; k < fields; ++k) {
    int c = Layout().CompareField(a, b, key_[k].field, key_[k].coll, k == fields - 1 ? partialLen : 0);
    if (c != 0) return c * key_[k].dir;
  }
  return 0;
}

bool Cursor::BeyondRange(const std::uint8_t* rec, int dir) const {
  if (!range_on_) return false;
  if (dir > 0) {
    if (range_end_fields_ == 0) return false;
    int c = OrderCompare(rec, range_end_.data(), range_end_fields_, 0);
    return c > 0 || (range_end_excl_ && c == 0);
  }
  if (range_start_fields_ == 0) return false;
  int c = OrderCompare(rec, range_start_.data(), range_start_fields_, 0);
  return c < 0 || (range_start_excl_ && c == 0);
}

bool Cursor::PassesRange(const std::uint8_t* rec, int) const {
  return !BeyondRange(rec, 1) && !BeyondRange(rec, -1);
}

std::string Cursor::BaseWhere() const {
  if (HasSoftDelete(table_->Kind()) && !show_deleted_) return "\"zot$del\" = 0";
  return {};
}

sqlite3_stmt* Cursor::StageStmt(const std::string& where, int dir) {
  std::string key = where;
  key += dir > 0 ? "|+" : "|-";
  auto it = stmts_.find(key);
  if (it != stmts_.end()) return it->second.get();
  std::string sql = "SELECT " + table_->SelectList() + " FROM data";
  if (!where.empty()) sql += " WHERE " + where;
  sql += " ORDER BY ";
  const IndexDesc* ix = order_ >= 0 ? &table_->Indexes()[order_] : nullptr;
  for (std::size_t k = 0; k < key_.size(); ++k) {
    std::string col = table_->ColumnName(key_[k].field) + CollationClause(key_[k].coll);
    sql += col + (key_[k].dir * dir > 0 ? ", " : " DESC, ");
  }
  (void)ix;
  sql += std::string("\"zot$rec\"") + (rowid_dir_ * dir > 0 ? "" : " DESC");
  return stmts_.emplace(key, Stmt(table_->Db(), sql)).first->second.get();
}

sqlite3_stmt* Cursor::StageStmtFor(int eq, int op, const std::uint8_t* anchor, int dir) {
  // The WHERE text of a stage depends only on the stage, the direction and
  // which of its leading key fields are blank in the anchor; repeated seeks
  // find their statement by that shape without writing the text again.
  // Shape bits: 0 the direction, 1-3 the operator, 8-55 the blank fields,
  // 56-63 the number of leading fields.
  std::uint64_t shape = 0;
  const bool keyed = eq <= 48;
  if (keyed) {
    for (int k = 0; k < eq; ++k)
      if (Layout().IsBlank(anchor, key_[k].field)) shape |= std::uint64_t{1} << (8 + k);
    shape |= (static_cast<std::uint64_t>(eq) << 56) | (static_cast<std::uint64_t>(op) << 1) | (dir > 0 ? 1u : 0u);
    auto it = stage_stmts_.find(shape);
    if (it != stage_stmts_.end()) return it->second;
  }
  std::string where = BaseWhere();
  auto add = [&](const std::string& c) {
    if (!where.empty()) where += " AND ";
    where += c;
  };
  auto col = [&](int k) { return table_->ColumnName(key_[k].field) + CollationClause(key_[k].coll); };
  for (int k = 0; k < eq; ++k) add(col(k) + (Layout().IsBlank(anchor, key_[k].field) ? " IS NULL" : " = ?"));
  switch (op) {
    case 1: add(col(eq) + " > ?"); break;
    case 2: add(col(eq) + " < ?"); break;
    case 3: add(col(eq) + " IS NOT NULL"); break;
    case 4: add(col(eq) + " IS NULL"); break;
    case 5: add(std::string("\"zot$rec\" ") + (dir * rowid_dir_ > 0 ? "> ?" : "< ?")); break;
    default: break;
  }
  sqlite3_stmt* st = StageStmt(where, dir);
  if (keyed) stage_stmts_.emplace(shape, st);
  return st;
}

void Cursor::Fetch(int dir, bool fromEdge, const std::uint8_t* anchor, std::int64_t anchorRowid, int keyFields,
                   bool inclusive, int limit, const Sink& sink) {
  // A stage is one seek: the leading key fields equal to the anchor's and the
  // next one strictly beyond it (or the rowid beyond, when all are equal).
  struct Stage {
    int eq;        // number of leading key fields that must equal the anchor
    int op;        // 0 none, 1 '>' , 2 '<', 3 IS NOT NULL, 4 IS NULL (on key field eq), 5 rowid
  };
  if (table_->answer_) {
    if (key_.empty()) {
      FetchAnswer(dir, fromEdge, anchorRowid, keyFields, inclusive, limit, sink);
      return;
    }
    table_->Store();
  }
  std::vector<Stage> stages;
  if (fromEdge && range_on_ && (dir > 0 ? range_start_fields_ : range_end_fields_) > 0) {
    anchor = dir > 0 ? range_start_.data() : range_end_.data();
    keyFields = dir > 0 ? range_start_fields_ : range_end_fields_;
    inclusive = !(dir > 0 ? range_start_excl_ : range_end_excl_);
    fromEdge = false;
    anchorRowid = -1;
  }
  if (fromEdge) {
    stages.push_back({0, 0});
  } else {
    bool full = keyFields < 0;
    int n = full ? KeyFieldCount() : keyFields;
    if (full) stages.push_back({n, 5});
    else if (inclusive) stages.push_back({n, 0});
    for (int m = n - 1; m >= 0; --m) {
      int e = dir * key_[m].dir;
      bool blank = Layout().IsBlank(anchor, key_[m].field);
      if (e > 0) stages.push_back({m, blank ? 3 : 1});
      else if (!blank) {
        stages.push_back({m, 2});
        stages.push_back({m, 4});
      }
    }
  }
  int produced = 0;
  for (const Stage& sg : stages) {
    sqlite3_stmt* st = StageStmtFor(sg.eq, sg.op, anchor, dir);
    ResetGuard g{st};
    // The parameters in the order of the WHERE text: the non-blank leading
    // key fields, then the field compared by '>' or '<'.
    int p = 1;
    auto bindField = [&](int i) {
      TFieldType t = Layout().Field(i).Type;
      if (IsStringType(t)) {
        std::string& b = binds_[p - 1];
        AnsiToUtf8(Layout().GetString(anchor, i), b);
        sqlite3_bind_text(st, p++, b.data(), static_cast<int>(b.size()), SQLITE_STATIC);
      } else if (t == ftFloat || t == ftCurrency || t == ftBCD || t == ftDateTime) {
        sqlite3_bind_double(st, p++, Layout().GetFloat(anchor, i));
      } else if (t == ftBytes || t == ftVarBytes) {
        sqlite3_bind_blob(st, p++, Layout().Data(anchor, i) + (t == ftVarBytes ? 2 : 0),
                          Layout().Field(i).Size, SQLITE_STATIC);
      } else {
        sqlite3_bind_int64(st, p++, Layout().GetInt(anchor, i));
      }
    };
    for (int k = 0; k < sg.eq; ++k)
      if (!Layout().IsBlank(anchor, key_[k].field)) bindField(key_[k].field);
    if (sg.op == 1 || sg.op == 2) bindField(key_[sg.eq].field);
    if (sg.op == 5) sqlite3_bind_int64(st, p++, anchorRowid);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      std::int64_t rowid;
      table_->ReadRow(st, scratch_.data(), rowid);
      if (BeyondRange(scratch_.data(), dir)) return;
      if (filter_ && !filter_(scratch_.data())) continue;
      if (!sink(scratch_.data(), rowid)) return;
      if (limit > 0 && ++produced >= limit) return;
    }
    if (rc != SQLITE_DONE) table_->Fail(rc, DBIERR_READERR);
  }
}

void Cursor::FetchAnswer(int dir, bool fromEdge, std::int64_t anchorRowid, int keyFields, bool inclusive, int limit,
                         const Sink& sink) {
  // The rows in physical order, as the SQL of Fetch would give them with no
  // key fields: from the edge, after the anchor row, or (a search on no key
  // fields) all of them when inclusive and none when not.
  const bool all = fromEdge || (keyFields >= 0 && inclusive);
  if (!all && !(keyFields < 0)) return;
  const bool up = dir * rowid_dir_ > 0;
  const std::int64_t count = table_->answer_->count;
  std::int64_t r = up ? (all ? 1 : std::max<std::int64_t>(anchorRowid + 1, 1))
                      : (all ? count : std::min<std::int64_t>(anchorRowid - 1, count));
  const bool soft = HasSoftDelete(table_->Kind()) && !show_deleted_;
  int produced = 0;
  for (; r >= 1 && r <= count; r += up ? 1 : -1) {
    const Table::Answer* a = table_->answer_.get();
    if (!a) break;  // written into the file meanwhile (a filter's doing): the rest is not ours to give
    std::memcpy(scratch_.data(), a->recs.data() + static_cast<std::size_t>(r - 1) * rec_size_, rec_size_);
    if (soft && Layout().IsDeleted(scratch_.data())) continue;
    if (BeyondRange(scratch_.data(), dir)) return;
    if (filter_ && !filter_(scratch_.data())) continue;
    if (!sink(scratch_.data(), r)) return;
    if (limit > 0 && ++produced >= limit) return;
  }
}

void Cursor::Anchor(const std::uint8_t* rec, std::int64_t rowid) {
  if (rec != anchor_.data()) std::memcpy(anchor_.data(), rec, rec_size_);
  anchor_rowid_ = rowid;
  state_ = State::OnRecord;
}

void Cursor::HoldCurrent() {
  batch_.resize(std::max<std::size_t>(batch_.size(), rec_size_));
  batch_rowids_.resize(std::max<std::size_t>(batch_rowids_.size(), 1));
  std::memcpy(BatchRec(0), anchor_.data(), rec_size_);
  batch_rowids_[0] = anchor_rowid_;
  batch_count_ = 1;
  batch_pos_ = 0;
  batch_gen_ = table_->Generation();
  batch_end_[0] = batch_end_[1] = false;
  batch_limit_ = 8;
}

void Cursor::SetToBegin() {
  state_ = State::Bof;
  batch_limit_ = 8;
  if (BatchValid() && batch_end_[0]) {
    batch_pos_ = -1;
    return;
  }
  Invalidate();
}

void Cursor::SetToEnd() {
  state_ = State::Eof;
  batch_limit_ = 8;
  if (BatchValid() && batch_end_[1]) {
    batch_pos_ = batch_count_;
    return;
  }
  Invalidate();
}

DBIResult Cursor::Move(int dir, std::uint8_t* rec) {
  const DBIResult edge = dir > 0 ? DBIERR_EOF : DBIERR_BOF;
  if (const Table::Answer* a = table_->answer_.get(); a && key_.empty() && !filter_ && !range_on_) {
    // An answer in memory in physical order: the next row is the next image.
    std::int64_t r;
    if (state_ == State::Bof) r = dir > 0 ? 1 : 0;
    else if (state_ == State::Eof) r = dir > 0 ? a->count + 1 : a->count;
    else r = anchor_rowid_ + dir;  // on a record, or the crack where it was
    if (r < 1 || r > a->count) {
      state_ = dir > 0 ? State::Eof : State::Bof;
      Invalidate();
      return edge;
    }
    Anchor(a->recs.data() + static_cast<std::size_t>(r - 1) * rec_size_, r);
    Invalidate();
    if (rec) std::memcpy(rec, anchor_.data(), rec_size_);
    return DBIERR_NONE;
  }
  if (BatchValid() && (state_ == State::OnRecord || (state_ == State::Bof && dir > 0 && batch_pos_ == -1) ||
                       (state_ == State::Eof && dir < 0 && batch_pos_ == batch_count_))) {
    int np = batch_pos_ + dir;
    if (np >= 0 && np < batch_count_) {
      batch_pos_ = np;
      Anchor(BatchRec(np), batch_rowids_[np]);
      if (rec) std::memcpy(rec, anchor_.data(), rec_size_);
      return DBIERR_NONE;
    }
    if (batch_end_[dir > 0 ? 1 : 0]) {
      state_ = dir > 0 ? State::Eof : State::Bof;
      batch_pos_ = dir > 0 ? batch_count_ : -1;
      return edge;
    }
  }
  if ((state_ == State::Bof && dir < 0) || (state_ == State::Eof && dir > 0)) return edge;
  bool fromEdge = state_ == State::Bof || state_ == State::Eof;
  bool keepCurrent = state_ == State::OnRecord;
  int limit = batch_limit_;
  if (batch_limit_ < kMaxBatch) batch_limit_ *= 2;
  batch_.resize(static_cast<std::size_t>(limit + 1) * rec_size_);
  batch_rowids_.resize(limit + 1);
  int count = 0;
  int first = keepCurrent && dir > 0 ? 1 : 0;
  Fetch(dir, fromEdge, anchor_.data(), anchor_rowid_, -1, false, limit,
        [&](const std::uint8_t* r, std::int64_t rowid) {
          std::memcpy(BatchRec(first + count), r, rec_size_);
          batch_rowids_[first + count] = rowid;
          ++count;
          return true;
        });
  if (count == 0) {
    if (keepCurrent) {
      // Keep the current record as a one-row batch that knows its edge.
      std::memcpy(BatchRec(0), anchor_.data(), rec_size_);
      batch_rowids_[0] = anchor_rowid_;
      batch_count_ = 1;
      batch_gen_ = table_->Generation();
      batch_end_[dir > 0 ? 1 : 0] = true;
      batch_end_[dir > 0 ? 0 : 1] = false;
      batch_pos_ = dir > 0 ? 1 : -1;
    } else {
      Invalidate();
    }
    state_ = dir > 0 ? State::Eof : State::Bof;
    return edge;
  }
  if (dir > 0) {
    if (keepCurrent) {
      std::memcpy(BatchRec(0), anchor_.data(), rec_size_);
      batch_rowids_[0] = anchor_rowid_;
    }
    batch_count_ = first + count;
    batch_pos_ = first;
  } else {
    // Rows came in backward order: reverse them into ascending order.
    for (int i = 0, j = count - 1; i < j; ++i, --j) {
      std::swap_ranges(BatchRec(i), BatchRec(i) + rec_size_, BatchRec(j));
      std::swap(batch_rowids_[i], batch_rowids_[j]);
    }
    if (keepCurrent) {
      std::memcpy(BatchRec(count), anchor_.data(), rec_size_);
      batch_rowids_[count] = anchor_rowid_;
    }
    batch_count_ = count + (keepCurrent ? 1 : 0);
    batch_pos_ = count - 1;
  }
  batch_gen_ = table_->Generation();
  batch_end_[dir > 0 ? 1 : 0] = count < limit;
  batch_end_[dir > 0 ? 0 : 1] = fromEdge;
  Anchor(BatchRec(batch_pos_), batch_rowids_[batch_pos_]);
  if (rec) std::memcpy(rec, anchor_.data(), rec_size_);
  return DBIERR_NONE;
}

DBIResult Cursor::Next(std::uint8_t* rec) { return Move(1, rec); }
DBIResult Cursor::Prior(std::uint8_t* rec) { return Move(-1, rec); }

DBIResult Cursor::SetToRowId(std::int64_t rowid) {
  std::int64_t id = rowid;
  if (const Table::Answer* a = table_->answer_.get()) {
    if (rowid < 1 || rowid > a->count) return DBIERR_RECNOTFOUND;
    std::memcpy(scratch_.data(), a->recs.data() + static_cast<std::size_t>(rowid - 1) * rec_size_, rec_size_);
  } else {
    sqlite3_stmt* st = table_->by_rowid_.get();
    ResetGuard g{st};
    sqlite3_bind_int64(st, 1, rowid);
    int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) return DBIERR_RECNOTFOUND;
    if (rc != SQLITE_ROW) table_->Fail(rc, DBIERR_READERR);
    table_->ReadRow(st, scratch_.data(), id);
  }
  if ((Layout().IsDeleted(scratch_.data()) && !show_deleted_) || !PassesRange(scratch_.data(), 0) ||
      (filter_ && !filter_(scratch_.data())))
    return DBIERR_RECNOTFOUND;
  Anchor(scratch_.data(), id);
  HoldCurrent();
  return DBIERR_NONE;
}

DBIResult Cursor::SetToReadRow(const std::uint8_t* rec, std::int64_t rowid) {
  const Table& t = *table_;
  if ((t.exclusive_count_ == 0 && t.tx_depth_ == 0) || t.answer_ || filter_ || range_on_ ||
      (Layout().IsDeleted(rec) && !show_deleted_))
    return SetToRowId(rowid);
  Anchor(rec, rowid);
  HoldCurrent();
  return DBIERR_NONE;
}

DBIResult Cursor::Current(std::uint8_t* rec) {
  if (state_ != State::OnRecord) return state_ == State::Bof ? DBIERR_BOF : (state_ == State::Eof ? DBIERR_EOF : DBIERR_NOCURRREC);
  if (BatchValid() && batch_pos_ >= 0 && batch_pos_ < batch_count_ && batch_rowids_[batch_pos_] == anchor_rowid_) {
    if (rec) std::memcpy(rec, anchor_.data(), rec_size_);
    return DBIERR_NONE;
  }
  std::int64_t id = anchor_rowid_;
  DBIResult r = SetToRowId(id);
  if (r != DBIERR_NONE) {
    state_ = State::Crack;
    return r;
  }
  if (rec) std::memcpy(rec, anchor_.data(), rec_size_);
  return DBIERR_NONE;
}

DBIResult Cursor::SetToRecord(const std::uint8_t* rec, std::int64_t rowid) {
  if (SetToRowId(rowid) == DBIERR_NONE) return DBIERR_NONE;
  std::memcpy(anchor_.data(), rec, rec_size_);
  anchor_rowid_ = rowid;
  state_ = State::Crack;
  Invalidate();
  return DBIERR_RECNOTFOUND;
}

std::int64_t Cursor::SeqNo() {
  if (state_ != State::OnRecord) return -1;
  std::int64_t n = 1;
  std::vector<std::uint8_t> keep(anchor_);
  Fetch(-1, false, keep.data(), anchor_rowid_, -1, false, 0, [&](const std::uint8_t*, std::int64_t) {
    ++n;
    return true;
  });
  return n;
}

DBIResult Cursor::SetToSeqNo(std::int64_t seq) {
  if (seq < 1) return DBIERR_BOF;
  SetToBegin();
  DBIResult r = DBIERR_NONE;
  for (std::int64_t i = 0; i < seq && r == DBIERR_NONE; ++i) r = Next(nullptr);
  return r;
}

DBIResult Cursor::Seek(const std::uint8_t* key, int fields, int partialLen, SeekMode mode, std::uint8_t* rec) {
  fields = std::min(fields, KeyFieldCount());
  bool found = false;
  std::int64_t id = 0;
  Fetch(1, false, key, -1, fields, mode != SeekMode::After, 1, [&](const std::uint8_t* r, std::int64_t rowid) {
    std::memcpy(anchor_.data(), r, rec_size_);
    id = rowid;
    found = true;
    return false;
  });
  Invalidate();
  batch_limit_ = 8;
  if (!found) {
    state_ = State::Eof;
    return mode == SeekMode::Exact ? DBIERR_RECNOTFOUND : DBIERR_EOF;
  }
  Anchor(anchor_.data(), id);
  if (mode == SeekMode::Exact && OrderCompare(anchor_.data(), key, fields, partialLen) != 0) {
    state_ = State::Crack;
    return DBIERR_RECNOTFOUND;
  }
  HoldCurrent();
  if (rec) std::memcpy(rec, anchor_.data(), rec_size_);
  return DBIERR_NONE;
}

void Cursor::ScanRows(const std::function<bool(const std::uint8_t*, std::int64_t)>& sink) {
  if (table_->answer_) table_->Store();
  const bool up = rowid_dir_ > 0;
  // Under a key no WHERE text can take (StageStmt's keys are WHERE texts).
  const std::string cacheKey = up ? "\x01scan|+" : "\x01scan|-";
  auto it = stmts_.find(cacheKey);
  if (it == stmts_.end()) {
    std::string sql = "SELECT " + table_->SelectList() + " FROM data";
    if (std::string where = BaseWhere(); !where.empty()) sql += " WHERE " + where;
    sql += up ? " ORDER BY \"zot$rec\"" : " ORDER BY \"zot$rec\" DESC";
    it = stmts_.emplace(cacheKey, Stmt(table_->Db(), sql)).first;
  }
  sqlite3_stmt* st = it->second.get();
  ResetGuard g{st};
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    std::int64_t rowid;
    table_->ReadRow(st, scratch_.data(), rowid);
    if (!PassesRange(scratch_.data(), 0) || (filter_ && !filter_(scratch_.data()))) continue;
    if (!sink(scratch_.data(), rowid)) return;
  }
  if (rc != SQLITE_DONE) table_->Fail(rc, DBIERR_READERR);
}

std::int64_t Cursor::Insert(std::uint8_t* rec, const std::vector<std::optional<std::string>>* blobs) {
  Table& t = *table_;
  // Blank auto-increment fields get a value for the record check here, and
  // their final value inside the write transaction below: another process
  // may append between the two, and only the value taken under the write
  // lock is unique.
  std::vector<int> autoIncs;
  for (int i = 0; i < Layout().FieldCount(); ++i)
    if (Layout().Field(i).Type == ftAutoInc && Layout().IsBlank(rec, i)) {
      autoIncs.push_back(i);
      Layout().PutInt(rec, i, t.NextAutoInc(i));
    }
  if (hooks_ && hooks_->CheckRecord) hooks_->CheckRecord(rec);
  std::vector<std::optional<std::string>> eff = t.EffectiveBlobs(rec, blobs);
  blobs = &eff;
  t.BeginWrite();
  std::int64_t rowid = 0;
  try {
    for (int i : autoIncs) Layout().PutInt(rec, i, t.NextAutoInc(i));
    t.CheckDBaseUnique(rec, -1);
    sqlite3_stmt* st = t.insert_.get();
    ResetGuard g{st};
    int p = 1;
    if (HasSoftDelete(t.Kind())) sqlite3_bind_int(st, p++, Layout().IsDeleted(rec) ? 1 : 0);
    t.BindRecord(st, p, rec, blobs, true);
    int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE) t.Fail(rc, DBIERR_WRITEERR);
    rowid = sqlite3_last_insert_rowid(t.db_);
  } catch (...) {
    t.EndWrite(false);
    throw;
  }
  t.EndWrite(true);
  // Blob columns carry only their blank flag in the record.
  for (int i = 0; i < Layout().FieldCount(); ++i)
    if (IsBlobType(Layout().Field(i).Type)) {
      bool has = blobs && static_cast<std::size_t>(i) < blobs->size() && (*blobs)[i] && !(*blobs)[i]->empty();
      Layout().SetBlank(rec, i, !has);
    }
  Anchor(rec, rowid);
  HoldCurrent();
  return rowid;
}

void Cursor::Modify(std::uint8_t* rec, const std::vector<std::optional<std::string>>* blobs) {
  if (state_ != State::OnRecord) DbiError(DBIERR_NOCURRREC, Ctx(table_->Path()));
  if (hooks_ && hooks_->CheckRecord) hooks_->CheckRecord(rec);
  Table& t = *table_;
  std::vector<std::optional<std::string>> eff = t.EffectiveBlobs(rec, blobs);
  blobs = &eff;
  // The record as this cursor holds it is the stored one when nothing was
  // written since it was read and nobody else can write the file (opened
  // exclusively, or read inside this process's write transaction): if the
  // indexed fields keep their values, the other fields are all that change.
  sqlite3_stmt* rest = nullptr;
  if ((t.exclusive_count_ > 0 || t.tx_depth_ > 0) && batch_gen_ == t.generation_ && !t.answer_ && (rest = t.RestUpdate())) {
    for (int i : t.indexed_fields_)
      if (Layout().IsBlank(rec, i) != Layout().IsBlank(anchor_.data(), i) ||
          std::memcmp(Layout().Data(rec, i), Layout().Data(anchor_.data(), i),
                      static_cast<std::size_t>(Layout().Field(i).Length)) != 0) {
        rest = nullptr;
        break;
      }
  }
  t.BeginWrite();
  try {
    t.CheckDBaseUnique(rec, anchor_rowid_);
    if (t.update_) {
      sqlite3_stmt* st = rest ? rest : t.update_.get();
      ResetGuard g{st};
      t.BindRecord(st, 1, rec, nullptr, false, rest ? &t.rest_fields_ : nullptr);
      int p = sqlite3_bind_parameter_count(st);
      sqlite3_bind_int64(st, p, anchor_rowid_);
      int rc = sqlite3_step(st);
      if (rc != SQLITE_DONE) t.Fail(rc, DBIERR_WRITEERR);
    }
    if (blobs) {
      for (std::size_t i = 0; i < blobs->size(); ++i) {
        if (!(*blobs)[i] || !IsBlobType(Layout().Field(static_cast<int>(i)).Type)) continue;
        Stmt& w = t.blob_write_[i];
        if (!w) w = Stmt(t.db_, "UPDATE data SET " + t.ColumnName(static_cast<int>(i)) + " = ? WHERE \"zot$rec\" = ?");
        ResetGuard g{w.get()};
        const std::string& b = *(*blobs)[i];
        if (b.empty()) sqlite3_bind_null(w.get(), 1);
        else if (Layout().Field(static_cast<int>(i)).Type == ftMemo || Layout().Field(static_cast<int>(i)).Type == ftFmtMemo) {
          AnsiToUtf8(b, t.scratch_[i]);
          sqlite3_bind_text(w.get(), 1, t.scratch_[i].data(), static_cast<int>(t.scratch_[i].size()), SQLITE_STATIC);
        } else {
          sqlite3_bind_blob(w.get(), 1, b.data(), static_cast<int>(b.size()), SQLITE_STATIC);
        }
        sqlite3_bind_int64(w.get(), 2, anchor_rowid_);
        int rc = sqlite3_step(w.get());
        if (rc != SQLITE_DONE) t.Fail(rc, DBIERR_WRITEERR);
        Layout().SetBlank(rec, static_cast<int>(i), b.empty());
      }
    }
  } catch (...) {
    t.EndWrite(false);
    throw;
  }
  t.EndWrite(true);
  Anchor(rec, anchor_rowid_);
  HoldCurrent();
}

void Cursor::Delete() {
  if (state_ != State::OnRecord) DbiError(DBIERR_NOCURRREC, Ctx(table_->Path()));
  Table& t = *table_;
  bool soft = HasSoftDelete(t.Kind());
  t.BeginWrite();
  try {
    sqlite3_stmt* st = soft ? t.softdel_.get() : t.delete_.get();
    ResetGuard g{st};
    sqlite3_bind_int64(st, 1, anchor_rowid_);
    int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE) t.Fail(rc, DBIERR_WRITEERR);
  } catch (...) {
    t.EndWrite(false);
    throw;
  }
  t.EndWrite(true);
  t.UnlockRecord(anchor_rowid_, this);
  Invalidate();
  if (soft) Layout().SetDeleted(anchor_.data(), true);
  if (!(soft && show_deleted_)) state_ = State::Crack;
}

void Cursor::Undelete() {
  if (state_ != State::OnRecord) DbiError(DBIERR_NOCURRREC, Ctx(table_->Path()));
  Table& t = *table_;
  if (!HasSoftDelete(t.Kind())) DbiError(DBIERR_NA, Ctx(t.Path()));
  std::memcpy(scratch_.data(), anchor_.data(), rec_size_);
  Layout().SetDeleted(scratch_.data(), false);
  t.BeginWrite();
  try {
    t.CheckDBaseUnique(scratch_.data(), anchor_rowid_);
    sqlite3_stmt* st = t.undelete_.get();
    ResetGuard g{st};
    sqlite3_bind_int64(st, 1, anchor_rowid_);
    int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE) t.Fail(rc, DBIERR_WRITEERR);
  } catch (...) {
    t.EndWrite(false);
    throw;
  }
  t.EndWrite(true);
  Invalidate();
  Layout().SetDeleted(anchor_.data(), false);
}

void Cursor::LockCurrent() {
  if (state_ != State::OnRecord) DbiError(DBIERR_NOCURRREC, Ctx(table_->Path()));
  table_->LockRecord(anchor_rowid_, this);
}

void Cursor::UnlockCurrent() {
  if (state_ == State::OnRecord || state_ == State::Crack) table_->UnlockRecord(anchor_rowid_, this);
}

std::int64_t Cursor::RecordCount() { return table_->PhysicalCount(); }

std::int64_t Cursor::ExactRecordCount() {
  if (!filter_ && !range_on_) {
    bool live = HasSoftDelete(table_->Kind()) && !show_deleted_;
    if (!live || table_->answer_) return table_->PhysicalCount();  // answers have no deleted rows
    sqlite3_stmt* st = table_->count_live_.get();
    ResetGuard g{st};
    int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW) table_->Fail(rc, DBIERR_READERR);
    return sqlite3_column_int64(st, 0);
  }
  std::int64_t n = 0;
  Fetch(1, true, anchor_.data(), 0, -1, false, 0, [&](const std::uint8_t*, std::int64_t) {
    ++n;
    return true;
  });
  return n;
}

void Cursor::CaptureBlobs(std::uint8_t* rec) {
  if (state_ != State::OnRecord) return;
  std::lock_guard<std::recursive_mutex> lock(g_registry_mutex);
  std::string value;
  for (int i = 0; i < Layout().FieldCount(); ++i) {
    if (!IsBlobType(Layout().Field(i).Type)) continue;
    std::uint64_t ref = Table::kBlobBlankRef;
    if (ReadBlob(anchor_rowid_, i, value) && !value.empty()) {
      // Equal values get equal references, so equal images stay equal.
      ref = std::hash<std::string_view>{}(value) | (std::uint64_t{1} << 63);
      auto& store = BlobStore();
      for (;; ++ref) {
        auto it = store.find(ref);
        if (it == store.end()) {
          store.emplace(ref, BlobEntry{value, {table_.get()}});
          break;
        }
        if (it->second.value == value) {
          auto& o = it->second.owners;
          if (std::find(o.begin(), o.end(), table_.get()) == o.end()) o.push_back(table_.get());
          break;
        }
      }
      table_->captured_blobs_ = true;
    }
    Layout().SetBlank(rec, i, ref == Table::kBlobBlankRef);  // (zeroes the slot of a blank field)
    std::memcpy(Layout().Data(rec, i), &ref, 8);
  }
}

bool Table::BlobByRef(std::uint64_t ref, std::string& out) {
  out.clear();
  if (ref == kBlobBlankRef) return true;
  std::lock_guard<std::recursive_mutex> lock(g_registry_mutex);
  auto it = BlobStore().find(ref);
  if (it == BlobStore().end()) return false;
  out = it->second.value;
  return true;
}

std::vector<std::optional<std::string>> Table::EffectiveBlobs(
    const std::uint8_t* rec, const std::vector<std::optional<std::string>>* blobs) const {
  std::vector<std::optional<std::string>> eff;
  for (int i = 0; i < layout_.FieldCount(); ++i) {
    if (!IsBlobType(info_.Fields[i].Type)) continue;
    if (eff.empty()) eff.resize(info_.Fields.size());
    if (blobs && static_cast<std::size_t>(i) < blobs->size() && (*blobs)[i]) {
      eff[i] = (*blobs)[i];
      continue;
    }
    std::uint64_t ref = 0;
    std::memcpy(&ref, layout_.Data(rec, i), 8);
    if (ref == 0) continue;
    std::string v;
    if (!BlobByRef(ref, v)) DbiError(DBIERR_INVALIDPARAM, Ctx(path_) + "\nBlob value of a closed table: " + info_.Fields[i].Name);
    eff[i] = std::move(v);
  }
  return eff;
}

bool Cursor::ReadBlob(std::int64_t rowid, int field, std::string& out) {
  Table& t = *table_;
  if (const Table::Answer* a = t.answer_.get()) {
    out.clear();
    if (rowid < 1 || rowid > a->count || !t.has_blobs_) return false;
    const std::optional<std::string>& b = a->blobs[static_cast<std::size_t>(rowid - 1)][field];
    if (!b) return false;
    out = *b;
    return true;
  }
  Stmt& r = t.blob_read_[field];
  if (!r) r = Stmt(t.db_, "SELECT " + t.ColumnName(field) + " FROM data WHERE \"zot$rec\" = ?");
  ResetGuard g{r.get()};
  sqlite3_bind_int64(r.get(), 1, rowid);
  int rc = sqlite3_step(r.get());
  out.clear();
  if (rc == SQLITE_DONE) return false;
  if (rc != SQLITE_ROW) t.Fail(rc, DBIERR_READERR);
  if (sqlite3_column_type(r.get(), 0) == SQLITE_NULL) return false;
  if (Layout().Field(field).Type == ftMemo || Layout().Field(field).Type == ftFmtMemo) {
    auto s = reinterpret_cast<const char*>(sqlite3_column_text(r.get(), 0));
    out = Utf8ToAnsiString(std::string_view(s ? s : "", sqlite3_column_bytes(r.get(), 0)));
  } else {
    auto b = static_cast<const char*>(sqlite3_column_blob(r.get(), 0));
    out.assign(b ? b : "", sqlite3_column_bytes(r.get(), 0));
  }
  return true;
}


// ---------------------------------------------------------------------------
// Bulk append of another table's rows (batch moves between table files)

std::int64_t Table::AppendRowsOf(Cursor& source, const std::vector<int>& from, bool sourceStill) {
  Table& src = source.GetTable();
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
      order += src.ColumnName(source.KeyField(k)) + CollationClause(source.KeyCollation(k)) +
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

void Table::DetachSources() {
  if (attached_.empty() || !db_ || !sqlite3_get_autocommit(db_)) return;
  std::vector<std::string> left;
  for (const std::string& a : attached_)
    if (sqlite3_exec(db_, ("DETACH \"" + a + "\"").c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) left.push_back(a);
  attached_ = std::move(left);
}

bool Table::HoldSnapshot() {
  if (snapshot_db_) return true;
  if (temporary_ || answer_ || !db_ || tx_depth_ > 0) return false;
  Flush();
  if (!sqlite3_get_autocommit(db_)) return false;
  // A reader of its own: the table's connection stays free for the
  // transactions it joins (which write nothing into the file meanwhile).
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_busy_handler(db, &Table::BusyWait, this);
    rc = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  }
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = db ? sqlite3_errmsg(db) : "";
    sqlite3_close_v2(db);
    DbiError(MapRc(rc, DBIERR_READERR), Ctx(path_) + "\n" + msg, rc);
  }
  snapshot_db_ = db;
  return true;
}

void Table::ReleaseSnapshot() {
  if (!snapshot_db_) return;
  sqlite3_exec(snapshot_db_, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close_v2(snapshot_db_);
  snapshot_db_ = nullptr;
}

}  // namespace dbe
