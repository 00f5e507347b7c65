// Masked edits of the class library: TCustomMaskEdit/TMaskEdit with the
// class library's mask syntax ("mask;save literals;blank"): L l letters,
// A a letters and digits, C c any character, 0 9 digits, # digit or sign
// (upper case required, lower case optional), > < <> case, ! optional
// characters as leading blanks, \ literal, _ space, : / the time and date
// separators, anything else a literal. FormatMaskText formats a value so.
#pragma once

#include "platform/vcl/stdctrls.h"

class QLineEdit;

ZOT_DECLARE_EXCEPTION(EDBEditError, Exception);

// The value placed into the mask's positions, literals included and blanks
// as spaces, as the class library's FormatMaskText: with "save literals" the
// value holds the literals already, otherwise its characters fill the slots.
AnsiString FormatMaskText(const AnsiString& editMask, const AnsiString& value);

class TCustomMaskEdit : public TCustomEdit {
  ZOT_CLASS(TCustomMaskEdit, TCustomEdit)
 public:
  bool IsMasked() const { return !mask_.empty(); }
  const AnsiString& EditMask() const noexcept { return mask_; }
  // A new mask reformats the text through it.
  void SetEditMask(const AnsiString& value);
  // The text as edited: literals, and the blank character where nothing
  // was typed.
  AnsiString EditText() const;
  void SetEditText(const AnsiString& value);
  // Raises EDBEditError "Invalid input value.  Use escape key to abandon
  // changes" when a required position is blank (only after the user changed
  // the text, as the class library checks).
  void ValidateEdit();
  // Whether every required position is filled.
  bool Validate() const;
  void DoEnter() override;
  void DoExit() override;
  bool DoKeyDown(unsigned short& key, TShiftState shift) override;
  bool DoKeyPress(char& key) override;

 protected:
  explicit TCustomMaskEdit(TComponent* owner);
  // Descendants that put the edit into another widget pass it here.
  TCustomMaskEdit(TComponent* owner, QLineEdit* edit);
  // Without a mask the plain text; with one the characters typed (blanks as
  // spaces), with the literals when the mask saves them.
  AnsiString GetText() const override;
  void SetTextValue(const AnsiString& value) override;

 private:
  AnsiString mask_;
  AnsiString original_;  // the edit text when editing started (Escape restores it)
};

class TMaskEdit : public TCustomMaskEdit {
  ZOT_CLASS(TMaskEdit, TCustomMaskEdit)
 public:
  explicit TMaskEdit(TComponent* owner) : TCustomMaskEdit(owner) {}
};

namespace rtl {
inline constexpr std::string_view kMaskEditErr = "Invalid input value.  Use escape key to abandon changes";
}  // namespace rtl
