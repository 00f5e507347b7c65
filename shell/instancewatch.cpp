// Raise requests on the message loop: a socket notifier on the guard's
// channel.

#include "shell/instancewatch.h"

#include <QSocketNotifier>
#include <QWidget>
#include <vector>

#include "platform/vcl/forms.h"

struct TRaiseListener::Impl {
  std::unique_ptr<QSocketNotifier> notifier;
};

TRaiseListener::TRaiseListener(os::TInstanceGuard& guard) : impl_(std::make_unique<Impl>()) {
  if (guard.NotifyHandle() < 0) return;
  guard.OnRaise = [] { BringProgramToFront(); };
  impl_->notifier = std::make_unique<QSocketNotifier>(guard.NotifyHandle(), QSocketNotifier::Read);
  QObject::connect(impl_->notifier.get(), &QSocketNotifier::activated, impl_->notifier.get(),
                   [&guard] { guard.ProcessRequests(); });
}

TRaiseListener::~TRaiseListener() = default;

void BringProgramToFront() {
  if (!Application || !Screen) return;
  TCustomForm* main = Application->MainForm();
  if (main && main->Visible()) {
    if (main->WindowState() == wsMinimized || main->Widget()->isMinimized()) main->SetWindowState(wsNormal);
    main->Show();
  }
  // The screen lists forms most recently active first: raise from the back
  // so that the last active modal dialog ends on top.
  std::vector<TCustomForm*> modal;
  for (int i = 0; i < Screen->FormCount(); ++i) {
    TCustomForm* f = Screen->Forms(i);
    if (f != main && f->FormState().Contains(fsModal) && f->Widget()->isVisible()) modal.push_back(f);
  }
  for (auto it = modal.rbegin(); it != modal.rend(); ++it) {
    QWidget* w = (*it)->Widget();
    w->raise();
    w->activateWindow();
  }
}
