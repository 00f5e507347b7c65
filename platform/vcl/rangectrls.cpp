// The range controls of the common controls: TProgressBar (QProgressBar),
// TUpDown (two arrow buttons with a 16-bit position, showing it in an
// associated edit) and TTrackBar (QSlider).
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QProgressBar>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/qtbridge_controls.h"

// Puts number ranges on Qt widgets, with state kept in different places. The progress bar and the
// up-down hold their own fields, clamp the position and push the result out, to the Qt bar or to
// the text of the associated edit. The up-down also reads that text back, so a typed number
// becomes its position before the next step. The track bar keeps range and position in the QSlider
// itself and stores only orientation and tick settings. Arrow clicks, arrow keys in the edit and
// slider changes run their handlers under vcl::Guarded.
ZOT_CLASS_INFO(TProgressBar) {
  c.Property("Max", &TProgressBar::Max, &TProgressBar::SetMax);
  c.Property("Min", &TProgressBar::Min, &TProgressBar::SetMin);
  c.Property("Orientation", &TProgressBar::Orientation, &TProgressBar::SetOrientation);
  c.Property("Position", &TProgressBar::Position, &TProgressBar::SetPosition);
  c.Property("Smooth", &TProgressBar::Smooth);
  c.Property("Step", &TProgressBar::Step, &TProgressBar::SetStep);
}

TProgressBar::TProgressBar(TComponent* owner) : TWinControl(owner, new QProgressBar) {
  auto* bar = static_cast<QProgressBar*>(Widget());
  bar->setTextVisible(false);
  SetBounds(0, 0, 150, 16);
  Apply();
}

// The range goes in before the value because QProgressBar ignores a value outside its range. Min
// may lie above Max, so the two are sorted first.
void TProgressBar::Apply() {
  auto* bar = static_cast<QProgressBar*>(Widget());
  bar->setRange(std::min(min_, max_), std::max(min_, max_));
  bar->setValue(position_);
  bar->setOrientation(orientation_ == pbVertical ? Qt::Vertical : Qt::Horizontal);
}

void TProgressBar::SetMin(int value) {
  if (value == min_) return;
  min_ = value;
  // The position is pulled into the new range at once: with Max 100 and position 20, setting Min
  // to 50 moves the position to 50.
  position_ = std::clamp(position_, std::min(min_, max_), std::max(min_, max_));
  Apply();
}

void TProgressBar::SetMax(int value) {
  if (value == max_) return;
  max_ = value;
  position_ = std::clamp(position_, std::min(min_, max_), std::max(min_, max_));
  Apply();
}

void TProgressBar::SetPosition(int value) {
  value = std::clamp(value, std::min(min_, max_), std::max(min_, max_));
  if (value == position_) return;
  position_ = value;
  Apply();
}

// With Min 0, Max 100, position 95 and step 10, next is 105 and wraps to 0 + 105 % 100 = 5.
// Landing exactly on Max stays there. The max_ > min_ test also keeps the modulus from being zero;
// in a reversed or empty range SetPosition just clamps.
void TProgressBar::StepIt() {
  int next = position_ + step_;
  // Past the end the bar starts again from the beginning.
  if (next > max_ && max_ > min_) next = min_ + (next - min_) % (max_ - min_);
  SetPosition(next);
}

// Unlike StepIt this stops at the ends, since SetPosition clamps.
void TProgressBar::StepBy(int delta) { SetPosition(position_ + delta); }

void TProgressBar::SetOrientation(TProgressBarOrientation value) {
  if (value == orientation_) return;
  orientation_ = value;
  Apply();
}

// ---------------------------------------------------------------------------
namespace {

// The arrows of an up-down control, one button above (or right of) the other.
class UpDownWidget : public QWidget {
 public:
  // The buttons take no focus, so a click leaves the caret in the edit, and auto-repeat makes a
  // held arrow keep sending clicks.
  UpDownWidget() : next_(new QToolButton(this)), prev_(new QToolButton(this)) {
    for (QToolButton* b : {next_, prev_}) {
      b->setFocusPolicy(Qt::NoFocus);
      b->setAutoRepeat(true);
    }
    SetVertical(true);
  }
  void SetVertical(bool vertical) {
    next_->setArrowType(vertical ? Qt::UpArrow : Qt::RightArrow);
    prev_->setArrowType(vertical ? Qt::DownArrow : Qt::LeftArrow);
    vertical_ = vertical;
    Place();
  }
  QToolButton* next_;
  QToolButton* prev_;

 protected:
  void resizeEvent(QResizeEvent*) override { Place(); }

