// The recent list and the menu items it keeps under its menu item.
#include "platform/packs/rx/mrulist.h"

#include <algorithm>
#include <cstdint>

#include "platform/os/inifile.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/menus.h"

namespace {

// Keeps a bounded list of recent captions, each with an integer, and mirrors it as items under a
// menu item. Changes made through the manager end in a common step that rebuilds the menu from
// scratch, if automatic updating is on, and then raises the change event. A click on a built item
// comes back as the list position stored in its tag. The built items are tracked so that the next
// rebuild can delete them.
TObject* DataObject(int data) { return reinterpret_cast<TObject*>(static_cast<std::intptr_t>(data)); }
// The object slot holds an integer, not a real object, so it must not be dereferenced. Going
// through intptr_t keeps the sign: -1 comes back as -1.
int DataOf(TObject* o) { return static_cast<int>(reinterpret_cast<std::intptr_t>(o)); }

}  // namespace

ZOT_CLASS_INFO(TMRUManager) {
  c.Property("AccelDelimiter", &TMRUManager::AccelDelimiter);
  c.Property("AutoEnable", &TMRUManager::AutoEnable, &TMRUManager::SetAutoEnable);
  c.Property("AutoUpdate", &TMRUManager::AutoUpdate);
  c.Property("Capacity", &TMRUManager::Capacity, &TMRUManager::SetCapacity);
  c.Property("Mode", &TMRUManager::Mode);
  c.Property("RecentMenu", &TMRUManager::RecentMenu, &TMRUManager::SetRecentMenu);
  c.Property("RemoveOnSelect", &TMRUManager::RemoveOnSelect);
  c.Property("SeparateSize", &TMRUManager::SeparateSize, &TMRUManager::SetSeparateSize);
  c.Property("ShowAccelChar", &TMRUManager::ShowAccelChar, &TMRUManager::SetShowAccelChar);
  c.Property("StartAccel", &TMRUManager::StartAccel, &TMRUManager::SetStartAccel);
  c.Event("OnChange", &TMRUManager::OnChange);
  c.Event("OnClick", &TMRUManager::OnClick);
}

TMRUManager::TMRUManager(TComponent* owner) : TComponent(owner), strings_(std::make_unique<TStringList>()) {}

TMRUManager::~TMRUManager() {
  Destroying();
  ClearMenu();
}

void TMRUManager::SetCapacity(int value) {
  if (value < 1) value = 1;
  if (value == capacity_) return;
  capacity_ = value;
  bool dropped = false;
  while (strings_->Count() > capacity_) {
    // The oldest entry is last in insert mode and first in append mode. Cutting five entries to
    // three in insert mode deletes index 4, then 3.
    strings_->Delete(Mode == rmInsert ? strings_->Count() - 1 : 0);
    dropped = true;
  }
  if (dropped) Changed();
}

void TMRUManager::SetRecentMenu(TMenuItem* value) {
  if (value == recent_menu_) return;
  // UpdateRecentMenu returns early during loading, so the old menu's items are cleared here in any
  // case.
  ClearMenu();
  if (recent_menu_) recent_menu_->RemoveFreeNotification(this);
  recent_menu_ = value;
  if (recent_menu_) recent_menu_->FreeNotification(this);
  UpdateRecentMenu();
}

void TMRUManager::SetSeparateSize(int value) {
  if (value == separate_size_) return;
  separate_size_ = value;
  UpdateRecentMenu();
}

void TMRUManager::SetShowAccelChar(bool value) {
  if (value == show_accel_char_) return;
  show_accel_char_ = value;
  UpdateRecentMenu();
}

void TMRUManager::SetStartAccel(int value) {
  if (value == start_accel_) return;
  start_accel_ = value;
  UpdateRecentMenu();
}

void TMRUManager::SetAutoEnable(bool value) {
  if (value == auto_enable_) return;
  auto_enable_ = value;
  UpdateRecentMenu();
}

int TMRUManager::Count() const { return strings_->Count(); }
AnsiString TMRUManager::Caption(int index) const { return strings_->Strings(index); }
int TMRUManager::UserData(int index) const { return DataOf(strings_->Objects(index)); }

int TMRUManager::IndexOf(const AnsiString& caption) const {
  for (int i = 0; i < strings_->Count(); ++i)
    if (AnsiCompareText(strings_->Strings(i), caption) == 0) return i;
  return -1;
}

int TMRUManager::Add(const AnsiString& caption, int userData, bool keepExisting) {
  int at = IndexOf(caption);
  if (at >= 0) {
    if (keepExisting) return at;
    strings_->Delete(at);
  }
  // Insert mode adds first and trims the tail; append mode makes room first, so the returned index
  // stays valid. With capacity 3, appending D to A, B, C leaves B, C, D and returns 2.
  if (Mode == rmInsert) {
    strings_->InsertObject(0, caption, DataObject(userData));
    while (strings_->Count() > capacity_) strings_->Delete(strings_->Count() - 1);
    at = 0;
  } else {
    while (strings_->Count() >= capacity_) strings_->Delete(0);
    at = strings_->AddObject(caption, DataObject(userData));
  }
  Changed();
  return at;
}

