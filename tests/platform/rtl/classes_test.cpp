// TPersistent assignment, TList and TObjectList, TCollection with its items,
// update batching and Assign.
#include "platform/rtl/classes.h"

#include <gtest/gtest.h>

#include "platform/rtl/classinfo.h"
#include "platform/rtl/collection.h"
#include "platform/rtl/stringlist.h"

namespace {

// Exercises the base containers: assignment between unlike classes, the pointer list, the owning
// object list and the collection with its items. The item class carries a Mask so that copying can
// be seen, and its collection records the Update and Notify calls it receives, which the batching
// test reads back. A third helper counts destructor calls through a counter owned by the test, so
// that counter must outlive the objects.
class TRightItem : public TCollectionItem {
  ZOT_CLASS(TRightItem, TCollectionItem)
 public:
  explicit TRightItem(TCollection* c) : TCollectionItem(c) {}
  void Assign(TPersistent* source) override {
    if (auto* s = ObjectAs<TRightItem>(source)) {
      Mask = s->Mask;
      return;
    }
    TCollectionItem::Assign(source);
  }
  int Mask = 0;
};

class TRightsList : public TCollection {
  ZOT_CLASS(TRightsList, TCollection)
 public:
  // The item class given here is what Add and Insert create, which makes the unchecked cast in
  // Item valid.
  TRightsList() : TCollection(TRightItem::StaticClass()) {}
  TRightItem* Item(int i) const { return static_cast<TRightItem*>(Items(i)); }
  int updates = 0;
  std::vector<std::string> notes;

 protected:
  void Update(TCollectionItem*) override { ++updates; }
  // Each note is "action:ID", so action 2 on the item with ID 2 reads "2:2".
  void Notify(TCollectionItem* item, TCollectionNotification action) override {
    notes.push_back(std::to_string(action) + ":" + std::to_string(item->ID()));
  }
};

// Counts deletions so that ownership can be checked.
class TCounted : public TObject {
 public:
  explicit TCounted(int* deaths) : deaths_(deaths) {}
  ~TCounted() override { ++*deaths_; }

 private:
  int* deaths_;
};

}  // namespace

ZOT_CLASS_INFO(TRightItem) {}
ZOT_CLASS_INFO(TRightsList) {}

namespace {

TEST(Persistent, AssignErrorNamesBothClasses) {
  TStringList list;
  TRightsList rights;
  try {
    list.Assign(&rights);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message, "Cannot assign a TRightsList to a TStringList");
  }
  try {
    // A null source is refused like a foreign class, and the message calls it nil.
    rights.Assign(nullptr);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message, "Cannot assign a nil to a TRightsList");
  }
}

TEST(List, IndexErrorsAndOperations) {
  TList list;
  int a = 1, b = 2, c = 3;
  list.Add(&a);
  list.Add(&b);
  // The order is now c, a, b. Move(0, 2) makes it a, b, c, and Exchange(0, 1) then makes it b, a,
  // c.
  list.Insert(0, &c);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.First(), &c);
  EXPECT_EQ(list.Last(), &b);
  EXPECT_EQ(list.IndexOf(&b), 2);
  list.Move(0, 2);
  EXPECT_EQ(list[2], &c);
  list.Exchange(0, 1);
  EXPECT_EQ(list[0], &b);
  // Remove returns the index the pointer had, or -1 once it is no longer in the list.
  EXPECT_EQ(list.Remove(&a), 1);
  EXPECT_EQ(list.Remove(&a), -1);
  EXPECT_EQ(list.Extract(&b), &b);
  EXPECT_EQ(list.Count(), 1);
  // Growing the count fills the new places with null; Pack then drops them and leaves only c.
  list.SetCount(3);
  EXPECT_EQ(list[2], nullptr);
  list.Pack();
  EXPECT_EQ(list.Count(), 1);
  struct Row {
    std::function<void()> call;
    std::string message;
  };
  // These rows rely on the list holding exactly one pointer: index 1 is then the first one past
  // the end, and capacity 0 is too small for the count.
  const Row rows[] = {
      {[&] { list.Items(1); }, "List index out of bounds (1)"},
      {[&] { list.Delete(-1); }, "List index out of bounds (-1)"},
      {[&] { list.Insert(5, nullptr); }, "List index out of bounds (5)"},
      {[&] { list.SetCount(-2); }, "List count out of bounds (-2)"},
      {[&] { list.SetCapacity(0); }, "List capacity out of bounds (0)"},
  };
  for (const Row& r : rows) {
    try {
      r.call();
      ADD_FAILURE() << r.message;
    } catch (const EListError& e) {
      EXPECT_EQ(e.Message, r.message);
    }
  }
  int values[] = {5, 1, 4};
  TList sorted;
  for (int& v : values) sorted.Add(&v);
  // The comparer's sign gives the order, as with qsort; subtraction cannot overflow for values
  // this small.
  sorted.Sort([](void* x, void* y) { return *static_cast<int*>(x) - *static_cast<int*>(y); });
  EXPECT_EQ(*static_cast<int*>(sorted[0]), 1);
  EXPECT_EQ(*static_cast<int*>(sorted[2]), 5);
}

