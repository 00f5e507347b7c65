// TMRUManager: a most-recently-used list (captions with an integer of user
// data each) of a fixed capacity that fills a menu item with its entries.
// New entries go to the top (insert mode) or the bottom (append mode); the
// oldest give way when the list is full. The caller loads and saves it,
// through an ini file section ("Item_<i>", "User_<i>") or entry by entry.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/component.h"

class TMenuItem;
class TStrings;
class TIniFile;

ZOT_ENUM(TRecentMode, rmInsert, rmAppend);
ZOT_ENUM(TAccelDelimiter, adTab, adSpace);
ZOT_EVENT(TClickMenuEvent, (TObject * Sender, const AnsiString& RecentName, const AnsiString& Caption, int UserData));

class TMRUManager : public TComponent {
  ZOT_CLASS(TMRUManager, TComponent)
 public:
  explicit TMRUManager(TComponent* owner);
  ~TMRUManager() override;

  // At most this many entries (default 10); lowering it drops the oldest.
  int Capacity() const noexcept { return capacity_; }
  void SetCapacity(int value);
  TRecentMode Mode = rmInsert;
  // The menu item the entries appear under (nullptr: none).
  TMenuItem* RecentMenu() const noexcept { return recent_menu_; }
  void SetRecentMenu(TMenuItem* value);
  // After this many entries a separator line divides the menu (0: none).
  int SeparateSize() const noexcept { return separate_size_; }
  void SetSeparateSize(int value);
  // "&1 caption": the entries' numbers as accelerators from StartAccel.
  bool ShowAccelChar() const noexcept { return show_accel_char_; }
  void SetShowAccelChar(bool value);
  int StartAccel() const noexcept { return start_accel_; }
  void SetStartAccel(int value);
  TAccelDelimiter AccelDelimiter = adSpace;
  // The menu item is disabled while the list is empty.
  bool AutoEnable() const noexcept { return auto_enable_; }
  void SetAutoEnable(bool value);
  bool AutoUpdate = true;
  // A chosen entry leaves the list.
  bool RemoveOnSelect = false;
  // Captions longer than this are shortened in the menu with "..." (0: no limit).
  int MaxCaptionLength = 0;

  // The entries, top first; the user data rides as each line's object.
  TStrings* Strings() const noexcept { return strings_.get(); }
  int Count() const;
  AnsiString Caption(int index) const;
  int UserData(int index) const;

  // Adds an entry by the mode; an entry with the same caption (letter case
  // ignored) is moved there and takes the new user data, unless
  // keepExisting: then nothing changes. Returns the entry's index.
  int Add(const AnsiString& caption, int userData, bool keepExisting = false);
  void Remove(const AnsiString& caption);
  void Delete(int index);
  void Clear();
  int IndexOf(const AnsiString& caption) const;

  // Ini sections: keys "Item_0".."Item_<n-1>" in list order and, for user
  // data other than 0, "User_<i>". Saving erases the section first; loading
  // reads from the last possible key down and adds in insert mode, which
  // restores the order.
  void LoadFromIni(TIniFile& ini, const AnsiString& section);
  void SaveToIni(TIniFile& ini, const AnsiString& section) const;

  // Rebuilds the menu items (AutoUpdate does it after every change).
  void UpdateRecentMenu();
  // Runs an entry as a click of its menu item would.
  void Click(int index);

  TClickMenuEvent OnClick;
  TNotifyEvent OnChange;

  void Notification(TComponent* component, TOperation operation) override;
  void Loaded() override;

 private:
  void Changed();
  void ClearMenu();
  int capacity_ = 10;
  TMenuItem* recent_menu_ = nullptr;
  int separate_size_ = 0;
  bool show_accel_char_ = true;
  int start_accel_ = 1;
  bool auto_enable_ = true;
  std::unique_ptr<TStrings> strings_;
  std::vector<TMenuItem*> items_;  // the menu items made for the entries
};
