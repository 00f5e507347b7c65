// The redirect tables of the built-in numbering.
#include "macro/runtime/funcmap.h"

#include "macro/compiler/funlist.h"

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
    if (it->Version == version && it->List && it->List->Count() == functionCount) {
      item = it.get();
      return true;
    }
  }
  item = nullptr;
  return false;
}
