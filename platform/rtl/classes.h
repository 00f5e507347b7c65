// TPersistent (assignment between objects) and the pointer lists TList and
// TObjectList, with the class library's behaviour and error texts.
// Collections are in collection.h, string lists in stringlist.h, components
// in component.h, streams in streams.h.
#pragma once

#include <vector>

#include "platform/rtl/object.h"
#include "platform/rtl/sysconst.h"

// The notification event of the class library: procedure(Sender) of object.
ZOT_EVENT(TNotifyEvent, (TObject * Sender));

// Text alignment, shared by controls and data fields.
ZOT_ENUM(TAlignment, taLeftJustify, taRightJustify, taCenter);

// ---------------------------------------------------------------------------
// TPersistent: an object that can copy another one's state (Assign).
class TPersistent : public TObject {
  ZOT_CLASS(TPersistent, TObject)
 public:
  TPersistent() = default;
  // Copies `source` into this object: asks the source to assign itself
  // (AssignTo); a pair that neither side handles raises EConvertError
  // "Cannot assign a %s to a %s" (source class name or "nil", own class name).
  virtual void Assign(TPersistent* source);
  // The object that owns this one for naming purposes (collections, sub-objects).
  virtual TPersistent* GetOwner() const { return nullptr; }
  // "Form1.Button1.Font"-style path; the class name by default.
  virtual AnsiString GetNamePath() const;

 protected:
  // Assigns this object into `dest`; the default raises the assign error.
  virtual void AssignTo(TPersistent* dest) const;
  [[noreturn]] void AssignError(const TPersistent* source) const;
};

// ---------------------------------------------------------------------------
// TList: a list of untyped pointers.
enum TListNotification : int { lnAdded, lnExtracted, lnDeleted };
using TListSortCompare = int (*)(void* item1, void* item2);

class TList : public TObject {
  ZOT_CLASS(TList, TObject)
 public:
  TList() = default;
  ~TList() override;

  int Add(void* item);
  virtual void Clear();
  void Delete(int index);
  void Exchange(int index1, int index2);
  TList* Expand();
  void* Extract(void* item);
  void* First() const;
  void* Last() const;
  int IndexOf(void* item) const;
  void Insert(int index, void* item);
  void Move(int curIndex, int newIndex);
  int Remove(void* item);
  void Pack();  // drops the nil items
  void Sort(TListSortCompare compare);

  int Count() const noexcept { return static_cast<int>(items_.size()); }
  void SetCount(int newCount);  // new items are nil
  int Capacity() const noexcept { return static_cast<int>(items_.capacity()); }
  void SetCapacity(int newCapacity);
  void* Items(int index) const;  // raises "List index out of bounds (%d)"
  void SetItem(int index, void* item);
  void* operator[](int index) const { return Items(index); }
  void** List() noexcept { return items_.data(); }

  // Raises EListError with the message formatted with `data` (%d).
  [[noreturn]] static void Error(std::string_view messageFormat, int data);

 protected:
  virtual void Notify(void* /*ptr*/, TListNotification /*action*/) {}

 private:
  std::vector<void*> items_;
};

// TObjectList: a list of objects that owns them unless OwnsObjects is false.
class TObjectList : public TList {
  ZOT_CLASS(TObjectList, TList)
 public:
  explicit TObjectList(bool ownsObjects = true) : owns_objects_(ownsObjects) {}
  ~TObjectList() override;

  int Add(TObject* object) { return TList::Add(object); }
  void Insert(int index, TObject* object) { TList::Insert(index, object); }
  int IndexOf(TObject* object) const { return TList::IndexOf(object); }
  int Remove(TObject* object) { return TList::Remove(object); }
  TObject* Extract(TObject* object) { return static_cast<TObject*>(TList::Extract(object)); }
  TObject* Items(int index) const { return static_cast<TObject*>(TList::Items(index)); }
  void SetItem(int index, TObject* object) { TList::SetItem(index, object); }
  TObject* operator[](int index) const { return Items(index); }
  bool OwnsObjects() const noexcept { return owns_objects_; }
  void SetOwnsObjects(bool value) noexcept { owns_objects_ = value; }

 protected:
  void Notify(void* ptr, TListNotification action) override;

 private:
  bool owns_objects_;
};

// The class library's messages under the names used before sysconst.h
// existed; new code uses sysconst.h directly.
namespace rtl {
inline constexpr std::string_view kListIndexError = SListIndexError;
inline constexpr std::string_view kListCapacityError = SListCapacityError;
inline constexpr std::string_view kListCountError = SListCountError;
inline constexpr std::string_view kAssignError = SAssignError;
}  // namespace rtl
