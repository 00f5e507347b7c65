// The widget layer's Qt bridge for control implementations, here and in the
// layers above (data controls, packs, the rich viewer, the shell): the event
// filter every control puts on its widget, the widget that paints through its
// control, conversions of colours, fonts, cursors and modifiers, and the guard
// that routes exceptions from event handlers to Application->HandleException.
// Qt headers allowed; include from .cpp files only.
#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "platform/vcl/controls.h"
#include "platform/vcl/qtstring.h"

class QPaintEvent;
class QPainter;

namespace vcl {

QColor ToQColor(TColor color);
QFont ToQFont(const TFont& font);
Qt::CursorShape ToQtCursor(TCursor cursor);
TShiftState ShiftOf(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons = Qt::NoButton);
TMouseButton ButtonOf(Qt::MouseButton button);
// A 3D frame `width` pixels wide along the inside of `r`: top and left lines
// in `topLeft`, bottom and right in `bottomRight`; `r` shrinks by the frame.
void Frame3D(QPainter& p, QRect& r, QColor topLeft, QColor bottomRight, int width);

// The control a widget belongs to (nullptr when none or when it is going away).
TControl* ControlOf(const QObject* widget);

// Runs `action`; an exception goes to Application->HandleException(sender)
// instead of unwinding through Qt's event dispatch.
void Guarded(TObject* sender, const std::function<void()>& action);

// Watches a control's widget (and its inner widgets such as a list's
// viewport) and turns Qt events into the control's events.
class ControlFilter : public QObject {
 public:
  explicit ControlFilter(TControl* control);
  // Also watch an inner widget (viewport, line edit of a combo box).
  void Watch(QWidget* inner);
  void Detach() { control_ = nullptr; }
  TControl* Control() const { return control_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool KeyEvent(QObject* watched, QEvent* event);
  TControl* control_;
};

// A widget that draws through its control's PaintWidget.
class PaintWidget : public QWidget {
 public:
  explicit PaintWidget(QWidget* parent = nullptr) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vcl
