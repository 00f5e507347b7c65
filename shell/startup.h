// The start of the main program that is no window: the single-instance rule
// (a second start asks the running one to come to the front and ends) and
// the order of the application exception handler's steps.
#pragma once

#include <exception>
#include <functional>

#include "platform/os/instance.h"
#include "platform/rtl/ansistring.h"

// Takes the program's single-instance guard. When another instance holds it,
// asks that one to come to the front (with its modal dialog, if any) and
// answers false: this start must end without creating any window. When no
// guard can be had at all the start goes on as the first instance.
bool ObtainSingleInstance(os::TInstanceGuard& guard);

// What the application exception handler needs of the windows around it.
struct TAppExceptionHooks {
  std::function<void(const std::exception&)> ShowException;  // the standard exception box
  // The macro error dialog (text, abort allowed) -> its modal result; unset
  // while that dialog does not exist.
  std::function<int(const AnsiString&, bool)> ShowMacroError;
  std::function<void()> EndMacroRunOnException;  // progress and status reset
  std::function<void()> CloseMainForm;
};

// Modal result of the macro error dialog that asks the program to end.
inline constexpr int mrMacroErrorAbort = 3;

// For an exception that reached the message loop: shows it, appends it to
// errors.log, offers the macro error dialog with its abort button, resets the
// main window's progress display and, when the dialog asked for it, sets
// `forceClose` and closes the main window.
void HandleApplicationException(const std::exception& e, const TAppExceptionHooks& hooks, bool& forceClose);
