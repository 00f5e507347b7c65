// TComponent: ownership, names, free notifications and component state.
#include "platform/rtl/component.h"

#include <algorithm>

#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysconst.h"
#include "platform/rtl/sysutils.h"

// Keeps a tree of components in which each owner holds its children in an ordered list and deletes
// them. Insertion and removal go through the owner, which checks names first and then passes a
// notification down the tree, so that components can drop pointers to one that leaves. Partners
// under different owners are linked in both directions through free_notifies_. Destruction marks
// the whole subtree, tells the partners, deletes the children and lastly leaves the owner.
ZOT_CLASS_INFO(TComponent) {
  c.Property("Name", &TComponent::Name, &TComponent::SetName);
  c.Property("Tag", &TComponent::Tag, &TComponent::SetTag);
}

TComponent::TComponent(TComponent* owner) {
  // The name is still empty here, so the duplicate check passes, and virtual calls on the new
  // component reach TComponent's versions.
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  Destroying();
  // Tell every partner, last first; each forgets us whatever its Notification does.
  while (!free_notifies_.empty()) {
    TComponent* partner = free_notifies_.back();
    // Popped before the call, so the loop advances even if an override doesn't pass the
    // notification on.
    free_notifies_.pop_back();
    partner->Notification(this, opRemove);
    partner->RemoveNotification(this);
  }
  DestroyComponents();
  if (owner_) owner_->RemoveComponent(this);
}

void TComponent::Destroying() {
  // Stops a second walk of the subtree when a descendant's destructor has already called
  // Destroying.
  if (state_.Contains(csDestroying)) return;
  state_.Include(csDestroying);
  for (TComponent* c : components_) c->Destroying();
}

void TComponent::DestroyComponents() {
  while (!components_.empty()) {
    TComponent* instance = components_.back();
    // A flagged child leaves through RemoveComponent so that its siblings hear opRemove; others
    // are unlinked silently. Both ways clear owner_, so the child's destructor skips its own
    // RemoveComponent.
    if (instance->state_.Contains(csFreeNotification) ||
        (state_.Contains(csDesigning) && state_.Contains(csInline)))
      RemoveComponent(instance);
    else
      Remove(instance);
    delete instance;
  }
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : components_)
    if (SameText(c->name_, name)) return c;
  return nullptr;
}

void TComponent::FreeNotification(TComponent* component) {
  if (!component || component == this) return;
  if (!owner_ || component->owner_ != owner_) {
    // This test also ends the mutual recursion: A adds B, B adds A, then A finds B already listed.
    if (std::find(free_notifies_.begin(), free_notifies_.end(), component) == free_notifies_.end()) {
      free_notifies_.push_back(component);
      component->FreeNotification(this);
    }
  }
  // Set for siblings too, since DestroyComponents relies on it to choose the notifying path.
  state_.Include(csFreeNotification);
}

void TComponent::RemoveNotification(TComponent* component) {
  auto it = std::find(free_notifies_.begin(), free_notifies_.end(), component);
  if (it != free_notifies_.end()) free_notifies_.erase(it);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  if (!component) return;
  RemoveNotification(component);
  component->RemoveNotification(this);
}

void TComponent::InsertComponent(TComponent* component) {
  if (component->owner_ == this) return;
  // Both validations may throw, so they run before any list or owner changes.
  component->ValidateContainer(this);
  ValidateRename(component, AnsiString(), component->name_);
  // A component has one owner: leave the previous one first.
  if (component->owner_) component->owner_->RemoveComponent(component);
  Insert(component);
  if (state_.Contains(csDesigning)) component->SetDesigning(true);
  Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  if (component->owner_ != this) return;
  ValidateRename(component, component->name_, AnsiString());
  // Sent before Remove, so the leaving component is still in the list and hears it as well.
  Notification(component, opRemove);
  Remove(component);
}

void TComponent::Insert(TComponent* component) {
  components_.push_back(component);
  component->owner_ = this;
}

void TComponent::Remove(TComponent* component) {
  component->owner_ = nullptr;
  auto it = std::find(components_.begin(), components_.end(), component);
  if (it != components_.end()) components_.erase(it);
}

TComponent* TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount()) throw EListError(Format(SListIndexError, {index}));
  return components_[index];
}

int TComponent::ComponentIndex() const {
  if (!owner_) return -1;
  const auto& list = owner_->components_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TComponent::SetComponentIndex(int value) {
  if (!owner_) return;
  int cur = ComponentIndex();
  if (cur < 0) return;
  auto& list = owner_->components_;
  int count = static_cast<int>(list.size());
  // Out-of-range values are clamped, not rejected: with four components, 9 becomes 3.
  value = std::clamp(value, 0, count - 1);
  if (value == cur) return;
  list.erase(list.begin() + cur);
  list.insert(list.begin() + value, this);
}

void TComponent::SetName(const AnsiString& newName) {
  if (name_ == newName) return;
  if (!newName.empty() && !IsValidIdent(newName))
    throw EComponentError(Format(SInvalidName, {newName}));
  if (owner_) owner_->ValidateRename(this, name_, newName);
  else ValidateRename(nullptr, name_, newName);
  ChangeName(newName);
}

void TComponent::ValidateRename(TComponent* component, const AnsiString& curName, const AnsiString& newName) {
  // Names differing just in case skip the lookup, so a component can change the case of its own
  // name.
  if (component && !SameText(curName, newName)) {
    TComponent* existing = FindComponent(newName);
    if (existing && existing != component) throw EComponentError(Format(SDuplicateName, {newName}));
  }
  // At design time the name must also be free in each owner further up, as long as the chain is
  // designing.
  if (state_.Contains(csDesigning) && owner_) owner_->ValidateRename(component, curName, newName);
}

// Here the parameter is the container, which gets to refuse this component through ValidateInsert.
void TComponent::ValidateContainer(TComponent* component) { component->ValidateInsert(this); }

void TComponent::SetDesigning(bool value, bool setChildren) {
  if (value) state_.Include(csDesigning);
  else state_.Exclude(csDesigning);
  if (setChildren)
    for (TComponent* c : components_) c->SetDesigning(value, true);
}

void TComponent::Loaded() { state_.Exclude(csLoading); }

void TComponent::Notification(TComponent* component, TOperation operation) {
  if (operation == opRemove && component) RemoveFreeNotification(component);
  // Last first; a handler may free components of ours, so the index is re-checked.
  int i = ComponentCount() - 1;
  while (i >= 0) {
    components_[i]->Notification(component, operation);
    // If a handler at index 4 of five frees three components, i drops to 3 and is then pulled back
    // to 1, the new last index.
    --i;
    if (i >= ComponentCount()) i = ComponentCount() - 1;
  }
}
