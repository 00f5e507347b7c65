// The dialog that lists the reports of a composite report and lets the user
// pick the one to export.
#pragma once

#include "platform/vcl/forms.h"

class TListBox;
class TLabel;
class TButton;
class TList;

class TPrnList : public TForm {
  ZOT_CLASS(TPrnList, TForm)
 public:
  explicit TPrnList(TComponent* owner);

  // Fills the list with the reports (TCustomQuickRep*) numbered from 1,
  // shows the dialog modally and, on OK, stores the selected index (-1 when
  // none) in `index`; answers the modal result.
  int Execute(TList* reports, int& index);

  TListBox* lbRepNames;
  TLabel* Label1;
  TLabel* lbRepCount;
  TLabel* Label2;
  TButton* btOk;
  TButton* btCancel;
};

// The program's one instance (made on first use, owned by Application).
TPrnList* PrnList();