void TMRUManager::Remove(const AnsiString& caption) {
  int at = IndexOf(caption);
  if (at >= 0) Delete(at);
}

void TMRUManager::Delete(int index) {
  strings_->Delete(index);
  Changed();
}

void TMRUManager::Clear() {
  if (strings_->Count() == 0) return;
  strings_->Clear();
  Changed();
}

void TMRUManager::Changed() {
  // With AutoUpdate off, OnChange still fires but the menu stays as it is until UpdateRecentMenu
  // is called. Edits made directly through Strings() do not pass here.
  if (AutoUpdate) UpdateRecentMenu();
  if (OnChange) OnChange(this);
}

void TMRUManager::ClearMenu() {
  std::vector<TMenuItem*> items;
  // Deleting an item can reach Notification, which erases from items_. The swap gives the loop a
  // vector that this cannot alter.
  items.swap(items_);
  for (TMenuItem* item : items) delete item;
}

void TMRUManager::UpdateRecentMenu() {
  if (ComponentState().Contains(csLoading)) return;
  ClearMenu();
  if (!recent_menu_) return;
  int n = strings_->Count();
  for (int i = 0; i < n; ++i) {
    // The line goes in just before entry separate_size_, so it appears only when there are more
    // entries than that: with 3, it precedes the fourth.
    if (separate_size_ > 0 && i == separate_size_) {
      auto* line = new TMenuItem(this);
      line->SetCaption(cLineCaption);
      items_.push_back(line);
      recent_menu_->Add(line);
    }
    AnsiString text = strings_->Strings(i);
    // Shortening comes before the ampersands are doubled, so no doubled pair is cut apart. A limit
    // of 10 keeps 7 characters plus "...".
    if (MaxCaptionLength > 3 && static_cast<int>(text.size()) > MaxCaptionLength)
      text = text.substr(0, MaxCaptionLength - 3) + "...";
    if (show_accel_char_) {
      // Ampersands of the caption itself are doubled so that only the number marks a key.
      AnsiString escaped;
      for (char ch : text) {
        escaped += ch;
        if (ch == '&') escaped += '&';
      }
      int number = start_accel_ + i;
      // Only numbers below 10 get the key mark, since an accelerator is a single character.
      // Starting from 1, the tenth entry shows a plain 10.
      text = (number < 10 ? "&" : "") + IntToStr(number) + (AccelDelimiter == adTab ? "\t" : " ") + escaped;
    }
    auto* item = new TMenuItem(this);
    item->SetCaption(text);
    item->SetTag(i);
    item->OnClick = [this, item](TObject*) { Click(item->Tag()); };
    items_.push_back(item);
    recent_menu_->Add(item);
  }
  if (auto_enable_) recent_menu_->SetEnabled(n > 0);
}

void TMRUManager::Click(int index) {
  if (index < 0 || index >= strings_->Count()) return;
  // Caption and data are read first because Delete shifts the indices. The event gets the full
  // caption, not the shortened menu text.
  AnsiString caption = strings_->Strings(index);
  int data = UserData(index);
  if (RemoveOnSelect) Delete(index);
  if (OnClick) OnClick(this, caption, caption, data);
}

void TMRUManager::LoadFromIni(TIniFile& ini, const AnsiString& section) {
  TRecentMode mode = Mode;
  Mode = rmInsert;
  bool update = AutoUpdate;
  // Otherwise each Add below would rebuild the menu; the final Changed does it once. OnChange
  // still fires for each Add.
  AutoUpdate = false;
  strings_->Clear();
  // Each Add puts its entry on top, so reading Item_2, Item_1, Item_0 leaves Item_0 first. Missing
  // keys are skipped.
  for (int i = capacity_ - 1; i >= 0; --i) {
    AnsiString name = ini.ReadString(section, "Item_" + IntToStr(i), "");
    if (name.empty()) continue;
    Add(name, ini.ReadInteger(section, "User_" + IntToStr(i), 0));
  }
  Mode = mode;
  AutoUpdate = update;
  Changed();
}

void TMRUManager::SaveToIni(TIniFile& ini, const AnsiString& section) const {
  // Without this, a list shorter than the one saved before would leave old Item_ keys behind for
  // loading to pick up.
  ini.EraseSection(section);
  for (int i = 0; i < strings_->Count(); ++i) {
    ini.WriteString(section, "Item_" + IntToStr(i), strings_->Strings(i));
    if (int data = UserData(i)) ini.WriteInteger(section, "User_" + IntToStr(i), data);
  }
}

void TMRUManager::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == recent_menu_) recent_menu_ = nullptr;
  // The item may be half destroyed already: compare addresses only.
  std::erase_if(items_, [component](TMenuItem* m) { return static_cast<TComponent*>(m) == component; });
}

void TMRUManager::Loaded() {
  TComponent::Loaded();
  UpdateRecentMenu();
}