 private:
  // The second button takes what integer halving leaves, so no pixel row stays uncovered: a height
  // of 25 splits into 12 and 13. When horizontal, the "previous" arrow is on the left.
  void Place() {
    int w = width(), h = height();
    if (vertical_) {
      next_->setGeometry(0, 0, w, h / 2);
      prev_->setGeometry(0, h / 2, w, h - h / 2);
    } else {
      prev_->setGeometry(0, 0, w / 2, h);
      next_->setGeometry(w / 2, 0, w - w / 2, h);
    }
  }
  bool vertical_ = true;
};

// Up and down keys in the associated edit move the position.
class AssociateKeys : public QObject {
 public:
  // The filter is a child of the edit's widget and dies with it, but `updown` is a plain pointer,
  // so the up-down must outlive the filter or remove it.
  AssociateKeys(QObject* parent, TCustomUpDown* updown) : QObject(parent), updown_(updown) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || !updown_->ArrowKeys) return false;
    int key = static_cast<QKeyEvent*>(event)->key();
    // Left and right are let through so that they still move the caret in the edit.
    if (key != Qt::Key_Up && key != Qt::Key_Down) return false;
    vcl::Guarded(updown_, [&] { updown_->ClickButton(key == Qt::Key_Up ? btNext : btPrev); });
    // Returning true keeps the key from the edit.
    return true;
  }

 private:
  TCustomUpDown* updown_;
};

}  // namespace

ZOT_CLASS_INFO(TCustomUpDown) {}

// The members belong to TCustomUpDown, which publishes nothing itself. ArrowKeys and Wrap are
// registered without setters because they are read at the moment of use.
ZOT_CLASS_INFO(TUpDown) {
  c.Property("AlignButton", &TCustomUpDown::AlignButton, &TCustomUpDown::SetAlignButton);
  c.Property("ArrowKeys", &TCustomUpDown::ArrowKeys);
  c.Property("Associate", &TCustomUpDown::Associate, &TCustomUpDown::SetAssociate);
  c.Property("Increment", &TCustomUpDown::Increment, &TCustomUpDown::SetIncrement);
  c.Property("Max", &TCustomUpDown::Max, &TCustomUpDown::SetMax);
  c.Property("Min", &TCustomUpDown::Min, &TCustomUpDown::SetMin);
  c.Property("Orientation", &TCustomUpDown::Orientation, &TCustomUpDown::SetOrientation);
  c.Property("Position", &TCustomUpDown::Position, &TCustomUpDown::SetPosition);
  c.Property("Thousands", &TCustomUpDown::Thousands, &TCustomUpDown::SetThousands);
  c.Property("Wrap", &TCustomUpDown::Wrap);
  c.Event("OnChanging", &TCustomUpDown::OnChanging);
  c.Event("OnClick", &TCustomUpDown::OnClick);
}

// The connections use the widget as context, so they end with it. Guarded keeps an exception from
// an event handler from unwinding through Qt's signal code.
TCustomUpDown::TCustomUpDown(TComponent* owner) : TWinControl(owner, new UpDownWidget) {
  auto* w = static_cast<UpDownWidget*>(Widget());
  QObject::connect(w->next_, &QToolButton::clicked, w,
                   [this] { vcl::Guarded(this, [this] { ClickButton(btNext); }); });
  QObject::connect(w->prev_, &QToolButton::clicked, w,
                   [this] { vcl::Guarded(this, [this] { ClickButton(btPrev); }); });
  SetBounds(0, 0, 16, 24);
}

TCustomUpDown::~TCustomUpDown() {
  Destroying();
  // Runs while the associate pointer is still valid, to undo the free notification and the key
  // filter that refer to this control.
  SetAssociate(nullptr);
}

void TCustomUpDown::SetAssociate(TWinControl* value) {
  if (value == associate_ || value == this) return;
  if (associate_) {
    associate_->RemoveFreeNotification(this);
    for (QObject* o : associate_->Widget()->children())
      if (auto* keys = dynamic_cast<AssociateKeys*>(o)) delete keys;
  }
  associate_ = value;
  if (value) {
    // Asks to be told when the associate is freed, so that Notification can clear the pointer.
    value->FreeNotification(this);
    QWidget* w = value->Widget();
    w->installEventFilter(new AssociateKeys(w, this));
    PlaceNextToAssociate();
    UpdateAssociate();
  }
}

// Only the up-down moves; the associate's bounds are not touched. For an edit at Left 50 with
// Width 100, a 16 pixel wide up-down goes to 150 on the right or 34 on the left. Different parents
// would make the coordinates incomparable, and during loading the bounds from the form are left
// alone.
void TCustomUpDown::PlaceNextToAssociate() {
  if (!associate_ || associate_->Parent() != Parent() || ComponentState().Contains(csLoading)) return;
  // The arrows sit at the edge of the edit, which gives up their width.
  int w = Width();
  int h = associate_->Height();
  if (align_button_ == udRight) {
    SetBounds(associate_->Left() + associate_->Width(), associate_->Top(), w, h);
  } else {
    SetBounds(associate_->Left() - w, associate_->Top(), w, h);
  }
}

