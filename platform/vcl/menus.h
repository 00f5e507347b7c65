// Menus of the class library: TMenuItem trees (captions with & accelerators
// and "-" separators, shortcuts, check marks and radio groups, group
// indexes), TMainMenu (a form's menu bar, merged with other forms' menus by
// group index) and TPopupMenu, plus the shortcut helpers ShortCutToText and
// TextToShortCut. Each item is one QAction; items with children own a QMenu.
#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/rtl/component.h"
#include "platform/vcl/controls.h"

class QAction;
class QMenu;
class QWidget;
class TMenu;
class TMainMenu;
class TBasicAction;
class TBasicActionLink;
class TCustomImageList;

ZOT_DECLARE_EXCEPTION(EMenuError, Exception);

// ---------------------------------------------------------------------------
// Shortcuts: a virtual key code in the low byte and the modifier bits.
using TShortCut = unsigned short;
inline constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000, scNone = 0;

TShortCut ShortCut(unsigned short key, TShiftState shift);
void ShortCutToKey(TShortCut shortCut, unsigned short& key, TShiftState& shift);
// "Ctrl+F9", "Shift+Del", "Alt+X", "F6"; an empty text for a key without a name.
AnsiString ShortCutToText(TShortCut shortCut);
// The reverse, modifiers in any order and letter case ignored; 0 when the
// text names no key.
TShortCut TextToShortCut(const AnsiString& text);

// Captions: the text without its "&" marks ("&&" stays one "&"), and the
// comparison menus use to find items (marks and letter case ignored).
AnsiString StripHotkey(const AnsiString& text);
bool AnsiSameCaption(const AnsiString& a, const AnsiString& b);

inline constexpr const char* cLineCaption = "-";

ZOT_ENUM(TMenuBreak, mbNone, mbBreak, mbBarBreak);
ZOT_ENUM(TMenuAutoFlag, maAutomatic, maManual, maParent);
ZOT_ENUM(TPopupAlignment, paLeft, paRight, paCenter);
ZOT_ENUM(TTrackButton, tbRightButton, tbLeftButton);

// ---------------------------------------------------------------------------
class TMenuItem : public TComponent {
  ZOT_CLASS(TMenuItem, TComponent)
 public:
  explicit TMenuItem(TComponent* owner);
  // Leaves the parent item and frees the items under this one.
  ~TMenuItem() override;

  const AnsiString& Caption() const noexcept { return caption_; }
  void SetCaption(const AnsiString& value);
  bool Checked() const noexcept { return checked_; }
  // Checking a radio item clears the check of the other radio items of its
  // group (same parent, same GroupIndex).
  void SetChecked(bool value);
  bool Enabled() const noexcept { return enabled_; }
  void SetEnabled(bool value);
  bool Visible() const noexcept { return visible_; }
  void SetVisible(bool value);
  bool Default() const noexcept { return default_; }
  void SetDefault(bool value);
  bool RadioItem() const noexcept { return radio_item_; }
  void SetRadioItem(bool value);
  bool AutoCheck() const noexcept { return auto_check_; }
  void SetAutoCheck(bool value) noexcept { auto_check_ = value; }
  // Raises EMenuError "GroupIndex cannot be less than a previous menu item's
  // GroupIndex" when a sibling before this item has a higher one; siblings
  // after it with a lower one are raised to the value.
  int GroupIndex() const noexcept { return group_index_; }
  void SetGroupIndex(int value);
  TShortCut ShortCut() const noexcept { return short_cut_; }
  void SetShortCut(TShortCut value);
  const AnsiString& Hint() const noexcept { return hint_; }
  void SetHint(const AnsiString& value);
  int ImageIndex() const noexcept { return image_index_; }
  void SetImageIndex(int value);
  int HelpContext() const noexcept { return help_context_; }
  void SetHelpContext(int value) noexcept { help_context_ = value; }
  TMenuBreak Break() const noexcept { return break_; }
  void SetBreak(TMenuBreak value) noexcept { break_ = value; }
  // Stored for form files.
  TMenuAutoFlag AutoHotkeys = maParent;
  TMenuAutoFlag AutoLineReduction = maParent;
  // The picture of the item (used when the menu has no image list).
  TBitmap* Bitmap() const;
  void SetBitmap(TBitmap* value);

