// Combo boxes of colours and fonts: TColorComboBox lists the sixteen basic
// colours with a swatch and their names; TFontComboBox lists the fonts.
#pragma once

#include <vector>

#include "platform/vcl/stdctrls.h"

ZOT_ENUM(TFontDevice, fdScreen, fdPrinter, fdBoth);
ZOT_ENUM(TFontListOption, foAnsiOnly, foTrueTypeOnly, foFixedPitchOnly, foNoOEMFonts, foOEMFontsOnly,
         foScalableOnly, foNoSymbolFonts);
ZOT_SET(TFontListOptions, TFontListOption);

class TColorComboBox : public TCustomComboBox {
  ZOT_CLASS(TColorComboBox, TCustomComboBox)
 public:
  explicit TColorComboBox(TComponent* owner);
  // The chosen colour; a colour not in the list is added under its name.
  TColor ColorValue() const;
  void SetColorValue(TColor value);
  // Names shown beside the swatches ("Red"; without them only swatches).
  bool DisplayNames() const noexcept { return display_names_; }
  void SetDisplayNames(bool value);
  // The colour of item i.
  TColor Colors(int index) const;

 private:
  void Fill();
  void AddColor(TColor color);
  std::vector<TColor> colors_;
  bool display_names_ = true;
};

class TFontComboBox : public TCustomComboBox {
  ZOT_CLASS(TFontComboBox, TCustomComboBox)
 public:
  explicit TFontComboBox(TComponent* owner);
  // The chosen font family; a name that is not installed stays as text.
  AnsiString FontName() const;
  void SetFontName(const AnsiString& value);
  TFontDevice Device = fdScreen;
  TFontListOptions Options() const noexcept { return options_; }
  void SetOptions(TFontListOptions value);
  // Fills the list again from the installed fonts.
  void PopulateList();

 private:
  TFontListOptions options_;
};
