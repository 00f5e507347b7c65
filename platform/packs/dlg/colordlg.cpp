// Colour and font dialogs over Qt's.
#include "platform/packs/dlg/colordlg.h"

#include <QApplication>
#include <QColorDialog>
#include <QFontDialog>

#include "platform/rtl/classinfo.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/qtbridge_controls.h"

ZOT_CLASS_INFO(TColorDialog) {
  c.Property("Color", &TColorDialog::Color).Type("TColor");
  c.Property("CustomColors", &TColorDialog::CustomColors, &TColorDialog::SetCustomColors);
  c.Property("Options", &TColorDialog::Options);
}

TColorDialog::TColorDialog(TComponent* owner)
    : TCommonDialog(owner), custom_colors_(std::make_unique<TStringList>()) {}
TColorDialog::~TColorDialog() = default;

// Passes the lines to the dialog's own list through Assign; the list object itself is not
// replaced, so a pointer from CustomColors() stays valid.
void TColorDialog::SetCustomColors(TStrings* value) { custom_colors_->Assign(value); }

namespace {

// "ColorA=RRGGBB" (hex, as the class library writes it) ↔ Qt's custom colours.
void CustomToQt(TStrings* list) {
  // Index 0 to 15 maps to the letters A to P. Qt keeps these colours statically for the whole
  // application, so a slot skipped below keeps whatever an earlier dialog left there.
  for (int i = 0; i < 16 && i < QColorDialog::customCount(); ++i) {
    AnsiString v = list->Values(AnsiString("Color") + static_cast<char>('A' + i));
    if (v.empty()) continue;
    // The "$" prefix makes the text parse as hex, and text that does not parse gives -1 and is
    // skipped. "FF8000" becomes 0xFF8000: red 255, green 128, blue 0.
    int rgb = StrToIntDef("$" + v, -1);
    if (rgb >= 0) QColorDialog::setCustomColor(i, QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
  }
}

void CustomFromQt(TStrings* list) {
  for (int i = 0; i < 16 && i < QColorDialog::customCount(); ++i) {
    QColor c = QColorDialog::customColor(i);
    // Each part is padded to two digits, because CustomToQt finds the parts by position: 10, 0,
    // 255 must give "0A00FF", not "A0FF".
    list->SetValues(AnsiString("Color") + static_cast<char>('A' + i),
                    AnsiFromQString(QString("%1%2%3")
                                        .arg(c.red(), 2, 16, QLatin1Char('0'))
                                        .arg(c.green(), 2, 16, QLatin1Char('0'))
                                        .arg(c.blue(), 2, 16, QLatin1Char('0'))
                                        .toUpper()));
  }
}

}  // namespace

bool TColorDialog::Execute() {
  QColorDialog dlg(vcl::ToQColor(Color), QApplication::activeWindow());
  CustomToQt(custom_colors_.get());
  // Color has already been handed to the dialog, so a change to it in OnShow does not affect this
  // showing.
  if (OnShow) OnShow(this);
  bool ok = dlg.exec() == QDialog::Accepted;
  // OnClose runs for OK and Cancel alike and before the result is stored, so a handler still sees
  // the old Color.
  if (OnClose) OnClose(this);
  if (!ok) return false;
  QColor c = dlg.selectedColor();
  Color = static_cast<TColor>(RGB(c.red(), c.green(), c.blue()));
  CustomFromQt(custom_colors_.get());
  return true;
}

ZOT_CLASS_INFO(TFontDialog) {
  c.Property("Device", &TFontDialog::Device);
  c.Property("Font", &TFontDialog::Font, &TFontDialog::SetFont);
  c.Property("MaxFontSize", &TFontDialog::MaxFontSize);
  c.Property("MinFontSize", &TFontDialog::MinFontSize);
  c.Property("Options", &TFontDialog::Options);
  c.Event("OnApply", &TFontDialog::OnApply);
}

TFontDialog::TFontDialog(TComponent* owner) : TCommonDialog(owner), font_(std::make_unique<TFont>()) {}
TFontDialog::~TFontDialog() = default;

void TFontDialog::SetFont(TFont* value) { font_->Assign(value); }

bool TFontDialog::Execute() {
  QFontDialog::FontDialogOptions opts;
  if (Options.Contains(fdFixedPitchOnly)) opts |= QFontDialog::MonospacedFonts;
  if (Options.Contains(fdScalableOnly)) opts |= QFontDialog::ScalableFonts;
  QFontDialog dlg(vcl::ToQFont(*font_), QApplication::activeWindow());
  dlg.setOptions(opts);
  if (OnShow) OnShow(this);
  bool ok = dlg.exec() == QDialog::Accepted;
  if (OnClose) OnClose(this);
  if (!ok) return false;
  QFont f = dlg.selectedFont();
  // Qt reports a point size of -1 for a font sized in pixels; the previous size is kept then.
  int size = f.pointSize() > 0 ? f.pointSize() : font_->Size();
  // The limits apply to the result, not to what the dialog offers. With 8 and 72, a choice of 96
  // becomes 72 and 6 becomes 8. Zero means no limit on that side, and the maximum wins if the two
  // conflict.
  if (Options.Contains(fdLimitSize)) {
    if (MinFontSize > 0 && size < MinFontSize) size = MinFontSize;
    if (MaxFontSize > 0 && size > MaxFontSize) size = MaxFontSize;
  }
  font_->SetName(AnsiFromQString(f.family()));
  font_->SetSize(size);
  // Starts from an empty set, so that styles the user switched off are cleared from the font.
  TFontStyles st;
  if (f.bold()) st.Include(fsBold);
  if (f.italic()) st.Include(fsItalic);
  if (f.underline()) st.Include(fsUnderline);
  if (f.strikeOut()) st.Include(fsStrikeOut);
  font_->SetStyle(st);
  return true;
}
