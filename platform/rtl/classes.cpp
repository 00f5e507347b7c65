// TPersistent, TList and TObjectList.
#include "platform/rtl/classes.h"

#include <algorithm>

#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysconst.h"
#include "platform/rtl/sysutils.h"

// ---------------------------------------------------------------------------
// TPersistent

ZOT_CLASS_INFO(TPersistent) {}

// Implements assignment between objects and the pointer lists. Assign hands the work to the
// source's AssignTo, whose default calls AssignError on the destination, so a pair of classes
// works once either side overrides its method. The lists keep their pointers in one vector and
// change it before they call Notify, so an override sees the updated list. TObjectList hangs
// ownership on that call: it frees an object on lnDeleted, while Extract reports lnExtracted and
// leaves the object to the caller.
void TPersistent::Assign(TPersistent* source) {
  if (source) {
    source->AssignTo(this);
    return;
  }
  AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* dest) const {
  dest->AssignError(this);
}

void TPersistent::AssignError(const TPersistent* source) const {
  AnsiString sourceName = source ? source->ClassName() : AnsiString("nil");
  throw EConvertError(Format(SAssignError, {sourceName, ClassName()}));
}

AnsiString TPersistent::GetNamePath() const { return ClassName(); }

// ---------------------------------------------------------------------------
// TList

ZOT_CLASS_INFO(TList) {}

TList::~TList() { Clear(); }

void TList::Error(std::string_view messageFormat, int data) {
  throw EListError(Format(messageFormat, {data}));
}

int TList::Add(void* item) {
  items_.push_back(item);
  // Taken before Notify, so an override that changes the list does not alter the returned index.
  int index = Count() - 1;
  if (item) Notify(item, lnAdded);
  return index;
}

void TList::Clear() {
  // Items are taken out one by one so that Notify sees a consistent list.
  while (!items_.empty()) Delete(Count() - 1);
  items_.shrink_to_fit();
}

void TList::Delete(int index) {
  if (index < 0 || index >= Count()) Error(SListIndexError, index);
  void* item = items_[index];
  // The pointer leaves the list before Notify runs, so an object that removes itself from this
  // list while being destroyed is not found a second time.
  items_.erase(items_.begin() + index);
  if (item) Notify(item, lnDeleted);
}

void TList::Exchange(int index1, int index2) {
  if (index1 < 0 || index1 >= Count()) Error(SListIndexError, index1);
  if (index2 < 0 || index2 >= Count()) Error(SListIndexError, index2);
  std::swap(items_[index1], items_[index2]);
}

TList* TList::Expand() {
  if (items_.size() == items_.capacity()) items_.reserve(items_.capacity() < 8 ? 16 : items_.capacity() * 2);
  return this;
}

void* TList::Extract(void* item) {
  int index = IndexOf(item);
  if (index < 0) return nullptr;
  items_.erase(items_.begin() + index);
  Notify(item, lnExtracted);
  return item;
}

void* TList::First() const { return Items(0); }
// On an empty list this raises the index error with -1.
void* TList::Last() const { return Items(Count() - 1); }

int TList::IndexOf(void* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TList::Insert(int index, void* item) {
  if (index < 0 || index > Count()) Error(SListIndexError, index);
  items_.insert(items_.begin() + index, item);
  if (item) Notify(item, lnAdded);
}

void TList::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  if (newIndex < 0 || newIndex >= Count()) Error(SListIndexError, newIndex);
  if (curIndex < 0 || curIndex >= Count()) Error(SListIndexError, curIndex);
  void* item = items_[curIndex];
  items_.erase(items_.begin() + curIndex);
  // newIndex counts positions after the removal: moving index 0 to 2 in a, b, c, d gives b, c, a,
  // d.
  items_.insert(items_.begin() + newIndex, item);
}

int TList::Remove(void* item) {
  int index = IndexOf(item);
  if (index >= 0) Delete(index);
  return index;
}

void TList::Pack() {
  items_.erase(std::remove(items_.begin(), items_.end(), nullptr), items_.end());
}

void TList::Sort(TListSortCompare compare) {
  if (Count() > 1) std::stable_sort(items_.begin(), items_.end(), [compare](void* a, void* b) {
    return compare(a, b) < 0;
  });
}

// Shrinks through Delete so that Notify hears of the dropped items, which a plain resize would
// skip.
void TList::SetCount(int newCount) {
  if (newCount < 0) Error(SListCountError, newCount);
  while (Count() > newCount) Delete(Count() - 1);
  items_.resize(static_cast<std::size_t>(newCount), nullptr);
}

void TList::SetCapacity(int newCapacity) {
  if (newCapacity < Count()) Error(SListCapacityError, newCapacity);
  if (static_cast<std::size_t>(newCapacity) > items_.capacity()) items_.reserve(static_cast<std::size_t>(newCapacity));
}

void* TList::Items(int index) const {
  if (index < 0 || index >= Count()) Error(SListIndexError, index);
  return items_[index];
}

void TList::SetItem(int index, void* item) {
  if (index < 0 || index >= Count()) Error(SListIndexError, index);
  void* old = items_[index];
  // Without this return, an owning list would delete the very object it is asked to keep.
  if (old == item) return;
  items_[index] = item;
  if (old) Notify(old, lnDeleted);
  if (item) Notify(item, lnAdded);
}

// ---------------------------------------------------------------------------
// TObjectList

ZOT_CLASS_INFO(TObjectList) {}

// The list must be emptied here: once ~TList runs, virtual calls no longer reach this class's
// Notify, and owned objects would not be freed.
TObjectList::~TObjectList() { Clear(); }

void TObjectList::Notify(void* ptr, TListNotification action) {
  // The cast from void* is valid because Add, Insert and SetItem convert to TObject* first. An
  // owned object may be in the list only once, and after the delete the base Notify receives a
  // dangling pointer that it must not dereference.
  if (owns_objects_ && action == lnDeleted) delete static_cast<TObject*>(ptr);
  TList::Notify(ptr, action);
}