void TCustomUpDown::SetAlignButton(TUDAlignButton value) {
  if (value == align_button_) return;
  align_button_ = value;
  PlaceNextToAssociate();
}

void TCustomUpDown::SetMin(short value) {
  if (value == min_) return;
  min_ = value;
  // Clamps the stored position to the new range and refreshes the edit's text.
  SetPosition(position_);
}

void TCustomUpDown::SetMax(short value) {
  if (value == max_) return;
  max_ = value;
  SetPosition(position_);
}

// Reading can change position_ although the method is const. Thousand separators and spaces are
// dropped first, so "1 234" gives 1234. Empty, unreadable or out-of-range text leaves the last
// stored position in force.
short TCustomUpDown::Position() const {
  // The associated edit may hold a position the user typed.
  if (associate_) {
    AnsiString text = associate_->Text();
    AnsiString digits;
    for (char ch : text)
      if (ch != FormatSettings.ThousandSeparator && ch != ' ') digits += ch;
    // Parsed as int and range-checked before the cast, so a typed 70000 is rejected instead of
    // being cut to 16 bits.
    int v = 0;
    if (!digits.empty() && TryStrToInt(digits, v)) {
      int lo = std::min<int>(min_, max_), hi = std::max<int>(min_, max_);
      if (v >= lo && v <= hi) position_ = static_cast<short>(v);
    }
  }
  return position_;
}

// There is no early return for an equal value, so the edit is rewritten even when the number stays
// the same, for instance after unreadable text was typed.
void TCustomUpDown::SetPosition(short value) {
  short lo = std::min(min_, max_), hi = std::max(min_, max_);
  position_ = std::clamp(value, lo, hi);
  UpdateAssociate();
}

void TCustomUpDown::SetOrientation(TUDOrientation value) {
  if (value == orientation_) return;
  orientation_ = value;
  static_cast<UpDownWidget*>(Widget())->SetVertical(value == udVertical);
}

void TCustomUpDown::SetThousands(bool value) {
  if (value == thousands_) return;
  thousands_ = value;
  UpdateAssociate();
}

// With Thousands set, 1234 is shown with the separator that Position() strips again. Without a
// separator character the plain number is used.
void TCustomUpDown::UpdateAssociate() {
  if (!associate_ || ComponentState().Contains(csLoading)) return;
  AnsiString text =
      thousands_ && FormatSettings.ThousandSeparator ? FormatFloat("#,##0", position_) : IntToStr(position_);
  // Text that already matches is not set again, which spares the edit a needless change.
  if (associate_->Text() != text) associate_->SetText(text);
}

// OnChanging can veto the step before anything is read or moved. OnClick runs after the update, so
// its handler sees the new position; it also runs when the position was already at a limit and
// stayed there.
void TCustomUpDown::ClickButton(TUDBtnType button) {
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  if (!allow) return;
  // Going through Position() makes the step start from a number typed in the edit.
  int pos = Position();
  // Max may lie below Min: the "next" arrow then counts down.
  int dir = (max_ >= min_) == (button == btNext) ? 1 : -1;
  int lo = std::min<int>(min_, max_), hi = std::max<int>(min_, max_);
  // Worked out in int so that a step past the 16-bit limits can be caught before the cast. In 0 to
  // 100 with increment 5, position 98 gives 103, which becomes 0 with Wrap and 100 without.
  int next = pos + dir * increment_;
  if (next > hi) next = Wrap ? lo : hi;
  if (next < lo) next = Wrap ? hi : lo;
  SetPosition(static_cast<short>(next));
  if (OnClick) OnClick(this, button);
}

// Handles keys pressed while the up-down itself has the focus; here left and right count as well,
// right acting like up. Zeroing `key` marks it as used.
bool TCustomUpDown::DoKeyDown(unsigned short& key, TShiftState shift) {
  if (ArrowKeys && (key == VK_UP || key == VK_DOWN || key == VK_LEFT || key == VK_RIGHT)) {
    ClickButton(key == VK_UP || key == VK_RIGHT ? btNext : btPrev);
    key = 0;
    return true;
  }
  return TWinControl::DoKeyDown(key, shift);
}

