// Transactions over several table files (engine.h, docs/db-storage.md
// "Transactions"). The first file that joins is the anchor: its own SQLite
// commit, which also records the group journal's name in it, is the commit
// point of the whole transaction, so it needs no undo and its writes are not
// recorded. The undo of every other file is an SQLite changeset that puts
// back the image each row had before the transaction first wrote it (UndoLog
// below), kept in the group journal until the commit is done.
#define SQLITE_ENABLE_SESSION 1
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string_view>
#include <unordered_map>

#include "platform/db/engine.h"
#include "platform/db/engine_p.h"
#include "platform/db/sqlfuncs_p.h"
#include "platform/os/atomicfile.h"
#include "platform/os/paths.h"

namespace dbe {

namespace {

constexpr char kMagic[8] = {'Z', 'O', 'T', 'T', 'X', 'J', '1', '\n'};

std::function<void(int)>& CommitProbe() {
  static std::function<void(int)> p;
  return p;
}

bool LockByte0(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

std::string DirOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char buf[4096];
  if (!getcwd(buf, sizeof buf)) return path;
  return std::string(buf) + "/" + path;
}

bool WriteAll(int fd, const void* p, std::size_t n) {
  auto c = static_cast<const char*>(p);
  while (n > 0) {
    ssize_t w = write(fd, c, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    c += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

void PutU64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

bool GetU64(const std::string& in, std::size_t& pos, std::uint64_t& v) {
  if (pos + 8 > in.size()) return false;
  v = 0;
  for (int i = 0; i < 8; ++i) v |= std::uint64_t(static_cast<unsigned char>(in[pos + i])) << (8 * i);
  pos += 8;
  return true;
}

struct JournalEntry {
  std::string path;
  std::string undo;  // inverted changeset
};

// The entries of a group journal; false when it is not one (or cut short:
// a journal is complete before any file is marked, so a short one belongs
// to a commit that never reached its files).
bool ParseJournal(const std::string& data, std::vector<JournalEntry>& out) {
  if (data.size() < sizeof kMagic || std::memcmp(data.data(), kMagic, sizeof kMagic) != 0) return false;
  std::size_t pos = sizeof kMagic;
  std::uint64_t count = 0;
  if (!GetU64(data, pos, count)) return false;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint64_t n = 0;
    JournalEntry e;
    if (!GetU64(data, pos, n) || pos + n > data.size()) return false;
    e.path.assign(data, pos, n);
    pos += n;
    if (!GetU64(data, pos, n) || pos + n > data.size()) return false;
    e.undo.assign(data, pos, n);
    pos += n;
    out.push_back(std::move(e));
  }
  return true;
}

int KeepCurrent(void*, int conflict, sqlite3_changeset_iter*) {
  // The file holds the transaction's rows (its marker says so): a row that
  // differs was changed by someone after the commit; the undo puts the
  // transaction's "before" value back all the same.
  return (conflict == SQLITE_CHANGESET_DATA || conflict == SQLITE_CHANGESET_CONFLICT) ? SQLITE_CHANGESET_REPLACE
                                                                                        : SQLITE_CHANGESET_OMIT;
}

bool ExecRaw(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

bool HasMarkerTable(sqlite3* db) {
  sqlite3_stmt* st = nullptr;
  bool has = false;
  if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'zot_txn'", -1, &st,
                         nullptr) == SQLITE_OK)
    has = sqlite3_step(st) == SQLITE_ROW;
  sqlite3_finalize(st);
  return has;
}

// The statement condition matching a marker row of `journal`: by the
// journal's own name (unique), whatever path led to it.
constexpr const char* kMarkerWhere = "(substr(journal, -length(?1)) = ?1 OR journal = substr(?1, 2))";

std::string BaseName(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A group journal's own name, ".zot-tx-<pid>-<n>-<r>" with decimal parts:
// recovery acts on no other file.
bool IsJournalName(std::string_view name) {
  constexpr std::string_view kPrefix = ".zot-tx-";
  if (name.size() > 80 || name.substr(0, kPrefix.size()) != kPrefix) return false;
  int dashes = 0;
  bool digit = false;
  for (char c : name.substr(kPrefix.size())) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '-' && digit) {
      ++dashes;
      digit = false;
    } else {
      return false;
    }
  }
  return digit && dashes == 2;
}

std::string MarkerName(const std::string& journal) { return "/" + BaseName(journal); }

std::function<void(const std::string&)>& RecoveryReport() {
  static std::function<void(const std::string&)> r;
  return r;
}

// What recovery left alone in a file from elsewhere.
void Report(const std::string& what) {
  if (RecoveryReport())
    RecoveryReport()(what);
  else
    std::fprintf(stderr, "%s\n", what.c_str());
}

// Whether the file holds the marker of `journal`: 1 yes, 0 no, -1 unknown.
int HasMarker(sqlite3* db, const std::string& journal) {
  if (!HasMarkerTable(db)) return 0;
  sqlite3_stmt* st = nullptr;
  std::string name = MarkerName(journal);
  int r = -1;
  if (sqlite3_prepare_v2(db, (std::string("SELECT 1 FROM zot_txn WHERE ") + kMarkerWhere).c_str(), -1, &st,
                         nullptr) == SQLITE_OK) {
    sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    int rc = sqlite3_step(st);
    r = rc == SQLITE_ROW ? 1 : rc == SQLITE_DONE ? 0 : -1;
  }
  sqlite3_finalize(st);
  return r;
}

// The directory of `path` with links resolved, "" when it has none.
std::string RealDir(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(DirOf(path).c_str(), buf) ? std::string(buf) : std::string();
}

// In one SQLite transaction on `db`: drops the marker of `journal` and, when
// the file carried it and `undo` is given, applies the undo. A file beside
// the journal carries it under the journal's name whatever directory it
// stores (the two may have moved together); a file elsewhere only when the
// row names this very journal (`exact`). False on failure.
bool UndoOne(sqlite3* db, const std::string& journal, const std::string& undo, bool exact = false) {
  if (!ExecRaw(db, "BEGIN IMMEDIATE")) return false;
  bool ok = true;
  bool marked = false;
  if (HasMarkerTable(db)) {
    std::vector<sqlite3_int64> rows;
    sqlite3_stmt* st = nullptr;
    ok = sqlite3_prepare_v2(db, "SELECT rowid, journal FROM zot_txn", -1, &st, nullptr) == SQLITE_OK;
    const std::string name = BaseName(journal), dir = exact ? RealDir(journal) : std::string();
    int rc = SQLITE_DONE;
    while (ok && (rc = sqlite3_step(st)) == SQLITE_ROW) {
      auto p = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
      const std::string stored = p ? p : "";
      if (BaseName(stored) != name || (exact && (dir.empty() || RealDir(stored) != dir))) continue;
      rows.push_back(sqlite3_column_int64(st, 0));
    }
    ok = ok && rc == SQLITE_DONE;
    sqlite3_finalize(st);
    st = nullptr;
    if (ok && !rows.empty()) {
      ok = sqlite3_prepare_v2(db, "DELETE FROM zot_txn WHERE rowid = ?", -1, &st, nullptr) == SQLITE_OK;
      for (sqlite3_int64 r : rows) {
        if (!ok) break;
        sqlite3_bind_int64(st, 1, r);
        ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
      }
      sqlite3_finalize(st);
      marked = ok;
    }
  }
  if (ok && marked && !undo.empty())
    ok = sqlite3changeset_apply(db, static_cast<int>(undo.size()), const_cast<char*>(undo.data()), nullptr,
                                KeepCurrent, nullptr) == SQLITE_OK;
  if (ok) ok = ExecRaw(db, "COMMIT");
  if (!ok) ExecRaw(db, "ROLLBACK");
  return ok;
}

sqlite3* OpenRaw(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, 10000);
  RegisterCollations(db);
  return db;
}

// Finishes the commit of a group journal whose process is gone: when its
// anchor (the first entry) carries the journal's marker the transaction is
// committed and only the markers go; otherwise every file that carries the
// marker gets its undo. Then the journal is deleted. Nothing happens while
// the committing process still holds the journal (its commit is in
// progress) or when a file cannot be written now (the next opener tries
// again).
//
// The journal may come from elsewhere, with the tables: its anchor is taken
// beside it, and so is every file that its stored directory puts there. A
// file it names in another directory (a transaction over tables of two
// directories) is undone only when that file names this very journal in
// its own markers. `via`, when given, is the table elsewhere whose marker
// led here: the journal must list it, or it is left alone.
void RecoverJournal(const std::string& journal, const std::string& via = {}) {
  int fd = open(journal.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  if (!LockByte0(fd)) return;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  // A journal deleted (committed) between the open and the lock is done.
  struct stat now {};
  if (stat(journal.c_str(), &now) != 0 || now.st_ino != st.st_ino) return;
  std::string data(static_cast<std::size_t>(st.st_size), '\0');
  if (pread(fd, data.data(), data.size(), 0) != static_cast<ssize_t>(data.size())) return;
  std::vector<JournalEntry> entries;
  // A journal cut short was being written: no file carries its marker yet.
  if (!ParseJournal(data, entries) || entries.empty()) {
    if (via.empty()) unlink(journal.c_str());
    return;
  }
  const std::string dir = DirOf(journal), realDir = RealDir(journal);
  std::vector<bool> outside(entries.size(), false);
  bool listsVia = false;
  struct stat viaStat {};
  const bool haveVia = !via.empty() && stat(via.c_str(), &viaStat) == 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    JournalEntry& e = entries[i];
    std::string name = BaseName(e.path);
    if (name.empty() || name == "." || name == ".." || IsJournalName(name)) {
      Report("Transaction journal " + os::PathFromNative(journal) + ": entry ignored: " + e.path);
      e.path.clear();
      continue;
    }
    if (i == 0 || e.path.find('/') == std::string::npos || RealDir(e.path) == realDir) {
      e.path = dir + "/" + name;
    } else {
      outside[i] = true;
    }
    struct stat es {};
    if (haveVia && stat(e.path.c_str(), &es) == 0 && es.st_dev == viaStat.st_dev && es.st_ino == viaStat.st_ino)
      listsVia = true;
  }
  if (!via.empty() && !listsVia) {
    Report("Transaction journal " + os::PathFromNative(journal) + " does not list " + os::PathFromNative(via) +
           ": left alone");
    return;
  }
  bool committed = false;
  if (!entries[0].path.empty() && Table::Exists(entries[0].path)) {
    sqlite3* db = OpenRaw(entries[0].path);
    int m = db ? HasMarker(db, journal) : -1;
    if (db) sqlite3_close_v2(db);
    if (m < 0) return;
    committed = m == 1;
  }
  bool all = true;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const JournalEntry& e = entries[i];
    if (e.path.empty() || !Table::Exists(e.path)) continue;
    sqlite3* db = OpenRaw(e.path);
    if (!db || !UndoOne(db, journal, committed ? std::string() : e.undo, outside[i])) all = false;
    if (db) sqlite3_close_v2(db);
  }
  if (all) {
    unlink(journal.c_str());
    os::SyncParentDirectory(journal);
  }
}

