// The change journal of a synchronised table: the table's change cache kept
// beside the table file ("<table file>.zcj"), so that a close or a crash
// before SaveChanges loses no change the shared store has to learn. Every
// cache change is appended (the entry before and after it); a "saved" mark
// says that everything before it reached the update table. Reading stops at
// a torn tail. Appends are plain writes: they survive the process being
// killed; the mark is flushed to disk.
//
// File: "ZCJ1", int64 mark (the table's highest record number when the
// journal began; records above it that the journal does not name are new
// ones), then records: 'E' u32 keylen key old new, or 'S' int64 mark; an
// entry is u8 present [u8 status u8 prev i32 size u8 hasData data].
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "comps/tables/back_rec.h"

class TChangeJournal {
 public:
  struct Change {
    std::string Key;
    std::optional<TBakRecord> Before;  // none: the key had no entry
    TBakRecord After;
  };
  struct Contents {
    std::int64_t Mark = 0;           // of the head, or of the last saved mark
    bool Saved = false;              // a saved mark was met
    std::vector<Change> Changes;     // those after the last saved mark
  };

  TChangeJournal() = default;
  ~TChangeJournal();
  TChangeJournal(const TChangeJournal&) = delete;
  TChangeJournal& operator=(const TChangeJournal&) = delete;

  // The journal of a table file (path of the table file); closed until used.
  void SetTablePath(const std::string& tablePath);
  const std::string& Path() const { return path_; }
  bool Exists() const;
  // Reads what a journal file holds (false when there is none or its header
  // is incomplete).
  bool Read(Contents& contents) const;
  // Opens the file for appending, writing the head with `mark` when new.
  void Begin(std::int64_t mark);
  bool Begun() const { return fd_ >= 0; }
  void Append(const std::string& key, const TBakRecord* before, const TBakRecord& after);
  // Marks everything appended so far as saved (flushed to disk), with the
  // table's highest record number at that moment as the new mark.
  void AppendSaved(std::int64_t mark);
  // Closes the file and deletes it.
  void Remove();
  void Close();

 private:
  void Write(const std::string& bytes);
  std::string path_;
  std::string scratch_;  // the record being appended (kept to spare allocations)
  int fd_ = -1;
};
