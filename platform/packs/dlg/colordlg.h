// The colour and font dialogs of the class library (the editing actions
// use them): TColorDialog over QColorDialog and TFontDialog over
// QFontDialog. Execute shows the dialog modally; true when confirmed.
#pragma once

#include <memory>

#include "platform/vcl/dialogs.h"

class TStrings;

ZOT_ENUM(TColorDialogOption, cdFullOpen, cdPreventFullOpen, cdShowHelp, cdSolidColor, cdAnyColor);
ZOT_SET(TColorDialogOptions, TColorDialogOption);
ZOT_ENUM(TFontDialogOption, fdAnsiOnly, fdTrueTypeOnly, fdEffects, fdFixedPitchOnly, fdForceFontExist,
         fdNoFaceSel, fdNoOEMFonts, fdNoSimulations, fdNoSizeSel, fdNoStyleSel, fdNoVectorFonts, fdShowHelp,
         fdWysiwyg, fdLimitSize, fdScalableOnly, fdApplyButton);
ZOT_SET(TFontDialogOptions, TFontDialogOption);
ZOT_ENUM(TFontDialogDevice, fdScreenDevice, fdPrinterDevice, fdBothDevices);

class TColorDialog : public TCommonDialog {
  ZOT_CLASS(TColorDialog, TCommonDialog)
 public:
  explicit TColorDialog(TComponent* owner);
  ~TColorDialog() override;
  bool Execute() override;
  // The colour shown first and, after OK, the colour chosen.
  TColor Color = clBlack;
  // "ColorA=RRGGBB" lines (A..P): the dialog's custom colours, kept both ways.
  TStrings* CustomColors() const noexcept { return custom_colors_.get(); }
  void SetCustomColors(TStrings* value);
  TColorDialogOptions Options;

 private:
  std::unique_ptr<TStrings> custom_colors_;
};

class TFontDialog : public TCommonDialog {
  ZOT_CLASS(TFontDialog, TCommonDialog)
 public:
  explicit TFontDialog(TComponent* owner);
  ~TFontDialog() override;
  bool Execute() override;
  // The font shown first and, after OK, the font chosen.
  TFont* Font() const noexcept { return font_.get(); }
  void SetFont(TFont* value);
  TFontDialogOptions Options{fdEffects};
  TFontDialogDevice Device = fdScreenDevice;
  int MinFontSize = 0;
  int MaxFontSize = 0;
  TNotifyEvent OnApply;

 private:
  std::unique_ptr<TFont> font_;
};
