// The redirect tables of the built-in numbering.
#include "macro/runtime/funcmap.h"

#include "macro/compiler/funlist.h"
#include "platform/rtl/sysutils.h"

// AddRedirect fills a table one old entry at a time, AddMap takes it over, and FindMap later picks
// it by version and size. Constructors and destructors are defined here because the header only
// forward-declares TFunList, and deleting an owned table needs the complete type.
TFuncMapItem::TFuncMapItem() = default;
TFuncMapItem::~TFuncMapItem() = default;
TFuncMapList::TFuncMapList() = default;
TFuncMapList::~TFuncMapList() = default;

int TFuncMapList::AddMap(std::int32_t version, std::unique_ptr<TFunList> table) {
  auto item = std::make_unique<TFuncMapItem>();
  item->Version = version;
  item->List = std::move(table);
  items_.push_back(std::move(item));
  return Count() - 1;
}

bool TFuncMapList::FindMap(std::int32_t version, std::int32_t functionCount, TFuncMapItem*& item) const {
  for (const auto& it : items_) {
    // Size is part of the key: with tables of 300 and 310 entries under one version, asking for
    // 310 passes over the first.
    if (it->Version == version && it->List && it->List->Count() == functionCount) {
      item = it.get();
      return true;
    }
  }
  item = nullptr;
  return false;
}

namespace {

bool Compatible(const TFunListItem& item, const TOldBuiltin& old) {
  if (item.Kind != old.Kind) return false;
  if (AnsiCompareText(item.Result.TypeName, old.ResultType) != 0) return false;
  // Equal counts also keep the loop below within item.Args.
  if (item.ArgCount != old.ArgCount) return false;
  for (int i = 0; i < old.ArgCount; ++i) {
    const PropArgType a = old.Arg(i);
    const PropArgType& b = item.Args[static_cast<std::size_t>(i)];
    // Both the type and the passing mode must agree: a by-reference argument
    // called by value (or the reverse) would hand the routine the wrong kind
    // of slot.
    if (AnsiCompareText(a.TypeName, b.TypeName) != 0 || a.Mode != b.Mode) return false;
  }
  return true;
}

}  // namespace

bool AddRedirect(TFunList& table, const TFunList& current, const TOldBuiltin& old, bool& nameFound) {
  TFunListItem* item = nullptr;
  int index = 0;
  nameFound = current.FindItem(old.Name, item, index);
  // The result is dropped on purpose: nameFound stays false even when Name2 supplies a compatible
  // entry.
  if (!nameFound && !old.Name2.empty()) current.FindItem(old.Name2, item, index);
  if (item && Compatible(*item, old)) {
    table.AddItemCopy(old.Name, *item);
    return true;
  }
  TFunListItem* unknown = nullptr;
  if (current.FindItem("UknownItem", unknown, index)) {
    // An incompatible entry still takes its place, so the old entries after it keep their numbers.
    table.AddItemCopy(old.Name, *unknown);
  } else {
    TFunListItem none;
    none.Kind = fkFunction;
    none.Result = PropArgType("integer");
    table.AddItemCopy(old.Name, none);
  }
  return false;
}
