// The compiler's form element over the form reader: the form file beside the
// source read into a form the compiler owns, its style checked and its
// handlers and components declared; and the text forms of the headless tools.
#pragma once

#include "platform/rtl/ansistring.h"

class Compiler;

// The form element: reads the form file on first use (bad_fm_format when it
// cannot be read), accepts only the styles fsNormal and fsStayOnTop
// (bad_form), then declares the handler labels and the variables. A form
// file that cannot be read raises bad_fm_format with the file and the
// reason: missing, a text form, or damaged (with the reader's words).
// InstallModuleFormLoader (moduleform.h) makes it the compiler hooks' form
// reader.
void CompilerDeclareForm(Compiler& compiler);

// Tools that compile without the compiler program's windows keep forms as
// text: a text form "NAME.txt" (UTF-8 or cp1251) beside the source
// "NAME.z" is written as the binary form file "NAME.DFM" when that is
// missing or older, through a temporary file and a rename. True when it
// wrote the form file; a "NAME.txt" that holds no text form is left alone.
// Raises the text form parser's error (with its line) or EFCreateError.
bool RefreshFormFromText(const AnsiString& sourcePath);
