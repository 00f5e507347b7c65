// The user dialog.

#include "apps/setup/setupforms.h"
#include "apps/setup/setupforms_p.h"
#include "apps/setup/setupusers.h"
#include "platform/rtl/classinfo.h"
#include "platform/vcl/dialogs.h"

using namespace setupui;

// Runs a modal dialog that adds a user to a TLocUserList or edits one already in it. Execute fills
// the fields, hands the list and index to the OK handler through members, and shows the form.
// OkBtClick checks the input while the dialog is open, and the list changes only after an accepted
// check ends it with mrOk.
ZOT_CLASS_INFO(TfmUser) {}

TfmUser::TfmUser(TComponent* owner) : TForm(owner) {
  SetName("fmUser");
  SetCaption(U("Добавить/Изменить Пользователя"));
  SetBorderStyle(bsDialog);
  SetPosition(poDesktopCenter);
  SetClientWidth(380);
  SetClientHeight(270);
  MakeLabel(this, this, "lbName", "Имя пользователя", 12, 12);
  edName = Make<TEdit>(this, this, "edName", 170, 10, 196, 22);
  edName->SetMaxLength(20);
  ckPassword = Make<TCheckBox>(this, this, "ckPassword", 12, 42, 354, 20);
  ckPassword->SetCaption(U("Задать новый пароль"));
  ckPassword->OnClick = [this](TObject* s) { ckPasswordClick(s); };
  MakeLabel(this, this, "lbPws1", "Выберите пароль", 12, 70);
  edPws1 = Make<TEdit>(this, this, "edPws1", 170, 68, 196, 22);
  edPws1->SetMaxLength(20);
  edPws1->SetPasswordChar('*');
  MakeLabel(this, this, "lbPws2", "Подтвердите пароль", 12, 100);
  edPws2 = Make<TEdit>(this, this, "edPws2", 170, 98, 196, 22);
  edPws2->SetMaxLength(20);
  edPws2->SetPasswordChar('*');
  MakeLabel(this, this, "lbID", "Идентификатор", 12, 130);
  edID = Make<TEdit>(this, this, "edID", 170, 128, 80, 22);
  edID->SetMaxLength(5);
  MakeLabel(this, this, "lbHint",
            "Введите имя пользователя и пароль. Идентификатор должен быть уникальным среди всеx пользователей", 12,
            160, 354, 50);
  OkBt = MakeButton(this, this, "OkBt", "ОК", 180, 230);
  OkBt->SetDefault(true);
  // Unlike Cancel, OK gets no modal result here: its handler sets mrOk itself, so rejected input
  // leaves the dialog open.
  OkBt->OnClick = [this](TObject* s) { OkBtClick(s); };
  CancelBt = MakeButton(this, this, "CancelBt", "Отмена", 276, 230);
  CancelBt->SetCancel(true);
  CancelBt->SetModalResult(mrCancel);
}

void TfmUser::ckPasswordClick(TObject*) {
  edPws1->SetEnabled(ckPassword->Checked());
  edPws2->SetEnabled(ckPassword->Checked());
}

bool TfmUser::Execute(TLocUserList* list, int index) {
  nameAtOpening_.clear();
  edName->SetText("");
  edPws1->SetText("");
  edPws2->SetText("");
  edID->SetText("1");
  // A new user always gets the typed password; an existing one keeps the
  // stored password unless a new one is asked for.
  ckPassword->SetChecked(index < 0);
  // Index -1 gives a ticked, locked box; index 2 gives a clear box the user may tick.
  ckPassword->SetEnabled(index >= 0);
  if (index >= 0) {
    const TLocUserItem* user = list->GetItem(index);
    nameAtOpening_ = user->Name;
    edName->SetText(user->Name);
    edID->SetText(user->ID);
  }
  // Called directly so that the password fields match the box even if SetChecked raised no click.
  ckPasswordClick(this);
  // Must be set before ShowModal, because OkBtClick dereferences list_ while the dialog runs.
  list_ = list;
  index_ = index;
  SetActiveControl(edName);
  const bool ok = ShowModal() == mrOk;
  if (ok) ApplyUserInput(*list, index, edName->Text(), edPws1->Text(), ckPassword->Checked(), edID->Text());
  // Clears the typed passwords on OK and Cancel alike, but only after ApplyUserInput has read
  // them.
  edPws1->SetText("");
  edPws2->SetText("");
  list_ = nullptr;
  return ok;
}

void TfmUser::OkBtClick(TObject*) {
  const TUserCheck check = CheckUserInput(*list_, index_, nameAtOpening_, edName->Text(), edPws1->Text(),
                                          edPws2->Text(), ckPassword->Checked(), edID->Text());
  if (check.Ok) {
    SetModalResult(mrOk);
    return;
  }
  ShowMessage(check.Message);
  // A password error leads to the first password field, and whatever is neither name nor password
  // to edID.
  TEdit* focus = check.Focus == TUserField::Name ? edName : check.Focus == TUserField::Password ? edPws1 : edID;
  // The password fields are disabled while the box is clear, and VCL's SetFocus raises an
  // exception on a control that cannot take focus.
  if (focus->CanFocus()) focus->SetFocus();
}
