// A task's users as the settings program edits them: the checks of the user
// dialog, the changes it makes to the list, and the writer of the users file
// Users\Users.ini with the users' own folders. The list and its reader are
// the main program's (shell/locusers.h), so what is written here is what the
// log-in reads. Passwords are written as the main program's salted hashes;
// an older scrambled password read from the file is turned into a hash when
// the file is written again.
#pragma once

#include "platform/rtl/ansistring.h"
#include "shell/core/locusers.h"

// Which edit the dialog focuses after a refused check.
enum class TUserField { None, Name, Password, ID };

struct TUserCheck {
  bool Ok = true;
  AnsiString Message;
  TUserField Focus = TUserField::None;
};

// The set-up user "Настройка" (case ignored): id 0, never deleted, never the
// source of a new user's menu.
bool IsSetupUser(std::string_view name);
// The identifier typed in the dialog: the integer value, -1 when the text is
// not an integer.
int ParseUserID(const AnsiString& text);

// The dialog's checks in their order. `index` is the user being edited (-1
// for a new one); `nameAtOpening` its name when the dialog opened.
// `checkPasswords` is false when an existing user keeps the stored password.
TUserCheck CheckUserInput(const TLocUserList& list, int index, const AnsiString& nameAtOpening,
                          const AnsiString& name, const AnsiString& password1, const AnsiString& password2,
                          bool checkPasswords, const AnsiString& idText);

// Applies accepted input: appends a new user (index -1, directory 0) or
// changes user `index`. The id is stored as its decimal number, so "007" and
// "7" are the same id. The password is hashed when `setPassword`; otherwise
// an existing user keeps the stored one.
void ApplyUserInput(TLocUserList& list, int index, const AnsiString& name, const AnsiString& password,
                    bool setPassword, const AnsiString& idText);

// Removes user `index`; the set-up user is refused (false). The user's folder
// stays on disk.
bool DeleteUser(TLocUserList& list, int index);

// The lowest N of 1..999 whose folder Users\User<N> does not exist, -1 when
// all do.
int FindFreeDirectory(const TLocUserList& list);

// Writes the users file of the list's task from scratch: "UserCount", then
// per user "Name", "Password" (hash; empty for none), "Directory" and "ID".
// A user without a folder (Directory 0) first gets the lowest free number,
// its folder Users\User<N>\Macro.sys and a copy of the menu of the first
// earlier ordinary user that has one (never over an existing Menu.ini);
// without such a user it gets a starting menu of the main program's own
// commands (about box, change of user, exit), since the main program
// refuses a user without a menu. The
// file is replaced through a temporary file. Raises ESetupError naming what
// failed (a folder, the menu copy, the file); the old file then stays.
void SaveUsersToFile(TLocUserList& list);
