// Table rights containers.
#include "comps/tables/clrights.h"

#include <memory>

#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"

// Answers which rights apply to rows of a given owner and caches such answers per table. A
// TRightsList maps upper-cased table names to TTableRightsList objects, whose items pair an owner
// id with a mask.
ZOT_CLASS_INFO(TClientRightItem) {}
ZOT_CLASS_INFO(TTableRightsList) {}
ZOT_CLASS_INFO(TRightsList) {}

void TClientRightItem::Assign(TPersistent* source) {
  if (auto* item = dynamic_cast<TClientRightItem*>(source)) {
    UserID = item->UserID;
    Rights = item->Rights;
    return;
  }
  AssignError(source);
}

void TTableRightsList::AddClientRight(int userId, int rights) {
  int present;
  if (FindByUserID(userId, present)) return;
  auto* item = static_cast<TClientRightItem*>(Add());
  item->UserID = userId;
  item->Rights = rights;
}

bool TTableRightsList::FindByUserID(int userId, int& rights) const {
  for (int i = 0; i < Count(); ++i) {
    if (Items(i)->UserID == userId) {
      rights = Items(i)->Rights;
      return true;
    }
  }
  rights = 0;
  return false;
}

int TTableRightsList::GetRights(int userId) const {
  int rights;
  // With the pairs (0, 1) and (5, 0), id 5 gets 0 and id 9 gets 1: a pair of its own wins even
  // when it grants nothing.
  if (FindByUserID(userId, rights)) return rights;
  if (FindByUserID(0, rights)) return rights;
  return 0;
}

TRightsList::TRightsList() {
  // Find relies on sorted order, and the duplicates setting takes effect only in a sorted list.
  SetSorted(true);
  SetDuplicates(dupIgnore);
}

TRightsList::~TRightsList() { ClearObjects(); }

void TRightsList::ClearObjects() {
  // The string list does not free these objects itself, so they go before Clear drops the
  // pointers.
  for (int i = 0; i < Count(); ++i) delete Objects(i);
  Clear();
}

TTableRightsList* TRightsList::GetTableRights(const AnsiString& tableName) const {
  int index;
  if (!Find(AnsiUpperCase(tableName), index)) return nullptr;
  return static_cast<TTableRightsList*>(Objects(index));
}

void TRightsList::AddTableRights(const AnsiString& tableName, TTableRightsList* rights) {
  AnsiString name = AnsiUpperCase(tableName);
  int index;
  if (Find(name, index)) return;
  AddObject(name, rights);
}

void TRightsList::AssignTableRights(const AnsiString& tableName, TTableRightsList* rights) {
  AnsiString name = AnsiUpperCase(tableName);
  int index;
  if (Find(name, index)) return;
  // The copy belongs to the cache; the caller keeps its own list.
  auto copy = std::make_unique<TTableRightsList>(TClientRightItem::StaticClass());
  copy->Assign(rights);
  AddObject(name, copy.release());
}
