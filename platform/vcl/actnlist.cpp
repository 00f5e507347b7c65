// Actions, their links to clients and action lists. Every action list is
// updated when the event loop runs out of work (the class library's idle
// updates); shortcuts of the active form's menu and action lists are
// dispatched before the focused control sees the key.
#include "platform/vcl/actnlist.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <algorithm>

#include "platform/rtl/classinfo.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/menus_p.h"
#include "platform/vcl/qtbridge_controls.h"

namespace {

// Connects actions with the controls that show them and with the lists that group them. An action
// keeps its links in clients_, and a change of a property goes through these links to the controls
// before the action stores it. Executing or updating an action asks its list first and its own
// handler second. Each list enters itself in the shared registry returned here, which the idle
// pass walks to update actions. The first list created while the application exists also installs
// the idle hook and the key filter, through which shortcuts reach the lists.
std::vector<TCustomActionList*>& AllLists() {
  static std::vector<TCustomActionList*> lists;
  return lists;
}

// Stops a second pass from starting inside the first, as when a handler runs its own event loop
// and that loop is about to wait.
bool g_updating = false;
bool g_idle_hooked = false;

// The idle pass runs when the event loop is about to wait for events.
void HookIdle() {
  // Without an application or dispatcher nothing is marked as hooked, so the constructor of a
  // later list tries again.
  if (g_idle_hooked || !QCoreApplication::instance()) return;
  QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance();
  if (!d) return;
  g_idle_hooked = true;
  // With the dispatcher as context object the connection ends together with it.
  QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, d, [] { UpdateAllActions(); });
  // Clears the flag with the application, so that lists made under a new one can hook its
  // dispatcher.
  QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [] { g_idle_hooked = false; });
}

}  // namespace

void UpdateAllActions() {
  if (g_updating) return;
  g_updating = true;
  // A handler may free lists: work on a copy and check each one still exists.
  std::vector<TCustomActionList*> lists = AllLists();
  for (TCustomActionList* l : lists) {
    const auto& now = AllLists();
    // The pointer is only compared here, not followed, so the test also works for a list that is
    // already gone.
    if (std::find(now.begin(), now.end(), l) == now.end()) continue;
    vcl::Guarded(l, [l] { l->UpdateActions(); });
  }
  g_updating = false;
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TBasicActionLink) {}

TBasicActionLink::TBasicActionLink(TObject* client) : client_(client) {}

// Takes the link out of the action's client list, which would otherwise keep a dangling pointer.
TBasicActionLink::~TBasicActionLink() {
  if (action_) action_->UnRegisterChanges(this);
}

// Keeps both sides in step: action_ here and clients_ in the action. The action's destructor also
// comes through here, with null.
void TBasicActionLink::SetAction(TBasicAction* value) {
  if (value == action_) return;
  if (action_) action_->UnRegisterChanges(this);
  action_ = value;
  if (value) value->RegisterChanges(this);
}

// Tells the action which component set it off, for the duration of the call only, and returns
// whether the execution was handled.
bool TBasicActionLink::Execute(TComponent* target) {
  if (!action_) return false;
  action_->SetActionComponent(target);
  bool done = false;
  try {
    // action_ is tested again after each call out, because the action may be freed on the way and
    // its destructor sets this link's action_ to null.
    done = action_ && action_->Execute();
  } catch (...) {
    if (action_) action_->SetActionComponent(nullptr);
    throw;
  }
  if (action_) action_->SetActionComponent(nullptr);
  return done;
}

bool TBasicActionLink::Update() { return action_ && action_->Update(); }

// Raises the link's own event. Property values travel separately, through the Set methods of
// TActionLink.
void TBasicActionLink::Change() {
  if (OnChange) OnChange(action_);
}

ZOT_CLASS_INFO(TActionLink) {}

