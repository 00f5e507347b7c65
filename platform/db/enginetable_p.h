// The private part of a table open in this process (TablePrivate): its
// SQLite connection and prepared statements, the write-ahead and write
// transaction state, the record locks and a query answer's rows held in
// memory; private to the db layer (engine.h has the public part).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/db/engine.h"

namespace dbe {

class WriteQueue;  // writequeue_p.h

// Every Table is made as a TablePrivate (Table's constructor is private to
// it), so the engine's files reach this part with a cast (Table::d()), not
// through a pointer: a walk's step reads the table's state as before.
struct TablePrivate final : Table {
  TablePrivate();
  ~TablePrivate();

  static std::uint64_t NewSerial();

  // The work of Table's operations of the same names, which call these.
  void AppendAnswerRow(sqlite3_stmt* st);
  void FinishAnswer();
  std::int64_t AppendRowsOf(Cursor& source, const std::vector<int>& from, bool sourceStill);
  std::uint64_t DataVersion();
  void Release(OpenMode mode);
  void RunWrite(const std::function<void()>& body);
  void SaveAs(const std::string& path, TableKind kind, bool overwrite);
  void AddIndex(const IndexDesc& index);
  void CheckUniqueKeys();
  void DeleteIndex(std::string_view name);
  void Flush();
  void StartTransaction();
  void Commit();
  void Rollback();
  std::int64_t PhysicalCount();
  void Empty();
  void Pack();
  void RegenIndexes();
  bool HoldSnapshot();
  void ReleaseSnapshot();

  // Finishes multi-file commits that a killed process left half done
  // (their journals name this file).
  void RecoverGroupCommits();
  void Load(bool checkIndexes);
  void CheckIndexFiles();
  void CheckLiveDuplicates(const IndexDesc& index);
  void BuildSchema(const TableInfo& info);
  void Prepare();
  // Local table files run with SQLite's write-ahead log from their first
  // write (a post commits without waiting for the disk) and go back to the
  // rollback journal when the last connection closes them
  // (docs/db-storage.md). ChooseJournal, at open, tells whether the file
  // may write ahead; EnterWriteAhead, before a write, puts it there.
  void ChooseJournal();
  void EnterWriteAhead();
  void LeaveWriteAhead();
  // Marks the log: the file gets a new log identity before it first writes
  // ahead (StartLogSession, in rollback-journal mode), and every log that
  // starts anew carries it, one generation on (StampNewLog, inside a write
  // transaction). A log whose mark does not fit the file is not its own.
  bool StartLogSession();
  void StampNewLog();
  // Whether the connection writes through the write-ahead log now (the
  // file's mode, which another process may have set).
  bool InWriteAhead();
  // Back to unsynced commits after a transaction (write-ahead mode).
  void RelaxSync();
  void BeginWrite();
  void EndWrite(bool ok);
  // BEGIN IMMEDIATE of a write; on a shared table after this writer's turn
  // among the writers of every process (WriteQueue), which EndTurn ends.
  void BeginImmediate();
  void EndTurn();
  // The connection's busy handler: short sleeps up to the 10 s time-out,
  // or none while busy_no_wait_ is set.
  static int BusyWait(void* self, int count);
  void Exec(const std::string& sql);
  sqlite3_stmt* Cached(const std::string& sql);
  [[noreturn]] void Fail(int rc, DBIResult fallback = DBIERR_FILECORRUPT) const;
  // Binds the record's fields (only those listed in `only`, when given).
  void BindRecord(sqlite3_stmt* st, int first, const std::uint8_t* rec,
                  const std::vector<std::optional<std::string>>* blobs, bool withBlobs,
                  const std::vector<int>* only = nullptr);
  // The update of a record whose indexed fields keep their values: it writes
  // only the other fields, so no index entry is touched. Null when every
  // field is indexed or there is no index.
  sqlite3_stmt* RestUpdate();
  void ReadRow(sqlite3_stmt* st, std::uint8_t* rec, std::int64_t& rowid) const;
  // Reads the fields from column `c` on. With `blobs`, blob columns carry
  // their values (kept there) and numeric columns get the conversion a
  // column of their type would give a value stored in it.
  void ReadFields(sqlite3_stmt* st, int c, std::uint8_t* rec, std::vector<std::optional<std::string>>* blobs) const;
  void ReadField(sqlite3_value* v, int i, std::uint8_t* rec, bool asStored) const;
  void ReadAnswerFields(sqlite3_stmt* st, std::uint8_t* rec) const;
  // Writes the answer rows held in memory into the file (made first when
  // the answer has none yet).
  void Store();
  // Opens an answer's temporary file and builds its schema and statements.
  void OpenAnswerFile();
  // Binds a record image and its blob values from parameter `first` on.
  void BindAnswerRow(sqlite3_stmt* st, int first, const std::uint8_t* rec,
                     const std::vector<std::optional<std::string>>& blobs);
  void InsertAnswerRow(const std::uint8_t* rec, const std::vector<std::optional<std::string>>& blobs);
  // Writes the answer rows held in memory into the new table file `path`.
  void SaveAnswerTo(const std::string& cols, const std::string& path);
  std::int64_t NextAutoInc(int field);
  void CheckDBaseUnique(const std::uint8_t* rec, std::int64_t rowid);
  void LockRecord(std::int64_t rowid, const Cursor* owner);
  void UnlockRecord(std::int64_t rowid, const Cursor* owner);
  void UnlockAll(const Cursor* owner);
  std::string SelectList() const;
  std::string ColumnName(int field) const;
  std::string IndexColumn(const IndexDesc& ix, int k, bool withDir) const;
  void CreateSqlIndex(const IndexDesc& ix, const std::string& sqlName);

