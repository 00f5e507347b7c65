// Actions of the class library: TBasicAction with its links to clients,
// TContainedAction (member of an action list, with a category), TCustomAction
// and TAction (caption, hint, shortcut, image, check mark, enabled, visible),
// and TActionList. Menu items, controls, buttons and tool buttons that name
// an action follow it through an action link and execute it when clicked.
#pragma once

#include <vector>

#include "platform/rtl/component.h"
#include "platform/vcl/menus.h"

class TBasicAction;
class TCustomActionList;
class TCustomImageList;
class TControl;

// ---------------------------------------------------------------------------
// The link between an action and one client. The action calls the link's
// setters when its properties change; a setter changes the client only while
// the client's value still equals the action's (Is...Linked), so a client
// that was given its own caption keeps it.
class TBasicActionLink : public TObject {
  ZOT_CLASS(TBasicActionLink, TObject)
 public:
  explicit TBasicActionLink(TObject* client);
  ~TBasicActionLink() override;
  TBasicAction* Action() const noexcept { return action_; }
  void SetAction(TBasicAction* value);
  TObject* Client() const noexcept { return client_; }
  // Executes the action for the client; false when nothing handled it.
  virtual bool Execute(TComponent* target = nullptr);
  // Asks the action to update itself (OnUpdate).
  virtual bool Update();
  TNotifyEvent OnChange;

 protected:
  friend class TBasicAction;
  // The action changed as a whole (the client re-reads it).
  virtual void Change();

 private:
  TObject* client_;
  TBasicAction* action_ = nullptr;
};

class TActionLink : public TBasicActionLink {
  ZOT_CLASS(TActionLink, TBasicActionLink)
 public:
  using TBasicActionLink::TBasicActionLink;
  virtual bool IsCaptionLinked() const;
  virtual bool IsCheckedLinked() const;
  virtual bool IsEnabledLinked() const;
  virtual bool IsHelpContextLinked() const;
  virtual bool IsHintLinked() const;
  virtual bool IsImageIndexLinked() const;
  virtual bool IsShortCutLinked() const;
  virtual bool IsVisibleLinked() const;
  virtual void SetCaption(const AnsiString&) {}
  virtual void SetChecked(bool) {}
  virtual void SetEnabled(bool) {}
  virtual void SetHelpContext(int) {}
  virtual void SetHint(const AnsiString&) {}
  virtual void SetImageIndex(int) {}
  virtual void SetShortCut(TShortCut) {}
  virtual void SetVisible(bool) {}
};

// The link of a control: caption, enabled, hint, visible and help context;
// descendants add the check mark and the image (buttons, tool buttons).
class TControlActionLink : public TActionLink {
  ZOT_CLASS(TControlActionLink, TActionLink)
 public:
  explicit TControlActionLink(TControl* client);
  bool IsCaptionLinked() const override;
  bool IsEnabledLinked() const override;
  bool IsHelpContextLinked() const override;
  bool IsHintLinked() const override;
  bool IsVisibleLinked() const override;
  void SetCaption(const AnsiString& value) override;
  void SetEnabled(bool value) override;
  void SetHelpContext(int value) override;
  void SetHint(const AnsiString& value) override;
  void SetVisible(bool value) override;

 protected:
  TControl* control_;
};

// ---------------------------------------------------------------------------
class TBasicAction : public TComponent {
  ZOT_CLASS(TBasicAction, TComponent)
 public:
  explicit TBasicAction(TComponent* owner);
  ~TBasicAction() override;
  // Runs OnExecute; false when there is no handler.
  virtual bool Execute();
  // Runs OnUpdate; false when there is no handler.
  virtual bool Update();
  // The component that last executed the action (a menu item, a button).
  TComponent* ActionComponent() const noexcept { return action_component_; }
  void SetActionComponent(TComponent* value);
  void Notification(TComponent* component, TOperation operation) override;

  TNotifyEvent OnExecute;
  TNotifyEvent OnUpdate;

  // Client links register here to be told about changes.
  void RegisterChanges(TBasicActionLink* link);
  void UnRegisterChanges(TBasicActionLink* link);
  int ClientCount() const noexcept { return static_cast<int>(clients_.size()); }

 protected:
  // Tells every client that the action changed as a whole.
  void Change();
  std::vector<TBasicActionLink*> clients_;

 private:
  TComponent* action_component_ = nullptr;
};

class TContainedAction : public TBasicAction {
  ZOT_CLASS(TContainedAction, TBasicAction)
 public:
  explicit TContainedAction(TComponent* owner) : TBasicAction(owner) {}
  ~TContainedAction() override;
  TCustomActionList* ActionList() const noexcept { return action_list_; }
  void SetActionList(TCustomActionList* value);
  const AnsiString& Category() const noexcept { return category_; }
  void SetCategory(const AnsiString& value);
  // Position in the action list (-1 outside one).
  int Index() const;
  void SetIndex(int value);
  // The list's OnExecute may handle it first; then OnExecute.
  bool Execute() override;
  // The list's OnUpdate may handle it first; then OnUpdate.
  bool Update() override;
  bool HasParent() const override { return action_list_ != nullptr; }
  TComponent* GetParentComponent() const override;
  // The form reader puts an action into its action list.
  void SetParentComponent(TComponent* value);

