// The Qt side of controls: the event filter that turns mouse, key, focus and
// resize events into the class library's events (key preview and dialog keys
// of the form included), the self-painting widget, and the conversions of
// colours, fonts, cursors and modifier keys.
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariant>
#include <cstdlib>

#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/qtbridge_controls.h"

namespace vcl {

namespace {

// The classic Windows scheme of the system colours, 0x00BBGGRR.
constexpr std::int32_t kSystemColors[31] = {0xC8D0D4, 0xA56E3A, 0x6A240A, 0x808080, 0xC8D0D4, 0xFFFFFF, 0x000000,
                                            0x000000, 0x000000, 0xFFFFFF, 0xC8D0D4, 0xC8D0D4, 0x808080, 0x6A240A,
                                            0xFFFFFF, 0xC8D0D4, 0x808080, 0x808080, 0x000000, 0xC8D0D4, 0xFFFFFF,
                                            0x404040, 0xC8D0D4, 0x000000, 0xE1FFFF, 0xB5B5B5, 0x800000, 0xF0CAA6,
                                            0xC0C0C0, 0x6A240A, 0xC8D0D4};

}  // namespace

}  // namespace vcl

// Splits on the sign: a negative value names a system colour, whose low byte indexes the table
// above. With low byte 5 it yields 0xFFFFFF; an index of 31 or more yields black instead of
// reading past the table. A non-negative value keeps its low 24 bits, 0x00BBGGRR.
std::int32_t ColorToRGB(TColor color) {
  if (color < 0) {
    int index = color & 0xFF;
    return index < 31 ? vcl::kSystemColors[index] : 0;
  }
  return color & 0xFFFFFF;
}

