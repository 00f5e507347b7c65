// Compiling macro sources inside the main program, and the demo task the
// README's run command prepares: a local task with one user without a
// password, a menu whose items run demo modules compiled from the sources
// of a folder (examples/demo in the source tree), and its registry entry.
#pragma once

#include <string>

#include "platform/rtl/ansistring.h"

// Compiles the macro source `sourcePath` (cp1251) into `modulePath` with the
// same built-in tables the run time uses. A text form file beside the source
// ("<name>.txt" holding the form's text form) is first written beside the
// module as the binary form file "<name>.DFM" the compiler and the loader
// read. False with the compiler's message in `error` when it fails.
bool CompileMacroSource(const AnsiString& sourcePath, const AnsiString& modulePath, AnsiString& error);

// Prepares the demo task in `taskDir` (a system path) from the folder
// `examplesDir` unless the task's users file already exists there, and
// makes sure the registry lists it. Sources and texts in the folder are
// UTF-8; the task receives them in Windows-1251. The program's help pages
// are installed into the task's Media folder in both cases. Raises on failure.
// True when the task was (re)built, false when it existed already.
bool PrepareDemoTask(const AnsiString& taskDir, const AnsiString& examplesDir);

// Copies the help pages of folder `pagesDir` (an OS path; the build writes
// the macro library reference's pages to share/help/Media beside the
// program folder) into the task's Media folder, replacing pages of the same
// name. A missing folder copies nothing. Returns the number of files copied.
int InstallHelpPages(const AnsiString& taskDir, const std::string& pagesDir);
// The folder of the help pages the program carries (OS path).
std::string ProgramHelpPagesDir();

// The demo task's name in the task list.
AnsiString DemoTaskName();
// Where the run command keeps the demo task: the user's data folder
// ($XDG_DATA_HOME/zot/demo, else ~/.local/share/zot/demo), system form.
AnsiString DefaultDemoTaskDir();