  // The action the item follows (caption, hint, shortcut, check mark,
  // enabled, visible, image and the click), or nullptr.
  TBasicAction* Action() const;
  void SetAction(TBasicAction* value);

  // The tree.
  int Count() const noexcept { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int index) const;  // EMenuError "Menu index out of range"
  TMenuItem* operator[](int index) const { return Items(index); }
  TMenuItem* Parent() const noexcept { return parent_; }
  int MenuIndex() const;
  void SetMenuIndex(int value);
  // Adds at the end; EMenuError "Menu inserted twice" for an item that has a
  // parent already.
  void Add(TMenuItem* item);
  void Add(std::initializer_list<TMenuItem*> items);
  // EMenuError "Menu index out of range" for a bad index.
  void Insert(int index, TMenuItem* item);
  // Takes the item out without freeing it (EMenuError "Menu index out of range").
  void Delete(int index);
  // EMenuError "Sub-menu is not in menu" when the item is not a child.
  void Remove(TMenuItem* item);
  // Frees every child item.
  void Clear();
  int IndexOf(const TMenuItem* item) const;
  // The child whose caption equals `caption` (accelerator marks and letter
  // case ignored), or nullptr.
  TMenuItem* Find(const AnsiString& caption) const;
  bool IsLine() const { return caption_ == cLineCaption; }
  // The menu this item belongs to (through its parents), or nullptr.
  TMenu* GetParentMenu() const;
  // The item merged into this one by its menu (TMainMenu::Merge), or nullptr.
  TMenuItem* Merged() const noexcept { return merged_; }
  // The children shown: this item's, merged with those of Merged() by group
  // index.
  std::vector<TMenuItem*> ShownItems() const;

  // Clicks the item when it is enabled: an auto-check item toggles its
  // check mark, then OnClick runs, or the action when OnClick is empty.
  virtual void Click();
  // Asks the item's action to update itself (before the item is shown).
  void InitiateAction();

  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override;
  // The form reader puts an item under a menu (its root item) or an item.
  void SetParentComponent(TComponent* value);
  void Notification(TComponent* component, TOperation operation) override;

  TNotifyEvent OnClick;

  // The item's Qt action; the submenu when the item has children (else nullptr).
  QAction* Handle() const noexcept { return action_; }
  QMenu* SubMenu() const noexcept { return sub_menu_; }

  // Takes over the action's properties (with checkDefaults only those still
  // at their defaults: an action set while a form file is read).
  void ActionChange(TObject* sender, bool checkDefaults);

 private:
  friend class TMenu;
  friend class TMainMenu;
  friend class TMenuItemActionLink;
  // The item's look changed, or (rebuild) its children: the menus showing
  // it are brought up to date.
  void MenuChanged(bool rebuild);
  void RebuildSubMenu();
  void UpdateAction();
  void UpdateIcon();
  void TurnSiblingsOff();
  void VerifyGroupIndex(int position, int value);
  void SetMerged(TMenuItem* value);

  AnsiString caption_;
  AnsiString hint_;
  bool checked_ = false;
  bool enabled_ = true;
  bool visible_ = true;
  bool default_ = false;
  bool radio_item_ = false;
  bool auto_check_ = false;
  int group_index_ = 0;
  TShortCut short_cut_ = 0;
  int image_index_ = -1;
  int help_context_ = 0;
  TMenuBreak break_ = mbNone;
  std::unique_ptr<TBitmap> bitmap_;
  std::unique_ptr<TBasicActionLink> action_link_;
  std::vector<TMenuItem*> items_;
  TMenuItem* parent_ = nullptr;
  TMenu* menu_ = nullptr;  // set on the root item of a menu
  TMenuItem* merged_ = nullptr;
  TMenuItem* merged_with_ = nullptr;  // the item this one is merged into
  QAction* action_;
  QMenu* sub_menu_ = nullptr;
  int updating_ = 0;
};

