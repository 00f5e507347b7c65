// TCollection and TCollectionItem: an owned, ordered list of items of one
// item class, with update batching and change notification, after the class
// library. An item class needs ZOT_CLASS and a constructor taking the
// collection (`explicit TMyItem(TCollection* c) : TCollectionItem(c) {}`) so
// that Add can build it by its class info.
#pragma once

#include <vector>

#include "platform/rtl/classes.h"

class TCollection;

class TCollectionItem : public TPersistent {
  ZOT_CLASS(TCollectionItem, TPersistent)
 public:
  // Inserts the item into `collection` (which then owns it) when not null.
  explicit TCollectionItem(TCollection* collection);
  // Removes the item from its collection.
  ~TCollectionItem() override;

  TCollection* Collection() const noexcept { return collection_; }
  // Moves the item to another collection (or out of any, with nullptr).
  void SetCollection(TCollection* value);
  int ID() const noexcept { return id_; }
  int Index() const;  // position in the collection, -1 when in none
  virtual void SetIndex(int value);
  virtual AnsiString GetDisplayName() const;  // class name by default
  virtual void SetDisplayName(const AnsiString& value);
  AnsiString DisplayName() const { return GetDisplayName(); }

  TPersistent* GetOwner() const override;
  AnsiString GetNamePath() const override;

 protected:
  // Reports a change to the collection (Update) unless it is updating.
  void Changed(bool allItems);

 private:
  friend class TCollection;
  TCollection* collection_ = nullptr;
  int id_ = 0;
};

enum TCollectionNotification : int { cnAdded, cnExtracting, cnDeleting };

class TCollection : public TPersistent {
  ZOT_CLASS(TCollection, TPersistent)
 public:
  explicit TCollection(TClass itemClass);
  ~TCollection() override;

  // Creates a new item of the item class at the end.
  TCollectionItem* Add();
  TCollectionItem* Insert(int index);
  void Delete(int index);
  void Clear();
  void BeginUpdate();
  virtual void EndUpdate();
  TCollectionItem* FindItemID(int id) const;
  // Copies a collection: clears this one, then adds one item per source item
  // and assigns it; any other source goes to TPersistent::Assign.
  void Assign(TPersistent* source) override;

  int Count() const noexcept { return static_cast<int>(items_.size()); }
  TClass ItemClass() const noexcept { return item_class_; }
  TCollectionItem* Items(int index) const;  // "List index out of bounds (%d)"
  void SetItem(int index, TCollectionItem* value);  // assigns value into the item
  TCollectionItem* operator[](int index) const { return Items(index); }
  AnsiString GetNamePath() const override;

 protected:
  void Changed();
  // Called when items change (item nil: the whole collection). Default: nothing.
  virtual void Update(TCollectionItem* item);
  virtual void Notify(TCollectionItem* item, TCollectionNotification action);
  virtual void SetItemName(TCollectionItem* /*item*/) {}
  int UpdateCount() const noexcept { return update_count_; }

 private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* item);
  void RemoveItem(TCollectionItem* item);

  TClass item_class_;
  std::vector<TCollectionItem*> items_;
  int update_count_ = 0;
  int next_id_ = 0;
};

// A collection that reports an owner (GetOwner), as components' collections do.
class TOwnedCollection : public TCollection {
  ZOT_CLASS(TOwnedCollection, TCollection)
 public:
  TOwnedCollection(TPersistent* owner, TClass itemClass) : TCollection(itemClass), owner_(owner) {}
  TPersistent* GetOwner() const override { return owner_; }

 private:
  TPersistent* owner_;
};
