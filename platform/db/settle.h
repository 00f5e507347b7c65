// Settling table files before they are copied, archived, renamed or
// replaced: their write-ahead logs taken into the file, and a guard that
// keeps openers out while a file is replaced (docs/db-storage.md).
#pragma once

#include <memory>
#include <string>

namespace dbe {

// Table files on a local disk keep their latest commits in the write-ahead
// log "name-wal" (with its index "name-shm") while they are open, and after
// a process that had them open was killed (docs/db-storage.md). Code that
// copies, archives, renames or replaces table files goes through these.
//
// Before a table file is copied or archived: moves every committed row into
// the file itself and, when no one has the file open, puts it back into
// rollback-journal mode (one file). True when the file then holds every
// commit (also for a file without a log, or one that is no SQLite file).
bool SettleTableFile(const std::string& path);

// Whether table file `path` is open anywhere: by a table of this process
// or by another process (its open lock on the file). False for a missing
// file, one that is no table file of ours, and one that cannot be read
// (no process of ours can have it open either). Code that deletes, renames
// or copies a table by name asks this first; the answer may change at once
// after, so code that must keep openers out meanwhile holds a
// TableFileReplace instead.
bool TableFileOpenAnywhere(const std::string& path);

// Held around a rename or copy over table file `path`: Allowed() when no
// one has the file open (openers are refused while the guard lives). The
// old file first takes in the log a killed process left beside it (one
// written for another file is set aside) and rolls back an interrupted
// write, so it is one file, whole, whether it is replaced or put back after
// a failed replacement; beside a file that is no SQLite file, journal, log
// and index are removed. Only a table file of ours keeps a descriptor (its
// lock) while held. Not allowed, the file must not be replaced.
class TableFileReplace {
 public:
  explicit TableFileReplace(const std::string& path);
  ~TableFileReplace();
  TableFileReplace(const TableFileReplace&) = delete;
  TableFileReplace& operator=(const TableFileReplace&) = delete;
  bool Allowed() const { return allowed_; }
  // Why not allowed, when not for an opener: the errno of a failed open
  // (EMFILE when the process is out of descriptors), or true when a journal
  // or log beside the file could not be put into it.
  int Error() const { return error_; }
  bool Unsettled() const { return unsettled_; }

 private:
  int fd_ = -1;
  int error_ = 0;
  bool allowed_ = false;
  bool unsettled_ = false;
};

// A TableFileReplace of `path` held for as long as the pointer lives (the
// archive expansion's OnReplaceFile); raises DBIERR_FILEBUSY ("Table is
// busy.") when the table is open somewhere, DBIERR_NOFILEHANDLES when the
// process has no descriptor left, DBIERR_WRITEERR when what lies beside the
// file cannot be put into it.
std::shared_ptr<void> ReplaceTableFileHold(const std::string& path);

}  // namespace dbe
