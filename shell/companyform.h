// The task dialog TCompanyForm: the task names on the right, a description of
// the selected task on the left, OK and Cancel. A lone task is taken without
// showing the dialog; the last choice is remembered in the registry.
#pragma once

#include "platform/vcl/forms.h"
#include "shell/core/companylist.h"

class TButton;
class TListBox;
class TDescView;

class TCompanyForm : public TForm {
  ZOT_CLASS(TCompanyForm, TForm)
 public:
  explicit TCompanyForm(TComponent* owner);
  ~TCompanyForm() override;

  // Runs the choice; on success copies the chosen task into `target`,
  // remembers its name as "LastCompanyName" and answers true.
  bool Execute(TCompanyItem& target);

  TListBox* lbComps;
  TDescView* rv;
  TButton* btOk;
  TButton* btCancel;

  // Handlers (also driven by tests).
  void FillList();
  void lbCompsClick(TObject* Sender);
  void lbCompsDblClick(TObject* Sender);
  void btOkClick(TObject* Sender);

 private:
  TCompanyChoice choice_;
};

extern TCompanyForm* CompanyForm;
