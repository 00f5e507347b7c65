// The user's menu of the main window: TMacroMenuItem (a menu item that names
// a macro module and a function, or a built-in command) and the loading of
// the tree from the user's Menu.ini. Sections are named by position:
// "SubMenu<i>" for the i-th top item, "<section>_<j>" for the j-th sub-item.
#pragma once

#include "platform/vcl/menus.h"

class TIniFile;

class TMacroMenuItem : public TMenuItem {
  ZOT_CLASS(TMacroMenuItem, TMenuItem)
 public:
  explicit TMacroMenuItem(TComponent* owner);
  ~TMacroMenuItem() override;

  AnsiString ModuleName;
  AnsiString FuncName;
};

// Fills `item` from `section` of the menu file and, recursively, its
// sub-items: caption, module and function names, group index. A leaf
// ("ItemsCount" exactly 0) gets `onClick`. False when the item's caption or
// any sub-item's caption is empty; a failed sub-item is not added.
bool LoadMenuItem(TIniFile& ini, TMacroMenuItem* item, const AnsiString& section, const TNotifyEvent& onClick);

// Builds the top-level items of `menu` from the menu file `fileName` (a
// missing file reads as empty). False when "MainMenu" has no items or an
// item fails to load; items loaded before the failure stay in the menu.
bool LoadMacroMenu(TMenu* menu, const AnsiString& fileName, const TNotifyEvent& onClick);
