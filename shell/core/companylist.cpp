// The task list in the registry, the task choice and the task description.

#include "shell/core/companylist.h"

#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysutils.h"
#include "shell/core/global.h"
#include "shell/core/globalstrings.h"
#include "shell/core/zk_res.h"

namespace GS = GlobalStrings;

void TCompanyList::AddItem(const AnsiString& name, const AnsiString& path, int type, const AnsiString& remotePath) {
  auto item = std::make_unique<TCompanyItem>();
  item->Name = name;
  item->Path = path;
  item->Type = type;
  item->RemotePath = remotePath;
  items_.push_back(std::move(item));
}

bool TCompanyList::ReadCount(TRegistry& reg, int& count) {
  count = 0;
  if (!reg.OpenKey(AnsiString(GS::RegCompanies), false)) return false;
  try {
    count = reg.ReadInteger(AnsiString(GS::RegCompCount));
  } catch (const Exception&) {
    count = 0;
  }
  reg.CloseKey();
  return count > 0;
}

bool TCompanyList::ReadEntry(TRegistry& reg, int number, AnsiString& name, AnsiString& path, AnsiString& remotePath,
                             int& type) {
  if (!reg.OpenKey(AnsiString(GS::RegCompany) + IntToStr(number), false)) return false;
  bool ok = true;
  AnsiString typeText;
  try {
    name = reg.ReadString(AnsiString(GS::RegName));
    path = reg.ReadString(AnsiString(GS::RegPath));
    remotePath = reg.ReadString(AnsiString(GS::RegRemotePath));
    typeText = reg.ReadString(AnsiString(GS::RegType));
  } catch (const Exception&) {
    ok = false;  // a value of another registry type: the entry is damaged
  }
  reg.CloseKey();
  if (ok) type = StrToIntDef(Trim(typeText), 0);
  return ok;
}

void TCompanyList::LoadFromRegistry() {
  Clear();
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  int count = 0;
  ReadCount(reg, count);
  for (int i = 1; i <= count; ++i) {
    AnsiString name, path, remotePath;
    int type = 0;
    if (ReadEntry(reg, i, name, path, remotePath, type)) AddItem(name, path, type, remotePath);
  }
}

AnsiString CompanyTypeText(const TCompanyItem& item) {
  switch (item.Type) {
    case ctNetwork: return AnsiString(Zk_res::SNetworkEdition);
    case ctFileServer: return AnsiString(Zk_res::SFileServerEdition) + ShortenPath(ShownPath(item.RemotePath), 50);
    default: return AnsiString(Zk_res::SLocalEdition);
  }
}

std::vector<TDescParagraph> DescribeCompany(const TCompanyItem& item, std::string_view intro) {
  return {
      {AnsiString(intro), 0, 2},
      {AnsiString(CP1251("Название задачи")), 2, 0},
      {item.Name, 0, 2},
      {AnsiString(CP1251("Тип функциональности задачи")), 2, 0},
      {CompanyTypeText(item), 0, 2},
      {AnsiString(CP1251("Путь к данным задачи")), 2, 0},
      {ShortenPath(ShownPath(item.Path), 50), 0, 2},
  };
}

// The user sees the path as this system names it ("/home/..."), the letter
// case found on disk; the task list keeps the stored form.
AnsiString ShownPath(std::string_view path) { return AnsiFromUtf8(os::ResolvePath(path)); }

AnsiString MissingPageText(std::string_view text, std::string_view path) {
  AnsiString out(text);
  const std::size_t at = out.find("%s");
  if (at != AnsiString::npos) out.replace(at, 2, ShownPath(path));
  return out;
}

AnsiString ShortenPath(std::string_view text, int maxLen) {
  int len = static_cast<int>(text.size());
  if (len <= maxLen) return AnsiString(text);
  int from = len - maxLen - 3;
  if (from < 6) from = 6;
  AnsiString tail = from <= len ? AnsiString(text.substr(static_cast<std::size_t>(from - 1))) : AnsiString();
  return AnsiString(text.substr(0, 3)) + "..." + tail;
}

void TCompanyChoice::Begin() {
  list_.LoadFromRegistry();
  AnsiString last = RegReadString(GS::RegCompanies, GS::RegLastCompanyName, "");
  preselected_ = list_.Count() > 0 ? 0 : -1;
  for (int i = 0; i < list_.Count(); ++i)
    if (AnsiCompareText(list_.GetItem(i)->Name, last) == 0) preselected_ = i;
}

void TCompanyChoice::Confirm(int index, TCompanyItem& target) {
  const TCompanyItem* chosen = list_.GetItem(index);
  target.Path = chosen->Path;
  target.Name = chosen->Name;
  target.Type = chosen->Type;
  target.RemotePath = chosen->RemotePath;
  RegWriteString(GS::RegCompanies, GS::RegLastCompanyName, chosen->Name);
}
