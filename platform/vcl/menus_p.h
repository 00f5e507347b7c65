// Private glue of menus and actions: the application-wide shortcut dispatch
// and the hooks that put main menus on forms and merge them. Qt headers
// allowed.
#pragma once

#include "platform/vcl/menus.h"

class TCustomForm;

namespace vcl {

// Installs (once) the filter that offers key presses to the active form's
// shortcuts before the focused control sees them.
void InstallShortCutDispatch();

// Installs (once) the form hooks that show main menus and merge them.
void InstallMenuHooks();

// A form became active (state true) or goes away (false): its auto-merge
// main menu is merged into (or out of) the main form's menu.
void MergeFormMenu(TCustomForm* form, bool state);

}  // namespace vcl
