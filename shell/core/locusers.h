// The task's users: TLocUserItem, TLocUserList over the users file
// Users\Users.ini (written by the settings program), and the two queries the
// host services answer from it, ListUserNames and FindUserID.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/rtl/ansistring.h"

class TStrings;

struct TLocUserItem {
  AnsiString Name;            // unique within the task, case ignored
  AnsiString StoredPassword;  // as the users file keeps it: a hash, an older scrambled text, or empty
  int Directory = 0;          // N of the folder Users\User<N>
  AnsiString ID;              // decimal text; "0" is checked against the users file; empty: none given

  bool HasPassword() const { return !StoredPassword.empty(); }
  bool HasID() const { return !ID.empty(); }
  // True when `typed` is this user's password (hash verified, or the older
  // scrambled form read with UserPasswordKey()).
  bool CheckPassword(std::string_view typed) const;
};

class TLocUserList {
 public:
  AnsiString FolderPath;  // the task's data path, set before loading

  void AddItem(const AnsiString& name, const AnsiString& storedPassword, const AnsiString& id, int directory);
  TLocUserItem* GetItem(int index) { return items_.at(static_cast<std::size_t>(index)).get(); }
  const TLocUserItem* GetItem(int index) const { return items_.at(static_cast<std::size_t>(index)).get(); }
  int Count() const { return static_cast<int>(items_.size()); }
  void Clear() { items_.clear(); }

  // FolderPath + "Users\Users.ini".
  AnsiString UsersFileName() const;
  // Clears the list and reads the users file in file order: "UserCount" in
  // section "Users", then sections "User_1".."User_n" with "Name" (default
  // "Без имени"), "Password", "Directory" (default 0) and "ID" (an older file
  // keeps the id under "License"; with neither the user has no id). A missing
  // file gives an empty list.
  void LoadFromFile();

  // The first user whose name (or id) equals the text, case ignored; null if none.
  TLocUserItem* FindByName(std::string_view name);
  bool UserExists(std::string_view name) { return FindByName(name) != nullptr; }
  TLocUserItem* FindUserByID(std::string_view id);

 private:
  std::vector<std::unique_ptr<TLocUserItem>> items_;
};

// Clears `target` and adds the names of the task's users in file order.
void ListUserNames(TStrings* target, const AnsiString& taskPath);
// The id of the user of that name (case ignored), or empty text when there is
// none (or the entry has no id).
AnsiString FindUserID(std::string_view userName, const AnsiString& taskPath);