  std::string key_;  // registry key (device/inode)
  sqlite3* db_ = nullptr;
  int lock_fd_ = -1;
  int shm_fd_ = -1;  // the log index, read to see whether the next commit starts the log anew
  bool write_ahead_ = false;  // this connection put the file into write-ahead mode
  bool wal_allowed_ = false;  // a local file of a process that lets files write ahead
  std::vector<std::string> sql_names_;  // SQLite index name of each index
  int tx_depth_ = 0;
  bool lazy_tx_ = false;  // an exclusive table's open write transaction
  int lazy_writes_ = 0;
  std::unique_ptr<WriteQueue> queue_;  // made at the first write of a shared opener
  bool busy_no_wait_ = false;
  std::int64_t busy_since_ns_ = 0;
  bool captured_blobs_ = false;  // some blob value of the store names this table
  std::map<std::int64_t, const Cursor*> record_locks_;
  Stmt insert_, update_, delete_, softdel_, undelete_, by_rowid_, count_all_, count_live_;
  // Whether a dBASE file holds any deleted row, one probe of its index of
  // deleted rows; none without that index (files made before it).
  Stmt deleted_probe_;
  void PrepareDeletedProbe();
  // RestUpdate's statement, the fields it writes and the indexed fields;
  // made at its first use after the indexes changed.
  Stmt update_rest_;
  std::vector<int> rest_fields_, indexed_fields_;
  bool rest_ready_ = false;
  std::vector<Stmt> blob_read_, blob_write_;
  std::vector<std::string> scratch_;
  std::unordered_map<std::string, Stmt> cached_;
  struct Answer {
    std::vector<std::uint8_t> recs;  // record images, row n at (n - 1) * size
    std::vector<std::vector<std::optional<std::string>>> blobs;  // per row, when there are blob fields
    std::int64_t count = 0;
    std::size_t bytes = 0;
  };
  std::unique_ptr<Answer> answer_;
  // Source files attached by AppendRowsOf, detached once the connection's
  // transaction has ended; the counter names them.
  std::vector<std::string> attached_;
  int attach_seq_ = 0;
  sqlite3* snapshot_db_ = nullptr;  // HoldSnapshot's reader
  std::int64_t tx_changes_ = 0;     // the connection's change count when the transaction began
  void DetachSources();
  bool answer_open_ = false;     // rows are still coming
  bool answer_spilled_ = false;  // rows go straight into the file, in one transaction
  bool has_blobs_ = false;
  std::vector<std::uint8_t> answer_rec_;
  std::vector<std::optional<std::string>> answer_row_blobs_;
};

inline TablePrivate* Table::d() { return static_cast<TablePrivate*>(this); }
inline const TablePrivate* Table::d() const { return static_cast<const TablePrivate*>(this); }

}  // namespace dbe
