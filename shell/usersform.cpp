// The user dialog over TUserLogin: users, password, the refused log-in's
// message and the busy sign of a network log-in.

#include "shell/usersform.h"

#include <QWidget>

#include "platform/rtl/classinfo.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/stdctrls.h"
#include "shell/core/global.h"
#include "shell/core/userpassword.h"
#include "shell/core/zk_res.h"
#include "shell/descview.h"
#include "shell/userwindows.h"

// Runs the log-in dialog of one task. Execute opens the session with login_.Begin, fills the
// description and the user list from it, and lets btOkClick decide: that handler asks
// login_.Confirm and sets mrOk only when the log-in is accepted. Execute then reads ModalResult
// and passes the outcome to login_.Finish. Begin has to come before FillList, because the names
// and the preselected user come from the session. The same btOkClick also serves the silent log-in
// of a lone user, while the form is not on the screen.
TUsersForm* UsersForm = nullptr;

ZOT_CLASS_INFO(TUsersForm) {}

TUsersForm::TUsersForm(TComponent* owner) : TForm(owner) {
  RegisterProgramWindowClass(StaticClass());
  SetName("UsersForm");
  SetCaption(AnsiString(CP1251("Выберите Пользователя")));
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  Scaled = false;
  SetClientWidth(470);
  SetClientHeight(262);

  rv = new TDescView(this);
  rv->SetName("rv");
  rv->SetParent(this);
  rv->SetBounds(8, 8, 274, 210);

  Label1 = new TLabel(this);
  Label1->SetName("Label1");
  Label1->SetParent(this);
  Label1->SetBounds(290, 8, 172, 13);
  Label1->SetCaption(AnsiString(CP1251("Пользователь")));

  lbUsers = new TComboBox(this);
  lbUsers->SetName("lbUsers");
  lbUsers->SetParent(this);
  lbUsers->SetBounds(290, 24, 172, 21);
  lbUsers->SetMaxLength(20);

  Label2 = new TLabel(this);
  Label2->SetName("Label2");
  Label2->SetParent(this);
  Label2->SetBounds(290, 56, 172, 13);
  Label2->SetCaption(AnsiString(CP1251("Пароль")));

  edPws = new TEdit(this);
  edPws->SetName("edPws");
  edPws->SetParent(this);
  edPws->SetBounds(290, 72, 172, 21);
  edPws->SetMaxLength(20);
  edPws->SetPasswordChar('*');

  anNetwork = new TLabel(this);
  anNetwork->SetName("anNetwork");
  anNetwork->SetParent(this);
  anNetwork->SetBounds(290, 110, 172, 13);
  anNetwork->SetCaption(AnsiString(CP1251("Соединение с сервером...")));
  anNetwork->SetVisible(false);

  btOk = new TButton(this);
  btOk->SetName("btOk");
  btOk->SetParent(this);
  btOk->SetBounds(306, 228, 75, 25);
  btOk->SetCaption(AnsiString(CP1251("ОК")));
  btOk->SetDefault(true);
  btOk->OnClick = [this](TObject* s) { btOkClick(s); };

  btCancel = new TButton(this);
  btCancel->SetName("btCancel");
  btCancel->SetParent(this);
  btCancel->SetBounds(387, 228, 75, 25);
  btCancel->SetCaption(AnsiString(CP1251("Отмена")));
  btCancel->SetCancel(true);
  btCancel->SetModalResult(mrCancel);

  login_.OnNetworkBusy = [this](bool busy) { ShowNetworkBusy(busy); };
}

TUsersForm::~TUsersForm() {
  if (UsersForm == this) UsersForm = nullptr;
}

void TUsersForm::ShowNetworkBusy(bool busy) {
  anNetwork->SetVisible(busy);
  // Confirm runs inside the click handler, so a queued paint would wait until it returns; Repaint
  // draws the change at once.
  anNetwork->Repaint();
}

void TUsersForm::FillList() {
  lbUsers->Clear();
  for (const AnsiString& name : login_.Names()) lbUsers->Items()->Add(name);
  lbUsers->SetItemIndex(login_.Preselected());
  // btOkClick reads the text of the box and not its index, so with no preselected user the text is
  // emptied too.
  if (login_.Preselected() < 0) lbUsers->SetText("");
}

void TUsersForm::btOkClick(TObject*) {
  AnsiString typed = edPws->Text();
  TLoginResult r = login_.Confirm(lbUsers->Text(), typed);
  // The local copy goes before the message box can hold the handler open.
  WipePassword(typed);
  if (r.Accepted) {
    SetModalResult(mrOk);
    return;
  }
  ShowMessage(r.Message);
  TWinControl* target = r.Focus == TLoginFocus::Password ? static_cast<TWinControl*>(edPws) : lbUsers;
  SetActiveControl(target);
  // In the silent log-in the form is not visible yet. SetActiveControl alone then notes where the
  // focus belongs, and SetFocus is left to a form that is on the screen.
  if (Widget()->isVisible() && target->CanFocus()) target->SetFocus();
}

bool TUsersForm::Execute(const TCompanyItem& task, TNetworkManager* manager) {
  bool accepted = false;
  try {
    // The form can be run more than once; an mrOk kept from an earlier run would skip ShowModal
    // below and count as accepted.
    SetModalResult(mrNone);
    login_.Begin(task, manager, TaskUsersAreLocal(task.Path));

    rv->Clear();
    for (const TDescParagraph& p : DescribeCompany(
             task,
             CP1251("Задача выбрана, теперь выберите пользователя для работы и введите пароль если необходимо.")))
      rv->AddNL(p.Text, p.Style, p.ParaStyle);
    rv->Format();

    edPws->SetText("");
    FillList();
    // With no users the dialog is not shown and `accepted` stays false.
    if (login_.Count() == 0) {
      ShowMessage(AnsiString(Zk_res::SUserList));
    } else {
      if (lbUsers->Items()->Count() == 1) {
        lbUsers->SetItemIndex(0);
        if (login_.LoneUserWithoutPassword()) btOkClick(btOk);
      }
      SetActiveControl(lbUsers->ItemIndex() < 0 ? static_cast<TWinControl*>(lbUsers) : edPws);
      // The silent log-in has already set mrOk when it succeeded. When it was refused, its message
      // has been shown and the dialog opens for another try.
      if (ModalResult() != mrOk) ShowModal();
      accepted = ModalResult() == mrOk;
    }
  } catch (...) {
    edPws->SetText("");
    login_.Finish(false);
    throw;
  }
  // The password leaves the dialog with the log-in.
  edPws->SetText("");
  return login_.Finish(accepted);
}