// SQLite's variable-length integer: 7 bits a byte, most significant first,
// the high bit set on every byte but the last (lengths in a changeset).
void PutVarint(std::string& out, std::uint64_t v) {
  char buf[10];
  int n = 0;
  do {
    buf[n++] = static_cast<char>(v & 0x7F);
    v >>= 7;
  } while (v);
  while (n > 1) out += static_cast<char>(buf[--n] | 0x80);
  out += buf[0];
}

// A type byte and a 64-bit value, most significant byte first.
void PutTyped(std::string& out, char type, std::uint64_t v) {
  char buf[9];
  buf[0] = type;
  for (int i = 0; i < 8; ++i) buf[1 + i] = static_cast<char>((v >> (8 * (7 - i))) & 0xFF);
  out.append(buf, sizeof buf);
}

}  // namespace

// The undo of one file's writes: the image every row of its "data" table
// had before the transaction first wrote it, taken by the connection's
// pre-update hook while the transaction runs. At commit it becomes a
// changeset in SQLite's format that, applied, puts the file back: every row
// that was there is inserted again with its old image (replacing the row of
// that rowid when there is one), every row the transaction added is
// deleted. Recovery applies it like any changeset (UndoOne).
class UndoLog {
 public:
  // Installs the hook on `db`; null when the table cannot be described.
  static UndoLog* Attach(sqlite3* db);
  ~UndoLog() { sqlite3_preupdate_hook(db_, nullptr, nullptr); }
  UndoLog(const UndoLog&) = delete;
  UndoLog& operator=(const UndoLog&) = delete;

