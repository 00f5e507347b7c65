// Appending many records to one table in one go (the load of a whole table
// from elsewhere). The records go in as Cursor::Insert would write them, with
// the same record check, but many rows per statement: the statement's own
// cost is spread over the rows, and rows that arrive in the order of an
// index append to it cheaply.
//
// The multi-row path runs inside a write transaction of the table
// (Table::StartTransaction, or a dbe::Transaction the table joined), which
// the caller commits or, after any failure, rolls back: a failed call may
// have written part of its records, and not necessarily all of those before
// the one that failed. Outside a transaction, records go through
// Cursor::Insert as a block write takes them (one transaction per call
// unless the table keeps its own; what went in before a failure stays).
//
// Records that need what only Cursor::Insert does (a blank auto-increment
// field to number, blob values to write) and tables whose unique keys the
// engine checks row by row (dBASE) go through Cursor::Insert as well, in
// their place in the order. The cursor's position is not kept: callers
// position it afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace dbe {

class Cursor;

class BulkAppender {
 public:
  explicit BulkAppender(Cursor& cursor);
  ~BulkAppender();
  BulkAppender(const BulkAppender&) = delete;
  BulkAppender& operator=(const BulkAppender&) = delete;

  // Appends `count` records of the cursor's layout, stored one after
  // another at `recs` (left unchanged). Raises EDBEngineError as
  // Cursor::Insert does (DBIERR_KEYVIOL for a duplicate of a unique key),
  // and what the cursor's record check raises.
  void Append(const std::uint8_t* recs, std::size_t count);

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace dbe
