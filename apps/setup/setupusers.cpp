// The user dialog's checks and the users file writer.

#include "apps/setup/setupusers.h"

#include "apps/setup/setupcore.h"
#include "platform/os/atomicfile.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/os/profile.h"
#include "platform/rtl/sysutils.h"
#include "shell/core/global.h"
#include "shell/core/globalstrings.h"
#include "shell/core/userpassword.h"

namespace GS = GlobalStrings;

namespace {

AnsiString A(std::string_view s) { return AnsiString(s); }

AnsiString UserDir(const TLocUserList& list, int n) {
  return NormalDir(list.FolderPath) + A(GS::UserFolderPrefix) + IntToStr(n);
}

TUserCheck Refuse(std::string_view message, TUserField focus) { return {false, A(message), focus}; }

constexpr int kMaxUserID = 99999;
constexpr int kMaxUserDirectory = 999;

}  // namespace

bool IsSetupUser(std::string_view name) { return AnsiCompareText(name, CP1251("Настройка")) == 0; }

int ParseUserID(const AnsiString& text) {
  int value = 0;
  return TryStrToInt(Trim(text), value) ? value : -1;
}

TUserCheck CheckUserInput(const TLocUserList& list, int index, const AnsiString& nameAtOpening,
                          const AnsiString& name, const AnsiString& password1, const AnsiString& password2,
                          bool checkPasswords, const AnsiString& idText) {
  // 1. Another user of that name (case ignored); the user being edited may
  // change the case of its own name.
  if (name != nameAtOpening) {
    for (int i = 0; i < list.Count(); ++i)
      if (i != index && AnsiCompareText(list.GetItem(i)->Name, name) == 0)
        return Refuse(CP1251("Пользователь уже существует"), TUserField::Name);
  }
  // 2. A name is required.
  if (name.empty()) return Refuse(CP1251("Не задано поле имя пользователя"), TUserField::Name);
  // 3. The password typed twice alike.
  if (checkPasswords && password1 != password2)
    return Refuse(CP1251("Пароль подтвержден не верно"), TUserField::Password);
  // 4. The identifier: an integer, else -1.
  const int id = ParseUserID(idText);
  const bool setup = IsSetupUser(name);
  // 5. Ordinary users: 1..99999.
  if (!setup && (id <= 0 || id > kMaxUserID))
    return Refuse(CP1251("Не верный идентификатор, допустимое значение (1-99999)"), TUserField::ID);
  // 6. The set-up user: 0.
  if (setup && id != 0) return Refuse(CP1251("Не верный идентификатор, допустимое значение (0)"), TUserField::ID);
  // 7. Unique among the other users, compared as numbers ("007" is 7).
  for (int i = 0; i < list.Count(); ++i) {
    if (i == index) continue;
    int other = 0;
    if (TryStrToInt(Trim(list.GetItem(i)->ID), other) && other == id)
      return Refuse(CP1251("Пользователь с таким идентификатором уже существует (идентификатор должен быть "
                           "уникальным для каждого пользователя)"),
                    TUserField::ID);
  }
  return {};
}

void ApplyUserInput(TLocUserList& list, int index, const AnsiString& name, const AnsiString& password,
                    bool setPassword, const AnsiString& idText) {
  const AnsiString id = IntToStr(ParseUserID(idText));
  if (index < 0) {
    list.AddItem(name, HashUserPassword(password), id, 0);
    return;
  }
  TLocUserItem* user = list.GetItem(index);
  user->Name = name;
  user->ID = id;
  if (setPassword) user->StoredPassword = HashUserPassword(password);
}

bool DeleteUser(TLocUserList& list, int index) {
  if (index < 0 || index >= list.Count() || IsSetupUser(list.GetItem(index)->Name)) return false;
  TLocUserList kept;
  for (int i = 0; i < list.Count(); ++i) {
    if (i == index) continue;
    const TLocUserItem* u = list.GetItem(i);
    kept.AddItem(u->Name, u->StoredPassword, u->ID, u->Directory);
  }
  list.Clear();
  for (int i = 0; i < kept.Count(); ++i) {
    const TLocUserItem* u = kept.GetItem(i);
    list.AddItem(u->Name, u->StoredPassword, u->ID, u->Directory);
  }
  return true;
}