namespace {
// Null when the link has no action or the action is no TCustomAction, the class that carries
// caption, check mark and the like.
const TCustomAction* CustomOf(const TBasicActionLink* link) { return ObjectAs<TCustomAction>(link->Action()); }
}  // namespace

// At this level a property counts as linked as soon as there is a TCustomAction. The control links
// below narrow this by comparing values.
bool TActionLink::IsCaptionLinked() const { return CustomOf(this) != nullptr; }
bool TActionLink::IsCheckedLinked() const { return CustomOf(this) != nullptr; }
bool TActionLink::IsEnabledLinked() const { return CustomOf(this) != nullptr; }
bool TActionLink::IsHelpContextLinked() const { return CustomOf(this) != nullptr; }
bool TActionLink::IsHintLinked() const { return CustomOf(this) != nullptr; }
bool TActionLink::IsImageIndexLinked() const { return CustomOf(this) != nullptr; }
bool TActionLink::IsShortCutLinked() const { return CustomOf(this) != nullptr; }
bool TActionLink::IsVisibleLinked() const { return CustomOf(this) != nullptr; }

ZOT_CLASS_INFO(TControlActionLink) {}

TControlActionLink::TControlActionLink(TControl* client) : TActionLink(client), control_(client) {}

// The inherited test runs first and ensures that CustomOf is not null when it is dereferenced.
bool TControlActionLink::IsCaptionLinked() const {
  return TActionLink::IsCaptionLinked() && control_->Caption() == CustomOf(this)->Caption();
}
bool TControlActionLink::IsEnabledLinked() const {
  return TActionLink::IsEnabledLinked() && control_->Enabled() == CustomOf(this)->Enabled();
}
bool TControlActionLink::IsHelpContextLinked() const {
  return TActionLink::IsHelpContextLinked() && control_->HelpContext() == CustomOf(this)->HelpContext();
}
bool TControlActionLink::IsHintLinked() const {
  return TActionLink::IsHintLinked() && control_->Hint() == CustomOf(this)->Hint();
}
bool TControlActionLink::IsVisibleLinked() const {
  return TActionLink::IsVisibleLinked() && control_->Visible() == CustomOf(this)->Visible();
}
// With the action at "Save", a control that also shows "Save" takes the new caption, while one
// that was given "Save now" keeps its own.
void TControlActionLink::SetCaption(const AnsiString& value) {
  if (IsCaptionLinked()) control_->SetCaption(value);
}
// A two-state property can fall back into step. A control disabled by itself under an enabled
// action ignores the action being disabled, but the two then agree, so enabling the action again
// enables the control too.
void TControlActionLink::SetEnabled(bool value) {
  if (IsEnabledLinked()) control_->SetEnabled(value);
}
void TControlActionLink::SetHelpContext(int value) {
  if (IsHelpContextLinked()) control_->SetHelpContext(value);
}
void TControlActionLink::SetHint(const AnsiString& value) {
  if (IsHintLinked()) control_->SetHint(value);
}
void TControlActionLink::SetVisible(bool value) {
  if (IsVisibleLinked()) control_->SetVisible(value);
}

// Buttons with a check state follow the action's check mark too.
namespace {

// Serves controls whose check state has different names. The getter and setter come in as member
// pointers: Down and SetDown for a speed button, Checked and SetChecked for a check box.
template <class C>
class TCheckedActionLink : public TControlActionLink {
 public:
  TCheckedActionLink(C* client, bool (C::*get)() const, void (C::*set)(bool))
      : TControlActionLink(client), client_(client), get_(get), set_(set) {}
  // Linked while the client's state equals the action's check mark, on the same principle as the
  // other properties.
  bool IsCheckedLinked() const override {
    auto* a = ObjectAs<TCustomAction>(Action());
    return a && (client_->*get_)() == a->Checked();
  }
  void SetChecked(bool value) override {
    if (!IsCheckedLinked()) return;
    // The action is being changed, not clicked.
    auto* button = ObjectAs<TButtonControl>(client_);
    // The previous value is kept instead of assuming false, so a call inside another one that has
    // already disabled clicks does not enable them too early. For a client that is no
    // TButtonControl, button is null and there is no flag to set.
    bool was = button && button->ClicksDisabled;
    if (button) button->ClicksDisabled = true;
    try {
      (client_->*set_)(value);
    } catch (...) {
      // The flag is put back on this path too, otherwise the button would stay without clicks
      // after an exception.
      if (button) button->ClicksDisabled = was;
      throw;
    }
    if (button) button->ClicksDisabled = was;
  }

