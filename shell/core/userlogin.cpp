// Log-in rules of the user dialog: local check against the users file, or
// the task's network manager with its result codes.

#include "shell/core/userlogin.h"

#include "platform/rtl/sysutils.h"
#include "shell/core/global.h"
#include "shell/core/globalstrings.h"
#include "shell/core/netmn.h"
#include "shell/core/userpassword.h"
#include "shell/core/zk_res.h"

namespace GS = GlobalStrings;

// Takes a log-in from loading the users to recording the chosen one. Begin loads the list, Confirm
// checks one attempt locally or through the manager and may be repeated, and Finish stores the
// result and empties the list. The chosen user is a pointer into that list, so it is valid only
// until the list is reloaded or cleared.
void TUserLogin::Begin(const TCompanyItem& task, TNetworkManager* manager, bool usersLocal) {
  task_ = task;
  manager_ = manager;
  usersLocal_ = usersLocal;
  selected_ = nullptr;
  users_.FolderPath = task.Path;
  users_.LoadFromFile();
  AnsiString last = RegReadString(GS::RegCompanies, GS::RegLastUserName, "");
  // -1 remains when no user of this task has the remembered name.
  preselected_ = -1;
  for (int i = 0; i < users_.Count(); ++i)
    if (AnsiCompareText(users_.GetItem(i)->Name, last) == 0) preselected_ = i;
}

std::vector<AnsiString> TUserLogin::Names() const {
  std::vector<AnsiString> names;
  for (int i = 0; i < users_.Count(); ++i) names.push_back(users_.GetItem(i)->Name);
  return names;
}

// The count is tested first because GetItem(0) throws on an empty list.
bool TUserLogin::LoneUserWithoutPassword() const { return users_.Count() == 1 && !users_.GetItem(0)->HasPassword(); }

TLoginResult TUserLogin::Confirm(const AnsiString& typedName, AnsiString typedPassword) {
  TLoginResult r;
  // Forgets the user of an earlier attempt, so an unknown name leaves nobody selected.
  selected_ = nullptr;
  TLocUserItem* user = users_.FindByName(typedName);
  if (!user) {
    WipePassword(typedPassword);
    r.Message = AnsiString(Zk_res::SBadUserName);
    r.Focus = TLoginFocus::UserName;
    return r;
  }
  // Set before the password is checked, so a selected user alone does not mean success; Finish
  // also needs `accepted`.
  selected_ = user;

  // A shared task asks its manager, except for a user with id "0" on a task
  // whose users are kept on the workstation.
  bool localCheck = !IsSharedCompany(task_) || (usersLocal_ && user->ID == "0");
  if (!localCheck) return NetworkLogin(typedName, typedPassword);

  // The result is kept in a variable so that the typed password can be wiped before any of the
  // returns below.
  bool same = user->CheckPassword(typedPassword);
  WipePassword(typedPassword);
  if (!same) {
    r.Message = AnsiString(Zk_res::SBadPassword);
    r.Focus = TLoginFocus::Password;
    return r;
  }
  // Tested after the password, so only someone who typed it correctly learns that the id is
  // missing.
  if (!user->HasID()) {
    r.Message = AnsiString(Zk_res::SUserNoID);
    r.Focus = TLoginFocus::UserName;
    return r;
  }
  r.Accepted = true;
  return r;
}

TLoginResult TUserLogin::NetworkLogin(const AnsiString& typedName, AnsiString& typedPassword) {
  TLoginResult r;
  // Without a manager this code stays and ends in the connection message with no error text added.
  int code = -5;
  AnsiString error;
  if (OnNetworkBusy) OnNetworkBusy(true);
  try {
    if (manager_) code = manager_->Login(typedName, typedPassword);
  } catch (const std::exception& e) {
    error = e.what();
    code = -5;
  }
  WipePassword(typedPassword);
  if (manager_) WipePassword(manager_->Password);
  if (OnNetworkBusy) OnNetworkBusy(false);

  r.Code = code;
  switch (code) {
    case 0:
      // Code 0 can only come from Login, so the manager is not null here. A log-in without an id
      // is not accepted.
      if (manager_->UserID.empty()) {
        r.Message = AnsiString(Zk_res::SUserNoID);
        break;
      }
      // The manager's id replaces the one from the users file, and Finish passes it on to
      // LocalConfig.
      selected_->ID = manager_->UserID;
      r.Accepted = true;
      return r;
    // A wrong password and an unknown name share one message, so the answer does not tell which it
    // was.
    case -2:
    case -3:
    case -4: r.Message = AnsiString(Zk_res::SUnknownUser); break;
    case -1: r.Message = AnsiString(Zk_res::SUserAlreadyActive); break;
    default: r.Message = AnsiString(Zk_res::SConnProblem) + error; break;
  }
  r.Focus = TLoginFocus::UserName;
  return r;
}

bool TUserLogin::Finish(bool accepted) {
  bool taken = accepted && selected_ != nullptr;
  if (taken) {
    LocalConfig.User.Name = selected_->Name;
    LocalConfig.User.Directory = selected_->Directory;
    LocalConfig.User.ID = selected_->ID;
    RegWriteString(GS::RegCompanies, GS::RegLastUserName, selected_->Name);
  }
  // The values were copied out above; clearing first would leave the selected pointer dangling.
  users_.Clear();
  selected_ = nullptr;
  return taken;
}
