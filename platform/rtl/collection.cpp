// TCollection and TCollectionItem.
#include "platform/rtl/collection.h"

#include <algorithm>

#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysconst.h"
#include "platform/rtl/sysutils.h"

// ---------------------------------------------------------------------------
// TCollectionItem

ZOT_CLASS_INFO(TCollectionItem) {}

TCollectionItem::TCollectionItem(TCollection* collection) { SetCollection(collection); }

// Deleting an item directly is allowed, because RemoveItem unlinks it here and the list keeps no
// dangling pointer. The descendant's part is already destroyed by now, so a Notify override gets
// just the TCollectionItem part.
TCollectionItem::~TCollectionItem() {
  if (collection_) collection_->RemoveItem(this);
}

void TCollectionItem::SetCollection(TCollection* value) {
  if (collection_ == value) return;
  // RemoveItem clears collection_, and InsertItem sets it again with a new id, so an ID does not
  // survive a move between collections.
  if (collection_) collection_->RemoveItem(this);
  if (value) value->InsertItem(this);
}

int TCollectionItem::Index() const {
  if (!collection_) return -1;
  const auto& items = collection_->items_;
  auto it = std::find(items.begin(), items.end(), this);
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

void TCollectionItem::SetIndex(int value) {
  int cur = Index();
  if (cur < 0 || cur == value) return;
  auto& items = collection_->items_;
  if (value < 0 || value >= static_cast<int>(items.size())) throw EListError(Format(SListIndexError, {value}));
  // The value is the final position, counted after the erase: moving A from 0 to 2 in A B C D
  // gives B C D, then B C A D. For the last index the insert lands at end(), which is valid.
  items.erase(items.begin() + cur);
  items.insert(items.begin() + value, this);
  Changed(true);
}

AnsiString TCollectionItem::GetDisplayName() const { return ClassName(); }

void TCollectionItem::SetDisplayName(const AnsiString&) { Changed(false); }

TPersistent* TCollectionItem::GetOwner() const { return collection_; }

AnsiString TCollectionItem::GetNamePath() const {
  if (!collection_) return ClassName();
  return Format("%s[%d]", {collection_->GetNamePath(), Index()});
}

// While update_count_ is above 0 the report is dropped, not queued; EndUpdate makes up for it with
// one Update(nullptr).
void TCollectionItem::Changed(bool allItems) {
  if (collection_ && collection_->update_count_ == 0) collection_->Update(allItems ? nullptr : this);
}

// ---------------------------------------------------------------------------
// TCollection

ZOT_CLASS_INFO(TCollection) {}

TCollection::TCollection(TClass itemClass) : item_class_(itemClass) {}

TCollection::~TCollection() {
  update_count_ = 1;  // no Update calls while dying
  while (!items_.empty()) delete items_.back();
}

TCollectionItem* TCollection::Add() {
  if (!item_class_ || !item_class_->CreateInCollection)
    throw EInvalidOperation(Format("Cannot create an instance of class %s",
                                   {item_class_ ? item_class_->Name : AnsiString("nil")}));
  // The item's constructor appends it through SetCollection and InsertItem, so Add must not push
  // it again.
  return static_cast<TCollectionItem*>(item_class_->CreateInCollection(this));
}

TCollectionItem* TCollection::Insert(int index) {
  TCollectionItem* item = Add();
  item->SetIndex(index);
  return item;
}

void TCollection::Delete(int index) {
  TCollectionItem* item = Items(index);
  // Clear deletes its items directly, so they bring just the cnExtracting that RemoveItem sends.
  Notify(item, cnDeleting);
  delete item;
}

void TCollection::Clear() {
  if (items_.empty()) return;
  BeginUpdate();
  try {
    while (!items_.empty()) delete items_.back();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TCollection::BeginUpdate() { ++update_count_; }

void TCollection::EndUpdate() {
  // Batches nest: Update(nullptr) runs when the outermost one ends, even if nothing changed.
  --update_count_;
  Changed();
}

void TCollection::Changed() {
  if (update_count_ == 0) Update(nullptr);
}

TCollectionItem* TCollection::FindItemID(int id) const {
  for (TCollectionItem* item : items_)
    if (item->id_ == id) return item;
  return nullptr;
}

void TCollection::Assign(TPersistent* source) {
  if (auto* other = ObjectAs<TCollection>(source)) {
    // Without this check Clear would empty the source before the loop could copy it.
    if (other == this) return;
    // Holds the count above 0 through Clear's own EndUpdate (from 2 back to 1), so the whole copy
    // is reported once.
    BeginUpdate();
    try {
      Clear();
      for (TCollectionItem* item : other->items_) Add()->Assign(item);
    } catch (...) {
      EndUpdate();
      throw;
    }
    EndUpdate();
    return;
  }
  TPersistent::Assign(source);
}

TCollectionItem* TCollection::Items(int index) const {
  if (index < 0 || index >= Count()) throw EListError(Format(SListIndexError, {index}));
  return items_[index];
}

void TCollection::SetItem(int index, TCollectionItem* value) { Items(index)->Assign(value); }

AnsiString TCollection::GetNamePath() const {
  TPersistent* owner = GetOwner();
  if (!owner) return ClassName();
  AnsiString path = owner->GetNamePath();
  return path.empty() ? ClassName() : path;
}

void TCollection::Update(TCollectionItem*) {}

void TCollection::Notify(TCollectionItem*, TCollectionNotification) {}

void TCollection::InsertItem(TCollectionItem* item) {
  items_.push_back(item);
  item->collection_ = this;
  // Ids count up from 0 and are not reused after a removal, whereas an Index shifts.
  item->id_ = next_id_++;
  SetItemName(item);
  Notify(item, cnAdded);
  Changed();
}

void TCollection::RemoveItem(TCollectionItem* item) {
  // Sent while the item is still listed, so a handler can read its Index; Changed follows once it
  // is out.
  Notify(item, cnExtracting);
  auto it = std::find(items_.begin(), items_.end(), item);
  if (it != items_.end()) items_.erase(it);
  item->collection_ = nullptr;
  Changed();
}

ZOT_CLASS_INFO(TOwnedCollection) {}