 private:
  C* client_;
  bool (C::*get_)() const;
  void (C::*set_)(bool);
};

}  // namespace

std::unique_ptr<TBasicActionLink> TSpeedButton::CreateActionLink() {
  return std::make_unique<TCheckedActionLink<TSpeedButton>>(this, &TSpeedButton::Down, &TSpeedButton::SetDown);
}

// With checkDefaults a button that is already down keeps its state, since only a value still at
// its default may be overwritten. Without it the action's check mark is taken over in any case.
void TSpeedButton::ActionChange(TObject* sender, bool checkDefaults) {
  TGraphicControl::ActionChange(sender, checkDefaults);
  if (auto* a = ObjectAs<TCustomAction>(sender))
    if (!checkDefaults || !Down()) SetDown(a->Checked());
}

std::unique_ptr<TBasicActionLink> TCustomCheckBox::CreateActionLink() {
  return std::make_unique<TCheckedActionLink<TCustomCheckBox>>(this, &TCustomCheckBox::Checked,
                                                               &TCustomCheckBox::SetChecked);
}

void TCustomCheckBox::ActionChange(TObject* sender, bool checkDefaults) {
  TButtonControl::ActionChange(sender, checkDefaults);
  auto* a = ObjectAs<TCustomAction>(sender);
  // Same rule as for the speed button: when only defaults may be replaced, a box that is already
  // checked stays so.
  if (!a || (checkDefaults && Checked())) return;
  // Taking over the action's state must not count as a click, which could execute the action
  // again.
  bool was = ClicksDisabled;
  ClicksDisabled = true;
  SetChecked(a->Checked());
  ClicksDisabled = was;
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TBasicAction) {
  c.Event("OnExecute", &TBasicAction::OnExecute);
  c.Event("OnUpdate", &TBasicAction::OnUpdate);
}

TBasicAction::TBasicAction(TComponent* owner) : TComponent(owner) {}

// SetAction(nullptr) calls back into UnRegisterChanges, which erases from clients_, so the loop
// walks a copy.
TBasicAction::~TBasicAction() {
  // Clients keep their links but lose the action before anyone is told.
  for (TBasicActionLink* link : std::vector<TBasicActionLink*>(clients_)) link->SetAction(nullptr);
  clients_.clear();
}

// Asks the component for a free notification while it is held, so that Notification can drop the
// pointer if the component is destroyed during the execution.
void TBasicAction::SetActionComponent(TComponent* value) {
  if (value == action_component_) return;
  if (action_component_) action_component_->RemoveFreeNotification(this);
  action_component_ = value;
  if (value) value->FreeNotification(this);
}

void TBasicAction::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == action_component_) action_component_ = nullptr;
}

// The result says whether a handler was there to run, not what it achieved.
bool TBasicAction::Execute() {
  if (!OnExecute) return false;
  OnExecute(this);
  return true;
}

bool TBasicAction::Update() {
  if (!OnUpdate) return false;
  OnUpdate(this);
  return true;
}

void TBasicAction::RegisterChanges(TBasicActionLink* link) {
  // A link is entered once at most, so a change reaches it once.
  if (std::find(clients_.begin(), clients_.end(), link) == clients_.end()) clients_.push_back(link);
}

void TBasicAction::UnRegisterChanges(TBasicActionLink* link) {
  clients_.erase(std::remove(clients_.begin(), clients_.end(), link), clients_.end());
}

