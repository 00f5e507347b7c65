// The task dialog: list, description, OK and Cancel over TCompanyChoice.

#include "shell/companyform.h"

#include "platform/rtl/classinfo.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/stdctrls.h"
#include "shell/core/zk_res.h"
#include "shell/descview.h"
#include "shell/userwindows.h"

// Lets the user pick a stored task, with TCompanyChoice holding the list and the form only
// displaying it. Row i of the list box is item i of the choice, so row indexes are passed on
// unchanged. Execute loads the list, fills the box, gets a confirmed row and hands it to Confirm,
// then empties the choice. OK and a double click both end in mrOk, but neither does so without a
// selected row.
TCompanyForm* CompanyForm = nullptr;

ZOT_CLASS_INFO(TCompanyForm) {}

TCompanyForm::TCompanyForm(TComponent* owner) : TForm(owner) {
  RegisterProgramWindowClass(StaticClass());
  SetName("CompanyForm");
  SetCaption(AnsiString(CP1251("Выберите задачу")));
  SetBorderStyle(bsDialog);
  SetPosition(poDesktopCenter);
  Scaled = false;
  SetClientWidth(470);
  SetClientHeight(262);

  rv = new TDescView(this);
  rv->SetName("rv");
  rv->SetParent(this);
  rv->SetBounds(8, 8, 274, 210);

  lbComps = new TListBox(this);
  lbComps->SetName("lbComps");
  lbComps->SetParent(this);
  lbComps->SetBounds(290, 8, 172, 210);
  lbComps->SetTabStop(true);
  lbComps->OnClick = [this](TObject* s) { lbCompsClick(s); };
  lbComps->OnDblClick = [this](TObject* s) { lbCompsDblClick(s); };

  btOk = new TButton(this);
  btOk->SetName("btOk");
  btOk->SetParent(this);
  btOk->SetBounds(306, 228, 75, 25);
  btOk->SetCaption(AnsiString(CP1251("ОК")));
  btOk->SetDefault(true);
  btOk->SetTabStop(true);
  // OK gets a handler instead of a modal result, so that btOkClick can keep the dialog open when
  // no row is selected.
  btOk->OnClick = [this](TObject* s) { btOkClick(s); };

  btCancel = new TButton(this);
  btCancel->SetName("btCancel");
  btCancel->SetParent(this);
  btCancel->SetBounds(387, 228, 75, 25);
  btCancel->SetCaption(AnsiString(CP1251("Отмена")));
  btCancel->SetCancel(true);
  btCancel->SetModalResult(mrCancel);
  btCancel->SetTabStop(true);
}

TCompanyForm::~TCompanyForm() {
  if (CompanyForm == this) CompanyForm = nullptr;
}

void TCompanyForm::FillList() {
  lbComps->Clear();
  for (int i = 0; i < choice_.Count(); ++i) lbComps->Items()->Add(choice_.List().GetItem(i)->Name);
  // Preselected is -1 for an empty list, and then no row is selected.
  if (choice_.Preselected() >= 0) lbComps->SetItemIndex(choice_.Preselected());
}

void TCompanyForm::lbCompsClick(TObject*) {
  rv->Clear();
  int index = lbComps->ItemIndex();
  if (index >= 0 && index < choice_.Count()) {
    for (const TDescParagraph& p :
         DescribeCompany(*choice_.List().GetItem(index), CP1251("Выберите задачу из списка для работы.")))
      rv->AddNL(p.Text, p.Style, p.ParaStyle);
  } else if (choice_.Count() == 0) {
    // Nothing to choose from: say why, instead of an empty pane.
    rv->AddNL(AnsiString(Zk_res::SNoCompanies), 6, 6);
  }
  rv->Format();
}

void TCompanyForm::lbCompsDblClick(TObject*) {
  if (lbComps->ItemIndex() >= 0) SetModalResult(mrOk);
}

void TCompanyForm::btOkClick(TObject*) {
  if (lbComps->ItemIndex() < 0) {
    ShowMessage(AnsiString(Zk_res::SSelectCompany));
    if (lbComps->CanFocus()) lbComps->SetFocus();
    return;
  }
  SetModalResult(mrOk);
}

bool TCompanyForm::Execute(TCompanyItem& target) {
  bool confirmed = false;
  try {
    choice_.Begin();
    FillList();
    SetActiveControl(lbComps);
    // Fills the description for the preselected row before the window appears, or the reason for
    // an empty list.
    lbCompsClick(lbComps);
    if (lbComps->Items()->Count() == 1) {
      // The row is selected in code because Confirm below takes its index from the list box,
      // whether or not the dialog was shown.
      lbComps->SetItemIndex(0);
      confirmed = true;
    } else {
      confirmed = ShowModal() == mrOk && lbComps->ItemIndex() >= 0;
    }
    // Must come before Finish, which clears the list that Confirm copies from.
    if (confirmed) choice_.Confirm(lbComps->ItemIndex(), target);
  } catch (...) {
    // Loading, showing and confirming may all raise; the choice is emptied here too, so no stale
    // tasks stay in the form.
    choice_.Finish();
    throw;
  }
  choice_.Finish();
  return confirmed;
}