  bool Empty() const { return rows_.empty() && rc_ == SQLITE_OK; }
  // The undo changeset (empty when nothing is to be undone); an SQLite
  // result code.
  int Build(std::string& out);

 private:
  explicit UndoLog(sqlite3* db) : db_(db) {}
  static void Hook(void* self, sqlite3* db, int op, const char* dbName, const char* table, sqlite3_int64 oldKey,
                   sqlite3_int64 newKey);
  void Touch(int op, sqlite3_int64 oldKey, sqlite3_int64 newKey);
  void PutValue(std::string& out, sqlite3_value* v);

  // A row the transaction wrote: whether it was there before (its old
  // image is images_[at, at + size)) or the transaction added it.
  struct Row {
    bool existed;
    std::uint32_t at;
    std::uint32_t size;
  };
  sqlite3* db_;
  int columns_ = 0;
  std::string pk_;  // per column 1 for the primary key, else 0
  int rc_ = SQLITE_OK;
  std::unordered_map<sqlite3_int64, Row> rows_;
  std::string images_;
};

UndoLog* UndoLog::Attach(sqlite3* db) {
  auto* log = new UndoLog(db);
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA main.table_info(data)", -1, &st, nullptr) == SQLITE_OK)
    while (sqlite3_step(st) == SQLITE_ROW) {
      ++log->columns_;
      log->pk_ += static_cast<char>(sqlite3_column_int(st, 5));
    }
  sqlite3_finalize(st);
  // The row keys are rowids: the table's primary key is its rowid.
  if (log->columns_ == 0 || std::count(log->pk_.begin(), log->pk_.end(), 0) != log->columns_ - 1) {
    delete log;
    return nullptr;
  }
  sqlite3_preupdate_hook(db, &UndoLog::Hook, log);
  return log;
}