// Walks a copy, because an OnChange handler may attach or detach links.
void TBasicAction::Change() {
  for (TBasicActionLink* link : std::vector<TBasicActionLink*>(clients_)) link->Change();
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TContainedAction) {
  c.Property("Category", &TContainedAction::Category, &TContainedAction::SetCategory);
}

// Leaves the list first, so that it holds no pointer to a destroyed action.
TContainedAction::~TContainedAction() {
  if (action_list_) action_list_->RemoveAction(this);
}

// action_list_ is not set here; RemoveAction and AddAction do it together with the list's own
// array. Null just takes the action out of its list.
void TContainedAction::SetActionList(TCustomActionList* value) {
  if (value == action_list_) return;
  if (action_list_) action_list_->RemoveAction(this);
  if (value) value->AddAction(this);
}

void TContainedAction::SetCategory(const AnsiString& value) {
  if (value == category_) return;
  category_ = value;
  if (action_list_ && action_list_->OnChange) action_list_->OnChange(action_list_);
}

// The position in the list's array, or -1 without a list.
int TContainedAction::Index() const {
  if (!action_list_) return -1;
  const auto& a = action_list_->actions_;
  return static_cast<int>(std::find(a.begin(), a.end(), this) - a.begin());
}

void TContainedAction::SetIndex(int value) {
  if (!action_list_) return;
  auto& a = action_list_->actions_;
  int cur = Index();
  // Out-of-range values go to the nearest end: in a list of three actions, 9 becomes 2 and -4
  // becomes 0.
  value = std::clamp(value, 0, static_cast<int>(a.size()) - 1);
  if (value == cur) return;
  // After the erase the remaining actions close up, so inserting at value gives exactly that final
  // index. Moving A from 0 to 2 in A, B, C leaves B, C and then gives B, C, A.
  a.erase(a.begin() + cur);
  a.insert(a.begin() + value, this);
}

TComponent* TContainedAction::GetParentComponent() const { return action_list_; }

// A parent that is no action list, null included, is ignored and the action stays where it is.
void TContainedAction::SetParentComponent(TComponent* value) {
  if (auto* list = ObjectAs<TCustomActionList>(value)) SetActionList(list);
}

// The list comes first: outside asNormal nothing runs, and its OnExecute can mark the action as
// handled, which keeps the action's own handler from running.
bool TContainedAction::Execute() {
  if (action_list_) {
    if (action_list_->State() != asNormal) return false;
    if (action_list_->ExecuteAction(this)) return true;
  }
  return TBasicAction::Execute();
}

// Takes the same path as Execute, with the list's OnUpdate ahead of the action's.
bool TContainedAction::Update() {
  if (action_list_) {
    if (action_list_->State() != asNormal) return false;
    if (action_list_->UpdateAction(this)) return true;
  }
  return TBasicAction::Update();
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TCustomAction) {}

ZOT_CLASS_INFO(TAction) {
  c.Property("AutoCheck", &TCustomAction::AutoCheck, &TCustomAction::SetAutoCheck);
  c.Property("Caption", &TCustomAction::Caption, &TCustomAction::SetCaption);
  c.Property("Checked", &TCustomAction::Checked, &TCustomAction::SetChecked);
  c.Property("DisableIfNoHandler", &TCustomAction::DisableIfNoHandler);
  c.Property("Enabled", &TCustomAction::Enabled, &TCustomAction::SetEnabled);
  c.Property("GroupIndex", &TCustomAction::GroupIndex, &TCustomAction::SetGroupIndex);
  c.Property("HelpContext", &TCustomAction::HelpContext, &TCustomAction::SetHelpContext);
  c.Property("Hint", &TCustomAction::Hint, &TCustomAction::SetHint);
  c.Property("ImageIndex", &TCustomAction::ImageIndex, &TCustomAction::SetImageIndex);
  c.Property("ShortCut", &TCustomAction::ShortCut, &TCustomAction::SetShortCut).Type("TShortCut");
  c.Property("Visible", &TCustomAction::Visible, &TCustomAction::SetVisible);
}

