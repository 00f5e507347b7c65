// Table files and cursors over SQLite. A table file holds the rows in the
// table "data" (rowid "zot$rec" is the physical record number, "zot$del" the
// soft-delete flag of dBASE tables), its definitions in "zot_table",
// "zot_fields" and "zot_indexes", and one SQLite index per table index
// (docs/db-storage.md). Cursors (cursor.cpp) read rows in batches through
// prepared statements that seek on the index; nothing is compiled per record.
#include "platform/db/engine.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>
#include <mutex>
#include <thread>

#include "platform/db/engine_p.h"
#include "platform/db/sqlexec.h"
#include "platform/db/sqlfuncs_p.h"
#include "platform/db/writequeue_p.h"

namespace dbe {

namespace {

constexpr int kAppId = 0x5A4F5444;  // "ZOTD"
constexpr int kFormatVersion = 1;
// The index of a dBASE table's deleted rows: no table index (zot_indexes
// does not list it), only what tells in one probe whether the file holds a
// deleted row (Cursor::Fetch). Files made before have none.
constexpr const char* kDeletedIndexSql =
    "CREATE INDEX zot_deleted ON data(\"zot$del\") WHERE \"zot$del\" IS NOT 0";
// Byte ranges of the open-file-description locks on the table file, far
// above the bytes SQLite locks (1 GiB and the 510 bytes after it).
constexpr off_t kTableLockByte = off_t{1} << 50;
constexpr off_t kRecordLockBase = off_t{1} << 51;
// Held by a process closing the table while it decides whether it is the
// last opener (and then puts the file back into rollback-journal mode).
constexpr off_t kCloseLockByte = kTableLockByte + 1;
// An exclusive table commits its open write transaction after this many
// writes (and at Flush and close): bulk loads commit seldom, and a crash
// loses at most this much of an exclusive run.
constexpr int kLazyCommitWrites = 100000;

}  // namespace

// The registry of open tables, its mutex and the shared blob store are made
// once and never destroyed: a table may still be open under a static owner
// (a form, a data module) when the program exits, and its cursor and table
// are then released after every function-local static of this file would be
// gone. Leaving them alive gives the shutdown a defined order: tables first,
// the process's memory last.
std::recursive_mutex& g_registry_mutex = *new std::recursive_mutex;

namespace {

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
  RegisterBcdKey(db);
}

std::unordered_map<std::uint64_t, BlobEntry>& BlobStore() {
  static auto* s = new std::unordered_map<std::uint64_t, BlobEntry>;  // never destroyed: see Registry
  return *s;
}

namespace {

void DropBlobOwner(const Table* t) {
  auto& store = BlobStore();
  for (auto it = store.begin(); it != store.end();) {
    auto& o = it->second.owners;
    o.erase(std::remove(o.begin(), o.end(), t), o.end());
    it = o.empty() ? store.erase(it) : std::next(it);
  }
}

}  // namespace

DBIResult MapRc(sqlite3* db, int rc, DBIResult fallback) {
  // A write the system refused for want of space (a quota's too) that
  // SQLite reports as an I/O error.
  if ((rc & 0xFF) == SQLITE_IOERR && db) {
    const int err = sqlite3_system_errno(db);
    if (err == ENOSPC || err == EDQUOT) return DBIERR_NODISKSPACE;
  }
  return MapRc(rc, fallback);
}

DBIResult MapRc(int rc, DBIResult fallback) {
  switch (rc & 0xFF) {
    case SQLITE_CONSTRAINT: return DBIERR_KEYVIOL;
    case SQLITE_BUSY: case SQLITE_LOCKED: return DBIERR_FILELOCKED;
    case SQLITE_READONLY: return DBIERR_TABLEREADONLY;
    case SQLITE_CORRUPT: return DBIERR_FILECORRUPT;
    case SQLITE_NOTADB: return DBIERR_HEADERCORRUPT;
    case SQLITE_FULL: return DBIERR_NODISKSPACE;
    case SQLITE_TOOBIG: return DBIERR_VALUETOOBIG;
    case SQLITE_IOERR: return DBIERR_WRITEERR;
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

// Whether a process other than the holder of `fd` has the table open (holds
// a lock on its lock byte); asked without taking anything.
bool OtherOpener(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kTableLockByte;
  fl.l_len = 1;
  return fcntl(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type != F_UNLCK;
}

// Whether another process holds one of SQLite's locks on the file (its
// shared-lock bytes above 1 GiB): a connection of this process never shows
// here, its locks being the process's own.
bool OtherProcessReads(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0x40000000;
  fl.l_len = 512;
  return fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

// True for the file systems of a local disk or memory; a file server's
// (NFS, SMB, FUSE mounts and anything not listed) answers false.
bool OnLocalFileSystem(int fd) {
  struct statfs fs {};
  if (fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53UL:      // ext2/3/4
    case 0x58465342UL:  // xfs
    case 0x9123683EUL:  // btrfs
    case 0x01021994UL:  // tmpfs
    case 0xF2F52010UL:  // f2fs
    case 0x794C7630UL:  // overlayfs
      return true;
    default:
      return false;
  }
}

std::string FileKey(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {};
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

bool PathExists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// The journal mode an SQLite file's header gives: 1 rollback journal, 2
// write-ahead log, 0 no SQLite file (or unreadable).
int HeaderJournalMode(int fd) {
  unsigned char h[20];
  if (pread(fd, h, sizeof h, 0) != static_cast<ssize_t>(sizeof h)) return 0;
  if (std::memcmp(h, "SQLite format 3", 16) != 0) return 0;
  return h[18] == h[19] && (h[18] == 1 || h[18] == 2) ? h[18] : 0;
}

// Whether `fd` holds an SQLite file; if so, its application id into `app`.
bool ReadSqliteAppId(int fd, std::uint32_t& app) {
  unsigned char h[72];
  if (fd < 0 || pread(fd, h, sizeof h, 0) != static_cast<ssize_t>(sizeof h)) return false;
  if (std::memcmp(h, "SQLite format 3", 16) != 0) return false;
  app = (std::uint32_t{h[68]} << 24) | (std::uint32_t{h[69]} << 16) | (std::uint32_t{h[70]} << 8) |
        std::uint32_t{h[71]};
  return true;
}

// An SQLite file that is not a table file of ours (no application id).
bool ForeignSqliteFile(int fd) {
  std::uint32_t app = 0;
  return ReadSqliteAppId(fd, app) && app != static_cast<std::uint32_t>(kAppId);
}

// Steps a journal_mode pragma: whether the mode it gives is the write-ahead log.
bool StepsToWal(sqlite3_stmt* st) {
  if (!st || sqlite3_step(st) != SQLITE_ROW) return false;
  auto mode = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  return mode && std::string_view(mode) == "wal";
}

// Runs a journal_mode pragma once, without raising (see StepsToWal).
bool PragmaGivesWal(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  const bool wal = sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && StepsToWal(st);
  sqlite3_finalize(st);
  return wal;
}

void RemoveSideFiles(const std::string& path) {
  for (const char* side : {"-journal", "-wal", "-shm"}) std::remove((path + side).c_str());
}

// A table file of ours: an SQLite file with our application id.
bool OurTableFile(int fd) {
  std::uint32_t app = 0;
  return ReadSqliteAppId(fd, app) && app == static_cast<std::uint32_t>(kAppId);
}

// The log identity of a table file (zot_log): a random id given when the
// file starts writing ahead, and the generation of its log, one up each
// time the log starts anew. A file made before has none.
struct LogMark {
  bool has = false;
  std::string id;
  std::int64_t gen = 0;
  bool operator==(const LogMark& o) const { return has == o.has && id == o.id && gen == o.gen; }
};

// The mark a connection to `path` reads (with whatever log lies beside it);
// nothing when the file cannot be read. It never copies a log into the
// file (no checkpoint at its close).
std::optional<LogMark> ReadLogMark(const std::string& path, bool readOnly) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE, nullptr) !=
      SQLITE_OK) {
    sqlite3_close(db);
    return std::nullopt;
  }
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_busy_timeout(db, 2000);
  std::optional<LogMark> out;
  if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT id, gen FROM zot_log", -1, &st, nullptr) != SQLITE_OK) {
      out = LogMark{};  // no such table
    } else {
      const int rc = sqlite3_step(st);
      LogMark m;
      if (rc == SQLITE_ROW) {
        m.has = true;
        if (auto p = static_cast<const char*>(sqlite3_column_blob(st, 0)))
          m.id.assign(p, static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
        m.gen = sqlite3_column_int64(st, 1);
      }
      if (rc == SQLITE_ROW || rc == SQLITE_DONE) out = m;
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

// Where a log waits while its file is read without it (kept there by a
// process killed meanwhile; the next check puts it back).
std::string LogCheckName(const std::string& path) { return path + "-wal.zot-check"; }

// Whether the log beside table file `path` was written for it: the file
// alone and the file read through the log must carry the same identity,
// the log at most one generation on (a log that started anew since the
// file last took in all of it). Called with the table's lock held against
// every opener; the log is set aside while the file is read alone.
bool LogIsOwn(const std::string& path) {
  const std::string wal = path + "-wal", shm = path + "-shm", aside = LogCheckName(path);
  if (std::rename(wal.c_str(), aside.c_str()) != 0) return true;  // nothing to tell it by
  std::remove(shm.c_str());
  const std::optional<LogMark> alone = ReadLogMark(path, false);
  std::remove(wal.c_str());  // the empty log and index that read made
  std::remove(shm.c_str());
  if (std::rename(aside.c_str(), wal.c_str()) != 0) return true;
  if (!alone) return true;  // the file itself is damaged: its open says so
  const std::optional<LogMark> with = ReadLogMark(path, true);
  if (!with) return false;  // the log makes the file unreadable
  if (!alone->has) return !with->has;
  return with->has && with->id == alone->id && (with->gen == alone->gen || with->gen == alone->gen + 1);
}

// Called with the table's lock held against every opener, on a file whose
// header says it writes ahead: a log beside it that was not written for it
// is renamed "name-wal.foreign-<n>" (its index removed) and reported, so
// SQLite never reads it as this file's.
void SetAsideForeignLog(const std::string& path) {
  const std::string wal = path + "-wal";
  if (!PathExists(wal) && PathExists(LogCheckName(path))) std::rename(LogCheckName(path).c_str(), wal.c_str());
  struct stat st {};
  if (lstat(wal.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 32) return;  // no commit in it
  if (LogIsOwn(path)) return;
  std::string aside = wal + ".foreign-" + std::to_string(static_cast<long long>(std::time(nullptr)));
  for (int n = 2; PathExists(aside); ++n) aside = wal + ".foreign-" + std::to_string(static_cast<long long>(std::time(nullptr))) + "-" + std::to_string(n);
  if (std::rename(wal.c_str(), aside.c_str()) != 0) return;
  std::remove((path + "-shm").c_str());
  ReportRecovery(std::string(Ctx(path)) + ": the write-ahead log beside the file was written for another file; set aside as " +
                 std::string(os::PathFromNative(aside)));
}

// Called with the table's lock held against every opener: the file takes
// in its own log and an interrupted write's journal is rolled back (a
// foreign log is set aside first, one beside a file in rollback-journal
// mode removed), and the file is one file in rollback-journal mode again.
// False when a journal or log is left beside it (the file cannot be
// written, or its journal cannot be rolled back).
bool SettleHeld(const std::string& path, int fd) {
  const std::string wal = path + "-wal", journal = path + "-journal", shm = path + "-shm";
  const int mode = HeaderJournalMode(fd);
  if (mode == 1 && PathExists(wal)) {
    std::remove(wal.c_str());
    std::remove(shm.c_str());
  } else if (mode == 2) {
    SetAsideForeignLog(path);
  }
  if (!PathExists(wal) && !PathExists(journal) && mode != 2) {
    std::remove(shm.c_str());
    return true;
  }
  sqlite3* db = nullptr;
  bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
  if (ok) {
    sqlite3_busy_timeout(db, 2000);
    // The first read rolls an interrupted write back and reads the log.
    ok = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
    // A journal still there after that read is no hot one (empty, or its
    // header cleared): nothing of it is to be undone.
    if (ok) std::remove(journal.c_str());
    if (ok && HeaderJournalMode(fd) == 2)
      ok = sqlite3_exec(db, "PRAGMA main.wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr) == SQLITE_OK &&
           !PragmaGivesWal(db, "PRAGMA main.journal_mode = DELETE");
  }
  sqlite3_close(db);
  std::remove(shm.c_str());
  // (A file that only could not be put back into rollback-journal mode, with
  // nothing beside it, is whole.)
  (void)ok;
  return !PathExists(wal) && !PathExists(journal);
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
  if (rc != SQLITE_OK) DbiError(MapRc(db, rc, DBIERR_WRITEERR), Ctx(path), rc);
}

// A new table's fields fit the row of its file (two columns are the engine's).
void CheckFieldCount(const TableInfo& info, const AnsiString& where) {
  if (info.Fields.size() > static_cast<std::size_t>(kMaxTableFields))
    DbiError(DBIERR_TOOMANYFIELDS, where + (where.empty() ? "" : "\n") + std::to_string(info.Fields.size()) +
                                       " fields; a table may have at most " + std::to_string(kMaxTableFields));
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

TablePrivate::TablePrivate() { serial_ = NewSerial(); }

Table::~Table() = default;

// The public part's work on the private part.
sqlite3* Table::Db() {
  d()->Store();
  return d()->db_;
}
bool Table::HoldsAnswerInMemory() const { return d()->answer_ != nullptr; }
bool Table::InTransaction() const { return d()->tx_depth_ > 0; }
bool Table::IsLockedBy(std::int64_t rowid, const Cursor* owner) const {
  auto it = d()->record_locks_.find(rowid);
  return it != d()->record_locks_.end() && it->second == owner;
}
void Table::AppendAnswerRow(sqlite3_stmt* st) { d()->AppendAnswerRow(st); }
void Table::FinishAnswer() { d()->FinishAnswer(); }
std::int64_t Table::AppendRowsOf(Cursor& source, const std::vector<int>& from, bool sourceStill) {
  return d()->AppendRowsOf(source, from, sourceStill);
}
std::uint64_t Table::DataVersion() { return d()->DataVersion(); }
void Table::Release(OpenMode mode) { d()->Release(mode); }
void Table::RunWrite(const std::function<void()>& body) { d()->RunWrite(body); }
void Table::SaveAs(const std::string& path, TableKind kind, bool overwrite) { d()->SaveAs(path, kind, overwrite); }
void Table::AddIndex(const IndexDesc& index) { d()->AddIndex(index); }
void Table::CheckUniqueKeys() { d()->CheckUniqueKeys(); }
void Table::DeleteIndex(std::string_view name) { d()->DeleteIndex(name); }
void Table::Flush() { d()->Flush(); }
void Table::StartTransaction() { d()->StartTransaction(); }
void Table::Commit() { d()->Commit(); }
void Table::Rollback() { d()->Rollback(); }
std::int64_t Table::PhysicalCount() { return d()->PhysicalCount(); }
void Table::Empty() { d()->Empty(); }
void Table::Pack() { d()->Pack(); }
void Table::RegenIndexes() { d()->RegenIndexes(); }
bool Table::HoldSnapshot() { return d()->HoldSnapshot(); }
void Table::ReleaseSnapshot() { d()->ReleaseSnapshot(); }

TablePrivate::~TablePrivate() {
  ReleaseSnapshot();
  if (db_) {
    if (lazy_tx_ || tx_depth_ > 0) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    insert_ = Stmt(); update_ = Stmt(); delete_ = Stmt(); softdel_ = Stmt(); undelete_ = Stmt();
    update_rest_ = Stmt();
    by_rowid_ = Stmt(); count_all_ = Stmt(); count_live_ = Stmt(); deleted_probe_ = Stmt();
    blob_read_.clear();
    blob_write_.clear();
    cached_.clear();
    sqlite3_stmt* s = nullptr;
    while ((s = sqlite3_next_stmt(db_, nullptr)) != nullptr) sqlite3_finalize(s);
    LeaveWriteAhead();
    sqlite3_close_v2(db_);
  }
  queue_.reset();  // its locks sit on lock_fd_
  if (shm_fd_ >= 0) close(shm_fd_);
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
        if (!OfdLock(t->d()->lock_fd_, kTableLockByte, F_WRLCK)) DbiError(DBIERR_FILEBUSY, Ctx(path));
        ++t->exclusive_count_;
      } else {
        ++t->shared_count_;
      }
      return t;
    }
  }
  TablePrivate* const p = new TablePrivate();
  std::shared_ptr<Table> t(p);
  p->path_ = path;
  p->key_ = key;
  // One connection serves every opener of the process, so it is opened for
  // writing whenever the file allows; read-only openers are refused writes
  // by their datasets.
  (void)readOnly;
  p->lock_fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (p->lock_fd_ < 0) {
    p->lock_fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    p->read_only_ = true;
  }
  if (p->lock_fd_ < 0)
    DbiError(errno == EMFILE || errno == ENFILE ? DBIERR_NOFILEHANDLES : DBIERR_FILENOACCESS, Ctx(path), errno);
  const short lockType = mode == OpenMode::Exclusive ? F_WRLCK : F_RDLCK;
  if (!OfdLock(p->lock_fd_, kTableLockByte, lockType)) DbiError(DBIERR_FILEBUSY, Ctx(path));
  // A log beside a file in rollback-journal mode is not this file's: a file
  // that writes ahead says so in its header from before its log's first
  // commit until after the log is gone. It is left from a file this one
  // replaced (renamed or copied over it after a killed writer) and SQLite
  // would read it as this file's latest pages. When no one else has the
  // file open (our lock is the only one) it is removed with its index.
  // A log beside a file that writes ahead may still be another file's (a
  // file copied over a table a killed writer left with its log, a copy of
  // an open table put back): its identity is checked first, and a foreign
  // one set aside.
  if (!p->read_only_ && (PathExists(path + "-wal") || PathExists(LogCheckName(path))) &&
      OfdLock(p->lock_fd_, kTableLockByte, F_WRLCK)) {
    const int journalMode = HeaderJournalMode(p->lock_fd_);
    if (journalMode == 1) {
      // (A hot journal beside it is this file's own interrupted write: kept.)
      std::remove((path + "-wal").c_str());
      std::remove((path + "-shm").c_str());
    } else if (journalMode == 2 && OurTableFile(p->lock_fd_)) {
      SetAsideForeignLog(path);
    }
    OfdLock(p->lock_fd_, kTableLockByte, lockType);
  }
  int flags = p->read_only_ ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  int rc = sqlite3_open_v2(path.c_str(), &p->db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) DbiError(MapRc(rc, DBIERR_FILENOACCESS), Ctx(path), rc);
  sqlite3_busy_handler(p->db_, &TablePrivate::BusyWait, p);
  sqlite3_extended_result_codes(p->db_, 1);
  RegisterCollations(p->db_);
  // On a local disk the file is read through a memory map: pages are no
  // longer copied into the connection's cache on every walk. Files on a file
  // server keep plain reads (a map's pages are not kept coherent with other
  // hosts' writes everywhere).
  if (OnLocalFileSystem(p->lock_fd_))
    sqlite3_exec(p->db_, "PRAGMA mmap_size = 1073741824", nullptr, nullptr, nullptr);
  if (!p->read_only_) {
    try {
      p->RecoverGroupCommits();
    } catch (const EDBEngineError&) {
      throw;
    } catch (const std::exception& e) {
      DbiError(DBIERR_FILECORRUPT, Ctx(path) + ": " + e.what());
    }
  }
  p->Load(true);
  if (!p->read_only_) p->ChooseJournal();
  p->Prepare();
  (mode == OpenMode::Exclusive ? p->exclusive_count_ : p->shared_count_) = 1;
  reg[key] = t;
  return t;
}

void TablePrivate::ChooseJournal() {
  // The log's index is shared memory: it reaches only the processes of one
  // machine, so a file server's files keep the rollback journal, and so do
  // all files of a process started with ZOT_TABLE_JOURNAL=delete (a
  // workstation that serves its folder to others).
  const char* journal = std::getenv("ZOT_TABLE_JOURNAL");
  wal_allowed_ = !(journal && std::string_view(journal) == "delete") && OnLocalFileSystem(lock_fd_);
  // A file copied there while it wrote ahead (a copy taken of a table open
  // elsewhere) goes back to the rollback journal at once.
  if (!wal_allowed_ && HeaderJournalMode(lock_fd_) == 2) {
    busy_no_wait_ = true;
    sqlite3_exec(db_, "PRAGMA main.journal_mode = DELETE", nullptr, nullptr, nullptr);
    busy_no_wait_ = false;
  }
}

void TablePrivate::EnterWriteAhead() {
  // Not at open: a table only read (most opens) then costs no write of its
  // header, and none at its close.
  if (!wal_allowed_ || write_ahead_ || !sqlite3_get_autocommit(db_)) return;
  if (HeaderJournalMode(lock_fd_) != 2 && !StartLogSession()) return;
  // Another process inside a transaction on the file keeps it as it is (the
  // next write tries again); this connection follows the file's mode.
  busy_no_wait_ = true;
  const bool wal = PragmaGivesWal(db_, "PRAGMA main.journal_mode = WAL");
  busy_no_wait_ = false;
  write_ahead_ = wal;
  // Commits are written to the log without a sync: a killed process loses
  // nothing (the log is in the system's cache), a power cut at most the
  // last moment's commits; checkpoints sync the log before they copy it
  // into the file, so the file is never damaged.
  // Checkpoints (two syncs each) come every 8,192 log pages (32 MiB) rather
  // than SQLite's 1,000: a post writes two or three pages, and on a disk
  // the syncs of checkpoints were most of what 10,000 posts waited for.
  if (wal)
    sqlite3_exec(db_, "PRAGMA main.synchronous = NORMAL; PRAGMA main.wal_autocheckpoint = 8192", nullptr, nullptr,
                 nullptr);
}

bool TablePrivate::StartLogSession() {
  // Still in rollback-journal mode: the new identity goes into the file
  // itself, so the file alone carries it. A file another process has put
  // into write-ahead mode meanwhile keeps the identity it has.
  busy_no_wait_ = true;
  bool ok = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  if (ok) {
    if (!PragmaGivesWal(db_, "PRAGMA main.journal_mode"))
      ok = sqlite3_exec(db_,
                        "CREATE TABLE IF NOT EXISTS zot_log(id BLOB NOT NULL, gen INTEGER NOT NULL);"
                        " DELETE FROM zot_log; INSERT INTO zot_log VALUES(randomblob(16), 0)",
                        nullptr, nullptr, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  busy_no_wait_ = false;
  return ok;
}

void TablePrivate::StampNewLog() {
  if (!write_ahead_ || !db_) return;
  // The log starts anew at this commit only when the file has taken in all
  // of it (the index's last frame is its last copied one): the log index's
  // header and checkpoint record say (SQLite's documented layout: two
  // copies of a 48-byte header, mxFrame at 16, nBackfill at 96). When the
  // index cannot be read the mark is written anyway.
  if (shm_fd_ < 0) shm_fd_ = open((path_ + "-shm").c_str(), O_RDONLY | O_CLOEXEC);
  unsigned char h[136];
  bool anew = true;
  if (shm_fd_ >= 0 && pread(shm_fd_, h, sizeof h, 0) == static_cast<ssize_t>(sizeof h) &&
      std::memcmp(h, h + 48, 48) == 0 && h[12] == 1) {
    std::uint32_t frames = 0, copied = 0;
    std::memcpy(&frames, h + 16, 4);
    std::memcpy(&copied, h + 96, 4);
    anew = frames == copied;
  }
  // (A file without the mark's table is left as it is.)
  if (anew) sqlite3_exec(db_, "UPDATE zot_log SET gen = gen + 1", nullptr, nullptr, nullptr);
}

void TablePrivate::LeaveWriteAhead() {
  if (!db_ || temporary_) return;
  if (FileKey(path_) != key_) {
    // The file was replaced under this connection (renamed or deleted): the
    // log and index under its name now belong to another file, so closing
    // must neither delete them nor copy anything into them. This
    // connection's own log stays with its own, unlinked, file.
    int keep = 1;
    sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
    return;
  }
  // Another process may have put the file into write-ahead mode (asked
  // without raising: the file may have failed to open as a table).
  if (!write_ahead_ && !PragmaGivesWal(db_, "PRAGMA main.journal_mode")) return;
  write_ahead_ = false;
  if (lock_fd_ < 0 || read_only_) return;
  // Back to the rollback journal when this is the file's last opener; the
  // log is copied into the file and removed, so the closed table is one
  // file. Closers take turns (the close lock, held until the descriptor is
  // closed after the connection): one that finds another opener leaves the
  // switch to it, and that one, closing after, finds none. Tried at once
  // by every closer, two closing together each saw the other and left the
  // file writing ahead.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!OfdLock(lock_fd_, kCloseLockByte, F_WRLCK)) {
    if (std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ForgetQueryFile(path_);  // an idle query connection of this thread would keep the log in use
  for (int tries = 0;; ++tries) {
    if (OtherOpener(lock_fd_)) return;  // it switches at its close
    busy_no_wait_ = true;
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db_, "PRAGMA main.journal_mode = DELETE", -1, &st, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(st);
    sqlite3_finalize(st);
    busy_no_wait_ = false;
    if (rc == SQLITE_ROW || (rc & 0xFF) != SQLITE_BUSY) return;  // switched, or it cannot be
    // Still in use: by a passing connection of another process (a copy
    // settling the file, a table information read), which goes soon; a
    // connection of this process would not go while this one waits.
    if (!OtherProcessReads(lock_fd_) || std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(std::chrono::microseconds(tries < 20 ? 200 : 2000));
  }
}

bool TablePrivate::InWriteAhead() {
  if (temporary_ || !db_) return false;
  sqlite3_stmt* st = Cached("PRAGMA main.journal_mode");
  ResetGuard g{st};
  return StepsToWal(st);
}

void TablePrivate::RelaxSync() {
  if (!sqlite3_get_autocommit(db_)) return;
  sqlite3_exec(db_, "PRAGMA main.cache_size = -2000", nullptr, nullptr, nullptr);  // SQLite's own
  if (write_ahead_) sqlite3_exec(db_, "PRAGMA main.synchronous = NORMAL", nullptr, nullptr, nullptr);
}

std::uint64_t TablePrivate::NewSerial() {
  static std::atomic<std::uint64_t> next{0};
  return ++next;
}

std::uint64_t TablePrivate::DataVersion() {
  if (temporary_ || !db_) return generation_;
  sqlite3_stmt* st = Cached("PRAGMA main.data_version");
  ResetGuard g{st};
  int rc = sqlite3_step(st);
  if (rc != SQLITE_ROW) Fail(rc, DBIERR_READERR);
  return (static_cast<std::uint64_t>(sqlite3_column_int64(st, 0)) << 32) ^ generation_;
}

void TablePrivate::Release(OpenMode mode) {
  if (mode == OpenMode::Exclusive) {
    if (--exclusive_count_ == 0) {
      Flush();
      if (shared_count_ > 0) OfdLock(lock_fd_, kTableLockByte, F_RDLCK);
    }
  } else {
    --shared_count_;
  }
}

void TablePrivate::Fail(int rc, DBIResult fallback) const {
  DbiError(MapRc(db_, rc, fallback), Ctx(path_) + "\n" + sqlite3_errmsg(db_), rc);
}

void TablePrivate::Exec(const std::string& sql) { ExecOn(db_, sql, path_); }

sqlite3_stmt* TablePrivate::Cached(const std::string& sql) {
  Store();
  auto it = cached_.find(sql);
  if (it == cached_.end()) it = cached_.emplace(sql, Stmt(db_, sql)).first;
  return it->second.get();
}

void TablePrivate::Load(bool checkIndexes) {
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
        bool hasBcd = std::any_of(ix.FieldNos.begin(), ix.FieldNos.end(),
                                  [&](int f) { return layout_.Field(f - 1).Type == ftBCD; });
        if ((hasText || hasBcd) && sqlite3_step(q.get()) == SQLITE_ROW) {
          auto sql = reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 0));
          std::string_view v = sql ? sql : "";
          if (hasText)
            ix.Order = v.find("ZOTWORD") != v.npos ? TextOrder::Word
                       : v.find("ZOTORD") != v.npos ? TextOrder::Ordinal
                                                    : TextOrder::Legacy;
          ix.BcdExact = v.find("zot_bcdkey(") != v.npos;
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

void TablePrivate::CheckIndexFiles() {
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
    StampNewLog();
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

std::string TablePrivate::ColumnName(int field) const { return Quote(info_.Fields[field].Name); }

std::string TablePrivate::SelectList() const {
  std::string s = "\"zot$rec\"";
  if (HasSoftDelete(info_.Kind)) s += ", \"zot$del\"";
  for (int i = 0; i < layout_.FieldCount(); ++i) {
    s += ", ";
    if (IsBlobType(info_.Fields[i].Type)) s += "(" + ColumnName(i) + " IS NULL)";
    else s += ColumnName(i);
  }
  return s;
}

void TablePrivate::PrepareDeletedProbe() {
  deleted_probe_ = Stmt();
  if (!HasSoftDelete(info_.Kind)) return;
  // Only our own index, as we make it: another one under the name may be a
  // full index the probe would scan (still right, but slow).
  {
    Stmt q(db_, "SELECT sql FROM sqlite_master WHERE type = 'index' AND name = 'zot_deleted' AND tbl_name = 'data'");
    if (sqlite3_step(q.get()) != SQLITE_ROW) return;
    auto sql = reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 0));
    if (!sql || std::strcmp(sql, kDeletedIndexSql) != 0) return;
  }
  // INDEXED BY: should the index go (another program), the probe fails
  // instead of scanning the table, and the cursor keeps testing every row.
  sqlite3_stmt* st = nullptr;
  static const char kProbe[] =
      "SELECT EXISTS (SELECT 1 FROM data INDEXED BY zot_deleted WHERE \"zot$del\" IS NOT 0)";
  if (sqlite3_prepare_v3(db_, kProbe, sizeof kProbe - 1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) == SQLITE_OK)
    deleted_probe_ = Stmt(st);
  else
    sqlite3_finalize(st);
}

void TablePrivate::Prepare() {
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
    PrepareDeletedProbe();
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

std::string TablePrivate::IndexColumn(const IndexDesc& ix, int k, bool withDir) const {
  const TFieldType type = info_.Fields[ix.FieldNos[k] - 1].Type;
  std::string c = ColumnName(ix.FieldNos[k] - 1);
  if (IsStringType(type)) c += CollationClause(CollationOf(ix.Order, ix.CaseInsensitive()));
  if (type == ftBCD && ix.BcdExact) c = "zot_bcdkey(" + c + ")";
  // A wholly descending index is stored ascending and walked backwards.
  bool all = std::all_of(ix.Desc.begin(), ix.Desc.end(), [](bool d) { return d; });
  if (withDir && ix.Desc[k] && !all) c += " DESC";
  return c;
}

void TablePrivate::CreateSqlIndex(const IndexDesc& ix, const std::string& sqlName) {
  bool unique = ix.Unique() && !HasSoftDelete(info_.Kind);
  std::string sql = std::string("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX \"" + sqlName + "\" ON data(";
  for (std::size_t k = 0; k < ix.FieldNos.size(); ++k) {
    if (k) sql += ", ";
    sql += IndexColumn(ix, static_cast<int>(k), true);
  }
  sql += ")";
  Exec(sql);
}

void TablePrivate::BuildSchema(const TableInfo& info) {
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
  if (HasSoftDelete(info.Kind)) Exec(kDeletedIndexSql);
  for (IndexDesc ix : info.Indexes) AddIndex(ix);
  Exec("COMMIT");
}

void Table::Create(const std::string& path, const TableInfo& infoIn) {
  TableInfo info = infoIn;
  CheckFieldCount(info, Ctx(path));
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
    TablePrivate probe;
    probe.path_ = path;
    probe.db_ = db;
    probe.Exec("PRAGMA page_size = 4096; PRAGMA journal_mode = DELETE");
    probe.BuildSchema(info);
  } catch (...) {
    std::remove(tmp.c_str());
    throw;
  }
  RemoveSideFiles(path);  // a stale journal or log must not meet the new file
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
  RemoveSideFiles(path);
  std::remove(WriteQueue::QueueFileName(path).c_str());
}

void Table::Rename(const std::string& path, const std::string& newPath) {
  if (!Exists(path)) DbiError(DBIERR_NOSUCHTABLE, Ctx(path));
  if (Exists(newPath)) DbiError(DBIERR_TABLEEXISTS, Ctx(newPath));
  ClosedFileGuard guard;
  RequireClosed(path, guard);
  // The new name's leftovers belong to no file now; the log a killed
  // writer left holds committed records of this one and goes along.
  RemoveSideFiles(newPath);
  if (std::rename(path.c_str(), newPath.c_str()) != 0) DbiError(DBIERR_WRITEERR, Ctx(path), errno);
  for (const char* side : {"-journal", "-wal"})
    if (PathExists(path + side)) std::rename((path + side).c_str(), (newPath + side).c_str());
  std::remove((path + "-shm").c_str());
  std::remove(WriteQueue::QueueFileName(path).c_str());
}

bool SettleTableFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  const bool writable = fd >= 0;
  if (fd < 0) fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  // A file that is no table file of ours is left as it is.
  if (!OurTableFile(fd)) return true;
  // Open nowhere (openers are refused while the lock is held): the log goes
  // into the file, an interrupted write is rolled back, and the file is one
  // file in rollback-journal mode, as the last close would leave it.
  if (writable && OfdLock(fd, kTableLockByte, F_WRLCK)) return SettleHeld(path, fd);
  // Open somewhere: a file in rollback-journal mode holds every commit.
  if (HeaderJournalMode(fd) != 2) return true;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY, nullptr) !=
      SQLITE_OK) {
    sqlite3_close(db);
    return false;
  }
  sqlite3_busy_timeout(db, 10000);
  // Every committed page goes into the file, the log is emptied.
  bool settled = false;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA main.wal_checkpoint(TRUNCATE)", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    settled = sqlite3_column_int(st, 0) == 0;
  sqlite3_finalize(st);
  sqlite3_close(db);
  return settled;
}

bool TableFileOpenAnywhere(const std::string& path) {
  {
    std::lock_guard<std::recursive_mutex> lock(g_registry_mutex);
    auto it = Registry().find(FileKey(path));
    if (it != Registry().end() && !it->second.expired()) return true;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Any lock of an opener on the table's lock byte conflicts with a write
  // lock; asking does not take it.
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kTableLockByte;
  fl.l_len = 1;
  return fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

TableFileReplace::TableFileReplace(const std::string& path) {
  if (!PathExists(path)) {
    allowed_ = true;
    return;
  }
  {
    std::lock_guard<std::recursive_mutex> lock(g_registry_mutex);
    auto it = Registry().find(FileKey(path));
    if (it != Registry().end() && !it->second.expired()) return;
  }
  ForgetQueryFile(path);  // a query connection of this thread may keep it attached
  fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0 && errno != EMFILE && errno != ENFILE) fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    // Not readable: no process of ours can have it open either.
    error_ = errno;
    allowed_ = error_ == EACCES;
    return;
  }
  if (OfdLock(fd_, kTableLockByte, F_WRLCK)) {
    allowed_ = true;
  } else {
    // A read-only descriptor cannot take the write lock: ask who holds one.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kTableLockByte;
    fl.l_len = 1;
    allowed_ = errno == EBADF && fcntl(fd_, F_OFD_GETLK, &fl) == 0 && fl.l_type == F_UNLCK;
  }
  if (!allowed_) return;
  if (OurTableFile(fd_)) {
    if (!SettleHeld(path, fd_)) {
      allowed_ = false;
      unsettled_ = true;
    }
    return;
  }
  // Another program's database may have its log open where no lock of ours
  // shows it; beside a file that is no SQLite file nothing is its own.
  if (!ForeignSqliteFile(fd_)) RemoveSideFiles(path);
  close(fd_);
  fd_ = -1;
}

TableFileReplace::~TableFileReplace() {
  if (fd_ >= 0) close(fd_);
}

std::shared_ptr<void> ReplaceTableFileHold(const std::string& path) {
  auto hold = std::make_shared<TableFileReplace>(path);
  if (!hold->Allowed()) {
    if (hold->Error() == EMFILE || hold->Error() == ENFILE)
      DbiError(DBIERR_NOFILEHANDLES, Ctx(path) + "\n" + std::strerror(hold->Error()), hold->Error());
    if (hold->Unsettled())
      DbiError(DBIERR_WRITEERR, Ctx(path) + "\nThe journal or log beside the table cannot be put into it", 0);
    DbiError(DBIERR_FILEBUSY, Ctx(path));
  }
  return hold;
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
  TablePrivate t;
  t.path_ = path;
  int rc = sqlite3_open_v2(path.c_str(), &t.db_, SQLITE_OPEN_READONLY, nullptr);
  if (rc != SQLITE_OK) DbiError(MapRc(rc, DBIERR_FILENOACCESS), Ctx(path), rc);
  sqlite3_busy_timeout(t.db_, 10000);
  t.Load(false);
  return t.info_;
}


void SetMissingIndexHandler(MissingIndexHandler handler) { MissingIndexHook() = std::move(handler); }

std::shared_ptr<Table> Table::CreateTemporary(const TableInfo& infoIn, bool inMemory) {
  TableInfo info = infoIn;
  CheckFieldCount(info, "Temporary table");
  ValidateInfo(info);
  TablePrivate* const p = new TablePrivate();
  std::shared_ptr<Table> t(p);
  p->temporary_ = true;
  p->path_ = inMemory ? ":memory:" : "";
  // An empty name is SQLite's private temporary file: pages stay in memory
  // until the cache fills, nothing is synced, and the file goes with the
  // connection.
  int rc = sqlite3_open_v2(p->path_.c_str(), &p->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) DbiError(MapRc(rc, DBIERR_DIRNOACCESS), "Temporary table", rc);
  sqlite3_extended_result_codes(p->db_, 1);
  RegisterCollations(p->db_);
  p->BuildSchema(info);
  p->Prepare();
  p->shared_count_ = 1;
  return t;
}

std::shared_ptr<Table> Table::CreateAnswer(const TableInfo& infoIn) {
  TablePrivate* const p = new TablePrivate();
  std::shared_ptr<Table> t(p);
  p->temporary_ = true;
  p->info_ = infoIn;
  ValidateInfo(p->info_);
  p->info_.Indexes.clear();
  p->layout_ = RecordLayout(p->info_.Fields, HasSoftDelete(p->info_.Kind));
  p->info_.Fields = p->layout_.Fields();
  p->blob_read_.resize(p->info_.Fields.size());
  p->blob_write_.resize(p->info_.Fields.size());
  p->scratch_.resize(p->info_.Fields.size());
  p->shared_count_ = 1;
  return t;
}

void TablePrivate::OpenAnswerFile() {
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

void TablePrivate::RunWrite(const std::function<void()>& body) {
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

void TablePrivate::SaveAs(const std::string& path, TableKind kind, bool overwrite) {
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

void TablePrivate::SaveAnswerTo(const std::string& cols, const std::string& path) {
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

void TablePrivate::AddIndex(const IndexDesc& in) {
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
  ix.BcdExact = true;
  int n = 0;
  std::string sqlName;
  do {
    sqlName = "zx" + std::to_string(++n);
  } while (std::find(sql_names_.begin(), sql_names_.end(), sqlName) != sql_names_.end());
  bool own = !InTransaction() && !lazy_tx_ && db_ && sqlite3_get_autocommit(db_);
  if (own) {
    Exec("BEGIN IMMEDIATE");
    StampNewLog();
  }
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

void TablePrivate::CheckLiveDuplicates(const IndexDesc& ix) {
  Store();
  std::string cols;
  for (std::size_t k = 0; k < ix.FieldNos.size(); ++k)
    cols += (k ? ", " : "") + IndexColumn(ix, static_cast<int>(k), false);
  Stmt dup(db_, "SELECT 1 FROM data WHERE \"zot$del\" = 0 GROUP BY " + cols + " HAVING count(*) > 1 LIMIT 1");
  int rc = sqlite3_step(dup.get());
  if (rc == SQLITE_ROW) DbiError(DBIERR_KEYVIOL, Ctx(path_));
  if (rc != SQLITE_DONE) Fail(rc, DBIERR_READERR);
}

void TablePrivate::CheckUniqueKeys() {
  if (!HasSoftDelete(info_.Kind)) return;
  for (const IndexDesc& ix : info_.Indexes)
    if (ix.Unique()) CheckLiveDuplicates(ix);
}

void TablePrivate::DeleteIndex(std::string_view name) {
  Store();
  int i = FindIndex(name);
  if (i < 0) DbiError(DBIERR_NOSUCHINDEX, "Index: " + AnsiString(name));
  bool own = !InTransaction() && !lazy_tx_ && sqlite3_get_autocommit(db_);
  if (own) {
    Exec("BEGIN IMMEDIATE");
    StampNewLog();
  }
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

int TablePrivate::BusyWait(void* self, int count) {
  auto* t = static_cast<TablePrivate*>(self);
  if (t->busy_no_wait_) return 0;
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  if (count == 0) t->busy_since_ns_ = now;
  if (now - t->busy_since_ns_ >= std::int64_t{10} * 1000000000) return 0;
  // Short sleeps: the lock is taken soon after it is free, whoever waits.
  std::this_thread::sleep_for(std::chrono::microseconds(count < 4 ? 100 : count < 20 ? 500 : 2000));
  return 1;
}

void TablePrivate::BeginImmediate() {
  EnterWriteAhead();
  if (exclusive_count_ > 0 || temporary_ || lock_fd_ < 0) {
    Exec("BEGIN IMMEDIATE");
    StampNewLog();
    return;
  }
  if (!queue_) queue_ = std::make_unique<WriteQueue>(path_, lock_fd_);
  // Nobody queued: take the lock when it is free now, else queue up.
  if (!queue_->Contended()) {
    busy_no_wait_ = true;
    int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    busy_no_wait_ = false;
    if (rc == SQLITE_OK) {
      StampNewLog();
      return;
    }
    if ((rc & 0xff) != SQLITE_BUSY) Fail(rc, DBIERR_WRITEERR);
  }
  if (!queue_->Acquire(WriteQueue::Clock::now() + std::chrono::seconds(10))) DbiError(DBIERR_FILELOCKED, Ctx(path_));
  try {
    Exec("BEGIN IMMEDIATE");
  } catch (...) {
    queue_->Release();
    throw;
  }
  StampNewLog();
}

void TablePrivate::EndTurn() {
  if (queue_) queue_->Release();
}

void TablePrivate::BeginWrite() {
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

void TablePrivate::EndWrite(bool ok) {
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

void TablePrivate::Flush() {
  if (lazy_tx_ && tx_depth_ == 0) {
    lazy_tx_ = false;
    Exec("COMMIT");
  }
}

void TablePrivate::StartTransaction() {
  Store();
  if (read_only_) DbiError(DBIERR_TABLEREADONLY, Ctx(path_));
  // The pending writes of an exclusive opener are its committed work: they
  // must not become part of (and be rolled back with) this transaction.
  if (tx_depth_ == 0) {
    Flush();
    EnterWriteAhead();
    // A transaction's commit is synced: a commit over several files deletes
    // its group journal after the files' commits, which must be on the disk
    // by then.
    if (write_ahead_) sqlite3_exec(db_, "PRAGMA main.synchronous = FULL", nullptr, nullptr, nullptr);
    // A large page cache while it runs: pages a transaction spills before
    // its commit go into the log one write each and come back one read each
    // (the memory map reads only the file), which in write-ahead mode made
    // a load of many records half again as slow. Taken back at its end.
    sqlite3_exec(db_, "PRAGMA main.cache_size = -65536", nullptr, nullptr, nullptr);
    BeginImmediate();
    tx_changes_ = sqlite3_total_changes64(db_);
    // Records read before now may differ from the file; from now on only
    // this process writes it (Cursor::Modify relies on that).
    ++generation_;
  }
  ++tx_depth_;
}

void TablePrivate::Commit() {
  if (tx_depth_ == 0) return;
  if (--tx_depth_ == 0) {
    lazy_tx_ = false;
    // A transaction that changed no page (its rollback journal was never
    // opened) ends without the file's write lock: a commit would wait for
    // every reader of the file, among them a connection of this process
    // that read it inside the same group of files and commits later.
    // (A commit through the write-ahead log waits for no reader.)
    sqlite3_file* journal = nullptr;
    bool untouched = sqlite3_file_control(db_, "main", SQLITE_FCNTL_JOURNAL_POINTER, &journal) == SQLITE_OK &&
                     journal && !journal->pMethods && !InWriteAhead();
    Exec(untouched ? "ROLLBACK" : "COMMIT");
    EndTurn();
    RelaxSync();
  }
}

void TablePrivate::Rollback() {
  if (!db_) return;  // an answer still in memory has nothing to undo
  if (tx_depth_ == 0 && !lazy_tx_ && sqlite3_get_autocommit(db_)) return;
  tx_depth_ = 0;
  lazy_tx_ = false;
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  EndTurn();
  RelaxSync();
  ++generation_;
}

std::int64_t TablePrivate::PhysicalCount() {
  if (answer_) return answer_->count;
  ResetGuard g{count_all_.get()};
  int rc = sqlite3_step(count_all_.get());
  if (rc != SQLITE_ROW) Fail(rc, DBIERR_READERR);
  return sqlite3_column_int64(count_all_.get(), 0);
}

void TablePrivate::Empty() {
  BeginWrite();
  try {
    Exec("DELETE FROM data");
  } catch (...) {
    EndWrite(false);
    throw;
  }
  EndWrite(true);
}

// An index made before the word sort or the exact order of BCD keys is
// made again in them.
static void TakePresentForm(IndexDesc& ix) {
  if (ix.Order == TextOrder::Legacy) ix.Order = ix.Options.Contains(ixOrdinal) ? TextOrder::Ordinal : TextOrder::Word;
  ix.BcdExact = true;
}

void TablePrivate::Pack() {
  Store();
  if (exclusive_count_ == 0) DbiError(DBIERR_NEEDEXCLACCESS, Ctx(path_));
  Flush();
  if (tx_depth_ > 0) DbiError(DBIERR_NA, Ctx(path_));
  Exec("BEGIN IMMEDIATE");
  StampNewLog();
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
      // The indexes are made anew, so an index of an older form takes the
      // present one, as RegenIndexes gives it.
      for (std::size_t i = 0; i < info_.Indexes.size(); ++i) {
        TakePresentForm(info_.Indexes[i]);
        CreateSqlIndex(info_.Indexes[i], sql_names_[i]);
      }
      // The rebuilt file gets the index of deleted rows, also when it had none.
      Exec(kDeletedIndexSql);
    }
    Exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  // Statements compiled against the old table re-prepare themselves.
  Exec("VACUUM");
  PrepareDeletedProbe();
  ++generation_;
}

void TablePrivate::RegenIndexes() {
  BeginWrite();
  try {
    for (std::size_t i = 0; i < sql_names_.size(); ++i) {
      IndexDesc& ix = info_.Indexes[i];
      if (ix.Order == TextOrder::Legacy || !ix.BcdExact) {
        Exec("DROP INDEX IF EXISTS \"" + sql_names_[i] + "\"");
        TakePresentForm(ix);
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

sqlite3_stmt* TablePrivate::RestUpdate() {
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

std::int64_t TablePrivate::NextAutoInc(int field) {
  sqlite3_stmt* st = Cached("SELECT coalesce(max(" + ColumnName(field) + "), 0) + 1 FROM data");
  ResetGuard g{st};
  if (sqlite3_step(st) != SQLITE_ROW) Fail(sqlite3_errcode(db_), DBIERR_READERR);
  return sqlite3_column_int64(st, 0);
}

void TablePrivate::CheckDBaseUnique(const std::uint8_t* rec, std::int64_t rowid) {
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
      } else if (t == ftBCD) {
        // As the index compares it: the exact-order key, or the stored form.
        if (ix.BcdExact) {
          BcdKeyBytes(layout_.GetBcd(rec, i), tmp[k % 16]);
          BindBytes(st, p++, tmp[k % 16], info_.Fields[i].Name);
        } else {
          BindBcd(st, p++, layout_.GetBcd(rec, i), tmp[k % 16]);
        }
      } else if (t == ftFloat || t == ftCurrency || t == ftDateTime) {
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

void TablePrivate::LockRecord(std::int64_t rowid, const Cursor* owner) {
  auto it = record_locks_.find(rowid);
  if (it != record_locks_.end()) {
    if (it->second == owner) return;
    DbiError(DBIERR_LOCKED, Ctx(path_));
  }
  if (lock_fd_ >= 0 && !OfdLock(lock_fd_, kRecordLockBase + rowid, F_WRLCK)) DbiError(DBIERR_LOCKED, Ctx(path_));
  record_locks_[rowid] = owner;
}

void TablePrivate::UnlockRecord(std::int64_t rowid, const Cursor* owner) {
  auto it = record_locks_.find(rowid);
  if (it == record_locks_.end() || it->second != owner) return;
  if (lock_fd_ >= 0) OfdLock(lock_fd_, kRecordLockBase + rowid, F_UNLCK);
  record_locks_.erase(it);
}

void TablePrivate::UnlockAll(const Cursor* owner) {
  for (auto it = record_locks_.begin(); it != record_locks_.end();) {
    if (it->second == owner) {
      if (lock_fd_ >= 0) OfdLock(lock_fd_, kRecordLockBase + it->first, F_UNLCK);
      it = record_locks_.erase(it);
    } else {
      ++it;
    }
  }
}

bool TablePrivate::HoldSnapshot() {
  if (snapshot_db_) return true;
  if (temporary_ || answer_ || !db_ || tx_depth_ > 0) return false;
  Flush();
  if (!sqlite3_get_autocommit(db_)) return false;
  // A reader of its own: the table's connection stays free for the
  // transactions it joins (which write nothing into the file meanwhile).
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_busy_handler(db, &TablePrivate::BusyWait, this);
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

void TablePrivate::ReleaseSnapshot() {
  if (!snapshot_db_) return;
  sqlite3_exec(snapshot_db_, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close_v2(snapshot_db_);
  snapshot_db_ = nullptr;
}

}  // namespace dbe
