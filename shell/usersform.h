// The user dialog TUsersForm: the task's users in an editable combo box, the
// password, a description of the task on the left, OK and Cancel. A lone
// user without a password is logged in without showing the dialog; on a
// shared task the log-in goes through the task's network manager.
#pragma once

#include "platform/vcl/forms.h"
#include "shell/core/companylist.h"
#include "shell/core/userlogin.h"

class TButton;
class TComboBox;
class TEdit;
class TLabel;
class TDescView;
class TNetworkManager;

class TUsersForm : public TForm {
  ZOT_CLASS(TUsersForm, TForm)
 public:
  explicit TUsersForm(TComponent* owner);
  ~TUsersForm() override;

  // The log-in into `task`; `manager` is the task's network manager (null on
  // a local task). On success the user becomes LocalConfig's current user and
  // "LastUserName", and the answer is true. The typed password is cleared
  // from the dialog before returning.
  bool Execute(const TCompanyItem& task, TNetworkManager* manager);

  TLabel* Label1;
  TComboBox* lbUsers;
  TLabel* Label2;
  TEdit* edPws;
  TLabel* anNetwork;  // shown while the network log-in runs
  TDescView* rv;
  TButton* btOk;
  TButton* btCancel;

  // Handlers (also driven by tests).
  void FillList();
  void btOkClick(TObject* Sender);

 private:
  void ShowNetworkBusy(bool busy);
  TUserLogin login_;
};

extern TUsersForm* UsersForm;
