// The import and export list.
#include "macro/compiler/impexplist.h"

#include "platform/rtl/classes.h"
#include "platform/rtl/sysconst.h"

// Finds entries by a linear scan on FuncName and appends only when the scan fails, so no name is
// entered twice and an index stays valid until Clear.
int TImpExpList::Find(const AnsiString& name, TImpExpItem*& item) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i]->FuncName == name) {
      item = items_[i].get();
      return static_cast<int>(i);
    }
  }
  item = nullptr;
  return -1;
}

int TImpExpList::FindOrAdd(const AnsiString& name, TImpExpItem*& item) {
  const int index = Find(name, item);
  if (index >= 0) return index;
  items_.push_back(std::make_unique<TImpExpItem>());
  item = items_.back().get();
  item->FuncName = name;
  return Count() - 1;
}

int TImpExpList::AddImport(const TIdentListItem& source) {
  TImpExpItem* item;
  const int index = Find(source.FullName, item);
  // A repeated import returns the first entry unchanged, with its original signature and module.
  if (index >= 0) return index;
  items_.push_back(std::make_unique<TImpExpItem>());
  item = items_.back().get();
  item->FuncName = source.FullName;
  item->ResultDesc = source.TypeDesc;
  item->ParamCount = source.ParamCount;
  // Expands to the full array: with two slots written, slots 2 to 19 become "NoType" by value.
  item->Params = source.Params;
  item->ModuleName = source.ModuleName;
  return Count() - 1;
}

TImpExpItem* TImpExpList::Items(int index) const {
  if (index < 0 || index >= Count()) TList::Error(SListIndexError, index);
  return items_[static_cast<std::size_t>(index)].get();
}