TCustomAction::TCustomAction(TComponent* owner) : TContainedAction(owner) {}

namespace {
// Each client link of an action that is a TActionLink.
template <class F>
void ForLinks(const std::vector<TBasicActionLink*>& clients, F f) {
  // Goes over a copy, since a client reacting to the new value may change the set of links. Links
  // that are not a TActionLink have no such properties and are skipped.
  for (TBasicActionLink* l : std::vector<TBasicActionLink*>(clients))
    if (auto* al = ObjectAs<TActionLink>(l)) f(al);
}
}  // namespace

// Clients are told before the value changes: a link compares the client's
// value with the old one to see whether the client still follows.
void TCustomAction::SetCaption(const AnsiString& value) {
  if (value == caption_) return;
  ForLinks(clients_, [&](TActionLink* l) { l->SetCaption(value); });
  caption_ = value;
}

void TCustomAction::SetChecked(bool value) {
  if (value == checked_) return;
  ForLinks(clients_, [&](TActionLink* l) { l->SetChecked(value); });
  checked_ = value;
  // Checking one action unchecks the others of its group, as with radio buttons. Groups exist only
  // inside one list, and index 0 means no group. The nested calls pass false, so they do not enter
  // this loop again.
  if (value && group_index_ > 0 && ActionList()) {
    for (int i = 0; i < ActionList()->ActionCount(); ++i) {
      auto* other = ObjectAs<TCustomAction>(ActionList()->Actions(i));
      if (other && other != this && other->group_index_ == group_index_) other->SetChecked(false);
    }
  }
}

void TCustomAction::SetEnabled(bool value) {
  if (value == enabled_) return;
  ForLinks(clients_, [&](TActionLink* l) { l->SetEnabled(value); });
  enabled_ = value;
}

void TCustomAction::SetHelpContext(int value) {
  if (value == help_context_) return;
  ForLinks(clients_, [&](TActionLink* l) { l->SetHelpContext(value); });
  help_context_ = value;
}

void TCustomAction::SetHint(const AnsiString& value) {
  if (value == hint_) return;
  ForLinks(clients_, [&](TActionLink* l) { l->SetHint(value); });
  hint_ = value;
}

void TCustomAction::SetImageIndex(int value) {
  if (value == image_index_) return;
  ForLinks(clients_, [&](TActionLink* l) { l->SetImageIndex(value); });
  image_index_ = value;
}

void TCustomAction::SetShortCut(TShortCut value) {
  if (value == short_cut_) return;
  ForLinks(clients_, [&](TActionLink* l) { l->SetShortCut(value); });
  short_cut_ = value;
}

void TCustomAction::SetVisible(bool value) {
  if (value == visible_) return;
  ForLinks(clients_, [&](TActionLink* l) { l->SetVisible(value); });
  visible_ = value;
}

void TCustomAction::SetGroupIndex(int value) {
  if (value == group_index_) return;
  group_index_ = value;
  // A checked action keeps its group to one checked member.
  if (checked_ && value > 0) {
    // SetChecked returns at once when the value is unchanged. Clearing the field first makes it
    // run in full, so that the other checked members of the new group are unchecked.
    checked_ = false;
    SetChecked(true);
  }
}

bool TCustomAction::Execute() {
  // OnUpdate gets a chance to change Enabled before it is tested, so the decision does not rest on
  // the last idle pass.
  Update();
  if (!enabled_) return false;
  // The check mark changes before the handler runs, which therefore sees the new state. A checked
  // action with group index 2 stays checked when executed again, while one with index 0 toggles
  // off.
  if (auto_check_ && !(checked_ && group_index_ > 0)) SetChecked(!checked_);
  return TContainedAction::Execute();
}

