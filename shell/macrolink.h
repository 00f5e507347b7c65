// What the hypertext windows (the launcher's hierarchy page, the browser)
// share about the macro links and <macro> tags of their pages.
#pragma once

#include "platform/rtl/ansistring.h"
#include "shell/taskwindow.h"

class Runner;
class TCustomRVData;

// The run kind a link asks for by its first parameter: "std" a standard
// command, "run" a module file, "evnt" a notify handler (case-insensitive),
// anything else a module function.
TRunKind MacroLinkKind(const AnsiString& parm1);

// True for a tag named "macro"; for any other name the tag's syntax note is
// added to the page and false returned.
bool IsMacroTag(const AnsiString& name, TCustomRVData* page);

// Hands a <macro> tag's parameters and the page being loaded to the main
// window (host service hsMacroTag); an error of the call is added to the page
// (when there is one). Nothing without a runner.
void FireMacroTag(Runner* runner, const AnsiString& parm1, const AnsiString& parm2, const AnsiString& parm3,
                  TCustomRVData* page);
