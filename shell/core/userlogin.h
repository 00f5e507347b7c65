// The log-in rules behind the user dialog, without the window: the users of
// the chosen task, the remembered last user, the lone user without a
// password, the local password check and the log-in through the task's
// network manager with the message of each result code.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/ansistring.h"
#include "shell/core/companylist.h"
#include "shell/core/locusers.h"

class TNetworkManager;

// Which control the dialog focuses after a refused log-in.
enum class TLoginFocus { None, UserName, Password };

struct TLoginResult {
  bool Accepted = false;
  AnsiString Message;  // shown when refused
  TLoginFocus Focus = TLoginFocus::None;
  int Code = 0;  // the manager's log-in code when it was asked, else 0
};

class TUserLogin {
 public:
  // Shown while the manager's Login runs (true before, false after).
  std::function<void(bool busy)> OnNetworkBusy;

  // Remembers the task and its manager (null on a local task), loads the
  // task's users and finds the remembered user. `usersLocal` says whether the
  // task keeps its users on the workstation (see TaskUsersAreLocal): on a
  // shared task only then is a user with id "0" checked against the users file.
  void Begin(const TCompanyItem& task, TNetworkManager* manager, bool usersLocal);

  const TLocUserList& Users() const { return users_; }
  int Count() const { return users_.Count(); }
  std::vector<AnsiString> Names() const;
  // Index of the last user whose name equals "LastUserName" (case ignored),
  // or -1: nothing is preselected.
  int Preselected() const { return preselected_; }
  // Exactly one user, and that user has no password: log-in is tried at once,
  // without showing the dialog.
  bool LoneUserWithoutPassword() const;

  // The OK button: checks the typed name and password. The typed password is
  // wiped before returning.
  TLoginResult Confirm(const AnsiString& typedName, AnsiString typedPassword);
  // The user accepted by the last Confirm, or null.
  const TLocUserItem* Selected() const { return selected_; }

  // Ends the log-in: when `accepted` and a user was selected, that user
  // becomes LocalConfig's current user and "LastUserName"; in every case the
  // list is emptied. Returns whether a user was taken.
  bool Finish(bool accepted);

 private:
  TLoginResult NetworkLogin(const AnsiString& typedName, AnsiString& typedPassword);

  TCompanyItem task_;
  TNetworkManager* manager_ = nullptr;
  bool usersLocal_ = false;
  TLocUserList users_;
  TLocUserItem* selected_ = nullptr;
  int preselected_ = -1;
};
