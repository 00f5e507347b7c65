// Message and input dialogs: MessageDlg with the class library's button sets
// and modal results, the Windows-style MessageBox, ShowMessage, InputQuery
// and InputBox. Dialogs are forms with Russian button captions, shown by
// ShowModal, so tests drive them like any other form. The common dialogs
// (files, find, print) follow at the end.
#pragma once

#include <memory>
#include <vector>

#include "platform/vcl/forms.h"

ZOT_ENUM(TMsgDlgType, mtWarning, mtError, mtInformation, mtConfirmation, mtCustom);
ZOT_ENUM(TMsgDlgBtn, mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll,
         mbHelp);
ZOT_SET(TMsgDlgButtons, TMsgDlgBtn);
inline constexpr TMsgDlgButtons mbYesNoCancel{mbYes, mbNo, mbCancel};
inline constexpr TMsgDlgButtons mbYesNo{mbYes, mbNo};
inline constexpr TMsgDlgButtons mbOKCancel{mbOK, mbCancel};
inline constexpr TMsgDlgButtons mbAbortRetryIgnore{mbAbort, mbRetry, mbIgnore};

// MessageBox flags and results (the Windows values).
inline constexpr int MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3,
                     MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5, MB_ICONHAND = 0x10, MB_ICONSTOP = 0x10,
                     MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30,
                     MB_ICONWARNING = 0x30, MB_ICONASTERISK = 0x40, MB_ICONINFORMATION = 0x40,
                     MB_DEFBUTTON1 = 0x0, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200,
                     MB_APPLMODAL = 0x0, MB_SYSTEMMODAL = 0x1000, MB_TASKMODAL = 0x2000;
inline constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;

// The dialog MessageDlg shows: its buttons are named "Yes", "No", "OK",
// "Cancel", "Abort", "Retry", "Ignore", "All", "NoToAll", "YesToAll", "Help",
// its text label "Message". The caller frees it.
TForm* CreateMessageDialog(const AnsiString& msg, TMsgDlgType type, TMsgDlgButtons buttons);
// Shows the dialog modally and returns the modal result of the button
// pressed (mrCancel when closed otherwise).
int MessageDlg(const AnsiString& msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx);
int MessageDlgPos(const AnsiString& msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx, int x, int y);
void ShowMessage(const AnsiString& msg);
// A caption, a prompt and an edit with OK and Cancel; true (and the new
// value) when OK was pressed.
bool InputQuery(const AnsiString& caption, const AnsiString& prompt, AnsiString& value);
AnsiString InputBox(const AnsiString& caption, const AnsiString& prompt, const AnsiString& defaultValue);
// The Windows MessageBox over the class library's dialog: returns IDOK..IDNO.
int ShowMessageBox(const AnsiString& text, const AnsiString& caption, int flags);

// ---------------------------------------------------------------------------
// The common dialogs: file open and save, find, print and printer set-up.
// Execute shows the dialog modally (the find dialog modelessly) and answers
// whether the user confirmed it. File names are the system's (cp1251, "\").
class TCommonDialog : public TComponent {
  ZOT_CLASS(TCommonDialog, TComponent)
 public:
  explicit TCommonDialog(TComponent* owner) : TComponent(owner) {}
  virtual bool Execute() = 0;
  int HelpContext = 0;
  bool Ctl3D = true;
  TNotifyEvent OnShow;
  TNotifyEvent OnClose;
};

ZOT_ENUM(TOpenOption, ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofShowHelp, ofNoValidate,
         ofAllowMultiSelect, ofExtensionDifferent, ofPathMustExist, ofFileMustExist, ofCreatePrompt,
         ofShareAware, ofNoReadOnlyReturn, ofNoTestFileCreate, ofNoNetworkButton, ofNoLongNames,
         ofOldStyleDialog, ofNoDereferenceLinks, ofEnableIncludeNotify, ofEnableSizing);
ZOT_SET(TOpenOptions, TOpenOption);