 private:
  friend class TCustomActionList;
  TCustomActionList* action_list_ = nullptr;
  AnsiString category_;
};

class TCustomAction : public TContainedAction {
  ZOT_CLASS(TCustomAction, TContainedAction)
 public:
  explicit TCustomAction(TComponent* owner);
  const AnsiString& Caption() const noexcept { return caption_; }
  void SetCaption(const AnsiString& value);
  bool Checked() const noexcept { return checked_; }
  // Checking an action of a group (GroupIndex > 0) clears the check of the
  // other actions of that group in the same list.
  void SetChecked(bool value);
  bool Enabled() const noexcept { return enabled_; }
  void SetEnabled(bool value);
  int HelpContext() const noexcept { return help_context_; }
  void SetHelpContext(int value);
  const AnsiString& Hint() const noexcept { return hint_; }
  void SetHint(const AnsiString& value);
  int ImageIndex() const noexcept { return image_index_; }
  void SetImageIndex(int value);
  TShortCut ShortCut() const noexcept { return short_cut_; }
  void SetShortCut(TShortCut value);
  bool Visible() const noexcept { return visible_; }
  void SetVisible(bool value);
  bool AutoCheck() const noexcept { return auto_check_; }
  void SetAutoCheck(bool value) noexcept { auto_check_ = value; }
  int GroupIndex() const noexcept { return group_index_; }
  void SetGroupIndex(int value);
  bool DisableIfNoHandler = true;

  // Updates, then (when enabled) toggles an auto-check action and executes
  // it; a disabled action does nothing and answers false.
  bool Execute() override;
  // Runs the help for HelpContext.
  bool DoHint(AnsiString& hintStr);

 private:
  AnsiString caption_;
  AnsiString hint_;
  bool checked_ = false;
  bool enabled_ = true;
  bool visible_ = true;
  bool auto_check_ = false;
  int help_context_ = 0;
  int image_index_ = -1;
  int group_index_ = 0;
  TShortCut short_cut_ = 0;
};

class TAction : public TCustomAction {
  ZOT_CLASS(TAction, TCustomAction)
 public:
  explicit TAction(TComponent* owner) : TCustomAction(owner) {}
};

// ---------------------------------------------------------------------------
ZOT_EVENT(TActionEvent, (TBasicAction * Action, bool& Handled));
ZOT_ENUM(TActionListState, asNormal, asSuspended, asSuspendedEnabled);

class TCustomActionList : public TComponent {
  ZOT_CLASS(TCustomActionList, TComponent)
 public:
  explicit TCustomActionList(TComponent* owner);
  ~TCustomActionList() override;
  int ActionCount() const noexcept { return static_cast<int>(actions_.size()); }
  TContainedAction* Actions(int index) const;  // "List index out of bounds (%d)"
  TCustomImageList* Images() const noexcept { return images_; }
  void SetImages(TCustomImageList* value);
  TActionListState State() const noexcept { return state_; }
  // asSuspendedEnabled enables every action; suspended lists neither execute
  // nor update.
  void SetState(TActionListState value);
  // OnExecute of the list; true when it handled the action.
  virtual bool ExecuteAction(TBasicAction* action);
  virtual bool UpdateAction(TBasicAction* action);
  // Executes the enabled, visible action with this key's shortcut; true when
  // there was one.
  bool IsShortCut(unsigned short key, TShiftState shift);
  // The idle pass: every action's Update (OnUpdate handlers run).
  void UpdateActions();
  void Notification(TComponent* component, TOperation operation) override;

  TActionEvent OnExecute;
  TActionEvent OnUpdate;
  TNotifyEvent OnChange;

 private:
  friend class TContainedAction;
  void AddAction(TContainedAction* action);
  void RemoveAction(TContainedAction* action);
  std::vector<TContainedAction*> actions_;
  TCustomImageList* images_ = nullptr;
  TActionListState state_ = asNormal;
};

class TActionList : public TCustomActionList {
  ZOT_CLASS(TActionList, TCustomActionList)
 public:
  explicit TActionList(TComponent* owner) : TCustomActionList(owner) {}
};

class TCustomForm;
// Offers a key to the form's shortcuts, as the class library's form does
// before the focused control gets the key: the popup menus of the focused
// control and its parents, the form's menu, then its action lists. True
// when one of them used the key.
bool IsFormShortCut(TCustomForm* form, TControl* focused, unsigned short key, TShiftState shift);

// Runs the idle pass of every action list now (the event loop runs it when
// it has nothing else to do).
void UpdateAllActions();
