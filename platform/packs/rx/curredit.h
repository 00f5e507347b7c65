// The RX number edits: TCustomNumEdit (a float value shown in a display
// format, with limits), TCurrencyEdit, and the calculator edits
// (TRxCustomCalcEdit, TRxCalcEdit), whose button opens the calculator.
#pragma once

#include "platform/packs/rx/tooledit.h"

class TCustomNumEdit : public TCustomComboEdit {
  ZOT_CLASS(TCustomNumEdit, TCustomComboEdit)
 public:
  // The value: the text read as a number (thousand separators ignored); an
  // empty text is 0. Setting it keeps it within the limits (when MinValue <
  // MaxValue) and shows it in the display format.
  double Value() const;
  void SetValue(double value);
  int AsInteger() const;
  void SetAsInteger(int value) { SetValue(value); }
  double MinValue() const noexcept { return min_; }
  void SetMinValue(double value);
  double MaxValue() const noexcept { return max_; }
  void SetMaxValue(double value);
  // Places after the point that the value keeps (rounded).
  int DecimalPlaces() const noexcept { return decimal_places_; }
  void SetDecimalPlaces(int value);
  // FormatFloat format; empty: ",0." with DecimalPlaces zeros.
  const AnsiString& DisplayFormat() const noexcept { return display_format_; }
  void SetDisplayFormat(const AnsiString& value);
  bool FormatOnEditing = false;
  // A zero value shows as an empty text.
  bool ZeroEmpty() const noexcept { return zero_empty_; }
  void SetZeroEmpty(bool value);
  bool CheckOnExit = false;
  bool BeepOnError = true;
  TAlignment Alignment() const noexcept { return alignment_; }
  void SetAlignment(TAlignment value);
  // The text the value is shown with.
  AnsiString FormatValue(double value) const;

  bool DoKeyPress(char& key) override;
  void DoExit() override;

 protected:
  explicit TCustomNumEdit(TComponent* owner);
  void Reformat();

 private:
  double Clamp(double value) const;
  double min_ = 0, max_ = 0;
  int decimal_places_ = 2;
  AnsiString display_format_;
  bool zero_empty_ = true;
  TAlignment alignment_ = taRightJustify;
};

class TCurrencyEdit : public TCustomNumEdit {
  ZOT_CLASS(TCurrencyEdit, TCustomNumEdit)
 public:
  explicit TCurrencyEdit(TComponent* owner);
};

class TRxCustomCalcEdit : public TCustomNumEdit {
  ZOT_CLASS(TRxCustomCalcEdit, TCustomNumEdit)
 protected:
  explicit TRxCustomCalcEdit(TComponent* owner);
  TGlyphKind DefaultGlyph() const override { return gkDropDown; }
  // Opens the calculator on the value; OK takes its result.
  void ButtonClick() override;
};

class TRxCalcEdit : public TRxCustomCalcEdit {
  ZOT_CLASS(TRxCalcEdit, TRxCustomCalcEdit)
 public:
  explicit TRxCalcEdit(TComponent* owner) : TRxCustomCalcEdit(owner) {}
};
