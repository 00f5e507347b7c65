// The storage engine under the data-access classes: one SQLite file per
// table (docs/db-storage.md), shared by every cursor of the process that
// opens it, with its field and index definitions, the table-level open lock
// (shared or exclusive, also across processes) and record locks; and cursors
// that walk a table in the order of an index with ranges, key searches,
// soft-deleted rows shown or hidden and a record filter, reading rows in
// batches into fixed-layout record buffers.
// sqlite3.h stays in the engine's .cpp files and engine_p.h; only forward declarations appear here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/db/dbierrors.h"
#include "platform/db/dbtypes.h"
#include "platform/db/recordlayout.h"
#include "platform/db/settle.h"

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace dbe {

class Cursor;
struct CursorPrivate;  // cursor_p.h
struct TablePrivate;   // enginetable_p.h
class Transaction;
class UndoLog;

// A prepared statement owned by its table; finalized with it.
class Stmt {
 public:
  Stmt() = default;
  Stmt(sqlite3* db, const std::string& sql);
  explicit Stmt(sqlite3_stmt* s) : s_(s) {}  // takes over a prepared statement
  ~Stmt();
  Stmt(Stmt&& o) noexcept : s_(o.s_) { o.s_ = nullptr; }
  Stmt& operator=(Stmt&& o) noexcept;
  sqlite3_stmt* get() const { return s_; }
  explicit operator bool() const { return s_ != nullptr; }

 private:
  sqlite3_stmt* s_ = nullptr;
};

enum class OpenMode { Shared, Exclusive };

struct TableInfo {
  TableKind Kind = TableKind::Paradox;
  int Level = 0;
  std::vector<FieldDesc> Fields;
  std::vector<IndexDesc> Indexes;
};

// What a constraint layer adds to a cursor: defaults for a new record and a
// check of every record the cursor is about to write (raises EDBEngineError).
struct RecordHooks {
  std::function<void(std::uint8_t*)> InitRecord;
  std::function<void(const std::uint8_t*)> CheckRecord;
};

// The answer to a table whose index definitions name indexes its file no
// longer has: refuse the open, open it read-only without them, or drop
// them from the table's definitions and open it.
enum class MissingIndexAnswer { Fail, ReadOnly, Detach };
using MissingIndexHandler =
    std::function<MissingIndexAnswer(const std::string& path, const std::vector<AnsiString>& indexNames)>;
// The handler asked when such a table is opened (none: the open fails).
void SetMissingIndexHandler(MissingIndexHandler handler);

// The memory a query answer may take before its rows go on into its
// temporary file (64 MiB; tests set less).
void SetAnswerMemoryLimit(std::size_t bytes);

// The most fields a table may be created with: its row in the file holds
// them beside the record number and the deletion flag (DBIERR_TOOMANYFIELDS).
inline constexpr int kMaxTableFields = 1998;

// One table file open in this process.
class Table : public std::enable_shared_from_this<Table> {
 public:
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // Opens the table file at `path` (an existing file; its name is its own).
  // Raises EDBEngineError: DBIERR_NOSUCHTABLE when missing, DBIERR_FILEBUSY
  // when the open mode conflicts with another opener (this or another
  // process), DBIERR_HEADERCORRUPT for a file that is not a table of ours,
  // DBIERR_FILECORRUPT for a damaged one.
  static std::shared_ptr<Table> Open(const std::string& path, OpenMode mode, bool readOnly);
  // Creates (or replaces) the table file. The replaced table must not be open.
  static void Create(const std::string& path, const TableInfo& info);
  static void Delete(const std::string& path);
  static void Rename(const std::string& path, const std::string& newPath);
  static bool Exists(const std::string& path);
  // The definitions of a closed or open table file.
  static TableInfo ReadInfo(const std::string& path);
  // A private table that is never shared: in memory (memory tables) or in a
  // temporary file that disappears with it (query answers). It comes with
  // one shared opener, released by the cursor made on it.
  static std::shared_ptr<Table> CreateTemporary(const TableInfo& info, bool inMemory);
  // The temporary table of a query answer (AppendAnswerRow, FinishAnswer).
  // Its own database (the temporary file, its schema and statements) is made
  // only when the rows must go there; until then it has no connection.
  static std::shared_ptr<Table> CreateAnswer(const TableInfo& info);
  // The table file as this process has it open (pending work of an exclusive
  // opener is committed first, so other connections see it), or a new shared
  // opener. Either way the caller releases it with Release(OpenMode::Shared).
  // Queries read table files this way: their own session's exclusive opens do
  // not keep them out, another process's do.
  static std::shared_ptr<Table> Hold(const std::string& path);

  // Releases one opener (each Open is paired with one Release).
  void Release(OpenMode mode);
  // One more opener of the same mode, for a second cursor of an opener.
  void Retain(OpenMode mode) { ++(mode == OpenMode::Exclusive ? exclusive_count_ : shared_count_); }

  const std::string& Path() const { return path_; }
  TableKind Kind() const { return info_.Kind; }
  int Level() const { return info_.Level; }
  const RecordLayout& Layout() const { return layout_; }
  const std::vector<IndexDesc>& Indexes() const { return info_.Indexes; }
  const TableInfo& Info() const { return info_; }
  int FindIndex(std::string_view name) const;  // -1 when none; "" is the primary index
  bool ReadOnly() const { return read_only_; }
  bool IsTemporary() const { return temporary_; }
  // The directory a temporary table belongs to (a query's database, as a
  // system path), where its permanent copy may go.
  const std::string& Home() const { return home_; }
  void SetHome(std::string dir) { home_ = std::move(dir); }
  bool OpenedExclusive() const { return exclusive_count_ > 0; }
  std::uint64_t Generation() const { return generation_; }
  // A number no other table object of the process had: a table closed and
  // opened again is another table for whoever remembered what it read.
  std::uint64_t Serial() const { return serial_; }
  // Changes whenever the file's rows may have changed since the last call
  // (a commit of any other connection, SQLite's data_version, or a write of
  // this process, Generation). One short read of the file.
  std::uint64_t DataVersion();
  // The table's connection, for SQL on it (the rows of an answer held in
  // memory are written into its file first).
  sqlite3* Db();

  // Query answers. A temporary table made for an answer first keeps the
  // rows in memory as record images (blob values beside them): cursors in
  // physical order read them from there. Whatever needs the rows in the
  // file (an index, a write, SQL on the connection, a cursor in another
  // order) writes them there first, once; rows and row numbers stay as
  // they were. An answer too large for memory goes on into the file.
  // AppendAnswerRow takes the current row of a statement whose columns are
  // the table's fields in order; FinishAnswer ends the filling.
  void AppendAnswerRow(sqlite3_stmt* st);
  void FinishAnswer();
  bool HoldsAnswerInMemory() const;

  // Structure changes on the open table.
  void AddIndex(const IndexDesc& index);
  void DeleteIndex(std::string_view name);
  void Empty();
  // Removes soft-deleted rows and renumbers the rest in physical order
  // (dBASE); compacts the file. Needs the table open exclusively.
  void Pack();
  // Rebuilds every index.
  void RegenIndexes();
  // Commits pending work of an exclusive table.
  void Flush();

  // Transactions spanning many writes of this one file (bulk loads). A
  // transaction starts after the pending writes of an exclusive opener are
  // committed, so a rollback undoes exactly the writes made inside it.
  // Writes to several files that must commit together go through a
  // dbe::Transaction.
  void StartTransaction();
  void Commit();
  void Rollback();
  bool InTransaction() const;

  // Physical row count, soft-deleted rows included.
  std::int64_t PhysicalCount();

  // Runs `body` (SQL on Db()) as one write of this table under its
  // transaction rules; what it wrote is undone when it raises.
  void RunWrite(const std::function<void()>& body);
  // Copies the live rows into a new table file of the given kind (the
  // indexes that kind allows come along). An existing file is replaced
  // only when `overwrite` is set (else DBIERR_TABLEEXISTS).
  void SaveAs(const std::string& path, TableKind kind, bool overwrite);
  // dBASE tables: raises DBIERR_KEYVIOL when two live rows share the key of
  // a unique index (after SQL statements, which write past the key checks).
  void CheckUniqueKeys();
  // Tells the cursors that rows changed behind them (SQL statements).
  void Touch() { ++generation_; }
  // Appends the rows `source` presents, in its order (its deleted-rows
  // switch honoured; it must have no filter or range), as one write: field i
  // of this table takes field from[i] of the source's layout (-1: blank).
  // Mapped fields must have the same type and size; only plain scalar types
  // (text, integers, floats, dates) take part. Values come out as a record
  // read and write would give them (texts cut to the field size, empty texts
  // blank), without the record checks: the caller knows there are no hooks,
  // auto-increment or unique keys of a dBASE table to honour (a unique key
  // of a Paradox table is kept by the file: a duplicate raises
  // DBIERR_KEYVIOL and nothing is appended). Into a table without rows the
  // indexes are made after the rows, in one sorted pass each (same indexes,
  // same order). Returns the rows appended; all or nothing.
  // When the source's file holds all its rows (nothing pending on its
  // connection), they are read by this table's connection in one INSERT ...
  // SELECT; that read keeps the source's file from other writers until this
  // table's write transaction ends. Inside a longer transaction that is
  // done only with `sourceStill`: the caller writes nothing into the source
  // (nor waits for another process to) before the transaction ends.
  std::int64_t AppendRowsOf(Cursor& source, const std::vector<int>& from, bool sourceStill = false);
  // Holds the rows of the file as they are now until ReleaseSnapshot (a
  // read transaction of its own, after the pending writes of an exclusive
  // opener are committed): writers of other processes wait meanwhile, and
  // nothing may be written into the file through this table either (its
  // commit would wait for the snapshot). False, holding nothing, when the
  // table is inside a transaction or is no table file.
  bool HoldSnapshot();
  void ReleaseSnapshot();
  // A blank blob value in a record image (Cursor::CaptureBlobs).
  static constexpr std::uint64_t kBlobBlankRef = 1;
  // The value a blob reference stands for (false: unknown reference).
  static bool BlobByRef(std::uint64_t ref, std::string& out);
  // The blob values an image's references carry, merged with the values of
  // `blobs` (which win); nullopt where a field keeps its column.
  std::vector<std::optional<std::string>> EffectiveBlobs(const std::uint8_t* rec,
                                                          const std::vector<std::optional<std::string>>* blobs) const;
  // Whether `owner` holds the record lock of a row.
  bool IsLockedBy(std::int64_t rowid, const Cursor* owner) const;

  // Parses an index's field list or dBASE key expression against the layout.
  void ResolveIndex(IndexDesc& index) const;

 protected:
  // Every table object is a TablePrivate (enginetable_p.h): the
  // connection, its statements, the write-ahead and transaction state, the
  // record locks and an answer's rows held in memory; d() reaches them.
  ~Table();

 private:
  friend class Cursor;
  friend struct CursorPrivate;
  friend class Transaction;
  friend struct TablePrivate;
  Table() = default;
  TablePrivate* d();
  const TablePrivate* d() const;

  std::string path_;
  std::string home_;
  bool read_only_ = false;
  bool temporary_ = false;
  int shared_count_ = 0;
  int exclusive_count_ = 0;
  TableInfo info_;
  RecordLayout layout_;
  std::uint64_t generation_ = 1;
  std::uint64_t serial_ = 0;
};

// A write transaction over several table files that commits all of them or
// none, also when the process is killed at any point of the commit. Each
// table joins with its own SQLite transaction; the changes of every table
// are recorded, and a commit that involves more than one changed file first
// writes the undo of each file to a group journal beside the first one
// (".zot-tx-*"), marks each file with the journal's name inside its own
// commit, commits the files one by one and then deletes the journal: that
// deletion is the moment the whole transaction is committed. Whoever opens
// a marked file while its journal still exists (and the committing process
// is gone) undoes the change of every file of the journal
// (docs/db-storage.md). Temporary tables do not join.
class Transaction {
 public:
  Transaction() = default;
  ~Transaction();  // rolls back what is still open
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // Starts the table's transaction (once per table) and records its writes.
  // Called again before a table's writes: while the anchor has written
  // nothing, the table about to write becomes the anchor instead (its writes
  // go unrecorded), so the file written first and most (a table emptied and
  // refilled) is the one whose changes cost nothing extra.
  void Join(const std::shared_ptr<Table>& table);
  bool Contains(const Table* table) const;
  const std::vector<std::shared_ptr<Table>>& Tables() const { return tables_; }
  // Commits every joined table, or none (raises EDBEngineError then, with
  // every table rolled back). The transaction is over either way.
  void Commit();
  // Undoes exactly the writes made since each table joined.
  void Rollback();

  // Tests only: called after the k-th file (0-based) of a multi-file commit
  // has been committed, before the commit is complete.
  static void SetCommitProbe(std::function<void(int)> probe);

 private:
  void Finish();
  // Makes tables_[i] the anchor when the anchor has not written since it
  // joined and tables_[i] has nothing recorded.
  void PreferAnchor(std::size_t i);
  std::vector<std::shared_ptr<Table>> tables_;
  // The undo record of every table but the anchor (null for the anchor).
  std::vector<UndoLog*> undo_;
  // The anchor's write generation and its connection's row changes when it
  // became the anchor.
  std::uint64_t anchor_generation_ = 0;
  std::int64_t anchor_changes_ = 0;
};

// Finishes what killed multi-file commits left in directory `dir` (a
// system path): undoes their half-done changes and removes their journals.
// Journals whose process is still committing are left alone. Databases call
// it when they connect; tables marked by such a commit do it when opened.
void RecoverTransactions(const std::string& dir);

// Receives what that recovery left alone because it names something other
// than a group journal beside the file (a table file or journal from
// elsewhere); unset, it goes to the standard error.
void SetRecoveryReport(std::function<void(const std::string&)> report);

// Navigation results are codes: DBIERR_NONE, DBIERR_BOF, DBIERR_EOF,
// DBIERR_RECNOTFOUND. Other failures raise EDBEngineError.
class Cursor {
 public:
  Cursor(std::shared_ptr<Table> table, OpenMode mode);
  ~Cursor();
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  Table& GetTable() const { return *table_; }
  const RecordLayout& Layout() const { return table_->Layout(); }
  OpenMode Mode() const { return mode_; }

  // The order: an index number of Table::Indexes(), or -1 for physical order.
  void SetOrder(int index);
  int Order() const { return order_; }
  // Key fields of the current order (0-based field indexes).
  int KeyFieldCount() const { return static_cast<int>(key_.size()); }
  int KeyField(int k) const { return key_[k].field; }
  bool KeyCaseInsensitive(int k) const { return key_[k].ci; }
  // The text order of key field k (TextCollation::Binary for other types).
  TextCollation KeyCollation(int k) const { return key_[k].coll; }
  // Key field k as the index orders it in SQL: the column with its
  // collation, or a BCD column's exact-order key.
  std::string KeyTerm(int k) const;

  void SetShowDeleted(bool show);
  bool ShowDeleted() const { return show_deleted_; }
  // The constraint layer of this cursor (nullptr: none).
  void SetHooks(std::shared_ptr<const RecordHooks> hooks) { hooks_ = std::move(hooks); }
  const RecordHooks* Hooks() const { return hooks_.get(); }
  // A blank record with the layer's defaults.
  void InitRecord(std::uint8_t* rec) const {
    Layout().InitRecord(rec);
    if (hooks_ && hooks_->InitRecord) hooks_->InitRecord(rec);
  }
  // Rows for which the filter answers false are skipped (nullptr: none).
  void SetFilter(std::function<bool(const std::uint8_t*)> filter);
  bool HasFilter() const { return static_cast<bool>(filter_); }

  // A range over the key of the current order: the first `startFields` key
  // fields of `start` (or none) to the first `endFields` of `end`.
  void SetRange(const std::uint8_t* start, int startFields, bool startExclusive,
                const std::uint8_t* end, int endFields, bool endExclusive);
  void ClearRange();
  bool HasRange() const { return range_on_; }

  // Positioning. First/Last leave the cursor on the crack before the first
  // or after the last record.
  void SetToBegin();
  void SetToEnd();
  DBIResult Next(std::uint8_t* rec);
  DBIResult Prior(std::uint8_t* rec);
  // Narrow reads (docs/db-storage.md). SetWanted names the fields a walk
  // reads (one byte per field, nonzero: wanted; nullptr or empty: all);
  // later batches of Step may then select only those, the rowid and the
  // current order's key fields. Step is Next (dir +1) or Prior (dir -1)
  // that may hand out such an incomplete record; `narrow` tells whether it
  // is one (the fields not selected are blank in it). Every other way to a
  // record of this cursor (Next, Prior, Current, Seek...) gives it whole.
  void SetWanted(const std::vector<std::uint8_t>* wanted);
  bool Narrowed() const;
  // `plan` is 0 for a whole record, else the number of the column plan the
  // incomplete one was read by; Held() then tells its fields (nonzero: read).
  DBIResult Step(int dir, std::uint8_t* rec, std::uint32_t& plan);
  const std::vector<std::uint8_t>& Held() const;
  // Reads row `rowid` whole into `rec`, without moving the cursor or
  // asking its view (the row was in view when an incomplete image of it
  // was read). False when the row is gone.
  bool ReadWhole(std::int64_t rowid, std::uint8_t* rec);
  // Re-reads the current record from the file (DBIERR_RECNOTFOUND when it is
  // gone or no longer in view).
  DBIResult Current(std::uint8_t* rec);
  bool OnRecord() const { return state_ == State::OnRecord; }
  bool AtBof() const { return state_ == State::Bof; }
  bool AtEof() const { return state_ == State::Eof; }
  std::int64_t RowId() const { return state_ == State::OnRecord ? anchor_rowid_ : -1; }
  // Repositions on a record image taken from this cursor (a bookmark): on the
  // same row when it is still in view, else on the crack where it was.
  DBIResult SetToRecord(const std::uint8_t* rec, std::int64_t rowid);
  // Physical record number (dBASE) and sequence number in the order.
  DBIResult SetToRowId(std::int64_t rowid);
  // Positions on row `rowid` without reading it: `rec` is its stored image,
  // read through this cursor inside the table's transaction (or while the
  // table is open exclusively) and not written since. Outside both it reads
  // the row (SetToRowId).
  DBIResult SetToReadRow(const std::uint8_t* rec, std::int64_t rowid);
  // Positions on row `rowid` whose image `rec` a cursor of the same table
  // has just read (a key search) without reading it again; a row this
  // cursor's view may not show (a range, the filter, a deleted row) is read
  // as SetToRowId reads it.
  DBIResult SetToFoundRow(const std::uint8_t* rec, std::int64_t rowid);
  std::int64_t SeqNo();
  DBIResult SetToSeqNo(std::int64_t seq);

  // Key search on the current order with the first `fields` key fields of
  // `key` (a record buffer); `partialLen` > 0 compares only that many
  // characters of the last key field. Exact finds the first record with that
  // key; Nearest the first record at or after it (DBIERR_EOF past the end).
  enum class SeekMode { Exact, Nearest, After };
  DBIResult Seek(const std::uint8_t* key, int fields, int partialLen, SeekMode mode, std::uint8_t* rec);
  // Compares two record images by the first `fields` key fields of the
  // current order (as Seek compares them).
  int CompareKeys(const std::uint8_t* a, const std::uint8_t* b, int fields, int partialLen) const {
    return OrderCompare(a, b, fields, partialLen);
  }
  // Whether row `a` comes before row `b` in this cursor's order.
  bool Precedes(const std::uint8_t* a, std::int64_t rowA, const std::uint8_t* b, std::int64_t rowB) const {
    int c = OrderCompare(a, b, KeyFieldCount(), 0);
    return c != 0 ? c < 0 : (rowA < rowB) == (rowid_dir_ > 0);
  }
  // Calls `sink` with every record the cursor shows (and its row number)
  // in physical order, rows of equal keys in the order the current index
  // gives them, until it answers false; the cursor stays where it is.
  void ScanRows(const std::function<bool(const std::uint8_t*, std::int64_t)>& sink);

  // Writes. Insert positions the cursor on the new record.
  std::int64_t Insert(std::uint8_t* rec, const std::vector<std::optional<std::string>>* blobs = nullptr);
  void Modify(std::uint8_t* rec, const std::vector<std::optional<std::string>>* blobs = nullptr);
  void Delete();
  void Undelete();
  void LockCurrent();
  void UnlockCurrent();
  bool HoldsLock() const { return state_ == State::OnRecord && table_->IsLockedBy(anchor_rowid_, this); }
  void UnlockAllRecords();

  // Counts: all rows of the file including soft-deleted ones, and the rows
  // this cursor can see (deleted switch, range and filter).
  std::int64_t RecordCount();
  std::int64_t ExactRecordCount();

  bool ReadBlob(std::int64_t rowid, int field, std::string& out);

  // Record images that carry their blob values. CaptureBlobs puts into the
  // 8-byte slot of every memo/blob field of `rec` (an image of the current
  // record) a reference to the field's present value: kBlobBlankRef for a
  // blank one, else a number >= 2 under which the process keeps the value
  // for as long as a table that captured it stays open. Such an image,
  // copied anywhere (change caches, CopyRecord), brings the values back
  // when it is written: Insert and Modify write each referenced value unless
  // the blob list gives that field's value. A slot of 0 carries nothing:
  // Modify leaves the column as it is, Insert leaves it blank. Writing a
  // reference whose tables have all closed raises DBIERR_INVALIDPARAM.
  void CaptureBlobs(std::uint8_t* rec);

  // Drops buffered rows; the next move reads the file again.
  void Invalidate();
  // How many times rows were read from the file: records moved over
  // between two reads were read at one moment.
  std::uint64_t Fetches() const { return fetches_; }

 private:
  // Runs the table's statement `stmt` (taken once the write has begun: an
  // answer's file may only open then), its one parameter the current row's
  // rowid, as one write of the table; with `checkUnique` the dBASE unique
  // indexes are checked for scratch_ first.
  void WriteCurrentRow(Stmt TablePrivate::*stmt, bool checkUnique);
  enum class State { Bof, Eof, OnRecord, Crack };
  struct KeyCol {
    int field;
    bool ci;
    int dir;  // +1 ascending, -1 descending in the forward walk
    TextCollation coll;  // the order of a text column
    bool bcdKey;         // a BCD column walked by its exact-order key
  };
  struct Cond;
  void Anchor(const std::uint8_t* rec, std::int64_t rowid);
  // Puts the current record, whole or as read, into batch slot `i` (which
  // then carries no narrow plan's mark).
  void AnchorToSlot(int i);
  // Keeps the current record as a one-row batch (no re-read needed).
  void HoldCurrent();
  // Fetches up to `limit` visible rows strictly after (dir +1) or before (dir
  // -1) the anchor record, or from the start/end of the view when `fromEdge`.
  // Calls `sink` per row; stops when it answers false.
  using Sink = std::function<bool(const std::uint8_t*, std::int64_t)>;
  void Fetch(int dir, bool fromEdge, const std::uint8_t* anchor, std::int64_t anchorRowid,
             int keyFields, bool inclusive, int limit, const Sink& sink);
  // Fetch over an answer held in memory, in physical order.
  void FetchAnswer(int dir, bool fromEdge, std::int64_t anchorRowid, int keyFields, bool inclusive, int limit,
                   const Sink& sink);
  bool PassesRange(const std::uint8_t* rec, int dir) const;
  bool BeyondRange(const std::uint8_t* rec, int dir) const;
  int OrderCompare(const std::uint8_t* a, const std::uint8_t* b, int fields, int partialLen) const;
  DBIResult Move(int dir, std::uint8_t* rec, bool allowNarrow = false);
  // Step's other cases: Move that may hand out an incomplete record.
  DBIResult StepOn(int dir, std::uint8_t* rec, std::uint32_t& plan);
  // Raises when a key field of the row just read holds a value of another
  // class than its type (classes_ as the read saw them).
  void CheckKeyClasses(std::int64_t rowid) const;
  // Reads the anchor's row again whole when it is an incomplete image; the
  // cursor stands on the crack where it was when the row is gone.
  void CompleteAnchor();
  // The column plan of narrow reads for the wanted fields and the order.
  void PlanNarrow();
  sqlite3_stmt* StageStmt(const std::string& where, int dir, bool narrow);
  // The statement of one Fetch stage (see Fetch) for this anchor.
  // With `live` the statement does not test the deleted flag (the file holds
  // no deleted row: Fetch).
  sqlite3_stmt* StageStmtFor(int eq, int op, const std::uint8_t* anchor, int dir, bool narrow, bool live = false);
  std::string BaseWhere() const;
  // Reads the fields of the statement's row from column `c` on into `rec`
  // the way Table::ReadFields does (without blob values), through a plan
  // made once per cursor: a value in its field's own storage class is taken
  // without the general conversion. Keeps each column's storage class, as
  // it was before the read, in classes_.
  void ReadRowFields(sqlite3_stmt* st, int c, std::uint8_t* rec, bool narrow);

  std::shared_ptr<Table> table_;
  OpenMode mode_;
  int rec_size_ = 0;
  int order_ = -1;
  std::vector<KeyCol> key_;
  int rowid_dir_ = 1;
  bool show_deleted_ = false;
  std::function<bool(const std::uint8_t*)> filter_;
  std::shared_ptr<const RecordHooks> hooks_;
  bool range_on_ = false;
  std::vector<std::uint8_t> range_start_, range_end_;
  int range_start_fields_ = 0, range_end_fields_ = 0;
  bool range_start_excl_ = false, range_end_excl_ = false;

  State state_ = State::Bof;
  std::int64_t anchor_rowid_ = 0;
  std::uint64_t fetches_ = 0;
  std::unordered_map<std::string, Stmt> stmts_;
  std::vector<std::string> binds_;
  std::vector<std::uint8_t> scratch_;
  // The batch of buffered rows, its slots, the anchor's image and the
  // column plans of the reads (cursor_p.h).
  friend struct CursorPrivate;
  std::unique_ptr<CursorPrivate> d_;
};

}  // namespace dbe