void TCustomUpDown::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  // Only the pointer is cleared: the associate is going away, and the key filter goes with its
  // widget.
  if (operation == opRemove && component == associate_) associate_ = nullptr;
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TTrackBar) {
  c.Property("Frequency", &TTrackBar::Frequency, &TTrackBar::SetFrequency);
  c.Property("LineSize", &TTrackBar::LineSize, &TTrackBar::SetLineSize);
  c.Property("Max", &TTrackBar::Max, &TTrackBar::SetMax);
  c.Property("Min", &TTrackBar::Min, &TTrackBar::SetMin);
  c.Property("Orientation", &TTrackBar::Orientation, &TTrackBar::SetOrientation);
  c.Property("PageSize", &TTrackBar::PageSize, &TTrackBar::SetPageSize);
  c.Property("Position", &TTrackBar::Position, &TTrackBar::SetPosition);
  c.Property("SelEnd", &TTrackBar::SelEnd);
  c.Property("SelStart", &TTrackBar::SelStart);
  c.Property("SliderVisible", &TTrackBar::SliderVisible);
  c.Property("ThumbLength", &TTrackBar::ThumbLength);
  c.Property("TickMarks", &TTrackBar::TickMarks, &TTrackBar::SetTickMarks);
  c.Property("TickStyle", &TTrackBar::TickStyle, &TTrackBar::SetTickStyle);
  c.Event("OnChange", &TTrackBar::OnChange);
}

namespace {
// The cast holds because the constructor always gives the control a QSlider as its widget.
QSlider* SliderOf(const TTrackBar* t) { return static_cast<QSlider*>(t->Widget()); }
}  // namespace

TTrackBar::TTrackBar(TComponent* owner) : TWinControl(owner, new QSlider(Qt::Horizontal)) {
  QSlider* s = SliderOf(this);
  s->setRange(0, 10);
  s->setPageStep(2);
  s->setSingleStep(1);
  s->setTickInterval(1);
  // valueChanged fires for changes made by code as well as by the user, so SetPosition with a
  // different value, or a range change that moves the value, also raises OnChange.
  QObject::connect(s, &QSlider::valueChanged, s, [this](int) {
    vcl::Guarded(this, [this] {
      if (OnChange) OnChange(this);
    });
  });
  SetTabStop(true);
  SetBounds(0, 0, 150, 45);
  ApplyTicks();
}

int TTrackBar::Min() const { return SliderOf(this)->minimum(); }
// QSlider keeps its range ordered: a minimum above the maximum raises the maximum, and SetMax
// below the minimum lowers the minimum. A reversed range is therefore not kept, unlike in the
// progress bar.
void TTrackBar::SetMin(int value) { SliderOf(this)->setMinimum(value); }
int TTrackBar::Max() const { return SliderOf(this)->maximum(); }
void TTrackBar::SetMax(int value) { SliderOf(this)->setMaximum(value); }
int TTrackBar::Position() const { return SliderOf(this)->value(); }
// The slider clamps the value to its range.
void TTrackBar::SetPosition(int value) { SliderOf(this)->setValue(value); }
int TTrackBar::Frequency() const { return SliderOf(this)->tickInterval(); }
void TTrackBar::SetFrequency(int value) { SliderOf(this)->setTickInterval(value); }
int TTrackBar::LineSize() const { return SliderOf(this)->singleStep(); }
void TTrackBar::SetLineSize(int value) { SliderOf(this)->setSingleStep(value); }
int TTrackBar::PageSize() const { return SliderOf(this)->pageStep(); }
void TTrackBar::SetPageSize(int value) { SliderOf(this)->setPageStep(value); }

void TTrackBar::SetOrientation(TTrackBarOrientation value) {
  if (value == orientation_) return;
  orientation_ = value;
  QSlider* s = SliderOf(this);
  s->setOrientation(value == trVertical ? Qt::Vertical : Qt::Horizontal);
  // A vertical track bar has its minimum at the top.
  s->setInvertedAppearance(value == trVertical);
  ApplyTicks();
}

void TTrackBar::SetTickMarks(TTickMark value) {
  if (value == tick_marks_) return;
  tick_marks_ = value;
  ApplyTicks();
}

void TTrackBar::SetTickStyle(TTickStyle value) {
  if (value == tick_style_) return;
  tick_style_ = value;
  ApplyTicks();
}

// tsNone hides the ticks but leaves tick_marks_ alone, so choosing another style later brings back
// the same side. Qt gives TicksAbove and TicksLeft one value, and likewise TicksBelow and
// TicksRight, so these cases serve a vertical slider too.
void TTrackBar::ApplyTicks() {
  QSlider* s = SliderOf(this);
  if (tick_style_ == tsNone) {
    s->setTickPosition(QSlider::NoTicks);
    return;
  }
  switch (tick_marks_) {
    case tmBoth: s->setTickPosition(QSlider::TicksBothSides); break;
    case tmTopLeft: s->setTickPosition(QSlider::TicksAbove); break;
    default: s->setTickPosition(QSlider::TicksBelow); break;
  }
}
