// TProblemEntryList: the task's problem entries, databases (by lower-case
// name) that carry a problem code and a handled flag, kept between runs in
// System\problems.ini. A code counts as a problem only when it is above 0;
// among codes a lower one takes the place of a higher one.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/rtl/ansistring.h"

struct TProblemEntryItem {
  bool Handled = false;
  int ProblemCode = 0;
  AnsiString DBaseName;  // lower case
};

// Entries sorted by name in the class library's case-insensitive order, one
// per name. Positions follow that order and shift as entries are added.
class TProblemEntryList {
 public:
  TProblemEntryList() = default;
  TProblemEntryList(const TProblemEntryList&) = delete;
  TProblemEntryList& operator=(const TProblemEntryList&) = delete;

  // Adds a new entry whatever its code; for a known name, a code above 0
  // replaces the stored one when it is lower or when the entry was handled,
  // and clears the handled flag.
  void AddProblemEntry(std::string_view dbaseName, int code);
  int ProblemEntryCount() const { return static_cast<int>(items_.size()); }
  int HandledProblemEntryCount() const;
  // Sets the handled flag of that entry; nothing when there is none.
  void HandleProblemEntry(std::string_view dbaseName);
  // Name and code of the entry at `index`; returns its handled flag. Raises
  // EStringListError for an index outside 0 .. count-1.
  bool GetProblemEntry(int index, AnsiString& dbaseName, int& code) const;

  // Replaces the entries by the file's: a section whose "DBaseName" equals its
  // name (case ignored) and whose "ProblemCode" is above 0 gives an entry. A
  // missing file gives an empty list. Sets Loaded.
  void LoadFromIni(const AnsiString& path);
  // Writes the entries that are not handled and whose code is above 0, all at
  // once (a temporary file renamed over the old one); with none to write the
  // file is deleted. Raises EIniFileException/EInOutError when it cannot.
  void SaveToIni(const AnsiString& path) const;
  void ClearEntries() { items_.clear(); }

  bool Loaded() const { return FLoaded; }

 private:
  // Index of the first entry not ordered before `key`.
  std::size_t LowerBound(std::string_view key) const;
  TProblemEntryItem* Find(std::string_view key);

  std::vector<std::unique_ptr<TProblemEntryItem>> items_;
  bool FLoaded = false;
};