void UndoLog::Hook(void* self, sqlite3*, int op, const char* dbName, const char* table, sqlite3_int64 oldKey,
                   sqlite3_int64 newKey) {
  if (std::strcmp(table, "data") != 0 || std::strcmp(dbName, "main") != 0) return;
  static_cast<UndoLog*>(self)->Touch(op, oldKey, newKey);
}

void UndoLog::PutValue(std::string& out, sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
      PutTyped(out, '\x01', static_cast<std::uint64_t>(sqlite3_value_int64(v)));
      break;
    case SQLITE_FLOAT: {
      double d = sqlite3_value_double(v);
      std::uint64_t bits;
      std::memcpy(&bits, &d, sizeof bits);
      PutTyped(out, '\x02', bits);
      break;
    }
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
      // The value's bytes are taken in its own type before their count.
      const bool text = sqlite3_value_type(v) == SQLITE_TEXT;
      auto p = text ? reinterpret_cast<const char*>(sqlite3_value_text(v))
                    : static_cast<const char*>(sqlite3_value_blob(v));
      int n = sqlite3_value_bytes(v);
      out += text ? '\x03' : '\x04';
      PutVarint(out, static_cast<std::uint64_t>(n));
      if (n > 0) out.append(p, static_cast<std::size_t>(n));
      break;
    }
    default:
      out += '\x05';
  }
}

void UndoLog::Touch(int op, sqlite3_int64 oldKey, sqlite3_int64 newKey) {
  if (rc_ != SQLITE_OK) return;
  try {
    if (op == SQLITE_INSERT) {
      rows_.try_emplace(newKey, Row{false, 0, 0});
      return;
    }
    // An update or a delete: the first write of a row keeps its old image.
    auto [it, added] = rows_.try_emplace(oldKey, Row{true, 0, 0});
    if (added) {
      const std::size_t at = images_.size();
      for (int i = 0; i < columns_; ++i) {
        if (pk_[static_cast<std::size_t>(i)]) {
          PutTyped(images_, '\x01', static_cast<std::uint64_t>(oldKey));
          continue;
        }
        sqlite3_value* v = nullptr;
        int rc = sqlite3_preupdate_old(db_, i, &v);
        if (rc != SQLITE_OK) {
          rc_ = rc;
          return;
        }
        PutValue(images_, v);
      }
      if (images_.size() > UINT32_MAX) {
        rc_ = SQLITE_TOOBIG;
        return;
      }
      it->second.at = static_cast<std::uint32_t>(at);
      it->second.size = static_cast<std::uint32_t>(images_.size() - at);
    }
    // A row moved to another rowid: that rowid is a row the transaction adds.
    if (op == SQLITE_UPDATE && newKey != oldKey) rows_.try_emplace(newKey, Row{false, 0, 0});
  } catch (...) {
    rc_ = SQLITE_NOMEM;
  }
}

