// Loading the user's menu file into a tree of TMacroMenuItem.

#include "shell/macromenu.h"

#include <memory>

#include "platform/os/inifile.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"
#include "shell/core/globalstrings.h"

namespace GS = GlobalStrings;

namespace {
// Reads a menu file whose sections are numbered by position and builds nested menu items from it.
// LoadMacroMenu makes the top items and hands each to LoadMenuItem, which fills it and calls
// itself for the children, passing the click handler down to the leaves. A false at any depth
// travels up and ends the loading.
AnsiString A(std::string_view s) { return AnsiString(s); }
}  // namespace

ZOT_CLASS_INFO(TMacroMenuItem) {}

TMacroMenuItem::TMacroMenuItem(TComponent* owner) : TMenuItem(owner) {}
TMacroMenuItem::~TMacroMenuItem() = default;

bool LoadMenuItem(TIniFile& ini, TMacroMenuItem* item, const AnsiString& section, const TNotifyEvent& onClick) {
  const int count = ini.ReadInteger(section, A(GS::ItemsCountKey), 0);
  item->SetCaption(ini.ReadString(section, A(GS::CaptionKey), ""));
  item->ModuleName = ini.ReadString(section, A(GS::ModuleNameKey), "");
  item->FuncName = ini.ReadString(section, A(GS::FuncNameKey), "");
  item->SetGroupIndex(ini.ReadInteger(section, A(GS::GroupIndexKey), 0));
  // A missing section also reads as an empty caption, so a count larger than the sections present
  // fails here.
  if (item->Caption().empty()) return false;
  if (count == 0) item->OnClick = onClick;
  for (int j = 1; j <= count; ++j) {
    auto child = std::make_unique<TMacroMenuItem>(item);
    // The third child of "SubMenu2" reads "SubMenu2_3". Until it has loaded, the unique_ptr owns
    // it, so a failure destroys it.
    if (!LoadMenuItem(ini, child.get(), section + "_" + IntToStr(j), onClick)) return false;
    item->Add(child.release());
  }
  return true;
}

bool LoadMacroMenu(TMenu* menu, const AnsiString& fileName, const TNotifyEvent& onClick) {
  TIniFile ini(fileName);
  const int count = ini.ReadInteger(A(GS::MainMenuSection), A(GS::ItemsCountKey), 0);
  if (count <= 0) return false;
  for (int i = 1; i <= count; ++i) {
    auto item = std::make_unique<TMacroMenuItem>(menu);
    if (!LoadMenuItem(ini, item.get(), A(GS::SubMenuKey) + IntToStr(i), onClick)) return false;
    menu->Items()->Add(item.release());
  }
  return true;
}
