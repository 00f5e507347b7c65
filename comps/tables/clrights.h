// Table rights: per owner id a mask (edit 1, delete 2, insert 4; id 0 stands
// for every owner without a pair of its own). TTableRightsList holds the
// rights of one table for the current user; TRightsList caches the lists of
// many tables by upper-cased table name and owns them.
#pragma once

#include "platform/rtl/collection.h"
#include "platform/rtl/stringlist.h"

enum : int { rightEdit = 1, rightDelete = 2, rightInsert = 4, rightAll = 7 };

class TClientRightItem : public TCollectionItem {
  ZOT_CLASS(TClientRightItem, TCollectionItem)
 public:
  explicit TClientRightItem(TCollection* collection) : TCollectionItem(collection) {}
  int UserID = 0;
  int Rights = 0;
  void Assign(TPersistent* source) override;
};

class TTableRightsList : public TCollection {
  ZOT_CLASS(TTableRightsList, TCollection)
 public:
  explicit TTableRightsList(TClass itemClass = TClientRightItem::StaticClass()) : TCollection(itemClass) {}
  TClientRightItem* Items(int index) const { return static_cast<TClientRightItem*>(TCollection::Items(index)); }
  // Adds (id, rights) unless the id has a pair already (which then stays).
  void AddClientRight(int userId, int rights);
  // The first pair of the id: its rights and true; else rights 0 and false.
  bool FindByUserID(int userId, int& rights) const;
  // The id's rights, else those of id 0, else 0.
  int GetRights(int userId) const;
  bool CheckRight(int userId, int mask) const { return (GetRights(userId) & mask) != 0; }
};

class TRightsList : public TStringList {
  ZOT_CLASS(TRightsList, TStringList)
 public:
  TRightsList();
  ~TRightsList() override;
  // Frees every cached list, then clears.
  void ClearObjects();
  TTableRightsList* GetTableRights(const AnsiString& tableName) const;
  // Takes ownership of `rights` when the name is new; otherwise nothing
  // changes and the caller keeps its list.
  void AddTableRights(const AnsiString& tableName, TTableRightsList* rights);
  // Caches a copy of `rights` when the name is new; a cached entry is never replaced.
  void AssignTableRights(const AnsiString& tableName, TTableRightsList* rights);
};