class TOpenDialog : public TCommonDialog {
  ZOT_CLASS(TOpenDialog, TCommonDialog)
 public:
  explicit TOpenDialog(TComponent* owner);
  ~TOpenDialog() override;
  // "Description|*.ext;*.ex2|Description|*.*"
  AnsiString Filter;
  // 1-based; on return the filter the user chose.
  int FilterIndex = 1;
  AnsiString FileName;
  AnsiString InitialDir;
  // Added to a file name typed without an extension (no dot).
  AnsiString DefaultExt;
  AnsiString Title;
  TOpenOptions Options{ofHideReadOnly, ofEnableSizing};
  // All the files chosen (one with ofAllowMultiSelect off).
  TStrings* Files() const noexcept { return files_.get(); }
  bool Execute() override;
  // The file name the dialog was left with when the user typed `typed`:
  // DefaultExt added when it has no extension.
  AnsiString WithDefaultExt(const AnsiString& typed) const;
  TCloseQueryEvent OnCanClose;
  TNotifyEvent OnSelectionChange;
  TNotifyEvent OnTypeChange;

 protected:
  virtual bool IsSaveDialog() const { return false; }

 private:
  std::unique_ptr<TStrings> files_;
};

class TSaveDialog : public TOpenDialog {
  ZOT_CLASS(TSaveDialog, TOpenDialog)
 public:
  explicit TSaveDialog(TComponent* owner) : TOpenDialog(owner) {}

 protected:
  bool IsSaveDialog() const override { return true; }
};

// The filters of a filter string as Qt name filters ("Text (*.txt)"); for
// tests and the dialogs.
std::vector<AnsiString> FilterToNameFilters(const AnsiString& filter);

ZOT_ENUM(TFindOption, frDown, frFindNext, frHideMatchCase, frHideWholeWord, frHideUpDown, frMatchCase,
         frDisableMatchCase, frDisableUpDown, frDisableWholeWord, frReplace, frReplaceAll, frWholeWord,
         frShowHelp);
ZOT_SET(TFindOptions, TFindOption);

// The find dialog: a modeless form (named "FindDialogForm") with the edit
// "FindEdit", the check boxes "MatchCase" and "WholeWord", the radio buttons
// "Up" and "Down" and the buttons "FindNext" and "Cancel". "FindNext" copies
// its state into FindText and Options (frFindNext set) and raises OnFind.
class TFindDialog : public TCommonDialog {
  ZOT_CLASS(TFindDialog, TCommonDialog)
 public:
  explicit TFindDialog(TComponent* owner);
  ~TFindDialog() override;
  AnsiString FindText;
  TFindOptions Options{frDown};
  TPoint Position{-1, -1};
  // Shows the dialog (it stays open) and returns true.
  bool Execute() override;
  void CloseDialog();
  // The dialog's form while it is open (nullptr otherwise).
  TForm* Form() const noexcept { return form_; }
  TNotifyEvent OnFind;

 private:
  void FindNextClicked();
  TForm* form_ = nullptr;
};

ZOT_ENUM(TPrintRange, prAllPages, prSelection, prPageNums);
ZOT_ENUM(TPrintDialogOption, poPrintToFile, poPageNums, poSelection, poWarning, poHelp, poDisablePrintToFile);
ZOT_SET(TPrintDialogOptions, TPrintDialogOption);

// The print dialog configures Printer(): printer, copies, range.
class TPrintDialog : public TCommonDialog {
  ZOT_CLASS(TPrintDialog, TCommonDialog)
 public:
  explicit TPrintDialog(TComponent* owner) : TCommonDialog(owner) {}
  bool Collate = false;
  int Copies = 0;
  int FromPage = 0;
  int ToPage = 0;
  int MinPage = 0;
  int MaxPage = 0;
  TPrintDialogOptions Options;
  bool PrintToFile = false;
  TPrintRange PrintRange = prAllPages;
  bool Execute() override;
};

// The page set-up of Printer(): paper and orientation.
class TPrinterSetupDialog : public TCommonDialog {
  ZOT_CLASS(TPrinterSetupDialog, TCommonDialog)
 public:
  explicit TPrinterSetupDialog(TComponent* owner) : TCommonDialog(owner) {}
  bool Execute() override;
};
