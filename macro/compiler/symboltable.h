// Set-up shared by the compiler's symbol tables: each is a sorted,
// case-sensitive string list in the locale collation that ignores duplicates
// and owns the objects filed with its strings.
#pragma once

#include "platform/rtl/csstringlist.h"

namespace macro {

// Case-sensitive, locale collation, sorted, duplicates ignored by the list.
inline void SetUpSymbolTable(TCSStringList& list) {
  list.SetCaseSensitive(true);
  list.SetLocaleSort(true);
  list.SetDuplicates(dupIgnore);
  list.SetSorted(true);
}

// Frees every object filed in the list (the tables own their items) and
// empties it.
inline void FreeTableObjects(TStringList& list) {
  for (int i = 0; i < list.Count(); ++i) {
    delete list.Objects(i);
    list.SetObjects(i, nullptr);
  }
  list.Clear();
}

}  // namespace macro
