// Spin edits: TRxSpinEdit (a number edit with up and down arrows, integer or
// float values, limits and a step) and TRVSpinEdit, the spin edit of the
// rich-text dialogs (float values with two decimals, step 1).
#pragma once

#include "platform/vcl/controls.h"

// In a namespace: the form files' value types have the same type name.
namespace rx {
ZOT_ENUM(TValueType, vtInteger, vtFloat, vtHex);
}
using TSpinValueType = rx::TValueType;

class TRxSpinEdit : public TWinControl {
  ZOT_CLASS(TRxSpinEdit, TWinControl)
 public:
  explicit TRxSpinEdit(TComponent* owner);
  ~TRxSpinEdit() override;

  // The value, kept within the limits when MinValue < MaxValue (both 0: no
  // limits); integers are rounded.
  double Value() const;
  void SetValue(double value);
  int AsInteger() const;
  void SetAsInteger(int value) { SetValue(value); }
  double MinValue() const noexcept { return min_; }
  void SetMinValue(double value);
  double MaxValue() const noexcept { return max_; }
  void SetMaxValue(double value);
  double Increment() const noexcept { return increment_; }
  void SetIncrement(double value);
  // Decimal places shown for float values.
  int Decimal() const noexcept { return decimal_; }
  void SetDecimal(int value);
  TSpinValueType ValueType() const noexcept { return value_type_; }
  void SetValueType(TSpinValueType value);
  int MaxLength() const noexcept { return max_length_; }
  void SetMaxLength(int value);
  bool ReadOnly() const;
  void SetReadOnly(bool value);
  bool EditorEnabled = true;
  TAlignment Alignment = taLeftJustify;
  // Steps as the arrows do.
  void StepUp();
  void StepDown();

  TNotifyEvent OnChange;

 protected:
  AnsiString GetText() const override;
  void SetTextValue(const AnsiString& value) override;

 private:
  void ApplyRange();
  double min_ = 0, max_ = 0, increment_ = 1;
  int decimal_ = 2;
  TSpinValueType value_type_ = rx::vtInteger;
  int max_length_ = 0;
  int programmatic_ = 0;
};

class TRVSpinEdit : public TRxSpinEdit {
  ZOT_CLASS(TRVSpinEdit, TRxSpinEdit)
 public:
  explicit TRVSpinEdit(TComponent* owner);
};
