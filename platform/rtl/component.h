// TComponent: the non-visual component model of the class library. An owner
// frees the components it owns; components have a Name (a valid identifier,
// unique among the owner's components), a Tag, a component state, free
// notifications and Loaded. Visual controls (platform/vcl) and data-access
// components (platform/db) build on it.
#pragma once

#include <vector>

#include "platform/rtl/classes.h"
#include "platform/rtl/stringlist.h"

ZOT_ENUM(TOperation, opInsert, opRemove);
ZOT_ENUM(TComponentStateItem, csLoading, csReading, csWriting, csDestroying, csDesigning,
         csAncestor, csUpdating, csFixups, csFreeNotification, csInline, csDesignInstance);
ZOT_SET(TComponentState, TComponentStateItem);

class TComponent : public TPersistent {
  ZOT_CLASS(TComponent, TPersistent)
 public:
  // Inserts the new component into `owner`'s components when not null; the
  // owner then frees it. Siblings see Notification(this, opInsert) while only
  // the TComponent part is built.
  explicit TComponent(TComponent* owner);
  // Marks the component destroying, tells every component that asked for a
  // free notification (opRemove), frees the owned components (last first) and
  // leaves the owner. A descendant whose owned components depend on its own
  // members calls Destroying() and DestroyComponents() first in its own
  // destructor, because C++ destroys those members before this runs.
  ~TComponent() override;

  // Frees every owned component, the last one first.
  void DestroyComponents();
  // Sets csDestroying and calls Destroying on the owned components.
  void Destroying();

  // The owned component of that name, compared case-insensitively; nullptr
  // for an empty name or none.
  TComponent* FindComponent(std::string_view name) const;
  // Asks to be told (Notification opRemove) when `component` is freed; both
  // sides are registered. Components of the same owner need no registration:
  // the owner tells its components when one of them leaves.
  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);
  // Adopts a component: validates its name among ours, adds it, notifies opInsert.
  void InsertComponent(TComponent* component);
  // Releases a component without freeing it: notifies opRemove, removes it.
  void RemoveComponent(TComponent* component);

  TComponent* Owner() const noexcept { return owner_; }
  int ComponentCount() const noexcept { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const;  // "List index out of bounds (%d)"
  int ComponentIndex() const;               // position in the owner's list, -1 without owner
  void SetComponentIndex(int value);
  const AnsiString& Name() const noexcept { return name_; }
  // Raises EComponentError "'%s' is not a valid component name" for a name that
  // is not an identifier and "A component named %s already exists" for a name
  // another component of the same owner has (compared case-insensitively).
  virtual void SetName(const AnsiString& newName);
  int Tag() const noexcept { return tag_; }
  void SetTag(int value) noexcept { tag_ = value; }
  TComponentState ComponentState() const noexcept { return state_; }
  // Used by the form reader (csLoading, csReading) and designers (csDesigning,
  // which also marks the owned components).
  void IncludeState(TComponentStateItem item) noexcept { state_.Include(item); }
  void ExcludeState(TComponentStateItem item) noexcept { state_.Exclude(item); }
  void SetDesigning(bool value, bool setChildren = true);

  // Called by the form reader once the whole tree is read and references are
  // resolved: clears csLoading. Descendants finish their set-up here.
  virtual void Loaded();
  // Visual containment for the form reader and writer: controls answer true
  // and give their parent.
  virtual bool HasParent() const { return false; }
  virtual TComponent* GetParentComponent() const { return nullptr; }

  TPersistent* GetOwner() const override { return owner_; }
  AnsiString GetNamePath() const override { return name_; }
  // Components cannot be assigned into each other (TPersistent's error) unless
  // a descendant says otherwise.

  // Delivers a notification; public so that owners and the form reader can
  // route it. Default: forget `component` as a free-notification partner on
  // opRemove, then pass the notification to every owned component.
  virtual void Notification(TComponent* component, TOperation operation);

 protected:
  virtual void ValidateRename(TComponent* component, const AnsiString& curName,
                              const AnsiString& newName);
  virtual void ValidateInsert(TComponent* /*component*/) {}
  virtual void ValidateRemove(TComponent* /*component*/) {}
  virtual void ValidateContainer(TComponent* component);
  virtual void ChangeName(const AnsiString& newName) { name_ = newName; }

 private:
  void Insert(TComponent* component);
  void Remove(TComponent* component);
  void RemoveNotification(TComponent* component);

  TComponent* owner_ = nullptr;
  std::vector<TComponent*> components_;
  std::vector<TComponent*> free_notifies_;
  AnsiString name_;
  int tag_ = 0;
  TComponentState state_;
};

namespace rtl {
inline constexpr std::string_view kInvalidName = SInvalidName;
inline constexpr std::string_view kDuplicateName = SDuplicateName;
}  // namespace rtl