int FindFreeDirectory(const TLocUserList& list) {
  for (int n = 1; n <= kMaxUserDirectory; ++n)
    if (!DirectoryExists(UserDir(list, n))) return n;
  return -1;
}

namespace {

// The stored form of a user's password for the file: a hash as it is, an
// older scrambled password turned into a hash of the same password.
AnsiString StoredForm(const TLocUserItem& user) {
  if (user.StoredPassword.empty() || IsPasswordHash(user.StoredPassword)) return user.StoredPassword;
  AnsiString plain = UnscramblePassword(user.StoredPassword, UserPasswordKey());
  AnsiString hash = HashUserPassword(plain);
  WipePassword(plain);
  return hash;
}

// The menu of a user who has no one to copy it from: the main program's own
// commands (about box, change of user, exit), so that the task loads.
AnsiString StartingMenu() {
  return AnsiString(
      CP1251("[MainMenu]\r\nItemsCount=1\r\n\r\n[SubMenu1]\r\nCaption=&Файл\r\nItemsCount=4\r\n\r\n"
             "[SubMenu1_1]\r\nCaption=&О программе\r\nFuncName=stdAbout\r\n\r\n[SubMenu1_2]\r\nCaption=-\r\n\r\n"
             "[SubMenu1_3]\r\nCaption=&Сменить пользователя\r\nFuncName=stdLogoff\r\n\r\n"
             "[SubMenu1_4]\r\nCaption=В&ыход\r\nFuncName=stdExit\r\n"));
}

}  // namespace

void SaveUsersToFile(TLocUserList& list) {
  const AnsiString usersDir = NormalDir(list.FolderPath) + A(GS::UsersFolder);
  if (!DirectoryExists(usersDir) && !ForceDirectories(usersDir))
    throw ESetupError(AnsiString(CP1251("Не удалось создать каталог ")) + os::ShownPath(usersDir));
  os::TProfileText text;
  const AnsiString usersSection = A(GS::UsersSection);
  text.SetValue(usersSection, GS::UserCountKey, IntToStr(list.Count()));
  int menuSource = 0;  // directory number of the user whose menu new users get
  for (int i = 0; i < list.Count(); ++i) {
    TLocUserItem& user = *list.GetItem(i);
    if (user.Directory == 0) {
      user.Directory = FindFreeDirectory(list);
      if (user.Directory > 0) {
        const AnsiString dir = UserDir(list, user.Directory);
        const AnsiString macroSys = dir + "\\" + A(GS::MacroSysFolder);
        if (!ForceDirectories(macroSys)) {
          user.Directory = 0;
          throw ESetupError(AnsiString(CP1251("Не удалось создать каталог ")) + os::ShownPath(macroSys));
        }
        const AnsiString to = dir + "\\" + A(GS::MenuIniFile);
        if (menuSource > 0) {
          const AnsiString from = UserDir(list, menuSource) + "\\" + A(GS::MenuIniFile);
          if (FileExists(from) && !FileExists(to) && !CopyFile(from, to, true))
            throw ESetupError(AnsiString(CP1251("Не удалось скопировать меню пользователя в ")) + os::ShownPath(to));
        } else if (!FileExists(to) && !os::AtomicWriteFile(to, StartingMenu())) {
          // The main program refuses a user without a menu; the first user
          // of a task without a configuration starts with the standard items.
          throw ESetupError(AnsiString(CP1251("Не удалось записать меню пользователя ")) + os::ShownPath(to));
        }
      }
    } else if (menuSource == 0 && user.Directory > 0 && user.ID != "0" && !IsSetupUser(user.Name) &&
               FileExists(UserDir(list, user.Directory) + "\\" + A(GS::MenuIniFile))) {
      menuSource = user.Directory;
    }
    const AnsiString section = A(GS::UserSectionPrefix) + IntToStr(i + 1);
    text.SetValue(section, GS::UserNameKey, user.Name);
    text.SetValue(section, GS::UserPasswordKey, StoredForm(user));
    text.SetValue(section, GS::UserDirectoryKey, IntToStr(user.Directory));
    text.SetValue(section, GS::UserIDKey, user.ID);
  }
  const AnsiString file = list.UsersFileName();
  if (!os::AtomicWriteFile(file, text.Serialize()))
    throw ESetupError(AnsiString(CP1251("Не удалось записать файл пользователей ")) + os::ShownPath(file));
}
