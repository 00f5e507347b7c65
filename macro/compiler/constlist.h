// TConstList: the module's literal pool, written to the compiled module in
// index order. Equal literals (same Variant type, equal value) share one entry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "macro/compiler/nameindex.h"
#include "platform/rtl/variant.h"

struct TConstItem {
  Variant ConstValue;
};

class TConstList {
 public:
  // Index of the first entry holding a value of the same type and an equal
  // value; otherwise the value is appended and its new index returned.
  int AddValue(const Variant& value);

  int Count() const noexcept { return static_cast<int>(items_.size()); }
  // The entry at `index`; outside the list raises EListError "List index out of bounds (%d)".
  const TConstItem& Items(int index) const;

 private:
  std::vector<TConstItem> items_;
  // Type and payload bytes of each scalar or string value -> its first index,
  // so a large module's literals are pooled without a scan per literal (the
  // keys side by side in one text, no block per literal).
  NameIndex<int> index_;
  std::string key_;  // the key of the value being added
};
