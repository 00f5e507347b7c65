// TResConstList: the named constants the libraries register (name, value and
// type code). The lexer turns a name found here into a named-constant token
// carrying the entry's index; the run time fills its own table with the same
// registrations, so the index is the same on both sides.
#pragma once

#include <cstdint>

#include "platform/rtl/csstringlist.h"
#include "platform/rtl/variant.h"

class TResConstListItem : public TObject {
 public:
  TResConstListItem() = default;
  Variant ConstValue;
  std::int32_t ConstType = 0;  // a type keyword's code: 1032 integer, 1034 string...
};

// Sorted, case-sensitive, owns its items.
class TResConstList : public TCSStringList {
 public:
  TResConstList();
  ~TResConstList() override;
  TResConstList(const TResConstList&) = delete;
  // Count without the virtual call, for the lexer's look-ups.
  int Size() const noexcept { return TCSStringList::GetCount(); }
  TResConstList& operator=(const TResConstList&) = delete;

  // Adds the constant and returns its index; a name already present raises
  // ECompilerError(serrresconstdefined, name) and leaves the list unchanged.
  int AddConst(const AnsiString& name, std::int32_t typeCode, const Variant& value);

  TResConstListItem* Items(int index) const { return static_cast<TResConstListItem*>(Objects(index)); }

  // Bulk filling from a finished table's copy: files the constant at the end,
  // without a search. The caller guarantees that `name` sorts after every
  // name present (so the list stays sorted and free of duplicates).
  void AppendSorted(const AnsiString& name, std::int32_t typeCode, const Variant& value);
};
