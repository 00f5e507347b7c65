// The macro error dialog and the search for a modal window it may close.

#include "shell/m_error.h"

#include "platform/rtl/classinfo.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/stdctrls.h"
#include "shell/core/zk_res.h"
#include "shell/userwindows.h"

// Builds one modal form with a message, an OK button and an abort button, and reuses it from one
// failure to the next. ShowMacroError makes the form when there is none, Execute fills it for the
// call and runs it, and the modal result tells the caller what the user chose. The texts follow
// FModalFound, sampled once in Execute, while the action after a confirmed abort follows a fresh
// search.
TMacroError* MacroError = nullptr;

ZOT_CLASS_INFO(TMacroError) {}

TMacroError::TMacroError(TComponent* owner) : TForm(owner) {
  RegisterProgramWindowClass(StaticClass());
  SetName("MacroError");
  SetCaption(AnsiString(CP1251("Ошибка при выполнении Модуля.ЗОТ")));
  SetBorderStyle(bsDialog);
  SetPosition(poDesktopCenter);
  SetClientWidth(319);
  SetClientHeight(171);

  lbMessage = new TLabel(this);
  lbMessage->SetName("lbMessage");
  lbMessage->SetParent(this);
  lbMessage->SetAutoSize(false);
  lbMessage->SetWordWrap(true);
  lbMessage->SetBounds(12, 10, 295, 60);

  lbAbortMsg = new TLabel(this);
  lbAbortMsg->SetName("lbAbortMsg");
  lbAbortMsg->SetParent(this);
  lbAbortMsg->SetAutoSize(false);
  lbAbortMsg->SetWordWrap(true);
  lbAbortMsg->SetBounds(12, 76, 295, 52);

  btOk = new TButton(this);
  btOk->SetName("btOk");
  btOk->SetParent(this);
  btOk->SetCaption(AnsiString(CP1251("ОК")));
  btOk->SetBounds(72, 136, 81, 25);
  btOk->SetDefault(true);
  btOk->SetCancel(true);
  btOk->SetModalResult(mrOk);

  btAbort = new TButton(this);
  btAbort->SetName("btAbort");
  btAbort->SetParent(this);
  btAbort->SetCaption(AnsiString(CP1251("Прервать")));
  btAbort->SetBounds(166, 136, 81, 25);
  // No modal result is set on this button: the handler decides whether the dialog ends and with
  // which code.
  btAbort->OnClick = [this](TObject* sender) { btAbortClick(sender); };

  OnShow = [this](TObject* sender) { FormShow(sender); };
}

TMacroError::~TMacroError() {
  // Clearing the pointer lets a later ShowMacroError build a new form instead of using a destroyed
  // one.
  if (MacroError == this) MacroError = nullptr;
}

TCustomForm* FindModalWindow(const TCustomForm* except) {
  if (!Screen) return nullptr;
  for (int i = 0; i < Screen->FormCount(); ++i) {
    if (Application) Application->ProcessMessages();
    // Handling events may have closed forms: walk what is left.
    if (i >= Screen->FormCount()) break;
    TCustomForm* form = Screen->Forms(i);
    if (form == except || (Application && form == Application->MainForm())) continue;
    if (form->FormState().Contains(fsModal)) return form;
  }
  return nullptr;
}

int TMacroError::Execute(const AnsiString& message, bool abortAllowed) {
  btAbort->SetEnabled(abortAllowed);
  lbAbortMsg->SetVisible(abortAllowed);
  FModalFound = FindModalWindow(this) != nullptr;
  lbAbortMsg->SetCaption(AnsiString(FModalFound ? Zk_res::SMacroFrTermMsg : Zk_res::SMacroTermMsg));
  lbMessage->SetCaption(message);
  // The form is reused, so the result of the previous showing is cleared first.
  SetModalResult(mrNone);
  return ShowModal();
}

void TMacroError::FormShow(TObject*) {
  // After an earlier showing the focus may still be on the abort button, so OK takes it back each
  // time.
  if (btOk->CanFocus()) btOk->SetFocus();
}

void TMacroError::btAbortClick(TObject*) {
  // The question keeps the text chosen when the dialog opened, even if the
  // other modal window has gone since.
  const AnsiString question(FModalFound ? Zk_res::SMacroFrTermCnfr : Zk_res::SMacroTermCnfr);
  // Any answer but "Yes" leaves the modal result at mrNone, and the error dialog stays open.
  if (MessageDlg(question, mtConfirmation, mbYesNo, 0) != mrYes) return;
  if (TCustomForm* modal = FindModalWindow(this)) {
    modal->Close();
    SetModalResult(mrMacroErrorModalClosed);
  } else {
    SetModalResult(mrMacroErrorEnd);
  }
}

int ShowMacroError(const AnsiString& message, bool abortAllowed) {
  EnsureApplication();
  if (!MacroError) MacroError = new TMacroError(Application);
  return MacroError->Execute(message, abortAllowed);
}