// ---------------------------------------------------------------------------
class TMenu : public TComponent {
  ZOT_CLASS(TMenu, TComponent)
 public:
  ~TMenu() override;
  // The root item: its children are the menu's items.
  TMenuItem* Items() const noexcept { return items_.get(); }
  TCustomImageList* Images() const noexcept { return images_; }
  void SetImages(TCustomImageList* value);
  // Stored for form files.
  TMenuAutoFlag AutoHotkeys = maAutomatic;
  TMenuAutoFlag AutoLineReduction = maAutomatic;
  bool OwnerDraw = false;
  TBiDiMode BiDiMode = bdLeftToRight;
  bool ParentBiDiMode = true;

  // The enabled item (searched depth first, merged items too) whose shortcut
  // is `shortCut`, or nullptr.
  TMenuItem* FindItemByShortCut(TShortCut shortCut) const;
  // Clicks the item with this key's shortcut; true when there was one.
  bool IsShortCut(unsigned short key, TShiftState shift);

  void Notification(TComponent* component, TOperation operation) override;
  void Loaded() override;
  // The menu's items changed: the menu bar or popup is rebuilt.
  virtual void MenuChanged() {}

 protected:
  explicit TMenu(TComponent* owner);

 private:
  friend class TMenuItem;
  std::unique_ptr<TMenuItem> items_;
  TCustomImageList* images_ = nullptr;
};

class TMainMenu : public TMenu {
  ZOT_CLASS(TMainMenu, TMenu)
 public:
  explicit TMainMenu(TComponent* owner);
  ~TMainMenu() override;
  // When set, the menu of a form other than the main form merges into the
  // main form's menu while that form is active.
  bool AutoMerge() const noexcept { return auto_merge_; }
  void SetAutoMerge(bool value);
  // Shows `menu`'s items in this menu: an item of `menu` replaces every item
  // here with the same GroupIndex; items of other group indexes are placed
  // among ours in group index order. nullptr undoes the merge.
  void Merge(TMainMenu* menu);
  // Undoes the merge when `menu` is the merged one.
  void Unmerge(TMainMenu* menu);
  TMainMenu* MergedMenu() const noexcept { return merged_menu_; }
  // The Qt menu bar the form shows.
  QWidget* MenuBar() const noexcept { return bar_; }
  // The top-level items in the order they are shown (merge applied).
  std::vector<TMenuItem*> ShownItems() const;
  void Notification(TComponent* component, TOperation operation) override;

 void MenuChanged() override;

 private:
  QWidget* bar_;
  bool auto_merge_ = false;
  TMainMenu* merged_menu_ = nullptr;
};

class TPopupMenu : public TMenu {
  ZOT_CLASS(TPopupMenu, TMenu)
 public:
  explicit TPopupMenu(TComponent* owner);
  ~TPopupMenu() override;
  // Raises OnPopup, then shows the menu at the screen point (it does not
  // wait for the user's choice).
  virtual void Popup(int x, int y);
  // Closes the menu when it is open.
  void ClosePopup();
  // The control whose right click opened the menu.
  TComponent* PopupComponent() const noexcept { return popup_component_; }
  void SetPopupComponent(TComponent* value);
  bool AutoPopup = true;
  TPopupAlignment Alignment = paLeft;
  TTrackButton TrackButton = tbRightButton;
  int HelpContext = 0;
  TNotifyEvent OnPopup;
  // The Qt menu shown.
  QMenu* Handle() const noexcept { return menu_; }
  void Notification(TComponent* component, TOperation operation) override;

 void MenuChanged() override;

 private:
  QMenu* menu_;
  TComponent* popup_component_ = nullptr;
};

// Menu item factories of the class library.
TMenuItem* NewItem(const AnsiString& caption, TShortCut shortCut, bool checked, bool enabled,
                   TNotifyEvent onClick, int helpContext, const AnsiString& name);
TMenuItem* NewLine();
TMenuItem* NewSubMenu(const AnsiString& caption, int helpContext, const AnsiString& name,
                      std::initializer_list<TMenuItem*> items, bool enabled = true);

namespace rtl {
inline constexpr std::string_view kMenuIndexError = "Menu index out of range";
inline constexpr std::string_view kMenuReinserted = "Menu inserted twice";
inline constexpr std::string_view kMenuNotFound = "Sub-menu is not in menu";
inline constexpr std::string_view kGroupIndexTooLow = "GroupIndex cannot be less than a previous menu item's GroupIndex";
}  // namespace rtl
