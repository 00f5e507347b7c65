// The task's users file Users\Users.ini and the user records read from it.

#include "shell/core/locusers.h"

#include "platform/os/inifile.h"
#include "platform/os/paths.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/sysutils.h"
#include "shell/core/global.h"
#include "shell/core/globalstrings.h"
#include "shell/core/userpassword.h"

namespace GS = GlobalStrings;

// Reads the task's users file into a list of owned records and answers name and id lookups from
// it. FolderPath has to be set before a load, because the file name is built from it. The two free
// functions at the end build a list of their own in each call, so they re-read the file every
// time. A password check needs only the one record and sets the typed text against its stored
// form.
bool TLocUserItem::CheckPassword(std::string_view typed) const {
  // Without a stored password only empty input matches: typing "x" for such a user fails.
  if (!HasPassword()) return typed.empty();
  return CheckUserPassword(StoredPassword, typed, UserPasswordKey());
}

void TLocUserList::AddItem(const AnsiString& name, const AnsiString& storedPassword, const AnsiString& id,
                           int directory) {
  // Each record has its own allocation, so a pointer handed out by GetItem or a lookup survives
  // growth of the vector; it dies with Clear or the list.
  auto item = std::make_unique<TLocUserItem>();
  item->Name = name;
  item->StoredPassword = storedPassword;
  item->ID = id;
  item->Directory = directory;
  items_.push_back(std::move(item));
}

AnsiString TLocUserList::UsersFileName() const {
  return NormalDir(FolderPath) + AnsiString(GS::UsersFolder) + "\\" + AnsiString(GS::UsersIniFile);
}

namespace {

// The id of a user section: "ID" when it holds a number other than -1, else
// the older "License"; empty when neither gives one.
AnsiString ReadUserID(TIniFile& ini, const AnsiString& section) {
  int value = 0;
  // Going through a number normalises the text: " 7 " becomes "7", so ids can be compared as text
  // later. "-1" or "abc" falls through to the older key.
  if (TryStrToInt(Trim(ini.ReadString(section, AnsiString(GS::UserIDKey), "")), value) && value != -1)
    return IntToStr(value);
  if (TryStrToInt(Trim(ini.ReadString(section, AnsiString(GS::UserLicenseKey), "")), value)) return IntToStr(value);
  return {};
}

}  // namespace

void TLocUserList::LoadFromFile() {
  Clear();
  TIniFile ini(UsersFileName());
  int count = ini.ReadInteger(AnsiString(GS::UsersSection), AnsiString(GS::UserCountKey), 0);
  // Sections count from 1, so a count of 2 reads the sections numbered 1 and 2, and a count of 0
  // reads none. A section missing inside the range still adds a record, made of the defaults.
  for (int i = 1; i <= count; ++i) {
    AnsiString section = AnsiString(GS::UserSectionPrefix) + IntToStr(i);
    AnsiString name = ini.ReadString(section, AnsiString(GS::UserNameKey), AnsiString(CP1251("Без имени")));
    AnsiString password = ini.ReadString(section, AnsiString(GS::UserPasswordKey), "");
    int directory = ini.ReadInteger(section, AnsiString(GS::UserDirectoryKey), 0);
    AddItem(name, password, ReadUserID(ini, section), directory);
  }
}

TLocUserItem* TLocUserList::FindByName(std::string_view name) {
  for (auto& item : items_)
    if (AnsiCompareText(item->Name, name) == 0) return item.get();
  return nullptr;
}

TLocUserItem* TLocUserList::FindUserByID(std::string_view id) {
  for (auto& item : items_)
    if (item->HasID() && AnsiCompareText(item->ID, id) == 0) return item.get();
  return nullptr;
}

void ListUserNames(TStrings* target, const AnsiString& taskPath) {
  target->Clear();
  TLocUserList users;
  users.FolderPath = taskPath;
  users.LoadFromFile();
  for (int i = 0; i < users.Count(); ++i) target->Add(users.GetItem(i)->Name);
}

AnsiString FindUserID(std::string_view userName, const AnsiString& taskPath) {
  TLocUserList users;
  users.FolderPath = taskPath;
  users.LoadFromFile();
  TLocUserItem* user = users.FindByName(userName);
  // The id is returned by value because the record is destroyed with the local list.
  return user ? user->ID : AnsiString();
}
