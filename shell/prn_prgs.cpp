// The report preparation window and the report preview service of the main
// program: the pack's previews open the program's preview window.
#include "shell/prn_prgs.h"

#include "platform/qr/quickrpt.h"
#include "platform/rtl/classinfo.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"
#include "reports/prn_view.h"
#include "platform/packs/ralib/rahtctrls.h"

// Walks the user through preparing one report, plain or composite, into the program's preview
// window. Run stores the report in one of two pointers, hands it to the preview window and blocks
// in ShowModal; meanwhile the acNext action calls Preview on the pointer that is set. Cancelling
// or closing the window also closes a visible preview. One lazily made instance serves both entry
// points, so the pointers are cleared again once the modal loop ends.
ZOT_CLASS_INFO(TPrnProgress) {}

TPrnProgress::TPrnProgress(TComponent* owner) : TForm(owner) {
  SetName("PrnProgress");
  SetCaption(AnsiString(CP1251("Подготовка отчета")));
  SetBorderStyle(bsDialog);
  SetBorderIcons(TBorderIcons{});
  SetFormStyle(fsStayOnTop);
  SetPosition(poDesktopCenter);
  SetClientWidth(279);
  SetClientHeight(107);
  Label1 = new TRAhtLabel(this);
  Label1->SetAutoSize(false);
  Label1->SetWordWrap(true);
  Label1->SetName("Label1");
  Label1->SetParent(this);
  Label1->SetBounds(8, 8, 263, 60);
  Label1->SetCaption(AnsiString(CP1251("Для начала подготовки отчета нажмите <u>'Далее'</u>.\r\n\r\n"
                                       "Для отмена или остановки подготовки отчета\r\nнажмите <u>'Отмена'</u>.")));
  ActionList1 = new TActionList(this);
  acNext = new TAction(this);
  acNext->SetName("acNext");
  acNext->SetCaption(AnsiString(CP1251("Далее >>")));
  acNext->SetHint(AnsiString(CP1251("Далее")));
  acNext->SetShortCut(::ShortCut(VK_F4, TShiftState{}));
  acNext->SetActionList(ActionList1);
  acNext->OnExecute = [this](TObject*) { acNextExecute(); };
  btOk = new TButton(this);
  btOk->SetName("btOk");
  btOk->SetParent(this);
  btOk->SetBounds(104, 76, 80, 25);
  btOk->SetAction(acNext);
  btOk->SetDefault(true);
  btCancel = new TButton(this);
  btCancel->SetName("btCancel");
  btCancel->SetParent(this);
  btCancel->SetBounds(192, 76, 80, 25);
  btCancel->SetCaption(AnsiString(CP1251("Отмена")));
  btCancel->SetCancel(true);
  btCancel->OnClick = [this](TObject*) { btCancelClick(); };
  // The instance is reused, and the previous run left btOk disabled by acNextExecute. It must be
  // enabled before the focus test, since a disabled control cannot take focus.
  OnShow = [this](TObject*) {
    btOk->SetEnabled(true);
    acNext->SetEnabled(true);
    if (btOk->CanFocus()) btOk->SetFocus();
  };
  OnClose = [this](TObject*, TCloseAction& action) {
    ClosePreviewWindow();
    FBusy = false;
    // Hiding rather than freeing keeps the instance for the next Run.
    action = caHide;
  };
}

void TPrnProgress::ClosePreviewWindow() {
  if (TPrnPreview* w = PrnPreview(); w->Visible()) w->Close();
}

void TPrnProgress::acNextExecute() {
  // A second trigger while Preview is still running, for example the F4 shortcut, ends here.
  if (FBusy) return;
  FBusy = true;
  btOk->SetEnabled(false);
  // Whatever ends the preparation, the window can prepare again.
  struct Idle {
    // A reference, so the destructor clears the form's own flag, even when something other than an
    // Exception leaves Preview.
    bool& busy;
    ~Idle() { busy = false; }
  } idle{FBusy};
  try {
    if (FReport)
      FReport->Preview();
    else if (FCompositeReport)
      FCompositeReport->Preview();
  } catch (Exception&) {
    Application->HandleException(this);  // the standard exception box
  }
  FBusy = false;
  // Pressing btCancel during the preparation has already set mrCancel; that result is kept.
  if (ModalResult() == mrNone) SetModalResult(mrOk);
}

void TPrnProgress::btCancelClick() {
  ClosePreviewWindow();
  SetModalResult(mrCancel);
}

bool TPrnProgress::Run(TCustomQuickRep* report, TQRCompositeReport* composite) {
  RegisterPreviewClass([] { return std::make_unique<TMyPreviewInterface>(); });
  FResult = false;
  FReport = report;
  // When both are passed, the plain report wins, so at most one pointer is set.
  FCompositeReport = report ? nullptr : composite;
  if (FReport)
    PrnPreview()->SetReport(FReport);
  else
    PrnPreview()->SetCompositeReport(FCompositeReport);
  ShowModal();
  FReport = nullptr;
  FCompositeReport = nullptr;
  return FResult;
}

TPrnProgress* PrnProgress() {
  static TPrnProgress* instance = nullptr;
  if (!instance) {
    instance = new TPrnProgress(Application);
    // If the form is destroyed, the static pointer is reset and the next call builds a new window.
    instance->OnDestroy = [](TObject*) { instance = nullptr; };
  }
  return instance;
}

bool PreviewReport(TCustomQuickRep* report) { return PrnProgress()->Run(report, nullptr); }

bool PreviewCompositeReport(TQRCompositeReport* report) { return PrnProgress()->Run(nullptr, report); }
