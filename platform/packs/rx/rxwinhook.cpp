// The window hook over a Qt event filter, and the under-main-window rule.
#include "platform/packs/rx/rxwinhook.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QScreen>
#include <QWidget>
#include <QWindowStateChangeEvent>

#include "platform/rtl/classinfo.h"
#include "platform/vcl/controls.h"

namespace rx {

class HookFilter : public QObject {
 public:
  explicit HookFilter(TRxWindowHook* hook) : hook_(hook) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::WindowStateChange && !applying_) {
      auto* w = static_cast<QWidget*>(watched);
      auto* e = static_cast<QWindowStateChangeEvent*>(event);
      if ((w->windowState() & Qt::WindowMaximized) && !(e->oldState() & Qt::WindowMaximized)) {
        applying_ = true;
        try {
          hook_->QueryMaximized();
        } catch (...) {
        }
        applying_ = false;
      }
    }
    return false;
  }

 private:
  TRxWindowHook* hook_;
  bool applying_ = false;
};

}  // namespace rx

ZOT_CLASS_INFO(TRxWindowHook) {
  c.Property("Active", &TRxWindowHook::Active, &TRxWindowHook::SetActive);
  c.Property("WinControl", &TRxWindowHook::WinControl, &TRxWindowHook::SetWinControl);
}

TRxWindowHook::TRxWindowHook(TComponent* owner) : TComponent(owner) {}

TRxWindowHook::~TRxWindowHook() { Detach(); }

void TRxWindowHook::SetActive(bool value) {
  if (value == active_) return;
  active_ = value;
  if (active_)
    Attach();
  else
    Detach();
}

void TRxWindowHook::SetWinControl(TWinControl* value) {
  if (value == control_) return;
  Detach();
  if (control_) control_->RemoveFreeNotification(this);
  control_ = value;
  if (control_) control_->FreeNotification(this);
  if (active_) Attach();
}

void TRxWindowHook::Attach() {
  if (filter_ || !control_ || ComponentState().Contains(csDesigning)) return;
  filter_ = new rx::HookFilter(this);
  control_->Widget()->installEventFilter(filter_);
}

void TRxWindowHook::Detach() {
  if (!filter_) return;
  if (control_) control_->Widget()->removeEventFilter(filter_);
  delete filter_;
  filter_ = nullptr;
}

std::intptr_t TRxWindowHook::Dispatch(TMessage& msg) {
  bool handled = false;
  if (BeforeMessage) BeforeMessage(this, msg, handled);
  if (handled) return msg.Result;
  if (AfterMessage) AfterMessage(this, msg, handled);
  return msg.Result;
}

void TRxWindowHook::QueryMaximized() {
  if (!control_) return;
  QWidget* w = control_->Widget();
  QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  QRect wa = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  TMinMaxInfo info;
  const int frame = 4;
  info.ptMaxSize = Point(wa.width() + 2 * frame, wa.height() + 2 * frame);
  info.ptMaxPosition = Point(-frame, -frame);
  info.ptMaxTrackSize = Point(wa.width() + 2 * frame, wa.height() + 2 * frame);
  TMinMaxInfo before = info;
  TMessage msg;
  msg.Msg = WM_GETMINMAXINFO;
  msg.LParam = reinterpret_cast<std::intptr_t>(&info);
  Dispatch(msg);
  bool changed = info.ptMaxSize.X != before.ptMaxSize.X || info.ptMaxSize.Y != before.ptMaxSize.Y ||
                 info.ptMaxPosition.X != before.ptMaxPosition.X || info.ptMaxPosition.Y != before.ptMaxPosition.Y;
  if (!changed) return;
  // Qt maximises to the whole work area; the answer is taken as the window's
  // geometry instead (positions relative to the work area's corner).
  QRect g = w->geometry(), f = w->frameGeometry();
  QMargins m(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
  w->setWindowState(w->windowState() & ~Qt::WindowMaximized);
  w->move(wa.left() + info.ptMaxPosition.X, wa.top() + info.ptMaxPosition.Y);
  w->resize(std::max(1, info.ptMaxSize.X - m.left() - m.right()), std::max(1, info.ptMaxSize.Y - m.top() - m.bottom()));
}

void TRxWindowHook::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == control_) {
    Detach();
    control_ = nullptr;
  }
}

bool UnderMainMaxInfo(const TUnderMainSituation& s, TMinMaxInfo& info) {
  const TRect& wa = s.WorkArea;
  if (!s.AlignUnderMain) {
    info.ptMaxPosition = Point(wa.Left - 4, wa.Top - 4);
    info.ptMaxSize = Point(wa.Width() + 8, wa.Height() + 8);
    return true;
  }
  if (!s.HasMainForm || !s.HasForm || s.IsMainForm) return false;
  int d = s.BorderNone ? 0 : 4;
  int w = s.BorderNone ? 0 : 8;
  int mainBottom = s.MainTop + s.MainHeight;
  info.ptMaxPosition = Point(-d, mainBottom);
  info.ptMaxSize = Point(wa.Width() + w, wa.Height() + d - mainBottom);
  return true;
}
