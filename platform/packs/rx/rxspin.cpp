// Spin edits over QDoubleSpinBox (integers as zero decimals).
#include "platform/packs/rx/rxspin.h"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <cfloat>
#include <cmath>

#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/qtbridge_controls.h"

namespace {
// Wraps a QDoubleSpinBox, which holds the current value, while the limits, step, decimals and
// value type live in the object. Changing one of those settings runs ApplyRange, which pushes them
// to the box together. Values and parsed texts go in through SetValue, and the box's valueChanged
// signal comes back out as OnChange unless programmatic_ is raised.
QDoubleSpinBox* Box(const TRxSpinEdit* e) { return static_cast<QDoubleSpinBox*>(e->Widget()); }
}  // namespace

ZOT_CLASS_INFO(TRxSpinEdit) {
  c.Property("Alignment", &TRxSpinEdit::Alignment);
  c.Property("Decimal", &TRxSpinEdit::Decimal, &TRxSpinEdit::SetDecimal);
  c.Property("EditorEnabled", &TRxSpinEdit::EditorEnabled);
  c.Property("Increment", &TRxSpinEdit::Increment, &TRxSpinEdit::SetIncrement);
  c.Property("MaxLength", &TRxSpinEdit::MaxLength, &TRxSpinEdit::SetMaxLength);
  c.Property("MaxValue", &TRxSpinEdit::MaxValue, &TRxSpinEdit::SetMaxValue);
  c.Property("MinValue", &TRxSpinEdit::MinValue, &TRxSpinEdit::SetMinValue);
  c.Property("ReadOnly", &TRxSpinEdit::ReadOnly, &TRxSpinEdit::SetReadOnly);
  c.Property("ValueType", &TRxSpinEdit::ValueType, &TRxSpinEdit::SetValueType);
  c.Property("Value", &TRxSpinEdit::Value, &TRxSpinEdit::SetValue);
  c.Event("OnChange", &TRxSpinEdit::OnChange);
}

ZOT_CLASS_INFO(TRVSpinEdit) {}

TRxSpinEdit::TRxSpinEdit(TComponent* owner) : TWinControl(owner, new QDoubleSpinBox) {
  QDoubleSpinBox* box = Box(this);
  box->setKeyboardTracking(true);
  box->setFocusPolicy(Qt::StrongFocus);
  SetTabStop(true);
  SetBounds(0, 0, 121, 21);
  ApplyRange();
  // SetValue does not raise programmatic_, so a value set from code fires OnChange just as typing
  // or the arrows do.
  QObject::connect(box, &QDoubleSpinBox::valueChanged, box, [this](double) {
    if (programmatic_) return;
    vcl::Guarded(this, [this] {
      if (OnChange) OnChange(this);
    });
  });
}

TRxSpinEdit::~TRxSpinEdit() = default;

void TRxSpinEdit::ApplyRange() {
  QDoubleSpinBox* box = Box(this);
  // New decimals or limits can make the box round or clamp its value and signal a change; the
  // counter keeps that from reaching OnChange.
  ++programmatic_;
  box->setDecimals(value_type_ == rx::vtFloat ? decimal_ : 0);
  // Limits count only as a proper pair. With MinValue 5 set while MaxValue is still 0, the wide
  // range stays until a maximum above 5 arrives.
  if (min_ < max_) box->setRange(min_, max_);
  else box->setRange(-1e15, 1e15);
  box->setSingleStep(increment_);
  --programmatic_;
}

double TRxSpinEdit::Value() const { return Box(this)->value(); }

void TRxSpinEdit::SetValue(double value) {
  // Rounding goes before clamping: with limits 0 and 10, 10.6 becomes 11 and then 10. Halves round
  // away from zero, so 2.5 gives 3.
  if (value_type_ != rx::vtFloat) value = std::round(value);
  if (min_ < max_) value = std::clamp(value, min_, max_);
  if (value == Value()) return;
  Box(this)->setValue(value);
}

// Cuts toward zero: a float value of -2.9 gives -2.
int TRxSpinEdit::AsInteger() const { return static_cast<int>(std::trunc(Value())); }

void TRxSpinEdit::SetMinValue(double value) {
  if (value == min_) return;
  min_ = value;
  ApplyRange();
}

void TRxSpinEdit::SetMaxValue(double value) {
  if (value == max_) return;
  max_ = value;
  ApplyRange();
}

void TRxSpinEdit::SetIncrement(double value) {
  if (value == increment_ || value <= 0) return;
  increment_ = value;
  ApplyRange();
}

void TRxSpinEdit::SetDecimal(int value) {
  if (value == decimal_ || value < 0) return;
  // More than 10 places are stored as 10, and a negative count was already refused above. The
  // setting shows only with vtFloat.
  decimal_ = std::min(value, 10);
  ApplyRange();
}

void TRxSpinEdit::SetValueType(TSpinValueType value) {
  if (value == value_type_) return;
  value_type_ = value;
  ApplyRange();
}

void TRxSpinEdit::SetMaxLength(int value) {
  if (value == max_length_) return;
  max_length_ = value;
  // Zero or less means no limit, for which QLineEdit's own default length is restored.
  if (auto* le = Box(this)->findChild<QLineEdit*>()) le->setMaxLength(value > 0 ? value : 32767);
}

bool TRxSpinEdit::ReadOnly() const { return Box(this)->isReadOnly(); }
void TRxSpinEdit::SetReadOnly(bool value) { Box(this)->setReadOnly(value); }

void TRxSpinEdit::StepUp() { Box(this)->stepUp(); }
void TRxSpinEdit::StepDown() { Box(this)->stepDown(); }

AnsiString TRxSpinEdit::GetText() const { return AnsiFromQString(Box(this)->text()); }

void TRxSpinEdit::SetTextValue(const AnsiString& value) {
  double v;
  // A text that does not parse leaves the value as it was.
  if (TryStrToFloat(value, v)) SetValue(v);
}

// The two decimals and the step of 1 come from the base class defaults; only the type changes
// here.
TRVSpinEdit::TRVSpinEdit(TComponent* owner) : TRxSpinEdit(owner) { SetValueType(rx::vtFloat); }
