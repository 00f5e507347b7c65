// The report preparation window: the modal step before a report preview
// started by a macro ("Далее >>" prepares the report into the program's
// preview window, "Отмена" gives up), and PreviewReport /
// PreviewCompositeReport, the main program's report preview service.
#pragma once

#include "platform/vcl/forms.h"

class TAction;
class TActionList;
class TButton;
class TRAhtLabel;
class TCustomQuickRep;
class TQRCompositeReport;

class TPrnProgress : public TForm {
  ZOT_CLASS(TPrnProgress, TForm)
 public:
  explicit TPrnProgress(TComponent* owner);

  // Runs one preview of the report (or of the composite report) through the
  // modal window; answers FResult, which nothing sets (false).
  bool Run(TCustomQuickRep* report, TQRCompositeReport* composite);
  bool Busy() const noexcept { return FBusy; }

  TRAhtLabel* Label1;
  TButton* btOk;
  TButton* btCancel;
  TActionList* ActionList1;
  TAction* acNext;

  void acNextExecute();
  void btCancelClick();

 private:
  void ClosePreviewWindow();
  TCustomQuickRep* FReport = nullptr;
  TQRCompositeReport* FCompositeReport = nullptr;
  bool FBusy = false;
  bool FResult = false;
};

// The program's one preparation window (made on first use).
TPrnProgress* PrnProgress();

bool PreviewReport(TCustomQuickRep* report);
bool PreviewCompositeReport(TQRCompositeReport* report);
