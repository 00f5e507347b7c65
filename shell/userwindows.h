// User windows: every form on the screen that is none of the program's own
// windows (macro forms, the report template editor). Window navigation, the
// window list and the host services see only these. The program's own window
// classes register themselves when their first instance is made.
#pragma once

#include "platform/rtl/ansistring.h"
#include "platform/rtl/object.h"

class TCustomForm;

// Marks `cls` (exactly this class, not its descendants) as one of the
// program's own windows.
void RegisterProgramWindowClass(TClass cls);
// False for null and for the program's own windows; true otherwise.
bool IsUserWindow(const TCustomForm* form);
// The first form of the screen's list that is a visible user window whose
// caption equals `caption` without regard to case, or null.
TCustomForm* FindUserWindow(const AnsiString& caption);
// True when `form` is still one of the screen's forms (false for null).
bool FormExists(const TCustomForm* form);
// Brings a user window forward: a minimised one is set to normal and then
// maximised; then it gets the focus. False when it cannot take the focus.
bool ActivateUserWindow(TCustomForm* form);