int UndoLog::Build(std::string& out) {
  out.clear();
  if (rc_ != SQLITE_OK) return rc_;
  std::vector<sqlite3_int64> added, existed;
  for (const auto& [key, row] : rows_) (row.existed ? existed : added).push_back(key);
  std::sort(added.begin(), added.end());
  std::sort(existed.begin(), existed.end());
  std::string body;
  // The rows the transaction added and still has go first, as they are
  // now: the undo deletes them.
  if (!added.empty()) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db_, "SELECT * FROM main.data WHERE rowid = ?", -1, &st, nullptr);
    if (rc != SQLITE_OK) return rc;
    for (sqlite3_int64 key : added) {
      sqlite3_bind_int64(st, 1, key);
      rc = sqlite3_step(st);
      if (rc == SQLITE_ROW) {
        body += static_cast<char>(SQLITE_DELETE);
        body += '\0';
        for (int i = 0; i < columns_; ++i) PutValue(body, sqlite3_column_value(st, i));
        rc = SQLITE_OK;
      } else if (rc == SQLITE_DONE) {
        rc = SQLITE_OK;
      }
      sqlite3_reset(st);
      if (rc != SQLITE_OK) break;
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_OK) return rc;
  }
  // Every row that was there, with its old image.
  for (sqlite3_int64 key : existed) {
    const Row& row = rows_.at(key);
    body += static_cast<char>(SQLITE_INSERT);
    body += '\0';
    body.append(images_, row.at, row.size);
  }
  if (body.empty()) return SQLITE_OK;
  out += 'T';
  PutVarint(out, static_cast<std::uint64_t>(columns_));
  out += pk_;
  out.append("data", 5);
  out += body;
  return SQLITE_OK;
}

void RecoverTransactions(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> journals;
  while (dirent* e = readdir(d))
    if (IsJournalName(e->d_name)) journals.push_back(dir + "/" + e->d_name);
  closedir(d);
  for (const std::string& j : journals) {
    try {
      RecoverJournal(AbsolutePath(j));
    } catch (const std::exception& e) {
      DbiError(DBIERR_FILECORRUPT, "Transaction journal: " + os::PathFromNative(j) + ": " + e.what());
    }
  }
}

void SetRecoveryReport(std::function<void(const std::string&)> report) { RecoveryReport() = std::move(report); }

void ReportRecovery(const std::string& what) { Report(what); }

// A table file may come from elsewhere: its `zot_txn` rows only name a group
// journal under the journal's own name pattern, looked for beside the table
// whatever directory the row stores; one in another directory is followed
// only when it lists this table (RecoverJournal). Other rows are left alone
// and reported.
void TablePrivate::RecoverGroupCommits() {
  if (!HasMarkerTable(db_)) return;
  std::vector<std::string> journals;
  {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT journal FROM zot_txn", -1, &st, nullptr) != SQLITE_OK) {
      sqlite3_finalize(st);
      DbiError(DBIERR_FILECORRUPT, Ctx(path_) + ": zot_txn", sqlite3_errcode(db_));
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
      auto p = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      journals.emplace_back(p ? p : "");
    }
    sqlite3_finalize(st);
  }
  const std::string dir = DirOf(AbsolutePath(path_));
  for (const std::string& j : journals) {
    const std::string name = BaseName(j);
    if (!IsJournalName(name)) {
      Report(Ctx(path_) + ": zot_txn row ignored: " + j);
      continue;
    }
    const std::string journal = dir + "/" + name;
    if (access(journal.c_str(), F_OK) == 0) {
      RecoverJournal(journal);
    } else if (j.find('/') != std::string::npos && RealDir(j) != RealDir(journal) && access(j.c_str(), F_OK) == 0) {
      // A transaction over tables of two directories: its journal lies
      // beside its anchor, and is followed only when it lists this table.
      RecoverJournal(j, path_);
    } else {
      // The journal is gone: that commit is complete; the marker is stale.
      sqlite3_stmt* st = nullptr;
      std::string marker = "/" + name;
      if (sqlite3_prepare_v2(db_, (std::string("DELETE FROM zot_txn WHERE ") + kMarkerWhere).c_str(), -1, &st,
                             nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, marker.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
      }
      sqlite3_finalize(st);
    }
  }
}