namespace vcl {

QColor ToQColor(TColor color) {
  // Tested before the conversion, because "no colour" has no RGB value that could express it.
  if (color == clNone) return QColor(Qt::transparent);
  std::int32_t rgb = ColorToRGB(color == clDefault ? clWindow : color);
  return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

QFont ToQFont(const TFont& font) {
  QFont f(QStringFromAnsi(font.Name()));
  int h = font.Height();
  // The sign picks the unit: -13 asks for characters of 13 pixels, 20 for a cell of 20 and so 16
  // pixels. A cell of 1 would round down to 0, which Qt refuses as a pixel size, hence the floor
  // of 1. Only a height of 0 falls back to the point size.
  if (h < 0) f.setPixelSize(-h);
  else if (h > 0) f.setPixelSize(std::max(1, h * 4 / 5));  // a cell height: the character is smaller
  else f.setPointSize(font.Size() > 0 ? font.Size() : 8);
  TFontStyles s = font.Style();
  f.setBold(s.Contains(fsBold));
  f.setItalic(s.Contains(fsItalic));
  f.setUnderline(s.Contains(fsUnderline));
  f.setStrikeOut(s.Contains(fsStrikeOut));
  if (font.Pitch() == fpFixed) f.setFixedPitch(true);
  f.setStyleHint(font.Pitch() == fpFixed ? QFont::TypeWriter : QFont::SansSerif);
  return f;
}

Qt::CursorShape ToQtCursor(TCursor cursor) {
  switch (cursor) {
    case crNone: return Qt::BlankCursor;
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crUpArrow: return Qt::UpArrowCursor;
    case crHourGlass:
    case crSQLWait: return Qt::WaitCursor;
    case crDrag:
    case crMultiDrag: return Qt::DragCopyCursor;
    case crNoDrop:
    case crNo: return Qt::ForbiddenCursor;
    case crHSplit: return Qt::SplitHCursor;
    case crVSplit: return Qt::SplitVCursor;
    case crAppStart: return Qt::BusyCursor;
    case crHelp: return Qt::WhatsThisCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
  }
}

// The buttons are those still held down. On a release Qt has already taken out the button let go,
// so a left release arrives without ssLeft.
TShiftState ShiftOf(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons) {
  TShiftState s;
  if (mods & Qt::ShiftModifier) s.Include(ssShift);
  if (mods & Qt::AltModifier) s.Include(ssAlt);
  if (mods & Qt::ControlModifier) s.Include(ssCtrl);
  if (buttons & Qt::LeftButton) s.Include(ssLeft);
  if (buttons & Qt::RightButton) s.Include(ssRight);
  if (buttons & Qt::MiddleButton) s.Include(ssMiddle);
  return s;
}

TMouseButton ButtonOf(Qt::MouseButton button) {
  switch (button) {
    case Qt::RightButton: return mbRight;
    case Qt::MiddleButton: return mbMiddle;
    default: return mbLeft;
  }
}

// Draws one ring per pass and shrinks r by a pixel on each side, so the caller gets back the
// interior: a 10 by 10 rectangle at 0,0 with width 2 ends as 2,2 to 7,7. The second colour is
// drawn last and so owns the top-right and bottom-left corners.
void Frame3D(QPainter& p, QRect& r, QColor topLeft, QColor bottomRight, int width) {
  for (int i = 0; i < width; ++i) {
    p.setPen(topLeft);
    p.drawLine(r.left(), r.top(), r.right(), r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom());
    p.setPen(bottomRight);
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
    r.adjust(1, 1, -1, -1);
  }
}

// Goes from a Qt widget back to its control through the filter address that the TControl
// constructor stored as a property. Only a control's main widget carries it; inner widgets given
// to Watch do not get it there, so they yield nullptr.
TControl* ControlOf(const QObject* widget) {
  if (!widget) return nullptr;
  QVariant v = widget->property("zotFilter");
  if (!v.isValid()) return nullptr;
  auto* f = reinterpret_cast<ControlFilter*>(v.value<quintptr>());
  return f ? f->Control() : nullptr;
}

// The widget is the QObject parent, so Qt deletes the filter together with it and nobody else may
// delete it.
ControlFilter::ControlFilter(TControl* control) : QObject(control->Widget()), control_(control) {}

void ControlFilter::Watch(QWidget* inner) {
  inner->installEventFilter(this);
  inner->setMouseTracking(true);
}

namespace {

// Guards against feeding a re-sent key event back into the handlers.
bool g_resending = false;

}  // namespace

// Returns true to swallow the event and false to let the widget handle it. The form sees the key
// first if it previews keys, then the control, and a handler that zeroes the key ends the chain.
bool ControlFilter::KeyEvent(QObject* watched, QEvent* event) {
  auto* wc = ObjectAs<TWinControl>(control_);
  if (!wc || g_resending) return false;
  auto* k = static_cast<QKeyEvent*>(event);
  TCustomForm* form = GetParentForm(wc);
  // A form that is itself the focused control does not preview, or its handlers would run twice
  // for one key.
  bool preview = form && form != wc && form->KeyPreview();
  TShiftState shift = ShiftOf(k->modifiers());
  unsigned short vk = VirtualKeyOfQtKey(k->key());
  bool stop = false;
  if (event->type() == QEvent::KeyRelease) {
    if (!vk) return false;
    Guarded(wc, [&] {
      unsigned short key = vk;
      if (preview) stop = form->DoKeyUp(key, shift);
      if (!stop) stop = wc->DoKeyUp(key, shift);
    });
    return stop;
  }
  // Key down: OnKeyDown, then OnKeyPress for a character.
  if (vk) {
    Guarded(wc, [&] {
      // A copy, since handlers may change it by reference while the code further down still needs
      // the original vk.
      unsigned short key = vk;
      if (preview) stop = form->DoKeyDown(key, shift);
      if (!stop) stop = wc->DoKeyDown(key, shift);
    });
    if (stop) return true;
  }
  QString text = k->text();
  char ch = 0;
  // Only a text of exactly one UTF-16 unit counts as a typed character; longer or empty texts
  // raise no OnKeyPress, apart from the four keys below.
  if (text.size() == 1) {
    AnsiString a = AnsiFromQString(text);
    ch = a.empty() ? 0 : a[0];
  }
  // These keys reach OnKeyPress even if Qt supplied no text. Their virtual key codes equal their
  // control characters, such as 13 for Return and 27 for Escape.
  if (!ch && (vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_BACK || vk == VK_TAB))
    ch = static_cast<char>(vk == VK_TAB ? 9 : vk);
  if (!ch) return false;
  char orig = ch;
  Guarded(wc, [&] {
    if (preview) stop = form->DoKeyPress(ch);
    if (!stop) stop = wc->DoKeyPress(ch);
  });
  if (stop) return true;
  if (ch != orig && ch != 0) {
    // The handler changed the character: deliver the new one instead.
    QKeyEvent changed(QEvent::KeyPress, k->key(), k->modifiers(), QStringFromAnsi(AnsiString(1, ch)));
    // sendEvent delivers at once and passes through this filter again. The flag makes that inner
    // pass return false at the top, so if a handler turned "a" into "A", the widget gets "A"
    // without a second round of handlers. The original event is then swallowed, or both characters
    // would be typed.
    g_resending = true;
    QCoreApplication::sendEvent(watched, &changed);
    g_resending = false;
    return true;
  }
  return false;
}

// Runs the control's handlers ahead of the widget's own processing. It mostly returns false, so
// the widget still reacts by itself; true comes back only for a stopped or replaced key and for a
// context menu taken over here.
bool ControlFilter::eventFilter(QObject* watched, QEvent* event) {
  TControl* c = control_;
  if (!c || c->ComponentState().Contains(csDestroying)) return false;
  QWidget* w = c->Widget();
  // Events of an inner widget carry that widget's coordinates. For an inner widget at (2, 20), a
  // press at (5, 5) is reported to the control as (7, 25).
  auto local = [&](QPointF p) {
    QPoint pt = p.toPoint();
    if (watched != w && watched->isWidgetType()) pt = static_cast<QWidget*>(watched)->mapTo(w, pt);
    return pt;
  };
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* m = static_cast<QMouseEvent*>(event);
      QPoint p = local(m->position());
      // Pressing another button while the left one is held resets this, so the left release that
      // follows makes no click.
      c->mouse_pressed_ = m->button() == Qt::LeftButton;
      Guarded(c, [&] { c->DoMouseDown(ButtonOf(m->button()), ShiftOf(m->modifiers(), m->buttons()), p.x(), p.y()); });
      break;
    }
    case QEvent::MouseButtonRelease: {
      auto* m = static_cast<QMouseEvent*>(event);
      QPoint p = local(m->position());
      // Worked out before the handler runs, since a handler may move, resize or free the control.
      // Releasing outside the widget cancels the click.
      bool click = c->mouse_pressed_ && m->button() == Qt::LeftButton && w->rect().contains(p);
      c->mouse_pressed_ = false;
      // An OnMouseUp handler may free the control, whose widget takes this filter with it. The
      // pointer then turns null, and it must be tested before control_, which is a member of the
      // filter.
      QPointer<QObject> alive(this);
      Guarded(c, [&] { c->DoMouseUp(ButtonOf(m->button()), ShiftOf(m->modifiers(), m->buttons()), p.x(), p.y()); });
      if (click && alive && control_ && c->ClickOnMouseUp()) Guarded(c, [&] { c->Click(); });
      break;
    }
    // Qt sends this in place of the second press. The sequence is press, release with Click, then
    // mouse down with ssDouble and OnDblClick; mouse_pressed_ stays false, so the last release
    // makes no second Click.
    case QEvent::MouseButtonDblClick: {
      auto* m = static_cast<QMouseEvent*>(event);
      QPoint p = local(m->position());
      QPointer<QObject> alive(this);
      Guarded(c, [&] {
        TShiftState s = ShiftOf(m->modifiers(), m->buttons());
        s.Include(ssDouble);
        c->DoMouseDown(ButtonOf(m->button()), s, p.x(), p.y());
        if (alive && control_) c->DoDblClick();
      });
      break;
    }
    case QEvent::MouseMove: {
      auto* m = static_cast<QMouseEvent*>(event);
      QPoint p = local(m->position());
      Guarded(c, [&] { c->DoMouseMove(ShiftOf(m->modifiers(), m->buttons()), p.x(), p.y()); });
      break;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: return KeyEvent(watched, event);
    case QEvent::ContextMenu: {
      // The popup menu of the control, or of the nearest parent that has one.
      for (TControl* t = c; t; t = t->Parent()) {
        auto* pm = ObjectAs<TPopupMenu>(t->PopupMenu());
        if (!pm) continue;
        // The nearest menu decides even when it does not open by itself: menus of parents further
        // up are not tried.
        if (!pm->AutoPopup) return false;
        QPoint at = static_cast<QContextMenuEvent*>(event)->globalPos();
        Guarded(c, [&] {
          // Names the control that was clicked, which may differ from the parent t that owns the
          // menu.
          pm->SetPopupComponent(c);
          pm->Popup(at.x(), at.y());
        });
        return true;
      }
      break;
    }
    case QEvent::FocusIn: {
      auto reason = static_cast<QFocusEvent*>(event)->reason();
      auto* wc = ObjectAs<TWinControl>(c);
      // Focus that returns because the window was activated or a popup closed is no move between
      // controls, so the form is not told.
      if (wc && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        if (TCustomForm* form = GetParentForm(wc)) Guarded(wc, [&] { form->FocusControlChanged(wc); });
      break;
    }
    case QEvent::Resize:
      // Resizes of inner widgets do not count. Those of the main widget do, also when Qt made them
      // without SetBounds.
      if (watched == w) Guarded(c, [&] { c->SizeMaybeChanged(); });
      break;
    default: break;
  }
  return false;
}

void PaintWidget::paintEvent(QPaintEvent*) {
  TControl* c = ControlOf(this);
  if (!c) return;
  QPainter painter(this);
  Guarded(c, [&] { c->PaintWidget(painter); });
}

}  // namespace vcl
