// The form part of loading a macro module: the module's form is created and
// read from its form file, its OnClose is taken over (closing hides the
// form), its events and its components' events are bound to the module's
// event handlers, and the module's component variables to the components.
#pragma once

#include "platform/rtl/ansistring.h"
#include "platform/vcl/forms.h"

class MModule;
class TObject;

// Installs the module forms into the run time: the form loader and the form
// freer into the module loader, and CompilerDeclareForm as the form reader
// of the compiler hooks (CompilerFormDeclarer). Programs and tools that run
// or compile modules with forms call it once at start; without it a
// module's form file is not loaded and a compile's form element fails.
void InstallModuleFormLoader();

// Loads `module`'s form from FormFileName: a new TForm owned by the
// application (made on first use), read with the form reader (handler names
// into Methods), its OnClose replaced, its help file moved beside the module,
// the host told of the form and of each component, events bound, component
// variables bound. A failure while the form is read frees it again (Form
// stays null); a later failure leaves it to the module's own clean-up.
void LoadModuleForm(MModule& module);

// Frees a form LoadModuleForm created, unless it was freed elsewhere or the
// application no longer owns it. Module handlers do not run while it goes.
void FreeModuleForm(MModule& module);

// Binds each component variable to the form (the form's slot) or to the
// form's component of its name; ELoadError inter_vars when there is none.
void BindFormComponents(MModule& module);

// The module form's OnClose: the form is only hidden; the module's
// NotifyTarget hears of it.
void ModuleFormClose(MModule& module, TObject* sender, TCloseAction& action);
