// The window hook on its form's size query, and the under-main-window rule.
#include "platform/packs/rx/rxwinhook.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "platform/rtl/classinfo.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"

// Lets event handlers change the place and size a form takes when it is maximised. Once the hook
// is active and has a window, Attach gives the form a callback to QueryMaximized, which packs the
// default geometry into a message, sends it through Dispatch and hands back a frame if the
// handlers altered it. active_ records what was asked for, attached_ whether Attach has taken
// effect. UnderMainMaxInfo keeps no state and computes such geometry from the situation passed in.
ZOT_CLASS_INFO(TRxWindowHook) {
  c.Property("Active", &TRxWindowHook::Active, &TRxWindowHook::SetActive);
  c.Property("WinControl", &TRxWindowHook::WinControl, &TRxWindowHook::SetWinControl);
}

TRxWindowHook::TRxWindowHook(TComponent* owner) : TComponent(owner) {}

// The callback captures this object, so it must be taken off the form before the hook goes.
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
  // Detach works on control_, so it has to run before the pointer changes.
  Detach();
  if (control_) control_->RemoveFreeNotification(this);
  control_ = value;
  if (control_) control_->FreeNotification(this);
  if (active_) Attach();
}

void TRxWindowHook::Attach() {
  // While designing or without a window nothing is attached, yet active_ stays set, so a window
  // assigned later is hooked then.
  if (attached_ || !control_ || ComponentState().Contains(csDesigning)) return;
  attached_ = true;
  // A form asks its size query each time it is maximised.
  if (auto* form = dynamic_cast<TCustomForm*>(control_))
    form->SetMaximizeQuery([this](TRect& frame) { return QueryMaximized(frame); });
}

void TRxWindowHook::Detach() {
  if (!attached_) return;
  attached_ = false;
  if (auto* form = dynamic_cast<TCustomForm*>(control_)) form->SetMaximizeQuery(nullptr);
}

std::intptr_t TRxWindowHook::Dispatch(TMessage& msg) {
  bool handled = false;
  if (BeforeMessage) BeforeMessage(this, msg, handled);
  // A BeforeMessage handler that sets handled keeps AfterMessage from running.
  if (handled) return msg.Result;
  if (AfterMessage) AfterMessage(this, msg, handled);
  return msg.Result;
}

bool TRxWindowHook::QueryMaximized(TRect& frame) {
  if (!control_) return false;
  QWidget* w = control_->Widget();
  QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  const QRect wa = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  // The window's defaults, in screen pixels: the work area with the frame
  // (4 pixels) outside it.
  TMinMaxInfo info;
  const int border = 4;
  info.ptMaxSize = Point(wa.width() + 2 * border, wa.height() + 2 * border);
  info.ptMaxPosition = Point(wa.left() - border, wa.top() - border);
  info.ptMaxTrackSize = Point(wa.width() + 2 * border, wa.height() + 2 * border);
  // The handlers write into info through LParam, so a copy is needed to tell whether they changed
  // it. A change to ptMaxTrackSize alone does not count.
  const TMinMaxInfo before = info;
  TMessage msg;
  msg.Msg = WM_GETMINMAXINFO;
  msg.LParam = reinterpret_cast<std::intptr_t>(&info);
  Dispatch(msg);
  const bool changed = info.ptMaxSize.X != before.ptMaxSize.X || info.ptMaxSize.Y != before.ptMaxSize.Y ||
                       info.ptMaxPosition.X != before.ptMaxPosition.X ||
                       info.ptMaxPosition.Y != before.ptMaxPosition.Y;
  if (!changed) return false;
  frame = Bounds(info.ptMaxPosition.X, info.ptMaxPosition.Y, info.ptMaxSize.X, info.ptMaxSize.Y);
  return true;
}

void TRxWindowHook::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == control_) {
    // The callback is removed while the pointer is still held; afterwards control_ must not refer
    // to the dying window.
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
  // With a work area of 1920 x 1040 and a main form at top 0, height 100, a framed form gets
  // position (-4, 100) and size 1928 x 944; a borderless one gets (0, 100) and 1920 x 940.
  int d = s.BorderNone ? 0 : 4;
  int w = s.BorderNone ? 0 : 8;
  int mainBottom = s.MainTop + s.MainHeight;
  info.ptMaxPosition = Point(-d, mainBottom);
  info.ptMaxSize = Point(wa.Width() + w, wa.Height() + d - mainBottom);
  return true;
}