// Replaces whatever text the caller passed in by the short part of the action's hint.
bool TCustomAction::DoHint(AnsiString& hintStr) {
  hintStr = GetShortHint(hint_);
  return true;
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TCustomActionList) {}

ZOT_CLASS_INFO(TActionList) {
  c.Property("Images", &TCustomActionList::Images, &TCustomActionList::SetImages);
  c.Event("OnChange", &TCustomActionList::OnChange);
  c.Event("OnExecute", &TCustomActionList::OnExecute);
  c.Event("OnUpdate", &TCustomActionList::OnUpdate);
}

TCustomActionList::TCustomActionList(TComponent* owner) : TComponent(owner) {
  // Both installers return at once if their work is done, so calling them for each new list costs
  // little and catches up when an earlier list was made before the application.
  AllLists().push_back(this);
  HookIdle();
  vcl::InstallShortCutDispatch();
}

TCustomActionList::~TCustomActionList() {
  // Leaves the registry first, so an idle pass can no longer pick up this list while its actions
  // are being detached.
  auto& all = AllLists();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  // The actions stay (their owner frees them) but leave the list.
  for (TContainedAction* a : std::vector<TContainedAction*>(actions_)) a->SetActionList(nullptr);
}

TContainedAction* TCustomActionList::Actions(int index) const {
  if (index < 0 || index >= ActionCount()) TList::Error(rtl::kListIndexError, index);
  return actions_[static_cast<std::size_t>(index)];
}

// Holds a free notification for the image list, on which Notification clears the pointer.
void TCustomActionList::SetImages(TCustomImageList* value) {
  if (value == images_) return;
  if (images_) images_->RemoveFreeNotification(this);
  images_ = value;
  if (value) value->FreeNotification(this);
}

void TCustomActionList::SetState(TActionListState value) {
  if (value == state_) return;
  state_ = value;
  // Suspending in this mode enables the actions through SetEnabled, so controls that follow them
  // become enabled too. The other states leave Enabled alone.
  if (value == asSuspendedEnabled)
    for (TContainedAction* a : actions_)
      if (auto* ca = ObjectAs<TCustomAction>(a)) ca->SetEnabled(true);
}

// handled starts as false, so without a handler, or with one that leaves it alone, the action goes
// on to its own OnExecute.
bool TCustomActionList::ExecuteAction(TBasicAction* action) {
  bool handled = false;
  if (OnExecute) OnExecute(action, handled);
  return handled;
}

bool TCustomActionList::UpdateAction(TBasicAction* action) {
  bool handled = false;
  if (OnUpdate) OnUpdate(action, handled);
  return handled;
}

bool TCustomActionList::IsShortCut(unsigned short key, TShiftState shift) {
  TShortCut sc = ::ShortCut(key, shift);
  // A key that gives no shortcut yields 0, which would match an action without a shortcut, so it
  // is refused before the search.
  if (sc == 0 || state_ != asNormal) return false;
  for (TContainedAction* a : std::vector<TContainedAction*>(actions_)) {
    auto* ca = ObjectAs<TCustomAction>(a);
    if (!ca || ca->ShortCut() != sc) continue;
    // The action may disable itself in OnUpdate; a handled key is eaten either way.
    ca->Update();
    // The first custom action with this shortcut decides: if it is disabled or hidden the key
    // still counts as handled, and later actions with the same shortcut are not tried.
    if (ca->Enabled() && ca->Visible()) ca->Execute();
    return true;
  }
  return false;
}

void TCustomActionList::UpdateActions() {
  if (state_ != asNormal) return;
  for (TContainedAction* a : std::vector<TContainedAction*>(actions_)) {
    // An earlier handler may have freed or removed this action, so the copied pointer is looked up
    // before it is used.
    if (std::find(actions_.begin(), actions_.end(), a) == actions_.end()) continue;
    a->Update();
  }
}

void TCustomActionList::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == images_) images_ = nullptr;
}

