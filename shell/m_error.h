// The macro error dialog TMacroError: shown after a macro module failed,
// with the caller's message and, when the caller allows it, the button
// "Прервать" that either closes a modal window the failed macro left open
// or asks the program to end. One instance lives for the program's run.
#pragma once

#include "platform/vcl/forms.h"

class TLabel;
class TButton;

// Modal results of the dialog: "ОК"; "Прервать" closed another modal
// window; "Прервать" asks the caller to close the main window.
inline constexpr int mrMacroErrorOk = 1;
inline constexpr int mrMacroErrorModalClosed = 2;
inline constexpr int mrMacroErrorEnd = 3;

class TMacroError : public TForm {
  ZOT_CLASS(TMacroError, TForm)
 public:
  explicit TMacroError(TComponent* owner);
  ~TMacroError() override;

  // Prepares the dialog (abort button, its explanation, the message) and
  // shows it modally; answers its modal result.
  int Execute(const AnsiString& message, bool abortAllowed);

  void FormShow(TObject* Sender);
  // Asks for confirmation; on "Yes" closes the first modal window found
  // (result 2) or, with none, ends the dialog with result 3.
  void btAbortClick(TObject* Sender);

  TLabel* lbMessage;
  TLabel* lbAbortMsg;
  TButton* btOk;
  TButton* btAbort;
  // Whether another modal window was open when the dialog was prepared.
  bool FModalFound = false;
};

extern TMacroError* MacroError;

// The first form of the screen, other than the application's main form and
// `except`, that is shown modally; pending events are handled before each
// form is tested. Null when there is none.
TCustomForm* FindModalWindow(const TCustomForm* except);

// Shows the macro error dialog (made, owned by the application, on first
// use) and answers its modal result.
int ShowMacroError(const AnsiString& message, bool abortAllowed);