// ---------------------------------------------------------------------------

Transaction::~Transaction() {
  try {
    Rollback();
  } catch (...) {
  }
}

void Transaction::SetCommitProbe(std::function<void(int)> probe) { CommitProbe() = std::move(probe); }

bool Transaction::Contains(const Table* table) const {
  return std::any_of(tables_.begin(), tables_.end(), [&](const auto& t) { return t.get() == table; });
}

void Transaction::Join(const std::shared_ptr<Table>& table) {
  if (table->IsTemporary()) return;
  for (std::size_t i = 0; i < tables_.size(); ++i)
    if (tables_[i].get() == table.get()) {
      PreferAnchor(i);
      return;
    }
  table->StartTransaction();
  // The anchor's writes need no record (see the top of this file).
  if (tables_.empty()) {
    tables_.push_back(table);
    undo_.push_back(nullptr);
    anchor_generation_ = table->Generation();
    anchor_changes_ = sqlite3_total_changes64(table->Db());
    return;
  }
  UndoLog* log = UndoLog::Attach(table->Db());
  if (!log) {
    table->Rollback();
    DbiError(DBIERR_WRITEERR, Ctx(table->Path()));
  }
  tables_.push_back(table);
  undo_.push_back(log);
}

void Transaction::PreferAnchor(std::size_t i) {
  if (i == 0 || tables_[0]->Generation() != anchor_generation_ ||
      sqlite3_total_changes64(tables_[0]->Db()) != anchor_changes_ || !undo_[i]->Empty())
    return;
  // The old anchor has written nothing yet: recording it from now on
  // records all it will write. The new one has nothing recorded to lose.
  UndoLog* log = UndoLog::Attach(tables_[0]->Db());
  if (!log) return;  // keep the anchor it has: its writes are as safe either way
  delete undo_[i];
  undo_[i] = log;
  std::swap(tables_[0], tables_[i]);
  anchor_generation_ = tables_[0]->Generation();
  anchor_changes_ = sqlite3_total_changes64(tables_[0]->Db());
}

void Transaction::Finish() {
  for (UndoLog* log : undo_) delete log;
  undo_.clear();
  tables_.clear();
}

void Transaction::Rollback() {
  std::vector<std::shared_ptr<Table>> tables = tables_;
  Finish();
  for (auto& t : tables) t->Rollback();
}

