// Single-instance start and the application exception handler's steps.

#include "shell/startup.h"

#include "shell/core/global.h"
#include "shell/core/zk_res.h"

// Decides whether this start may go on, and runs the fixed steps after an unhandled exception. The
// two functions share no state; the second reaches windows only through hooks, and skips those
// left unset.
bool ObtainSingleInstance(os::TInstanceGuard& guard) {
  switch (guard.Acquire()) {
    case os::TInstanceGuard::TAcquire::AlreadyRunning: guard.RequestRaise(); return false;
    case os::TInstanceGuard::TAcquire::Acquired:
    case os::TInstanceGuard::TAcquire::Unavailable: break;
  }
  return true;
}

void HandleApplicationException(const std::exception& e, const TAppExceptionHooks& hooks, bool& forceClose) {
  if (hooks.ShowException) hooks.ShowException(e);
  LogException(e);
  if (hooks.ShowMacroError && hooks.ShowMacroError(AnsiString(Zk_res::SMacroErr), true) == mrMacroErrorAbort)
    forceClose = true;
  if (hooks.EndMacroRunOnException) hooks.EndMacroRunOnException();
  // forceClose is never cleared here, so a true value passed in closes the window too.
  if (forceClose && hooks.CloseMainForm) hooks.CloseMainForm();
}