// Expects an action that is in no list; SetActionList takes it out of the old one beforehand.
void TCustomActionList::AddAction(TContainedAction* action) {
  actions_.push_back(action);
  action->action_list_ = this;
  if (OnChange) OnChange(this);
}

void TCustomActionList::RemoveAction(TContainedAction* action) {
  actions_.erase(std::remove(actions_.begin(), actions_.end(), action), actions_.end());
  // The pointer is cleared before OnChange, so a handler sees the action as already out of the
  // list. While the list is being destroyed the event is not raised.
  action->action_list_ = nullptr;
  if (OnChange && !ComponentState().Contains(csDestroying)) OnChange(this);
}

// ---------------------------------------------------------------------------
// Shortcut dispatch: before a key reaches the focused control, the active
// form offers it to its menu, its action lists and the popup menus of the
// focused control and its parents (the class library's IsShortCut).
namespace {

class ShortCutDispatch : public QObject {
 public:
  using QObject::QObject;

 protected:
  // Returning true stops the event before the widget sees it, and false lets it go on as usual.
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The widget test also makes the cast to QWidget below valid.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = static_cast<QWidget*>(watched);
    QWidget* window = widget->window();
    // Only the first delivery (to the focus widget, or to the window when
    // nothing has the focus) is looked at; parents see the same event later.
    QWidget* focus = QApplication::focusWidget();
    if (focus ? widget != focus : widget != window) return false;
    TCustomForm* form = nullptr;
    // Climbs to the nearest widget that belongs to a control and takes that control's form, or the
    // control itself when it is a form. The climb stops at the window, because parentWidget would
    // go on from a dialog into the window that owns it.
    for (QWidget* w = widget; w && !form; w = w->parentWidget()) {
      if (TControl* c = vcl::ControlOf(w)) form = c->GetParentForm() ? c->GetParentForm() : ObjectAs<TCustomForm>(c);
      if (w == window) break;
    }
    if (!form) return false;
    unsigned short vk = VirtualKeyOfQtKey(key->key());
    // Keys without a virtual key code and the modifier keys alone make no shortcut, so they pass
    // through.
    if (vk == 0 || vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU) return false;
    TShiftState shift = vcl::ShiftOf(key->modifiers());
    bool handled = false;
    // Can be null when the widget has no control of its own; the popup menus are then skipped and
    // the form's menu and lists are still asked.
    TControl* focused = vcl::ControlOf(widget);
    vcl::Guarded(form, [&] { handled = IsFormShortCut(form, focused, vk, shift); });
    return handled;
  }
};

}  // namespace

// Goes from the nearest to the widest: popup menus from the focused control outwards, then the
// form's menu, then its action lists. The first one that takes the key ends the search.
bool IsFormShortCut(TCustomForm* form, TControl* focused, unsigned short key, TShiftState shift) {
  for (TControl* c = focused; c; c = c->Parent())
    if (auto* pm = ObjectAs<TPopupMenu>(c->PopupMenu()))
      if (pm->IsShortCut(key, shift)) return true;
  if (auto* menu = ObjectAs<TMenu>(form->Menu()))
    if (menu->IsShortCut(key, shift)) return true;
  // Finds the lists among the form's own components, in component order, which decides between two
  // lists with the same shortcut.
  for (int i = 0; i < form->ComponentCount(); ++i)
    if (auto* list = ObjectAs<TCustomActionList>(form->Components(i)))
      if (list->IsShortCut(key, shift)) return true;
  return false;
}

void vcl::InstallShortCutDispatch() {
  // The filter is a child of the application and is deleted with it. The QPointer then becomes
  // null, so a new application gets a filter of its own.
  static QPointer<QObject> filter;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || filter) return;
  filter = new ShortCutDispatch(app);
  // Installed on the application object, the filter sees events before the widgets they are meant
  // for.
  app->installEventFilter(filter);
}
