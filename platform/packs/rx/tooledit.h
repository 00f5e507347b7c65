// The RX edits with a button: TCustomComboEdit (a masked edit with a button
// at its right end), TComboEdit, the date edit (a calendar drops down), the
// file-name and directory edits (a file or folder dialog), and
// BrowseDirectory, the folder dialog the directory edits use.
#pragma once

#include "platform/vcl/mask.h"
#include "platform/vcl/menus.h"

class QAction;
class TStrings;

ZOT_ENUM(TGlyphKind, gkCustom, gkDefault, gkDropDown, gkEllipsis);

// Shows the folder dialog with `title`, starting at `folder`; true and the
// chosen folder (system path form) when the user confirms.
bool BrowseDirectory(AnsiString& folder, const AnsiString& title, int helpContext);

class TCustomComboEdit : public TCustomMaskEdit {
  ZOT_CLASS(TCustomComboEdit, TCustomMaskEdit)
 public:
  ~TCustomComboEdit() override;
  // Whether the user may type (false: only the button changes the text).
  bool DirectInput() const noexcept { return direct_input_; }
  void SetDirectInput(bool value);
  // The button is hidden while false.
  bool ButtonVisible() const;
  void SetButtonVisible(bool value);
  const AnsiString& ButtonHint() const noexcept { return button_hint_; }
  void SetButtonHint(const AnsiString& value);
  int ButtonWidth = 21;
  TGlyphKind GlyphKind() const noexcept { return glyph_kind_; }
  void SetGlyphKind(TGlyphKind value);
  int NumGlyphs = 1;
  // The key that presses the button (default Alt+Down).
  TShortCut ClickKey = 0x8028;
  // Presses the button as a click does: nothing while read-only.
  void DoClick();
  TNotifyEvent OnButtonClick;

  bool DoKeyDown(unsigned short& key, TShiftState shift) override;
  bool DoKeyPress(char& key) override;

 protected:
  explicit TCustomComboEdit(TComponent* owner);
  // What the button does; the default runs OnButtonClick.
  virtual void ButtonClick();
  // The glyph kind a class draws by default (gkDefault resolves to it).
  virtual TGlyphKind DefaultGlyph() const { return gkEllipsis; }
  void UpdateGlyph();

 private:
  QAction* button_ = nullptr;
  bool direct_input_ = true;
  AnsiString button_hint_;
  TGlyphKind glyph_kind_ = gkDefault;
};

class TComboEdit : public TCustomComboEdit {
  ZOT_CLASS(TComboEdit, TCustomComboEdit)
 public:
  explicit TComboEdit(TComponent* owner) : TCustomComboEdit(owner) {}
};

// File and folder edits.
ZOT_ENUM(TFileDialogKind, dkOpen, dkSave);
ZOT_ENUM(TDirDialogKind, dkVCL, dkWin32);

class TFileDirEdit : public TCustomComboEdit {
  ZOT_CLASS(TFileDirEdit, TCustomComboEdit)
 public:
  AnsiString DialogTitle;
  TNotifyEvent OnBeforeDialog;
  TNotifyEvent OnAfterDialog;

 protected:
  explicit TFileDirEdit(TComponent* owner) : TCustomComboEdit(owner) {}
};

class TFilenameEdit : public TFileDirEdit {
  ZOT_CLASS(TFilenameEdit, TFileDirEdit)
 public:
  explicit TFilenameEdit(TComponent* owner);
  // The edit's text.
  AnsiString FileName() const { return Text(); }
  void SetFileName(const AnsiString& value) { SetText(value); }
  AnsiString DefaultExt;
  AnsiString Filter = "All files (*.*)|*.*";
  int FilterIndex = 1;
  AnsiString InitialDir;
  TFileDialogKind DialogKind = dkOpen;

 protected:
  void ButtonClick() override;
};

class TDirectoryEdit : public TFileDirEdit {
  ZOT_CLASS(TDirectoryEdit, TFileDirEdit)
 public:
  explicit TDirectoryEdit(TComponent* owner);
  // Where the folder dialog starts when the edit is empty.
  AnsiString InitialDir;
  AnsiString DialogText;
  TDirDialogKind DialogKind = dkVCL;
  // With several folders allowed the choice is added after a ";".
  bool MultipleDirs = false;

 protected:
  void ButtonClick() override;
};

// The date edit: the text is the date in the program's short date format;
// an empty text is the null date 0.
ZOT_ENUM(TDayOfWeekName, Sun, Mon, Tue, Wed, Thu, Fri, Sat);
ZOT_SET(TDaysOfWeek, TDayOfWeekName);
ZOT_ENUM(TYearDigits, dyDefault, dyFour, dyTwo);

class TCustomDateEdit : public TCustomComboEdit {
  ZOT_CLASS(TCustomDateEdit, TCustomComboEdit)
 public:
  // The date typed or picked; 0 when the text is empty or no date.
  double Date() const;
  void SetDate(double value);
  // A date edit loaded empty shows today.
  bool DefaultToday = false;
  AnsiString DialogTitle;
  TYearDigits YearDigits = dyDefault;
  TDayOfWeekName StartOfWeek = Mon;
  TDaysOfWeek Weekends{Sun};
  TColor WeekendColor = clRed;
  char BlanksChar = ' ';
  bool CalendarHints = true;
  TNotifyEvent OnAcceptDate;

  void Loaded() override;
  void DoExit() override;

 protected:
  explicit TCustomDateEdit(TComponent* owner);
  TGlyphKind DefaultGlyph() const override { return gkDropDown; }
  void ButtonClick() override;
};

class TDateEdit : public TCustomDateEdit {
  ZOT_CLASS(TDateEdit, TCustomDateEdit)
 public:
  explicit TDateEdit(TComponent* owner) : TCustomDateEdit(owner) {}
};
