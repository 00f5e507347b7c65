// Transactions over several table files (engine.h, docs/db-storage.md
// "Transactions"). The undo of every file is SQLite's changeset of the
// transaction, inverted; the group journal that holds them is the commit
// record: while it exists the transaction is not committed.
#define SQLITE_ENABLE_SESSION 1
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>

#include "platform/db/engine.h"
#include "platform/db/sqlfuncs_p.h"
#include "platform/os/paths.h"

namespace dbe {

namespace {

constexpr char kMagic[8] = {'Z', 'O', 'T', 'T', 'X', 'J', '1', '\n'};

std::function<void(int)>& CommitProbe() {
  static std::function<void(int)> p;
  return p;
}

AnsiString Ctx(const std::string& path) { return "Table: " + os::PathFromNative(path); }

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

void SyncDir(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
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

// In one SQLite transaction on `db`: when the file carries the marker of
// `journal`, applies the undo and drops the marker. False on failure.
bool UndoOne(sqlite3* db, const std::string& journal, const std::string& undo) {
  if (!ExecRaw(db, "BEGIN IMMEDIATE")) return false;
  bool ok = true;
  bool marked = false;
  if (HasMarkerTable(db)) {
    sqlite3_stmt* st = nullptr;
    // Matched by the journal's own name (unique), whatever path led to it.
    std::string name = journal.substr(journal.rfind('/'));
    ok = sqlite3_prepare_v2(db, "DELETE FROM zot_txn WHERE substr(journal, -length(?1)) = ?1", -1, &st,
                            nullptr) == SQLITE_OK;
    if (ok) {
      sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
      ok = sqlite3_step(st) == SQLITE_DONE;
      marked = ok && sqlite3_changes(db) > 0;
    }
    sqlite3_finalize(st);
  }
  if (ok && marked && !undo.empty())
    ok = sqlite3changeset_apply(db, static_cast<int>(undo.size()), const_cast<char*>(undo.data()), nullptr,
                                KeepCurrent, nullptr) == SQLITE_OK;
  if (ok) ok = ExecRaw(db, "COMMIT");
  if (!ok) ExecRaw(db, "ROLLBACK");
  return ok;
}

// Undoes the half-done commit of a group journal in every file it names and
// deletes the journal. Nothing happens while the committing process still
// holds the journal (its commit is in progress) or when a file cannot be
// written now (the next opener tries again).
void RecoverJournal(const std::string& journal) {
  int fd = open(journal.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  if (!LockByte0(fd)) return;
  struct stat st {};
  if (fstat(fd, &st) != 0) return;
  // A journal deleted (committed) between the open and the lock is done.
  struct stat now {};
  if (stat(journal.c_str(), &now) != 0 || now.st_ino != st.st_ino) return;
  std::string data(static_cast<std::size_t>(st.st_size), '\0');
  if (pread(fd, data.data(), data.size(), 0) != static_cast<ssize_t>(data.size())) return;
  std::vector<JournalEntry> entries;
  bool complete = ParseJournal(data, entries);
  bool all = true;
  for (const JournalEntry& e : entries) {
    if (!Table::Exists(e.path)) continue;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(e.path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      sqlite3_close_v2(db);
      all = false;
      continue;
    }
    sqlite3_busy_timeout(db, 10000);
    RegisterCollations(db);
    if (!UndoOne(db, journal, complete ? e.undo : std::string())) all = false;
    sqlite3_close_v2(db);
  }
  if (all) {
    unlink(journal.c_str());
    SyncDir(DirOf(journal));
  }
}

}  // namespace

void RecoverTransactions(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> journals;
  while (dirent* e = readdir(d))
    if (std::strncmp(e->d_name, ".zot-tx-", 8) == 0) journals.push_back(dir + "/" + e->d_name);
  closedir(d);
  for (const std::string& j : journals) RecoverJournal(AbsolutePath(j));
}

void Table::RecoverGroupCommits() {
  if (!HasMarkerTable(db_)) return;
  std::vector<std::string> journals;
  {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT journal FROM zot_txn", -1, &st, nullptr) != SQLITE_OK) {
      sqlite3_finalize(st);
      return;
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
      auto p = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      if (p) journals.emplace_back(p);
    }
    sqlite3_finalize(st);
  }
  for (const std::string& j : journals) {
    if (access(j.c_str(), F_OK) == 0) {
      RecoverJournal(j);
    } else {
      // The journal is gone: that commit is complete; the marker is stale.
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db_, "DELETE FROM zot_txn WHERE journal = ?", -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, j.c_str(), -1, SQLITE_STATIC);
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
  if (table->IsTemporary() || Contains(table.get())) return;
  table->StartTransaction();
  sqlite3_session* s = nullptr;
  if (sqlite3session_create(table->Db(), "main", &s) != SQLITE_OK || sqlite3session_attach(s, "data") != SQLITE_OK) {
    if (s) sqlite3session_delete(s);
    table->Rollback();
    DbiError(DBIERR_WRITEERR, Ctx(table->Path()));
  }
  tables_.push_back(table);
  sessions_.push_back(s);
}

void Transaction::Finish() {
  for (sqlite3_session* s : sessions_) sqlite3session_delete(s);
  sessions_.clear();
  tables_.clear();
}

void Transaction::Rollback() {
  std::vector<std::shared_ptr<Table>> tables = tables_;
  Finish();
  for (auto& t : tables) t->Rollback();
}

void Transaction::Commit() {
  // Which files changed, and the undo of each.
  std::vector<std::size_t> changed;
  std::vector<std::string> undo(tables_.size());
  for (std::size_t i = 0; i < tables_.size(); ++i) {
    if (sqlite3session_isempty(sessions_[i])) continue;
    int n = 0, ni = 0;
    void *p = nullptr, *pi = nullptr;
    int rc = sqlite3session_changeset(sessions_[i], &n, &p);
    if (rc == SQLITE_OK) rc = sqlite3changeset_invert(n, p, &ni, &pi);
    sqlite3_free(p);
    if (rc != SQLITE_OK) {
      sqlite3_free(pi);
      std::string path = tables_[i]->Path();
      Rollback();
      DbiError(DBIERR_WRITEERR, Ctx(path), rc);
    }
    if (ni == 0) {
      sqlite3_free(pi);
      continue;
    }
    undo[i].assign(static_cast<const char*>(pi), static_cast<std::size_t>(ni));
    sqlite3_free(pi);
    changed.push_back(i);
  }
  std::vector<std::shared_ptr<Table>> tables = tables_;
  for (sqlite3_session* s : sessions_) sqlite3session_delete(s);
  sessions_.clear();
  tables_.clear();
  if (changed.size() < 2) {
    // One changed file commits atomically on its own; the others have
    // nothing to commit. The changed one goes last, so a failure before it
    // leaves nothing committed.
    std::stable_partition(tables.begin(), tables.end(), [&](const auto& t) {
      return changed.empty() || t.get() != tables[changed[0]].get();
    });
    for (std::size_t i = 0; i < tables.size(); ++i) {
      try {
        tables[i]->Commit();
      } catch (...) {
        for (std::size_t j = i; j < tables.size(); ++j) tables[j]->Rollback();
        throw;
      }
    }
    return;
  }

  // The group journal: the undo of every changed file.
  const std::string first = AbsolutePath(tables[changed[0]]->Path());
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  std::string journal = DirOf(first) + "/.zot-tx-" + std::to_string(getpid()) + "-" +
                        std::to_string(++counter) + "-" + std::to_string(rd());
  std::string data(kMagic, sizeof kMagic);
  PutU64(data, changed.size());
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
  SyncDir(DirOf(journal));

  // Each changed file is marked with the journal inside its own commit.
  for (std::size_t i : changed) {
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
  }

  // Unchanged files first (nothing to undo), then the changed ones.
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < tables.size(); ++i)
    if (std::find(changed.begin(), changed.end(), i) == changed.end()) order.push_back(i);
  order.insert(order.end(), changed.begin(), changed.end());
  std::size_t done = 0;
  int committedChanged = 0;
  try {
    for (; done < order.size(); ++done) {
      tables[order[done]]->Commit();
      if (std::find(changed.begin(), changed.end(), order[done]) != changed.end()) {
        if (CommitProbe()) CommitProbe()(committedChanged);
        ++committedChanged;
      }
    }
  } catch (...) {
    // Undo the files already committed, roll back the rest.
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
  // The commit point.
  unlink(journal.c_str());
  SyncDir(DirOf(journal));
  close(fd);
  for (std::size_t i : changed) {
    sqlite3* db = tables[i]->Db();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "DELETE FROM zot_txn WHERE journal = ?", -1, &st, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(st, 1, journal.c_str(), -1, SQLITE_STATIC);
      sqlite3_step(st);  // a marker left behind is dropped at the next open
    }
    sqlite3_finalize(st);
  }
}

}  // namespace dbe
