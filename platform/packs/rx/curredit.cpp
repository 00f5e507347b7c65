// Number edits: the text is the value in its display format; typing is
// limited to digits, the separators and a minus sign.
#include "platform/packs/rx/curredit.h"

#include <QApplication>
#include <QLineEdit>
#include <cmath>
#include <memory>

#include "platform/packs/rx/rxcalc.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/sysutils.h"

namespace {

// Edits a number whose only storage is the edit's own text. Reading the value strips the text to
// number characters, parses it, then limits and rounds it; writing goes through the limits and the
// display format back into the text. Setters that change a limit or the format therefore read the
// text and write it anew. Typed keys are filtered, and leaving the field normalises what was
// typed. The calculator edits add a button that hands the value to a modal calculator and takes
// its result on OK.
template <class C>
void PublishNumEdit(rtl::ClassBuilder<C>& c) {
  c.Property("Alignment", &TCustomNumEdit::Alignment, &TCustomNumEdit::SetAlignment);
  c.Property("AutoSelect", &TCustomEdit::AutoSelect);
  c.Property("BeepOnError", &TCustomNumEdit::BeepOnError);
  c.Property("CheckOnExit", &TCustomNumEdit::CheckOnExit);
  c.Property("DecimalPlaces", &TCustomNumEdit::DecimalPlaces, &TCustomNumEdit::SetDecimalPlaces);
  c.Property("DisplayFormat", &TCustomNumEdit::DisplayFormat, &TCustomNumEdit::SetDisplayFormat);
  c.Property("FormatOnEditing", &TCustomNumEdit::FormatOnEditing);
  c.Property("MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength);
  c.Property("MaxValue", &TCustomNumEdit::MaxValue, &TCustomNumEdit::SetMaxValue);
  c.Property("MinValue", &TCustomNumEdit::MinValue, &TCustomNumEdit::SetMinValue);
  c.Property("ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly);
  c.Property("Value", &TCustomNumEdit::Value, &TCustomNumEdit::SetValue);
  c.Property("ZeroEmpty", &TCustomNumEdit::ZeroEmpty, &TCustomNumEdit::SetZeroEmpty);
  c.Event("OnChange", &TCustomEdit::OnChange);
}

}  // namespace

ZOT_CLASS_INFO(TCustomNumEdit) {}

TCustomNumEdit::TCustomNumEdit(TComponent* owner) : TCustomComboEdit(owner) {
  SetButtonVisible(false);
  // Set directly, because SetAlignment returns early for taRightJustify, the value alignment_
  // already holds.
  static_cast<QLineEdit*>(Widget())->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Reformat();
}

AnsiString TCustomNumEdit::FormatValue(double value) const {
  if (zero_empty_ && value == 0) return "";
  AnsiString format = display_format_;
  if (format.empty()) {
    // With two places the format becomes ",0.00", so 1234.5 shows as "1,234.50" when the
    // separators are ',' and '.'.
    format = ",0.";
    format.append(static_cast<std::size_t>(decimal_places_), '0');
  }
  return FormatFloat(format, value);
}

double TCustomNumEdit::Value() const {
  // Only digits, the decimal separator and a minus count: thousand
  // separators, blanks and currency marks of the display format drop out.
  AnsiString text;
  for (char ch : Text())
    if ((ch >= '0' && ch <= '9') || ch == FormatSettings.DecimalSeparator || ch == '-') text += ch;
  if (text.empty()) return 0;
  double v;
  // A text that does not parse, such as a lone "-", counts as 0 just as an empty one does.
  if (!TryStrToFloat(text, v)) return 0;
  return Clamp(v);
}

double TCustomNumEdit::Clamp(double value) const {
  // Limits apply only while min_ < max_, so the defaults 0 and 0 mean no limits. With 0 and 100, a
  // value of 250 becomes 100.
  if (min_ < max_) value = std::min(std::max(value, min_), max_);
  double scale = std::pow(10.0, decimal_places_);
  // With two places 2.346 scales to 234.6, rounds to 235 and gives 2.35. Halves round away from
  // zero.
  return std::round(value * scale) / scale;
}

void TCustomNumEdit::SetValue(double value) { SetText(FormatValue(Clamp(value))); }

int TCustomNumEdit::AsInteger() const { return static_cast<int>(std::trunc(Value())); }

// The value survives only as far as the text carries it. Going from two places to none turns
// "2.35" into "2", and raising the places again does not bring the 35 back.
void TCustomNumEdit::Reformat() {
  double v = Value();
  SetText(FormatValue(v));
}

void TCustomNumEdit::SetMinValue(double value) {
  if (value == min_) return;
  min_ = value;
  Reformat();
}

void TCustomNumEdit::SetMaxValue(double value) {
  if (value == max_) return;
  max_ = value;
  Reformat();
}

void TCustomNumEdit::SetDecimalPlaces(int value) {
  // The lower bound also keeps the append count in FormatValue from turning negative and wrapping
  // to a huge size_t.
  value = std::min(std::max(value, 0), 15);
  if (value == decimal_places_) return;
  decimal_places_ = value;
  Reformat();
}

void TCustomNumEdit::SetDisplayFormat(const AnsiString& value) {
  if (value == display_format_) return;
  display_format_ = value;
  Reformat();
}

void TCustomNumEdit::SetZeroEmpty(bool value) {
  if (value == zero_empty_) return;
  zero_empty_ = value;
  Reformat();
}

void TCustomNumEdit::SetAlignment(TAlignment value) {
  if (value == alignment_) return;
  alignment_ = value;
  Qt::Alignment a = value == taLeftJustify ? Qt::AlignLeft : value == taCenter ? Qt::AlignHCenter : Qt::AlignRight;
  static_cast<QLineEdit*>(Widget())->setAlignment(a | Qt::AlignVCenter);
}

bool TCustomNumEdit::DoKeyPress(char& key) {
  // As unsigned, bytes from 128 up stay above 32 and are refused below; as negative chars they
  // would pass for control keys. Codes under 32, such as backspace, go to the base class
  // untouched.
  unsigned char k = static_cast<unsigned char>(key);
  if (k >= 32) {
    bool ok = (key >= '0' && key <= '9') || key == '-' || key == FormatSettings.DecimalSeparator ||
              key == FormatSettings.ThousandSeparator;
    if (key == '.' || key == ',') {
      key = FormatSettings.DecimalSeparator;  // either separator key types the decimal one
      ok = true;
    }
    if (!ok) {
      if (BeepOnError) QApplication::beep();
      key = 0;
      return true;
    }
  }
  return TCustomComboEdit::DoKeyPress(key);
}

void TCustomNumEdit::DoExit() {
  // Runs before the base exit handling, which then already finds the limited and formatted text.
  Reformat();
  TCustomComboEdit::DoExit();
}

ZOT_CLASS_INFO(TCurrencyEdit) { PublishNumEdit(c); }

TCurrencyEdit::TCurrencyEdit(TComponent* owner) : TCustomNumEdit(owner) {}

ZOT_CLASS_INFO(TRxCustomCalcEdit) {}

TRxCustomCalcEdit::TRxCustomCalcEdit(TComponent* owner) : TCustomNumEdit(owner) {
  SetButtonVisible(true);
  UpdateGlyph();
}

void TRxCustomCalcEdit::ButtonClick() {
  std::unique_ptr<TCalculatorForm> form(new TCalculatorForm(nullptr));
  form->Engine().SetValue(Value());
  form->UpdateDisplays();
  if (form->ShowModal() == mrOk) {
    // An operation still waiting for its result is completed first, so 12 + 3 confirmed with OK
    // yields 15 without pressing "=".
    if (form->Engine().SecondOperand()) form->Engine().Operator('=');
    SetValue(form->Engine().Value());
    SetModified(true);
  }
  TCustomComboEdit::ButtonClick();
}

ZOT_CLASS_INFO(TRxCalcEdit) {
  PublishNumEdit(c);
  c.Property("ButtonHint", &TCustomComboEdit::ButtonHint, &TCustomComboEdit::SetButtonHint);
  c.Property("ClickKey", &TCustomComboEdit::ClickKey).Type("TShortCut");
  c.Property("DirectInput", &TCustomComboEdit::DirectInput, &TCustomComboEdit::SetDirectInput);
  c.Property("GlyphKind", &TCustomComboEdit::GlyphKind, &TCustomComboEdit::SetGlyphKind);
  c.Property("NumGlyphs", &TCustomComboEdit::NumGlyphs);
  c.Event("OnButtonClick", &TCustomComboEdit::OnButtonClick);
}
