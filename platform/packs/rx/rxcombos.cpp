// Colour and font combo boxes over QComboBox items (swatches as item icons).
#include "platform/packs/rx/rxcombos.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QPixmap>

#include "platform/rtl/classinfo.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/qtbridge_controls.h"

namespace {

// Fills two combo boxes, one with colours and one with the font families Qt reports. The colour
// box keeps colors_ parallel to its items, so an item's index is also its colour's index, and both
// must grow and be cleared together. The font box stores nothing but its options and takes the
// chosen name from the combo's text. Setting a value that isn't listed extends the list rather
// than failing, except in a font box with an editable style, which just takes the text.
constexpr TColor kBasicColors[] = {clBlack,  clMaroon, clGreen, clOlive,  clNavy, clPurple,  clTeal, clGray,
                                   clSilver, clRed,    clLime,  clYellow, clBlue, clFuchsia, clAqua, clWhite};

// The cast is unchecked: the control's widget must already exist and be a QComboBox.
QComboBox* Box(const TControl* c) { return static_cast<QComboBox*>(c->Widget()); }

// "clRed" → "Red"; other colours keep ColorToString's form.
AnsiString ColorName(TColor color) {
  AnsiString s = ColorToString(color);
  // The length test keeps a bare "cl" from becoming an empty name.
  return s.size() > 2 && s.compare(0, 2, "cl") == 0 ? s.substr(2) : s;
}

}  // namespace

ZOT_CLASS_INFO(TColorComboBox) {
  c.Property("ColorValue", &TColorComboBox::ColorValue, &TColorComboBox::SetColorValue).Type("TColor");
  c.Property("DisplayNames", &TColorComboBox::DisplayNames, &TColorComboBox::SetDisplayNames);
  c.Property("DropDownCount", &TCustomComboBox::DropDownCount, &TCustomComboBox::SetDropDownCount);
  c.Event("OnChange", &TCustomComboBox::OnChange);
}

TColorComboBox::TColorComboBox(TComponent* owner) : TCustomComboBox(owner) {
  SetStyle(csOwnerDrawFixed);
  Fill();
  SetItemIndex(0);
}

void TColorComboBox::Fill() {
  colors_.clear();
  Items()->Clear();
  for (TColor c : kBasicColors) AddColor(c);
}

// The item must be added before its icon is set, since the icon goes to the index colors_.size() -
// 1. With names off an empty string is still added to keep the indexes in step.
void TColorComboBox::AddColor(TColor color) {
  colors_.push_back(color);
  Items()->Add(display_names_ ? ColorName(color) : AnsiString());
  QPixmap swatch(24, 12);
  swatch.fill(vcl::ToQColor(color));
  Box(this)->setItemIcon(static_cast<int>(colors_.size()) - 1, QIcon(swatch));
}

TColor TColorComboBox::Colors(int index) const {
  if (index < 0 || index >= static_cast<int>(colors_.size())) return clNone;
  return colors_[static_cast<std::size_t>(index)];
}

// With nothing selected this gives clBlack, whereas Colors returns clNone for an index out of
// range.
TColor TColorComboBox::ColorValue() const {
  int i = ItemIndex();
  return i < 0 ? clBlack : Colors(i);
}

// Colours are compared by their TColor number. The first unlisted one goes to index 16, after the
// sixteen basic colours, and setting it again finds that item.
void TColorComboBox::SetColorValue(TColor value) {
  for (std::size_t i = 0; i < colors_.size(); ++i)
    if (colors_[i] == value) {
      SetItemIndex(static_cast<int>(i));
      return;
    }
  AddColor(value);
  SetItemIndex(static_cast<int>(colors_.size()) - 1);
}

void TColorComboBox::SetDisplayNames(bool value) {
  if (value == display_names_) return;
  display_names_ = value;
  // Texts are rewritten in place, so the selection, the swatches and any added colours stay.
  for (std::size_t i = 0; i < colors_.size(); ++i)
    Box(this)->setItemText(static_cast<int>(i), display_names_ ? QStringFromAnsi(ColorName(colors_[i])) : QString());
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TFontComboBox) {
  c.Property("Device", &TFontComboBox::Device);
  c.Property("DropDownCount", &TCustomComboBox::DropDownCount, &TCustomComboBox::SetDropDownCount);
  c.Property("FontName", &TFontComboBox::FontName, &TFontComboBox::SetFontName);
  c.Property("Options", &TFontComboBox::Options, &TFontComboBox::SetOptions);
  c.Event("OnChange", &TCustomComboBox::OnChange);
}

TFontComboBox::TFontComboBox(TComponent* owner) : TCustomComboBox(owner) {
  SetStyle(csDropDownList);
  PopulateList();
}

void TFontComboBox::PopulateList() {
  // Saved before the list is cleared, which would lose the selected text.
  AnsiString current = FontName();
  Items()->BeginUpdate();
  Items()->Clear();
  for (const QString& family : QFontDatabase::families()) {
    if (options_.Contains(foFixedPitchOnly) && !QFontDatabase::isFixedPitch(family)) continue;
    if (options_.Contains(foScalableOnly) && !QFontDatabase::isScalable(family)) continue;
    Items()->Add(AnsiFromQString(family));
  }
  Items()->EndUpdate();
  // In the drop-down list style a chosen font that the options now filter out is added again at
  // the end, so changing options doesn't lose the choice.
  if (!current.empty()) SetFontName(current);
}

AnsiString TFontComboBox::FontName() const { return Text(); }

// Case is ignored, so "arial" selects an item "Arial" and FontName then returns the list's
// spelling.
void TFontComboBox::SetFontName(const AnsiString& value) {
  for (int i = 0; i < Items()->Count(); ++i)
    if (AnsiCompareText(Items()->Strings(i), value) == 0) {
      SetItemIndex(i);
      return;
    }
  if (Style() == csDropDownList) {
    // An uninstalled font is still remembered and shown.
    Items()->Add(value);
    SetItemIndex(Items()->Count() - 1);
  } else {
    SetText(value);
  }
}

void TFontComboBox::SetOptions(TFontListOptions value) {
  if (value == options_) return;
  options_ = value;
  PopulateList();
}