TEST(ObjectList, OwnsItsObjectsUnlessTold) {
  int deaths = 0;
  {
    TObjectList owning;
    owning.Add(new TCounted(&deaths));
    owning.Add(new TCounted(&deaths));
    owning.Delete(0);
    EXPECT_EQ(deaths, 1);
    // Extract hands ownership to the caller, so the test must delete the object itself.
    TObject* kept = owning.Extract(owning[0]);
    EXPECT_EQ(deaths, 1);  // extracted, not freed
    delete kept;
    owning.Add(new TCounted(&deaths));
  }
  // The three deaths are the object deleted by index, the extracted one deleted by hand, and the
  // last one freed with its list.
  EXPECT_EQ(deaths, 3);
  TCounted survivor(&deaths);
  {
    // Passing false turns ownership off. The survivor lives on the stack, so a list that freed it
    // would corrupt memory.
    TObjectList borrowing(false);
    borrowing.Add(&survivor);
  }
  EXPECT_EQ(deaths, 3);
}

TEST(Collection, ItemsBelongToTheirCollection) {
  TRightsList rights;
  TRightItem* first = static_cast<TRightItem*>(rights.Add());
  TRightItem* second = static_cast<TRightItem*>(rights.Add());
  EXPECT_EQ(first->ClassName(), "TRightItem");
  EXPECT_EQ(rights.Count(), 2);
  EXPECT_EQ(first->Collection(), &rights);
  EXPECT_EQ(second->Index(), 1);
  EXPECT_EQ(first->ID(), 0);
  EXPECT_EQ(second->ID(), 1);
  EXPECT_EQ(rights.FindItemID(1), second);
  second->SetIndex(0);
  EXPECT_EQ(rights.Item(0), second);
  // The order becomes second, inserted, first. Deleting first and then index 0 leaves only
  // inserted, which is why its name path below ends in [0].
  TRightItem* inserted = static_cast<TRightItem*>(rights.Insert(1));
  EXPECT_EQ(inserted->Index(), 1);
  EXPECT_EQ(inserted->ID(), 2);  // IDs are never reused
  delete first;                  // leaves the collection
  EXPECT_EQ(rights.Count(), 2);
  rights.Delete(0);
  EXPECT_EQ(rights.Count(), 1);
  EXPECT_THROW(rights.Items(5), EListError);
  EXPECT_EQ(inserted->GetNamePath(), "TRightsList[0]");
  EXPECT_EQ(inserted->GetOwner(), &rights);
}

TEST(Collection, UpdatesAreBatchedAndNotified) {
  TRightsList rights;
  rights.Add();
  EXPECT_EQ(rights.updates, 1);
  rights.BeginUpdate();
  rights.Add();
  rights.Add();
  // Both additions are held back until EndUpdate, which reports them with a single Update call.
  EXPECT_EQ(rights.updates, 1);
  rights.EndUpdate();
  EXPECT_EQ(rights.updates, 2);
  // Drops the notes left by the additions, so that only those from Delete are compared.
  rights.notes.clear();
  rights.Delete(2);
  EXPECT_EQ(rights.notes, (std::vector<std::string>{"2:2", "1:2"}));  // deleting, then extracting
  rights.Clear();
  EXPECT_EQ(rights.Count(), 0);
}

TEST(Collection, AssignCopiesItems) {
  TRightsList a, b;
  static_cast<TRightItem*>(a.Add())->Mask = 1;
  static_cast<TRightItem*>(a.Add())->Mask = 7;
  b.Add();
  // Assign replaces the item b already had, so the count is 2 and not 3, and the copies are new
  // objects.
  b.Assign(&a);
  ASSERT_EQ(b.Count(), 2);
  EXPECT_EQ(b.Item(1)->Mask, 7);
  EXPECT_NE(b.Item(1), a.Item(1));
  // Item 0 held mask 1 after the Assign, so reading 7 shows that SetItem copied the other item's
  // contents.
  b.SetItem(0, a.Item(1));
  EXPECT_EQ(b.Item(0)->Mask, 7);

  TCollection plain(TCollectionItem::StaticClass());
  TCollectionItem* item = plain.Add();
  EXPECT_EQ(item->ClassName(), "TCollectionItem");
  // With no item class the collection can exist, but Add has nothing to create and throws.
  TCollection abstract(nullptr);
  EXPECT_THROW(abstract.Add(), EInvalidOperation);
}

}  // namespace