void Transaction::Commit() {
  if (tables_.empty()) return;
  // The recorded files that changed, and the undo of each.
  std::vector<std::size_t> changed;
  std::vector<std::string> undo(tables_.size());
  for (std::size_t i = 1; i < tables_.size(); ++i) {
    if (undo_[i]->Empty()) continue;
    int rc = SQLITE_NOMEM;
    try {
      rc = undo_[i]->Build(undo[i]);
    } catch (...) {
    }
    if (rc != SQLITE_OK) {
      std::string path = tables_[i]->Path();
      Rollback();
      DbiError(DBIERR_WRITEERR, Ctx(path), rc);
    }
    if (!undo[i].empty()) changed.push_back(i);
  }
  std::vector<std::shared_ptr<Table>> tables = tables_;
  Finish();
  auto commitAll = [&](std::size_t from) {
    // Unchanged files, then the anchor last.
    std::vector<std::size_t> order;
    for (std::size_t i = from; i < tables.size(); ++i) order.push_back(i);
    for (std::size_t k = 0; k < order.size(); ++k) {
      try {
        tables[order[k]]->Commit();
      } catch (...) {
        for (std::size_t j = k; j < order.size(); ++j) tables[order[j]]->Rollback();
        throw;
      }
    }
  };
  if (changed.empty()) {
    // At most the anchor changed: its own commit is atomic.
    std::rotate(tables.begin(), tables.begin() + 1, tables.end());
    commitAll(0);
    return;
  }

  // The group journal: the anchor, then the undo of every changed file.
  const std::string anchor = AbsolutePath(tables[0]->Path());
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  std::string journal = DirOf(anchor) + "/.zot-tx-" + std::to_string(getpid()) + "-" +
                        std::to_string(++counter) + "-" + std::to_string(rd());
  std::string data(kMagic, sizeof kMagic);
  PutU64(data, changed.size() + 1);
  PutU64(data, anchor.size());
  data += anchor;
  PutU64(data, 0);
  for (std::size_t i : changed) {
    std::string path = AbsolutePath(tables[i]->Path());
    PutU64(data, path.size());
    data += path;
    PutU64(data, undo[i].size());
    data += undo[i];
  }
  int fd = open(journal.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
  auto abandon = [&](DBIResult code, int err) {
    if (fd >= 0) {
      unlink(journal.c_str());
      close(fd);
    }
    for (auto& t : tables) t->Rollback();
    DbiError(code, "Transaction journal: " + os::PathFromNative(journal), err);
  };
  if (fd < 0) abandon(DBIERR_DIRNOACCESS, errno);
  if (!LockByte0(fd)) abandon(DBIERR_WRITEERR, errno);
  if (!WriteAll(fd, data.data(), data.size()) || fsync(fd) != 0) abandon(DBIERR_WRITEERR, errno);
  os::SyncParentDirectory(journal);

  // Each changed file and the anchor carry the journal's name inside their
  // own commits.
  auto mark = [&](std::size_t i) {
    sqlite3* db = tables[i]->Db();
    sqlite3_stmt* st = nullptr;
    bool ok = ExecRaw(db, "CREATE TABLE IF NOT EXISTS zot_txn(journal TEXT)") &&
              sqlite3_prepare_v2(db, "INSERT INTO zot_txn VALUES(?)", -1, &st, nullptr) == SQLITE_OK;
    if (ok) {
      sqlite3_bind_text(st, 1, journal.c_str(), -1, SQLITE_STATIC);
      ok = sqlite3_step(st) == SQLITE_DONE;
    }
    sqlite3_finalize(st);
    if (!ok) abandon(DBIERR_WRITEERR, sqlite3_errcode(db));
  };
  for (std::size_t i : changed) mark(i);
  mark(0);

  // Unchanged files first (nothing to undo), then the changed ones, then the
  // anchor: its commit is the commit point.
  std::vector<std::size_t> order;
  for (std::size_t i = 1; i < tables.size(); ++i)
    if (std::find(changed.begin(), changed.end(), i) == changed.end()) order.push_back(i);
  order.insert(order.end(), changed.begin(), changed.end());
  order.push_back(0);
  std::size_t done = 0;
  int committedChanged = 0;
  try {
    for (; done < order.size(); ++done) {
      tables[order[done]]->Commit();
      if (order[done] == 0 || std::find(changed.begin(), changed.end(), order[done]) != changed.end()) {
        if (CommitProbe()) CommitProbe()(committedChanged);
        ++committedChanged;
      }
    }
  } catch (...) {
    // The anchor did not commit: undo the files already committed, roll
    // back the rest.
    for (std::size_t k = done; k < order.size(); ++k) tables[order[k]]->Rollback();
    bool undone = true;
    for (std::size_t k = 0; k < done; ++k) {
      std::size_t i = order[k];
      if (std::find(changed.begin(), changed.end(), i) == changed.end()) continue;
      if (!UndoOne(tables[i]->Db(), journal, undo[i])) undone = false;
      tables[i]->Touch();
    }
    // A file that could not be undone now is undone by its next opener.
    if (undone) unlink(journal.c_str());
    close(fd);
    throw;
  }
  // Committed. The journal and the markers go.
  unlink(journal.c_str());
  os::SyncParentDirectory(journal);
  close(fd);
  std::string name = MarkerName(journal);
  changed.push_back(0);
  for (std::size_t i : changed) {
    sqlite3* db = tables[i]->Db();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, (std::string("DELETE FROM zot_txn WHERE ") + kMarkerWhere).c_str(), -1, &st,
                           nullptr) == SQLITE_OK) {
      sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(st);  // a marker left behind is dropped at the next open
    }
    sqlite3_finalize(st);
  }
}

}  // namespace dbe
